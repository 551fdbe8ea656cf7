// The annotation tool bar: its initial state, its layout, button states and actions after taps,
// and the colour dialog it opens.

#include <gtest/gtest.h>

#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/Slider.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/viewers/AnnotationTestSupport.h"
#include "tests/viewers/PhotoShopTestSupport.h"

namespace {

using ui::TestInput;

// Puts the tool bar at the bottom of a 1024 by 768 host view, taps its buttons with simulated
// input and compares the bar's state with the calls that a recording viewer receives as its
// delegate. The viewer also decides whether the colour dialog shows its width slider. The dialog
// is found among the host's subviews, beside the bar, and its answers are given to the bar through
// setters. The last test renders the host into an image and probes single pixels.
class EditBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<ui::View>(cg::Rect(0, 0, 1024, 768));
        host->setBackgroundColor(ui::Color::lightGray());
        bar = PSEditBarView::initWithFrame(cg::Rect(0, 720, 1024, 48));
        viewer = std::make_shared<RecordingViewer>();
        bar->setPsDelegate(viewer);
        host->addSubview(bar);
    }
    // Returns the tags in array order, so comparing with a list of one tag also shows that no
    // other button is selected.
    std::vector<int> selectedTags() const {
        std::vector<int> out;
        for (const auto& button : bar->btnArray())
            if (button->isSelected()) out.push_back(button->tag());
        return out;
    }
    void tapButton(int tag) {
        // The tag serves as the index into the array; at() throws for a tag without a button
        // instead of reading past the end.
        TestInput::tap(bar->btnArray().at(static_cast<std::size_t>(tag)));
        TestInput::wait(1.0);
    }
    // Returns the first dialog among the host's subviews, or null when none is open.
    std::shared_ptr<PSColorSelectView> dialog() const {
        for (const auto& view : host->subviews())
            if (auto d = std::dynamic_pointer_cast<PSColorSelectView>(view)) return d;
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the manual clock is in place
    // before the app and the views, and outlives them.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    ScopedAnnotationApp app{"2.5", 1};
    std::shared_ptr<ui::View> host;
    std::shared_ptr<PSEditBarView> bar;
    std::shared_ptr<RecordingViewer> viewer;
};

TEST_F(EditBarTest, InitialState) {
    EXPECT_EQ(bar->editStatus(), 1);
    EXPECT_EQ(selectedTags(), std::vector<int>{1});
    EXPECT_EQ(bar->psDrawColor(), ui::Color::red());
    EXPECT_EQ(bar->psDrawLineWidth(), 3);
    EXPECT_EQ(bar->psDrawTextSize(), 20);
    EXPECT_EQ(bar->psDrawTextType(), 1) << "the user's stored font setting";
    EXPECT_EQ(bar->psDrawTextBackColor(), ui::Color::white());
    EXPECT_EQ(bar->backgroundColor()->alphaComponent(), 0.5);
    ASSERT_EQ(bar->btnArray().size(), 11u);
    for (const auto& button : bar->btnArray()) {
        const int tag = button->tag();
        // Tags 1 to 6 are tools that can stay selected; 0 and 7 to 10 only trigger an action.
        EXPECT_EQ(button->canSelectedPS(), tag >= 1 && tag <= 6) << tag;
        // The two constants are 41 1/3 and 89 1/3 rounded to single precision, unlike the double
        // values of the layout test.
        EXPECT_EQ(button->frame(), cg::Rect(41.33333206176758 + tag * 89.33333206176758, 0, 48, 48)) << tag;
        EXPECT_TRUE(button->imageForState(ui::ControlStates::Normal)) << tag;
    }
    auto swatch = bar->btnArray()[0]->viewWithTag(963);
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->frame(), cg::Rect(4, 39, 40, 6));
    EXPECT_EQ(swatch->backgroundColor(), ui::Color::red());
}

TEST_F(EditBarTest, LayoutSpreadsTheButtonsWithTwelveGaps) {
    for (double width : {768.0, 1024.0}) {
        bar->setFrame(cg::Rect(0, 0, width, 48));
        bar->updateLayout();
        // Eleven buttons of 48 take 528 and the rest is split into twelve gaps. A width of 768
        // gives (768 - 528) / 12 = 20, so the last button starts at 20 + 10 * 68 = 700.
        const double gap = (width - 528) / 12;
        for (const auto& button : bar->btnArray()) {
            EXPECT_DOUBLE_EQ(button->frame().minX(), gap + button->tag() * (gap + 48)) << width;
            EXPECT_EQ(button->frame().size, (cg::Size{48, 48}));
        }
        EXPECT_DOUBLE_EQ(bar->btnArray()[10]->frame().maxX() + gap, width);
    }
    // The loop ended at a width of 1024, so the comma expression first lays the bar out at 768
    // again.
    EXPECT_DOUBLE_EQ((bar->setFrame(cg::Rect(0, 0, 768, 48)), bar->updateLayout(), bar->btnArray()[10]->frame().minX()),
                     700);
}

TEST_F(EditBarTest, TapsChooseToolsAndSendActions) {
    struct Step {
        int tag;
        std::int32_t status;
        std::vector<int> selected;
        std::vector<std::string> calls;
    };
    // The rows run on one bar, so the state carries over: undo and redo leave tool 4 selected
    // because the first row chose it. Tool 1 lets the page scroll again and drops the selection,
    // while the other tools stop the scrolling.
    const std::vector<Step> steps{
        {4, 4, {4}, {"scrollCannotMove"}},
        {7, 4, {4}, {"undo"}},
        {8, 4, {4}, {"redo"}},
        {2, 2, {2}, {"scrollCannotMove"}},
        {9, 2, {2}, {"save"}},
        {10, 2, {2}, {"delete"}},
        {1, 1, {1}, {"scrollCanMove", "unselect"}},
        {6, 6, {6}, {"scrollCannotMove"}},
        {3, 3, {3}, {"scrollCannotMove"}},
        {5, 5, {5}, {"scrollCannotMove"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tag);
        // Without this the list would still hold the calls of earlier rows, and the exact
        // comparison would fail.
        viewer->calls.clear();
        tapButton(step.tag);
        EXPECT_EQ(bar->editStatus(), step.status);
        EXPECT_EQ(selectedTags(), step.selected);
        EXPECT_EQ(viewer->calls, step.calls);
    }
}

TEST_F(EditBarTest, ColourDialogFormFollowsTheSelection) {
    viewer->lineWidthShown = false;  // only texts selected
    tapButton(0);
    auto d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->frame(), host->bounds());
    EXPECT_TRUE(d->lineWidthSelectSlider()->isHidden());
    EXPECT_EQ(selectedTags(), std::vector<int>{1}) << "the colour button changes no button state";
    // The old dialog has to go first, since dialog() returns the first match and could otherwise
    // find it again.
    d->removeFromSuperview();

    viewer->lineWidthShown = true;
    tapButton(0);
    d = dialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->lineWidthSelectSlider()->isHidden());
    // The bar hands its own line width to the dialog, here still the initial 3.
    EXPECT_EQ(d->currentLineWidth(), 3);

    // The dialog's answers come back to the bar; the swatch follows at once.
    bar->setPSColorSelectViewColor(ui::Color::blue());
    bar->setPSColorSelectViewLineWidth(7);
    bar->changeSelectedImageColorAndWidth();
    EXPECT_EQ(bar->btnArray()[0]->viewWithTag(963)->backgroundColor(), ui::Color::blue());
    EXPECT_EQ(bar->psDrawLineWidth(), 7);
    EXPECT_EQ(viewer->calls.back(), "changeColorAndWidth");
}

TEST_F(EditBarTest, RendersOverAPage) {
    tapButton(5);
    bar->setPSColorSelectViewColor(ui::Color::rgba(0.1, 0.5, 0.9, 1));
    host->layoutIfNeeded();
    auto ctx = cg::Context::makeImage({1024, 768});
    host->layer()->renderInContext(*ctx);
    writeSnapshot(*ctx, "annotation_toolbar");
    // The swatch in the colour button, and the selected curve button's picture.
    const auto swatch = ctx->pixelAt(41 + 20, 720 + 41);
    // Button 0 starts at x = 41.33 and its swatch covers 4 to 44 across and 39 to 45 down inside
    // it, so (61, 761) lies on the swatch. The colour set above gives red near 26 and blue near
    // 230.
    EXPECT_LT(swatch.r, 60);
    EXPECT_GT(swatch.b, 200);
    const cg::Rect curve = bar->btnArray()[5]->frame();
    const auto curveBack = ctx->pixelAt(static_cast<int>(curve.minX()) + 6, 720 + 40);
    // The probe sits near the lower left corner of button 5, which the tap selected; its picture
    // is mostly blue there.
    EXPECT_GT(curveBack.b, 150);
    EXPECT_LT(curveBack.r, 100);
}

}  // namespace
