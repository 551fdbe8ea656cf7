// Alerts and action sheets: what is on screen, taps on buttons, text fields, cancel, popovers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using testsupport::CallLog;
using ui::AlertAction;
using ui::AlertActionStyle;
using ui::AlertController;
using ui::AlertControllerStyle;
using ui::ScreenInspector;

class AlertControllerTest : public testsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        root = make("root");
        show(root);
    }
    std::shared_ptr<AlertAction> action(const std::string& title, AlertActionStyle style) {
        return AlertAction::actionWithTitle(title, style,
                                            [log = log, title] { log->push_back("handler " + title); });
    }
    std::shared_ptr<testsupport::RecordingController> root;
};

TEST_F(AlertControllerTest, TheAlertOnScreenCanBeReadAndItsButtonTapped) {
    auto alert =
        AlertController::alertControllerWithTitle("Delete", "Delete 3 files?", AlertControllerStyle::Alert);
    alert->addAction(action("Cancel", AlertActionStyle::Cancel));
    alert->addAction(action("Delete", AlertActionStyle::Destructive));
    root->presentViewController(alert, true);
    finishAnimations();

    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info.has_value()) << ScreenInspector::describeScreen();
    EXPECT_EQ(info->title, "Delete");
    EXPECT_EQ(info->message, "Delete 3 files?");
    // Two buttons side by side: the cancel button on the left.
    EXPECT_EQ(info->buttonTitles(), (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_EQ(info->buttons[1].style, AlertActionStyle::Destructive);
    auto cancelButton = alert->buttonForAction(*alert->actions()[0]);
    auto deleteButton = alert->buttonForAction(*alert->actions()[1]);
    ASSERT_TRUE(cancelButton && deleteButton);
    EXPECT_LT(cancelButton->frame().minX(), deleteButton->frame().minX());
    EXPECT_EQ(cancelButton->frame().minY(), deleteButton->frame().minY());
    // The box is centred over the window.
    cg::Rect box = alert->view()->convertRectToView(alert->view()->bounds(), nullptr);
    EXPECT_NEAR(box.midX(), 512, 1);
    EXPECT_NEAR(box.midY(), 384, 1);
    EXPECT_TRUE(log->empty()) << "the presenter stays on screen";

    EXPECT_TRUE(ScreenInspector::tapButton("Delete"));
    EXPECT_EQ(*log, CallLog{"handler Delete"});
    EXPECT_FALSE(ScreenInspector::currentAlert().has_value());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(alert->view()->window(), nullptr);
    EXPECT_FALSE(ScreenInspector::tapButton("Delete")) << "nothing is on screen any more";
}

// Two buttons whose titles do not both fit half the box lie one above the other, each on the
// whole width, and the box grows by a button's height: a title is never cut to fit.
TEST_F(AlertControllerTest, TwoButtonsWithALongTitleLieOneAboveTheOther) {
    struct Case {
        const char* other;
        bool sideBySide;
    };
    for (const Case& c : {Case{"Delete", true}, Case{"Delete Uploads and Sign Out", false}}) {
        SCOPED_TRACE(c.other);
        auto alert = AlertController::alertControllerWithTitle("Sign out", "1 file was not sent.",
                                                               AlertControllerStyle::Alert);
        alert->addAction(action("Cancel", AlertActionStyle::Cancel));
        alert->addAction(action(c.other, AlertActionStyle::Default));
        root->presentViewController(alert, false);
        finishAnimations();
        alert->view()->layoutIfNeeded();
        auto cancel = alert->buttonForAction(*alert->actions()[0]);
        auto other = alert->buttonForAction(*alert->actions()[1]);
        ASSERT_TRUE(cancel && other);
        const double width = alert->view()->bounds().width();
        if (c.sideBySide) {
            EXPECT_EQ(cancel->frame().minY(), other->frame().minY());
            EXPECT_NEAR(other->frame().width(), width / 2, 1);
        } else {
            EXPECT_GE(other->frame().minY(), cancel->frame().maxY());
            EXPECT_NEAR(other->frame().width(), width, 1);
            EXPECT_NEAR(cancel->frame().width(), width, 1);
            // Both buttons within the box, none scrolled out of it.
            const cg::Rect shown = other->convertRectToView(other->bounds(), alert->view().get());
            EXPECT_LE(shown.maxY(), alert->view()->bounds().height() + 0.5);
        }
        ASSERT_TRUE(ScreenInspector::tapButton("Cancel"));
        finishAnimations();
    }
}

// Titles of every length up to past half the box: two buttons lie side by side only while each
// title is drawn whole within its button, margins and all; the first title that would not be
// stacks them.
TEST_F(AlertControllerTest, TwoButtonsLieSideBySideOnlyWhileBothTitlesShowWhole) {
    bool sawSideBySide = false, sawStacked = false;
    for (int n = 4; n <= 24; ++n) {
        const std::string title(static_cast<std::size_t>(n), 'W');
        SCOPED_TRACE(title);
        auto alert = AlertController::alertControllerWithTitle("Sign out", "", AlertControllerStyle::Alert);
        alert->addAction(action("Cancel", AlertActionStyle::Cancel));
        alert->addAction(action(title, AlertActionStyle::Default));
        root->presentViewController(alert, false);
        finishAnimations();
        alert->view()->layoutIfNeeded();
        auto cancel = alert->buttonForAction(*alert->actions()[0]);
        auto other = alert->buttonForAction(*alert->actions()[1]);
        ASSERT_TRUE(cancel && other);
        other->layoutIfNeeded();
        const auto label = other->titleLabel();
        ASSERT_TRUE(label);
        const double whole = std::ceil(label->sizeThatFits({10000, 10000}).width);
        if (cancel->frame().minY() == other->frame().minY()) {
            sawSideBySide = true;
            EXPECT_GE(label->frame().width() + 0.5, whole) << "the title is cut in a button of half the box";
            EXPECT_GE(label->frame().minX(), 0);
            EXPECT_LE(label->frame().maxX(), other->bounds().width());
        } else {
            sawStacked = true;
            // Stacked only when half the box could not have shown it with the margins a button keeps.
            const auto insets = other->contentEdgeInsets();
            EXPECT_GT(whole + insets.left + insets.right, alert->view()->bounds().width() / 2 - 0.5);
        }
        ASSERT_TRUE(ScreenInspector::tapButton("Cancel"));
        finishAnimations();
    }
    EXPECT_TRUE(sawSideBySide && sawStacked) << "the titles did not reach past half the box";
}

TEST_F(AlertControllerTest, AFingerOnAButtonDismissesFirstThenRunsTheHandler) {
    auto alert = AlertController::alertControllerWithTitle("Saved", "", AlertControllerStyle::Alert);
    bool dismissedWhenHandlerRan = false;
    alert->addAction(AlertAction::actionWithTitle("OK", AlertActionStyle::Default, [&] {
        dismissedWhenHandlerRan = root->presentedViewController() == nullptr;
    }));
    root->presentViewController(alert, false);
    ui::TestInput::tap(alert->buttonForAction(*alert->actions()[0]));
    finishAnimations();
    EXPECT_TRUE(dismissedWhenHandlerRan);
    EXPECT_EQ(ScreenInspector::topViewController(), root);
}

TEST_F(AlertControllerTest, TypedTextReachesTheHandlerThroughTheTextFields) {
    auto alert = AlertController::alertControllerWithTitle("New folder", "Name", AlertControllerStyle::Alert);
    alert->addTextField([](ui::TextField& field) { field.setPlaceholder("Folder name"); });
    alert->addTextField([](ui::TextField& field) { field.setSecureTextEntry(true); });
    std::string received;
    std::weak_ptr<AlertController> weak = alert;
    alert->addAction(AlertAction::actionWithTitle("Create", AlertActionStyle::Default, [&received, weak] {
        received = weak.lock()->textFields()[0]->text() + "/" + weak.lock()->textFields()[1]->text();
    }));
    alert->addAction(action("Cancel", AlertActionStyle::Cancel));
    root->presentViewController(alert, false);

    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->textFields.size(), 2u);
    EXPECT_EQ(info->textFields[0].placeholder, "Folder name");
    EXPECT_TRUE(info->textFields[1].secure);
    EXPECT_TRUE(alert->textFields()[0]->isFirstResponder()) << "the first field takes the keyboard";
    EXPECT_TRUE(ui::TestInput::typeText("Reports"));
    EXPECT_TRUE(ui::TestInput::typeInto(ScreenInspector::alertTextField(1), "pw"));

    EXPECT_TRUE(ScreenInspector::tapButton("Create"));
    EXPECT_EQ(received, "Reports/pw");
}

TEST_F(AlertControllerTest, DisabledActionsAndUnknownTitlesDoNothing) {
    auto alert = AlertController::alertControllerWithTitle("Choose", "", AlertControllerStyle::Alert);
    auto first = action("First", AlertActionStyle::Default);
    auto second = action("Second", AlertActionStyle::Default);
    auto third = action("Third", AlertActionStyle::Default);
    alert->addAction(first);
    alert->addAction(second);
    alert->addAction(third);
    alert->setPreferredAction(second);
    root->presentViewController(alert, false);
    second->setEnabled(false);

    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    // Three actions are stacked in the order added.
    EXPECT_EQ(info->buttonTitles(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_FALSE(info->buttons[1].enabled);
    EXPECT_TRUE(info->buttons[1].preferred);
    EXPECT_FALSE(alert->buttonForAction(*second)->isEnabled());
    EXPECT_GT(alert->buttonForAction(*third)->frame().minY(), alert->buttonForAction(*first)->frame().minY());

    EXPECT_FALSE(ScreenInspector::tapButton("Second"));
    EXPECT_FALSE(ScreenInspector::tapButton("Fourth"));
    ui::TestInput::tap(alert->buttonForAction(*second));
    finishAnimations();
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(ScreenInspector::visibleAlert(), alert);

    // A second cancel action is refused; the one cancel action goes last.
    alert->addAction(action("Cancel", AlertActionStyle::Cancel));
    alert->addAction(action("Cancel again", AlertActionStyle::Cancel));
    EXPECT_EQ(alert->actions().size(), 4u);
    EXPECT_EQ(ScreenInspector::currentAlert()->buttonTitles().back(), "Cancel");
    EXPECT_TRUE(ScreenInspector::tapButton("Cancel"));
    EXPECT_EQ(*log, CallLog{"handler Cancel"});
}

TEST_F(AlertControllerTest, ActionSheetIsAPopoverWithoutCancelButtonAndOutsideTapCancels) {
    auto sheet = AlertController::alertControllerWithTitle("", "Share", AlertControllerStyle::ActionSheet);
    sheet->addAction(action("Mail", AlertActionStyle::Default));
    sheet->addAction(action("Cancel", AlertActionStyle::Cancel));
    sheet->addAction(action("Delete", AlertActionStyle::Destructive));
    auto popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    popover->setSourceView(root->view());
    popover->setSourceRect({511, 383, 2, 2});
    popover->setPermittedArrowDirections(0);
    root->presentViewController(sheet, true);
    finishAnimations();

    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->inPopover);
    EXPECT_EQ(info->buttonTitles(), (std::vector<std::string>{"Mail", "Delete"}));
    EXPECT_FALSE(ScreenInspector::tapButton("Cancel"));
    cg::Rect frame = sheet->view()->frame();
    EXPECT_NEAR(frame.midX(), 512, 1);
    EXPECT_NEAR(frame.midY(), 384, 1);

    EXPECT_TRUE(ScreenInspector::tapOutside());
    EXPECT_EQ(*log, CallLog{"handler Cancel"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A menu of more rows than the window has room for (a file's menu) stays within the window and
// its buttons scroll under the title: the last row is reached by a drag and answers a tap.
TEST_F(AlertControllerTest, ASheetTallerThanTheWindowScrollsToItsLastRow) {
    auto sheet = AlertController::alertControllerWithTitle("notes.txt", "", AlertControllerStyle::ActionSheet);
    for (int i = 0; i < 16; ++i) sheet->addAction(action("Row " + std::to_string(i), AlertActionStyle::Default));
    auto popover = sheet->popoverPresentationController();
    popover->setSourceView(root->view());
    popover->setSourceRect({511, 383, 2, 2});
    popover->setPermittedArrowDirections(0);
    root->presentViewController(sheet, true);
    finishAnimations();

    const cg::Rect box = sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr);
    EXPECT_GE(box.minY(), 0);
    EXPECT_LE(box.maxY(), 768);
    auto last = sheet->buttonForAction(*sheet->actions().back());
    auto first = sheet->buttonForAction(*sheet->actions().front());
    ASSERT_TRUE(last && first);
    const auto lastInWindow = [&] { return last->convertRectToView(last->bounds(), nullptr); };
    ASSERT_GT(lastInWindow().maxY(), box.maxY()) << "the last row starts out of sight";
    auto area = last->superview();
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->pointInside(area->convertPointFromView(lastInWindow().center(), nullptr), nullptr))
        << "a point out of sight is not the sheet's";

    // The title stays; the rows move up under it.
    const cg::Point start = area->convertPointFromView({box.midX(), box.maxY() - 20}, nullptr);
    ui::TestInput::drag(area, {start, {start.x, start.y - 200}, {start.x, start.y - 400}, {start.x, start.y - 600}},
                        0.3);
    finishAnimations();
    EXPECT_LE(lastInWindow().maxY(), box.maxY() + 0.5) << "the last row is in sight";
    EXPECT_GE(lastInWindow().minY(), box.minY());
    ui::TestInput::tap(last);
    finishAnimations();
    EXPECT_EQ(*log, CallLog{"handler Row 15"});
}

TEST_F(AlertControllerTest, EveryPresentedAlertIsLoggedAndTheHookSeesIt) {
    std::vector<std::string> hooked;
    ScreenInspector::setAlertHook([&](AlertController& alert) { hooked.push_back(alert.title()); });
    auto makeAlert = [&](const std::string& title) {
        auto alert = AlertController::alertControllerWithTitle(title, "body", AlertControllerStyle::Alert);
        alert->addAction(action("OK " + title, AlertActionStyle::Default));
        return alert;
    };
    root->presentViewController(makeAlert("First"), false);
    // An alert raised while another is up goes over it, presented from the top of the chain.
    ScreenInspector::topViewController()->presentViewController(makeAlert("Second"), false);
    ScreenInspector::setAlertHook(nullptr);

    const auto& logged = ScreenInspector::presentedAlerts();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].info.title, "First");
    EXPECT_EQ(logged[1].info.title, "Second");
    EXPECT_EQ(logged[1].info.buttonTitles(), std::vector<std::string>{"OK Second"});
    EXPECT_EQ(hooked, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(ScreenInspector::visibleAlert()->title(), "Second");
    EXPECT_FALSE(ScreenInspector::tapButton("OK First")) << "the lower alert is covered";
    EXPECT_TRUE(ScreenInspector::tapButton("OK Second"));
    EXPECT_TRUE(ScreenInspector::tapButton("OK First"));
    EXPECT_EQ(*log, (CallLog{"handler OK Second", "handler OK First"}));
    EXPECT_EQ(ScreenInspector::topViewController(), root);
}

}  // namespace
