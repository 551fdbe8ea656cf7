#pragma once
// A module's screens against the emulator, signed in: the users of ACME the fixture names (ann
// first, and signed in), a window the application delegate knows, and an application delegate
// that counts the activity overlay and its texts, records forced sign-outs and answers `host` as
// the main split view that screens present from. The fixtures of the media sharing screens and of
// the phone book build on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tests/data/HeldWrite.h"

namespace datatest {

class SignedInScreenTest : public DataLayerTest {
protected:
    class Delegate : public AppDelegateShared {
    public:
        void showActivitor() override { ++shown; }
        void showActivitorWithCancelButton() override {
            ++shown;
            ++shownWithCancel;
        }
        void showActivitor2(const std::string& text) override {
            ++shown;
            overlayTexts.push_back(text);
        }
        void hideActivitor() override { ++hidden; }
        void forceLogout() override { ++logouts; }
        std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return host; }
        std::atomic<int> shown{0};
        std::atomic<int> shownWithCancel{0};  // of `shown`
        std::atomic<int> hidden{0};
        int logouts = 0;
        std::vector<std::string> overlayTexts;
        std::shared_ptr<ui::ViewController> host;
    };

    // ACME's users on the emulator (id, password), ann first: she signs in.
    virtual std::vector<std::pair<std::string, std::string>> users() const { return {{"ann", "pw-1"}}; }

    void SetUp() override {
        DataLayerTest::SetUp();
        signedIn_ = std::make_shared<Delegate>();
        signedIn_->setConfig(config_);
        signedIn_->setSettings(settings_);
        delegate_ = signedIn_;
        commonAppDelegate::setObject(delegate_);
        server_ = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{}, users());
        makeManager();
        setAccount();
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        server_->server().clearRequests();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        window = std::make_shared<ui::Window>();
        delegate_->setWindow(window);
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        if (signedIn_) signedIn_->host.reset();
        window.reset();
        ui::ApplicationDriver::reset();
        signedIn_.reset();
        DataLayerTest::TearDown();
    }

    static void settle() { ASSERT_TRUE(ui::ScreenInspector::settle()); }
    // Turns the main run loop until the condition holds (at most a minute: the background work
    // takes its time on a busy machine).
    static bool waitUntil(const std::function<bool()>& condition) { return heldWriteWaitUntil(condition); }
    // Every show of the overlay has been ended (the background work is done).
    bool overlayDone() const { return signedIn_->shown.load() == signedIn_->hidden.load(); }
    static void snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
    }
    // The requests since the last clear, "METHOD path" each, in order.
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
    emu::FolderTree& tree() { return server_->tree(); }
    static emu::UserRef ann() { return {"ACME", "ann"}; }

    // A write held at the emulator's gate and cancelled (tests/data/HeldWrite.h).
    HeldWrite cancelHeldWrite(const std::string& method, const std::string& prefix, const std::function<void()>& start,
                              int lateStatus = 0) {
        return datatest::cancelHeldWrite(server_->server(), method, prefix, start, nullptr, lateStatus);
    }
    std::vector<std::string> requestsSince(const HeldWrite& held) const {
        return datatest::requestsSince(server_->server(), held);
    }
    bool answerLate(const HeldWrite& held) { return datatest::answerLate(server_->server(), held); }
    static std::vector<std::string> alertsSince(const HeldWrite& held) { return datatest::alertsSince(held); }
    static std::string writeMadeLine() { return datatest::writeMadeLine(); }
    static std::string writeNotMadeLine() { return datatest::writeNotMadeLine(); }

    std::shared_ptr<Delegate> signedIn_;
    std::shared_ptr<ui::Window> window;
};

}  // namespace datatest
