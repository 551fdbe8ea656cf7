#pragma once
// SharingPickerDialog: the choice dialog of the net-print and web-link forms: a dialog with a
// white content view (260 x 241) holding a centred title (20 high, at y 5) above a one-wheel
// picker (260 x 216, at y 25), with the buttons "alert_ok" and "alert_cancel". The picker is
// the form's own (its data source and delegate stay the form); its rows are drawn by rowView.
//
// Main thread only.

#include <memory>
#include <string>

#include "Classes/frame/TessaraAlertView.h"

namespace ui {
class PickerView;
}

struct SharingPickerDialog {
    static std::shared_ptr<TessaraAlertView> make(int tag, const std::string& title,
                                                  const std::shared_ptr<ui::PickerView>& picker, int selectedRow,
                                                  const std::weak_ptr<TessaraAlertViewDelegate>& delegate);
    // A row: a left-aligned label (260 x 25) on a clear background, an ideographic space before
    // the title, the system font of 20 points outside Japan and 17 in Japan.
    static std::shared_ptr<ui::View> rowView(const std::string& title, std::shared_ptr<ui::View> reusingView);
};
