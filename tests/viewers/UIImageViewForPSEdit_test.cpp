// The annotation canvas driven with synthetic touches inside a view tree shaped like the page
// viewer's (viewer view > paging view > page view > canvas); the page view forwards the touches
// with the tool bar's edit status, as the zoomable page view does.

#include <gtest/gtest.h>

#include <functional>

#include "Classes/viewers/pageimage/PSCurveView.h"
#include "Classes/viewers/pageimage/PSRectangleSelectView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "Classes/viewers/pageimage/PSTextEditorView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "Classes/viewers/pageimage/PSUnitUndoRedo.h"
#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/viewers/AnnotationTestSupport.h"
#include "tests/viewers/PhotoShopTestSupport.h"

namespace {

using ui::TestInput;
using Status = UIImageViewForPSEdit::EditStatus;

// The page view's part: every touch of the canvas goes to the canvas's steps with the status.
class ForwardingPageView : public ui::View {
public:
    using ui::View::View;
    // Held weakly, so the page view does not keep a replaced canvas alive; once the canvas is
    // gone, the lock() checks below drop the touch.
    std::weak_ptr<UIImageViewForPSEdit> canvas;
    // Asked anew at each touch step, so a tool change between two steps is seen at the next one.
    // It must be set before the first touch is forwarded: calling an empty std::function throws.
    std::function<std::int32_t()> status;

    void touchesBegan(const ui::TouchSet& t, ui::Event* e) override {
        if (auto c = canvas.lock()) c->touchesBegan(t, e, status());
    }
    void touchesMoved(const ui::TouchSet& t, ui::Event* e) override {
        if (auto c = canvas.lock()) c->touchesMoved(t, e, status());
    }
    void touchesEnded(const ui::TouchSet& t, ui::Event* e) override {
        if (auto c = canvas.lock()) c->touchesEnded(t, e, status());
    }
};

// White paper with grey bars 10 points high, one every 24 points from y = 40, and a clear margin
// of 40 points at the left, right and top. A point such as (20, 20) therefore lies on plain white,
// which the drawing test reads as "the page shows".
ui::ImagePtr pageImage(cg::Size size) {
    return ui::Image::render(size, 1, true, [size](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::white());
        ctx.fillRect(cg::Rect(cg::Point{0, 0}, size));
        ctx.setFillColor(ui::Color::rgba(0.85, 0.85, 0.9, 1));
        for (double y = 40; y < size.height - 40; y += 24) ctx.fillRect(cg::Rect(40, y, size.width - 80, 10));
    });
}

class CanvasTest : public ::testing::Test {
protected:
    // The order matters: makeCanvas hands the viewer to the canvas and hangs the canvas into the
    // page view, so both must exist before it runs.
    void SetUp() override {
        viewer = std::make_shared<RecordingViewer>();
        viewerView = std::make_shared<ui::View>(cg::Rect(0, 0, 1024, 768));
        pagingView = std::make_shared<ui::View>(viewerView->bounds());
        pageView = std::make_shared<ForwardingPageView>(viewerView->bounds());
        viewerView->addSubview(pagingView);
        pagingView->addSubview(pageView);
        makeCanvas({768, 600});  // p = 1, lp = 1
    }
    // Swaps in a canvas with its own empty item list and its own layer, so a test can call this
    // again to start over or to get other proportions. The old canvas leaves the page view first
    // and can take no more touches. Canvas, page view and paging view all start at (0, 0), so a
    // point given in the viewer view has the same coordinates on the canvas, whatever the canvas's
    // size.
    void makeCanvas(cg::Size size) {
        if (canvas) canvas->removeFromSuperview();
        canvas = UIImageViewForPSEdit::make(cg::Rect(cg::Point{0, 0}, size));
        canvas->setImage(pageImage(size));
        canvas->setPsDelegate(viewer);
        items = std::make_shared<PSItemArray>();
        canvas->setPsImageArray(items);
        layer = PhotoShopLayer::layer();
        layer->setBounds(cg::Rect(cg::Point{0, 0}, size));
        canvas->setStatusForPsLayer(layer);
        pageView->addSubview(canvas);
        pageView->canvas = canvas;
        // Reads the viewer's field at the time of the call rather than a copy, so the status the
        // canvas leaves behind after a finished drawing is the one used for the next touch.
        pageView->status = [this] { return viewer->status; };
    }
    // One finger: down at the first point, through the rest, up at the last.
    void gesture(std::int32_t status, std::vector<cg::Point> path) {
        viewer->status = status;
        auto touch = TestInput::touchDown(viewerView, path.front());
        // A path of one point skips this loop and is a plain tap. The path must not be empty,
        // since front() is read before.
        for (std::size_t i = 1; i < path.size(); ++i) TestInput::touchMove(touch, viewerView, path[i]);
        TestInput::touchUp(touch);
        TestInput::wait(1.0);  // no later touch counts as a second tap
    }
    // Puts the line straight into the list: no touch is involved and no undo unit is recorded. The
    // delegate is set as for a drawn item, and the caller chooses the selection.
    std::shared_ptr<PSStraightLineView> addLine(cg::Point a, cg::Point b, bool selected) {
        auto line = std::make_shared<PSStraightLineView>();
        line->setDelegate(canvas);
        line->setDrawColor(ui::Color::blue());
        line->setStartPoint(a);
        line->setEndPoint(b);
        line->setIsSelected(selected);
        items->items.push_back(line);
        return line;
    }
    std::shared_ptr<PSStraightRectView> addRect(cg::Rect r, bool selected) {
        auto rect = std::make_shared<PSStraightRectView>();
        rect->setDelegate(canvas);
        rect->setDrawColor(ui::Color::blue());
        // Corners run from the top left through top right and bottom right to bottom left, the
        // same order that a rectangle drawn by gesture is expected to have.
        rect->getpoints() = {cg::Point{r.minX(), r.minY()}, cg::Point{r.maxX(), r.minY()},
                             cg::Point{r.maxX(), r.maxY()}, cg::Point{r.minX(), r.maxY()}};
        rect->setIsSelected(selected);
        items->items.push_back(rect);
        return rect;
    }
    // Looks only at the direct children of the viewer view, because that is where the panel is
    // expected; gives null when none is open, which a test can use to check that nothing was
    // opened.
    std::shared_ptr<PSTextEditorView> openPanel() const {
        for (const auto& view : viewerView->subviews()) {
            if (auto panel = std::dynamic_pointer_cast<PSTextEditorView>(view)) return panel;
        }
        return nullptr;
    }
    // One flag for each item in list order, so a whole selection can be compared in one line.
    // While a band is running it is an element of the list too and would add a flag.
    std::vector<bool> selection() const {
        std::vector<bool> out;
        for (const auto& item : items->items) out.push_back(item->isSelected());
        return out;
    }
    // Draws into an image that is thrown away. Tests call it for its effect on the layer and its
    // items: redraws asked for earlier count as done, and what is asked for afterwards can be
    // looked at alone.
    void drawLayer() {
        auto ctx = cg::Context::makeImage(layer->bounds().size);
        layer->drawInContext(*ctx);
    }

    // The first member, so it is constructed before the app and the views and destroyed after
    // them; they live wholly under the manual clock.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    ScopedAnnotationApp app;
    std::shared_ptr<RecordingViewer> viewer;
    std::shared_ptr<ui::View> viewerView, pagingView;
    std::shared_ptr<ForwardingPageView> pageView;
    std::shared_ptr<UIImageViewForPSEdit> canvas;
    std::shared_ptr<PSItemArray> items;
    std::shared_ptr<PhotoShopLayer> layer;
};

TEST_F(CanvasTest, DrawingToolsByGesture) {
    struct Case {
        const char* name;
        std::int32_t tool;
        std::vector<cg::Point> path;
        std::size_t items;
        std::size_t units;
        std::int32_t statusAfter;
    };
    // Taps must leave no item, no undo unit and no status change. The second curve case does move,
    // but only by (2, 1), which is within the tolerance of 4 and still counts as a tap. A finished
    // line or rectangle switches to Select, while the curve tool stays active for the next stroke.
    const std::vector<Case> cases{
        {"line tap", Status::Line, {{100, 100}}, 0, 0, Status::Line},
        {"line", Status::Line, {{100, 100}, {150, 120}, {200, 150}}, 1, 1, Status::Select},
        {"curve tap", Status::Curve, {{100, 100}, {102, 101}}, 0, 0, Status::Curve},
        {"curve", Status::Curve, {{100, 100}, {120, 110}, {140, 130}}, 1, 1, Status::Curve},
        {"rectangle tap", Status::Rectangle, {{100, 100}}, 0, 0, Status::Rectangle},
        {"rectangle", Status::Rectangle, {{100, 100}, {160, 130}, {200, 150}}, 1, 1, Status::Select},
        {"drag tool", Status::Drag, {{100, 100}, {200, 150}}, 0, 0, Status::Drag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeCanvas({768, 600});
        // The viewer outlives the canvas of each case, so calls recorded by the case before have
        // to go for the count below to be right.
        viewer->calls.clear();
        gesture(c.tool, c.path);
        // Has to stop the case on a mismatch, because the lines below index the list and the undo
        // array.
        ASSERT_EQ(items->items.size(), c.items);
        EXPECT_EQ(canvas->psUndoRedoArray().size(), c.units);
        EXPECT_EQ(viewer->status, c.statusAfter);
        // The status change is the one call expected by the viewer; a tool that stays active makes
        // none.
        EXPECT_EQ(viewer->calls.size(), c.statusAfter == c.tool ? 0u : 1u);
        if (c.items == 1) {
            EXPECT_FALSE(items->items[0]->isSelected());
            // The unit refers to the very object in the list, not to a copy; undo and redo take
            // out and put back that object.
            EXPECT_EQ(canvas->psUndoRedoArray()[0]->cmdObj(), items->items[0]);
            EXPECT_EQ(canvas->psUndoRedoArray()[0]->cmdType(), PSUnitUndoRedo::kAdded);
        }
    }
}

TEST_F(CanvasTest, DrawnItemsTakeTheToolBarSettingsInCanvasUnits) {
    makeCanvas({1200, 1600});  // p = 2, lp = 1600 / 768
    EXPECT_DOUBLE_EQ(canvas->getSizeProportion(), 2);
    EXPECT_DOUBLE_EQ(canvas->linewidthproportion(), 1600.0 / 768.0);
    viewer->color = ui::Color::green();
    gesture(Status::Rectangle, {{100, 100}, {300, 250}});
    auto rect = std::dynamic_pointer_cast<PSStraightRectView>(items->items.at(0));
    ASSERT_TRUE(rect);
    // The tool bar's width is scaled by lp, not by p: 3 * 1600 / 768 = 6.25.
    EXPECT_DOUBLE_EQ(rect->lineWidth(), 6.25);
    EXPECT_EQ(rect->drawColor()->greenComponent(), 1);
    // Positions are not scaled: the corners are the touched points as they are, although p is 2
    // here. Only two opposite corners come from the gesture, the other two are derived from them.
    const std::array<cg::Point, 4> corners{cg::Point{100, 100}, cg::Point{300, 100}, cg::Point{300, 250},
                                           cg::Point{100, 250}};
    EXPECT_EQ(rect->points(), corners);
    gesture(Status::Line, {{10, 20}, {30, 40}});
    auto line = std::dynamic_pointer_cast<PSStraightLineView>(items->items.at(1));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->startPoint(), (cg::Point{10, 20}));
    EXPECT_EQ(line->endPoint(), (cg::Point{30, 40}));
}

TEST_F(CanvasTest, CurveTakesAPointOnlyBeyondFourTimesP) {
    // Each point is compared with the last one taken, not with the last one touched. (103, 103) is
    // 3 away on both axes and is dropped, although its straight distance is about 4.24, which fits
    // a check per axis. (105, 100) is 5 away in x and is taken; (108, 103) is again 3 and 3 from
    // there and dropped; (108, 110) is 10 away in y and taken.
    gesture(Status::Curve, {{100, 100}, {103, 103}, {105, 100}, {108, 103}, {108, 110}});
    auto curve = std::dynamic_pointer_cast<PSCurveView>(items->items.at(0));
    ASSERT_TRUE(curve);
    const std::vector<cg::Point> expected{{100, 100}, {105, 100}, {108, 110}};
    EXPECT_EQ(curve->pointArray(), expected);

    makeCanvas({1200, 1600});  // p = 2: 8 points of tolerance
    // With 8 points of tolerance, 7 in x is too little and 9 in y is enough.
    gesture(Status::Curve, {{100, 100}, {107, 100}, {100, 109}});
    curve = std::dynamic_pointer_cast<PSCurveView>(items->items.at(0));
    ASSERT_TRUE(curve);
    const std::vector<cg::Point> sampled{{100, 100}, {100, 109}};
    EXPECT_EQ(curve->pointArray(), sampled);
}

TEST_F(CanvasTest, FirstMoveOfADrawingToolDeselects) {
    // Select is in the list as well: the touch lands far from the selected line, so it starts a
    // band instead of dragging the line, and the band's first move deselects like a drawing tool.
    for (std::int32_t tool : {Status::Line, Status::Curve, Status::Rectangle, Status::Select}) {
        SCOPED_TRACE(tool);
        makeCanvas({768, 600});
        auto kept = addLine({500, 500}, {600, 550}, true);
        viewer->status = tool;
        auto touch = TestInput::touchDown(viewerView, {100, 100});
        EXPECT_TRUE(kept->isSelected()) << "touch-down keeps the selection";
        TestInput::touchMove(touch, viewerView, {150, 160});
        EXPECT_FALSE(kept->isSelected());
        TestInput::touchUp(touch);
        TestInput::wait(1.0);
    }
}

TEST_F(CanvasTest, RubberBandSelectsWhatItEnclosesAndATapClears) {
    auto a = addLine({100, 100}, {150, 130}, false);
    auto b = addRect({200, 100, 60, 40}, false);
    // Selected and outside the band, to show that the band replaces the selection instead of
    // adding to it.
    auto c = addLine({500, 400}, {600, 500}, true);
    viewer->status = Status::Select;
    auto touch = TestInput::touchDown(viewerView, {80, 80});
    // Three items and the band. The band is in the list only while the finger is down, so code
    // that walks the list during a gesture meets it too.
    ASSERT_EQ(items->items.size(), 4u);
    auto band = std::dynamic_pointer_cast<PSRectangleSelectView>(items->items.back());
    ASSERT_TRUE(band) << "the band runs as the list's last element";
    // The band is not an item being changed, so this stays null during the whole selection.
    EXPECT_EQ(canvas->currentChangingView(), nullptr);
    TestInput::touchMove(touch, viewerView, {200, 120});
    TestInput::touchMove(touch, viewerView, {300, 160});
    // Spans from the touch-down to the latest point: 300 - 80 = 220 wide and 160 - 80 = 80 high.
    // That encloses a (x 100 to 150, y 100 to 130) and b (x 200 to 260, y 100 to 140), but not c.
    EXPECT_EQ(band->getDrawRect(), cg::Rect(80, 80, 220, 80));
    TestInput::touchUp(touch);
    TestInput::wait(1.0);
    ASSERT_EQ(items->items.size(), 3u);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(layer->wholeRedrawPending());

    // No move takes place here, and a touch-down alone keeps the selection, so the clearing comes
    // with the release.
    gesture(Status::Select, {{400, 300}});
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(items->items.size(), 3u);
    (void)a;
    (void)b;
    (void)c;
}

TEST_F(CanvasTest, TouchOnAnUnselectedItemStartsABand) {
    addRect({100, 100, 200, 100}, false);
    viewer->status = Status::Select;
    // The point lies inside the rectangle, yet an item has to be selected before it can be
    // grabbed, so the touch is treated like one on empty paper.
    auto touch = TestInput::touchDown(viewerView, {200, 150});
    EXPECT_EQ(canvas->currentChangingView(), nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<PSRectangleSelectView>(items->items.back()));
    TestInput::touchUp(touch);
    EXPECT_EQ(items->items.size(), 1u);
}

TEST_F(CanvasTest, TopmostSelectedItemTakesTheGesture) {
    auto lower = addRect({100, 100, 200, 100}, true);
    auto upper = addRect({150, 120, 200, 100}, true);
    const auto lowerBefore = lower->points();
    // (220, 160) is inside both rectangles; the later one in the list is on top and wins. The
    // finger travels (40, 20) over two moves, so the upper corner goes from (150, 120) to (190,
    // 140).
    gesture(Status::Select, {{220, 160}, {240, 170}, {260, 180}});
    EXPECT_EQ(lower->points(), lowerBefore);
    EXPECT_EQ(upper->points()[0], (cg::Point{190, 140}));
    // After the release nothing of the gesture may remain: press status back at -1, no item being
    // changed, no saved touches. Leftovers would leak into the next gesture.
    EXPECT_EQ(upper->currentPressStatus(), -1);
    EXPECT_EQ(canvas->currentChangingView(), nullptr);
    EXPECT_TRUE(canvas->savedtouches().empty());
}

TEST_F(CanvasTest, TextToolOpensTheNewTextPanelOverTheViewer) {
    auto selected = addLine({500, 500}, {600, 550}, true);
    viewer->textSize = 24;
    gesture(Status::Text, {{300, 200}});
    EXPECT_FALSE(selected->isSelected());
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // The panel covers the viewer view as a whole and reports to the viewer, not to the canvas
    // that opened it.
    EXPECT_EQ(panel->frame(), viewerView->bounds());
    EXPECT_EQ(panel->delegate(), viewer);
    // Despite its name, colorPickerSelectedRow is used here as the row in the list of font sizes.
    EXPECT_EQ(panel->fontSizeArray()[static_cast<std::size_t>(panel->colorPickerSelectedRow())], "24");
    auto typing = layer->currentEditingTextShowView();
    // The new text is held by the layer as the one being typed, and starts at the tapped point.
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->startPt(), (cg::Point{300, 200}));
    EXPECT_EQ(items->items.size(), 1u) << "the text enters the list only when saved";
    EXPECT_TRUE(canvas->psUndoRedoArray().empty());
}

TEST_F(CanvasTest, DoubleTapOnASelectedTextOpensThePanelWithItsValues) {
    auto text = std::make_shared<PSTextShowLayer>();
    text->setDelegate(canvas);
    text->setStartPt({200, 200});
    text->setText(std::string("Hello"));
    text->setTextFontSize(35);  // (35 + 1) / lp = 36
    text->setTextFontType(1);
    // Alpha below 1 on purpose: the panel is expected to show the opaque colour, so 0.4 here and
    // 0.3 for the background both become 1 in the checks below.
    text->setTextColor(ui::Color::rgba(0, 0, 1, 0.4));
    text->setBackColor(ui::Color::rgba(1, 1, 0, 0.3));
    text->setIsSelected(true);
    items->items.push_back(text);
    auto line = addLine({400, 400}, {500, 450}, true);
    drawLayer();  // measures the text block

    viewer->status = Status::Select;
    // The middle of the line, so the double tap does hit a selected item, only one that is not a
    // text.
    TestInput::doubleTap(viewerView, {450, 425});
    TestInput::wait(1.0);
    EXPECT_FALSE(openPanel()) << "a double tap on a line only ends the gesture";
    EXPECT_TRUE(line->isSelected());

    TestInput::doubleTap(viewerView, {210, 205});
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->contentTxtView()->text(), "Hello");
    EXPECT_EQ(panel->fontSizeArray()[static_cast<std::size_t>(panel->colorPickerSelectedRow())], "36");
    EXPECT_EQ(panel->fontTypeSelectedRow(), 1);
    EXPECT_EQ(panel->currentTextColor().alphaComponent(), 1);
    EXPECT_EQ(panel->currentTextColor().blueComponent(), 1);
    EXPECT_EQ(panel->currentBackColor().alphaComponent(), 1);
    // The panel edits the object that is already in the list, not a copy of it.
    EXPECT_EQ(layer->currentEditingTextShowView(), text);
    (void)line;
}

TEST_F(CanvasTest, UndoRedoDropsTheUndoneTail) {
    // Draws through a real gesture, so the canvas records the undo unit itself, and returns the
    // item that came to the end of the list.
    auto draw = [this](double y) {
        gesture(Status::Line, {{100, y}, {200, y + 10}});
        return items->items.back();
    };
    auto a = draw(100);
    auto b = draw(200);
    auto c = draw(300);
    canvas->undoStepForPS();
    canvas->undoStepForPS();
    EXPECT_EQ(items->items, (std::vector<std::shared_ptr<PSDrawBaseView>>{a}));
    // The index names the last unit still in effect: it was 2 after three lines, two undos bring
    // it to 0, and -1 means that everything is undone.
    EXPECT_EQ(canvas->currentUndoRedoIndex(), 0);
    auto d = draw(400);
    // Drawing after an undo first drops the units behind the index, those of b and c, and then
    // adds its own: what remains is a and d.
    EXPECT_EQ(canvas->psUndoRedoArray().size(), 2u);
    // The index already stands at the last unit, so there is nothing to redo and the list stays as
    // it is.
    canvas->redoStepForPS();
    EXPECT_EQ(items->items, (std::vector<std::shared_ptr<PSDrawBaseView>>{a, d}));
    canvas->undoStepForPS();
    EXPECT_EQ(items->items, (std::vector<std::shared_ptr<PSDrawBaseView>>{a}));
    canvas->redoStepForPS();
    EXPECT_EQ(items->items, (std::vector<std::shared_ptr<PSDrawBaseView>>{a, d}));
    canvas->undoStepForPS();
    canvas->undoStepForPS();
    canvas->undoStepForPS();  // nothing left to undo
    EXPECT_TRUE(items->items.empty());
    EXPECT_EQ(canvas->currentUndoRedoIndex(), -1);
    (void)b;
    (void)c;
}

TEST_F(CanvasTest, UndoOfADeleteBringsTheItemBackOnTop) {
    auto a = addLine({100, 100}, {200, 110}, true);
    auto b = addLine({100, 200}, {200, 210}, false);
    // The page view's delete: the item leaves the list and a unit of type 1 records it.
    items->items.erase(items->items.begin());
    // Adding the unit only records the deletion; taking the item out of the list is up to the
    // caller, as done above.
    canvas->psUndoRedoArrayAddObject(PSUnitUndoRedo::createNewControlForDelete(a));
    canvas->undoStepForPS();
    // The old position is not restored: a was first and returns at the end, drawn over b. It also
    // comes back unselected, although it was selected when deleted.
    EXPECT_EQ(items->items, (std::vector<std::shared_ptr<PSDrawBaseView>>{b, a}));
    EXPECT_FALSE(a->isSelected());
    canvas->redoStepForPS();
    EXPECT_EQ(items->items, (std::vector<std::shared_ptr<PSDrawBaseView>>{b}));
}

TEST_F(CanvasTest, DrawingOutRedrawsOnlyTheChangedArea) {
    viewer->width = 3;
    viewer->status = Status::Line;
    auto touch = TestInput::touchDown(viewerView, {100, 100});
    // Settles the redraw asked for by the touch-down, so that the checks see only what the move
    // asks for.
    drawLayer();
    TestInput::touchMove(touch, viewerView, {200, 150});
    EXPECT_FALSE(layer->wholeRedrawPending());
    ASSERT_TRUE(layer->pendingRedrawRect());
    // The line's box from (100, 100) to (200, 150), widened on each side by the line width of 3:
    // 100 - 3 = 97, 100 + 2 * 3 = 106, 50 + 2 * 3 = 56.
    EXPECT_EQ(*layer->pendingRedrawRect(), cg::Rect(97, 97, 106, 56));
    drawLayer();
    // The line gets shorter. Its new box lies within the old one, so the union is the old box;
    // redrawing only the new box would leave the end of the old line on the screen.
    TestInput::touchMove(touch, viewerView, {150, 120});
    EXPECT_EQ(*layer->pendingRedrawRect(), cg::Rect(97, 97, 106, 56)) << "the old box is redrawn too";
    TestInput::touchUp(touch);
    TestInput::wait(1.0);

    drawLayer();
    viewer->status = Status::Select;
    touch = TestInput::touchDown(viewerView, {300, 300});
    TestInput::touchMove(touch, viewerView, {340, 320});
    EXPECT_FALSE(layer->wholeRedrawPending());
    // The band's box of 40 by 20, again with 3 points added on each side.
    EXPECT_EQ(*layer->pendingRedrawRect(), cg::Rect(297, 297, 46, 26));
    TestInput::touchUp(touch);
    // The release can change the selection of items far from the band, so here the whole layer is
    // redrawn.
    EXPECT_TRUE(layer->wholeRedrawPending());
}

// A line that counts its drawings.
struct CountedLine : PSStraightLineView {
    // Counts and then really draws, so the same items serve for the pixel comparison.
    void drawInContext(cg::Context& ctx) override {
        ++drawn;
        PSStraightLineView::drawInContext(ctx);
    }
    int drawn = 0;
};

TEST_F(CanvasTest, PartialRedrawSkipsOnlyItemsOutsideItsArea) {
    const cg::Rect area(300, 200, 100, 100);
    // Also puts the line into the canvas's list. The table below is filled in its written order,
    // which is therefore the drawing order too.
    auto line = [&](cg::Point a, cg::Point b, double width, bool selected) {
        auto item = std::make_shared<CountedLine>();
        item->setDelegate(canvas);
        item->setDrawColor(ui::Color::blue());
        item->setLineWidth(width);
        item->setStartPoint(a);
        item->setEndPoint(b);
        item->setIsSelected(selected);
        items->items.push_back(item);
        return item;
    };
    // The area covers x 300 to 400 and y 200 to 300. The third line runs at x = 250, but its width
    // of 110 reaches 55 to each side, up to 305, so a check of the end points alone would wrongly
    // skip it. A selected item is drawn even when it lies outside.
    struct Case {
        const char* name;
        std::shared_ptr<CountedLine> item;
        int drawn;
    } cases[] = {
        {"inside", line({320, 250}, {380, 250}, 4, false), 1},
        {"crossing the edge", line({100, 220}, {350, 220}, 4, false), 1},
        {"only its stroke reaches in", line({250, 150}, {250, 400}, 110, false), 1},
        {"outside", line({500, 500}, {700, 550}, 4, false), 0},
        {"outside, selected", line({500, 100}, {700, 100}, 4, true), 1},
    };
    auto text = std::make_shared<PSTextShowLayer>();
    text->setDelegate(canvas);
    text->setText(std::string("Wide text that starts left of the area"));
    text->setTextFontSize(24);
    text->setTextColor(ui::Color::black());
    text->setBackColor(ui::Color::rgba(1, 1, 0.5, 1));
    // Starts 260 points left of the area, so its start point alone does not tell whether it has to
    // be drawn.
    text->setStartPt({40, 270});
    items->items.push_back(text);

    auto whole = cg::Context::makeImage({768, 600});
    layer->drawInContext(*whole);
    auto partial = cg::Context::makeImage({768, 600});
    // Filled with a colour the page does not use, so pixels that the partial redraw left alone can
    // be told from drawn ones.
    partial->setFillColor(1, 0, 1, 1);
    partial->fillRect({0, 0, 768, 600});
    // The whole drawing above counted as well; only the partial one is to be checked.
    for (const auto& c : cases) c.item->drawn = 0;
    partial->save();
    // The clip is how the layer learns which area to draw; it is set around this one call and
    // taken back by restore().
    partial->clipToRect(area);
    layer->drawInContext(*partial);
    partial->restore();

    for (const auto& c : cases) EXPECT_EQ(c.item->drawn, c.drawn) << c.name;
    // Inside the area the partial redraw is the whole one; outside it nothing changed.
    int differing = 0;
    for (int y = 200; y < 300; ++y) {
        for (int x = 300; x < 400; ++x) differing += whole->pixelAt(x, y) == partial->pixelAt(x, y) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
    // The first pixel column left of the area, and then the middle of the line that lies outside:
    // both must still have the fill colour.
    EXPECT_EQ(partial->pixelAt(299, 250), (cg::Pixel{255, 0, 255, 255}));
    EXPECT_EQ(partial->pixelAt(600, 525), (cg::Pixel{255, 0, 255, 255}));
    // The text crosses the area: its glyphs and background show there.
    EXPECT_NE(whole->pixelAt(350, 285), (cg::Pixel{255, 255, 255, 255}));
}

TEST_F(CanvasTest, LayerDrawsThePageThenItemsAndBandInListOrder) {
    addRect({100, 100, 200, 150}, false);
    viewer->color = ui::Color::red();
    viewer->width = 10;
    gesture(Status::Line, {{50, 400}, {700, 400}});
    viewer->status = Status::Select;
    // The finger stays down until after the drawing, because the release would take the band out
    // of the list.
    auto touch = TestInput::touchDown(viewerView, {400, 100});
    TestInput::touchMove(touch, viewerView, {600, 300});
    // A text being typed is not drawn.
    auto typing = std::make_shared<PSTextShowLayer>();
    typing->setText(std::string("typing"));
    typing->setStartPt({400, 500});
    typing->setTextColor(ui::Color::black());
    // Handed to the layer only and not put into the list, as during typing with the text tool.
    layer->setCurrentEditingTextShowView(typing);

    auto ctx = cg::Context::makeImage({768, 600});
    layer->drawInContext(*ctx);
    writeSnapshot(*ctx, "annotation_canvas");
    const auto line = ctx->pixelAt(300, 400);
    EXPECT_GT(line.r, 200);
    EXPECT_LT(line.g, 60);
    const auto rectEdge = ctx->pixelAt(100, 180);
    EXPECT_GT(rectEdge.b, 200);
    EXPECT_LT(rectEdge.r, 60);
    // The middle of the band's right edge, which runs at x = 600 from y = 100 to 300.
    const auto bandEdge = ctx->pixelAt(600, 200);
    EXPECT_LT(bandEdge.r, 60);
    EXPECT_LT(bandEdge.b, 60);
    const auto page = ctx->pixelAt(20, 20);
    EXPECT_GT(page.r, 240);
    EXPECT_GT(page.a, 240);
    TestInput::touchUp(touch);
}

}  // namespace
