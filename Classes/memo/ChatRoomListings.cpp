// The listings of the chat screens.
#include "Classes/memo/ChatRoomListings.h"

#include <algorithm>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ChatLogRow.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/memo/ChatMessageFile.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Localization.h"

namespace {

namespace K = CommandOptionKey;
using OptionDictionary = StorageServiceLogic::OptionDictionary;

constexpr const char* kChatApiVersion = "2.1";

// Callers pass clear text paths, and the facade gets the URL form. A path that cannot be converted
// is sent as it is.
std::string escaped(const std::string& path) {
    return Path::urlPathFromPath(path).value_or(path);
}

// Rows of the listed records, newest first (rows of equal times keep listing order).
ChatLogRows chatRows(const StorageServiceLogic::FileInfoList& records, bool keepDeleted) {
    ChatLogRows rows;
    for (const auto& record : records) {
        // The test uses the record's listed name, before a row is built. A record without a name
        // counts as not deleted.
        if (!keepDeleted && isDeletedChatMessageName(record->displayName().value_or(""))) continue;
        rows.push_back(chatLogRow(record));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return chatLogDisplayTimeCompare(a, b) < 0; });
    return rows;
}

}  // namespace

ChatRoomRows listBinderLogDirectories(const std::string& path, bool withActivity) {
    const OptionDictionary option{{K::kApiVersion, kChatApiVersion}};
    StorageServiceLogic::FileInfoList records;
    if (withActivity) commonAppDelegate::showActivitor();
    const std::int64_t result = StorageServiceLogic::getBinderFolderInfo(escaped(path), records, true, &option);
    // Hidden before the result is looked at, so a failed listing takes the overlay down too.
    if (withActivity) commonAppDelegate::hideActivitor();
    // Records that arrived before a failure are dropped here, unlike in the message listings,
    // which build rows from whatever came back.
    if (result != CloudServiceResult::kSuccess) return {};
    ChatRoomRows rows;
    for (const auto& record : records) {
        auto row = std::make_shared<BinderLogDirectoryInfo>();
        row->setBinderName(record->displayName());
        row->setCreateTime(binderCreateDayText(record->creationdate()));
        row->setUpdateTime(binderCreateDayText(record->lastModifiedTime()));
        row->setIsSelected(false);
        // The row keeps its record because the room screen reads the room's full path from it, for
        // the trash filter, the current room and the copied path.
        row->setFileInfo(record);
        rows.push_back(std::move(row));
    }
    return rows;
}

ChatRoomRows listBinderLogDirectoriesWithActivity(const std::string& path) {
    return listBinderLogDirectories(path, true);
}

std::optional<std::string> binderCreateDayText(const std::optional<std::string>& rfc1123) {
    if (!rfc1123) return std::nullopt;
    const auto date = dateFromRFC1123(rfc1123);
    if (!date) return std::nullopt;
    using Unit = ns::CalendarUnit;
    // Splits the instant into fields of the device's current calendar, so the text shows local
    // time and not the GMT of the header date. A field the calendar leaves out is shown as 0.
    const ns::DateComponents c = ns::Calendar::currentCalendar().components(
        Unit::Year | Unit::Month | Unit::Day | Unit::Hour | Unit::Minute | Unit::Second, *date);
    return ns::localizedFormat("custom_binder_create_day", c.year.value_or(0), c.month.value_or(0),
                               c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
}

ChatLogRows listChatRoomLogs(const std::string& path, bool withActivity) {
    // The chat list flag goes with this full listing only; the refresh sends an access time
    // instead.
    const OptionDictionary option{{K::kApiVersion, kChatApiVersion}, {K::kIsGetChatList, K::kFlagOn}};
    StorageServiceLogic::FileInfoList records;
    if (withActivity) commonAppDelegate::showActivitor();
    StorageServiceLogic::getFolderInfo(escaped(path), records, false, &option);
    if (withActivity) commonAppDelegate::hideActivitor();
    return chatRows(records, false);
}

ChatLogRows listChatRoomLogsWithActivity(const std::string& path) {
    return listChatRoomLogs(path, true);
}

// Display times are compared as text. The operands are swapped to put the larger first: with
// "10:05" in a and "10:04" in b, right.compare(left) is negative and the answer is -1. A missing
// row or time counts as empty text and sorts last.
int chatLogDisplayTimeCompare(const std::shared_ptr<CalendarLogMemoInfo>& a,
                              const std::shared_ptr<CalendarLogMemoInfo>& b) {
    const std::string left = a ? a->displayTime().value_or("") : "";
    const std::string right = b ? b->displayTime().value_or("") : "";
    const int order = right.compare(left);
    // std::string::compare promises only a sign, so its result is reduced to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<ChatLogRows> refreshChatRoomLogs(const std::string& path) {
    auto manager = commonAppDelegate::calDataManger();
    const auto lastTime = manager ? manager->chatContentLastRequestTime() : std::nullopt;
    // Without a last access time there is nothing to measure changes from. Callers can tell this
    // case from an empty list, which means that a request was made and brought no rows.
    if (!lastTime) return std::nullopt;
    const OptionDictionary option{
        {K::kHeaderAccessTime, *lastTime}, {K::kApiVersion, kChatApiVersion}, {"stopShowDialog", K::kFlagOn}};
    StorageServiceLogic::FileInfoList records;
    StorageServiceLogic::getFolderInfo(escaped(path), records, false, &option);
    // Deleted messages stay in, so the caller can recognise them by their record's name. Dropping
    // them here would make a deletion look like no change.
    return chatRows(records, true);
}

std::vector<std::shared_ptr<fileInformation>> listChatFolderWithActivity(const std::string& path) {
    const OptionDictionary option{{K::kApiVersion, kChatApiVersion}};
    // The result code is not passed on: after a failure or a cancel the caller gets whatever
    // records had arrived, possibly none.
    commonAppDelegate::showActivitorWithCancelButton();
    StorageServiceLogic::FileInfoList records;
    StorageServiceLogic::getFolderInfo(escaped(path), records, false, &option);
    commonAppDelegate::hideActivitor();
    return records;
}
