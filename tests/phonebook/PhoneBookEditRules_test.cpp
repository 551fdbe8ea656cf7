// The contact editor's rules without a view: the field table, the caption rows, the heights,
// the scroll that keeps an edited field in view, the keyboard flow, the access modes, the input
// limit, the postal-code trim, the save results; and the card photo's decode and fitting, its
// quarter turns, a portrait laid in landscape, a picked file made upright by its EXIF
// orientation or refused, and the stored text's form.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "Classes/data/PhoneBookItem.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "Classes/phonebook/PhoneBookEditRules.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace {

using namespace phonebook;
using K = ui::KeyboardType;
using R = ui::ReturnKeyType;

TEST(ContactEditFields, CaptionsPromptsKeyboardsReturnKeysAndLimits) {
    struct Row {
        const char* control;
        const char* caption;
        const char* prompt;
        bool growing;
        K keyboard;
        R returnKey;
        std::size_t max;
    };
    const std::vector<Row> expected = {
        {"firstNameTextField", "word_first_name2", "message_please_input_first_name", false, K::Default, R::Next, 30},
        {"lastNameTextField", "word_second_name2", "message_please_input_second_name", false, K::Default, R::Next, 30},
        {"karaNameTextField", "word_read_is2", "message_please_input_how_to_read", false, K::Default, R::Next, 100},
        {"phoneNumber1TextField", "word_phone11", "message_please_input_phone_number", false, K::PhonePad, R::Next, 30},
        {"phoneNumber2TextField", "word_phone12", "message_please_input_phone_number", false, K::PhonePad, R::Next, 30},
        {"phoneNumber3TextField", "word_phone13", "message_please_input_phone_number", false, K::PhonePad, R::Next, 30},
        {"mailAddress1TextField", "word_mail11", "message_please_input_mail", true, K::Default, R::Next, 100},
        {"mailAddress2TextField", "word_mail12", "message_please_input_mail", true, K::Default, R::Next, 100},
        {"mailAddress3TextField", "word_mail13", "message_please_input_mail", true, K::Default, R::Next, 100},
        {"zipTextField", "word_postal_code2", "message_please_input_postal_code", false, K::NumberPad, R::Next, 9},
        {"addressTextField", "word_address_is2", "message_please_input_address", true, K::Default, R::Done, 1000},
        {"companyTextField", "word_company_is2", "message_please_company_name", true, K::Default, R::Done, 64},
        {"organizeTextField", "word_department_is2", "message_please_input_belongs", true, K::Default, R::Done, 64},
        {"titleTextField", "word_position_is2", "message_please_input_position", true, K::Default, R::Done, 64},
        {"urlTextField", "word_company_url_is2", "message_please_input_company_home_page", true, K::Default, R::Done,
         1000},
        {"memoTextField", "word_memo_is2", "message_please_input_memo", true, K::Default, R::Done, 1000},
    };
    ASSERT_EQ(editFields().size(), expected.size());
    // Each field reads and writes its own record field.
    PhoneBookItem record;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& f = editFields()[i];
        SCOPED_TRACE(expected[i].control);
        EXPECT_STREQ(f.control, expected[i].control);
        EXPECT_STREQ(f.caption, expected[i].caption);
        EXPECT_STREQ(f.prompt, expected[i].prompt);
        EXPECT_EQ(f.growing, expected[i].growing);
        EXPECT_EQ(f.keyboard, expected[i].keyboard);
        EXPECT_EQ(f.returnKey, expected[i].returnKey);
        EXPECT_EQ(f.maxLength, expected[i].max);
        (record.*f.set)("value " + std::to_string(i));
    }
    const std::vector<std::optional<std::string>> stored = {
        record.name_sei(),    record.name_mei(),    record.name_kana(),   record.phonenumber1(),
        record.phonenumber2(), record.phonenumber3(), record.mailaddres1(), record.mailaddres2(),
        record.mailaddres3(), record.mailnumber(),   record.address(),     record.company(),
        record.organize(),    record.title(),      record.url(),         record.memo()};
    for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], "value " + std::to_string(i));
}

TEST(ContactEditRows, CountsAndLogicalRowsForBothSwitches) {
    EXPECT_EQ(editRowCount(true, true), 22);
    EXPECT_EQ(editRowCount(false, true), 21);  // personal range: no permission row
    EXPECT_EQ(editRowCount(true, false), 21);  // no groups
    EXPECT_EQ(editRowCount(false, false), 20);
    struct Case {
        int row;
        bool hasGroup;
        int logical;
    };
    for (const Case& c : std::vector<Case>{{0, false, 0}, {17, false, 17}, {18, false, 19}, {19, false, 20},
                                           {20, false, 21}, {18, true, 18}, {21, true, 21}, {5, true, 5}}) {
        EXPECT_EQ(logicalEditRow(c.row, c.hasGroup), c.logical) << c.row << " " << c.hasGroup;
    }
    EXPECT_EQ(editRowIdentifier(0), "PhoneBookEditCell0");
    EXPECT_EQ(editRowIdentifier(1), "PhoneBookEditCell");
    EXPECT_EQ(editRowIdentifier(17), "PhoneBookEditCell");
    EXPECT_EQ(editRowIdentifier(19), "PhoneBookEditCell19");
    EXPECT_EQ(editRowIdentifier(21), "PhoneBookEditCell21");
    // Heights: the card row, growing rows follow their field, every other row 50.
    EXPECT_EQ(editRowHeight(kCardRow, 99), 301);
    for (int row : {8, 9, 10, 12, 13, 14, 15, 16, 17}) EXPECT_EQ(editRowHeight(row, 40.5), 53.5) << row;
    for (int row : {0, 2, 3, 4, 5, 6, 7, 11, 18, 19, 20, 21}) EXPECT_EQ(editRowHeight(row, 40.5), 50) << row;
}

TEST(ContactEditRows, GrowingHeightsTakeOffOnePointTwoInSinglePrecision) {
    const double trim = 1.2000000476837158;
    EXPECT_EQ(kFirstHeightTrim, trim);
    EXPECT_DOUBLE_EQ(firstGrowingHeight(20, true, false), 20 + 50 - 14 - trim - 13);
    EXPECT_DOUBLE_EQ(firstGrowingHeight(20, false, false), 20 + 50 - 22 - trim - 13);
    EXPECT_DOUBLE_EQ(firstGrowingHeight(40, false, true), 40 + 50 - trim - 13);
    EXPECT_EQ(changedGrowingHeight(20), 37);
}

TEST(ContactEditRows, ScrollsOnlyWhatIsBelowTheVisible288Points) {
    struct Case {
        double top, height, offset, scroll;
    };
    for (const Case& c : std::vector<Case>{{200, 30, 0, 0},         // bottom at 230
                                           {258, 30, 0, 0},         // bottom exactly at 288
                                           {258.9, 30, 0, 0},       // 0.9 below: cut to 0
                                           {259.5, 30, 0, 1},       // 1.5 below: 1
                                           {402, 30, 0, 144},       // bottom 432
                                           {902, 30, 500, 144},     // the same seen from offset 500
                                           {402.7, 30, 100.2, 44}}) {  // 44.5 cut towards zero
        EXPECT_EQ(scrollOvershoot(c.top, c.height, c.offset), c.scroll) << c.top << " " << c.offset;
    }
}

TEST(ContactEditKeyboard, TheReturnChainRunsFromTheFirstNameToTheAddress) {
    std::vector<int> chain = {kFirstName};
    while (auto next = nextFieldOnReturn(chain.back())) chain.push_back(*next);
    EXPECT_EQ(chain, (std::vector<int>{kFirstName, kLastName, kReading, kPhone1, kPhone2, kPhone3, kMail1, kMail2,
                                       kMail3, kPostalCode, kAddress}));
    for (int field = 0; field < kFieldCount; ++field) {
        EXPECT_EQ(returnMovesOn(field), field == kMail1 || field == kMail2 || field == kMail3) << field;
    }
}

TEST(ContactEditAccess, ModesAndTitles) {
    EXPECT_EQ(accessMode(1, 0), AccessMode::FullEdit);
    EXPECT_EQ(accessMode(1, 1), AccessMode::FullEdit);
    EXPECT_EQ(accessMode(0, 1), AccessMode::ContentsEdit);
    EXPECT_EQ(accessMode(0, 0), AccessMode::ViewOnly);
    EXPECT_STREQ(editTitleKey(AccessMode::FullEdit), "word_phone_edit");
    EXPECT_STREQ(editTitleKey(AccessMode::ContentsEdit), "word_phone_edit");
    EXPECT_STREQ(editTitleKey(AccessMode::ViewOnly), "view_contact");
}

TEST(ContactEditLimit, TypingPastingAndShorteningAgainstTheLimit) {
    struct Case {
        const char* what;
        std::string text;
        ns::Range range;
        std::string replacement;
        std::size_t limit;
        bool accept;
        std::optional<std::string> replaced;
    };
    const std::string thirty(30, 'a');
    const std::string forty = "0123456789012345678901234567890123456789";
    // "😀" is one surrogate pair (two UTF-16 units).
    const std::vector<Case> cases = {
        {"typing below the limit", "abc", {3, 0}, "d", 30, true, std::nullopt},
        {"a 31st character", thirty, {30, 0}, "b", 30, false, std::nullopt},
        {"40 pasted into an empty field", "", {0, 0}, forty, 30, false, forty.substr(0, 30)},
        {"a paste over a selection", "abcdef", {1, 4}, "XYZW12", 7, false, std::string("aXYZW1f")},
        {"an emoji that would be cut", std::string(29, 'a'), {29, 0}, "\xF0\x9F\x98\x80", 30, false, std::nullopt},
        {"emoji after the cut stays whole", std::string(27, 'a'), {27, 0}, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 30,
         false, std::string(27, 'a') + "\xF0\x9F\x98\x80"},
        {"a text above the limit may shrink", std::string(40, 'a'), {39, 1}, "", 30, true, std::nullopt},
        {"but not grow", std::string(40, 'a'), {40, 0}, "b", 30, false, std::nullopt},
        {"postal code", "12345678", {8, 0}, "90", 9, false, std::string("123456789")},
    };
    for (const Case& c : cases) {
        const auto edit = limitEdit(c.text, c.range, c.replacement, c.limit);
        EXPECT_EQ(edit.accept, c.accept) << c.what;
        EXPECT_EQ(edit.replacedText, c.replaced) << c.what;
    }
}

TEST(ContactEditSaving, PostalCodeTrimAndResultTable) {
    EXPECT_EQ(trimPostalCode("  123\t"), "123");
    EXPECT_EQ(trimPostalCode("\t1 2\t "), "1 2");
    EXPECT_EQ(trimPostalCode("\xE3\x80\x80" "100-0001"), "100-0001");  // an ideographic space
    EXPECT_EQ(trimPostalCode("123\n"), "123\n");                         // line breaks stay
    struct Case {
        std::int64_t result;
        SaveOutcome outcome;
    };
    for (const Case& c : std::vector<Case>{{1, SaveOutcome::Saved},
                                           {3, SaveOutcome::NetworkAlert},
                                           {4, SaveOutcome::Cancelled},
                                           {26, SaveOutcome::BadRequest},
                                           {27, SaveOutcome::CssError},
                                           {2, SaveOutcome::Failed},
                                           {19, SaveOutcome::Failed},
                                           {9, SaveOutcome::Failed}}) {
        EXPECT_EQ(saveOutcome(c.result), c.outcome) << c.result;
    }
}

// ---------------------------------------------------------------- the card photo

ui::ImagePtr redImage(int w, int h) {
    return ui::Image::render(cg::Size(w, h), 1.0, true, [&](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::rgba(1, 0, 0, 1));
        ctx.fillRect(cg::Rect(0, 0, w, h));
    });
}

ns::Data pngOf(int w, int h) { return *redImage(w, h)->pngData(); }

// A PNG whose header claims another size (the CRC made right).
ns::Data pngClaiming(std::uint32_t w, std::uint32_t h) {
    ns::Data png = pngOf(2, 2);
    // Signature (8), length (4), "IHDR" (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST(ContactCardImage, DecodesRecordTextWithinItsBounds) {
    const auto jpeg = ui::Image::fromData(pngOf(40, 20))->jpegData(0.5);
    ASSERT_TRUE(jpeg);
    const std::string text = stringEncodedWithBase64(*jpeg);
    ASSERT_NE(text.find("\r\n"), std::string::npos);  // 76-column lines
    const auto decoded = decodeCardImage(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 40);
    EXPECT_EQ(decoded->pixelHeight(), 20);
    EXPECT_TRUE(decodeCardImage(stringEncodedWithBase64(pngOf(3, 5))));

    EXPECT_FALSE(decodeCardImage(""));
    EXPECT_FALSE(decodeCardImage("this is not an image at all"));
    EXPECT_FALSE(decodeCardImage(stringEncodedWithBase64(ns::Data(jpeg->begin(), jpeg->begin() + 40))));
    // A header claiming 60,000 x 60,000 (or a side above 16,384, or above 50 megapixels) is refused.
    EXPECT_FALSE(decodeCardImage(stringEncodedWithBase64(pngClaiming(60000, 60000))));
    EXPECT_FALSE(decodeCardImage(stringEncodedWithBase64(pngClaiming(16385, 2))));
    EXPECT_FALSE(decodeCardImage(stringEncodedWithBase64(pngClaiming(10000, 6000))));
}

TEST(ContactCardImage, CanvasSizesOfTheCard) {
    struct Case {
        double w, h;
        float width, height, x, y;
    };
    for (const Case& c : std::vector<Case>{
             {4000, 3000, 5400, 3000, 700, 0},                    // narrower than the card
             {3000, 1000, 3000, 1666.6666259765625f, 0, 333.3333f},  // wider
             {1800, 1000, 1800, 1000, 0, 0},                      // the card's proportions
             {540, 300, 540, 300, 0, 0}}) {
        const auto canvas = cardCanvas(c.w, c.h);
        EXPECT_EQ(canvas.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(canvas.height, c.height) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(canvas.x, c.x);
        EXPECT_FLOAT_EQ(canvas.y, c.y);
    }
}

TEST(ContactCardImage, FitsToTheCardWithBandsAndNeverBeyondFiftyMegapixels) {
    const auto tall = redImage(100, 300);
    const auto fitted = fitToCard(tall);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->pixelWidth(), 540);
    EXPECT_EQ(fitted->pixelHeight(), 300);
    // Bands of the fill colour left and right, the photo in the middle.
    const auto band = fitted->pixelAt(10, 150);
    const auto photo = fitted->pixelAt(270, 150);
    EXPECT_EQ(band.r, 255);
    EXPECT_EQ(band.g, 255);
    EXPECT_EQ(photo.r, 255);
    EXPECT_EQ(photo.g, 0);

    // 9000 x 1000 would need a canvas of 9000 x 5000 (45 megapixels): kept. 9500 x 1900 needs
    // 50.1 megapixels: the photo is scaled down first.
    const auto wide = redImage(9500, 1900);
    ASSERT_TRUE(wide);
    const auto capped = fitToCard(wide);
    ASSERT_TRUE(capped);
    const double pixels = static_cast<double>(capped->pixelWidth()) * capped->pixelHeight();
    EXPECT_LE(pixels, 50'000'000.0);
    EXPECT_NEAR(static_cast<double>(capped->pixelWidth()) / capped->pixelHeight(), 540.0 / 300.0, 0.01);
    EXPECT_FALSE(fitToCard(nullptr));
}

// A photo of an extreme shape is cut along its long side before it is padded: the card is at
// most twice the card's frame or a few times the photo (a 16384 x 2 photo makes a card of
// 764 x 425, not 16384 x 9102). An ordinary photo, landscape or portrait, is padded whole at its
// full pixel size. Each row's sizes follow from the rule, for a card of 540 x 300 (shape 1.8,
// frame 162,000 pixels): a photo wider than the card keeps at most
// ceil(max(4 * 1.8 * height, sqrt(2 * 162,000 * 1.8))) = max(7.2 * height, 764) of its width, a
// narrower one at most ceil(max(4 * width / 1.8, sqrt(2 * 162,000 / 1.8))) = max(2.2 * width, 425)
// of its height; what is kept is padded to the card's shape, the canvas's sides rounded up to
// whole pixels (so a photo of a pixel or two is off the card's shape).
TEST(ContactCardImage, APhotoOfAnExtremeShapeIsCutBeforeItIsPadded) {
    struct Case {
        int w, h;
        int keptW, keptH;  // what the cut keeps of the photo
        int cardW, cardH;
    };
    const double frame = kCardWidth * kCardHeight;
    for (const Case& c : std::vector<Case>{{16384, 2, 764, 2, 764, 425},
                                           {2000, 2, 764, 2, 764, 425},
                                           {2, 16384, 2, 425, 765, 425},
                                           {12000, 1000, 7200, 1000, 7200, 4000},
                                           {7201, 1000, 7200, 1000, 7200, 4000},  // a pixel past the shape's bound
                                           {7200, 1000, 7200, 1000, 7200, 4000},  // at it: whole
                                           {4000, 3000, 4000, 3000, 5400, 3000},
                                           {3000, 4000, 3000, 4000, 7200, 4000},
                                           {1080, 1920, 1080, 1920, 3456, 1920},
                                           {60, 100, 60, 100, 180, 100},
                                           {540, 300, 540, 300, 540, 300},
                                           {1, 1, 1, 1, 2, 1}}) {  // a canvas of 1.8 x 1
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const bool whole = c.keptW == c.w && c.keptH == c.h;
        const auto photo = redImage(c.w, c.h);
        ASSERT_TRUE(photo);
        const auto cut = cardPhotoCutToShape(photo);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut == photo, whole) << "an ordinary photo is not copied";
        EXPECT_EQ(cut->pixelWidth(), c.keptW);
        EXPECT_EQ(cut->pixelHeight(), c.keptH);
        const auto card = fitToCard(photo);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->pixelWidth(), c.cardW);
        EXPECT_EQ(card->pixelHeight(), c.cardH);
        // Never many times both the photo and the card's frame.
        const double cardPixels = static_cast<double>(card->pixelWidth()) * card->pixelHeight();
        const double photoPixels = static_cast<double>(c.w) * c.h;
        EXPECT_LE(cardPixels, 1.01 * std::max(kCardCutShape * photoPixels, kCardFrameShare * frame));
        // The photo's centre is on the card, red across its short side.
        if (c.cardW > 2) {
            EXPECT_EQ(card->pixelAt(card->pixelWidth() / 2, card->pixelHeight() / 2).g, 0);
        }
    }
}

// ---------------------------------------------------------------- the photo taken or picked

// A w x h picture whose top quarter is red and the rest blue, with that orientation.
ui::ImagePtr markedPicture(int w, int h, ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
    auto image = ui::Image::render(cg::Size(w, h), 1.0, true, [&](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::rgba(20 / 255.0, 20 / 255.0, 220 / 255.0, 1));
        ctx.fillRect(cg::Rect(0, 0, w, h));
        ctx.setFillColor(ui::Color::rgba(220 / 255.0, 20 / 255.0, 20 / 255.0, 1));
        ctx.fillRect(cg::Rect(0, 0, w, h / 4.0));
    });
    return image->withOrientation(orientation);
}

bool isRed(const cg::Pixel& p) { return p.r > 150 && p.b < 100; }
bool isBlue(const cg::Pixel& p) { return p.b > 150 && p.r < 100; }

// Where the red quarter lies in a picture as drawn.
enum class Side { Top, Bottom, Left, Right, Unknown };
Side redSide(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (isRed(image.pixelAt(w / 2, 1)) && isBlue(image.pixelAt(w / 2, h - 2))) return Side::Top;
    if (isRed(image.pixelAt(w / 2, h - 2)) && isBlue(image.pixelAt(w / 2, 1))) return Side::Bottom;
    if (isRed(image.pixelAt(1, h / 2)) && isBlue(image.pixelAt(w - 2, h / 2))) return Side::Left;
    if (isRed(image.pixelAt(w - 2, h / 2)) && isBlue(image.pixelAt(1, h / 2))) return Side::Right;
    return Side::Unknown;
}

bool samePixels(const ui::Image& a, const ui::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!a.pixelAt(x, y).near(b.pixelAt(x, y), 0)) return false;
    return true;
}

TEST(ContactCardImage, TheCardIsDrawnWithBandsOfTheFillColour) {
    // Scaled-down forms of the three shapes: narrower than the card, wider, of its proportions.
    struct Case {
        int w, h;
        int canvasW, canvasH;
        cg::Point band;   // a point of the fill colour (none: -1)
        cg::Point photo;  // a point of the photo
    };
    for (const Case& c : std::vector<Case>{{400, 300, 540, 300, {30, 150}, {72, 10}},
                                           {300, 100, 300, 167, {150, 20}, {150, 40}},
                                           {180, 100, 180, 100, {-1, -1}, {1, 1}}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto card = fitToCard(markedPicture(c.w, c.h));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->pixelWidth(), c.canvasW);
        EXPECT_EQ(card->pixelHeight(), c.canvasH);
        if (c.band.x >= 0) {
            const auto band = card->pixelAt(static_cast<int>(c.band.x), static_cast<int>(c.band.y));
            EXPECT_TRUE(band.near(cg::Pixel{255, 255, 255, 255}, 2)) << int(band.r) << "," << int(band.b);
        }
        EXPECT_TRUE(isRed(card->pixelAt(static_cast<int>(c.photo.x), static_cast<int>(c.photo.y))));
    }
}

TEST(ContactCardImage, QuarterTurnsSwapTheSidesAndFourComeBack) {
    const auto start = markedPicture(60, 40);
    auto turned = start;
    const Side clockwise[] = {Side::Right, Side::Bottom, Side::Left, Side::Top};
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        const auto next = rotateCardImage(turned, 3);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->pixelWidth(), turned->pixelHeight());
        EXPECT_EQ(next->pixelHeight(), turned->pixelWidth());
        EXPECT_EQ(redSide(*next), clockwise[turn]);
        turned = next;
    }
    EXPECT_TRUE(samePixels(*turned, *start));
    // The picture's own orientation is ignored: the bitmap is turned.
    const auto marked = rotateCardImage(markedPicture(60, 40, ui::ImageOrientation::Down), 3);
    ASSERT_TRUE(marked);
    EXPECT_EQ(redSide(*marked), Side::Right);
    EXPECT_FALSE(rotateCardImage(start, 8));
    EXPECT_FALSE(rotateCardImage(nullptr, 3));
}

TEST(ContactCardImage, APortraitIsLaidCounterClockwiseAndOthersStay) {
    struct Case {
        int w, h;
        int outW, outH;
        Side red;
    };
    for (const Case& c : std::vector<Case>{{60, 100, 100, 60, Side::Left},  // portrait: top to the left
                                           {100, 60, 100, 60, Side::Top},
                                           {80, 80, 80, 80, Side::Top}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto photo = cardPhotoFromUpright(markedPicture(c.w, c.h));
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->pixelWidth(), c.outW);
        EXPECT_EQ(photo->pixelHeight(), c.outH);
        EXPECT_EQ(redSide(*photo), c.red);
    }
    EXPECT_FALSE(cardPhotoFromUpright(nullptr));
}

TEST(ContactCardImage, APickedFileIsMadeUprightByItsExifOrientationOrRefused) {
    // A 100 x 60 bitmap (red on top) stored with each EXIF orientation: as shown, then upright.
    struct Case {
        int exif;
        int w, h;
        Side red;
    };
    for (const Case& c : std::vector<Case>{{1, 100, 60, Side::Top},
                                           {2, 100, 60, Side::Top},
                                           {3, 100, 60, Side::Bottom},
                                           {4, 100, 60, Side::Bottom},
                                           {5, 60, 100, Side::Left},
                                           {6, 60, 100, Side::Right},
                                           {7, 60, 100, Side::Right},
                                           {8, 60, 100, Side::Left}}) {
        SCOPED_TRACE(c.exif);
        const auto jpeg = markedPicture(100, 60, ui::imageOrientationFromExif(c.exif))->jpegData(0.9);
        ASSERT_TRUE(jpeg);
        const auto picked = decodePickedCardImage(*jpeg);
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->orientation(), ui::ImageOrientation::Up);
        EXPECT_EQ(picked->pixelWidth(), c.w);
        EXPECT_EQ(picked->pixelHeight(), c.h);
        EXPECT_EQ(redSide(*picked), c.red);
    }
    const auto png = markedPicture(30, 50)->pngData();
    ASSERT_TRUE(png);
    EXPECT_TRUE(decodePickedCardImage(*png));

    // A movie, damaged data and pictures beyond the card's bounds give nothing.
    const auto jpeg = *markedPicture(100, 60)->jpegData(0.9);
    const std::string movie = std::string("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20) + std::string(200, 'm');
    for (const ns::Data& refused : std::vector<ns::Data>{ns::Data(movie.begin(), movie.end()),
                                                         ns::Data(jpeg.begin(), jpeg.begin() + jpeg.size() / 3),
                                                         ns::Data(), pngClaiming(16385, 2), pngClaiming(10000, 6000)}) {
        EXPECT_FALSE(decodePickedCardImage(refused)) << refused.size();
    }
}

TEST(ContactCardImage, BoundsOfAPictureTheCardCanStore) {
    struct Case {
        int w, h;
        bool within;
    };
    for (const Case& c : std::vector<Case>{{16384, 1, true}, {16385, 1, false}, {1, 16385, false},
                                           {7072, 7072, false}}) {
        auto bitmap = std::make_shared<cg::Bitmap>(c.w, c.h, cg::PixelFormat::Alpha8);
        EXPECT_EQ(isWithinCardBounds(*ui::Image::withBitmap(bitmap)), c.within) << c.w << "x" << c.h;
    }
}

// The record keeps its photo at the smallest JPEG setting, and that setting still keeps a photo
// recognizable: a sky's gradient stays a gradient (not a few flat bands), colours stay near what
// they were, and the record's text stays a few dozen kilobytes.
TEST(ContactCardImage, TheStoredPhotoStaysRecognizableAtTheSmallestSetting) {
    const int w = 640, h = 480;
    auto photo = ui::Image::render(cg::Size(w, h), 1.0, true, [&](cg::Context& ctx) {
        for (int y = 0; y < h; ++y) {
            const double t = static_cast<double>(y) / h;
            ctx.setFillColor(ui::Color::rgba(0.35 + 0.45 * t, 0.55 + 0.35 * t, 0.95, 1));
            ctx.fillRect(cg::Rect(0, y, w, 1));
        }
        ctx.setFillColor(ui::Color::rgba(0.85, 0.25, 0.15, 1));
        ctx.fillRect(cg::Rect(200, 300, 240, 120));
        ctx.setFillColor(ui::Color::rgba(0.1, 0.6, 0.2, 1));
        ctx.fillRect(cg::Rect(0, 420, w, 60));
    });
    ASSERT_TRUE(photo);
    const auto text = encodeCardImage(photo);
    ASSERT_TRUE(text);
    const auto bytes = dataWithBase64String(*text);
    ASSERT_TRUE(bytes);
    const auto back = decodeCardImage(*text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelWidth(), w);
    ASSERT_EQ(back->pixelHeight(), h);
    double error = 0;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            const auto a = photo->pixelAt(x, y), b = back->pixelAt(x, y);
            const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            error += d;
        }
    error /= static_cast<double>((h / 3) * (w / 3));
    // Mean error over the three channels: libjpeg's lowest quality gives about 35 here,
    // the smallest setting about 6.
    EXPECT_LT(error, 10.0);
    // The sky's gradient from top to the block: no flat band of six blocks (libjpeg's lowest
    // quality makes one of 175 rows, the smallest setting about 23).
    int longestBand = 0, band = 0;
    for (int y = 1; y < 300; ++y) {
        band = back->pixelAt(100, y).r == back->pixelAt(100, y - 1).r ? band + 1 : 0;
        longestBand = std::max(longestBand, band);
    }
    EXPECT_LT(longestBand, 48);
    EXPECT_TRUE(back->pixelAt(320, 360).near(photo->pixelAt(320, 360), 24)) << "the block's colour";
    // The record stays small: about 10 KB (libjpeg's lowest quality about 8 KB).
    EXPECT_LT(text->size(), 24u << 10);
}

TEST(ContactCardImage, TheStoredTextIsBase64OfJpegInLinesOf76AndComesBack) {
    const auto photo = markedPicture(300, 200);
    const auto text = encodeCardImage(photo);
    ASSERT_TRUE(text);
    // Lines of 76 characters ended by CR LF, the last one shorter, padded to a multiple of four.
    std::size_t at = 0, characters = 0;
    while (true) {
        const auto end = text->find("\r\n", at);
        const std::string line = text->substr(at, end == std::string::npos ? std::string::npos : end - at);
        characters += line.size();
        if (end == std::string::npos) {
            EXPECT_LE(line.size(), 76u);
            break;
        }
        ASSERT_EQ(line.size(), 76u);
        at = end + 2;
    }
    EXPECT_EQ(characters % 4, 0u);
    EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
              std::string::npos);
    const auto bytes = dataWithBase64String(*text);
    ASSERT_TRUE(bytes && bytes->size() > 2);
    EXPECT_EQ((*bytes)[0], 0xFF);  // a JPEG
    EXPECT_EQ((*bytes)[1], 0xD8);
    const auto back = decodeCardImage(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 300);
    EXPECT_EQ(back->pixelHeight(), 200);
    EXPECT_EQ(redSide(*back), Side::Top);
    EXPECT_FALSE(encodeCardImage(nullptr));
}

}  // namespace
