/*
 * Builds the contact editor's text field together with its grey prompt label.
 */
#include "Classes/phonebook/CustomPhoneBookTextView.h"

CustomPhoneBookTextView::CustomPhoneBookTextView(const cg::Rect& frame) : ui::TextView(frame) {
    heightArray_.reserve(3);
}

// Only this function makes the prompt: a view built directly with the public constructor has a
// null infoLabel(). A 200-point-wide frame gives a 182-point label.
std::shared_ptr<CustomPhoneBookTextView> CustomPhoneBookTextView::create(const cg::Rect& frame) {
    auto view = std::make_shared<CustomPhoneBookTextView>(frame);
    auto label = std::make_shared<ui::Label>(cg::Rect(5, 9, frame.width() - 18, 21));
    const double grey = kPromptGrey;
    label->setTextColor(ui::Color::rgba(grey, grey, grey, 1));
    label->setFont(ui::Font::systemFont(17));
    label->setBackgroundColor(ui::Color::clear());
    view->addSubview(label);
    view->infoLabel_ = std::move(label);
    return view;
}
