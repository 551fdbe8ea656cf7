// The device permissions: decided settings answer at once, "ask" presents the prompt over the
// window, the answer comes off the main thread and holds for the rest of the run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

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

}  // namespace
