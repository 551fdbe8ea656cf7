/*
 * Shows the account, storage, cache and sign-out state in a column of panels, with optional
 * net-print buttons at the end. loadView creates the controls without frames; after that
 * refreshData copies the stored values into them and refreshView computes the frames. Where both
 * run, data goes first, because the height of the device id depends on its text. Notifications for
 * storage and cache change a single control through the main thread, while a login change repeats
 * the full refresh.
 */
#include "Classes/frame/InformationViewController.h"

#include "Classes/frame/FrameHooks.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AutoSignOutTimer.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

constexpr double kMargin = 20;
constexpr double kInformationLineHeight = 40;
// One point more than a line, like the extra point added to the height of the account panel.
constexpr double kSwitchRowHeight = 41;
constexpr double kInformationScrollTop = 64;
// Lower limit for the device id's text view, which may be taller than its 40 point row.
constexpr double kDeviceIdMinHeight = 44;
// Extra room after the label column in languages other than Japanese.
constexpr double kNonJapaneseExtra = 5;

// Folds a stored empty string into "no value", so refreshData needs one test for both cases.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

}  // namespace

InformationViewController::~InformationViewController() {
    // The observers capture a plain this, so they have to go before the object does. Blocks
    // already queued for the main thread are covered by the alive_ token instead.
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

double InformationViewController::findViewWidth() {
    auto manager = commonAppDelegate::calDataManger();
    // A stored style decides the width; without a manager or a style the fallback below applies.
    if (auto style = manager ? manager->currentFinderViewStyle() : nullptr)
        return static_cast<double>(style->findViewWidth());
    // No layout stored yet: the width of the column state.
    auto delegate = commonAppDelegate::object();
    // The condition groups as (delegate && hideFlag), so a missing delegate gives the left
    // column's width.
    return delegate && delegate->hideFlag() ? kFullStyleWidth : kLeftColumnStyleWidth;
}

bool InformationViewController::autoSignOutInForce() {
    // A missing delegate or timer counts as no automatic sign-out.
    return appDelegate && appDelegate->autoSignOutTimer && appDelegate->autoSignOutTimer->autoSignOut();
}

std::string InformationViewController::storageText(const std::string& used, const std::string& total) {
    // strtoll reads the leading digits and gives 0 when there are none, so a malformed size is
    // shown as zero bytes instead of failing.
    const auto bytes = [](const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); };
    return StorageServiceLogic::formatFileSize(bytes(used)) + " / " + StorageServiceLogic::formatFileSize(bytes(total));
}

// ---------------------------------------------------------------- building

std::shared_ptr<VHLabel> InformationViewController::makeRowLabel(const std::string& key) {
    // The label goes straight into backView1_, so that panel must exist before the first call. Its
    // frame is set later by refreshView.
    auto label = VHLabel::createNewVHLabelBlackBig();
    label->setText(ns::localizedString(key));
    label->setNumberOfLines(1);
    label->setTextAlignment(ui::TextAlignment::Right);
    backView1_->addSubview(label);
    return label;
}

std::shared_ptr<VHLabel> InformationViewController::makeContentLabel() {
    auto label = VHLabel::createNewVHLabelBlackBig();
    label->setNumberOfLines(1);
    label->setTextAlignment(ui::TextAlignment::Left);
    backView1_->addSubview(label);
    return label;
}

std::shared_ptr<ui::Switch> InformationViewController::makeIndicatorRow(const std::string& key,
                                                                       std::shared_ptr<VHBackView>& panel,
                                                                       std::shared_ptr<VHLabel>& label) {
    // The panel and the label are returned through the reference parameters, so that refreshView
    // can place them later; the switch is the return value. mainScroll_ must already exist.
    panel = VHBackView::createNewVHBackView(1);
    label = VHLabel::createNewVHLabelBlackBig();
    label->setText(ns::localizedString(key));
    panel->addSubview(label);
    auto indicator = std::make_shared<ui::Switch>();
    // An indicator of the server's policy: it never takes a touch.
    indicator->setEnabled(false);
    panel->addSubview(indicator);
    mainScroll_->addSubview(panel);
    return indicator;
}

std::shared_ptr<ui::Button> InformationViewController::makeNetPrintRow(const std::string& key,
                                                                       std::shared_ptr<VHBackView>& panel) {
    // As in makeIndicatorRow, the panel comes back through the parameter; the caller attaches the
    // button's action.
    panel = VHBackView::createNewVHBackView(1);
    auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
    button->setTitle(ns::localizedString(key), ui::ControlStates::Normal);
    button->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    panel->addSubview(button);
    mainScroll_->addSubview(panel);
    return button;
}

void InformationViewController::loadView() {
    VHViewController::loadView();
    // The data manager keeps the account screen for the session's other screens.
    if (auto manager = commonAppDelegate::calDataManger()) manager->setInformationViewController(sharedController());
    // Remembers the width at building time. refreshView takes the right edge of the account texts
    // from it, not from the current column width.
    builtViewWidth_ = view()->bounds().width();
    auto config = commonAppDelegate::config();

    mainScroll_ = std::make_shared<ui::ScrollView>();
    mainScroll_->setBackgroundColor(VHCommonUI::getToolBarColor());
    view()->addSubview(mainScroll_);

    accountLabel_ = VHLabel::createNewVHLabelGraySmall();
    accountLabel_->setText(ns::localizedString("word_account_info"));
    mainScroll_->addSubview(accountLabel_);

    // Five is the full number of rows; refreshView sets the number that is really visible.
    backView1_ = VHBackView::createNewVHBackView(5);
    mainScroll_->addSubview(backView1_);
    companyCodeLabel_ = makeRowLabel("label_corporate_code");
    companyCodeLabelContent_ = makeContentLabel();
    userIDLabel_ = makeRowLabel("label_userid2");
    userIDLabelContent_ = makeContentLabel();
    userNameLabel_ = makeRowLabel("label_user_name");
    userNameLabelContent_ = makeContentLabel();
    spaceLabel_ = makeRowLabel("word_space_status");
    spaceLabelContent_ = makeContentLabel();
    deviceIDLabel_ = makeRowLabel("device_id");
    deviceIDLabelContent_ = std::make_shared<ui::TextView>();
    // The text stays selectable though it cannot be edited, which handleTap deals with. As it does
    // not scroll either, refreshView measures the text to give it enough height.
    deviceIDLabelContent_->setEditable(false);
    deviceIDLabelContent_->setScrollEnabled(false);
    deviceIDLabelContent_->setFont(ui::Font::systemFont(17));
    deviceIDLabelContent_->setTextColor(ui::Color::black());
    deviceIDLabelContent_->setBackgroundColor(ui::Color::clear());
    backView1_->addSubview(deviceIDLabelContent_);

    cacheSwitch_ = makeIndicatorRow("word_use_cache", backView2_, cacheLabel_);
    autoSignOutSwitch_ = makeIndicatorRow("word_auto_sign_out", backView3_, autoSignOutLabel_);

    versionLabel_ = VHLabel::createNewVHLabelGraySmall();
    versionLabel_->setText(ns::localizedString("word_version"));
    mainScroll_->addSubview(versionLabel_);
    backView4_ = VHBackView::createNewVHBackView(1);
    versionLabelContent_ = VHLabel::createNewVHLabelBlackBig();
    // getOemInfo writes into the label itself. The alignment is set after it, so the centring
    // holds whatever that call left there.
    if (config) config->getOemInfo(*versionLabelContent_);
    versionLabelContent_->setTextAlignment(ui::TextAlignment::Center);
    backView4_->addSubview(versionLabelContent_);
    mainScroll_->addSubview(backView4_);

    // The net-print parts exist only if the option is on while the view is built. refreshView then
    // tests netprintLabel_, not the configuration, so a later change of the option does not reach
    // null controls.
    if (config && config->enableNetPrint()) {
        netprintLabel_ = VHLabel::createNewVHLabelGraySmall();
        netprintLabel_->setText(ns::localizedString("word_netprint_title"));
        mainScroll_->addSubview(netprintLabel_);
        netprintMessageBtn_ = makeNetPrintRow("label_notice", backView5_);
        netprintMessageBtn_->addTarget(
            this, [this](ui::Control&, ui::Event*) { viewNetPrintNotify(); }, ui::ControlEvent::TouchUpInside,
            "viewNetPrintNotify");
        netprintListBtn_ = makeNetPrintRow("word_print_numbers_list", backView6_);
        netprintListBtn_->addTarget(
            this, [this](ui::Control&, ui::Event*) { viewNetPrint(); }, ui::ControlEvent::TouchUpInside,
            "viewNetPrint");
    }

    auto& center = ns::NotificationCenter::defaultCenter();
    // updateTextField works on the controls directly, whereas the other two handlers pass their
    // change through runInMainThread.
    center.addObserverFor(this, kLoginUpdate, nullptr, [this](const ns::Notification&) { updateTextField(); });
    center.addObserverFor(this, kStorageSizeChange, nullptr,
                          [this](const ns::Notification& n) { onStorageSizeChange(n); });
    center.addObserverFor(this, kUseCacheChange, nullptr, [this](const ns::Notification& n) { updateUseCache(n); });

    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { handleTap(); });
    // Without this a recognised tap would cancel the touch in the view under it, and the net-print
    // buttons could miss their TouchUpInside.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
}

// ---------------------------------------------------------------- refresh

void InformationViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    // Set here as well because refreshData returns early when there is no account information, and
    // the switch should still show the current state.
    autoSignOutSwitch_->setOn(autoSignOutInForce());
    refreshData();
    refreshView();
}

void InformationViewController::doManualWillAppear() {
    record("doManualWillAppear");
    // The controls are created in loadView, so before that there is nothing to fill or place.
    if (!isViewLoaded()) return;
    refreshData();
    refreshView();
}

void InformationViewController::refreshStyle() {
    record("refreshStyle");
    // A change of style affects the frames only, so the values are not read again.
    refreshView();
}

void InformationViewController::refreshData() {
    if (!isViewLoaded()) return;
    auto info = commonAppDelegate::configDefine();
    // Without account information the controls keep what they showed before.
    if (!info) return;
    deviceIDLabelContent_->setText(info->deviceID().value_or(""));
    // A missing value clears its row, so nothing of a previous account remains.
    companyCodeLabelContent_->setText(info->companyCode().value_or(""));
    // The user id row shows userName() and the user name row shows fullName(); the getters' names
    // do not match the row names.
    userIDLabelContent_->setText(info->userName().value_or(""));
    userNameLabelContent_->setText(info->fullName().value_or(""));
    const auto used = nonEmpty(info->usedSpaceSize());
    const auto total = nonEmpty(info->spaceSize());
    // Both sizes are needed; if either is missing or empty, the row is blank.
    spaceLabelContent_->setText(used && total ? storageText(*used, *total) : std::string());
    cacheSwitch_->setOn(info->cacheOn() != 0);
    autoSignOutSwitch_->setOn(autoSignOutInForce());
}

void InformationViewController::refreshView() {
    // Everything below is placed from top to bottom, and each panel reads the frame of the one
    // before it, so the order of the steps must stay.
    if (!isViewLoaded()) return;
    auto config = commonAppDelegate::config();
    auto settings = commonAppDelegate::settings();
    const double width = findViewWidth();

    // The row is hidden only when device ids can be created and automatic registration is off.
    // Missing settings count as off, while a missing configuration leaves the row visible.
    const bool deviceRowHidden =
        config && config->createDeviceIDEnabled() && !(settings && settings->autoDeviceRegist());
    const bool showCompany = config && config->informationViewShowCompanyCode();
    companyCodeLabel_->setHidden(!showCompany);
    companyCodeLabelContent_->setHidden(!showCompany);
    deviceIDLabel_->setHidden(deviceRowHidden);
    deviceIDLabelContent_->setHidden(deviceRowHidden);
    // With both optional rows this is 5, with neither 3. It must match the placeRow calls below,
    // since the panel's height comes from it.
    const std::int64_t rows = (showCompany ? 5 : 4) - (deviceRowHidden ? 1 : 0);
    backView1_->changeNumber(rows);

    accountLabel_->sizeToFit();
    accountLabel_->setFrame({kMargin, kMargin, accountLabel_->frame().width(), accountLabel_->frame().height()});
    // Five rows give a height of 40 * 5 + 1 = 201.
    backView1_->setFrame(
        {0, accountLabel_->frame().maxY(), width, kInformationLineHeight * static_cast<double>(rows) + 1});

    // One right-aligned column for the labels, as wide as the widest of them.
    const cg::Size unbounded{10000, kInformationLineHeight};
    double column = 0;
    // Hidden labels are measured too, so the column does not shift when the company or device row
    // is switched off.
    for (const auto& label : {companyCodeLabel_, userIDLabel_, spaceLabel_, deviceIDLabel_})
        column = std::max(column, label->sizeThatFits(unbounded).width);
    // A column of 100 puts the contents at 20 + 100 + 20 = 140, or at 145 in languages other than
    // Japanese.
    const double contentX = kMargin + column + kMargin + (isNonJapaneseLanguage() ? kNonJapaneseExtra : 0);
    const double viewWidth = builtViewWidth_ > 0 ? builtViewWidth_ : width;
    // With a built width of 320 and contents at 140, 160 points remain. The lower limit of 0
    // covers a view narrower than the label column.
    const double contentWidth = std::max(0.0, viewWidth - kMargin - contentX);

    double y = 0;
    // y is captured by reference and moves on by one line whatever the content's height. A taller
    // content would therefore cover the next row, which is why the device id comes last.
    auto placeRow = [&](const std::shared_ptr<VHLabel>& label, const std::shared_ptr<ui::View>& content,
                        double height) {
        label->setFrame({kMargin, y, column, kInformationLineHeight});
        content->setFrame({contentX, y, contentWidth, height});
        y += kInformationLineHeight;
    };
    // A hidden row is not placed and uses no space, so the rows after it move up.
    if (showCompany) placeRow(companyCodeLabel_, companyCodeLabelContent_, kInformationLineHeight);
    placeRow(userIDLabel_, userIDLabelContent_, kInformationLineHeight);
    placeRow(userNameLabel_, userNameLabelContent_, kInformationLineHeight);
    placeRow(spaceLabel_, spaceLabelContent_, kInformationLineHeight);
    if (!deviceRowHidden) {
        // Measured at the real content width, so that a long id is given room for its wrapped
        // lines.
        const double textHeight = deviceIDLabelContent_->sizeThatFits({contentWidth, 10000}).height;
        placeRow(deviceIDLabel_, deviceIDLabelContent_, std::max(kDeviceIdMinHeight, textHeight));
    }

    // Aligns the label left and the switch right, keeping the switch's own size. At width 320 a
    // switch of 50 by 30 lands at x 250 and y 5, and the label may be at most 280 wide.
    auto placeIndicator = [&](const std::shared_ptr<VHBackView>& panel, const std::shared_ptr<VHLabel>& label,
                              const std::shared_ptr<ui::Switch>& indicator, double top) {
        panel->setFrame({0, top, width, kSwitchRowHeight});
        const cg::Size text = label->sizeThatFits({width, kInformationLineHeight});
        label->setFrame({kMargin, 0, std::min(text.width, width - 2 * kMargin), kInformationLineHeight});
        const cg::Size size = indicator->frame().size;
        indicator->setFrame({width - kMargin - size.width, (kInformationLineHeight - size.height) / 2,
                             size.width, size.height});
    };
    // One empty line of 40 points separates this panel from the account rows, and the next one
    // from this.
    placeIndicator(backView2_, cacheLabel_, cacheSwitch_,
                   backView1_->frame().maxY() + kInformationLineHeight);
    placeIndicator(backView3_, autoSignOutLabel_, autoSignOutSwitch_,
                   backView2_->frame().maxY() + kInformationLineHeight);

    versionLabel_->sizeToFit();
    versionLabel_->setFrame({kMargin, backView3_->frame().maxY() + kMargin, versionLabel_->frame().width(),
                             versionLabel_->frame().height()});
    backView4_->setFrame({0, versionLabel_->frame().maxY(), width, kInformationLineHeight});
    versionLabelContent_->setFrame({0, 0, width, kInformationLineHeight});
    // The scroll height is derived from the top of the last panel, which changes below if the
    // net-print rows exist.
    double lastPanelTop = backView4_->frame().minY();

    if (netprintLabel_) {
        netprintLabel_->sizeToFit();
        netprintLabel_->setFrame({kMargin, backView4_->frame().maxY() + kMargin, netprintLabel_->frame().width(),
                                  netprintLabel_->frame().height()});
        backView5_->setFrame({0, netprintLabel_->frame().maxY(), width, kInformationLineHeight});
        netprintMessageBtn_->setFrame({0, 0, width, kInformationLineHeight});
        backView6_->setFrame(
            {0, backView5_->frame().maxY() + kInformationLineHeight, width, kInformationLineHeight});
        netprintListBtn_->setFrame({0, 0, width, kInformationLineHeight});
        lastPanelTop = backView6_->frame().minY();
    }

    // The status bar offset moves the top edge only: an offset of 20 puts it at 44, while the
    // height stays the screen height less 64.
    mainScroll_->setFrame({0, kInformationScrollTop - getStatusBarOffset(), width,
                           CommonAppConfig::getScreenHeight() - kInformationScrollTop});
    // The content ends one line below the last panel: a top of 500 gives 500 + 40 + 40 = 580. The
    // height of backView4_ also serves for backView6_, as both are one line high.
    mainScroll_->setContentSize(
        {width, lastPanelTop + backView4_->frame().height() + kInformationLineHeight});
}

// ---------------------------------------------------------------- notifications

void InformationViewController::updateTextField() {
    auto info = commonAppDelegate::configDefine();
    if (!info || !isViewLoaded()) return;
    // Only the company code and user id decide whether the account has changed. When both are
    // already shown, the refresh is skipped and the other values wait for the next refreshData.
    if (companyCodeLabelContent_->text() == info->companyCode().value_or("") &&
        userIDLabelContent_->text() == info->userName().value_or(""))
        return;
    refreshData();
    refreshView();
}

void InformationViewController::setStorageContent(const std::string& text) {
    // The block may run after the screen is gone and holds only a plain this. The weak token
    // expires with the screen and has to be tested before any member is touched.
    std::weak_ptr<char> token = alive_;
    VHCommon::runInMainThread([this, token, text] {
        if (token.expired() || !spaceLabelContent_) return;
        if (spaceLabelContent_->text() != text) spaceLabelContent_->setText(text);
    });
}

// Expects the text "used/total" under "storage", for example "1024/2048".
void InformationViewController::onStorageSizeChange(const ns::Notification& notification) {
    const ns::Value& value = notification.userInfo["storage"];
    const std::string* storage = value.asString();
    if (!storage) return;
    const auto slash = storage->find('/');
    // Exactly one slash is accepted: "1024" and "1/2/3" are dropped before anything is stored.
    // "/2048" passes with an empty used part and leads to a blank row.
    if (slash == std::string::npos || storage->find('/', slash + 1) != std::string::npos) return;
    const std::string used = storage->substr(0, slash);
    const std::string total = storage->substr(slash + 1);

    auto info = commonAppDelegate::configDefine();
    if (!info) return;
    // Stored before the force-stop test, so a later refreshData finds the new sizes even when the
    // label is not updated now.
    info->setUsedSpaceSize(used);
    info->setSpaceSize(total);
    if (StorageServiceLogic::isForceStop()) return;
    setStorageContent(!used.empty() && !total.empty() ? storageText(used, total) : std::string());
}

void InformationViewController::updateUseCache(const ns::Notification& notification) {
    // The value is read here and copied into the block, so the block does not depend on the
    // notification still existing.
    const bool on = notification.userInfo["cache"].integerValue() != 0;
    std::weak_ptr<char> token = alive_;
    VHCommon::runInMainThread([this, token, on] {
        // The same token test as in setStorageContent; the null test covers a switch that has not
        // been built.
        if (token.expired() || !cacheSwitch_) return;
        cacheSwitch_->setOn(on);
        // Keeps the switch a pure indicator after its value has changed.
        cacheSwitch_->setEnabled(false);
    });
}

// ---------------------------------------------------------------- net print and taps

void InformationViewController::viewNetPrintNotify() {
    ui::Application::sharedApplication().openURL(kNetPrintNoticeURL);
}

std::int64_t InformationViewController::rightTabKind() const {
    return AppConfig::kRightTabInformation;
}

void InformationViewController::viewNetPrint() {
    // The list of net-print registrations is the media library's screen.
    FrameHooks::runNetPrintListHook();
}

void InformationViewController::handleTap() {
    if (!deviceIDLabelContent_) return;
    // An empty range at the start removes a selection in the device id, and giving up first
    // responder ends the interaction with it. The recognizer sits on the whole view, so a tap
    // beside the text does this too.
    deviceIDLabelContent_->setSelectedRange(ns::Range{0, 0});
    deviceIDLabelContent_->resignFirstResponder();
}
