#pragma once
// The browser against the emulator on loopback, signed in as the demo user: the emulator serves a
// copy of its demo data (company DEMO, user demo), the data layer is signed in, a key window is
// up so that the browser's alerts are presented (and can be read and closed), and the
// application delegate records the activity overlay and the forced sign-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/ThumbnailDelivery.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace browsertest {

// Records what the browser asks of the application delegate.
class RecordingDelegate : public AppDelegateShared {
public:
    void forceLogout() override { ++forcedLogouts; }
    // Finished thumbnail downloads go to this screen, as the main window hands them to its
    // selected tab.
    std::weak_ptr<FinderScreen> thumbnailScreen;
    void showActivitorWithCancelButton() override {
        ++overlayShown, ++overlayDepth;
        // The person presses the overlay's Cancel at once.
        if (cancelOnOverlay) requestCancelFlag.store(true);
    }
    bool cancelOnOverlay = false;
    void hideActivitor() override { --overlayDepth; }
    int forcedLogouts = 0;
    int overlayShown = 0;
    int overlayDepth = 0;
};

class BrowserServerTest : public datatest::DataLayerTest {
protected:
    static constexpr const char* kCompany = "DEMO";
    static constexpr const char* kUser = "demo";
    static constexpr const char* kPassword = "demo-pass-2024";

    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        recorder_ = std::make_shared<RecordingDelegate>();
        recorder_->setConfig(config_);
        recorder_->setSettings(settings_);
        delegate_ = recorder_;
        commonAppDelegate::setObject(recorder_);
        ThumbnailDelivery::setReceiver([weak = std::weak_ptr<RecordingDelegate>(recorder_)](const auto& command) {
            auto recorder = weak.lock();
            auto screen = recorder ? recorder->thumbnailScreen.lock() : nullptr;
            if (screen && screen->savesThumbnails()) screen->saveThumbnailImage(command);
        });

        // The demo data, copied so that the test may change it.
        const auto data = home_.path() / "emulator";
        std::filesystem::copy(CC_EMULATOR_DEMO_DIR, data, std::filesystem::copy_options::recursive);
        emu::Options options;
        options.dataDir = data.string();
        options.accountsFile = (data / "accounts.json").string();
        options.threads = serverThreads_;
        emuServer_ = std::make_unique<emu::Server>(options);
        service_ = std::make_unique<emu::StorageService>(*emuServer_, emu::Brand::loadDefault());
        endpoint_ = std::make_unique<emu::StorageEndpoint>(*emuServer_, *service_);
        emuServer_->start();
        auto defaults = ns::UserDefaults::standardUserDefaults();
        for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey})
            defaults->setObject(ns::Value("127.0.0.1"), key);
        for (const char* key : {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey})
            defaults->setObject(ns::Value(std::to_string(emuServer_->port())), key);

        makeManager();
        auto record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setCompanyCode(std::string(kCompany));
        record->setUserName(std::string(kUser));
        record->setUserPass(std::string(kPassword));
        record->setDeviceID(std::string("dev-1"));
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        StorageServiceLogic::takeRecordedQuestions();
        NeighbourServices::clearRecordedAlerts();

        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::clearAlertLog();
        root_ = std::make_shared<VHViewController>();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        recorder_->setWindow(window_);
        emuServer_->clearRequests();
    }
    void TearDown() override {
        ThumbnailDelivery::setReceiver(nullptr);
        closeAlerts();
        StorageServiceLogic::takeRecordedQuestions();
        SafeModalViewControllerPresenter::resetForTesting();
        window_.reset();
        root_.reset();
        ui::ApplicationDriver::reset();
        manager_.reset();
        endpoint_.reset();
        emuServer_.reset();
        service_.reset();
        recorder_.reset();
        datatest::DataLayerTest::TearDown();
    }

    emu::UserRef demo() const { return {kCompany, kUser}; }
    emu::FolderTree& tree() { return endpoint_->tree(); }
    emu::StorageEndpoint& endpoint() { return *endpoint_; }

    // The listing requests received (GET of a folder of either tree), by path.
    std::vector<std::string> listingRequests() const {
        std::vector<std::string> paths;
        for (const auto& request : emuServer_->requests()) {
            if (request.method != "GET") continue;
            if (request.path.rfind("/FOLDER", 0) == 0 || request.path.rfind("/SHAREFOLDER", 0) == 0)
                paths.push_back(request.path);
        }
        return paths;
    }
    void clearRequests() { emuServer_->clearRequests(); }

    // The title and message of every alert presented since the last call, each closed.
    std::vector<std::pair<std::string, std::string>> takeAlerts() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& alert : ui::ScreenInspector::presentedAlerts())
            out.emplace_back(alert.info.title, alert.info.message);
        closeAlerts();
        ui::ScreenInspector::clearAlertLog();
        return out;
    }
    static void closeAlerts() {
        for (int i = 0; i < 10 && ui::ScreenInspector::currentAlert(); ++i)
            ui::ScreenInspector::tapButton(ns::localizedString("alert_ok"));
        ui::ScreenInspector::settle();
    }

    // The shown names of a layer, in order.
    static std::vector<std::string> names(const FinderViewController::Layer& layer) {
        std::vector<std::string> out;
        for (const auto& e : layer) out.push_back(e->displayName().value_or(""));
        return out;
    }
    // The row of the entry named so in the layer (-1 when none).
    static std::int64_t rowOf(const FinderViewController& browser, std::int64_t layer, const std::string& name) {
        const auto& table = browser.fileInfoTable();
        if (layer < 0 || layer >= static_cast<std::int64_t>(table.size())) return -1;
        const auto& files = table[static_cast<std::size_t>(layer)];
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i]->displayName().value_or("") == name) return static_cast<std::int64_t>(i);
        return -1;
    }

    // Another recording delegate in the place of the signed-in one (same window, data manager,
    // settings and storage client).
    void replaceDelegate(const std::shared_ptr<RecordingDelegate>& delegate) {
        delegate->setConfig(config_);
        delegate->setSettings(settings_);
        delegate->setWindow(window_);
        delegate->setCalDataManger(manager_);
        delegate->setConfigDefine(recorder_->configDefine());
        delegate->setCloudSrv(recorder_->cloudSrv());
        commonAppDelegate::setObject(delegate);
        recorder_ = delegate;
        delegate_ = delegate;
    }
    // A short turn of the main run loop, then the screen settled.
    static void turnRunLoop() {
        testsupport::turn(0.1);
        ui::ScreenInspector::settle();
    }
    // A long press on the entry's row in the browser's list display, then the sheet's item (by
    // its key); false when the row or the item is not there.
    static bool longTouchListRowAndChoose(FinderViewController& browser, const std::string& name, const char* itemKey) {
        browser.styleSeg()->setSelectedSegmentIndex(FinderViewController::kStyleList);
        browser.styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turnRunLoop();
        const auto row = rowOf(browser, browser.currentLayer(), name);
        if (row < 0) return false;
        const auto r = browser.listView()->rectForRowAtIndexPath({0, row});
        ui::TestInput::longPress(browser.listView(), {r.midX(), r.midY()}, 1.0);
        turnRunLoop();
        const bool chosen = ui::ScreenInspector::tapButton(ns::localizedString(itemKey));
        turnRunLoop();
        return chosen;
    }

    // Server threads (a test that holds requests needs one per request held).
    int serverThreads_ = 2;
    std::shared_ptr<RecordingDelegate> recorder_;
    std::unique_ptr<emu::Server> emuServer_;
    std::unique_ptr<emu::StorageService> service_;
    std::unique_ptr<emu::StorageEndpoint> endpoint_;
    std::shared_ptr<VHViewController> root_;
    std::shared_ptr<ui::Window> window_;
};

}  // namespace browsertest
