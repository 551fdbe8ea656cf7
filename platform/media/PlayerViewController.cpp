/*
 * Builds the full-screen playback screen and keeps it in step with a media::Player. The playback
 * state stays in the player: its notifications and a repeating timer lead to handlers that read it
 * again and push it into the views. Buttons, scrubber and taps go the other way, calling the
 * player and then refreshing the views. The views exist only once loadView has run, so code that
 * can run earlier checks for them, and loadView ends by running the handlers itself to catch up
 * with a player set before. A second, one-shot timer hides the bar during playback.
 */
#include "platform/media/PlayerViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Slider.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"

namespace ui {

namespace {

constexpr double kSideMargin = 12;
constexpr double kDoneWidth = 80;
constexpr double kPlayWidth = 44;
constexpr double kTimeWidth = 64;

Color barColor() { return Color::white(0.1, 0.8); }

// The picture fitted into `area` without distortion, centred.
cg::Rect aspectFit(cg::Size picture, const cg::Rect& area) {
    // An area or picture without size gives an empty rectangle, which also keeps the divisions
    // below away from zero.
    if (picture.width <= 0 || picture.height <= 0 || area.width() <= 0 || area.height() <= 0) return {};
    // The smaller ratio lets both sides fit: 1920 x 1080 in 1024 x 768 takes min(0.533, 0.711), so
    // the picture is 1024 x 576 and starts (768 - 576) / 2 = 96 down.
    const double scale = std::min(area.width() / picture.width, area.height() / picture.height);
    const double width = picture.width * scale;
    const double height = picture.height * scale;
    return cg::Rect{area.minX() + (area.width() - width) / 2, area.minY() + (area.height() - height) / 2, width, height};
}

}  // namespace

// The video: the latest frame aspect-fit on black.
class PlayerVideoView : public View {
public:
    explicit PlayerVideoView(const cg::Rect& frame) : View(frame) { setBackgroundColor(Color::black()); }

    // A null bitmap drops the picture, and the redraw then leaves only the background.
    void setFrameBitmap(cg::BitmapRef bitmap) {
        picture_ = bitmap ? Image::withBitmap(std::move(bitmap)) : nullptr;
        setNeedsDisplay();
    }
    // Worked out from the present bounds at each call, so a resized view needs no stored
    // rectangle, and drawing and videoRect() agree.
    cg::Rect pictureRect() const {
        return picture_ ? aspectFit(picture_->size(), bounds()) : cg::Rect{};
    }
    void drawRect(cg::Context& context, const cg::Rect& rect) override {
        View::drawRect(context, rect);
        if (picture_) picture_->draw(context, pictureRect());
    }

private:
    ImagePtr picture_;
};

// Play (a triangle) or pause (two bars), drawn in white.
class PlayerPlayButton : public Button {
public:
    PlayerPlayButton() : Button(ButtonType::Custom) {}

    bool showsPause() const { return showsPause_; }
    // The early return matters because updatePlayButton() runs on every time update; without it
    // the button would be redrawn four times a second.
    void setShowsPause(bool pause) {
        if (pause == showsPause_) return;
        showsPause_ = pause;
        setNeedsDisplay();
    }
    void drawRect(cg::Context& context, const cg::Rect& rect) override {
        Button::drawRect(context, rect);
        const cg::Rect b = bounds();
        // Both signs fill a centred square of 45 % of the shorter edge: 19.8 wide in a 44 x 44
        // button.
        const double side = std::min(b.width(), b.height()) * 0.45;
        const double x = b.midX() - side / 2;
        const double y = b.midY() - side / 2;
        context.setFillColor(isHighlighted() ? Color::lightGray() : Color::white());
        if (showsPause_) {
            // Two bars of 35 % each leave a gap of 30 %, so together they span the same square as
            // the triangle.
            context.fillRect(cg::Rect{x, y, side * 0.35, side});
            context.fillRect(cg::Rect{x + side * 0.65, y, side * 0.35, side});
        } else {
            context.beginPath();
            context.moveTo(x, y);
            context.addLineTo(x + side, y + side / 2);
            context.addLineTo(x, y + side);
            context.closePath();
            context.fillPath();
        }
    }

private:
    bool showsPause_ = false;
};

PlayerViewController::PlayerViewController() {
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

// The timers are taken off the main run loop here, since the screen may be freed without
// viewWillDisappear having run.
PlayerViewController::~PlayerViewController() {
    cancelHiding();
    stopTimeUpdates();
}

// The former player's tokens are replaced by empty ones even when the new player is nullptr. The
// handlers are then called by hand, because the new player may already be ready, failed or holding
// a frame, and those notifications will not come again. The former player is not paused.
void PlayerViewController::setPlayer(std::shared_ptr<media::Player> player) {
    player_ = std::move(player);
    statusObserver_ = {};
    frameObserver_ = {};
    endObserver_ = {};
    if (player_) observePlayer();
    if (isViewLoaded()) {
        playerStatusChanged();
        playerFrameChanged();
    }
}

// Needs player_ to be set, which setPlayer() checks. The player's address is the sender, so the
// notifications of other players do not reach this screen.
void PlayerViewController::observePlayer() {
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = player_.get();
    statusObserver_ = ns::ObserverToken(
        center, center.addObserver(media::PlayerStatusDidChangeNotification, sender,
                                   ns::weakly(this, [](PlayerViewController& self, const ns::Notification&) {
                                       self.playerStatusChanged();
                                   })));
    frameObserver_ = ns::ObserverToken(
        center, center.addObserver(media::PlayerFrameDidChangeNotification, sender,
                                   ns::weakly(this, [](PlayerViewController& self, const ns::Notification&) {
                                       self.playerFrameChanged();
                                   })));
    endObserver_ = ns::ObserverToken(
        center, center.addObserver(media::PlayerItemDidPlayToEndTimeNotification, sender,
                                   ns::weakly(this, [](PlayerViewController& self, const ns::Notification&) {
                                       self.playerReachedEnd();
                                   })));
}

// ---------------------------------------------------------------------------------- the screen

void PlayerViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Color::black());
    const cg::Rect bounds = root->bounds();

    // The video goes in first, then the error text, then the bar, so that the bar lies on top and
    // its controls stay in reach.
    videoView_ = std::make_shared<PlayerVideoView>(bounds);
    videoView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    videoView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        ns::weakly(this, [](PlayerViewController& self, GestureRecognizer&) {
            // The tap goes through setControlsVisible() so that the hiding timer follows the bar's
            // new state.
            self.setControlsVisible(!self.areControlsVisible());
        })));
    root->addSubview(videoView_);

    errorLabel_ = std::make_shared<Label>(bounds);
    errorLabel_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    errorLabel_->setTextColor(Color::white());
    errorLabel_->setFont(Font::systemFont(20));
    errorLabel_->setTextAlignment(TextAlignment::Center);
    errorLabel_->setNumberOfLines(0);
    errorLabel_->setHidden(true);
    // The label covers the whole video, so it must let taps through to the video view's
    // recognizer.
    errorLabel_->setUserInteractionEnabled(false);
    root->addSubview(errorLabel_);

    bar_ = std::make_shared<View>(cg::Rect{0, 0, bounds.width(), kBarHeight});
    bar_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    bar_->setBackgroundColor(barColor());
    root->addSubview(bar_);

    doneButton_ = std::make_shared<Button>(ButtonType::System);
    doneButton_->setTitle(ns::localizedString("player_done"), ControlStates::Normal);
    doneButton_->setTitleColor(Color::white(), ControlStates::Normal);
    doneButton_->addTarget(this, ns::weakly(this, [](PlayerViewController& self, Control&, Event*) { self.doneAction(); }),
                           ControlEvent::TouchUpInside);
    bar_->addSubview(doneButton_);

    playButton_ = std::make_shared<PlayerPlayButton>();
    playButton_->addTarget(this,
                           ns::weakly(this, [](PlayerViewController& self, Control&, Event*) { self.togglePlayback(); }),
                           ControlEvent::TouchUpInside);
    bar_->addSubview(playButton_);

    // The labels start with empty frames and get their places in viewDidLayoutSubviews(). The
    // alignments chosen below make both texts sit close to the scrubber between them.
    auto makeTimeLabel = [this](TextAlignment alignment) {
        auto label = std::make_shared<Label>(cg::Rect{});
        label->setTextColor(Color::white());
        label->setFont(Font::systemFont(14));
        label->setTextAlignment(alignment);
        bar_->addSubview(label);
        return label;
    };
    elapsedLabel_ = makeTimeLabel(TextAlignment::Right);
    remainingLabel_ = makeTimeLabel(TextAlignment::Left);

    scrubber_ = std::make_shared<Slider>(cg::Rect{});
    // The scrubber holds a fraction of the duration, not seconds, so its range need not change
    // when the duration becomes known: 0.25 of a 120 s file seeks to 30 s.
    scrubber_->setMinimumValue(0);
    scrubber_->setMaximumValue(1);
    scrubber_->addTarget(this, ns::weakly(this, [](PlayerViewController& self, Control&, Event*) {
                             // Without a duration the fraction stands for no time, so nothing is
                             // sought.
                             if (!self.player_ || self.player_->duration() <= 0) return;
                             self.player_->seekToTime(self.scrubber_->value() * self.player_->duration());
                             self.updateTimes();
                             // Each move starts the 3 s again, so the bar does not vanish under
                             // the finger while the user keeps dragging.
                             if (self.player_->rate() > 0) self.scheduleHiding();
                         }),
                         ControlEvent::ValueChanged);
    bar_->addSubview(scrubber_);

    // Everything in the bar still has an empty or default frame, so the layout is run once by hand
    // before the contents are filled in.
    viewDidLayoutSubviews();
    playerStatusChanged();
    playerFrameChanged();
}

// Frames are set from left to right, and each one reads the frame set before it, so the order
// matters. In a bar 1024 wide, Done spans 12 to 92, play 100 to 144, the elapsed time 152 to 216
// and the remaining time 948 to 1012, which leaves the scrubber 226 to 938.
void PlayerViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // A layout pass may come before loadView() has made the bar.
    if (!bar_) return;
    const double width = bar_->bounds().width();
    const double middle = kBarHeight / 2;
    doneButton_->setFrame(cg::Rect{kSideMargin, middle - 22, kDoneWidth, 44});
    playButton_->setFrame(cg::Rect{doneButton_->frame().maxX() + 8, middle - 22, kPlayWidth, 44});
    const double timesLeft = playButton_->frame().maxX() + 8;
    elapsedLabel_->setFrame(cg::Rect{timesLeft, middle - 12, kTimeWidth, 24});
    remainingLabel_->setFrame(cg::Rect{width - kSideMargin - kTimeWidth, middle - 12, kTimeWidth, 24});
    const double scrubberLeft = elapsedLabel_->frame().maxX() + 10;
    const double scrubberRight = remainingLabel_->frame().minX() - 10;
    // In a bar narrower than 312 the right edge would fall left of the left one, so the width is
    // held at 0.
    scrubber_->setFrame(cg::Rect{scrubberLeft, middle - 15.5, std::max(0.0, scrubberRight - scrubberLeft), 31});
}

// Playback may have been started before the screen was shown; the 3 s then count again from its
// appearance.
void PlayerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    startTimeUpdates();
    if (player_ && player_->rate() > 0) scheduleHiding();
}

void PlayerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    stopTimeUpdates();
    cancelHiding();
}

// The player is shared and can outlive the screen, so it is paused first; otherwise its sound
// could go on after the dismissal.
void PlayerViewController::doneAction() {
    if (player_) player_->pause();
    dismissViewController(true);
}

std::shared_ptr<Button> PlayerViewController::playPauseButton() const { return playButton_; }
std::shared_ptr<View> PlayerViewController::videoView() const { return videoView_; }
cg::Rect PlayerViewController::videoRect() const { return videoView_ ? videoView_->pictureRect() : cg::Rect{}; }

// ---------------------------------------------------------------------------------- playback

void PlayerViewController::togglePlayback() {
    if (!player_ || player_->status() == media::PlayerStatus::Failed) return;
    if (player_->rate() > 0) {
        // Paused before the bar is shown: setControlsVisible() looks at rate() and would otherwise
        // plan the next hiding.
        player_->pause();
        cancelHiding();
        setControlsVisible(true);
    } else {
        startPlayback();
    }
    updatePlayButton();
}

// May be called before the view is loaded: the player takes the request, and both
// updatePlayButton() and the hiding block check for their views.
void PlayerViewController::startPlayback() {
    if (!player_ || player_->status() == media::PlayerStatus::Failed) return;
    player_->play();
    scheduleHiding();
    updatePlayButton();
}

// Sets every part that depends on the status, in both directions, so that replacing a failed
// player by a good one clears the error and enables the controls again.
void PlayerViewController::playerStatusChanged() {
    if (!isViewLoaded()) return;
    const bool failed = player_ && player_->status() == media::PlayerStatus::Failed;
    errorLabel_->setText(failed ? ns::localizedString("player_cannot_play") : std::string());
    errorLabel_->setHidden(!failed);
    playButton_->setEnabled(!failed && player_ != nullptr);
    scrubber_->setEnabled(!failed && player_ != nullptr);
    // On failure the bar is brought back, because Done sits in it and stays enabled.
    if (failed) {
        cancelHiding();
        setControlsVisible(true);
    }
    updatePlayButton();
    updateTimes();
}

// Without a player the bitmap is null, which clears the last picture of the former one.
void PlayerViewController::playerFrameChanged() {
    if (!videoView_) return;
    videoView_->setFrameBitmap(player_ ? player_->currentFrame() : nullptr);
}

// The player has stopped by itself, so rate() is 0 and the bar stays. The times are refreshed at
// once instead of at the next timer tick.
void PlayerViewController::playerReachedEnd() {
    if (!isViewLoaded()) return;
    cancelHiding();
    setControlsVisible(true);
    updatePlayButton();
    updateTimes();
}

void PlayerViewController::updatePlayButton() {
    if (playButton_) playButton_->setShowsPause(player_ && player_->rate() > 0);
}

void PlayerViewController::updateTimes() {
    if (!isViewLoaded()) return;
    const double duration = player_ ? player_->duration() : 0;
    // The position is held to the duration only when that is known; an unknown duration is 0 and
    // would pin the elapsed time to 0.
    const double now = player_ ? std::min(player_->currentTime(), duration > 0 ? duration : player_->currentTime()) : 0;
    const auto [elapsed, remaining] = elapsedAndRemainingTexts(now, duration);
    elapsedLabel_->setText(elapsed);
    remainingLabel_->setText(remaining);
    // While the user drags, the thumb is left alone, or the timer would pull it back to the
    // playing position.
    if (!scrubber_->isTracking()) scrubber_->setValue(duration > 0 ? static_cast<float>(now / duration) : 0.0f);
    // Also picks up a play or pause that other code asked of the player directly.
    updatePlayButton();
}

// Rounds the duration and the position first and subtracts afterwards, so the two texts add up. At
// 1.6 s of 3.4 s this gives 2 and 3 - 2 = 1; rounding the remaining 1.8 s by itself would give 2
// and a sum of 4.
std::pair<std::string, std::string> PlayerViewController::elapsedAndRemainingTexts(double now, double duration) {
    const auto whole = [](double seconds) {
        return std::isfinite(seconds) && seconds > 0 ? static_cast<long>(std::lround(seconds)) : 0L;
    };
    const long total = whole(duration);
    // With an unknown duration the elapsed time still counts up, while the remaining time stays at
    // "-0:00".
    const long elapsed = total > 0 ? std::min(whole(now), total) : whole(now);
    return {timeText(static_cast<double>(elapsed)), "-" + timeText(static_cast<double>(std::max(0L, total - elapsed)))};
}

// Fractions are cut off, not rounded: 59.9 gives "0:59". 3725 gives "1:02:05", and the hours
// appear from 3600 on.
std::string PlayerViewController::timeText(double seconds) {
    const long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

// ---------------------------------------------------------------------------------- controls

bool PlayerViewController::areControlsVisible() const { return bar_ && !bar_->isHidden(); }

// Showing the bar during playback starts the 3 s anew; hiding it, or showing it while paused,
// leaves no timer behind.
void PlayerViewController::setControlsVisible(bool visible) {
    if (!bar_) return;
    bar_->setHidden(!visible);
    if (visible && player_ && player_->rate() > 0) {
        scheduleHiding();
    } else {
        cancelHiding();
    }
}

// Cancelling first keeps at most one hiding timer alive, so the time counts from the latest call.
void PlayerViewController::scheduleHiding() {
    cancelHiding();
    hideTimer_ = ns::RunLoop::main().performAfter(kHideControlsAfter, ns::weakly(this, [](PlayerViewController& self) {
        // This timer is spent, so its id is forgotten before anything could try to cancel it.
        self.hideTimer_ = 0;
        // The rate is asked again, since the player may have been paused elsewhere during the
        // wait.
        if (self.bar_ && self.player_ && self.player_->rate() > 0) self.bar_->setHidden(true);
    }));
}

// An id of 0 means that no timer is set, here and for timeTimer_, so calling this twice does no
// harm.
void PlayerViewController::cancelHiding() {
    if (hideTimer_ != 0) ns::RunLoop::main().cancelTimer(hideTimer_);
    hideTimer_ = 0;
}

void PlayerViewController::startTimeUpdates() {
    // A second timer would overwrite the first one's id, and the first could then no longer be
    // cancelled.
    if (timeTimer_ != 0) return;
    timeTimer_ = ns::RunLoop::main().addTimer(kTimeUpdateInterval, true, ns::weakly(this, [](PlayerViewController& self) {
        self.updateTimes();
    }));
}

void PlayerViewController::stopTimeUpdates() {
    if (timeTimer_ != 0) ns::RunLoop::main().cancelTimer(timeTimer_);
    timeTimer_ = 0;
}

}  // namespace ui
