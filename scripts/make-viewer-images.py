#!/usr/bin/env python3
"""Draws the pictures of the viewers' annotation editor into Resources/.

The artwork is our own: simple shapes drawn with supersampling and written as RGBA PNG with the
standard library only. Run from the repository root: scripts/make-viewer-images.py

  default-panel       a dark rounded panel that stretches with 16-point caps
  color_select_panel  the 400 x 400 picture of the colour wheel (a wheel of radius 142 in its middle), painted by the same mixing rule the colour
                      dialog picks with (the colour depends on the angle only), so what is shown
                      is what is picked
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Resources")


def write_png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(w, h, shade, ss):
    out = []
    for py in range(h):
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = shade(px + (sx + 0.5) / ss, py + (sy + 0.5) / ss)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (ss * ss)
            if alpha > 0:
                out += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)]
            else:
                out += [0, 0, 0, 0]
    return out


KEYS = [(1, 1, 1), (1, 0, 1), (0, 0, 1), (0, 1, 1), (0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0), (1, 1, 1)]


def wheel_colour(dx, dy):
    theta = math.atan2(dy, dx)
    if theta < 0:
        theta += 2 * math.pi
    s = theta * 4 / math.pi
    i = min(int(s), 7)
    f = s - i
    a, b = KEYS[i], KEYS[i + 1]
    return tuple(round(255 * (a[k] + f * (b[k] - a[k]))) for k in range(3))


def colour_wheel(x, y):
    dx, dy = x - 200, y - 200
    d = math.hypot(dx, dy)
    # The wheel fits the dialog's 300-point square; the rest of the picture is clear.
    if d > 142:
        return (0, 0, 0, 0)
    if d > 138:  # a thin light rim
        return (230, 230, 230, 255)
    return wheel_colour(dx, dy) + (255,)


def rounded_panel(size, radius, fill, border):
    def shade(x, y):
        cx = min(max(x, radius), size - radius)
        cy = min(max(y, radius), size - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return (0, 0, 0, 0)
        if d > radius - 1.5:
            return border
        return fill
    return shade


def main():
    write_png(os.path.join(OUT, "default-panel.png"), 48, 48,
              render(48, 48, rounded_panel(48, 12, (46, 48, 54, 240), (120, 124, 132, 255)), 4))
    write_png(os.path.join(OUT, "color_select_panel.png"), 400, 400, render(400, 400, colour_wheel, 2))


if __name__ == "__main__":
    main()
