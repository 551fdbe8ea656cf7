// The binder chooser as the binder memo editor opens it, against the emulator: its screen, the
// binders newest first with the checkmark, a choice that changes the current binder and the
// editor's button while the popover stays, the new-binder dialog (created, listed first and
// checked; a listed name, an empty name and a paste past 200 refused). Then the binder header
// and row: their defaults, the header's new memo and a row following its table's width.
#include <gtest/gtest.h>

#include "Classes/memo/BinderViews.h"
#include "Classes/memo/SelectBinderViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/memo/MemoScreenTestSupport.h"

namespace {

using memotest::MemoScreenTest;
using ui::TestInput;

class BinderChooserTest : public MemoScreenTest {
protected:
    void SetUp() override {
        MemoScreenTest::SetUp();
        // Three binders, changed in this order (the demo's "Site notes" first).
        const auto now = static_cast<std::int64_t>(ns::now() * 1000);
        tree().setTimestamp(demo(), "/FOLDER/.MEMO./Site notes", now - 30'000);
        tree().addFolder(demo(), "/FOLDER/.MEMO./Weekly plans");
        tree().setTimestamp(demo(), "/FOLDER/.MEMO./Weekly plans", now - 20'000);
        tree().addFolder(demo(), "/FOLDER/.MEMO./Minutes");
        tree().setTimestamp(demo(), "/FOLDER/.MEMO./Minutes", now - 10'000);
    }
    // The editor with its chooser open from the binder button.
    std::shared_ptr<SelectBinderViewController> openChooser() {
        editor = make<NewMemoEditViewController>(OpenerScreenKind::NewMemoEditViewController, {});
        present(editor);
        TestInput::tap(editor->currentBinder());
        turn(0.5);
        auto chooser = std::dynamic_pointer_cast<SelectBinderViewController>(editor->presentedViewController());
        EXPECT_TRUE(chooser) << ui::ScreenInspector::describeScreen();
        return chooser;
    }
    static std::vector<std::string> rows(SelectBinderViewController& chooser) {
        std::vector<std::string> names;
        for (const auto& binder : chooser.tableSource()) names.push_back(SelectBinderViewController::shownName(*binder));
        return names;
    }
    static std::vector<std::string> checked(SelectBinderViewController& chooser) {
        std::vector<std::string> names;
        for (const auto& cell : chooser.myTableView()->visibleCells())
            if (cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark) names.push_back(cell->textLabel()->text());
        return names;
    }
    std::string binderButton() const {
        return editor->currentBinder()->titleForState(ui::ControlStates::Normal).value_or("");
    }
    static std::string withArrow(const std::string& name) { return name + " " + ns::localizedString("greater_than"); }
    // The new-binder dialog with its field, answered with OK after `edit` ran on the field.
    void createBinder(const std::function<void(ui::TextField&)>& edit) {
        TestInput::tap(chooser->addBinderBtn());
        turn();
        auto field = ui::ScreenInspector::alertTextField(0);
        ASSERT_TRUE(field);
        edit(*field);
        ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    }

    std::shared_ptr<NewMemoEditViewController> editor;
    std::shared_ptr<SelectBinderViewController> chooser;
};

TEST_F(BinderChooserTest, AChoiceChangesTheBinderAtOnceAndThePopoverStays) {
    chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(chooser->preferredContentSize(), (cg::Size{320, 500}));
    EXPECT_EQ(chooser->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Up);
    EXPECT_EQ(chooser->popoverPresentationController()->sourceView(), editor->currentBinder());
    EXPECT_EQ(chooser->myTableView()->frame(), (cg::Rect{0, 84, 320, 416}));
    EXPECT_EQ(chooser->addBinderBtn()->frame(), (cg::Rect{15, 44, 305, 40}));
    EXPECT_EQ(chooser->headerView()->frame(), (cg::Rect{0, 0, 320, 44}));
    EXPECT_EQ(chooser->headerView()->binderDefaultTitle()->text(), ns::localizedString("word_current_binder"));
    EXPECT_FALSE(chooser->headerView()->binderDefaultBtn()->isUserInteractionEnabled());
    EXPECT_EQ(chooser->lineView()->frame(), (cg::Rect{0, 83, 320, 1}));
    EXPECT_EQ(rows(*chooser), (std::vector<std::string>{"Minutes", "Weekly plans", "Site notes"}));
    EXPECT_EQ(checked(*chooser), std::vector<std::string>{"Site notes"});
    snapshot("binder-chooser.png");

    const auto r = chooser->myTableView()->rectForRowAtIndexPath({0, 1});
    TestInput::tap(chooser->myTableView(), {r.midX(), r.midY()});
    turn();
    EXPECT_EQ(editor->presentedViewController(), chooser);
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Weekly plans"));
    EXPECT_EQ(binderButton(), withArrow("Weekly plans"));
    EXPECT_EQ(chooser->headerView()->binderDefaultBtn()->titleForState(ui::ControlStates::Normal),
              std::optional<std::string>("Weekly plans"));
    EXPECT_EQ(checked(*chooser), std::vector<std::string>{"Weekly plans"});
    // A tap outside closes it; the choice stays.
    ASSERT_TRUE(ui::ScreenInspector::tapOutside());
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_EQ(binderButton(), withArrow("Weekly plans"));
}

TEST_F(BinderChooserTest, ANewBinderIsListedFirstAndBecomesCurrent) {
    chooser = openChooser();
    ASSERT_TRUE(chooser);
    // OK without editing: the preset name.
    createBinder([](ui::TextField& field) {
        EXPECT_EQ(field.text(), ns::localizedString("NewBinder_default_text"));
        EXPECT_EQ(field.tag(), SelectBinderViewController::kNameFieldTag);
    });
    const std::string preset = ns::localizedString("NewBinder_default_text");
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/.MEMO./" + preset).has_value());
    ASSERT_FALSE(rows(*chooser).empty());
    EXPECT_EQ(rows(*chooser).front(), preset);
    EXPECT_EQ(checked(*chooser), std::vector<std::string>{preset});
    EXPECT_EQ(binderButton(), withArrow(preset));
    EXPECT_EQ(editor->presentedViewController(), chooser);
}

// A server that takes a new binder and holds it unanswered (the request time an hour): the
// overlay's Cancel ends it at once and says once that the change may or may not have reached the
// server; the binders are listed again, the typed name is offered again, the late answer changes
// nothing on screen, and the binder chosen stays.
TEST_F(BinderChooserTest, TheOverlaysCancelEndsANewBinderTheServerHolds) {
    chooser = openChooser();
    ASSERT_TRUE(chooser);
    const auto before = rows(*chooser);
    const auto chosen = binderButton();
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    emuServer_->clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const auto held = datatest::cancelHeldWrite(*emuServer_, "POST", "/MEMOCAT/", [&] {
        createBinder([](ui::TextField& field) { field.setText("Drafts"); });
    });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the new binder offers no Cancel of its own";
    turn();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    const auto since = datatest::requestsSince(*emuServer_, held);
    EXPECT_NE(std::find(since.begin(), since.end(), "GET /MEMOCAT/.MEMO."), since.end()) << "the binders were not listed again";
    EXPECT_EQ(rows(*chooser), before);

    // The late answer: made after all; said, and the binders listed again show it; the binder
    // chosen stays, and no name is offered again for a second one.
    ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/.MEMO./Drafts").has_value()) << "the server did not make it late";
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([&] {
        const auto now = rows(*chooser);
        return std::find(now.begin(), now.end(), "Drafts") != now.end();
    }));
    EXPECT_EQ(binderButton(), chosen);
    EXPECT_FALSE(ui::ScreenInspector::alertTextField(0)) << "the name was offered for a second binder";
}

TEST_F(BinderChooserTest, ListedAndEmptyNamesAndLongPastesAreRefused) {
    chooser = openChooser();
    ASSERT_TRUE(chooser);
    struct Case {
        const char* name;
        std::string title;
        std::string message;
        bool recorded;  // shown by the name check of the storage client
    };
    const Case cases[] = {
        {"Minutes", ns::localizedString("title_error"), ns::localizedString("binder_same_name_error"), false},
        {"", ns::localizedString("alert"), ns::localizedString("binder_new_binder_enter_name"), true},
        {"a:b", ns::localizedString("alert"), ns::localizedString("message_word_can_not_use_for_file_folder_name"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emuServer_->clearRequests();
        NeighbourServices::clearRecordedAlerts();
        ui::ScreenInspector::clearAlertLog();
        createBinder([&](ui::TextField& field) { field.setText(c.name); });
        if (c.recorded) {
            const auto alerts = NeighbourServices::recordedAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].title.value_or(""), c.title);
            EXPECT_EQ(alerts[0].message.value_or(""), c.message);
        } else {
            auto alert = ui::ScreenInspector::currentAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, c.title);
            EXPECT_EQ(alert->message, c.message);
            closeAlerts();
        }
        EXPECT_TRUE(requests("POST", "/MEMOCAT/").empty());
    }
    EXPECT_EQ(rows(*chooser).size(), 3u);

    // The name field: typing up to 200, a paste that would pass it refused whole.
    TestInput::tap(chooser->addBinderBtn());
    turn();
    auto field = ui::ScreenInspector::alertTextField(0);
    ASSERT_TRUE(field);
    TestInput::tap(field);
    field->setText(std::string(199, 'b'));
    field->setSelectedRange({199, 0});
    ASSERT_TRUE(TestInput::paste("xy"));
    EXPECT_EQ(field->text(), std::string(199, 'b'));
    ASSERT_TRUE(TestInput::typeText("z"));
    ASSERT_TRUE(TestInput::typeText("z"));
    EXPECT_EQ(field->text(), std::string(199, 'b') + "z");
    snapshot("binder-chooser-new-binder.png");
    ASSERT_TRUE(answer(ns::localizedString("alert_cancel")));
    EXPECT_TRUE(requests("POST", "/MEMOCAT/").empty());
}

TEST_F(BinderChooserTest, TheHeaderStartsAMemoInTheBinderItNames) {
    auto header = BinderDefaulteHeader::make({0, 0, 320, 44});
    EXPECT_EQ(header->binderDefaultTitle()->frame(), (cg::Rect{15, 0, 320, 22}));
    EXPECT_EQ(header->binderDefaultBtn()->frame(), (cg::Rect{15, 22, 320, 22}));
    EXPECT_EQ(header->lineLabel()->frame(), (cg::Rect{0, 43, 320, 1}));
    EXPECT_DOUBLE_EQ(header->lineLabel()->alpha(), 0.5);
    // The binder tab's use with no binder on the server: the localized default binder.
    const std::string binder = ns::localizedString("word_default_binder");
    header->binderDefaultTitle()->setText(binder);
    header->binderDefaultBtn()->setTitle(ns::localizedString("binder_new_note") + " " + ns::localizedString("greater_than"),
                                         ui::ControlStates::Normal);
    root_->view()->addSubview(header);
    snapshot("binder-header.png");
    TestInput::tap(header->binderDefaultBtn());
    turn(0.5);
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>(binder));
    auto opened = std::dynamic_pointer_cast<NewMemoEditViewController>(root_->presentedViewController());
    ASSERT_TRUE(opened) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(opened->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_FALSE(opened->remoteFileUrl());
}

TEST_F(BinderChooserTest, ARowFollowsItsTablesWidth) {
    int tapped = -1;
    for (double width : {381.0, 703.0}) {
        SCOPED_TRACE(width);
        auto table = std::make_shared<ui::TableView>(cg::Rect{0, 0, width, 300});
        auto cell = VHBinderViewCell::folderListCellFromTableView(*table, "2026/12/16 09:30:00", "Site notes",
                                                                  "unused", [&](ui::Button& b) { tapped = b.tag(); }, 7);
        EXPECT_EQ(cell->labTimeSize()->text(), "2026/12/16 09:30:00");
        EXPECT_EQ(cell->labTimeSize()->frame(), (cg::Rect{15, 2, width - 60, 20}));
        EXPECT_EQ(cell->labName()->frame(), (cg::Rect{15, 22, width - 60, 20}));
        EXPECT_EQ(cell->optionBtn()->frame(), (cg::Rect{width - 40, 2, 32, 40}));
        EXPECT_EQ(cell->optionBtn()->tag(), 7);
        EXPECT_TRUE(cell->optionBtn()->imageForState(ui::ControlStates::Normal));
        cell->optionBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(tapped, 7);
        tapped = -1;
    }
}

}  // namespace
