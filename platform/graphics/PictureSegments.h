#pragma once
// The parts of a JPEG or a PNG that hold the picture itself, as opposed to its metadata, found by
// walking the file's segments (a JPEG's markers, a PNG's chunks) without decoding anything: the
// client's check of what a metadata write answered. A metadata write keeps the compressed picture
// as it is and changes only metadata segments, so the written file's picture parts are the sent
// file's byte for byte.
//   - JPEG: every segment before the first scan that is not an application segment (APP0-APP15)
//     or a comment (COM): the quantization and Huffman tables, the frame header, the restart
//     interval; then everything from the first scan's header to the file's end (the scans, the
//     tables between them, the end marker and whatever follows it), one part.
//   - PNG: every chunk but the text, time, Exif and colour-profile chunks (tEXt, zTXt, iTXt, tIME,
//     eXIf, iCCP), up to and with IEND; bytes after IEND are a part of their own.
// A file whose segments do not walk to their end (a length past the bytes, no marker where one
// belongs, no IEND) has no parts.
//
// Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace cg::segments {

// [offset, offset + length) of each picture part, in the file's order.
using PictureParts = std::vector<std::pair<std::size_t, std::size_t>>;

std::optional<PictureParts> picturePartsOf(const ns::Data& bytes);

// Whether `written` holds the picture parts of `sent` byte for byte, in the same order, and no
// other (a PNG may drop the bytes `sent` had after IEND, as the writer does).
bool samePictureParts(const ns::Data& sent, const ns::Data& written);

}  // namespace cg::segments
