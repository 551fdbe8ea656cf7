// The picture-metadata module: exiv2 behind the narrow C interface of MetadataModule.h.
#include "platform/graphics/MetadataModule.h"

#include <exiv2/exiv2.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#define CC_METADATA_EXPORT __attribute__((visibility("default")))

namespace {

// The library's one-time set-up: the XMP parser before any threaded use, its messages off (a
// damaged picture would otherwise write a line to standard error per broken entry), and the
// HEIF family of containers switched on for reading.
void setUpMetadataLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
    });
}

int containerOfImageType(int type) {
    switch (type) {
        case Exiv2::ImageType::jpeg: return CC_METADATA_JPEG;
        case Exiv2::ImageType::png: return CC_METADATA_PNG;
#ifdef EXV_ENABLE_BMFF
        case Exiv2::ImageType::bmff: return CC_METADATA_HEIC;
#endif
        default: return CC_METADATA_NONE;
    }
}

// The picture opened and its metadata read; nullptr when the bytes are no picture of the three
// types.
std::unique_ptr<Exiv2::Image> openMetadataImage(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0) return {};
    setUpMetadataLibrary();
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(bytes, static_cast<long>(size)).release());
    if (!image || containerOfImageType(image->imageType()) == CC_METADATA_NONE) return {};
    image->readMetadata();
    return image;
}

void setGpsRationals(Exiv2::ExifData& exif, const char* key, const cc_metadata_gps& position) {
    Exiv2::URationalValue value;
    for (int i = 0; i < 6; i += 2) value.value_.emplace_back(position.rationals[i], position.rationals[i + 1]);
    exif[key].setValue(&value);
}

void setGpsReference(Exiv2::ExifData& exif, const char* key, const cc_metadata_gps& position) {
    Exiv2::AsciiValue value(position.reference ? position.reference : "");
    exif[key].setValue(&value);
}

// The bytes of an EXIF item in one byte order, and whether it is there.
std::pair<bool, std::string> exifItemBytes(const Exiv2::ExifData& exif, const char* key) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end()) return {false, {}};
    std::string raw(found->size(), '\0');
    if (!raw.empty()) found->copy(reinterpret_cast<Exiv2::byte*>(raw.data()), Exiv2::littleEndian);
    return {true, raw};
}

// Whether a picture the library wrote holds the items it was given and the orientation the
// picture had: on some damaged EXIF blocks the library leaves the block out of the file while it
// reports the write done, and a photo written so would lose its comment and show turned.
bool writtenAsGiven(const Exiv2::ExifData& given, const Exiv2::DataBuf& written, bool comment, bool latitude,
                    bool longitude) {
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(written.pData_, written.size_).release());
    if (!image) return false;
    image->readMetadata();
    const Exiv2::ExifData& back = image->exifData();
    std::vector<const char*> keys = {"Exif.Image.Orientation"};
    if (comment) keys.push_back("Exif.Photo.UserComment");
    if (latitude) keys.insert(keys.end(), {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef"});
    if (longitude) keys.insert(keys.end(), {"Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef"});
    for (const char* key : keys) {
        if (exifItemBytes(back, key) != exifItemBytes(given, key)) return false;
    }
    return true;
}

}  // namespace

extern "C" CC_METADATA_EXPORT int cc_metadata_read_keys(const std::uint8_t* bytes, std::size_t size,
                                                        const char* const* keys, const std::size_t* raw_limits,
                                                        const std::size_t* text_limits, std::size_t key_count,
                                                        cc_metadata_item_fn item, void* user, int* big_endian) {
    try {
        auto image = openMetadataImage(bytes, size);
        if (!image || !item || (key_count > 0 && (!keys || !raw_limits || !text_limits))) return CC_METADATA_NONE;
        const Exiv2::ByteOrder order =
            image->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image->byteOrder();
        const Exiv2::ExifData& exif = image->exifData();
        for (std::size_t k = 0; k < key_count; ++k) {
            const auto found = exif.findKey(Exiv2::ExifKey(keys[k]));
            if (found == exif.end()) continue;
            const std::size_t bytesOfValue = found->size();
            if (bytesOfValue > raw_limits[k]) continue;
            std::string raw(bytesOfValue, '\0');
            if (!raw.empty()) found->copy(reinterpret_cast<Exiv2::byte*>(raw.data()), order);
            std::string text;
            if (bytesOfValue <= text_limits[k]) {
                text = found->toString();
                if (text.size() > text_limits[k]) continue;
            }
            item(user, keys[k], found->typeName() ? found->typeName() : "", text.c_str(),
                 reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
        }
        if (big_endian) *big_endian = order == Exiv2::bigEndian ? 1 : 0;
        return containerOfImageType(image->imageType());
    } catch (...) {
        // Any failure of the library on outside bytes (or of the caller's item): no metadata.
        return CC_METADATA_NONE;
    }
}

extern "C" CC_METADATA_EXPORT int cc_metadata_write(const std::uint8_t* bytes, std::size_t size,
                                                    const char* comment, std::size_t comment_size,
                                                    const cc_metadata_gps* latitude,
                                                    const cc_metadata_gps* longitude, cc_metadata_bytes_fn out,
                                                    void* user) {
    try {
        auto image = openMetadataImage(bytes, size);
        if (!image || !out) return 0;
        if (containerOfImageType(image->imageType()) == CC_METADATA_HEIC) return 0;
        Exiv2::ExifData exif = image->exifData();
        if (comment) {
            Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(comment), static_cast<long>(comment_size),
                                   Exiv2::invalidByteOrder, Exiv2::undefined);
            exif["Exif.Photo.UserComment"].setValue(&value);
        }
        if (latitude) {
            setGpsRationals(exif, "Exif.GPSInfo.GPSLatitude", *latitude);
            setGpsReference(exif, "Exif.GPSInfo.GPSLatitudeRef", *latitude);
        }
        if (longitude) {
            setGpsRationals(exif, "Exif.GPSInfo.GPSLongitude", *longitude);
            setGpsReference(exif, "Exif.GPSInfo.GPSLongitudeRef", *longitude);
        }
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        const long written = io.size();
        if (written <= 0) return 0;
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buf = io.read(written);
        if (buf.size_ != written) return 0;
        if (!writtenAsGiven(exif, buf, comment != nullptr, latitude != nullptr, longitude != nullptr)) return 0;
        out(user, buf.pData_, static_cast<std::size_t>(buf.size_));
        return 1;
    } catch (...) {
        return 0;
    }
}
