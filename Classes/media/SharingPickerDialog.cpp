/*
 * Builds an alert whose content is a caption above a picker supplied by the caller, and the label
 * rows such a picker shows. The caller's picker is moved into the dialog, not copied, so its data
 * source must be ready before make is called.
 */
#include "Classes/media/SharingPickerDialog.h"

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/PickerView.h"

std::shared_ptr<TessaraAlertView> SharingPickerDialog::make(int tag, const std::string& title,
                                                            const std::shared_ptr<ui::PickerView>& picker,
                                                            int selectedRow,
                                                            const std::weak_ptr<TessaraAlertViewDelegate>& delegate) {
    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setTag(tag);
    // The height is the picker's top plus its height, 25 + 216 = 241, and the caption fills 5 to
    // 25 above it.
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, 260, 241});
    content->setBackgroundColor(ui::Color::white());
    auto label = std::make_shared<ui::Label>(cg::Rect{0, 5, 260, 20});
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title);
    content->addSubview(label);
    // The same picker may still sit in an earlier dialog's content, so it is detached before being
    // placed here.
    picker->removeFromSuperview();
    picker->setFrame({0, 25, 260, 216});
    picker->setClipsToBounds(true);
    // Reloaded before the selection, so the row is chosen among the current rows and not those of
    // an earlier use.
    picker->reloadAllComponents();
    picker->selectRow(selectedRow, 0, false);
    content->addSubview(picker);
    dialog->setContainerView(content);
    dialog->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
    dialog->setDelegate(delegate);
    return dialog;
}

std::shared_ptr<ui::View> SharingPickerDialog::rowView(const std::string& title, std::shared_ptr<ui::View> reusingView) {
    // A null view and a view of another type both give null here, and a new label is made.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
    if (!label) {
        label = std::make_shared<ui::Label>(cg::Rect{0, 0, 260, 25});
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setBackgroundColor(ui::Color::clear());
    }
    // Font and text are set outside the branch because a reused label still carries those of its
    // former row.
    label->setFont(ui::Font::systemFont(isNonJapanRegion() ? 20 : 17));
    // U+3000 is the full-width ideographic space; it indents the left-aligned text by about one
    // character.
    label->setText("\u3000" + title);
    return label;
}
