#pragma once
// The photo comment: a photo's title and comment carried inside the picture, as the EXIF user
// comment of the image data. The value is a small XML document,
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ImageDescription><name>97 98 99</name><description/></ImageDescription>
//
// whose two texts are coded as the decimal values of their UTF-16 code units joined by single
// blanks (a character outside the Basic Multilingual Plane gives its two surrogates), so that the
// document is plain ASCII and needs no escaping. The picture viewer reads the same document.
//
// Free functions without state; any thread.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/ImageMetadata.h"

// The text as decimal UTF-16 code units joined by blanks; "" for an absent or empty text.
std::string encodeCharacterCodes(const std::optional<std::string>& text);

// The photo-comment document for the title and the comment (each may be absent).
std::string makePhotoCommentXml(const std::optional<std::string>& title, const std::optional<std::string>& comment);

// New image data of the same type carrying the document as its EXIF user comment, any comment
// there before replaced and every other metadata item and the compressed picture kept as they
// were. Absent when the data is no picture this platform decodes, or the writer fails.
std::optional<ns::Data> makeJpegDataWithPhotoComment(const ns::Data& imageData,
                                                     const std::optional<std::string>& title,
                                                     const std::optional<std::string>& comment);

// The changes written into the metadata of a picture that this platform decodes; absent when it
// does not, or the writer fails. The compressed picture is left as it is.
std::optional<ns::Data> rewritePictureMetadata(const ns::Data& imageData, const cg::MetadataChanges& changes);
