#pragma once
// BrowserModule: plugs the file browser into the frame. install() makes the folder tab of every
// main window made afterwards a browser (FolderTabBrowser); call it before the application
// delegate starts, as app/ApplicationDelegateFactory.cpp does. It also fills the slide viewer's
// slot for the slide picker (SlideSelectScreen).

class BrowserModule {
public:
    BrowserModule() = delete;
    static void install();
    // Back to the frame's placeholder (tests).
    static void uninstall();
};
