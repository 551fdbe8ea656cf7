#pragma once
// The engine side of a WebView: the offscreen GTK window holding the engine's view, the
// engine's signals, the read access and the navigation numbering. Shared by WebView.cpp
// (loading, navigation, drawing), WebView+Script.cpp and WebView+Input.cpp. Main thread only.

#include "platform/uikit/web/WebKitFunctions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/web/WebEngine.h"
#include "platform/uikit/web/WebReadAccess.h"
#include "platform/uikit/web/WebView.h"

namespace ui {

struct WebView::Impl {
    explicit Impl(WebView& owner);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    WebView& owner;
    WebEngine* engine = nullptr;              // nullptr: no engine, nothing loads or draws
    GtkWidget* window = nullptr;              // the offscreen toplevel (destroyed with us)
    WebKitWebView* view = nullptr;            // its only child
    WebKitUserContentManager* contentManager = nullptr;  // owned reference

    WebReadAccess readAccess = WebReadAccess::none();
    WebKitUserContentFilter* activeFilter = nullptr;  // owned by the engine
    std::uint64_t loadGeneration = 0;  // a newer load or a stop drops a load still waiting

    WebNavigationId nextNavigation = 1;
    WebNavigationId currentNavigation = 0;
    WebNavigationId expectedNavigation = 0;  // our load's number, taken by the next start
    std::string expectedURL;
    bool currentFailed = false;
    std::string approvedURL;  // an allowed new-window request, now loading in place

    int width = 0;
    int height = 0;

    // The touch being followed (the first finger).
    std::weak_ptr<Touch> touch;
    cg::Point touchStart;
    cg::Point touchLast;
    bool scrolling = false;

    // Runs `work` on the main run loop if the web view still exists then.
    void post(std::function<void(WebView&)> work);
    WebNavigationId newNavigation() { return nextNavigation++; }
    // Reports a navigation that failed before it started.
    void failSoon(WebNavigationId navigation, WebViewError code, const std::string& message, const std::string& url);
    // Waits for the content rules of `access`, then makes it the read access and runs `load`.
    void loadWithAccess(const WebReadAccess& access, WebNavigationId navigation, const std::string& url,
                        std::function<void(WebKitWebView*)> load);
    // Gives the engine's view the web view's size.
    void syncSize();

    // Input (WebView+Input.cpp).
    void sendButton(bool press, cg::Point point);
    void sendMotion(cg::Point point);
    void sendScroll(cg::Point point, double deltaX, double deltaY);
    void sendKey(unsigned keyval);

private:
    void connectSignals();
};

// An ns::Error from an engine error.
ns::Error errorFromGError(const GError* error, const std::string& url);
ns::Error webViewError(WebViewError code, const std::string& message, const std::string& url = {});

}  // namespace ui
