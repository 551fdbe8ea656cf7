// The web view against the real engine on a virtual display: local pages with forms and
// scripts, script results and panels, the link policy, drawing into the view tree, typed text
// and touches, and the confinement of file reads. The tests share the one engine of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/web/WebReadAccess.h"
#include "platform/uikit/web/WebView.h"
#include "tests/support/TempDir.h"

namespace ui {
namespace {

// Waiting for the engine is bounded by this many seconds of clock time (the system clock:
// the engine's processes run in real time).
constexpr double kTimeout = 60;

// Where the sandbox cannot be set up (a container without user namespaces) the engine's own
// switch turns it off for this test process; the pages here are the tests' own.
class WebEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A trial run of the sandbox tool with all namespaces unshared. A missing bwrap gives a
        // nonzero status too, so both cases take the branch below.
        int status = std::system("bwrap --unshare-all --ro-bind / / true >/dev/null 2>&1");
        if (status != 0) {
            std::fprintf(stderr, "web tests: no sandbox on this host; the engine runs without it\n");
            // The switch has to be in the environment before the engine starts. Global
            // environments are set up before the first test runs, which is early enough.
            setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        }
    }
};
// The initializer registers the environment before main runs, so no main of its own is needed.
// GoogleTest takes ownership of the object; it must not be deleted here.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

// Keeps the main run loop turning until the condition holds or the time is up, and tells which.
// The engine's answers arrive through that loop, so a plain sleep would wait in vain. The
// condition is checked repeatedly and may itself wait, as in eventually().
bool waitFor(const std::function<bool()>& condition, double seconds = kTimeout) {
    return ns::RunLoop::main().runUntil(condition, ns::now() + seconds);
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a page
    // loaded next finds the complete file.
    std::ofstream(path, std::ios::binary) << text;
}

std::string fileURL(const std::filesystem::path& path) {
    return WebReadAccess::fileURLFromPath(path.string());
}

// Records what the web view reports and answers its questions.
class Recorder : public WebNavigationDelegate, public WebUIDelegate {
public:
    // One text for each navigation callback in order of arrival, such as "start 3", so that a test
    // can compare a whole sequence at once.
    std::vector<std::string> events;
    std::vector<WebNavigationAction> actions;
    // Failures of both kinds. The recorder does not empty the list, so a wait for "not empty"
    // means the first failure since the test began.
    std::vector<ns::Error> errors;
    // Counts up for the whole test. A test copies it before a load and waits for a larger value,
    // so the end of an earlier load is not taken for the new one.
    int finished = 0;
    std::function<WebNavigationActionPolicy(const WebNavigationAction&)> policy;

    std::vector<std::string> alerts;
    std::vector<std::function<void()>> pendingAlerts;  // alerts held open by the test
    bool holdAlerts = false;
    std::optional<bool> confirmAnswer;                  // nullopt: drop the handler
    // Two levels: an empty outer value drops the handler, an empty inner one answers as a
    // cancelled prompt does, and a text is the typed answer.
    std::optional<std::optional<std::string>> promptAnswer;

    void decidePolicyForNavigationAction(WebView&, const WebNavigationAction& action,
                                         std::function<void(WebNavigationActionPolicy)> decisionHandler) override {
        // Recorded before the decision, so refused navigations are listed as well.
        actions.push_back(action);
        decisionHandler(policy ? policy(action) : WebNavigationActionPolicy::Allow);
    }
    void didStartProvisionalNavigation(WebView&, WebNavigationId id) override { events.push_back("start " + std::to_string(id)); }
    void didCommitNavigation(WebView&, WebNavigationId id) override { events.push_back("commit " + std::to_string(id)); }
    void didFinishNavigation(WebView&, WebNavigationId id) override {
        events.push_back("finish " + std::to_string(id));
        ++finished;
    }
    void didFailProvisionalNavigation(WebView&, WebNavigationId id, const ns::Error& error) override {
        events.push_back("fail-provisional " + std::to_string(id));
        errors.push_back(error);
    }
    void didFailNavigation(WebView&, WebNavigationId id, const ns::Error& error) override {
        events.push_back("fail " + std::to_string(id));
        errors.push_back(error);
    }

    void runJavaScriptAlertPanel(WebView&, const std::string& message, const std::string&,
                                 std::function<void()> completionHandler) override {
        alerts.push_back(message);
        if (holdAlerts) {
            // The handler is moved out of the call to outlive it. The script stays blocked until
            // the test calls it.
            pendingAlerts.push_back(std::move(completionHandler));
        } else {
            completionHandler();
        }
    }
    void runJavaScriptConfirmPanel(WebView&, const std::string& message, const std::string&,
                                   std::function<void(bool)> completionHandler) override {
        alerts.push_back("confirm:" + message);
        // Without an answer the handler is destroyed uncalled when this method returns, and the
        // web view has to give the page a default by itself.
        if (confirmAnswer) completionHandler(*confirmAnswer);
    }
    void runJavaScriptTextInputPanel(WebView&, const std::string& prompt, const std::string& defaultText,
                                     const std::string&,
                                     std::function<void(std::optional<std::string>)> completionHandler) override {
        alerts.push_back("prompt:" + prompt + "/" + defaultText);
        if (promptAnswer) completionHandler(*promptAnswer);
    }
};

// The outcome of one script. With done set, a missing value and a missing error together mean that
// the script answered undefined, so done is needed to tell this from a script still running.
struct ScriptResult {
    bool done = false;
    std::optional<ns::Value> value;
    std::optional<ns::Error> error;
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests below can rely
        // on an engine and on the objects made here.
        ASSERT_TRUE(WebView::isEngineAvailable()) << "the engine did not start (a display is needed)";
        root = std::make_shared<View>(cg::Rect{0, 0, 400, 300});
        root->setBackgroundColor(Color::rgba(1, 0, 0, 1));
        // The web view leaves the top 50 rows of the root uncovered. A point of the page at y 180
        // therefore lies at y 230 in the root, which the drawing test has to add.
        webView = std::make_shared<WebView>(cg::Rect{0, 50, 400, 250});
        root->addSubview(webView);
        recorder = std::make_shared<Recorder>();
        webView->setNavigationDelegate(recorder);
        webView->setUIDelegate(recorder);
        // A folder below the temporary one, so that files written directly to dir lie outside the
        // read access given for the site.
        site = dir / "site";
    }

    // Loads a file of the site folder with the folder as its read access; waits for it.
    void loadSitePage(const std::string& name) {
        int before = recorder->finished;
        // The closing slash marks the address as that of a folder. The read access then covers the
        // page's scripts and frames, not the page alone.
        webView->loadFileURL(fileURL(site / name), fileURL(site) + "/");
        // An error ends the wait too. Otherwise a failed load would be noticed after the full
        // timeout, and without its reason.
        ASSERT_TRUE(waitFor([&] { return recorder->finished > before || !recorder->errors.empty(); }));
        ASSERT_TRUE(recorder->errors.empty()) << recorder->errors.front().localizedDescription();
    }

    // Turns the asynchronous script call into one that returns the result, by running the loop
    // until the handler has been called. It cannot be used for a script whose panel the test wants
    // to answer later, as it would wait for that script.
    ScriptResult evaluate(const std::string& script) {
        // Shared with the handler, which may still be called after the wait below has timed out
        // and this function has returned.
        auto result = std::make_shared<ScriptResult>();
        webView->evaluateJavaScript(script, [result](std::optional<ns::Value> value, std::optional<ns::Error> error) {
            result->done = true;
            result->value = std::move(value);
            result->error = std::move(error);
        });
        // Not an ASSERT, which needs a function returning void. After a timeout the result goes
        // back with done unset.
        EXPECT_TRUE(waitFor([&] { return result->done; })) << script;
        return *result;
    }

    std::string evaluateText(const std::string& script) {
        auto result = evaluate(script);
        return result.value ? result.value->stringValue() : "<none>";
    }

    // Waits until the script answers the expected text (pages settle asynchronously).
    bool eventually(const std::string& script, const std::string& expected) {
        std::string last;
        // Each check runs the script anew, and evaluate() waits inside this wait, so the run loop
        // is nested here.
        bool ok = waitFor(
            [&] {
                last = evaluateText(script);
                return last == expected;
            },
            kTimeout);
        // A nonfatal failure that names the last answer. The caller decides by ASSERT_TRUE or
        // EXPECT_TRUE whether the test goes on.
        if (!ok) ADD_FAILURE() << script << " answered " << last << ", expected " << expected;
        return ok;
    }

    // The centre of an element of the page, in the web view's coordinates.
    cg::Point centreOf(const std::string& id) {
        // The rectangle is relative to the visible part of the page, which is what a tap needs.
        // For the box of the form page it gives 300 + 60/2 and 150 + 60/2, so (330, 180).
        auto rect = evaluate("(function(){var r=document.getElementById('" + id +
                             "').getBoundingClientRect();return [r.left+r.width/2, r.top+r.height/2];})()");
        // An id that the page lacks makes the script throw, which leaves no value; a default point
        // is returned then.
        if (!rect.value || rect.value->size() != 2) return {};
        return {(*rect.value)[std::size_t{0}].doubleValue(), (*rect.value)[std::size_t{1}].doubleValue()};
    }

    // Declared first and so destroyed last: the web view and the recorder are gone before the
    // folder object is.
    testsupport::TempDir dir;
    std::filesystem::path site;
    std::shared_ptr<View> root;
    std::shared_ptr<WebView> webView;
    std::shared_ptr<Recorder> recorder;
};

// Several tests depend on details of this page: the box with its centre at (330, 180), the white
// ground with black text, the field without further fields that have a name, and a summary holding
// one value of each kind a script can hand over.
const char* kFormPage = R"(<!DOCTYPE html>
<html><head><title>Form</title><meta charset="utf-8">
<style>body{margin:0;font:32px sans-serif;background:#fff;color:#000} #box{position:absolute;left:300px;top:150px;width:60px;height:60px;background:#00f}</style>
</head><body>
<p id="headline">WEB TEXT</p>
<form id="f" action="done.html" method="get" onsubmit="window.submitted=true">
  <input id="user" name="user" value="alice" style="font-size:20px;width:200px">
  <select id="kind"><option>a</option><option selected>b</option></select>
</form>
<div id="box"></div>
<script>
  document.title = 'Form ' + document.getElementById('user').value;
  window.summary = {name: 'form', count: 2, ratio: 0.5, ok: true, none: null, items: [1, 'two', [3]]};
</script>
</body></html>)";

TEST_F(WebViewTest, LoadsLocalFormPageAndReadsItBackByScript) {
    writeFile(site / "form.html", kFormPage);
    // The returned id is the one that the delegate calls must carry; the exact list below also
    // rules out additional events.
    WebNavigationId id = webView->loadFileURL(fileURL(site / "form.html"), fileURL(site));
    ASSERT_TRUE(waitFor([&] { return recorder->finished == 1 || !recorder->errors.empty(); }));
    std::string n = std::to_string(id);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start " + n, "commit " + n, "finish " + n}));
    EXPECT_EQ(webView->URL(), fileURL(site / "form.html"));
    // The engine reports the title set by the page's script on its own schedule.
    EXPECT_TRUE(waitFor([&] { return webView->title() == "Form alice"; })) << webView->title();
    EXPECT_FALSE(webView->isLoading());

    EXPECT_EQ(evaluateText("document.getElementById('user').value"), "alice");
    EXPECT_EQ(evaluateText("document.getElementById('kind').value"), "b");

    auto summary = evaluate("window.summary");
    ASSERT_TRUE(summary.value);
    // The whole structure is compared, nested arrays included. A null inside the dictionary stays
    // as an entry with an empty value and is not left out.
    EXPECT_EQ(*summary.value, ns::Value::dictionary({{"name", "form"},
                                                      {"count", 2},
                                                      {"ratio", 0.5},
                                                      {"ok", true},
                                                      {"none", ns::Value()},
                                                      {"items", ns::Value::array({1, "two", ns::Value::array({3})})}}));

    // Undefined is neither a value nor an error, unlike the null inside the dictionary above.
    auto nothing = evaluate("void 0");
    EXPECT_FALSE(nothing.value);
    EXPECT_FALSE(nothing.error);

    // An exception in the page arrives as an error of the web view's own domain and leaves the
    // value empty.
    auto thrown = evaluate("throw new Error('broken')");
    EXPECT_FALSE(thrown.value);
    ASSERT_TRUE(thrown.error);
    EXPECT_EQ(thrown.error->domain, kWebViewErrorDomain);
    EXPECT_EQ(thrown.error->code, static_cast<std::int64_t>(WebViewError::ScriptFailed));
}

TEST_F(WebViewTest, ScriptPanelsGoToTheUIDelegateAndTheScriptWaitsForTheAnswer) {
    writeFile(site / "form.html", kFormPage);
    loadSitePage("form.html");

    recorder->holdAlerts = true;
    auto result = std::make_shared<ScriptResult>();
    // Called directly, because evaluate() would wait for a result that cannot come before the
    // alert is answered. The last expression, 'after alert', is the script's result.
    webView->evaluateJavaScript("alert('saved'); 'after alert'",
                                [result](std::optional<ns::Value> value, std::optional<ns::Error>) {
                                    result->done = true;
                                    result->value = value;
                                });
    ASSERT_TRUE(waitFor([&] { return !recorder->pendingAlerts.empty(); }));
    EXPECT_EQ(recorder->alerts, std::vector<std::string>{"saved"});
    EXPECT_FALSE(result->done);  // the page waits for the panel
    // Calling the held handler closes the panel, and the script runs on to its last expression.
    recorder->pendingAlerts.front()();
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    EXPECT_EQ(result->value, ns::Value("after alert"));

    // One row for each way to answer, with the text the script must build from both answers.
    struct Case {
        std::optional<bool> confirm;
        std::optional<std::optional<std::string>> prompt;
        const char* expected;
    } cases[] = {
        {true, std::optional<std::string>("typed"), "true/typed"},
        {false, std::optional<std::string>(std::nullopt), "false/null"},
        {std::nullopt, std::nullopt, "false/null"},  // handlers dropped: the defaults
    };
    for (const auto& c : cases) {
        recorder->confirmAnswer = c.confirm;
        recorder->promptAnswer = c.prompt;
        // Both panels run in one script, joined as text: true and "typed" give "true/typed", while
        // a cancelled prompt yields null, which is joined as the word null.
        EXPECT_EQ(evaluateText("confirm('sure?') + '/' + prompt('name?', 'bob')"), c.expected);
    }
    EXPECT_EQ(recorder->alerts.back(), "prompt:name?/bob");
}

TEST_F(WebViewTest, LinksAreFollowedOrRefusedByThePolicy) {
    writeFile(site / "links.html", R"(<html><body style="margin:0;font:24px sans-serif">
<a id="ok" href="second.html" style="display:block;height:40px">second</a>
<a id="no" href="blocked.html" style="display:block;height:40px">blocked</a>
<a id="popup" href="second.html?popup" target="_blank" style="display:block;height:40px">popup</a>
<a id="outside" href="../outside.html" style="display:block;height:40px">outside</a>
</body></html>)");
    writeFile(site / "second.html", "<html><body><p id='marker'>second page</p></body></html>");
    writeFile(site / "blocked.html", "<html><body>blocked page</body></html>");
    writeFile(dir / "outside.html", "<html><body>outside</body></html>");
    // Set before the first load, so it is asked about links.html too, whose name lets it pass.
    recorder->policy = [](const WebNavigationAction& action) {
        return action.url.find("blocked") == std::string::npos ? WebNavigationActionPolicy::Allow
                                                                 : WebNavigationActionPolicy::Cancel;
    };
    loadSitePage("links.html");
    const std::string links = webView->URL();

    // Refused: a tap on the link asks, the page stays.
    recorder->actions.clear();
    // The links are blocks 40 high without margins, so this one spans y 40 to 80 and the tap lands
    // at y 60.
    TestInput::tap(webView, centreOf("no"));
    // The tap reaches the page asynchronously; the recorded question is the sign that it was
    // handled.
    ASSERT_TRUE(waitFor([&] { return !recorder->actions.empty(); }));
    EXPECT_EQ(recorder->actions.back().url, fileURL(site / "blocked.html"));
    EXPECT_EQ(recorder->actions.back().navigationType, WebNavigationType::LinkActivated);
    EXPECT_TRUE(recorder->actions.back().isUserGesture);
    // The element exists in links.html alone, so an answer proves that the old page is still
    // there.
    EXPECT_EQ(evaluateText("document.getElementById('no').textContent"), "blocked");
    EXPECT_EQ(webView->URL(), links);

    // A local file outside the read access is refused without asking.
    recorder->actions.clear();
    // Taken before the refused click and used again for the followed link below, since the refusal
    // must not finish a load.
    int finished = recorder->finished;
    // A click made by script, so it needs no coordinates. The text 'clicked' shows that the script
    // ran to its end.
    EXPECT_EQ(evaluateText("document.getElementById('outside').click(); 'clicked'"), "clicked");
    EXPECT_EQ(evaluateText("location.href"), links);
    EXPECT_TRUE(recorder->actions.empty());

    // Followed.
    TestInput::tap(webView, centreOf("ok"));
    ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    EXPECT_EQ(webView->URL(), fileURL(site / "second.html"));
    EXPECT_EQ(evaluateText("document.getElementById('marker').textContent"), "second page");
    EXPECT_TRUE(webView->canGoBack());

    // A link for a new window opens in this web view once allowed.
    webView->goBack();
    // The way back has to be complete before the counter is copied again; its finish could
    // otherwise pass for that of the popup link.
    ASSERT_TRUE(waitFor([&] { return webView->URL() == links && !webView->isLoading(); }));
    recorder->actions.clear();
    finished = recorder->finished;
    EXPECT_EQ(evaluateText("document.getElementById('popup').click(); 'clicked'"), "clicked");
    ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    // The query tells this load from the earlier one of the same file.
    EXPECT_EQ(webView->URL(), fileURL(site / "second.html") + "?popup");
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(recorder->actions.size(), 1u);  // asked once
    EXPECT_TRUE(recorder->actions[0].opensNewWindow);
}

TEST_F(WebViewTest, DrawsThePageInsideTheViewTree) {
    writeFile(site / "form.html", kFormPage);
    loadSitePage("form.html");
    // Renders the whole tree anew at each check, as the page may be drawn later than its load is
    // reported finished.
    auto bluePixelShown = [&] {
        ImagePtr image = renderViewToImage(*root);
        // The centre of the box, (330, 180) in the page, moved down by the web view's 50.
        auto pixel = image->pixelAt(330, 50 + 180);
        return pixel.b > 200 && pixel.r < 50 && pixel.g < 50;
    };
    ASSERT_TRUE(waitFor(bluePixelShown));

    auto png = dir / "tree.png";
    // The same tree once more by way of a PNG file, which covers writing and reading back as well
    // as drawing.
    ASSERT_TRUE(renderToPng(*root, png.string()));
    ImagePtr image = Image::fromFile(png.string());
    ASSERT_TRUE(image);
    const Image& bitmap = *image;
    // The root's red shows above the web view; the page's white below its text.
    auto red = bitmap.pixelAt(200, 20);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 50);
    // This is (380, 230) in the page: right of the box, which ends at x 360, and below it, as it
    // ends at y 210.
    auto white = bitmap.pixelAt(380, 280);
    EXPECT_GT(white.r, 200);
    EXPECT_GT(white.g, 200);
    // The headline's dark glyphs lie in its line of text and nowhere to its right.
    auto darkPixels = [&](int x0, int y0, int x1, int y1) {
        // Counts pixels that are dark in all three channels, so the pure blue of the box and the
        // red of the root do not count. The right and bottom edges are excluded.
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                auto p = bitmap.pixelAt(x, y);
                if (p.r < 80 && p.g < 80 && p.b < 80) ++count;
            }
        }
        return count;
    };
    // The paragraph itself is as wide as the page. A range over its contents gives the rectangle
    // of the text, whose right edge is needed below.
    auto headline = evaluate("(function(){var r=document.getElementById('headline').getBoundingClientRect();"
                             "var range=document.createRange();range.selectNodeContents(document.getElementById('headline'));"
                             "var t=range.getBoundingClientRect();return [t.left,t.top,t.right,t.bottom];})()");
    ASSERT_TRUE(headline.value);
    int left = static_cast<int>((*headline.value)[std::size_t{0}].doubleValue());
    // Tops and bottoms are moved by 50 from page to image; left and right need no shift, as the
    // web view starts at x 0.
    int top = 50 + static_cast<int>((*headline.value)[std::size_t{1}].doubleValue());
    int right = static_cast<int>((*headline.value)[std::size_t{2}].doubleValue());
    int bottom = 50 + static_cast<int>((*headline.value)[std::size_t{3}].doubleValue());
    // More than a twentieth of the text's rectangle must be dark. A rectangle of 180 by 40, for
    // example, would need over 360 dark pixels, which stray ones do not reach.
    EXPECT_GT(darkPixels(left, top, right, bottom), (right - left) * (bottom - top) / 20);
    // The right edge was cut to a whole pixel, so 4 more keep the last glyph's edge out of the
    // count.
    EXPECT_EQ(darkPixels(right + 4, top, 400, bottom), 0);
}

TEST_F(WebViewTest, TouchesAndTypedTextReachThePage) {
    writeFile(site / "form.html", kFormPage);
    // The block of 3000 makes the page far taller than the 250 of the web view, so there is
    // something to scroll.
    writeFile(site / "long.html", "<html><body style='margin:0'><input id='name'><div style='height:3000px'></div></body></html>");
    loadSitePage("form.html");

    TestInput::tap(webView, centreOf("user"));
    EXPECT_TRUE(webView->isFirstResponder());
    // Typed text goes to the focused element, so the focus has to be in the field before the first
    // key.
    ASSERT_TRUE(eventually("document.activeElement.id", "user"));
    // The tap lands at the middle of a field 200 wide, right of the short text, which puts the
    // caret at its end. "!x" gives "alice!x", the deletion "alice!", and the next text "alice!
    // 日本".
    EXPECT_TRUE(TestInput::typeText("!x"));
    EXPECT_TRUE(TestInput::deleteBackward());
    EXPECT_TRUE(TestInput::typeText(" 日本"));
    ASSERT_TRUE(eventually("document.getElementById('user').value", "alice! 日本"));
    EXPECT_TRUE(TestInput::paste("+"));
    ASSERT_TRUE(eventually("document.getElementById('user').value", "alice! 日本+"));

    // Return submits the form: a navigation to its action with the field's value.
    int finished = recorder->finished;
    // Written before Return is pressed, because the submission loads it at once.
    writeFile(site / "done.html", "<html><body>done</body></html>");
    EXPECT_TRUE(TestInput::pressReturn());
    ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    ASSERT_FALSE(recorder->actions.empty());
    EXPECT_EQ(recorder->actions.back().navigationType, WebNavigationType::FormSubmitted);
    // A search backwards from position 0 can match at the start alone, so this tests for a prefix.
    // The rest of the query, with the typed characters in escaped form, is left open.
    EXPECT_EQ(webView->URL().rfind(fileURL(site / "done.html") + "?user=alice", 0), 0u) << webView->URL();

    // A drag scrolls the page.
    loadSitePage("long.html");
    // The finger moves up by 100 in two steps, which scrolls the page down; the check asks for
    // more than 50. Until then the script answers the number itself, which a failure would show.
    TestInput::drag(webView, {{200, 200}, {200, 150}, {200, 100}});
    ASSERT_TRUE(eventually("window.scrollY > 50 ? 'scrolled' : String(window.scrollY)", "scrolled"));
    webView->scrollTo({0, 400});
    ASSERT_TRUE(eventually("String(window.scrollY)", "400"));
    std::optional<cg::Point> offset;
    webView->contentOffset([&](std::optional<cg::Point> point) { offset = point; });
    ASSERT_TRUE(waitFor([&] { return offset.has_value(); }));
    EXPECT_EQ(offset->y, 400);
    // At twice the size, 400 points of view hold 200 CSS pixels, the width the page reports below.
    webView->setPageZoom(2);
    EXPECT_EQ(webView->pageZoom(), 2);
    ASSERT_TRUE(eventually("String(window.innerWidth)", "200"));
}

TEST_F(WebViewTest, PagesCannotReadFilesOutsideTheirReadAccess) {
    // Both secrets lie one level above the site folder, where the probe page reaches for them by
    // ../ addresses.
    writeFile(dir / "secret.txt", "SECRET");
    writeFile(dir / "secret.js", "window.secretRan = true;");
    writeFile(site / "ok.js", "window.okRan = true;");
    writeFile(site / "probe.html", R"(<html><body>
<script src="ok.js"></script>
<script src="../secret.js"></script>
<iframe id="frame" src="../secret.txt"></iframe>
<script>
  window.results = {};
  fetch('../secret.txt').then(r => r.text()).then(t => results.fetch = 'read ' + t, e => results.fetch = 'refused');
  var xhr = new XMLHttpRequest();
  xhr.onload = () => results.xhr = 'read ' + xhr.responseText;
  xhr.onerror = () => results.xhr = 'refused';
  xhr.open('GET', '../secret.txt'); xhr.send();
  var probe = document.createElement('img');
  probe.onload = () => results.img = 'loaded'; probe.onerror = () => results.img = 'refused';
  probe.src = '../secret.txt';
</script></body></html>)");
    loadSitePage("probe.html");
    // Proves that the page can load a script from its own folder, so the refusals below are not
    // those of a page that loads nothing.
    EXPECT_TRUE(eventually("String(window.okRan)", "true"));
    // Attempts that have no outcome yet join as empty texts, giving ",,", so this waits until all
    // three have answered.
    EXPECT_TRUE(eventually("[results.fetch, results.xhr, results.img].join()", "refused,refused,refused"));
    EXPECT_EQ(evaluateText("String(window.secretRan)"), "undefined");
    // The frame may have no document, an error page or one that throws on access. Each is fine as
    // long as the secret's text does not appear.
    EXPECT_EQ(evaluateText("(function(){try{var d=document.getElementById('frame').contentDocument;"
                           "return d && d.body ? d.body.textContent : ''}catch(e){return 'denied'}})()").find("SECRET"),
              std::string::npos);

    // Read access to the page alone: its own folder's script is refused as well.
    int finished = recorder->finished;
    // The page's own address is given as the read access, which makes it the access of a single
    // file.
    webView->loadFileURL(fileURL(site / "probe.html"), fileURL(site / "probe.html"));
    ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    EXPECT_TRUE(eventually("[results.fetch, results.xhr].join()", "refused,refused"));
    EXPECT_EQ(evaluateText("String(window.okRan)"), "undefined");

    // A file address as a request: its own folder, nothing beyond.
    finished = recorder->finished;
    // No read access is passed here. That ok.js runs again shows the page's folder was granted.
    webView->loadRequest(fileURL(site / "probe.html"));
    ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    EXPECT_TRUE(eventually("String(window.okRan)", "true"));
    EXPECT_TRUE(eventually("[results.fetch, results.xhr, results.img].join()", "refused,refused,refused"));
    EXPECT_EQ(evaluateText("String(window.secretRan)"), "undefined");

    // A load outside the read access, and a web page, get no local file either.
    webView->loadFileURL(fileURL(dir / "secret.txt"), fileURL(site));
    ASSERT_TRUE(waitFor([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->errors.back().domain, kWebViewErrorDomain);
    EXPECT_EQ(recorder->errors.back().code, static_cast<std::int64_t>(WebViewError::FileAccessDenied));
    finished = recorder->finished;
    // The page is given as text, so no server has to answer at the base address; that address
    // makes it a web page rather than a local one.
    webView->loadHTMLString("<script>fetch('" + fileURL(dir / "secret.txt") +
                                "').then(r=>r.text()).then(t=>window.got=t,e=>window.got='refused')</script>",
                            "http://127.0.0.1:9/");
    ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    EXPECT_TRUE(eventually("String(window.got)", "refused"));
}

TEST_F(WebViewTest, FailedLoadsAndWebsiteDataStayWithTheWebView) {
    // A missing page fails and never finishes; an unknown scheme is not loaded.
    std::filesystem::create_directories(site);
    // No page was written in this test, so the folder exists but the file does not. The id is
    // returned although the load is going to fail.
    WebNavigationId missing = webView->loadFileURL(fileURL(site / "missing.html"), fileURL(site));
    ASSERT_TRUE(waitFor([&] { return !recorder->errors.empty(); }));
    EXPECT_EQ(recorder->events.back(), "fail-provisional " + std::to_string(missing));
    WebNavigationId ftp = webView->loadRequest("ftp://127.0.0.1/file");
    // Waiting for exactly two errors keeps the first failure from being taken for this one.
    ASSERT_TRUE(waitFor([&] { return recorder->errors.size() == 2; }));
    EXPECT_EQ(recorder->events.back(), "fail-provisional " + std::to_string(ftp));
    EXPECT_EQ(recorder->errors.back().code, static_cast<std::int64_t>(WebViewError::UnsupportedURL));
    EXPECT_EQ(recorder->finished, 0);

    // Cookies of web pages are kept until the website data is removed.
    auto loadCookiePage = [&] {
        // The ASSERT returns from this lambda alone, so each load is followed by a check of what
        // the page sees.
        int finished = recorder->finished;
        webView->loadHTMLString("<p>cookies</p>", "http://127.0.0.1:9/page");
        ASSERT_TRUE(waitFor([&] { return recorder->finished > finished; }));
    };
    loadCookiePage();
    // The age makes it a lasting cookie, not one of the session. The script then reads it back as
    // its result.
    EXPECT_EQ(evaluateText("document.cookie = 'k=v; max-age=3600'; document.cookie"), "k=v");
    // A new load makes a new document, so the cookie it sees must come from the store.
    loadCookiePage();
    EXPECT_EQ(evaluateText("document.cookie"), "k=v");
    bool cleared = false;
    // The removal is asynchronous. The page is loaded again only after the handler has reported
    // its end.
    WebView::removeAllWebsiteData([&] { cleared = true; });
    ASSERT_TRUE(waitFor([&] { return cleared; }));
    loadCookiePage();
    EXPECT_EQ(evaluateText("document.cookie"), "");
}

// Without the engine's libraries (opened at the first web view, not at the program's start) a web
// view stays empty and says which library is missing, as it does without a display.
TEST(WebViewWithoutEngineLibraryTest, LoadsFailNamingTheMissingLibrary) {
    // Set before the web view is made, since that is when the libraries are opened. The same name
    // must turn up in the error's text below.
    ns::SharedLibrary::setMissingForTesting("the web engine (WebKitGTK)", true);
    auto webView = std::make_shared<WebView>(cg::Rect{0, 0, 100, 100});
    auto recorder = std::make_shared<Recorder>();
    webView->setNavigationDelegate(recorder);
    webView->loadHTMLString("<p>text</p>", "");
    const bool failed = waitFor([&] { return !recorder->errors.empty(); }, 5);
    const bool available = WebView::isEngineAvailable();
    // Undone before the first ASSERT, which could leave the test early and keep the library marked
    // missing for later tests. The two results were therefore stored first.
    ns::SharedLibrary::setMissingForTesting("the web engine (WebKitGTK)", false);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(available);
    EXPECT_EQ(recorder->errors[0].code, static_cast<std::int64_t>(WebViewError::EngineUnavailable));
    EXPECT_NE(recorder->errors[0].localizedDescription().find("the web engine (WebKitGTK)"), std::string::npos)
        << recorder->errors[0].localizedDescription();
    EXPECT_EQ(recorder->finished, 0);
}

// Without a display the engine cannot start: the web view stays empty and says why. Run in a
// process of its own (the engine of this one is started already).
TEST(WebViewWithoutDisplayTest, LoadsAndScriptsFailWithAClearError) {
    // This style starts the test program afresh for the child instead of continuing in a bare
    // fork, so the child does not inherit an engine that is already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child and must end it by itself. The parent checks the exit code and
    // looks for the line written to stderr.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            auto webView = std::make_shared<WebView>(cg::Rect{0, 0, 100, 100});
            auto recorder = std::make_shared<Recorder>();
            webView->setNavigationDelegate(recorder);
            webView->loadHTMLString("<p>text</p>", "");
            std::optional<ns::Error> scriptError;
            webView->evaluateJavaScript("1", [&](std::optional<ns::Value>, std::optional<ns::Error> error) {
                // A default error stands for a call without one, so a set scriptError means that
                // the handler was called. The code comparison further down then fails for it.
                scriptError = error ? error : ns::Error{};
            });
            bool done = waitFor([&] { return !recorder->errors.empty() && scriptError; }, 5);
            bool ok = done && !WebView::isEngineAvailable() &&
                      recorder->errors[0].code == static_cast<std::int64_t>(WebViewError::EngineUnavailable) &&
                      scriptError->code == static_cast<std::int64_t>(WebViewError::EngineUnavailable) &&
                      recorder->finished == 0 && renderViewToImage(*webView)->pixelAt(50, 50).a == 0;
            std::fprintf(stderr, "%s\n", ok ? "inert as expected" : "not inert");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "inert as expected");
}

}  // namespace
}  // namespace ui
