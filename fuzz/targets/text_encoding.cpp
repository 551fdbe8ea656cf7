// Texts in the charsets servers and archives use (Shift-JIS/CP932 zip names and text files, the
// charset an answer names): decoded text is UTF-8, and Shift-JIS text encodes back to bytes that
// decode to the same text.
#include <string_view>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/TextEncoding.h"

CC_FUZZ_TARGET(text_encoding) {
    fuzz::Input in(data, size);
    static const char* const kCharsets[] = {"UTF-8",    "Shift_JIS", "CP932",    "EUC-JP",  "ISO-8859-1",
                                            "US-ASCII", "UTF-16",    "UTF-16LE", "UTF-16BE", "windows-31j"};
    const char* charset = kCharsets[in.byte() % std::size(kCharsets)];
    const std::string bytes = in.rest();

    FUZZ_CHECK(ns::isValidUTF8(bytes) == fuzz::isValidUtf8(bytes), "UTF-8 validation disagrees");

    if (const auto text = ns::decodeShiftJIS(bytes)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*text), "Shift-JIS decoded to text that is not UTF-8");
        const auto encoded = ns::encodeText(*text, "Shift_JIS");
        FUZZ_CHECK(encoded.has_value(), "decoded Shift-JIS text has no Shift-JIS form");
        FUZZ_CHECK(ns::decodeShiftJIS(*encoded) == text, "Shift-JIS round trip changed the text");
    }

    if (const auto text = ns::decodeText(bytes, charset)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*text), std::string("decoded ") + charset + " text is not UTF-8");
    }

    // A text file from another application: UTF-8, else Shift-JIS, with CR LF made LF.
    const ns::Data fileBytes(bytes.begin(), bytes.end());
    if (const auto text = stringFromTextData(fileBytes)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*text), "text file read as text that is not UTF-8");
        const auto decoded = fuzz::isValidUtf8(bytes) ? std::optional<std::string>(bytes) : ns::decodeShiftJIS(bytes);
        FUZZ_CHECK(decoded && *text == ns::replacingOccurrences(*decoded, "\r\n", "\n"),
                   "a text file read differently: " + fuzz::shown(*text));
    }
    return 0;
}
