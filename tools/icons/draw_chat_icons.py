#!/usr/bin/env python3
"""Draws the chat composer's attachment button images into Resources/, light and dark ("_dark"),
28 px like "chat_file_add": "chat_file_del" (a minus in a ring: remove the attachment) and
"icon_view_file" (a page with an eye: open the attachment of a message).
Run from the repository root: python3 tools/icons/draw_chat_icons.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from draw_browser_icons import Canvas  # noqa: E402
from draw_recorder_icons import ring  # noqa: E402

SIZE = 28
INK = {"": (60, 60, 60, 255), "_dark": (225, 225, 225, 255)}


def draw_remove(ink):
    c = Canvas(SIZE, SIZE)
    ring(c, 14, 14, 12, 2, ink)
    c.rect(8, 13, 20, 15, ink)
    return c


def draw_view(ink):
    c = Canvas(SIZE, SIZE)
    # The page with its folded corner.
    c.rect(6, 3, 7, 25, ink)
    c.rect(6, 24, 22, 25, ink)
    c.rect(21, 9, 22, 25, ink)
    c.rect(6, 3, 16, 4, ink)
    c.line(16, 3, 22, 9, 1, ink)
    # The eye over the page.
    for y in range(12, 22):
        for x in range(8, 21):
            dx, dy = (x + 0.5 - 14) / 6.5, (y + 0.5 - 17) / 3.8
            if 0.75 <= dx * dx + dy * dy <= 1.0:
                c.put(x, y, ink)
    c.circle(14, 17, 2, ink)
    return c


def main():
    for suffix, ink in INK.items():
        draw_remove(ink).save(f"chat_file_del{suffix}.png")
        draw_view(ink).save(f"icon_view_file{suffix}.png")


if __name__ == "__main__":
    main()
