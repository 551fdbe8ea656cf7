#pragma once
// The net-print and web-link screens against the emulator: user ann of ACME signed in, the media
// module installed, a key window whose root stands for the main split view (the screens' host),
// and an application delegate that counts the activity overlay and its texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/browser/FileOperationScreens.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/media/MediaModule.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/DataLayerTestSupport.h"

namespace mediatest {

inline std::string L(const char* key) { return ns::localizedString(key); }

class SharingScreenTest : public datatest::DataLayerTest {
protected:
    class Delegate : public AppDelegateShared {
    public:
        void showActivitor() override { ++shown; }
        void showActivitor2(const std::string& text) override {
            ++shown;
            overlayTexts.push_back(text);
        }
        void hideActivitor() override { ++hidden; }
        std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return host; }
        std::atomic<int> shown{0};
        std::atomic<int> hidden{0};
        std::vector<std::string> overlayTexts;
        std::shared_ptr<ui::ViewController> host;
    };

    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        media_ = std::make_shared<Delegate>();
        media_->setConfig(config_);
        media_->setSettings(settings_);
        delegate_ = media_;
        commonAppDelegate::setObject(delegate_);
        server_ = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{});
        makeManager();
        setAccount();
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        server_->server().clearRequests();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        FileOperationScreens::resetAll();
        MediaModule::install();
        window = std::make_shared<ui::Window>();
        delegate_->setWindow(window);
        host = std::make_shared<ui::ViewController>();
        media_->host = host;
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        settle();
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        FileOperationScreens::resetAll();
        FrameHooks::setNetPrintListHook({});
        if (media_) media_->host.reset();
        host.reset();
        window.reset();
        ui::ApplicationDriver::reset();
        media_.reset();
        datatest::DataLayerTest::TearDown();
    }

    static void settle() { ASSERT_TRUE(ui::ScreenInspector::settle()); }
    // Turns the main run loop until the condition holds (at most ten seconds).
    static bool waitUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            ui::TestInput::wait(0.02);
        }
        return true;
    }
    static void snapshot(const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            auto shown = ui::ScreenInspector::mainWindow();
            if (shown) EXPECT_TRUE(ui::renderToPng(*shown, (std::filesystem::path(keep) / name).string()));
        }
    }
    // Presents a file-menu screen the way the browser does (a form sheet from the host).
    std::shared_ptr<ui::ViewController> presentFileScreen(FileOperationScreenKind kind, const std::string& uk,
                                                          const std::optional<std::string>& name = std::nullopt) {
        auto screen = FileOperationScreens::make(kind, {uk, name});
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        StorageServiceLogic::presentViewControllerMust(host, screen, false, {});
        settle();
        return screen;
    }
    // The titles and messages of the alerts shown since the last call; closes them.
    static std::vector<std::pair<std::string, std::string>> takeAlerts() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& alert : ui::ScreenInspector::presentedAlerts())
            out.emplace_back(alert.info.title, alert.info.message);
        for (int i = 0; i < 10 && ui::ScreenInspector::currentAlert(); ++i) {
            const auto titles = ui::ScreenInspector::currentAlert()->buttonTitles();
            if (titles.empty() || !ui::ScreenInspector::tapButton(titles.back())) break;
        }
        ui::ScreenInspector::clearAlertLog();
        settle();
        return out;
    }
    // The requests since the last clear, "METHOD path" each.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> out;
        for (const auto& r : server_->server().requests()) out.push_back(r.method + " " + r.path);
        return out;
    }
    std::vector<emu::Request> requestsTo(const std::string& method, const std::string& path) const {
        std::vector<emu::Request> out;
        for (const auto& r : server_->server().requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
    bool overlayDone() const { return media_->shown.load() == media_->hidden.load(); }
    emu::FolderTree& tree() { return server_->tree(); }
    static emu::UserRef ann() { return {"ACME", "ann"}; }

    std::shared_ptr<Delegate> media_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> host;
};

}  // namespace mediatest
