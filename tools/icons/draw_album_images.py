#!/usr/bin/env python3
"""Draws the album camera's save-bar images into Resources/images/, light and dark ("_dark"):

  take_photo_bar.jpg   the background of the save bar along the bottom of the camera view
                       (1024 x 72, a soft vertical gradient with a thin line at the top);
                       written as a baseline JPEG of flat 8 x 8 blocks (DC coefficients only),
                       which is all a gradient in 8-pixel bands needs;
  take_photo_menu.png  the menu button of the save bar (30 px: three lines with dots).

Run from the repository root: python3 tools/icons/draw_album_images.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from draw_browser_icons import Canvas  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "Resources", "images")


def _segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def write_flat_block_jpeg(path, width, height, colour_of_block):
    """A baseline JPEG whose every 8 x 8 block has one colour, colour_of_block(bx, by) -> (r, g, b)."""
    assert width % 8 == 0 and height % 8 == 0
    out = bytearray(b"\xff\xd8")
    out += _segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += _segment(0xDB, b"\x00" + bytes([1] * 64))  # table 0: every step 1
    out += _segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    # DC table 0: categories 0-11, four bits each; AC table 0: only the end of block, one bit.
    out += _segment(0xC4, b"\x00" + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12)))
    out += _segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    out += _segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00")

    bits = []

    def put(value, count):
        for i in range(count - 1, -1, -1):
            bits.append((value >> i) & 1)

    previous = [0, 0, 0]
    for by in range(height // 8):
        for bx in range(width // 8):
            r, g, b = colour_of_block(bx, by)
            ycc = (0.299 * r + 0.587 * g + 0.114 * b,
                   -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                   0.5 * r - 0.418688 * g - 0.081312 * b + 128)
            for c in range(3):
                dc = int(round(8 * (ycc[c] - 128)))
                diff = dc - previous[c]
                previous[c] = dc
                size = abs(diff).bit_length()
                put(size, 4)
                if size:
                    put(diff if diff > 0 else diff + (1 << size) - 1, size)
                put(0, 1)  # end of block
    while len(bits) % 8:
        bits.append(1)
    for i in range(0, len(bits), 8):
        byte = 0
        for bit in bits[i:i + 8]:
            byte = (byte << 1) | bit
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    out += b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(out)


def bar(dark):
    top, bottom = ((58, 58, 62), (28, 28, 30)) if dark else ((250, 250, 251), (222, 224, 228))
    line = (90, 90, 96) if dark else (196, 198, 204)
    rows = 72 // 8

    def colour(bx, by):
        if by == 0:
            return line
        t = (by - 1) / (rows - 2)
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))

    name = "take_photo_bar_dark.jpg" if dark else "take_photo_bar.jpg"
    write_flat_block_jpeg(os.path.join(OUT, name), 1024, 72, colour)


def menu(dark):
    c = Canvas(30, 30)
    ink = (120, 170, 250, 255) if dark else (76, 125, 226, 255)
    for y in (8, 15, 22):
        c.circle(5, y, 2.2, ink)
        c.line(10, y, 26, y, 2.6, ink)
    c.save(os.path.join("images", "take_photo_menu_dark.png" if dark else "take_photo_menu.png"))


if __name__ == "__main__":
    for dark in (False, True):
        bar(dark)
        menu(dark)
