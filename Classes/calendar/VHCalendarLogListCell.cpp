/*
 * Builds and fills the table row for one log entry. The constructor lays out an icon and three
 * lines, and the factory reuses or constructs a row and then sets every text, the icon and the
 * background, so nothing of an earlier entry remains. The icon's frame is recalculated with each
 * image, as one row may show icons of different shapes over time.
 */
#include "Classes/calendar/VHCalendarLogListCell.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<ui::Label> makeLine(const cg::Rect& frame, const ui::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(VHCommonUI::dynamicBlackColor());
    // Cutting in the middle keeps both the start and the end of a long text readable.
    label->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    return label;
}

}  // namespace

VHCalendarLogListCell::VHCalendarLogListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundView(std::make_shared<ui::View>(cg::Rect{0, 0, 0, 0}));
    const double width = CommonAppConfig::getScreenWidth();
    auto config = commonAppDelegate::config();
    // Without a config the name takes the large size, 20. The size is read only here, so existing
    // rows keep theirs when the setting changes.
    const double nameSize = config && config->isSmallSizeFolderFileName() ? 15 : 20;
    iconImageView = std::make_shared<ui::ImageView>(cg::Rect{6, 24, 48, 34});
    // The name's frame runs to y 40, 7 points into the time line that starts at 33; the clear
    // label backgrounds keep one from covering the other.
    labName = makeLine({60, 0, width - 66, 40}, ui::Font::boldSystemFont(nameSize));
    labTimeSize = makeLine({60, 33, width - 66, 20}, ui::Font::systemFont(15));
    lab3 = makeLine({60, 54, width - 66, 20}, ui::Font::systemFont(15));
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{iconImageView, labName, labTimeSize, lab3})
        contentView()->addSubview(view);
}

std::shared_ptr<VHCalendarLogListCell> VHCalendarLogListCell::folderListCellFromTableView(
    ui::TableView* tableView, const std::string& text, const std::string& subText, const ui::ImagePtr& image,
    const std::string& subText3) {
    if (!tableView) return nullptr;
    auto cell =
        std::dynamic_pointer_cast<VHCalendarLogListCell>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    // Null here means no row to reuse or one of another type.
    if (!cell) cell = std::make_shared<VHCalendarLogListCell>(kReuseIdentifier);
    cell->backgroundView()->setBackgroundColor(cell->isSelected() ? VHCommonUI::getToolBarColor()
                                                                  : VHCommonUI::dynamicWhiteColor());
    cell->setIconImage(image);
    cell->setInfoName(subText);
    cell->setTimeAndSize(text);
    cell->setLab3Text(subText3);
    return cell;
}

cg::Rect VHCalendarLogListCell::iconFrameForHeight(double height) {
    for (double wide : {60.0, 62.0, 31.0, 30.0, 34.0}) {
        // Compares exactly, with no tolerance: 60 gives the 48 x 34 frame at y 24, while 61 falls
        // through to the 48 x 48 one at y 16.
        if (height == wide) return {6, 24, 48, 34};
    }
    return {6, 16, 48, 48};
}

void VHCalendarLogListCell::setInfoName(const std::string& text) {
    labName->setText(text);
}

void VHCalendarLogListCell::setTimeAndSize(const std::string& text) {
    labTimeSize->setText(text);
}

void VHCalendarLogListCell::setLab3Text(const std::string& text) {
    lab3->setText(text);
}

void VHCalendarLogListCell::setIconImage(const ui::ImagePtr& image) {
    iconImageView->setImage(image);
    // Set even without an image, whose height counts as 0 and gives the square frame; otherwise a
    // reused row would keep the shape of its last icon.
    iconImageView->setFrame(iconFrameForHeight(image ? image->size().height : 0));
}
