#!/usr/bin/env python3
"""Writes hostile pictures into a folder, for scripts/crafted-pictures-check (standard library
only; the large JPEGs are mid-grey, every coefficient zero, so that they are written at once):

  huge-dimensions.jpg      a 64 x 48 baseline JPEG whose frame header declares 65,500 x 65,500
  huge-dimensions.png      a 16 x 16 PNG whose header declares 100,000 x 100,000
  progressive-100mp.jpg    10,000 x 10,000, progressive, full-resolution colour (4:4:4)
  xmp-100000-props.png     a 64 x 48 PNG with an XMP packet of 100,000 properties (iTXt)
  maker-note-large.jpg     a 64 x 48 JPEG whose EXIF holds a 60 KB maker note
  xmp-nested-deep.jpg      a 64 x 48 JPEG with an XMP packet nested 1,700 levels deep (all its
                           APP1 segment holds)
  xmp-nested-deep.png      a 64 x 48 PNG with an XMP packet nested 20,000 levels deep (iTXt)
  thumbnail-2048.jpg       a 2048 x 2048 JPEG, as a server's largest thumbnail
  idat-bomb.png            20,000 x 20,000 grey: 400 MB of pixels in about 400 KB of IDAT

usage: scripts/make-crafted-pictures.py FOLDER
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jpegwrite import _Bits as Bits, jpeg_bytes  # noqa: E402


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, idat, colour_type=0, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def small_png(extra=b""):
    rows = b"".join(b"\x00" + bytes((x * 4 + y) & 0xFF for x in range(64)) for y in range(48))
    return png(64, 48, zlib.compress(rows), 0, extra)


def small_jpeg():
    rgb = []
    for y in range(48):
        for x in range(64):
            rgb += [(x * 4) & 0xFF, (y * 5) & 0xFF, 128]
    return jpeg_bytes(64, 48, rgb)


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


# Annex K's luminance DC table: a difference of size 0 is the code '00'.
DC_TABLE = bytes([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]) + bytes(range(12))


def uniform_grey_jpeg(width, height, progressive):
    """A mid-grey picture of any size, 4:4:4, written fast: every block's coefficients are zero."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    head = b"\xFF\xD8" + segment(0xDB, b"\x00" + bytes([1] * 64))
    components = b"".join(bytes((c + 1, 0x11, 0)) for c in range(3))
    head += segment(0xC2 if progressive else 0xC0, struct.pack(">BHHB", 8, height, width, 3) + components)
    if not progressive:
        # Each block: DC '00', then end of block: the AC table's one code '0'.
        head += segment(0xC4, b"\x00" + DC_TABLE + b"\x10" + bytes([1] + [0] * 15) + b"\x00")
        head += segment(0xDA, b"\x03" + b"".join(bytes((c + 1, 0x00)) for c in range(3)) + b"\x00\x3F\x00")
        # 9 bits a MCU: 8 MCUs are 9 bytes of zeros.
        data = bytes((blocks * 9 + 7) // 8)
        return head + data + b"\xFF\xD9"
    # The DC scan of all three (2 bits a block: zeros), then for each component one AC scan of
    # end-of-band runs of at most 32,767 blocks (the AC table's one symbol 0xE0, code '0', and 14 bits).
    head += segment(0xC4, b"\x00" + DC_TABLE + b"\x10" + bytes([1] + [0] * 15) + b"\xE0")
    out = head + segment(0xDA, b"\x03" + b"".join(bytes((c + 1, 0x00)) for c in range(3)) + b"\x00\x00\x00")
    out += bytes((blocks * 6 + 7) // 8)
    for c in range(3):
        out += segment(0xDA, bytes((1, c + 1, 0x00, 1, 63, 0)))
        bits, left = Bits(), blocks
        while left > 0:
            run = min(left, 32767)
            if run < 16384:
                raise ValueError("a picture size whose last run of blocks is under 16,384")
            bits.put(0, 1)
            bits.put(run - 16384, 14)
            left -= run
        bits.flush()
        out += bytes(bits.out)
    return out + b"\xFF\xD9"


def with_segment(jpeg, marker, payload):
    """The JPEG with a segment inserted right after SOI."""
    return jpeg[:2] + struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload + jpeg[2:]


def huge_dimensions_jpeg():
    data = bytearray(small_jpeg())
    at = data.find(b"\xff\xc0")
    struct.pack_into(">HH", data, at + 5, 65500, 65500)
    return bytes(data)


def xmp_packet(body):
    return ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            + body + '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode()


def xmp_many_properties(count):
    props = "".join('<dc:p%d>v%d</dc:p%d>' % (k, k, k) for k in range(count))
    return xmp_packet('<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">' + props +
                      '</rdf:Description>')


def xmp_nested(depth):
    opening = '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:subject>'
    inner = "<rdf:Bag><rdf:li>" * depth + "x" + "</rdf:li></rdf:Bag>" * depth
    return xmp_packet(opening + inner + "</dc:subject></rdf:Description>")


def exif_with_maker_note(size):
    # Little-endian TIFF: IFD0 with one entry, the EXIF IFD pointer; the EXIF IFD with the maker note.
    note = bytes((k * 7) & 0xFF for k in range(size))
    ifd0 = struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, 8 + 2 + 12 + 4) + struct.pack("<I", 0)
    exif_ifd_at = 8 + len(ifd0)
    note_at = exif_ifd_at + 2 + 12 + 4
    exif_ifd = struct.pack("<H", 1) + struct.pack("<HHII", 0x927C, 7, len(note), note_at) + struct.pack("<I", 0)
    tiff = b"II*\x00" + struct.pack("<I", 8) + ifd0 + exif_ifd + note
    return b"Exif\x00\x00" + tiff


def idat_bomb(side):
    compressor = zlib.compressobj(9)
    row = b"\x00" + b"\x80" * side
    parts = [compressor.compress(row) for _ in range(side)]
    parts.append(compressor.flush())
    return png(side, side, b"".join(parts), 0)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "huge-dimensions.jpg": huge_dimensions_jpeg(),
        "huge-dimensions.png": png(100000, 100000, zlib.compress(b"\x00" * 17)),
        "xmp-100000-props.png": small_png(chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" +
                                                xmp_many_properties(100000))),
        "maker-note-large.jpg": with_segment(small_jpeg(), 0xE1, exif_with_maker_note(60000)),
        "xmp-nested-deep.jpg": with_segment(small_jpeg(), 0xE1, b"http://ns.adobe.com/xap/1.0/\x00" + xmp_nested(1700)),
        "xmp-nested-deep.png": small_png(chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + xmp_nested(20000))),
        "idat-bomb.png": idat_bomb(20000),
    }
    files["thumbnail-2048.jpg"] = uniform_grey_jpeg(2048, 2048, False)
    # 1,250 x 1,250 blocks a component: 47 runs of 32,767 and one of 22,451.
    files["progressive-100mp.jpg"] = uniform_grey_jpeg(10000, 10000, True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    for name in sorted(os.listdir(folder)):
        print("%-26s %10d bytes" % (name, os.path.getsize(os.path.join(folder, name))))


if __name__ == "__main__":
    main()
