#pragma once
// What a web view tells the object that follows its navigations, and the question it asks
// before each one: may this navigation go ahead?
//
// A navigation is one load of a page into the main frame: it starts (provisional), is
// committed when the first data of the new page arrives, and then finishes or fails. A failure
// before the commit is reported by didFailProvisionalNavigation, one after it by
// didFailNavigation; a navigation that failed never finishes. Each navigation carries the
// number its load call answered (or a new one for navigations the page starts itself).
//
// decidePolicyForNavigationAction is asked for every navigation of the main frame or of a
// sub-frame and for pages that want a new window (which this web view never opens: a link
// that targets a new window is loaded in the main frame when allowed). The handler must be
// called exactly once, now or later; a handler that is dropped without being called cancels.
// Navigations to local files outside the read access of the web view are cancelled without
// asking.
//
// Calls come on the main thread, from the main run loop (never from inside the engine), so a
// delegate may run the run loop, load other pages or release the web view. The delegate is
// held weakly.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Error.h"

namespace ui {

class WebView;

// Numbers the navigations of one web view (0 is never used).
using WebNavigationId = std::uint64_t;

enum class WebNavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

enum class WebNavigationActionPolicy { Cancel, Allow };

struct WebNavigationAction {
    std::string url;  // where the navigation goes
    WebNavigationType navigationType = WebNavigationType::Other;
    std::string targetFrameName;    // the name of the frame it loads in ("" when unnamed)
    bool opensNewWindow = false;    // the page asked for a new window (target "_blank", window.open)
    bool isUserGesture = false;     // started by a tap or a key
    std::string httpMethod = "GET";
};

class WebNavigationDelegate {
public:
    virtual ~WebNavigationDelegate() = default;

    virtual void decidePolicyForNavigationAction(WebView& webView, const WebNavigationAction& action,
                                                 std::function<void(WebNavigationActionPolicy)> decisionHandler) {
        (void)webView;
        (void)action;
        decisionHandler(WebNavigationActionPolicy::Allow);
    }
    virtual void didStartProvisionalNavigation(WebView& webView, WebNavigationId navigation) {
        (void)webView;
        (void)navigation;
    }
    virtual void didCommitNavigation(WebView& webView, WebNavigationId navigation) {
        (void)webView;
        (void)navigation;
    }
    virtual void didFinishNavigation(WebView& webView, WebNavigationId navigation) {
        (void)webView;
        (void)navigation;
    }
    virtual void didFailProvisionalNavigation(WebView& webView, WebNavigationId navigation, const ns::Error& error) {
        (void)webView;
        (void)navigation;
        (void)error;
    }
    virtual void didFailNavigation(WebView& webView, WebNavigationId navigation, const ns::Error& error) {
        (void)webView;
        (void)navigation;
        (void)error;
    }
    // The engine's process that ran the page ended (a crash, or too much memory); the web view
    // shows nothing until the next load.
    virtual void webContentProcessDidTerminate(WebView& webView) { (void)webView; }
};

}  // namespace ui
