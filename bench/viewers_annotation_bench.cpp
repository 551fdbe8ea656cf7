// Annotation drawing against bare cairo and pango drawing the same page.
//
//   BM_AnnotationLayerRatio: an A4 page image at 150 dpi (1240 x 1754) with 300 curves of 200
//     points and 50 text items, drawn whole by the canvas's PhotoShopLayer, against cairo
//     painting the same image, stroking the same quadratic paths and pango drawing the same
//     texts over their backgrounds. Counter ratio = layer time / cairo time, median of
//     interleaved rounds (goal <= 1.3).
//   BM_AnnotationLineDrawOutStep: one drawing-out step of a line on that page: the canvas's
//     move step and the layer drawn clipped to the area it asks to redraw (goal < 2 ms).

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/PSCurveView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "Classes/viewers/pageimage/PSXMLDataObject.h"
#include "Classes/viewers/pageimage/PhotoShopDelegate.h"
#include "Classes/viewers/pageimage/PhotoShopLayer.h"
#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"
#include "bench/BenchSupport.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Touch.h"

namespace {

constexpr double kPageW = 1240;
constexpr double kPageH = 1754;
constexpr int kCurves = 300;
constexpr int kCurvePoints = 200;
constexpr int kTexts = 50;

struct Page {
    ui::ImagePtr image;
    std::vector<std::vector<cg::Point>> curves;
    std::vector<std::string> texts;
    std::vector<cg::Point> textOrigins;
    std::shared_ptr<UIImageViewForPSEdit> canvas;
    std::shared_ptr<PhotoShopLayer> layer;
    std::shared_ptr<PSItemArray> items;
};

Page& page() {
    static Page* built = [] {
        auto* p = new Page();
        p->image = ui::Image::render({kPageW, kPageH}, 1, true, [](cg::Context& ctx) {
            ctx.setFillColor(1, 1, 1, 1);
            ctx.fillRect({0, 0, kPageW, kPageH});
            ctx.setFillColor(0.2, 0.2, 0.25, 1);
            for (double y = 120; y < kPageH - 120; y += 28) ctx.fillRect({110, y, kPageW - 220, 12});
        });
        p->canvas = UIImageViewForPSEdit::make({0, 0, kPageW, kPageH});
        p->canvas->setImage(p->image);
        p->items = std::make_shared<PSItemArray>();
        p->canvas->setPsImageArray(p->items);
        p->layer = PhotoShopLayer::layer();
        p->layer->setBounds({0, 0, kPageW, kPageH});
        p->canvas->setStatusForPsLayer(p->layer);
        for (int c = 0; c < kCurves; ++c) {
            std::vector<cg::Point> points;
            const double x0 = 60 + (c * 37) % 1000, y0 = 60 + (c * 53) % 1500;
            for (int i = 0; i < kCurvePoints; ++i)
                points.push_back({x0 + i * 0.8, y0 + 40 * std::sin(i / 9.0 + c)});
            auto curve = std::make_shared<PSCurveView>();
            curve->setDelegate(p->canvas);
            curve->setDrawColor(ui::Color::rgba((c % 3) / 2.0, 0.2, 0.6, 1));
            curve->setLineWidth(4);
            curve->setPointArray(points);
            p->items->items.push_back(curve);
            p->curves.push_back(points);
        }
        for (int t = 0; t < kTexts; ++t) {
            auto text = std::make_shared<PSTextShowLayer>();
            text->setDelegate(p->canvas);
            const cg::Point origin{80.0 + (t * 97) % 900, 80.0 + (t * 131) % 1600};
            const std::string body = "Annotation " + std::to_string(t) + "\nsecond line";
            text->setStartPt(origin);
            text->setText(body);
            text->setTextFontSize(20);
            text->setTextColor(ui::Color::black());
            text->setBackColor(ui::Color::rgba(1, 1, 0.6, 1));
            p->items->items.push_back(text);
            p->texts.push_back(body);
            p->textOrigins.push_back(origin);
        }
        return p;
    }();
    return *built;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double timeLayer() {
    auto ctx = cg::Context::makeImage({kPageW, kPageH});
    const auto start = std::chrono::steady_clock::now();
    page().layer->drawInContext(*ctx);
    ctx->flush();
    const double took = seconds(start);
    benchmark::DoNotOptimize(ctx->pixelAt(10, 10));
    return took;
}

double timeCairoFloor() {
    const Page& p = page();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kPageW), static_cast<int>(kPageH));
    cairo_t* cr = cairo_create(surface);
    const auto start = std::chrono::steady_clock::now();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_surface(cr, p.image->bitmap()->cairoSurface(), 0, 0);
    cairo_paint(cr);
    cairo_set_line_width(cr, 4);
    for (std::size_t c = 0; c < p.curves.size(); ++c) {
        const auto& pts = p.curves[c];
        cairo_set_source_rgba(cr, static_cast<double>(c % 3) / 2.0, 0.2, 0.6, 1);
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
            // The quadratic through the midpoints, as the curve item draws it, in cubic form.
            double x0, y0;
            cairo_get_current_point(cr, &x0, &y0);
            const double mx = (pts[i].x + pts[i + 1].x) / 2, my = (pts[i].y + pts[i + 1].y) / 2;
            cairo_curve_to(cr, x0 + 2.0 / 3 * (pts[i].x - x0), y0 + 2.0 / 3 * (pts[i].y - y0),
                           mx + 2.0 / 3 * (pts[i].x - mx), my + 2.0 / 3 * (pts[i].y - my), mx, my);
        }
        cairo_stroke(cr);
    }
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans,IPAGothic 20px");
    pango_layout_set_font_description(layout, font);
    for (std::size_t t = 0; t < p.texts.size(); ++t) {
        pango_layout_set_text(layout, p.texts[t].c_str(), -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_set_source_rgba(cr, 1, 1, 0.6, 1);
        cairo_rectangle(cr, p.textOrigins[t].x, p.textOrigins[t].y, w, h);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_move_to(cr, p.textOrigins[t].x, p.textOrigins[t].y);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_surface_flush(surface);
    const double took = seconds(start);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return took;
}

void BM_AnnotationLayerRatio(benchmark::State& state) {
    page();
    for (auto _ : state) {
        timeLayer();  // warm-up: fonts and glyph caches
        timeCairoFloor();
        std::vector<double> floorTimes, layerTimes;
        benchsupport::Rounds rounds(2);
        rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) -> std::optional<double> {
            const double took = variant == 0 ? timeCairoFloor() : timeLayer();
            (variant == 0 ? floorTimes : layerTimes).push_back(took);
            return took;
        });
        std::vector<double> ratios;
        for (std::size_t i = 0; i < floorTimes.size(); ++i) ratios.push_back(layerTimes[i] / floorTimes[i]);
        state.counters["ratio"] = benchsupport::median(ratios);
        state.counters["layer_ms"] = benchsupport::median(layerTimes) * 1000;
        state.counters["cairo_ms"] = benchsupport::median(floorTimes) * 1000;
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_AnnotationLayerRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// The touch of a finger over the canvas (the canvas has no superview: its own coordinates).
std::shared_ptr<ui::Touch> fingerAt(const std::shared_ptr<UIImageViewForPSEdit>& canvas, cg::Point p) {
    auto touch = std::make_shared<ui::Touch>();
    touch->setView(canvas);
    touch->setLocationInWindow(p);
    return touch;
}

// A line tool answer for the canvas: red, width 3.
struct LineSettings : PhotoShopDelegate {
    std::int32_t getCurrentPSEditStatus() override { return 4; }
    bool getisPSEditing() override { return true; }
    void scrollCanMove() override {}
    void scrollCannotMove() override {}
    ui::Color getPsDrawColor() override { return ui::Color::red(); }
    double getPsDrawLineWidth() override { return 3; }
    double getPSDrawTextSize() override { return 20; }
    std::int64_t getPSDrawTextType() override { return 0; }
    ui::Color getPSDrawTextBackColor() override { return ui::Color::white(); }
    void deleteCurrentSelectedView() override {}
    void setCurrentPSEditStatusTo(std::int32_t) override {}
    std::shared_ptr<PSTextEditorViewDelegate> getPSTextEditorViewDelegate() override { return nullptr; }
    std::shared_ptr<PSItemArray> getXmlDataImageArrayFromIndex(std::int64_t, cg::Size) override { return nullptr; }
    void undoStep() override {}
    void redoStep() override {}
    void savePSInfo() override {}
    void unselectedPSInfo() override {}
    bool isViewFixedPSDelegate() override { return false; }
    void changeSelectedImageColorAndWidthPS() override {}
    bool canShowLineWidthSelected() override { return true; }
    std::shared_ptr<PhotoShopLayer> getSimpleOnePSLayer() override { return nullptr; }
};

void BM_AnnotationLineDrawOutStep(benchmark::State& state) {
    Page& p = page();
    auto settings = std::make_shared<LineSettings>();
    p.canvas->setPsDelegate(settings);
    auto touch = fingerAt(p.canvas, {600, 800});
    p.canvas->touchesBegan({touch}, nullptr, 4);
    auto ctx = cg::Context::makeImage({kPageW, kPageH});
    p.layer->drawInContext(*ctx);
    int step = 0;
    for (auto _ : state) {
        touch->moveTo({600 + 40 * std::sin(step * 0.1), 800 + 40 * std::cos(step * 0.1)});
        ++step;
        p.canvas->touchesMoved({touch}, nullptr, 4);
        const cg::Rect area = p.layer->pendingRedrawRect().value_or(cg::Rect(0, 0, kPageW, kPageH));
        ctx->save();
        ctx->clipToRect(area);
        p.layer->drawInContext(*ctx);
        ctx->restore();
        ctx->flush();
        benchmark::DoNotOptimize(ctx->pixelAt(600, 800));
    }
    p.canvas->touchesEnded({touch}, nullptr, 4);
    // The line stays in the list; the ratio benchmark above has already run.
}
BENCHMARK(BM_AnnotationLineDrawOutStep)->Unit(benchmark::kMillisecond);

}  // namespace
