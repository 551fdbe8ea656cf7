// The main window's tab rebuild after the feature switches, and the hiding and showing of the
// left column.
#include "Classes/data/AppConfig.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/uikit/controls/Button.h"

namespace {
// Keeps the tab bars in step with the feature switches and slides the left column in and out. The
// two update methods hide or show tab buttons and move the selection off a tab that is switched
// off. hideAndShow flips the app delegate's hide flag and then starts a shift, which stores the
// layout styles, sets the column width, refreshes the right screens and saves the mode. When the
// slide ends, animationDidStop reads that flag again to finish the layout, so the flag has to be
// set before a shift begins.
constexpr std::int64_t kTabsNewMemoInterface = 200;

// Hands the data manager the layout metrics of a column layout (0 beside the left column, 1 full
// width) for the file browser and the binders; the right screens read them in refreshStyle.
void storeLayoutStyles(std::int64_t style) {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return;
    manager->setCurrentFinderViewStyle(std::make_shared<const FinderViewStyle>(style));
    manager->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(style));
}
}  // namespace

// True means the tab at this position is switched off. The position counts in rightTabOrder, not
// among the tabs built. Missing settings, a position out of range and an unlisted kind all give
// false, which leaves the tab visible.
bool VarnholtHDSplitViewController::getConfigDefineFlag(std::int64_t position) const {
    auto config = commonAppDelegate::config();
    auto record = commonAppDelegate::configDefine();
    if (!config || !record) return false;
    const auto order = config->rightTabOrder();
    // The negative test comes first, since a negative position cast to size_t would become a huge
    // index.
    if (position < 0 || position >= static_cast<std::int64_t>(order.size())) return false;
    switch (order[static_cast<std::size_t>(position)]) {
        case AppConfig::kRightTabPhotos:
            return record->disableAlbum() != 0;
        case AppConfig::kRightTabMemo:
            return record->disableMemo() != 0;
        case AppConfig::kRightTabRecorder:
            return record->disableRecorder() != 0;
        case AppConfig::kRightTabSharedFiles:
            return record->disableShare();
        case AppConfig::kRightTabBinder: {
            auto manager = commonAppDelegate::calDataManger();
            // The binder needs all three conditions at once; a missing data manager alone is
            // enough to switch it off.
            const bool enabled = manager && manager->useNewMemoUIFlag() == kTabsNewMemoInterface &&
                                 config->canUseNewMemo() && record->disableBinder() == 0;
            return !enabled;
        }
        case AppConfig::kRightTabChatRooms:
            return !config->isEnableChat();
        default:
            return false;
    }
}

void VarnholtHDSplitViewController::updateSplitViewLeftView() {
    auto config = commonAppDelegate::config();
    auto record = commonAppDelegate::configDefine();
    // Unless the configuration asks for tabs to be removed, the buttons stay untouched.
    if (!config || !record || !config->removeTabWhenFunctionDisabled()) return;
    const std::pair<bool, std::size_t> rules[] = {{record->disableCalendar() != 0, 0},
                                                  {record->disablePhoneBookAndGroup() != 0, 1}};
    // The order matters: with both features off and tab 0 selected, the first rule moves the
    // selection to 1 and the second moves it on to 2.
    for (const auto& [disabled, index] : rules) {
        if (disabled) {
            leftTabBar_->showOrHideButton(static_cast<std::int64_t>(index), false);
            if (tabVCLeft_->selectedIndex() == index) {
                tabVCLeft_->setSelectedIndex(index + 1);
                // The bar takes the index the controller really ended up with, so the two cannot
                // drift apart.
                leftTabBar_->setSelectedIndex(static_cast<std::int64_t>(tabVCLeft_->selectedIndex()));
            }
        } else {
            // Brings the button back when a feature has been switched on again.
            leftTabBar_->showOrHideButton(static_cast<std::int64_t>(index), true);
        }
    }
}

void VarnholtHDSplitViewController::updateSplitViewRightView() {
    auto config = commonAppDelegate::config();
    if (!config || !config->removeTabWhenFunctionDisabled()) return;
    // Positions count in rightTabOrder; a skipped entry has no tab and is passed over.
    const std::size_t tabs = tabVCRight_->viewControllers().size();
    for (std::size_t p = 0; p < rightTabIndexOfPosition_.size(); ++p) {
        // Translates a position into a tab index. With {0, -1, 1}, position 2 is tab 1: the switch
        // is looked up by 2, the button by 1.
        const std::int64_t index = rightTabIndexOfPosition_[p];
        if (index < 0) continue;
        if (getConfigDefineFlag(static_cast<std::int64_t>(p))) {
            rightTabBar_->showOrHideButton(index, false);
            if (tabVCRight_->selectedIndex() == static_cast<std::size_t>(index)) {
                // Moves to the following tab and wraps at the end: of 5 tabs, 2 goes to 3 and 4
                // goes to 0.
                const std::size_t next =
                    static_cast<std::size_t>(index) + 1 < tabs ? static_cast<std::size_t>(index) + 1 : 0;
                tabVCRight_->setSelectedIndex(next);
                rightTabBar_->setSelectedIndex(static_cast<std::int64_t>(tabVCRight_->selectedIndex()));
            }
        } else {
            rightTabBar_->showOrHideButton(index, true);
        }
    }
}

// ---------------------------------------------------------------- left column

bool VarnholtHDSplitViewController::hideFlag() const {
    return commonAppDelegate::object()->hideFlag();
}

void VarnholtHDSplitViewController::hideAndShow() {
    myRootView_ = view();
    auto delegate = commonAppDelegate::object();
    if (!delegate->hideFlag()) {
        // Set before the shift, because animationDidStop picks its end state from this flag.
        delegate->setHideFlag(true);
        shiftToLeft(true);
    } else {
        delegate->setHideFlag(false);
        shiftToRight();
    }
}

// Equal minimum and maximum widths pin the column to exactly one width, 0 when hidden. The gesture
// is turned off so that a swipe cannot move the column without the hide flag knowing.
void VarnholtHDSplitViewController::applyColumnState(bool hidden) {
    setPreferredDisplayMode(hidden ? ui::SplitViewControllerDisplayMode::PrimaryHidden
                                   : ui::SplitViewControllerDisplayMode::AllVisible);
    const double width = hidden ? 0 : kLeftColumnWidth;
    setMinimumPrimaryColumnWidth(width);
    setMaximumPrimaryColumnWidth(width);
    setPresentsWithGesture(false);
}

// Hides the left column but does not set the hide flag itself; the caller must have done so.
// Without animation the closing step runs directly instead of from the animation's stop handler.
void VarnholtHDSplitViewController::shiftToLeft(bool animated) {
    auto delegate = commonAppDelegate::object();
    delegate->setDisableAlert(true);
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    if (animated) {
        ui::View::setAnimationsEnabled(true);
        // Layout changes from here to commitAnimations run as one animation.
        ui::View::beginAnimations("IMAGE SHOW");
        ui::View::setAnimationDuration(0.5);
        ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseInOut);
        ui::View::setAnimationDidStopSelector([weakSelf](const std::string&, bool, void*) {
            if (auto self = weakSelf.lock()) self->animationDidStop();
        });
    }
    // Has to precede viewChangeToLeft, whose refreshStyle calls read the stored metrics.
    storeLayoutStyles(FinderViewStyle::kFullWidth);
    applyColumnState(true);
    viewChangeToLeft();
    if (ankeitBtn_) ankeitBtn_->setTitle(std::string(kSurveyTitle), ui::ControlStates::Normal);
    if (animated)
        ui::View::commitAnimations();
    else
        animationDidStop();
    if (auto record = commonAppDelegate::configDefine()) {
        // 0 records the hidden column, 1 in shiftToRight the visible one; the record is changed
        // before it goes to keepSetting.
        record->setLeftRightMode(0);
        keepSetting(*record);
    }
    // commitAnimations does not wait, so in the animated case alerts are allowed again while the
    // column is still sliding.
    delegate->setDisableAlert(false);
}

void VarnholtHDSplitViewController::shiftToRight() {
    auto delegate = commonAppDelegate::object();
    delegate->setDisableAlert(true);
    // viewChangeToLeftWhenStop hid this bar, so it must be visible again before the column slides
    // in.
    leftTabBar_->setHidden(false);
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    ui::View::beginAnimations("IMAGE SHOW");
    ui::View::setAnimationDuration(0.5);
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseInOut);
    ui::View::setAnimationDidStopSelector([weakSelf](const std::string&, bool, void*) {
        if (auto self = weakSelf.lock()) self->animationDidStop();
    });
    storeLayoutStyles(FinderViewStyle::kBesideLeftColumn);
    applyColumnState(false);
    viewChangeToRight();
    if (ankeitBtn_) ankeitBtn_->setTitle(std::string(kSurveyTitle), ui::ControlStates::Normal);
    ui::View::commitAnimations();
    if (auto record = commonAppDelegate::configDefine()) {
        record->setLeftRightMode(1);
        keepSetting(*record);
    }
    delegate->setDisableAlert(false);
}

// Follows the flag as it is now, not the direction of the slide that ended, so a second toggle
// during the slide still finishes in the latest state.
void VarnholtHDSplitViewController::animationDidStop() {
    const bool hidden = hideFlag();
    applyColumnState(hidden);
    if (hidden)
        viewChangeToLeftWhenStop();
    else
        viewChangeToRightWhenStop();
}

void VarnholtHDSplitViewController::viewChangeToLeft() {
    // The split view places the column itself on the systems this client runs on.
    rightTabBar_->rightBarChangeToBig();
    placeBarButtons();
    // Screens of other types have no refreshStyle and are passed over.
    for (const auto& screen : tabVCRight_->viewControllers())
        if (auto tab = std::dynamic_pointer_cast<TabScreenViewController>(screen)) tab->refreshStyle();
}

void VarnholtHDSplitViewController::viewChangeToRight() {
    rightTabBar_->rightBarChangeToSmall();
    placeBarButtons();
    for (const auto& screen : tabVCRight_->viewControllers())
        if (auto tab = std::dynamic_pointer_cast<TabScreenViewController>(screen)) tab->refreshStyle();
}

// Runs after the slide, so the left bar does not vanish while its column is still moving. The
// overlay's height loses the status bar offset: an offset of 20 leaves kScreenHeight - 20.
void VarnholtHDSplitViewController::viewChangeToLeftWhenStop() {
    if (activityBack_) activityBack_->setFrame({0, 0, kScreenWidth, kScreenHeight - getStatusBarOffset()});
    leftTabBar_->setHidden(true);
}
