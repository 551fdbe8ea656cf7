#!/usr/bin/env python3
"""Draws the cover flow's placeholder cover (Resources/coverflow_default.png, 370 x 370): a light
rounded card with a picture glyph (a sun over two hills), shown while a cover's picture loads.
Run from the repository root: python3 scripts/make-coverflow-images.py"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pngdraw import render, write_png  # noqa: E402

SIZE = 370


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(x, y):
    if not inside_rounded(x, y, 6, 6, SIZE - 6, SIZE - 6, 28):
        return (0, 0, 0, 0)
    if not inside_rounded(x, y, 12, 12, SIZE - 12, SIZE - 12, 22):
        return (168, 176, 186, 255)  # the card's edge
    # The picture glyph: a frame, a sun and two hills.
    if 80 <= x <= 290 and 100 <= y <= 270:
        if (x - 230) ** 2 + (y - 145) ** 2 <= 20 ** 2:
            return (250, 200, 70, 255)
        if y >= 270 - 0.9 * (90 - abs(x - 150)) and abs(x - 150) <= 90:
            return (120, 160, 120, 255)
        if y >= 270 - 0.8 * (60 - abs(x - 240)) and abs(x - 240) <= 60:
            return (100, 140, 105, 255)
        return (214, 228, 240, 255)
    return (236, 239, 243, 255)


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(__file__), "..", "Resources", "coverflow_default.png")
    write_png(out, SIZE, SIZE, render(SIZE, SIZE, shade, ss=2))
