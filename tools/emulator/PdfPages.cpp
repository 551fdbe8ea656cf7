#include "tools/emulator/PdfPages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <jpeglib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/xml/XmlDocument.h"

namespace emu::pdfpages {
namespace {

struct GObjectDeleter {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
using Document = std::unique_ptr<PopplerDocument, GObjectDeleter>;
using Page = std::unique_ptr<PopplerPage, GObjectDeleter>;

Document openDocument(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return nullptr;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (error) g_error_free(error);
    return Document(document);
}

// libjpeg's errors end the encoding instead of the process.
struct JpegError {
    jpeg_error_mgr manager;
    bool failed = false;
};

std::optional<std::string> encodeJpeg(cairo_surface_t* surface, int quality) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;

    jpeg_compress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr common) {
        // Marks the failure; the caller checks it after each step (no longjmp across C++ frames).
        reinterpret_cast<JpegError*>(common->err)->failed = true;
    };
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height && !error.failed; ++y) {
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = source[x];
            row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>((p >> 16) & 0xff);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>((p >> 8) & 0xff);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p & 0xff);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::optional<std::string> out;
    if (!error.failed && buffer) out = std::string(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// ---------------------------------------------------------------- the annotation document

struct Point {
    double x = 0;
    double y = 0;
};

struct Item {
    std::string type;
    double red = 0, green = 0, blue = 0;
    double weight = 1;
    std::string text;
    std::vector<Point> points;  // line: start, end; curve: start, middles, end; rect: 4 corners
    Point start;                // text: the baseline start
};

struct AnnotatedPage {
    int pageno = 0;
    double width = 0;
    double height = 0;
    std::vector<Item> items;
};

std::string textOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

std::string attributeOf(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) out.push_back(std::atof(part.c_str()));
    return out;
}

Point pointOf(xmlNode* node) {
    auto n = numbers(textOf(node));
    return n.size() >= 2 ? Point{n[0], n[1]} : Point{};
}

std::optional<std::vector<AnnotatedPage>> readDocument(const std::string& xml) {
    if (xml.size() > kMaxAnnotationBytes) return std::nullopt;
    // Read as the client reads the documents it exchanges: no network, no DTD, and a document
    // that declares an entity refused (an entity referenced over and over would expand to
    // gigabytes in the text reads below).
    auto parsed = ns::XmlDocument::parse(xml);
    if (!parsed) return std::nullopt;
    xmlDoc* doc = parsed->raw();
    std::vector<AnnotatedPage> pages;
    xmlNode* root = xmlDocGetRootElement(doc);
    const auto named = [](xmlNode* n, const char* name) {
        return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
    };
    for (xmlNode* pageNode = root ? root->children : nullptr; pageNode; pageNode = pageNode->next) {
        if (!named(pageNode, "page")) continue;
        AnnotatedPage page;
        page.pageno = std::atoi(attributeOf(pageNode, "pageno").c_str());
        page.width = std::atof(attributeOf(pageNode, "width").c_str());
        page.height = std::atof(attributeOf(pageNode, "height").c_str());
        for (xmlNode* itemNode = pageNode->children; itemNode; itemNode = itemNode->next) {
            if (!named(itemNode, "item")) continue;
            Item item;
            item.type = attributeOf(itemNode, "type");
            std::map<std::string, Point> corners;
            for (xmlNode* child = itemNode->children; child; child = child->next) {
                if (child->type != XML_ELEMENT_NODE) continue;
                const std::string name = reinterpret_cast<const char*>(child->name);
                if (name == "color") {
                    auto c = numbers(textOf(child));
                    if (c.size() >= 4) {
                        item.red = c[1] / 255;
                        item.green = c[2] / 255;
                        item.blue = c[3] / 255;
                    }
                } else if (name == "weight") {
                    item.weight = std::atof(textOf(child).c_str());
                } else if (name == "text") {
                    item.text = textOf(child);
                } else if (name == "start" || name == "middle" || name == "end") {
                    if (item.type == "text" && name == "start") {
                        item.start = pointOf(child);
                    } else {
                        item.points.push_back(pointOf(child));
                    }
                } else if (name == "lefttop" || name == "righttop" || name == "rightbottom" ||
                           name == "leftbottom") {
                    corners[name] = pointOf(child);
                }
            }
            if (item.type == "rect") {
                for (const char* corner : {"lefttop", "righttop", "rightbottom", "leftbottom"}) {
                    item.points.push_back(corners[corner]);
                }
            }
            page.items.push_back(std::move(item));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

void drawItems(cairo_t* cr, const AnnotatedPage& page, double pageWidth, double pageHeight) {
    if (page.width <= 0 || page.height <= 0) return;
    const double sx = pageWidth / page.width;
    const double sy = pageHeight / page.height;
    for (const Item& item : page.items) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, item.red, item.green, item.blue);
        if (item.type == "text") {
            cairo_select_font_face(cr, "IPAMincho", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, std::max(1.0, item.weight * sy));
            double y = item.start.y * sy;
            std::stringstream lines(item.text);
            std::string line;
            while (std::getline(lines, line)) {
                cairo_move_to(cr, item.start.x * sx, y);
                cairo_show_text(cr, line.c_str());
                y += item.weight * sy * 1.2;
            }
        } else if (!item.points.empty()) {
            cairo_set_line_width(cr, std::max(0.5, item.weight * std::min(sx, sy)));
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr, item.points[0].x * sx, item.points[0].y * sy);
            for (std::size_t i = 1; i < item.points.size(); ++i) {
                cairo_line_to(cr, item.points[i].x * sx, item.points[i].y * sy);
            }
            if (item.type == "rect") cairo_close_path(cr);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<int> pageCount(const std::string& path) {
    Document document = openDocument(path);
    if (!document) return std::nullopt;
    return poppler_document_get_n_pages(document.get());
}

std::optional<std::string> renderPageJpeg(const std::string& path, int page, double dpi) {
    Document document = openDocument(path);
    if (!document || page < 1 || page > poppler_document_get_n_pages(document.get())) return std::nullopt;
    Page p(poppler_document_get_page(document.get(), page - 1));
    if (!p) return std::nullopt;
    double width = 0, height = 0;
    poppler_page_get_size(p.get(), &width, &height);
    const double scale = dpi / 72.0;
    const int pixelWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int pixelHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(p.get(), cr);
    cairo_destroy(cr);
    auto jpeg = encodeJpeg(surface, 85);
    cairo_surface_destroy(surface);
    return jpeg;
}

std::optional<std::string> annotatedPdf(const std::string& sourcePath, const std::string& annotationXml) {
    Document document = openDocument(sourcePath);
    if (!document) return std::nullopt;
    auto pages = readDocument(annotationXml);
    if (!pages) return std::nullopt;
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &out, 595, 842);
    cairo_t* cr = cairo_create(surface);
    const int count = poppler_document_get_n_pages(document.get());
    for (int i = 0; i < count; ++i) {
        Page p(poppler_document_get_page(document.get(), i));
        if (!p) continue;
        double width = 0, height = 0;
        poppler_page_get_size(p.get(), &width, &height);
        cairo_pdf_surface_set_size(surface, width, height);
        cairo_save(cr);
        poppler_page_render_for_printing(p.get(), cr);
        cairo_restore(cr);
        for (const auto& annotated : *pages) {
            if (annotated.pageno == i + 1) drawItems(cr, annotated, width, height);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return out;
}

// ---- net-print page images
std::optional<std::string> numberedPageJpeg(int number, int width, int height) {
    if (width < 1 || height < 1 || width > 2000 || height > 2000) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.6, 0.7);
    cairo_set_line_width(cr, std::max(2.0, width / 100.0));
    cairo_rectangle(cr, width * 0.05, height * 0.05, width * 0.9, height * 0.9);
    cairo_stroke(cr);
    for (int line = 0; line < 6; ++line) {
        const double y = height * (0.62 + 0.05 * line);
        cairo_move_to(cr, width * 0.15, y);
        cairo_line_to(cr, width * (line % 3 == 2 ? 0.5 : 0.85), y);
    }
    cairo_stroke(cr);
    const std::string text = std::to_string(number);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height * 0.35);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_set_source_rgb(cr, 0.2, 0.35, 0.6);
    cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, height * 0.45 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    auto jpeg = encodeJpeg(surface, 85);
    cairo_surface_destroy(surface);
    return jpeg;
}
// ---- end of net-print page images

}  // namespace emu::pdfpages
