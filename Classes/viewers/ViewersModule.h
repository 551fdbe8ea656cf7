#pragma once
// ViewersModule: installs the viewers into the layers below them: the screens of the storage
// facade's openers (the OpenerScreens registry). The program calls install() once before the
// application delegate starts; tests of the viewers call it in their set-up. Slots of viewers
// not built yet keep their recording stand-ins.

struct ViewersModule {
    static void install();
};
