// A picture from the server through the photo-comment reader: any bytes give no comment or a
// title and a comment, both valid UTF-8, without a crash; the document reader on the same bytes
// as text answers two texts for anything not empty.
#include "Classes/frame/PhotoComment.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/NSString.h"

namespace {

bool validUtf8(const std::string& text) { return ns::fromUtf16(ns::toUtf16(text)) == text; }

}  // namespace

CC_FUZZ_TARGET(photo_comment) {
    const ns::Data bytes(data, data + size);
    if (auto texts = readPhotoCommentFromImageData(bytes)) {
        FUZZ_CHECK(texts->size() == 2, "a comment read is not a title and a comment");
        for (const auto& text : *texts) FUZZ_CHECK(validUtf8(text), "a comment read is not valid UTF-8");
    }
    const std::string text(bytes.begin(), bytes.end());
    const auto parsed = parsePhotoCommentXml(text);
    FUZZ_CHECK(parsed.has_value() == !text.empty(), "the document reader answered nothing for a text");
    if (parsed) {
        FUZZ_CHECK(parsed->size() == 2, "a document read is not a title and a comment");
        for (const auto& part : *parsed) FUZZ_CHECK(validUtf8(part), "a document read is not valid UTF-8");
    }
    FUZZ_CHECK(validUtf8(decodeCharacterCodes(text)), "decoded codes are not valid UTF-8");
    return 0;
}
