/*
 * Puts one tap recognizer on a form's panel, which turns the height of a tap into a row index and
 * makes that row's field first responder.
 */
#include "Classes/frame/FieldRowClicks.h"

#include <cmath>

#include "platform/uikit/controls/TapGestureRecognizer.h"

namespace FieldRowClicks {

void install(const std::shared_ptr<ui::View>& panel, double rowHeight,
             std::vector<std::weak_ptr<ui::View>> fieldsTopDown) {
    // Written as a negation so that a NaN height is refused too.
    if (!panel || !(rowHeight > 0)) return;
    std::weak_ptr<ui::View> weakPanel = panel;
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [weakPanel, rowHeight, fields = std::move(fieldsTopDown)](ui::GestureRecognizer& recognizer) {
            auto shown = weakPanel.lock();
            if (!shown) return;
            // With rows 40 high, y = 100 gives floor(2.5) = 2, the third field. A y of -1 gives -1
            // and is refused, where plain truncation would give row 0.
            const double row = std::floor(recognizer.locationInView(shown.get()).y / rowHeight);
            if (row < 0 || row >= static_cast<double>(fields.size())) return;
            auto field = fields[static_cast<std::size_t>(row)].lock();
            if (!field || field->isHidden() || field->isFirstResponder() || !field->canBecomeFirstResponder()) return;
            field->becomeFirstResponder();
        });
    // The field's own handling of a click on it goes on as before.
    tap->setCancelsTouchesInView(false);
    panel->addGestureRecognizer(tap);
}

}  // namespace FieldRowClicks
