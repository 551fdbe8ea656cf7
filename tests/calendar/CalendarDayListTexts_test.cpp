// The month page's texts apart from its views: the titles and weekday images by region, the event
// row's time-and-place line in both argument orders, the owner line, the log row's lines and
// icons by kind, the day folders and the delete path of an event.
#include <gtest/gtest.h>

#include "Classes/calendar/CalendarDayListTexts.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Image.h"
#include "tests/calendar/CalendarTestSupport.h"

namespace {

namespace texts = CalendarDayListTexts;

using caltest::ScopedLanguage;

// Takes the start date and time first, then the end date and time. Each event gets the same place
// and title, so the expected strings below can all end in "Room 1". No owner and no key id is set
// here: the owner line and delete path tests set their own, and one of them relies on the key
// being absent.
std::shared_ptr<CalendarEventInfo> event(int sy, int sm, int sd, int bh, int bmin, int ey, int em, int ed, int eh,
                                         int emin, bool allDay = false) {
    auto e = std::make_shared<CalendarEventInfo>();
    e->setStartyear(sy);
    e->setStartmonth(sm);
    e->setStartday(sd);
    e->setBeginHour(bh);
    e->setBeginMin(bmin);
    e->setEndyear(ey);
    e->setEndmonth(em);
    e->setEndday(ed);
    e->setEndHour(eh);
    e->setEndMin(emin);
    e->setIsAllday(allDay);
    e->setPosition(std::string("Room 1"));
    e->setEventDetail(std::string("Review"));
    return e;
}

// Adds nothing of its own; the tests use the data layer and config_ that the base fixtures prepare
// before each test.
class CalendarDayListTextsTest : public caltest::CalendarScreenTest {};

TEST_F(CalendarDayListTextsTest, TitlesAndWeekdayImagesFollowTheRegion) {
    // The last argument is the region class, passed as a number here: 0 gives the Japanese forms
    // and 1 the English ones.
    EXPECT_EQ(texts::monthTitle(2024, 3, 0), "2024.3");
    EXPECT_EQ(texts::monthTitle(2024, 3, 1), "Mar. 2024");
    // May is already the whole word, so it takes no full stop, unlike "Mar.".
    EXPECT_EQ(texts::monthTitle(2024, 5, 1), "May 2024");
    EXPECT_EQ(texts::dateTitle(3, 5, 0), "3月5日");
    EXPECT_EQ(texts::dateTitle(3, 5, 1), "Mar. 5");
    // Columns count from Monday: 0 is Monday and 6 is Sunday. The Japanese image has the bare
    // name, the other regions add a suffix.
    EXPECT_EQ(texts::weekdayImageName(0, 0), "cal_mon");
    EXPECT_EQ(texts::weekdayImageName(6, 1), "cal_sun_en");
    {
        // ScopedLocale removes the setting when it ends, so this one is closed in its own block
        // before the US one opens.
        caltest::ScopedLocale japan("ja_JP");
        EXPECT_EQ(texts::regionClass(), 0);
    }
    caltest::ScopedLocale us("en_US");
    EXPECT_EQ(texts::regionClass(), 1);
    // The Chinese interface: Chinese titles and weekdays outside Japan's region.
    {
        // The US locale is still set here, so this shows that the interface language outranks a
        // region other than Japan, while the Japanese locale set next outranks the language.
        ScopedLanguage chinese("zh-Hans");
        EXPECT_EQ(texts::regionClass(), texts::kRegionChinese);
        // At the end of the block this removes the locale key altogether and does not bring en_US
        // back. The checks below therefore pass the region class themselves instead of asking
        // regionClass().
        caltest::ScopedLocale japan("ja_JP");
        EXPECT_EQ(texts::regionClass(), texts::kRegionJapan);
    }
    EXPECT_EQ(texts::monthTitle(2026, 12, texts::kRegionChinese), "2026年12月");
    EXPECT_EQ(texts::dateTitle(12, 18, texts::kRegionChinese), "12月18日");
    for (std::int64_t column = 0; column < 7; ++column) {
        const std::string name = texts::weekdayImageName(column, texts::kRegionChinese);
        // Needs a name of at least three characters; with a shorter one the start position wraps
        // round and substr throws.
        EXPECT_EQ(name.substr(name.size() - 3), "_zh");
        EXPECT_TRUE(ui::Image::named(name)) << name;
    }
}

TEST_F(CalendarDayListTextsTest, EventTopLineByDatesAndLanguage) {
    struct Case {
        std::shared_ptr<CalendarEventInfo> e;
        const char* english;
        const char* japanese;
    };
    // The cases widen the gap between start and end step by step. An end on the start day shows
    // only its time, an end on another day adds month and day, and an end in another year adds the
    // year too. Hours and minutes are padded to two digits, so 9:05 reads "09:05".
    const Case cases[] = {
        {event(2024, 3, 5, 0, 0, 2024, 3, 5, 23, 59, true), "All day  Room 1", "終日  Room 1"},
        {event(2024, 3, 5, 9, 5, 2024, 3, 5, 10, 30), "09:05 - 10:30  Room 1", "09:05 ～ 10:30  Room 1"},
        {event(2024, 3, 5, 10, 0, 2024, 3, 6, 12, 30), "10:00 - Mar 6 12:30  Room 1", "10:00 ～ 3月6日 12:30  Room 1"},
        {event(2024, 4, 30, 10, 0, 2024, 5, 2, 8, 0), "10:00 - May 2 08:00  Room 1", "10:00 ～ 5月2日 08:00  Room 1"},
        {event(2024, 12, 31, 10, 0, 2025, 1, 1, 12, 30), "10:00 - Jan 1, 2025 12:30  Room 1",
         "10:00 ～ 2025年1月1日 12:30  Room 1"},
        // The same day of another year is not the same day.
        {event(2024, 3, 5, 10, 0, 2025, 3, 5, 11, 0), "10:00 - Mar 5, 2025 11:00  Room 1",
         "10:00 ～ 2025年3月5日 11:00  Room 1"},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the English scope before the Japanese one opens, so the two
            // never overlap.
            ScopedLanguage english("en");
            EXPECT_EQ(texts::eventTopLine(*c.e), c.english);
        }
        ScopedLanguage japanese("ja");
        EXPECT_EQ(texts::eventTopLine(*c.e), c.japanese);
    }
    EXPECT_EQ(texts::shortMonthName(9), "Sep");
    EXPECT_EQ(texts::shortMonthName(5), "May");
    // A month outside the year gives an empty name instead of reading past the list.
    EXPECT_EQ(texts::shortMonthName(13), "");
}

TEST_F(CalendarDayListTextsTest, OwnerLineNamesTheShareRange) {
    auto e = event(2024, 3, 5, 9, 0, 2024, 3, 5, 10, 0);
    e->setOwnername(std::string("Ann"));
    // Ranges 0 and 1 have their own titles; 2 and the unlisted 7 both read as the company.
    for (std::int64_t range : {0, 1, 2, 7}) {
        e->setShareRange(range);
        const std::string title = range == 0   ? config_->shareRangePerson()
                                  : range == 1 ? config_->shareRangeDepartment()
                                               : config_->shareRangeCompany();
        EXPECT_EQ(texts::eventMiddleLine(*e), title + ": Ann") << range;
    }
}

TEST_F(CalendarDayListTextsTest, LogRowsByKind) {
    // Fixes the zone so the result doesn't depend on the machine. Tokyo is nine hours ahead of
    // GMT, so 01:02:03 GMT is still 5 March there.
    caltest::ScopedTimeZone zone("Asia/Tokyo");
    // Takes and returns the base type, which is why the fields of the derived rows are set through
    // a cast afterwards. Each cast must name the type the row was made with.
    auto withType = [](std::shared_ptr<CalendarLogInfo> row, std::int64_t type, std::int64_t act) {
        row->setLogType(type);
        row->setActType(act);
        row->setAccessTime(std::string("Tue, 05 Mar 2024 01:02:03 GMT"));
        return row;
    };
    auto file = withType(std::make_shared<CalendarLogInfo>(), 0, 2);
    file->setFileName(std::string("plan.pdf"));
    auto shortcut = withType(std::make_shared<CalendarLogInfo>(), 0, 2);
    // Both endings go: "plan.pdf.fvrt" is shown as "plan", while the plain file above keeps its
    // ".pdf".
    shortcut->setFileName(std::string("plan.pdf.fvrt"));
    auto ev = event(2024, 3, 5, 9, 0, 2024, 3, 5, 10, 0);
    withType(ev, 1, 4);
    auto folder = withType(std::make_shared<CalendarLogDirectoryInfo>(), 15, 4);
    std::static_pointer_cast<CalendarLogDirectoryInfo>(folder)->setDirName(std::string("Minutes"));
    auto card = withType(std::make_shared<PhoneBookItem>(), 17, 4);
    std::static_pointer_cast<PhoneBookItem>(card)->setName_sei(std::string("Sato"));
    std::static_pointer_cast<PhoneBookItem>(card)->setName_mei(std::string("Ken"));
    auto group = withType(std::make_shared<PhoneGroupItem>(), 18, 4);
    std::static_pointer_cast<PhoneGroupItem>(group)->setGroupName(std::string("Clients"));
    auto callIn = withType(std::make_shared<PhoneOutItem>(), 19, 0);
    std::static_pointer_cast<PhoneOutItem>(callIn)->setPhoneName(std::string("Kim"));
    std::static_pointer_cast<PhoneOutItem>(callIn)->setPhoneNumber(std::string("0123"));
    auto callOut = withType(std::make_shared<PhoneOutItem>(), 20, 0);
    std::static_pointer_cast<PhoneOutItem>(callOut)->setPhoneName(std::string("Lee"));
    std::static_pointer_cast<PhoneOutItem>(callOut)->setPhoneNumber(std::string("0456"));
    // A kind without a first line or icon of its own: the file name is set but not shown, yet the
    // second and third lines are still filled.
    auto memo = withType(std::make_shared<CalendarLogInfo>(), 5, 1);
    memo->setFileName(std::string("memo.txt"));
    struct Case {
        std::shared_ptr<CalendarLogInfo> row;
        const char* first;
        std::optional<std::string> icon;
    };
    const Case cases[] = {
        {file, "plan.pdf", "icon_log2_file"},
        {shortcut, "plan", "icon_log2_file"},
        {ev, "Event on 3/5 (Tue)", "icon_log2_event"},
        {folder, "Minutes", "icon_log2_folder"},
        {card, "Sato Ken", "icon_log2_phonebook"},
        {group, "Group: Clients", "icon_log2_phonebookgroup"},
        {callIn, "Kim 0123", "icon_log2_incoming"},
        {callOut, "Lee 0456", "icon_log2_outgoing"},
        {memo, "", std::nullopt},
    };
    const std::string time = CalendarDataManager::gmtToHHMMSS("Tue, 05 Mar 2024 01:02:03 GMT");
    // Guards the loop below: if the time came back unconverted, comparing the rows with it would
    // prove nothing.
    ASSERT_NE(time, "Tue, 05 Mar 2024 01:02:03 GMT");
    for (const Case& c : cases) {
        const auto row = texts::logRow(*c.row);
        EXPECT_EQ(row.first, c.first) << c.row->logType();
        EXPECT_EQ(row.icon, c.icon) << c.row->logType();
        EXPECT_EQ(row.second, time);
        EXPECT_EQ(row.third, CalendarLogInfo::getActionName(*c.row));
    }
}

TEST_F(CalendarDayListTextsTest, SharedFileUploadNamesFolderAndUploader) {
    // The user name that the row's author is compared with to choose between "by me" and the
    // author's display name.
    commonAppDelegate::configDefine()->setUserName(std::string("ann"));
    auto row = std::make_shared<CalendarLogInfo>();
    row->setLogType(0);
    row->setActType(1);
    row->setFileName(std::string("budget.xlsx"));
    // The resource's leading folder makes this a shared upload; the same row under /FILE/ at the
    // end of the test gets the ordinary action line.
    row->setResourcename(std::string("/SHAREFILE/0123456789abcdefghijklm"));
    // The folder named in the third line is the first part of this path, "Sales", not the inner
    // "2024".
    row->setFullpath(std::string("/Sales/2024/budget.xlsx"));
    row->setAccessTime(std::string("Tue, 05 Mar 2024 01:02:03 GMT"));
    row->setAuthorname(std::string("Ann Author"));
    const std::string time = CalendarDataManager::gmtToHHMMSS("Tue, 05 Mar 2024 01:02:03 GMT");

    row->setAuthor(std::string("ann"));
    auto mine = texts::logRow(*row);
    EXPECT_EQ(mine.second, time + " by me");
    EXPECT_EQ(mine.third, "Uploaded to the shared folder Sales");
    EXPECT_EQ(mine.first, "budget.xlsx");

    row->setAuthor(std::string("bob"));
    // Another user's upload shows the author's display name, not the "bob" id.
    EXPECT_EQ(texts::logRow(*row).second, time + " Ann Author");
    // An upload to one's own tree is an ordinary upload line.
    row->setResourcename(std::string("/FILE/0123456789abcdefghijklm"));
    EXPECT_EQ(texts::logRow(*row).third, CalendarLogInfo::getActionName(*row));
}

TEST_F(CalendarDayListTextsTest, FavouriteFolderNameOnlyWithShortcuts) {
    auto row = std::make_shared<CalendarLogDirectoryInfo>();
    row->setLogType(15);
    row->setDirName(std::string(".Favorite."));
    config_->setHasShortCut(true);
    EXPECT_EQ(texts::logRow(*row).first, ns::localizedString("folder_name_favoritefolder2"));
    // The same row is read again with only the setting changed, so the name is chosen at each call
    // and the row keeps its stored one.
    config_->setHasShortCut(false);
    EXPECT_EQ(texts::logRow(*row).first, ".Favorite.");
}

TEST_F(CalendarDayListTextsTest, WeekdayWordsOfDates) {
    EXPECT_EQ(texts::weekdayWord(2024, 3, 3), "Sun");
    EXPECT_EQ(texts::weekdayWord(2024, 3, 9), "Sat");
    EXPECT_EQ(texts::weekdayWord(2024, 2, 29), "Thu");
    // 2023 has no 29 February. The date is refused with an empty word, not rolled over to 1 March;
    // month 13 is treated the same way.
    EXPECT_EQ(texts::weekdayWord(2023, 2, 29), "");
    EXPECT_EQ(texts::weekdayWord(2024, 13, 1), "");
}

TEST_F(CalendarDayListTextsTest, DayFoldersAndDeletePaths) {
    EXPECT_EQ(texts::dayFolder(texts::kPhotos, 2024, 3, 5), "/Photos/2024/03/05/");
    EXPECT_EQ(texts::dayFolder(texts::kMemos, 2024, 11, 25), "/Memo/2024/11/25/");
    EXPECT_EQ(texts::dayFolder(texts::kRecordings, 2024, 3, 5), "/Recorder/2024/03/05/");
    // The log has no folder, so the answer is empty rather than a path.
    EXPECT_EQ(texts::dayFolder(texts::kLog, 2024, 3, 5), std::nullopt);

    struct Case {
        int hour;
        bool allDay;
        const char* half;
    };
    // Noon already counts as PM, and an all-day event goes under AM whatever its hour, as the 13
    // o'clock case shows. eventSeed in the test support files its records by the same rule.
    for (const Case& c : {Case{11, false, "AM"}, Case{12, false, "PM"}, Case{13, true, "AM"}, Case{0, false, "AM"}}) {
        auto e = event(2024, 3, 5, c.hour, 0, 2024, 3, 5, 23, 0, c.allDay);
        e->setKeyid(std::string("k1"));
        EXPECT_EQ(texts::eventDeletePath(*e), std::string("/SCHEDULE/2024/03/05/") + c.half + "/k1") << c.hour;
    }
    auto keyless = event(2024, 3, 5, 9, 0, 2024, 3, 5, 10, 0);
    EXPECT_EQ(texts::eventDeletePath(*keyless), std::nullopt);
    // As path segments these would mean the half-day folder itself or its parent rather than one
    // event, so no delete path is given.
    for (const char* key : {"", ".", ".."}) {
        keyless->setKeyid(std::string(key));
        EXPECT_EQ(texts::eventDeletePath(*keyless), std::nullopt) << key;
    }
    // A key cannot leave its segment.
    auto hostile = event(2024, 3, 5, 9, 0, 2024, 3, 5, 10, 0);
    hostile->setKeyid(std::string("../../FILE/x"));
    // Dots become %2E and slashes %2F while the letters stay, so the whole key remains one segment
    // below AM.
    EXPECT_EQ(texts::eventDeletePath(*hostile), "/SCHEDULE/2024/03/05/AM/%2E%2E%2F%2E%2E%2FFILE%2Fx");
}

}  // namespace
