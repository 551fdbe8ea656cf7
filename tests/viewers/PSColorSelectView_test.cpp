// The colour and line-width dialog: geometry in both modes, colours at fixed angles, the width
// rule, and the touch flow over a recording delegate.

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/viewers/pageimage/PSColorSelectView.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Slider.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/viewers/AnnotationTestSupport.h"

namespace {

// Plays the dialog's owner: it supplies the start colour and width, and logs the calls that hand
// results back. The log keeps their order, so a test can check the sequence as well as the fact of
// a commit.
struct RecordingColorDelegate : PSColorSelectViewDelegate {
    ui::Color start = ui::Color::rgba(0.2, 0.4, 0.6, 1);
    double startWidth = 5;
    std::vector<std::string> calls;
    std::optional<ui::Color> picked;
    // Stays at -1, which is no valid line width, until a width is handed over; picked is likewise
    // empty until a colour is.
    double pickedWidth = -1;

    ui::Color PSColorSelectViewColor() override { return start; }
    void setPSColorSelectViewColor(const ui::Color& c) override {
        calls.push_back("color");
        picked = c;
    }
    double PSColorSelectViewLineWidth() override { return startWidth; }
    void setPSColorSelectViewLineWidth(double w) override {
        calls.push_back("width");
        pickedWidth = w;
    }
    void changeSelectedImageColorAndWidth() override { calls.push_back("change"); }
};

// Channels get a small tolerance because they are computed from an angle with sine and cosine.
// Alpha is compared exactly: a picked colour must be fully opaque.
void expectColor(const ui::Color& c, double r, double g, double b, const std::string& what) {
    EXPECT_NEAR(c.redComponent(), r, 1e-5) << what;
    EXPECT_NEAR(c.greenComponent(), g, 1e-5) << what;
    EXPECT_NEAR(c.blueComponent(), b, 1e-5) << what;
    EXPECT_EQ(c.alphaComponent(), 1) << what;
}

class PSColorSelectViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<ui::View>(cg::Rect(0, 0, 1024, 768));
        delegate = std::make_shared<RecordingColorDelegate>();
        ui::TestInput::wait(1.0);
    }
    // Opens a dialog ready for touches. The mode is chosen before the dialog is added and drawn,
    // so that the wheel centre taken from the drawing fits the height of that mode. The image
    // itself is thrown away.
    std::shared_ptr<PSColorSelectView> open(bool colourOnly = false) {
        auto dialog = PSColorSelectView::initWithFrame(host->bounds());
        dialog->setDelegate(delegate);
        if (colourOnly) dialog->ChangeToOnlyColorSelectViewForOnlySelectText();
        host->addSubview(dialog);
        auto ctx = cg::Context::makeImage({1024, 768});
        host->layer()->renderInContext(*ctx);  // the wheel centre comes from the drawing
        return dialog;
    }
    void tap(const std::shared_ptr<PSColorSelectView>& dialog, cg::Point p) {
        auto t = ui::TestInput::touchDown(host, p);
        ui::TestInput::touchUp(t);
        (void)dialog;
    }

    // Declared before the host and the delegate, so it is constructed before them and destroyed
    // after them: the views live entirely within its lifetime.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<ui::View> host;
    std::shared_ptr<RecordingColorDelegate> delegate;
    // Wheel centre of the full dialog on the 1024 x 768 host. The dialog is 380 high, so its top
    // is at (768 - 380) / 2 = 194, and the centre of the 300 wide square lies 150 below that, at
    // 344. In the colour-only modes the top is at 234 and this point is not the centre.
    const cg::Point centre{512, 194 + 150};
};

TEST_F(PSColorSelectViewTest, GeometryInBothModes) {
    auto dialog = open();
    EXPECT_EQ(dialog->psColorSelect_Dialog_Width(), 300);
    EXPECT_EQ(dialog->psColorSelect_Dialog_Height(), 380);
    EXPECT_EQ(dialog->circleCenter().x, 512);
    EXPECT_EQ(dialog->circleCenter().y, 344);
    const cg::Rect label = dialog->linewidthLabel()->frame();
    // The dialog's left edge is at (1024 - 300) / 2 = 362. A margin of 20 on both sides gives x
    // 382 and width 260; y 494 is the top at 194 plus the 300 high square. The slider follows 30
    // lower, at 524.
    EXPECT_EQ(label.origin.x, 382);
    EXPECT_EQ(label.origin.y, 494);
    EXPECT_EQ(label.size.width, 260);
    EXPECT_EQ(label.size.height, 30);
    const cg::Rect slider = dialog->lineWidthSelectSlider()->frame();
    EXPECT_EQ(slider.origin.y, 524);
    EXPECT_EQ(slider.size.width, 260);
    EXPECT_EQ(dialog->lineWidthSelectSlider()->minimumValue(), 0);
    EXPECT_EQ(dialog->lineWidthSelectSlider()->maximumValue(), 20);
    EXPECT_EQ(dialog->backgroundColor()->alphaComponent(), 0.5);
    EXPECT_EQ(dialog->linewidthLabel()->text(), "5");
    // Width 5 is shown for slider values from 4 up to just below 5, so the slider starts in the
    // middle of that step. Starting at 5.0 would already mean width 6.
    EXPECT_FLOAT_EQ(dialog->lineWidthSelectSlider()->value(), 4.5f);
    EXPECT_EQ(dialog->currentLineWidth(), 5);

    auto textOnly = PSColorSelectView::initWithFrame(host->bounds());
    textOnly->ChangeToOnlyColorSelectViewForOnlySelectText();
    // Without the 80 high section for label and slider, 380 becomes 300. The change takes effect
    // at once, before the dialog has been added to a host or drawn.
    EXPECT_EQ(textOnly->psColorSelect_Dialog_Height(), 300);
    EXPECT_TRUE(textOnly->linewidthLabel()->isHidden());
    EXPECT_TRUE(textOnly->lineWidthSelectSlider()->isHidden());
    EXPECT_EQ(textOnly->backgroundColor()->alphaComponent(), 0.5);  // the dimming stays
    auto panelOnly = PSColorSelectView::initWithFrame(host->bounds());
    // Differs from the text mode above in the background: this one also drops the dimming.
    panelOnly->ChangeToOnlyColorSelectView();
    EXPECT_EQ(panelOnly->psColorSelect_Dialog_Height(), 300);
    EXPECT_EQ(panelOnly->backgroundColor()->alphaComponent(), 0);

    // A new size: updateLayout places label and slider again.
    dialog->setFrame({0, 0, 768, 1024});
    // Expected label origin: x = 234 + 20 = 254 and y = 322 + 300 = 622. The dialog is centred
    // again in the new size instead of keeping its old offset.
    dialog->updateLayout();
    EXPECT_EQ(dialog->linewidthLabel()->frame().origin.x, (768 - 300) / 2.0 + 20);
    EXPECT_EQ(dialog->linewidthLabel()->frame().origin.y, (1024 - 380) / 2.0 + 300);
}

TEST_F(PSColorSelectViewTest, ColoursAtFixedAngles) {
    auto dialog = open();
    const cg::Point c = dialog->circleCenter();
    // Builds a point from an angle. As y grows downwards, angles run clockwise on the screen: 90
    // degrees is below the centre and 270 above. The radius of 100 lies between the OK disc, which
    // ends at 40, and the edge of the square at 150.
    auto at = [&](double degrees, double radius = 100) {
        const double a = degrees * M_PI / 180;
        return dialog->getColorFromCGPoint({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    };
    expectColor(at(0), 1, 1, 1, "right: white");
    expectColor(at(90), 0, 0, 1, "below: blue");
    expectColor(at(270), 1, 0, 0, "above: red");
    // Halfway between white at 0 degrees and magenta at 45: red and blue stay 1 while green has
    // dropped from 1 to 0.5. Colours between two fixed angles are blended linearly.
    expectColor(at(22.5), 1, 0.5, 1, "22.5");
    expectColor(at(337.5), 0.5, 0.5, 0.5, "337.5");
    expectColor(at(180), 0, 1, 0, "left: green");
    // Corners of the square, outside the wheel picture, pick by their angle too.
    expectColor(dialog->getColorFromCGPoint({c.x + 149, c.y + 149}), 1, 0, 1, "lower right corner: magenta");
    // Just below the full turn: the last sector, towards white.
    for (double dy : {-1e-9, -1e-6, -1e-3}) {
        // The angle is short of a full turn by as little as 1e-9 / 140 radians. Rounding there
        // could select a sector past the last one or push a channel out of 0 to 1. Red equal to
        // green shows that the colour is still on the grey stretch.
        ui::Color col = dialog->getColorFromCGPoint({c.x + 140, c.y + dy});
        EXPECT_GE(col.redComponent(), 0);
        EXPECT_LE(col.redComponent(), 1);
        EXPECT_NEAR(col.redComponent(), col.greenComponent(), 1e-9);  // between black and white
    }
}

TEST_F(PSColorSelectViewTest, WidthRule) {
    auto dialog = open();
    struct Case {
        float value;
        double width;
    } cases[] = {{0, 1}, {0.99f, 1}, {7.9f, 8}, {19.99f, 20}, {20, 20}, {4.5f, 5}};
    for (const auto& c : cases) {
        dialog->lineWidthSelectSlider()->setValue(c.value);
        // The handler is called directly, so the test does not depend on whether setting the value
        // from code notifies anyone.
        dialog->updateSliderValue(*dialog->lineWidthSelectSlider());
        EXPECT_EQ(dialog->currentLineWidth(), c.width) << c.value;
        EXPECT_EQ(dialog->linewidthLabel()->text(), std::to_string(static_cast<int>(c.width)));
    }
}

TEST_F(PSColorSelectViewTest, TouchFlowTable) {
    // Committed means the delegate got the results, closed that the dialog left its host. Where
    // the finger goes down and where it lifts both count: only a touch that starts and ends on the
    // OK disc commits, and only one that starts and ends outside closes without committing. The
    // disc includes its rim at 40. In the colour-only case the dialog ends at 234 + 300 = 534, so
    // y 540 is already outside.
    struct Case {
        const char* what;
        bool colourOnly;
        cg::Point down;
        std::vector<cg::Point> moves;
        cg::Point up;
        bool committed;
        bool closed;
    } cases[] = {
        {"OK disc", false, centre, {}, centre, true, true},
        {"OK disc rim", false, {centre.x + 40, centre.y}, {}, {centre.x + 40, centre.y}, true, true},
        {"just past the rim", false, {centre.x + 40.01, centre.y}, {}, {centre.x + 40.01, centre.y}, false, false},
        {"colour area", false, {centre.x, centre.y + 100}, {}, {centre.x, centre.y + 100}, false, false},
        {"width section margin", false, {370, 504}, {}, {370, 504}, false, false},
        {"outside", false, {100, 100}, {}, {100, 100}, false, true},
        {"OK pressed, slid off", false, centre, {{centre.x + 60, centre.y}}, {centre.x + 60, centre.y}, false, false},
        {"inside, ended outside", false, {centre.x, centre.y + 100}, {{100, 100}}, {100, 100}, false, false},
        {"outside, ended inside", false, {100, 100}, {centre}, centre, false, false},
        {"colour only: where the slider would be", true, {512, 540}, {}, {512, 540}, false, true},
    };
    for (const auto& c : cases) {
        // One delegate serves all cases, so calls left from a committed case would make the next
        // one fail.
        delegate->calls.clear();
        auto dialog = open(c.colourOnly);
        auto t = ui::TestInput::touchDown(host, c.down);
        for (cg::Point m : c.moves) ui::TestInput::touchMove(t, host, m);
        ui::TestInput::touchUp(t);
        if (c.committed) {
            // The order is part of the contract checked here: "change" comes last, when the new
            // colour and width have both been handed over.
            EXPECT_EQ(delegate->calls, (std::vector<std::string>{"color", "width", "change"})) << c.what;
        } else {
            EXPECT_TRUE(delegate->calls.empty()) << c.what;
        }
        EXPECT_EQ(dialog->superview() == nullptr, c.closed) << c.what;
        // The press state must return to 0 even when the dialog stays open, or the next touch
        // would start from a stale one.
        EXPECT_EQ(dialog->currentClickStatus(), 0) << c.what;
        // Several cases leave the dialog open. Left on the host, it would still be there when the
        // next case sends its touches.
        dialog->removeFromSuperview();
        ui::TestInput::wait(1.0);
    }
}

TEST_F(PSColorSelectViewTest, PickAndCommit) {
    auto dialog = open();
    // Pick blue below the centre, drag through the left (green), leave the area and come back.
    auto t = ui::TestInput::touchDown(host, {centre.x, centre.y + 100});
    expectColor(dialog->currentColor(), 0, 0, 1, "down");
    ui::TestInput::touchMove(t, host, {centre.x - 100, centre.y});
    expectColor(dialog->currentColor(), 0, 1, 0, "moved");
    // This point, (112, 644), is left of and below the dialog. The colour stays green, but the
    // drag goes on: the next move back inside picks again.
    ui::TestInput::touchMove(t, host, {centre.x - 400, centre.y + 300});  // outside: no change
    expectColor(dialog->currentColor(), 0, 1, 0, "outside");
    ui::TestInput::touchMove(t, host, {centre.x, centre.y - 100});
    expectColor(dialog->currentColor(), 1, 0, 0, "back");
    // Lifting the finger in the colour area keeps the pick without committing it; the dialog stays
    // open for the width and the OK press that follow.
    ui::TestInput::touchUp(t);
    dialog->lineWidthSelectSlider()->setValue(11.2f);
    dialog->updateSliderValue(*dialog->lineWidthSelectSlider());
    ui::TestInput::wait(1.0);

    // The ring shows while the finger is on the OK disc.
    auto press = ui::TestInput::touchDown(host, centre);
    auto shot = cg::Context::makeImage({1024, 768});
    host->layer()->renderInContext(*shot);
    writeSnapshot(*shot, "color_dialog_pressed");
    // 52 from the centre is past the disc's rim at 40, so this pixel belongs to the ring and not
    // to the disc. Both are expected in red, which is also the colour picked last.
    const cg::Pixel ring = shot->pixelAt(static_cast<int>(centre.x + 52), static_cast<int>(centre.y));
    EXPECT_GT(ring.r, 200);
    EXPECT_LT(ring.g, 60);
    const cg::Pixel disc = shot->pixelAt(static_cast<int>(centre.x), static_cast<int>(centre.y));
    EXPECT_GT(disc.r, 200);
    EXPECT_LT(disc.b, 60);
    // About 71 from the centre: beyond the ring, but not yet in the coloured part of the wheel.
    const cg::Pixel inner = shot->pixelAt(static_cast<int>(centre.x + 70), static_cast<int>(centre.y + 10));
    EXPECT_NEAR(inner.r, 41, 3);  // the grey inner disc

    ui::TestInput::touchUp(press);
    // Exactly one set of calls: neither the drag nor the slider change reached the delegate before
    // OK was released.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"color", "width", "change"}));
    expectColor(*delegate->picked, 1, 0, 0, "picked");
    // Slider value 11.2 has the whole part 11, which makes width 12.
    EXPECT_EQ(delegate->pickedWidth, 12);
    EXPECT_EQ(dialog->superview(), nullptr);
}

TEST_F(PSColorSelectViewTest, BothModesRendered) {
    auto dialog = open();
    auto shot = cg::Context::makeImage({1024, 768});
    host->layer()->renderInContext(*shot);
    writeSnapshot(*shot, "color_dialog");
    // Dimmed outside the dialog; the preview line in the start colour across the label.
    EXPECT_LT(shot->pixelAt(50, 50).a, 140);
    // The half-transparent background gives an alpha of about 0.5 * 255 = 127, so the two bounds
    // enclose it with some room.
    EXPECT_GT(shot->pixelAt(50, 50).a, 110);
    // Eight points inside the label's left edge at 382 and at half its height of 30, where the
    // preview line passes.
    const cg::Pixel preview = shot->pixelAt(390, 494 + 15);
    EXPECT_NEAR(preview.b, 153, 4) << preview;  // 0.6 blue, the start colour
    // Taken off the host so that the second picture shows only the colour-only panel; otherwise
    // the dimming would still be in it.
    dialog->removeFromSuperview();

    auto panel = PSColorSelectView::initWithFrame(host->bounds());
    panel->setDelegate(delegate);
    panel->ChangeToOnlyColorSelectView();
    host->addSubview(panel);
    auto colourOnly = cg::Context::makeImage({1024, 768});
    host->layer()->renderInContext(*colourOnly);
    writeSnapshot(*colourOnly, "color_dialog_colour_only");
    EXPECT_EQ(colourOnly->pixelAt(50, 50).a, 0);  // no dimming
    // No preview line under the square.
    const cg::Pixel below = colourOnly->pixelAt(390, 234 + 300 + 15);
    // The sample at y 549 is 15 below the end of the 300 high panel, which starts at 234. The
    // label's middle would be there if the width section were still drawn.
    EXPECT_EQ(below.a, 0);
}

}  // namespace
