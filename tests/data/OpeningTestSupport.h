#pragma once
// A signed-in facade against the emulator with the hosts the file openers present from: an
// application delegate whose split view (the main window's root) and right tab bar (the root of a
// second window) are plain screens, whose overlay calls are counted and whose open-in anchor is
// the split view's view. The opener registry starts empty (every screen is the recording stand-in).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/OpenerScreens.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/data/OfflineEngineDoubles.h"

namespace datatest {

class OpenerHostDelegate : public AppDelegateShared {
public:
    std::shared_ptr<ui::ViewController> split;
    std::shared_ptr<ui::ViewController> tabs;
    std::shared_ptr<ui::DocumentInteractionController> kept;
    // The open-in menus' anchor: a small view at the top right of the split view.
    std::shared_ptr<ui::View> anchor;
    int overlaysShown = 0;
    int loadingOverlaysShown = 0;
    int overlaysHidden = 0;

    std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return split; }
    std::shared_ptr<ui::ViewController> openerRightTabBarController() const override { return tabs; }
    std::shared_ptr<ui::View> viewUseOpenUIDocumentInteractionController() const override { return anchor; }
    void setStrongUIDocumentInteractionController(std::shared_ptr<ui::DocumentInteractionController> c) override {
        kept = std::move(c);
    }
    void showActivitorWithCancelButton() override { ++overlaysShown; }
    void showActivitorLoadingWithCancelButton() override { ++loadingOverlaysShown; }
    void hideActivitor() override { ++overlaysHidden; }
};

class OpeningTest : public DataLayerTest {
protected:
    void SetUp() override {
        log_ = std::make_shared<offlinedoubles::RecordingOfflineLog>();
        engine_ = std::make_shared<offlinedoubles::RecordingOfflineEngine>();
        OfflineEngineHooks hooks;
        hooks.makeLog = [log = log_] { return log; };
        OfflineEngineHooks::install(hooks);
        DataLayerTest::SetUp();
        host_ = std::make_shared<OpenerHostDelegate>();
        host_->setConfig(config_);
        host_->setSettings(settings_);
        delegate_ = host_;
        commonAppDelegate::setObject(host_);
        startServer();
        makeManager();
        manager_->setOfflineThread(engine_);
        setAccount();
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        OpenerScreens::resetAll();
        StorageServiceLogic::takeRecordedQuestions();
        StorageServiceLogic::takeRecordedSyncQuestions();
        NeighbourServices::clearRecordedAlerts();
        ui::DocumentInteractionController::removeAllHandlerApplications();
        ui::DocumentInteractionController::clearSentDocuments();
        ui::ScreenInspector::clearWarnings();
        server_->server().clearRequests();

        host_->split = std::make_shared<ui::ViewController>();
        splitWindow_ = std::make_shared<ui::Window>();
        splitWindow_->setRootViewController(host_->split);
        splitWindow_->makeKeyAndVisible();
        host_->setWindow(splitWindow_);
        host_->anchor = std::make_shared<ui::View>(cg::Rect(960, 20, 44, 44));
        host_->split->view()->addSubview(host_->anchor);
        host_->tabs = std::make_shared<ui::ViewController>();
        tabsWindow_ = std::make_shared<ui::Window>();
        tabsWindow_->setRootViewController(host_->tabs);
        tabsWindow_->makeKeyAndVisible();
        splitWindow_->makeKeyAndVisible();
    }
    void TearDown() override {
        settle();
        OpenerScreens::resetAll();
        StorageServiceLogic::setSlideListReader({});
        StorageServiceLogic::takeRecordedSyncQuestions();
        StorageServiceLogic::takeRecordedQuestions();
        ui::DocumentInteractionController::removeAllHandlerApplications();
        ui::DocumentInteractionController::clearSentDocuments();
        host_->kept.reset();
        host_->anchor.reset();
        host_->split.reset();
        host_->tabs.reset();
        splitWindow_.reset();
        tabsWindow_.reset();
        host_.reset();
        if (manager_) manager_->setOfflineThread(nullptr);
        DataLayerTest::TearDown();
        OfflineEngineHooks::install({});
    }

    // Serves the main queue (the openers present in a block run later) until transitions end; a
    // page picture's opening first until its completion ran (it waits for a worker).
    static void settle() {
        ASSERT_TRUE(testsupport::serveUntil([] { return StorageServiceLogic::pageImageOpeningsUnderWay() == 0; }))
            << "a page picture's opening did not complete";
        for (int i = 0; i < 5; ++i) ns::RunLoop::main().runOnce(0.01);
        ASSERT_TRUE(ui::ScreenInspector::settle());
    }

    emu::UserRef ann() const { return {"ACME", "ann"}; }
    emu::FolderTree& tree() { return server_->tree(); }

    // A file record of the signed-in user's tree as a listing would give it.
    static std::shared_ptr<fileInformation> record(const std::string& uk, const std::string& name) {
        auto info = std::make_shared<fileInformation>();
        info->setUk(uk);
        info->setDisplayName(name);
        info->setFileType(fileInformation::kFileTypeFile);
        info->setOwner(std::string("ann"));
        info->setOwnername(std::string("Ann"));
        info->setTimestamp(std::string("1700000000000"));
        info->setCanEdit(1);
        for (const std::string root : {"/FILE/", "/SHAREFILE/"}) {
            if (uk.rfind(root, 0) == 0) info->setFullPath(uk.substr(root.size()));
        }
        StorageServiceLogic::setFileType(info);
        return info;
    }

    // The GET requests the emulator received (path with query).
    std::vector<std::string> gets() {
        std::vector<std::string> out;
        for (const auto& request : server_->server().requests()) {
            if (request.method == "GET") out.push_back(request.target.empty() ? request.path : request.target);
        }
        return out;
    }

    // Renders the view to a PNG under UI_SNAPSHOT_DIR when that is set.
    static void snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
    }

    std::shared_ptr<offlinedoubles::RecordingOfflineLog> log_;
    std::shared_ptr<offlinedoubles::RecordingOfflineEngine> engine_;
    std::shared_ptr<OpenerHostDelegate> host_;
    std::shared_ptr<ui::Window> splitWindow_;
    std::shared_ptr<ui::Window> tabsWindow_;
};

}  // namespace datatest
