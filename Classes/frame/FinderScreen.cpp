/*
 * Gives a file browser screen its right-tab number and an offline button that follows the storage
 * configuration. loadView makes the button if the brand enables the function. applyOfflinePolicy
 * sets its state then, at doManualWillAppear and on reSetOfflineBtn, and does nothing where no
 * button was made. A press reaches offLineSet, which presents the application delegate's offline
 * settings controller over the split view.
 */
#include "Classes/frame/FinderScreen.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/SegmentedControl.h"

namespace {

constexpr double kOfflineButtonWidth = 96;
constexpr double kOfflineButtonMargin = 10;

// Client, storage and configuration may each be missing; the result is then null, which
// applyOfflinePolicy treats like offline use switched off.
std::shared_ptr<StorageServiceConfig> storageConfigInUse() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

}  // namespace

// Asks the virtual tabKind() and not the field, so a subclass's override decides. None falls
// through to the base class's answer.
std::int64_t FinderScreen::rightTabKind() const {
    switch (tabKind()) {
        case TabKind::Album: return AppConfig::kRightTabPhotos;
        case TabKind::Memo: return AppConfig::kRightTabMemo;
        case TabKind::Recorder: return AppConfig::kRightTabRecorder;
        case TabKind::Folder: return AppConfig::kRightTabSharedFiles;
        case TabKind::None: break;
    }
    return TabScreenPlaceholder::rightTabKind();
}

void FinderScreen::loadView() {
    TabScreenPlaceholder::loadView();
    auto brand = commonAppDelegate::config();
    if (!brand || !brand->enableNewOfflineFunction() || offlineBtn_) return;
    offlineBtn_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{ns::localizedString("folder_name_offlinefolder2")});
    // A momentary segment does not stay selected, so every press counts as a change and fires
    // ValueChanged again.
    offlineBtn_->setMomentary(true);
    // At the bottom right, where the browser's tool bar will be (the tab bar covers the top).
    const cg::Rect bounds = view()->bounds();
    // In a view 320 wide, x is 320 - 96 - 10 = 214, which leaves the margin of 10 at the right
    // edge.
    offlineBtn_->setFrame({bounds.width() - kOfflineButtonWidth - kOfflineButtonMargin,
                           bounds.height() - ui::SegmentedControl::kHeight - kOfflineButtonMargin,
                           kOfflineButtonWidth, ui::SegmentedControl::kHeight});
    // Stays in its corner as the column grows and shrinks.
    offlineBtn_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleLeftMargin |
                                     ui::ViewAutoresizing::FlexibleTopMargin);
    // The control belongs to this screen's view, so the screen outlives every call.
    offlineBtn_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { offLineSet(sender); }, ui::ControlEvent::ValueChanged,
        "offLineSet:");
    view()->addSubview(offlineBtn_);
    // Sets the first state at once, so the new button does not stay visible when the policy hides
    // it.
    applyOfflinePolicy();
}

void FinderScreen::doManualWillAppear() {
    TabScreenPlaceholder::doManualWillAppear();
    applyOfflinePolicy();
}

void FinderScreen::reSetOfflineBtn() {
    record("reSetOfflineBtn");
    applyOfflinePolicy();
}

void FinderScreen::applyOfflinePolicy() {
    if (!offlineBtn_) return;
    auto config = storageConfigInUse();
    // Hiding leaves the enabled state as it was; it is worked out anew before the button is shown
    // again.
    if (!config || config->disableOffline() != 0) {
        offlineBtn_->setHidden(true);
        return;
    }
    // The two fields hold the server's grants of offline use (nonzero: granted).
    offlineBtn_->setEnabled(config->disableOfflineMyFolder() != 0 || config->disableOfflineShareFolder() != 0);
    offlineBtn_->setHidden(false);
}

void FinderScreen::offLineSet(ui::Control& sender) {
    (void)sender;
    record("offLineSet:");
    auto delegate = appDelegate;
    auto screen = delegate ? delegate->offLineSetView() : nullptr;
    auto controller = screen ? screen->offlineSettingsController() : nullptr;
    // A non-null controller implies a non-null delegate, which is why the delegate is used here
    // without a test of its own.
    if (!controller || !delegate->varnholtSplitViewController) return;
    SafeModalViewControllerPresenter::present(delegate->varnholtSplitViewController, controller, true);
}
