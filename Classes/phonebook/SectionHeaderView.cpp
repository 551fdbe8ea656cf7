/*
 * Lays out the header's subviews and passes taps on the image button to the delegate. create()
 * makes the shared object first and then runs initLayout(), whose tap handler needs that shared
 * ownership. The handler ends in clickimgBtn(), which hands over expandButton_ instead of the
 * button that was tapped.
 */
#include "Classes/phonebook/SectionHeaderView.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"

std::shared_ptr<SectionHeaderView> SectionHeaderView::create(const cg::Rect& frame) {
    auto header = std::make_shared<SectionHeaderView>(frame);
    header->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    header->initLayout();
    return header;
}

SectionHeaderView::SectionHeaderView(const cg::Rect& frame) : ui::View(frame) {}

void SectionHeaderView::initLayout() {
    auto config = commonAppDelegate::config();
    const bool hasGroup = config && config->hasGroup();
    imgBtn_ = ui::Button::make(ui::ButtonType::Custom);
    imgBtn_->setImage(ui::Image::named("phone_group_shrink"), ui::ControlStates::Normal);
    imgBtn_->setFrame({10, 10, 24, 24});
    // shared_from_this() needs an owning shared_ptr, so this cannot run from the constructor. The
    // handler captures weakly because the header owns the button that keeps it; a strong capture
    // would be a cycle.
    std::weak_ptr<SectionHeaderView> weak = std::static_pointer_cast<SectionHeaderView>(shared_from_this());
    imgBtn_->addTarget(
        this,
        [weak](ui::Control& sender, ui::Event*) {
            if (auto self = weak.lock()) self->clickimgBtn(static_cast<ui::Button&>(sender));
        },
        ui::ControlEvent::TouchUpInside);
    if (hasGroup) addSubview(imgBtn_);

    expandButton_ = ui::Button::make(ui::ButtonType::System);
    // Both frames end at x 320: 39 + 281 beside the image button, 10 + 310 without it.
    expandButton_->setFrame(hasGroup ? cg::Rect{39, 2, 281, 44} : cg::Rect{10, 2, 310, 44});
    expandButton_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    expandButton_->setTitle(std::string("section"), ui::ControlStates::Normal);
    expandButton_->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    addSubview(expandButton_);

    auto line = std::make_shared<ui::View>(cg::Rect{0, 43.5, 320, 0.5});
    line->setBackgroundColor(ui::Color::black().withAlphaComponent(0.5));
    addSubview(line);
}

void SectionHeaderView::clickimgBtn(ui::Button& sender) {
    (void)sender;
    if (auto delegate = delegate_.lock(); delegate && expandButton_) delegate->clickExpandButton(*expandButton_);
}
