// WebView: running scripts in the page and reading their results.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/web/GLibPump.h"
#include "platform/uikit/web/WebView.h"
#include "platform/uikit/web/WebViewImpl.h"

namespace ui {

namespace {

// Deeper results are cut off (a page can build cycles through getters).
constexpr int kMaxDepth = 32;

// Takes ownership of a string the engine allocated: copies it, then frees it. Null becomes an
// empty string.
std::string takeString(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Copies a script value into plain data, recursively. The order of the tests matters: functions
// and arrays are objects too, so they must be recognised before the general object case. The
// caller keeps its reference to the value.
ns::Value valueFromJS(JSCValue* value, int depth) {
    if (!value || depth > kMaxDepth || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return ns::Value();
    if (jsc_value_is_boolean(value)) return ns::Value(static_cast<bool>(jsc_value_to_boolean(value)));
    if (jsc_value_is_number(value)) {
        double number = jsc_value_to_double(value);
        // Whole numbers that a double holds exactly come back as integers.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= 9007199254740992.0) {
            return ns::Value(static_cast<long long>(number));
        }
        // Fractions, NaN, the infinities and whole numbers beyond 2^53 stay doubles: 3.0 comes
        // back as the integer 3, 2.5 and 1e300 as doubles.
        return ns::Value(number);
    }
    if (jsc_value_is_string(value)) return ns::Value(takeString(jsc_value_to_string(value)));
    // A function has no plain data form and becomes null, so an object's methods appear as members
    // with null values.
    if (jsc_value_is_function(value)) return ns::Value();
    if (jsc_value_is_array(value)) {
        JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
        double length = lengthValue ? jsc_value_to_double(lengthValue) : 0;
        if (lengthValue) g_object_unref(lengthValue);
        ns::Value::Array items;
        // The length is the page's to choose, so at most a million items are read and the rest is
        // left out.
        for (guint i = 0; i < static_cast<guint>(std::max(0.0, std::min(length, 1e6))); ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(value, i);
            items.push_back(valueFromJS(item, depth + 1));
            if (item) g_object_unref(item);
        }
        return ns::Value(std::move(items));
    }
    if (jsc_value_is_object(value)) {
        ns::Value::Dictionary members;
        // The list is null for an object without enumerable properties; the loop and g_strfreev
        // both accept that, and the result is an empty dictionary.
        gchar** names = jsc_value_object_enumerate_properties(value);
        for (gchar** name = names; name && *name; ++name) {
            JSCValue* member = jsc_value_object_get_property(value, *name);
            members[*name] = valueFromJS(member, depth + 1);
            if (member) g_object_unref(member);
        }
        g_strfreev(names);
        return ns::Value(std::move(members));
    }
    return ns::Value();
}

// What must outlive the asynchronous call: the completion, and a weak link that tells whether the
// web view still exists.
struct Evaluation {
    std::weak_ptr<Responder> owner;
    WebView::ScriptCompletion completion;
};

}  // namespace

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    Impl& self = *impl_;
    if (!self.view) {
        if (completion) {
            ns::Error error = webViewError(WebViewError::EngineUnavailable, WebEngine::startFailure());
            // Even this immediate failure is delivered from the run loop, so a completion never
            // runs before evaluateJavaScript has returned.
            ns::RunLoop::main().perform([completion = std::move(completion), error] { completion(std::nullopt, error); });
        }
        return;
    }
    // Ownership passes through the engine as a raw pointer; the callback puts it into a shared_ptr
    // at once, so each path out of it frees the evaluation.
    auto* evaluation = new Evaluation{weak_from_this(), std::move(completion)};
    webkit_web_view_evaluate_javascript(
        self.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::shared_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::optional<ns::Value> answer;
            std::optional<ns::Error> failure;
            if (value) {
                // A script that yields undefined completes with neither answer nor failure, while
                // null gives an answer holding a null value.
                if (!jsc_value_is_undefined(value)) answer = valueFromJS(value, 0);
                g_object_unref(value);
            } else {
                failure = webViewError(WebViewError::ScriptFailed, error ? error->message : "the script failed");
            }
            if (error) g_error_free(error);
            if (!evaluation->completion) return;
            // Completed from the main run loop, like every other call of the web view.
            ns::RunLoop::main().perform([evaluation, answer, failure] {
                // If the web view is gone by now the completion is dropped uncalled, so callers
                // must not depend on it for cleanup.
                if (evaluation->owner.expired()) return;
                evaluation->completion(answer, failure);
            });
        },
        evaluation);
    GLibPump::wake();
}

void WebView::scrollTo(cg::Point contentOffset) {
    char script[128];
    std::snprintf(script, sizeof script, "window.scrollTo(%.3f, %.3f);", contentOffset.x, contentOffset.y);
    evaluateJavaScript(script);
}

// Asks the page itself, so the answer comes later. A failed script or a result of another shape
// answers nullopt.
void WebView::contentOffset(std::function<void(std::optional<cg::Point>)> completion) {
    evaluateJavaScript("[window.scrollX, window.scrollY]",
                       [completion = std::move(completion)](std::optional<ns::Value> result, std::optional<ns::Error>) {
                           if (!completion) return;
                           if (!result || !result->isArray() || result->size() != 2) {
                               completion(std::nullopt);
                               return;
                           }
                           // valueFromJS gives an integer for an offset of 120 and a double for
                           // 120.5; doubleValue reads both.
                           completion(cg::Point{(*result)[std::size_t{0}].doubleValue(),
                                                (*result)[std::size_t{1}].doubleValue()});
                       });
}

}  // namespace ui
