// Alerts and action sheets: the buttons each form shows, the blocks their taps run, the tablet
// sheet's placement, the sync alert's indexes and suppression while alerts are disabled.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Classes/frame/AlertView.h"
#include "Classes/frame/AlertViewSync.h"
#include "Classes/frame/SheetView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::AlertActionStyle;
using ui::ScreenInspector;

// Adds nothing to FrameTest; it only gives the tests below a suite name of their own.
class AlertsTest : public FrameTest {};

// Goes through three call forms: title, message and a weakly held listener; title with a button
// text; message alone. The first two alerts are tapped away before the next call, so each
// currentAlert() reads the alert just asked for and not an older one.
TEST_F(AlertsTest, PlainFormsShowOneOkButtonAndCloseOnTap) {
    struct Listener {};
    // The alert call receives only a weak pointer, so this local is what keeps the listener alive
    // until the test ends.
    auto listener = std::make_shared<Listener>();
    AlertView::alertWithTitle(std::string("Title"), std::string("Message"), std::weak_ptr<void>(listener));
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Title");
    EXPECT_EQ(info->message, "Message");
    ASSERT_EQ(info->buttons.size(), 1u);
    EXPECT_EQ(info->buttons[0].title, "OK");
    EXPECT_EQ(info->buttons[0].style, AlertActionStyle::Cancel);
    EXPECT_TRUE(ScreenInspector::tapButton("OK"));
    // There is no settle() between the tap and this check: the alert must be off the screen by the
    // time tapButton() returns.
    EXPECT_FALSE(ScreenInspector::currentAlert());

    AlertView::alertWithTitle(std::string("T"), std::nullopt, std::string("Close it"));
    settle();
    info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->buttonTitles(), std::vector<std::string>{"Close it"});
    EXPECT_TRUE(ScreenInspector::tapButton("Close it"));

    AlertView::alertWithMessage(std::string("Only a message"));
    settle();
    info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    // A title that was not given reads back as an empty string.
    EXPECT_EQ(info->title, "");
    EXPECT_EQ(info->message, "Only a message");
}

TEST_F(AlertsTest, BlockButtonsRunTheirBlocksAndTheCancelTextDecidesTheCancelButton) {
    // The button blocks capture this vector by reference, so it is declared before the alert and
    // must outlive every tap.
    std::vector<std::string> ran;
    auto alert = AlertView::alertWithTitle(
        std::string("Delete?"), std::string("Really"), std::vector<std::string>{"One", "Two"},
        std::vector<AlertView::Block>{[&] { ran.push_back("one"); }, [&] { ran.push_back("two"); }},
        std::string("Cancel"), [&] { ran.push_back("cancel"); });
    ASSERT_TRUE(alert);
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    // Two titles with a block each, plus the cancel text, make 2 + 1 = 3 buttons, with the cancel
    // button last.
    ASSERT_EQ(info->buttons.size(), 3u);
    EXPECT_EQ(info->buttons.back().title, "Cancel");
    EXPECT_EQ(info->buttons.back().style, AlertActionStyle::Cancel);
    EXPECT_TRUE(ScreenInspector::tapButton("Two"));
    EXPECT_TRUE(ScreenInspector::tapButton("Cancel") == false);  // the alert is gone
    // One entry only: the tapped button's block ran once, and the refused second tap did not reach
    // the cancel block.
    EXPECT_EQ(ran, std::vector<std::string>{"two"});

    // No cancel button for an empty or a missing cancel text; a missing block is a no-op.
    for (const std::optional<std::string>& cancel : {std::optional<std::string>(""), std::optional<std::string>()}) {
        AlertView::alertWithTitle(std::string("t"), std::nullopt, std::string("Go"), nullptr, cancel, nullptr);
        settle();
        info = ScreenInspector::currentAlert();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->buttonTitles(), std::vector<std::string>{"Go"});
        // Tapping must be harmless although the block passed is nullptr. It also clears the
        // screen, so the second pass of the loop starts without the first pass's alert.
        EXPECT_TRUE(ScreenInspector::tapButton("Go"));
    }
}

TEST_F(AlertsTest, AnAlertThatWouldHaveNoButtonGetsTheDefaultOne) {
    // Two titles, one block, no cancel text: the mismatched buttons are left out.
    auto alert = AlertView::alertWithTitle(std::string("t"), std::string("m"), std::vector<std::string>{"A", "B"},
                                           std::vector<AlertView::Block>{[] {}}, std::nullopt, nullptr);
    ASSERT_TRUE(alert);
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    // Both A and B are dropped, not just the title without a block. That leaves zero buttons, and
    // an alert without any could not be closed by a tap, so OK is put in.
    EXPECT_EQ(info->buttonTitles(), std::vector<std::string>{"OK"});
    EXPECT_TRUE(ScreenInspector::tapButton("OK"));
    EXPECT_FALSE(ScreenInspector::currentAlert());
}

// The flag is raised before any call, and alert, sheet and sync alert are each tried. The block
// forms return nullptr when suppressed, so a caller has to check the result before using it.
TEST_F(AlertsTest, NothingIsShownWhileAlertsAreDisabled) {
    delegate->setDisableAlert(true);
    bool ran = false;
    AlertView::alertWithMessage(std::string("dropped"));
    EXPECT_EQ(AlertView::alertWithTitle(std::string("t"), std::nullopt, std::string("OK"), [&] { ran = true; },
                                        std::string("Cancel"), nullptr),
              nullptr);
    EXPECT_EQ(SheetView::sheetWithTitle(std::nullopt, std::nullopt, std::string("A"), [&] { ran = true; },
                                        std::string("Cancel"), nullptr),
              nullptr);
    // The result is not looked at here; that the completion stays silent is covered by the shared
    // ran flag below. No index is reported for an alert that was never shown.
    AlertViewSync::createNewSyncAlertView(std::string("t"), std::nullopt, [&](std::int64_t) { ran = true; }, {"A"});
    settle();
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
    EXPECT_FALSE(ran);

    // Nothing was queued: lowering the flag shows nothing later either.
    delegate->setDisableAlert(false);
    settle();
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
}

TEST_F(AlertsTest, TheTabletSheetIsACentredPopoverWithADestructiveCancel) {
    std::vector<std::string> ran;
    // The enable list is matched to the titles by position and may be shorter than they are: Copy
    // takes true, Move takes false, and Delete, at index 2, is past the end and stays enabled.
    auto sheet = SheetView::sheetWithTitle(
        std::string("Choose"), std::nullopt, std::vector<std::string>{"Copy", "Move", "Delete"},
        std::vector<AlertView::Block>{[&] { ran.push_back("copy"); }, [&] { ran.push_back("move"); },
                                      [&] { ran.push_back("delete"); }},
        std::vector<bool>{true, false}, std::string("Cancel"), [&] { ran.push_back("cancel"); });
    ASSERT_TRUE(sheet);
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->inPopover);
    ASSERT_EQ(info->buttons.size(), 4u);
    EXPECT_TRUE(info->buttons[0].enabled);
    EXPECT_FALSE(info->buttons[1].enabled);
    EXPECT_TRUE(info->buttons[2].enabled);  // no entry in the enable list
    EXPECT_EQ(info->buttons[3].title, "Cancel");
    // The cancel button of an alert has the Cancel style; on the sheet the same text gives a
    // Destructive button, still placed last.
    EXPECT_EQ(info->buttons[3].style, AlertActionStyle::Destructive);

    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    // With no arrow direction permitted, the popover does not point at its source and can sit
    // centred over it.
    EXPECT_EQ(popover->permittedArrowDirections(), 0u);
    EXPECT_EQ(popover->sourceView(), root->view());
    const cg::Rect b = root->view()->bounds();
    // The source is a 2 x 2 rectangle in the middle of the root view. Bounds of 1024 x 768, for
    // example, would give {511, 383, 2, 2}.
    EXPECT_EQ(popover->sourceRect(), (cg::Rect{(b.width() - 2) / 2, (b.height() - 2) / 2, 2, 2}));

    // A refused tap must leave the sheet open and run nothing, otherwise the Cancel tap that
    // follows would fail or ran would hold more than one entry.
    EXPECT_FALSE(ScreenInspector::tapButton("Move"));  // disabled
    EXPECT_TRUE(ScreenInspector::tapButton("Cancel"));
    EXPECT_EQ(ran, std::vector<std::string>{"cancel"});
}

TEST_F(AlertsTest, TheSyncAlertReportsTheIndexOfTheTappedButton) {
    std::vector<std::int64_t> reported;
    AlertViewSync::createNewSyncAlertView(std::string("Pick"), std::string("one"),
                                          [&](std::int64_t index) { reported.push_back(index); }, {"A", "B"});
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->buttonTitles(), (std::vector<std::string>{"A", "B"}));
    // None of the given titles is turned into a cancel button.
    for (const auto& b : info->buttons) EXPECT_NE(b.style, AlertActionStyle::Cancel);
    // Showing the alert reports nothing; the completion runs on the tap. Indexes count from zero
    // in title order, so B gives 1.
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(ScreenInspector::tapButton("B"));
    EXPECT_EQ(reported, std::vector<std::int64_t>{1});

    AlertViewSync sync;
    // The stored index starts at -1 because 0 is a valid one, that of the first button.
    EXPECT_EQ(sync.res, -1);
    // The second argument is what lands in res; the 7 does not show up there.
    sync.alertViewTag(7, 0);  // no completion: nothing happens but the stored index
    EXPECT_EQ(sync.res, 0);
}

TEST_F(AlertsTest, ANewAlertGoesOnTopOfTheOneShownAndOtherThreadsPresentOnMain) {
    AlertView::alertWithTitle(std::string("first"));
    settle();
    std::thread worker([] { AlertView::alertWithTitle(std::string("second")); });
    // The main thread is blocked in join() here, so the worker's call must queue its alert and
    // return. If it waited for the main thread, the two would deadlock.
    worker.join();
    EXPECT_EQ(ScreenInspector::currentAlert()->title, "first");  // queued on the main queue
    settle();
    // Gives the main run loop a turn for the work the worker queued; the settle() after it lets
    // the presentation finish.
    ns::RunLoop::main().runOnce(0.01);
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "second");
    EXPECT_TRUE(ScreenInspector::tapButton("OK"));
    // Closing the top alert uncovers the first one, which was kept underneath and not replaced.
    EXPECT_EQ(ScreenInspector::currentAlert()->title, "first");
}

// A sheet closed (animated) just before a request whose answer is an alert: the alert shows once
// the sheet has gone, over what remains, instead of being refused for the transition in progress.
TEST_F(AlertsTest, AnAlertAskedForWhileASheetLeavesShowsOnceItHasGone) {
    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // Presented without animation, so that the only transition under test is the dismissal below.
    root->presentViewController(sheet, false);
    settle();
    ASSERT_EQ(root->presentedViewController(), sheet);
    sheet->dismissViewController(true);
    // Confirms that the dismissal is still running when the alert is asked for. If the sheet were
    // already gone, the test would pass without exercising the wait.
    ASSERT_TRUE(sheet->isBeingDismissed());
    AlertView::alertWithTitle(std::string("Registered"));
    settle();
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Registered");
    // The root itself presents the alert. Had the leaving sheet been the presenter, the alert
    // would have gone away with it.
    EXPECT_EQ(root->presentedViewController(), ScreenInspector::visibleAlert());
    EXPECT_TRUE(ScreenInspector::tapButton("OK"));
}

}  // namespace
}  // namespace frametest
