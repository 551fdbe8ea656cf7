#pragma once
// BrowserModule: plugs the file browser into the frame: it fills the slide viewer's slot for the
// slide picker (SlideSelectScreen). Call install() before the application delegate starts, as
// app/ApplicationDelegateFactory.cpp does. The folder tab (ShareViewController) is installed by
// the media module with the other file-list tabs.

class BrowserModule {
public:
    BrowserModule() = delete;
    static void install();
    // Back to the frame's placeholder (tests).
    static void uninstall();
};
