#pragma once
// A view that shows web pages: local HTML files, HTML texts and http(s) pages, with their
// forms and scripts, drawn into the view tree like any other view.
//
// Loading: loadFileURL() shows a local file and lets the page read local files only inside
// `readAccessURL` (that file alone, or that folder and below); loadHTMLString() shows a text
// whose relative addresses resolve against `baseURL` and may read local files only inside
// the folder of a file base URL; loadRequest() shows an http(s), data or about address, or
// a local file with read access to the folder it lies in (a help page with its pictures).
// Reading outside the read access fails
// for every kind of load (pages, frames, scripts, pictures, fetches); web pages never read
// local files. Each load answers the number of its navigation; its progress, and that of the
// navigations the page starts itself, goes to the navigation delegate.
//
// Scripts: evaluateJavaScript() runs a script in the page and hands its result (strings,
// numbers, booleans, null, arrays and objects, nested; undefined gives no value) or its error
// to the completion. alert(), confirm() and prompt() go to the UI delegate.
//
// Drawing and input: the engine renders the page offscreen at the view's size; drawRect
// copies the latest frame, and the view asks to be redrawn whenever the page changes. A touch
// that lifts where it came down is a click at that point; a touch that moves more than 10
// points scrolls the page. The view becomes first responder when touched; typed text goes
// to the page as key presses (pasteText inserts it as one edit).
//
// Website data (cookies, caches, storage) of all web views is kept in memory, apart from the
// HTTP client's session; removeAllWebsiteData() clears it and never touches that session.
//
// Without a display the engine cannot start (isEngineAvailable() is false): loads fail with
// WebViewError::EngineUnavailable and nothing is drawn.
//
// Main thread only. Delegates are held weakly and called from the main run loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/KeyInput.h"
#include "platform/uikit/web/WebNavigationDelegate.h"
#include "platform/uikit/web/WebUIDelegate.h"

namespace ui {

// Errors of the web view itself (the engine's errors keep the engine's domain and code).
inline constexpr const char* kWebViewErrorDomain = "WebViewErrorDomain";
enum class WebViewError : std::int64_t {
    EngineUnavailable = 1,  // no display: the engine did not start
    FileAccessDenied = 2,   // the file lies outside the read access, or the URL names no local file
    UnsupportedURL = 3,     // a scheme the web view does not load
    ScriptFailed = 4,       // the script threw, or its result could not be read
};

class WebView : public View, public KeyInput {
public:
    using ScriptCompletion = std::function<void(std::optional<ns::Value> result, std::optional<ns::Error> error)>;

    WebView();
    explicit WebView(const cg::Rect& frame);
    ~WebView() override;

    static bool isEngineAvailable();

    // ---------------------------------------------------------------- loading
    WebNavigationId loadFileURL(const std::string& fileURL, const std::string& readAccessURL);
    WebNavigationId loadHTMLString(const std::string& html, const std::string& baseURL);
    WebNavigationId loadRequest(const std::string& url);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    void goBack();

    bool isLoading() const;
    // The address of the page shown (or being loaded), "" when none.
    std::string URL() const;
    std::string title() const;
    // 0 to 1.
    double estimatedProgress() const;

    // ---------------------------------------------------------------- delegates
    std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(std::weak_ptr<WebNavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }
    std::shared_ptr<WebUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<WebUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    // ---------------------------------------------------------------- scripts
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = {});

    // ---------------------------------------------------------------- scrolling and zoom
    // The page's zoom (1: 100 %); kept across loads.
    double pageZoom() const;
    void setPageZoom(double zoom);
    // Scrolls the page so that the point of the page (in CSS pixels) is at the top left.
    void scrollTo(cg::Point contentOffset);
    // The page's scroll position, read from the page.
    void contentOffset(std::function<void(std::optional<cg::Point>)> completion);

    // ---------------------------------------------------------------- website data
    static void removeAllWebsiteData(std::function<void()> completion = {});

    // ---------------------------------------------------------------- View
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    // Offers "paste:" (the general pasteboard's text, while it holds one) and "selectAll:".
    bool canPerformAction(const std::string& action, Responder* sender) const override;

    // ---------------------------------------------------------------- KeyInput
    bool hasText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void pasteText(const std::string& text) override;
    bool performEditAction(const std::string& action) override;

    // The engine's side (WebViewImpl.h, for the library's own sources).
    struct Impl;

private:
    std::shared_ptr<WebView> sharedWebView() { return std::static_pointer_cast<WebView>(sharedView()); }

    std::unique_ptr<Impl> impl_;
    std::weak_ptr<WebNavigationDelegate> navigationDelegate_;
    std::weak_ptr<WebUIDelegate> uiDelegate_;
};

}  // namespace ui
