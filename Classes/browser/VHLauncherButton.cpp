/*
 * Builds a grid cell from a picture above a name and refits the picture's box whenever new content
 * is set. Creation goes through the factory, which runs build() on the shared object; setImage and
 * isNullButton rely on the subviews made there.
 */
#include "Classes/browser/VHLauncherButton.h"

#include "Classes/frame/VHFolderListCell.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

VHLauncherButton::VHLauncherButton() : ui::Button(ui::ButtonType::Custom) {}

std::shared_ptr<VHLauncherButton> VHLauncherButton::createNewVHLauncherButton() {
    // The subviews are added once the cell is owned (a view adds subviews as a shared object).
    auto cell = std::make_shared<VHLauncherButton>();
    cell->build();
    return cell;
}

void VHLauncherButton::build() {
    setFrame({0, 0, kWidth, kHeight});
    imgView_ = std::make_shared<ui::ImageView>(cg::Rect{50, 0, 60, 60});
    lab_ = std::make_shared<ui::Label>(cg::Rect{0, 60, kWidth, 20});
    lab_->setTextAlignment(ui::TextAlignment::Center);
    lab_->setTextColor(ui::Color::gray());
    lab_->setFont(ui::Font::systemFont(12));
    lab_->setBackgroundColor(ui::Color::clear());
    lab_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    addSubview(imgView_);
    addSubview(lab_);
}

void VHLauncherButton::setImage(const ui::ImagePtr& image, const std::string& name, bool isThumnail) {
    // A thumbnail keeps its own size; other pictures get the square box unless their height marks
    // them as flat.
    cg::Size size{48, 48};
    if (image && isThumnail)
        size = image->size();
    else if (VHFolderListCell::isFlatIconHeight(image ? image->size().height : 0))
        size = {48, 34};
    imgView_->setBounds({0, 0, size.width, size.height});
    // Bounds first, then centre: a 48 x 48 box spans x 56 to 104 and y 6 to 54.
    imgView_->setCenter({kWidth / 2, 30});
    imgView_->setImage(image);
    lab_->setText(name);
}

bool VHLauncherButton::isNullButton() const { return !imgView_->image() && lab_->text().empty(); }
