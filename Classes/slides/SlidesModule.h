#pragma once
// SlidesModule: plugs the slide-list reader into the storage facade. install() makes the
// facade's opening of a slide list read its first row with SlideListModel (the page it opens
// first); call it before the application delegate starts, as app/ApplicationDelegateFactory.cpp
// does.

class SlidesModule {
public:
    SlidesModule() = delete;
    static void install();
    // Back to no reader (tests).
    static void uninstall();
};
