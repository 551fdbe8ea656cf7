#pragma once
// The photo comment: a photo's title and comment carried inside the picture, as the EXIF user
// comment of the image data. The value is a small XML document,
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ImageDescription><name>97 98 99</name><description/></ImageDescription>
//
// whose two texts are coded as the decimal values of their UTF-16 code units joined by single
// blanks (a character outside the Basic Multilingual Plane gives its two surrogates), so that the
// document is plain ASCII and needs no escaping. The album writes it, the picture viewer reads it
// back and writes it again when the user edits the comment.
//
// Reading takes pictures from other people: the metadata layer bounds and guards exiv2, the
// document is parsed by libxml2 without network, DTD or entities and only up to
// kMaxPhotoCommentXml bytes, and every fault reads as "no comment".
//
// Free functions without state; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The changes written into the metadata of a JPEG or PNG that this platform decodes; absent when
// it does not, or the writer fails, or what it wrote does not show as the picture did, or the
// picture decoder's process refused it (a limit passed, no helper free in time). The compressed
// picture is left as it is. The work runs in the picture decoder's process: not on the main
// thread.
std::optional<ns::Data> rewritePictureMetadata(const ns::Data& imageData, const cg::MetadataChanges& changes);

// --- reading

// The longest comment document read (a title of 100 and a comment of 500 code units take about
// 4 KB; a larger one is no document this client wrote and reads as empty texts).
inline constexpr std::size_t kMaxPhotoCommentXml = 1u << 20;

// Title and comment of the picture: the document of its EXIF user comment (its 8-byte character
// code left out), else of its Windows comment (tag 40092: a text as it is, a list of bytes as
// UTF-16LE text). Absent when the picture carries neither, is no picture exiv2 reads, or is
// damaged.
std::optional<std::vector<std::string>> readPhotoCommentFromImageData(const ns::Data& imageData);

// The title (the root's "name" child) and the comment ("description"), decoded, each "\r\n"
// then made "\n"; a later child of the same name wins. Two empty texts for a document that does
// not parse or whose root has no children; absent for an absent or empty text.
std::optional<std::vector<std::string>> parsePhotoCommentXml(const std::optional<std::string>& xml);

// The coded text back: each blank-separated part's leading decimal number modulo 65536 as one
// UTF-16 code unit (a part without a number gives 0). A lone surrogate becomes U+FFFD, so the
// answer is always valid UTF-8.
std::string decodeCharacterCodes(const std::optional<std::string>& coded);
