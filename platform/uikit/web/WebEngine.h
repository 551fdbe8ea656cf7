#pragma once
// The browser engine of the process (WebKitGTK), shared by every web view: GTK started on
// the main thread, the GLib loop turned by GLibPump, one web context whose website data
// (cookies, caches, storage) is ephemeral (kept in memory, gone with the process, never the
// HTTP client's), the engine settings every page gets, and the compiled content rule lists
// that confine file reads (see WebReadAccess.h).
//
// Web content runs in the engine's own processes, sandboxed (bubblewrap) where the host
// allows; hosts without user namespaces run without it by setting the engine's own
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS. Pages are drawn by the engine in software into
// an offscreen GTK window (compositing off), from which the web view copies them.
//
// Internal to the web view library (its header includes the engine's). Main thread only.
// The engine lives until the process ends.

#include "platform/uikit/web/WebKitFunctions.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui {

class WebReadAccess;

class WebEngine {
public:
    // The engine, started on first use; nullptr when it cannot start (its libraries missing, no
    // display), with the reason in startFailure().
    static WebEngine* shared();
    static const std::string& startFailure();

    WebKitWebContext* context() const { return context_; }
    // Applies the safe settings to a new web view's settings.
    void configure(WebKitSettings* settings) const;

    // The compiled rule list of `access`, handed to `done` on the main run loop (nullptr
    // when compiling failed). Compiled once per distinct list.
    void contentFilter(const WebReadAccess& access, std::function<void(WebKitUserContentFilter*)> done);

    // Removes every cookie, cache and stored item of the web pages; `done` follows on the
    // main run loop.
    void removeAllWebsiteData(std::function<void()> done);

private:
    WebEngine() = default;
    bool start();

    WebKitWebContext* context_ = nullptr;
    WebKitUserContentFilterStore* filterStore_ = nullptr;
    std::string filterFolder_;
    std::map<std::string, WebKitUserContentFilter*> filters_;  // rule list JSON -> compiled list
    std::map<std::string, std::vector<std::function<void(WebKitUserContentFilter*)>>> compiling_;
    unsigned nextFilterNumber_ = 1;
};

}  // namespace ui
