#pragma once
// RecordingScreens: what the media library plugs in for recordings: the opener slot of the
// recording player (avTouchViewController, made from the opener's display name, local file and
// offline flag) and the frame's background hook that resets a presented recorder
// (RecorderEditViewController::recordReset).
// MediaModule::install() runs install(); main thread.

#include <memory>

namespace ui {
class ViewController;
}
class RecorderEditViewController;

struct RecordingScreens {
    static void install();
    // The recorder among a presented screen (itself, or the top of its navigation), or nullptr.
    static std::shared_ptr<RecorderEditViewController> presentedRecorder(const std::shared_ptr<ui::ViewController>& presented);
};
