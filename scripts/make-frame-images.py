#!/usr/bin/env python3
"""Draws the images of the frame's common controls into Resources/ (light and "_dark").

The artwork is our own: simple shapes drawn with 4x4 supersampling and written as RGBA PNG
with the standard library only. Run from the repository root: scripts/make-frame-images.py
"""
import math
import os

from pngdraw import render, seg_dist, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")


def check_off(ring, fill):
    def shade(x, y):
        d = math.hypot(x - 9, y - 9)
        if d <= 7.5:
            return fill + (255,)
        if d <= 8.6:
            return ring + (255,)
        return (0, 0, 0, 0)
    return shade


def check_on(fill):
    def shade(x, y):
        d = math.hypot(x - 9, y - 9)
        if d > 8.6:
            return (0, 0, 0, 0)
        tick = min(seg_dist(x, y, 4.8, 9.2, 7.8, 12.2), seg_dist(x, y, 7.8, 12.2, 13.4, 5.8))
        if tick <= 1.2:
            return (255, 255, 255, 255)
        return fill + (255,)
    return shade


def reset_arrow(color):
    def shade(x, y):
        cx, cy = 18, 18
        d = math.hypot(x - cx, y - cy)
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        # A ring with a gap at the top right, and an arrow head at the gap's end.
        if abs(d - 10) <= 1.6 and not (290 <= ang <= 345):
            return color + (255,)
        head = [(27.0, 8.0), (20.5, 6.0), (27.5, 14.5)]
        if point_in_triangle(x, y, *head):
            return color + (255,)
        return (0, 0, 0, 0)
    return shade


def point_in_triangle(x, y, a, b, c):
    def sign(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])
    p = (x, y)
    d1, d2, d3 = sign(p, a, b), sign(p, b, c), sign(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def page_selected(top, bottom, border):
    return rounded_panel(40, 30, 6, top, bottom, border)


def menu_mark(color):
    """The top-right menu: three rows, each a dot and a line."""
    def shade(x, y):
        for cy in (12.5, 20.0, 27.5):
            if math.hypot(x - 9.5, y - cy) <= 2.0:
                return color + (255,)
            if seg_dist(x, y, 15.0, cy, 27.0, cy) <= 1.5:
                return color + (255,)
        return (0, 0, 0, 0)
    return shade


def close_disc(fill, fill_alpha, ring):
    """The overlay's close button: a dark disc with a light ring and a cross."""
    def shade(x, y):
        c = 25
        d = math.hypot(x - c, y - c)
        if d > 22.5:
            return (0, 0, 0, 0)
        if d > 20.0:
            return ring + (255,)
        k = 7.5
        cross = min(seg_dist(x, y, c - k, c - k, c + k, c + k), seg_dist(x, y, c - k, c + k, c + k, c - k))
        if cross <= 1.8:
            return ring + (255,)
        return fill + (fill_alpha,)
    return shade


def rounded_panel(w, h, r, top, bottom, border):
    """A rounded rectangle with a vertical gradient and a one-point border (button backgrounds)."""
    def shade(x, y):
        qx = max(abs(x - w / 2) - (w / 2 - r), 0)
        qy = max(abs(y - h / 2) - (h / 2 - r), 0)
        d = math.hypot(qx, qy) - r
        if d > 0:
            return (0, 0, 0, 0)
        if d > -1:
            return border + (255,)
        t = y / h
        return tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
    return shade


IMAGES = [
    ("multi_select_off", 18, 18, check_off((160, 160, 166), (255, 255, 255)), check_off((120, 120, 128), (28, 28, 30))),
    ("multi_select_on", 18, 18, check_on((0, 122, 255)), check_on((10, 132, 255))),
    ("passwordreset", 36, 36, reset_arrow((0, 122, 255)), reset_arrow((10, 132, 255))),
    ("PageNumberSelected", 40, 30, page_selected((120, 140, 180), (87, 107, 149), (70, 86, 122)),
     page_selected((70, 86, 122), (48, 60, 88), (30, 38, 58))),
    # The main window's bar: the menu button, the survey button's background (its title stays
    # black, so the dark variant stays light enough to read it), and the overlay's close button.
    ("ic_menu_group", 36, 40, menu_mark((92, 94, 102)), menu_mark((208, 210, 216))),
    ("backmonsel", 40, 40, rounded_panel(40, 40, 8, (255, 255, 255), (222, 225, 231), (164, 168, 176)),
     rounded_panel(40, 40, 8, (214, 216, 222), (184, 187, 194), (120, 123, 130))),
    ("btn_camera_close", 50, 50, close_disc((0, 0, 0), 170, (255, 255, 255)),
     close_disc((44, 44, 48), 220, (235, 235, 240))),
]

if __name__ == "__main__":
    for name, w, h, light, dark in IMAGES:
        write_png(os.path.join(OUT, name + ".png"), w, h, render(w, h, light))
        write_png(os.path.join(OUT, name + "_dark.png"), w, h, render(w, h, dark))
        print("wrote", name)
