#pragma once
// The script panels of a web view's pages: alert(), confirm() and prompt(). While a panel is
// open the page's script waits; it goes on when the handler is called. Each handler must be
// called exactly once, now or later; one dropped without being called answers as the default
// does. Without a delegate (or with these defaults) an alert is completed at once and shows
// nothing, a confirm answers false and a prompt answers no text.
//
// The engine does not say which frame opened a panel; `pageURL` is the main frame's address.
//
// Calls come on the main thread from the main run loop (see WebNavigationDelegate.h). Held
// weakly by the web view.

#include <functional>
#include <optional>
#include <string>

namespace ui {

class WebView;

class WebUIDelegate {
public:
    virtual ~WebUIDelegate() = default;

    virtual void runJavaScriptAlertPanel(WebView& webView, const std::string& message, const std::string& pageURL,
                                         std::function<void()> completionHandler) {
        (void)webView;
        (void)message;
        (void)pageURL;
        completionHandler();
    }
    virtual void runJavaScriptConfirmPanel(WebView& webView, const std::string& message, const std::string& pageURL,
                                           std::function<void(bool)> completionHandler) {
        (void)webView;
        (void)message;
        (void)pageURL;
        completionHandler(false);
    }
    virtual void runJavaScriptTextInputPanel(WebView& webView, const std::string& prompt,
                                             const std::string& defaultText, const std::string& pageURL,
                                             std::function<void(std::optional<std::string>)> completionHandler) {
        (void)webView;
        (void)prompt;
        (void)defaultText;
        (void)pageURL;
        completionHandler(std::nullopt);
    }
};

}  // namespace ui
