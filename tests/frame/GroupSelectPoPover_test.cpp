// The short-choice popover: its size and place under the arrow by system version, the check
// mark of the week list, and a tap handing the row over and closing the popover.
#include <gtest/gtest.h>

#include "Classes/frame/GroupSelectPoPover.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {
namespace {

using ui::TestInput;

// Presents the short-choice popover from the fixture's root controller and checks its geometry,
// its check mark and what a tapped row does. The fixture adds a temporary home folder to the
// frame's setup, and each test fills, anchors and shows the popover through one helper that also
// waits for the transition. The recorder stands in as the popover's delegate and keeps the row
// numbers in the order they arrive, so comparing the whole list also catches a row handed over
// twice.
class RowRecorder : public PickerDataDelegate {
public:
    void passValue(std::int64_t row) override { rows.push_back(row); }
    std::vector<std::int64_t> rows;
};

class GroupSelectPoPoverTest : public FrameTest {
protected:
    // A home folder of the test's own, so that the system version set here stays here.
    void SetUp() override {
        FrameTest::SetUp();
        // The home folder moves before the defaults are reset, so that defaults opened from here
        // on belong to the temporary folder.
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
        FrameTest::TearDown();
    }
    std::shared_ptr<GroupSelectPoPover> present(std::vector<std::string> texts, bool checkMark,
                                                std::int64_t row) {
        auto popover = std::make_shared<GroupSelectPoPover>();
        // Counts 44 points a row, so three texts give 132. The size has to be read here, because
        // the next line moves the vector away.
        const double height = 44.0 * static_cast<double>(texts.size());
        popover->setPickerArray(std::move(texts));
        popover->setDelegate(recorder);
        popover->setIsNCPoPover(checkMark);
        popover->setSelectedRow(row);
        popover->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        popover->setPreferredContentSize({150, height});  // the rows alone, as the openers size it
        // The anchor is given in the root view's coordinates and has to be in place before the
        // popover is presented.
        popover->popoverPresentationController()->setSourceView(root->view());
        popover->popoverPresentationController()->setSourceRect({300, 60, 40, 30});
        root->presentViewController(popover, true);
        settle();
        return popover;
    }
    static std::shared_ptr<ui::TableViewCell> cell(GroupSelectPoPover& popover, long row) {
        // Laid out first, so that the table has built its cells before one is asked for.
        popover.tb()->layoutIfNeeded();
        return popover.tb()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }

    // GoogleTest makes a new fixture object for each test, so the list of rows starts empty every
    // time.
    std::shared_ptr<RowRecorder> recorder = std::make_shared<RowRecorder>();
    testsupport::TempDir home_;
};

TEST_F(GroupSelectPoPoverTest, TheListSitsBelowTheArrowFromSystem13On) {
    struct Case {
        const char* version;
        double top;
    };
    // 13.0 itself belongs to the newer side. With three rows the view is 132 + 13 = 145 high in
    // the first two cases and 132 in the last.
    for (const Case& c : {Case{"17.0", 13}, Case{"13.0", 13}, Case{"12.4", 0}}) {
        SCOPED_TRACE(c.version);
        // Written before the popover is created, so that its layout is made under this version.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(c.version), "SystemVersion");
        auto popover = present({"Call", "Mail", "Message"}, false, 0);
        EXPECT_EQ(popover->tb()->frame(), (cg::Rect{0, c.top, 150, 132}));
        // The popover holds the arrow's band and every row: the last one is not cut.
        EXPECT_EQ(popover->view()->bounds().size, (cg::Size{150, 132 + c.top}));
        // The root has to be free again before the next case presents its own popover.
        popover->dismissViewController(false);
        settle();
    }
}

TEST_F(GroupSelectPoPoverTest, TheWeekListMarksTheCurrentRowAndATapHandsTheRowOver) {
    auto popover = present({"All", "Mine", "Shared"}, true, 1);
    for (long row = 0; row < 3; ++row) {
        // Compares both ways: row 1 must carry the mark, and rows 0 and 2 must not.
        EXPECT_EQ(cell(*popover, row)->accessoryType() == ui::TableViewCellAccessoryType::Checkmark, row == 1)
            << row;
    }
    EXPECT_EQ(cell(*popover, 2)->textLabel()->text(), "Shared");
    EXPECT_EQ(cell(*popover, 2)->textLabel()->font(), ui::Font::boldSystemFont(15));
    snapshot(*window, "group-select-popover.png");

    TestInput::tap(cell(*popover, 2));
    settle();
    EXPECT_EQ(recorder->rows, (std::vector<std::int64_t>{2}));
    // The test never dismisses the popover here; the tap alone has to close it.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GroupSelectPoPoverTest, WithoutTheWeekFlagNoRowIsMarked) {
    auto popover = present({"Call", "Mail"}, false, 0);
    EXPECT_EQ(cell(*popover, 0)->accessoryType(), ui::TableViewCellAccessoryType::None);
    // Row 0 is already the selected one, and a tap on it is still handed over.
    TestInput::tap(cell(*popover, 0));
    settle();
    EXPECT_EQ(recorder->rows, (std::vector<std::int64_t>{0}));
}

}  // namespace
}  // namespace frametest
