// The picker driven as a person would: spinning, flicking and tapping wheels, plus selection from
// code, reloads, row views and their reuse, and the layout of the components.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"

namespace {

using Selection = std::pair<int, int>;  // (row, component)

// Data source and delegate in one, with counts, widths and row views chosen by the test.
class Wheels : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    std::vector<int> rows{20};
    std::map<int, double> widths;
    std::map<int, double> heights;
    bool ownViews = false;  // answer viewForRow with views of our own
    std::string longTitle;  // when set, the title of every row

    std::vector<Selection> selections;
    std::vector<std::shared_ptr<ui::View>> made;  // views made for rows
    std::vector<ui::View*> offeredForReuse;       // reusingView arguments that were not null

    int numberOfComponentsInPickerView(ui::PickerView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInComponent(ui::PickerView&, int component) override {
        return rows[static_cast<std::size_t>(component)];
    }
    std::optional<double> widthForComponent(ui::PickerView&, int component) override {
        auto it = widths.find(component);
        return it == widths.end() ? std::nullopt : std::optional<double>(it->second);
    }
    std::optional<double> rowHeightForComponent(ui::PickerView&, int component) override {
        auto it = heights.find(component);
        return it == heights.end() ? std::nullopt : std::optional<double>(it->second);
    }
    std::string titleForRow(ui::PickerView&, int row, int component) override {
        if (!longTitle.empty()) return longTitle;
        return "c" + std::to_string(component) + "r" + std::to_string(row);
    }
    std::shared_ptr<ui::View> viewForRow(ui::PickerView&, int row, int,
                                         std::shared_ptr<ui::View> reusingView) override {
        if (!ownViews) return nullptr;
        if (reusingView) {
            offeredForReuse.push_back(reusingView.get());
        } else {
            reusingView = std::make_shared<ui::View>(cg::Rect{0, 0, 80, 24});
            made.push_back(reusingView);
        }
        reusingView->setTag(1000 + row);
        return reusingView;
    }
    void didSelectRow(ui::PickerView&, int row, int component) override {
        selections.emplace_back(row, component);
    }
};

class PickerViewTest : public uitest::ScrollingTest {
protected:
    void SetUp() override {
        ScrollingTest::SetUp();
        picker = std::make_shared<ui::PickerView>(cg::Rect{100, 100, 0, 0});
        picker->setDataSource(wheels);
        picker->setDelegate(wheels);
        root->addSubview(picker);
        root->layoutIfNeeded();
    }
    void TearDown() override {
        picker.reset();
        ScrollingTest::TearDown();
    }

    void reloadWith(std::vector<int> rows) {
        wheels->rows = std::move(rows);
        picker->reloadAllComponents();
        root->layoutIfNeeded();
    }
    double columnX(int component) const {
        cg::Rect f = picker->frameForComponent(component);
        return f.origin.x + f.size.width / 2;
    }
    double bandMidY(int component = 0) const {
        cg::Rect band = picker->selectionBandForComponent(component);
        return band.origin.y + band.size.height / 2;
    }
    // Where the middle of a row stands now in the picker (NaN when the row has no view).
    double rowMidY(int row, int component = 0) const {
        auto view = picker->viewForRow(row, component);
        if (!view) return std::nan("");
        cg::Rect r = view->convertRectToView(view->bounds(), picker.get());
        return r.origin.y + r.size.height / 2;
    }
    // A drag of `rows` rows on a component (positive: upwards, towards later rows) ending with
    // the finger nearly at rest: 8-point steps, 0.1 s each.
    void slowDrag(int component, double rows) {
        double x = columnX(component), from = bandMidY() + 48, distance = rows * 32;
        int steps = static_cast<int>(std::abs(distance) / 8);
        std::vector<cg::Point> path;
        for (int i = 0; i <= steps; ++i) path.push_back({x, from - distance * i / steps});
        ui::TestInput::drag(picker, path, 0.1 * steps);
    }
    // A quick flick: `distance` points upwards in 5 moves over 0.05 s.
    void flick(int component, double distance) {
        double x = columnX(component), from = bandMidY() + 60;
        std::vector<cg::Point> path;
        for (int i = 0; i <= 5; ++i) path.push_back({x, from - distance * i / 5});
        ui::TestInput::drag(picker, path, 0.05);
    }

    std::shared_ptr<Wheels> wheels = std::make_shared<Wheels>();
    std::shared_ptr<ui::PickerView> picker;
};

// ---------------------------------------------------------------- spinning

TEST_F(PickerViewTest, SlowDragSelectsTheRowLeftInTheBandWithOneCallback) {
    slowDrag(0, 3);
    settle();

    EXPECT_EQ(picker->selectedRowInComponent(0), 3);
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{3, 0}}));
    EXPECT_DOUBLE_EQ(rowMidY(3), bandMidY());  // rests exactly on the row

    // Dragging back down comes to rest two rows earlier.
    slowDrag(0, -2);
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{3, 0}, {1, 0}}));
    EXPECT_DOUBLE_EQ(rowMidY(1), bandMidY());
}

TEST_F(PickerViewTest, FlickDeceleratesPastTheFingerAndSnapsToARow) {
    flick(0, 120);
    EXPECT_TRUE(wheels->selections.empty());  // still moving
    settle();

    ASSERT_EQ(wheels->selections.size(), 1u);
    int row = wheels->selections[0].first;
    EXPECT_GT(row, 4);  // further than the finger went (120 points: under 4 rows)
    EXPECT_EQ(picker->selectedRowInComponent(0), row);
    EXPECT_DOUBLE_EQ(rowMidY(row), bandMidY());
}

TEST_F(PickerViewTest, SpinsPastEitherEndComeBackToTheEndRow) {
    reloadWith({5});

    // Pulled down at the first row: bounces back, and the person still gets the (same) row.
    slowDrag(0, -2);
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{0, 0}}));
    EXPECT_DOUBLE_EQ(rowMidY(0), bandMidY());

    // A hard flick upwards stops at the last row.
    flick(0, 200);
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{0, 0}, {4, 0}}));
    EXPECT_DOUBLE_EQ(rowMidY(4), bandMidY());
}

TEST_F(PickerViewTest, TwoComponentsSpinIndependently) {
    reloadWith({10, 10});
    picker->selectRow(4, 0, false);

    slowDrag(1, 2);
    settle();

    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{2, 1}}));
    EXPECT_DOUBLE_EQ(rowMidY(4, 0), bandMidY());
    EXPECT_DOUBLE_EQ(rowMidY(2, 1), bandMidY());
}

TEST_F(PickerViewTest, TapOnARowOffTheBandBringsItInAndSelectsIt) {
    picker->selectRow(5, 0, false);

    ui::TestInput::tap(picker, {columnX(0), bandMidY() + 2 * 32});  // two rows below: row 7
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);                // moves first
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 7);
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{7, 0}}));
    EXPECT_DOUBLE_EQ(rowMidY(7), bandMidY());

    ui::TestInput::wait(0.5);                                   // not a double tap
    ui::TestInput::tap(picker, {columnX(0), bandMidY() - 32});  // the row above: row 6
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 6);

    // A tap on the row in the band changes nothing.
    ui::TestInput::wait(0.5);
    ui::TestInput::tap(picker, {columnX(0), bandMidY()});
    settle();
    EXPECT_EQ(wheels->selections, (std::vector<Selection>{{7, 0}, {6, 0}}));
}

TEST_F(PickerViewTest, AFingerStopsASpinningWheelWhichThenRestsOnARow) {
    reloadWith({100});
    flick(0, 150);
    wait(0.1);
    auto touch = ui::TestInput::touchDown(picker, {columnX(0), bandMidY()});
    wait(0.2);
    EXPECT_TRUE(wheels->selections.empty());
    ui::TestInput::touchUp(touch);
    settle();

    ASSERT_EQ(wheels->selections.size(), 1u);
    int row = wheels->selections[0].first;
    EXPECT_GT(row, 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), row);
    EXPECT_DOUBLE_EQ(rowMidY(row), bandMidY());
}

TEST_F(PickerViewTest, NothingSpinsWhileInteractionIsOff) {
    picker->setUserInteractionEnabled(false);
    slowDrag(0, 3);
    ui::TestInput::tap(picker, {columnX(0), bandMidY() + 32});
    settle();

    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_TRUE(wheels->selections.empty());
    EXPECT_DOUBLE_EQ(rowMidY(0), bandMidY());
}

// ---------------------------------------------------------------- selection from code

TEST_F(PickerViewTest, SelectRowMovesTheWheelWithoutCallingTheDelegate) {
    picker->selectRow(7, 0, false);
    EXPECT_EQ(picker->selectedRowInComponent(0), 7);
    EXPECT_DOUBLE_EQ(rowMidY(7), bandMidY());

    picker->selectRow(12, 0, true);
    EXPECT_EQ(picker->selectedRowInComponent(0), 12);  // at once
    wait(0.1);
    double midway = rowMidY(12);
    EXPECT_TRUE(std::isnan(midway) || midway > bandMidY() + 1) << midway;  // still on its way
    settle();
    EXPECT_DOUBLE_EQ(rowMidY(12), bandMidY());

    // Out of range: ignored.
    picker->selectRow(20, 0, false);
    picker->selectRow(-1, 0, false);
    picker->selectRow(3, 1, false);
    EXPECT_EQ(picker->selectedRowInComponent(0), 12);
    EXPECT_EQ(picker->selectedRowInComponent(1), -1);
    EXPECT_TRUE(wheels->selections.empty());
}

TEST_F(PickerViewTest, ReloadsKeepTheSelectionClampedToTheNewRows) {
    reloadWith({20, 8});
    picker->selectRow(15, 0, false);
    picker->selectRow(6, 1, false);

    wheels->rows = {10, 8};
    picker->reloadComponent(0);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 10);
    EXPECT_EQ(picker->selectedRowInComponent(0), 9);
    EXPECT_EQ(picker->selectedRowInComponent(1), 6);
    EXPECT_DOUBLE_EQ(rowMidY(9), bandMidY());

    wheels->rows = {0, 8};
    picker->reloadComponent(0);
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
    EXPECT_EQ(picker->viewForRow(0, 0), nullptr);

    // A third component appears; the others keep their rows.
    wheels->rows = {4, 3, 5};
    picker->reloadAllComponents();
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    EXPECT_EQ(picker->selectedRowInComponent(2), 0);
    EXPECT_TRUE(wheels->selections.empty());

    // The data source is held weakly.
    wheels.reset();
    picker->reloadAllComponents();
    EXPECT_EQ(picker->numberOfComponents(), 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
}

// ---------------------------------------------------------------- rows

TEST_F(PickerViewTest, TitlesAreLabelsColouredByTheBandAndClippedToTheComponent) {
    reloadWith({20, 20});
    picker->selectRow(2, 1, false);

    auto inBand = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(2, 1));
    auto below = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(3, 1));
    ASSERT_TRUE(inBand && below);
    EXPECT_EQ(inBand->text(), "c1r2");
    EXPECT_EQ(inBand->textColor(), ui::PickerView::selectedTitleColor());
    EXPECT_EQ(below->textColor(), ui::PickerView::titleColor());
    EXPECT_EQ(picker->viewForRow(19, 1), nullptr);  // far out of sight

    // Spinning on recolours them.
    picker->selectRow(3, 1, false);
    EXPECT_EQ(inBand->textColor(), ui::PickerView::titleColor());
    EXPECT_EQ(below->textColor(), ui::PickerView::selectedTitleColor());

    wheels->longTitle = std::string(200, 'W');
    picker->reloadComponent(1);
    auto label = picker->viewForRow(3, 1);
    ASSERT_TRUE(label);
    cg::Rect shown = label->convertRectToView(label->bounds(), picker.get());
    cg::Rect column = picker->frameForComponent(1);
    EXPECT_GE(shown.origin.x, column.origin.x);
    EXPECT_LE(shown.origin.x + shown.size.width, column.origin.x + column.size.width);
}

TEST_F(PickerViewTest, RowViewsScrolledOutAreOfferedBackForReuse) {
    wheels->ownViews = true;
    picker->reloadAllComponents();
    root->layoutIfNeeded();
    auto first = picker->viewForRow(0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag(), 1000);
    std::size_t madeAtStart = wheels->made.size();
    EXPECT_GE(madeAtStart, 4u);  // the band row and those below it in sight
    EXPECT_LE(madeAtStart, 8u);  // never the whole wheel

    picker->selectRow(10, 0, false);

    auto shown = picker->viewForRow(10, 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tag(), 1010);
    EXPECT_EQ(picker->viewForRow(0, 0), nullptr);
    EXPECT_FALSE(wheels->offeredForReuse.empty());
    std::set<ui::View*> ours;
    for (const auto& v : wheels->made) ours.insert(v.get());
    for (ui::View* offered : wheels->offeredForReuse)
        EXPECT_TRUE(ours.count(offered)) << "not a view of ours";
    EXPECT_LE(wheels->made.size(), 8u);  // the jump reused what went out of sight

    // A view of its own size sits centred in its row.
    cg::Rect r = shown->convertRectToView(shown->bounds(), picker.get());
    EXPECT_DOUBLE_EQ(r.size.width, 80);
    EXPECT_DOUBLE_EQ(r.origin.x + r.size.width / 2, columnX(0));
    EXPECT_DOUBLE_EQ(r.origin.y + r.size.height / 2, bandMidY());
}

TEST_F(PickerViewTest, DrawsTheBandLinesAndTheSelectedTitleDarkerThanTheOthers) {
    picker->setBackgroundColor(ui::Color::white());
    auto image = ui::renderViewToImage(*picker, 2.0);
    ASSERT_TRUE(image);
    const cg::Bitmap& bitmap = *image->bitmap();
    // The darkest pixel of a band of rows across component 0 (pixels, scale 2).
    auto darkest = [&](double fromY, double toY) {
        cg::Rect column = picker->frameForComponent(0);
        int least = 255;
        for (int y = static_cast<int>(fromY * 2); y < static_cast<int>(toY * 2); ++y) {
            for (int x = static_cast<int>(column.origin.x * 2);
                 x < static_cast<int>((column.origin.x + column.size.width) * 2); ++x) {
                least = std::min(least, static_cast<int>(bitmap.pixelAt(x, y).r));
            }
        }
        return least;
    };
    cg::Rect band = picker->selectionBandForComponent(0);                             // 92 ... 124
    EXPECT_LT(darkest(band.origin.y + 1, band.origin.y + band.size.height - 1), 60);  // black title
    int below = darkest(band.origin.y + band.size.height + 2, band.origin.y + 2 * band.size.height);
    EXPECT_GT(below, 100);  // grey title, present but lighter
    EXPECT_LT(below, 220);

    // The hairlines sit just outside the band; the margin beside the wheels is otherwise white.
    cg::Pixel line{199, 199, 199, 255};
    EXPECT_TRUE(bitmap.pixelAt(4, static_cast<int>(band.origin.y * 2) - 1).near(line, 3))
        << bitmap.pixelAt(4, static_cast<int>(band.origin.y * 2) - 1);
    EXPECT_TRUE(bitmap.pixelAt(4, static_cast<int>((band.origin.y + band.size.height) * 2)).near(line, 3));
    EXPECT_EQ(bitmap.pixelAt(4, 40), (cg::Pixel{255, 255, 255, 255}));
}

// ---------------------------------------------------------------- size and layout

TEST_F(PickerViewTest, ComponentsShareTheWidthOrTakeTheDelegatesWidths) {
    EXPECT_EQ(picker->frame(), (cg::Rect{100, 100, 320, 216}));
    EXPECT_EQ(picker->sizeThatFits({}), (cg::Size{320, 216}));
    EXPECT_EQ(std::make_shared<ui::PickerView>(cg::Rect{0, 0, 320, 200})->frame().size, (cg::Size{320, 200}));

    reloadWith({3, 3, 3});
    EXPECT_EQ(picker->frameForComponent(0), (cg::Rect{5, 0, 100, 216}));
    EXPECT_EQ(picker->frameForComponent(1), (cg::Rect{110, 0, 100, 216}));
    EXPECT_EQ(picker->frameForComponent(2), (cg::Rect{215, 0, 100, 216}));
    EXPECT_EQ(picker->rowSizeForComponent(2), (cg::Size{100, 32}));
    EXPECT_EQ(picker->selectionBandForComponent(0), (cg::Rect{0, 92, 320, 32}));

    // Given widths, centred as a group; a row height of the delegate's.
    wheels->widths = {{0, 100}, {1, 60}};
    wheels->heights = {{1, 40}};
    reloadWith({3, 3});
    EXPECT_EQ(picker->frameForComponent(0), (cg::Rect{77.5, 0, 100, 216}));
    EXPECT_EQ(picker->frameForComponent(1), (cg::Rect{182.5, 0, 60, 216}));
    EXPECT_EQ(picker->rowSizeForComponent(1), (cg::Size{60, 40}));
    EXPECT_EQ(picker->rowSizeForComponent(5), (cg::Size{}));
    picker->selectRow(1, 1, false);
    EXPECT_DOUBLE_EQ(rowMidY(1, 1), bandMidY(1));
}

// ---------------------------------------------------------------- delegate changes

// A delegate may rebuild or close the picker from didSelectRow, also while the wheel that
// reported the row is still finishing its own motion.
TEST_F(PickerViewTest, DidSelectRowMayReloadOrReleaseThePicker) {
    class Reacting : public Wheels {
    public:
        std::function<void(ui::PickerView&)> react;
        void didSelectRow(ui::PickerView& p, int row, int component) override {
            Wheels::didSelectRow(p, row, component);
            if (auto r = std::exchange(react, nullptr)) r(p);
        }
    };
    enum class Gesture { SlowDrag, Flick, Tap };
    struct Case {
        const char* name;
        Gesture gesture;
        bool release;  // else: reload with the second component gone
    };
    const Case cases[] = {
        {"reload after a drag", Gesture::SlowDrag, false}, {"reload after a flick", Gesture::Flick, false},
        {"reload after a tap", Gesture::Tap, false},       {"release after a drag", Gesture::SlowDrag, true},
        {"release after a flick", Gesture::Flick, true},   {"release after a tap", Gesture::Tap, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reacting = std::make_shared<Reacting>();
        reacting->rows = {30, 30};
        wheels = reacting;
        picker = std::make_shared<ui::PickerView>(cg::Rect{100, 100, 0, 0});
        picker->setDataSource(wheels);
        picker->setDelegate(wheels);
        root->addSubview(picker);
        root->layoutIfNeeded();
        std::weak_ptr<ui::PickerView> weak = picker;
        reacting->react = [&c, reacting](ui::PickerView& p) {
            if (c.release) {
                p.removeFromSuperview();
            } else {
                reacting->rows = {30};
                p.reloadAllComponents();
            }
        };
        const double x = columnX(1), mid = bandMidY();
        switch (c.gesture) {
            case Gesture::SlowDrag:
                slowDrag(1, 3);
                break;
            case Gesture::Flick:
                flick(1, 120);
                break;
            case Gesture::Tap:
                ui::TestInput::tap(picker, {x, mid + 64});
                break;
        }
        if (c.release) picker.reset();
        settle();
        ASSERT_EQ(reacting->selections.size(), 1u);
        EXPECT_EQ(reacting->selections[0].second, 1);
        if (c.release) {
            EXPECT_TRUE(weak.expired());
        } else {
            EXPECT_EQ(picker->numberOfComponents(), 1);
            EXPECT_EQ(picker->selectedRowInComponent(0), 0);
            picker->removeFromSuperview();
        }
        ui::TestInput::wait(0.5);  // no double tap with the next case
    }
}

}  // namespace
