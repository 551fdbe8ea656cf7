#pragma once
// Shared pieces of the calendar tests: a time zone and a locale set for one test; the data
// layer's objects with a key window on a manual clock (for the screens); the emulator with
// several users of one company, its groupware records over the folder tree, and the data manager
// signed in as one of them (for the week data and the server's rules).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "platform/foundation/Clock.h"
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

namespace caltest {

// TZ set for the scope (the C library and the date layer both follow it).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone) {
        if (const char* saved = std::getenv("TZ")) saved_ = saved;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// The region ("AppleLocale") for the scope.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& identifier) {
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(identifier), "AppleLocale");
    }
    ~ScopedLocale() { ns::UserDefaults::standardUserDefaults()->removeObjectForKey("AppleLocale"); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};

using testsupport::ScopedLanguage;

// Local midnight of a date in the zone in effect.
inline ns::Date localMidnight(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return ns::Date(static_cast<double>(std::mktime(&tm)));
}

// The data layer with a key window: the screens' tests.
class CalendarScreenTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        makeManager();
        root = std::make_shared<VHViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        delegate_->setWindow(window);
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        window.reset();
        root.reset();
        ui::ApplicationDriver::reset();
        datatest::DataLayerTest::TearDown();
    }
    static void settle() {
        ASSERT_TRUE(ui::ScreenInspector::settle());
        ui::TestInput::wait(1.0);
        ASSERT_TRUE(ui::ScreenInspector::settle());
    }
    // Renders the view to a PNG (a copy kept under UI_SNAPSHOT_DIR) and answers the picture.
    static ui::ImagePtr snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
        return ui::renderViewToImage(view);
    }

    std::shared_ptr<ns::ManualClock> manualClock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock clock_{manualClock_};
    std::shared_ptr<VHViewController> root;
    std::shared_ptr<ui::Window> window;
};

// The emulator with users ann, bob and cal of ACME, shared folders Sales (ann, bob) and
// Engineering (no access list: everyone), the groupware records over its tree, and the data
// manager signed in as ann.
class GroupwareServerTest : public datatest::DataLayerTest {
protected:
    // Counts the activity overlay's shows (with and without its cancel button) and hides.
    class OverlayCountingDelegate : public AppDelegateShared {
    public:
        void showActivitor() override { ++shown; }
        void showActivitorWithCancelButton() override { ++shownWithCancel; }
        void showActivitor2(const std::string& text) override {
            ++shownWithText;
            lastText = text;
        }
        void hideActivitor() override { ++hidden; }
        std::shared_ptr<ui::View> rootview() const override { return root; }
        // The main window controller's view, where the week list's panel goes.
        std::shared_ptr<ui::View> root;
        int shownWithText = 0;
        std::string lastText;
        int shown = 0;
        int shownWithCancel = 0;
        int hidden = 0;
    };

    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        overlay_ = std::make_shared<OverlayCountingDelegate>();
        overlay_->setConfig(config_);
        overlay_->setSettings(settings_);
        delegate_ = overlay_;
        commonAppDelegate::setObject(delegate_);
        server_ = std::make_unique<resttest::TreeServer>(
            home_.path(), emu::Options{},
            std::vector<std::pair<std::string, std::string>>{{"ann", "pw-1"}, {"bob", "pw-2"}, {"cal", "pw-3"}});
        records_ = std::make_unique<emu::GroupwareRecords>(server_->server(), server_->service(), server_->tree());
        sales_ = server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Sales").id;
        engineering_ = server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Engineering").id;
        server_->tree().setAcl("ACME", "/Sales", {{"ann", "Ann", "1"}, {"bob", "Bob", "1"}});
        makeManager();
        setAccount();
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        server_->server().clearRequests();
    }
    void TearDown() override {
        // The week data outlives the test: it lets go of a week list a test opened.
        NewCalendarDataManager::share().ncHandler.reset();
        records_.reset();
        overlay_.reset();
        datatest::DataLayerTest::TearDown();
    }

    std::string authorizationOf(const std::string& user) const {
        return server_->service().account("ACME", user)->ids.authorization();
    }
    std::vector<emu::Request> requestsTo(const std::string& prefix) const {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests()) {
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        }
        return out;
    }

    std::shared_ptr<OverlayCountingDelegate> overlay_;
    std::unique_ptr<emu::GroupwareRecords> records_;
    std::string sales_;
    std::string engineering_;
};

// GroupwareServerTest with a key window whose root screen the test chooses (the screens that
// talk to the emulator). The system clock runs: the requests wait for real answers.
class GroupwareScreenTest : public GroupwareServerTest {
protected:
    void SetUp() override {
        GroupwareServerTest::SetUp();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        window = std::make_shared<ui::Window>();
        delegate_->setWindow(window);
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        window.reset();
        ui::ApplicationDriver::reset();
        GroupwareServerTest::TearDown();
    }
    void show(const std::shared_ptr<ui::ViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        settle();
    }
    static void settle() { ASSERT_TRUE(ui::ScreenInspector::settle()); }
    static void snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
    }

    std::shared_ptr<ui::Window> window;
};

// The children of an event as the client's writer sends them.
struct EventFields {
    int startYear = 2024, startMonth = 5, startDay = 13;
    int endYear = 2024, endMonth = 5, endDay = 13;
    int beginHour = 9, beginMin = 0, endHour = 10, endMin = 0;
    bool allDay = false;
    std::string title = "event";
    int shareRange = 0;
    std::vector<std::string> targets;
    int editPermission = 0;
    std::string actTime;  // kept by the seed hooks when set
};

inline std::string eventChildren(const EventFields& f) {
    auto integer = [](const char* name, long v) {
        return std::string("<") + name + " type=\"integer\">" + std::to_string(v) + "</" + name + ">";
    };
    auto text = [](const std::string& name, const std::string& v) {
        return "<" + name + " type=\"string\">" + v + "</" + name + ">";
    };
    std::string out = integer("shareRange", f.shareRange);
    for (std::size_t i = 0; i < 3; ++i)
        out += text("shareTarget" + std::to_string(i + 1), i < f.targets.size() ? f.targets[i] : "");
    out += integer("editpermission", f.editPermission);
    out += integer("startyear", f.startYear) + integer("startmonth", f.startMonth) + integer("startday", f.startDay) +
           integer("endyear", f.endYear) + integer("endmonth", f.endMonth) + integer("endday", f.endDay) +
           integer("beginHour", f.beginHour) + integer("beginMin", f.beginMin) + integer("endHour", f.endHour) +
           integer("endMin", f.endMin) + integer("isAllday", f.allDay ? 1 : 0) + text("eventDetail", f.title);
    if (!f.actTime.empty()) out += text("acttime", f.actTime);
    return out;
}

inline emu::EventSeed eventSeed(const std::string& author, const EventFields& f) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d/%02d/%02d", f.startYear, f.startMonth, f.startDay);
    return emu::EventSeed{author, day, !f.allDay && f.beginHour >= 12 ? "PM" : "AM", eventChildren(f)};
}

}  // namespace caltest
