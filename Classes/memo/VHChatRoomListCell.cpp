/*
 * Builds the row of one chat room and fills it for a table. The constructor creates the views
 * once, and folderListCellFromTableView then sets texts, colours, tag, action and the frames that
 * depend on the table's width, for new and reused rows alike. A value that differs between rooms
 * must therefore be set there and not in the constructor.
 */
#include "Classes/memo/VHChatRoomListCell.h"

#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"

VHChatRoomListCell::VHChatRoomListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    labUpText_ = std::make_shared<ui::Label>(cg::Rect{});
    labUpText_->setFont(ui::Font::boldSystemFont(18));
    // A name too long for the row loses its middle, so its start and end stay readable.
    labUpText_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    labUpText_->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(labUpText_);

    scView_ = std::make_shared<ui::ScrollView>(cg::Rect{10, 30, kStripWidth, kStripHeight});
    scView_->setShowsHorizontalScrollIndicator(false);
    labDownText_ = std::make_shared<ui::Label>(cg::Rect{0, 0, kStripWidth, kStripHeight});
    labDownText_->setFont(ui::Font::systemFont(14));
    labDownText_->setNumberOfLines(1);
    labDownText_->setBackgroundColor(ui::Color::clear());
    scView_->addSubview(labDownText_);
    contentView()->addSubview(scView_);

    optionBtn_ = std::make_shared<ui::Button>(cg::Rect{});
    optionBtn_->setImage(VHCommonUI::createDarkModeImage("ic_menu_group"), ui::ControlStates::Normal);
    // The target is added once per row and reads action_ at the tap, so replacing action_ is
    // enough when the row is reused.
    optionBtn_->addTarget(
        this,
        [this](ui::Control& control, ui::Event*) {
            if (action_) action_(static_cast<ui::Button&>(control));
        },
        ui::ControlEvent::TouchUpInside, "showMenuChatRoom:");
    contentView()->addSubview(optionBtn_);

    iconImageView_ = std::make_shared<ui::ImageView>(cg::Rect{});
    accessImageView_ = std::make_shared<ui::ImageView>(cg::Rect{});
    labAuthor_ = std::make_shared<ui::Label>(cg::Rect{});
}

std::shared_ptr<VHChatRoomListCell> VHChatRoomListCell::folderListCellFromTableView(ui::TableView* tableView,
                                                                                    const std::string& time,
                                                                                    const std::string& nameAndPhone,
                                                                                    MenuAction action, long btnTag) {
    if (!tableView) return nullptr;
    auto cell = std::dynamic_pointer_cast<VHChatRoomListCell>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) cell = std::make_shared<VHChatRoomListCell>(kReuseIdentifier);
    const double width = tableView->bounds().width();
    cell->labUpText_->setFrame({10, 10, width - 40, 20});
    cell->optionBtn_->setFrame({width - 32, 10, 32, 40});
    // The background view may be absent, while the cell's own colour is set in either case. The
    // colour reflects the selection at the time of filling.
    if (auto background = cell->backgroundView())
        background->setBackgroundColor(cell->isSelected() ? VHCommonUI::getToolBarColor() : VHCommonUI::dynamicWhiteColor());
    cell->setBackgroundColor(cell->isSelected() ? VHCommonUI::getToolBarColor() : VHCommonUI::dynamicWhiteColor());
    cell->labDownText_->setText(time);
    // The text has to be set before it is fitted. Only the fitted width is kept; the height goes
    // back to that of the strip. A text 400 wide can scroll by 400 - 280 = 120, while one 150 wide
    // fits without scrolling.
    cell->labDownText_->sizeToFit();
    const cg::Rect fitted = cell->labDownText_->frame();
    cell->labDownText_->setFrame({0, 0, fitted.size.width, kStripHeight});
    cell->scView_->setContentSize({fitted.size.width, kStripHeight});
    cell->labUpText_->setText(nameAndPhone);
    cell->optionBtn_->setTag(btnTag);
    // Set on each fill, so a row that was reused after an empty one shows its button again.
    cell->optionBtn_->setHidden(time.empty() && nameAndPhone.empty());
    cell->action_ = std::move(action);
    return cell;
}
