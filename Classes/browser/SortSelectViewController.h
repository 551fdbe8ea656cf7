#pragma once
// SortSelectViewController: the content of the sort menu's popover. It owns the menu's list
// (sortSelectView, made with the controller and added to its view when the view loads) and is
// the list's second delegate: cancelSort2 closes the popover, animated, on the main queue.
//
// Main thread only; held by std::shared_ptr (the presenting browser keeps it only while shown).

#include <memory>

#include "Classes/browser/SortSelectView.h"
#include "Classes/frame/VHViewController.h"

class SortSelectViewController : public VHViewController,
                                 public SortSelectViewDelegate2 {
public:
    SortSelectViewController();

    std::string className() const override { return "SortSelectViewController"; }
    void loadView() override;

    const std::shared_ptr<SortSelectView>& sortSelectView() const { return sortSelectView_; }
    void cancelSort2() override;

private:
    std::shared_ptr<SortSelectView> sortSelectView_;
};
