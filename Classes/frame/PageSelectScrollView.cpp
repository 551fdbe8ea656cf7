#include "Classes/frame/PageSelectScrollView.h"

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// The image, stretched between fixed caps of `left` and `right` points.
ui::ImagePtr stretchable(const std::string& name, double left, double right) {
    auto image = VHCommonUI::createDarkModeImage(name);
    return image ? image->resizable(ui::EdgeInsets{0, left, 0, right}) : nullptr;
}

}  // namespace

PageSelectScrollView::PageSelectScrollView(const cg::Rect& frame) : ui::View(frame) {
    const cg::Rect strip{0, 0, frame.width(), kHeight};
    backView_ = std::make_shared<ui::ImageView>(strip);
    backView_->setImage(stretchable("PageSelectScrollViewBackground", 4, 4));

    scrollView_ = std::make_shared<ui::ScrollView>(strip);
    scrollView_->setBackgroundColor(ui::Color::clear());

    overFlowLeftView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, kMarkWidth, kHeight});
    overFlowLeftView_->setImage(VHCommonUI::createDarkModeImage("PageNumberOverFlowLeft"));
    overFlowLeftView_->setHidden(true);

    overFlowRightView_ = std::make_shared<ui::ImageView>(
        cg::Rect{backView_->frame().width() - kMarkWidth, 0, kMarkWidth, kHeight});
    overFlowRightView_->setImage(VHCommonUI::createDarkModeImage("PageNumberOverFlowRight"));
    overFlowRightView_->setHidden(true);
}

std::shared_ptr<PageSelectScrollView> PageSelectScrollView::create(const cg::Rect& frame) {
    auto strip = std::make_shared<PageSelectScrollView>(frame);
    strip->addSubview(strip->backView_);
    strip->addSubview(strip->scrollView_);
    strip->addSubview(strip->overFlowLeftView_);
    strip->addSubview(strip->overFlowRightView_);
    return strip;
}

std::vector<std::shared_ptr<ui::Button>> PageSelectScrollView::pageButtons() const {
    std::vector<std::shared_ptr<ui::Button>> buttons;
    for (const auto& view : scrollView_->subviews()) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) buttons.push_back(button);
    }
    return buttons;
}

void PageSelectScrollView::refreshView() {
    const cg::Rect strip{0, 0, frame().width(), kHeight};
    backView_->setFrame(strip);
    scrollView_->setFrame(strip);
    overFlowRightView_->setFrame({backView_->frame().width() - kMarkWidth, 0, kMarkWidth, kHeight});

    for (const auto& view : std::vector(scrollView_->subviews())) view->removeFromSuperview();
    if (tabItems_.empty()) {
        scrollView_->setContentSize({128, kHeight});
        return;
    }
    for (std::size_t i = 0; i < tabItems_.size(); ++i) {
        auto button = VHButton::createNewVHButtonPageSelect();
        button->setTitle(tabItems_[i], ui::ControlStates::Normal);
        button->setFrame({kMargin + static_cast<double>(i) * btnWidth_, 0, btnWidth_, kHeight});
        button->setTag(static_cast<int>(i));
        button->addTarget(
            this, [this](ui::Control& sender, ui::Event*) { btnClick(static_cast<ui::Button&>(sender)); },
            ui::ControlEvent::TouchUpInside, "btnClick:");
        button->setEnabled(static_cast<std::int64_t>(i) != selectedTabIndex_);
        scrollView_->addSubview(button);
    }
    scrollView_->setContentSize({btnWidth_ * static_cast<double>(tabItems_.size()) + 2 * kMargin, kHeight});
    reSetOverFlowView();
}

void PageSelectScrollView::reSetOverFlowView() {
    const double offset = scrollView_->contentOffset().x;
    overFlowLeftView_->setHidden(!(offset > 0));
    const double hiddenWidth = scrollView_->contentSize().width - frame().width();
    overFlowRightView_->setHidden(offset >= hiddenWidth || hiddenWidth <= 0);
}

void PageSelectScrollView::btnClick(ui::Button& sender) {
    if (tabItems_.empty()) {
        scrollView_->setContentSize({128, kHeight});
        return;
    }
    selectedTabIndex_ = sender.tag();
    for (const auto& button : pageButtons()) button->setEnabled(button->tag() != selectedTabIndex_);
    reSetOverFlowView();
    if (auto delegate = delegatePageSelectScrollView()) delegate->pageSelectScrollViewClicked();
}

void PageSelectScrollView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (commonAppDelegate::isIPad()) setHidden(frame.height() <= 0);
}
