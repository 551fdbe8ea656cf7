/*
 * Forwards touches to a weakly held delegate. Each handler locks the reference for the length of
 * the call, so the delegate cannot be destroyed halfway through it; once the delegate has gone,
 * touches are simply dropped.
 */
#include "Classes/viewers/UITouchScrollView.h"

void UITouchScrollView::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    if (auto delegate = touchDelegate()) delegate->viewTouchesBegan(*this, touches, event);
}

void UITouchScrollView::touchesMoved(const ui::TouchSet& touches, ui::Event* event) {
    if (auto delegate = touchDelegate()) delegate->viewTouchesMoved(*this, touches, event);
}

void UITouchScrollView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    if (auto delegate = touchDelegate()) delegate->viewTouchesEnded(*this, touches, event);
}

void UITouchScrollView::touchesCancelled(const ui::TouchSet& touches, ui::Event* event) {
    if (auto delegate = touchDelegate()) delegate->viewTouchesCancelled(*this, touches, event);
}
