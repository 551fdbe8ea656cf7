#!/usr/bin/env python3
"""Draws the images of the popover pickers and the page selection strip into Resources/
(light and "_dark"): the check button of the department list, the strip's background and its
overflow marks. Our own artwork, drawn with the helpers of make-frame-images.py.
Run from the repository root: scripts/make-picker-images.py
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_module_def = importlib.util.spec_from_file_location("frame_images", os.path.join(HERE, "make-frame-images.py"))
frame_images = importlib.util.module_from_spec(_module_def)
_module_def.loader.exec_module(frame_images)
render, write_png, seg_dist = frame_images.render, frame_images.write_png, frame_images.seg_dist
OUT = frame_images.OUT


def check_button(fill, tick):
    def shade(x, y):
        d = math.hypot(x - 17.5, y - 17.5)
        if d > 14.5:
            return (0, 0, 0, 0)
        mark = min(seg_dist(x, y, 10.5, 18.0, 15.5, 23.0), seg_dist(x, y, 15.5, 23.0, 25.0, 12.5))
        if mark <= 1.9:
            return tick + (255,)
        return fill + (255,)
    return shade


def strip_background(top, bottom, line):
    def shade(x, y):
        if y < 1 or y >= 39:
            return line + (255,)
        t = y / 40
        return tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
    return shade


def overflow_mark(base, arrow, pointing_left):
    def shade(x, y):
        # Fades in from the inner edge, with a small chevron near the outer edge.
        u = (32 - x) / 32 if pointing_left else x / 32
        alpha = round(255 * min(1.0, max(0.0, u * 1.4)))
        cx = 9 if pointing_left else 23
        dx = -4 if pointing_left else 4
        chevron = min(seg_dist(x, y, cx - dx, 14, cx + dx, 20), seg_dist(x, y, cx + dx, 20, cx - dx, 26))
        if chevron <= 1.3:
            return arrow + (255,)
        return base + (alpha,)
    return shade


IMAGES = [
    ("btn_check_on", 35, 35, check_button((0, 122, 255), (255, 255, 255)), check_button((10, 132, 255), (255, 255, 255))),
    ("PageSelectScrollViewBackground", 16, 40, strip_background((246, 246, 248), (222, 224, 230), (190, 192, 200)),
     strip_background((44, 44, 48), (28, 28, 30), (70, 70, 76))),
    ("PageNumberOverFlowLeft", 32, 40, overflow_mark((232, 234, 240), (87, 107, 149), True),
     overflow_mark((36, 36, 40), (160, 176, 210), True)),
    ("PageNumberOverFlowRight", 32, 40, overflow_mark((232, 234, 240), (87, 107, 149), False),
     overflow_mark((36, 36, 40), (160, 176, 210), False)),
]

if __name__ == "__main__":
    for name, w, h, light, dark in IMAGES:
        write_png(os.path.join(OUT, name + ".png"), w, h, render(w, h, light))
        write_png(os.path.join(OUT, name + "_dark.png"), w, h, render(w, h, dark))
        print("wrote", name)
