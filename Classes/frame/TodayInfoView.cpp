/*
 * Builds a read-only text screen for the server's notice and presents it as a popover.
 * presentFrom() fixes size, anchor and arrow before presenting, and loadView() later turns that
 * size into the view's frame and fills the text once. The configuration record is the source of
 * the text, while the settings take the viewed mark.
 */
#include "Classes/frame/TodayInfoView.h"

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"

TodayInfoView::TodayInfoView() = default;
TodayInfoView::~TodayInfoView() = default;

void TodayInfoView::loadView() {
    VHViewController::loadView();
    // The size comes from presentFrom(), which sets the preferred content size before it presents;
    // a screen made another way needs its own size set before its view loads.
    const cg::Rect frame{view()->frame().origin, preferredContentSize()};
    view()->setFrame(frame);
    view()->setBackgroundColor(ui::Color::yellow());

    notificationContent_ = std::make_shared<ui::TextView>(view()->bounds().insetBy(kTextInset, kTextInset));
    notificationContent_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth |
                                              ui::ViewAutoresizing::FlexibleHeight);
    notificationContent_->setFont(ui::Font::systemFont(kFontSize));
    notificationContent_->setTextColor(ui::Color::blue());
    notificationContent_->setBackgroundColor(ui::Color::clear());
    notificationContent_->setEditable(false);
    // The aliasing shared_ptr points at the delegate base but shares the controller's ownership
    // count, so no second owner is created.
    notificationContent_->setDelegate(
        std::shared_ptr<ui::TextViewDelegate>(sharedController(), static_cast<ui::TextViewDelegate*>(this)));

    auto record = commonAppDelegate::configDefine();
    // A missing record and a record without a notice both become the empty string, which the next
    // line turns into the "none" text.
    const std::string notice = record ? record->information().value_or("") : std::string();
    notificationContent_->setText(notice.empty() ? ns::localizedString("word_notice_none") : notice);
    notificationContent_->setDataDetectorTypes(ui::DataDetectorTypes::All);
    view()->addSubview(notificationContent_);
}

void TodayInfoView::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
}

void TodayInfoView::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
}

bool TodayInfoView::textViewShouldBeginEditing(ui::TextView& textView) {
    (void)textView;
    return false;
}

std::shared_ptr<TodayInfoView> TodayInfoView::presentFrom(const std::shared_ptr<ui::ViewController>& presenter,
                                                          const std::shared_ptr<ui::View>& sourceView,
                                                          const cg::Rect& sourceRect) {
    // Leaving here, before the settings are touched, keeps the notice unviewed when there is
    // nothing to present it from.
    if (!presenter) return nullptr;
    auto notice = std::make_shared<TodayInfoView>();
    // The popover style comes first because the popover controller asked for below belongs to that
    // style.
    notice->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    notice->setPreferredContentSize({kPopoverWidth, kPopoverHeight});
    if (auto popover = notice->popoverPresentationController()) {
        popover->setSourceView(sourceView);
        popover->setSourceRect(sourceRect);
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Down);
    }
    if (auto settings = commonAppDelegate::settings()) settings->setNotificationViewed(true);
    presenter->presentViewController(notice, true);
    return notice;
}
