#!/usr/bin/env python3
"""Writes the crafted pictures of the fuzz seeds that once made the picture decoders take far too
much memory or time, into fuzz/corpus/:

  library_image/heic-grid-30000-square     the test HEIC (a 1 x 1 grid of one 64 x 64 tile,
                                           tests/platform/photos/fixtures/halves-64x48.heic) whose
                                           grid names an output of 30,000 x 30,000 (600 bytes)
  library_image/heic-grid-65025-tiles      the same grid with 255 x 255 tiles, each the one coded
                                           tile, at 64 x 48 (130 KB)
  server_image/gif-60000-frames            a GIF of 60,000 frames of 16 x 16 (1.6 MB)
  server_image/gif-stray-byte-after-colour-table
                                           300 frames of 16 x 16 with one 0x00 between the colour
                                           table and the first block, which the GIF loader passes
                                           over (a cut that stopped there handed it every frame)
  server_image/gif-graphic-control-empty-first-sub-block
                                           the same with a graphic control extension whose first
                                           sub-block is empty, followed by sub-blocks holding ','
  server_image/gif-local-colour-table      3 frames, the first with a colour table of its own and
                                           the file without one
  server_image/bmp-1bit-colours-used-0xAA00FFFF
                                           a 9 x 2 BMP of 1 bit a pixel whose colours-used count
                                           the BMP loader reads as negative, sizing a buffer of
                                           2.8 GB from it (57 bytes)
  server_image/bmp-rle8-colours-used-0xAA00FFFF
                                           the same count in a run-length coded BMP of 4 x 2

Standard library only. Run from anywhere: python3 scripts/make-crafted-picture-seeds.py"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def find_box(data, name, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == name:
            return at, size
        at += size
    raise KeyError(name)


def heic_grid(rows, columns, width, height):
    """The test HEIC with its grid item's data (in "idat") rewritten; with more than one tile,
    its "dimg" reference names the one coded tile once per tile."""
    with open(os.path.join(ROOT, "tests/platform/photos/fixtures/halves-64x48.heic"), "rb") as f:
        out = bytearray(f.read())
    meta, meta_size = find_box(out, b"meta", 0, len(out))
    idat, _ = find_box(out, b"idat", meta + 12, meta + meta_size)
    out[idat + 8:idat + 16] = bytes([0, 0, rows - 1, columns - 1]) + struct.pack(">HH", width, height)
    tiles = rows * columns
    if tiles == 1:
        return bytes(out)
    iref, iref_size = find_box(out, b"iref", meta + 12, meta + meta_size)
    entry = struct.pack(">I4sHH", 12 + 2 * tiles, b"dimg", 2, tiles) + struct.pack(">H", 1) * tiles
    new_iref = struct.pack(">I4sI", 12 + len(entry), b"iref", 0) + entry
    delta = len(new_iref) - iref_size
    out[iref:iref + iref_size] = new_iref
    out[meta:meta + 4] = struct.pack(">I", meta_size + delta)
    # The coded tile moves with the boxes before it: the base offset of item 1 in "iloc" (version
    # 1, 4-byte offsets, the item first).
    iloc, _ = find_box(out, b"iloc", meta + 12, meta + meta_size + delta)
    at = iloc + 12 + 2 + 2 + 2 + 2 + 2
    base = struct.unpack(">I", out[at:at + 4])[0]
    out[at:at + 4] = struct.pack(">I", base + delta)
    return bytes(out)


def lzw(indices, min_code_size):
    """GIF's variable-length LZW, as giflib writes it."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    size, next_code = min_code_size + 1, end + 1
    table = {(i,): i for i in range(clear)}
    out, bits, count = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, count, size
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
        if next_code >= (1 << size) and size < 12:
            size += 1

    emit(clear)
    word = ()
    for index in indices:
        longer = word + (index,)
        if longer in table:
            word = longer
            continue
        emit(table[word])
        if next_code < 4095:
            table[longer] = next_code
            next_code += 1
        word = (index,)
    emit(table[word])
    emit(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif_frames(width, height, frames):
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    data = lzw([1] * (width * height), 2)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\x00"
    frame = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks
    return out + frame * frames + b";"


def gif_with_local_table(width, height, frames):
    """gif_frames without a global table; the first frame carries the two colours itself."""
    gif = gif_frames(width, height, frames)
    table = gif[13:19]
    out = gif[:10] + bytes([gif[10] & 0x7F]) + gif[11:13] + gif[19:]
    # The first frame's descriptor: ',' then 8 bytes, then its flags.
    return out[:13 + 9] + b"\x80" + table + out[13 + 10:]


def bmp_colours_used(width, height, bits, compression, colours_used, rows):
    """BMP headers (40-byte info header, the rows straight after it) with the given count of
    colours used, then `rows`."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(rows), 2835, 2835,
                       colours_used, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def write(path, data):
    path = os.path.join(ROOT, "fuzz/corpus", path)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes")


if __name__ == "__main__":
    write("library_image/heic-grid-30000-square", heic_grid(1, 1, 30000, 30000))
    write("library_image/heic-grid-65025-tiles", heic_grid(255, 255, 64, 48))
    write("server_image/gif-60000-frames", gif_frames(16, 16, 60000))
    frames = gif_frames(16, 16, 300)
    write("server_image/gif-stray-byte-after-colour-table", frames[:19] + b"\x00" + frames[19:])
    write("server_image/gif-graphic-control-empty-first-sub-block",
          frames[:19] + b"\x21\xf9\x00\x04,,,,\x00" + frames[19:])
    write("server_image/gif-local-colour-table", gif_with_local_table(16, 16, 3))
    write("server_image/bmp-1bit-colours-used-0xAA00FFFF", bmp_colours_used(9, 2, 1, 0, 0xAA00FFFF, b"\x80\x00\x00"))
    write("server_image/bmp-rle8-colours-used-0xAA00FFFF",
          bmp_colours_used(4, 2, 8, 1, 0xAA00FFFF, b"\x04\x01\x00\x00\x04\x01\x00\x00\x00\x01"))
