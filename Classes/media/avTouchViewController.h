#pragma once
// avTouchViewController: the player of one voice recording opened from a file list, a 540 x 620
// form sheet on black: the name, a position slider with the elapsed time and the duration, a
// volume slider between two speaker images, and the play/pause button; "alert_cancel" stops
// and closes. Play always starts from the beginning. While playing a 0.01 s timer moves the
// position display; a position that jumps back to the start near the end (dragging from past
// 60 % to before 40 % of the duration) stops playback (the wrap-around rule, with one remembered
// position for the whole process). Unplugging headphones pauses.
//
// When the screen goes it deletes its local copy of the file, unless the per-user cache
// setting is on and the file is not an offline copy.
//
// A file the audio layer cannot read gives a screen with the name, the labels at rest and a
// play button that does nothing.
//
// Main thread only; the route-change notice may come on another thread and its pause is handed
// to the main thread. Held by std::shared_ptr; the timer, the observer and the player's delegate
// hold it weakly.

#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioPlayer.h"

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class Slider;
class Toolbar;
}  // namespace ui

class avTouchViewController : public VHViewController, public media::AudioPlayerDelegate {
public:
    static constexpr double kWidth = 540;
    static constexpr double kHeight = 620;
    static constexpr double kRefreshInterval = 0.01;
    static constexpr const char* kTitle = "Audio Player";

    // "%ld:%02ld": whole minutes and seconds, truncated.
    static std::string timeText(double seconds);
    // The remembered position of the wrap-around rule (shared by every player of the process).
    static double rememberedPosition();

    static std::shared_ptr<avTouchViewController> initWithDisplayName(const std::string& displayName,
                                                                       const std::string& recordFilePath, bool isOffline);
    avTouchViewController();
    ~avTouchViewController() override;

    std::string className() const override { return "avTouchViewController"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;

    void setDisplayName(const std::string& name);
    void initPlayer();
    void playButtonPressed();
    void play();
    void startPlaybackForPlayer(media::AudioPlayer& player);
    void pausePlaybackForPlayer(media::AudioPlayer& player);
    void stopPlayback();
    void updateViewForPlayerInfo(media::AudioPlayer& player);
    void updateViewForPlayerState(media::AudioPlayer& player);
    void updateCurrentTimeForPlayer(media::AudioPlayer& player);
    void updateCurrentTime();
    void progressSliderMoved(float value);
    void volumeSliderMoved(float value);
    void routeChanged(const ns::Notification& notification);
    void cancelAction();

    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(media::AudioPlayer& player, const std::string& error) override;

    const std::string& displayName() const { return displayName_; }
    const std::string& recordFilePath() const { return recordFilePath_; }
    bool isOffline() const { return isOffline_; }
    const std::shared_ptr<media::AudioPlayer>& player() const { return player_; }
    bool hasUpdateTimer() const { return updateTimer_ != 0; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<ui::Label>& fileName() const { return fileName_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<ui::Slider>& volumeSlider() const { return volumeSlider_; }
    const std::shared_ptr<ui::Slider>& progressBar() const { return progressBar_; }
    const std::shared_ptr<ui::Label>& currentTime() const { return currentTime_; }
    const std::shared_ptr<ui::Label>& duration() const { return duration_; }
    const std::shared_ptr<ui::ImageView>& volumemin() const { return volumemin_; }
    const std::shared_ptr<ui::ImageView>& volumemax() const { return volumemax_; }

private:
    std::shared_ptr<avTouchViewController> self();
    void cancelUpdateTimer();

    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::Label> fileName_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<ui::Slider> volumeSlider_;
    std::shared_ptr<ui::Slider> progressBar_;
    std::shared_ptr<ui::Label> currentTime_;
    std::shared_ptr<ui::Label> duration_;
    std::shared_ptr<ui::ImageView> volumemin_;
    std::shared_ptr<ui::ImageView> volumemax_;
    ui::ImagePtr playBtnBG_;
    ui::ImagePtr pauseBtnBG_;
    ns::RunLoop::TimerId updateTimer_ = 0;
    bool isOffline_ = false;
    std::shared_ptr<media::AudioPlayer> player_;
    std::string displayName_;
    std::string recordFilePath_;
    ns::ObserverToken routeObserver_;
};
