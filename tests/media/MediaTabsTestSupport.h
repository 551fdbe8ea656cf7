#pragma once
// The memo, recorder and upload-queue tabs against the emulator as the demo user: the
// application delegate answers the window's root as the main split view (the host the tabs
// present their editors from), the tab factories of the media module are taken back at the end,
// and a tab's view is shown in the window as the split view shows its right tabs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/data/AppConfig.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/media/MediaModule.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tools/emulator/UploadDelay.h"

namespace mediatest {

// The browser tests' delegate, answering the host of the tabs' editors.
class TabHostDelegate : public browsertest::RecordingDelegate {
public:
    std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return host.lock(); }
    std::weak_ptr<ui::ViewController> host;
};

// Mixed into a fixture derived from the browser tests' one (Base), after its SetUp.
template <typename Base>
class TabHostTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        auto delegate = std::make_shared<TabHostDelegate>();
        delegate->host = this->root_;
        this->replaceDelegate(delegate);
        StorageServiceLogic::forceStopBatch();
        MediaModule::install();
    }
    void TearDown() override {
        emu::setUploadChunkDelay(0);
        for (auto kind : {AppConfig::kRightTabPhotos, AppConfig::kRightTabMemo, AppConfig::kRightTabRecorder,
                          AppConfig::kRightTabSending})
            VarnholtHDSplitViewController::setRightTabScreenFactory(kind, {});
        VarnholtHDSplitViewController::setFolderScreenFactory({});
        Base::TearDown();
    }

    // Shows the tab's view in the window (loading it), as the main window shows a right tab.
    template <typename Tab>
    std::shared_ptr<Tab> show(std::shared_ptr<Tab> tab) {
        this->root_->view()->addSubview(tab->view());
        settleScreen();
        return tab;
    }
    // Lets the screen's transitions end (a fixture on the test clock lets the clock run meanwhile).
    virtual void settleScreen() { ui::ScreenInspector::settle(); }
    static void keepPng(const std::string& name) {
        const char* keep = std::getenv("UI_SNAPSHOT_DIR");
        auto window = ui::ScreenInspector::mainWindow();
        if (!keep || !window) return;
        EXPECT_TRUE(ui::renderToPng(*window, (std::filesystem::path(keep) / name).string()));
    }
};

}  // namespace mediatest
