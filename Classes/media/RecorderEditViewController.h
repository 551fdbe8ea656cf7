#pragma once
// RecorderEditViewController: the voice recorder, a 540-point form sheet over the main window.
// It records one voice memo at a time into the signed-in account's work file
// (StorageServiceLogic::recorderWorkFile: tmp/caf/temprecord-<account's tag>.caf) (linear
// PCM, 8000 Hz, mono, 16-bit little-endian integers, in a CAF file) and, when the user saves
// it, moves the file aside and queues its upload (type 3) into the recordings folder of the
// settings, named by the time of saving ("yyyyMMddHHmmss_mmm.caf").
//
// States: Idle (nothing unsaved), Starting (the start sound plays; the recording begins 1.0 s
// later), Recording (the clock counts each second), Unsaved (stopped, waiting to be saved or
// discarded). The toolbar's "word_use" saves (confirmation tag 4); a record tap with an unsaved
// recording asks to save it and record anew (tag 1); going back asks to discard it (tag 2) or,
// while recording, to stop and discard (tag 3). recordReset (the frame's background hook) stops
// a running recording and leaves it unsaved.
//
// A recording that cannot start (no microphone, a file that cannot be written) leaves the
// screen in Idle with an alert; a recording whose file cannot be moved aside is not queued and
// stays unsaved with an alert, its file kept for another try.
//
// Main thread only: actions, alert continuations, the one-shot start and the clock run on the
// main run loop. Held by std::shared_ptr like every controller; timers and blocks hold it weakly,
// and the pending start is cancelled when the screen closes or goes.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioRecorder.h"

namespace ui {
class BarButtonItem;
class Button;
class Label;
class Toolbar;
}  // namespace ui

class RecorderEditViewController : public VHViewController, public media::AudioRecorderDelegate {
public:
    static constexpr double kWidth = 540;
    static constexpr double kStartDelay = 1.0;
    static constexpr double kClockInterval = 1.0;
    static constexpr const char* kTempFileName = "temprecord.caf";
    static constexpr const char* kTempCategory = "caf";
    // The recording format.
    static media::AudioRecorderSettings recordSettings();
    // The clock's text of a number of seconds ("%02ld:%02ld:%02ld").
    static std::string clockText(std::int64_t seconds);

    RecorderEditViewController();
    ~RecorderEditViewController() override;

    std::string className() const override { return "RecorderEditViewController"; }
    void loadView() override;

    void recordBegin();
    void saveAction();
    void cancelAction();
    void recordReset();
    void finishPalySoundCallBack();
    // Queues the upload of the recording; false (with its alert) when the file could not be moved.
    bool doSaveRecord();
    void startTimer();
    void endTimer();
    void timerFire();
    void updateTimeLabel();
    void alertViewTag(std::int64_t tag, std::int64_t didDismissWithButtonIndex);
    void audioRecorderDidFinishRecording(media::AudioRecorder& recorder, bool successfully) override;

    bool isBeginRecord() const { return isBeginRecord_; }
    bool isSaved() const { return isSaved_; }
    bool isSoundPlaying() const { return isSoundPlaying_; }
    std::int64_t markTime() const { return markTime_; }
    const std::string& filePath() const { return filePath_; }
    const std::shared_ptr<media::AudioRecorder>& recorder() const { return recorder_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonSave() const { return buttonSave_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonBack() const { return buttonBack_; }
    const std::shared_ptr<ui::Button>& recordBtn() const { return recordBtn_; }
    const std::shared_ptr<ui::Label>& timerLabel() const { return timerLabel_; }
    // Under the clock while a recording the last run left waits: says so (hidden otherwise).
    const std::shared_ptr<ui::Label>& keptLabel() const { return keptLabel_; }
    bool hasClockTimer() const { return refreshTimer_ != 0; }

private:
    std::shared_ptr<RecorderEditViewController> self();
    void setButtonRecording(bool recording);
    // Stop as by a tap while recording (step 2 of the record button).
    void stopRecording();
    // Step 4: the start sound, then the recording 1.0 s later.
    void beginStartSound();
    void cancelPendingStart();
    void resetForClosing();
    void close();
    void confirm(const std::string& title, const std::string& message, const std::string& action, std::int64_t tag);
    static void playSystemSound(std::uint32_t soundID);

    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> buttonBack_;
    std::shared_ptr<ui::BarButtonItem> buttonSave_;
    std::shared_ptr<ui::Button> recordBtn_;
    std::shared_ptr<ui::Label> timerLabel_;
    std::shared_ptr<ui::Label> keptLabel_;
    std::shared_ptr<media::AudioRecorder> recorder_;
    std::string filePath_;
    bool isBeginRecord_ = false;
    bool isSaved_ = true;
    bool isSoundPlaying_ = false;
    std::int64_t markTime_ = 0;
    ns::RunLoop::TimerId refreshTimer_ = 0;
    ns::RunLoop::TimerId startTimer_ = 0;
};
