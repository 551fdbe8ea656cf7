/* The demo's site handbook (tools/emulator/demo/companies/DEMO/shared/Projects/site-handbook.pdf):
   24 pages of text and drawings, page 10 landscape, page 18 A1 (beyond the page-image viewer's
   pixel limit at 150 dpi). Made with cairo's PDF surface:
     gcc scripts/make-site-handbook.c $(pkg-config --cflags --libs cairo) -o /tmp/make-handbook
     /tmp/make-handbook tools/emulator/demo/companies/DEMO/shared/Projects/site-handbook.pdf */
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>

static void page(cairo_t* cr, double w, double h, int n) {
    char text[160];
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.15, 0.3, 0.55);
    cairo_rectangle(cr, 0, 0, w, 70);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 26);
    snprintf(text, sizeof text, "Site handbook  -  page %d", n);
    cairo_move_to(cr, 40, 46);
    cairo_show_text(cr, text);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    int lines = (int)((h * 0.55 - 110) / 15);
    for (int i = 0; i < lines; ++i) {
        snprintf(text, sizeof text, "%d.%d  Wear a helmet and boots on the site; report every hazard to the site office at once.", n, i + 1);
        cairo_move_to(cr, 40, 110 + i * 15);
        cairo_show_text(cr, text);
    }
    /* A floor sketch: rooms, a door arc and a dimension line. */
    double top = h * 0.6, left = 60, right = w - 60, bottom = h - 60;
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);
    cairo_move_to(cr, (left + right) / 2, top);
    cairo_line_to(cr, (left + right) / 2, bottom);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.8, 0.35, 0.1);
    cairo_arc(cr, (left + right) / 2, top + 80, 50, 0, 1.5708);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.1, 0.55, 0.3);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, left, bottom + 25);
    cairo_line_to(cr, right, bottom + 25);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 12);
    snprintf(text, sizeof text, "%.0f mm", (right - left) * 25.4 / 72 * 10);
    cairo_move_to(cr, (left + right) / 2 - 20, bottom + 45);
    cairo_show_text(cr, text);
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    cairo_surface_t* s = cairo_pdf_surface_create(argv[1], 595, 842);
    cairo_t* cr = cairo_create(s);
    for (int n = 1; n <= 24; ++n) {
        double w = 595, h = 842;
        if (n == 10) { w = 842; h = 595; }
        if (n == 18) { w = 1684; h = 2384; }
        cairo_pdf_surface_set_size(s, w, h);
        page(cr, w, h, n);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    int ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok ? 0 : 1;
}
