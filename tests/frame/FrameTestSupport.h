#pragma once
// Shared pieces of the frame tests: a fresh application on a manual clock with a key window
// whose root is a VHViewController, installed as the application delegate's main window; and
// a helper that renders a view to PNG (a copy kept under UI_SNAPSHOT_DIR when set).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Classes/data/StorageServiceLogic.h"
#include "tests/support/SourcePaths.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"

namespace frametest {

// The frame installs the facade's question and overlay hooks at launch; each test starts and
// ends with the recording defaults.
inline void resetFacadeHooks() {
    StorageServiceLogic::setSyncQuestionHook({});
    StorageServiceLogic::setQuestionHook({});
    StorageServiceLogic::setActivityHooks({}, {});
    StorageServiceLogic::takeRecordedSyncQuestions();
    StorageServiceLogic::takeRecordedQuestions();
}

// The slots the modules fill at start (the right tabs' screen factories, the frame's hooks),
// empty while a test that fills them runs and again after it.
struct EmptyFrameSlots {
    EmptyFrameSlots() { clear(); }
    ~EmptyFrameSlots() { clear(); }
    EmptyFrameSlots(const EmptyFrameSlots&) = delete;
    EmptyFrameSlots& operator=(const EmptyFrameSlots&) = delete;
    static void clear() {
        for (std::int64_t kind = 0; kind < 8; ++kind) VarnholtHDSplitViewController::setRightTabScreenFactory(kind, {});
        FrameHooks::setPickerSignOutHook({});
        FrameHooks::setAlbumSignOutHook({});
        FrameHooks::setRecorderBackgroundHook({});
        FrameHooks::setNetPrintListHook({});
    }
};

// Copies the sample brand settings into the home folder and points the process at that copy.
inline void useSampleBrandSettings(const std::filesystem::path& home) {
    std::ifstream in(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = (home / "brand.json").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << json;
    setenv(BrandSettings::kEnvironmentVariable, path.c_str(), 1);
    ASSERT_TRUE(BrandSettings::reload()->loaded());
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::clearAlertLog();
        VHCommonUI::forgetAlertsAskedBeforeTheWindowForTesting();
        delegate = std::make_shared<AppDelegateShared>();
        commonAppDelegate::setObject(delegate);
        root = std::make_shared<VHViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        delegate->setWindow(window);
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        commonAppDelegate::setObject(nullptr);
        window.reset();
        root.reset();
        ui::ApplicationDriver::reset();
    }

    // Lets transitions and view animations run to their end on the manual clock.
    static void settle() {
        ASSERT_TRUE(ui::ScreenInspector::settle());
        ui::TestInput::wait(1.0);
        ASSERT_TRUE(ui::ScreenInspector::settle());
    }

    // Renders the view to a PNG (kept under UI_SNAPSHOT_DIR) and answers the picture.
    static ui::ImagePtr snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
        return ui::renderViewToImage(view);
    }

    ns::ScopedClock clock_{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<AppDelegateShared> delegate;
    std::shared_ptr<VHViewController> root;
    std::shared_ptr<ui::Window> window;
};

// True when the pixel is within `tolerance` of the 0-255 components.
inline bool near(const cg::Pixel& p, int r, int g, int b, int tolerance = 8) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

}  // namespace frametest
