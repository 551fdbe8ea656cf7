// Switch, segmented control, slider, progress view and activity indicator: their values as
// input changes them, and what code may set without events.

#include <gtest/gtest.h>

#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/ProgressView.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/Slider.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::ControlEvent;
using ui::TestInput;

class ValueControlsTest : public InputTest {
protected:
    // Logs the control's value at each ValueChanged and each TouchUpInside.
    template <class C, class F>
    void watch(const std::shared_ptr<C>& c, F value) {
        C* raw = c.get();  // the control owns its actions: no shared_ptr to itself in them
        c->addTarget(
            nullptr,
            [this, value, raw](ui::Control&, ui::Event*) { log.push_back("changed " + value(*raw)); },
            ControlEvent::ValueChanged);
        c->addTarget(
            nullptr, [this](ui::Control&, ui::Event*) { log.push_back("up"); }, ControlEvent::TouchUpInside);
    }
};

TEST_F(ValueControlsTest, SwitchFlipsOnTapOnly) {
    auto sw = std::make_shared<ui::Switch>(cg::Rect{10, 10, 200, 200});
    root->addSubview(sw);
    EXPECT_EQ(sw->frame(), (cg::Rect{10, 10, 51, 31}));
    watch(sw, [](ui::Switch& s) { return std::string(s.isOn() ? "on" : "off"); });

    TestInput::tap(sw);
    EXPECT_TRUE(sw->isOn());
    TestInput::wait(1);
    TestInput::tap(sw);
    EXPECT_EQ(log, (Log{"changed on", "up", "changed off", "up"}));

    log.clear();
    sw->setOn(true, true);
    EXPECT_TRUE(sw->isOn());
    TestInput::drag(sw, {{20, 15}, {300, 15}});  // lifted outside: no change
    sw->setEnabled(false);
    TestInput::tap(sw);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(sw->isOn());
}

TEST_F(ValueControlsTest, SegmentedControlSelectsTheTappedSegment) {
    auto seg = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"One", "Two", "Three"});
    seg->setFrame({0, 0, 300, 32});
    root->addSubview(seg);
    EXPECT_EQ(seg->selectedSegmentIndex(), ui::SegmentedControl::NoSegment);
    watch(seg, [](ui::SegmentedControl& s) { return std::to_string(s.selectedSegmentIndex()); });

    TestInput::tap(seg, {150, 16});
    TestInput::wait(1);
    TestInput::tap(seg, {150, 16});  // the selected one again: nothing changes
    TestInput::wait(1);
    seg->setEnabledForSegmentAtIndex(false, 2);
    TestInput::tap(seg, {250, 16});  // a disabled segment
    EXPECT_EQ(log, (Log{"changed 1", "up", "up", "up"}));
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);

    // From code: no event; out-of-range values are ignored.
    log.clear();
    seg->setSelectedSegmentIndex(0);
    seg->setSelectedSegmentIndex(7);
    EXPECT_EQ(seg->selectedSegmentIndex(), 0);
    EXPECT_TRUE(log.empty());

    // A momentary control reports every tap.
    seg->setMomentary(true);
    TestInput::wait(1);
    TestInput::tap(seg, {50, 16});
    TestInput::wait(1);
    TestInput::tap(seg, {50, 16});
    EXPECT_EQ(log, (Log{"changed 0", "up", "changed 0", "up"}));

    // Inserting before the selection moves it along.
    seg->insertSegmentWithTitle("Zero", 0);
    EXPECT_EQ(seg->numberOfSegments(), 4u);
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    EXPECT_EQ(seg->titleForSegmentAtIndex(1), "One");
    seg->removeSegmentAtIndex(1);
    EXPECT_EQ(seg->selectedSegmentIndex(), ui::SegmentedControl::NoSegment);
}

TEST_F(ValueControlsTest, SegmentWidthsShareWhatFixedWidthsLeave) {
    ui::SegmentedControl seg(std::vector<std::string>{"A", "B", "C"});
    seg.setFrame({0, 0, 300, 32});
    seg.setWidth(100, 0);
    auto frames = seg.segmentFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (cg::Rect{0, 0, 100, 32}));
    EXPECT_EQ(frames[1], (cg::Rect{100, 0, 100, 32}));
    EXPECT_EQ(frames[2], (cg::Rect{200, 0, 100, 32}));
    seg.setWidth(0, 0);
    seg.setWidth(60, 2);
    frames = seg.segmentFrames();
    EXPECT_EQ(frames[0].width(), 120);
    EXPECT_EQ(frames[2], (cg::Rect{240, 0, 60, 32}));
    EXPECT_EQ(seg.segmentIndexAtPoint({239, 10}), 1);
}

// A subclass that reports taps on the selected segment too, by overriding the touch methods
// and reading the selection around the base class's handling.
class RetapSegments : public ui::SegmentedControl {
public:
    using SegmentedControl::SegmentedControl;
    std::int64_t before = NoSegment;
    void touchesBegan(const ui::TouchSet& t, ui::Event* e) override {
        before = selectedSegmentIndex();
        SegmentedControl::touchesBegan(t, e);
    }
    void touchesEnded(const ui::TouchSet& t, ui::Event* e) override {
        SegmentedControl::touchesEnded(t, e);
        if (selectedSegmentIndex() == before) sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
};

TEST_F(ValueControlsTest, SubclassesCanWrapTheTouchHandling) {
    auto seg = std::make_shared<RetapSegments>(std::vector<std::string>{"A", "B"});
    seg->setFrame({0, 0, 200, 32});
    root->addSubview(seg);
    int changes = 0;
    seg->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { ++changes; }, ControlEvent::ValueChanged);
    TestInput::tap(seg, {150, 10});
    TestInput::wait(1);
    TestInput::tap(seg, {150, 10});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(seg->before, 1);
}

TEST_F(ValueControlsTest, SliderFollowsTheThumbDrag) {
    auto slider = std::make_shared<ui::Slider>(cg::Rect{0, 0, 228, 31});
    root->addSubview(slider);
    slider->setMaximumValue(20);
    slider->setValue(5);
    std::vector<float> values;
    slider->addTarget(
        nullptr, [&](ui::Control& c, ui::Event*) { values.push_back(static_cast<ui::Slider&>(c).value()); },
        ControlEvent::ValueChanged);
    // Track 228 wide, thumb 28: 200 points of travel, 10 points per unit; value 5 puts the
    // thumb's centre at 14 + 50 = 64.
    cg::Rect thumb =
        slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 5);
    EXPECT_EQ(thumb.midX(), 64);

    TestInput::drag(slider, {{64, 15}, {84, 15}, {114, 15}});
    EXPECT_EQ(values, (std::vector<float>{7, 10}));
    TestInput::drag(slider, {{114, 15}, {1000, 15}});
    EXPECT_EQ(slider->value(), 20);

    // Not on the thumb: nothing moves.
    values.clear();
    TestInput::drag(slider, {{20, 15}, {60, 15}});
    EXPECT_TRUE(values.empty());

    // Not continuous: one event when the finger lifts.
    slider->setContinuous(false);
    TestInput::drag(slider, {{214, 15}, {150, 15}, {114, 15}});
    EXPECT_EQ(values, (std::vector<float>{10}));

    slider->setValue(-3);
    EXPECT_EQ(slider->value(), 0);
    slider->setMinimumValue(30);  // drags the maximum and the value along
    EXPECT_EQ(slider->maximumValue(), 30);
    EXPECT_EQ(slider->value(), 30);
}

TEST_F(ValueControlsTest, ProgressClampsAndTheIndicatorHidesWhenStopped) {
    ui::ProgressView progress(ui::ProgressViewStyle::Default);
    EXPECT_EQ(progress.frame().height(), 2);
    for (auto [in, out] : std::vector<std::pair<float, float>>{{0.25f, 0.25f}, {1.5f, 1.0f}, {-2.0f, 0.0f}}) {
        progress.setProgress(in);
        EXPECT_EQ(progress.progress(), out);
    }

    ui::ActivityIndicatorView spinner(ui::ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner.frame().size, (cg::Size{37, 37}));
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden());
}

}  // namespace
}  // namespace uitest
