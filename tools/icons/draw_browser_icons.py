#!/usr/bin/env python3
"""Draws the file browser's icon artwork into Resources/ (plain PNG, no dependencies).

Kind icons of files are square pages (48 px, "_big" 128 px, "_bigX" 256 px); folder icons are
flat (86 x 60 px, "_big" 184 x 128, "_bigX" 368 x 256), the heights the list and column rows key
their icon frames on. "_upd", "_del" and "_fvrt" add the mark of a pending update, a deletion
and a shortcut. Run from the repository root: python3 tools/icons/draw_browser_icons.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "Resources")


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            if len(c) == 3:
                c = c + (255,)
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                self.put(x, y, c)

    def circle(self, cx, cy, r, c):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, width, c):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.circle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c)

    def save(self, name):
        raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.px)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


FILE_KINDS = {
    "icon_other": (150, 150, 150), "icon_picture": (46, 160, 67), "icon_movie": (142, 68, 173),
    "icon_memo": (241, 196, 15), "icon_audio": (230, 126, 34), "icon_word": (41, 98, 255),
    "icon_pdf": (214, 48, 49), "icon_excel": (30, 130, 76), "icon_powerpoint": (211, 84, 0),
    "icon_xbd": (52, 73, 94), "icon_xdw": (44, 62, 80), "icon_html": (0, 150, 199),
    "icon_ehtml": (0, 121, 161), "icon_csv": (39, 174, 96), "icon_slide": (192, 57, 43),
    "icon_schedule_log": (22, 160, 133), "icon_call_log": (127, 140, 141), "icon_file_have": (55, 135, 247),
    "icon_file_none": (120, 120, 120),
}
FOLDERS = {
    "icon_folder": (74, 144, 226), "icon_folder_share": (46, 174, 120), "icon_folder_readonly": (160, 160, 160),
    "icon_folder_offline": (230, 145, 56), "icon_folder_fvrt": (242, 192, 55), "icon_folder_log": (110, 120, 200),
    "icon_folder_trash": (120, 130, 140), "icon_folder_readonly_trash": (175, 175, 175),
    "icon_folder_offline_fvrt": (236, 170, 60), "icon_folder_offline_upd": (230, 145, 56),
    "icon_folder_offline_del": (230, 145, 56),
}
SIZES = {"": 1, "_big": 128 / 48, "_bigX": 256 / 48}


def draw_file(s, colour):
    w = h = int(48 * s)
    c = Canvas(w, h)
    m = 6 * s
    c.rect(m, 2 * s, w - m, h - 2 * s, (250, 250, 250))
    # Border and folded corner.
    for x0, y0, x1, y1 in ((m, 2 * s, w - m, 3 * s), (m, h - 3 * s, w - m, h - 2 * s), (m, 2 * s, m + s, h - 2 * s),
                           (w - m - s, 2 * s, w - m, h - 2 * s)):
        c.rect(x0, y0, x1, y1, (120, 120, 120))
    c.rect(w - m - 10 * s, 2 * s, w - m, 12 * s, (220, 220, 220))
    c.rect(m + s, h - 18 * s, w - m - s, h - 6 * s, colour)
    for i in range(3):
        c.rect(m + 5 * s, (14 + 6 * i) * s, w - m - 14 * s, (16 + 6 * i) * s, (190, 190, 190))
    return c


def draw_folder(s, colour, trash=False):
    w, h = int(86 * s * 48 / 48), int(60 * s)
    c = Canvas(w, h)
    dark = tuple(int(v * 0.75) for v in colour)
    c.rect(4 * s, 6 * s, 34 * s, 14 * s, dark)
    c.rect(4 * s, 12 * s, w - 4 * s, h - 4 * s, colour)
    c.rect(4 * s, 18 * s, w - 4 * s, 20 * s, dark)
    if trash:
        c.rect(w / 2 - 10 * s, 26 * s, w / 2 + 10 * s, h - 10 * s, (250, 250, 250))
        c.rect(w / 2 - 13 * s, 24 * s, w / 2 + 13 * s, 27 * s, (250, 250, 250))
    return c


def mark(c, kind, s):
    r = 8 * s
    cx, cy = c.w - r - s, c.h - r - s
    if kind == "_upd":
        c.circle(cx, cy, r, (39, 174, 96))
        c.line(cx - r / 2, cy, cx + r / 2, cy, 2 * s, (255, 255, 255))
        c.line(cx, cy - r / 2, cx, cy + r / 2, 2 * s, (255, 255, 255))
    elif kind == "_del":
        c.circle(cx, cy, r, (214, 48, 49))
        c.line(cx - r / 2, cy - r / 2, cx + r / 2, cy + r / 2, 2 * s, (255, 255, 255))
        c.line(cx - r / 2, cy + r / 2, cx + r / 2, cy - r / 2, 2 * s, (255, 255, 255))
    elif kind == "_fvrt":
        cx = r + s
        c.circle(cx, cy, r, (255, 255, 255))
        c.line(cx - r * 0.6, cy + r * 0.3, cx + r * 0.2, cy - r * 0.5, 2.5 * s, (242, 160, 20))
        c.line(cx + r * 0.2, cy - r * 0.5, cx + r * 0.6, cy - r * 0.5, 2.5 * s, (242, 160, 20))


def main():
    for name, colour in FILE_KINDS.items():
        for size, s in SIZES.items():
            draw_file(s, colour).save(f"{name}{size}.png")
            for m in ("_upd", "_del", "_fvrt"):
                c = draw_file(s, colour)
                mark(c, m, s)
                c.save(f"{name}{m}{size}.png" if size else f"{name}{m}.png")
    for name, colour in FOLDERS.items():
        trash = "trash" in name
        for size, s in SIZES.items():
            c = draw_folder(s, colour, trash)
            if name.endswith("_upd") or name.endswith("_del"):
                mark(c, name[-4:], s)
            if "fvrt" in name:
                mark(c, "_fvrt", s)
            c.save(f"{name}{size}.png")
        c = draw_folder(1, colour, trash)
        mark(c, "_fvrt", 1)
        c.save(f"{name}_fvrt.png")
    # Tool bar images (small, square): the display styles, the folder arrows, the column bar.
    tools = {"icon_off": "grid", "list_off": "list", "column_off": "columns", "coverflow_off": "cover",
             "ic_menu_play_prev": "prev", "ic_menu_play_next": "next"}
    for name, shape in tools.items():
        c = Canvas(30, 30)
        g = (90, 90, 90)
        if shape == "grid":
            for i in range(2):
                for j in range(2):
                    c.rect(5 + 11 * i, 5 + 11 * j, 14 + 11 * i, 14 + 11 * j, g)
        elif shape == "list":
            for i in range(4):
                c.rect(5, 5 + 6 * i, 25, 8 + 6 * i, g)
        elif shape == "columns":
            for i in range(3):
                c.rect(4 + 8 * i, 5, 10 + 8 * i, 25, g)
        elif shape == "cover":
            c.rect(10, 6, 20, 24, g)
            c.rect(3, 9, 8, 21, (150, 150, 150))
            c.rect(22, 9, 27, 21, (150, 150, 150))
        elif shape == "prev":
            c.line(19, 6, 9, 15, 3, g)
            c.line(9, 15, 19, 24, 3, g)
        elif shape == "next":
            c.line(11, 6, 21, 15, 3, g)
            c.line(21, 15, 11, 24, 3, g)
        c.save(f"{name}.png")
    bar = Canvas(25, 40)
    bar.rect(0, 0, 25, 40, (236, 236, 240))
    bar.rect(11, 0, 14, 40, (200, 200, 205))
    bar.save("bar.png")


ACCESS_BADGES = {
    # name: (colour of the badge, pencil drawn, half pencil, lock drawn)
    "ReadOnly": ((214, 48, 49), False, False, False),
    "CanEditPartially": ((230, 126, 34), True, True, False),
    "CanEditPartially_Lock": ((230, 126, 34), True, True, True),
    "CanEdit": ((46, 160, 67), True, False, False),
    "CanEdit_CanEditPartially": ((46, 160, 67), True, True, False),
    "CanEdit_CanEditPartially_Lock": ((46, 160, 67), True, True, True),
    "CanEdit_ReadOnly": ((41, 98, 255), True, False, False),
    "CanEdit_ReadOnly_Lock": ((41, 98, 255), True, False, True),
}


def draw_access_badges():
    """The access-right images of shared files in the list rows: 20 x 20 badges."""
    for name, (colour, pencil, half, lock) in ACCESS_BADGES.items():
        c = Canvas(20, 20)
        c.circle(9.5, 9.5, 9, colour)
        white = (255, 255, 255)
        if pencil:
            c.line(5, 14, 14, 5, 3, white)
            if half:
                c.line(10, 9, 14, 5, 3, (60, 60, 60))
        else:
            c.rect(5, 8, 15, 12, white)
        if lock:
            c.rect(11, 12, 19, 19, (40, 40, 40))
            c.rect(13, 9, 17, 12, (40, 40, 40))
            c.rect(14, 10, 16, 12, colour)
        c.save(f"{name}.png")


def draw_status_and_offline_buttons():
    """The notice icon of the status area (40 x 40, read and unread) and the offline button's
    images: flat folders with a down arrow, "_small" 30 x 21 beside the left column, "_sml"
    40 x 28 at full width, "_black" for a button without grants."""
    for name, dot in (("ic_menu_notifications_read", None), ("ic_menu_notifications_unread", (214, 48, 49))):
        c = Canvas(40, 40)
        grey = (90, 90, 90)
        c.circle(20, 17, 9, grey)
        c.rect(11, 17, 30, 27, grey)
        c.rect(8, 26, 33, 29, grey)
        c.circle(20, 31, 3, grey)
        if dot:
            c.circle(30, 9, 6, dot)
        c.save(f"{name}.png")
    for suffix, (w, h) in (("small", (30, 21)), ("sml", (40, 28))):
        for black in (False, True):
            c = Canvas(w, h)
            body = (40, 40, 40) if black else (52, 120, 246)
            c.rect(0, 2, w * 0.45, 6, body)
            c.rect(0, 5, w, h, body)
            white = (255, 255, 255)
            c.rect(w / 2 - 2, 8, w / 2 + 2, h - 7, white)
            c.line(w / 2 - 6, h - 11, w / 2, h - 5, 2, white)
            c.line(w / 2 + 6, h - 11, w / 2, h - 5, 2, white)
            if suffix == "small":
                c.save("icon_folder_offline_small_black.png" if black else "icon_folder_offline_small.png")
            else:
                c.save("icon_folder_offline_black.png" if black else "icon_folder_offline_sml.png")


if __name__ == "__main__":
    main()
    draw_access_badges()
    draw_status_and_offline_buttons()
