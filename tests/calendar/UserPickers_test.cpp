// The participant and substitute popovers against the emulator, driven by touches: the root
// screen, the department picker, the user picker with its ticks and modes, the hand-over to the
// root, and what reaches the editor (only Close reports).
#include <gtest/gtest.h>

#include <set>

#include "Classes/calendar/BushoSelectViewController.h"
#include "Classes/calendar/CompanionViewController.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/calendar/OwerSelectViewController.h"
#include "Classes/calendar/UserSelectViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tools/emulator/DepartmentUsers.h"

namespace {

using ui::ScreenInspector;
using ui::TestInput;
using Users = std::vector<std::shared_ptr<CompanionInfo>>;

// The key is derived from the id, "key-bob" for "bob". Each call makes a new object, so two calls
// with the same id give two records that agree by id but not by pointer; the merging checks
// further down depend on that.
std::shared_ptr<CompanionInfo> userPickersPerson(const std::string& id, const std::string& name) {
    auto user = std::make_shared<CompanionInfo>();
    user->setUser_id(id);
    user->setUser_nm(name);
    user->setUser_key("key-" + id);
    return user;
}

// An absent id comes out as "?" instead of throwing, so a wrong list shows up as a readable
// mismatch. The pointers themselves must not be null.
std::vector<std::string> idsOf(const Users& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u->user_id().value_or("?"));
    return out;
}

// The editor: opens the popovers and records what they report.
class EditorStandIn : public VHViewController, public CompanionDelegate, public OwnerSelectDelegate {
public:
    void selectCompanionArrayResult(const Users& participants) override { companions.push_back(participants); }
    // A null substitute is stored like a real one. An empty vector therefore means that nothing
    // was reported, while a vector holding one null means that "no substitute" was reported.
    void selectOwnerResult(const std::shared_ptr<CompanionInfo>& substitute) override { owners.push_back(substitute); }
    // The given screen becomes the root of the returned navigation stack, anchored to a 40 by 40
    // rectangle in the editor's own view. The presenter is passed as a shared pointer obtained
    // from this, so the editor must already be held by a shared_ptr; SetUp sees to that.
    std::shared_ptr<ui::NavigationController> open(const std::shared_ptr<ui::ViewController>& root) {
        return UserPickerStack::present(ns::weakSelf<ui::ViewController>(this).lock(), root, view(),
                                        cg::Rect(100, 100, 40, 40), ui::PopoverArrowDirection::Any);
    }
    std::vector<Users> companions;
    std::vector<std::shared_ptr<CompanionInfo>> owners;
};

// A test builds a root screen, stores the result of editor->open in stack, and then drives the
// screens through the tap helpers. The helpers settle after each touch, so a test can check the
// outcome on its next line.
class UserPickersTest : public caltest::GroupwareScreenTest {
protected:
    void SetUp() override {
        // The base class comes first: the server, the manager and the departments used below
        // belong to it.
        caltest::GroupwareScreenTest::SetUp();
        manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedInOnline);
        route_ = std::make_unique<emu::DepartmentUsers>(server_->server(), server_->service(), server_->tree(),
                                                         BrandSettings::shared()->departmentListToken(),
                                                         std::vector<std::string>{"ACME"});
        manager_->refreshShareFolder(true);
        editor = std::make_shared<EditorStandIn>();
        show(editor);
        // The manager is a shared object that outlives a test, so picks left by an earlier test
        // would show up in the checks of userList. userSelectTag is not reset here; a test that
        // opens the user picker sets it itself.
        NewCalendarDataManager::share().userList.clear();
    }
    void TearDown() override {
        // The route was built from the emulator's server, which the base class owns, so it is
        // released before the base class tears down.
        route_.reset();
        caltest::GroupwareScreenTest::TearDown();
    }

    // Needs stack to be set and not empty, so it can be called only after editor->open.
    std::shared_ptr<ui::ViewController> top() const { return stack->viewControllers().back(); }
    template <class Screen>
    std::shared_ptr<Screen> topAs() const {
        // Gives null when another kind of screen is on top, which is how a test notices that a
        // push did not happen.
        return std::dynamic_pointer_cast<Screen>(top());
    }
    static std::shared_ptr<ui::TableViewCell> cell(ui::TableView& table, long row) {
        // Layout runs first so that the cells match the current scroll position. The result can be
        // null for a row that is not on screen; callers check for it.
        table.layoutIfNeeded();
        return table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    void tapRow(ui::TableView& table, long row) {
        // A row outside the visible part has no cell to touch, so it is scrolled into view first,
        // without animation, so that the cell can be fetched at once.
        table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::None, false);
        auto c = cell(table, row);
        // ASSERT leaves this helper only; the calling test runs on after the failure is recorded.
        ASSERT_TRUE(c) << row;
        TestInput::tap(c);
        settle();
    }
    void tap(const std::shared_ptr<ui::View>& button) {
        TestInput::tap(button);
        settle();
    }
    // Pushes the department picker from the root's button and picks the department by name.
    std::shared_ptr<UserSelectViewController> pickDepartment(const std::shared_ptr<ui::Button>& rootButton,
                                                             const std::string& department) {
        tap(rootButton);
        auto busho = topAs<BushoSelectViewController>();
        EXPECT_TRUE(busho);
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded by
        // EXPECT and null is returned for the caller to assert on.
        if (!busho) return nullptr;
        // Searching by name keeps the tests independent of the order of the departments. The local
        // shared pointer keeps the picker alive after the tap has pushed the next screen. If no
        // name matches, nothing is tapped, the department picker stays on top and the cast below
        // gives null.
        for (std::size_t i = 0; i < busho->dataArray().size(); ++i) {
            if (busho->dataArray()[i]->displayName() == department) tapRow(*busho->myTable(), static_cast<long>(i));
        }
        return topAs<UserSelectViewController>();
    }
    // The rows whose cells show a tick, among the cells on screen.
    static std::set<long> visibleTicks(ui::TableView& table) {
        std::set<long> out;
        table.layoutIfNeeded();
        // Goes over all rows, but those without a cell are skipped. An empty set thus says that no
        // tick can be seen, not that no row is ticked; tickedRows of the picker answers the
        // latter.
        for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto c = table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            if (c && c->accessoryView()) out.insert(row);
        }
        return out;
    }
    // Answers the department user list with these users, all members.
    void answerUsers(const Users& users) {
        std::string records;
        // The texts are put into the XML without escaping, so ids and names must not contain
        // characters such as & or <.
        auto element = [](const char* name, const std::string& id, const std::string& nm) {
            return std::string("<") + name + "><user_id>" + id + "</user_id><user_nm>" + nm +
                   "</user_nm><user_key>k</user_key></" + name + ">";
        };
        // Each user is written twice: once as a person, and once as a membership whose id has
        // "|dept" appended. For u0 that is a ResultInfo with "u0" and a ResultGroupInfo with
        // "u0|dept". Id and name are dereferenced, so both must be set.
        for (const auto& u : users) records += element("ResultInfo", *u->user_id(), *u->user_nm());
        for (const auto& u : users) records += element("ResultGroupInfo", *u->user_id() + "|dept", "");
        // A fault with status 200 serves here as a canned good answer. It is keyed by the path,
        // not by the department, so whichever department is picked gets these users.
        emu::Fault fault;
        fault.status = 200;
        fault.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result xmlns=\"" +
                     BrandSettings::shared()->protocolNamespace() + "\">" + records + "</Result>";
        fault.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
        server_->server().setFault(emu::DepartmentUsers::kPath, fault);
    }

    std::unique_ptr<emu::DepartmentUsers> route_;
    std::shared_ptr<EditorStandIn> editor;
    // Null until the test assigns the result of editor->open.
    std::shared_ptr<ui::NavigationController> stack;
};

TEST_F(UserPickersTest, ParticipantsAreAddedDepartmentByDepartment) {
    // With 1 several rows can be ticked, as for participants; with 0 a tick moves from row to row,
    // as for the substitute.
    NewCalendarDataManager::share().userSelectTag = 1;
    auto companion = std::make_shared<CompanionViewController>();
    companion->setDelegate(editor);
    const Users handedIn = {userPickersPerson("bob", "Bob")};
    companion->refreshList(handedIn);
    stack = editor->open(companion);
    settle();
    EXPECT_EQ(companion->title(), ns::localizedString("add_companion"));
    // The table and the button row share the height: 176 for the table and 44 for the buttons,
    // which start at y 176, make 220.
    EXPECT_EQ(companion->myTable()->frame(), (cg::Rect{0, 0, 320, 176}));
    EXPECT_EQ(companion->addBtn()->frame(), (cg::Rect{10, 176, 90, 44}));
    EXPECT_EQ(companion->closeBtn()->frame(), (cg::Rect{200, 176, 90, 44}));
    snapshot(*window, "participants.png");

    tap(companion->addBtn());
    auto busho = topAs<BushoSelectViewController>();
    ASSERT_TRUE(busho);
    EXPECT_EQ(busho->title(), ns::localizedString("word_department_select"));
    ASSERT_EQ(busho->myTable()->numberOfRowsInSection(0), 2);
    ASSERT_EQ(busho->dataArray().size(), 2u);
    // Compared with the array instead of a fixed name, so the check holds for either order of the
    // two departments. A tap on row i must pick entry i.
    EXPECT_EQ(cell(*busho->myTable(), 1)->textLabel()->text(), busho->dataArray()[1]->displayName());
    snapshot(*window, "department-picker.png");

    // With exactly two entries, checked above, the department is at 1 if it is not at 0.
    const long engineering = busho->dataArray()[0]->displayName() == "Engineering" ? 0 : 1;
    tapRow(*busho->myTable(), engineering);  // no access list: everyone
    auto users = topAs<UserSelectViewController>();
    ASSERT_TRUE(users);
    // The chosen department is left in the shared manager as well.
    EXPECT_EQ(NewCalendarDataManager::share().selectBusyo, engineering_);
    EXPECT_EQ(idsOf(users->dataArray()), (std::vector<std::string>{"ann", "bob", "cal"}));
    EXPECT_EQ(users->title(), ns::localizedString("select_user"));
    EXPECT_FALSE(users->addBtn()->isEnabled());
    tapRow(*users->myTable(), 0);
    tapRow(*users->myTable(), 1);
    EXPECT_TRUE(users->addBtn()->isEnabled());
    EXPECT_EQ(visibleTicks(*users->myTable()), (std::set<long>{0, 1}));
    snapshot(*window, "user-picker.png");
    tap(users->addBtn());

    EXPECT_EQ(top(), companion);
    // bob was listed already: users are told apart by id.
    EXPECT_EQ(idsOf(companion->dataArray()), (std::vector<std::string>{"bob", "ann"}));
    // The shared list holds the ticked users in row order, including bob, whereas the root keeps
    // bob in his old first place and appends ann.
    EXPECT_EQ(idsOf(NewCalendarDataManager::share().userList), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_TRUE(editor->companions.empty()) << "nothing is reported before Close";
    tap(companion->closeBtn());
    ASSERT_EQ(editor->companions.size(), 1u);
    EXPECT_EQ(idsOf(editor->companions[0]), (std::vector<std::string>{"bob", "ann"}));
    EXPECT_EQ(editor->presentedViewController(), stack) << "Close does not close the popover";
    // The root has grown to two users by now, yet the caller's list still has one.
    EXPECT_EQ(idsOf(handedIn), (std::vector<std::string>{"bob"}));
}

TEST_F(UserPickersTest, TicksFollowTheRowsWhileScrollingAndAddKeepsRowOrder) {
    Users many;
    // Twelve rows are enough that neither row 1 nor row 3 can be seen when the table is scrolled
    // to its end.
    for (int i = 0; i < 12; ++i)
        many.push_back(userPickersPerson("u" + std::to_string(i), "User " + std::to_string(i)));
    answerUsers(many);
    NewCalendarDataManager::share().userSelectTag = 1;
    auto companion = std::make_shared<CompanionViewController>();
    companion->setDelegate(editor);
    stack = editor->open(companion);
    settle();
    auto users = pickDepartment(companion->addBtn(), "Sales");
    ASSERT_TRUE(users);
    ASSERT_EQ(users->dataArray().size(), 12u);
    auto& table = *users->myTable();
    // Tapped in the order 3, 1, 5 and 5 again, so that the result u1, u3 can come only from the
    // row order.
    tapRow(table, 3);
    tapRow(table, 1);
    tapRow(table, 5);
    tapRow(table, 5);  // a second tap removes the tick
    // Content height minus visible height is the largest offset, which shows the last rows.
    table.setContentOffset({0, table.contentSize().height - table.bounds().height()});
    EXPECT_EQ(visibleTicks(table), (std::set<long>{})) << "reused cells show no tick of another row";
    // Back at the top the ticks must reappear, so they have to come from the picker's own state
    // and not from the cells.
    table.setContentOffset({0, 0});
    EXPECT_EQ(visibleTicks(table), (std::set<long>{1, 3}));
    tap(users->addBtn());
    EXPECT_EQ(idsOf(companion->dataArray()), (std::vector<std::string>{"u1", "u3"}));

    // Merging: handed-over users already listed, or handed over twice, are added once; two users
    // who share a display name are both listed.
    companion->addSelectCompanion({userPickersPerson("u3", "User 3"), userPickersPerson("x", "User 1"),
                                   userPickersPerson("y", "Y"), userPickersPerson("y", "Y")});
    // Four users are handed over and two are added: u3 is listed already and the second y repeats
    // the first. x stays although its name equals that of u1, because the id decides.
    EXPECT_EQ(idsOf(companion->dataArray()), (std::vector<std::string>{"u1", "u3", "x", "y"}));
    // Starting from an empty list shows that duplicates within one hand-over are caught too, not
    // just those of users listed before.
    companion->refreshList({});
    companion->addSelectCompanion({userPickersPerson("a", "A"), userPickersPerson("a", "A")});
    EXPECT_EQ(idsOf(companion->dataArray()), (std::vector<std::string>{"a"}));
}

TEST_F(UserPickersTest, CancelAndFailedDownloadsHandNothingOver) {
    NewCalendarDataManager::share().userSelectTag = 1;
    // A marker: if Cancel or a failed download wrote to the shared list, "kept" would be gone or
    // have company.
    NewCalendarDataManager::share().userList = {userPickersPerson("kept", "Kept")};
    auto companion = std::make_shared<CompanionViewController>();
    stack = editor->open(companion);
    settle();
    tap(companion->addBtn());
    auto busho = topAs<BushoSelectViewController>();
    ASSERT_TRUE(busho);
    tap(busho->cancelBtn());
    EXPECT_EQ(top(), companion);

    emu::Fault fault;
    fault.status = 500;
    // Affects the user list alone; the department picker still opens and lists its departments.
    server_->server().setFault(emu::DepartmentUsers::kPath, fault);
    auto users = pickDepartment(companion->addBtn(), "Sales");
    ASSERT_TRUE(users);
    // The picker is pushed even though the download failed. It shows no rows, and with nothing to
    // tick Add stays disabled.
    EXPECT_TRUE(users->dataArray().empty());
    EXPECT_FALSE(users->addBtn()->isEnabled());
    tap(users->cancelBtn());
    EXPECT_EQ(top(), companion);
    EXPECT_TRUE(companion->dataArray().empty());
    EXPECT_EQ(idsOf(NewCalendarDataManager::share().userList), (std::vector<std::string>{"kept"}));
}

TEST_F(UserPickersTest, SwipeDeleteAndATapOutsideReportNothing) {
    auto companion = std::make_shared<CompanionViewController>();
    companion->setDelegate(editor);
    const Users handedIn = {userPickersPerson("ann", "Ann"), userPickersPerson("bob", "Bob")};
    companion->refreshList(handedIn);
    stack = editor->open(companion);
    settle();
    auto& table = *companion->myTable();
    auto row = cell(table, 0);
    ASSERT_TRUE(row);
    // A swipe of 160 points to the left, from x 280 to 120 at an even height, which reveals the
    // delete button.
    TestInput::drag(row, {{280, 22}, {250, 22}, {200, 22}, {120, 22}}, 0.2);
    settle();
    ASSERT_TRUE(row->isShowingDeleteConfirmation());
    EXPECT_EQ(row->deleteConfirmationButton()->titleForState(ui::ControlStates::Normal),
              ns::localizedString("menu_file_delete"));
    tap(row->deleteConfirmationButton());
    EXPECT_EQ(idsOf(companion->dataArray()), (std::vector<std::string>{"bob"}));
    // The table's row count and the data array must shrink together, or the table would ask for a
    // row that has no user.
    EXPECT_EQ(table.numberOfRowsInSection(0), 1);
    ASSERT_TRUE(ScreenInspector::tapOutside());
    settle();
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    EXPECT_TRUE(editor->companions.empty());
    // The deletion worked on the root's own list; the caller still holds both users.
    EXPECT_EQ(idsOf(handedIn), (std::vector<std::string>{"ann", "bob"}));
}

TEST_F(UserPickersTest, TheSubstituteIsOneUserAndClearMakesANewEmptyRecord) {
    NewCalendarDataManager::share().userSelectTag = 0;
    auto owner = std::make_shared<OwerSelectViewController>();
    owner->setDelegate(editor);
    auto handedIn = userPickersPerson("cal", "Cal");
    owner->refreshSubstitutionInfo(handedIn);
    stack = editor->open(owner);
    settle();
    EXPECT_EQ(owner->title(), ns::localizedString("select_owner"));
    EXPECT_EQ(owner->substitutionLable()->frame(), (cg::Rect{14, 44, 292, 44}));
    EXPECT_EQ(owner->substitutionLable()->text(), "Cal");
    // Three buttons of 100 points starting at x 10, 110 and 210 end at 310, leaving a margin of 10
    // on both sides of the 320 point width.
    EXPECT_EQ(owner->selectBtn()->frame(), (cg::Rect{10, 176, 100, 44}));
    EXPECT_EQ(owner->clearBtn()->frame(), (cg::Rect{110, 176, 100, 44}));
    EXPECT_EQ(owner->closeBtn()->frame(), (cg::Rect{210, 176, 100, 44}));
    snapshot(*window, "substitute-owner.png");

    auto users = pickDepartment(owner->selectBtn(), "Engineering");
    ASSERT_TRUE(users);
    ASSERT_EQ(users->dataArray().size(), 3u);
    // The tick moves from row 2 to row 0 instead of adding to it. Unlike with participants, a
    // second tap on the ticked row does not remove the tick.
    tapRow(*users->myTable(), 2);
    tapRow(*users->myTable(), 0);
    tapRow(*users->myTable(), 0);  // the ticked row stays ticked
    // The picker's own record and the cells on screen are checked separately, since either could
    // be wrong alone.
    EXPECT_EQ(users->tickedRows(), (std::vector<long>{0}));
    EXPECT_EQ(visibleTicks(*users->myTable()), (std::set<long>{0}));
    EXPECT_TRUE(users->addBtn()->isEnabled());
    tap(users->addBtn());
    EXPECT_EQ(top(), owner);
    ASSERT_TRUE(owner->substitutionInfo());
    EXPECT_EQ(owner->substitutionInfo()->user_id(), "ann");
    EXPECT_EQ(owner->substitutionLable()->text(), "Ann");
    tap(owner->closeBtn());
    ASSERT_EQ(editor->owners.size(), 1u);
    // The pointers are compared: the editor receives the very object that the root holds. Clear
    // therefore has to make a new record, because emptying the old one in place would also empty
    // what the editor got earlier.
    EXPECT_EQ(editor->owners[0], owner->substitutionInfo());

    tap(owner->clearBtn());
    EXPECT_EQ(owner->substitutionLable()->text(), "");
    tap(owner->closeBtn());
    ASSERT_EQ(editor->owners.size(), 2u);
    // After Clear the report is a record without content, not null. Null is reported when the root
    // was given no substitute, as the next test shows.
    ASSERT_TRUE(editor->owners[1]);
    EXPECT_TRUE(editor->owners[1]->isEmpty());
    EXPECT_NE(editor->owners[1], editor->owners[0]);
    EXPECT_EQ(editor->owners[0]->user_nm(), "Ann") << "the chosen record is not emptied";
    EXPECT_EQ(handedIn->user_nm(), "Cal") << "the handed-in record is never changed";
    EXPECT_EQ(handedIn->user_id(), "cal");
}

TEST_F(UserPickersTest, AnAbsentSubstituteShowsNothingAndReportsAbsent) {
    auto owner = std::make_shared<OwerSelectViewController>();
    owner->setDelegate(editor);
    owner->refreshSubstitutionInfo(nullptr);
    stack = editor->open(owner);
    settle();
    EXPECT_EQ(owner->substitutionLable()->text(), "");
    tap(owner->closeBtn());
    ASSERT_EQ(editor->owners.size(), 1u);
    // One entry that is null: Close does report, and it passes the absence on unchanged.
    EXPECT_EQ(editor->owners[0], nullptr);
}

}  // namespace
