// The status area at the right end of the bottom tool bar: the notice icon (unread until the
// notice is opened), the upload-stopped text, the user name and storage use whose widths size
// the area and so the room left for the path bar; and the named events about notices, storage
// sizes, uploads and folders to reload.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TodayInfoView.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

constexpr const char* kNoticeRead = "ic_menu_notifications_read";
constexpr const char* kNoticeUnread = "ic_menu_notifications_unread";

std::shared_ptr<ui::Label> statusLabel() {
    auto label = std::make_shared<ui::Label>(cg::Rect{0, 0, 0, 0});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(15));
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    return label;
}

bool isDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::pair<std::string, std::string>> FinderViewController::parseStorageSizes(const ns::Value& value) {
    const std::string* storage = value.asString();
    if (!storage) return std::nullopt;
    const auto slash = storage->find('/');
    if (slash == std::string::npos || storage->find('/', slash + 1) != std::string::npos) return std::nullopt;
    std::string used = storage->substr(0, slash);
    std::string total = storage->substr(slash + 1);
    if (!isDigits(used) || !isDigits(total)) return std::nullopt;
    return std::make_pair(std::move(used), std::move(total));
}

void FinderViewController::createInformationArea() {
    informationArea_->addTarget(this, [this](ui::Control&, ui::Event*) { informationAreaClicked(); },
                                ui::ControlEvent::TouchUpInside, "informationAreaClicked");
    notificationIconView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 2, 40, 40});
    notificationIconView_->setImage(ui::Image::named(kNoticeRead));
    userNameLabel_ = statusLabel();
    spaceLabel_ = statusLabel();
    informationArea_->addSubview(notificationIconView_);
    informationArea_->addSubview(userNameLabel_);
    informationArea_->addSubview(spaceLabel_);

    // The observers are removed by the destructor. Notices and sizes may come on the thread of a
    // storage request: the values are read there, the views change on the main thread.
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto onMain = [weak](std::function<void(FinderViewController&)> work) {
        VHCommon::runInMainThread([weak, work] {
            if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) work(*self);
        });
    };
    center.addObserverFor(this, LoginProtocol::kNotificationNoticeChanged, nullptr,
                          [onMain](const ns::Notification& n) {
                              if (n.userInfo.isNull()) return;
                              const std::string text = n.userInfo["Information"].stringValue();
                              onMain([text](FinderViewController& self) { self.onNotificationChanged(text); });
                          });
    center.addObserverFor(this, "STORAGE_SIZE_CHANGE", nullptr, [onMain](const ns::Notification& n) {
        auto sizes = parseStorageSizes(n.userInfo["storage"]);
        if (!sizes) return;
        onMain([sizes](FinderViewController& self) { self.onStorageSizeChange(sizes->first, sizes->second); });
    });
    center.addObserverFor(this, CloudService::kBatchStartedNotification, nullptr, [onMain](const ns::Notification&) {
        onMain([](FinderViewController& self) {
            self.updateStatusBar();
            self.layoutInformationArea();
        });
    });
    center.addObserverFor(this, CloudService::kBatchStoppedNotification, nullptr,
                          [onMain](const ns::Notification&) { onMain([](FinderViewController& self) { self.updateSearchStatus(); }); });
    center.addObserverFor(this, StorageServiceLogic::kFolderNeedRefresh, nullptr, [onMain](const ns::Notification&) {
        onMain([](FinderViewController& self) { self.doRefreshFolder2(); });
    });
    updateStatusBar();
    layoutInformationArea();
    onMain([](FinderViewController& self) { self.startAnimatingNotification(); });
}

void FinderViewController::updateStatusBar() {
    if (!spaceLabel_) return;
    auto info = commonAppDelegate::configDefine();
    std::string space;
    if (StorageServiceLogic::isForceStop()) {
        space = ns::localizedString("button_upload_stoping");
    } else if (info) {
        const std::string used = info->usedSpaceSize().value_or("");
        const std::string total = info->spaceSize().value_or("");
        if (!used.empty() && !total.empty())
            space = ns::format("%@ / %@  ", CalendarDataManager::formatFileSize(ns::Value(used).integerValue()),
                               CalendarDataManager::formatFileSize(ns::Value(total).integerValue()));
    }
    spaceLabel_->setText(space);
    const std::string name = info ? info->fullName().value_or("") : std::string();
    userNameLabel_->setText(name.empty() ? std::string() : ns::localizedFormat("custom_user_name", name));
    spaceLabel_->setHidden(space != ns::localizedString("button_upload_stoping"));
}

double FinderViewController::informationAreaMaxLabelWidth() const {
    auto config = commonAppDelegate::config();
    double width = 0;
    if (config && config->finderShowUserName() && userNameLabel_)
        width = std::max(width, ui::sizeWithFont(userNameLabel_->text(), userNameLabel_->font()).width);
    if (config && config->finderShowSpaceUsage() && spaceLabel_)
        width = std::max(width, ui::sizeWithFont(spaceLabel_->text(), spaceLabel_->font()).width);
    return width;
}

void FinderViewController::layoutInformationArea() {
    if (!informationArea_ || !bottomToolBar_) return;
    const cg::Rect bar = bottomToolBar_->frame();
    const double h = bar.height();
    const double w = informationAreaMaxLabelWidth();
    informationArea_->setFrame({bar.width() - (w + h - 2), 0, w + h - 2, h});
    pathInfoScroll_->setFrame({0, 0, informationArea_->frame().origin.x - 10, h});
    notificationIconView_->setFrame({informationArea_->frame().width() - 40, 2, 40, 40});
    auto config = commonAppDelegate::config();
    const bool showName = config && config->finderShowUserName();
    const bool showSpace = config && config->finderShowSpaceUsage();
    if (w == 0 || (!showName && !showSpace)) return;
    const int n = (showName ? 1 : 0) + (showSpace ? 1 : 0);
    const double r = h / n;
    if (showName) userNameLabel_->setFrame({0, 0, w, r});
    if (showSpace) spaceLabel_->setFrame({0, showName ? r : 0, w, r});
    const cg::Rect s = spaceLabel_->frame();
    spaceLabel_->setFrame({s.origin.x, (h - s.height()) / 2, s.width(), s.height()});
    userNameLabel_->setHidden(true);
    spaceLabel_->setHidden(spaceLabel_->text() != ns::localizedString("button_upload_stoping"));
}

bool FinderViewController::noticeUnread() const {
    auto info = commonAppDelegate::configDefine();
    auto settings = commonAppDelegate::settings();
    return info && !info->information().value_or("").empty() && settings && !settings->notificationViewed() &&
           bottomToolBar_ && notificationIconView_;
}

void FinderViewController::refreshAnimatingNotification() {
    if (!notificationIconView_) return;
    notificationIconView_->setImage(ui::Image::named(noticeUnread() ? kNoticeUnread : kNoticeRead));
}

void FinderViewController::startAnimatingNotification() {
    record("startAnimatingNotification");
    if (noticeUnread()) notificationIconView_->setImage(ui::Image::named(kNoticeUnread));
}

void FinderViewController::stopAnimatingNotification() {
    if (notificationIconView_) notificationIconView_->setImage(ui::Image::named(kNoticeRead));
}

void FinderViewController::informationAreaClicked() {
    if (auto settings = commonAppDelegate::settings()) settings->setNotificationViewed(true);
    stopAnimatingNotification();
    auto self = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    TodayInfoView::presentFrom(self, informationArea_, informationArea_->bounds());
}

void FinderViewController::onNotificationChanged(const std::string& text) {
    if (auto info = commonAppDelegate::configDefine()) {
        info->setInformation(text);
        (void)info->save();
    }
    if (auto settings = commonAppDelegate::settings()) settings->setNotificationViewed(false);
    startAnimatingNotification();
}

void FinderViewController::onStorageSizeChange(const std::string& used, const std::string& total) {
    if (auto info = commonAppDelegate::configDefine()) {
        info->setSpaceSize(total);
        info->setUsedSpaceSize(used);
    }
    updateStatusBar();
    layoutInformationArea();
}

void FinderViewController::doRefreshFolder2() {
    if (isFileSelectScreen()) return;
    // Only the screen of the selected right tab reloads.
    if (!isSelectedRightTabScreen()) return;
    doRefreshFolder();
}

bool FinderViewController::isSelectedRightTabScreen() const {
    auto split = appDelegate ? appDelegate->varnholtSplitViewController : nullptr;
    auto tabs = split ? split->tabVCRight() : nullptr;
    return tabs && tabs->selectedViewController().get() == static_cast<const ui::ViewController*>(this);
}

void FinderViewController::doRefreshFolder() {
    if (currentLayer_ < 1) return;
    Entry selected = getCurrentFileInformation();
    refreshCurrentFolderAndTrySelectFileWithName(selected ? selected->displayName() : std::nullopt);
}
