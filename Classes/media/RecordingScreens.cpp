/*
 * Connects the recording screens to the rest of the program through two callbacks: one builds a
 * player from an opener request, the other resets a recorder found on a presented screen. Neither
 * callback captures anything, so they depend on no object's lifetime.
 */
#include "Classes/media/RecordingScreens.h"

#include "Classes/data/OpenerScreens.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/media/RecorderEditViewController.h"
#include "Classes/media/avTouchViewController.h"
#include "platform/uikit/controllers/NavigationController.h"

std::shared_ptr<RecorderEditViewController> RecordingScreens::presentedRecorder(
    const std::shared_ptr<ui::ViewController>& presented) {
    // A null argument fails both casts and ends at nullptr. So does a navigation controller with
    // another screen on top, even if a recorder lies deeper in its stack.
    if (auto recorder = std::dynamic_pointer_cast<RecorderEditViewController>(presented)) return recorder;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented))
        return std::dynamic_pointer_cast<RecorderEditViewController>(navigation->topViewController());
    return nullptr;
}

void RecordingScreens::install() {
    OpenerScreens::setSlot(OpenerScreenKind::avTouchViewController, [](const OpenerScreenRequest& request) {
        OpenerScreen screen;
        screen.controller = avTouchViewController::initWithDisplayName(
            request.displayName.value_or(""), request.recordFilePath.value_or(""), request.isOffline);
        return screen;
    });
    FrameHooks::setRecorderBackgroundHook([](const std::shared_ptr<ui::ViewController>& presented) {
        if (auto recorder = presentedRecorder(presented)) recorder->recordReset();
    });
}
