/*
 * Keeps the information area of a tab's status toolbar in step with the settings record and with
 * two notifications. The views are built once in buildArea(), after which updateStatusBar() writes
 * the label texts and layoutInformationArea() sizes the area from them, so the texts must be
 * current before the layout runs. Notification handlers store or parse their data on the posting
 * thread and reach the views through onMain(). The notice icon is derived from the stored notice
 * text and the viewed flag, not from a state of its own.
 */
#include "Classes/frame/TabStatusBar.h"

#include <algorithm>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TodayInfoView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

std::shared_ptr<ui::Label> makeStatusBarLabel() {
    auto label = std::make_shared<ui::Label>(cg::Rect{0, 0, 0, 0});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(15));
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    return label;
}

// The empty text is refused explicitly, since all_of is true for an empty range. Signs, spaces and
// decimal points fail too.
bool isDecimalCount(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string stoppingText() { return ns::localizedString("button_upload_stoping"); }

}  // namespace

std::shared_ptr<TabStatusBar> TabStatusBar::attach(const std::shared_ptr<ui::View>& toolbar,
                                                   std::weak_ptr<ui::ViewController> presenter) {
    // The constructor is private, so make_shared cannot be used here. The shared_ptr must exist
    // before buildArea(), whose weak_from_this() would otherwise be empty and leave the tap
    // without effect.
    std::shared_ptr<TabStatusBar> bar(new TabStatusBar());
    bar->presenter_ = std::move(presenter);
    bar->buildArea(toolbar);
    std::weak_ptr<TabStatusBar> weak = bar;
    auto& center = ns::NotificationCenter::defaultCenter();
    // The observer holds the bar weakly, so a notice that arrives after the bar is gone does
    // nothing.
    bar->noticeObserver_ = ns::ObserverToken(center, center.addObserver(kNoticeChanged, [weak](const ns::Notification& n) {
        if (auto self = weak.lock()) self->onNotificationChanged(n);
    }));
    return bar;
}

std::shared_ptr<TabStatusBar> TabStatusBar::build(const std::shared_ptr<ui::View>& parent, const cg::Rect& frame,
                                                  std::weak_ptr<ui::ViewController> presenter) {
    auto toolbar = std::make_shared<ui::Toolbar>(frame);
    toolbar->setBarTintColor(VHCommonUI::getToolBarColor());
    // Without a parent the toolbar is still built and held by the bar, but it is in no view tree.
    if (parent) parent->addSubview(toolbar);
    return attach(toolbar, std::move(presenter));
}

TabStatusBar::~TabStatusBar() = default;

void TabStatusBar::buildArea(const std::shared_ptr<ui::View>& toolbar) {
    bottomToolBar_ = toolbar;
    informationArea_ = std::make_shared<ui::Button>();
    bottomToolBar_->addSubview(informationArea_);
    // The bar owns the button and the button keeps this closure; a strong pointer in it would form
    // a cycle and the bar would never be destroyed.
    informationArea_->addTarget(
        this,
        [weak = weak_from_this()](ui::Control&, ui::Event*) {
            if (auto self = weak.lock()) self->informationAreaClicked();
        },
        ui::ControlEvent::TouchUpInside, "informationAreaClicked");
    notificationIconView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 2, kIconSide, kIconSide});
    notificationIconView_->setImage(ui::Image::named(kNoticeRead));
    userNameLabel_ = makeStatusBarLabel();
    spaceLabel_ = makeStatusBarLabel();
    informationArea_->addSubview(notificationIconView_);
    informationArea_->addSubview(userNameLabel_);
    informationArea_->addSubview(spaceLabel_);
}

// The work gets the bar as an argument, so callers need not capture it. It is dropped if the bar
// has died by the time the main thread gets to it.
void TabStatusBar::onMain(std::function<void(TabStatusBar&)> work) {
    VHCommon::runInMainThread([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void TabStatusBar::followStorageSizes() {
    std::weak_ptr<TabStatusBar> weak = weak_from_this();
    auto& center = ns::NotificationCenter::defaultCenter();
    storageObserver_ = ns::ObserverToken(center, center.addObserver(kStorageSizeChange, [weak](const ns::Notification& n) {
        // Parsed on the posting thread; a malformed text ends here and leaves both the record and
        // the views as they were.
        auto sizes = parseStorageSizes(n.userInfo["storage"]);
        auto self = weak.lock();
        if (!sizes || !self) return;
        self->onMain([sizes](TabStatusBar& bar) { bar.onStorageSizes(sizes->first, sizes->second); });
    }));
}

std::optional<std::pair<std::string, std::string>> TabStatusBar::parseStorageSizes(const ns::Value& value) {
    const std::string* storage = value.asString();
    if (!storage) return std::nullopt;
    const auto slash = storage->find('/');
    // Exactly one slash is accepted: "1024/4096" gives "1024" and "4096", while "1024", "1/2/3"
    // and "/4096" give nothing (the last one fails the digit check below).
    if (slash == std::string::npos || storage->find('/', slash + 1) != std::string::npos) return std::nullopt;
    std::string used = storage->substr(0, slash);
    std::string total = storage->substr(slash + 1);
    if (!isDecimalCount(used) || !isDecimalCount(total)) return std::nullopt;
    return std::make_pair(std::move(used), std::move(total));
}

void TabStatusBar::onStorageSizes(const std::string& used, const std::string& total) {
    // The record comes first because updateStatusBar() reads the sizes back from it, and the
    // layout comes last because it measures the new texts. Without a record the sizes are lost,
    // but the texts and layout are still refreshed.
    if (auto info = commonAppDelegate::configDefine()) {
        info->setSpaceSize(total);
        info->setUsedSpaceSize(used);
    }
    updateStatusBar();
    layoutInformationArea();
}

void TabStatusBar::updateStatusBar() {
    auto info = commonAppDelegate::configDefine();
    std::string space;
    // The stopping text takes precedence over the sizes, and it is shown even when there is no
    // settings record.
    if (StorageServiceLogic::isForceStop()) {
        space = stoppingText();
    } else if (info) {
        const std::string used = info->usedSpaceSize().value_or("");
        const std::string total = info->spaceSize().value_or("");
        // Both sizes must be known, otherwise the text stays empty. The two trailing spaces are
        // part of the text that informationAreaMaxLabelWidth() measures.
        if (!used.empty() && !total.empty())
            space = ns::format("%@ / %@  ", CalendarDataManager::formatFileSize(ns::Value(used).integerValue()),
                               CalendarDataManager::formatFileSize(ns::Value(total).integerValue()));
    }
    spaceLabel_->setText(space);
    const std::string name = info ? info->fullName().value_or("") : std::string();
    userNameLabel_->setText(name.empty() ? std::string() : ns::localizedFormat("custom_user_name", name));
    spaceLabel_->setHidden(space != stoppingText());
}

// A text counts only if its setting is on: a name 120 wide and a space text 90 wide give 120, or
// 90 when the name is switched off.
double TabStatusBar::informationAreaMaxLabelWidth() const {
    auto config = commonAppDelegate::config();
    double width = 0;
    if (config && config->finderShowUserName() && userNameLabel_)
        width = std::max(width, ui::sizeWithFont(userNameLabel_->text(), userNameLabel_->font()).width);
    if (config && config->finderShowSpaceUsage() && spaceLabel_)
        width = std::max(width, ui::sizeWithFont(spaceLabel_->text(), spaceLabel_->font()).width);
    return width;
}

void TabStatusBar::layoutInformationArea() {
    const cg::Rect bar = bottomToolBar_->frame();
    const double h = bar.height();
    const double labels = informationAreaMaxLabelWidth();
    // With a bar 600 x 44 and labels 100 wide, the area is 142 wide and starts at x = 458; the
    // icon then sits at x = 102, y = 2 within it.
    const double area = labels + h - 2;
    informationArea_->setFrame({bar.width() - area, 0, area, h});
    // The icon where a square of side h - 4 centred in the area would have its top.
    notificationIconView_->setFrame({area - kIconSide, (h - (h - 4)) / 2, kIconSide, kIconSide});
    auto config = commonAppDelegate::config();
    const bool showName = config && config->finderShowUserName();
    const bool showSpace = config && config->finderShowSpaceUsage();
    if (labels > 0 && (showName || showSpace)) {
        // The height is shared by the rows that are switched on: 22 each for both at a height of
        // 44, or 44 for one. The condition above guarantees at least one, so the divisor is never
        // zero.
        const double row = h / ((showName ? 1 : 0) + (showSpace ? 1 : 0));
        if (showName) userNameLabel_->setFrame({0, 0, labels, row});
        if (showSpace) spaceLabel_->setFrame({0, showName ? row : 0, labels, row});
        const cg::Rect s = spaceLabel_->frame();
        // Moves the space label from its row to the vertical middle while keeping its size: in the
        // two-row case of height 44, y goes from 22 to 11.
        spaceLabel_->setFrame({s.origin.x, (h - s.height()) / 2, s.width(), s.height()});
        userNameLabel_->setHidden(true);
        spaceLabel_->setHidden(spaceLabel_->text() != stoppingText());
    }
    // Runs after all frames are set, so the callback can read the final area, and also when the
    // label rows were skipped.
    if (afterLayout_) afterLayout_();
}

// Any missing piece (record, notice text, settings or views) counts as read.
bool TabStatusBar::noticeUnread() const {
    auto info = commonAppDelegate::configDefine();
    auto settings = commonAppDelegate::settings();
    return info && !info->information().value_or("").empty() && settings && !settings->notificationViewed() &&
           bottomToolBar_ && notificationIconView_;
}

// Can only turn the icon to unread; when nothing is unread the current image stays.
// refreshAnimatingNotification() sets it either way.
void TabStatusBar::startAnimatingNotification() {
    if (noticeUnread()) notificationIconView_->setImage(ui::Image::named(kNoticeUnread));
}

void TabStatusBar::refreshAnimatingNotification() {
    notificationIconView_->setImage(ui::Image::named(noticeUnread() ? kNoticeUnread : kNoticeRead));
}

void TabStatusBar::stopAnimatingNotification() { notificationIconView_->setImage(ui::Image::named(kNoticeRead)); }

void TabStatusBar::informationAreaClicked() {
    // The flag is stored before the icon changes, so a later refresh also finds the notice read.
    // Both happen even if the presenting screen is gone and no popover can open.
    if (auto settings = commonAppDelegate::settings()) settings->setNotificationViewed(true);
    stopAnimatingNotification();
    if (auto presenter = presenter_.lock())
        TodayInfoView::presentFrom(presenter, informationArea_, informationArea_->bounds());
}

void TabStatusBar::onNotificationChanged(const ns::Notification& notification) {
    if (!notification.userInfo.isDictionary()) return;
    // The record takes the text under its own field lock; saving it is serialised there too.
    if (auto info = commonAppDelegate::configDefine()) {
        info->setInformation(notification.userInfo["Information"].stringValue());
        keepSetting(*info);
    }
    // The text and the cleared flag must both be in place before the main-thread step, because
    // startAnimatingNotification() asks noticeUnread(), which reads them. A notice with an empty
    // text therefore leaves the icon as it is.
    if (auto settings = commonAppDelegate::settings()) settings->setNotificationViewed(false);
    onMain([](TabStatusBar& bar) { bar.startAnimatingNotification(); });
}
