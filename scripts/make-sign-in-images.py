#!/usr/bin/env python3
"""Draws the sign-in splash's background picture "loginbk" into Resources/ (1024 x 768).

The artwork is our own: a calm blue gradient with a few soft light discs, written as RGB PNG with
the standard library only. Run from the repository root: scripts/make-sign-in-images.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")
W, H = 1024, 768

# Soft discs: centre, radius, strength of the light they add.
DISCS = [(180, 120, 260, 0.10), (860, 200, 340, 0.08), (640, 700, 420, 0.07), (80, 640, 180, 0.06)]
TOP = (24, 58, 112)
BOTTOM = (72, 132, 196)


def pixel(x, y):
    t = y / (H - 1)
    r, g, b = (TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))
    light = 0.0
    for cx, cy, radius, strength in DISCS:
        d = math.hypot(x - cx, y - cy)
        if d < radius:
            edge = min(1.0, (radius - d) / 3.0)  # a soft rim of three pixels
            light += strength * edge
    light = min(light, 0.35)
    return tuple(round(c + (255 - c) * light) for c in (r, g, b))


def write_png(path, w, h, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            row.extend(pixel(x, y))
        rows.append(row)
    write_png(os.path.join(OUT, "loginbk.png"), W, H, rows)


if __name__ == "__main__":
    main()
