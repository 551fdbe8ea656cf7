#pragma once
// The few metadata fields of a picture the client uses (the photo comment, the Windows comment,
// the orientation, the date taken and the GPS position), as the picture decoder's helper reads
// them with exiv2 and hands them to the client (PictureDecodeProtocol.h, Operation::Metadata).
// Each field has a bound on its bytes and its text; a field past its bound is left out by the
// reader, and an answer that holds one is nonsense to the client's parser.
//
// The answer's bytes, all numbers little-endian:
//   "CCMF", u8 container (1 JPEG, 2 PNG, 3 HEIC), u8 big-endian EXIF (0 / 1), u16 field count,
//   then per field: u8 key (an index into kMetadataFieldKeys), u8 type-name length,
//   u32 text length, u32 raw length, then the type name, the text and the raw bytes.
// Each key at most once; nothing after the last field.
//
// A metadata write's changes (MetadataChanges) go to the helper as
//   "CCMC", u8 what is set (1 the comment, 2 the latitude, 4 the longitude), then for the
//   comment u32 length and its bytes, for each position u8 reference length, the reference and
//   six u32 (degrees, minutes, seconds, each numerator then denominator).
// Nothing after the last.
//
// Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/MetadataModule.h"

namespace cg::metafields {

struct FieldKey {
    const char* key;
    std::size_t maxRaw;   // bytes of the value
    std::size_t maxText;  // bytes of its text (0: no text)
};

// A photo comment document of kMaxPhotoCommentXml (1 MiB) with its 8-byte character code, or the
// same as UTF-16; the small fields a few dozen bytes.
inline constexpr std::size_t kMaxCommentFieldBytes = (2u << 20) + 16;
inline constexpr std::size_t kMaxSmallFieldBytes = 256;
inline constexpr std::size_t kMaxTypeNameBytes = 32;

inline constexpr FieldKey kMetadataFieldKeys[] = {
    {"Exif.Photo.UserComment", kMaxCommentFieldBytes, 0},
    {"Exif.Image.XPComment", kMaxCommentFieldBytes, 0},
    {"Exif.Image.Orientation", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
    {"Exif.Photo.DateTimeOriginal", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
    {"Exif.Photo.DateTimeDigitized", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
    {"Exif.GPSInfo.GPSLatitudeRef", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
    {"Exif.GPSInfo.GPSLatitude", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
    {"Exif.GPSInfo.GPSLongitudeRef", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
    {"Exif.GPSInfo.GPSLongitude", kMaxSmallFieldBytes, kMaxSmallFieldBytes},
};
inline constexpr std::size_t kMetadataFieldCount = sizeof kMetadataFieldKeys / sizeof kMetadataFieldKeys[0];

struct Fields {
    ImageContainer container = ImageContainer::JPEG;
    bool bigEndian = false;
    std::vector<MetadataItem> items;
};

// The fields of the picture `bytes` through the module's reader (the helper's own, or the module
// opened in this process); nullopt when the picture has no metadata the library reads.
std::optional<Fields> readFields(cc_metadata_read_keys_fn reader, const ns::Data& bytes);

// The answer's bytes for `fields` (fields of other keys or past their bounds are left out).
ns::Data encodeFields(const Fields& fields);

// The fields of an answer of `size` bytes; nullopt when it is not one (a bound passed, a key
// unknown or twice, a length past the bytes behind it, bytes left over).
std::optional<Fields> decodeFields(const std::uint8_t* data, std::size_t size);

// The longest reference letter of a position the changes carry.
inline constexpr std::size_t kMaxGpsReferenceBytes = 8;

// The changes' bytes; their reader's answer.
ns::Data encodeChanges(const MetadataChanges& changes);
// nullopt when the bytes are not changes (a length past the bytes behind it, bits unknown, a
// reference past its bound, bytes left over).
std::optional<MetadataChanges> decodeChanges(const std::uint8_t* data, std::size_t size);

// The picture `bytes` with the changes written by the module's writer (the helper's own, or the
// module opened in this process); nullopt when the writer refuses or fails.
std::optional<ns::Data> writeChanges(cc_metadata_write_fn writer, const ns::Data& bytes, const MetadataChanges& changes);

}  // namespace cg::metafields
