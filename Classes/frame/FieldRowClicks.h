#pragma once
// Rows of a form that each hold one field beside its caption: a click anywhere on a row (the
// caption, the room around the field) takes that row's field, as a click on the field itself does,
// so that the keys that follow go where the person aimed. Main thread.
#include <memory>
#include <vector>

#include "platform/uikit/View.h"

namespace FieldRowClicks {

// `panel` holds the rows from its top, each `rowHeight` high; `fieldsTopDown[i]` is the field of
// row i (none: a row without one). A field that cannot take the caret (disabled, hidden) is left.
void install(const std::shared_ptr<ui::View>& panel, double rowHeight,
             std::vector<std::weak_ptr<ui::View>> fieldsTopDown);

}  // namespace FieldRowClicks
