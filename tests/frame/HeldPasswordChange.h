#pragma once
// A password dialog's change sent to a server that takes it and holds it unanswered (the request
// time an hour: only the person's Cancel ends the wait), the activity overlay's Cancel pressed once
// the change is at the server: the password-change tests of the sign-in form, the main window and
// the settings.
#include <gtest/gtest.h>

#include "platform/uikit/controllers/ScreenInspector.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/OverlayWait.h"
#include "Classes/frame/TessaraAlertView.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tools/emulator/StorageService.h"

namespace frametest {

// `send` taps the dialog's change button. Checks that the wait offered its Cancel with the dialog
// out of its way, and, once `settle` has run, that the Cancel took the overlay down and that
// nothing was said yet (what became of the change is said once the server's late answer tells:
// with a lateStatus the server refuses it then). The caller asserts held.cancels == 1 before going
// on.
inline datatest::HeldWrite cancelHeldPasswordChange(emu::Server& server, const std::shared_ptr<TessaraAlertView>& dialog,
                                                    const std::function<void()>& send,
                                                    const std::function<void()>& settle, int lateStatus = 0) {
    datatest::ScopedRequestTime longWait(3600);
    EXPECT_TRUE(longWait.set());
    ui::ScreenInspector::clearAlertLog();
    bool dialogShownAtCancel = true;
    const auto held = datatest::cancelHeldWrite(
        server, "PUT", std::string(emu::StorageService::kLoginPrefix) + "changepassword/", send,
        [&] { dialogShownAtCancel = dialog->superview() && !dialog->isHidden(); }, lateStatus);
    if (held.cancels != 1) return held;
    EXPECT_EQ(held.liveAtCancel, 1u) << "the change offers no Cancel";
    EXPECT_FALSE(dialogShownAtCancel) << "the dialog covers the overlay's Cancel";
    settle();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    return held;
}

// Lets the server answer the held change late and waits for what the client says of it.
inline bool answerHeldPasswordChangeLate(emu::Server& server, const datatest::HeldWrite& held) {
    return datatest::answerLate(server, held) &&
           datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); });
}

}  // namespace frametest
