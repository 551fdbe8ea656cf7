// The metadata layer over exiv2: items read by key from JPEG and PNG data, the user comment
// under each character code, orientation and date taken, and what it refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "platform/foundation/SharedLibrary.h"
#include "platform/graphics/ImageMetadata.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/SourcePaths.h"

namespace {

using cg::ImageMetadata;

ns::Data commentBytes(const std::string& code, const std::u16string& text, bool bigEndian) {
    std::string raw = code;
    raw.resize(8, '\0');
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        raw += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return ns::Data(raw.begin(), raw.end());
}

// A JPEG whose user comment holds exactly `raw` (character code included).
ns::Data jpegWithRawComment(const ns::Data& raw) {
    return testsupport::editExif(testsupport::jpegBytes(), [&](Exiv2::ExifData& exif) {
        Exiv2::DataValue value(raw.data(), static_cast<long>(raw.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
        exif["Exif.Photo.UserComment"].setValue(&value);
    });
}

TEST(ImageMetadataTest, TheUserCommentComesWithoutItsCharacterCode) {
    const std::u16string japanese = u"\u5199\u771F";  // two CJK characters
    struct Case {
        const char* name;
        ns::Data raw;
        std::string text;
    } cases[] = {
        {"ascii", commentBytes("ASCII", {}, false), ""},
        {"unicode, little-endian data", commentBytes("UNICODE", japanese, false), "\xE5\x86\x99\xE7\x9C\x9F"},
        {"unicode with a big-endian mark", commentBytes("UNICODE", u"\uFEFF" + japanese, true), "\xE5\x86\x99\xE7\x9C\x9F"},
        {"undefined code", commentBytes("", {}, false), ""},
    };
    cases[0].raw.insert(cases[0].raw.end(), {'h', 'i', 0, 0});
    cases[0].text = "hi";
    cases[3].raw.insert(cases[3].raw.end(), {'x', 'y'});
    cases[3].text = "xy";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto metadata = ImageMetadata::read(jpegWithRawComment(c.raw));
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->userComment(), c.text);
        ASSERT_TRUE(metadata->item("Exif.Photo.UserComment"));
        EXPECT_EQ(metadata->item("Exif.Photo.UserComment")->raw, c.raw) << "the raw bytes keep the code";
    }
}

TEST(ImageMetadataTest, ItemsOrientationAndDateTakenOfJpegAndPng) {
    const std::vector<std::pair<std::string, std::string>> items = {
        {"Exif.Image.Orientation", "6"},
        {"Exif.Photo.DateTimeOriginal", "2026:12:16 09:30:00"},
        {"Exif.GPSInfo.GPSLatitude", "35/1 30/1 0/1"},
    };
    for (const ns::Data& bytes : {testsupport::withExif(testsupport::jpegBytes(), items),
                                  testsupport::withExif(testsupport::pngBytes(), items)}) {
        auto metadata = ImageMetadata::read(bytes);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->orientation(), 6);
        EXPECT_EQ(metadata->dateTaken(), "2026:12:16 09:30:00");
        ASSERT_TRUE(metadata->item("Exif.GPSInfo.GPSLatitude"));
        EXPECT_EQ(metadata->item("Exif.GPSInfo.GPSLatitude")->text, "35/1 30/1 0/1");
        EXPECT_EQ(metadata->item("Exif.GPSInfo.GPSLatitude")->raw.size(), 24u) << "three rationals of 8 bytes";
        EXPECT_FALSE(metadata->userComment());
    }
    auto plain = ImageMetadata::read(testsupport::jpegBytes());
    ASSERT_TRUE(plain) << "a picture without metadata still reads";
    EXPECT_TRUE(plain->items().empty());
    EXPECT_EQ(plain->orientation(), 1);
    EXPECT_FALSE(plain->dateTaken());
}

// exiv2 is reached through a module opened at the first picture written: without it nothing is
// written (as for a picture the library cannot read), while pictures still read (in the picture
// decoder's helper, which has its own); with it back the same picture takes a comment.
TEST(ImageMetadataTest, WithoutTheMetadataModuleNothingIsWrittenUntilItIsBack) {
    const ns::Data jpeg = testsupport::withExif(testsupport::jpegBytes(), {{"Exif.Image.Orientation", "6"}});
    cg::MetadataChanges changes;
    changes.userComment = "north gate";
    ns::SharedLibrary::setMissingForTesting("the picture metadata module (exiv2)", true);
    EXPECT_EQ(ImageMetadata::read(jpeg).value_or(ImageMetadata{}).orientation(), 6);
    EXPECT_FALSE(cg::writeImageMetadata(jpeg, changes));
    ns::SharedLibrary::setMissingForTesting("the picture metadata module (exiv2)", false);
    auto metadata = ImageMetadata::read(jpeg);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->orientation(), 6);
    auto written = cg::writeImageMetadata(jpeg, changes);
    ASSERT_TRUE(written);
    auto again = ImageMetadata::read(*written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userComment(), "north gate");
    EXPECT_EQ(again->orientation(), 6);
}

TEST(ImageMetadataTest, NoPictureOrTooMuchGivesNothing) {
    const std::string text = "plain text";
    ns::Data huge = testsupport::jpegBytes();
    huge.resize(cg::kMaxMetadataInput + 1, 0);
    ns::Data heif = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    const ns::Data empty, plainText(text.begin(), text.end());
    for (const ns::Data* bytes : std::initializer_list<const ns::Data*>{&empty, &plainText, &huge}) {
        EXPECT_FALSE(ImageMetadata::read(*bytes));
        EXPECT_FALSE(cg::writeImageMetadata(*bytes, {}));
    }
    cg::MetadataChanges comment;
    comment.userComment = "x";
    EXPECT_FALSE(cg::writeImageMetadata(heif, comment)) << "HEIC is never written";
}

// A write either holds what it was given and keeps the picture's orientation, or gives nothing:
// on the damaged EXIF block of the fixture (a fuzz finding) the library wrote the picture without
// any EXIF block, comment and orientation gone, and called it done.
TEST(ImageMetadataTest, AWriteThatLosesTheExifBlockGivesNothing) {
    std::ifstream file(std::string(CC_FUZZ_CORPUS_DIR) + "/photo_metadata/exif-dropped-by-the-writer", std::ios::binary);
    const ns::Data damaged{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(damaged.empty());
    ASSERT_TRUE(ImageMetadata::read(damaged));
    EXPECT_EQ(ImageMetadata::read(damaged)->orientation(), 6);

    cg::MetadataChanges changes;
    changes.userComment = "<x/>";
    changes.latitude = cg::GpsCoordinate{"N", {35, 1}, {30, 1}, {0, 1}};
    EXPECT_FALSE(cg::writeImageMetadata(damaged, changes));

    const auto sound = cg::writeImageMetadata(
        testsupport::withExif(testsupport::jpegBytes(), {{"Exif.Image.Orientation", "6"}}), changes);
    ASSERT_TRUE(sound);
    const auto back = ImageMetadata::read(*sound);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->userComment(), "<x/>");
    EXPECT_EQ(back->orientation(), 6);
    ASSERT_TRUE(back->item("Exif.GPSInfo.GPSLatitudeRef"));
    EXPECT_EQ(back->item("Exif.GPSInfo.GPSLatitudeRef")->text, "N");
}

}  // namespace
