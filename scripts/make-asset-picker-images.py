#!/usr/bin/env python3
"""Draws the marks of the photo and video picker's grid items into Resources/ (light and
"_dark"): "Video-image", laid over a video's thumbnail (a shade at the top behind the duration
and a film camera at the bottom left), and "Overlay", laid over a chosen item (a light wash and
a tick in a circle at the bottom right). Both are 75 x 75, the size of a grid item. Our own
artwork. Run from the repository root: scripts/make-asset-picker-images.py
"""
import math
import os

from pngdraw import render, seg_dist, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")
SIZE = 75


def video_mark(glyph):
    def shade(x, y):
        # The camera: a rounded body and a lens wedge, with a dark rim so it reads on any picture.
        body = (6 <= x <= 22 and 58 <= y <= 69)
        wedge = 22 <= x <= 29 and abs(y - 63.5) <= (x - 22) * 0.75 + 1.5
        rim = (4.8 <= x <= 30.2 and 56.8 <= y <= 70.2) and not (body or wedge)
        if body or wedge:
            return glyph + (255,)
        if rim and (x <= 23.2 or abs(y - 63.5) <= (x - 22) * 0.75 + 2.7):
            return (0, 0, 0, 110)
        # The shade behind the duration label along the top.
        if y < 24:
            return (0, 0, 0, round(150 * (1 - y / 24)))
        return (0, 0, 0, 0)
    return shade


def selected_mark(wash, fill, ring):
    def shade(x, y):
        d = math.hypot(x - 61, y - 61)
        if d <= 10.5:
            tick = min(seg_dist(x, y, 55.5, 61.5, 59.5, 65.5), seg_dist(x, y, 59.5, 65.5, 66.5, 56.5))
            if tick <= 1.6:
                return (255, 255, 255, 255)
            return fill + (255,)
        if d <= 12:
            return ring + (255,)
        return wash
    return shade


IMAGES = [
    ("Video-image", video_mark((255, 255, 255)), video_mark((235, 235, 235))),
    ("Overlay", selected_mark((255, 255, 255, 96), (0, 122, 255), (255, 255, 255)),
     selected_mark((0, 0, 0, 96), (10, 132, 255), (235, 235, 235))),
]

if __name__ == "__main__":
    for name, light, dark in IMAGES:
        write_png(os.path.join(OUT, name + ".png"), SIZE, SIZE, render(SIZE, SIZE, light))
        write_png(os.path.join(OUT, name + "_dark.png"), SIZE, SIZE, render(SIZE, SIZE, dark))
        print("wrote", name)
