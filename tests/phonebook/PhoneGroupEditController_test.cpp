// The group editor and the contact's group, driven as a user would against the emulator signed in
// as ann: new and changed groups from the group list with their requests, a failed save, the
// rights and titles, the limits and the change test with the discard question, the department
// range; in the contact editor the group picker, a group created over the form and chosen, a
// cancelled creation, the choice by name and after creation, and the sign-out on a refused group
// read. The editor's three modes, the editor over the contact editor and the picker are rendered
// to PNGs under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/phonebook/GroupSelectViewController.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneGroupEditController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/phonebook/PhoneGroupTestSupport.h"
#include "tests/support/CaptionGap.h"

namespace {

using phonetest::child;
using phonetest::GroupListFlows;
using Lines = std::vector<std::string>;

// Drives the phone group editor through simulated taps and typing, then compares what the screen
// shows, what the emulator was asked and what the data manager holds. The tests add their groups
// to the emulator before the list or a contact is opened, clear the request and alert logs just
// before the step under test, and wait for overlays and repeated reads to finish before they look
// at results. The helpers here find the editor on top, read alerts and filter requests.
// ContactGroupFlows builds on them to reach the same editor from a contact's form, where it lies
// inside the form's view.
class GroupEditorFlows : public GroupListFlows {
protected:
    // Gives null when the top controller is of another type, so tests use it both to fetch the
    // editor and to prove that it has closed. An editor lying over the contact form is fetched
    // through currentEditView instead.
    static std::shared_ptr<PhoneGroupEditController> topGroupEditor() {
        return std::dynamic_pointer_cast<PhoneGroupEditController>(ui::ScreenInspector::topViewController());
    }
    static std::shared_ptr<PhoneBookEditController> topContactEditor() {
        return std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController());
    }
    // Joins title and message so that one comparison covers both. With no alert up it returns a
    // fixed text, and the comparison fails readably instead of reading an empty optional.
    static std::string alertText() {
        const auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->title + " / " + alert->message : std::string("(none)");
    }
    // Does no more than settle when no alert is up. A failed ASSERT in here leaves this helper
    // alone; the calling test runs on.
    static void dismissAlert() {
        if (ui::ScreenInspector::currentAlert()) {
            ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
        }
        settle();
    }
    // Keeps the order of the requests and drops the reads, so a test can demand an exact list of
    // changes without caring how often the lists were read again.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        // rfind with start position 0 can match at the beginning only, which makes it a prefix
        // test: "GET /PHONEBOOKGROUP" is dropped, "PUT /PHONEBOOKGROUP/..." is kept.
        for (const auto& line : requestLines())
            if (line.rfind("GET ", 0) != 0) out.push_back(line);
        return out;
    }
    // The editor of a listed group, through its menu's edit (or show) entry.
    std::shared_ptr<PhoneGroupEditController> openGroup(long section, const std::string& name) {
        // The header is tapped only while the section is collapsed, so a section that an earlier
        // call opened is left as it is.
        if (!list->sectionExpanded(static_cast<std::size_t>(section))) tapHeader(section);
        const auto& rows = list->dataArray()[static_cast<std::size_t>(section)];
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& g) { return g->groupName() == name; });
        EXPECT_NE(at, rows.end()) << name;
        // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned.
        // Without this return the end iterator would give a row that does not exist.
        if (at == rows.end()) return nullptr;
        auto c = cell(section, at - rows.begin());
        ui::TestInput::tap(c->optionBtn());
        settle();
        const auto menu = ui::ScreenInspector::currentAlert();
        const auto titles = menu ? menu->buttonTitles() : Lines{};
        // Which entry the menu offers depends on the rights to the group. If no menu came up, the
        // titles are empty, the show entry is tried and the failed tap is reported.
        const bool edit = std::find(titles.begin(), titles.end(), L("menu_file_edit")) != titles.end();
        EXPECT_TRUE(ui::ScreenInspector::tapButton(L(edit ? "menu_file_edit" : "menu_file_show")));
        settle();
        return topGroupEditor();
    }
    // Typed text goes to the field that has the focus, so the tap must have taken it first;
    // otherwise the text could land in another field.
    static void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        ui::TestInput::tap(field);
        ASSERT_TRUE(field->isFirstResponder());
        ASSERT_TRUE(ui::TestInput::typeText(text));
    }
};

TEST_F(GroupEditorFlows, NewGroupFromTheListIsPostedAndTheListReloads) {
    openList();
    ui::TestInput::tap(list->newGroupBtn());
    settle();
    auto editor = topGroupEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleItem()->title(), L("word_group_edit2"));
    EXPECT_EQ(editor->segControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(editor->authLabel()->text(), L("word_myself"));
    // The personal range shows four rows. The range's label below starts at y 88, two rows of 44
    // down, and begins at x 120 like the name field and the segments.
    EXPECT_EQ(editor->backViewLines()->lineNumber(), 4);
    EXPECT_EQ(editor->backViewLines()->frame(), (cg::Rect{0, 44, 540, 177}));
    EXPECT_TRUE(editor->permissionBtn()->isHidden());
    EXPECT_TRUE(editor->permissionBtnLabel()->isHidden());
    EXPECT_EQ(editor->groupNameTextField()->frame(), (cg::Rect{120, 10, 370, 24}));
    EXPECT_EQ(editor->authLabel()->frame(), (cg::Rect{120, 88, 300, 44}));
    EXPECT_EQ(editor->segControl()->frame().origin.x, 120);
    phonetest::PhoneBookScreenTest::snapshot(*editor->view(), "phone_group_editor_new.png");

    // An empty name is refused without a request.
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    editor->saveAction();
    settle();
    EXPECT_EQ(alertText(), L("menu_file_edit") + " / " + L("message_please_group_name"));
    dismissAlert();
    EXPECT_TRUE(requestLines().empty());

    // A name of blanks is a name, saved as typed.
    typeInto(editor->groupNameTextField(), "  ");
    editor->saveAction();
    // Three things must hold together: the overlay is gone, the editor is closed and the manager
    // has the new group. The first two alone could be true before the groups have been read again.
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topGroupEditor() &&
                                          manager_->phoneGroupAllArray().size() == 1; }));
    EXPECT_EQ(writes(), Lines{"POST /PHONEBOOKGROUP/"});
    // The read must come last, after the POST, because the manager's groups checked below come
    // from it.
    EXPECT_EQ(requestLines().back(), "GET /PHONEBOOKGROUP");
    EXPECT_EQ(manager_->phoneGroupAllArray().front()->groupName(), "  ");
}

// A click anywhere on the name's or the comment's row takes that field: on its caption, on the
// field, and right of it up to the row's end.
TEST_F(GroupEditorFlows, AClickAnywhereOnAFieldsRowTakesThatField) {
    openList();
    ui::TestInput::tap(list->newGroupBtn());
    settle();
    auto editor = topGroupEditor();
    ASSERT_TRUE(editor);
    const auto lines = editor->backViewLines();
    // The name field comes first and the comment field last, so the comment field has the focus
    // when the loops end. The typing after them relies on that.
    for (const auto& field : {editor->groupNameTextField(), editor->groupDetailTextField()}) {
        const cg::Rect frame = field->frame();
        // With the name field at x 120 and 370 wide in a panel of 540, the clicks fall at x 20,
        // 305, 510 and 530: left of the field, inside it, and twice to its right.
        for (const double x : {20.0, frame.midX(), frame.maxX() + 20, lines->bounds().width() - 10}) {
            SCOPED_TRACE(field->placeholder() + " clicked at x " + std::to_string(x));
            const auto other = field == editor->groupNameTextField() ? editor->groupDetailTextField() : editor->groupNameTextField();
            // The other field gets the focus first. Otherwise a click that does nothing would
            // pass, because the field would still hold the focus from the round before.
            other->becomeFirstResponder();
            settle();
            // The tap is aimed at the panel, in the panel's own coordinates, and not at the field,
            // so the panel has to pass it on.
            ui::TestInput::tap(lines, {x, frame.midY()});
            settle();
            EXPECT_TRUE(field->isFirstResponder());
        }
    }
    ASSERT_TRUE(ui::TestInput::typeText("z"));
    EXPECT_EQ(editor->groupDetailTextField()->text(), "z");
    editor->groupDetailTextField()->resignFirstResponder();
}

TEST_F(GroupEditorFlows, ChangedGroupIsPutAndAFailedSaveKeepsTheEditor) {
    // The key is kept because the PUT further down must name exactly this group.
    const std::string key = addGroupOf("Friends", 0, child("groupDetail", "old"));
    openList();
    auto editor = openGroup(0, "Friends");
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isNewCreate());
    editor->groupDetailTextField()->setText("new comment");
    // The save fails with a 500. The fault stays in force until it is cleared, so the editor is
    // checked in its failed state before the second try.
    server_->server().setFault("/PHONEBOOKGROUP/", emu::Fault{500, ""});
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    editor->saveAction();
    settle();
    EXPECT_EQ(alertText(), L("warning") + " / " + L("update_phonebookgroup_failed"));
    EXPECT_TRUE(overlayDone());
    dismissAlert();
    // Compares the objects, so an editor that was closed and opened anew would not pass.
    EXPECT_EQ(topGroupEditor(), editor);
    EXPECT_EQ(editor->groupDetailTextField()->text(), "new comment");
    EXPECT_TRUE(editor->saveItem()->isEnabled());

    // The same editor saves again without new input, which shows that the failure left its content
    // and its save button usable. Clearing the log keeps the failed PUT out of the final
    // comparison.
    server_->server().clearFaults();
    server_->server().clearRequests();
    editor->saveAction();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topGroupEditor(); }));
    // A separate wait, since the editor may close before the groups have been read again with the
    // new comment.
    ASSERT_TRUE(waitUntil([this] {
        const auto groups = manager_->phoneGroupAllArray();
        return groups.size() == 1 && groups.front()->groupDetail() == "new comment";
    }));
    EXPECT_EQ(writes(), Lines{"PUT /PHONEBOOKGROUP/" + key});
}

// A server that takes a group's save or delete and holds it unanswered (the request time an
// hour): the overlay's Cancel ends it at once and says once that the change may or may not have
// reached the server; a stopped save leaves the editor open with what was typed, nothing is
// reported as done, the groups are read again, and the late answer changes nothing on screen.
TEST_F(GroupEditorFlows, TheOverlaysCancelEndsAGroupChangeTheServerHolds) {
    addGroupOf("Friends", 0, child("groupDetail", "old"));
    addGroupOf("Golf", 0);
    openList();
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    // Lives outside the cases because their lambdas capture it by reference. It is set for the
    // save and null for the delete, and the loop uses that to decide whether the editor is
    // checked.
    std::shared_ptr<PhoneGroupEditController> editor;
    struct Case {
        const char* what;
        const char* method;
        // Kept apart from the sending tap so that the loop can note the groups and clear the logs
        // in between. Requests made while getting there then do not count.
        std::function<void()> open;   // up to the tap that sends the change
        std::function<void()> start;  // that tap
    };
    const std::vector<Case> cases = {
        {"save", "PUT",
         [&] {
             editor = openGroup(0, "Friends");
             ASSERT_TRUE(editor);
             editor->groupDetailTextField()->setText("new comment");
         },
         [&] { editor->saveAction(); }},
        {"delete", "DELETE",
         [&] {
             // Drops the editor left from the save case; otherwise the loop would look for an open
             // editor during the delete.
             editor.reset();
             if (!list->sectionExpanded(0)) tapHeader(0);
             const auto& rows = list->dataArray()[0];
             const auto at = std::find_if(rows.begin(), rows.end(), [](const auto& g) { return g->groupName() == "Golf"; });
             ASSERT_NE(at, rows.end());
             ui::TestInput::tap(cell(0, at - rows.begin())->optionBtn());
             settle();
             ASSERT_TRUE(ui::ScreenInspector::tapButton(L("menu_file_delete")));
             settle();
         },
         [] { ASSERT_TRUE(ui::ScreenInspector::tapButton("OK")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        // The number to compare with after the Cancel. For the delete it is 2 and must still be 2
        // while the server holds the request; it falls to 1 after the late answer.
        const auto groupsBefore = manager_->phoneGroupAllArray();
        server_->server().clearRequests();
        ui::ScreenInspector::clearAlertLog();
        // Sends the change, has the held request cancelled and returns a record. The later checks
        // take that record as their starting point for alerts and requests, and answerLate uses it
        // to release the answer.
        const auto held = cancelHeldWrite(c.method, "/PHONEBOOKGROUP/", c.start);
        ASSERT_EQ(held.cancels, 1);
        EXPECT_EQ(held.liveAtCancel, 1u) << "the change offers no Cancel of its own";
        // The overlay can be gone while a wait object is still alive, so both are awaited before
        // the state after the Cancel is judged.
        ASSERT_TRUE(waitUntil([this] { return overlayDone() && OverlayWait::liveCount() == 0; }));
        settle();
        // The cancel flag must be down again once the cancelled change has ended.
        EXPECT_FALSE(requestCancelFlag.load());
        // The Cancel itself raises no alert. The message about the outcome comes after answerLate
        // below.
        EXPECT_TRUE(alertsSince(held).empty()) << "said before the server's answer told";
        const auto since = requestsSince(held);
        EXPECT_NE(std::find(since.begin(), since.end(), "GET /PHONEBOOKGROUP"), since.end()) << "the groups were not read again";
        EXPECT_EQ(manager_->phoneGroupAllArray().size(), groupsBefore.size());
        if (editor) {
            EXPECT_EQ(topGroupEditor(), editor) << "the editor was closed";
            EXPECT_EQ(editor->groupDetailTextField()->text(), "new comment");
        }

        // The late answer: the change was made; said, and the screen shows it (a stopped save's
        // editor closes as on a save, the groups read again).
        ASSERT_TRUE(answerLate(held));
        ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        EXPECT_EQ(alertsSince(held), Lines{writeMadeLine()});
        dismissAlert();
        if (editor) {
            ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topGroupEditor(); }));
            ASSERT_TRUE(waitUntil([this] {
                for (const auto& g : manager_->phoneGroupAllArray())
                    if (g->groupDetail() == "new comment") return true;
                return false;
            }));
        }
    }
    // The groups read again after the delete's late answer no longer hold it.
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && manager_->phoneGroupAllArray().size() == 1; }));
}

TEST_F(GroupEditorFlows, RightsDecideTitleAndControls) {
    // The second argument is the range: 0 for personal, 1 for a department, 2 for the whole
    // company. The groups given "bob" belong to another user than the signed-in ann, so
    // editpermission decides what she may change there.
    addGroupOf("Owned", 2);
    addGroupOf("Allowed", 2, child("editpermission", "1", "integer"), "bob");
    addGroupOf("Locked", 2, child("editpermission", "0", "integer"), "bob");
    addGroupOf("Standard", 2, child("noDelete", "1", "integer"));
    openList();
    struct Case {
        const char* name;
        const char* title;
        // The sharing flag stands for two controls, the range segments and the permission button,
        // which must be enabled or disabled together.
        bool nameField, commentField, sharing, save;
    };
    // An own group can be changed in full; noDelete on an own group locks its name and leaves the
    // rest open. For bob's groups, editpermission 1 opens name and comment but not the range, and
    // 0 locks everything, the save button included.
    const Case cases[] = {
        {"Owned", "word_group_edit2", true, true, true, true},
        {"Allowed", "custom_group_edit_owner", true, true, false, true},
        {"Locked", "view_group", false, false, false, false},
        {"Standard", "word_group_edit2", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The company's groups stand in the last section, so the index is the number of sections
        // less one.
        auto editor = openGroup(static_cast<long>(list->sectionDataArray().size()) - 1, c.name);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->titleItem()->title(), L(c.title));
        EXPECT_EQ(editor->groupNameTextField()->isEnabled(), c.nameField);
        EXPECT_EQ(editor->groupDetailTextField()->isEnabled(), c.commentField);
        EXPECT_EQ(editor->segControl()->isEnabled(), c.sharing);
        EXPECT_EQ(editor->permissionBtn()->isEnabled(), c.sharing);
        EXPECT_EQ(editor->saveItem()->isEnabled(), c.save);
        // Company range: 5 panel rows with the switch.
        EXPECT_EQ(editor->backViewLines()->lineNumber(), 5);
        EXPECT_FALSE(editor->permissionBtn()->isHidden());
        // The range's text stands clearly apart from its caption (which has no colon).
        std::shared_ptr<ui::View> rangeCaption;
        // The caption is found by its text among the panel's subviews; the cast skips views that
        // are not labels.
        for (const auto& view : editor->backViewLines()->subviews()) {
            auto label = std::dynamic_pointer_cast<ui::Label>(view);
            if (label && label->text() == L("word_share_range_is")) rangeCaption = label;
        }
        ASSERT_TRUE(rangeCaption);
        const auto gap = testsupport::captionInkGap(*editor->backViewLines(), *rangeCaption, *editor->authLabel());
        ASSERT_TRUE(gap);
        EXPECT_GE(*gap, 12);
        if (std::string(c.name) == "Allowed") phonetest::PhoneBookScreenTest::snapshot(*editor->view(), "phone_group_editor_owner.png");
        if (std::string(c.name) == "Locked") phonetest::PhoneBookScreenTest::snapshot(*editor->view(), "phone_group_editor_view.png");
        // Opening alone must not count as a change. The cancel that follows depends on it: it must
        // close the editor without a question, so that the next case starts from the list.
        EXPECT_FALSE(editor->isContentsChanged());
        editor->cancelAction();
        settle();
        EXPECT_FALSE(topGroupEditor());
    }
}

TEST_F(GroupEditorFlows, LimitsAndTheDiscardQuestion) {
    addGroupOf("Friends", 0);
    openList();
    auto editor = openGroup(0, "Friends");
    ASSERT_TRUE(editor);
    // The old name is emptied first, or its 7 letters would take up part of the limit measured
    // here.
    editor->groupNameTextField()->setText("");
    ui::TestInput::tap(editor->groupNameTextField());
    // A paste that is too long is cut, not refused: of 40 letters the first 30 stay. One more
    // typed letter is then dropped.
    ASSERT_TRUE(ui::TestInput::paste(std::string(40, 'x')));
    EXPECT_EQ(editor->groupNameTextField()->text(), std::string(30, 'x'));
    ASSERT_TRUE(ui::TestInput::typeText("y"));
    EXPECT_EQ(editor->groupNameTextField()->text(), std::string(30, 'x'));
    ui::TestInput::tap(editor->groupDetailTextField());
    ASSERT_TRUE(ui::TestInput::paste(std::string(999, 'c')));
    // The comment's limit is 1000: after 999 pasted letters the "d" still fits as the thousandth
    // and the "e" is dropped.
    ASSERT_TRUE(ui::TestInput::typeText("de"));
    EXPECT_EQ(editor->groupDetailTextField()->text(), std::string(999, 'c') + "d");

    // A changed name asks before it is discarded; its cancel keeps the editor.
    server_->server().clearRequests();
    editor->cancelAction();
    settle();
    EXPECT_EQ(alertText(), L("menu_file_edit") + " / " + L("message_question_destory_editing_group"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_cancel")));
    settle();
    EXPECT_EQ(topGroupEditor(), editor);
    // Asked a second time, because declining the question has thrown nothing away and the name
    // still differs.
    editor->cancelAction();
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("button_destory")));
    settle();
    EXPECT_FALSE(topGroupEditor());
    // Looks at writes alone, so a read of the groups would not fail the test.
    EXPECT_TRUE(writes().empty());
}

TEST_F(GroupEditorFlows, DepartmentRangeTakesOneDepartment) {
    // A second shared folder gives a second department to switch to. Its id is what a group stores
    // as its target.
    const std::string dev = server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Dev").id;
    addGroupOf("Sales team", 1, child("shareTarget1", sales_));
    openList();
    ASSERT_EQ(list->sectionDataArray().size(), 4u);  // me, Dev, Sales, company (in listing order)
    // The listing order of Dev and Sales is not fixed, so the section is looked up. With four
    // sections both lie at index 1 or 2.
    const long salesSection = list->sectionDataArray()[1] == "Sales" ? 1 : 2;
    auto editor = openGroup(salesSection, "Sales team");
    ASSERT_TRUE(editor);
    // The label shows the server's description of the range.
    EXPECT_EQ(editor->authLabel()->text(), "Sales");
    EXPECT_FALSE(editor->isContentsChanged());
    // Another department alone is a change.
    editor->shareRange()->selectArrayResult({dev});
    EXPECT_EQ(editor->authLabel()->text(), "Dev ");
    EXPECT_TRUE(editor->isContentsChanged());
    // Going back to the first department takes the change back, so the test compares with the
    // original target and does not merely remember that something was touched.
    editor->shareRange()->selectArrayResult({sales_});
    EXPECT_FALSE(editor->isContentsChanged());

    // From the person range back to departments: the picker takes one department.
    editor->segControl()->setSelectedSegmentIndex(0);
    EXPECT_EQ(editor->backViewLines()->lineNumber(), 4);
    EXPECT_TRUE(editor->permissionBtn()->isHidden());
    // Choosing the department segment opens the picker by itself; there is no tap on the
    // permission button.
    editor->segControl()->setSelectedSegmentIndex(1);
    settle();
    auto picker = editor->shareRange()->picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maxIndex(), 1);
    EXPECT_EQ(picker->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Left);
    EXPECT_EQ(editor->backViewLines()->lineNumber(), 5);
    // The picker's rows follow the manager's shared folders, so the position of Dev in that array
    // is the row to select.
    const auto folders = manager_->shareFolderArray();
    const auto devRow = std::find_if(folders.begin(), folders.end(), [](const auto& f) { return f->displayName() == "Dev"; });
    ASSERT_NE(devRow, folders.end());
    picker->didSelectRowAtIndexPath(*picker->tagListTable(), {0, static_cast<long>(devRow - folders.begin())});
    ui::TestInput::tap(picker->exitBtn());
    settle();
    EXPECT_EQ(topGroupEditor(), editor);
    EXPECT_EQ(editor->segControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(editor->authLabel()->text(), "Dev ");
    server_->server().clearRequests();
    editor->saveAction();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topGroupEditor(); }));
    const auto groups = manager_->phoneGroupAllArray();
    // The new target appears only after the groups have been read again, which may end later than
    // the closing of the editor.
    ASSERT_TRUE(waitUntil([this, dev] {
        const auto all = manager_->phoneGroupAllArray();
        return all.size() == 1 && all.front()->shareTarget1() == dev;
    }));
    EXPECT_EQ(manager_->phoneGroupAllArray().front()->shareRange(), 1);
}

// ---------------------------------------------------------------- the contact's group

class ContactGroupFlows : public GroupEditorFlows {
protected:
    // Opens the contact list, uses the position of the name as the row in section 0 and waits for
    // the contact's editor to be on top. Returns null if the name is not listed.
    std::shared_ptr<PhoneBookEditController> openContact(const std::string& sei) {
        show();
        enter();
        const auto names = contactNames();
        const auto at = std::find(names.begin(), names.end(), sei);
        EXPECT_NE(at, names.end());
        if (at == names.end()) return nullptr;
        screen->didSelectRowAtIndexPath(*screen->listTableView(), {0, static_cast<long>(at - names.begin())});
        EXPECT_TRUE(waitUntil([] { return topContactEditor() != nullptr; }));
        settle();
        return topContactEditor();
    }
    // Reads phoneGroupArray, the groups that fit the contact's range plus the create-new row at
    // the end, and not phoneGroupAllArray, which holds the groups of all ranges. A group without a
    // name reads as an empty string.
    static Lines choices(CalendarDataManager& data) {
        Lines out;
        for (const auto& g : data.phoneGroupArray()) out.push_back(g->groupName().value_or(""));
        return out;
    }
    // Opens the picker from the group row, turns the wheel to the row and presses OK.
    static std::shared_ptr<GroupSelectViewController> pick(PhoneBookEditController& editor, int row,
                                                           const std::string& snapshotName = "") {
        // The popover needs a view to point at, so a plain one is put into the form. It stays
        // there after the call.
        auto anchor = std::make_shared<ui::View>(cg::Rect{0, 0, 100, 44});
        editor.view()->addSubview(anchor);
        editor.selectGroup(*anchor);
        settle();
        auto picker = std::dynamic_pointer_cast<GroupSelectViewController>(ui::ScreenInspector::topViewController());
        EXPECT_TRUE(picker);
        if (!picker) return nullptr;
        if (!snapshotName.empty()) phonetest::PhoneBookScreenTest::snapshot(*picker->view(), snapshotName);
        picker->groupPickerView()->selectRow(row, 0, false);
        ui::TestInput::tap(picker->groupOK());
        settle();
        return picker;
    }
};

// With one group offered, row 0 is Friends and row 1 is the create-new row. After Golf is made
// there are two groups and the create-new row moves to 2.
TEST_F(ContactGroupFlows, NewGroupOverTheFormIsChosenAndACancelGivesThePreviousChoiceBack) {
    addGroupOf("Friends", 0);
    const std::string sato = addContact("Sato", "さとう", child("canedit", "1", "integer"));
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    EXPECT_EQ(choices(*manager_), (Lines{"Friends", L("create_new_phonegroup")}));

    auto picker = pick(*editor, 1, "phone_group_picker.png");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->preferredContentSize(), (cg::Size{320, 250}));
    EXPECT_EQ(picker->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Left);
    EXPECT_EQ(picker->groupOK()->titleForState(ui::ControlStates::Normal), "OK");
    EXPECT_EQ(picker->groupOK()->frame(), (cg::Rect{40, 210, 100, 30}));
    // "New Group": the group editor lies over the form with the contact's range.
    auto groupEditor = editor->currentEditView();
    ASSERT_TRUE(groupEditor);
    // The group editor is a subview of the form, not the top controller. That is why its closing
    // is checked below by the missing superview.
    EXPECT_EQ(groupEditor->view()->superview(), editor->view());
    EXPECT_TRUE(groupEditor->isFromPhoneBookEditView());
    EXPECT_FALSE(groupEditor->segControl()->isEnabled());
    EXPECT_EQ(groupEditor->authLabel()->text(), L("word_myself"));
    // No listed group is being edited, which the manager marks with index -1.
    EXPECT_EQ(manager_->currentEditGroupIndex(), -1);
    EXPECT_EQ(editor->pickerRowIndex(), 1);
    phonetest::PhoneBookScreenTest::snapshot(*editor->view(), "phone_group_editor_over_contact.png");

    typeInto(groupEditor->groupNameTextField(), "Golf");
    server_->server().clearRequests();
    groupEditor->saveAction();
    settle();
    EXPECT_TRUE(overlayDone());
    EXPECT_FALSE(groupEditor->view()->superview());
    EXPECT_EQ(writes(), Lines{"POST /PHONEBOOKGROUP/"});
    EXPECT_EQ(editor->groupSelectBtn()->text(), "Golf");
    // A copy taken after the creation. It is used again at the end to look up Golf's key once the
    // contact has been saved.
    const auto rows = manager_->phoneGroupArray();
    // Guards the indexing below. A negative row would turn into a huge unsigned number and fail
    // here too.
    ASSERT_LT(static_cast<std::size_t>(editor->pickerRowIndex()), rows.size());
    EXPECT_EQ(rows[static_cast<std::size_t>(editor->pickerRowIndex())]->groupName(), "Golf");
    // The contact stores the group's key, not its row, because rows shift as groups are added.
    EXPECT_EQ(editor->phoneInfo()->groupIndex(), rows[static_cast<std::size_t>(editor->pickerRowIndex())]->keyid());
    EXPECT_FALSE(editor->currentEditView());

    // Another creation cancelled: the row before the create-new row is chosen again.
    const Lines now = choices(*manager_);
    ASSERT_EQ(now.size(), 3u);
    pick(*editor, 2);
    groupEditor = editor->currentEditView();
    ASSERT_TRUE(groupEditor);
    server_->server().clearRequests();
    groupEditor->cancelAction();
    settle();
    EXPECT_FALSE(groupEditor->view()->superview());
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    // The create-new row was 2, so the cancel goes back to row 1. Whether that is Friends or Golf
    // depends on the order, so the text is compared with the list.
    EXPECT_EQ(editor->pickerRowIndex(), 1);
    EXPECT_EQ(editor->groupSelectBtn()->text(), now[1]);
    EXPECT_TRUE(requestLines().empty());

    // Saved with the contact.
    pick(*editor, static_cast<int>(std::find(now.begin(), now.end(), "Golf") - now.begin()));
    editor->saveAction();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topContactEditor(); }));
    const auto golf = std::find_if(rows.begin(), rows.end(), [](const auto& g) { return g->groupName() == "Golf"; });
    ASSERT_NE(golf, rows.end());
    // The leading ">" makes the key match the whole element content: a key 12 would not be found
    // inside 112.
    EXPECT_NE(records_->contactXml("ACME", sato).value_or("").find(">" + (*golf)->keyid().value_or("?") + "</groupIndex>"),
              std::string::npos);
}

TEST_F(ContactGroupFlows, ADepartmentContactsNewGroupTakesItsDepartment) {
    addGroupOf("Sales team", 1, child("shareTarget1", sales_));
    addContact("Hotline", "ほっと", child("canedit", "1", "integer") + child("shareTarget1", sales_), "ann", 1);
    auto editor = openContact("Hotline");
    ASSERT_TRUE(editor);
    // The contact belongs to Sales, so the choices are the groups of that department and the
    // create-new row.
    EXPECT_EQ(choices(*manager_), (Lines{"Sales team", L("create_new_phonegroup")}));
    pick(*editor, 1);
    auto groupEditor = editor->currentEditView();
    ASSERT_TRUE(groupEditor);
    // The range comes from the contact and cannot be changed here; otherwise the new group might
    // not fit the contact it is made for.
    EXPECT_FALSE(groupEditor->segControl()->isEnabled());
    EXPECT_EQ(groupEditor->segControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(groupEditor->authLabel()->text(), "Sales");
    EXPECT_FALSE(groupEditor->permissionBtn()->isHidden());
    EXPECT_EQ(groupEditor->backViewLines()->lineNumber(), 5);
    typeInto(groupEditor->groupNameTextField(), "Sales B");
    groupEditor->saveAction();
    settle();
    EXPECT_EQ(editor->groupSelectBtn()->text(), "Sales B");
    // Searches the groups of all ranges, so a group saved with a wrong range would still be found
    // and then fail the two checks below.
    const auto all = manager_->phoneGroupAllArray();
    const auto made = std::find_if(all.begin(), all.end(), [](const auto& g) { return g->groupName() == "Sales B"; });
    ASSERT_NE(made, all.end());
    EXPECT_EQ((*made)->shareRange(), 1);
    EXPECT_EQ((*made)->shareTarget1(), sales_);
    EXPECT_EQ(choices(*manager_), (Lines{"Sales team", "Sales B", L("create_new_phonegroup")}));
}

TEST_F(ContactGroupFlows, ChoosingByRowNameAndAfterCreation) {
    const std::string a = addGroupOf("Alpha", 0);
    addGroupOf("Beta", 0);
    // Has the company range, so a personal contact is not offered it: three rows, not four.
    addGroupOf("Gamma", 2);
    addContact("Sato", "さとう", child("canedit", "1", "integer"));
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    ASSERT_EQ(choices(*manager_).size(), 3u);  // Alpha, Beta and the create-new row

    // Row 1 is an existing group, so it is chosen at once and no group editor opens. The
    // create-new row is row 2 here.
    editor->selectOver(1);
    EXPECT_EQ(editor->pickerRowIndex(), 1);
    EXPECT_EQ(editor->groupSelectBtn()->text(), choices(*manager_)[1]);
    EXPECT_FALSE(editor->currentEditView());

    // A marker value: if it is still there after the unknown name, that call has written nothing.
    manager_->setCurrentBranchDepartName(std::string("kept"));
    editor->selectOverWithName("No such group");
    EXPECT_EQ(editor->pickerRowIndex(), 1);
    EXPECT_EQ(manager_->currentBranchDepartName(), "kept");
    // A known name moves the choice to its row and does overwrite the marker.
    editor->selectOverWithName(choices(*manager_)[0]);
    EXPECT_EQ(editor->pickerRowIndex(), 0);
    // A personal group has no department: none is written (not the group's name).
    EXPECT_EQ(manager_->currentBranchDepartName().value_or(""), "");

    // A created group outside the contact's range: row 0 is shown and stored.
    auto company = std::make_shared<PhoneGroupItem>();
    company->setGroupName(std::string("Gamma"));
    company->setShareRange(2);
    editor->selectOveride(company);
    EXPECT_EQ(editor->pickerRowIndex(), 0);
    EXPECT_EQ(editor->groupSelectBtn()->text(), choices(*manager_)[0]);
    EXPECT_EQ(editor->phoneInfo()->groupIndex(), manager_->phoneGroupArray()[0]->keyid());

    // Cancelled while the create-new row is the only choice: no group.
    manager_->reRangePhoneGroupListByPhoneitem(1, "no-such-department");
    ASSERT_EQ(choices(*manager_), Lines{L("create_new_phonegroup")});
    editor->selectOver(0);
    ASSERT_TRUE(editor->currentEditView());
    // There is no row before row 0 to go back to, so both the shown name and the stored group must
    // be emptied.
    editor->currentEditView()->cancelAction();
    EXPECT_EQ(editor->groupSelectBtn()->text(), "");
    EXPECT_FALSE(editor->phoneInfo()->groupIndex().has_value());
    (void)a;
}

TEST_F(ContactGroupFlows, GroupReadRefusedForTheDeviceSignsOut) {
    addContact("Sato", "さとう", child("canedit", "1", "integer"));
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    // Set to true first, so that the false read after the sign-out proves the sign-out cleared it.
    commonAppDelegate::configDefine()->setSavePasswordClient(true);
    // The path without a trailing slash is the one the group list is read from. The refusal
    // carries an error code in its body besides the 401.
    server_->server().setFault("/PHONEBOOKGROUP", emu::Fault{401, "<Error><Code>PE003</Code></Error>", {}, {}});
    ui::ScreenInspector::clearAlertLog();
    editor->refreshPhoneGroup();
    settle();
    EXPECT_EQ(phone_->logouts, 1);
    EXPECT_FALSE(commonAppDelegate::configDefine()->savePasswordClient());
    // Must stop the test when the log is empty, because the next line reads its last entry.
    ASSERT_FALSE(ui::ScreenInspector::presentedAlerts().empty());
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().back().info.message, L("message_device_failed"));
    EXPECT_TRUE(overlayDone());
}

}  // namespace
