#pragma once
// ui::PlayerViewController: the platform's media player screen. Black, with the player's video
// aspect-fit in the middle; a bar along the top holds Done (dismisses the screen), play / pause,
// the elapsed time, a scrubber and the remaining time. The controls hide 3 s into playback and
// come back on a tap (and stay while paused); a file that cannot be played shows a plain error
// text in place of the picture. Sound alone shows a black screen with the bar.
//
// The screen shows its player()'s state: it follows the player's notifications (status, frames,
// end) and reads the times four times a second while it is shown (a main run loop timer on the
// platform clock, as is the 3 s hiding).
//
// Main thread only. Held by std::shared_ptr; its controls, timers and observers hold it weakly,
// so dismissing it and letting it go runs its destructor (and a subclass's clean-up).

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Player.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class Button;
class Label;
class Slider;
class PlayerVideoView;
class PlayerPlayButton;

class PlayerViewController : public ViewController {
public:
    static constexpr double kBarHeight = 64;
    static constexpr double kHideControlsAfter = 3.0;
    static constexpr double kTimeUpdateInterval = 0.25;

    PlayerViewController();
    ~PlayerViewController() override;

    const std::shared_ptr<media::Player>& player() const { return player_; }
    // Shows this player (observes it from now on); nullptr shows nothing.
    void setPlayer(std::shared_ptr<media::Player> player);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }

    // Done: dismisses the screen, animated.
    virtual void doneAction();
    // Plays (the controls hide 3 s later), as the play button does.
    void startPlayback();
    void togglePlayback();
    // The controls shown (and, while playing, hidden again 3 s later) or hidden.
    void setControlsVisible(bool visible);
    bool areControlsVisible() const;

    // ---------------------------------------------------------------- parts (tests, subclasses)
    const std::shared_ptr<View>& controlsBar() const { return bar_; }
    const std::shared_ptr<Button>& doneButton() const { return doneButton_; }
    std::shared_ptr<Button> playPauseButton() const;
    const std::shared_ptr<Slider>& scrubber() const { return scrubber_; }
    const std::shared_ptr<Label>& elapsedLabel() const { return elapsedLabel_; }
    const std::shared_ptr<Label>& remainingLabel() const { return remainingLabel_; }
    const std::shared_ptr<Label>& errorLabel() const { return errorLabel_; }
    std::shared_ptr<View> videoView() const;
    // Where the picture is drawn now, in the video view (aspect-fit; empty without a frame).
    cg::Rect videoRect() const;

    // "m:ss" (hours as "h:mm:ss"); negative and unknown times count as 0.
    static std::string timeText(double seconds);
    // The elapsed and the remaining time ("-m:ss") at `now` of `duration`, in whole seconds
    // that add up to the duration's (a 3 s movie at its end: "0:03" and "-0:00").
    static std::pair<std::string, std::string> elapsedAndRemainingTexts(double now, double duration);

private:
    void observePlayer();
    void playerStatusChanged();
    void playerFrameChanged();
    void playerReachedEnd();
    void updateTimes();
    void updatePlayButton();
    void scheduleHiding();
    void cancelHiding();
    void startTimeUpdates();
    void stopTimeUpdates();

    std::shared_ptr<media::Player> player_;
    ns::ObserverToken statusObserver_;
    ns::ObserverToken frameObserver_;
    ns::ObserverToken endObserver_;

    std::shared_ptr<PlayerVideoView> videoView_;
    std::shared_ptr<View> bar_;
    std::shared_ptr<Button> doneButton_;
    std::shared_ptr<PlayerPlayButton> playButton_;
    std::shared_ptr<Slider> scrubber_;
    std::shared_ptr<Label> elapsedLabel_;
    std::shared_ptr<Label> remainingLabel_;
    std::shared_ptr<Label> errorLabel_;

    ns::RunLoop::TimerId hideTimer_ = 0;
    ns::RunLoop::TimerId timeTimer_ = 0;
};

}  // namespace ui
