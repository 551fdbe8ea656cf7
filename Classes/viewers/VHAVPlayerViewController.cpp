/*
 * Builds a player screen for one local file and ties the file's life to the screen's. The factory
 * records the name, the offline flag and the path before it sets the player. Loading the view then
 * reads the name to decide on the sound card, and the destructor reads the flag and the path to
 * decide on deletion.
 */
#include "Classes/viewers/VHAVPlayerViewController.h"

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Label.h"

std::shared_ptr<VHAVPlayerViewController> VHAVPlayerViewController::make(const std::string& fileURL, bool isOffline,
                                                                         const std::string& displayName) {
    auto screen = std::make_shared<VHAVPlayerViewController>();
    // The fallback name also decides the sound card, since viewDidLoad judges by this name's
    // extension and not by the file's content.
    screen->displayName_ = displayName.empty() ? ns::lastPathComponent(ns::pathOfFileURL(fileURL)) : displayName;
    screen->setIsOffline(isOffline);
    screen->setLocalPath(ns::pathOfFileURL(fileURL));
    screen->setPlayer(media::Player::playerWithURL(fileURL));
    return screen;
}

VHAVPlayerViewController::VHAVPlayerViewController() = default;

bool VHAVPlayerViewController::isSoundName(const std::string& name) {
    // Lowercasing lets "Song.MP3" match "mp3"; a name without an extension gives an empty string,
    // which matches nothing.
    const std::string extension = ns::lowercase(ns::pathExtension(name));
    for (const char* sound : {"mp3", "wav", "m4a", "caf", "aac", "aif", "aiff", "flac", "ogg"})
        if (extension == sound) return true;
    return false;
}

void VHAVPlayerViewController::viewDidLoad() {
    ui::PlayerViewController::viewDidLoad();
    if (!isSoundName(displayName_)) return;
    // A note and the file's name in the middle of the black screen, under the bar.
    const cg::Rect bounds = view()->bounds();
    soundCard_ = std::make_shared<ui::View>(bounds);
    soundCard_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    // Touches pass through the card to the views beneath it.
    soundCard_->setUserInteractionEnabled(false);
    auto line = [&](const std::string& text, double size, double y, const ui::Color& colour) {
        // y is the line's top relative to the middle, and the height is 1.5 times the font size.
        // In a view 768 high the note spans 264 to 372, the name 378 to 414 and the caption 418 to
        // 442, so none overlap.
        auto label = std::make_shared<ui::Label>(cg::Rect{20, bounds.midY() + y, bounds.width() - 40, size * 1.5});
        label->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleTopMargin |
                                   ui::ViewAutoresizing::FlexibleBottomMargin);
        label->setText(text);
        label->setFont(ui::Font::systemFont(size));
        label->setTextColor(colour);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
        soundCard_->addSubview(label);
    };
    line("\u266A", 72, -120, ui::Color::white());
    line(displayName_, 24, -6, ui::Color::white());
    line(ns::localizedString("player_sound_only"), 16, 34, ui::Color::lightGray());
    view()->insertSubview(soundCard_, 1);
}

VHAVPlayerViewController::~VHAVPlayerViewController() {
    // The player lets the file go before it is deleted.
    setPlayer(nullptr);
    if (localPath_.empty()) return;
    auto config = commonAppDelegate::configDefine();
    // Without settings the cache counts as off, so the file is deleted.
    const bool cacheOn = config && config->cacheOn() != 0;
    if (deletesFile(cacheOn, isOffline_)) Path::deleteFile(localPath_);
}
