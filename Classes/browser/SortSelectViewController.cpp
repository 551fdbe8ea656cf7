/*
 * Puts the sort list into the popover's view and closes the popover when the list reports a
 * finished choice.
 */
#include "Classes/browser/SortSelectViewController.h"

#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/WeakSelf.h"

SortSelectViewController::SortSelectViewController() : sortSelectView_(std::make_shared<SortSelectView>()) {}

void SortSelectViewController::loadView() {
    VHViewController::loadView();
    if (!sortSelectView_) sortSelectView_ = std::make_shared<SortSelectView>();
    view()->addSubview(sortSelectView_);
    // Only a table without a superview is attached, so one already placed stays where it is.
    if (!sortSelectView_->tableView()->superview()) sortSelectView_->addSubview(sortSelectView_->tableView());
    sortSelectView_->setDelegateSortSelectView2(ns::weakSelf<SortSelectViewDelegate2>(this));
}

void SortSelectViewController::cancelSort2() {
    // Held weakly, so a queued dismissal does nothing once the controller is gone.
    std::weak_ptr<SortSelectViewController> weak = ns::weakSelf(this);
    VHCommon::runInMainThread([weak] {
        if (auto self = weak.lock()) self->dismissViewController(true);
    });
}
