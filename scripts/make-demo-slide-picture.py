#!/usr/bin/env python3
"""The demo's site photo (tools/emulator/demo/companies/DEMO/shared/Projects/site-photo.png), the
picture slide of the demo slide list Projects/site-review.slist: a sketch of a two-storey site
office under a sky, with a crane, drawn here.

    python3 scripts/make-demo-slide-picture.py
"""
import os

from pngdraw import render, seg_dist, write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "emulator", "demo", "companies",
                   "DEMO", "shared", "Projects", "site-photo.png")
W, H = 480, 320


def scene(x, y):
    # The crane: a mast and a jib with its hook line.
    if seg_dist(x, y, 380, 250, 380, 60) <= 3 or seg_dist(x, y, 300, 70, 450, 70) <= 2.5 \
            or seg_dist(x, y, 330, 70, 330, 150) <= 1:
        return (230, 170, 30, 255)
    # The office: two storeys of windows.
    if 80 <= x <= 300 and 140 <= y <= 260:
        for wx in (100, 150, 200, 250):
            for wy in (160, 210):
                if wx <= x <= wx + 30 and wy <= y <= wy + 28:
                    return (70, 110, 160, 255)
        return (214, 206, 190, 255)
    if 70 <= x <= 310 and 128 <= y < 140:
        return (120, 60, 50, 255)
    if y > 260:
        return (110, 96, 78, 255)
    shade = int(150 + 80 * y / 260)
    return (shade - 60, shade - 20, 255, 255)


if __name__ == "__main__":
    write_png(OUT, W, H, render(W, H, scene, 2))
