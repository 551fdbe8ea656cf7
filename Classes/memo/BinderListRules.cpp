/*
 * Builds sort keys from listed records and orders, filters and formats them without touching a
 * screen. Binders and memos share one date comparison, newestFirst, over times parsed by
 * modifiedOf. Binder sorting can switch to names by context and sort type, while the text helpers
 * prepare titles and times for searching and display.
 */
#include "Classes/memo/BinderListRules.h"

#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/KeyedSort.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"

namespace memo {

namespace {

// The later date first; undated after dated; two undated equal.
int newestFirst(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b) {
    // Only one side dated: that side goes first, so a dated `a` against an undated `b` gives -1
    // and the reverse gives 1. Two undated give 0, which leaves their order to the stable sort.
    if (!a || !b) return a ? -1 : b ? 1 : 0;
    return *a > *b ? -1 : *a < *b ? 1 : 0;
}

std::optional<ns::Date> modifiedOf(const fileInformation& record) { return dateFromRFC1123(record.lastModifiedTime()); }

}  // namespace

// Without a configuration the map is empty and the name falls back to what the record itself
// offers; a record with no name sorts as "".
BinderSortKey binderSortKey(const fileInformation& binder) {
    auto config = commonAppDelegate::config();
    const auto map = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    return {binder.displayNameShow(&map).value_or(""), modifiedOf(binder)};
}

int binderSortCompare(const BinderSortKey& a, const BinderSortKey& b, int context, std::int64_t sortType) {
    if (context == kBinderSortContextUser && sortType == kBinderSortNameUp)
        return ns::localizedCompare(a.shownName, b.shownName);
    // Descending swaps the arguments instead of reversing a sorted list, so equal names still
    // compare as 0 and keep their listing order.
    if (context == kBinderSortContextUser && sortType == kBinderSortNameDown)
        return ns::localizedCompare(b.shownName, a.shownName);
    return newestFirst(a.lastModified, b.lastModified);
}

// A null entry gets an empty key, so it needs no check in the comparison and goes after the dated
// binders in date order.
void sortBinders(Records& binders, int context, std::int64_t sortType) {
    stableSortByKey(
        binders, [](const auto& binder) { return binder ? binderSortKey(*binder) : BinderSortKey{}; },
        [context, sortType](const BinderSortKey& a, const BinderSortKey& b) {
            return binderSortCompare(a, b, context, sortType);
        });
}

int memoLastModifiedCompare(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b) {
    return newestFirst(a, b);
}

void sortMemos(Records& memos) {
    stableSortByKey(
        memos, [](const auto& memo) { return memo ? modifiedOf(*memo) : std::optional<ns::Date>{}; },
        [](const auto& a, const auto& b) { return memoLastModifiedCompare(a, b); });
}

Records filterBindersByName(const Records& binders, const std::string& text) {
    Records matches;
    for (const auto& binder : binders)
        if (binder && ns::containsString(binder->displayNameShow().value_or(""), text)) matches.push_back(binder);
    return matches;
}

// The length is counted in UTF-16 units but substr needs a byte offset, hence the conversion.
// "mem" plus 32 more characters plus "Plan%20A" gives "Plan A"; text that cannot be decoded is
// kept as it is.
std::string memoSearchTitle(const std::string& displayName) {
    std::string title = displayName;
    if (ns::hasPrefix(displayName, "mem") && ns::utf16Length(displayName) >= kMemoIdLength)
        title = displayName.substr(ns::utf8OffsetOfIndex(displayName, kMemoIdLength));
    return urlDecoded(title).value_or(title);
}

bool memoTitleMatchesKey(const std::string& title, const std::string& key) {
    return ns::containsString(ns::lowercase(title), ns::lowercase(key));
}

void markAsBinderMemo(fileInformation& memo) {
    memo.setIsBinder(true);
    memo.setCanEdit(1);
    memo.setFileExt(5);
}

// With `gregorian` false the year follows the user's calendar, so a Buddhist calendar gives 2567
// for 2024.
std::optional<RowTime> rowTimeOf(const std::optional<std::string>& rfc1123, bool gregorian) {
    const auto date = dateFromRFC1123(rfc1123);
    if (!date) return std::nullopt;
    using Unit = ns::CalendarUnit;
    const ns::Calendar calendar = gregorian ? ns::Calendar::gregorian() : ns::Calendar::currentCalendar();
    const ns::DateComponents c =
        calendar.components(Unit::Year | Unit::Month | Unit::Day | Unit::Hour | Unit::Minute, *date);
    return RowTime{c.year.value_or(0), c.month.value_or(0), c.day.value_or(0), c.hour.value_or(0),
                   c.minute.value_or(0)};
}

// The numbers go in as year, month, day, hour, minute, an order that the localized text for `key`
// has to match.
std::string rowTimeText(const char* key, const std::optional<std::string>& rfc1123, bool gregorian) {
    const auto time = rowTimeOf(rfc1123, gregorian);
    if (!time) return {};
    return ns::localizedFormat(key, time->year, time->month, time->day, time->hour, time->minute);
}

}  // namespace memo
