// The text editor panel: its geometry with and without font types and with the keyboard, the
// pickers, the size steps and the mapping of reopened sizes, the hint, and the save report.

#include <gtest/gtest.h>

#include "platform/uikit/controls/Keyboard.h"

#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/viewers/pageimage/PSTextEditorView.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/viewers/AnnotationTestSupport.h"
#include "tests/viewers/PhotoShopTestSupport.h"

namespace {

using ui::TestInput;

// Puts a text editor panel over a white 1024 x 768 viewer view and checks it through its public
// methods, through taps and through what it reports to a recording viewer. open() yields a new
// panel fed from that viewer; the tests then step sizes, open pickers or bring up the keyboard,
// and read back rows, frames, titles and fonts. The recorder outlives the panels of a test, so a
// size saved by one panel is the starting size of the next. The tests declare their
// ScopedAnnotationApp before open(), so it is in place while the panel is built.
class TextEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        viewerView = std::make_shared<ui::View>(cg::Rect(0, 0, 1024, 768));
        viewerView->setBackgroundColor(ui::Color::white());
        viewer = std::make_shared<RecordingViewer>();
    }
    // The delegate goes in before initNew(), because initNew() takes the starting size from the
    // viewer's textSize. The returned pointer keeps the panel alive, which is why the save test
    // drops its own before it checks that the panel is gone.
    std::shared_ptr<PSTextEditorView> open() {
        auto panel = PSTextEditorView::initWithFrame(viewerView->bounds());
        panel->setDelegate(viewer);
        panel->initNew();
        viewerView->addSubview(panel);
        return panel;
    }
    // colorPickerSelectedRow() is the row of the font size, despite its name: row 3 reads "10" and
    // row 9 reads "20". A negative row would become a huge index through the cast, so a size must
    // have been selected first; open() sees to that with initNew().
    static std::string sizeText(const PSTextEditorView& panel) {
        return panel.fontSizeArray()[static_cast<std::size_t>(panel.colorPickerSelectedRow())];
    }
    void snapshot(const std::string& name) {
        viewerView->layoutIfNeeded();
        auto ctx = cg::Context::makeImage(viewerView->bounds().size);
        viewerView->layer()->renderInContext(*ctx);
        writeSnapshot(*ctx, name);
    }
    // Copies the frames, so a list taken at rest stays as it was when the panel moves its controls
    // later. The order is that of btnArray(), which lets two lists be compared index by index.
    std::vector<cg::Rect> controlFrames(const PSTextEditorView& panel) const {
        std::vector<cg::Rect> out;
        for (const auto& control : panel.btnArray()) out.push_back(control->frame());
        return out;
    }

    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<ui::View> viewerView;
    std::shared_ptr<RecordingViewer> viewer;
};

// Centring 600 x 500 in 1024 x 768 gives the origin: (1024 - 600) / 2 = 212 and (768 - 500) / 2 =
// 134. The margin of 18 gives the rest: the text is 600 - 2 * 18 - 8 = 556 wide and 500 - 2 * (2 *
// 18 + 48) = 332 high, and save and cancel are (600 - 3 * 18) / 2 = 273 wide.
TEST_F(TextEditorTest, GeometryWithFontTypes) {
    ScopedAnnotationApp app("2.5", 1);
    auto panel = open();
    const double px = 212, py = 134, m = 18;
    EXPECT_EQ(panel->panelRect(), cg::Rect(px, py, 600, 500));
    ASSERT_TRUE(panel->fontSelectBox());
    EXPECT_EQ(panel->btnArray().size(), 9u);
    // The boxes are 42 high in a row of 48 high buttons, so the extra 3 centres them.
    EXPECT_EQ(panel->fontSelectBox()->frame(), cg::Rect(px + m, py + m + 3, 150, 42));
    EXPECT_EQ(panel->btnSelectBox()->frame(), cg::Rect(px + 2 * m + 150, py + m + 3, 120, 42));
    EXPECT_EQ(panel->fontSizeBigBtn()->frame(), cg::Rect(px + 3 * m + 270, py + m, 48, 48));
    EXPECT_EQ(panel->fontColorBtn()->frame(), cg::Rect(px + 6 * m + 270 + 3 * 48, py + m, 48, 48));
    EXPECT_EQ(panel->contentTxtView()->frame(), cg::Rect(px + m + 4, py + 2 * m + 48, 556, 332));
    EXPECT_EQ(panel->contentTxtView()->layer()->cornerRadius(), 8);
    EXPECT_EQ(panel->savebtn()->frame(), cg::Rect(px + m, py + 500 - 48 - m, 273, 48));
    EXPECT_EQ(panel->cancelbtn()->frame(), cg::Rect(px + 2 * m + 273, py + 500 - 48 - m, 273, 48));
    EXPECT_EQ(panel->backColorBtn()->viewWithTag(963)->frame(), cg::Rect(4, 39, 40, 6));
    EXPECT_EQ(panel->fontSelectBox()->currentTitle(), std::string("Mincho      "));
    EXPECT_EQ(panel->btnSelectBox()->currentTitle(), std::string("20      "));
    EXPECT_EQ(panel->contentTxtView()->font().pointSize(), 20);
    snapshot("text_panel_font_types");
}

// Without the font type box the size box moves to the first place and takes its width of 150, and
// the margin grows from 18 to 20. The text is then 600 - 40 - 8 = 552 wide and 500 - 2 * (40 + 48)
// = 324 high.
TEST_F(TextEditorTest, GeometryWithoutFontTypes) {
    ScopedAnnotationApp app("2.4", 0);
    auto panel = open();
    const double px = 212, py = 134, m = 20;
    EXPECT_FALSE(panel->fontSelectBox());
    EXPECT_EQ(panel->btnArray().size(), 8u);
    EXPECT_EQ(panel->btnSelectBox()->frame(), cg::Rect(px + m, py + m + 3, 150, 42));
    EXPECT_EQ(panel->contentTxtView()->frame(), cg::Rect(px + m + 4, py + 2 * m + 48, 552, 324));
    EXPECT_EQ(panel->savebtn()->frame(), cg::Rect(px + m, py + 500 - 48 - m, 270, 48));
    snapshot("text_panel_plain");
}

// The controls go up by 150 but a colour dialog by 170. The first dialog opens at rest and fills
// the bounds; the second opens during editing and has to start out shifted. It stays open through
// the relayout and the end of editing, because the panel must also move a dialog that is already
// there.
TEST_F(TextEditorTest, KeyboardShiftsControlsAndAnOpenColourDialog) {
    ScopedAnnotationApp app;
    auto panel = open();
    const auto resting = controlFrames(*panel);
    panel->selectTextColor();
    auto dialog = panel->openColorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->frame(), panel->bounds());
    dialog->removeFromSuperview();

    ASSERT_TRUE(panel->contentTxtView()->becomeFirstResponder());
    EXPECT_TRUE(panel->isTextViewEditing());
    auto shifted = controlFrames(*panel);
    for (std::size_t i = 0; i < resting.size(); ++i) EXPECT_EQ(shifted[i].minY(), resting[i].minY() - 150) << i;
    panel->selectBackColor();
    dialog = panel->openColorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->frame().minY(), -170);
    snapshot("text_panel_keyboard_colour");

    // A rotation re-places everything and keeps the shift.
    viewerView->setFrame(cg::Rect(0, 0, 768, 1024));
    panel->setFrame(viewerView->bounds());
    panel->updateLayout();
    // The panel's top is now (1024 - 500) / 2 = 262, so the text rests at 262 + 36 + 48 = 346 and
    // sits at 196 while shifted.
    EXPECT_EQ(panel->contentTxtView()->frame().minY(), (1024 - 500) / 2.0 + 2 * 18 + 48 - 150);
    EXPECT_EQ(dialog->frame(), cg::Rect(0, -170, 768, 1024));

    ASSERT_TRUE(panel->contentTxtView()->resignFirstResponder());
    EXPECT_FALSE(panel->isTextViewEditing());
    EXPECT_EQ(dialog->frame().minY(), 0);
    EXPECT_EQ(panel->contentTxtView()->frame().minY(), (1024 - 500) / 2.0 + 2 * 18 + 48);

    // A touch on the panel outside its controls takes the keyboard away.
    dialog->removeFromSuperview();
    ASSERT_TRUE(panel->contentTxtView()->becomeFirstResponder());
    // The view spans the whole 768 x 1024, but its 600 wide box starts at x = 84, so this point is
    // on the panel and outside the box. The dialog had to go first: it spans the same bounds and
    // would lie over the point.
    TestInput::tap(viewerView, {20, 20});
    EXPECT_FALSE(panel->isTextViewEditing());
    EXPECT_FALSE(panel->contentTxtView()->isFirstResponder());
}

// A desktop's hardware keyboard covers nothing: a click into the text takes the caret and the
// panel, its controls and an open colour dialog stay where they were.
TEST_F(TextEditorTest, WithAHardwareKeyboardAClickIntoTheTextMovesNothing) {
    ScopedAnnotationApp app;
    // The setting is static, so the destructor switches it back even when a failed ASSERT leaves
    // the test early. Otherwise the tests that expect a shift would run with it.
    struct HardwareKeyboard {
        HardwareKeyboard() { ui::Keyboard::setHardwareKeyboard(true); }
        ~HardwareKeyboard() { ui::Keyboard::setHardwareKeyboard(false); }
    } keyboard;
    auto panel = open();
    const auto resting = controlFrames(*panel);
    const cg::Rect text = panel->contentTxtView()->frame();
    TestInput::tap(panel->contentTxtView(), {text.width() / 2, text.height() / 2});
    ASSERT_TRUE(panel->isTextViewEditing());
    EXPECT_TRUE(panel->contentTxtView()->isFirstResponder());
    EXPECT_EQ(controlFrames(*panel), resting);
    panel->selectBackColor();
    auto dialog = panel->openColorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->frame(), panel->bounds());
    dialog->removeFromSuperview();
    // Lays out again while the text is still being edited, since a relayout must not bring in the
    // shift that the click left out.
    panel->updateLayout();
    EXPECT_EQ(controlFrames(*panel), resting);
    snapshot("text_panel_hardware_keyboard");
    ASSERT_TRUE(panel->contentTxtView()->resignFirstResponder());
    EXPECT_EQ(controlFrames(*panel), resting);
}

// The cases share one panel and build on each other. Cancel comes first and has to leave the
// starting row, 9 for the size and 0 for the type; OK then takes the picked row, 3 or 1.
TEST_F(TextEditorTest, PickersApplyOnOkAndKeepOnCancel) {
    ScopedAnnotationApp app;
    auto panel = open();
    struct Case {
        void (PSTextEditorView::*open)();
        int tag;
        std::int64_t (PSTextEditorView::*row)() const;
        int pick;
        std::int64_t button;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {&PSTextEditorView::selectFontSize, 9003, &PSTextEditorView::colorPickerSelectedRow, 3, 1, 9},
        {&PSTextEditorView::selectFontSize, 9003, &PSTextEditorView::colorPickerSelectedRow, 3, 0, 3},
        {&PSTextEditorView::selectFontType, 9002, &PSTextEditorView::fontTypeSelectedRow, 1, 1, 0},
        {&PSTextEditorView::selectFontType, 9002, &PSTextEditorView::fontTypeSelectedRow, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag * 10 + c.button);
        ((*panel).*c.open)();
        auto picker = panel->pickerDialogIOS7();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->tag(), c.tag);
        EXPECT_EQ(picker->buttonTitles(), (std::vector<std::string>{"OK", "Cancel"}));
        picker->pickerView()->selectRow(c.pick, 0, false);
        // The index is the position in buttonTitles(), 0 for OK and 1 for Cancel. The test calls
        // the callback itself instead of tapping the dialog's button.
        panel->tessaradialogButtonTouchUpInside(*picker, c.button);
        TestInput::wait(1.0);  // the dialog's closing animation
        EXPECT_FALSE(panel->pickerDialogIOS7());
        EXPECT_EQ(((*panel).*c.row)(), c.expected);
    }
    EXPECT_EQ(sizeText(*panel), "10");
    EXPECT_EQ(panel->btnSelectBox()->currentTitle(), std::string("10      "));
    // The font type was changed after size 10 was picked, so this also shows that a change of type
    // keeps the size.
    EXPECT_EQ(panel->contentTxtView()->font().pointSize(), 10);
}

// The upper end is stepped by direct calls and the lower end by taps, which covers the buttons'
// wiring as well.
TEST_F(TextEditorTest, SizeStepsStopAtBothEnds) {
    ScopedAnnotationApp app;
    auto panel = open();
    panel->initOld("x", 72, 0, ui::Color::black(), ui::Color::white());
    panel->fontToBig();
    EXPECT_EQ(sizeText(*panel), "72");
    panel->fontToSmall();
    EXPECT_EQ(sizeText(*panel), "48");
    panel->initOld("x", 6, 0, ui::Color::black(), ui::Color::white());
    TestInput::tap(panel->fontSizeSmallBtn());
    EXPECT_EQ(sizeText(*panel), "6");
    TestInput::tap(panel->fontSizeBigBtn());
    EXPECT_EQ(sizeText(*panel), "8");
}

// A size between two rows maps differently by origin: 15 reopens as 16 but starts a new text as
// 14. Reopening is not plain rounding up, though, as 37 goes down to 36. Sizes beyond the list end
// at its first or last row, 2 at 6 and 100 at 72.
TEST_F(TextEditorTest, ReopenedAndNewSizesMapToARow) {
    ScopedAnnotationApp app;
    auto panel = open();
    const std::vector<std::pair<double, std::string>> reopened{
        {20, "20"}, {20.9, "20"}, {15, "16"}, {37, "36"}, {7, "8"}, {50, "48"}, {100, "72"}, {2, "6"}, {0, "6"},
    };
    for (const auto& [size, expected] : reopened) {
        panel->initOld("x", size, 0, ui::Color::black(), ui::Color::white());
        EXPECT_EQ(sizeText(*panel), expected) << size;
    }
    const std::vector<std::pair<double, std::string>> fresh{{24, "24"}, {15, "14"}, {30, "28"}, {200, "72"}};
    for (const auto& [size, expected] : fresh) {
        viewer->textSize = size;
        panel->initNew();
        EXPECT_EQ(sizeText(*panel), expected) << size;
    }
}

TEST_F(TextEditorTest, HintShowsWhileTheTextIsEmpty) {
    ScopedAnnotationApp app("2.5", 1);
    auto panel = open();
    EXPECT_FALSE(panel->helpLab()->isHidden());
    EXPECT_EQ(panel->helpLab()->font().pointSize(), 20);
    const double oneLine = panel->helpLab()->frame().size.height;
    EXPECT_GT(oneLine, 10);
    EXPECT_LT(oneLine, 60);
    ASSERT_TRUE(panel->contentTxtView()->becomeFirstResponder());
    ASSERT_TRUE(TestInput::typeText("ab"));
    EXPECT_TRUE(panel->helpLab()->isHidden());
    ASSERT_TRUE(TestInput::deleteBackward(2));
    EXPECT_FALSE(panel->helpLab()->isHidden());
    panel->fontToBig();
    panel->fontToBig();
    // Two steps from 20 pass 22 and reach 24; the hint has to follow in font and in height.
    EXPECT_EQ(panel->helpLab()->font().pointSize(), 24);
    EXPECT_GT(panel->helpLab()->frame().size.height, oneLine);
}

// The second round starts from the size the first one saved: 20 steps to 22 for "Note", then 22
// steps to 24 for the empty text. An empty text is still reported, and show comes last, after the
// values it is to be shown with.
TEST_F(TextEditorTest, SaveReportsValuesThenTheText) {
    ScopedAnnotationApp app("2.5", 0);
    for (const std::string text : {"Note", ""}) {
        SCOPED_TRACE(text);
        viewer->calls.clear();
        auto panel = open();
        panel->contentTxtView()->setText(text);
        panel->fontToBig();
        panel->setPSColorSelectViewColor(ui::Color::blue());  // the text colour
        // The weak pointer can only expire once the test's own pointer is reset, so that has to
        // happen before the check.
        std::weak_ptr<PSTextEditorView> weak = panel;
        TestInput::tap(panel->savebtn());
        panel.reset();
        EXPECT_TRUE(weak.expired()) << "the panel is gone after the save";
        EXPECT_EQ(viewer->calls, (std::vector<std::string>{"setType 0", "setSize " + std::string(text.empty() ? "24" : "22"),
                                                           "setColor", "setBackColor", "show " + text}));
        EXPECT_EQ(viewer->color, ui::Color::blue());
    }
    // Cancel reports nothing.
    viewer->calls.clear();
    auto panel = open();
    TestInput::tap(panel->cancelbtn());
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_TRUE(viewer->calls.empty());
}

}  // namespace
