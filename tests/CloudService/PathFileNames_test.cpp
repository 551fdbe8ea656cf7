#include "CloudServiceSDK/CloudService/PathFileNames.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "tests/support/TempDir.h"

namespace {

using std::nullopt;
using std::optional;
using std::string;
using Options = PathFileNames::Options;

// Alerts are recorded by the neighbour-services default; texts come from an empty resources
// folder, so every string-table key reads back as itself.
class FileNameCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::setResourcesDirectory(noTables_.str());
        NeighbourServices::reset();
    }
    void TearDown() override {
        NeighbourServices::reset();
        ns::setResourcesDirectory("");
    }
    testsupport::TempDir noTables_;
};

TEST_F(FileNameCheckTest, NamesAndTheirMessages) {
    struct Case {
        optional<string> name;
        bool isFile;
        optional<Options> options;
        const char* message;  // nullptr: the name is accepted
    };
    const string longName(2000, 'a');
    string longEmoji;
    for (int k = 0; k < 300; ++k) longEmoji += "😀";
    const Case cases[] = {
        // accepted
        {"report.pdf", true, nullopt, nullptr},
        {"console.txt", true, nullopt, nullptr},
        {"com11", true, nullopt, nullptr},
        {"com0", true, nullopt, nullptr},
        {"lpt11.doc", true, nullopt, nullptr},
        {"auxiliary.txt", true, nullopt, nullptr},
        {"CONx.txt", true, nullopt, nullptr},
        {"nul1", true, nullopt, nullptr},
        {".hidden", true, nullopt, nullptr},
        {"日本語の名前", false, nullopt, nullptr},
        {longName, true, nullopt, nullptr},
        {longEmoji, true, nullopt, nullptr},
        // empty
        {"", true, nullopt, "message_please_input_file_name"},
        {nullopt, true, nullopt, "message_please_input_file_name"},
        {"", false, nullopt, "message_please_input_folder_name"},
        {"", false, Options{{"isBinderNew", "1"}}, "binder_new_binder_enter_name"},
        {"", true, Options{{"isBinderRename", "1"}, {"isBinderNew", "1"}},
         "binder_rename_binder_enter_new_name"},
        {"", true, Options{{"isBinderRename", "0"}, {"isBinderNew", "1"}}, "binder_new_binder_enter_name"},
        {"", false, Options{{"isBinderRename", "YES"}}, "message_please_input_folder_name"},
        // illegal characters, the first rule wins over the suffix rule
        {"a\\b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a/b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a:b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a|b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a*b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a?b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a<b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a>b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a\"b", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {string("a\0b", 3), true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        {"a*b.", true, nullopt, "message_word_can_not_use_for_file_folder_name"},
        // suffix
        {"name.", true, nullopt, "message_point_space_can_not_use_for_name_end"},
        {"name ", false, nullopt, "message_point_space_can_not_use_for_name_end"},
        {"..", true, nullopt, "message_point_space_can_not_use_for_name_end"},
        {"con.", true, nullopt, "message_point_space_can_not_use_for_name_end"},
        // reserved device names, alone or before a full stop, any case
        {"con", true, nullopt, "message_can_not_use_for_plan_name"},
        {"con.txt", true, nullopt, "message_can_not_use_for_plan_name"},
        {"CON.TXT", true, nullopt, "message_can_not_use_for_plan_name"},
        {"Clock$", false, nullopt, "message_can_not_use_for_plan_name"},
        {"config$.ini", true, nullopt, "message_can_not_use_for_plan_name"},
        {"aux", true, nullopt, "message_can_not_use_for_plan_name"},
        {"Nul.tar.gz", true, nullopt, "message_can_not_use_for_plan_name"},
        {"prn", true, nullopt, "message_can_not_use_for_plan_name"},
        {"com1", true, nullopt, "message_can_not_use_for_plan_name"},
        {"com10", true, nullopt, "message_can_not_use_for_plan_name"},
        {"LPT10.x", true, nullopt, "message_can_not_use_for_plan_name"},
        {"lpt1.doc", true, nullopt, "message_can_not_use_for_plan_name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? string(c.name->substr(0, 40)) : string("(null)"));
        NeighbourServices::clearRecordedAlerts();
        const bool accepted = PathFileNames::checkFileName(c.name, c.isFile, c.options);
        const auto alerts = NeighbourServices::recordedAlerts();
        if (c.message == nullptr) {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(alerts.empty());
        } else {
            EXPECT_FALSE(accepted);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].title, optional<string>("alert"));
            EXPECT_EQ(alerts[0].message, optional<string>(c.message));
        }
    }
}

TEST_F(FileNameCheckTest, ShortFormChecksAsAFile) {
    EXPECT_FALSE(PathFileNames::checkFileName(string("")));
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    EXPECT_EQ(NeighbourServices::recordedAlerts()[0].message,
              optional<string>("message_please_input_file_name"));
    EXPECT_TRUE(PathFileNames::checkFileName(string("ok.txt")));
}

TEST_F(FileNameCheckTest, AlertTextsComeFromTheStringTables) {
    ns::setResourcesDirectory("");  // the shipped tables
    ns::setPreferredLanguage("en");
    EXPECT_FALSE(PathFileNames::checkFileName(string("a:b")));
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    EXPECT_EQ(NeighbourServices::recordedAlerts()[0].title, ns::localizedString("alert"));
    EXPECT_NE(NeighbourServices::recordedAlerts()[0].title, optional<string>("alert"));
}

TEST(FileNamePredicates, PrefixTestIsAnchoredAndIgnoresCase) {
    EXPECT_TRUE(PathFileNames::stringHasPrefix("CONFIG$.ini", "config$."));
    EXPECT_TRUE(PathFileNames::stringHasPrefix("Straße", "STRASSE"));
    EXPECT_FALSE(PathFileNames::stringHasPrefix("my.con.txt", "con."));
    EXPECT_FALSE(PathFileNames::stringHasPrefix("co", "con."));
    EXPECT_FALSE(PathFileNames::stringHasPrefix("anything", ""));
    EXPECT_TRUE(PathFileNames::hasSpecialPrefix("com7.x"));
    EXPECT_FALSE(PathFileNames::hasSpecialPrefix("com7"));
    EXPECT_TRUE(PathFileNames::isSpecialFileName("com7"));
    EXPECT_FALSE(PathFileNames::isSpecialFileName("com7.x"));
}

TEST(FileNameExtensions, SameTypeFileName) {
    struct Case {
        optional<string> name, other, expected;
    };
    const Case cases[] = {
        {"notes", "a.pdf", "notes.pdf"},
        {"notes.txt", "a.pdf", "notes.txt.pdf"},
        {"notes.PDF", "a.pdf", "notes.PDF"},
        {"notes.pdf", "a", "notes.pdf"},
        {"notes", "", "notes"},
        {"notes", nullopt, "notes"},
        {"", "a.pdf", ""},
        {nullopt, "a.pdf", nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(null)") + " / " + c.other.value_or("(null)"));
        EXPECT_EQ(PathFileNames::sameTypeFileName(c.name, c.other), c.expected);
    }
}

TEST(FileNameExtensions, MakeSureFileNameDisplayName) {
    struct Case {
        optional<string> name, extension, expected;
    };
    const Case cases[] = {
        {"photo", "jpg", "photo.jpg"},         {"photo.JPG", "jpg", "photo.JPG"},
        {"photo.png", "jpg", "photo.png.jpg"}, {"photo", "", "photo"},
        {"photo", nullopt, "photo"},           {nullopt, "jpg", nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(null)") + " / " + c.extension.value_or("(null)"));
        EXPECT_EQ(PathFileNames::makeSureFileNameDisplayName(c.name, c.extension), c.expected);
    }
}

TEST(FileNameExtensions, MakeSureFileNameInfoForShortcutsAndFiles) {
    auto record = [](std::int64_t kind, optional<string> displayName) {
        auto info = std::make_shared<fileInformation>();
        info->setFileExt(kind);
        info->setDisplayName(std::move(displayName));
        return std::shared_ptr<const fileInformation>(info);
    };
    struct Case {
        std::int64_t kind;
        optional<string> displayName;
        optional<string> name;
        optional<string> expected;
    };
    const Case cases[] = {
        {21, "report.pdf.fvrt", "summary", "summary.pdf.fvrt"},
        {21, "Report.XLSX.fvrt", "q1.xlsx", "q1.xlsx.XLSX.fvrt"},
        {21, "folder.fvrt", "renamed", "renamed.fvrt"},
        {8, "report.pdf", "summary", "summary.pdf"},
        {8, "report.pdf", "summary.PDF", "summary.PDF"},
        {8, "report.pdf", "summary.doc", "summary.doc.pdf"},
        {0, "README", "notes", "notes"},
        {8, nullopt, "notes", "notes"},
        {8, "report.pdf", "", ""},
        {8, "report.pdf", nullopt, nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName.value_or("(null)") + " <- " + c.name.value_or("(null)"));
        EXPECT_EQ(PathFileNames::makeSureFileNameInfo(record(c.kind, c.displayName), c.name), c.expected);
    }
    EXPECT_EQ(PathFileNames::makeSureFileNameInfo(nullptr, string("x")), optional<string>("x"));
}

// A fixed instant and time zone for the dated paths.
class DatedPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz != nullptr) savedTz_ = tz;
        setZone("Asia/Tokyo");
    }
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void setZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // 2023-11-14 22:13:20.125 UTC, that is 2023-11-15 07:13:20.125 in Tokyo (a fraction a double
    // holds exactly).
    static constexpr double kInstant = 1'700'000'000.125;
    optional<string> savedTz_;
};

TEST_F(DatedPathTest, PathsAndNamesOfNow) {
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(kInstant, false));
    EXPECT_EQ(PathFileNames::partialCurrentMouthPathFromDate(), "2023/11");
    EXPECT_EQ(PathFileNames::partialTodayPathFromDate(), "2023/11/15");
    EXPECT_EQ(PathFileNames::partialPathFromDate(), "2023/11/15/20231115071320");
    EXPECT_EQ(PathFileNames::currentMillisecond(), 125);
    EXPECT_EQ(PathFileNames::fileNameFromTime(), "20231115071320_125");
    EXPECT_EQ(PathFileNames::dateStringWithFormat("HH:mm:ss"), "07:13:20");
    EXPECT_EQ(PathFileNames::partialDateStringPathFromDate(ns::Date(kInstant)), "2023年11月15日");
    EXPECT_EQ(PathFileNames::dateStringWithFormat("yyyy-MM-dd HH-mm-ss", ns::Date(0)), "1970-01-01 09-00-00");
}

TEST_F(DatedPathTest, TheDeviceTimeZoneDecidesTheDay) {
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(kInstant, false));
    setZone("America/New_York");
    EXPECT_EQ(PathFileNames::partialTodayPathFromDate(), "2023/11/14");
    EXPECT_EQ(PathFileNames::fileNameFromTime(), "20231114171320_125");
    setZone("UTC");
    EXPECT_EQ(PathFileNames::partialPathFromDate(), "2023/11/14/20231114221320");
}

TEST_F(DatedPathTest, MillisecondsStayBelowOneThousandAndKeepThreeDigits) {
    auto manual = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
    ns::ScopedClock clock(manual);
    struct Case {
        double now;
        std::int64_t millisecond;
        const char* suffix;
    };
    const double second = 1'700'000'000.0;
    const Case cases[] = {
        {second, 0, "_000"},
        {second + 1.0 / 128, 7, "_007"},  // 7.8125 ms, truncated
        {second + 0.0625, 62, "_062"},
        {second + 1023.0 / 1024, 999, "_999"},
        {std::nextafter(second + 1, 0.0), 999, "_999"},  // the last instant before the next second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        manual->setNow(c.now);
        EXPECT_EQ(PathFileNames::currentMillisecond(), c.millisecond);
        const string name = PathFileNames::fileNameFromTime();
        EXPECT_EQ(ns::utf16Length(name), 18u);
        EXPECT_EQ(name, string("20231115071320") + c.suffix);
    }
}

TEST_F(DatedPathTest, DigitsAndYearsIgnoreTheUsersLanguageAndCalendar) {
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(kInstant, false));
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    for (const char* locale :
         {"th_TH@calendar=buddhist;numbers=thai", "ar_EG", "ja_JP@calendar=japanese", "fa_IR"}) {
        SCOPED_TRACE(locale);
        icu::Locale::setDefault(icu::Locale(locale), status);
        ns::setPreferredLanguage("ja");
        EXPECT_EQ(PathFileNames::partialTodayPathFromDate(), "2023/11/15");
        EXPECT_EQ(PathFileNames::partialDateStringPathFromDate(ns::Date(kInstant)), "2023年11月15日");
    }
    icu::Locale::setDefault(previous, status);
    ns::setPreferredLanguage("en");
    EXPECT_EQ(PathFileNames::CalendarIdentifierGregorianNSGC(), optional<string>("gregorian"));
}

}  // namespace
