#pragma once
// PickerDialogIOS7: a dialog (TessaraAlertView) with a title line and a one-column picker wheel;
// each row shows its entry after one ideographic space (U+3000). The owner sets the texts, the
// entries and the buttons, shows it, and reads the chosen row from pickerView in its button
// callback; the dialog keeps the base view's default button. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/TessaraAlertView.h"
#include "platform/uikit/scrolling/PickerView.h"

namespace ui {
class Label;
}

class PickerDialogIOS7 : public TessaraAlertView, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    PickerDialogIOS7();

    void setTitle(const std::string& title);
    void setDataArray(std::vector<std::string> entries);
    const std::vector<std::string>& dataArray() const { return dataArray_; }
    // Selects the row without animation when it differs from the stored one.
    void setSelectedRow(int row);
    int selectedRow() const { return selectedRow_; }
    const std::shared_ptr<ui::PickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<ui::Label>& innerLabel() const { return innerLabel_; }

    int numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    int numberOfRowsInComponent(ui::PickerView& pickerView, int component) override;
    std::shared_ptr<ui::View> viewForRow(ui::PickerView& pickerView, int row, int component,
                                         std::shared_ptr<ui::View> reusingView) override;

private:
    std::shared_ptr<ui::PickerView> pickerView_;
    std::shared_ptr<ui::Label> innerLabel_;
    std::vector<std::string> dataArray_;
    int selectedRow_ = 0;
};
