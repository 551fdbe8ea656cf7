#include "platform/graphics/PDFDocument.h"

#include <cairo.h>
#include <dlfcn.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/foundation/LazySymbols.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/PDFOpenCheck.h"

// poppler is opened at the first PDF, not at the program's start (see SharedLibrary.h).
#define CC_POPPLER_FUNCTIONS(X)                                                                   \
    X(poppler_document_new_from_file)                                                             \
    X(poppler_document_get_n_pages)                                                               \
    X(poppler_document_get_page)                                                                  \
    X(poppler_page_get_crop_box)                                                                  \
    X(poppler_page_get_size)                                                                      \
    X(poppler_page_render)

namespace {

CC_LAZY_LIBRARY(PopplerFunctions, popplerFunctions, popplerLibrary, "the PDF library", CC_POPPLER_FUNCTIONS,
                "libpoppler-glib.so.8")

}  // namespace

#define poppler_document_new_from_file (popplerFunctions.poppler_document_new_from_file)
#define poppler_document_get_n_pages (popplerFunctions.poppler_document_get_n_pages)
#define poppler_document_get_page (popplerFunctions.poppler_document_get_page)
#define poppler_page_get_crop_box (popplerFunctions.poppler_page_get_crop_box)
#define poppler_page_get_size (popplerFunctions.poppler_page_get_size)
#define poppler_page_render (popplerFunctions.poppler_page_render)

namespace {

// The pictures of one page's drawing, on the drawing's thread. poppler takes a picture's whole
// bitmap (4 bytes a pixel) before it reads the picture's data, at the size the file claims, even
// when the page is drawn a few hundred pixels wide: a 2.6 MB file with one picture said to be
// 30,000 x 30,000 took more than 3 GiB and a minute and a half. While a page is drawn, a picture
// past the decoders' own bound (cg::codec::decodableSize) or past what is left of the page's
// budget is refused before its memory is taken; poppler then leaves it out and draws the rest.
struct PageDrawing {
    bool active = false;
    std::uint64_t pixelsLeft = 0;
    bool pictureLeftOut = false;
};
thread_local PageDrawing pageDrawing;

using CreateImageSurface = cairo_surface_t* (*)(cairo_format_t, int, int);
using CreateSurfacePattern = cairo_pattern_t* (*)(cairo_surface_t*);

CreateImageSurface cairoCreateImageSurface() {
    static const auto create = reinterpret_cast<CreateImageSurface>(::dlsym(RTLD_NEXT, "cairo_image_surface_create"));
    return create;
}

// What a refused picture gets: cairo's surface for a size it cannot make (one shared surface in an
// error state, never freed), which the renderer checks before it reads the picture's data.
cairo_surface_t* refusedPictureSurface() {
    static cairo_surface_t* const surface = cairoCreateImageSurface()(CAIRO_FORMAT_ARGB32, -1, -1);
    return surface;
}

}  // namespace

// Every bitmap poppler takes for a picture comes from here: these definitions stand in front of
// cairo's own for the whole program (the program's symbols come first), and outside a page's
// drawing they only pass the call on. cairo's own calls inside the library do not come here.
extern "C" cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    PageDrawing& drawing = pageDrawing;
    if (drawing.active && width > 0 && height > 0) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (!cg::codec::decodableSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)) ||
            pixels > drawing.pixelsLeft) {
            drawing.pictureLeftOut = true;
            return refusedPictureSurface();
        }
        drawing.pixelsLeft -= pixels;
    }
    return cairoCreateImageSurface()(format, width, height);
}

// The renderer makes a pattern of a refused picture's surface before it looks at the surface's
// state, and drops that pattern without freeing it; cairo makes a new one each time. A refused
// picture gets one shared pattern in the same error state instead, so nothing is left behind.
extern "C" cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface) {
    static const auto create =
        reinterpret_cast<CreateSurfacePattern>(::dlsym(RTLD_NEXT, "cairo_pattern_create_for_surface"));
    if (surface != nullptr && surface == refusedPictureSurface()) {
        static cairo_pattern_t* const refused = create(surface);
        return cairo_pattern_reference(refused);
    }
    return create(surface);
}

namespace cg {

namespace {

// A GObject reference, released with g_object_unref.
template <typename T>
struct GObjectRef {
    T* object = nullptr;
    explicit GObjectRef(T* o) : object(o) {}
    ~GObjectRef() {
        if (object != nullptr) g_object_unref(object);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

}  // namespace

struct PDFPage::Impl {
    explicit Impl(PopplerPage* p) : page(p) {}
    GObjectRef<PopplerPage> page;
};

struct PDFDocument::Impl {
    explicit Impl(PopplerDocument* d) : document(d) {}
    GObjectRef<PopplerDocument> document;

    // The pages handed out last, most recent first. A page made afresh costs about a fifth of a
    // whole drawing of it again (the renderer sets up each page object on its first drawing),
    // and viewers ask for the same few pages over and over. The entries hold poppler's pages
    // only, not PDFPage objects, which hold the document.
    struct CachedPage {
        std::int64_t number;
        std::shared_ptr<PDFPage::Impl> impl;
        int rotation;
        Rect box;
    };
    static constexpr std::size_t kCachedPages = 8;
    std::mutex cacheLock;
    std::deque<CachedPage> cache;
};

// ---------------------------------------------------------------- document

PDFDocument::PDFDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PDFDocument::~PDFDocument() = default;

std::shared_ptr<PDFDocument> PDFDocument::openFile(const std::string& path) {
    if (path.empty()) return nullptr;
    // Without the library no document opens: callers treat it as a file that cannot be read.
    if (!popplerLibrary().available()) return nullptr;
    // Only a file that opened in the checker's process within its limits is opened here.
    if (!PDFOpenCheck::allows(path)) return nullptr;
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        if (error != nullptr) g_error_free(error);
        return nullptr;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (error != nullptr) g_error_free(error);
    if (document == nullptr) return nullptr;
    return std::shared_ptr<PDFDocument>(new PDFDocument(std::make_unique<Impl>(document)));
}

std::int64_t PDFDocument::numberOfPages() const {
    return poppler_document_get_n_pages(impl_->document.object);
}

std::shared_ptr<PDFPage> PDFDocument::page(std::int64_t number) const {
    if (number < 1 || number > numberOfPages()) return nullptr;
    {
        std::lock_guard guard(impl_->cacheLock);
        auto& cache = impl_->cache;
        const auto found = std::find_if(cache.begin(), cache.end(),
                                        [number](const Impl::CachedPage& c) { return c.number == number; });
        if (found != cache.end()) {
            Impl::CachedPage hit = *found;
            cache.erase(found);
            cache.push_front(hit);
            return std::shared_ptr<PDFPage>(new PDFPage(shared_from_this(), hit.impl, number, hit.rotation, hit.box));
        }
    }
    PopplerPage* page = poppler_document_get_page(impl_->document.object, static_cast<int>(number - 1));
    if (page == nullptr) return nullptr;
    auto impl = std::make_shared<PDFPage::Impl>(page);

    PopplerRectangle crop{};
    poppler_page_get_crop_box(page, &crop);
    const Rect box = Rect{crop.x1, crop.y1, crop.x2 - crop.x1, crop.y2 - crop.y1}.standardized();
    // The size poppler reports has the sides exchanged for a quarter turn.
    double shownWidth = 0, shownHeight = 0;
    poppler_page_get_size(page, &shownWidth, &shownHeight);
    const bool sidesExchanged = std::fabs(box.width() - box.height()) > 1e-6 &&
                                std::fabs(shownWidth - box.height()) < 1e-6 &&
                                std::fabs(shownHeight - box.width()) < 1e-6;
    const int rotation = sidesExchanged ? 90 : 0;
    {
        std::lock_guard guard(impl_->cacheLock);
        impl_->cache.push_front(Impl::CachedPage{number, impl, rotation, box});
        if (impl_->cache.size() > Impl::kCachedPages) impl_->cache.pop_back();
    }
    return std::shared_ptr<PDFPage>(new PDFPage(shared_from_this(), std::move(impl), number, rotation, box));
}

// ---------------------------------------------------------------- page

PDFPage::PDFPage(std::shared_ptr<const PDFDocument> document, std::shared_ptr<Impl> impl, std::int64_t number,
                 int rotation, Rect box)
    : document_(std::move(document)), impl_(std::move(impl)), number_(number), rotation_(rotation), box_(box) {}

Rect PDFPage::turnedByQuarterTurns(const Rect& box, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    const Rect b = box.standardized();
    // Counterclockwise by q quarters in a y-up space: (x, y) -> (-y, x) for each quarter.
    const Point corners[4] = {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()}, {b.minX(), b.maxY()}};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        Point p = corners[i];
        for (int k = 0; k < q; ++k) p = Point{-p.y, p.x};
        if (i == 0) {
            minX = maxX = p.x;
            minY = maxY = p.y;
        } else {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

Rect PDFPage::rotatedBox() const {
    // Turned by -angle: q = -(angle div 90) quarter turns counterclockwise.
    return turnedByQuarterTurns(box_, -(rotation_ / 90));
}

bool PDFPage::drawInContext(Context& context, std::uint64_t picturePixels) const {
    const Rect shown = rotatedBox();
    if (shown.width() <= 0 || shown.height() <= 0) return true;
    cairo_t* cr = context.cairo();
    bool whole = true;
    context.paint([&] {
        cairo_save(cr);
        // poppler draws y down from the turned box's top-left corner; the page lands upright in
        // this y-up space with its bottom-left corner at the origin.
        cairo_translate(cr, 0, shown.height());
        cairo_scale(cr, 1, -1);
        cairo_rectangle(cr, 0, 0, shown.width(), shown.height());
        cairo_clip(cr);
        PageDrawing& drawing = pageDrawing;
        const PageDrawing outer = drawing;
        drawing = PageDrawing{true, picturePixels, false};
        poppler_page_render(impl_->page.object, cr);
        whole = !drawing.pictureLeftOut;
        drawing = outer;
        cairo_restore(cr);
    });
    return whole;
}

}  // namespace cg
