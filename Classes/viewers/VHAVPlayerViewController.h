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
// Main thread only; held by std::shared_ptr.

#include <memory>
#include <string>

#include "platform/media/PlayerViewController.h"

class VHAVPlayerViewController : public ui::PlayerViewController {
public:
    // The screen with a player for the file URL (of the current local path); that file is the
    // one the rule deletes.
    static std::shared_ptr<VHAVPlayerViewController> make(const std::string& fileURL, bool isOffline);
    VHAVPlayerViewController();
    ~VHAVPlayerViewController() override;

    bool isOffline() const { return isOffline_; }
    void setIsOffline(bool isOffline) { isOffline_ = isOffline; }
    // The file deleted at release (by the rule above).
    const std::string& localPath() const { return localPath_; }
    void setLocalPath(const std::string& path) { localPath_ = path; }

    // The deletion rule: true when the file goes.
    static bool deletesFile(bool cacheOn, bool isOffline) { return !cacheOn || isOffline; }

private:
    bool isOffline_ = false;
    std::string localPath_;
};
