#!/usr/bin/env python3
"""Draws the images of the memo, recorder and upload-queue tabs into Resources/images/, light and
dark ("_dark"): the new-memo button "ic_menu_edit" and the record button "ic_voice" (72 px, shown
36 x 36 points on the toolbar) and the upload-queue row backgrounds "list_com" and "list_com_sel"
(8 x 44 px, stretched along the row).
Run from the repository root: python3 tools/icons/draw_media_tab_icons.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from draw_browser_icons import Canvas  # noqa: E402


def save(canvas, name):
    canvas.save(os.path.join("images", name))


def tint(dark):
    return (64, 156, 255) if dark else (55, 135, 247)


def rounded_square(c, s, colour):
    r = s * 0.22
    for y in range(s):
        for x in range(s):
            dx = max(r - x - 0.5, x + 0.5 - (s - r), 0)
            dy = max(r - y - 0.5, y + 0.5 - (s - r), 0)
            if dx * dx + dy * dy <= r * r:
                c.put(x, y, colour)


def edit_button(dark):
    s = 72
    c = Canvas(s, s)
    rounded_square(c, s, tint(dark))
    white = (255, 255, 255)
    # A sheet with lines, and a pencil across its corner.
    c.rect(16, 14, 46, 56, white)
    blue = tint(dark)
    for y in (24, 32, 40):
        c.rect(21, y, 41, y + 3, blue)
    c.line(34, 54, 56, 26, 9, white)
    c.line(34, 54, 56, 26, 5, (250, 200, 70))
    c.circle(57, 25, 4, (240, 120, 120))
    c.line(30, 58, 34, 53, 3, (60, 60, 60))
    return c


def voice_button(dark):
    s = 72
    c = Canvas(s, s)
    rounded_square(c, s, tint(dark))
    white = (255, 255, 255)
    # A microphone: the capsule, its cradle and the stand.
    c.circle(36, 22, 9, white)
    c.rect(27, 22, 46, 38, white)
    c.circle(36, 38, 9, white)
    for a in range(0, 181, 3):
        x = 36 + 16 * math.cos(math.radians(a))
        y = 38 + 16 * math.sin(math.radians(a))
        c.circle(x, y, 2, white)
    c.rect(34, 54, 39, 62, white)
    c.rect(26, 60, 47, 64, white)
    return c


def row_background(selected, dark):
    w, h = 8, 44
    c = Canvas(w, h)
    if dark:
        top, bottom = ((40, 60, 90), (30, 45, 70)) if selected else ((30, 30, 32), (22, 22, 24))
    else:
        top, bottom = ((214, 232, 255), (190, 216, 250)) if selected else ((255, 255, 255), (242, 243, 246))
    for y in range(h):
        t = y / (h - 1)
        colour = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
        c.rect(0, y, w, y + 1, colour)
    return c


def main():
    for dark in (False, True):
        suffix = "_dark" if dark else ""
        save(edit_button(dark), "ic_menu_edit%s.png" % suffix)
        save(voice_button(dark), "ic_voice%s.png" % suffix)
        save(row_background(False, dark), "list_com%s.png" % suffix)
        save(row_background(True, dark), "list_com_sel%s.png" % suffix)


if __name__ == "__main__":
    main()
