// Buttons, labels and image views: per-state content with its fallbacks, and the geometry
// they give their content.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using States = ui::ControlStates;

ui::ImagePtr solidImage(double w, double h, ui::Color color = ui::Color::red()) {
    return ui::Image::render({w, h}, 1, false, [&](cg::Context& c) {
        c.setFillColor(color);
        c.fillRect({0, 0, w, h});
    });
}

class ContentViewsTest : public InputTest {};

TEST_F(ContentViewsTest, ButtonPerStateValuesFallBackToNormal) {
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setTitle("Normal", States::Normal);
    button->setTitle("Pressed", States::Highlighted);
    button->setTitleColor(ui::Color::black(), States::Normal);
    auto normalImage = solidImage(10, 10);
    button->setImage(normalImage, States::Normal);

    EXPECT_EQ(button->titleForState(States::Selected), "Normal");
    EXPECT_EQ(button->titleForState(States::Highlighted), "Pressed");
    EXPECT_EQ(button->titleForState(States::Highlighted | States::Selected), "Normal");  // exact or Normal
    EXPECT_EQ(button->imageForState(States::Disabled), normalImage);
    EXPECT_EQ(button->backgroundImageForState(States::Normal), nullptr);

    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "Pressed");
    EXPECT_EQ(button->titleLabel()->text(), "Pressed");
    EXPECT_EQ(button->currentTitleColor(), ui::Color::black());
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(button->titleLabel()->text(), "Normal");

    // Clearing a state's title brings back the fallback.
    button->setTitle(std::nullopt, States::Highlighted);
    EXPECT_EQ(button->titleForState(States::Highlighted), "Normal");
    button->setTitle(std::nullopt, States::Normal);
    EXPECT_EQ(button->currentTitle(), std::nullopt);
    EXPECT_EQ(button->titleLabel()->text(), "");
}

TEST_F(ContentViewsTest, ButtonTitleColoursFollowTheType) {
    auto custom = ui::Button::make(ui::ButtonType::Custom);
    custom->setTitle("x", States::Normal);
    EXPECT_EQ(custom->currentTitleColor(), ui::Color::white());

    auto system = ui::Button::make(ui::ButtonType::System);
    system->setTitle("x", States::Normal);
    root->addSubview(system);
    root->setTintColor(ui::Color::purple());
    EXPECT_EQ(system->currentTitleColor(), ui::Color::purple());
    EXPECT_EQ(system->titleLabel()->textColor(), ui::Color::purple());
    system->setHighlighted(true);
    EXPECT_LT(system->currentTitleColor().alphaComponent(), 0.5);  // faded while pressed
    system->setHighlighted(false);
    system->setTitleColor(ui::Color::red(), States::Disabled);
    system->setEnabled(false);
    EXPECT_EQ(system->currentTitleColor(), ui::Color::red());

    auto glyph = ui::Button::make(ui::ButtonType::ContactAdd);
    EXPECT_EQ(glyph->frame().size, (cg::Size{22, 22}));
}

TEST_F(ContentViewsTest, ButtonLaysImageAndTitleOutSideBySide) {
    auto button = std::make_shared<ui::Button>(cg::Rect{0, 0, 200, 40});
    root->addSubview(button);
    button->setTitle("Go", States::Normal);
    button->setImage(solidImage(20, 20), States::Normal);
    root->layoutIfNeeded();

    const double titleWidth = std::ceil(ui::sizeWithFont("Go", button->titleLabel()->font()).width);
    cg::Rect image = button->imageView()->frame();
    cg::Rect title = button->titleLabel()->frame();
    EXPECT_EQ(image.size, (cg::Size{20, 20}));
    EXPECT_EQ(image.maxX(), title.minX());
    EXPECT_NEAR(image.minX() + (20 + titleWidth) / 2, 100, 1e-9);  // the pair is centred
    EXPECT_EQ(image.midY(), 20);
    EXPECT_EQ(button->titleLabel()->superview(), button);

    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 10, 0, 0});
    button->setImageEdgeInsets({0, 4, 0, 0});  // at an aligned edge the inset moves it fully
    root->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().minX(), 14);
    EXPECT_EQ(button->imageView()->frame().width(), 20);
    EXPECT_EQ(button->titleLabel()->frame().minX(), 30);  // the title keeps its place

    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Center);
    button->setImageEdgeInsets({0, 0, 0, 0});
    root->layoutIfNeeded();
    double centred = button->titleLabel()->frame().minX();
    button->setTitleEdgeInsets({0, 10, 0, 0});  // centred: half the inset
    root->layoutIfNeeded();
    EXPECT_NEAR(button->titleLabel()->frame().minX(), centred + 5, 1e-9);

    cg::Size fits = button->sizeThatFits({0, 0});
    EXPECT_EQ(fits.width, std::ceil(10 + 20 + titleWidth));
}

TEST_F(ContentViewsTest, LabelMeasuresAndFitsItsText) {
    ui::Label label;
    EXPECT_FALSE(label.isUserInteractionEnabled());
    EXPECT_EQ(label.sizeThatFits({100, 100}), (cg::Size{0, 0}));
    label.setFont(ui::Font::systemFont(14));
    label.setText("A fairly long line of text for a label");
    const double oneLine = std::ceil(ui::sizeWithFont(label.text(), label.font()).width);
    // One line: as wide as the text, whatever width is offered.
    EXPECT_EQ(label.sizeThatFits({50, 0}).width, oneLine);
    label.setNumberOfLines(0);
    cg::Size wrapped = label.sizeThatFits({120, 0});
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GE(wrapped.height, 2 * std::floor(label.font().lineHeight()));

    // Fitting the font to the width, no smaller than the scale factor allows.
    label.setNumberOfLines(1);
    label.setFrame({0, 0, oneLine / 2, 20});
    EXPECT_EQ(label.effectiveFont().pointSize(), 14);  // not asked to shrink
    label.setAdjustsFontSizeToFitWidth(true);
    EXPECT_EQ(label.effectiveFont().pointSize(), 14);  // no minimum scale set: no shrinking
    label.setMinimumScaleFactor(0.25);
    double fitted = label.effectiveFont().pointSize();
    EXPECT_LT(fitted, 7.5);
    EXPECT_LE(ui::sizeWithFont(label.text(), label.effectiveFont()).width, oneLine / 2);
    label.setMinimumScaleFactor(0.75);
    EXPECT_EQ(label.effectiveFont().pointSize(), 14 * 0.75);

    // The text is centred vertically.
    label.setFrame({0, 0, 1000, 100});
    cg::Rect r = label.textRectForBounds(label.bounds(), 1);
    EXPECT_NEAR(r.midY(), 50, 1e-9);
}

TEST_F(ContentViewsTest, ImageViewContentModes) {
    const cg::Rect box{0, 0, 100, 50};
    const cg::Size img{20, 20};
    using M = ui::ViewContentMode;
    struct Row {
        M mode;
        cg::Rect expected;
    };
    const Row rows[] = {
        {M::ScaleToFill, {0, 0, 100, 50}},
        {M::ScaleAspectFit, {25, 0, 50, 50}},
        {M::ScaleAspectFill, {0, -25, 100, 100}},
        {M::Center, {40, 15, 20, 20}},
        {M::Top, {40, 0, 20, 20}},
        {M::BottomRight, {80, 30, 20, 20}},
        {M::Left, {0, 15, 20, 20}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ui::ImageView::imageRect(row.mode, img, box), row.expected) << static_cast<int>(row.mode);
    }

    auto image = solidImage(30, 10);
    auto highlighted = solidImage(30, 10, ui::Color::blue());
    ui::ImageView view(image, highlighted);
    EXPECT_EQ(view.frame(), (cg::Rect{0, 0, 30, 10}));
    EXPECT_FALSE(view.isUserInteractionEnabled());
    view.setHighlighted(true);
    EXPECT_EQ(view.displayedImage(), highlighted);

    // Animation frames follow the clock: 3 frames over 0.3 s, twice.
    auto a = solidImage(1, 1), b = solidImage(1, 1), c = solidImage(1, 1);
    view.setAnimationImages({a, b, c});
    view.setAnimationDuration(0.3);
    view.setAnimationRepeatCount(2);
    view.startAnimating();
    EXPECT_EQ(view.displayedImage(), a);
    ui::TestInput::wait(0.15);
    EXPECT_EQ(view.displayedImage(), b);
    ui::TestInput::wait(0.3);
    EXPECT_EQ(view.displayedImage(), b);
    ui::TestInput::wait(0.2);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.displayedImage(), highlighted);
}

}  // namespace
}  // namespace uitest
