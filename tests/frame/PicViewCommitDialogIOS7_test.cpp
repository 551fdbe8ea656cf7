// The photo title and comment dialog on the tablet: its scaled layout and the title field's
// minimum and growing width, typing and pasting past both limits, the comment placeholder,
// read-only mode, and a tap outside the inputs that ends editing; rendered editable and
// read-only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Label.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

using ui::TestInput;

// One emoji can straddle a limit: after 99 units it would end at 101, so a cut at 100 falls
// between its two halves. The limit cases below rely on this.
const std::string kEmoji = "\xF0\x9F\x93\xB7";  // two UTF-16 units

class PicViewCommitDialogTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ui::Keyboard::reset();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave the dialog open, so it is closed here
        // before the base fixture goes down. The check covers a test that never opened one.
        if (dialog) dialog->close();
        dialog.reset();
        ui::Keyboard::reset();
        FrameTest::TearDown();
    }

    // As the album tab and the picture viewer open it.
    void open(const std::string& title, const std::string& comment, bool readOnly) {
        dialog = PicViewCommitDialogIOS7::init();
        dialog->setBackgroundColor(ui::Color::white());
        dialog->setTitle(ns::localizedString(readOnly ? "word_comment_show" : "button_commit_edit"));
        if (readOnly) {
            dialog->setButtonTitles({ns::localizedString("alert_cancel")});
        } else {
            dialog->setButtonTitles({ns::localizedString("button_save_space"), ns::localizedString("alert_cancel")});
        }
        dialog->titleField()->setText(title);
        dialog->txtView()->setText(comment);
        // The placeholder belongs to commitField while the text belongs to txtView, so a prefilled
        // comment has the frame's placeholder blanked by hand here.
        if (!comment.empty()) dialog->commitField()->setPlaceholder("");
        dialog->setIsReadOnly(readOnly);
        dialog->show(ui::InterfaceOrientation::LandscapeLeft);
        // The tests read frames and focus right after open(), so the showing has to finish first.
        settle();
    }
    // The vertical shift in the panel's transform. Tests compare it before and after editing
    // instead of assuming that the resting value is zero.
    double panelLift() const { return dialog->dialogView()->transform().ty; }

    std::shared_ptr<PicViewCommitDialogIOS7> dialog;
};

TEST_F(PicViewCommitDialogTest, TheTabletLayoutIsTheDesignScaled) {
    open("", "", false);
    EXPECT_EQ(dialog->containerView()->frame().size, (cg::Size{476, 300}));
    // 300 of content, the separator and the 50-point button row.
    EXPECT_EQ(dialog->dialogView()->frame().size, (cg::Size{476, 351}));
    // Widths are the design's numbers times 1.7, so 263 becomes 447.1, which is also the narrowest
    // the title field gets. The comment frame ends at 127.5 + 165 = 292.5, just inside the 300
    // points of content.
    const struct {
        const char* name;
        std::shared_ptr<ui::View> view;
        cg::Rect frame;
    } rows[] = {
        {"heading", dialog->innerLabel(), {0, 15, 262 * 1.7, 45}},
        {"title scroller", dialog->titleScrollView(), {17, 75, 263 * 1.7, 45}},
        {"comment frame", dialog->commitField(), {17, 127.5, 263 * 1.7, 165}},
        {"comment", dialog->txtView(), {0, 0, 263 * 1.7, 165}},
        {"title field at its minimum", dialog->titleField(), {0, 0, 447.1, 45}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Products such as 263 * 1.7 have no exact binary form, so the frames are compared within
        // a tolerance.
        EXPECT_NEAR(row.view->frame().origin.x, row.frame.origin.x, 1e-9);
        EXPECT_NEAR(row.view->frame().origin.y, row.frame.origin.y, 1e-9);
        EXPECT_NEAR(row.view->frame().size.width, row.frame.size.width, 1e-9);
        EXPECT_NEAR(row.view->frame().size.height, row.frame.size.height, 1e-9);
    }
    EXPECT_EQ(dialog->innerLabel()->text(), ns::localizedString("button_commit_edit"));
    EXPECT_EQ(dialog->titleField()->font().pointSize(), 18);
    EXPECT_EQ(dialog->titleField()->placeholder(), ns::localizedString("message_please_input_title"));
    EXPECT_EQ(dialog->commitField()->placeholder(), ns::localizedString("message_please_input_comment"));
    // Shown, it covers the screen with the panel in the middle; the tablet's keyboard top.
    EXPECT_EQ(dialog->frame(), window->bounds());
    // The panel is 300 + 1 + 50 = 351 high, so on a 768-point screen its top rests at 208.5.
    EXPECT_EQ(dialog->dialogView()->frame().origin.y, (768 - 351) / 2.0);
    EXPECT_EQ(dialog->keyboardDefaultTopPad, 18);

    // Drawing again keeps the layout (the scaling is not applied twice).
    frametest::FrameTest::snapshot(*window, "pic-comment-dialog-editable.png");
    EXPECT_EQ(dialog->containerView()->frame().size, (cg::Size{476, 300}));
    EXPECT_NEAR(dialog->commitField()->frame().size.height, 165, 1e-9);
}

TEST_F(PicViewCommitDialogTest, ALongTitleWidensItsFieldAndScrollsSideways) {
    open("", "", false);
    // Ten characters need less than the minimum width, so the field must not shrink to fit them.
    // Typing also leaves the focus in the title, which the paste below needs because it names no
    // target.
    ASSERT_TRUE(TestInput::typeInto(dialog->titleField(), "Site visit"));
    EXPECT_NEAR(dialog->titleField()->frame().width(), 447.1, 1e-9);

    // With the ten characters already there this makes 70, under the title's limit of 100, so
    // nothing is cut and only the width is under test.
    ASSERT_TRUE(TestInput::paste(std::string(60, 'W')));
    const std::string title = dialog->titleField()->text();
    // The expected width is measured from the text the field really holds, plus 20 points of room.
    // The ASSERT after it makes sure the minimum no longer decides the width; otherwise the
    // comparison would prove nothing about growing.
    const double wide = ui::sizeWithFont(title, dialog->titleField()->font()).width + 20;
    ASSERT_GT(wide, 447.1);
    // The field follows the text as it now is, and the scroller can show all of it.
    EXPECT_NEAR(dialog->titleField()->frame().width(), wide, 1e-9);
    EXPECT_EQ(dialog->titleScrollView()->contentSize(), dialog->titleField()->frame().size);
    EXPECT_GT(dialog->titleScrollView()->contentSize().width, dialog->titleScrollView()->bounds().width());
}

TEST_F(PicViewCommitDialogTest, TypingAndPastingAreCutToTheLimits) {
    // The comment flag picks the input and with it the limit: 100 units for the title, 500 for the
    // comment. The before text is set from code and pasted arrives as user input.
    struct Case {
        const char* name;
        bool comment;
        std::string before;
        std::string pasted;
        std::string after;
    };
    // Limits count UTF-16 units and a pair is kept or dropped whole. 498 + 2 = 500 fits exactly.
    // With 497 and two emoji the first ends at 499 and the second would end at 501, so only the
    // first stays and the text is one unit short of the limit.
    const Case cases[] = {
        {"a title pasted past the limit", false, "", std::string(120, 't'), std::string(100, 't')},
        {"a title of exactly the limit", false, std::string(99, 't'), "u", std::string(99, 't') + "u"},
        {"a title cut before half a pair", false, std::string(99, 't'), kEmoji, std::string(99, 't')},
        {"a comment pasted past the limit", true, "", std::string(600, 'c'), std::string(500, 'c')},
        {"a comment of exactly the limit", true, std::string(498, 'c'), kEmoji, std::string(498, 'c') + kEmoji},
        {"a comment cut before half a pair", true, std::string(497, 'c'), kEmoji + kEmoji,
         std::string(497, 'c') + kEmoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.comment ? "" : c.before, c.comment ? c.before : "", false);
        // The two getters return different pointer types; converting one branch to the base view
        // gives the conditional a common type.
        std::shared_ptr<ui::View> input = c.comment ? std::shared_ptr<ui::View>(dialog->txtView()) : dialog->titleField();
        // The paste goes to whichever input has the focus, so the tap must come first.
        TestInput::tap(input);
        ASSERT_TRUE(TestInput::paste(c.pasted));
        const std::string text = c.comment ? dialog->txtView()->text() : dialog->titleField()->text();
        EXPECT_EQ(text, c.after);
        // Each case gets a new dialog, so the old one is closed and settled before it is released
        // and the next one is shown.
        dialog->close();
        settle();
        dialog.reset();
    }
    // Text set from code is not cut.
    open(std::string(150, 't'), std::string(700, 'c'), false);
    EXPECT_EQ(ns::utf16Length(dialog->titleField()->text()), 150u);
    EXPECT_EQ(ns::utf16Length(dialog->txtView()->text()), 700u);
}

TEST_F(PicViewCommitDialogTest, TheCommentPlaceholderShowsOnlyWhileTheCommentIsEmpty) {
    open("", "", false);
    const std::string placeholder = ns::localizedString("message_please_input_comment");
    ASSERT_TRUE(TestInput::typeInto(dialog->txtView(), "x"));
    EXPECT_EQ(dialog->commitField()->placeholder(), "");
    // The deletion acts on the focused comment and removes its only character, which must bring
    // the placeholder back.
    ASSERT_TRUE(TestInput::deleteBackward());
    EXPECT_EQ(dialog->txtView()->text(), "");
    EXPECT_EQ(dialog->commitField()->placeholder(), placeholder);
}

TEST_F(PicViewCommitDialogTest, ReadOnlyRefusesInputAndTheCommentFrameNeverTakesTheKeyboard) {
    open("Bridge", "North pier, second span.", true);
    frametest::FrameTest::snapshot(*window, "pic-comment-dialog-read-only.png");
    EXPECT_FALSE(dialog->titleField()->isEnabled());
    EXPECT_FALSE(dialog->txtView()->isEditable());
    // The frame stays enabled while both inputs are switched off, so its refusal of the keyboard,
    // checked below, does not come from being disabled.
    EXPECT_TRUE(dialog->commitField()->isEnabled());
    EXPECT_EQ(dialog->buttonTitles().size(), 1u);

    TestInput::tap(dialog->titleField());
    EXPECT_FALSE(dialog->titleField()->isFirstResponder());
    TestInput::tap(dialog->txtView());
    EXPECT_FALSE(TestInput::typeText("more"));
    EXPECT_EQ(dialog->txtView()->text(), "North pier, second span.");
    EXPECT_EQ(dialog->titleField()->text(), "Bridge");
    EXPECT_FALSE(ui::Keyboard::isVisible());
    // The count would show an input that had begun editing, even if the text had stayed the same.
    EXPECT_EQ(dialog->keyBoardShowRetainCount(), 0);

    // The comment frame itself refuses editing in both modes.
    for (bool readOnly : {true, false}) {
        dialog->setIsReadOnly(readOnly);
        EXPECT_FALSE(dialog->commitField()->becomeFirstResponder());
    }
    // Back to editable: both inputs take text again.
    dialog->setIsReadOnly(false);
    // Typing continues after the existing text, so "Bridge" becomes "Bridge east".
    ASSERT_TRUE(TestInput::typeInto(dialog->titleField(), " east"));
    EXPECT_EQ(dialog->titleField()->text(), "Bridge east");
}

TEST_F(PicViewCommitDialogTest, ATapOutsideTheInputsEndsEditingAndTheDialogMovesBackDown) {
    open("", "", false);
    const double resting = panelLift();
    ASSERT_TRUE(TestInput::typeInto(dialog->titleField(), "Gate"));
    // Once settled, the panel's top has gone from 208.5 to the keyboard pad of 18, a rise of 190.5
    // points.
    settle();
    EXPECT_TRUE(dialog->titleField()->isFirstResponder());
    EXPECT_EQ(dialog->keyBoardShowRetainCount(), 1);
    // The panel's top goes to the keyboard top, still on the screen.
    EXPECT_NEAR(dialog->dialogView()->frame().origin.y, 18, 1e-9);

    // Moving from the title to the comment keeps the dialog lifted.
    TestInput::tap(dialog->txtView());
    settle();
    EXPECT_TRUE(dialog->txtView()->isFirstResponder());
    // The count stays at one when the focus changes inputs, so the single end of editing below
    // brings it back to zero.
    EXPECT_EQ(dialog->keyBoardShowRetainCount(), 1);

    // The heading is no input: a tap there ends editing.
    TestInput::tap(dialog->innerLabel());
    settle();
    EXPECT_FALSE(dialog->txtView()->isFirstResponder());
    EXPECT_FALSE(dialog->titleField()->isFirstResponder());
    EXPECT_EQ(dialog->keyBoardShowRetainCount(), 0);
    EXPECT_NEAR(panelLift(), resting, 1e-9);
}

}  // namespace
