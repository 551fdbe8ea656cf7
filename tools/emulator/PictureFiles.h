#pragma once
// Plain writers of the picture files the demo data and the tests need and no library here writes:
// GIF (one or more frames, 127 colours, LZW codes kept at 8 bits by a clear code every 126
// pixels, so no compression is done), BMP (24-bit, bottom-up rows) and TIFF (one uncompressed
// RGB strip, little-endian). Each takes a pixel function (x, y, frame) -> 0xRRGGBB.
//
// Header only, so that tests of any library can write fixtures without linking the emulator.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emu::picturefiles {

using PixelAt = std::function<std::uint32_t(int x, int y, int frame)>;

namespace detail {

inline void put16le(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32le(std::string& out, std::uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// The palette: 5 levels of red and green, 5 of blue (125 colours) and black and white.
inline std::uint8_t paletteIndex(std::uint32_t rgb) {
    const auto level = [](std::uint32_t c) { return static_cast<std::uint8_t>((c * 4 + 127) / 255); };
    return static_cast<std::uint8_t>(level((rgb >> 16) & 0xFF) * 25 + level((rgb >> 8) & 0xFF) * 5 + level(rgb & 0xFF));
}
inline std::uint32_t paletteColour(int index) {
    if (index >= 125) return index == 125 ? 0x000000u : 0xFFFFFFu;
    const auto value = [](int level) { return static_cast<std::uint32_t>(level * 255 / 4); };
    return (value(index / 25) << 16) | (value((index / 5) % 5) << 8) | value(index % 5);
}

}  // namespace detail

inline std::string gif(int width, int height, int frames, const PixelAt& pixel) {
    using namespace detail;
    std::string out = "GIF89a";
    put16le(out, static_cast<std::uint32_t>(width));
    put16le(out, static_cast<std::uint32_t>(height));
    out += static_cast<char>(0xF6);  // a global table of 128 colours, 7 bits of colour resolution
    out += '\0';
    out += '\0';
    for (int i = 0; i < 128; ++i) {
        const std::uint32_t c = paletteColour(i);
        out += static_cast<char>(c >> 16);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>(c & 0xFF);
    }
    if (frames > 1) {
        // Loop for ever.
        out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    for (int frame = 0; frame < frames; ++frame) {
        // Graphic control: 0.5 s a frame.
        out += std::string("\x21\xF9\x04\x00\x32\x00\x00\x00", 8);
        out += ',';
        put16le(out, 0);
        put16le(out, 0);
        put16le(out, static_cast<std::uint32_t>(width));
        put16le(out, static_cast<std::uint32_t>(height));
        out += '\0';
        out += static_cast<char>(7);  // LZW minimum code size: codes of 8 bits
        std::string codes;
        int sinceClear = 0;
        codes += static_cast<char>(128);  // clear
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (sinceClear == 126) {
                    codes += static_cast<char>(128);
                    sinceClear = 0;
                }
                codes += static_cast<char>(paletteIndex(pixel(x, y, frame)));
                ++sinceClear;
            }
        }
        codes += static_cast<char>(129);  // end
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
            out += static_cast<char>(n);
            out += codes.substr(at, n);
        }
        out += '\0';
    }
    out += ';';
    return out;
}

inline std::string bmp(int width, int height, const PixelAt& pixel) {
    using namespace detail;
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::string out = "BM";
    put32le(out, 54 + imageBytes);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, static_cast<std::uint32_t>(width));
    put32le(out, static_cast<std::uint32_t>(height));
    put16le(out, 1);
    put16le(out, 24);
    put32le(out, 0);
    put32le(out, imageBytes);
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, 0);
    put32le(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y, 0);
            row += static_cast<char>(c & 0xFF);
            row += static_cast<char>((c >> 8) & 0xFF);
            row += static_cast<char>(c >> 16);
        }
        row.resize(rowBytes, '\0');
        out += row;
    }
    return out;
}

inline std::string tiff(int width, int height, const PixelAt& pixel) {
    using namespace detail;
    const std::uint32_t stripBytes = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3;
    constexpr std::uint32_t kEntries = 10;
    const std::uint32_t ifdAt = 8;
    const std::uint32_t bitsAt = ifdAt + 2 + kEntries * 12 + 4;
    const std::uint32_t stripAt = bitsAt + 6;
    std::string out = "II";
    put16le(out, 42);
    put32le(out, ifdAt);
    put16le(out, kEntries);
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        put16le(out, tag);
        put16le(out, type);
        put32le(out, count);
        if (type == 3 && count == 1) {
            put16le(out, value);
            put16le(out, 0);
        } else {
            put32le(out, value);
        }
    };
    entry(256, 4, 1, static_cast<std::uint32_t>(width));   // width
    entry(257, 4, 1, static_cast<std::uint32_t>(height));  // height
    entry(258, 3, 3, bitsAt);                              // 8 bits a sample
    entry(259, 3, 1, 1);                                   // no compression
    entry(262, 3, 1, 2);                                   // RGB
    entry(273, 4, 1, stripAt);                             // the strip
    entry(277, 3, 1, 3);                                   // three samples a pixel
    entry(278, 4, 1, static_cast<std::uint32_t>(height));  // one strip
    entry(279, 4, 1, stripBytes);
    entry(284, 3, 1, 1);  // chunky
    put32le(out, 0);
    for (int i = 0; i < 3; ++i) put16le(out, 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y, 0);
            out += static_cast<char>(c >> 16);
            out += static_cast<char>((c >> 8) & 0xFF);
            out += static_cast<char>(c & 0xFF);
        }
    }
    return out;
}

}  // namespace emu::picturefiles
