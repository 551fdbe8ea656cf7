#include "platform/graphics/ImageMetadata.h"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NSString.h"

namespace cg {

namespace {

// The library's one-time set-up: the XMP parser before any threaded use, its messages off (a
// damaged picture would otherwise write a line to standard error per broken entry), and the
// HEIF family of containers switched on for reading.
void setUpLibrary() {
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

std::optional<ImageContainer> containerOf(int type) {
    switch (type) {
        case Exiv2::ImageType::jpeg: return ImageContainer::JPEG;
        case Exiv2::ImageType::png: return ImageContainer::PNG;
#ifdef EXV_ENABLE_BMFF
        case Exiv2::ImageType::bmff: return ImageContainer::HEIC;
#endif
        default: return std::nullopt;
    }
}

// The picture opened and its metadata read; nullptr when the bytes are no picture of the three
// types, are too large, or the library fails on them.
std::unique_ptr<Exiv2::Image> openImage(const ns::Data& bytes) {
    if (bytes.empty() || bytes.size() > kMaxMetadataInput) return {};
    setUpLibrary();
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())).release());
    if (!image || !containerOf(image->imageType())) return {};
    image->readMetadata();
    return image;
}

template <typename Datum>
ns::Data copyBytes(const Datum& datum, Exiv2::ByteOrder order) {
    ns::Data raw(datum.size());
    if (!raw.empty()) datum.copy(raw.data(), order);
    return raw;
}

std::string fromUtf16Bytes(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        units.push_back(static_cast<char16_t>(bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8)));
    if (!units.empty() && units.front() == 0xFEFF) units.erase(units.begin());
    return ns::fromUtf16(units);
}

void setRationals(Exiv2::ExifData& exif, const char* key, const GpsCoordinate& c) {
    Exiv2::URationalValue value;
    for (const URational& r : {c.degrees, c.minutes, c.seconds})
        value.value_.emplace_back(r.numerator, r.denominator);
    exif[key].setValue(&value);
}

void setReference(Exiv2::ExifData& exif, const char* key, const std::string& letter) {
    Exiv2::AsciiValue value(letter);
    exif[key].setValue(&value);
}

// The bytes of an EXIF item in one byte order, and whether it is there.
std::pair<bool, ns::Data> exifItemBytes(const Exiv2::ExifData& exif, const char* key) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end()) return {false, {}};
    return {true, copyBytes(*found, Exiv2::littleEndian)};
}

// Whether a picture the library wrote holds the items it was given and the orientation the
// picture had: on some damaged EXIF blocks the library leaves the block out of the file while it
// reports the write done, and a photo written so would lose its comment and show turned.
bool writtenAsGiven(const Exiv2::ExifData& given, const ns::Data& written, const MetadataChanges& changes) {
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(written.data(), static_cast<long>(written.size())).release());
    if (!image) return false;
    image->readMetadata();
    const Exiv2::ExifData& back = image->exifData();
    std::vector<const char*> keys = {"Exif.Image.Orientation"};
    if (changes.userComment) keys.push_back("Exif.Photo.UserComment");
    if (changes.latitude) keys.insert(keys.end(), {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef"});
    if (changes.longitude) keys.insert(keys.end(), {"Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef"});
    for (const char* key : keys) {
        if (exifItemBytes(back, key) != exifItemBytes(given, key)) return false;
    }
    return true;
}

}  // namespace

std::optional<ImageMetadata> ImageMetadata::read(const ns::Data& bytes) {
    try {
        auto image = openImage(bytes);
        if (!image) return std::nullopt;
        ImageMetadata out;
        out.container_ = *containerOf(image->imageType());
        const Exiv2::ByteOrder order =
            image->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image->byteOrder();
        for (const auto& d : image->exifData())
            out.items_.push_back({d.key(), d.typeName() ? d.typeName() : "", d.toString(), copyBytes(d, order)});
        for (const auto& d : image->iptcData())
            out.items_.push_back({d.key(), d.typeName() ? d.typeName() : "", d.toString(), copyBytes(d, Exiv2::bigEndian)});
        for (const auto& d : image->xmpData()) {
            std::string text = d.toString();
            out.items_.push_back({d.key(), d.typeName() ? d.typeName() : "", text, ns::Data(text.begin(), text.end())});
        }
        out.bigEndian_ = order == Exiv2::bigEndian;
        return out;
    } catch (...) {
        // Any failure of the library on outside bytes: no metadata.
        return std::nullopt;
    }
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
    try {
        auto image = openImage(bytes);
        if (!image) return std::nullopt;
        if (*containerOf(image->imageType()) == ImageContainer::HEIC) return std::nullopt;
        Exiv2::ExifData exif = image->exifData();
        if (changes.userComment) {
            // The 8-byte character code "ASCII" then the text, as an undefined value: readers
            // strip the code and give back the text byte for byte.
            std::string value("ASCII\0\0\0", 8);
            value += *changes.userComment;
            Exiv2::DataValue comment(reinterpret_cast<const Exiv2::byte*>(value.data()),
                                     static_cast<long>(value.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
            exif["Exif.Photo.UserComment"].setValue(&comment);
        }
        if (changes.latitude) {
            setRationals(exif, "Exif.GPSInfo.GPSLatitude", *changes.latitude);
            setReference(exif, "Exif.GPSInfo.GPSLatitudeRef", changes.latitude->reference);
        }
        if (changes.longitude) {
            setRationals(exif, "Exif.GPSInfo.GPSLongitude", *changes.longitude);
            setReference(exif, "Exif.GPSInfo.GPSLongitudeRef", changes.longitude->reference);
        }
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        const long size = io.size();
        if (size <= 0) return std::nullopt;
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buf = io.read(size);
        if (buf.size_ != size) return std::nullopt;
        ns::Data written(buf.pData_, buf.pData_ + buf.size_);
        if (!writtenAsGiven(exif, written, changes)) return std::nullopt;
        return written;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cg
