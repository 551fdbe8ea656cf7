#include "Classes/frame/FrameHooks.h"

#include <utility>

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
}  // namespace

void FrameHooks::setPickerSignOutHook(Hook hook) { hooks().pickerSignOut = std::move(hook); }
void FrameHooks::setAlbumSignOutHook(Hook hook) { hooks().albumSignOut = std::move(hook); }
void FrameHooks::setRecorderBackgroundHook(PresentedHook hook) { hooks().recorderBackground = std::move(hook); }
void FrameHooks::setNetPrintListHook(Hook hook) { hooks().netPrintList = std::move(hook); }

void FrameHooks::runSignOutHooks() {
    // Copies: a hook may replace the hooks while it runs.
    if (auto picker = hooks().pickerSignOut) picker();
    if (auto album = hooks().albumSignOut) album();
}

void FrameHooks::runBackgroundHooks(const std::shared_ptr<ui::ViewController>& presented) {
    if (auto recorder = hooks().recorderBackground) recorder(presented);
}

void FrameHooks::runNetPrintListHook() {
    if (auto list = hooks().netPrintList) list();
}
