#!/usr/bin/env python3
"""Draws the images of the net-print screens into Resources/ (light and "_dark"): the page
placeholder of the thumbnail grid, the viewer's previous and next icons, and the delete button
of the registration rows. Our own artwork, drawn with scripts/pngdraw.py.
Run from the repository root: scripts/make-netprint-images.py
"""
import math
import os

from pngdraw import render, seg_dist, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")


def page_placeholder(back, paper, fold, lines):
    """A sheet of paper with a folded corner and a few text lines, on a soft square."""
    def shade(x, y):
        if x < 1 or y < 1 or x > 119 or y > 119:
            return back + (255,)
        left, top, right, bottom = 30, 18, 90, 102
        if left <= x <= right and top <= y <= bottom:
            # The folded corner at the top right.
            if x - (right - 16) > y - top:
                if x - (right - 16) - (y - top) < 1.5:
                    return fold + (255,)
                return back + (255,)
            if x > right - 16 and y < top + 16 and (x - (right - 16)) + (top + 16 - y) > 16:
                return fold + (255,)
            for row in range(0, 6):
                ly = 40 + row * 10
                end = right - 10 if row % 3 != 2 else left + 34
                if abs(y - ly) <= 1.2 and left + 10 <= x <= end:
                    return lines + (255,)
            if x < left + 1 or x > right - 1 or y < top + 1 or y > bottom - 1:
                return fold + (255,)
            return paper + (255,)
        return back + (255,)
    return shade


def chevron(color, pointing_left):
    """A chevron in a 28 x 28 square for a toolbar item."""
    def shade(x, y):
        tip, back = (9.0, 19.0) if pointing_left else (19.0, 9.0)
        d = min(seg_dist(x, y, back, 5.0, tip, 14.0), seg_dist(x, y, tip, 14.0, back, 23.0))
        if d <= 1.6:
            return color + (255,)
        if d <= 2.2:
            return color + (round(255 * (2.2 - d) / 0.6),)
        return (0, 0, 0, 0)
    return shade


def delete_disc(fill, cross):
    """A round delete button with a cross, 24 x 24."""
    def shade(x, y):
        c = 12
        d = math.hypot(x - c, y - c)
        if d > 11.0:
            return (0, 0, 0, 0)
        k = 4.5
        mark = min(seg_dist(x, y, c - k, c - k, c + k, c + k), seg_dist(x, y, c - k, c + k, c + k, c - k))
        if mark <= 1.2:
            return cross + (255,)
        return fill + (255,)
    return shade


IMAGES = [
    ("NetPrintThumbnail", 120, 120, page_placeholder((232, 234, 238), (255, 255, 255), (170, 176, 188), (196, 202, 212)),
     page_placeholder((44, 44, 48), (72, 72, 78), (120, 124, 134), (104, 108, 118))),
    ("NetPrintPreviousIcon", 28, 28, chevron((255, 255, 255), True), chevron((235, 235, 245), True)),
    ("NetPrintNextIcon", 28, 28, chevron((255, 255, 255), False), chevron((235, 235, 245), False)),
    ("close_button_IOS7", 24, 24, delete_disc((142, 142, 147), (255, 255, 255)), delete_disc((99, 99, 102), (28, 28, 30))),
]

if __name__ == "__main__":
    for name, w, h, light, dark in IMAGES:
        write_png(os.path.join(OUT, name + ".png"), w, h, render(w, h, light))
        write_png(os.path.join(OUT, name + "_dark.png"), w, h, render(w, h, dark))
        print("wrote", name)
