// The list and picker dialogs: what they show, how check mark taps change the choice (the "all"
// row included), what the owner reads in its button callback; each rendered and checked.
#include <gtest/gtest.h>

#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::TestInput;

// Reads the choice in the button callback and closes the dialog, as the screens do.
class ChoiceOwner : public TessaraAlertViewDelegate {
public:
    // The choice must be read before close(), while the dialog still holds its rows. Each cast
    // that fits fills its own field, and the others keep their start values. The two variants with
    // an "all" row are expected to land in multiChoice through the MultiSelectDialogIOS7 cast.
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t index) override {
        button = index;
        if (auto single = dynamic_cast<SingleSelectDialogIOS7*>(&dialog)) singleChoice = single->selectIndex();
        if (auto multi = dynamic_cast<MultiSelectDialogIOS7*>(&dialog)) multiChoice = multi->selectedIndexs();
        if (auto picker = dynamic_cast<PickerDialogIOS7*>(&dialog)) pickerRow = picker->pickerView()->selectedRowInComponent(0);
        dialog.close();
    }
    // -99 is a value no test expects, so a callback that never came can't be mistaken for the -1
    // an untouched single choice reports.
    std::int64_t button = -99;
    std::int64_t singleChoice = -99;
    std::vector<std::int64_t> multiChoice;
    int pickerRow = -1;
};

class ListDialogsTest : public FrameTest {
protected:
    // Title, entries and owner are set before show(), and settle() lets the showing finish, so a
    // test starts with a dialog ready for taps.
    template <class Dialog>
    std::shared_ptr<Dialog> showList(std::vector<std::string> entries) {
        auto dialog = std::make_shared<Dialog>();
        dialog->setTitle("Choose");
        dialog->changeDataArrayVH(std::move(entries));
        dialog->setDelegate(owner);
        dialog->show(ui::InterfaceOrientation::LandscapeLeft);
        settle();
        return dialog;
    }
    // Fetch the cell anew after each tap rather than keeping one: a reload may give the row
    // another cell.
    static std::shared_ptr<ui::TableViewCell> cell(SelectDialogBase& dialog, long row) {
        dialog.tableview()->layoutIfNeeded();  // a reload refills the rows at the next layout
        return dialog.tableview()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    // Tag 314 marks the check button in a row, 313 its label and 315 the scrolling second line.
    // Null means that the row has no cell or the cell no such button.
    static std::shared_ptr<ui::Button> check(SelectDialogBase& dialog, long row) {
        auto c = cell(dialog, row);
        return c ? std::dynamic_pointer_cast<ui::Button>(c->viewWithTag(314)) : nullptr;
    }
    static std::string text(SelectDialogBase& dialog, long row) {
        auto c = cell(dialog, row);
        auto label = c ? std::dynamic_pointer_cast<ui::Label>(c->viewWithTag(313)) : nullptr;
        return label ? label->text() : "<none>";
    }
    // ASSERT_TRUE returns from this helper only. The failure is recorded, but the calling test
    // goes on.
    static void tapCheck(SelectDialogBase& dialog, long row) {
        auto b = check(dialog, row);
        ASSERT_TRUE(b) << row;
        TestInput::tap(b);
    }
    // Looks only at the direct subviews of the dialog view, where a button's tag is the index the
    // owner receives: 0 for OK, 1 for Cancel.
    static std::shared_ptr<ui::Button> dialogButton(TessaraAlertView& dialog, int index) {
        for (const auto& v : dialog.dialogView()->subviews()) {
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == index) return b;
        }
        return nullptr;
    }

    std::shared_ptr<ChoiceOwner> owner = std::make_shared<ChoiceOwner>();
};

TEST_F(ListDialogsTest, SingleChoiceStartsEmptyAndReportsTheTappedRow) {
    auto dialog = showList<SingleSelectDialogIOS7>({"High", "Medium", "Low"});
    // Three rows of 44 make 132. The 44 above the table bring the container to 176.
    EXPECT_EQ(dialog->containerView()->frame(), (cg::Rect{0, 0, 280, 44 * 3 + 44}));
    EXPECT_EQ(dialog->tableview()->frame(), (cg::Rect{0, 44, 280, 132}));
    EXPECT_EQ(dialogButton(*dialog, 0)->currentTitle(), "OK");
    EXPECT_EQ(dialogButton(*dialog, 1)->currentTitle(), "Cancel");
    for (long row = 0; row < 3; ++row) {
        ASSERT_TRUE(cell(*dialog, row)) << "every row is visible: " << row;
        EXPECT_FALSE(check(*dialog, row)->isSelected());
    }
    EXPECT_EQ(text(*dialog, 1), "Medium");

    TestInput::tap(cell(*dialog, 2), {200, 22});  // outside the check mark: nothing
    EXPECT_EQ(dialog->selectIndex(), -1);
    // Two taps on different rows: the second choice replaces the first, so row 2 must lose its
    // mark.
    tapCheck(*dialog, 2);
    tapCheck(*dialog, 1);
    EXPECT_TRUE(check(*dialog, 1)->isSelected());
    EXPECT_FALSE(check(*dialog, 2)->isSelected());

    auto shot = snapshot(*window, "frame-single-select.png");
    // Pixels are counted from the panel's corner. Row 1 starts at 44 + 44 = 88, and 13 + 15 more
    // gives y 116; the middle of row 0 is at 44 + 22 = 66.
    const cg::Rect panel = dialog->dialogView()->frame();
    // Row 1's check mark is the blue "on" image; row 0's is the white "off" one.
    EXPECT_TRUE(near(shot->pixelAt(panel.origin.x + 22, panel.origin.y + 44 + 44 + 13 + 15), 0, 122, 255, 30))
        << shot->pixelAt(panel.origin.x + 22, panel.origin.y + 116);
    EXPECT_TRUE(near(shot->pixelAt(panel.origin.x + 22, panel.origin.y + 44 + 22), 255, 255, 255, 10));

    TestInput::tap(dialogButton(*dialog, 0));
    settle();
    EXPECT_EQ(owner->button, 0);
    EXPECT_EQ(owner->singleChoice, 1);
    EXPECT_EQ(dialog->superview(), nullptr);
}

TEST_F(ListDialogsTest, AnUntouchedSingleChoiceReportsMinusOne) {
    auto dialog = showList<SingleSelectDialogIOS7>({"A"});
    TestInput::tap(dialogButton(*dialog, 0));
    settle();
    EXPECT_EQ(owner->singleChoice, -1);
}

TEST_F(ListDialogsTest, MultiChoiceTogglesRowsInTheOrderChosen) {
    auto dialog = showList<MultiSelectDialogIOS7>({"A", "B", "C"});
    // The choice grows as {2}, {2, 0}, {2, 0, 1}; the last tap takes 1 out again and leaves the
    // order of the others alone.
    tapCheck(*dialog, 2);
    tapCheck(*dialog, 0);
    tapCheck(*dialog, 1);
    tapCheck(*dialog, 1);  // again: unchosen
    EXPECT_EQ(dialog->selectedIndexs(), (std::vector<std::int64_t>{2, 0}));
    // Cancel reports the choice as well. It's up to the owner to tell the buttons apart by index.
    TestInput::tap(dialogButton(*dialog, 1));
    settle();
    EXPECT_EQ(owner->button, 1);
    EXPECT_EQ(owner->multiChoice, (std::vector<std::int64_t>{2, 0}));
}

TEST_F(ListDialogsTest, TheAllRowFollowsTheEntriesAndChoosesOrClearsThemAll) {
    auto dialog = showList<MultiSelectDialogHaveALLIOS7>({"Photos", "Videos", "Documents"});
    // The "all" row is added to the three entries given, so there are four rows: 4 * 44 + 44 =
    // 220. It takes index 0 and shifts the entries to 1 to 3.
    EXPECT_EQ(dialog->containerView()->frame().height(), 44 * 3 + 88);
    EXPECT_EQ(text(*dialog, 0), "Select all");
    EXPECT_EQ(text(*dialog, 1), "Photos");

    // Choosing the last open entry adds the "all" row itself, at the end: {1, 2, 3} becomes {1, 2,
    // 3, 0}.
    tapCheck(*dialog, 1);
    tapCheck(*dialog, 2);
    tapCheck(*dialog, 3);
    EXPECT_EQ(dialog->selectedIndexs(), (std::vector<std::int64_t>{1, 2, 3, 0}));
    EXPECT_TRUE(check(*dialog, 0)->isSelected());
    EXPECT_EQ(text(*dialog, 0), "Clear all");
    // Dropping one entry drops index 0 too, since not everything is chosen any longer.
    tapCheck(*dialog, 2);
    EXPECT_EQ(dialog->selectedIndexs(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(text(*dialog, 0), "Select all");

    // Tapping the "all" row gives the indexes in row order, not {1, 3} with the rest appended.
    tapCheck(*dialog, 0);
    EXPECT_EQ(dialog->selectedIndexs(), (std::vector<std::int64_t>{0, 1, 2, 3}));
    auto shot = snapshot(*window, "frame-multi-select-all.png");
    const cg::Rect panel = dialog->dialogView()->frame();
    EXPECT_TRUE(near(shot->pixelAt(panel.origin.x + 250, panel.origin.y + 44 + 5), 128, 128, 128, 6))
        << "the grey all row";
    tapCheck(*dialog, 0);
    EXPECT_TRUE(dialog->selectedIndexs().empty());
}

TEST_F(ListDialogsTest, TheInfoVariantShowsTwoLinesAndTogglesLikeThePlainOne) {
    // Built by hand, not with showList, because the info lines and the preset have to be in place
    // before show().
    auto dialog = std::make_shared<MultiSelectDialogHaveALLInfoIOS7>();
    dialog->setTitle("Reset upload folders");
    dialog->setInfoArray({"Album", "Recorder"});
    dialog->changeDataArrayVH({"/My Folder/Pictures/2026/A very long folder name that scrolls", "/Shared/Audio"});
    // Index 1 is the first entry, "Album", as row 0 is the "all" row.
    dialog->setSelectedIndexs({1});  // the owner's preset
    dialog->setDelegate(owner);
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    settle();
    EXPECT_TRUE(check(*dialog, 1)->isSelected());
    EXPECT_EQ(text(*dialog, 1), "Album");
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(cell(*dialog, 1)->viewWithTag(315));
    ASSERT_TRUE(scroll);
    // The second line fills the lower half of the 44 high row, right of the check mark: 280 - 44 =
    // 236 wide. The long path is wider than that, so it can scroll.
    EXPECT_EQ(scroll->frame(), (cg::Rect{44, 22, 236, 22}));
    EXPECT_GT(scroll->contentSize().width, 236);
    // The "all" row has no second line to show; its scroll view exists but is hidden.
    EXPECT_TRUE(cell(*dialog, 0)->viewWithTag(315)->isHidden());

    tapCheck(*dialog, 2);
    EXPECT_EQ(dialog->selectedIndexs(), (std::vector<std::int64_t>{1, 2, 0}));
    snapshot(*window, "frame-multi-select-info.png");
    TestInput::tap(dialogButton(*dialog, 0));
    settle();
    EXPECT_EQ(owner->multiChoice, (std::vector<std::int64_t>{1, 2, 0}));
}

TEST_F(ListDialogsTest, ThePickerShowsEachEntryAfterAnIdeographicSpaceAndReportsTheWheel) {
    auto dialog = std::make_shared<PickerDialogIOS7>();
    dialog->setTitle("Font size");
    dialog->setDataArray({"12", "14", "17", "20"});
    dialog->setButtonTitles({"OK", "Cancel"});
    dialog->setSelectedRow(2);
    dialog->setDelegate(owner);
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    settle();
    // The picker's height isn't fixed here, so the container is checked against it: 30 more than
    // the wheel.
    const double h = dialog->pickerView()->frame().height();
    EXPECT_EQ(dialog->containerView()->frame(), (cg::Rect{0, 0, 262, h + 30}));
    EXPECT_EQ(dialog->pickerView()->selectedRowInComponent(0), 2);
    auto row = std::dynamic_pointer_cast<ui::Label>(dialog->pickerView()->viewForRow(2, 0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), "\u300017");
    EXPECT_EQ(row->font(), ui::Font::boldSystemFont(20));

    // The person taps the row below the band: it moves in and is chosen.
    auto band = dialog->pickerView()->selectionBandForComponent(0);
    // Half a band height below the band's lower edge is the middle of the next row, so the wheel
    // goes from row 2 to row 3, "20".
    TestInput::tap(dialog->pickerView(), {band.midX(), band.maxY() + band.height() / 2});
    settle();
    EXPECT_EQ(dialog->pickerView()->selectedRowInComponent(0), 3);
    snapshot(*window, "frame-picker.png");
    TestInput::tap(dialogButton(*dialog, 0));
    settle();
    EXPECT_EQ(owner->pickerRow, 3);
    EXPECT_EQ(owner->button, 0);
}

}  // namespace
}  // namespace frametest
