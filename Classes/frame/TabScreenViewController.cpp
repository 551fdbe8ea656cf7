/*
 * Implements the placeholder page of a tab: a centred label with a name, and a style hook that
 * notes what it found. The name is kept apart from the label, so a title may be given before or
 * after the view is loaded.
 */
#include "Classes/frame/TabScreenViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/uikit/controls/Label.h"

void TabScreenPlaceholder::loadView() {
    VHViewController::loadView();
    auto root = view();
    nameLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 0, root->bounds().width(), 40});
    // A title set earlier by showTabTitle() wins; otherwise the virtual className() supplies the
    // name of the derived class.
    if (shownName_.empty()) shownName_ = className();
    nameLabel_->setText(shownName_);
    nameLabel_->setFont(ui::Font::systemFont(20));
    nameLabel_->setTextColor(ui::Color::white(0.6));
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setCenter({root->bounds().width() / 2, root->bounds().height() / 2});
    // Stays in the middle as the column grows and shrinks.
    nameLabel_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth |
                                    ui::ViewAutoresizing::FlexibleTopMargin |
                                    ui::ViewAutoresizing::FlexibleBottomMargin);
    root->addSubview(nameLabel_);
}

void TabScreenPlaceholder::showTabTitle(const std::string& title) {
    if (title.empty()) return;
    shownName_ = title;
    // Before loadView() there is no label yet; the stored name is picked up when the label is
    // made.
    if (nameLabel_) nameLabel_->setText(shownName_);
}

void TabScreenPlaceholder::refreshStyle() {
    record("refreshStyle");
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    styleTypesSeen_.push_back(style ? style->styleType() : -1);
    // Runs last, so the action already finds this call in the hook log and in styleTypesSeen_.
    if (refreshStyleAction) refreshStyleAction();
}
