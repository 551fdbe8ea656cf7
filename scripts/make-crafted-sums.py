#!/usr/bin/env python3
"""Writes the pictures of scripts/crafted-pictures-check's sums of many pictures kept at once
(standard library only):

  page FILE                 a 6000 x 6000 RGB PNG of about 15.6 MiB (noise on the left of every
                            row, so that it does not compress further): a net-print page as large
                            as the client takes (its bodies are refused above 16 MiB)
  small-page FILE           a 600 x 600 RGB PNG drawn as the large page is (noise on the left of
                            every row), about 160 KB: a page of a registration of many pages
  album FOLDER COUNT WxH    COUNT PNGs of W x H, a few KB each (every row alike), into FOLDER,
                            each of its own colour: extreme-shape pictures of a photo album
  card-photos FOLDER        contact photos for the card made of them (tools/contactcard): PNGs
                            of 16384 x 2 and 2 x 16384 (a pixel's noise in every byte, so about
                            100 KB: a strip as wide or as high as a photo the card takes), of
                            4000 x 3000 (a camera's photo of a business card: light paper, a
                            shade across it, lines of dark print and a little noise) and of 1 x 1

usage: scripts/make-crafted-sums.py page FILE
       scripts/make-crafted-sums.py small-page FILE
       scripts/make-crafted-sums.py album FOLDER COUNT WIDTHxHEIGHT
       scripts/make-crafted-sums.py card-photos FOLDER
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_of_rows(width, height, rows):
    """An 8-bit RGB PNG whose filtered rows (each a filter byte and 3 * width bytes) come from rows."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    packer = zlib.compressobj(6)
    idat = b"".join(packer.compress(row) for row in rows) + packer.flush()
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def large_page(path, side=6000):
    noisy = 2649 * side // 6000 // 3 * 3  # bytes of noise per row (whole pixels): about 15.6 MiB in all
    calm = (bytes([255, 250, 240]) * side)[: side * 3 - noisy]

    def rows():
        for _ in range(side):
            yield b"\x00" + os.urandom(noisy) + calm

    data = png_of_rows(side, side, rows())
    if len(data) >= 16 * 1024 * 1024:
        sys.exit("make-crafted-sums: the page came out at %d bytes, not below 16 MiB" % len(data))
    with open(path, "wb") as f:
        f.write(data)
    print("%s\t%dx%d\t%d bytes" % (os.path.basename(path), side, side, len(data)))


def album(folder, count, width, height):
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        colour = bytes([(n * 37) & 0xFF, (n * 91 + 64) & 0xFF, (200 - n * 13) & 0xFF])
        row = b"\x00" + colour * width
        data = png_of_rows(width, height, (row for _ in range(height)))
        name = "wide-%dx%d-%03d.png" % (width, height, n + 1)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print("%s\t%d pictures of %dx%d\t%d bytes each" % (folder, count, width, height, len(data)))


def business_card_rows(width, height):
    """Rows of a photographed business card: paper lit from the left (a shade of 40 levels across),
    lines of dark print on the middle third, and noise of two levels in every byte."""
    shade = bytes(v for x in range(width) for v in (
        235 - 40 * x // width, 230 - 40 * x // width, 220 - 40 * x // width))
    print_row = bytearray(shade)
    for x in range(width // 3, 2 * width // 3):
        if (x // 9) % 5 != 4:  # words of five strokes and a space
            print_row[3 * x:3 * x + 3] = b"\x30\x30\x38"
    print_row = bytes(print_row)
    mask = int.from_bytes(b"\x01" * (3 * width), "big")
    for y in range(height):
        line = (y // 40) % 3 == 1 and height // 4 < y < 3 * height // 4
        base = int.from_bytes(print_row if line and y % 40 < 26 else shade, "big")
        noise = int.from_bytes(os.urandom(3 * width), "big") & mask
        yield b"\x00" + (base ^ noise).to_bytes(3 * width, "big")


def card_photos(folder):
    os.makedirs(folder, exist_ok=True)

    def noisy_rows(width, height):
        for _ in range(height):
            yield b"\x00" + os.urandom(3 * width)

    photos = {
        "card-16384x2.png": png_of_rows(16384, 2, noisy_rows(16384, 2)),
        "card-2x16384.png": png_of_rows(2, 16384, noisy_rows(2, 16384)),
        "card-4000x3000.png": png_of_rows(4000, 3000, business_card_rows(4000, 3000)),
        "card-1x1.png": png_of_rows(1, 1, iter([b"\x00\xc0\x40\x40"])),
    }
    for name, data in photos.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("%s\t%d bytes" % (name, len(data)))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "page":
        large_page(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "small-page":
        large_page(sys.argv[2], 600)
    elif len(sys.argv) == 3 and sys.argv[1] == "card-photos":
        card_photos(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "album":
        width, _, height = sys.argv[4].partition("x")
        album(sys.argv[2], int(sys.argv[3]), int(width), int(height))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
