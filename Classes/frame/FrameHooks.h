#pragma once
// FrameHooks: what the frame runs of the screens above it at a few moments of the session, as
// settable functions. The subsystems' modules fill them in install(); tests set them. An empty
// hook does nothing. The hooks are set on the main thread (before start); every hook runs on the
// main thread: a run asked from another thread waits for it there.
//
//  - forced sign-out: the picker hook early, before the password change is closed (a photo or
//    video picker on screen is told it is being left), and the album hook once the right tabs
//    have dropped their thumbnail loaders (the album tab takes down what it shows over itself;
//    the sign-out waits for it), before the briefcase is emptied;
//  - entering the background, after the offline jobs are saved: the recorder hook, given the
//    screen the main window presents (nullptr when none); a recorder among them resets its
//    recording;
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

    // Run by the frame, each at its moment (each does nothing while its hook is empty).
    static void runPickerSignOutHook();
    static void runAlbumSignOutHook();
    // Both sign-out hooks, the picker's first.
    static void runSignOutHooks();
    static void runBackgroundHooks(const std::shared_ptr<ui::ViewController>& presented);
    static void runNetPrintListHook();
};
