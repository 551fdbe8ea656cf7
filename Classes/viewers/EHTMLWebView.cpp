/*
 * Routes a page's alert text to the delegate, which is locked once so it stays alive through the
 * call; when it is gone, the text is dropped.
 */
#include "Classes/viewers/EHTMLWebView.h"

EHTMLWebView::EHTMLWebView() = default;

EHTMLWebView::EHTMLWebView(const cg::Rect& frame) : ui::WebView(frame) {}

void EHTMLWebView::runJavaScriptAlertPanelWithMessage(ui::WebView& webView, const std::string& text,
                                                      const std::string& frame) {
    (void)webView;
    (void)frame;
    auto delegate = ehtmlDelegate();
    if (!delegate) return;
    if (text == kTakePhoto) return;
    if (text == kSetImages) {
        delegate->openLocalImagesLoad();
        return;
    }
    delegate->writeToLocalXML(text);
}
