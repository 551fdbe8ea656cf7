#include "Classes/frame/FrameHooks.h"

#include <utility>

#include "platform/foundation/Dispatch.h"

namespace {
struct Hooks {
    FrameHooks::Hook pickerSignOut;
    FrameHooks::Hook albumSignOut;
    FrameHooks::PresentedHook recorderBackground;
    FrameHooks::Hook netPrintList;
};

Hooks& hooks() {
    static Hooks all;
    return all;
}

// Runs the hook that `slot` picks on the main thread and waits for it (at once when called
// there). A copy runs: a hook may replace the hooks while it runs.
template <class Slot, class... Args>
void runOnMain(Slot slot, const Args&... args) {
    ns::dispatch::mainQueue().sync([slot, &args...] {
        if (auto hook = hooks().*slot) hook(args...);
    });
}
}  // namespace

void FrameHooks::setPickerSignOutHook(Hook hook) { hooks().pickerSignOut = std::move(hook); }
void FrameHooks::setAlbumSignOutHook(Hook hook) { hooks().albumSignOut = std::move(hook); }
void FrameHooks::setRecorderBackgroundHook(PresentedHook hook) { hooks().recorderBackground = std::move(hook); }
void FrameHooks::setNetPrintListHook(Hook hook) { hooks().netPrintList = std::move(hook); }

void FrameHooks::runPickerSignOutHook() { runOnMain(&Hooks::pickerSignOut); }
void FrameHooks::runAlbumSignOutHook() { runOnMain(&Hooks::albumSignOut); }

void FrameHooks::runSignOutHooks() {
    runPickerSignOutHook();
    runAlbumSignOutHook();
}

void FrameHooks::runBackgroundHooks(const std::shared_ptr<ui::ViewController>& presented) {
    runOnMain(&Hooks::recorderBackground, presented);
}

void FrameHooks::runNetPrintListHook() { runOnMain(&Hooks::netPrintList); }
