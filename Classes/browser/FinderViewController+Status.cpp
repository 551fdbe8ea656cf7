// The status area at the right end of the bottom tool bar (the tabs' shared TabStatusBar: the
// notice icon, the upload-stopped text, the user name and storage use whose widths size the area
// and so the room left for the path bar); and the named events about uploads and folders to
// reload.

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TabStatusBar.h"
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

// Sets up the browser's share of the status area and passes later calls on to the status bar
// object; until createInformationArea has run, the views come back null and the label width is 0.
// Events about uploads and folders are moved to the main thread, where they update the status or
// ask for a reload. A requested reload goes ahead only when this browser is no file selection
// screen and is the selected right tab, and it then tries to select the same name again.
std::shared_ptr<ui::Button> FinderViewController::informationArea() const {
    return statusBar_ ? statusBar_->informationArea() : nullptr;
}
std::shared_ptr<ui::ImageView> FinderViewController::notificationIconView() const {
    return statusBar_ ? statusBar_->notificationIconView() : nullptr;
}
std::shared_ptr<ui::Label> FinderViewController::userNameLabel() const {
    return statusBar_ ? statusBar_->userNameLabel() : nullptr;
}
std::shared_ptr<ui::Label> FinderViewController::spaceLabel() const {
    return statusBar_ ? statusBar_->spaceLabel() : nullptr;
}

void FinderViewController::createInformationArea() {
    // Comes first, as the calls below use the bar without testing it. shared_from_this() needs a
    // browser already owned by a shared pointer, so this method cannot run from the constructor.
    statusBar_ = TabStatusBar::attach(bottomToolBar_, std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    statusBar_->followStorageSizes();
    // The path bar takes the room the area leaves.
    statusBar_->setAfterLayout([this] {
        // Set before the first layout at the end of this method, so that layout already sizes the
        // path bar. The 10 is the gap between the two: an area starting at x = 700 leaves a path
        // bar 690 wide.
        const cg::Rect area = statusBar_->informationArea()->frame();
        pathInfoScroll_->setFrame({0, 0, area.origin.x - 10, bottomToolBar_->frame().height()});
    });

    // The observers are removed by the destructor. Events may come on the thread of a storage
    // request: the views change on the main thread.
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The observers share this hop to the main thread. The browser is locked only when the work
    // runs there, so an event that outlives the browser is dropped.
    auto onMain = [weak](std::function<void(FinderViewController&)> work) {
        VHCommon::runInMainThread([weak, work] {
            if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) work(*self);
        });
    };
    center.addObserverFor(this, CloudService::kBatchStartedNotification, nullptr, [onMain](const ns::Notification&) {
        onMain([](FinderViewController& self) {
            // The texts are updated before the layout because their widths decide the size of the
            // area; the first fill below keeps the same order.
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
    if (statusBar_) statusBar_->updateStatusBar();
}

double FinderViewController::informationAreaMaxLabelWidth() const {
    return statusBar_ ? statusBar_->informationAreaMaxLabelWidth() : 0;
}

void FinderViewController::layoutInformationArea() {
    if (statusBar_) statusBar_->layoutInformationArea();
}

void FinderViewController::refreshAnimatingNotification() {
    if (statusBar_) statusBar_->refreshAnimatingNotification();
}

void FinderViewController::startAnimatingNotification() {
    // Recorded ahead of the test, so the call is noted even when there is no status bar.
    record("startAnimatingNotification");
    if (statusBar_) statusBar_->startAnimatingNotification();
}

void FinderViewController::stopAnimatingNotification() {
    if (statusBar_) statusBar_->stopAnimatingNotification();
}

void FinderViewController::informationAreaClicked() {
    if (statusBar_) statusBar_->informationAreaClicked();
}

void FinderViewController::doRefreshFolder2() {
    // These gates apply to reloads asked for by an event; a direct call of doRefreshFolder passes
    // them by.
    if (isFileSelectScreen()) return;
    // Only the screen of the selected right tab reloads.
    if (!isSelectedRightTabScreen()) return;
    doRefreshFolder();
}

bool FinderViewController::isSelectedRightTabScreen() const {
    // A missing link in this chain gives false, so no reload happens before the tabs exist. The
    // comparison is by object identity: another browser showing the same folder does not count.
    auto split = appDelegate ? appDelegate->varnholtSplitViewController : nullptr;
    auto tabs = split ? split->tabVCRight() : nullptr;
    return tabs && tabs->selectedViewController().get() == static_cast<const ui::ViewController*>(this);
}

void FinderViewController::doRefreshFolder() {
    // Layer 0 is never reloaded from here; the first layer below it is number 1.
    if (currentLayer_ < 1) return;
    // The name is taken before the reload, since the selection is looked for by name in the new
    // listing. With nothing selected, no name is passed.
    Entry selected = getCurrentFileInformation();
    refreshCurrentFolderAndTrySelectFileWithName(selected ? selected->displayName() : std::nullopt);
}
