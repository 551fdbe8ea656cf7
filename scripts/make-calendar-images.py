#!/usr/bin/env python3
"""Draws the calendar's images into Resources/images/ (light and "_dark"): the day cells of the
month grid (five kinds x 31 days), the morning, afternoon and selection marks, the month tiles of
the year-month picker (Japanese and English sets), the year digits and the year sign, the
picker's close button and the user picker's tick. Our own artwork, drawn through cairo (called
with ctypes, so only the system's libcairo and its fonts are needed).
Run from the repository root: scripts/make-calendar-images.py
"""
import ctypes
import ctypes.util
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "images")

_lib = ctypes.CDLL(ctypes.util.find_library("cairo") or "libcairo.so.2")
_lib.cairo_image_surface_create.restype = ctypes.c_void_p
_lib.cairo_image_surface_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
_lib.cairo_create.restype = ctypes.c_void_p
_lib.cairo_create.argtypes = [ctypes.c_void_p]
for name, args in {
    "cairo_set_source_rgba": [ctypes.c_double] * 4,
    "cairo_rectangle": [ctypes.c_double] * 4,
    "cairo_move_to": [ctypes.c_double] * 2,
    "cairo_line_to": [ctypes.c_double] * 2,
    "cairo_arc": [ctypes.c_double] * 5,
    "cairo_set_line_width": [ctypes.c_double],
    "cairo_set_font_size": [ctypes.c_double],
    "cairo_fill": [],
    "cairo_stroke": [],
    "cairo_new_path": [],
    "cairo_destroy": [],
}.items():
    getattr(_lib, name).argtypes = [ctypes.c_void_p] + args
    getattr(_lib, name).restype = None
_lib.cairo_select_font_face.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
_lib.cairo_show_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_lib.cairo_text_extents.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_double * 6)]
_lib.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_lib.cairo_surface_destroy.argtypes = [ctypes.c_void_p]
_lib.cairo_set_line_cap.argtypes = [ctypes.c_void_p, ctypes.c_int]


class Canvas:
    def __init__(self, w, h):
        self.surface = _lib.cairo_image_surface_create(0, w, h)
        self.cr = _lib.cairo_create(self.surface)
        _lib.cairo_set_line_cap(self.cr, 1)

    def color(self, rgb, a=1.0):
        _lib.cairo_set_source_rgba(self.cr, rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, a)

    def rect(self, x, y, w, h, rgb, a=1.0):
        self.color(rgb, a)
        _lib.cairo_rectangle(self.cr, x, y, w, h)
        _lib.cairo_fill(self.cr)

    def circle(self, cx, cy, r, rgb, a=1.0, stroke=0):
        self.color(rgb, a)
        _lib.cairo_new_path(self.cr)
        _lib.cairo_arc(self.cr, cx, cy, r, 0, 6.283185307)
        if stroke:
            _lib.cairo_set_line_width(self.cr, stroke)
            _lib.cairo_stroke(self.cr)
        else:
            _lib.cairo_fill(self.cr)

    def lines(self, points, rgb, width):
        self.color(rgb)
        _lib.cairo_set_line_width(self.cr, width)
        _lib.cairo_move_to(self.cr, *points[0])
        for p in points[1:]:
            _lib.cairo_line_to(self.cr, *p)
        _lib.cairo_stroke(self.cr)

    def text(self, s, cx, cy, size, rgb, font="DejaVu Sans", bold=True):
        """Draws s centred on (cx, cy) by its ink extents."""
        data = s.encode("utf-8")
        _lib.cairo_select_font_face(self.cr, font.encode(), 0, 1 if bold else 0)
        _lib.cairo_set_font_size(self.cr, size)
        ext = (ctypes.c_double * 6)()
        _lib.cairo_text_extents(self.cr, data, ctypes.byref(ext))
        x_bearing, y_bearing, width, height = ext[0], ext[1], ext[2], ext[3]
        self.color(rgb)
        _lib.cairo_move_to(self.cr, cx - width / 2 - x_bearing, cy - height / 2 - y_bearing)
        _lib.cairo_show_text(self.cr, data)

    def save(self, name):
        _lib.cairo_surface_write_to_png(self.surface, os.path.join(OUT, name + ".png").encode())
        _lib.cairo_destroy(self.cr)
        _lib.cairo_surface_destroy(self.surface)


# Palettes: light, dark.
THEMES = {
    "": {"cell": (250, 250, 250), "line": (214, 214, 218), "weekday": (40, 40, 44), "sunday": (214, 48, 49),
         "saturday": (32, 98, 196), "other": (176, 176, 182), "today_bg": (255, 149, 0), "today_fg": (255, 255, 255),
         "morning": (52, 168, 83), "afternoon": (240, 120, 40), "cursor": (0, 122, 255), "tile": (255, 255, 255),
         "tile_line": (200, 200, 206), "tile_text": (50, 50, 54), "digit": (70, 70, 76), "exit": (120, 120, 126),
         "tick": (0, 122, 255)},
    "_dark": {"cell": (30, 30, 32), "line": (60, 60, 64), "weekday": (230, 230, 234), "sunday": (255, 105, 97),
              "saturday": (100, 160, 255), "other": (98, 98, 104), "today_bg": (255, 159, 10),
              "today_fg": (20, 20, 20), "morning": (48, 209, 88), "afternoon": (255, 159, 64),
              "cursor": (10, 132, 255), "tile": (44, 44, 46), "tile_line": (72, 72, 76), "tile_text": (235, 235, 240),
              "digit": (210, 210, 215), "exit": (170, 170, 176), "tick": (10, 132, 255)},
}

DAY_KINDS = {"otherday": "other", "sunday": "sunday", "suturday": "saturday", "weekday": "weekday", "today": None}
MONTHS_EN = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def day_cell(kind, day, t):
    c = Canvas(44, 44)
    c.rect(0, 0, 44, 44, t["cell"])
    c.rect(0, 43, 44, 1, t["line"])
    c.rect(43, 0, 1, 44, t["line"])
    if kind == "today":
        c.circle(22, 19, 13, t["today_bg"])
        c.text(str(day), 22, 19, 15, t["today_fg"])
    else:
        c.text(str(day), 22, 19, 15, t[DAY_KINDS[kind]], bold=kind != "otherday")
    return c


def draw_all():
    os.makedirs(OUT, exist_ok=True)
    for suffix, t in THEMES.items():
        for kind in DAY_KINDS:
            for day in range(1, 32):
                day_cell(kind, day, t).save("c%02d_%s%s" % (day, kind, suffix))
        # Marks over the whole 44 x 44 cell, leaving the day number free: dots under it.
        c = Canvas(44, 44)
        c.circle(15, 36, 3.5, t["morning"])
        c.save("cal_event_morning" + suffix)
        c = Canvas(44, 44)
        c.circle(29, 36, 3.5, t["afternoon"])
        c.save("cal_event_afternoon" + suffix)
        c = Canvas(44, 44)
        c.color(t["cursor"])
        _lib.cairo_set_line_width(c.cr, 2.5)
        _lib.cairo_rectangle(c.cr, 1.75, 1.75, 40.5, 40.5)
        _lib.cairo_stroke(c.cr)
        c.save("cal_cursol" + suffix)
        # Month tiles: 100 x 68, the year's digits go on the top row (x 10-78, y 10-26).
        for month in range(1, 13):
            for english in (False, True):
                c = Canvas(100, 68)
                c.rect(4, 2, 92, 64, t["tile"])
                c.color(t["tile_line"])
                _lib.cairo_set_line_width(c.cr, 1)
                _lib.cairo_rectangle(c.cr, 4.5, 2.5, 91, 63)
                _lib.cairo_stroke(c.cr)
                if english:
                    c.text(MONTHS_EN[month - 1], 50, 46, 22, t["tile_text"])
                    name = "cal_month_%02d_en" % month
                else:
                    c.text("%d\u6708" % month, 50, 46, 22, t["tile_text"], font="IPAGothic")
                    name = "cal_month_%02d" % month
                c.save(name + suffix)
        for digit in range(10):
            c = Canvas(12, 16)
            c.text(str(digit), 6, 8, 13, t["digit"])
            c.save("cal_year_%02d%s" % (digit, suffix))
        c = Canvas(12, 16)
        c.text("\u5e74", 6, 8, 11, t["digit"], font="IPAGothic")
        c.save("cal_year_11" + suffix)
        c = Canvas(24, 24)
        c.circle(12, 12, 10, t["exit"])
        c.lines([(8, 8), (16, 16)], t["tile"], 2.2)
        c.lines([(16, 8), (8, 16)], t["tile"], 2.2)
        c.save("exit" + suffix)
        c = Canvas(15, 11)
        c.lines([(2, 5.5), (5.5, 9), (13, 2)], t["tick"], 2)
        c.save("bookmark" + suffix)


WEEKDAYS = [("mon", "\u6708", "MON"), ("tue", "\u706b", "TUE"), ("wed", "\u6c34", "WED"), ("thu", "\u6728", "THU"),
            ("fri", "\u91d1", "FRI"), ("sat", "\u571f", "SAT"), ("sun", "\u65e5", "SUN")]
# The Chinese interface's weekday row: 一 二 三 四 五 六 日.
WEEKDAYS_ZH = [("mon", "\u4e00"), ("tue", "\u4e8c"), ("wed", "\u4e09"), ("thu", "\u56db"), ("fri", "\u4e94"),
               ("sat", "\u516d"), ("sun", "\u65e5")]
LOG_ICONS = {"file": "F", "event": "E", "folder": "D", "phonebook": "P", "phonebookgroup": "G", "incoming": "IN",
             "outgoing": "OUT"}


def draw_month_page():
    os.makedirs(OUT, exist_ok=True)
    for suffix, t in THEMES.items():
        # Today: a small calendar sheet with a dot on one day.
        c = Canvas(32, 32)
        c.rect(5, 7, 22, 20, t["tile"])
        c.rect(5, 7, 22, 5, t["cursor"])
        c.color(t["tile_line"])
        _lib.cairo_set_line_width(c.cr, 1)
        _lib.cairo_rectangle(c.cr, 5.5, 7.5, 21, 19)
        _lib.cairo_stroke(c.cr)
        c.circle(16, 19.5, 3.5, t["today_bg"])
        c.save("calendar_home" + suffix)
        # Create: a sheet with a plus.
        c = Canvas(32, 32)
        c.circle(16, 16, 12, t["cursor"])
        c.lines([(16, 9), (16, 23)], t["tile"], 2.6)
        c.lines([(9, 16), (23, 16)], t["tile"], 2.6)
        c.save("create_new_calendar" + suffix)
        for name, points in (("arrow_left", [(12, 4), (6, 10), (12, 16)]), ("arrow_right", [(8, 4), (14, 10), (8, 16)])):
            c = Canvas(20, 20)
            c.lines(points, t["cursor"], 2.4)
            c.save(name + suffix)
        # Weekday titles, 44 x 20: Sunday red, Saturday blue.
        for key, ja, en in WEEKDAYS:
            colour = t["sunday"] if key == "sun" else t["saturday"] if key == "sat" else t["weekday"]
            c = Canvas(44, 20)
            c.text(ja, 22, 10, 12, colour, font="IPAGothic")
            c.save("cal_%s%s" % (key, suffix))
            c = Canvas(44, 20)
            c.text(en, 22, 10, 10, colour)
            c.save("cal_%s_en%s" % (key, suffix))
        # Log icons, 48 x 34: a rounded badge with the kind's letters.
        for key, letters in LOG_ICONS.items():
            c = Canvas(48, 34)
            c.rect(6, 3, 36, 28, t["cursor"] if key in ("file", "folder") else t["morning"] if key == "event"
                   else t["afternoon"])
            c.text(letters, 24, 17, 11 if len(letters) > 1 else 15, t["today_fg"] if suffix else (255, 255, 255))
            c.save("icon_log2_%s%s" % (key, suffix))


def draw_chinese_weekdays():
    """The weekday titles of the Chinese interface, 44 x 20 as the others."""
    os.makedirs(OUT, exist_ok=True)
    for suffix, t in THEMES.items():
        for key, zh in WEEKDAYS_ZH:
            colour = t["sunday"] if key == "sun" else t["saturday"] if key == "sat" else t["weekday"]
            c = Canvas(44, 20)
            c.text(zh, 22, 10, 12, colour, font="IPAGothic")
            c.save("cal_%s_zh%s" % (key, suffix))


if __name__ == "__main__":
    draw_all()
    draw_month_page()
    draw_chinese_weekdays()
