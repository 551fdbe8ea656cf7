#include "tests/support/PdfFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

namespace pdffixtures {
namespace {

void drawPage(cairo_t* cr, const Page& page, int number, bool rich) {
    const double w = page.width, h = page.height;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 4);
    cairo_rectangle(cr, 10, 10, w - 20, h - 20);
    cairo_stroke(cr);
    const double mark = std::min(w, h) / 8;
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, mark, mark);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, w - mark, h - mark, mark, mark);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, std::min(w, h) / 4);
    const std::string label = std::to_string(number);
    cairo_move_to(cr, w / 3, h / 2);
    cairo_show_text(cr, label.c_str());
    if (!rich) return;
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    for (int line = 0; line < 60; ++line) {
        cairo_move_to(cr, 40, 60 + line * 12);
        const std::string text = "Line " + std::to_string(line + 1) + " of page " + label +
                                 ": the quick brown fox jumps over the lazy dog, 0123456789.";
        cairo_show_text(cr, text.c_str());
    }
    cairo_set_line_width(cr, 1.5);
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 8; ++col) {
            const double x = 40 + col * (w - 80) / 8, y = h * 0.75 + row * 20;
            cairo_set_source_rgb(cr, col / 8.0, row / 6.0, 0.5);
            if ((row + col) % 2 == 0) {
                cairo_arc(cr, x + 8, y + 8, 7, 0, 6.283);
                cairo_fill(cr);
            } else {
                cairo_move_to(cr, x, y);
                cairo_curve_to(cr, x + 20, y - 10, x + 30, y + 25, x + 50, y + 5);
                cairo_stroke(cr);
            }
        }
    }
}

// Adds "/Rotate N" to the page dictionaries that need one and writes a new cross-reference
// table (the objects move).
bool addRotations(std::string& pdf, const std::vector<Page>& pages) {
    std::size_t at = 0;
    for (const Page& page : pages) {
        const std::string type = "/Type /Page";
        for (;;) {
            at = pdf.find(type, at);
            if (at == std::string::npos) return false;
            const char next = pdf[at + type.size()];
            at += type.size();
            if (next != 's') break;  // not /Type /Pages
        }
        if (page.rotate != 0) {
            const std::string entry = " /Rotate " + std::to_string(page.rotate);
            pdf.insert(at, entry);
            at += entry.size();
        }
    }
    // Rebuild the table from the objects' positions.
    const std::size_t xref = pdf.rfind("\nxref\n");
    if (xref == std::string::npos) return false;
    std::map<int, std::size_t> offsets;
    static const std::regex object(R"((^|\n)(\d+) 0 obj\b)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(xref), object);
         it != std::sregex_iterator(); ++it) {
        const std::size_t start = static_cast<std::size_t>(it->position(0)) + it->length(1);
        offsets[std::stoi((*it)[2].str())] = start;
    }
    const std::size_t trailer = pdf.find("trailer", xref);
    if (trailer == std::string::npos || offsets.empty()) return false;
    const int count = offsets.rbegin()->first + 1;
    std::ostringstream table;
    table << "\nxref\n0 " << count << "\n0000000000 65535 f \n";
    for (int n = 1; n < count; ++n) {
        char line[32];
        const auto found = offsets.find(n);
        if (found == offsets.end()) {
            std::snprintf(line, sizeof line, "0000000000 00000 f \n");
        } else {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", found->second);
        }
        table << line;
    }
    const std::size_t startxref = pdf.find("startxref", trailer);
    if (startxref == std::string::npos) return false;
    std::string tail = pdf.substr(trailer, startxref - trailer);
    pdf = pdf.substr(0, xref) + table.str() + tail + "startxref\n" + std::to_string(xref + 1) + "\n%%EOF\n";
    return true;
}

}  // namespace

bool write(const std::string& path, const std::vector<Page>& pages, bool rich) {
    if (pages.empty()) return false;
    bool rotated = false;
    for (const Page& p : pages) rotated = rotated || p.rotate != 0;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages.front().width, pages.front().height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    int number = 1;
    for (const Page& page : pages) {
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        drawPage(cr, page, number++, rich);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok || !rotated) return ok;

    std::ifstream in(path, std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (!addRotations(pdf, pages)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pdf;
    return static_cast<bool>(out);
}

}  // namespace pdffixtures

namespace pdffixtures {

cg::BitmapRef renderWithPoppler(const std::string& path, int pageIndex, int width, int height) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return nullptr;
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    if (document == nullptr) return nullptr;
    PopplerPage* page = poppler_document_get_page(document, pageIndex);
    if (page == nullptr) {
        g_object_unref(document);
        return nullptr;
    }
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const double scale = std::min(width / w, height / h);
    cairo_translate(cr, (width - w * scale) / 2, (height - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto bitmap = std::make_shared<cg::Bitmap>(width, height, cg::PixelFormat::ARGB32);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->data() + static_cast<std::ptrdiff_t>(y) * bitmap->stride(),
                    data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(width) * 4);
    cairo_surface_destroy(surface);
    g_object_unref(page);
    g_object_unref(document);
    return bitmap;
}

bool writeWithObjectNumbered(const std::string& path, long long objectNumber) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "%PDF-1.4\n"
           "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
           "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
           "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n"
        << objectNumber
        << " 0 obj\n<< >>\nendobj\n"
           "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return static_cast<bool>(out.flush());
}

std::string writeTemporary(const std::string& prefix, int count) {
    const std::string path =
        (std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + ".pdf")).string();
    return write(path, std::vector<Page>(static_cast<std::size_t>(count), Page{}), true) ? path : std::string();
}

}  // namespace pdffixtures
