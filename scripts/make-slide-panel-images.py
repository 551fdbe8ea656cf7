#!/usr/bin/env python3
"""Draws the buttons of the slide panel into Resources/ (light and "_dark"), 32 x 32: back (a
chevron), new slide list (a sheet with a plus) and new slide folder (a folder with a plus). Our
own artwork, drawn with the helpers of make-frame-images.py.
Run from the repository root: scripts/make-slide-panel-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_module_def = importlib.util.spec_from_file_location("frame_images", os.path.join(HERE, "make-frame-images.py"))
frame_images = importlib.util.module_from_spec(_module_def)
_module_def.loader.exec_module(frame_images)
render, write_png, seg_dist = frame_images.render, frame_images.write_png, frame_images.seg_dist
OUT = frame_images.OUT


def plus(x, y, cx, cy, colour):
    if min(seg_dist(x, y, cx - 4.5, cy, cx + 4.5, cy), seg_dist(x, y, cx, cy - 4.5, cx, cy + 4.5)) <= 1.4:
        return colour + (255,)
    return None


def back(colour):
    def shade(x, y):
        d = min(seg_dist(x, y, 19.5, 8.0, 11.5, 16.0), seg_dist(x, y, 11.5, 16.0, 19.5, 24.0))
        return colour + (255,) if d <= 1.8 else (0, 0, 0, 0)
    return shade


def new_list(colour, paper):
    def shade(x, y):
        mark = plus(x, y, 22.0, 22.0, colour)
        if mark:
            return mark
        if 6 <= x <= 22 and 4 <= y <= 28:
            inside = 7.5 <= x <= 20.5 and 5.5 <= y <= 26.5
            if not inside:
                return colour + (255,)
            if 10 <= x <= 18 and any(abs(y - ly) <= 0.7 for ly in (10, 14, 18)):
                return colour + (255,)
            return paper + (255,)
        return (0, 0, 0, 0)
    return shade


def new_folder(colour, fill):
    def shade(x, y):
        mark = plus(x, y, 23.0, 22.0, colour)
        if mark:
            return mark
        body = 3 <= x <= 27 and 10 <= y <= 26
        tab = 3 <= x <= 13 and 7 <= y <= 10
        if body or tab:
            edge = x < 4.5 or x > 25.5 or y > 24.5 or (tab and y < 8.5) or (body and y < 11.5 and x > 13)
            return colour + (255,) if edge else fill + (255,)
        return (0, 0, 0, 0)
    return shade


BLUE = (0, 122, 255)
BLUE_DARK = (10, 132, 255)
IMAGES = [
    ("icon_back_navigationbar", back(BLUE), back(BLUE_DARK)),
    ("icon_add_new_slide_file", new_list(BLUE, (255, 255, 255)), new_list(BLUE_DARK, (28, 28, 30))),
    ("icon_add_new_slide_folder", new_folder(BLUE, (220, 236, 255)), new_folder(BLUE_DARK, (30, 44, 64))),
]

if __name__ == "__main__":
    for name, light, dark in IMAGES:
        write_png(os.path.join(OUT, name + ".png"), 32, 32, render(32, 32, light))
        write_png(os.path.join(OUT, name + "_dark.png"), 32, 32, render(32, 32, dark))
        print("wrote", name)
