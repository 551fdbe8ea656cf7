#!/usr/bin/env python3
"""Counts the points of a screen shot (an 8-bit RGB or RGBA PNG, as cloud-client's "shot" writes
it) whose colour lies within TOLERANCE of R,G,B in every channel; prints the count and the number
of points (standard library only).

usage: scripts/shot-points.py SHOT.png R,G,B TOLERANCE X,Y [X,Y ...]
"""
import struct
import sys
import zlib


def read_rows(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("shot-points: %s is no PNG" % path)
    pos, idat = 8, b""
    width = height = channels = 0
    while pos + 8 <= len(data):
        size = struct.unpack(">I", data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6) or body[12] != 0:
                sys.exit("shot-points: %s is not an 8-bit RGB or RGBA PNG without interlace" % path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        previous = line
    return rows, width, height, channels


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    rows, width, height, channels = read_rows(sys.argv[1])
    colour = [int(v) for v in sys.argv[2].split(",")]
    tolerance = int(sys.argv[3])
    matching = 0
    points = sys.argv[4:]
    for point in points:
        x, y = (int(v) for v in point.split(","))
        if not (0 <= x < width and 0 <= y < height):
            sys.exit("shot-points: %s lies outside the shot" % point)
        pixel = rows[y][x * channels:x * channels + 3]
        if all(abs(pixel[i] - colour[i]) <= tolerance for i in range(3)):
            matching += 1
    print(matching, len(points))


if __name__ == "__main__":
    main()
