#pragma once
// The net-print and web-link screens against the emulator: user ann of ACME signed in (the
// signed-in fixture of the data tests), the media module installed, and a key window whose root
// stands for the main split view (the screens' host).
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
#include "tests/data/SignedInScreenTestSupport.h"

namespace mediatest {

inline std::string L(const char* key) { return ns::localizedString(key); }

class SharingScreenTest : public datatest::SignedInScreenTest {
protected:
    void SetUp() override {
        SignedInScreenTest::SetUp();
        FileOperationScreens::resetAll();
        MediaModule::install();
        host = std::make_shared<ui::ViewController>();
        media_->host = host;
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        settle();
    }
    void TearDown() override {
        settle();
        FileOperationScreens::resetAll();
        FrameHooks::setNetPrintListHook({});
        host.reset();
        SignedInScreenTest::TearDown();
    }

    using SignedInScreenTest::snapshot;
    static void snapshot(const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            auto shown = ui::ScreenInspector::mainWindow();
            if (shown) {
                EXPECT_TRUE(ui::renderToPng(*shown, (std::filesystem::path(keep) / name).string()));
            }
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
        // The storage facade's own alerts (recorded by the storage client's neighbour services).
        for (const auto& alert : NeighbourServices::recordedAlerts())
            out.emplace_back(alert.title.value_or(""), alert.message.value_or(""));
        NeighbourServices::clearRecordedAlerts();
        settle();
        return out;
    }
    std::shared_ptr<Delegate>& media_ = signedIn_;
    std::shared_ptr<ui::ViewController> host;
};

}  // namespace mediatest
