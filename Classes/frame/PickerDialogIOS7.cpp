/*
 * Puts a heading and a single-column wheel into the base dialog's container and feeds the wheel
 * from a list of strings. The constructor builds the views and makes the dialog the wheel's data
 * source and delegate. setDataArray stores the list and has the wheel ask again for its row count
 * and row views.
 */
#include "Classes/frame/PickerDialogIOS7.h"

#include "platform/uikit/controls/Label.h"

PickerDialogIOS7::PickerDialogIOS7() {
    pickerView_ = std::make_shared<ui::PickerView>(cg::Rect{0, 0, 0, 0});
    // The wheel is made with an empty frame so that it reports its own height, which must be read
    // before the frame is set below. The content adds 30 points for the heading: a wheel of 216
    // gives 246.
    const double h = pickerView_->frame().height();
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, 262, h + 30});

    innerLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 10, 262, 30});
    innerLabel_->setBackgroundColor(ui::Color::clear());
    innerLabel_->setTextAlignment(ui::TextAlignment::Center);
    innerLabel_->setFont(ui::Font::boldSystemFont(18));
    content->addSubview(innerLabel_);

    pickerView_->setFrame({0, 30, 262, h});
    pickerView_->setShowsSelectionIndicator(true);
    // Rows spun above the wheel's top must not run over the title line.
    pickerView_->setClipsToBounds(true);
    pickerView_->setDataSource(static_cast<ui::PickerViewDataSource*>(this));
    pickerView_->setDelegate(static_cast<ui::PickerViewDelegate*>(this));
    content->addSubview(pickerView_);
    setContainerView(content);
}

void PickerDialogIOS7::setTitle(const std::string& title) { innerLabel_->setText(title); }

void PickerDialogIOS7::setDataArray(std::vector<std::string> entries) {
    // Stored before the reload, because the wheel reads the new count and texts back through this
    // object.
    dataArray_ = std::move(entries);
    pickerView_->reloadAllComponents();
}

void PickerDialogIOS7::setSelectedRow(int row) {
    // selectedRow_ is the last row set from code, starting at 0; spinning the wheel does not
    // change it.
    if (row == selectedRow_) return;
    selectedRow_ = row;
    pickerView_->selectRow(row, 0, false);
}

int PickerDialogIOS7::numberOfComponentsInPickerView(ui::PickerView& pickerView) {
    (void)pickerView;
    return 1;
}

int PickerDialogIOS7::numberOfRowsInComponent(ui::PickerView& pickerView, int component) {
    (void)pickerView;
    (void)component;
    return static_cast<int>(dataArray_.size());
}

std::shared_ptr<ui::View> PickerDialogIOS7::viewForRow(ui::PickerView& pickerView, int row, int component,
                                                       std::shared_ptr<ui::View> reusingView) {
    (void)pickerView;
    (void)component;
    // The cast gives null both for no view and for a view that is no label; either way a new label
    // is made.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
    if (!label) {
        label = std::make_shared<ui::Label>(cg::Rect{0, 0, 262, 25});
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setBackgroundColor(ui::Color::clear());
        label->setFont(ui::Font::boldSystemFont(20));
    }
    // A row outside the list gets an empty entry instead of reading past the end: with 3 entries,
    // rows 0 to 2 have text and row 3 is blank.
    const std::string entry =
        row >= 0 && static_cast<std::size_t>(row) < dataArray_.size() ? dataArray_[static_cast<std::size_t>(row)] : "";
    label->setText("\u3000" + entry);
    return label;
}
