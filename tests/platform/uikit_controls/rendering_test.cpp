// The controls draw themselves: a small screen of them rendered and checked by its pixels.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/ProgressView.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/Slider.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

class RenderingTest : public InputTest {};

bool isNear(const cg::Pixel& p, const ui::Color& c, int tolerance = 6) {
    ui::RGBA rgba = c.components(ui::UserInterfaceStyle::Light);
    auto ch = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
    return p.near(cg::Pixel{ch(rgba.r), ch(rgba.g), ch(rgba.b), ch(rgba.a)}, tolerance);
}

// Counts the pixels of a rectangle that are clearly darker than the background.
int darkPixels(const ui::Image& img, const cg::Rect& r) {
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
            cg::Pixel p = img.pixelAt(x, y);
            if (p.r < 128 && p.g < 128 && p.b < 128) ++n;
        }
    }
    return n;
}

TEST_F(RenderingTest, ASmallScreenOfControls) {
    root->setFrame({0, 0, 400, 300});
    root->setBackgroundColor(ui::Color::white());

    auto bar = std::make_shared<ui::NavigationBar>(cg::Rect{0, 0, 400, 44});
    bar->setItems(
        {std::make_shared<ui::NavigationItem>("Back"), std::make_shared<ui::NavigationItem>("Files")});
    root->addSubview(bar);

    auto label = std::make_shared<ui::Label>(cg::Rect{10, 54, 180, 24});
    label->setText("Label text");
    label->setTextColor(ui::Color::black());
    root->addSubview(label);

    auto button = std::make_shared<ui::Button>(cg::Rect{200, 54, 100, 30});
    button->setBackgroundColor(ui::Color::red());
    button->setTitle("Press", ui::ControlStates::Normal);
    root->addSubview(button);

    auto on = std::make_shared<ui::Switch>(cg::Rect{10, 94, 0, 0});
    on->setOn(true);
    auto off = std::make_shared<ui::Switch>(cg::Rect{80, 94, 0, 0});
    root->addSubview(on);
    root->addSubview(off);

    auto progress = std::make_shared<ui::ProgressView>(cg::Rect{150, 108, 200, 4});
    progress->setProgress(0.5f);
    root->addSubview(progress);

    auto segments = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"One", "Two"});
    segments->setFrame({10, 140, 200, 32});
    segments->setSelectedSegmentIndex(0);
    root->addSubview(segments);

    auto slider = std::make_shared<ui::Slider>(cg::Rect{220, 140, 170, 31});
    slider->setValue(0.5f);
    root->addSubview(slider);

    auto field = std::make_shared<ui::TextField>(cg::Rect{10, 190, 200, 30});
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setPlaceholder("Placeholder");
    root->addSubview(field);

    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    spinner->setCenter({260, 205});
    spinner->startAnimating();
    root->addSubview(spinner);

    auto toolbar = std::make_shared<ui::Toolbar>(cg::Rect{0, 256, 400, 44});
    toolbar->setItems({std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Add),
                       ui::BarButtonItem::flexibleSpace(),
                       std::make_shared<ui::BarButtonItem>("Done", ui::BarButtonItemStyle::Done)});
    root->addSubview(toolbar);

    auto shot = root->snapshotImage(1);
    ASSERT_TRUE(shot);
    if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
        auto png = shot->pngData();
        ASSERT_TRUE(png);
        FILE* f = std::fopen((std::string(dir) + "/controls.png").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png->data(), 1, png->size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(shot->pixelWidth(), 400);

    // The switches: green track when on, light grey when off, white thumbs.
    EXPECT_TRUE(isNear(shot->pixelAt(18, 109), ui::Color::systemGreen())) << shot->pixelAt(18, 109);
    EXPECT_TRUE(isNear(shot->pixelAt(125, 109), ui::Color::rgba(0.92, 0.92, 0.93, 1)))
        << shot->pixelAt(125, 109);
    EXPECT_TRUE(isNear(shot->pixelAt(10 + 51 - 16, 109), ui::Color::white())) << shot->pixelAt(45, 109);
    // The progress bar: tint up to the middle, track after it.
    EXPECT_TRUE(isNear(shot->pixelAt(160, 110), ui::Color::systemBlue())) << shot->pixelAt(160, 110);
    EXPECT_FALSE(isNear(shot->pixelAt(340, 110), ui::Color::systemBlue()));
    EXPECT_FALSE(isNear(shot->pixelAt(340, 110), ui::Color::white()));
    // The selected segment is filled with the tint, the other is not.
    EXPECT_TRUE(isNear(shot->pixelAt(14, 145), ui::Color::systemBlue())) << shot->pixelAt(14, 145);
    EXPECT_TRUE(isNear(shot->pixelAt(200, 145), ui::Color::white())) << shot->pixelAt(200, 145);
    // The button's background, with white title pixels on it.
    EXPECT_TRUE(isNear(shot->pixelAt(203, 57), ui::Color::red()));
    // Texts leave dark pixels where they are: the label, the bar's title.
    EXPECT_GT(darkPixels(*shot, {10, 54, 180, 24}), 30);
    EXPECT_GT(darkPixels(*shot, {150, 0, 100, 44}), 30);
    EXPECT_EQ(darkPixels(*shot, {300, 54, 90, 30}), 0);
}

// A turning wheel that was drawn asks to be drawn again when its next spoke leads, so that a
// window shows it turn; one that is not drawn (hidden with its superview) asks for nothing.
TEST_F(RenderingTest, ATurningWheelThatIsDrawnAsksToBeDrawnAgain) {
    auto box = std::make_shared<ui::View>(cg::Rect{0, 0, 100, 100});
    root->addSubview(box);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    spinner->setCenter({50, 50});
    box->addSubview(spinner);
    spinner->startAnimating();
    auto first = root->snapshotImage(1);
    const auto drawn = ui::Layer::changeCount();
    // The fixture's clock moves only when told to: a spoke is 1/12 s.
    const auto passTime = [this](double seconds) {
        clock->advance(seconds);
        for (int i = 0; i < 100 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    };
    passTime(0.1);
    EXPECT_GT(ui::Layer::changeCount(), drawn) << "asked to be drawn again";
    auto next = root->snapshotImage(1);
    int changed = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x)
            if (!first->pixelAt(x, y).near(next->pixelAt(x, y), 2)) ++changed;
    EXPECT_GT(changed, 0) << "the leading spoke moved on";

    box->setHidden(true);
    root->snapshotImage(1);
    passTime(0.2);  // the request made by the last drawing
    const auto hidden = ui::Layer::changeCount();
    passTime(1);
    EXPECT_EQ(ui::Layer::changeCount(), hidden) << "a wheel that is not drawn asks for nothing";
}

}  // namespace
}  // namespace uitest
