#include "Classes/media/VHUploadListCell.h"

#include <algorithm>

#include "Classes/frame/VHViewUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<ui::Label> uploadRowLabel(ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(13));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

VHUploadListCell::VHUploadListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("list_com"));
    setBackgroundView(backgroundImageView_);

    iconImageView_ = std::make_shared<ui::ImageView>();
    lab1_ = uploadRowLabel(ui::TextAlignment::Left);
    lab1_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    lab2_ = uploadRowLabel(ui::TextAlignment::Right);
    lab3_ = uploadRowLabel(ui::TextAlignment::Right);

    labProgressBack_ = std::make_shared<ui::View>();
    labProgressBack_->setBackgroundColor(ui::Color::clear());
    labProgressBack_->layer()->setCornerRadius(5);
    labProgressBack_->layer()->setBorderWidth(1);
    labProgressBack_->layer()->setBorderColor(ui::Color::rgba(0, 140 / 255.0, 1, 1));
    labProgressShow_ = std::make_shared<ui::View>();
    labProgressShow_->setBackgroundColor(appTintColor());
    labProgressShow_->layer()->setCornerRadius(4);

    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             iconImageView_, lab1_, lab2_, lab3_, labProgressBack_, labProgressShow_})
        contentView()->addSubview(view);
}

double VHUploadListCell::getBtnWidth() {
    const std::string language = ns::preferredLanguage();
    return language.rfind("ja", 0) == 0 ? 66 : 80;
}

void VHUploadListCell::layoutForWidth(double width, double shift) {
    iconImageView_->setFrame({6 + shift, 5, 48, 34});
    const double nameWidth = width * 0.5 - 186;
    lab1_->setFrame({60 + shift, 0, nameWidth, kRowHeight});
    lab2_->setFrame({lab1_->frame().maxX() + 16, 0, 60, kRowHeight});
    lab3_->setFrame({lab2_->frame().maxX() + 6, 0, 44, kRowHeight});
    labProgressBack_->setFrame({width * 0.5 + 6 + shift, 14, width * 0.5 - 18 - shift, 16});
    layoutFill();
}

void VHUploadListCell::layoutFill() {
    const cg::Rect back = labProgressBack_->frame();
    const double inner = std::max(0.0, back.width() - 4);
    labProgressShow_->setFrame({back.minX() + 2, back.minY() + 2, inner * double(progress_) / 100.0,
                                std::max(0.0, back.height() - 4)});
}

std::shared_ptr<VHUploadListCell> VHUploadListCell::folderListCellFromTableView(ui::TableView& tableView,
                                                                               const ui::ImagePtr& image,
                                                                               const std::string& str1,
                                                                               const std::string& str2,
                                                                               std::int64_t progress) {
    auto cell = std::dynamic_pointer_cast<VHUploadListCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) cell = std::make_shared<VHUploadListCell>(kReuseIdentifier);
    cell->progress_ = std::clamp<std::int64_t>(progress, 0, 100);
    cell->movedAside_ = false;
    cell->layoutForWidth(tableView.frame().width(), 0);
    cell->iconImageView_->setImage(image);
    cell->lab1_->setText(str1);
    cell->lab2_->setText(str2);
    cell->lab3_->setText(std::to_string(cell->progress_) + "%");
    return cell;
}

void VHUploadListCell::changeCellWhenEditBegin(const ui::TableView& tableView) {
    movedAside_ = true;
    layoutForWidth(tableView.frame().width(), getBtnWidth());
}

void VHUploadListCell::changeCellWhenEditEnd(const ui::TableView& tableView) {
    movedAside_ = false;
    layoutForWidth(tableView.frame().width(), 0);
}

void VHUploadListCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    if (backgroundImageView_) backgroundImageView_->setImage(ui::Image::named(selected ? "list_com_sel" : "list_com"));
}
