#pragma once
// The phone book screen against the emulator: users ann (signed in) and bob of ACME (the
// signed-in fixture of the data tests), the shared folder Sales, the groupware records, a key
// window holding the screen, and the interface language of the test.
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
#include "tests/data/SignedInScreenTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tools/emulator/GroupwareRecords.h"

namespace phonetest {

using testsupport::ScopedLanguage;

// A child element of record markup.
inline std::string child(const char* name, const std::string& value, const char* type = "string") {
    return std::string("<") + name + " type=\"" + type + "\">" + value + "</" + name + ">";
}

class PhoneBookScreenTest : public datatest::SignedInScreenTest {
protected:
    std::vector<std::pair<std::string, std::string>> users() const override {
        return {{"ann", "pw-1"}, {"bob", "pw-2"}};
    }
    void SetUp() override {
        SignedInScreenTest::SetUp();
        records_ = std::make_unique<emu::GroupwareRecords>(server_->server(), server_->service(), server_->tree());
        sales_ = server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Sales").id;
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        screen.reset();
        records_.reset();
        SignedInScreenTest::TearDown();
    }

    // The screen as the window's root, built and shown.
    void show() {
        screen = std::make_shared<PhoneBookViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        settle();
    }
    // Enters the tab and waits for the background refreshes.
    void enter() {
        screen->doManualWillAppear();
        ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
        settle();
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
    std::vector<std::string> contactNames() const {
        std::vector<std::string> out;
        for (const auto& c : screen->dataArray()) out.push_back(c->name_sei().value_or(""));
        return out;
    }

    std::shared_ptr<Delegate>& phone_ = signedIn_;
    std::unique_ptr<emu::GroupwareRecords> records_;
    std::string sales_;
    std::shared_ptr<PhoneBookViewController> screen;
};

}  // namespace phonetest
