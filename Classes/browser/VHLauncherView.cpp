/*
 * Lays out a fixed set of cells and passes their content and touches between them and the
 * delegate. create() makes the buttons once and tags them with their index; setFrame only moves
 * their centres, and reloadData refills them in place. A touch travels back through the tag, so
 * the order of buttons_, the tags and the delegate's indexes must stay the same.
 */
#include "Classes/browser/VHLauncherView.h"

#include "Classes/browser/VHLauncherButton.h"
#include "platform/uikit/controls/GestureRecognizer.h"
#include "platform/uikit/controls/LongPressGestureRecognizer.h"

VHLauncherView::VHLauncherView(const cg::Rect& frame) : ui::View(frame) {}

std::shared_ptr<VHLauncherView> VHLauncherView::create(std::int64_t columnCount, std::int64_t rowCount) {
    auto grid = std::make_shared<VHLauncherView>(cg::Rect{0, 0, 0, 0});
    grid->columnCount_ = columnCount;
    grid->rowCount_ = rowCount;
    const std::int64_t count = columnCount < 1 || rowCount < 1 ? 0 : columnCount * rowCount;
    // The buttons belong to the grid and hold these handlers, so a strong capture would form a
    // cycle that keeps the grid alive.
    std::weak_ptr<VHLauncherView> weak = std::static_pointer_cast<VHLauncherView>(grid->sharedView());
    for (std::int64_t i = 0; i < count; ++i) {
        auto button = VHLauncherButton::createNewVHLauncherButton();
        button->setTag(static_cast<int>(i));
        grid->buttons_.push_back(button);
        grid->addSubview(button);
        button->addTarget(
            grid.get(),
            [weak](ui::Control& sender, ui::Event*) {
                if (auto self = weak.lock()) self->clickShort(static_cast<VHLauncherButton&>(sender));
            },
            ui::ControlEvent::TouchUpInside, "clickShort:");
        auto recognizer = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& r) {
            if (auto self = weak.lock()) self->clickLong(r);
        });
        recognizer->setMinimumPressDuration(kLongPressDuration);
        button->addGestureRecognizer(recognizer);
    }
    return grid;
}

void VHLauncherView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Guards the modulo and the divisions below against a zero count.
    if (columnCount_ < 1 || rowCount_ < 1) return;
    const double w = frame.width();
    const double h = frame.height();
    const auto c = static_cast<double>(columnCount_);
    const auto r = static_cast<double>(rowCount_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        const double column = static_cast<double>(index % columnCount_);
        const double row = static_cast<double>(index / columnCount_);
        // Centres sit at odd multiples of half a cell. With a width of 640 and 4 columns, column 1
        // is centred at 640 * 3 / 8 = 240. The buttons keep their own size.
        buttons_[i]->setCenter({w * (2 * column + 1) / (2 * c), h * (2 * row + 1) / (2 * r)});
    }
}

void VHLauncherView::reloadData() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) reloadCell(static_cast<std::int64_t>(i));
}

void VHLauncherView::reloadCell(std::int64_t index) {
    // Without a delegate the cell keeps what it shows.
    if (!delegate_ || index < 0 || index >= static_cast<std::int64_t>(buttons_.size())) return;
    const auto cell = delegate_->getImageFromCellIndex(index);
    const std::string name = delegate_->getNameFromCellIndex(index);
    // No answer from the delegate means a null picture; with an empty name as well, the button
    // then counts as null and ignores touches.
    buttons_[static_cast<std::size_t>(index)]->setImage(cell ? cell->image : nullptr, name, cell && cell->isThumnail);
}

void VHLauncherView::clickShort(VHLauncherButton& button) {
    if (button.isNullButton() || !delegate_) return;
    delegate_->didSelectIndexShort(button.tag());
}

void VHLauncherView::clickLong(ui::GestureRecognizer& recognizer) {
    // A recognizer also reports later states of the same press; acting on Began alone gives one
    // call per press, while the finger is still down.
    if (recognizer.state() != ui::GestureRecognizerState::Began || !delegate_) return;
    auto button = std::dynamic_pointer_cast<VHLauncherButton>(recognizer.view());
    if (!button || button->isNullButton()) return;
    delegate_->didSelectIndexLongth(button->tag());
}
