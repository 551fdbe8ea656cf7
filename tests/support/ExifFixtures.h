#pragma once
// Pictures with metadata for the tests of the metadata layer and its users, made and read with
// exiv2 directly (independently of the code under test): a small JPEG or PNG drawn here, EXIF
// items set on it, every metadata item read back as key -> text, and the bytes of a JPEG that
// are not metadata (every segment but APPn and COM, and the scan), to show them unchanged.
//
// Header only; programs that include it link exiv2.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"

namespace testsupport {

// A picture of w x h pixels with a gradient, so that every pixel differs from its neighbours.
inline ui::ImagePtr gradientImage(int w, int h, ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::RGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap->setPixel(x, y, cg::Pixel{static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h), 90, 255});
    return ui::Image::withBitmap(bitmap, 1.0, orientation);
}

inline ns::Data jpegBytes(int w = 64, int h = 48) { return *gradientImage(w, h)->jpegData(0.8); }
inline ns::Data pngBytes(int w = 32, int h = 24) { return *gradientImage(w, h)->pngData(); }

// A PNG of width x height with a chunk of `type` and `body` after its header chunk.
inline ns::Data pngWithChunk(const std::string& type, const std::string& body, int width = 16, int height = 16) {
    // Made at its whole size and filled in place (GCC's -O3 drew a false bounds warning from its
    // inserts, an error in a Release build with warnings as errors).
    const std::string typed = type + body;
    ns::Data chunk(4 + typed.size() + 4);
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) chunk[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    for (std::size_t k = 0; k < typed.size(); ++k) chunk[4 + k] = static_cast<std::uint8_t>(typed[k]);
    // The chunk's CRC-32 (of its type and body), bit by bit.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : typed) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) chunk[4 + typed.size() + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    ns::Data png = pngBytes(width, height);
    // After the signature and the header chunk (8 + 25 bytes).
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// A PNG carrying an uncompressed XMP packet of `properties` properties in an iTXt chunk: the
// metadata library takes time that grows with their square to read it (a minute and more for a
// hundred thousand).
inline ns::Data pngWithXmpProperties(int properties) {
    std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:p=\"http://example.com/p/\">";
    for (int k = 0; k < properties; ++k) packet += "<p:a" + std::to_string(k) + ">1</p:a" + std::to_string(k) + ">";
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return pngWithChunk("iTXt", std::string("XML:com.adobe.xmp") + std::string(5, '\0') + packet);
}

// The bytes with their EXIF data changed by `edit(Exiv2::ExifData&)`.
template <typename Edit>
ns::Data editExif(const ns::Data& bytes, Edit edit) {
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    edit(exif);
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buf = io.read(io.size());
    return ns::Data(buf.pData_, buf.pData_ + buf.size_);
}

// The bytes with EXIF items set: key -> value text as exiv2 reads it ("1/1 2/1 3/1" for
// rationals, "charset=Ascii text" for a comment).
inline ns::Data withExif(const ns::Data& bytes, const std::vector<std::pair<std::string, std::string>>& items) {
    return editExif(bytes, [&](Exiv2::ExifData& exif) {
        for (const auto& [key, value] : items) exif[key] = value;
    });
}

// Every EXIF item of the bytes as key -> text (rationals "n/d n/d n/d"; the user comment with
// its character-code header as exiv2 shows it). The pointers to the sub-IFDs are left out: they
// are offsets of the block's layout, not items.
inline std::map<std::string, std::string> exifItems(const ns::Data& bytes) {
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    std::map<std::string, std::string> out;
    for (const auto& d : image->exifData()) {
        const std::string key = d.key();
        if (key == "Exif.Image.ExifTag" || key == "Exif.Image.GPSTag" || key == "Exif.Photo.InteroperabilityTag")
            continue;
        out[key] = d.toString();
    }
    return out;
}

// The user comment's raw value, its 8-byte character code included.
inline std::string rawUserComment(const ns::Data& bytes) {
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
    if (it == image->exifData().end()) return {};
    std::string raw(it->size(), '\0');
    it->copy(reinterpret_cast<Exiv2::byte*>(raw.data()), image->byteOrder());
    return raw;
}

// A JPEG's segments other than APPn and COM, and its scan to the end: the compressed picture.
inline ns::Data jpegPictureBytes(const ns::Data& bytes) {
    ns::Data out;
    std::size_t i = 2;
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        const std::uint8_t marker = bytes[i + 1];
        const std::size_t length = (static_cast<std::size_t>(bytes[i + 2]) << 8) | bytes[i + 3];
        if (marker == 0xDA) {
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end());
            return out;
        }
        const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!metadata)
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), i + 2 + length)));
        i += 2 + length;
    }
    return out;
}

inline void putLittleEndianNumber(ns::Data& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A JPEG whose one EXIF block holds four chained directories of 256 entries, every entry but the
// first (an orientation of 6) pointing at the same block of `blockBytes`: a reader that copies
// and prints every entry makes a thousand of the block.
inline ns::Data jpegWithEntriesOverOneBlock(std::uint32_t blockBytes) {
    constexpr std::uint32_t kDirectories = 4, kEntries = 256;
    constexpr std::uint32_t kDirectoryBytes = 2 + kEntries * 12 + 4;
    const std::uint32_t block = 8 + kDirectories * kDirectoryBytes;
    ns::Data tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    for (std::uint32_t d = 0; d < kDirectories; ++d) {
        putLittleEndianNumber(tiff, kEntries, 2);
        for (std::uint32_t e = 0; e < kEntries; ++e) {
            if (e == 0) {
                putLittleEndianNumber(tiff, 0x0112, 2);  // the orientation, a short of 6
                putLittleEndianNumber(tiff, 3, 2);
                putLittleEndianNumber(tiff, 1, 4);
                putLittleEndianNumber(tiff, 6, 4);
                continue;
            }
            putLittleEndianNumber(tiff, 0xc000 + e, 2);
            putLittleEndianNumber(tiff, 7, 2);  // undefined bytes
            putLittleEndianNumber(tiff, blockBytes, 4);
            putLittleEndianNumber(tiff, block, 4);
        }
        putLittleEndianNumber(tiff, d + 1 < kDirectories ? 8 + (d + 1) * kDirectoryBytes : 0, 4);
    }
    tiff.resize(tiff.size() + blockBytes, 0x5a);
    const std::size_t length = 2 + 6 + tiff.size();
    ns::Data app1{0xff, 0xe1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xff),
                  'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    ns::Data jpeg = jpegBytes(32, 24);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

}  // namespace testsupport
