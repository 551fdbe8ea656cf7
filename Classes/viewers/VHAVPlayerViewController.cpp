#include "Classes/viewers/VHAVPlayerViewController.h"

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/PercentCoding.h"

std::shared_ptr<VHAVPlayerViewController> VHAVPlayerViewController::make(const std::string& fileURL, bool isOffline) {
    auto screen = std::make_shared<VHAVPlayerViewController>();
    screen->setIsOffline(isOffline);
    screen->setLocalPath(ns::pathOfFileURL(fileURL));
    screen->setPlayer(media::Player::playerWithURL(fileURL));
    return screen;
}

VHAVPlayerViewController::VHAVPlayerViewController() = default;

VHAVPlayerViewController::~VHAVPlayerViewController() {
    // The player lets the file go before it is deleted.
    setPlayer(nullptr);
    if (localPath_.empty()) return;
    auto config = commonAppDelegate::configDefine();
    const bool cacheOn = config && config->cacheOn() != 0;
    if (deletesFile(cacheOn, isOffline_)) Path::deleteFile(localPath_);
}
