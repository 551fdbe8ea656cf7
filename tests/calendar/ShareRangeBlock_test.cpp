// The event editor's share-range block in a small host form against the emulator: what it shows
// per range on opening, the department picker's choice kept in the shared-folder order, the
// picker closed without a choice, the write-back, the change test, and an owner-only sharing.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/frame/ShareRangeBlock.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/data/ScopedRequestTime.h"

namespace {

using ui::ScreenInspector;
using ui::TestInput;

// The editor form around the block: places its views and records what the block asks of it.
class HostForm : public VHViewController, public ShareRangeHost {
public:
    explicit HostForm(std::shared_ptr<CalendarLogInfo> record) : record(std::move(record)) {}
    // The block is made here and not in the constructor because it is given a weak reference to
    // the form, and by now open() has put the form in a shared_ptr.
    void loadView() override {
        VHViewController::loadView();
        block = ShareRangeBlock::create(ns::weakSelf<ShareRangeHost>(this));
        block->loadAuthCtrl(record);
        block->authLabel()->setFrame({120, 60, 300, 44});
        block->segControl()->setFrame({120, 300, 300, 30});
        // tapSegment() relies on this size: 300 wide gives three segments of 100, and 30 high puts
        // their middle at y 15. Change both together.
        block->permissionBtn()->setFrame({426, 360, 51, 31});
        view()->addSubview(block->authLabel());
        view()->addSubview(block->segControl());
        view()->addSubview(block->permissionBtn());
    }
    // The picker is presented on the form itself, so the tests find it through the form's
    // presentedViewController().
    std::shared_ptr<ui::ViewController> shareRangePresenter() override {
        return ns::weakSelf<ui::ViewController>(this).lock();
    }
    // Sizes are appended and not overwritten, so a test can check both the last one and how often
    // the block asked.
    void shareRangeReloadRows(cg::Size size) override { contentSizes.push_back(size); }
    // An empty id is recorded too: it is what the block reports when the range moves from
    // departments to the company.
    void shareRangeTargetChanged(const std::optional<std::string>& id) override { targetChanges.push_back(id); }

    std::shared_ptr<CalendarLogInfo> record;
    std::shared_ptr<ShareRangeBlock> block;
    std::vector<cg::Size> contentSizes;
    std::vector<std::optional<std::string>> targetChanges;
};

// Holds the two departments in two orders that must not be mixed: folders, sorted by name and
// handed to the manager, for picks, and listing, as the server lists them, for the block's rows.
// An ASSERT failing in SetUp keeps the test body from running, so the tests may index both lists
// up to 1.
class ShareRangeBlockTest : public caltest::GroupwareScreenTest {
protected:
    void SetUp() override {
        caltest::GroupwareScreenTest::SetUp();
        manager_->refreshShareFolder(true);
        // By name, as the block's own listing orders them (Engineering, Sales).
        folders = manager_->shareFolderArray();
        std::sort(folders.begin(), folders.end(),
                  [](const auto& a, const auto& b) { return a->displayName() < b->displayName(); });
        // The sort above changed the fixture's own list; the manager needs the sorted one as well,
        // because picks are put in the order of its list.
        manager_->setShareFolderArray(folders);
        ASSERT_EQ(folders.size(), 2u);
        ASSERT_EQ(name(0), "Engineering");
        // The order of the block's own "/SHAREFOLDER" listing.
        StorageServiceLogic::FileInfoList listed;
        // The order is read from the server instead of being assumed equal to the order by name; 1
        // is the result of a listing that succeeded.
        ASSERT_EQ(StorageServiceLogic::getFolderInfoOnLine(std::string("/SHAREFOLDER"), listed), 1);
        for (const auto& entry : listed) listing.push_back(*entry->folderid());
        ASSERT_EQ(listing.size(), 2u);
    }

    // Builds a stored record with up to three targets; further ones are ignored and those not
    // given stay unset. The detail text matches no folder name, so a label taken from the record
    // can be told from one put together from names. A canedit of 1 makes the user the owner, 0
    // does not.
    static std::shared_ptr<CalendarEventInfo> event(std::int64_t range, std::vector<std::string> targets = {},
                                                    std::int64_t canedit = 1) {
        auto record = std::make_shared<CalendarEventInfo>();
        record->setShareRange(range);
        if (targets.size() > 0) record->setShareTarget1(targets[0]);
        if (targets.size() > 1) record->setShareTarget2(targets[1]);
        if (targets.size() > 2) record->setShareTarget3(targets[2]);
        record->setSharerangedetail(std::string("detail from the server"));
        record->setCanedit(canedit);
        return record;
    }
    std::shared_ptr<HostForm> open(std::shared_ptr<CalendarLogInfo> record) {
        auto form = std::make_shared<HostForm>(std::move(record));
        show(form);
        return form;
    }
    // A tap on segment i of the control.
    void tapSegment(HostForm& form, int i) {
        // The point is in the control's own coordinates, at the middle of the segment: i = 1 gives
        // x = 50 + 100 = 150.
        TestInput::tap(form.block->segControl(), {50.0 + 100.0 * i, 15});
        settle();
    }
    // Taps a row of the picker without confirming the choice. The table is laid out first so that
    // the row has a cell to tap. A failing ASSERT here leaves this function but not the calling
    // test.
    static void tick(TagListViewController& picker, long row) {
        picker.tagListTable()->layoutIfNeeded();
        auto cell = picker.tagListTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell) << row;
        TestInput::tap(cell);
    }
    // The index counts in the order by name, so id(1) is Sales; for the position of a row use
    // listing.
    std::string id(std::size_t i) const { return *folders[i]->folderid(); }
    std::string name(std::size_t i) const { return *folders[i]->displayName(); }

    CalendarDataManager::FileList folders;  // the shared-folder list (by name)
    std::vector<std::string> listing;       // folder ids in the order of the block's listing
};

TEST_F(ShareRangeBlockTest, OpeningShowsTheRangeAndSizesTheForm) {
    auto config = commonAppDelegate::config();
    struct Case {
        std::int64_t range;
        std::string label;
        bool switchHidden;
        double height;
    };
    // Range 0 hides the permission switch and makes the form 40 lower, 440 against 480.
    const std::vector<Case> cases = {
        {0, config->shareRangePerson(), true, 440},
        {1, "detail from the server", false, 480},  // the server's text, not the folder names
        {2, config->shareRangeCompany(), false, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto form = open(event(c.range, c.range == 1 ? std::vector<std::string>{id(1)} : std::vector<std::string>{}));
        auto& block = *form->block;
        EXPECT_EQ(block.segControl()->selectedSegmentIndex(), c.range);
        EXPECT_EQ(block.authLabel()->text(), c.label);
        EXPECT_EQ(block.permissionBtn()->isHidden(), c.switchHidden);
        // Exactly one size: opening must ask the host for its layout once, not once per view that
        // is set.
        ASSERT_EQ(form->contentSizes.size(), 1u);
        EXPECT_EQ(form->contentSizes[0], (cg::Size{540, c.height}));
        // Selecting the stored segment on opening must not act like a tap, which for range 1 would
        // bring up the picker.
        EXPECT_EQ(form->presentedViewController(), nullptr) << "opening runs no range action";
        EXPECT_TRUE(block.segControl()->isEnabled());
        EXPECT_EQ(block.branchArray().size(), 2u);
    }
    // The department rows: the folders of the listing in its order, the record's targets flagged.
    auto form = open(event(1, {id(1)}));
    const auto& rows = form->block->branchArray();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Comparing by the same index works because this listing holds folders only; a file would
        // add an entry to branchDetailInfo() without adding a row.
        EXPECT_EQ(rows[i]->dirName(), form->block->branchDetailInfo()[i]->displayName());
        // In these rows isEmpty() carries the tick: true means the department is one of the
        // record's targets.
        EXPECT_EQ(rows[i]->isEmpty(), listing[i] == id(1));
        EXPECT_EQ(rows[i]->logType(), 15);
    }
    EXPECT_EQ(form->block->selectArray(), (std::vector<std::string>{id(1)}));
    snapshot(*window, "share-range-block.png");
}

TEST_F(ShareRangeBlockTest, PicksAreKeptInTheSharedFolderOrderAndSaved) {
    auto form = open(event(0));
    auto& block = *form->block;
    tapSegment(*form, 1);
    auto picker = block.picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(form->presentedViewController(), picker);
    auto popover = picker->popoverPresentationController();
    EXPECT_EQ(popover->sourceView(), block.segControl());
    EXPECT_EQ(popover->sourceRect(), block.segControl()->bounds());
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirection::Down);
    // Three is also the number of share targets a record can hold.
    EXPECT_EQ(picker->maxIndex(), 3);
    EXPECT_EQ(block.authLabel()->text(), commonAppDelegate::config()->shareRangePerson())
        << "the label waits for a confirmed pick";
    // Unlike the label, the permission switch follows the tapped segment at once, before a pick is
    // confirmed.
    EXPECT_FALSE(block.permissionBtn()->isHidden());
    snapshot(*window, "share-range-picker.png");

    // Ticking against the folder order shows that the result is put in order and does not just
    // repeat the order of the taps.
    tick(*picker, 1);  // the second folder first
    tick(*picker, 0);
    // This button confirms the ticks; a tap outside the picker would drop them.
    TestInput::tap(picker->exitBtn());
    settle();
    EXPECT_EQ(form->presentedViewController(), nullptr);
    EXPECT_EQ(block.segControl()->selectedSegmentIndex(), 1);
    // Each name is followed by a space, the last one included: "Engineering Sales ".
    EXPECT_EQ(block.authLabel()->text(), name(0) + " " + name(1) + " ");
    EXPECT_EQ(block.selectArray(), (std::vector<std::string>{id(0), id(1)}));
    EXPECT_EQ(form->targetChanges.back(), id(1));

    CalendarEventInfo saved;
    // With two departments picked, the save has to clear the third target; a record that starts
    // with one shows whether it does.
    saved.setShareTarget3(std::string("stale"));
    block.saveAuthInfo(saved);
    EXPECT_EQ(saved.shareRange(), 1);
    EXPECT_EQ(saved.shareTarget1(), id(0));
    EXPECT_EQ(saved.shareTarget2(), id(1));
    EXPECT_EQ(saved.shareTarget3(), std::nullopt);

    // A handed-over id that is not a shared folder is dropped.
    block.selectArrayResult({"no-such-folder", id(1)});
    EXPECT_EQ(block.selectArray(), (std::vector<std::string>{id(1)}));
    EXPECT_EQ(block.authLabel()->text(), name(1) + " ");
}

TEST_F(ShareRangeBlockTest, ClosingThePickerWithoutAPickRestoresTheRange) {
    auto form = open(event(0));
    auto& block = *form->block;
    tapSegment(*form, 1);
    ASSERT_TRUE(block.picker());
    tick(*block.picker(), 0);  // ticked, never confirmed
    // Closing without a pick has to undo what the tap on the segment changed: the segment, the
    // switch and the height all go back to range 0.
    ASSERT_TRUE(ScreenInspector::tapOutside());
    settle();
    EXPECT_EQ(form->presentedViewController(), nullptr);
    EXPECT_EQ(block.segControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(block.authLabel()->text(), commonAppDelegate::config()->shareRangePerson());
    EXPECT_TRUE(block.permissionBtn()->isHidden());
    EXPECT_EQ(form->contentSizes.back(), (cg::Size{540, 440}));
    EXPECT_TRUE(block.selectArray().empty());

    // On the department segment already chosen, a tap reopens the picker with the choice ticked;
    // closing it changes nothing.
    auto departments = open(event(1, {id(1)}));
    auto& chosen = *departments->block;
    tapSegment(*departments, 1);
    auto picker = chosen.picker();
    ASSERT_TRUE(picker);
    // The picker starts from the block's current selection, here still the record's target.
    EXPECT_EQ(picker->selectArray(), (std::vector<std::string>{id(1)}));
    ASSERT_TRUE(ScreenInspector::tapOutside());
    settle();
    EXPECT_EQ(chosen.segControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(chosen.authLabel()->text(), "detail from the server");
    EXPECT_FALSE(chosen.isShareRangeChanged());
}

TEST_F(ShareRangeBlockTest, CompanyAfterDepartmentsKeepsTheTargetsOnSave) {
    // The targets are stored against the folder order. No pick is made in this test, so they are
    // saved below as they came, id(1) before id(0).
    auto form = open(event(1, {id(1), id(0)}));
    auto& block = *form->block;
    tapSegment(*form, 2);
    EXPECT_EQ(block.authLabel()->text(), commonAppDelegate::config()->shareRangeCompany());
    EXPECT_EQ(form->presentedViewController(), nullptr);
    EXPECT_EQ(form->targetChanges.back(), std::nullopt);
    EXPECT_TRUE(block.isShareRangeChanged());
    CalendarEventInfo saved;
    block.saveAuthInfo(saved);
    EXPECT_EQ(saved.shareRange(), 2);
    // The company range does not clear the departments: the save writes the selection whatever the
    // range is.
    EXPECT_EQ(saved.shareTarget1(), id(1));
    EXPECT_EQ(saved.shareTarget2(), id(0));
    EXPECT_EQ(saved.shareTarget3(), std::nullopt);

    // The permission switch: every tap copies its state.
    EXPECT_FALSE(block.isPermission());
    TestInput::tap(block.permissionBtn());
    EXPECT_TRUE(block.isPermission());
}

TEST_F(ShareRangeBlockTest, TheChangeTestComparesRangeAndDepartments) {
    struct Case {
        const char* what;
        std::int64_t range;
        std::vector<std::string> stored;
        std::int64_t canedit;
        std::function<void(ShareRangeBlock&)> edit;
        bool changed;
    };
    // The change test depends on order: the same two departments count as unchanged when stored in
    // the listing's order and as changed when stored the other way round, with no edit at all.
    const std::vector<std::string> reversed = {listing[1], listing[0]};
    // Each edit runs on a freshly opened form. In the last case the range does move from 1 to 2,
    // yet canedit 0 makes the answer "unchanged".
    const std::vector<Case> cases = {
        {"nothing done", 1, listing, 1, [](ShareRangeBlock&) {}, false},
        {"stored out of the listing order", 1, reversed, 1, [](ShareRangeBlock&) {}, true},
        {"another department alone", 1, {id(0)}, 1, [&](ShareRangeBlock& b) { b.selectArrayResult({id(1)}); }, true},
        {"a second department added", 1, {id(0)}, 1,
         [&](ShareRangeBlock& b) { b.selectArrayResult({id(1), id(0)}); }, true},
        {"the same department picked again", 1, {id(1)}, 1, [&](ShareRangeBlock& b) { b.selectArrayResult({id(1)}); },
         false},
        {"another range", 0, {}, 1, [](ShareRangeBlock& b) { b.segControl()->setSelectedSegmentIndex(2); }, true},
        {"not the owner", 1, {id(0)}, 0, [](ShareRangeBlock& b) { b.segControl()->setSelectedSegmentIndex(2); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& stored = c.stored;
        auto form = open(event(c.range, stored, c.canedit));
        c.edit(*form->block);
        settle();
        EXPECT_EQ(form->block->isShareRangeChanged(), c.changed);
        // A picker left open by an edit is closed before the next case shows its own form.
        if (form->presentedViewController()) {
            ASSERT_TRUE(ScreenInspector::tapOutside());
            settle();
        }
    }
}

TEST_F(ShareRangeBlockTest, NotTheOwnerSeesTheSharingDisabled) {
    auto record = event(1, {id(0)}, 0);
    // Set before the form opens, since the block reads the record while the form loads its view.
    // The switch then shows the stored permission although it cannot be used.
    record->setEditpermission(1);
    auto form = open(record);
    auto& block = *form->block;
    EXPECT_FALSE(block.segControl()->isEnabled());
    EXPECT_FALSE(block.permissionBtn()->isEnabled());
    EXPECT_TRUE(block.permissionBtn()->isOn());
    EXPECT_TRUE(block.isPermission());
    // The selected segment is tried as well because on an enabled control a tap on it reopens the
    // picker.
    for (int segment : {2, 1}) {  // another segment, and the one selected
        tapSegment(*form, segment);
        EXPECT_EQ(block.segControl()->selectedSegmentIndex(), 1);
        EXPECT_EQ(form->presentedViewController(), nullptr) << segment;
    }
    EXPECT_FALSE(block.isShareRangeChanged());
}

TEST_F(ShareRangeBlockTest, AFileInTheListingKeepsRowsAndFoldersPaired) {
    // Added after SetUp() has made listing, which therefore still holds the two folders alone, and
    // before the form opens, so that the block's own listing includes the file.
    server_->tree().addFile({"ACME", "ann"}, "/SHAREFOLDER/Agenda.txt", "a file among the departments");
    // The file is listed with the folders but has no row; rows stay paired with the folders.
    auto form = open(event(1, {id(1)}));
    auto& block = *form->block;
    EXPECT_EQ(block.branchDetailInfo().size(), 3u);
    ASSERT_EQ(block.branchArray().size(), 2u);
    // Were a row number used as an index into the three listed entries, the folders after the file
    // would be off by one and the wrong department ticked.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(block.branchArray()[i]->isEmpty(), listing[i] == id(1)) << i;
    EXPECT_FALSE(block.isShareRangeChanged());
    block.selectArrayResult({id(0)});
    EXPECT_TRUE(block.isShareRangeChanged());
}

TEST_F(ShareRangeBlockTest, AFailedListingLeavesNoRowsAndTheLabelAsStored) {
    emu::Fault fault;
    fault.status = 500;
    // Set here because SetUp() needs the same listing to succeed.
    server_->server().setFault("/SHAREFOLDER", fault);
    auto form = open(event(1, {id(0)}));
    // The listing's own alert, when it shows one.
    if (ScreenInspector::currentAlert()) {
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));
        settle();
    }
    EXPECT_TRUE(form->block->branchArray().empty());
    EXPECT_EQ(form->block->authLabel()->text(), "detail from the server");
    EXPECT_EQ(form->block->selectArray(), (std::vector<std::string>{id(0)}));
    // Having no rows must not look like having removed the departments, so the stored selection
    // still counts as unchanged.
    EXPECT_FALSE(form->block->isShareRangeChanged());
}

// A server that takes the connection and never answers the departments' listing (made on the
// main thread as the form opens): the listing's overlay offers its Cancel, pressed while it
// waits; the form opens with no rows and the label as stored, with no alert.
TEST_F(ShareRangeBlockTest, AListingTheServerNeverAnswersEndsByTheOverlaysCancel) {
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    server_->server().setFault("/SHAREFOLDER", emu::Fault{.stall = true});
    // SetUp() has already sent requests. Without clearing them the timer would press Cancel on its
    // first tick, before the departments are asked for.
    server_->server().clearRequests();
    ScreenInspector::clearAlertLog();
    const int withCancel = overlay_->shownWithCancel;
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    int cancels = 0;
    // open() does not return while the listing waits, so the press has to come from a timer set up
    // beforehand and run by the main loop during the wait. It looks every 10 ms whether the
    // request has reached the server and presses once; the counter keeps later ticks from
    // cancelling anything else.
    const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
        if (cancels == 0 && !server_->server().requests().empty()) {
            ++cancels;
            split->doCancel();
        }
    });
    auto form = open(event(1, {id(0)}));
    // The timer refers to local variables of this test and must be gone before they are.
    ns::RunLoop::main().cancelTimer(timer);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(overlay_->shownWithCancel, withCancel + 1) << "the listing's overlay offers no Cancel";
    // Counted over the whole test: as many overlays hidden as shown, so none is left on the
    // screen.
    EXPECT_EQ(overlay_->shown + overlay_->shownWithCancel, overlay_->hidden);
    // The cancel has been used up by the listing; a flag still raised would reach the next
    // request.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(form->block->branchArray().empty());
    EXPECT_EQ(form->block->authLabel()->text(), "detail from the server");
    EXPECT_EQ(form->block->selectArray(), (std::vector<std::string>{id(0)}));
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
}

}  // namespace
