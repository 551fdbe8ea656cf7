/*
 * Plays one recording from a local file, with a play and pause button, a position slider, time
 * labels and a volume slider. The player is made by setDisplayName as soon as a path is known, and
 * loadView builds the controls around it. A press on the button rewinds and starts the player, and
 * each change of state goes through updateViewForPlayerState, which sets the image and runs a
 * repeating timer during playback. The timer refreshes the position and compares it with the one
 * seen before, kept for the whole process, to stop a recording that has jumped back to its start.
 * On destruction the local file is deleted unless it may stay as a cache entry.
 */
#include "Classes/media/avTouchViewController.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/media/AudioSession.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Slider.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

// The position seen last by any player of the process (the wrap-around rule).
double& lastPosition() {
    // The smallest positive double, not the most negative one. It means that no position has been
    // seen yet and is far too small to pass for one near a recording's end.
    static double position = std::numeric_limits<double>::min();
    return position;
}

// The label shows a fixed default time until the player's real values replace it.
std::shared_ptr<ui::Label> makeTimeLabel(const cg::Rect& frame, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(alignment);
    label->setText(ns::localizedString("record_default_time2"));
    return label;
}

}  // namespace

std::string avTouchViewController::timeText(double seconds) {
    // Infinite and undefined values must go before the cast, whose result would be undefined for
    // them.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Fractions are cut off, not rounded: 125.9 gives 125 and so 2:05. Minutes are not carried
    // into hours, so 3725 seconds read 62:05.
    const auto whole = static_cast<std::int64_t>(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, whole / 60, whole % 60);
    return text;
}

double avTouchViewController::rememberedPosition() { return lastPosition(); }

std::shared_ptr<avTouchViewController> avTouchViewController::initWithDisplayName(const std::string& displayName,
                                                                                  const std::string& recordFilePath,
                                                                                  bool isOffline) {
    auto screen = std::make_shared<avTouchViewController>();
    screen->setTitle(kTitle);
    // Set before setDisplayName, which makes the player from this path and would make none while
    // it is empty.
    screen->recordFilePath_ = recordFilePath;
    screen->setDisplayName(displayName);
    screen->isOffline_ = isOffline;
    return screen;
}

avTouchViewController::avTouchViewController() = default;

// Takes apart what could still call in before the player goes, then decides about the file.
avTouchViewController::~avTouchViewController() {
    routeObserver_.reset();
    // The timer repeats, so it would go on firing after the screen is gone if it were not
    // cancelled.
    if (updateTimer_) ns::RunLoop::main().cancelTimer(updateTimer_);
    if (player_) {
        // Cleared before the stop, so that the player cannot report to an object being destroyed.
        player_->setDelegate({});
        player_->stop();
    }
    player_.reset();
    // The local copy stays only as a cache entry of an online file.
    auto config = commonAppDelegate::configDefine();
    // Without a configuration this is false, and the file is deleted.
    const bool keep = config && config->cacheOn() != 0 && !isOffline_;
    if (!keep && !recordFilePath_.empty()) Path::deleteFile(recordFilePath_);
}

// Typed handle on this screen. Callbacks keep a weak pointer made from it, so that neither the
// controls nor the timer keep the screen alive.
std::shared_ptr<avTouchViewController> avTouchViewController::self() {
    return std::static_pointer_cast<avTouchViewController>(sharedController());
}

// May run before loadView, when the label does not exist yet; the name is then kept and loadView
// passes it in again. It also makes the player if there is none, so a second call tries again
// after a failed first one.
void avTouchViewController::setDisplayName(const std::string& name) {
    if (fileName_) fileName_->setText(name);
    displayName_ = name;
    if (!player_ && !recordFilePath_.empty()) {
        player_ = media::AudioPlayer::playerWithContentsOfFile(recordFilePath_);
    }
}

void avTouchViewController::loadView() {
    VHViewController::loadView();
    view()->setBackgroundColor(ui::Color::black());
    // The screen owns the controls and the controls own their handlers, so a strong pointer in a
    // handler would form a cycle and the destructor, with its file clean-up, would not run.
    std::weak_ptr<avTouchViewController> weakSelf = self();

    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 0, view()->bounds().size.width, 40});
    toolbar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    cancelItem_ = std::make_shared<ui::BarButtonItem>(ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
                                                      [weakSelf](ui::BarButtonItem&) {
                                                          if (auto s = weakSelf.lock()) s->cancelAction();
                                                      });
    toolbar_->setItems({cancelItem_, ui::BarButtonItem::flexibleSpace()});
    view()->addSubview(toolbar_);

    fileName_ = std::make_shared<ui::Label>(cg::Rect{40, 60, 460, 30});
    fileName_->setTextColor(ui::Color::white());
    fileName_->setBackgroundColor(ui::Color::clear());
    fileName_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(fileName_);

    progressBar_ = std::make_shared<ui::Slider>(cg::Rect{80, 120, 380, 30});
    progressBar_->addTarget(
        this,
        [weakSelf](ui::Control& control, ui::Event*) {
            if (auto s = weakSelf.lock()) s->progressSliderMoved(static_cast<ui::Slider&>(control).value());
        },
        ui::ControlEvent::ValueChanged, "progressSliderMoved:");
    view()->addSubview(progressBar_);

    // The two time labels line up with the ends of the slider, which spans 80 to 460: this one
    // starts at 80, the other ends at 370 + 90 = 460.
    currentTime_ = makeTimeLabel({80, 150, 90, 30}, ui::TextAlignment::Left);
    view()->addSubview(currentTime_);
    duration_ = makeTimeLabel({370, 150, 90, 30}, ui::TextAlignment::Right);
    view()->addSubview(duration_);

    volumeSlider_ = std::make_shared<ui::Slider>(cg::Rect{80, 380, 380, 30});
    volumeSlider_->setMinimumValue(0);
    volumeSlider_->setMaximumValue(1);
    // Full volume is a starting value; updateViewForPlayerInfo replaces it with the player's own.
    volumeSlider_->setValue(1);
    volumeSlider_->addTarget(
        this,
        [weakSelf](ui::Control& control, ui::Event*) {
            if (auto s = weakSelf.lock()) s->volumeSliderMoved(static_cast<ui::Slider&>(control).value());
        },
        ui::ControlEvent::ValueChanged, "volumeSliderMoved:");
    view()->addSubview(volumeSlider_);

    volumemin_ = std::make_shared<ui::ImageView>(cg::Rect{72, 408, 44, 44});
    volumemin_->setImage(ui::Image::named("volume_down"));
    view()->addSubview(volumemin_);
    volumemax_ = std::make_shared<ui::ImageView>(cg::Rect{421, 408, 44, 44});
    volumemax_->setImage(ui::Image::named("volume_up"));
    view()->addSubview(volumemax_);

    // The frame stays empty here because it depends on the image, which initPlayer loads;
    // viewWillAppear sets it.
    playButton_ = std::make_shared<ui::Button>(cg::Rect{});
    playButton_->setBackgroundColor(ui::Color::clear());
    playButton_->addTarget(
        this,
        [weakSelf](ui::Control&, ui::Event*) {
            if (auto s = weakSelf.lock()) s->playButtonPressed();
        },
        ui::ControlEvent::TouchUpInside, "playButtonPressed:");
    view()->addSubview(playButton_);

    // Needs the button, the labels and the position slider made above. The name is set again
    // afterwards because its label now exists.
    initPlayer();
    setDisplayName(displayName_);
    // The recording's length shows from the start, not only once it plays.
    if (player_) updateViewForPlayerInfo(*player_);
}

// Prepares images, slider minimum, audio session and route observer; the player itself comes from
// setDisplayName.
void avTouchViewController::initPlayer() {
    playBtnBG_ = ui::Image::named("ic_voicememo_play");
    pauseBtnBG_ = ui::Image::named("ic_voicememo_pause");
    playButton_->setImage(playBtnBG_, ui::ControlStates::Normal);
    cancelUpdateTimer();
    currentTime_->setAdjustsFontSizeToFitWidth(true);
    duration_->setAdjustsFontSizeToFitWidth(true);
    progressBar_->setMinimumValue(0);
    media::AudioSession::sharedInstance().setCategory(media::AudioSessionCategory::Playback);
    std::weak_ptr<avTouchViewController> weakSelf = self();
    auto& center = ns::NotificationCenter::defaultCenter();
    // The token is kept in a member because the observation has to last as long as the screen; the
    // destructor releases it.
    routeObserver_ = ns::ObserverToken(
        center, center.addObserver(media::AudioSessionRouteChangeNotification, [weakSelf](const ns::Notification& n) {
            if (auto s = weakSelf.lock()) s->routeChanged(n);
        }));
}

void avTouchViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    // The play image's size, centred in the part of the form below the volume slider.
    const cg::Size size = playBtnBG_ ? playBtnBG_->size() : cg::Size{100, 100};
    // The volume slider ends at 380 + 30 = 410. If kHeight were 610, an image 100 high would start
    // at 410 + (610 - 410 - 100) / 2 = 460.
    const double top = volumeSlider_->frame().origin.y + volumeSlider_->frame().size.height;
    playButton_->setFrame({(kWidth - size.width) / 2, top + (kHeight - top - size.height) / 2, size.width, size.height});
}

// Switches between playing and paused. Starting goes through play(), which rewinds, so a press
// after a pause begins at the start again.
void avTouchViewController::playButtonPressed() {
    if (!player_) return;
    if (player_->isPlaying()) {
        pausePlaybackForPlayer(*player_);
    } else {
        play();
        startPlaybackForPlayer(*player_);
    }
}

// Starts no sound in spite of its name: it readies the view and the player, and
// startPlaybackForPlayer must follow.
void avTouchViewController::play() {
    if (!player_) return;
    updateViewForPlayerInfo(*player_);
    updateViewForPlayerState(*player_);
    player_->setNumberOfLoops(0);
    // From here on the end of the recording is reported to audioPlayerDidFinishPlaying.
    player_->setDelegate(std::static_pointer_cast<media::AudioPlayerDelegate>(self()));
    player_->setCurrentTime(0);
    // Needed after the rewind: it stores 0 as the position last seen. If 95 of 100 seconds were
    // still remembered, the first update during playback would take the rewind for a jump back and
    // stop at once.
    updateViewForPlayerState(*player_);
}

void avTouchViewController::startPlaybackForPlayer(media::AudioPlayer& player) {
    // If the player refuses to start, the view keeps the play image and no timer is set.
    if (player.play()) updateViewForPlayerState(player);
}

void avTouchViewController::pausePlaybackForPlayer(media::AudioPlayer& player) {
    player.pause();
    updateViewForPlayerState(player);
}

// Stops and rewinds. The update must come after the stop: the player is then no longer playing, so
// the jump-back check is skipped and cannot call this method again.
void avTouchViewController::stopPlayback() {
    if (!player_) return;
    player_->stop();
    player_->setCurrentTime(0);
    updateViewForPlayerState(*player_);
}

void avTouchViewController::updateViewForPlayerInfo(media::AudioPlayer& player) {
    duration_->setText(timeText(player.duration()));
    // The slider runs in seconds, which lets progressSliderMoved use its value directly as a
    // position.
    progressBar_->setMaximumValue(static_cast<float>(player.duration()));
    volumeSlider_->setValue(player.volume());
}

// Brings position, image and timer in line with the player; to be called after each start, pause,
// stop or rewind.
void avTouchViewController::updateViewForPlayerState(media::AudioPlayer& player) {
    updateCurrentTimeForPlayer(player);
    // Cancelled in every case before a new one may start, so repeated calls do not leave two
    // timers running.
    cancelUpdateTimer();
    playButton_->setImage(player.isPlaying() ? pauseBtnBG_ : playBtnBG_, ui::ControlStates::Normal);
    if (player.isPlaying()) {
        std::weak_ptr<avTouchViewController> weakSelf = self();
        updateTimer_ = ns::RunLoop::main().addTimer(kRefreshInterval, true, [weakSelf] {
            if (auto s = weakSelf.lock()) s->updateCurrentTime();
        });
    }
}

void avTouchViewController::cancelUpdateTimer() {
    // An id of 0 stands for no timer, so calling this twice does no harm.
    if (updateTimer_) ns::RunLoop::main().cancelTimer(updateTimer_);
    updateTimer_ = 0;
}

void avTouchViewController::updateCurrentTime() {
    if (player_) updateCurrentTimeForPlayer(*player_);
}

// Shows the position and looks for a jump from the last part of the recording to the first. With a
// length of 100, going from 95 to 1 stops playback, since 95 is above 60 and 1 below 40; going
// from 95 to 50 does not. A remembered position beyond the length, left by a longer recording, is
// ignored.
void avTouchViewController::updateCurrentTimeForPlayer(media::AudioPlayer& player) {
    const double cur = player.currentTime();
    const double dur = player.duration();
    double& last = lastPosition();
    if (!player.isPlaying()) {
        last = std::numeric_limits<double>::min();
    } else if (cur >= 0 && last <= dur && last > 0.6 * dur && cur < 0.4 * dur && cur < last) {
        // Playback came back to the start near its end: it stops there.
        stopPlayback();
        // stopPlayback has already shown and stored the rewound position; going on would overwrite
        // it with the older cur.
        return;
    }
    currentTime_->setText(timeText(cur));
    progressBar_->setValue(static_cast<float>(cur));
    // Stored while paused too, so the next comparison starts from the position now shown.
    last = cur;
}

void avTouchViewController::progressSliderMoved(float value) {
    if (!player_) return;
    player_->setCurrentTime(value);
    // Updates at once, because no timer runs while the player is paused.
    updateCurrentTimeForPlayer(*player_);
}

void avTouchViewController::volumeSliderMoved(float value) {
    if (player_) player_->setVolume(value);
}

// Acts when a device has gone and the first of the previous outputs was the headphones, so that
// pulling them out pauses the sound instead of sending it to another output.
void avTouchViewController::routeChanged(const ns::Notification& notification) {
    const ns::Value& info = notification.userInfo;
    const ns::Value& reason = info[media::kRouteChangeReasonKey];
    const ns::Value& outputs = info[media::kRouteChangePreviousOutputsKey];
    if (reason.integerValue() != media::kRouteChangeReasonOldDeviceUnavailable ||
        outputs[std::size_t{0}].stringValue() != media::kAudioSessionPortHeadphones)
        return;
    // The pause changes views, which belongs on the main thread. Screen and player are looked up
    // when the block runs, as either may have gone by then.
    std::weak_ptr<avTouchViewController> weakSelf = self();
    ns::dispatch::mainAsync([weakSelf] {
        if (auto s = weakSelf.lock(); s && s->player_) s->pausePlaybackForPlayer(*s->player_);
    });
}

void avTouchViewController::cancelAction() {
    // Stopped before the dismissal, so the sound does not depend on when the screen is finally
    // released.
    stopPlayback();
    SafeModalViewControllerPresenter::dismiss(sharedController(), true);
}

// Reached at the end of a recording, whether or not it finished successfully. Rewinding before the
// update makes the view show 0:00 with the play image, and the update also ends the timer.
void avTouchViewController::audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool) {
    player.setCurrentTime(0);
    updateViewForPlayerState(player);
}

void avTouchViewController::audioPlayerDecodeErrorDidOccur(media::AudioPlayer&, const std::string&) {}
