// The bottom-bar button: its place by bar size and position, its parts, and the disabled look.
#include <gtest/gtest.h>

#include "Classes/frame/CommonBottomButton.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

// Builds bottom-bar buttons through the `create` factory and checks their geometry, then their
// enabled and disabled looks. The first test runs a table of bar sizes and positions against the
// frames of the button and its inner parts. The second lays three buttons in a 320-point bar,
// disables one, and reads both properties and rendered pixels. Both use the same 36 by 36 icon, a
// blue disc inset by 2, so the pixel test knows which colour to expect.
class CommonBottomButtonTest : public FrameTest {
protected:
    static ui::ImagePtr icon() {
        return ui::Image::render({36, 36}, 1.0, false, [](cg::Context& context) {
            context.setFillColor(cg::Color::rgb255(0, 122, 255));
            context.fillEllipseInRect({2, 2, 32, 32});
        });
    }
};

TEST_F(CommonBottomButtonTest, ThePositionChoosesTheFrame) {
    // A size and origin unlike any computed slot, so a result equal to it shows that the passed
    // rectangle was used unchanged.
    const cg::Rect given{5, 6, 70, 50};
    struct Case {
        std::int64_t total;
        std::int64_t position;
        cg::Rect frame;
    };
    // In a bar of four, positions do not run left to right: 0, 3, 4, 2 stand at x 0, 80, 160, 240.
    // Position 1 there, and in a bar of two, keeps the given rectangle.
    const std::vector<Case> cases = {
        {2, 0, {0, 420, 159, 60}},
        {2, 2, {160, 420, 160, 60}},
        {3, 0, {0, 420, 107, 60}},
        {3, 1, {107, 420, 106, 60}},
        {3, 2, {213, 420, 107, 60}},
        {4, 0, {0, 420, 79, 60}},
        {4, 3, {80, 420, 79, 60}},
        {4, 4, {160, 420, 79, 60}},
        {4, 2, {240, 420, 79, 60}},
        {4, 1, given},
        {2, 1, given},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.position));
        auto button = CommonBottomButton::create(given, 420, c.total, c.position, icon(), "Send");
        EXPECT_EQ(button->frame(), c.frame);
        EXPECT_EQ(button->buttonView()->frame(), (cg::Rect{0, 0, c.frame.width(), c.frame.height()}));
        EXPECT_EQ(button->buttonLabel()->frame(), (cg::Rect{0, 42, c.frame.width(), 20}));
        // Centred across: a width of 107 puts the icon at x 35.5, the given width of 70 at x 17.
        EXPECT_EQ(button->buttonImage()->frame(), (cg::Rect{(c.frame.width() - 36) / 2, 2, 36, 36}));
    }
}

TEST_F(CommonBottomButtonTest, ABarOfThreeDrawsAndDisablesItsButtons) {
    auto bar = std::make_shared<ui::View>(cg::Rect{0, 0, 320, 60});
    bar->setBackgroundColor(ui::Color::lightGray());
    std::vector<std::shared_ptr<CommonBottomButton>> buttons;
    const char* titles[] = {"Upload", "Share", "Delete"};
    for (std::int64_t i = 0; i < 3; ++i) {
        // The empty rectangle does no harm, as positions 0 to 2 of three all compute their frame.
        buttons.push_back(CommonBottomButton::create(cg::Rect{}, 0, 3, i, icon(), titles[i]));
        bar->addSubview(buttons.back());
    }
    root->view()->addSubview(bar);
    buttons[2]->setEnabled(false);
    EXPECT_EQ(buttons[2]->buttonImage()->alpha(), 0.8);
    EXPECT_EQ(buttons[2]->buttonLabel()->textColor(), ui::Color::gray());
    // Button 1 was never disabled, so its inner view ignores touches in the enabled state too.
    EXPECT_FALSE(buttons[1]->buttonView()->isUserInteractionEnabled());
    buttons[1]->setTitle("Send");
    EXPECT_EQ(buttons[1]->getTitle(), "Send");
    auto shot = snapshot(*bar, "bottom-buttons.png");
    // The first icon spans x 35.5 to 71.5 and y 2 to 38, so this pixel lies at the disc's centre.
    EXPECT_TRUE(near(shot->pixelAt(53, 20), 0, 122, 255, 30)) << "the icon is centred at the top";
    EXPECT_TRUE(near(shot->pixelAt(106, 30), 200, 200, 200, 60)) << "the 1-point gap between buttons";
    buttons[2]->setEnabled(true);
    EXPECT_EQ(buttons[2]->buttonLabel()->textColor(), ui::Color::black());
}

}  // namespace
}  // namespace frametest
