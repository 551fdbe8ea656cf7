// The rules of the net-print and web-link screens that need no screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "Classes/media/SharingRules.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"

namespace {

using sharing::PickerRange;

// The system zone (TZ) for one test, put back afterwards.
class ZoneForTest {
public:
    // The old value is copied into a string, because setenv may invalidate the pointer getenv
    // returned. If TZ was unset, previous_ stays empty, which keeps "unset" apart from "set to an
    // empty text".
    explicit ZoneForTest(const char* zone) {
        if (const char* saved = std::getenv("TZ")) previous_ = saved;
        setenv("TZ", zone, 1);
        // setenv alone changes only the environment; tzset makes the C library take the new zone
        // over for local-time conversions.
        tzset();
    }
    ~ZoneForTest() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            // A TZ that was unset before is removed again, since an empty TZ is a setting of its
            // own and not the system default.
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore TZ a second time when it is destroyed, possibly in the middle of
    // another test's zone.
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(SharingRules, PasswordIsExactlyFourDigits) {
    struct Case {
        const char* text;
        bool passes;
    };
    // Length alone or a number parse would not do: "-123", "+123" and " 123" are four characters
    // that parse as numbers, yet they fail. The last case has four full-width digits, which take
    // three bytes each in UTF-8, so only ASCII digits count.
    for (const Case& c : {Case{"0042", true}, Case{"0000", true}, Case{"9999", true}, Case{"123", false},
                          Case{"12a4", false}, Case{"12345", false}, Case{"", false}, Case{"-123", false},
                          Case{"+123", false}, Case{" 123", false}, Case{"１２３４", false}}) {
        EXPECT_EQ(sharing::isFourDigitPassword(c.text), c.passes) << c.text;
    }
}

TEST(SharingRules, RegistrationRowsFollowTheResultCode) {
    struct Case {
        const char* code;
        const char* printID;
        std::string line;
        bool opens;
    };
    const std::string number = ns::localizedFormat("custom_print_number", std::string("48213907"));
    for (const Case& c : {
             // The line and the opening are decided separately: "-2" with a number still shows the
             // number but opens no thumbnails. An empty or non-numeric code gives the same result
             // as "0". Without a number, the code picks the text.
             Case{"0", "48213907", number, true},
             Case{"-2", "48213907", number, false},
             // No number: the reason its code gives, never a bare "Print number:".
             Case{"-2", "", ns::localizedFormat("custom_no_print_number", ns::localizedString("message_can_not_plan_for_big_file_size")), false},
             Case{"-9", "", ns::localizedFormat("custom_no_print_number", std::string("Unknown type: -9")), false},
             Case{"3", "", ns::localizedFormat("custom_can_not_print", std::string("3")), false},
             Case{"", "48213907", number, true},
             Case{"abc", "48213907", number, true},
         }) {
        EXPECT_EQ(sharing::registrationFirstLine(c.code, c.printID), c.line) << c.code << " " << c.printID;
        EXPECT_EQ(sharing::opensThumbnails(c.code), c.opens) << c.code;
    }
}

TEST(SharingRules, RegistrationDatesShowInLocalTimeUnderTheirLabels) {
    const ZoneForTest zone("Asia/Tokyo");
    // Tokyo is nine hours ahead of GMT, so 09:00 becomes 18:00 on the same day.
    EXPECT_EQ(sharing::registrationUploadLine("Mon, 14 Dec 2026 09:00:00 GMT"),
              ns::localizedFormat("custom_netprint_registered", std::string("2026-12-14 18:00")));
    // 23:30 plus nine hours passes midnight, so the date must move on too, from the 21st to the
    // 22nd.
    EXPECT_EQ(sharing::registrationEndLine("Mon, 21 Dec 2026 23:30:00 GMT"),
              ns::localizedFormat("custom_netprint_printable_until", std::string("2026-12-22 08:30")));
    // A text that is no HTTP date is shown as it came, still labelled.
    EXPECT_EQ(sharing::registrationEndLine("2026/12/21"),
              ns::localizedFormat("custom_netprint_printable_until", std::string("2026/12/21")));
}

TEST(SharingRules, ThumbnailTextSplitsAtBars) {
    // An empty text still gives one empty entry, not an empty list; likewise two bars in a row
    // keep the empty piece between them, so later pieces hold their positions.
    EXPECT_EQ(sharing::splitThumbnails(""), (std::vector<std::string>{""}));
    EXPECT_EQ(sharing::splitThumbnails("a|b||c"), (std::vector<std::string>{"a", "b", "", "c"}));
    // Bounded: past the most pages the grid takes, the rest is left and said.
    bool cut = true;
    // cut starts as true, so this also proves that the call resets it. Exactly three pieces at a
    // limit of three lose nothing and do not count as cut.
    EXPECT_EQ(sharing::splitThumbnails("a|b|c", &cut, 3), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(cut);
    EXPECT_EQ(sharing::splitThumbnails("a|b|c|d|e", &cut, 3), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(cut);
    std::string many = "p";
    // This makes kMostGridPages + 501 pieces, and the call below passes no limit, so it checks the
    // default one.
    for (std::size_t i = 0; i < sharing::kMostGridPages + 500; ++i) many += "|p";
    EXPECT_EQ(sharing::splitThumbnails(many, &cut).size(), sharing::kMostGridPages);
    EXPECT_TRUE(cut);
}

TEST(SharingRules, DeletePathIsOneEncodedSegment) {
    EXPECT_EQ(sharing::registrationDeletePath("abc-1_2"), std::optional<std::string>("/NETPRINT/abc-1_2"));
    // Slashes, dots and the question mark are all escaped, so the id cannot add a path level,
    // climb up or start a query.
    EXPECT_EQ(sharing::registrationDeletePath("a/../b?x"), std::optional<std::string>("/NETPRINT/a%2F%2E%2E%2Fb%3Fx"));
    // An id that is empty or only one or two dots gives no path at all, so the caller has to
    // handle an empty optional.
    for (const char* refused : {"", ".", ".."}) EXPECT_FALSE(sharing::registrationDeletePath(refused)) << refused;
}

TEST(SharingRules, GridOfEightColumnsAndTheImageFit) {
    EXPECT_EQ(sharing::thumbnailFrame(0), (cg::Rect{7, 7, 120, 120}));
    // The step is 127: a 120 cell plus a gap of 7. Index 7 is the last column, at x = 896; index 8
    // starts the second row at y = 7 + 127 = 134.
    EXPECT_EQ(sharing::thumbnailFrame(7), (cg::Rect{7 + 127 * 7, 7, 120, 120}));
    EXPECT_EQ(sharing::thumbnailFrame(8), (cg::Rect{7, 134, 120, 120}));
    EXPECT_EQ(sharing::gridContentHeight(0), 0);
    // Nine cells need two rows: the second starts at 134, is 120 high and has a margin of 7 below,
    // 261 in all. An empty grid has no margins either.
    EXPECT_EQ(sharing::gridContentHeight(9), 134 + 120 + 7);
    // Wider than the area: full width, centred vertically; taller: full height, centred across.
    EXPECT_EQ(sharing::fitImage(200, 100, 1000, 700), (cg::Rect{0, 100, 1000, 500}));
    // The smaller scale wins: 700 / 200 = 3.5 against 1000 / 100 = 10. The width becomes 350, and
    // (1000 - 350) / 2 = 325 centres it.
    EXPECT_EQ(sharing::fitImage(100, 200, 1000, 700), (cg::Rect{325, 0, 350, 700}));
    // An image without a size has no ratio to scale by, so it gets the whole area.
    EXPECT_EQ(sharing::fitImage(0, 0, 1000, 700), (cg::Rect{0, 0, 1000, 700}));
}

TEST(SharingRules, PickerRangesNeverSelectARowOutside) {
    // Both ends belong to the range, and row 0 stands for the minimum, so value 2 is row 1.
    const PickerRange days{1, 90};
    EXPECT_EQ(days.rows(), 90);
    EXPECT_EQ(days.rowOf(2), 1);
    EXPECT_EQ(days.valueAt(days.rowOf(0)), 1);     // below the minimum
    EXPECT_EQ(days.valueAt(days.rowOf(500)), 90);  // above the maximum
    // Counting 1 to 0 inclusive would give no rows; the range keeps one row holding the minimum,
    // and every lookup lands on it.
    const PickerRange inverted{1, 0};
    EXPECT_EQ(inverted.rows(), 1);
    EXPECT_EQ(inverted.rowOf(3), 0);
    EXPECT_EQ(inverted.valueAt(5), 1);
}

struct LinkCase {
    const char* sent;
    const char* locale;
    bool nonJapan;
    const char* zone;
    const char* shown;
};

TEST(SharingRules, WebLinkTextsInTheDeviceZoneAndRegion) {
    constexpr const char* kDecember = "Tue, 15 Dec 2026 23:30:00 GMT";
    // Single-digit month, day, hour and minute: every field keeps its leading zero.
    constexpr const char* kMarch = "Wed, 04 Mar 2026 00:05:00 GMT";
    // The zone is passed as an argument, so TZ is not touched here. 23:30 GMT is 08:30 the next
    // day in Tokyo, but 18:30 the same day in New York, five hours behind in December.
    for (const LinkCase& c : {LinkCase{kDecember, "en_US", true, "Asia/Tokyo", "Dec 16, 2026 08:30"},
                              LinkCase{kDecember, "ja_JP", false, "Asia/Tokyo", "2026年12月16日 08時30分"},
                              LinkCase{kDecember, "en_US", true, "America/New_York", "Dec 15, 2026 18:30"},
                              LinkCase{kMarch, "ja_JP", false, "Asia/Tokyo", "2026年03月04日 09時05分"},
                              LinkCase{kMarch, "en_US", true, "Asia/Tokyo", "Mar 04, 2026 09:05"}}) {
        // The period counts days, so "2" must come out as 48 hours. The address is only a path,
        // which is put after the login server's address.
        const std::map<std::string, std::string> answer = {
            {"validDay", c.sent}, {"period", "2"}, {"downloadPassword", "pw12"}, {"downloadUrl", "/WEBLINK/k1"}};
        const auto texts = sharing::webLinkTexts(answer, "https://login.example:8443", c.zone, c.locale, c.nonJapan, {});
        EXPECT_EQ(texts.validDay, c.shown) << c.sent << " " << c.locale << " " << c.zone;
        EXPECT_EQ(texts.hours, 48);
        EXPECT_EQ(texts.downloadUrl, "https://login.example:8443/WEBLINK/k1");
        EXPECT_EQ(texts.content1, ns::format(ns::localizedString("custom_weblink_download_url_enabled_time"),
                                             texts.downloadUrl, 48L, texts.validDay));
        EXPECT_EQ(texts.content2, ns::format(ns::localizedString("custom_weblink_download_info_password"),
                                             std::string("pw12")));
        EXPECT_NE(texts.content.find("pw12"), std::string::npos);
        EXPECT_NE(texts.content.find(texts.downloadUrl), std::string::npos);
    }
}

TEST(SharingRules, WebLinkTextsWithMissingOrOddValues) {
    // A date that cannot be read is shown as it came, a missing period counts as 0 hours, and a
    // missing path leaves the server's address alone.
    const auto texts = sharing::webLinkTexts({{"validDay", "next week"}}, "http://h", "GMT", "en_US", true, {});
    EXPECT_EQ(texts.validDay, "next week");
    EXPECT_EQ(texts.hours, 0);
    EXPECT_EQ(texts.downloadUrl, "http://h");
    EXPECT_EQ(texts.downloadPassword, "");
    // The brand may put its own keys in place of the formats'.
    std::vector<std::string> asked;
    // The callback returns each key unchanged and only records it. The comparison below fixes the
    // order of the questions and that each key is asked for once, even with an empty answer.
    sharing::webLinkTexts({}, "", "GMT", "en_US", true, [&asked](const std::string& key) {
        asked.push_back(key);
        return key;
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"custom_download_url_password_enabled_time",
                                               "custom_weblink_download_url_enabled_time",
                                               "custom_weblink_download_info_password"}));
}

}  // namespace
