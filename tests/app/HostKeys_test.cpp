// The desktop's keyboard, clipboard and window state as the application meets them: Tab and
// Shift+Tab through the fields, caret keys and Delete, Escape on an alert and on a sheet, the
// clipboard both ways through a fake desktop clipboard, minimise and restore reaching the
// application's delegate, and a hardware keyboard that covers nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ClipboardBridge.h"
#include "app/HostInput.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDelegate.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/app/HostTestSupport.h"

namespace {

using host::HostEvent;
using host::HostKey;
using Kind = host::HostEvent::Kind;

// Sends key, text and window events through an input router and checks what the application makes
// of them: which field has the focus, what a text holds, which alert answer was given, what the
// delegate was told. The fixture puts three text fields on the root view, and most tests act
// through its press() and read the outcome from the first responder or from a local record. The
// clipboard test also installs this fake, whose held text stands for the desktop's clipboard.
class FakeDesktopClipboard : public host::DesktopClipboard {
public:
    std::optional<std::string> text() override { return held; }
    void setText(const std::string& text) override {
        held = text;
        ++writes;
    }
    // Empty until something is copied. A test assigns it directly to play another program's copy,
    // which bypasses setText.
    std::optional<std::string> held;
    int writes = 0;
};

class HostKeysTest : public testsupport::HostTest {
protected:
    // The base set-up comes first because the loop adds to the root view. The fields lie at y 100,
    // 160 and 220, so their order on screen is also the order in which they were added.
    void SetUp() override {
        HostTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto f = std::make_shared<ui::TextField>(cg::Rect{100, 100 + 60.0 * i, 300, 40});
            root->view()->addSubview(f);
            fields.push_back(f);
        }
    }
    // The bridge is installed through a static call and would outlive the test. Removing it here
    // also covers a test that stopped early at a failed ASSERT.
    void TearDown() override {
        host::ClipboardBridge::install(nullptr);
        HostTest::TearDown();
    }
    void press(HostKey key) { router.handle(HostEvent::pressed(key)); }
    std::shared_ptr<ui::Responder> focus() const { return ui::Responder::currentFirstResponder(); }

    // Declared before the router, which is built from it: members are initialised in the order of
    // their declaration.
    host::Viewport viewport{1024, 768};
    host::InputRouter router{viewport};
    std::vector<std::shared_ptr<ui::TextField>> fields;
};

TEST_F(HostKeysTest, TabAndShiftTabWalkTheFieldsOfTheScreenOnTop) {
    fields[1]->setEnabled(false);
    // Nothing has the focus yet, so Tab starts at the first field.
    press(HostKey::Tab);
    EXPECT_EQ(focus(), fields[0]);
    press(HostKey::Tab);
    EXPECT_EQ(focus(), fields[2]) << "a disabled field is passed over";
    press(HostKey::Tab);
    EXPECT_EQ(focus(), fields[0]) << "wraps around";
    // From the first field, going back wraps round to the last one.
    press(HostKey::BackTab);
    EXPECT_EQ(focus(), fields[2]);

    // A sheet on top: Tab stays inside it.
    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto inSheet = std::make_shared<ui::TextField>(cg::Rect{20, 20, 200, 40});
    auto inSheet2 = std::make_shared<ui::TextField>(cg::Rect{20, 80, 200, 40});
    sheet->view()->addSubview(inSheet);
    sheet->view()->addSubview(inSheet2);
    root->presentViewController(sheet, false);
    // The focus was last on a field underneath the sheet. Tab has to start at the sheet's first
    // field and not carry on from the one below.
    press(HostKey::Tab);
    EXPECT_EQ(focus(), inSheet);
    press(HostKey::Tab);
    EXPECT_EQ(focus(), inSheet2);
    press(HostKey::Tab);
    EXPECT_EQ(focus(), inSheet);
}

TEST_F(HostKeysTest, CaretKeysAndDeleteEditTheFocusedText) {
    ASSERT_TRUE(ui::TestInput::typeInto(fields[0], "abcé"));
    // Home puts the caret at 0 and Right at 1, between "a" and "b", so Delete removes the
    // character after the caret.
    press(HostKey::Home);
    press(HostKey::Right);
    press(HostKey::Delete);  // takes "b"
    EXPECT_EQ(fields[0]->text(), "acé");
    // The caret ends up just before "é". Delete must take both of its bytes, or half a character
    // would stay in the text.
    press(HostKey::End);
    press(HostKey::Left);
    press(HostKey::Delete);  // takes "é", a two-byte character
    EXPECT_EQ(fields[0]->text(), "ac");
    press(HostKey::Delete);  // at the end: nothing
    EXPECT_EQ(fields[0]->text(), "ac");
    // A one-line field has no line above, so Up goes to the start and the X lands before "ac".
    press(HostKey::Up);
    router.handle(HostEvent::typed("X"));
    EXPECT_EQ(fields[0]->text(), "Xac");

    // A text view moves by lines and keeps the column.
    auto view = std::make_shared<ui::TextView>(cg::Rect{500, 100, 300, 200});
    root->view()->addSubview(view);
    ASSERT_TRUE(ui::TestInput::typeInto(view, "one\ntwo\nthree"));
    // The caret starts after "three", at column 5. The lines above have three characters each, so
    // the column is cut to 3, and on the first line that is offset 3, just before the line break.
    press(HostKey::Up);
    press(HostKey::Up);
    EXPECT_EQ(view->selectedRange(), (ns::Range{3, 0})) << "column 5 of line 3 ends up at the end of line 1";
    press(HostKey::Down);
    // Home goes to the start of the caret's own line, offset 4, and not to the start of the text,
    // so ">" lands before "two".
    press(HostKey::Home);
    router.handle(HostEvent::typed(">"));
    EXPECT_EQ(view->text(), "one\n>two\nthree");
}

TEST_F(HostKeysTest, EscapeAnswersTheCancelButtonOfTheAlertOrSheetOnTop) {
    std::vector<std::string> answered;
    auto alert = ui::AlertController::alertControllerWithTitle("Delete?", "", ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle("Keep", ui::AlertActionStyle::Cancel,
                                                      [&](ui::AlertAction&) { answered.push_back("Keep"); }));
    alert->addAction(ui::AlertAction::actionWithTitle("Delete", ui::AlertActionStyle::Destructive,
                                                      [&](ui::AlertAction&) { answered.push_back("Delete"); }));
    root->presentViewController(alert, false);
    press(HostKey::Escape);
    ui::ScreenInspector::settle();
    // Comparing the whole list also shows that Keep was answered once and Delete not at all.
    EXPECT_EQ(answered, std::vector<std::string>{"Keep"});
    EXPECT_FALSE(root->presentedViewController());

    // A sheet's own cancel button.
    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto cancel = std::make_shared<ui::Button>(cg::Rect{10, 10, 80, 40});
    // Nothing set here marks this plain button as the cancel button except its title, which comes
    // from the localized text and not from a fixed English word.
    cancel->setTitle(ns::localizedString("alert_cancel"), ui::ControlStates::Normal);
    int cancelled = 0;
    cancel->addTarget(nullptr, [&](ui::Control&, ui::Event*) { ++cancelled; }, ui::ControlEvent::TouchUpInside);
    sheet->view()->addSubview(cancel);
    root->presentViewController(sheet, false);
    press(HostKey::Escape);
    EXPECT_EQ(cancelled, 1);

    // Nothing presented: Escape does nothing.
    sheet->dismissViewController(false);
    // The test still owns the sheet and its button after the dismissal, so a key that reached them
    // would raise the count to 2.
    press(HostKey::Escape);
    EXPECT_EQ(cancelled, 1);
}

// A sheet in a popover shows no cancel button: Escape closes it as a tap outside does, and never
// presses its last button; a popover that is no alert closes the same way.
TEST_F(HostKeysTest, EscapeClosesAPopoverWithoutPressingItsButtons) {
    std::vector<std::string> answered;
    // Neither of the answers added below has the Cancel style, so Escape has no button it could
    // rightly press.
    auto sheet = ui::AlertController::alertControllerWithTitle("Save", "", ui::AlertControllerStyle::ActionSheet);
    // The handlers take title by value because the loop variable is gone by the time a button
    // could be pressed; the literal it points to lives on.
    for (const char* title : {"Keep on the device", "Save under a name"})
        sheet->addAction(ui::AlertAction::actionWithTitle(title, ui::AlertActionStyle::Default,
                                                          [&answered, title](ui::AlertAction&) { answered.push_back(title); }));
    sheet->popoverPresentationController()->setSourceView(root->view());
    sheet->popoverPresentationController()->setSourceRect({500, 380, 2, 2});
    root->presentViewController(sheet, false);
    ui::ScreenInspector::settle();
    // Makes sure the popover is really up; otherwise the check after Escape would pass without
    // anything having been closed.
    ASSERT_EQ(root->presentedViewController(), sheet);
    press(HostKey::Escape);
    ui::ScreenInspector::settle();
    EXPECT_TRUE(answered.empty());
    EXPECT_FALSE(root->presentedViewController());

    // A plain view controller with no actions, so closing cannot depend on finding an alert's
    // answers.
    auto list = std::make_shared<ui::ViewController>();
    list->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    list->popoverPresentationController()->setSourceView(root->view());
    list->popoverPresentationController()->setSourceRect({100, 100, 2, 2});
    root->presentViewController(list, false);
    ui::ScreenInspector::settle();
    ASSERT_EQ(root->presentedViewController(), list);
    press(HostKey::Escape);
    ui::ScreenInspector::settle();
    EXPECT_FALSE(root->presentedViewController());
}

// Return in an alert's text field presses its one answer besides Cancel (a name dialog's OK).
TEST_F(HostKeysTest, ReturnInAnAlertsFieldPressesItsOk) {
    struct Case {
        const char* what;
        std::vector<const char*> buttons;  // besides Cancel
        // Makes the first of the buttons the preferred action; otherwise none is set.
        bool preferFirst;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"OK and Cancel", {"OK"}, false, {"OK"}},
        {"two answers, none preferred: Return presses neither", {"Save", "Discard"}, false, {}},
        {"two answers, the first preferred", {"Save", "Discard"}, true, {"Save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> answered;
        auto dialog = ui::AlertController::alertControllerWithTitle("New folder", "Name", ui::AlertControllerStyle::Alert);
        dialog->addTextField();
        for (const char* title : c.buttons)
            dialog->addAction(ui::AlertAction::actionWithTitle(
                title, ui::AlertActionStyle::Default, [&answered, title](ui::AlertAction&) { answered.push_back(title); }));
        dialog->addAction(ui::AlertAction::actionWithTitle("Cancel", ui::AlertActionStyle::Cancel,
                                                           [&answered](ui::AlertAction&) { answered.push_back("Cancel"); }));
        // Cancel is added after the loop, so the front action is the first entry of buttons.
        // Adding Cancel earlier would make it the preferred one here.
        if (c.preferFirst) dialog->setPreferredAction(dialog->actions().front());
        root->presentViewController(dialog, false);
        ui::ScreenInspector::settle();
        // Typing gives the alert's own field the focus, so that Return is pressed there.
        ASSERT_TRUE(ui::TestInput::typeInto(dialog->textFields().front(), "Plans"));
        press(HostKey::Return);
        ui::ScreenInspector::settle();
        EXPECT_EQ(answered, c.expected);
        // When Return presses neither answer the dialog stays up, and it has to go before the next
        // case presents its own.
        if (root->presentedViewController()) root->dismissViewController(false);
        ui::ScreenInspector::settle();
    }
}

TEST_F(HostKeysTest, TheClipboardGoesBothWaysThroughTheDesktop) {
    // The test keeps its own pointer to the fake, to read and change the desktop's side after
    // handing it to the bridge.
    auto desktop = std::make_shared<FakeDesktopClipboard>();
    host::ClipboardBridge::install(desktop);

    // Out: a copy in the application reaches the desktop.
    ASSERT_TRUE(ui::TestInput::typeInto(fields[0], "device-42"));
    // Copy takes the selection, so the typed text has to be selected first.
    press(HostKey::SelectAll);
    press(HostKey::Copy);
    EXPECT_EQ(desktop->held, "device-42");
    // No key is involved here: a direct write to the pasteboard must reach the desktop as well.
    ui::Pasteboard::general().setString("from the app");
    EXPECT_EQ(desktop->held, "from the app");

    // In: what another program copied is what Ctrl+V pastes.
    desktop->held = "typed elsewhere";
    // Typing an empty text only moves the focus to the second field, so what it holds afterwards
    // is exactly what was pasted.
    ASSERT_TRUE(ui::TestInput::typeInto(fields[1], ""));
    press(HostKey::Paste);
    EXPECT_EQ(fields[1]->text(), "typed elsewhere");

    // Something the desktop cannot hold stays the application's own until the desktop changes.
    ui::Pasteboard::general().setData(ns::Data{1, 2, 3}, "public.png");
    // The desktop still holds "typed elsewhere" at this point; that older text must not displace
    // the newer data.
    EXPECT_TRUE(ui::Pasteboard::general().dataForPasteboardType("public.png"));
    desktop->held = "newer";
    EXPECT_EQ(ui::Pasteboard::general().string(), "newer");

    // Headless: no bridge, the pasteboard is its own truth.
    host::ClipboardBridge::install(nullptr);
    // Set before the pasteboard is written, so that a write still going out would replace
    // "ignored" and a read still coming in would return it instead of "own".
    desktop->held = "ignored";
    ui::Pasteboard::general().setString("own");
    EXPECT_EQ(ui::Pasteboard::general().string(), "own");
    EXPECT_EQ(desktop->held, "ignored");
}

// Notes each callback as a word in the order of arrival, so a missing, repeated or misplaced call
// shows up when the list is compared.
class LifecycleRecorder : public ui::ApplicationDelegate {
public:
    void applicationDidBecomeActive(ui::Application&) override { calls.push_back("active"); }
    void applicationWillResignActive(ui::Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(ui::Application&) override { calls.push_back("foreground"); }
    std::vector<std::string> calls;
};

TEST_F(HostKeysTest, MinimiseRestoreAndFocusReachTheApplicationDelegate) {
    auto delegate = std::make_shared<LifecycleRecorder>();
    ui::Application::sharedApplication().setDelegate(delegate);
    ui::ApplicationDriver::launch();
    ui::ApplicationDriver::becomeActive();
    // Launching and becoming active may call the delegate too; only what the window events cause
    // is to be compared.
    delegate->calls.clear();

    // A window manager reports focus lost, then minimised; restored, then focus gained.
    router.handle(HostEvent{Kind::FocusLost});
    router.handle(HostEvent{Kind::Minimised});
    EXPECT_EQ(ui::Application::sharedApplication().applicationState(), ui::ApplicationState::Background);
    router.handle(HostEvent{Kind::Restored});
    router.handle(HostEvent{Kind::FocusGained});
    // Losing the focus and being minimised must together give a single "resign", and "foreground"
    // has to come before "active".
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "background", "foreground", "active"}));

    // Another window takes the focus and gives it back.
    delegate->calls.clear();
    router.handle(HostEvent{Kind::FocusLost});
    router.handle(HostEvent{Kind::FocusGained});
    // Losing the focus alone must not send the application to the background.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "active"}));
    // The shared application outlives this test, so the recorder is taken off it again.
    ui::Application::sharedApplication().setDelegate(nullptr);
}

TEST_F(HostKeysTest, AHardwareKeyboardCoversNothing) {
    ui::Keyboard::setHardwareKeyboard(true);
    // Stays empty if no notification arrives, which keeps that case apart from a frame of height
    // 0.
    std::optional<cg::Rect> announced;
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken token(center, center.addObserver(ui::KeyboardWillShowNotification, [&](const ns::Notification& n) {
        announced = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::KeyboardFrameEndUserInfoKey);
    }));
    // Tab gives the first field the focus, and that is what makes the keyboard announce its frame.
    press(HostKey::Tab);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->size.height, 0);
    // The frame starts at 768, the bottom edge of the 768-point screen, and has no height, so it
    // overlaps no part of the content.
    EXPECT_EQ(announced->origin.y, 768);
}

}  // namespace
