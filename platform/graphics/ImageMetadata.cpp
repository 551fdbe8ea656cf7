#include "platform/graphics/ImageMetadata.h"

#include <cstring>
#include <memory>

#include "platform/foundation/LazySymbols.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/ProgramFiles.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/MetadataFields.h"
#include "platform/graphics/MetadataModule.h"
#include "platform/graphics/PictureDecodeWork.h"
#include "platform/graphics/PictureDecoder.h"

// exiv2 is reached through this program's metadata module (MetadataModule.h), opened at the first
// picture whose metadata is read or written, not at the program's start (see SharedLibrary.h).
#define CC_METADATA_FUNCTIONS(X) X(cc_metadata_read_keys) X(cc_metadata_write)

namespace cg {

namespace {

// The module's file: $CC_METADATA_MODULE, else found from the running executable (beside it, in
// an installed program's library folder, or in the build folder's platform/); else the bare name,
// which the system's loader looks for itself.
std::string metadataModuleFile() {
    if (auto found = ns::ProgramFiles::locate("CC_METADATA_MODULE", {"libcc-metadata.so", "../lib/cloud-client/libcc-metadata.so",
                                                                      "../lib/libcc-metadata.so", "../platform/libcc-metadata.so",
                                                                      "../../platform/libcc-metadata.so"}))
        return *found;
    return "libcc-metadata.so";
}

CC_LAZY_LIBRARY(MetadataFunctions, metadataFunctions, metadataModule, "the picture metadata module (exiv2)",
                CC_METADATA_FUNCTIONS, metadataModuleFile())

bool metadataModuleAvailable() {
    std::string why;
    if (metadataModule().available(&why)) return true;
    ns::ProgramFiles::reportMissing(
        "picture metadata module",
        "Photo titles, comments and places can be neither read nor saved: the picture metadata module "
        "libcc-metadata.so is missing or cannot be loaded (it belongs beside cloud-client or in ../lib/cloud-client; "
        "CC_METADATA_MODULE names another file). " +
            why);
    return false;
}

// The module answers nothing for input past the bound, an empty input or a missing library.
bool metadataInputTaken(const ns::Data& bytes) {
    return !bytes.empty() && bytes.size() <= kMaxMetadataInput && metadataModuleAvailable();
}

std::string fromUtf16Bytes(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        units.push_back(static_cast<char16_t>(bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8)));
    if (!units.empty() && units.front() == 0xFEFF) units.erase(units.begin());
    return ns::fromUtf16(units);
}

}  // namespace

std::optional<ImageMetadata> ImageMetadata::read(const ns::Data& bytes) {
    if (bytes.empty() || bytes.size() > kMaxMetadataInput) return std::nullopt;
    std::optional<metafields::Fields> fields;
    if (PictureDecoder::inProcess()) {
        if (!metadataModuleAvailable()) return std::nullopt;
        fields = metafields::readFields(metadataFunctions.cc_metadata_read_keys, bytes);
    } else {
        // Outside bytes: exiv2 reads them in the picture decoder's process, under its limits, and
        // only the fields the client uses come back.
        const auto answer = PictureDecoder::readMetadata(bytes);
        if (answer) fields = metafields::decodeFields(answer->data(), answer->size());
    }
    if (!fields) return std::nullopt;
    ImageMetadata out;
    out.container_ = fields->container;
    out.bigEndian_ = fields->bigEndian;
    out.items_ = std::move(fields->items);
    return out;
}

const MetadataItem* ImageMetadata::item(const std::string& key) const {
    for (const auto& i : items_)
        if (i.key == key) return &i;
    return nullptr;
}

std::optional<std::string> ImageMetadata::userComment() const {
    const MetadataItem* comment = item("Exif.Photo.UserComment");
    if (!comment) return std::nullopt;
    const ns::Data& raw = comment->raw;
    if (raw.size() < 8) return std::string(raw.begin(), raw.end());
    const std::uint8_t* text = raw.data() + 8;
    std::size_t n = raw.size() - 8;
    std::string out;
    if (std::memcmp(raw.data(), "UNICODE\0", 8) == 0) {
        bool bigEndian = bigEndian_;
        if (n >= 2 && text[0] == 0xFE && text[1] == 0xFF) bigEndian = true;
        if (n >= 2 && text[0] == 0xFF && text[1] == 0xFE) bigEndian = false;
        out = fromUtf16Bytes(text, n, bigEndian);
    } else {
        out.assign(reinterpret_cast<const char*>(text), n);
    }
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

int ImageMetadata::orientation() const {
    const MetadataItem* o = item("Exif.Image.Orientation");
    if (!o) return 1;
    char* end = nullptr;
    long v = std::strtol(o->text.c_str(), &end, 10);
    return (end != o->text.c_str() && v >= 1 && v <= 8) ? static_cast<int>(v) : 1;
}

std::optional<std::string> ImageMetadata::dateTaken() const {
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"})
        if (const MetadataItem* d = item(key); d && !d->text.empty()) return d->text;
    return std::nullopt;
}

std::optional<ns::Data> writeImageMetadata(const ns::Data& bytes, const MetadataChanges& changes) {
    if (!metadataInputTaken(bytes)) return std::nullopt;
    return metafields::writeChanges(metadataFunctions.cc_metadata_write, bytes, changes);
}

std::optional<ns::Data> writeOutsidePictureMetadata(const ns::Data& bytes, const MetadataChanges& changes) {
    if (bytes.empty() || bytes.size() > kMaxMetadataInput) return std::nullopt;
    // Only a JPEG or a PNG is written: anything else is refused here, without a helper.
    if (!codec::looksLikeJPEG(bytes) && !codec::looksLikePNG(bytes)) return std::nullopt;
    const codec::DecodeLimits limits{ui::kPictureDecodeLimits.maxSide, ui::kPictureDecodeLimits.maxPixels};
    if (PictureDecoder::inProcess()) {
        if (!metadataModuleAvailable()) return std::nullopt;
        return picdecode::rewriteMetadataHere(metadataFunctions.cc_metadata_write, bytes, changes, limits);
    }
    // Outside bytes: exiv2 reads and rewrites them in the picture decoder's process, under a whole
    // picture's limits; only the new picture comes back.
    return PictureDecoder::writeMetadata(bytes, metafields::encodeChanges(changes), limits.maxSide, limits.maxPixels);
}

}  // namespace cg
