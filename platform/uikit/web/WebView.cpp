/*
 * Runs a WebKitGTK view inside an offscreen GTK window and presents it as an ordinary view: damage
 * in that window asks for a redraw, and drawRect paints the widget into the view's own context.
 * The load methods check the address, number the navigation and hand over to loadWithAccess, which
 * installs the file access rules before the engine starts loading. The engine's signals come back
 * through handlers that copy what they need and post the delegate calls to the main run loop.
 * Policy questions and script panels stay open meanwhile, and are answered exactly once through
 * onceHandler. Without an engine, loads fail through the delegate and the getters give neutral
 * values.
 */
#include "platform/uikit/web/WebView.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/web/GLibPump.h"
#include "platform/uikit/web/WebViewImpl.h"

namespace ui {

namespace {

// A handler that must be called once; dropped uncalled, it answers `fallback`.
template <class Arg>
std::function<void(Arg)> onceHandler(std::function<void(Arg)> finish, Arg fallback) {
    // Shared by all copies of the returned function. When the last copy goes away uncalled, the
    // destructor gives the fallback answer, so an engine request cannot stay open because a
    // delegate forgot its handler.
    struct State {
        std::function<void(Arg)> finish;
        Arg fallback{};
        bool done = false;
        ~State() {
            if (!done && finish) finish(fallback);
        }
    };
    auto state = std::make_shared<State>();
    state->finish = std::move(finish);
    state->fallback = std::move(fallback);
    return [state](Arg answer) {
        if (state->done) return;
        // Set before finish runs, so a second call made from within finish is ignored as well.
        state->done = true;
        state->finish(std::move(answer));
    };
}

std::string lowercaseScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

WebNavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebNavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebNavigationType::FormResubmitted;
    default: return WebNavigationType::Other;
    }
}

}  // namespace

// Keeps the engine's own domain and code, so a delegate can tell its errors from those of
// webViewError. Without a GError the domain is the web view's and the code 0.
ns::Error errorFromGError(const GError* error, const std::string& url) {
    ns::Error out;
    out.domain = error ? g_quark_to_string(error->domain) : kWebViewErrorDomain;
    out.code = error ? error->code : 0;
    out.userInfo = ns::Value::dictionary({{ns::kLocalizedDescriptionKey, error ? error->message : "unknown error"},
                                          {"NSErrorFailingURLStringKey", url}});
    return out;
}

ns::Error webViewError(WebViewError code, const std::string& message, const std::string& url) {
    ns::Error out;
    out.domain = kWebViewErrorDomain;
    out.code = static_cast<std::int64_t>(code);
    out.userInfo = ns::Value::dictionary({{ns::kLocalizedDescriptionKey, message}, {"NSErrorFailingURLStringKey", url}});
    return out;
}

// ---------------------------------------------------------------- Impl

WebView::Impl::Impl(WebView& o) : owner(o) {
    // Without an engine the constructor stops here and no view is made; the other methods test
    // view or engine before they use them.
    engine = WebEngine::shared();
    if (!engine) return;
    // This reference is the Impl's own and is released in the destructor. It keeps the manager
    // available for loadWithAccess to swap filters on.
    contentManager = webkit_user_content_manager_new();
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine->context(), "user-content-manager",
                                        contentManager, nullptr));
    engine->configure(webkit_web_view_get_settings(view));
    window = gtk_offscreen_window_new();
    // The container takes over the new widget's floating reference, so destroying the window later
    // takes the view with it.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    connectSignals();
    syncSize();
    gtk_widget_show_all(window);
    GLibPump::wake();
}

WebView::Impl::~Impl() {
    if (!view) return;
    // The handlers go first: stopping the load and destroying the window can emit signals, and
    // those would reach an Impl that is already being destroyed.
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(window, this);
    webkit_web_view_stop_loading(view);
    gtk_widget_destroy(window);
    g_object_unref(contentManager);
    GLibPump::wake();
}

// Runs the work later from the main run loop, with the web view kept alive for the length of the
// call. If the web view is gone by then the work is dropped, and a onceHandler captured in it then
// gives its fallback.
void WebView::Impl::post(std::function<void(WebView&)> work) {
    std::weak_ptr<Responder> weak = owner.weak_from_this();
    ns::RunLoop::main().perform([weak, work = std::move(work)] {
        if (auto strong = weak.lock()) work(static_cast<WebView&>(*strong));
    });
}

// The failure is posted, not reported at once, so the caller has the navigation number from its
// load call before the delegate hears that number fail.
void WebView::Impl::failSoon(WebNavigationId navigation, WebViewError code, const std::string& message,
                             const std::string& url) {
    ns::Error error = webViewError(code, message, url);
    post([navigation, error](WebView& webView) {
        if (auto delegate = webView.navigationDelegate()) delegate->didFailProvisionalNavigation(webView, navigation, error);
    });
}

// Callers must have checked that there is an engine. The load waits until the filter for this
// access is there, so a page cannot begin to load under the rules of the page before it.
void WebView::Impl::loadWithAccess(const WebReadAccess& access, WebNavigationId navigation, const std::string& url,
                                   std::function<void(WebKitWebView*)> load) {
    // Each load takes a new generation and stopLoading raises it too. If load A (1) still waits
    // for its filter when load B (2) is asked for, A's callback finds 2 and gives up, whichever
    // filter is ready first.
    std::uint64_t generation = ++loadGeneration;
    std::weak_ptr<Responder> weak = owner.weak_from_this();
    engine->contentFilter(access, [weak, generation, navigation, url, access, load = std::move(load)](
                                      WebKitUserContentFilter* filter) {
        auto strong = weak.lock();
        if (!strong) return;
        Impl& self = *static_cast<WebView&>(*strong).impl_;
        if (self.loadGeneration != generation) return;  // a newer load or a stop came first
        if (!filter) {
            self.failSoon(navigation, WebViewError::FileAccessDenied, "the file access rules could not be set up", url);
            return;
        }
        // The page shown until now keeps its own access while the rules compile.
        self.readAccess = access;
        // Filters add up in the content manager, so the old one is removed before the new one goes
        // in. When the access needs the same filter again, nothing is touched.
        if (self.activeFilter != filter) {
            webkit_user_content_manager_remove_all_filters(self.contentManager);
            webkit_user_content_manager_add_filter(self.contentManager, filter);
            self.activeFilter = filter;
        }
        // Set before the load begins: onLoadChanged takes the number from here when the engine
        // reports the start, and the URL tells onDecidePolicy which request belongs to it.
        self.expectedNavigation = navigation;
        self.expectedURL = url;
        load(self.view);
        GLibPump::wake();
    });
}

// Rounds to whole pixels and keeps at least 1 by 1, since GTK windows cannot be empty: 320.5 by 0
// becomes 321 by 1. An unchanged size returns early, which matters because each drawRect comes
// through here.
void WebView::Impl::syncSize() {
    if (!view) return;
    cg::Size size = owner.bounds().size;
    int w = std::max(1, static_cast<int>(std::lround(size.width)));
    int h = std::max(1, static_cast<int>(std::lround(size.height)));
    if (w == width && h == height) return;
    width = w;
    height = h;
    gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
    gtk_window_resize(GTK_WINDOW(window), w, h);
    GLibPump::wake();
}

// ---------------------------------------------------------------- the engine's signals

namespace {

using Impl = WebView::Impl;

// Turns the engine's load events into delegate calls. Redirects are not passed on, so a redirected
// navigation keeps its number.
void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        // A load asked for through the web view has left its number here; a navigation the page
        // starts itself finds 0 and gets a new one. The number is then cleared so that it serves
        // one start only.
        self.currentNavigation = self.expectedNavigation ? self.expectedNavigation : self.newNavigation();
        self.expectedNavigation = 0;
        self.expectedURL.clear();
        self.approvedURL.clear();  // its policy question is answered by now
        self.currentFailed = false;
        // The number is copied because the posted call runs later, when currentNavigation may
        // already belong to another load.
        WebNavigationId id = self.currentNavigation;
        self.post([id](WebView& webView) {
            if (auto delegate = webView.navigationDelegate()) delegate->didStartProvisionalNavigation(webView, id);
        });
        break;
    }
    case WEBKIT_LOAD_COMMITTED: {
        WebNavigationId id = self.currentNavigation;
        self.post([id](WebView& webView) {
            if (auto delegate = webView.navigationDelegate()) delegate->didCommitNavigation(webView, id);
        });
        break;
    }
    case WEBKIT_LOAD_FINISHED: {
        if (self.currentFailed) break;  // a failed navigation does not finish
        WebNavigationId id = self.currentNavigation;
        self.post([id](WebView& webView) {
            if (auto delegate = webView.navigationDelegate()) delegate->didFinishNavigation(webView, id);
        });
        break;
    }
    case WEBKIT_LOAD_REDIRECTED: break;
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    // The engine reports a finish even after a failure; this flag lets onLoadChanged swallow it,
    // until the next start clears it.
    self.currentFailed = true;
    WebNavigationId id = self.currentNavigation;
    // A failure counts as provisional unless the page had already been committed, which decides
    // between the two delegate methods.
    bool provisional = event != WEBKIT_LOAD_COMMITTED;
    ns::Error failure = errorFromGError(error, uri ? uri : "");
    self.post([id, provisional, failure](WebView& webView) {
        auto delegate = webView.navigationDelegate();
        if (!delegate) return;
        if (provisional) {
            delegate->didFailProvisionalNavigation(webView, id, failure);
        } else {
            delegate->didFailNavigation(webView, id, failure);
        }
    });
    return TRUE;  // no error page
}

// Answers the engine's question whether a request may go ahead. Responses and refused files are
// decided on the spot; the rest goes to the delegate, and the decision object stays open until it
// answers. Returning TRUE tells the engine that the decision is taken care of here.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What the engine cannot show would become a download: never here.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    WebKitNavigationAction* engineAction =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(engineAction);
    WebNavigationAction action;
    action.url = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    action.navigationType = navigationType(webkit_navigation_action_get_navigation_type(engineAction));
    const char* frameName = webkit_navigation_action_get_frame_name(engineAction);
    action.targetFrameName = frameName ? frameName : "";
    action.opensNewWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    action.isUserGesture = webkit_navigation_action_is_user_gesture(engineAction);
    const char* method = webkit_uri_request_get_http_method(request);
    action.httpMethod = method ? method : "GET";

    // When the refused request is the one a load call announced, its number is withdrawn.
    // Otherwise the next navigation the page starts would be given that number.
    auto refuse = [&self, &action, decision] {
        webkit_policy_decision_ignore(decision);
        if (!self.expectedURL.empty() && self.expectedURL == action.url) {
            self.expectedNavigation = 0;
            self.expectedURL.clear();
        }
        return TRUE;
    };
    // Comes before both the approvedURL shortcut and the delegate, so neither can let the page
    // navigate to a file outside the current read access.
    if (lowercaseScheme(action.url) == "file" && !self.readAccess.allowsURL(action.url)) return refuse();
    if (!action.opensNewWindow && !self.approvedURL.empty() && self.approvedURL == action.url) {
        self.approvedURL.clear();  // asked already, as a new-window request
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    // The answer comes after this handler has returned, so the decision needs a reference of its
    // own. The finish function releases it, and onceHandler makes sure that happens exactly once.
    g_object_ref(decision);
    // The bare pointer may be used only while weakOwner can still be locked, since the Impl dies
    // with its web view. The finish function therefore tests owner before each use.
    auto* selfPtr = &self;
    std::weak_ptr<Responder> weakOwner = self.owner.weak_from_this();
    auto finish = [decision, action, weakOwner, selfPtr](bool allow) {
        auto owner = weakOwner.lock();
        if (allow && action.opensNewWindow && owner) {
            // No new windows: the page goes to the main frame instead.
            webkit_policy_decision_ignore(decision);
            selfPtr->approvedURL = action.url;
            // Loading the address makes the engine ask about it again, this time as a main frame
            // request; approvedURL, set just before, spares the delegate a second question. The
            // load bypasses loadWithAccess and so keeps the current read access.
            webkit_web_view_load_uri(selfPtr->view, action.url.c_str());
        } else if (allow && owner) {
            webkit_policy_decision_use(decision);
        } else {
            // Reached when the answer is no, when the handler was dropped, and when the web view
            // is gone. The engine's request must be closed in that last case too, but the Impl is
            // then left alone.
            webkit_policy_decision_ignore(decision);
            if (owner && selfPtr->expectedURL == action.url) {
                selfPtr->expectedNavigation = 0;
                selfPtr->expectedURL.clear();
            }
        }
        g_object_unref(decision);
        GLibPump::wake();
    };
    auto handler = onceHandler<bool>(finish, false);
    self.post([action, handler](WebView& webView) {
        auto decide = [handler](WebNavigationActionPolicy policy) { handler(policy == WebNavigationActionPolicy::Allow); };
        // The delegate is looked up when the question is put, so one set after the signal still
        // gets it. Without a delegate the navigation is allowed.
        if (auto delegate = webView.navigationDelegate()) {
            delegate->decidePolicyForNavigationAction(webView, action, decide);
        } else {
            decide(WebNavigationActionPolicy::Allow);
        }
    });
    return TRUE;
}

// Opens alert, confirm and prompt panels through the delegate. The engine keeps the page's script
// waiting until the dialog is closed, which may be long after this handler has returned.
gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);  // leaving a page is never held up
        return TRUE;
    }
    std::string message = webkit_script_dialog_get_message(dialog) ? webkit_script_dialog_get_message(dialog) : "";
    std::string pageURL = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
    // Keeps the dialog alive past this handler and tells the engine that it will be closed later.
    // The answer function closes it and then drops the reference.
    webkit_script_dialog_ref(dialog);
    // The answer: a confirmation, or the text of a prompt (nullopt: cancelled).
    using Answer = std::optional<std::string>;
    auto handler = onceHandler<Answer>(
        [dialog, type](Answer answer) {
            if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                // A confirm uses only whether there is an answer, not its text: an empty string
                // means yes, nullopt means no. A dropped handler falls back to nullopt and so to
                // no.
                webkit_script_dialog_confirm_set_confirmed(dialog, answer.has_value());
            } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
                // A cancelled prompt answers null: the dialog is closed without a text.
                if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
            }
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
            GLibPump::wake();
        },
        Answer());
    std::string defaultText;
    // The engine's getter applies to prompts alone, so the type is tested first; the other panels
    // keep an empty default.
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && webkit_script_dialog_prompt_get_default_text(dialog)) {
        defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
    }
    self.post([type, message, pageURL, defaultText, handler](WebView& webView) {
        auto delegate = webView.UIDelegate();
        if (!delegate) delegate = std::make_shared<WebUIDelegate>();  // the defaults
        switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            delegate->runJavaScriptAlertPanel(webView, message, pageURL, [handler] { handler(Answer("")); });
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            delegate->runJavaScriptConfirmPanel(webView, message, pageURL,
                                                [handler](bool ok) { handler(ok ? Answer("") : Answer()); });
            break;
        default:
            // Only prompts get here, as the before-unload dialog was settled above. The text
            // passes through unchanged, so a prompt confirmed with an empty field gives the script
            // "" and a cancelled one gives null.
            delegate->runJavaScriptTextInputPanel(webView, message, defaultText, pageURL,
                                                  [handler](std::optional<std::string> text) { handler(std::move(text)); });
            break;
        }
    });
    return TRUE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    g_warning("web view: the page's process ended (%s)",
              reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
    // Posted like the other reports, so a delegate may start a new load or release the web view
    // from within the call.
    self.post([](WebView& webView) {
        if (auto delegate = webView.navigationDelegate()) delegate->webContentProcessDidTerminate(webView);
    });
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);  // no location, camera, notifications ...
    return TRUE;
}

gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);  // pages never pick local files
    return TRUE;
}

gboolean onSuppressed(WebKitWebView*, gpointer, gpointer) {
    return TRUE;  // no context menus, no printing
}

// The engine has painted something new in the offscreen window; the view is marked for redraw and
// drawRect picks the picture up. FALSE lets GTK go on handling the event.
gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    self.post([](WebView& webView) { webView.setNeedsDisplay(); });
    return FALSE;
}

}  // namespace

// Each handler gets this as its data, and the destructor disconnects by that same pointer. A
// signal connected to any object other than view or window would need its own disconnect there.
void WebView::Impl::connectSignals() {
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(onSuppressed), this);
    g_signal_connect(view, "print", G_CALLBACK(onSuppressed), this);
    g_signal_connect(window, "damage-event", G_CALLBACK(onDamage), this);
}

// ---------------------------------------------------------------- WebView

WebView::WebView() : WebView(cg::Rect{}) {}

// The View base must be complete before the Impl is made, because the Impl's constructor already
// reads the bounds through syncSize.
WebView::WebView(const cg::Rect& frame) : View(frame), impl_(std::make_unique<Impl>(*this)) {}

WebView::~WebView() = default;

bool WebView::isEngineAvailable() {
    return WebEngine::shared() != nullptr;
}

WebNavigationId WebView::loadFileURL(const std::string& fileURL, const std::string& readAccessURL) {
    Impl& self = *impl_;
    WebNavigationId id = self.newNavigation();
    if (!self.engine) {
        self.failSoon(id, WebViewError::EngineUnavailable, WebEngine::startFailure(), fileURL);
        return id;
    }
    auto access = WebReadAccess::forURL(readAccessURL);
    auto path = WebReadAccess::pathFromFileURL(fileURL);
    if (!access || !path || !access->allowsPath(*path)) {
        self.failSoon(id, WebViewError::FileAccessDenied, "the file lies outside the folder it may be read from",
                      fileURL);
        return id;
    }
    self.loadWithAccess(*access, id, fileURL,
                        [fileURL](WebKitWebView* view) { webkit_web_view_load_uri(view, fileURL.c_str()); });
    return id;
}

WebNavigationId WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    Impl& self = *impl_;
    WebNavigationId id = self.newNavigation();
    if (!self.engine) {
        self.failSoon(id, WebViewError::EngineUnavailable, WebEngine::startFailure(), baseURL);
        return id;
    }
    WebReadAccess access = WebReadAccess::none();
    if (lowercaseScheme(baseURL) == "file") {
        auto folder = WebReadAccess::forFolderOf(baseURL);
        if (!folder) {
            self.failSoon(id, WebViewError::FileAccessDenied, "the base address names no local folder", baseURL);
            return id;
        }
        access = *folder;
    }
    // With no base the engine gives the page the address about:blank, so that is the URL to expect
    // in the policy question.
    std::string expected = baseURL.empty() ? "about:blank" : baseURL;
    self.loadWithAccess(access, id, expected, [html, baseURL](WebKitWebView* view) {
        webkit_web_view_load_html(view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    });
    return id;
}

WebNavigationId WebView::loadRequest(const std::string& url) {
    std::string scheme = lowercaseScheme(url);
    if (scheme == "file") {
        auto folder = WebReadAccess::forFolderOf(url);
        return loadFileURL(url, folder ? WebReadAccess::fileURLFromPath(folder->path()) + "/" : url);
    }
    Impl& self = *impl_;
    WebNavigationId id = self.newNavigation();
    if (!self.engine) {
        self.failSoon(id, WebViewError::EngineUnavailable, WebEngine::startFailure(), url);
        return id;
    }
    // The list names what is accepted, so an address without a scheme, such as "example.org",
    // fails here too.
    if (scheme != "http" && scheme != "https" && scheme != "about" && scheme != "data") {
        self.failSoon(id, WebViewError::UnsupportedURL, "the web view does not load this kind of address", url);
        return id;
    }
    self.loadWithAccess(WebReadAccess::none(), id, url,
                        [url](WebKitWebView* view) { webkit_web_view_load_uri(view, url.c_str()); });
    return id;
}

void WebView::stopLoading() {
    // Raised before the view is asked to stop, because a load still waiting for its filter has not
    // reached the engine and could not be stopped there. Its callback sees the changed generation
    // and drops it.
    ++impl_->loadGeneration;
    if (!impl_->view) return;
    webkit_web_view_stop_loading(impl_->view);
    GLibPump::wake();
}

// Goes straight to the engine, without loadWithAccess, so the read access and filter of the last
// load stay in force. No number is announced for it either, and goBack works the same way.
void WebView::reload() {
    if (!impl_->view) return;
    webkit_web_view_reload(impl_->view);
    GLibPump::wake();
}

bool WebView::canGoBack() const {
    return impl_->view && webkit_web_view_can_go_back(impl_->view);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    webkit_web_view_go_back(impl_->view);
    GLibPump::wake();
}

bool WebView::isLoading() const {
    return impl_->view && webkit_web_view_is_loading(impl_->view);
}

// The engine has no address before the first load, which gives an empty string here.
std::string WebView::URL() const {
    const char* uri = impl_->view ? webkit_web_view_get_uri(impl_->view) : nullptr;
    return uri ? uri : "";
}

std::string WebView::title() const {
    const char* text = impl_->view ? webkit_web_view_get_title(impl_->view) : nullptr;
    return text ? text : "";
}

double WebView::estimatedProgress() const {
    return impl_->view ? webkit_web_view_get_estimated_load_progress(impl_->view) : 0.0;
}

double WebView::pageZoom() const {
    return impl_->view ? webkit_web_view_get_zoom_level(impl_->view) : 1.0;
}

void WebView::setPageZoom(double zoom) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values.
    if (!impl_->view || !(zoom > 0)) return;
    webkit_web_view_set_zoom_level(impl_->view, zoom);
    GLibPump::wake();
}

// Works on the shared engine and not on this view's own state. Without an engine there is nothing
// to remove, and the completion is still called, from the run loop and not from inside this
// method.
void WebView::removeAllWebsiteData(std::function<void()> completion) {
    WebEngine* engine = WebEngine::shared();
    if (!engine) {
        if (completion) ns::RunLoop::main().perform(std::move(completion));
        return;
    }
    engine->removeAllWebsiteData(std::move(completion));
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    impl_->syncSize();
}

void WebView::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    Impl& self = *impl_;
    if (!self.view) return;
    // Repeated here in case the bounds changed without a layout pass, so the widget is drawn at
    // the size it is shown in.
    self.syncSize();
    cairo_t* cr = context.cairo();
    cg::Rect area = bounds();
    context.paint([&] {
        cairo_save(cr);
        // Moves the origin to the corner of the bounds before clipping, so the clip and the widget
        // both start at 0, 0. The clip is needed because the widget's size is rounded: bounds
        // 320.5 wide hold a widget of 321.
        cairo_translate(cr, area.origin.x, area.origin.y);
        cairo_rectangle(cr, 0, 0, area.size.width, area.size.height);
        cairo_clip(cr);
        gtk_widget_draw(GTK_WIDGET(self.view), cr);
        cairo_restore(cr);
    });
    GLibPump::wake();
}

}  // namespace ui
