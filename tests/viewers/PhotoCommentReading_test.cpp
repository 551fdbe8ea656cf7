// Reading a picture's title and comment back: JPEGs made here with exiv2 carrying a user comment,
// a Windows comment as text or as UTF-16LE bytes, or damage; and the document and code readers
// on their own.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/PhotoComment.h"
#include "tests/support/ExifFixtures.h"

namespace {

using testsupport::editExif;
using testsupport::jpegBytes;
using testsupport::withExif;
using Texts = std::optional<std::vector<std::string>>;

// The expected value in the order the readers return it, title first. A present pair of empty
// strings is not the same result as nullopt, and the tables below tell the two apart.
Texts pair(std::string title, std::string comment) { return std::vector<std::string>{title, comment}; }

// Both texts are passed already coded, as decimal UTF-16 units parted by spaces ("65 98" for
// "Ab"). They go in unescaped, so markup in an argument becomes part of the XML.
std::string document(const std::string& name, const std::string& description) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ImageDescription><name>" + name + "</name><description>" +
           description + "</description></ImageDescription>\n";
}

ns::Data withUserComment(const std::string& text) {
    // exiv2 takes the "charset=Ascii " prefix off the text and stores the eight-byte character
    // code "ASCII\0\0\0" in its place, so the prefix is not part of the comment.
    return withExif(jpegBytes(), {{"Exif.Photo.UserComment", "charset=Ascii " + text}});
}

// The Windows comment as the bytes Windows writes: UTF-16LE and two NULs.
ns::Data withXpBytes(const std::u16string& text) {
    return editExif(jpegBytes(), [&](Exiv2::ExifData& exif) {
        Exiv2::DataValue bytes(Exiv2::unsignedByte);
        std::vector<Exiv2::byte> raw;
        // One NUL unit is appended, which the two pushes below turn into the two closing zero
        // bytes. The low byte goes first: 'r' (0x0072) becomes 72 00.
        for (char16_t unit : text + u'\0') {
            raw.push_back(static_cast<Exiv2::byte>(unit & 0xFF));
            raw.push_back(static_cast<Exiv2::byte>(unit >> 8));
        }
        bytes.read(raw.data(), static_cast<long>(raw.size()));
        exif["Exif.Image.XPComment"].setValue(&bytes);
    });
}

ns::Data withXpText(const std::string& text) {
    return editExif(jpegBytes(), [&](Exiv2::ExifData& exif) {
        // The value is typed as ASCII explicitly. Assigning a plain string would let exiv2 pick
        // the tag's own byte type and parse the text as a list of numbers.
        Exiv2::AsciiValue ascii(text);
        exif["Exif.Image.XPComment"].setValue(&ascii);
    });
}

// A JPEG whose EXIF block claims an IFD far past its end.
ns::Data withDamagedExif() {
    ns::Data bytes = withUserComment(document("65", "66"));
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        // The search is for the "Exif" identifier, which with its two NULs takes six bytes, so the
        // TIFF header starts at i + 6. Its bytes 4 to 7, at i + 10 to i + 13, hold the offset that
        // is overwritten. Four equal bytes read as 0x7F7F7F7F in either byte order.
        if (bytes[i] == 'E' && bytes[i + 1] == 'x' && bytes[i + 2] == 'i' && bytes[i + 3] == 'f' && bytes[i + 4] == 0) {
            // The first IFD's offset of the TIFF header, little- or big-endian alike.
            for (std::size_t k = i + 10; k < i + 14; ++k) bytes[k] = 0x7F;
            break;
        }
    }
    // Without a match the bytes come back undamaged; the reader would then answer "A" and "B", and
    // the row expecting nullopt would fail.
    return bytes;
}

// A picture without a comment, or with an empty one, gives nullopt, while a comment that is there
// but cannot be parsed gives two empty texts. The row with both comments tells them apart by their
// codes: 88 would be "X" from the Windows comment, 89 is "Y" from the user comment, which is
// preferred.
TEST(PhotoCommentReading, FromThePicturesMetadata) {
    struct Case {
        const char* name;
        ns::Data picture;
        Texts expected;
    } cases[] = {
        {"user comment", withUserComment(document("65 98", "12371 12435 12395 12385 12399")),
         pair("Ab", "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF")},
        {"user comment, empty texts", withUserComment(document("", "")), pair("", "")},
        {"user comment empty", withUserComment(""), std::nullopt},
        {"no comment", jpegBytes(), std::nullopt},
        {"Windows comment as UTF-16LE bytes", withXpBytes(u"<r><name>72 105</name><description>10</description></r>"),
         pair("Hi", "\n")},
        {"Windows comment as text", withXpText("<r><description>49</description></r>"), pair("", "1")},
        {"user comment before the Windows comment",
         editExif(withXpText("<r><name>88</name></r>"),
                  [](Exiv2::ExifData& exif) { exif["Exif.Photo.UserComment"] = "charset=Ascii " + document("89", ""); }),
         pair("Y", "")},
        {"broken document", withUserComment("<ImageDescription><name>65</name>"), pair("", "")},
        {"damaged EXIF block", withDamagedExif(), std::nullopt},
        {"a PNG without EXIF", testsupport::pngBytes(), std::nullopt},
        {"not a picture", ns::Data{'G', 'I', 'F', '8', '9', 'a', 0, 0}, std::nullopt},
        {"nothing", ns::Data{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readPhotoCommentFromImageData(c.picture), c.expected) << c.name;
}

// Only a CR directly before an LF is dropped: 98 13 13 10 keeps its first CR and gives "b\r\n". An
// expanded entity would show up as the title "A". Empty or absent input is nullopt, but other text
// that is not XML is a pair of empty texts.
TEST(PhotoCommentReading, TheDocument) {
    struct Case {
        const char* name;
        std::optional<std::string> xml;
        Texts expected;
    } cases[] = {
        {"title and empty comment", document("65 98", ""), pair("Ab", "")},
        {"CR LF becomes one line break", document("", "97 13 10 98 13 13 10"), pair("", "a\nb\r\n")},
        {"a later child wins", "<x><name>65</name><name>66</name><description>67</description></x>", pair("B", "C")},
        {"unknown children and a namespace are left alone",
         "<x xmlns:p=\"urn:p\"><p:name>65</p:name><title>66</title><description>67</description></x>", pair("", "C")},
        {"a root without children", "<ImageDescription/>", pair("", "")},
        {"not XML", "65 98", pair("", "")},
        {"an entity is not expanded",
         "<!DOCTYPE x [<!ENTITY e \"65\">]><x><name>&e;</name></x>", pair("", "")},
        {"empty", std::string(), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePhotoCommentXml(c.xml), c.expected) << c.name;
}

// The units are joined as UTF-16 before they become UTF-8: 55357 56832 is D83D DE00, which is
// U+1F600, and a surrogate without its partner becomes U+FFFD. Numbers wrap at 65536, so 65601 -
// 65536 and -65471 + 65536 both give 65, "A".
TEST(PhotoCommentReading, TheCodes) {
    struct Case {
        std::optional<std::string> coded;
        // A std::string with its own length, because the row without a number expects one NUL
        // character, which a plain literal would lose.
        std::string text;
    } cases[] = {
        {"65 98", "Ab"},
        {"55357 56832", "\xF0\x9F\x98\x80"},                 // a surrogate pair
        {"55357 65", "\xEF\xBF\xBD" "A"},                    // a lone high surrogate
        {"56832", "\xEF\xBF\xBD"},                           // a lone low surrogate
        {"65601", "A"},                                      // modulo 65536
        {"66x 67", "BC"},                                    // the leading number only
        {"x", std::string(1, '\0')},                         // no number: 0
        {"-65471", "A"},                                     // a sign, modulo 65536
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeCharacterCodes(c.coded), c.text) << c.coded.value_or("(absent)");
}

TEST(PhotoCommentReading, WhatTheWriterWritesReadsBack) {
    // The emoji lies outside the 16-bit range, so the title reads back only if writer and reader
    // agree on surrogate pairs.
    const std::string title = "T\xC3\xADtulo \xF0\x9F\x98\x80";
    const std::string comment = "line one\nline two";
    const auto written = makeJpegDataWithPhotoComment(jpegBytes(), title, comment);
    ASSERT_TRUE(written);
    EXPECT_EQ(readPhotoCommentFromImageData(*written), pair(title, comment));
}

}  // namespace
