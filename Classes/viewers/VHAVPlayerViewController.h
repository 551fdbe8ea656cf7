#pragma once
// VHAVPlayerViewController: the platform's media player screen for a downloaded audio or video
// file, which deletes the file when the screen is released, unless the cache keeps it: an
// online file with the cache on stays, every other file (the cache off, or a copy from the
// offline store) goes.
//
// The file is the one the screen was made for (the settings' current local path then), never
// the one current when it is released: a file opened meanwhile is left alone.
//
// Release is destruction: the screen's controls, timers and observers hold it weakly, so once
// it is dismissed and its opener lets it go, the destructor runs and applies the rule.
//
// A sound file has no picture: the screen shows its name and that it is sound in the middle.
//
// Main thread only; held by std::shared_ptr.

#include <memory>
#include <string>

#include "platform/media/PlayerViewController.h"

class VHAVPlayerViewController : public ui::PlayerViewController {
public:
    // The screen with a player for the file URL (of the current local path); that file is the
    // one the rule deletes.
    static std::shared_ptr<VHAVPlayerViewController> make(const std::string& fileURL, bool isOffline,
                                                          const std::string& displayName = {});
    VHAVPlayerViewController();
    ~VHAVPlayerViewController() override;

    bool isOffline() const { return isOffline_; }
    void setIsOffline(bool isOffline) { isOffline_ = isOffline; }
    // The file deleted at release (by the rule above).
    const std::string& localPath() const { return localPath_; }
    void setLocalPath(const std::string& path) { localPath_ = path; }

    const std::string& displayName() const { return displayName_; }
    // True for a name of a sound kind (no picture to show).
    static bool isSoundName(const std::string& name);
    // The card of a sound file (nullptr for a video, or before the view loads).
    const std::shared_ptr<ui::View>& soundCard() const { return soundCard_; }

    // The deletion rule: true when the file goes.
    static bool deletesFile(bool cacheOn, bool isOffline) { return !cacheOn || isOffline; }

protected:
    void viewDidLoad() override;

private:
    bool isOffline_ = false;
    std::string localPath_;
    std::string displayName_;
    std::shared_ptr<ui::View> soundCard_;
};
