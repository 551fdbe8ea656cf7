/*
 * Starts one web engine for the process, compiles content rules for it and wipes its website data.
 * shared() runs start() at most once, and the outcome, good or bad, stands from then on.
 * contentFilter() and removeAllWebsiteData() begin asynchronous GLib operations with a C callback,
 * wake the pump so that it notices the new work, and deliver their result in a block queued on the
 * main run loop. The pump dispatches on the main thread as well, so the maps and globals have no
 * lock.
 */
#include "platform/uikit/web/WebEngine.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/web/GLibPump.h"
#include "platform/uikit/web/WebReadAccess.h"

namespace ui {

namespace {

WebEngine* gEngine = nullptr;
bool gStartTried = false;
std::string gStartFailure;
// Global because an atexit handler takes no argument. It is constructed before the handler is
// registered, so it is destroyed after the handler has run.
std::string gFilterFolderToRemove;

void removeFilterFolder() {
    if (gFilterFolderToRemove.empty()) return;
    // The error_code form reports a failed removal instead of throwing, which during exit would
    // end in std::terminate.
    std::error_code ignored;
    std::filesystem::remove_all(gFilterFolderToRemove, ignored);
}

// Travels through the C callback's single pointer: contentFilter() allocates it and the callback
// deletes it. The JSON is copied because it is the key into both maps.
struct FilterJob {
    WebEngine* engine;
    std::string json;
};

}  // namespace

WebEngine* WebEngine::shared() {
    if (!ns::RunLoop::isMainThread()) throw std::logic_error("WebEngine: not on the main thread");
    // The engine's libraries are opened here, at the first web page, not at the program's start.
    if (!webKitLibrary().available(&gStartFailure)) return nullptr;
    // A failed start is remembered too: gEngine is then still null, and later calls return it
    // without another try.
    if (gStartTried) return gEngine;
    gStartTried = true;
    auto engine = std::unique_ptr<WebEngine>(new WebEngine);
    // A started engine is released for good, since pending jobs hold its bare pointer; a failed
    // one is deleted on return.
    if (engine->start()) gEngine = engine.release();
    return gEngine;
}

const std::string& WebEngine::startFailure() {
    return gStartFailure;
}

bool WebEngine::start() {
    // The offscreen window is invisible to assistive technology: GTK need not load its
    // accessibility bridge (which also keeps its bus connection until exit).
    setenv("NO_AT_BRIDGE", "1", 0);
    // Reports a missing display by returning false, where gtk_init() would end the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        gStartFailure = "the web engine needs a display and none could be opened";
        return false;
    }
    GLibPump::start();

    gchar* folder = g_dir_make_tmp("webfilters-XXXXXX", nullptr);
    if (!folder) {
        gStartFailure = "no folder for the web engine's content rules";
        return false;
    }
    filterFolder_ = folder;
    g_free(folder);
    gFilterFolderToRemove = filterFolder_;
    std::atexit(removeFilterFolder);
    filterStore_ = webkit_user_content_filter_store_new(filterFolder_.c_str());

    // Ephemeral: website data lives in memory only and is separate from the HTTP client's.
    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(context_, FALSE);
    return true;
}

void WebEngine::configure(WebKitSettings* settings) const {
    // Pages are copied out of an offscreen window: the engine draws in software.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A file page is its own origin: no reading other files, no reading other sites.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    // Plug-ins and Java are gone from this engine version altogether.
}

void WebEngine::contentFilter(const WebReadAccess& access, std::function<void(WebKitUserContentFilter*)> done) {
    std::string json = access.contentRuleListJSON();
    if (auto it = filters_.find(json); it != filters_.end()) {
        WebKitUserContentFilter* filter = it->second;
        // Queued even when the filter is ready, so that `done` does not run before contentFilter()
        // returns.
        ns::RunLoop::main().perform([done = std::move(done), filter] { done(filter); });
        return;
    }
    // The first request for a list creates the entry and sees size 1, so it compiles; a second one
    // sees size 2 and just waits for that result.
    auto& waiting = compiling_[json];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;  // already compiling

    // The counter gives each compilation its own name in the store: readaccess1, then readaccess2.
    std::string identifier = "readaccess" + std::to_string(nextFilterNumber_++);
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    auto* job = new FilterJob{this, json};
    webkit_user_content_filter_store_save(
        filterStore_, identifier.c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            if (error) {
                g_warning("web view: content rules not compiled: %s", error->message);
                g_error_free(error);
            }
            WebEngine* engine = job->engine;
            if (filter) engine->filters_[job->json] = filter;  // kept for the process
            // Taken out before the entry is erased. After a failure neither map knows the list, so
            // the next request compiles it afresh.
            auto callbacks = std::move(engine->compiling_[job->json]);
            engine->compiling_.erase(job->json);
            ns::RunLoop::main().perform([callbacks = std::move(callbacks), filter] {
                for (const auto& callback : callbacks) callback(filter);
            });
        },
        job);
    // The save holds its own reference to the bytes.
    g_bytes_unref(bytes);
    GLibPump::wake();
}

void WebEngine::removeAllWebsiteData(std::function<void()> done) {
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_);
    // On the heap because it must outlive this call; the C callback takes ownership and deletes
    // it.
    auto* callback = new std::function<void()>(std::move(done));
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            // A failure is logged and `done` still runs, without being told of it.
            if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
                g_warning("web view: website data not cleared: %s", error ? error->message : "");
                if (error) g_error_free(error);
            }
            if (*callback) ns::RunLoop::main().perform(std::move(*callback));
        },
        callback);
    GLibPump::wake();
}

}  // namespace ui
