#!/usr/bin/env python3
"""Draws the images of the phone book tab into Resources/images/ (light and "_dark").

The artwork is our own: simple shapes drawn with 4x4 supersampling and written as RGBA PNG
with the standard library only. Run from the repository root: scripts/make-phonebook-images.py
"""
import math
import os

from pngdraw import render, seg_dist, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources", "images")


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


IMAGES = [
    ("create_new_phonebook", 32, 32, new_contact),
    ("phone_group_expand", 24, 24, expand),
    ("phone_group_shrink", 24, 24, shrink),
]

if __name__ == "__main__":
    for name, w, h, make in IMAGES:
        for suffix, ink in (("", (55, 135, 247)), ("_dark", (120, 175, 255))):
            write_png(os.path.join(OUT, name + suffix + ".png"), w, h, render(w, h, make(ink)))
