#pragma once
// The phone book screen against the emulator: users ann (signed in) and bob of ACME, the shared
// folder Sales, the groupware records, a key window holding the screen, the interface language
// of the test, and an application delegate that counts the activity overlay and records a
// forced sign-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tools/emulator/GroupwareRecords.h"

namespace phonetest {

using testsupport::ScopedLanguage;

// A child element of record markup.
inline std::string child(const char* name, const std::string& value, const char* type = "string") {
    return std::string("<") + name + " type=\"" + type + "\">" + value + "</" + name + ">";
}

class PhoneBookScreenTest : public datatest::DataLayerTest {
protected:
    class Delegate : public AppDelegateShared {
    public:
        void showActivitor() override { ++shown; }
        void showActivitor2(const std::string& text) override {
            ++shown;
            overlayTexts.push_back(text);
        }
        void hideActivitor() override { ++hidden; }
        void forceLogout() override { ++logouts; }
        std::atomic<int> shown{0};
        std::atomic<int> hidden{0};
        int logouts = 0;
        std::vector<std::string> overlayTexts;
    };

    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        phone_ = std::make_shared<Delegate>();
        phone_->setConfig(config_);
        phone_->setSettings(settings_);
        delegate_ = phone_;
        commonAppDelegate::setObject(delegate_);
        server_ = std::make_unique<resttest::TreeServer>(
            home_.path(), emu::Options{},
            std::vector<std::pair<std::string, std::string>>{{"ann", "pw-1"}, {"bob", "pw-2"}});
        records_ = std::make_unique<emu::GroupwareRecords>(server_->server(), server_->service(), server_->tree());
        sales_ = server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Sales").id;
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
        screen.reset();
        window.reset();
        ui::ApplicationDriver::reset();
        records_.reset();
        phone_.reset();
        datatest::DataLayerTest::TearDown();
    }

    // The screen as the window's root, built and shown.
    void show() {
        screen = std::make_shared<PhoneBookViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        settle();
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
    // Every show of the overlay has been ended (the background work is done).
    bool overlayDone() const { return phone_->shown.load() == phone_->hidden.load(); }
    // Enters the tab and waits for the background refreshes.
    void enter() {
        screen->doManualWillAppear();
        ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
        settle();
    }
    static void snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
    }

    // A contact of ann's with these children after the names.
    std::string addContact(const std::string& sei, const std::string& kana, const std::string& more = "",
                           const std::string& author = "ann", int range = 0) {
        auto text = [](const char* name, const std::string& v) {
            return std::string("<") + name + " type=\"string\">" + v + "</" + name + ">";
        };
        return records_->addContact("ACME", emu::RecordSeed{author, text("name_sei", sei) + text("name_kana", kana) +
                                                                         "<shareRange type=\"integer\">" +
                                                                         std::to_string(range) + "</shareRange>" +
                                                                         more});
    }
    std::string addGroup(const std::string& name) {
        return records_->addGroup("ACME", emu::RecordSeed{"ann", "<groupName type=\"string\">" + name +
                                                                     "</groupName><shareRange type=\"integer\">0</shareRange>"});
    }
    // The paths of the requests since the last clear, in order, with their methods for writes.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> out;
        for (const auto& r : server_->server().requests()) out.push_back(r.method + " " + r.path);
        return out;
    }
    std::vector<std::string> contactNames() const {
        std::vector<std::string> out;
        for (const auto& c : screen->dataArray()) out.push_back(c->name_sei().value_or(""));
        return out;
    }

    std::shared_ptr<Delegate> phone_;
    std::unique_ptr<emu::GroupwareRecords> records_;
    std::string sales_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PhoneBookViewController> screen;
};

}  // namespace phonetest
