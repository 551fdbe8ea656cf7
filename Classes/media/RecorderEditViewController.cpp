/*
 * Records a voice memo into a single work file and leads the user through starting, stopping,
 * saving and discarding it. recordBegin stops a running recording, asks about an unsaved one, or
 * plays the start sound, after which a one-shot timer calls finishPalySoundCallBack, where
 * recording really begins. Questions go out through confirm with a tag, and a confirmed one
 * returns to alertViewTag, which saves with doSaveRecord or discards with resetForClosing.
 * isSoundPlaying_, isBeginRecord_ and isSaved_ together hold the state. loadView has to run first,
 * since it creates the controls and the recorder that the actions use.
 */
#include "Classes/media/RecorderEditViewController.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <optional>
#include <cstdio>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSound.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

constexpr const char* kImageStart = "voice_rec_start";
constexpr const char* kImageStop = "voice_rec_stop";

// The category is chosen before the session is activated. Recording needs PlayAndRecord, as
// SoloAmbient gives no audio input; the screen returns to SoloAmbient when a recording stops or
// cannot start.
void useSession(media::AudioSessionCategory category) {
    auto& session = media::AudioSession::sharedInstance();
    session.setCategory(category);
    session.setActive(true);
}

}  // namespace

media::AudioRecorderSettings RecorderEditViewController::recordSettings() {
    media::AudioRecorderSettings settings;
    settings.formatID = media::kAudioFormatLinearPCM;
    // One second takes 8000 samples x 1 channel x 2 bytes = 16,000 bytes, so a minute is about
    // 960,000 bytes.
    settings.pcm.sampleRate = 8000.0;
    settings.pcm.channels = 1;
    settings.pcm.bitDepth = 16;
    settings.pcm.bigEndian = false;
    settings.pcm.isFloat = false;
    return settings;
}

std::string RecorderEditViewController::clockText(std::int64_t seconds) {
    // A start time later than the present would give a negative count; it shows as zero.
    if (seconds < 0) seconds = 0;
    char text[64];
    // 3725 seconds give 3725 / 3600 = 1, (3725 / 60) % 60 = 2 and 3725 % 60 = 5, so "01:02:05".
    // Two digits are a minimum: 360000 seconds show as "100:00:00".
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

RecorderEditViewController::RecorderEditViewController() { isSaved_ = true; }

RecorderEditViewController::~RecorderEditViewController() {
    cancelPendingStart();
    if (refreshTimer_) ns::RunLoop::main().cancelTimer(refreshTimer_);
    if (recorder_) {
        // The delegate is cleared before the stop, so that the recorder cannot call back into an
        // object being destroyed.
        recorder_->setDelegate({});
        recorder_->stop();
    }
}

std::shared_ptr<RecorderEditViewController> RecorderEditViewController::self() {
    return std::static_pointer_cast<RecorderEditViewController>(sharedController());
}

void RecorderEditViewController::loadView() {
    VHViewController::loadView();
    view()->setBackgroundColor(ui::Color::lightGray());
    // The blocks below are stored in controls this controller owns. A strong capture would form a
    // cycle, and the controller would never be freed.
    std::weak_ptr<RecorderEditViewController> weakSelf = self();

    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 0, view()->bounds().size.width, 40});
    toolbar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    buttonBack_ = std::make_shared<ui::BarButtonItem>(ns::localizedString("button_back"), ui::BarButtonItemStyle::Plain,
                                                      [weakSelf](ui::BarButtonItem&) {
                                                          if (auto s = weakSelf.lock()) s->cancelAction();
                                                      });
    auto titleItem = std::make_shared<ui::BarButtonItem>(ns::localizedString("button_recorder"), ui::BarButtonItemStyle::Plain);
    // The title is a bar item only for its place between the flexible spaces. Disabled, it takes
    // no taps, and the loop below sets black for both states so that it is not greyed out.
    titleItem->setEnabled(false);
    for (auto state : {ui::ControlStates::Normal, ui::ControlStates::Disabled}) {
        titleItem->setTitleTextAttributes(ui::TitleTextAttributes{std::nullopt, ui::Color::black()}, state);
    }
    buttonSave_ = std::make_shared<ui::BarButtonItem>(ns::localizedString("word_use"), ui::BarButtonItemStyle::Plain,
                                                      [weakSelf](ui::BarButtonItem&) {
                                                          if (auto s = weakSelf.lock()) s->saveAction();
                                                      });
    buttonSave_->setEnabled(false);
    toolbar_->setItems({buttonBack_, ui::BarButtonItem::flexibleSpace(), titleItem, ui::BarButtonItem::flexibleSpace(),
                        buttonSave_});
    view()->addSubview(toolbar_);

    // The work file of the account signed in: another account's unsaved recording is neither
    // offered here nor overwritten.
    filePath_ = StorageServiceLogic::recorderWorkFile();
    // A recording the last run left unsaved (the start keeps it: a process ended between the
    // click on Save and its mark, or while recording) is offered as unsaved: save or discard. Its
    // length shows on the clock, read from the file's header before the recorder takes the file.
    std::optional<double> keptSeconds;
    // lstat does not follow links, so a symbolic link at this path fails the regular-file test. An
    // empty file does not count as a recording either.
    if (struct stat info {}; ::lstat(filePath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        isSaved_ = false;
        buttonSave_->setEnabled(true);
        auto kept = media::AudioFileReader::open(filePath_);
        // A file that cannot be opened as audio gets the length 0.0 instead of nullopt. It is
        // still offered as unsaved, because further down it is the presence of a value, not its
        // size, that shows keptLabel_.
        keptSeconds = kept ? kept->duration() : 0.0;
    }
    std::string error;
    recorder_ = media::AudioRecorder::recorderWithURL(filePath_, recordSettings(), &error);
    // Without a recorder the screen is still built; the user is told when a start is tried, in
    // finishPalySoundCallBack.
    if (recorder_) {
        recorder_->setDelegate(std::static_pointer_cast<media::AudioRecorderDelegate>(self()));
        recorder_->prepareToRecord();
        recorder_->setMeteringEnabled(true);
    }

    recordBtn_ = std::make_shared<ui::Button>(cg::Rect{216, 252, 128, 128});
    recordBtn_->setBackgroundColor(ui::Color::clear());
    recordBtn_->setImage(ui::Image::named(kImageStart), ui::ControlStates::Normal);
    recordBtn_->addTarget(
        this,
        [weakSelf](ui::Control&, ui::Event*) {
            if (auto s = weakSelf.lock()) s->recordBegin();
        },
        ui::ControlEvent::TouchUpInside, "recordBegin:");
    view()->addSubview(recordBtn_);

    timerLabel_ = std::make_shared<ui::Label>(cg::Rect{184, 146, 192, 60});
    timerLabel_->setTextAlignment(ui::TextAlignment::Center);
    timerLabel_->setTextColor(ui::Color::black());
    timerLabel_->setBackgroundColor(ui::Color::clear());
    // The system font's digits are all of one width, so the clock does not jitter.
    timerLabel_->setFont(ui::Font::systemFont(40, ui::FontWeight::Regular));
    // The length is rounded to the nearest second: 59.6 becomes 60 and shows as "00:01:00".
    timerLabel_->setText(keptSeconds ? clockText(std::llround(*keptSeconds)) : ns::localizedString("record_default_time1"));
    view()->addSubview(timerLabel_);
    keptLabel_ = std::make_shared<ui::Label>(cg::Rect{40, 206, 460, 40});
    keptLabel_->setTextAlignment(ui::TextAlignment::Center);
    keptLabel_->setNumberOfLines(2);
    keptLabel_->setFont(ui::Font::systemFont(15));
    keptLabel_->setTextColor(ui::Color::black());
    keptLabel_->setBackgroundColor(ui::Color::clear());
    keptLabel_->setText(ns::localizedString("message_recording_kept"));
    keptLabel_->setHidden(!keptSeconds);
    view()->addSubview(keptLabel_);

    isSoundPlaying_ = false;
}

void RecorderEditViewController::setButtonRecording(bool recording) {
    recordBtn_->setImage(ui::Image::named(recording ? kImageStop : kImageStart), ui::ControlStates::Normal);
}

void RecorderEditViewController::playSystemSound(std::uint32_t soundID) { media::SystemSound::play(soundID); }

void RecorderEditViewController::recordBegin() {
    // Taps during the start delay are dropped. Otherwise a second tap would schedule a second
    // start and overwrite the id in startTimer_, leaving the first one beyond cancelling.
    if (isSoundPlaying_) return;
    if (isBeginRecord_) {
        stopRecording();
        return;
    }
    // isSaved_ is false while recording too, so this test has to come after the one for a running
    // recording.
    if (!isSaved_) {
        confirm(ns::localizedString("button_recorder"), ns::localizedString("message_question_recorded_file_save"),
                ns::localizedString("button_save"), 1);
        return;
    }
    beginStartSound();
}

// isSaved_ stays false from the start of the recording, so the next tap on the record button asks
// about saving. The recorder is stopped before the session leaves PlayAndRecord and before the end
// sound plays, which keeps that sound out of the file.
void RecorderEditViewController::stopRecording() {
    isBeginRecord_ = false;
    buttonSave_->setEnabled(true);
    setButtonRecording(false);
    if (recorder_) recorder_->stop();
    endTimer();
    useSession(media::AudioSessionCategory::SoloAmbient);
    playSystemSound(media::kSystemSoundEndRecording);
}

void RecorderEditViewController::beginStartSound() {
    timerLabel_->setText(ns::localizedString("record_default_time1"));
    useSession(media::AudioSessionCategory::SoloAmbient);
    playSystemSound(media::kSystemSoundBeginRecording);
    // Set until the delay ends or is cancelled; recordBegin ignores taps in the meantime.
    isSoundPlaying_ = true;
    std::weak_ptr<RecorderEditViewController> weakSelf = self();
    startTimer_ = ns::RunLoop::main().performAfter(kStartDelay, [weakSelf] {
        if (auto s = weakSelf.lock()) {
            // The timer has fired, so its id is forgotten before going on; cancelPendingStart must
            // not cancel an id that is no longer pending.
            s->startTimer_ = 0;
            s->finishPalySoundCallBack();
        }
    });
}

void RecorderEditViewController::cancelPendingStart() {
    if (startTimer_) ns::RunLoop::main().cancelTimer(startTimer_);
    startTimer_ = 0;
    // Has to be cleared along with the timer. The callback that normally clears it will not run
    // now, and the record button would stay dead.
    isSoundPlaying_ = false;
}

void RecorderEditViewController::finishPalySoundCallBack() {
    // Cleared before the attempt, so that the button also works again when the recording cannot
    // start.
    isSoundPlaying_ = false;
    useSession(media::AudioSessionCategory::PlayAndRecord);
    // A recording that cannot start leaves the screen as it was, and says so.
    if (!recorder_ || !recorder_->record()) {
        // Undoes the switch to PlayAndRecord made just above; isBeginRecord_ and isSaved_ have not
        // been touched yet.
        useSession(media::AudioSessionCategory::SoloAmbient);
        timerLabel_->setText(ns::localizedString("record_default_time1"));
        AlertView::alertWithTitle(ns::localizedString("button_recorder"),
                                  ns::localizedString("message_recording_not_possible"));
        return;
    }
    isBeginRecord_ = true;
    keptLabel_->setHidden(true);
    setButtonRecording(true);
    // Counted as unsaved from the first moment, not only after the stop, so leaving the screen
    // always asks first. Save stays disabled until stopRecording enables it, because the file is
    // still being written.
    isSaved_ = false;
    buttonSave_->setEnabled(false);
    // The clock is worked out from this whole second; see updateTimeLabel.
    markTime_ = static_cast<std::int64_t>(ns::now());
    startTimer();
}

void RecorderEditViewController::saveAction() {
    confirm(ns::localizedString("button_recorder"), ns::localizedString("message_question_recorded_file_save"),
            ns::localizedString("button_save"), 4);
}

// On failure this sets the unsaved state itself, whatever the caller had set. On success it leaves
// isSaved_ to the caller: tag 4 sets it beforehand, tag 1 afterwards.
bool RecorderEditViewController::doSaveRecord() {
    // The recording is marked saved, then moved into the queue's folder and queued in one step.
    const auto answer = StorageServiceLogic::saveRecording(filePath_);
    if (!answer.done()) {
        // Nothing is queued: the recording waits for another try (marked saved when the queue
        // refused it for room: the next start queues it too). A failed write was said by the queue.
        isSaved_ = false;
        buttonSave_->setEnabled(true);
        // Only a missing file is announced here; for other outcomes the method returns false
        // without an alert of its own.
        if (answer.outcome == StorageServiceLogic::UploadOutcome::noFile) {
            AlertView::alertWithTitle(ns::localizedString("button_recorder"),
                                      ns::localizedString("message_recording_not_saved"));
        }
        return false;
    }
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(false);
    timerLabel_->setText(ns::localizedString("record_default_time1"));
    keptLabel_->setHidden(true);
    return true;
}

void RecorderEditViewController::startTimer() {
    // At most one clock timer runs. A second one would replace the stored id, and endTimer could
    // no longer cancel the first.
    if (refreshTimer_) return;
    std::weak_ptr<RecorderEditViewController> weakSelf = self();
    refreshTimer_ = ns::RunLoop::main().addTimer(kClockInterval, true, [weakSelf] {
        if (auto s = weakSelf.lock()) s->timerFire();
    });
}

void RecorderEditViewController::endTimer() {
    if (refreshTimer_) ns::RunLoop::main().cancelTimer(refreshTimer_);
    refreshTimer_ = 0;
}

void RecorderEditViewController::timerFire() {
    std::weak_ptr<RecorderEditViewController> weakSelf = self();
    // The label is updated in a later pass of the main queue. The controller may be gone by then,
    // so the block locks the weak pointer again.
    ns::dispatch::mainAsync([weakSelf] {
        if (auto s = weakSelf.lock()) s->updateTimeLabel();
    });
}

void RecorderEditViewController::updateTimeLabel() {
    // The time is a difference from the start, not a count of ticks, so a late or lost tick causes
    // no drift. With markTime_ 100 and a present time of 165.7 the result is 65, shown as
    // "00:01:05".
    timerLabel_->setText(clockText(static_cast<std::int64_t>(ns::now()) - markTime_));
}

void RecorderEditViewController::cancelAction() {
    // Tested first because a running recording is unsaved as well. Tag 2 does not stop the
    // recorder, so only tag 3 fits here.
    if (isBeginRecord_) {
        confirm(ns::localizedString("button_back"), ns::localizedString("message_question_recording_close"),
                ns::localizedString("button_back"), 3);
    } else if (!isSaved_) {
        confirm(ns::localizedString("button_back"), ns::localizedString("message_question_recorded_file_not_save_destory"),
                ns::localizedString("button_destory"), 2);
    } else {
        // With nothing to lose, this takes the path of a confirmed discard without asking. It also
        // covers a start still waiting for its sound, which resetForClosing cancels.
        alertViewTag(2, 0);
    }
}

void RecorderEditViewController::recordReset() {
    if (!isBeginRecord_) return;
    stopRecording();
    isSaved_ = false;
}

// Only the action button leads to alertViewTag, with index 0. The cancel button has an empty
// handler, so declining leaves the state as it was.
void RecorderEditViewController::confirm(const std::string& title, const std::string& message,
                                         const std::string& action, std::int64_t tag) {
    std::weak_ptr<RecorderEditViewController> weakSelf = self();
    AlertView::alertWithTitle(
        title, message, action,
        [weakSelf, tag] {
            if (auto s = weakSelf.lock()) s->alertViewTag(tag, 0);
        },
        ns::localizedString("alert_cancel"), {});
}

void RecorderEditViewController::resetForClosing() {
    // Done first, so that no recording can begin on a screen that is closing and whose work file
    // is deleted below.
    cancelPendingStart();
    setButtonRecording(false);
    timerLabel_->setText(ns::localizedString("record_default_time1"));
    keptLabel_->setHidden(true);
    endTimer();
    // This discards the recording for good; a caller with a running recorder has to stop it first,
    // as tag 3 does.
    Path::deleteFile(filePath_);
}

void RecorderEditViewController::close() {
    SafeModalViewControllerPresenter::dismiss(sharedController(), true);
}

void RecorderEditViewController::alertViewTag(std::int64_t tag, std::int64_t didDismissWithButtonIndex) {
    if (didDismissWithButtonIndex != 0) return;
    switch (tag) {
        case 1:
            // After a failed save the new recording must not start, because it would use the same
            // work file and the unsaved one would be lost.
            if (!doSaveRecord()) return;
            // The saved recording is gone from the temporary file: nothing unsaved is left.
            isSaved_ = true;
            buttonSave_->setEnabled(false);
            timerLabel_->setText(ns::localizedString("record_default_time1"));
            // The answer to the question also stands for the tap that raised it, so the new
            // recording starts without another tap.
            beginStartSound();
            break;
        case 2:
            resetForClosing();
            close();
            break;
        case 3:
            isBeginRecord_ = false;
            // The recorder is stopped before resetForClosing deletes the file it writes to, and
            // before the session changes category.
            if (recorder_) recorder_->stop();
            resetForClosing();
            useSession(media::AudioSessionCategory::SoloAmbient);
            playSystemSound(media::kSystemSoundEndRecording);
            close();
            break;
        case 4:
            // Button and flag are set as if the save had succeeded; doSaveRecord reverts both when
            // it fails, so its result needs no check here.
            buttonSave_->setEnabled(false);
            isSaved_ = true;
            doSaveRecord();
            break;
        default: break;
    }
}

// The code that calls stop() updates the state, the clock and the button itself, so this required
// callback has nothing to do.
void RecorderEditViewController::audioRecorderDidFinishRecording(media::AudioRecorder&, bool) {}
