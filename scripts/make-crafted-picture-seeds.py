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
  library_image/heic-second-meta           a second top-level "meta" whose grid has 33 x 32 tiles
  library_image/heic-stream-past-ispe      the tile's stream (its sequence parameter set in
                                           "hvcC") coding 8192 x 8192 under an "ispe" of 64 x 64
  library_image/heic-stream-sps-in-data    the same set in the tile's data instead
  library_image/heic-tiles-stream-pixels   36 tiles whose streams code 2048 x 2048 each under a
                                           grid showing 64 x 48 (151 megapixels decoded)
  library_image/heic-iref-size-covers-next a "dimg" reference whose box size covers the next one,
                                           which makes the grid of two a grid of 32 x 32 grids
  library_image/heic-iden-chain-9          9 identity items, ids rising from the tile
  library_image/heic-iden-chain-10000      10,000 of them (600 KB)
  library_image/heic-iden-cycle            two identity items deriving each other
  library_image/heic-iloc-65535-extents-in-20-bytes
                                           an "iloc" (version 1, 4-byte fields) whose one entry
                                           claims 65,535 extents and ends at its count, the
                                           file's last bytes
  library_image/jpeg-501-scans, server_image/jpeg-501-scans
                                           a progressive grey JPEG of 64 x 64 and 501 scans, 500
                                           of them empty (10 bytes each)
  server_image/gif-100000-graphic-controls 100,000 graphic control extensions before the picture
  server_image/gif-own-4-colour-table      a first frame with its own table of 4 colours, none for
                                           the file, the screen's size bits saying 128
  server_image/gif-cut-inside-first-frame  an animation on a screen of 4000 x 3000 cut inside its
                                           first frame
  server_image/bmp-32bit-compression-6, server_image/bmp-16bit-compression-4
                                           BMPs of alpha bit fields and of JPEG rows
  server_image/tiff-1x1-zstd-tile-16384    a 1 x 1 TIFF of one 16384 x 16384 zstd tile (24 KB)

Not written here (they need an AV1 encoder): library_image/heic-av1-tile and
library_image/heic-av1-tile-stream-8192-square, the test grid with its tile a 64 x 64 picture
encoded as AV1 by libheif, the second with its sequence header coding 8192 x 8192, made once as
tests/platform/photos/HeicChecks_test.cpp makes them.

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
              derivations=((2, (1,)),), properties=None, property_boxes=None, tile=None, iref=None,
              after=b"", iloc_last=False, with_mdat=True, meta_only_at=None):
    """A HEIC of the test picture's pieces; places are (id, method, offset, length), the tile
    (method 0) in "mdat", the rest in "idat". As HeicCrafting.h writes it. With meta_only_at, the
    "meta" box alone, its tile placed at that offset."""
    ftyp, hdlr, ipco, fixture_tile = test_picture_pieces()
    if tile is None:
        tile = fixture_tile
    if property_boxes is not None:
        ipco = box(b"ipco", b"".join(property_boxes))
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
        iloc_box = iloc
        if iloc is None:
            entries = b"".join(struct.pack(">HHHIHII", i, method, 0, mdat_start if method == 0 else 0, 1, offset, length)
                               for i, method, offset, length in places)
            iloc_box = full_box(b"iloc", 1, struct.pack(">BBH", 0x44, 0x40, len(places)) + entries)
        if not iloc_last:
            children += iloc_box
        infes = b"".join(full_box(b"infe", 2, struct.pack(">HH", i, 0) + kind + b"\0", 1 if kind == b"hvc1" else 0)
                         for i, kind in items)
        children += full_box(b"iinf", 0, struct.pack(">H", len(items)) + infes)
        ipma = b"".join(struct.pack(">HB", i, len(p)) + bytes(p) for i, p in sorted(properties.items()))
        children += box(b"iprp", ipco + full_box(b"ipma", 0, struct.pack(">I", len(properties)) + ipma))
        references = b"".join(box(b"dimg", struct.pack(">HH", source, len(to)) + b"".join(struct.pack(">H", t) for t in to))
                              for source, to in derivations)
        children += full_box(b"iref", 0, references) if iref is None else iref
        if iloc_last:
            children += iloc_box
        return ftyp + full_box(b"meta", 0, children)

    if meta_only_at is not None:
        return compose(meta_only_at)[len(ftyp):]
    head = compose(0)
    return compose(len(head) + 8) + (box(b"mdat", tile) if with_mdat else b"") + after


def test_picture_properties():
    """The boxes inside the test picture's "ipco": hvcC, ispe 64 x 64, ispe 64 x 48, pixi."""
    ipco = test_picture_pieces()[2]
    out, at = [], 8
    while at + 8 <= len(ipco):
        size = struct.unpack(">I", ipco[at:at + 4])[0]
        out.append(ipco[at:at + size])
        at += size
    return out


def test_picture_sps():
    """The test picture's sequence parameter set (a NAL unit) as its "hvcC" holds it."""
    hvcc = test_picture_properties()[0]
    at = 8 + 22
    arrays = hvcc[at]
    at += 1
    for _ in range(arrays):
        units = struct.unpack(">H", hvcc[at + 1:at + 3])[0]
        at += 3
        for _ in range(units):
            length = struct.unpack(">H", hvcc[at:at + 2])[0]
            nal = hvcc[at + 2:at + 2 + length]
            if (nal[0] >> 1) & 0x3F == 33:
                return nal
            at += 2 + length
    raise KeyError("no sequence parameter set")


def sps_coding(nal, width, height):
    """The sequence parameter set coding width x height (as HeicCrafting.h's spsCoding)."""
    bits, zeros = [], 0
    for byte in nal[2:]:
        if zeros >= 2 and byte == 3:
            zeros = 0
            continue
        zeros = zeros + 1 if byte == 0 else 0
        bits += [(byte >> k) & 1 for k in range(7, -1, -1)]
    at = 8 + 96

    def golomb(at):
        leading = 0
        while bits[at] == 0:
            leading += 1
            at += 1
        return at + 1 + leading

    at = golomb(golomb(at))
    sizes_at = at
    at = golomb(golomb(at))
    stop = len(bits)
    while stop > 0 and bits[stop - 1] == 0:
        stop -= 1
    out = bits[:sizes_at]
    for value in (width, height):
        coded = value + 1
        length = coded.bit_length() - 1
        out += [0] * length + [(coded >> k) & 1 for k in range(length, -1, -1)]
    out += bits[at:stop]
    out += [0] * (-len(out) % 8)
    result, zeros = bytearray(nal[:2]), 0
    for i in range(0, len(out), 8):
        byte = int("".join(map(str, out[i:i + 8])), 2)
        if zeros >= 2 and byte <= 3:
            result.append(3)
            zeros = 0
        zeros = zeros + 1 if byte == 0 else 0
        result.append(byte)
    return bytes(result)


def hvcc_coding(width, height):
    hvcc = test_picture_properties()[0]
    old = test_picture_sps()
    new = sps_coding(old, width, height)
    payload = hvcc[8:]
    at = payload.find(old)
    payload = payload[:at - 2] + struct.pack(">H", len(new)) + new + payload[at + len(old):]
    return box(b"hvcC", payload)


def tile_properties(stream_width, stream_height, claimed_width, claimed_height):
    properties = test_picture_properties()
    properties[0] = hvcc_coding(stream_width, stream_height)
    properties[1] = full_box(b"ispe", 0, struct.pack(">II", claimed_width, claimed_height))
    return properties


def identity_chain(ids, derivations=None):
    """Identity items from the primary (ids[0]) down to the tile (ids[-1]), each deriving the next."""
    tile_length = len(test_picture_pieces()[3])
    items = [(i, b"iden") for i in ids[:-1]] + [(ids[-1], b"hvc1")]
    places = [(i, 1, 0, 0) for i in ids[:-1]] + [(ids[-1], 0, 0, tile_length)]
    if derivations is None:
        derivations = [(ids[k], (ids[k + 1],)) for k in range(len(ids) - 1)]
    properties = {i: [0x02] for i in ids[:-1]}
    properties[ids[-1]] = [0x81, 0x02]
    return heic_file(primaries=(ids[0],), items=items, places=places, idat=b"", derivations=derivations,
                     properties=properties)


def new_heic_seeds():
    tile_length = len(test_picture_pieces()[3])
    many_tiles = dict(idat=grid_data(33, 32, 64, 48), derivations=((2, (1,) * (33 * 32)),))
    head = heic_file()
    mdat_start = len(heic_file(with_mdat=False)) + 8
    sps = sps_coding(test_picture_sps(), 8192, 8192)

    def reference(source, to, extra):
        fields = struct.pack(">HH", source, len(to)) + b"".join(struct.pack(">H", t) for t in to)
        return struct.pack(">I4s", 8 + len(fields) + extra, b"dimg") + fields

    inner = reference(2, (1,) * 1024, 0)
    return {
        "library_image/heic-second-meta": head + heic_file(meta_only_at=mdat_start, **many_tiles),
        "library_image/heic-stream-past-ispe": heic_file(property_boxes=tile_properties(8192, 8192, 64, 64)),
        "library_image/heic-stream-sps-in-data": heic_file(tile=struct.pack(">I", len(sps)) + sps + test_picture_pieces()[3]),
        "library_image/heic-tiles-stream-pixels": heic_file(
            idat=grid_data(6, 6, 64, 48), derivations=((2, (1,) * 36),),
            property_boxes=tile_properties(2048, 2048, 2048, 2048)),
        "library_image/heic-iref-size-covers-next": heic_file(
            primaries=(3,), items=((1, b"hvc1"), (2, b"grid"), (3, b"grid")),
            idat=grid_data(32, 32, 64, 48) + grid_data(2, 1, 64, 96),
            places=[(1, 0, 0, tile_length), (2, 1, 0, 8), (3, 1, 8, 8)],
            properties={1: [0x81, 0x02], 2: [0x03, 0x84], 3: [0x03]},
            iref=full_box(b"iref", 0, reference(3, (2, 2), len(inner)) + inner)),
        "library_image/heic-iden-chain-9": identity_chain(list(range(10, 0, -1))),
        "library_image/heic-iden-chain-10000": identity_chain(list(range(10001, 0, -1))),
        "library_image/heic-iden-cycle": identity_chain([2, 3, 1], derivations=[(2, (3,)), (3, (2,))]),
        "library_image/heic-iloc-65535-extents-in-20-bytes": heic_file(
            iloc=full_box(b"iloc", 1, struct.pack(">BBHHHHIH", 0x44, 0x40, 1, 2, 1, 0, 0, 65535)),
            iloc_last=True, with_mdat=False),
    }


def progressive_jpeg_of_scans(side, more_scans):
    """As Image_test.cpp's progressiveJpegOfScans: a DC scan of "no change" codes, then empty ones."""
    out = b"\xff\xd8" + b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
    out += b"\xff\xc2\x00\x0b\x08" + struct.pack(">HH", side, side) + b"\x01\x01\x11\x00"
    out += b"\xff\xc4\x00\x14\x00\x01" + b"\x00" * 16
    scan = b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00"
    blocks = ((side + 7) // 8) ** 2
    return out + scan + b"\x00" * ((blocks + 7) // 8) + scan * more_scans + b"\xff\xd9"


def gif_graphic_control(transparent=None):
    return b"\x21\xf9\x04" + bytes([1 if transparent is not None else 0]) + b"\x32\x00" + \
        bytes([transparent or 0]) + b"\x00"


def gif_own_small_table(frames):
    """No global table (its size bits say 128), the first frame with a table of 4 colours."""
    gif = gif_frames(16, 16, frames)
    out = gif[:10] + bytes([0x76]) + gif[11:13] + gif[19:]
    return out[:13 + 9] + b"\x81" + b"\xff\x00\x00\x00\x00\xff\x00\xff\x00\xff\xff\xff" + out[13 + 10:]


def bmp_of_compression(bits, compression, extra=b""):
    rows = b"\x55" * (8 * 8 * bits // 8)
    info = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, bits, compression, len(rows), 2835, 2835, 0, 0)
    at = 14 + len(info) + len(extra)
    return b"BM" + struct.pack("<IHHI", at + len(rows), 0, 0, at) + info + extra + rows


def tiff_one_zstd_tile(side):
    """A 1 x 1 RGB TIFF of one side x side tile: a zstd frame of blocks of one zero byte repeated."""
    block = 128 * 1024
    total = side * side * 3
    frame = b"\x28\xb5\x2f\xfd\x00\x58"
    for done in range(0, total, block):
        last = 1 if done + block >= total else 0
        frame += struct.pack("<I", block << 3 | 1 << 1 | last)[:3] + b"\x00"
    entries = [(256, 4, 1, 1), (257, 4, 1, 1), (258, 3, 3, 0), (259, 3, 1, 50000), (262, 3, 1, 2),
               (277, 3, 1, 3), (284, 3, 1, 1), (322, 4, 1, side), (323, 4, 1, side), (324, 4, 1, 0),
               (325, 4, 1, len(frame))]
    bits_at = 8 + 2 + len(entries) * 12 + 4
    data_at = bits_at + 6
    out = b"II" + struct.pack("<HIH", 42, 8, len(entries))
    for tag, kind, count, value in entries:
        value = {258: bits_at, 324: data_at}.get(tag, value)
        out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + frame


def new_server_seeds():
    animation = gif_frames(16, 16, 20)
    after_table = 13 + 6
    cut = bytearray(gif_frames(16, 16, 500))
    cut[6:10] = struct.pack("<HH", 4000, 3000)
    cut[after_table + 5:after_table + 9] = struct.pack("<HH", 4000, 3000)
    return {
        "server_image/jpeg-501-scans": progressive_jpeg_of_scans(64, 500),
        "server_image/gif-100000-graphic-controls":
            animation[:after_table] + gif_graphic_control(1) * 99999 + gif_graphic_control() + animation[after_table:],
        "server_image/gif-own-4-colour-table": gif_own_small_table(20),
        "server_image/gif-cut-inside-first-frame": bytes(cut[:after_table + 10 + 20]),
        "server_image/bmp-32bit-compression-6": bmp_of_compression(32, 6, struct.pack("<IIII", 0xff0000, 0xff00, 0xff, 0xff000000)),
        "server_image/bmp-16bit-compression-4": bmp_of_compression(16, 4),
        "server_image/tiff-1x1-zstd-tile-16384": tiff_one_zstd_tile(16384),
    }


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
    for name, data in new_heic_seeds().items():
        write(name, data)
    for name, data in new_server_seeds().items():
        write(name, data)
    write("library_image/jpeg-501-scans", progressive_jpeg_of_scans(64, 500))
    frames = gif_frames(16, 16, 300)
    write("server_image/gif-stray-byte-after-colour-table", frames[:19] + b"\x00" + frames[19:])
    write("server_image/gif-graphic-control-empty-first-sub-block",
          frames[:19] + b"\x21\xf9\x00\x04,,,,\x00" + frames[19:])
    write("server_image/gif-local-colour-table", gif_with_local_table(16, 16, 3))
    write("server_image/bmp-1bit-colours-used-0xAA00FFFF", bmp_colours_used(9, 2, 1, 0, 0xAA00FFFF, b"\x80\x00\x00"))
    write("server_image/bmp-rle8-colours-used-0xAA00FFFF",
          bmp_colours_used(4, 2, 8, 1, 0xAA00FFFF, b"\x04\x01\x00\x00\x04\x01\x00\x00\x00\x01"))
