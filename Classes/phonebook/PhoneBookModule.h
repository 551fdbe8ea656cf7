#pragma once
// PhoneBookModule: installs the phone book's screens into the frame (the phone book tab of the
// left column). The program calls install() once before the application delegate starts; the
// phone book's tests call it in their set-up.

struct PhoneBookModule {
    static void install();
};
