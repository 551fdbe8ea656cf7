/*
 * Builds a bottom-bar button whose place comes from a fixed table of bar size and position. The
 * constructor settles the frame first, because the container, icon and title are all measured from
 * its width; create() then attaches the container, which already holds the other two. Later calls
 * change only the title or the enabled look, not the layout.
 */
#include "Classes/frame/CommonBottomButton.h"

#include <optional>

#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace {

struct Slot {
    double x;
    double width;
};

// The x and width of a button of a bar of `total` buttons at `position`; nullopt for a pair
// the bar does not know.
std::optional<Slot> slotOf(std::int64_t total, std::int64_t position) {
    struct Entry {
        std::int64_t total;
        std::int64_t position;
        Slot slot;
    };
    // Positions are not numbered from left to right: 0 is the leftmost and 2 the rightmost in each
    // bar, so a bar of four runs 0, 3, 4, 2. Pairs such as (2, 1) and (4, 1) have no entry.
    static constexpr Entry kSlots[] = {
        {2, 0, {0, 159}}, {2, 2, {160, 160}}, {3, 0, {0, 107}},  {3, 1, {107, 106}}, {3, 2, {213, 107}},
        {4, 0, {0, 79}},  {4, 3, {80, 79}},   {4, 4, {160, 79}}, {4, 2, {240, 79}},
    };
    for (const auto& entry : kSlots) {
        if (entry.total == total && entry.position == position) return entry.slot;
    }
    return std::nullopt;
}

}  // namespace

CommonBottomButton::CommonBottomButton(const cg::Rect& frame, std::int64_t offset, std::int64_t total,
                                       std::int64_t position, ui::ImagePtr image, const std::string& text)
    : ui::Button(ui::ButtonType::Custom) {
    cg::Rect placed = frame;
    // A known slot replaces the whole given frame: total 3, position 1, offset 400 gives x 107, y
    // 400, width 106, height 60. Otherwise `offset` goes unused.
    if (auto slot = slotOf(total, position))
        placed = {slot->x, static_cast<double>(offset), slot->width, kHeight};
    setFrame(placed);
    setBackgroundColor(ui::Color::white());

    buttonView_ = std::make_shared<ui::View>(cg::Rect{0, 0, placed.width(), placed.height()});
    // The container covers the whole button; with interaction off, touches go to the button
    // instead of stopping here.
    buttonView_->setUserInteractionEnabled(false);

    // Without an image the size is zero and the icon view is empty. A 30 by 30 icon on a button
    // 107 wide sits at x 38.5, y 2; icons up to 40 high end above the title, which starts at 42.
    const cg::Size natural = image ? image->size() : cg::Size{};
    buttonImage_ = std::make_shared<ui::ImageView>(image);
    buttonImage_->setFrame({(placed.width() - natural.width) / 2, 2, natural.width, natural.height});
    buttonImage_->setBackgroundColor(ui::Color::clear());
    buttonView_->addSubview(buttonImage_);

    buttonLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 42, placed.width(), 20});
    buttonLabel_->setTextAlignment(ui::TextAlignment::Center);
    buttonLabel_->setFont(ui::Font::systemFont(12));
    buttonLabel_->setTextColor(ui::Color::black());
    buttonLabel_->setBackgroundColor(ui::Color::clear());
    buttonLabel_->setText(text);
    buttonView_->addSubview(buttonLabel_);
}

std::shared_ptr<CommonBottomButton> CommonBottomButton::create(const cg::Rect& frame, std::int64_t offset,
                                                               std::int64_t total, std::int64_t position,
                                                               ui::ImagePtr image, const std::string& text) {
    auto button =
        std::make_shared<CommonBottomButton>(frame, offset, total, position, std::move(image), text);
    button->addSubview(button->buttonView_);
    return button;
}

void CommonBottomButton::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    buttonImage_->setAlpha(enabled ? 1.0 : 0.8);
    buttonLabel_->setTextColor(enabled ? ui::Color::black() : ui::Color::gray());
}

std::string CommonBottomButton::getTitle() const {
    return buttonLabel_->text();
}

void CommonBottomButton::setTitle(const std::string& title) {
    buttonLabel_->setText(title);
}
