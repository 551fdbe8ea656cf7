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

and the HEIC files put together box by box as tests/platform/photos/HeicCrafting.h puts them
(the test picture's tile, hdlr and properties; pitm, iinf, iloc, idat and iref written anew), a
grid of 10,001 x 10,000 (one row past the picture bound) named each way that once got past the
check in front of libheif, and the other shapes the tests craft:

  library_image/heic-second-pitm           a second "pitm" naming the tile
  library_image/heic-second-infe           a second "infe" typing the grid as a coded picture
  library_image/heic-second-iloc-entry     a second "iloc" entry placing the grid on 64 x 48
  library_image/heic-iden-primary          an identity item as the primary, deriving the grid
  library_image/heic-iloc-zero-extents     an "iloc" of 1,000 items of 65,535 extents whose
                                           fields take no bytes (8 KB)
  library_image/heic-grid-10000-square     a grid of 10,000 x 10,000, within the picture bound
                                           and past the thumbnail's
  library_image/heic-grid-33x32-tiles      1,056 tiles, one row past the tile bound
  library_image/heic-grid-of-grids         a grid of 2 x 1 tiles, each a 32 x 32 grid: 2,048
                                           coded tiles decoded in all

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


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, version, payload, flags=0):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def grid_data(rows, columns, width, height):
    return bytes([0, 0, rows - 1, columns - 1]) + struct.pack(">HH", width, height)


def test_picture_pieces():
    """The leading "ftyp", the "hdlr" and "ipco" boxes and the coded tile of the test picture."""
    with open(os.path.join(ROOT, "tests/platform/photos/fixtures/halves-64x48.heic"), "rb") as f:
        fixture = f.read()
    meta, meta_size = find_box(fixture, b"meta", 0, len(fixture))
    hdlr, hdlr_size = find_box(fixture, b"hdlr", meta + 12, meta + meta_size)
    iprp, iprp_size = find_box(fixture, b"iprp", meta + 12, meta + meta_size)
    ipco, ipco_size = find_box(fixture, b"ipco", iprp + 8, iprp + iprp_size)
    mdat, mdat_size = find_box(fixture, b"mdat", 0, len(fixture))
    return fixture[:28], fixture[hdlr:hdlr + hdlr_size], fixture[ipco:ipco + ipco_size], fixture[mdat + 8:mdat + mdat_size]


def heic_file(primaries=(2,), items=((1, b"hvc1"), (2, b"grid")), places=None, idat=None, iloc=None,
              derivations=((2, (1,)),), properties=None):
    """A HEIC of the test picture's pieces; places are (id, method, offset, length), the tile
    (method 0) in "mdat", the rest in "idat". As HeicCrafting.h writes it."""
    ftyp, hdlr, ipco, tile = test_picture_pieces()
    if idat is None:
        idat = grid_data(1, 1, 64, 48)
    if places is None:
        places = [(1, 0, 0, len(tile)), (2, 1, 0, 8)]
    if properties is None:
        properties = {1: [0x81, 0x02], 2: [0x03, 0x84]}

    def compose(mdat_start):
        children = hdlr
        for primary in primaries:
            children += full_box(b"pitm", 0, struct.pack(">H", primary))
        children += box(b"idat", idat)
        if iloc is not None:
            children += iloc
        else:
            entries = b"".join(struct.pack(">HHHIHII", i, method, 0, mdat_start if method == 0 else 0, 1, offset, length)
                               for i, method, offset, length in places)
            children += full_box(b"iloc", 1, struct.pack(">BBH", 0x44, 0x40, len(places)) + entries)
        infes = b"".join(full_box(b"infe", 2, struct.pack(">HH", i, 0) + kind + b"\0", 1 if kind == b"hvc1" else 0)
                         for i, kind in items)
        children += full_box(b"iinf", 0, struct.pack(">H", len(items)) + infes)
        ipma = b"".join(struct.pack(">HB", i, len(p)) + bytes(p) for i, p in sorted(properties.items()))
        children += box(b"iprp", ipco + full_box(b"ipma", 0, struct.pack(">I", len(properties)) + ipma))
        references = b"".join(box(b"dimg", struct.pack(">HH", source, len(to)) + b"".join(struct.pack(">H", t) for t in to))
                              for source, to in derivations)
        children += full_box(b"iref", 0, references)
        return ftyp + full_box(b"meta", 0, children)

    head = compose(0)
    return compose(len(head) + 8) + box(b"mdat", tile)


def heic_seeds():
    past = grid_data(1, 1, 10001, 10000)
    small = grid_data(1, 1, 64, 48)
    tile_length = len(test_picture_pieces()[3])
    zero_iloc = full_box(b"iloc", 1, struct.pack(">BBH", 0, 0, 1000) +
                         b"".join(struct.pack(">HHHH", 1000 + k, 0, 0, 65535) for k in range(1000)))
    return {
        "library_image/heic-second-pitm": heic_file(primaries=(2, 1), idat=past),
        "library_image/heic-second-infe": heic_file(items=((1, b"hvc1"), (2, b"grid"), (2, b"hvc1")), idat=past),
        "library_image/heic-second-iloc-entry": heic_file(
            idat=past + small, places=[(1, 0, 0, tile_length), (2, 1, 0, 8), (2, 1, 8, 8)]),
        "library_image/heic-iden-primary": heic_file(
            primaries=(3,), items=((1, b"hvc1"), (2, b"grid"), (3, b"iden")), idat=past,
            places=[(1, 0, 0, tile_length), (2, 1, 0, 8), (3, 1, 0, 0)], derivations=((2, (1,)), (3, (2,))),
            properties={1: [0x81, 0x02], 2: [0x03, 0x84], 3: [0x03]}),
        "library_image/heic-iloc-zero-extents": heic_file(iloc=zero_iloc),
        "library_image/heic-grid-10000-square": heic_file(idat=grid_data(1, 1, 10000, 10000)),
        "library_image/heic-grid-33x32-tiles": heic_file(idat=grid_data(33, 32, 64, 48),
                                                         derivations=((2, (1,) * (33 * 32)),)),
        "library_image/heic-grid-of-grids": heic_file(
            primaries=(3,), items=((1, b"hvc1"), (2, b"grid"), (3, b"grid")),
            idat=grid_data(32, 32, 64, 48) + grid_data(2, 1, 64, 96),
            places=[(1, 0, 0, tile_length), (2, 1, 0, 8), (3, 1, 8, 8)], derivations=((2, (1,) * 1024), (3, (2, 2))),
            properties={1: [0x81, 0x02], 2: [0x03, 0x84], 3: [0x03]}),
    }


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
    for name, data in heic_seeds().items():
        write(name, data)
    frames = gif_frames(16, 16, 300)
    write("server_image/gif-stray-byte-after-colour-table", frames[:19] + b"\x00" + frames[19:])
    write("server_image/gif-graphic-control-empty-first-sub-block",
          frames[:19] + b"\x21\xf9\x00\x04,,,,\x00" + frames[19:])
    write("server_image/gif-local-colour-table", gif_with_local_table(16, 16, 3))
    write("server_image/bmp-1bit-colours-used-0xAA00FFFF", bmp_colours_used(9, 2, 1, 0, 0xAA00FFFF, b"\x80\x00\x00"))
    write("server_image/bmp-rle8-colours-used-0xAA00FFFF",
          bmp_colours_used(4, 2, 8, 1, 0xAA00FFFF, b"\x04\x01\x00\x00\x04\x01\x00\x00\x00\x01"))
