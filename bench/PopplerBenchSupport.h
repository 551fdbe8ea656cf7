// The floor of the PDF benchmarks: bare poppler drawing one page onto a new cairo image.
#pragma once

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <poppler.h>

#include <chrono>

#include "bench/BenchSupport.h"

namespace benchsupport {

// Seconds poppler_page_render takes to draw `page` onto a new width x height image, scaled by
// `scale` and moved by (dx, dy) points of the image; `white` paints the image white first.
inline double timePopplerRender(PopplerPage* page, int width, int height, double scale, double dx, double dy,
                                bool white) {
    const auto start = std::chrono::steady_clock::now();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    if (white) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page, cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return secondsSince(start);
}

}  // namespace benchsupport
