#!/usr/bin/env python3
"""Draws the images of the phone book tab into Resources/images/ (light and "_dark"), and the
business-card photo of the demo contact 青木 花子 (a JPEG in Base64, written into the emulator's
demo groupware file as her "photo").

The artwork is our own: simple shapes drawn with 4x4 supersampling and written as RGBA PNG
with the standard library only. Run from the repository root: scripts/make-phonebook-images.py
"""
import base64
import math
import os
import re

from jpegwrite import jpeg_bytes
from pngdraw import render, seg_dist, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "images")
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "emulator", "demo", "companies",
                    "DEMO", "groupware.json")
CARD_OWNER = "青木"


def inside_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def new_contact(ink):
    # A card with a person's head and shoulders and a plus at the lower right.
    def shade(x, y):
        if seg_dist(x, y, 22, 19, 22, 29) <= 1.4 or seg_dist(x, y, 17, 24, 27, 24) <= 1.4:
            return ink + (255,)
        if math.hypot(x - 12, y - 10) <= 4.5:
            return ink + (255,)
        if y >= 16 and y <= 24 and math.hypot((x - 12) / 8.0, (y - 24) / 7.5) <= 1.0:
            return ink + (255,)
        frame = (3 <= x <= 29 and 3 <= y <= 29) and not (5 <= x <= 27 and 5 <= y <= 27)
        if frame and not (15 <= x <= 29 and 17 <= y <= 29):
            return ink + (200,)
        return (0, 0, 0, 0)
    return shade


def new_group(ink):
    # Two heads and shoulders side by side and a plus at the lower right.
    def shade(x, y):
        if seg_dist(x, y, 25, 19, 25, 29) <= 1.4 or seg_dist(x, y, 20, 24, 30, 24) <= 1.4:
            return ink + (255,)
        for cx in (9, 19):
            if math.hypot(x - cx, y - 9) <= 3.8:
                return ink + (255,)
            if 15 <= y <= 24 and math.hypot((x - cx) / 6.5, (y - 23) / 7.0) <= 1.0 and not (x >= 17 and y >= 17):
                return ink + (200,)
        return (0, 0, 0, 0)
    return shade


def expand(ink):
    # A triangle pointing down: the section is open.
    def shade(x, y):
        return ink + (255,) if inside_triangle(x, y, (5, 8), (19, 8), (12, 17)) else (0, 0, 0, 0)
    return shade


def shrink(ink):
    # A triangle pointing right: the section is closed.
    def shade(x, y):
        return ink + (255,) if inside_triangle(x, y, (8, 5), (8, 19), (17, 12)) else (0, 0, 0, 0)
    return shade


def card(ink):
    # A blank business card: a rounded frame, a portrait square and three text lines.
    def shade(x, y):
        if x < 12 or x > 528 or y < 12 or y > 288:
            return (0, 0, 0, 0)
        rx = min(x - 12, 528 - x)
        ry = min(y - 12, 288 - y)
        if rx < 24 and ry < 24 and math.hypot(24 - rx, 24 - ry) > 24:
            return (0, 0, 0, 0)
        edge = rx < 3 or ry < 3 or (rx < 24 and ry < 24 and math.hypot(24 - rx, 24 - ry) > 21)
        if edge:
            return ink + (255,)
        if 48 <= x <= 168 and 64 <= y <= 184:
            if math.hypot(x - 108, y - 105) <= 24 or (y >= 140 and math.hypot((x - 108) / 40.0, (y - 184) / 38.0) <= 1.0):
                return ink + (150,)
            return ink + (40,)
        for top, right in ((80, 480), (124, 420), (168, 450)):
            if 204 <= x <= right and top <= y <= top + 12:
                return ink + (110,)
        return paper + (255,)
    paper = (255, 255, 255) if ink[0] < 100 else (44, 44, 46)
    return shade


def rotate(ink):
    # A circular arrow turning clockwise.
    def shade(x, y):
        r = math.hypot(x - 18, y - 18)
        angle = math.degrees(math.atan2(y - 18, x - 18)) % 360
        if 9 <= r <= 12.5 and not (250 <= angle <= 300):
            return ink + (255,)
        if inside_triangle(x, y, (18, 0.5), (18, 11.5), (27, 6)):
            return ink + (255,)
        return (0, 0, 0, 0)
    return shade


def gallery(ink):
    # A picture frame with a mountain and a sun.
    def shade(x, y):
        frame = (4 <= x <= 32 and 7 <= y <= 29) and not (6.5 <= x <= 29.5 and 9.5 <= y <= 26.5)
        if frame or math.hypot(x - 24, y - 15) <= 3:
            return ink + (255,)
        if inside_triangle(x, y, (7, 26.5), (16, 14), (25, 26.5)):
            return ink + (255,)
        return (0, 0, 0, 0)
    return shade


def camera(ink):
    # A camera body with a lens.
    def shade(x, y):
        body = 4 <= x <= 32 and 11 <= y <= 29
        top = 12 <= x <= 22 and 7 <= y <= 11
        lens = math.hypot(x - 18, y - 20)
        if (body or top) and not (4.5 <= lens <= 7):
            return ink + (255,) if not lens < 4.5 else ink + (120,)
        return (0, 0, 0, 0)
    return shade


IMAGES = [
    ("create_new_phonebook", 32, 32, new_contact),
    ("create_new_phonegroup", 32, 32, new_group),
    ("phone_group_expand", 24, 24, expand),
    ("phone_group_shrink", 24, 24, shrink),
    ("ic_menu_rotate", 36, 36, rotate),
    ("ic_menu_gallery", 36, 36, gallery),
    ("ic_menu_camera", 36, 36, camera),
]
# Large images, one sample a pixel.
LARGE_IMAGES = [
    ("cardimage", 540, 300, card),
]

def card(x, y):
    """A business card photographed on a grey desk: a white card with a blue band, a round logo
    and lines of print."""
    if not (12 <= x < 228 and 10 <= y < 140):
        return (96, 100, 108, 255)
    cx, cy = x - 12, y - 10
    if cx < 10:
        return (40, 90, 190, 255)
    if math.hypot(cx - 40, cy - 36) < 16:
        return (230, 120, 40, 255)
    lines = [(70, 26, 150, 36, 30), (70, 44, 130, 50, 90), (24, 78, 190, 84, 60), (24, 92, 170, 98, 60),
             (24, 106, 150, 112, 60)]
    for x0, y0, x1, y1, ink in lines:
        if x0 <= cx < x1 and y0 <= cy < y1:
            return (ink, ink, ink + 10, 255)
    return (250, 250, 246, 255)


def write_card_photo():
    w, h = 240, 150
    pixels = render(w, h, card, ss=2)
    rgb = [pixels[i] for i in range(len(pixels)) if i % 4 != 3]
    photo = base64.b64encode(jpeg_bytes(w, h, rgb)).decode("ascii")
    with open(DEMO, encoding="utf-8") as f:
        lines = f.read().split("\n")
    owner = '"sei": "%s"' % CARD_OWNER
    for i, line in enumerate(lines):
        if owner in line and '"author"' in line:
            line = re.sub(r', "photo": "[^"]*"', "", line)
            lines[i] = re.sub(r"\}(,?)$", lambda m: ', "photo": "%s"}%s' % (photo, m.group(1)), line)
            break
    with open(DEMO, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    write_card_photo()
    for name, w, h, make in IMAGES:
        for suffix, ink in (("", (55, 135, 247)), ("_dark", (120, 175, 255))):
            write_png(os.path.join(OUT, name + suffix + ".png"), w, h, render(w, h, make(ink)))
    for name, w, h, make in LARGE_IMAGES:
        for suffix, ink in (("", (55, 135, 247)), ("_dark", (120, 175, 255))):
            write_png(os.path.join(OUT, name + suffix + ".png"), w, h, render(w, h, make(ink), ss=1))
