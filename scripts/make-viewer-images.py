#!/usr/bin/env python3
"""Draws the pictures of the viewers' annotation editor into Resources/.

The artwork is our own: simple shapes drawn with supersampling and written as RGBA PNG with the
standard library only. Run from the repository root: scripts/make-viewer-images.py

  default-panel       a dark rounded panel that stretches with 16-point caps
  color_select_panel  the 400 x 400 picture of the colour wheel (a wheel of radius 142 in its middle), painted by the same mixing rule the colour
                      dialog picks with (the colour depends on the angle only), so what is shown
                      is what is picked
  ps_*                the annotation tool bar's buttons (tools in a normal and a selected
                      picture) and the text panel's size and colour buttons
  default-panel2, ps_button01, download-buttons01, fontsize-buttons01
                      the text panel's background, its bottom buttons and its two selection boxes
  icon_pdfthumbnail   an 80 x 80 thumbnail for a page that cannot be had: a grey sheet with a
                      folded corner and a red exclamation mark
  icon_add_slide      the page viewer's 28 x 28 slide-use button: a light sheet outline with a
                      plus (icon_add_slide_sel: a filled blue sheet with a white plus, the page
                      is in the slide list)
  icon_delete_slide   the slide viewer's 28 x 28 buttons: a sheet with a cross (delete; _sel: a
                      red sheet with a white cross, the slide is marked; _dis: grey), a sheet
                      with two arrows (icon_change_slidenum, the number; _dis: grey), a circle
                      with an "i" (icon_detail_info), a circle with a plus (chat_file_add, add
                      slides; icon_open_attachment: the same in grey, disabled)
  shadow              the page-image viewer's busy overlay: a dark sheet, a little lighter in its
                      middle, stretched over the screen (shown at half opacity)
"""
import math
import os

from pngdraw import render, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")


KEYS = [(1, 1, 1), (1, 0, 1), (0, 0, 1), (0, 1, 1), (0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0), (1, 1, 1)]


def wheel_colour(dx, dy):
    theta = math.atan2(dy, dx)
    if theta < 0:
        theta += 2 * math.pi
    s = theta * 4 / math.pi
    i = min(int(s), 7)
    f = s - i
    a, b = KEYS[i], KEYS[i + 1]
    return tuple(round(255 * (a[k] + f * (b[k] - a[k]))) for k in range(3))


def colour_wheel(x, y):
    dx, dy = x - 200, y - 200
    d = math.hypot(dx, dy)
    # The wheel fits the dialog's 300-point square; the rest of the picture is clear.
    if d > 142:
        return (0, 0, 0, 0)
    if d > 138:  # a thin light rim
        return (230, 230, 230, 255)
    return wheel_colour(dx, dy) + (255,)


def rounded_panel(size, radius, fill, border):
    def shade(x, y):
        cx = min(max(x, radius), size - radius)
        cy = min(max(y, radius), size - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return (0, 0, 0, 0)
        if d > radius - 1.5:
            return border
        return fill
    return shade


def seg_dist(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = 0 if dx == dy == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def polyline(points, closed=False):
    segs = list(zip(points, points[1:]))
    if closed:
        segs.append((points[-1], points[0]))
    return segs


# The tool bar's glyphs, as strokes in a 48-point square.
GLYPHS = {
    "drag": polyline([(24, 8), (24, 40)]) + polyline([(8, 24), (40, 24)]) + polyline([(19, 13), (24, 8), (29, 13)])
    + polyline([(19, 35), (24, 40), (29, 35)]) + polyline([(13, 19), (8, 24), (13, 29)]) + polyline([(35, 19), (40, 24), (35, 29)]),
    "select": [s for i in range(4) for s in polyline([(10 + 7 * i, 10), (14 + 7 * i, 10)])]
    + [s for i in range(4) for s in polyline([(10 + 7 * i, 38), (14 + 7 * i, 38)])]
    + [s for i in range(4) for s in polyline([(10, 10 + 7 * i), (10, 14 + 7 * i)])]
    + [s for i in range(4) for s in polyline([(38, 10 + 7 * i), (38, 14 + 7 * i)])],
    "moji": polyline([(13, 11), (35, 11)]) + polyline([(24, 11), (24, 37)]) + polyline([(19, 37), (29, 37)]),
    "line": polyline([(11, 37), (37, 11)]),
    "curve": polyline([(8 + i, 24 - 11 * math.sin((i) / 32 * 2 * math.pi)) for i in range(0, 33, 2)]),
    "rect": polyline([(11, 13), (37, 13), (37, 35), (11, 35)], True),
    "undo": polyline([(14, 20), (32, 20), (36, 24), (36, 30), (32, 34), (20, 34)]) + polyline([(20, 14), (14, 20), (20, 26)]),
    "redo": polyline([(34, 20), (16, 20), (12, 24), (12, 30), (16, 34), (28, 34)]) + polyline([(28, 14), (34, 20), (28, 26)]),
    "save": polyline([(12, 10), (33, 10), (38, 15), (38, 38), (12, 38)], True) + polyline([(18, 10), (18, 19), (30, 19), (30, 10)])
    + polyline([(17, 38), (17, 28), (33, 28), (33, 38)]),
    "trash": polyline([(10, 14), (38, 14)]) + polyline([(20, 14), (20, 10), (28, 10), (28, 14)])
    + polyline([(14, 14), (16, 39), (32, 39), (34, 14)]) + polyline([(21, 19), (21, 34)]) + polyline([(27, 19), (27, 34)]),
    "text_colour": polyline([(15, 9), (33, 9)]) + polyline([(24, 9), (24, 32)]),
    "paint": polyline([(14, 12), (30, 12), (30, 32), (14, 32)], True) + polyline([(30, 18), (36, 18), (36, 26)]),
    "big": polyline([(12, 24), (36, 24)]) + polyline([(24, 12), (24, 36)]),
    "small": polyline([(12, 24), (36, 24)]),
}


def glyph_button(strokes, back, ink, width=3.0):
    panel = rounded_panel(48, 9, back, (150, 154, 162, 255))

    def shade(x, y):
        base = panel(x, y)
        if base[3] == 0:
            return base
        if any(seg_dist(x, y, a, b) <= width / 2 for a, b in strokes):
            return ink
        return base
    return shade


def rounded_box(w, h, radius, fill, border, arrow=None):
    def shade(x, y):
        cx = min(max(x, radius), w - radius)
        cy = min(max(y, radius), h - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return (0, 0, 0, 0)
        if d > radius - 1.5:
            return border
        if arrow and abs(x - arrow) < (h / 2 + 5 - y) * 0.8 and y > h / 2 - 4 and y < h / 2 + 5:
            return (90, 94, 102, 255)
        return fill
    return shade


def toolbar_pictures():
    light, dark = (244, 245, 247, 255), (48, 52, 60, 255)
    blue, white = (40, 110, 210, 255), (255, 255, 255, 255)
    pictures = {}
    for name, glyph in [("drag", "drag"), ("select", "select"), ("moji", "moji"), ("line", "line"),
                        ("curve", "curve"), ("rect", "rect")]:
        pictures["ps_%s_nor.png" % name] = glyph_button(GLYPHS[glyph], light, dark)
        pictures["ps_%s_sel.png" % name] = glyph_button(GLYPHS[glyph], blue, white)
    for name in ["undo", "redo", "save", "trash"]:
        pictures["ps_%s.png" % name] = glyph_button(GLYPHS[name], light, dark)
    pictures["ps_colorbuton_text.png"] = glyph_button(GLYPHS["text_colour"], light, dark)
    pictures["ps_colorbuton_paint.png"] = glyph_button(GLYPHS["paint"], light, dark)
    pictures["ps_sizebig.png"] = glyph_button(GLYPHS["big"], light, dark, 4)
    pictures["ps_sizesmall.png"] = glyph_button(GLYPHS["small"], light, dark, 4)
    for file, shade in pictures.items():
        write_png(os.path.join(OUT, file), 48, 48, render(48, 48, shade, 3))
    # The text panel: its background, the bottom buttons, the two selection boxes.
    write_png(os.path.join(OUT, "default-panel2.png"), 48, 48,
              render(48, 48, rounded_panel(48, 12, (232, 234, 238, 250), (140, 144, 152, 255)), 4))
    write_png(os.path.join(OUT, "ps_button01.png"), 100, 44,
              render(100, 44, rounded_box(100, 44, 10, (52, 108, 196, 255), (30, 70, 140, 255)), 3))
    write_png(os.path.join(OUT, "download-buttons01.png"), 150, 42,
              render(150, 42, rounded_box(150, 42, 8, (255, 255, 255, 255), (150, 154, 162, 255), 132), 3))
    write_png(os.path.join(OUT, "fontsize-buttons01.png"), 120, 42,
              render(120, 42, rounded_box(120, 42, 8, (255, 255, 255, 255), (150, 154, 162, 255), 102), 3))


def page_unavailable(x, y):
    """A sheet (12..68 x 6..74) with a folded top-right corner and an exclamation mark."""
    left, top, right, bottom, fold = 12, 6, 68, 74, 16
    red, edge, sheet, crease = (208, 52, 44, 255), (120, 124, 132, 255), (226, 228, 232, 255), (184, 188, 196, 255)
    if not (left <= x <= right and top <= y <= bottom):
        return (0, 0, 0, 0)
    if x - (right - fold) > y - top:  # cut off by the fold
        return (0, 0, 0, 0)
    if seg_dist(x, y, (40, 26), (40, 50)) <= 3.2 or math.hypot(x - 40, y - 60) <= 3.6:
        return red
    if x > right - fold and y < top + fold and x - (right - fold) > y - top - 1.5:
        return edge
    if x > right - fold and y < top + fold:
        return crease
    near_edge = min(x - left, right - x, y - top, bottom - y) < 1.5
    if near_edge or abs((x - (right - fold)) - (y - top)) < 1.0:
        return edge
    return sheet


def thumbnail_pictures():
    write_png(os.path.join(OUT, "icon_pdfthumbnail.png"), 80, 80, render(80, 80, page_unavailable, 3))


def slide_sheet(fill, ink, outline):
    """A sheet (5..23 x 3..25) with a plus in its middle, on a clear 28 x 28 square."""
    def shade(x, y):
        left, top, right, bottom = 5, 3, 23, 25
        if not (left - 0.8 <= x <= right + 0.8 and top - 0.8 <= y <= bottom + 0.8):
            return (0, 0, 0, 0)
        if seg_dist(x, y, (14, 8.5), (14, 19.5)) <= 1.3 or seg_dist(x, y, (8.5, 14), (19.5, 14)) <= 1.3:
            return ink
        if min(x - left, right - x, y - top, bottom - y) < 0.8:
            return outline
        return fill
    return shade


def slide_pictures():
    write_png(os.path.join(OUT, "icon_add_slide.png"), 28, 28,
              render(28, 28, slide_sheet((0, 0, 0, 0), (235, 238, 242, 255), (235, 238, 242, 255)), 4))
    write_png(os.path.join(OUT, "icon_add_slide_sel.png"), 28, 28,
              render(28, 28, slide_sheet((40, 120, 230, 255), (255, 255, 255, 255), (255, 255, 255, 255)), 4))


def slide_sheet_with(fill, ink, outline, strokes):
    """A sheet (5..23 x 3..25) with strokes [((x, y), (x, y)), ...] of ink, on a clear square."""
    def shade(x, y):
        left, top, right, bottom = 5, 3, 23, 25
        if not (left - 0.8 <= x <= right + 0.8 and top - 0.8 <= y <= bottom + 0.8):
            return (0, 0, 0, 0)
        if any(seg_dist(x, y, a, b) <= 1.3 for a, b in strokes):
            return ink
        if min(x - left, right - x, y - top, bottom - y) < 0.8:
            return outline
        return fill
    return shade


def round_badge(fill, ink, strokes, dots=()):
    """A disc of radius 11 at the middle of a 28 x 28 square with strokes and dots of ink."""
    def shade(x, y):
        d = math.hypot(x - 14, y - 14)
        if d > 11.5:
            return (0, 0, 0, 0)
        if any(seg_dist(x, y, a, b) <= 1.4 for a, b in strokes) or any(math.hypot(x - cx, y - cy) <= 1.7
                                                                         for cx, cy in dots):
            return ink
        return fill
    return shade


CROSS = [((10, 10), (18, 18)), ((18, 10), (10, 18))]
ARROWS = [((9, 10), (19, 10)), ((16, 7), (19, 10)), ((16, 13), (19, 10)),
          ((19, 18), (9, 18)), ((12, 15), (9, 18)), ((12, 21), (9, 18))]
LIGHT, CLEAR, GREY = (235, 238, 242, 255), (0, 0, 0, 0), (120, 124, 132, 255)


def slide_viewer_pictures():
    pictures = {
        "icon_delete_slide.png": slide_sheet_with(CLEAR, LIGHT, LIGHT, CROSS),
        "icon_delete_slide_sel.png": slide_sheet_with((214, 58, 48, 255), (255, 255, 255, 255),
                                                      (255, 255, 255, 255), CROSS),
        "icon_delete_slide_dis.png": slide_sheet_with(CLEAR, GREY, GREY, CROSS),
        "icon_change_slidenum.png": slide_sheet_with(CLEAR, LIGHT, LIGHT, ARROWS),
        "icon_change_slidenum_dis.png": slide_sheet_with(CLEAR, GREY, GREY, ARROWS),
        "icon_detail_info.png": round_badge(LIGHT, (40, 44, 52, 255), [((14, 12), (14, 20))], [(14, 8)]),
        "chat_file_add.png": round_badge(LIGHT, (40, 44, 52, 255), [((14, 8), (14, 20)), ((8, 14), (20, 14))]),
        "icon_open_attachment.png": round_badge(GREY, (70, 72, 78, 255), [((14, 8), (14, 20)), ((8, 14), (20, 14))]),
    }
    for file, shade in pictures.items():
        write_png(os.path.join(OUT, file), 28, 28, render(28, 28, shade, 4))


def shadow(x, y):
    d = math.hypot(x - 32, y - 32) / 45.0
    v = round(40 * max(0.0, 1.0 - d))
    return (v, v, v + 4, 255)


def shadow_pictures():
    write_png(os.path.join(OUT, "shadow.png"), 64, 64, render(64, 64, shadow, 2))


def main():
    write_png(os.path.join(OUT, "default-panel.png"), 48, 48,
              render(48, 48, rounded_panel(48, 12, (46, 48, 54, 240), (120, 124, 132, 255)), 4))
    write_png(os.path.join(OUT, "color_select_panel.png"), 400, 400, render(400, 400, colour_wheel, 2))
    toolbar_pictures()
    thumbnail_pictures()
    slide_pictures()
    slide_viewer_pictures()
    shadow_pictures()


if __name__ == "__main__":
    main()
