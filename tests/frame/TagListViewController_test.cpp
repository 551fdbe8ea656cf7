// The department list popover: padding rows, single and multiple choice, the two refusals of
// the check button, the result handed over on confirmation and the cancel notice when the
// popover goes any other way.
#include <gtest/gtest.h>

#include "Classes/data/OemConfig.h"
#include "Classes/frame/TagListViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

// Stands in for the editor that opened the list. Each delivery is stored as its own vector, so
// "nothing delivered" (no entry) differs from "an empty choice delivered" (one empty entry).
// dismissPopoverAndAnimated only counts, so when the popover vanishes after a confirmation, that
// is not this class's doing.
class ResultRecorder : public TagListViewControllerDelegate {
public:
    void selectArrayResult(const std::vector<std::string>& folderIds) override {
        results.push_back(folderIds);
    }
    void dismissPopoverAndAnimated() override { ++dismissCalls; }
    std::vector<std::vector<std::string>> results;
    int dismissCalls = 0;
};

class TagListViewControllerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        delegate->setConfig(std::make_shared<OemConfig>());
        // The block captures this and the default centre outlives the fixture, so the returned id
        // is kept for removal in TearDown.
        observer_ = ns::NotificationCenter::defaultCenter().addObserver(
            TagListViewController::kChgAuthCancel, [this](const ns::Notification&) { ++cancels; });
    }
    // The observer goes before the base fixture is torn down, so no later notice can reach the
    // block and its captured fixture.
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(observer_);
        FrameTest::TearDown();
    }

    static std::shared_ptr<fileInformation> department(const std::string& name,
                                                       std::optional<std::string> id) {
        auto info = std::make_shared<fileInformation>();
        info->setDisplayName(name);
        info->setFolderid(std::move(id));
        return info;
    }
    // Presents the list as the editors do: a 320 x 280 popover next to a control.
    std::shared_ptr<TagListViewController> present(std::vector<std::shared_ptr<fileInformation>> departments,
                                                   std::int64_t maxIndex,
                                                   std::vector<std::string> preset = {}) {
        // Data, preset, limit and delegate are all set before presentation, so the first layout
        // already sees them. An empty preset is not passed on, which leaves the list with its own
        // initial choice.
        auto list = std::make_shared<TagListViewController>();
        list->setDataArray(std::move(departments));
        if (!preset.empty()) list->setSelectArray(std::move(preset));
        list->setMaxIndex(maxIndex);
        list->setDelegateSelf(recorder);
        list->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        list->setPreferredContentSize({320, 280});
        auto popover = list->popoverPresentationController();
        popover->setSourceView(root->view());
        popover->setSourceRect({40, 40, 60, 30});
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
        root->presentViewController(list, true);
        settle();
        return list;
    }
    // Layout is forced first because a table has cells only for rows it has laid out. The result
    // can still be null, which both callers check.
    static std::shared_ptr<ui::TableViewCell> cell(TagListViewController& list, long row) {
        list.tagListTable()->layoutIfNeeded();
        return list.tagListTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    // ASSERT_TRUE returns from this helper only: a missing cell is recorded as a failure, but the
    // calling test runs on.
    static void tapRow(TagListViewController& list, long row) {
        auto c = cell(list, row);
        ASSERT_TRUE(c) << row;
        TestInput::tap(c);
    }
    // A row without a cell counts as unmarked.
    static bool marked(TagListViewController& list, long row) {
        auto c = cell(list, row);
        return c && c->accessoryType() == ui::TableViewCellAccessoryType::Checkmark;
    }
    // Serves accepted and refused choices alike; the caller checks which of the two followed.
    void confirm(TagListViewController& list) {
        TestInput::tap(list.exitBtn());
        settle();
    }

    std::shared_ptr<ResultRecorder> recorder = std::make_shared<ResultRecorder>();
    int cancels = 0;
    ns::NotificationCenter::ObserverId observer_ = 0;
};

// Two departments fill rows 0 and 1, and rows 2 to 4 are padding with empty text, giving the five
// rows counted here.
TEST_F(TagListViewControllerTest, ShortListsArePaddedToFiveRowsThatIgnoreTaps) {
    auto list = present({department("Sales", "f1"), department("Support", "f2")}, 3);
    const std::string label = ns::localizedString("word_department");
    EXPECT_EQ(list->title(), ns::localizedFormat("custom_select", label));
    EXPECT_EQ(list->tagListTable()->numberOfRowsInSection(0), 5);
    EXPECT_EQ(list->tagListTable()->frame(), (cg::Rect{0, 0, 320, 280}));
    EXPECT_EQ(list->exitBtn()->frame(), (cg::Rect{270, 0, 35, 35}));
    EXPECT_EQ(cell(*list, 1)->textLabel()->text(), "Support");
    EXPECT_EQ(cell(*list, 3)->textLabel()->text(), "");
    // Row 3 is padding, so no row may carry a mark afterwards. The tap on row 0 then proves that
    // taps do reach the table.
    tapRow(*list, 3);
    for (long row = 0; row < 5; ++row) EXPECT_FALSE(marked(*list, row)) << row;
    tapRow(*list, 0);
    EXPECT_TRUE(marked(*list, 0));
    snapshot(*window, "taglist-popover.png");

    std::vector<std::shared_ptr<fileInformation>> many;
    for (int i = 0; i < 7; ++i) many.push_back(department("D" + std::to_string(i), "id" + std::to_string(i)));
    // The data is replaced while the list is on screen. Seven departments exceed the minimum of
    // five, so no padding is added.
    list->setDataArray(many);
    EXPECT_EQ(list->tagListTable()->numberOfRowsInSection(0), 7);
}

TEST_F(TagListViewControllerTest, MultipleChoiceReturnsTheMarkedRowsInRowOrderSkippingEmptyIds) {
    // The limit of 3 selects multiple choice. D starts marked through the preset id "d", and B has
    // an empty id to show what happens to it in the result.
    auto list = present(
        {department("A", "a"), department("B", ""), department("C", "c"), department("D", "d")}, 3, {"d"});
    EXPECT_TRUE(marked(*list, 3)) << "the preset choice shows";
    tapRow(*list, 3);  // unmark D
    // Marking C, B, A from the bottom up separates row order from tap order. The three marks just
    // meet the limit of 3, so the confirmation is accepted.
    tapRow(*list, 2);
    tapRow(*list, 1);
    tapRow(*list, 0);
    // The marks and selectArray differ at this point: D is already unmarked, yet the array still
    // holds the preset.
    EXPECT_EQ(list->selectArray(), (std::vector<std::string>{"d"}))
        << "taps leave the choice until confirmed";
    confirm(*list);
    ASSERT_EQ(recorder->results.size(), 1u);
    // A, B and C are marked; B's empty id is dropped, leaving "a" and "c" in row order.
    EXPECT_EQ(recorder->results[0], (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(recorder->dismissCalls, 1);
    EXPECT_TRUE(list->doneFlg());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(cancels, 0) << "a confirmed list posts no cancel";
}

TEST_F(TagListViewControllerTest, TheCheckButtonRefusesNoChoiceAndTooManyAndStaysOpen) {
    const std::string label = ns::localizedString("word_department");
    struct Case {
        std::vector<long> rows;
        std::string message;
    };
    // The limit is 3, so the cases are no marked row and four marked rows, one over the limit.
    // Each has its own message under the same alert title.
    const std::vector<Case> cases = {
        {{}, ns::localizedFormat("word_please_select_one", label, label)},
        {{0, 1, 2, 3}, ns::localizedFormat("custom_can_select_count", label, std::int64_t{3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size());
        // Every round presents a fresh list, so marks do not carry over, while recorder and
        // cancels are shared by both rounds.
        auto list = present(
            {department("A", "a"), department("B", "b"), department("C", "c"), department("D", "d")}, 3);
        for (long row : c.rows) tapRow(*list, row);
        confirm(*list);
        auto info = ScreenInspector::currentAlert();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, ns::localizedFormat("custom_selected_error", label));
        EXPECT_EQ(info->message, c.message);
        // The alert has to go first, so that the later tap outside reaches the popover.
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));
        settle();
        EXPECT_TRUE(recorder->results.empty());
        EXPECT_EQ(root->presentedViewController(), list) << "the popover stays";
        // Closing the popover frees root for the next round's presentation. It also counts as
        // leaving without a result, so each round adds one cancel.
        EXPECT_TRUE(ScreenInspector::tapOutside());
        settle();
    }
    EXPECT_EQ(cancels, 2);
}

// A limit of 1 turns the list into single choice: marking row 2 clears row 0 instead of counting
// as one too many. Unlike multiple choice, selectArray follows the tap at once and holds "c"
// before the confirmation.
TEST_F(TagListViewControllerTest, SingleChoiceMovesTheMarkAndReturnsOneId) {
    auto list = present({department("A", "a"), department("B", "b"), department("C", "c")}, 1);
    tapRow(*list, 0);
    tapRow(*list, 2);
    EXPECT_FALSE(marked(*list, 0));
    EXPECT_TRUE(marked(*list, 2));
    EXPECT_EQ(list->selectArray(), (std::vector<std::string>{"c"}));
    confirm(*list);
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0], (std::vector<std::string>{"c"}));
}

TEST_F(TagListViewControllerTest, LeavingByATapOutsidePostsTheCancelNoticeOnce) {
    auto list = present({department("A", "a")}, 1);
    // Row 0 is marked on purpose: a choice that was made but not confirmed must still end in a
    // cancel and never reach the delegate.
    tapRow(*list, 0);
    ASSERT_TRUE(ScreenInspector::tapOutside());
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(recorder->results.empty());
}

}  // namespace
}  // namespace frametest
