#pragma once
// The quality (1 to 100) a baseline JPEG was written at, read back from its luminance
// quantization table: the table libjpeg scales from its standard one for that quality. Nothing
// for bytes without such a table or one that no quality gives (another encoder's tables).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/Value.h"

namespace testsupport {

inline std::optional<std::array<int, 64>> jpegLuminanceTable(const ns::Data& bytes) {
    std::size_t at = 2;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
        if (marker == 0xDB) {
            // One or more tables: precision and id in a byte, then 64 values (8-bit here).
            std::size_t p = at + 4;
            while (p + 65 <= at + 2 + length) {
                const std::uint8_t info = bytes[p];
                if ((info >> 4) != 0) return std::nullopt;
                if ((info & 0x0F) == 0) {
                    std::array<int, 64> table{};
                    for (std::size_t i = 0; i < 64; ++i) table[i] = bytes[p + 1 + i];
                    return table;
                }
                p += 65;
            }
        }
        at += 2 + length;
    }
    return std::nullopt;
}

inline std::optional<int> jpegQualityOf(const ns::Data& bytes) {
    // libjpeg's standard luminance table; the order does not matter to the comparison below.
    static constexpr std::array<int, 64> kStandard = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40, 57,
        69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    auto table = jpegLuminanceTable(bytes);
    if (!table) return std::nullopt;
    std::sort(table->begin(), table->end());
    for (int quality = 1; quality <= 100; ++quality) {
        const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
        std::array<int, 64> scaled{};
        for (std::size_t i = 0; i < 64; ++i) scaled[i] = std::clamp((kStandard[i] * scale + 50) / 100, 1, 255);
        std::sort(scaled.begin(), scaled.end());
        if (scaled == *table) return quality;
    }
    return std::nullopt;
}

}  // namespace testsupport
