/*
 * Draws five sample pictures from pixel functions and stores those that are missing in the user's
 * photo folder. landscape and building return a function that gives the colour of each pixel, and
 * the encoders turn it into JPEG, PNG or GIF bytes. Two of the JPEGs then pass through
 * jpegWithComments, which builds an EXIF block byte by byte with put16, put32 and entry and
 * inserts it near the start of the file.
 */
#include "tools/emulator/DemoPhotos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "tools/emulator/PictureFiles.h"
#include "tools/emulator/PictureThumbnails.h"

namespace emu {

namespace {

// Low byte first, matching the "II" mark that opens the TIFF block; bits above the 16th are
// dropped.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// A directory entry is always 12 bytes, which the offsets in jpegWithComments count on. Here
// `value` is either an offset from the start of the TIFF block or the start of another directory.
void entry(std::string& out, std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    put32(out, value);
}

std::uint32_t rgb(double r, double g, double b) {
    // Clamped before the conversion, because a double outside the target's range has no defined
    // result. Fractions are cut off; rgb(255, 210, 70) gives 0xFFD246.
    const auto c = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// A landscape: sky fading to the horizon, hills, a sun; `hue` tints the scene.
picturefiles::PixelAt landscape(int width, int height, double hue) {
    // Captured by value, since the returned function is used after this call's parameters are
    // gone.
    return [=](int x, int y, int frame) {
        const double u = static_cast<double>(x) / width;
        const double v = static_cast<double>(y) / height;
        const double sunX = 0.75 - 0.1 * frame;
        // The factor height / width turns the vertical distance into picture widths, so the sun
        // stays round at every size: in a picture 1600 wide its radius is 0.07 * 1600 = 112
        // pixels.
        if (std::hypot(u - sunX, (v - 0.25) * height / width) < 0.07) return rgb(255, 210, 70);
        const double hill = 0.62 - 0.12 * std::sin(u * 7 + hue) - 0.05 * std::sin(u * 17);
        // v grows downwards, so a value above the hill line lies below it in the picture. The sun
        // was tested first and is drawn over hills and sky.
        if (v > hill) return rgb(60 + 40 * hue, 130 + 50 * (1 - v), 70);
        return rgb(110 + 60 * v + 30 * hue, 165 + 50 * v, 235 - 30 * hue);
    };
}

// A building front: a grey wall with rows of windows.
picturefiles::PixelAt building(int width, int height) {
    return [=](int x, int y, int) {
        const int col = x * 8 / width;
        const int row = y * 6 / height;
        // The remainders give the place inside a cell, scaled to the full width or height; the
        // first quarter stays wall. At width 1200, x = 30 gives 240, not above 300, so wall; x =
        // 100 gives 800, so window.
        const bool window = (x * 8 % width) > width / 4 && (y * 6 % height) > height / 4 && row > 0;
        if (row == 0) return rgb(150, 190, 235);
        if (window) return (col + row) % 3 == 0 ? rgb(250, 240, 180) : rgb(60, 80, 110);
        return rgb(170, 165, 160);
    };
}

// The photo-comment documents of the demo (each text as its UTF-16 code units in decimal).
constexpr const char* kSiteVisitComment =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ImageDescription>"
    // "Site visit"
    "<name>83 105 116 101 32 118 105 115 105 116</name>"
    // "North wall, 3rd floor.\nCrack above the window to be checked on Monday."
    "<description>78 111 114 116 104 32 119 97 108 108 44 32 51 114 100 32 102 108 111 111 114 46 10 67 114 97 "
    "99 107 32 97 98 111 118 101 32 116 104 101 32 119 105 110 100 111 119 32 116 111 32 98 101 32 99 104 101 "
    "99 107 101 100 32 111 110 32 77 111 110 100 97 121 46</description></ImageDescription>\n";
constexpr const char16_t* kHarbourComment =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ImageDescription>"
    // "現場の写真" (photo of the site)
    u"<name>29694 22580 12398 20889 30495</name>"
    // "Taken from the crane."
    u"<description>84 97 107 101 110 32 102 114 111 109 32 116 104 101 32 99 114 97 110 101 46</description>"
    u"</ImageDescription>\n";

}  // namespace

// `jpeg` must begin with its two-byte start marker, since the new segment goes in right behind it.
std::string jpegWithComments(const std::string& jpeg, const std::string& userComment,
                             const std::u16string& windowsComment) {
    // A little-endian TIFF block: IFD0 (the Exif IFD's pointer, the Windows comment), the Exif
    // IFD (the user comment), then the two values.
    std::string windowsBytes;
    for (char16_t unit : windowsComment + u'\0') put16(windowsBytes, unit);
    const bool withWindows = !windowsComment.empty();
    const std::uint32_t ifd0Entries = withWindows ? 2 : 1;
    const std::uint32_t ifd0At = 8;
    // Offsets count from the "II" mark and must match the order of writing below: a 2-byte entry
    // count, 12 bytes per entry and a 4-byte link to the next directory. With a Windows comment
    // this is 8 + 2 + 24 + 4 = 38 and userAt is 56; without one they are 26 and 44.
    const std::uint32_t exifAt = ifd0At + 2 + 12 * ifd0Entries + 4;
    const std::uint32_t userAt = exifAt + 2 + 12 + 4;
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string userValue = std::string("ASCII\0\0\0", 8) + userComment;
    const std::uint32_t windowsAt = userAt + static_cast<std::uint32_t>(userValue.size());
    std::string tiff = "II";
    put16(tiff, 42);
    put32(tiff, ifd0At);
    put16(tiff, ifd0Entries);
    entry(tiff, 0x8769, 4, 1, exifAt);
    // TIFF wants a directory's entries in ascending tag order, so this one follows 0x8769.
    if (withWindows) entry(tiff, 0x9C9C, 1, static_cast<std::uint32_t>(windowsBytes.size()), windowsAt);
    put32(tiff, 0);
    put16(tiff, 1);
    entry(tiff, 0x9286, 7, static_cast<std::uint32_t>(userValue.size()), userAt);
    put32(tiff, 0);
    tiff += userValue;
    if (withWindows) tiff += windowsBytes;
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    std::string segment = "\xFF\xE1";
    // The segment length is big-endian, unlike the TIFF block, and counts its own two bytes but
    // not the marker. Two bytes hold at most 65535, so the payload may have up to 65533.
    segment += static_cast<char>(((payload.size() + 2) >> 8) & 0xFF);
    segment += static_cast<char>((payload.size() + 2) & 0xFF);
    segment += payload;
    // After the start of image.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

int seedDemoPhotos(FolderTree& tree, const UserRef& user) {
    struct Photo {
        const char* name;
        std::optional<std::string> content;
    };
    const auto jpeg = [](int w, int h, const picturefiles::PixelAt& pixel) {
        return thumbnails::encodedPicture(w, h, pixel, "jpeg");
    };
    const auto siteVisit = jpeg(1200, 900, building(1200, 900));
    const auto harbour = jpeg(1600, 800, landscape(1600, 800, 0.8));
    const Photo photos[] = {
        {"site-visit.jpg", siteVisit ? std::optional(jpegWithComments(*siteVisit, kSiteVisitComment, u"")) : std::nullopt},
        {"harbour.jpg", harbour ? std::optional(jpegWithComments(*harbour, "", kHarbourComment)) : std::nullopt},
        {"hills.jpg", jpeg(800, 1200, landscape(800, 1200, 0.2))},
        {"plan.png", thumbnails::encodedPicture(640, 480, building(640, 480), "png")},
        {"sunset.gif", picturefiles::gif(320, 240, 3, landscape(320, 240, 0.5))},
    };
    int made = 0;
    for (const auto& photo : photos) {
        const std::string path = std::string("/FOLDER/Photos/") + photo.name;
        // A picture the encoder could not produce has no content and is passed over without
        // stopping the others.
        if (!photo.content || tree.find(user, path)) continue;
        tree.addFile(user, path, *photo.content);
        ++made;
    }
    return made;
}

}  // namespace emu
