/*
 * Builds and fills the table row for one schedule event. The constructor lays out the fixed
 * subviews, and the factory dequeues or constructs a row, then overwrites its texts, mark, colour
 * and tag on every call, because a reused row still holds the previous event's values. The option
 * button's handler is the exception: it is attached once and tells rows apart by the button's tag.
 */
#include "Classes/calendar/VHCalendarEventListCell.h"

#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<ui::Label> makeLine(const cg::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::systemFont(15));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(VHCommonUI::dynamicBlackColor());
    return label;
}

}  // namespace

VHCalendarEventListCell::VHCalendarEventListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Starts as an empty placeholder; the factory gives it its colour.
    setBackgroundView(std::make_shared<ui::View>(cg::Rect{0, 0, 0, 0}));
    const double width = CommonAppConfig::getScreenWidth();
    // The three lines are 18 points high and stack without gaps at y 3, 21 and 39. On a 320 point
    // screen they are 272 wide and end at x 282, just before the access mark at 286.
    labTimeSize = makeLine({10, 3, width - 48, 18});
    labAuthor = makeLine({10, 21, width - 48, 18});
    labName = makeLine({10, 39, width - 48, 18});
    accessImageView = std::make_shared<ui::ImageView>(cg::Rect{width - 34, 10, 20, 20});
    optionBtn = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    optionBtn->setFrame(commonAppDelegate::isIPad() ? cg::Rect{kTabletOptionX, 20, 32, 40}
                                                    : cg::Rect{width - 40, 20, 32, 40});
    optionBtn->setImage(ui::Image::named(kOptionImage), ui::ControlStates::Normal);
    // Later subviews lie on top. The option button is added last, so it stays above the mark and
    // the text lines where their frames overlap.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{labTimeSize, labAuthor, labName,
                                                                             accessImageView, optionBtn})
        contentView()->addSubview(view);
}

std::shared_ptr<VHCalendarEventListCell> VHCalendarEventListCell::folderListCellFromTableView(
    ui::TableView* tableView, const std::string& textTop, const std::string& textMiddle, const std::string& textBottom,
    std::int64_t accessType, std::int64_t shareRange, std::int64_t editpermission, const void* btnTarget,
    Action action, std::int64_t btnTag) {
    if (!tableView) return nullptr;
    // The cast gives null both when the table has no row to reuse and when the row is of another
    // type; either way a new one is built.
    auto cell = std::dynamic_pointer_cast<VHCalendarEventListCell>(
        tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<VHCalendarEventListCell>(kReuseIdentifier);
        // The action passed when a row is created serves that row through all later reuse, and the
        // one passed on reuse is ignored. It must therefore not capture anything belonging to a
        // single event; the tag set below identifies the row.
        if (btnTarget && action) {
            // The button stores this closure, so capturing a shared_ptr to it would make the
            // button keep itself alive.
            std::weak_ptr<ui::Button> weakButton = cell->optionBtn;
            cell->optionBtn->addTarget(
                btnTarget,
                [weakButton, action = std::move(action)](ui::Control&, ui::Event*) {
                    if (auto button = weakButton.lock()) action(*button);
                },
                ui::ControlEvent::TouchUpInside, "optionClick:");
        }
    }
    // Chosen again on each call, as the selection may have changed since the row was last filled.
    cell->backgroundView()->setBackgroundColor(cell->isSelected() ? VHCommonUI::getToolBarColor()
                                                                  : VHCommonUI::dynamicWhiteColor());
    cell->setInfoName(textBottom);
    cell->setTimeAndSize(textTop);
    cell->setAuthor(textMiddle);
    cell->setAccessImage(StorageServiceLogic::getAccessImageAccess(accessType, shareRange, editpermission));
    cell->optionBtn->setTag(static_cast<int>(btnTag));
    return cell;
}

void VHCalendarEventListCell::setInfoName(const std::string& text) {
    labName->setText(text);
}

void VHCalendarEventListCell::setTimeAndSize(const std::string& text) {
    labTimeSize->setText(text);
}

void VHCalendarEventListCell::setAuthor(const std::string& text) {
    labAuthor->setText(text);
}

void VHCalendarEventListCell::setAccessImage(const std::optional<std::string>& name) {
    accessImageView->setImage(name && !name->empty() ? ui::Image::named(*name) : nullptr);
}
