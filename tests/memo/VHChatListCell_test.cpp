// The chat message row: the height, read-more and frame rules of the row for one-line, long,
// many-line and attached messages (the arithmetic alone, and with the layer's fixed fonts
// measuring real texts), the filled row with its tags and actions, and a reused row that hides
// what the next message lacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/memo/VHChatListCell.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/foundation/NSString.h"

namespace {

constexpr double kChatRowWidth = 703;

// Sets nothing but the attachment path. An empty path stands for a message without an attachment,
// which differs from passing no record at all.
std::shared_ptr<CalendarLogMemoInfo> chatRowWith(const std::string& attachment) {
    auto row = std::make_shared<CalendarLogMemoInfo>();
    row->setSelectFilePath(attachment);
    return row;
}

// The count is of appended units, not of bytes or characters: "il " taken 85 times gives 255
// characters, while "了" is one UTF-16 unit but three UTF-8 bytes.
std::string chatRepeated(const std::string& unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// Feeds measured heights straight into the layout, so no font takes part and each expected number
// follows from the table alone.
TEST(ChatCellLayoutTest, HeightsReadMoreAndFramesFollowTheMeasuredHeight) {
    struct Case {
        const char* name;
        double measured;
        std::size_t length;
        bool attachment;
        // Expected row height, text height and y of the time line.
        double row, text, time;
        bool readMore;
    };
    // In these cases the text gets the measured height plus 3, held between 20 and 54: 17 gives
    // 20, 34 gives 37, 68 stops at 54. The time line starts at 6 + text, 18 lower with read-more,
    // and the row ends 24 below that start: four lines give 6 + 54 + 18 = 78 and 102. An
    // attachment adds 18 to a one-line or empty message but nothing to two lines. Read-more comes
    // from a fourth line or from 256 units, even when these fill only two lines.
    const Case cases[] = {
        {"one line", 17, 10, false, 50, 20, 26, false},
        {"one line, attachment", 17, 10, true, 68, 20, 44, false},
        {"two lines", 34, 80, false, 67, 37, 43, false},
        {"two lines, attachment", 34, 80, true, 67, 37, 43, false},
        {"three lines", 51, 150, false, 84, 54, 60, false},
        {"four lines", 68, 200, false, 102, 54, 78, true},
        {"256 units in two lines", 34, 256, false, 85, 37, 61, true},
        {"255 units in two lines", 34, 255, false, 67, 37, 43, false},
        {"empty, attachment", 0, 0, true, 68, 20, 44, false},
        {"empty", 0, 0, false, 50, 20, 26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatCellLayout layout = ChatCellLayout::make(kChatRowWidth, c.measured, c.length, c.attachment);
        EXPECT_EQ(layout.rowHeight, c.row);
        EXPECT_EQ(layout.textHeight, c.text);
        EXPECT_EQ(layout.showsReadMore, c.readMore);
        EXPECT_EQ(layout.timeFrame, (cg::Rect{15, c.time, kChatRowWidth - 30, 18}));
        EXPECT_EQ(layout.textFrame, (cg::Rect{10, 6, kChatRowWidth - 35, c.text}));
        EXPECT_EQ(layout.readMoreFrame, (cg::Rect{15, c.text + 6, 160, 18}));
        // With an attachment the two buttons share the column, centred at 3.4/12 and 8.6/12 of the
        // row, equally far from its middle. In a 68-point row the centres lie at about 19.3 and
        // 48.7. Without one, the menu button is centred alone.
        if (c.attachment) {
            EXPECT_EQ(layout.attachFrame, (cg::Rect{kChatRowWidth - 32, c.row * 8.6 / 12 - 16, 32, 32}));
            EXPECT_EQ(layout.menuFrame, (cg::Rect{kChatRowWidth - 32, c.row * 3.4 / 12 - 20, 32, 40}));
        } else {
            EXPECT_EQ(layout.menuFrame, (cg::Rect{kChatRowWidth - 32, c.row / 2 - 20, 32, 40}));
        }
    }
    // The one-line message alone: the menu button centred at y 5.
    EXPECT_EQ(ChatCellLayout::make(kChatRowWidth, 17, 3, false).menuFrame.minY(), 5);
}

TEST(VHChatListCellTest, MeasuringRealTextsWithTheFixedFontsGivesTheRowHeights) {
    const ui::Font font = ui::Font::systemFont(14);
    const std::string oneLine = "Good morning, team!";
    const std::string fourLines = "first\nsecond\nthird\nfourth";
    const std::string longJapanese = chatRepeated("了", 256);
    // 85 × 3 + 1 = 256 units, just enough for read-more by length, in letters narrow enough to
    // stay at two lines.
    const std::string twoLinesOf256 = chatRepeated("il ", 85) + "i";  // 256 narrow units: two lines at 703 points

    EXPECT_LE(VHChatListCell::measuredTextSize(oneLine, kChatRowWidth, font).height, 18);
    EXPECT_EQ(VHChatListCell::folderListCellHeight(nullptr, kChatRowWidth, oneLine, chatRowWith("")), 50);
    EXPECT_EQ(VHChatListCell::folderListCellHeight(nullptr, kChatRowWidth, oneLine, chatRowWith("/SHAREFILE/a.txt")), 68);
    // No record counts as a row with an attachment.
    EXPECT_EQ(VHChatListCell::folderListCellHeight(nullptr, kChatRowWidth, "", nullptr), 68);
    EXPECT_EQ(VHChatListCell::folderListCellHeight(nullptr, kChatRowWidth, fourLines, chatRowWith("")), 102);
    ASSERT_EQ(ns::utf16Length(twoLinesOf256), 256u);
    // The bounds 18 and 36 admit two lines of about 17 points but not one or three, so the
    // read-more below can come only from the length.
    const double twoLines = VHChatListCell::measuredTextSize(twoLinesOf256, kChatRowWidth, font).height;
    EXPECT_GT(twoLines, 18);
    EXPECT_LE(twoLines, 36);
    // 6 + 37 for the text, 18 for read-more, 18 for the time line and 6 below it make 85.
    EXPECT_EQ(VHChatListCell::folderListCellHeight(nullptr, kChatRowWidth, twoLinesOf256, chatRowWith("")), 85);
    EXPECT_EQ(VHChatListCell::folderListCellHeight(nullptr, kChatRowWidth, longJapanese, chatRowWith("")), 102);

    EXPECT_FALSE(VHChatListCell::isShowReadMore(oneLine, kChatRowWidth, font)->isShowReadMore());
    EXPECT_TRUE(VHChatListCell::isShowReadMore(fourLines, kChatRowWidth, font)->isShowReadMore());
    EXPECT_TRUE(VHChatListCell::isShowReadMore(twoLinesOf256, kChatRowWidth, font)->isShowReadMore());
    auto none = VHChatListCell::isShowReadMore("", kChatRowWidth, font);
    EXPECT_FALSE(none->isShowReadMore());
    EXPECT_EQ(none->detailTextSize(), (cg::Size{0, 0}));
    // The same four-line text asks for read-more when a font is given; without a font nothing is
    // measured and the answer is no.
    auto noFont = VHChatListCell::isShowReadMore(fourLines, kChatRowWidth, std::nullopt);
    EXPECT_FALSE(noFont->isShowReadMore());
    // A narrower width wraps more: the decision follows the width it is given.
    EXPECT_TRUE(VHChatListCell::isShowReadMore(chatRepeated("word ", 40), 200, font)->isShowReadMore());
    // 40 × 5 = 200 units stay under 256, so the length cannot decide here and only the number of
    // wrapped lines does.
    EXPECT_FALSE(VHChatListCell::isShowReadMore(chatRepeated("word ", 40), kChatRowWidth, font)->isShowReadMore());
}

// One section of rows (text, attachment path) drawn by the chat row.
class ChatRowsSource : public ui::TableViewDataSource {
public:
    std::vector<std::pair<std::string, std::string>> rows;
    int menus = 0;
    int attachments = 0;
    int lastTag = -1;
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(rows.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        const auto& row = rows[static_cast<std::size_t>(path.row)];
        // The handlers capture this source by raw pointer, so it must outlive the cells that hold
        // them. The comma runs both the count and the tag assignment. The row index is passed
        // last; row 1 shows up in the test as tag 2001.
        return VHChatListCell::folderListCellFromTableView(
            table, kChatRowWidth, row.first, "Today 9:05  Me", chatRowWith(row.second),
            [this](ui::Button& b) { ++menus, lastTag = b.tag(); },
            [this](ui::Button& b) { ++attachments, lastTag = b.tag(); }, path.row);
    }
};

// Both fillings go through the same source and table, so the second one meets whatever the first
// left behind in its cells.
TEST(VHChatListCellTest, AFilledRowCarriesItsTagsAndActionsAndAReusedRowHidesWhatTheNextLacks) {
    auto table = std::make_shared<ui::TableView>(cg::Rect{0, 0, kChatRowWidth, 620}, ui::TableViewStyle::Plain);
    auto source = std::make_shared<ChatRowsSource>();
    source->rows = {{"hello", ""}, {"first\nsecond\nthird\nfourth", "/SHAREFILE/Projects/plan.txt"}};
    table->setDataSource(source);
    table->reloadData();
    // The layout pass has to follow the reload before a cell is asked for, so that the rows are
    // built from the current source.
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<VHChatListCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "VHChatListCell_TYPE");
    EXPECT_EQ(cell->detailTextView()->text(), "first\nsecond\nthird\nfourth");
    EXPECT_EQ(cell->detailTextView()->maximumNumberOfLines(), 3);
    EXPECT_FALSE(cell->detailTextView()->isEditable());
    EXPECT_EQ(cell->timeAndMemberLabel()->text(), "Today 9:05  Me");
    EXPECT_FALSE(cell->readMoreLabel()->isHidden());
    EXPECT_FALSE(cell->attachBtn()->isHidden());
    EXPECT_EQ(cell->timeAndMemberLabel()->frame().minY(), 78);
    // The casts bring a label and two buttons to one base pointer type, which the braced list
    // needs.
    for (const auto* view : {static_cast<const ui::View*>(cell->readMoreLabel().get()),
                             static_cast<const ui::View*>(cell->menuBtn().get()),
                             static_cast<const ui::View*>(cell->attachBtn().get())})
        EXPECT_EQ(view->tag(), 2001);
    cell->menuBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    cell->attachBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(source->menus, 1);
    EXPECT_EQ(source->attachments, 1);
    // Both handlers write this field, so it holds the attachment button's tag, the last one
    // pressed; the loop above covers the menu button's.
    EXPECT_EQ(source->lastTag, 2001);

    // The rows change: the row that showed the attachment now shows a short message without one.
    source->rows = {{"hello", ""}, {"ok", ""}};
    table->reloadData();
    table->layoutIfNeeded();
    auto reused = std::dynamic_pointer_cast<VHChatListCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(reused);
    EXPECT_TRUE(reused->attachBtn()->isHidden());
    EXPECT_TRUE(reused->readMoreLabel()->isHidden());
    // Hiding the views is not enough: the frames must shrink as well. The text returns from 54 to
    // 20 and the time line from 78 to 26.
    EXPECT_EQ(reused->detailTextView()->frame(), (cg::Rect{10, 6, kChatRowWidth - 35, 20}));
    EXPECT_EQ(reused->timeAndMemberLabel()->frame().minY(), 26);
    // Back to 50 / 2 - 20 = 5. The earlier 102-point row with an attachment had the button at 102
    // × 3.4 / 12 - 20 = 8.9, so a frame left over from it would show here.
    EXPECT_EQ(reused->menuBtn()->frame(), (cg::Rect{kChatRowWidth - 32, 5, 32, 40}));
}

}  // namespace
