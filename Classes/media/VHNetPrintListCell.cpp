/*
 * Builds and fills the rows of the net-print registration list. The constructor creates the labels
 * and the button once; the factory then takes a row from the table's reuse queue or makes one,
 * lays it out for the table's width and overwrites its texts, action and tag. A tap on the button
 * hands its current tag to the stored action, so the list can tell which row was meant.
 */
#include "Classes/media/VHNetPrintListCell.h"

#include "Classes/frame/VHCommon+UI.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<ui::Label> makeLabel(bool bold, ui::LineBreakMode mode) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(bold ? ui::Font::boldSystemFont(14) : ui::Font::systemFont(14));
    label->setLineBreakMode(mode);
    return label;
}

}  // namespace

VHNetPrintListCell::VHNetPrintListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    // The table's own selection drawing is off; setSelected recolours the background view instead.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundView(std::make_shared<ui::View>());
    backgroundView()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    lab1_ = makeLabel(true, ui::LineBreakMode::TruncatingMiddle);
    lab2_ = makeLabel(true, ui::LineBreakMode::TruncatingTail);
    lab3_ = makeLabel(false, ui::LineBreakMode::TruncatingMiddle);
    lab4_ = makeLabel(false, ui::LineBreakMode::TruncatingTail);
    optionBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    optionBtn_->setImage(ui::Image::named("close_button_IOS7"), ui::ControlStates::Normal);
    optionBtn_->addTarget(
        this,
        [this](ui::Control& control, ui::Event*) {
            // The tag is read at the time of the tap, so a reused row reports the number it was
            // last given. A row without an action ignores the tap.
            if (action_) action_(control.tag());
        },
        ui::ControlEvent::TouchUpInside, "optionClick");
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{lab1_, lab2_, lab3_, lab4_, optionBtn_})
        contentView()->addSubview(view);
}

void VHNetPrintListCell::layoutForWidth(double width) {
    lab1_->setFrame({10, 6, width - 16, 18});
    lab2_->setFrame({10, 20, 280, 16});
    lab3_->setFrame({10, 40, width - 42, 18});
    lab4_->setFrame({10, 56, width - 42, 18});
    // The button is 24 high at y 30, so its middle is at 42, half of the row height of 84.
    optionBtn_->setFrame({width - 38, 30, 24, 24});
}

std::shared_ptr<VHNetPrintListCell> VHNetPrintListCell::folderListCellFromTableView(
    ui::TableView& tableView, const std::string& lab1text, const std::string& lab2text, const std::string& lab3text,
    const std::string& lab4text, std::function<void(int tag)> action, int btnTag) {
    auto cell = std::dynamic_pointer_cast<VHNetPrintListCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    // The cast also gives null for a queued row of another class, and then a new row is made.
    if (!cell) cell = std::make_shared<VHNetPrintListCell>(kReuseIdentifier);
    cell->layoutForWidth(tableView.frame().width());
    cell->setTimeAndSize(lab1text);
    cell->setInfoName(lab2text);
    cell->setAuthor(lab3text);
    cell->lab4_->setText(lab4text);
    // Action and tag must both be replaced on reuse, otherwise the button would act for the
    // registration the row showed before.
    cell->action_ = std::move(action);
    cell->optionBtn_->setTag(btnTag);
    return cell;
}

void VHNetPrintListCell::setInfoName(const std::string& text) {
    lab2_->setText(text);
}

// Writes the top line of the row, which holds the print number or the reason.
void VHNetPrintListCell::setTimeAndSize(const std::string& text) {
    lab1_->setText(text);
}

// Writes the third line, the upload date.
void VHNetPrintListCell::setAuthor(const std::string& text) {
    lab3_->setText(text);
}

void VHNetPrintListCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    if (auto background = backgroundView())
        background->setBackgroundColor(selected ? VHCommonUI::getToolBarColor() : VHCommonUI::dynamicWhiteColor());
}
