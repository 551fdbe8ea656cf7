// The platform's PDF view over a 300-page PDF (text and drawings, made here with cairo's PDF
// surface), 1024 x 704 points, fitted to the width.
//
//   BM_PDFViewScrollOneScreen: one frame of scrolling by one screen height: the offset set, the
//     view's page bookkeeping (views of the pages near the visible ones, pictures asked for) and
//     the whole view drawn into a 1024 x 704 image, as the window draws a frame. Between frames
//     (not timed) the view's pictures arrive from the background queue, so each frame shows
//     pages that are kept with their pictures. Time per frame (goal < 16 ms).
//   BM_PDFViewPageRenderRatio: a page that comes into view (page 150, by goToPage) drawn on the
//     background queue at the fit and handed to the main thread, from the call to its picture
//     shown, against poppler_page_render drawing the same page at the same pixel size onto a new
//     cairo image on a drawing thread of its own, handed over to it and back (the two hand-overs
//     between threads of any viewer that draws off its main thread), like with like: counter
//     ratio = the page again in a view that showed it before (its page object drawn before) /
//     poppler with a page object drawn before; ratio_first = the page's first drawing in a new
//     view / poppler's first drawing with a new page object. Medians of interleaved rounds (goal
//     <= 1.15 for both). ratio_same_thread and ratio_first_same_thread compare the same view
//     times with poppler drawing on the benchmark's own thread (no hand-over at all).

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/PopplerBenchSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/scrolling/PDFView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/support/PdfFixtures.h"

namespace {

constexpr int kViewersPdfviewBenchPages = 300;
constexpr std::int64_t kPageNumber = 150;
constexpr double kViewersPdfviewBenchWidth = 1024;
constexpr double kViewersPdfviewBenchHeight = 704;

struct ViewersPdfviewBenchFixture {
    ViewersPdfviewBenchFixture() {
        ns::RunLoop::setMainThread();
        path = pdffixtures::writeTemporary("pdfview-bench", kViewersPdfviewBenchPages);
        uri = "file://" + path;
        document = cg::PDFDocument::openFile(path);
    }
    ~ViewersPdfviewBenchFixture() { std::filesystem::remove(path); }
    std::string path;
    std::string uri;
    std::shared_ptr<cg::PDFDocument> document;
};

ViewersPdfviewBenchFixture& viewersPdfviewBenchFixture() {
    static ViewersPdfviewBenchFixture* f = new ViewersPdfviewBenchFixture();
    return *f;
}

// Serves the main run loop until the view has every picture it asked for.
void waitForPictures(const ui::PDFView& view) {
    while (view.isRendering()) ns::RunLoop::main().runOnce(0.001);
}

void BM_PDFViewScrollOneScreen(benchmark::State& state) {
    auto& f = viewersPdfviewBenchFixture();
    auto root =
        std::make_shared<ui::View>(cg::Rect{0, 0, kViewersPdfviewBenchWidth, kViewersPdfviewBenchHeight});
    auto view =
        std::make_shared<ui::PDFView>(cg::Rect{0, 0, kViewersPdfviewBenchWidth, kViewersPdfviewBenchHeight});
    root->addSubview(view);
    view->setDocument(f.document);
    waitForPictures(*view);
    auto& scroll = *view->scrollView();
    const double end = scroll.contentSize().height - kViewersPdfviewBenchHeight;
    double y = 0;
    for (auto _ : state) {
        y += kViewersPdfviewBenchHeight;
        if (y > end) y = 0;
        scroll.setContentOffset({0, y});
        auto frame = ui::renderViewToImage(*root);
        benchmark::DoNotOptimize(frame->pixelAt(512, 352));
        state.PauseTiming();
        waitForPictures(*view);
        state.ResumeTiming();
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_PDFViewScrollOneScreen)->Iterations(60)->Unit(benchmark::kMillisecond);

// Page 150 brought into view by goToPage, from the call to its picture shown.
double timeGoingToPage(ui::PDFView& view, int* pixelWidth) {
    const auto start = std::chrono::steady_clock::now();
    view.goToPageNumber(kPageNumber);
    while (view.pictureWidthOfPage(kPageNumber) == 0) ns::RunLoop::main().runOnce(0.0005);
    const double took = benchsupport::secondsSince(start);
    *pixelWidth = view.pictureWidthOfPage(kPageNumber);
    // The pages around it, queued after it, are done before the next round.
    waitForPictures(view);
    return took;
}

// The page's first drawing: a new view, whose page objects are new, as when a document has just
// been opened and the page comes into view for the first time.
double timeNewViewPage(const std::shared_ptr<ui::View>& root, int* pixelWidth) {
    auto& f = viewersPdfviewBenchFixture();
    auto view =
        std::make_shared<ui::PDFView>(cg::Rect{0, 0, kViewersPdfviewBenchWidth, kViewersPdfviewBenchHeight});
    root->addSubview(view);
    view->setDocument(f.document);
    waitForPictures(*view);
    const double took = timeGoingToPage(*view, pixelWidth);
    view->removeFromSuperview();
    return took;
}

// The page again in a view that has shown it: it had gone with its picture (the view shows the
// first page meanwhile), and its page object is the one drawn before.
double timeViewPageAgain(ui::PDFView& view, int* pixelWidth) {
    view.goToPageNumber(1);
    waitForPictures(view);
    return timeGoingToPage(view, pixelWidth);
}

double pageScale(PopplerPage* page, int width, int* height) {
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    const double scale = width / w;
    *height = static_cast<int>(std::lround(h * scale));
    return scale;
}

// poppler drawing the page with a page object drawn before.
double timePopplerPage(PopplerPage* page, int width) {
    int height = 0;
    const double scale = pageScale(page, width, &height);
    return benchsupport::timePopplerRender(page, width, height, scale, 0, 0, true);
}

// poppler's first drawing of the page: a new page object, as a program showing the page for the
// first time makes (poppler sets a page object up at its first drawing).
double timePopplerFirstDrawing(PopplerDocument* document, int width) {
    const auto start = std::chrono::steady_clock::now();
    PopplerPage* page = poppler_document_get_page(document, static_cast<int>(kPageNumber - 1));
    int height = 0;
    const double scale = pageScale(page, width, &height);
    benchsupport::timePopplerRender(page, width, height, scale, 0, 0, true);
    const double took = benchsupport::secondsSince(start);
    // Released outside the timing, as the view's page objects are.
    g_object_unref(page);
    return took;
}

// The floor's drawing thread: a page handed to it, drawn there, and handed back to the caller
// waiting for it, as the view hands a page to its rendering queue and takes the picture back on
// the main thread. Between pages the thread sleeps, as the queue's thread does.
class PopplerDrawingThread {
public:
    PopplerDrawingThread() : thread_([this] { serve(); }) {}
    ~PopplerDrawingThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Runs `job` on the drawing thread; returns once it has run.
    void run(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        done_ = false;
        wake_.notify_all();
        finished_.wait(lock, [this] { return done_; });
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            auto job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            job();
            lock.lock();
            done_ = true;
            finished_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::function<void()> job_;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The same drawing on the floor's drawing thread, timed from the hand-over to the picture back.
double timeHandedOver(PopplerDrawingThread& thread, const std::function<double()>& draw) {
    const auto start = std::chrono::steady_clock::now();
    thread.run([&] { draw(); });
    return benchsupport::secondsSince(start);
}

void BM_PDFViewPageRenderRatio(benchmark::State& state) {
    auto& f = viewersPdfviewBenchFixture();
    auto root =
        std::make_shared<ui::View>(cg::Rect{0, 0, kViewersPdfviewBenchWidth, kViewersPdfviewBenchHeight});
    auto view =
        std::make_shared<ui::PDFView>(cg::Rect{0, 0, kViewersPdfviewBenchWidth, kViewersPdfviewBenchHeight});
    root->addSubview(view);
    view->setDocument(f.document);
    waitForPictures(*view);
    PopplerDocument* document = poppler_document_new_from_file(f.uri.c_str(), nullptr, nullptr);
    PopplerPage* page = poppler_document_get_page(document, static_cast<int>(kPageNumber - 1));
    PopplerDrawingThread drawingThread;
    enum { kPoppler, kView, kPopplerFirst, kViewFirst, kPopplerSameThread, kPopplerFirstSameThread };
    int width = 0;
    for (auto _ : state) {
        // Warm-up: fonts, the page's resources, and the page objects of both sides drawn once.
        timeNewViewPage(root, &width);
        timeViewPageAgain(*view, &width);
        timePopplerPage(page, width);
        timePopplerFirstDrawing(document, width);
        timeHandedOver(drawingThread, [&] { return timePopplerPage(page, width); });
        benchsupport::Rounds rounds(6);
        rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) -> std::optional<double> {
            switch (variant) {
                case kPoppler: return timeHandedOver(drawingThread, [&] { return timePopplerPage(page, width); });
                case kView: return timeViewPageAgain(*view, &width);
                case kPopplerFirst:
                    return timeHandedOver(drawingThread, [&] { return timePopplerFirstDrawing(document, width); });
                case kViewFirst: return timeNewViewPage(root, &width);
                case kPopplerSameThread: return timePopplerPage(page, width);
                default: return timePopplerFirstDrawing(document, width);
            }
        });
        // Ratios of times from the throughput ratios Rounds reports (floor seconds / measured).
        const auto inverted = [&](const std::string& name, std::size_t floor, std::size_t measured) {
            rounds.report(state, "throughput_" + name, floor, measured);
            state.counters[name] = 1.0 / state.counters["throughput_" + name];
        };
        inverted("ratio", kPoppler, kView);
        inverted("ratio_first", kPopplerFirst, kViewFirst);
        inverted("ratio_same_thread", kPopplerSameThread, kView);
        inverted("ratio_first_same_thread", kPopplerFirstSameThread, kViewFirst);
        state.counters["view_ms"] = rounds.medianSeconds(kView) * 1000;
        state.counters["poppler_ms"] = rounds.medianSeconds(kPoppler) * 1000;
        state.counters["view_first_ms"] = rounds.medianSeconds(kViewFirst) * 1000;
        state.counters["poppler_first_ms"] = rounds.medianSeconds(kPopplerFirst) * 1000;
        state.counters["poppler_same_thread_ms"] = rounds.medianSeconds(kPopplerSameThread) * 1000;
        state.counters["poppler_first_same_thread_ms"] = rounds.medianSeconds(kPopplerFirstSameThread) * 1000;
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    g_object_unref(page);
    g_object_unref(document);
}
BENCHMARK(BM_PDFViewPageRenderRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
