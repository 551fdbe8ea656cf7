// The photo comment: the coded texts, the document, and the document written into the picture's
// EXIF user comment, read back here with exiv2 and decoded independently.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "Classes/media/GpsInfo.h"
#include "Classes/frame/PhotoComment.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/Image.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/SourcePaths.h"

namespace {

using testsupport::exifItems;
using testsupport::jpegBytes;
using testsupport::jpegPictureBytes;
using testsupport::withExif;

// The reader's side: blanks split the numbers, each number is one UTF-16 code unit.
std::string decodeCodes(const std::string& coded) {
    std::u16string units;
    std::istringstream in(coded);
    unsigned value = 0;
    while (in >> value) units.push_back(static_cast<char16_t>(value));
    return ns::fromUtf16(units);
}

struct Decoded {
    std::string title, comment;
};

// The document in the picture's user comment (after the "ASCII" code), taken apart.
std::optional<Decoded> readComment(const ns::Data& picture) {
    const std::string raw = testsupport::rawUserComment(picture);
    if (raw.size() < 8 || raw.compare(0, 8, std::string("ASCII\0\0\0", 8)) != 0) return std::nullopt;
    auto doc = ns::XmlDocument::parse(raw.substr(8));
    if (!doc || doc->root().name() != "ImageDescription") return std::nullopt;
    auto elements = doc->root().childElements();
    if (elements.size() != 2 || elements[0].name() != "name" || elements[1].name() != "description") return std::nullopt;
    return Decoded{decodeCodes(elements[0].text()), decodeCodes(elements[1].text())};
}

TEST(PhotoCommentCodes, EachUtf16UnitBecomesItsDecimalValue) {
    struct Case {
        std::optional<std::string> text;
        std::string coded;
    } cases[] = {
        {"abc", "97 98 99"},
        {"a\nb", "97 10 98"},
        {std::string(""), ""},
        {std::nullopt, ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "26085 26412"},  // two CJK characters
        {"\xF0\x9F\x98\x80", "55357 56832"},          // outside the BMP: its surrogate pair
    };
    for (const auto& c : cases) EXPECT_EQ(encodeCharacterCodes(c.text), c.coded) << c.coded;
}

TEST(PhotoCommentDocument, IsTheDeclarationAndTheRootWithNameThenDescription) {
    EXPECT_EQ(makePhotoCommentXml("abc", std::nullopt),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ImageDescription><name>97 98 99</name><description/></ImageDescription>\n");
    EXPECT_EQ(makePhotoCommentXml(std::nullopt, "\n"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ImageDescription><name/><description>10</description></ImageDescription>\n");
}

TEST(PhotoCommentInPicture, RoundTripsAndLeavesEveryOtherItemAndThePictureAlone) {
    const ns::Data plain = jpegBytes();
    const ns::Data described = withExif(plain, {{"Exif.Image.Make", "Tessera"},
                                                {"Exif.Image.Model", "T-1"},
                                                {"Exif.Photo.DateTimeOriginal", "2026:12:16 09:30:00"},
                                                {"Exif.Photo.UserComment", "charset=Ascii old comment"},
                                                {"Exif.GPSInfo.GPSAltitude", "120/1"},
                                                {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                                {"Exif.GPSInfo.GPSLatitude", "35/1 40/1 1234/100"}});
    struct Case {
        const char* name;
        const ns::Data* input;
        std::optional<std::string> title, comment;
    } cases[] = {
        {"empty texts", &described, std::string(), std::string()},
        {"absent texts", &described, std::nullopt, std::nullopt},
        {"outside the BMP replaces the old comment", &described, "\xF0\x9F\x93\xB7 site", "line 1\r\nline 2"},
        {"no EXIF at all", &plain, "title", "comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = makeJpegDataWithPhotoComment(*c.input, c.title, c.comment);
        ASSERT_TRUE(out);
        auto decoded = readComment(*out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->title, c.title.value_or(""));
        EXPECT_EQ(decoded->comment, c.comment.value_or(""));

        auto before = exifItems(*c.input);
        auto after = exifItems(*out);
        before.erase("Exif.Photo.UserComment");
        after.erase("Exif.Photo.UserComment");
        EXPECT_EQ(after, before);
        EXPECT_EQ(jpegPictureBytes(*out), jpegPictureBytes(*c.input));
    }
}

TEST(PhotoCommentInPicture, APngKeepsItsTypeAndGetsTheComment) {
    auto out = makeJpegDataWithPhotoComment(testsupport::pngBytes(), "t", "c");
    ASSERT_TRUE(out);
    auto decoded = readComment(*out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->title, "t");
    EXPECT_TRUE(ui::Image::fromData(*out)) << "still a PNG the platform decodes";
    EXPECT_EQ((*out)[1], 'P');
}

TEST(PhotoCommentInPicture, DataThatIsNoPictureGivesNothing) {
    ns::Data jpeg = jpegBytes();
    const std::string text = "not a picture";
    const ns::Data cases[] = {
        {},
        ns::Data(text.begin(), text.end()),
        ns::Data(jpeg.begin(), jpeg.begin() + 40),  // a JPEG cut in its header
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(makeJpegDataWithPhotoComment(bytes, "t", "c"));
        EXPECT_FALSE(GpsInfo::addGPSDataToImage(bytes));
    }
}

// A picture the library would spoil is not written: its EXIF block sits in a segment the library
// keeps only the marker of, so the picture it wrote no longer decoded (a fuzz finding).
TEST(PhotoCommentInPicture, APictureTheWriterWouldSpoilGivesNothing) {
    std::ifstream file(std::string(CC_FUZZ_CORPUS_DIR) + "/photo_metadata/exif-in-a-dnl-segment", std::ios::binary);
    const ns::Data bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(ui::Image::fromData(bytes)) << "the picture itself decodes";
    EXPECT_FALSE(makeJpegDataWithPhotoComment(bytes, "t", "c"));
    EXPECT_FALSE(GpsInfo::addGPSDataToImage(bytes));
}

// The album saves an upright redraw; the writers add their tags and nothing else, so the picture
// is shown as it was saved, never turned a second time. A picture that carries an orientation
// keeps it together with its unturned pixels.
TEST(PhotoCommentInPicture, TheOrientationIsNeverAddedOrDropped) {
    auto sideways = testsupport::gradientImage(40, 20, ui::ImageOrientation::Right);
    ASSERT_EQ(sideways->pixelWidth(), 20);
    const ns::Data turned = *sideways->jpegData(0.9);
    const ns::Data upright = *sideways->normalized()->jpegData(0.9);
    for (const ns::Data* input : {&turned, &upright}) {
        auto tagged = GpsInfo::addGPSDataToImage(*input);
        ASSERT_TRUE(tagged);
        auto out = makeJpegDataWithPhotoComment(*tagged, "t", "c");
        ASSERT_TRUE(out);
        EXPECT_EQ(exifItems(*out).count("Exif.Image.Orientation"), exifItems(*input).count("Exif.Image.Orientation"));
        auto shown = ui::Image::fromData(*out);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixelWidth(), 20);
        EXPECT_EQ(shown->pixelHeight(), 40);
    }
    EXPECT_EQ(exifItems(upright).count("Exif.Image.Orientation"), 0u);
}

}  // namespace
