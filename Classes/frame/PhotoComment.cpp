/*
 * Turns a title and a comment into a small XML document and back, and carries it in a picture's
 * metadata. Writing goes from encodeCharacterCodes through makePhotoCommentXml to
 * rewritePictureMetadata, which hands the picture to the decoder's process. Reading picks the EXIF
 * user comment or else the Windows one, parses it, and decodes the two texts. An absent result
 * means that no comment text was found, while two empty strings mean that there was one without
 * usable texts.
 */
#include "Classes/frame/PhotoComment.h"

#include <cstdint>

#include "platform/foundation/NSString.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/xml/XmlDocument.h"

// "ab" becomes "97 98", and U+1F600 becomes "55357 56832", its two surrogates.
std::string encodeCharacterCodes(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    std::string out;
    for (char16_t unit : ns::toUtf16(*text)) {
        out += ' ';
        out += std::to_string(static_cast<unsigned>(unit));
    }
    // Drops the blank that the loop puts before the first number as well.
    return out.substr(1);
}

std::string makePhotoCommentXml(const std::optional<std::string>& title, const std::optional<std::string>& comment) {
    ns::XmlDocument document = ns::XmlDocument::create("ImageDescription");
    auto element = [&](const char* name, const std::optional<std::string>& text) {
        std::string coded = encodeCharacterCodes(text);
        // An empty text is passed as no text, giving an element without content. The view points
        // into `coded`, which lives until the call is done.
        document.root().addChild(name, coded.empty() ? std::nullopt : std::optional<std::string_view>(coded));
    };
    element("name", title);
    element("description", comment);
    return document.serialize(false);
}

std::optional<ns::Data> makeJpegDataWithPhotoComment(const ns::Data& imageData,
                                                     const std::optional<std::string>& title,
                                                     const std::optional<std::string>& comment) {
    cg::MetadataChanges changes;
    changes.userComment = makePhotoCommentXml(title, comment);
    return rewritePictureMetadata(imageData, changes);
}

std::optional<ns::Data> rewritePictureMetadata(const ns::Data& imageData, const cg::MetadataChanges& changes) {
    // The picture may come from outside: it is read, checked to decode before and after (the
    // compressed picture stays as it is, and a damaged one may no longer decode once written) and
    // rewritten in the picture decoder's process, under its limits.
    return cg::writeOutsidePictureMetadata(imageData, changes);
}

namespace {

constexpr const char* kXpCommentKey = "Exif.Image.XPComment";

// Windows writes its comment as UTF-16LE bytes ending in NULs; a value stored as ASCII text is
// taken as it is.
std::optional<std::string> windowsComment(const cg::ImageMetadata& metadata) {
    const cg::MetadataItem* item = metadata.item(kXpCommentKey);
    if (!item || item->raw.empty()) return std::nullopt;
    std::string text;
    if (item->typeName == "Ascii") {
        text.assign(item->raw.begin(), item->raw.end());
    } else {
        // Pairs of bytes, low one first: 97, 0, 98, 0 gives "ab". A single byte left at the end is
        // ignored.
        std::u16string units;
        for (std::size_t i = 0; i + 1 < item->raw.size(); i += 2)
            units.push_back(static_cast<char16_t>(item->raw[i] | (item->raw[i + 1] << 8)));
        while (!units.empty() && units.back() == u'\0') units.pop_back();
        text = ns::fromUtf16(units);
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // A value of nothing but NULs counts as no comment.
    if (text.empty()) return std::nullopt;
    return text;
}

std::string withPlainLineBreaks(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; one standing alone stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

bool isBlankOrControl(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The part's leading decimal number (after white space and an optional sign) modulo 65536.
char16_t codeUnitOf(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size() && isBlankOrControl(part[i])) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
    std::uint32_t value = 0;
    // Reducing at each digit keeps any length of number from overflowing: "65601" ends as 65601 &
    // 0xFFFF = 65, the letter A.
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) value = (value * 10 + (part[i] - '0')) & 0xFFFF;
    // A negative number wraps around, so "-1" gives 65535; the mask brings "-0" back to 0.
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return static_cast<char16_t>(value);
}

}  // namespace

std::string decodeCharacterCodes(const std::optional<std::string>& coded) {
    if (!coded || coded->empty()) return {};
    std::u16string units;
    std::string_view rest(*coded);
    while (true) {
        const std::size_t blank = rest.find(' ');
        // For the last part `blank` is npos and substr takes all that is left. Two blanks in a
        // row, or one at the end, make an empty part and so a unit of 0.
        units.push_back(codeUnitOf(rest.substr(0, blank)));
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return ns::fromUtf16(units);
}

std::optional<std::vector<std::string>> parsePhotoCommentXml(const std::optional<std::string>& xml) {
    if (!xml || xml->empty()) return std::nullopt;
    std::string title, comment;
    // A document over the limit is not parsed but still answers two empty texts, like one that
    // does not parse.
    if (xml->size() <= kMaxPhotoCommentXml) {
        if (auto document = ns::XmlDocument::parse(*xml); document && document->root()) {
            for (const ns::XmlNode& child : document->root().childElements()) {
                const std::string name = child.name();
                std::string text = child.text();
                // An empty child is passed over, so it does not wipe out the text of an earlier
                // child with the same name.
                if (text.empty()) continue;
                if (name == "name") title = std::move(text);
                else if (name == "description") comment = std::move(text);
            }
        }
    }
    // The title is first and the comment second; callers tell them apart by position alone.
    return std::vector<std::string>{withPlainLineBreaks(decodeCharacterCodes(title)),
                                    withPlainLineBreaks(decodeCharacterCodes(comment))};
}

std::optional<std::vector<std::string>> readPhotoCommentFromImageData(const ns::Data& imageData) {
    const auto metadata = cg::ImageMetadata::read(imageData);
    if (!metadata) return std::nullopt;
    // A user comment that is not empty settles the answer even if it is no such document: the
    // result is then two empty texts, and the Windows comment is not tried.
    if (auto userComment = metadata->userComment(); userComment && !userComment->empty())
        return parsePhotoCommentXml(userComment);
    // The Windows comment must hold the same XML document; plain words there do not parse and give
    // two empty texts.
    if (auto windows = windowsComment(*metadata)) return parsePhotoCommentXml(windows);
    // The image reader's own properties come from the same EXIF data here, so this finds the
    // user comment above or nothing.
    return parsePhotoCommentXml(metadata->userComment());
}
