// The group list driven as a user would, against the emulator signed in as ann: opened from the
// phone book's group menu, sections expanded and collapsed, the search, a group chosen as the
// contact filter, the group menu with delete (refused while a contact uses the group), and the
// background refresh stopped by its shared-folder step. Rendered to PNGs under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/phonebook/PhoneGroupEditController.h"
#include "Classes/phonebook/PhoneGroupViewController.h"
#include "Classes/phonebook/SectionHeaderView.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/phonebook/PhoneGroupTestSupport.h"

namespace {

using phonetest::GroupListFlows;
using phonetest::child;
using Lines = std::vector<std::string>;

// Follows one list from collapsed sections through a search to a chosen filter. Each step starts
// from the state the step before left, so the order of the blocks matters.
TEST_F(GroupListFlows, SectionsExpandSearchAndChooseAGroup) {
    const std::string friends = addGroupOf("Friends", 0);
    // The shareTarget1 field ties the group to the department, which is what places it under the
    // "Sales" section below.
    addGroupOf("Sales team", 1, child("shareTarget1", sales_));
    addGroupOf("Everyone", 2);
    addContact("Abe", "あべ", child("groupIndex", friends));
    // Ito belongs to no group, so the contact list at the end can show that the filter really
    // leaves someone out.
    addContact("Ito", "いとう");
    openList();
    const std::string person = L("word_myself");
    const std::string company = L("word_company");
    EXPECT_EQ(list->sectionDataArray(), (Lines{person, "Sales", company}));
    EXPECT_EQ(list->view()->superview(), screen->view());
    EXPECT_EQ(list->tableView()->frame(), (cg::Rect{0, 97, 320, 672}));
    // All collapsed at first.
    EXPECT_EQ(shown(), (std::vector<Lines>{{}, {}, {}}));
    // The department's header carries the prefix while the person section keeps its bare label.
    EXPECT_EQ(header(1)->expandButton()->titleForState(ui::ControlStates::Normal),
              ns::format(L("group_name_prefix"), std::string("Sales")));
    EXPECT_EQ(header(0)->expandButton()->titleForState(ui::ControlStates::Normal), person);

    tapHeader(0);
    EXPECT_EQ(shown(), (std::vector<Lines>{{"Friends"}, {}, {}}));
    EXPECT_TRUE(header(0)->isExpand());
    // The image reaches the same toggle.
    ui::TestInput::tap(header(1)->imgBtn());
    settle();
    EXPECT_EQ(shown(), (std::vector<Lines>{{"Friends"}, {"Sales team"}, {}}));
    phonetest::PhoneBookScreenTest::snapshot(*screen->view(), "phone_group_list.png");
    // A second tap collapses this section alone; "Sales team" stays open beside it.
    tapHeader(0);
    EXPECT_EQ(shown(), (std::vector<Lines>{{}, {"Sales team"}, {}}));

    // Searching opens every section and keeps the names holding the text.
    list->showSearchBar();
    EXPECT_EQ(list->phoneBookSearch()->superview(), list->view());
    // Nothing taps the search field first, so showSearchBar must already have made it the target
    // for typing. Had the text gone elsewhere, the search would be empty and match no group.
    ASSERT_TRUE(ui::TestInput::typeText("e"));
    list->searchBarSearchButtonClicked(*list->phoneBookSearch());
    // All three names hold a lower-case "e"; "Everyone" matches by its later letters, since the
    // search minds case. The first and last sections were collapsed a moment ago, so the search
    // opened them.
    EXPECT_EQ(shown(), (std::vector<Lines>{{"Friends"}, {"Sales team"}, {"Everyone"}}));
    list->phoneBookSearch()->setText("Fr");
    list->searchBarSearchButtonClicked(*list->phoneBookSearch());
    EXPECT_EQ(shown(), (std::vector<Lines>{{"Friends"}, {}, {}}));
    phonetest::PhoneBookScreenTest::snapshot(*screen->view(), "phone_group_list_search.png");
    list->searchBarCancelButtonClicked(*list->phoneBookSearch());
    // Cancel collapses every section. It does not bring back the state from before the search,
    // when "Sales team" was open.
    EXPECT_EQ(shown(), (std::vector<Lines>{{}, {}, {}}));
    EXPECT_TRUE(list->phoneBookSearch()->isHidden());

    // Choosing a group filters the contact list and names its header.
    tapHeader(0);
    auto row = cell(0, 0);
    ASSERT_TRUE(row);
    ui::TestInput::tap(row);
    settle();
    EXPECT_TRUE(list->view()->isHidden());
    const auto groups = manager_->phoneGroupAllArray();
    // The filter index counts through the manager's whole group array, not the rows of a section,
    // so the expected value is looked up there and raised by one. That leaves 0 free to mean that
    // no group is chosen.
    const auto at = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g->groupName() == "Friends"; });
    ASSERT_NE(at, groups.end());
    EXPECT_EQ(manager_->currentGroupIndex(), at - groups.begin() + 1);
    EXPECT_EQ(contactNames(), Lines{"Abe"});
    EXPECT_EQ(screen->buttonGroup()->titleForState(ui::ControlStates::Normal), "Friends");
}

// The stranger shares its name with a real group but not its key, so it finds no filter index. The
// filter must then stay as it was, though the list still closes as after any choice.
TEST_F(GroupListFlows, ChoosingAGroupThatMatchesNoneKeepsTheFilter) {
    addGroupOf("Friends", 0);
    openList();
    manager_->setCurrentGroupIndex(0);
    auto stranger = std::make_shared<PhoneGroupItem>();
    stranger->setGroupName(std::string("Friends"));
    stranger->setKeyid(std::string("no-such-key"));
    // Called directly because no row of the list holds such a group to tap.
    list->selectPhoneBookList(stranger);
    EXPECT_EQ(manager_->currentGroupIndex(), 0);
    EXPECT_TRUE(list->view()->isHidden());
}

// Takes three groups of one section through the menu: one that may not be deleted, one still used
// by a contact, and one that can go. The section is expanded first because the option buttons sit
// in its cells.
TEST_F(GroupListFlows, DeleteIsRefusedWhileUsedElseSentAndTheFilterReset) {
    const std::string used = addGroupOf("Friends", 0);
    const std::string unused = addGroupOf("Golf", 0);
    addGroupOf("Standard", 0, child("noDelete", "1", "integer"));
    addContact("Abe", "あべ", child("groupIndex", used));
    openList();
    tapHeader(0);
    // Finds a row by name, so the test does not depend on the order in which the groups are
    // listed. For an unknown name it records a failure and falls back to row 0.
    auto rowOf = [this](const std::string& name) {
        const auto& rows = list->dataArray()[0];
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r]->groupName() == name) return static_cast<long>(r);
        ADD_FAILURE() << name;
        return 0L;
    };
    auto openMenu = [&](const std::string& name) {
        const long r = rowOf(name);
        auto c = cell(0, r);
        ASSERT_TRUE(c);
        // The tag is row * 10000 + section. In section 0 that leaves r * 10000, so row 2 carries
        // 20000.
        EXPECT_EQ(c->optionBtn()->tag(), r * 10000);
        ui::TestInput::tap(c->optionBtn());
        settle();
    };

    // The standard group offers no delete.
    openMenu("Standard");
    auto menu = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, "Standard");
    EXPECT_EQ(menu->buttonTitles(), (Lines{L("word_phone_book_list"), L("menu_file_edit"), L("button_cancel_japanese")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("button_cancel_japanese")));
    settle();

    // Cleared before the menu opens, so the empty request list checked further down covers the
    // whole refused delete: the use by Abe is found from contacts already held, without asking the
    // server.
    server_->server().clearRequests();
    openMenu("Friends");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("menu_file_delete")));
    settle();
    auto confirmation = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title, L("menu_file_phonegroup_delete"));
    EXPECT_EQ(confirmation->message, ns::format(L("message_phonegroup_delete"), std::string("Friends")));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    settle();
    // The refusal follows the confirmation, so the check for use runs after OK and not when the
    // menu entry is chosen.
    auto refusal = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, L("word_group_delete_error"));
    EXPECT_EQ(refusal->message, L("message_group_using_phone_book_can_not_delete"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    settle();
    EXPECT_TRUE(requestLines().empty());

    // A filter other than 0 is set first, so that the reset after the delete can be seen.
    manager_->setCurrentGroupIndex(2);
    openMenu("Golf");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("menu_file_delete")));
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    // Waits for the row count as well as the overlay, since the rows drop from 3 to 2 only once
    // the deleted group has left the list.
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && list->dataArray()[0].size() == 2; }));
    // The delete names the group by its key and is followed by one fresh read of all groups, with
    // nothing sent in between.
    EXPECT_EQ(requestLines(), (Lines{"DELETE /PHONEBOOKGROUP/" + unused, "GET /PHONEBOOKGROUP"}));
    EXPECT_EQ(manager_->currentGroupIndex(), 0);
    EXPECT_EQ(manager_->phoneGroupAllArray().size(), 2u);
}

// A refresh reads the shared folders before the groups. Both ways of stopping at that first step,
// a refusal and a Cancel, must end the refresh without a group request or the message for a failed
// group read.
TEST_F(GroupListFlows, RefreshStoppedByTheSharedFolderStepSendsNoGroupRequest) {
    addGroupOf("Friends", 0);
    openList();
    struct Case {
        const char* what;
        std::function<void()> force;
        bool cancel;  // the person presses the overlay's Cancel while the folders are read
    };
    datatest::ScopedRequestTime longWait(3600);  // a stalled read ends by the Cancel alone
    const std::vector<Case> cases = {
        {"refused (16)",
         [this] { server_->server().setFault("/SHAREFOLDER", emu::Fault{401, "<Error><Code>PE003</Code></Error>", {}, {}}); },
         false},
        {"cancelled (4)", [this] { server_->server().setFault("/SHAREFOLDER", emu::Fault{.stall = true}); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager_->setShareFolderArray({});  // the step reads the folders only while none are held
        c.force();
        server_->server().clearRequests();
        ui::ScreenInspector::clearAlertLog();
        list->refreshPhoneGroupBackGround();
        if (c.cancel) {
            // Cancel has to arrive while the folder read is stalled, so the test first waits until
            // the server has seen the request.
            ASSERT_TRUE(waitUntil([this] { return !requestLines().empty(); }));
            // The controller is made just for this call. The Cancel still reaches the waiting
            // overlay, so it does not depend on which controller instance receives it.
            std::make_shared<VarnholtHDSplitViewController>()->doCancel();
            ASSERT_TRUE(waitUntil([] { return OverlayWait::liveCount() == 0; }));
        }
        ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
        settle();
        const auto lines = requestLines();
        ASSERT_FALSE(lines.empty());
        // rfind with position 0 tests for a prefix, so whatever follows the path in the request
        // line does not matter.
        EXPECT_EQ(lines.front().rfind("GET /SHAREFOLDER", 0), 0u) << lines.front();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /PHONEBOOKGROUP"), 0);
        // Other alerts are allowed here; just the message about failed groups is ruled out.
        for (const auto& alert : ui::ScreenInspector::presentedAlerts())
            EXPECT_NE(alert.info.message, L("get_phonebookgroup_failed"));
        server_->server().clearFaults();
        // The flag must be down again once the refresh is over, or the Cancel would carry over
        // into later requests.
        EXPECT_FALSE(requestCancelFlag.load());
    }
}

// With groups off a header is itself the choice: a tap does not expand the section but takes its
// first group as the filter.
TEST_F(GroupListFlows, WithoutGroupsAHeaderChoosesItsSectionsFirstGroup) {
    config_->setHasGroup(false);
    addGroupOf("Everyone", 2);
    addGroupOf("Mine", 0);
    openList();
    const std::string person = L("word_myself");
    const std::string company = L("word_company");
    // The company section leads in this mode, so the person section is index 1 and the department
    // index 2 in the taps below.
    EXPECT_EQ(list->sectionDataArray(), (Lines{company, person, "Sales"}));
    EXPECT_FALSE(list->searchItem());
    auto h = header(1);
    ASSERT_TRUE(h);
    // The expand image is left out of the header, since there is nothing to expand.
    EXPECT_FALSE(h->imgBtn()->superview());
    EXPECT_EQ(h->expandButton()->titleColorForState(ui::ControlStates::Normal), ui::Color::black());
    // An empty section is no choice.
    tapHeader(2);
    EXPECT_FALSE(list->view()->isHidden());
    tapHeader(1);
    EXPECT_TRUE(list->view()->isHidden());
    // The screen shows the section's label, not the name of the group "Mine" that was picked
    // behind it.
    EXPECT_EQ(screen->noGroupTitle(), person);
    const auto groups = manager_->phoneGroupAllArray();
    const auto mine = std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g->groupName() == "Mine"; });
    ASSERT_NE(mine, groups.end());
    // As with a chosen row, the index is the position among all groups plus one, whichever section
    // the group came from.
    EXPECT_EQ(manager_->currentGroupIndex(), mine - groups.begin() + 1);
    config_->setHasGroup(true);
}

TEST_F(GroupListFlows, ANewerRefreshWinsOverAnOlderOne) {
    addGroupOf("Old", 0);
    openList();
    // The first refresh's groups arrive late; a group is added before the second starts.
    emu::Fault late;
    // The delay applies to one GET alone, so the first refresh is held for 1.5 seconds while the
    // second is answered without delay.
    late.delaySeconds = 1.5;
    late.times = 1;
    late.method = "GET";
    server_->server().setFault("/PHONEBOOKGROUP", late);
    server_->server().clearRequests();
    list->refreshPhoneGroupBackGround();
    // The second refresh must not start before the first request has reached the server, or the
    // delay could fall on the wrong one.
    ASSERT_TRUE(waitUntil([this] {
        const auto lines = requestLines();
        return std::find(lines.begin(), lines.end(), "GET /PHONEBOOKGROUP") != lines.end();
    }));
    addGroupOf("New", 0);
    list->refreshPhoneGroupBackGround();
    ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
    // Two groups mean the newer answer stayed in place. Had an answer from before "New" was added
    // been kept, the count would be 1.
    EXPECT_EQ(manager_->phoneGroupAllArray().size(), 2u);
}

TEST_F(GroupListFlows, NewGroupButtonOpensTheEditorAsAFormSheet) {
    openList();
    // Set to 0 so that the -1 checked below must come from the button, which marks the editor as
    // creating a group and not editing an existing one.
    manager_->setCurrentEditGroupIndex(0);
    ui::TestInput::tap(list->newGroupBtn());
    settle();
    auto editor = std::dynamic_pointer_cast<PhoneGroupEditController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(manager_->currentEditGroupIndex(), -1);
    EXPECT_TRUE(editor->isNewCreate());
    EXPECT_EQ(editor->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // The editor is handed the list it was opened from.
    EXPECT_EQ(editor->phoneGroupView(), list);
}

TEST_F(GroupListFlows, BackPopoverUncoversTheContactList) {
    openList();
    ui::TestInput::tap(list->backBtn());
    settle();
    auto menu = std::dynamic_pointer_cast<GroupSelectPoPover>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pickerArray(), Lines{L("word_phone_book_list")});
    EXPECT_EQ(menu->preferredContentSize(), (cg::Size{150, 57})) << "one row below the arrow's band";
    // The row is chosen through the table's delegate method, which runs the same choice handling
    // without a tap on the cell.
    menu->didSelectRowAtIndexPath(*menu->tb(), {0, 0});
    settle();
    EXPECT_TRUE(list->view()->isHidden());
}

}  // namespace
