#pragma once
// FrameHooks: what the frame runs of the screens above it at a few moments of the session, as
// settable functions. The subsystems' modules fill them in install(); tests set them. An empty
// hook does nothing. Every hook runs on the main thread.
//
//  - forced sign-out, after the delegate's own steps: first the picker hook (a photo or video
//    picker on screen is told it is being left), then the album hook (the album tab takes down
//    what it shows over itself; the sign-out waits for it);
//  - entering the background: the recorder hook, given the screen the main window presents
//    (nullptr when none); a recorder among them resets its recording;
//  - the net-print row of the information screen: the net-print list hook presents the list.

#include <functional>
#include <memory>

namespace ui {
class ViewController;
}

struct FrameHooks {
    using Hook = std::function<void()>;
    using PresentedHook = std::function<void(const std::shared_ptr<ui::ViewController>& presented)>;

    static void setPickerSignOutHook(Hook hook);
    static void setAlbumSignOutHook(Hook hook);
    static void setRecorderBackgroundHook(PresentedHook hook);
    static void setNetPrintListHook(Hook hook);

    // Run by the frame (each does nothing while its hook is empty).
    static void runSignOutHooks();
    static void runBackgroundHooks(const std::shared_ptr<ui::ViewController>& presented);
    static void runNetPrintListHook();
};
