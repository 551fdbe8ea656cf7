// The storage protocol's Base64 (lenient reader, lines of 76 characters): what is read writes back
// as lines of at most 76 characters that read as the same bytes.
#include <string_view>

#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "fuzz/FuzzTarget.h"

namespace {

// The column counts the characters since the last CRLF, so every CRLF must close a line of exactly
// 76 and only the last line may be shorter: 80 characters pass as 76, CRLF and 4.
void checkText(const std::string& text, const ns::Data& bytes) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n', "CR without LF");
            FUZZ_CHECK(column == 76, "a line of another length");
            column = 0;
            // Steps onto the LF; the loop's own ++i then moves past the pair.
            ++i;
            continue;
        }
        FUZZ_CHECK(indexOfBase64Char(text[i]) >= 0 || text[i] == '=', "a character outside the alphabet");
        FUZZ_CHECK(++column <= 76, "a line longer than 76 characters");
    }
    FUZZ_CHECK(dataWithBase64String(text) == bytes, "written text reads as other bytes");
}

}  // namespace

CC_FUZZ_TARGET(base64_text) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ns::Data raw(data, data + size);

    if (const auto bytes = dataWithBase64String(text)) {
        FUZZ_CHECK(dataWithBase64CString(text.data(), static_cast<std::int64_t>(text.size())) == *bytes,
                   "the C-string reader disagrees");
        checkText(stringEncodedWithBase64(*bytes), *bytes);
    } else {
        // The reader may refuse only input holding a byte of 0x80 or above; malformed or empty
        // ASCII text must still give bytes.
        bool ascii = true;
        for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        FUZZ_CHECK(!ascii, "ASCII text refused");
    }
    (void)dataWithBase64CString(text.data(), static_cast<std::int64_t>(text.size()) - 1);
    // The raw input goes through the writer too, so it is tested with bytes that no Base64 text
    // had to yield first.
    checkText(stringEncodedWithBase64(raw), raw);
    return 0;
}
