// The facade's operation log: one day of the server's log as rows of the class each entry's kind
// names.
#include <memory>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordListRead.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/foundation/StringFormat.h"

namespace {

// The row of an entry's "Type"; null for a kind the log list does not show.
std::shared_ptr<CalendarLogInfo> rowOfType(const std::string& type) {
    std::shared_ptr<CalendarLogInfo> row;
    std::int64_t logType = 0;
    if (type == "file") {
        row = std::make_shared<CalendarLogInfo>();
        logType = CalendarLogInfo::kLogTypeFile;
    } else if (type == "schedule") {
        row = std::make_shared<CalendarEventInfo>();
        logType = CalendarLogInfo::kLogTypeEvent;
    } else if (type == "phonebook") {
        row = std::make_shared<PhoneBookItem>();
        logType = CalendarLogInfo::kLogTypeCard;
    } else if (type == "phonebookgroup") {
        row = std::make_shared<PhoneGroupItem>();
        logType = CalendarLogInfo::kLogTypeGroup;
    } else if (type == "folder") {
        row = std::make_shared<CalendarLogDirectoryInfo>();
        logType = CalendarLogInfo::kLogTypeFolder;
    } else if (type == "callout") {
        row = std::make_shared<PhoneOutItem>();
        logType = CalendarLogInfo::kLogTypeCallOut;
    } else if (type == "callin") {
        row = std::make_shared<PhoneOutItem>();
        logType = CalendarLogInfo::kLogTypeCallIn;
    }
    // The number is set in one place after the branches, since "callout" and "callin" share
    // PhoneOutItem and can be told apart only by it. An unmatched type leaves row null, and
    // nothing is set.
    if (row) row->setLogType(logType);
    return row;
}

}  // namespace

// The day goes in right behind "/LOG" as it stands, so it must bring its own leading slash.
std::string StorageServiceLogic::logInfoPath(const std::string& day) {
    auto record = commonAppDelegate::configDefine();
    // Without a configuration record the request falls back to 50 entries and leaves downloads
    // out.
    const std::int64_t maxCount = record ? record->maxLogCount() : 50;
    const bool withDownloads = record && record->showDownloadLogOn() != 0;
    // The formats differ only in "get", which is excluded unless the setting is nonzero. "%%"
    // prints one percent sign, so "%%7C" goes out as "%7C", an encoded vertical bar between the
    // kinds. With no record the query is "?except=get%7Clocal%7Cbinder%7Cchat&max=50".
    const char* format = withDownloads ? "/LOG%@?except=local%%7Cbinder%%7Cchat&max=%ld"
                                       : "/LOG%@?except=get%%7Clocal%%7Cbinder%%7Cchat&max=%ld";
    return ns::format(format, day, static_cast<long>(maxCount));
}

std::int64_t StorageServiceLogic::getLogInfo(const std::string& day,
                                             std::vector<std::shared_ptr<CalendarLogInfo>>& logList) {
    // An empty day is answered with 2 before any request, and logList stays as it was.
    if (day.empty()) return 2;
    std::vector<std::shared_ptr<CalendarLogInfo>> rows;
    const std::int64_t result =
        recordlist::read(logInfoPath(day), "log", "Log", false, {3, 4, 9, 16}, [&rows](ns::XmlNode element) {
            // Entries of an unlisted kind yield null and are dropped here, so fewer rows than the
            // requested maximum may arrive.
            if (auto row = storageanswers::logRowOfElement(element)) rows.push_back(std::move(row));
        });
    // Rows are gathered aside and added only on 1, so a failed read leaves logList untouched. They
    // are appended, so reading the same day twice into one list doubles its rows.
    if (result == 1) logList.insert(logList.end(), rows.begin(), rows.end());
    return result;
}

std::shared_ptr<CalendarLogInfo> storageanswers::logRowOfElement(ns::XmlNode element) {
    ns::XmlNode type = element.firstChildElement("Type");
    // A missing "Type" becomes an empty string, which matches no kind and so gives null.
    auto row = rowOfType(type ? type.text() : std::string());
    if (!row) return nullptr;
    row->xmlElement2Entity(element);
    // This has to follow xmlElement2Entity, so that a timestamp taken from the element does not
    // survive in the row.
    row->setTimestamp(std::nullopt);
    return row;
}
