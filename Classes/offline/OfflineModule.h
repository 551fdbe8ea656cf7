#pragma once
// OfflineModule: installs the offline mode into the layers below it: the data manager's factories
// of the offline engine and the offline access log, and the frame's factory of the offline
// settings screen. The program calls install() once before the application delegate starts;
// tests of the offline mode call it in their set-up.

struct OfflineModule {
    static void install();
};
