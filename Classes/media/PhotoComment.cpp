/*
 * Turns a photo's title and comment into one small XML text and writes it into the metadata of
 * finished image data. Each text is coded as numbers, both go into the document, and the document
 * becomes a single change handed to the metadata writer. An absent result means that no new data
 * was made.
 */
#include "Classes/media/PhotoComment.h"

#include "platform/foundation/NSString.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/xml/XmlDocument.h"

std::string encodeCharacterCodes(const std::optional<std::string>& text) {
    // The early return also guards the last line, where substr(1) on an empty string would throw.
    if (!text || text->empty()) return {};
    std::string out;
    for (char16_t unit : ns::toUtf16(*text)) {
        out += ' ';
        out += std::to_string(static_cast<unsigned>(unit));
    }
    // "ab" has built " 97 98" by now; dropping the first blank leaves "97 98".
    return out.substr(1);
}

std::string makePhotoCommentXml(const std::optional<std::string>& title, const std::optional<std::string>& comment) {
    ns::XmlDocument document = ns::XmlDocument::create("ImageDescription");
    auto element = [&](const char* name, const std::optional<std::string>& text) {
        std::string coded = encodeCharacterCodes(text);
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
    // The picture must be one this platform shows; the writer then changes only its metadata, so
    // the compressed picture (and the quality it was saved at) stays as it is.
    if (imageData.size() > cg::kMaxMetadataInput) return std::nullopt;
    // The decoded image serves only as a test and is dropped; the writer gets the original bytes.
    if (!ui::Image::fromData(imageData)) return std::nullopt;
    return cg::writeImageMetadata(imageData, changes);
}
