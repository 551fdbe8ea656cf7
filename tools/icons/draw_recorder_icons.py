#!/usr/bin/env python3
"""Draws the voice recorder's and the recording player's images into Resources/images/, light
and dark ("_dark"): the record and stop buttons (128 px), the player's play and pause buttons
(120 px) and the two speaker marks of its volume slider (44 px). The player's form is black in
both appearances, so its images differ only a little; the recorder's form is light grey.
Run from the repository root: python3 tools/icons/draw_recorder_icons.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from draw_browser_icons import Canvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "Resources", "images")


def save(canvas, name):
    canvas.save(os.path.join("images", name))


def ring(c, cx, cy, r, width, colour):
    for y in range(int(cy - r - 1), int(cy + r + 2)):
        for x in range(int(cx - r - 1), int(cx + r + 2)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r - width <= d <= r:
                c.put(x, y, colour)


def triangle(c, points, colour):
    (x0, y0), (x1, y1), (x2, y2) = points
    for y in range(int(min(y0, y1, y2)), int(max(y0, y1, y2)) + 1):
        for x in range(int(min(x0, x1, x2)), int(max(x0, x1, x2)) + 1):
            px, py = x + 0.5, y + 0.5
            d1 = (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1)
            d2 = (px - x2) * (y1 - y2) - (x1 - x2) * (py - y2)
            d3 = (px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)
            if (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0):
                c.put(x, y, colour)


def record_button(stop, dark):
    s = 128
    c = Canvas(s, s)
    rim = (235, 235, 240) if dark else (255, 255, 255)
    edge = (90, 90, 96) if dark else (150, 150, 156)
    c.circle(s / 2, s / 2, s / 2 - 2, rim)
    ring(c, s / 2, s / 2, s / 2 - 1, 3, edge)
    red = (255, 69, 58) if dark else (224, 36, 36)
    if stop:
        c.rect(s * 0.34, s * 0.34, s * 0.66, s * 0.66, red)
    else:
        c.circle(s / 2, s / 2, s * 0.30, red)
    return c


def play_button(pause, dark):
    s = 120
    c = Canvas(s, s)
    colour = (240, 240, 245) if dark else (255, 255, 255)
    ring(c, s / 2, s / 2, s / 2 - 2, 5, colour)
    if pause:
        c.rect(s * 0.36, s * 0.30, s * 0.46, s * 0.70, colour)
        c.rect(s * 0.54, s * 0.30, s * 0.64, s * 0.70, colour)
    else:
        triangle(c, [(s * 0.40, s * 0.28), (s * 0.40, s * 0.72), (s * 0.74, s * 0.50)], colour)
    return c


def speaker(loud, dark):
    s = 44
    c = Canvas(s, s)
    colour = (220, 220, 225) if dark else (255, 255, 255)
    c.rect(8, 17, 15, 27, colour)
    triangle(c, [(14, 17), (24, 9), (24, 35)], colour)
    triangle(c, [(14, 27), (24, 9), (24, 35)], colour)
    for k in range(2 if loud else 1):
        r = 7 + 6 * k
        for a in range(-45, 46, 2):
            x = 26 + r * math.cos(math.radians(a))
            y = 22 + r * math.sin(math.radians(a))
            c.circle(x, y, 1.2, colour)
    return c


def main():
    for dark in (False, True):
        suffix = "_dark" if dark else ""
        save(record_button(False, dark), "voice_rec_start%s.png" % suffix)
        save(record_button(True, dark), "voice_rec_stop%s.png" % suffix)
        save(play_button(False, dark), "ic_voicememo_play%s.png" % suffix)
        save(play_button(True, dark), "ic_voicememo_pause%s.png" % suffix)
        save(speaker(False, dark), "volume_down%s.png" % suffix)
        save(speaker(True, dark), "volume_up%s.png" % suffix)


if __name__ == "__main__":
    main()
