/*
 * Builds a row of text tabs and keeps their look and position in step with selection, visibility
 * and bar width. No list of buttons is stored: tabButtons finds them among the subviews on each
 * call, and a button's tag serves as its index. A tap goes through clickTabBar to the delegate,
 * while setSelectedIndex changes the bar alone. Create the bar with initWithFrame, since relayout
 * uses the background view made there, then add the tabs; they carry no selection colours until
 * setSelectedIndex runs.
 */
#include "Classes/frame/VHTabBarView.h"

#include <cmath>

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace {

// The small values belong to the split layout and the big ones to the full width.
// setButtonStringArray uses the small set, so a new bar needs rightBarChangeToBig to get the
// other.
constexpr double kSmallFontSize = 12;
constexpr double kBigFontSize = 18;
constexpr double kSmallPadding = 24;
constexpr double kBigPadding = 30;
constexpr double kSmallFirstX = 11;
constexpr double kBigFirstX = 15;
constexpr double kLabelTop = 6;

ui::Color barBackgroundColor() {
    return VHCommonUI::createiOS13UIColor(230, 231, 233, 1, 40, 41, 43, 1);
}
ui::Color selectedTabColor() {
    return VHCommonUI::createiOS13UIColor(249, 249, 249, 1, 20, 20, 20, 1);
}
ui::Color unselectedTitleColor() {
    return ui::Color::white(119.0 / 255.0);
}

}  // namespace

std::shared_ptr<VHTabBarView> VHTabBarView::initWithFrame(const cg::Rect& frame) {
    auto bar = std::make_shared<VHTabBarView>(frame);
    bar->imgView_ = std::make_shared<ui::View>(cg::Rect{0, 0, frame.size.width, frame.size.height});
    bar->imgView_->setBackgroundColor(barBackgroundColor());
    // Added before the tabs, so that they are drawn on top of it.
    bar->addSubview(bar->imgView_);
    return bar;
}

VHTabBarView::VHTabBarView(const cg::Rect& frame) : ui::View(frame) {}

VHTabBarView::~VHTabBarView() {
    delegate_.reset();
}

double VHTabBarView::roundHalfUp(double width) {
    double whole = std::floor(width);
    return (width - whole >= 0.5) ? whole + 1 : whole;
}

double VHTabBarView::tabWidth(const std::string& title, const ui::Font& font, double padding) {
    double measured = VHViewUtils::exeTextWidth(title, font, ui::LineBreakMode::CharWrapping).width;
    return roundHalfUp(measured) + padding;
}

std::shared_ptr<ui::Label> VHTabBarView::titleLabelOf(const ui::Button& button) {
    for (const auto& sub : button.subviews())
        if (sub->tag() == kTitleLabelTag)
            if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) return label;
    return nullptr;
}

std::vector<std::shared_ptr<ui::Button>> VHTabBarView::tabButtons() const {
    std::vector<std::shared_ptr<ui::Button>> buttons;
    // The cast drops the plain background view, and the tag test drops buttons the owner placed on
    // the bar.
    for (const auto& sub : subviews())
        if (auto button = std::dynamic_pointer_cast<ui::Button>(sub);
            button && button->tag() != kForeignViewTag)
            buttons.push_back(button);
    return buttons;
}

std::shared_ptr<ui::Button> VHTabBarView::tabButton(std::int64_t index) const {
    for (const auto& button : tabButtons())
        if (button->tag() == index) return button;
    return nullptr;
}

std::string VHTabBarView::tabTitle(std::int64_t index) const {
    auto button = tabButton(index);
    auto label = button ? titleLabelOf(*button) : nullptr;
    return label ? label->text() : std::string();
}

void VHTabBarView::setButtonStringArray(const std::vector<std::string>& titles) {
    const ui::Font font = ui::Font::boldSystemFont(kSmallFontSize);
    double x = kSmallFirstX;
    // The button keeps this action and the bar keeps the button, so a strong pointer here would
    // form a cycle and the bar would never be freed.
    std::weak_ptr<VHTabBarView> weakSelf = std::static_pointer_cast<VHTabBarView>(sharedView());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setTag(static_cast<int>(i));
        button->addTarget(
            this,
            [weakSelf](ui::Control& sender, ui::Event*) {
                if (auto self = weakSelf.lock()) self->clickTabBar(static_cast<ui::Button&>(sender));
            },
            ui::ControlEvent::TouchUpInside, "clickTabBar:");
        const double width = tabWidth(titles[i], font, kSmallPadding);
        button->setFrame({x, 0, width, kBarHeight});
        // Tabs touch without a gap: widths 56 and 60 put the first two at x 11 and 67, and a third
        // at 127.
        x += width;

        auto label = std::make_shared<ui::Label>(cg::Rect{0, kLabelTop, width, kBarHeight - kLabelTop});
        label->setTag(kTitleLabelTag);
        label->setBackgroundColor(ui::Color::clear());
        label->setText(titles[i]);
        label->setFont(font);
        label->setTextColor(ui::Color::black());
        label->setTextAlignment(ui::TextAlignment::Center);
        button->addSubview(label);
        addSubview(button);
    }
}

// An index that matches no tab is still stored, and every tab is then drawn unselected.
void VHTabBarView::setSelectedIndex(std::int64_t index) {
    selectedIndex_ = index;
    for (const auto& button : tabButtons()) {
        auto label = titleLabelOf(*button);
        const bool selected = button->tag() == index;
        button->setSelected(selected);
        button->setBackgroundColor(selected ? selectedTabColor() : ui::Color::clear());
        if (label) label->setTextColor(selected ? VHCommonUI::dynamicBlackColor() : unselectedTitleColor());
    }
}

void VHTabBarView::clickTabBar(ui::Button& button) {
    auto delegate = delegate_.lock();
    // Without a delegate a tap changes nothing, not even the highlighted tab.
    if (!delegate) return;
    // Asked before any change, so a refusal leaves the old tab selected. A tap on the tab already
    // selected takes the same path and is reported again.
    if (!delegate->canClickVHTabBarView(tag(), button.tag())) return;
    setSelectedIndex(button.tag());
    // The delegate may have gone while it answered; ask again.
    if (auto still = delegate_.lock()) still->clickVHTabBarView(tag(), selectedIndex_);
}

// One pass in subview order, with x running along the visible tabs. With tabs at 11, 67 and 127
// and widths 56, 60 and 50, hiding index 1 moves the third tab to 67; showing it again puts the
// second at 67 and the third back at 127.
void VHTabBarView::showOrHideButton(std::int64_t index, bool willShow) {
    double x = 0;
    bool changed = false;
    for (const auto& button : tabButtons()) {
        // The first tab gives the left edge of the current layout, 11 or 15, even while it is
        // hidden.
        if (button->tag() == 0) x = button->frame().origin.x;
        if (button->tag() == index) {
            // The tab is already in the wanted state, and no frame has been touched yet.
            if (button->isHidden() == !willShow) return;
            button->setHidden(!willShow);
            changed = true;
        }
        if (!button->isHidden()) {
            // Tabs before the changed one keep their frames; they only add their widths to x.
            if (changed) {
                cg::Rect frame = button->frame();
                frame.origin.x = x;
                button->setFrame(frame);
            }
            x += button->frame().size.width;
        }
    }
}

void VHTabBarView::relayout(double barWidth, const ui::Font& font, double padding, double firstX) {
    setFrame({0, 20 - getStatusBarOffset(), barWidth, kBarHeight});
    imgView_->setFrame({0, 0, barWidth, kBarHeight});
    double x = firstX;
    for (const auto& button : tabButtons()) {
        auto label = titleLabelOf(*button);
        if (!label) continue;
        label->setFont(font);
        const double width = tabWidth(label->text(), font, padding);
        button->setFrame({x, 0, width, kBarHeight});
        // A hidden tab gets its new size but takes no room, so the next tab starts at the same x.
        // showOrHideButton can then use that width when the tab is shown later.
        if (!button->isHidden()) x += width;
        label->setFrame({0, kLabelTop, width, kBarHeight - kLabelTop});
    }
}

void VHTabBarView::rightBarChangeToBig() {
    relayout(kBigWidth, ui::Font::boldSystemFont(kBigFontSize), kBigPadding, kBigFirstX);
}

void VHTabBarView::rightBarChangeToSmall() {
    relayout(kSmallWidth, ui::Font::boldSystemFont(kSmallFontSize), kSmallPadding, kSmallFirstX);
}
