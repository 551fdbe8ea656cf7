/*
 * Builds and refills the rows of a folder column. folderListCellFromTableView derives a row type
 * from the table, the entry and the layout style, then uses that type as the reuse identifier, so
 * a recycled row already has the right subviews and label font. The constructor lays out the icon
 * and label for the type, and the two setters fill them in for the current entry.
 */
#include "Classes/browser/VHFolderListColumnViewCell.h"

#include "Classes/frame/VHFolderListCell.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

VHFolderListColumnViewCell::VHFolderListColumnViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier), type_(reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    const bool big = type_ == kTypeFolderBig;
    // Any other type, such as the null type, gets no icon view and no label, which is why both
    // setters test their pointer first.
    if (!big && type_ != kTypeFolderSmall) return;
    iconImageView_ = std::make_shared<ui::ImageView>(big ? cg::Rect{12, 0, 50, 50} : cg::Rect{12, 0, 30, 30});
    labName_ = std::make_shared<ui::Label>(big ? cg::Rect{74, 10, 378, 30} : cg::Rect{54, 0, 266, 30});
    labName_->setFont(ui::Font::systemFont(big ? 18 : 12));
    labName_->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(iconImageView_);
    contentView()->addSubview(labName_);
}

std::string VHFolderListColumnViewCell::cellType(const ui::TableView* tableView, const Entry& entry,
                                                 const FinderViewStyle& style) {
    if (!tableView || !entry) return kTypeNull;
    return style.styleType() == 1 ? kTypeFolderBig : kTypeFolderSmall;
}

std::shared_ptr<VHFolderListColumnViewCell> VHFolderListColumnViewCell::folderListCellFromTableView(
    ui::TableView* tableView, const Entry& entry, const Entry& currentDirInfo, const FinderViewStyle& currentStyle) {
    (void)currentDirInfo;
    const std::string type = cellType(tableView, entry, currentStyle);
    std::shared_ptr<VHFolderListColumnViewCell> cell;
    if (tableView) cell = std::dynamic_pointer_cast<VHFolderListColumnViewCell>(tableView->dequeueReusableCellWithIdentifier(type));
    if (!cell) cell = std::make_shared<VHFolderListColumnViewCell>(type);
    if (type != kTypeNull) {
        cell->setIconImage(entry, type);
        auto config = commonAppDelegate::config();
        const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
        cell->setInfoName(entry->displayNameShow(&dic).value_or(""));
    }
    // Set on every pass, outside the type test, because a reused row still carries the indicator
    // of the entry it showed before.
    cell->setAccessoryType(entry && entry->isFolder() ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                                      : ui::TableViewCellAccessoryType::None);
    return cell;
}

void VHFolderListColumnViewCell::setIconImage(const Entry& entry, const std::string& type) {
    if (!iconImageView_) return;
    const auto iconName = StorageServiceLogic::getFileImageByFileInfo(entry);
    // Without an icon name the picture of the row's previous entry must be cleared; the frame can
    // stay, as nothing is drawn in it.
    if (!iconName || iconName->empty()) {
        iconImageView_->setImage(nullptr);
        return;
    }
    auto image = ui::Image::named(*iconName);
    iconImageView_->setImage(image);
    const bool big = type == kTypeFolderBig;
    // Flat icons get a wider frame of the same height around the same centre: for a big row 2 +
    // 70/2 = 37 equals 12 + 50/2, for a small one 6 + 42/2 = 27 equals 12 + 30/2. The other branch
    // restores the square frame, since a reused row may still have the wide one.
    if (image && VHFolderListCell::isFlatIconHeight(image->size().height))
        iconImageView_->setFrame(big ? cg::Rect{2, 0, 70, 50} : cg::Rect{6, 0, 42, 30});
    else
        iconImageView_->setFrame(big ? cg::Rect{12, 0, 50, 50} : cg::Rect{12, 0, 30, 30});
}

void VHFolderListColumnViewCell::setInfoName(const std::string& text) {
    if (labName_) labName_->setText(text);
}
