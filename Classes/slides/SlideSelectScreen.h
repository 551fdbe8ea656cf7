#pragma once
// SlideSelectScreen: the slot through which the slide viewer reaches the file browser's slide
// picker (SlideSelectViewController), which lives in a library beside the viewers. The browser
// fills it in BrowserModule::install(); an empty slot makes a recording stand-in (a real screen
// titled with the picker's class name, listing the insert type, with a close button). Every
// screen made is counted for tests.
//
// Threading: the factory is set at start-up (and by tests); make() runs on the main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/uikit/controllers/ViewController.h"

class SlideSelectScreen {
public:
    // A picker made ready (its files reset) for this insert type.
    using Factory = std::function<std::shared_ptr<ui::ViewController>(std::int32_t fileInsertType)>;

    SlideSelectScreen() = delete;

    static void setFactory(Factory factory);
    // The installed factory's picker, else the stand-in.
    static std::shared_ptr<ui::ViewController> make(std::int32_t fileInsertType);
    // How many pickers make() answered so far.
    static int madeCount();
};
