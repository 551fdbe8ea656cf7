/*
 * Makes and fills the table rows of the phone book. Both factories take the same path: dequeue a
 * row, build its subviews if none of the right class comes back, then overwrite its visible state.
 * Layout is therefore done once per row object, while texts, images and background are set on each
 * factory call. The shared setters of the base class test their view for null, since each build()
 * creates only part of the set.
 */
#include "Classes/phonebook/VHPhoneBookListCell.h"

#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<ui::Label> makeLabel(const cg::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::systemFont(15));
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// An exact match on the four heights: 62 is flat, 61 or 64 is not.
bool isFlatIconHeight(double h) {
    return h == 60 || h == 62 || h == 31 || h == 30;
}

}  // namespace

VHPhoneRowCell::VHPhoneRowCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    // The cell's own selection drawing is off because paintSelection() shows the state through the
    // background view set here.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto background = std::make_shared<ui::View>(cg::Rect{0, 0, 0, 0});
    background->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    setBackgroundView(background);
}

// Reads the selection state at the moment of the call. The factories run it on each fill, so a
// reused row does not keep the colour of its earlier use.
void VHPhoneRowCell::paintSelection() {
    if (auto background = backgroundView())
        background->setBackgroundColor(isSelected() ? VHCommonUI::getToolBarColor() : VHCommonUI::dynamicWhiteColor());
}

void VHPhoneRowCell::setIconImage(const std::shared_ptr<fileInformation>& entry) {
    if (!iconImageView_) return;
    const auto name = StorageServiceLogic::getFileImageByFileInfo(entry);
    // Clearing leaves the frame as it was; the next icon that has a name sets it again.
    if (!name || name->empty()) {
        iconImageView_->setImage(nullptr);
        return;
    }
    auto image = ui::Image::named(*name);
    iconImageView_->setImage(image);
    // The size is chosen from the loaded image: height 62 gives the 48 x 34 frame, height 64 the
    // 48 x 48 one. A name without an image also takes the square frame.
    if (image && isFlatIconHeight(image->size().height))
        iconImageView_->setFrame({6, 14, 48, 34});
    else
        iconImageView_->setFrame({6, 6, 48, 48});
}

void VHPhoneRowCell::setInfoName(const std::string& text) {
    if (labName_) labName_->setText(text);
}

void VHPhoneRowCell::setTimeAndSize(const std::string& text) {
    if (labTimeSize_) labTimeSize_->setText(text);
}

void VHPhoneRowCell::setAuthor(const std::string& text) {
    if (labAuthor_) labAuthor_->setText(text);
}

void VHPhoneRowCell::setAccessImage(const std::optional<std::string>& name) {
    if (!accessImageView_) return;
    accessImageView_->setImage(name && !name->empty() ? ui::Image::named(*name) : nullptr);
}

// ---- contact and group rows

VHPhoneBookListCell::VHPhoneBookListCell(const std::string& reuseIdentifier) : VHPhoneRowCell(reuseIdentifier) {}

// Runs once per row, before any fill: the factory then uses optionBtn_ and accessImageView_
// without a null test. iconImageView_ and labAuthor_ stay null here, so their setters do nothing
// on these rows.
void VHPhoneBookListCell::build(const void* btnTarget, ui::Control::Action action) {
    const bool tablet = commonAppDelegate::isIPad();
    const double width = CommonAppConfig::getScreenWidth();
    // Tablet rows have fixed positions laid out for a width of 320; the others follow the screen
    // width. With a width of 320 the label is 280 wide and the option button starts at x 288, as
    // on the tablet.
    labTimeSize_ = makeLabel(tablet ? cg::Rect{10, 4, 280, 16} : cg::Rect{10, 10, width - 40, 20});
    labName_ = makeLabel(tablet ? cg::Rect{10, 20, 280, 16} : cg::Rect{10, 30, width - 40, 20});
    accessImageView_ =
        std::make_shared<ui::ImageView>(tablet ? cg::Rect{294, 0, 20, 20} : cg::Rect{width - 26, 10, 20, 20});
    optionBtn_ = ui::Button::make(ui::ButtonType::Custom);
    optionBtn_->setImage(ui::Image::named("ic_menu_group"), ui::ControlStates::Normal);
    optionBtn_->setFrame(tablet ? cg::Rect{288, 10, 32, 40} : cg::Rect{width - 32, 20, 32, 40});
    // An empty action is skipped as well as a null target, so the button may be left without a
    // handler.
    if (btnTarget && action) optionBtn_->addTarget(btnTarget, std::move(action), ui::ControlEvent::TouchUpInside);
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{labTimeSize_, labName_, accessImageView_, optionBtn_})
        contentView()->addSubview(view);
}

std::shared_ptr<VHPhoneBookListCell> VHPhoneBookListCell::folderListCellFromTableView(
    ui::TableView* tableView, const std::string& time, const std::string& nameAndPhone,
    const std::optional<std::string>& accessImageName, const void* btnTarget, ui::Control::Action action,
    int btnTag, bool isHiddenRightBtn) {
    if (!tableView) return nullptr;
    // The cast gives null both for an empty pool and for a row of another class; either way a new
    // row is built.
    auto cell = std::dynamic_pointer_cast<VHPhoneBookListCell>(tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<VHPhoneBookListCell>(kReuseIdentifier);
        cell->build(btnTarget, std::move(action));
    }
    // From here on every value is set unconditionally, since a reused row still carries the texts,
    // image, tag and hidden flags of its last use.
    cell->paintSelection();
    cell->setInfoName(nameAndPhone);
    cell->setTimeAndSize(time);
    cell->setAccessImage(accessImageName);
    // The handler stays the one bound at build time, so the tag is what tells it which row the
    // button now stands for.
    cell->optionBtn_->setTag(btnTag);
    cell->optionBtn_->setHidden(isHiddenRightBtn);
    cell->accessImageView_->setHidden(isHiddenRightBtn);
    return cell;
}

// ---- call history rows

VHCallHistoryListCell::VHCallHistoryListCell(const std::string& reuseIdentifier) : VHPhoneRowCell(reuseIdentifier) {}

// Builds no access mark and no author label; setAccessImage() and setAuthor() have no effect on
// these rows.
void VHCallHistoryListCell::build() {
    const bool tablet = commonAppDelegate::isIPad();
    const double width = CommonAppConfig::getScreenWidth();
    iconImageView_ = std::make_shared<ui::ImageView>(tablet ? cg::Rect{6, 5, 48, 34} : cg::Rect{6, 14, 48, 34});
    // The icon ends at x 54 and the text starts at 60. The width less 66 leaves a margin of 6 at
    // the right: 320 gives 254, the tablet's fixed value.
    labTimeSize_ = makeLabel(tablet ? cg::Rect{60, 4, 254, 18} : cg::Rect{60, 10, width - 66, 20});
    labName_ = makeLabel(tablet ? cg::Rect{60, 22, 254, 18} : cg::Rect{60, 30, width - 66, 20});
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{iconImageView_, labTimeSize_, labName_})
        contentView()->addSubview(view);
}

std::shared_ptr<VHCallHistoryListCell> VHCallHistoryListCell::folderListCellFromTableView(
    ui::TableView& tableView, const std::string& time, const std::string& nameAndPhone,
    const std::optional<std::string>& iconName) {
    auto cell =
        std::dynamic_pointer_cast<VHCallHistoryListCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<VHCallHistoryListCell>(kReuseIdentifier);
        cell->build();
    }
    cell->paintSelection();
    // Sets the image directly instead of through setIconImage(), so the icon keeps its frame from
    // build() whatever the image's height. A null image removes the icon of the row's last use.
    cell->iconImageView_->setImage(iconName && !iconName->empty() ? ui::Image::named(*iconName) : nullptr);
    cell->setInfoName(nameAndPhone);
    cell->setTimeAndSize(time);
    return cell;
}
