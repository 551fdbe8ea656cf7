#pragma once
// The metadata of an encoded picture (JPEG, PNG, HEIC) read and written in memory over exiv2: the
// EXIF items the client uses by their keys (the user and Windows comments, the orientation, the
// dates taken and the GPS position: MetadataFields.h), with their text and raw bytes; and a writer
// that sets the EXIF user comment and the four GPS position tags and gives new data of the same
// type in which every other metadata item and the compressed picture are left as they were.
//
// Pictures are outside input: bytes past kMaxMetadataInput are refused, every failure of the
// library is caught, and a failure means "no metadata" (reading) or no data (writing). The
// library's own messages are silenced so that a damaged picture cannot flood standard error.
// Reading, and writing into a picture from outside, run in the picture decoder's process
// (PictureDecoder.h) under its memory, processor and wall limits, and each field comes back within
// its bound; where pictures are decoded in this process on purpose (the fuzz build) they run here.
//
// HEIC is read only: writing it gives no data.
//
// Any thread; no shared state after the library's one-time set-up.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace cg {

// The largest input the metadata layer takes (64 MiB).
inline constexpr std::size_t kMaxMetadataInput = 64u << 20;

enum class ImageContainer { JPEG, PNG, HEIC };

struct MetadataItem {
    std::string key;       // "Exif.Photo.DateTimeOriginal", "Xmp.dc.title" ...
    std::string typeName;  // the value's type as the library names it ("Ascii", "Rational" ...)
    std::string text;      // the value as text
    ns::Data raw;          // the value's bytes in the picture's byte order
};

// An unsigned rational of a GPS position (degrees, minutes or seconds).
struct URational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;
    bool operator==(const URational&) const = default;
};

// One GPS position: latitude or longitude as degrees, minutes, seconds and its reference letter.
struct GpsCoordinate {
    std::string reference;  // "N" / "S" for a latitude, "E" / "W" for a longitude
    URational degrees, minutes, seconds;
};

class ImageMetadata {
public:
    // The metadata of the picture; nullopt when the bytes are no JPEG, PNG or HEIC the library
    // reads, are damaged or are too large, or the reading helper passed a limit. Waits for the
    // helper: not on the main thread.
    static std::optional<ImageMetadata> read(const ns::Data& bytes);

    ImageContainer container() const { return container_; }
    const std::vector<MetadataItem>& items() const { return items_; }
    // The item of that key; nullptr when the picture has none.
    const MetadataItem* item(const std::string& key) const;
    bool has(const std::string& key) const { return item(key) != nullptr; }
    // The EXIF user comment without its 8-byte character-code header (ASCII and undefined codes
    // as their bytes, Unicode codes turned from UTF-16 into UTF-8), trailing NULs removed.
    std::optional<std::string> userComment() const;
    // The EXIF orientation, 1 when absent or out of range.
    int orientation() const;
    // The date the picture was taken ("YYYY:MM:DD HH:MM:SS"), from DateTimeOriginal, else the
    // digitised date.
    std::optional<std::string> dateTaken() const;

private:
    ImageContainer container_ = ImageContainer::JPEG;
    std::vector<MetadataItem> items_;
    bool bigEndian_ = false;  // the EXIF block's byte order
};

// What the writer changes; an unset field is left as it is.
struct MetadataChanges {
    // Written with the ASCII character code, so that readers give back the same text.
    std::optional<std::string> userComment;
    // GPS tags 1 and 2 (latitude) and 3 and 4 (longitude), added or replaced.
    std::optional<GpsCoordinate> latitude;
    std::optional<GpsCoordinate> longitude;
};

// New data of the same type with the changes; nullopt when the bytes are not readable, too
// large, of a type that cannot be written, or the library fails. In this process: for pictures the
// program itself made (the album's camera), never for bytes from outside.
std::optional<ns::Data> writeImageMetadata(const ns::Data& bytes, const MetadataChanges& changes);

// The same for a picture from outside (a downloaded photo whose comment is saved): exiv2 reads
// and rewrites it in the picture decoder's process under a whole picture's memory, processor and
// wall limits (PictureDecoder.h), which also checks that the picture decodes as a whole picture
// the viewer shows, before and after, at the same size. nullopt when refused (no JPEG or PNG, a
// limit passed, the library failed, no helper free in time). Waits for the helper: not on the
// main thread.
std::optional<ns::Data> writeOutsidePictureMetadata(const ns::Data& bytes, const MetadataChanges& changes);

}  // namespace cg
