// The dialog base view: its panel and button row, taps reported to the delegate and the block,
// closing, the keyboard lift and the re-centring after a rotation; rendered and checked.
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/GradientLayer.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::TestInput;

// Takes the dialog's taps as its delegate. The index is stored before the optional close, so a tap
// that ends the dialog is recorded too. With closes set to false the dialog stays up and one test
// can tap several buttons.
class RecordingDialogOwner : public TessaraAlertViewDelegate {
public:
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t index) override {
        taps.push_back(index);
        if (closes) dialog.close();
    }
    std::vector<std::int64_t> taps;
    bool closes = true;
};

class TessaraAlertViewTest : public FrameTest {
protected:
    // Buttons carry their index as tag. The cast comes first because other subviews, such as the
    // content, may have tag 0 as well. Only direct subviews of the panel are searched, and null
    // means there is no such button.
    std::shared_ptr<ui::Button> button(TessaraAlertView& dialog, int index) {
        for (const auto& v : dialog.dialogView()->subviews()) {
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == index) return b;
        }
        return nullptr;
    }
};

// Nothing is configured here: no content, titles or delegate. The dialog must supply its own panel
// and "Close" button, and the tap has to close it without outside help.
TEST_F(TessaraAlertViewTest, ADefaultDialogHasOneCloseButtonThatClosesIt) {
    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    settle();
    EXPECT_EQ(dialog->superview(), window);
    EXPECT_EQ(dialog->frame(), ui::Screen::main().bounds());
    auto panel = dialog->dialogView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tag(), 9001);
    // The panel is centred on the 1024 x 768 screen: x is (1024 - 300) / 2 = 362 and y is (768 -
    // 201) / 2 = 283.5.
    EXPECT_EQ(panel->frame(), (cg::Rect{(1024 - 300) / 2.0, (768 - 201) / 2.0, 300, 201}));
    EXPECT_EQ(dialog->dialogViewInitHeight(), 201);
    EXPECT_EQ(panel->layer()->opacity(), 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::GradientLayer>(panel->layer()->sublayers().front()));
    auto close = button(*dialog, 0);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->currentTitle(), "Close");

    TestInput::tap(close);
    settle();
    EXPECT_EQ(dialog->superview(), nullptr);
    EXPECT_TRUE(dialog->subviews().empty());
}

TEST_F(TessaraAlertViewTest, ButtonsShareThePanelWidthAndReportTheirIndex) {
    auto owner = std::make_shared<RecordingDialogOwner>();
    owner->closes = false;
    auto dialog = std::make_shared<TessaraAlertView>();
    // The content's width of 280 sets the panel width, so three buttons get about 93.33 each,
    // starting at 0, 93.33 and 186.67. Its height of 100 puts the button row at y 101, one point
    // below it.
    dialog->setContainerView(std::make_shared<ui::View>(cg::Rect{0, 0, 280, 100}));
    dialog->setButtonTitles({"Yes", "No", "Later"});
    dialog->setDelegate(owner);
    std::vector<std::int64_t> blockTaps;
    dialog->onButtonTouchUpInside = [&](TessaraAlertView&, std::int64_t index) { blockTaps.push_back(index); };
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    settle();
    for (int i = 0; i < 3; ++i) {
        auto b = button(*dialog, i);
        ASSERT_TRUE(b) << i;
        EXPECT_DOUBLE_EQ(b->frame().width(), 280.0 / 3) << i;
        EXPECT_DOUBLE_EQ(b->frame().origin.x, i * 280.0 / 3) << i;
        EXPECT_EQ(b->frame().origin.y, 101) << i;
    }
    // Tapping the last button before the first shows that the reported number is the button's
    // index, not a running count. Delegate and block both hear of each tap.
    TestInput::tap(button(*dialog, 2));
    TestInput::tap(button(*dialog, 0));
    EXPECT_EQ(owner->taps, (std::vector<std::int64_t>{2, 0}));
    EXPECT_EQ(blockTaps, (std::vector<std::int64_t>{2, 0}));
    EXPECT_EQ(dialog->superview(), window);  // its owner did not close it

    // Touches outside the panel are taken without effect.
    TestInput::tap(dialog, {5, 5});
    EXPECT_EQ(owner->taps.size(), 2u);
    dialog->close();
    settle();
    EXPECT_EQ(dialog->superview(), nullptr);
}

// With an empty title list the panel is exactly as high as its content, 80, with nothing added for
// buttons. buttonHeight() is static, so it is read from the class after show has run.
TEST_F(TessaraAlertViewTest, WithoutTitlesThereIsNoButtonRow) {
    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setButtonTitles({});
    dialog->setContainerView(std::make_shared<ui::View>(cg::Rect{0, 0, 200, 80}));
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(dialog->dialogView()->frame().height(), 80);
    EXPECT_EQ(button(*dialog, 0), nullptr);
    EXPECT_EQ(TessaraAlertView::buttonHeight(), 0);
    // There is no settle() after show, so the closing starts in the middle of the opening. The
    // dialog must still leave the window.
    dialog->close();  // while the show animation still runs
    settle();
    EXPECT_EQ(dialog->superview(), nullptr);
}

TEST_F(TessaraAlertViewTest, TheKeyboardLiftsThePanelOnceAndRotationRecentresIt) {
    // The content is 99 high and the default button row adds 51, which gives the panel height of
    // 150 used in the sums below.
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 99});
    auto field = std::make_shared<ui::TextField>(cg::Rect{20, 30, 260, 30});
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    content->addSubview(field);
    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setContainerView(content);
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    settle();
    const double centredTop = (768 - 150) / 2.0;
    EXPECT_EQ(dialog->dialogView()->frame().origin.y, centredTop);
    // (shorter side 768 - panel 150) / 2 - 88
    EXPECT_EQ(dialog->keyboardShowUpLength(), 221);

    // The owner lifts the dialog as the person starts typing into its field.
    dialog->keyboardWillShow();
    ASSERT_TRUE(TestInput::typeInto(field, "new name"));
    EXPECT_EQ(field->text(), "new name");
    // The second call must not lift again: 309 - 221 = 88 is the top after one lift, and another
    // would put it at -133.
    dialog->keyboardWillShow();
    settle();
    EXPECT_EQ(dialog->dialogView()->frame().origin.y, 88);
    // The first of the two hide calls leaves the panel lifted; the one at the end of the test lets
    // it down.
    dialog->keyboardWillHide();
    settle();
    EXPECT_EQ(dialog->dialogView()->frame().origin.y, 88);  // one field still edits

    // Turning the device is followed by an explicit call, through which the dialog learns of the
    // rotation.
    ASSERT_TRUE(ui::ApplicationDriver::rotate(ui::DeviceOrientation::Portrait));
    dialog->willAnimateRotationToInterfaceOrientationForTessara();
    settle();
    EXPECT_EQ(dialog->frame(), (cg::Rect{0, 0, 768, 1024}));
    EXPECT_EQ(dialog->dialogView()->frame().origin.x, (768 - 300) / 2.0);
    // Re-centred for the portrait screen, then lifted by (768 - 150) / 2 - 88 again.
    EXPECT_EQ(dialog->dialogView()->frame().origin.y, (1024 - 150) / 2.0 - 221);

    auto shot = snapshot(*window, "frame-dialog-keyboard.png");
    // The dimmed backdrop, the panel's light gradient and the blue button title.
    EXPECT_TRUE(near(shot->pixelAt(20, 900), 255 * 0.6, 255 * 0.6, 255 * 0.6, 12)) << shot->pixelAt(20, 900);
    // The panel's corner is at (234, 216), so this point lies 5 right and 20 down inside it, while
    // (20, 900) is on the backdrop.
    EXPECT_TRUE(near(shot->pixelAt(234 + 5, 216 + 20), 220, 220, 220, 14)) << shot->pixelAt(239, 236);

    dialog->keyboardWillHide();
    settle();
    EXPECT_EQ(dialog->dialogView()->frame().origin.y, (1024 - 150) / 2.0);
}

TEST_F(TessaraAlertViewTest, ReSetMovesTheButtonRowForANewContentHeight) {
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 100});
    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setContainerView(content);
    dialog->setButtonTitles({"OK", "Cancel"});
    dialog->setUseMotionEffects(true);
    dialog->show(ui::InterfaceOrientation::LandscapeLeft);
    settle();
    EXPECT_EQ(dialog->dialogView()->motionEffects().size(), 1u);
    // A new content frame takes effect on the panel only through the reset call after it. The
    // content grows from 100 to 200, so the panel goes from 151 to 200 + 51 = 251 and the buttons
    // move to 201.
    content->setFrame({0, 0, 300, 200});
    dialog->reSetTessaraViewFrame();
    const cg::Rect panel = dialog->dialogView()->frame();
    EXPECT_EQ(panel.height(), 251);
    EXPECT_EQ(panel.origin.y, (768 - 251) / 2.0);
    EXPECT_EQ(button(*dialog, 1)->frame().origin.y, 201);
    // The first sublayer is the gradient, which has to be resized along with the panel to keep
    // covering it.
    EXPECT_EQ(dialog->dialogView()->layer()->sublayers().front()->frame(), dialog->dialogView()->bounds());

    // Rotation for systems whose views do not turn: base by the first orientation plus the turn.
    dialog->willAnimateRotationToInterfaceOrientationForCustom(ui::InterfaceOrientation::Portrait);
    // In a rotation matrix b is the sine of the angle. The dialog was first shown in
    // LandscapeLeft, and the expected angle of -270 degrees gives a sine of 1, compared with a
    // small tolerance for rounding.
    const cg::AffineTransform t = dialog->dialogView()->transform();
    EXPECT_NEAR(t.b, std::sin(-270 * 3.141592653589793 / 180), 1e-9);
}

}  // namespace
}  // namespace frametest
