// The device permissions: decided settings answer at once, "ask" presents the prompt over the
// window, the answer comes off the main thread and holds for the rest of the run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using ui::AuthorizationStatus;
using ui::DevicePermissions;
using ui::DeviceResource;
using ui::PermissionSetting;

// What the request handlers were given, and whether they ran on the main thread.
struct Answers {
    std::mutex mutex;
    std::vector<AuthorizationStatus> statuses;
    bool onMain = false;
    auto handler() {
        return [this](AuthorizationStatus s) {
            std::lock_guard lock(mutex);
            statuses.push_back(s);
            onMain = onMain || ns::RunLoop::isMainThread();
        };
    }
    std::vector<AuthorizationStatus> taken() {
        ns::dispatch::drainGlobalQueues();
        std::lock_guard lock(mutex);
        return statuses;
    }
};

class DevicePermissionsTest : public testsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        DevicePermissions::reset();
        show(make("root"));
    }
    void TearDown() override {
        DevicePermissions::reset();
        ControllerTest::TearDown();
    }
    // Lets the queued prompt come up.
    void turnMainLoop() {
        ns::RunLoop::main().runOnce(0);
        finishAnimations();
    }
    void writeSnapshot(const char* name) {
        const char* dir = std::getenv("UI_SNAPSHOT_DIR");
        if (!dir) return;
        auto png = window->snapshotImage()->pngData();
        ASSERT_TRUE(png);
        FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png->data(), 1, png->size(), f);
        std::fclose(f);
    }
};

TEST_F(DevicePermissionsTest, DecidedSettingsAnswerAtOnceWithoutAPrompt) {
    struct Case {
        PermissionSetting setting;
        AuthorizationStatus status;
    } cases[] = {
        {PermissionSetting::Allow, AuthorizationStatus::Authorized},
        {PermissionSetting::Deny, AuthorizationStatus::Denied},
        {PermissionSetting::Restricted, AuthorizationStatus::Restricted},
    };
    for (const auto& c : cases) {
        DevicePermissions::setSetting(DeviceResource::Microphone, c.setting);
        EXPECT_EQ(ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Audio), c.status);
        Answers answers;
        DevicePermissions::request(DeviceResource::Microphone, answers.handler());
        EXPECT_EQ(answers.taken(), std::vector<AuthorizationStatus>{c.status});
        EXPECT_FALSE(answers.onMain);
    }
    turnMainLoop();
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
    EXPECT_EQ(DevicePermissions::status(DeviceResource::Camera), AuthorizationStatus::NotDetermined)
        << "one resource's setting leaves the others alone";
}

TEST_F(DevicePermissionsTest, ThePromptAsksOnceAndItsAnswerHoldsForTheRun) {
    Answers answers;
    ui::PhotoLibraryAuthorization::requestAuthorization(answers.handler());
    ui::PhotoLibraryAuthorization::requestAuthorization(answers.handler());
    turnMainLoop();
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(alert->title, ns::localizedString("permission_prompt_title_photos"));
    EXPECT_EQ(alert->message, ns::localizedString("permission_prompt_message_photos"));
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{ns::localizedString("permission_dont_allow"),
                                                                 ns::localizedString("permission_allow")}));
    EXPECT_TRUE(answers.taken().empty()) << "no answer before the user's";
    writeSnapshot("permission-prompt.png");

    auto visible = ui::ScreenInspector::visibleAlert();
    ui::TestInput::tap(visible->buttonForAction(*visible->visibleActions()[1]));
    finishAnimations();
    EXPECT_EQ(answers.taken(), (std::vector<AuthorizationStatus>{AuthorizationStatus::Authorized,
                                                                 AuthorizationStatus::Authorized}));
    EXPECT_FALSE(answers.onMain);
    EXPECT_EQ(ui::PhotoLibraryAuthorization::authorizationStatus(), AuthorizationStatus::Authorized);
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().size(), 1u);

    // Asked again: the kept answer, no second prompt.
    Answers again;
    ui::PhotoLibraryAuthorization::requestAuthorization(again.handler());
    turnMainLoop();
    EXPECT_EQ(again.taken(), std::vector<AuthorizationStatus>{AuthorizationStatus::Authorized});
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().size(), 1u);
}

TEST_F(DevicePermissionsTest, DontAllowRefusesTheCameraAndIsKept) {
    std::atomic<int> granted{-1};
    std::atomic<bool> onMain{false};
    ui::CaptureDeviceAuthorization::requestAccessForMediaType(ui::CaptureMediaType::Video, [&](bool yes) {
        granted = yes ? 1 : 0;
        onMain = ns::RunLoop::isMainThread();
    });
    turnMainLoop();
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("permission_prompt_title_camera"));
    auto visible = ui::ScreenInspector::visibleAlert();
    ui::TestInput::tap(visible->buttonForAction(*visible->cancelAction()));
    finishAnimations();
    ns::dispatch::drainGlobalQueues();
    EXPECT_EQ(granted.load(), 0);
    EXPECT_FALSE(onMain.load());
    EXPECT_EQ(ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Video),
              AuthorizationStatus::Denied);
}

// Answers given in the prompt are remembered in the home's file: the next run of the same home
// (reset, then the file named again) asks no more; a resource decided by its setting is neither
// written nor overridden; a damaged file remembers nothing.
TEST_F(DevicePermissionsTest, PromptAnswersAreRememberedForTheNextRunOfTheSameHome) {
    testsupport::TempDir home;
    const std::string file = (home.path() / "device-permissions").string();
    DevicePermissions::rememberAnswersIn(file);
    DevicePermissions::setSetting(DeviceResource::Camera, PermissionSetting::Allow);
    auto answerPrompt = [&](DeviceResource resource, bool allow) {
        Answers answers;
        DevicePermissions::request(resource, answers.handler());
        turnMainLoop();
        auto visible = ui::ScreenInspector::visibleAlert();
        ASSERT_TRUE(visible);
        ui::TestInput::tap(visible->buttonForAction(allow ? *visible->visibleActions()[1] : *visible->cancelAction()));
        finishAnimations();
        answers.taken();
    };
    answerPrompt(DeviceResource::Microphone, true);
    answerPrompt(DeviceResource::PhotoLibrary, false);
    const auto written = ns::FileManager::readFile(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(std::string(written->begin(), written->end()), "microphone=allow\nphotos=deny\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The next launch of the same home.
    DevicePermissions::reset();
    DevicePermissions::setSetting(DeviceResource::Location, PermissionSetting::Deny);
    DevicePermissions::rememberAnswersIn(file);
    EXPECT_EQ(DevicePermissions::status(DeviceResource::Microphone), AuthorizationStatus::Authorized);
    EXPECT_EQ(DevicePermissions::status(DeviceResource::PhotoLibrary), AuthorizationStatus::Denied);
    EXPECT_EQ(DevicePermissions::status(DeviceResource::Camera), AuthorizationStatus::NotDetermined);
    const std::size_t prompts = ui::ScreenInspector::presentedAlerts().size();
    Answers again;
    DevicePermissions::request(DeviceResource::Microphone, again.handler());
    turnMainLoop();
    EXPECT_EQ(again.taken(), std::vector<AuthorizationStatus>{AuthorizationStatus::Authorized});
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().size(), prompts) << "no prompt for a remembered answer";

    // A run whose setting decides keeps its own answer for the resource.
    DevicePermissions::reset();
    DevicePermissions::setSetting(DeviceResource::Microphone, PermissionSetting::Deny);
    DevicePermissions::rememberAnswersIn(file);
    EXPECT_EQ(DevicePermissions::status(DeviceResource::Microphone), AuthorizationStatus::Denied);

    // Lines that are no answer are passed over.
    ASSERT_TRUE(ns::FileManager::writeFile(file, std::string("microphone=maybe\ngarbage=allow\nphotos"), true));
    DevicePermissions::reset();
    DevicePermissions::rememberAnswersIn(file);
    EXPECT_EQ(DevicePermissions::status(DeviceResource::Microphone), AuthorizationStatus::NotDetermined);
    EXPECT_EQ(DevicePermissions::status(DeviceResource::PhotoLibrary), AuthorizationStatus::NotDetermined);
}

}  // namespace
