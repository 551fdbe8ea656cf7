// cloud-client's application in-process and headless, signed in to the emulator: while a save the
// person waits for is held by the server, the window shows one progress box, the main overlay's
// with its close button, and never a second one of the editor's own beside it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/calendar/EventEditViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneBookEditRules.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/app/SignedInAppTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tools/emulator/GroupwareRecords.h"

namespace {

// The spinners a person sees in the window: animating, with neither them nor any view above them
// hidden or transparent. Each progress box has one.
void countSeenSpinners(const ui::View& view, int& seen) {
    if (view.isHidden() || view.alpha() <= 0) return;
    if (const auto* spinner = dynamic_cast<const ui::ActivityIndicatorView*>(&view); spinner && spinner->isAnimating())
        ++seen;
    for (const auto& sub : view.subviews()) countSeenSpinners(*sub, seen);
}

class OneProgressBoxTest : public apptest::SignedInAppTest {
protected:
    std::shared_ptr<ui::ViewController> top() const { return ui::ScreenInspector::topViewController(); }
    // The boxes seen once the main overlay has shown itself (after its reveal delay).
    int boxesSeenOnceRevealed() const {
        const auto& dim = mainWindow()->activityDim();
        EXPECT_TRUE(serveUntil([&] { return !mainWindow()->activityBack()->isHidden() && dim->alpha() >= 1; }))
            << "the main overlay never showed";
        int seen = 0;
        if (auto window = mainWindow()->view()->windowView()) countSeenSpinners(*window, seen);
        return seen;
    }
    static void tapBarItem(const std::shared_ptr<ui::Toolbar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        bar->layoutIfNeeded();
        const cg::Rect frame = bar->frameForItem(*item);
        ASSERT_GT(frame.width(), 0);
        ui::TestInput::tap(bar, cg::Point(frame.midX(), frame.midY()));
    }
};

TEST_F(OneProgressBoxTest, AHeldSaveShowsOneProgressBox) {
    struct Row {
        const char* editor;
        const char* method;
        const char* prefix;
        // Opens the editor with something to save and answers what presses its Save.
        std::function<std::function<void()>()> open;
    };
    const std::vector<Row> rows = {
        {"a new contact", "POST", "/PHONEBOOK/",
         [this]() -> std::function<void()> {
             auto book = std::dynamic_pointer_cast<PhoneBookViewController>(
                 mainWindow()->tabVCLeft()->viewControllers().at(1));
             if (!book) return nullptr;
             book->doManualWillAppear();
             if (!serveUntil([&] { return OverlayWait::liveCount() == 0 && book->buttonNewContact(); })) return nullptr;
             settle();
             ui::TestInput::tap(book->buttonNewContact());
             settle();
             if (!ui::ScreenInspector::tapButton(commonAppDelegate::config()->shareRangePerson())) return nullptr;
             if (!serveUntil([this] { return std::dynamic_pointer_cast<PhoneBookEditController>(top()) != nullptr; }))
                 return nullptr;
             settle();
             auto editor = std::dynamic_pointer_cast<PhoneBookEditController>(top());
             editor->setInputText(phonebook::kLastName, "Suzuki");
             editor->setInputText(phonebook::kFirstName, "Hanako");
             return [editor] { tapBarItem(editor->toolbar(), editor->saveItem()); };
         }},
        {"a new event", "POST", "/SCHEDULE/",
         [this]() -> std::function<void()> {
             app->calDataManger()->setCurrentEventIndex(-1);
             auto editor = EventEditViewController::create(0, EventEditViewController::Day{2026, 12, 28});
             if (!editor) return nullptr;
             mainWindow()->presentViewController(editor, false);
             settle();
             editor->eventTextView->setText("Budget review");
             return [editor] { editor->saveAction(); };
         }},
    };
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    emu::GroupwareRecords records(server->server(), server->service(), server->tree());
    // The phone book offers a new contact once its groups are read.
    records.addGroup("ACME", emu::RecordSeed{"ann", "<groupName type=\"string\">Friends</groupName>"});
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.editor);
        const auto save = row.open();
        ASSERT_TRUE(save) << ui::ScreenInspector::describeScreen();
        int seen = -1;
        const auto held = datatest::cancelHeldWrite(server->server(), row.method, row.prefix, save,
                                                    [&] { seen = boxesSeenOnceRevealed(); });
        ASSERT_EQ(held.cancels, 1);
        EXPECT_EQ(seen, 1) << "progress boxes on screen while the save waits";
        // What became of the save is said (the other tests tell what); its alerts closed.
        ASSERT_TRUE(datatest::answerLate(server->server(), held));
        ASSERT_TRUE(serveUntil([] { return !OverlayWrite::outcomeAwaited(); }));
        settle();
        while (auto alert = ui::ScreenInspector::currentAlert()) {
            ASSERT_TRUE(ui::ScreenInspector::tapButton(alert->buttons.back().title));
            settle();
        }
        while (mainWindow()->presentedViewController()) {
            mainWindow()->dismissViewController(false);
            settle();
        }
    }
}

}  // namespace
