#include "Classes/offline/OffLineLog.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/Value.h"

namespace {

constexpr const char* kLogFolderName = "OffLineLogData";
constexpr const char* kLogFileName = "OffLineLog.data";
constexpr const char* kRecordType = "localfile";
constexpr const char* kRecordAction = "read";
// Result codes of one record's upload that take it off the queue: stored, and refused by the
// server as not acceptable (sending it again would not change that).
constexpr std::int64_t kUploadStored = 1;
constexpr std::int64_t kUploadNotAcceptable = 25;
constexpr double kPauseAfterRecord = 1.0;
// The queue holds company and user ids and the paths of opened files: the user's alone (its
// folder is made 0700 by the write).
constexpr mode_t kFileMode = 0600;

// A JSON string: the text in double quotes, with the quote, the backslash and the control
// characters escaped; every other byte (UTF-8 included) as it is.
void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// The company id of the record: kigyoID, or else the third of the four ":"-separated fields of
// the authorization value. The authorization is a credential: it is only split here, never kept
// or written anywhere.
std::optional<std::string> companyId(const ConfigInfo& record) {
    auto kigyoID = record.kigyoID();
    if (hasText(kigyoID)) return kigyoID;
    const auto authorization = record.authorization();
    if (!authorization) return std::nullopt;
    std::size_t fields = 1;
    std::size_t thirdBegin = std::string::npos;
    std::size_t thirdEnd = std::string::npos;
    for (std::size_t i = 0; i < authorization->size(); ++i) {
        if ((*authorization)[i] != ':') continue;
        ++fields;
        if (fields == 3) thirdBegin = i + 1;
        if (fields == 4) thirdEnd = i;
    }
    if (fields < 4) return std::nullopt;
    return authorization->substr(thirdBegin, thirdEnd - thirdBegin);
}

std::vector<std::string> loadQueue(const std::string& path) {
    std::vector<std::string> records;
    const auto value = ns::PropertyList::readFile(path);
    if (!value) return records;
    const auto* array = value->asArray();
    if (!array) return records;
    for (const auto& item : *array) {
        if (const auto* text = item.asString()) records.push_back(*text);
    }
    return records;
}

}  // namespace

OffLineLog::OffLineLog() : logNeedUploadArray_(loadQueue(queueFilePath())) {}

std::string OffLineLog::queueFilePath() {
    return ns::FileManager::documentsDirectory() + "/" + kLogFolderName + "/" + kLogFileName;
}

std::string OffLineLog::createJsonOfflineLogKK(const std::string& kk, const std::string& uk, const std::string& type,
                                               const std::string& act, const std::string& fp,
                                               const std::string& lat) {
    const std::pair<const char*, const std::string*> members[] = {
        {"KK", &kk}, {"UK", &uk}, {"Type", &type}, {"Act", &act}, {"FP", &fp}, {"LAT", &lat},
    };
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : members) {
        if (!first) out += ", ";
        first = false;
        appendJsonString(out, key);
        out += ": ";
        appendJsonString(out, *value);
    }
    out += "}";
    return out;
}

void OffLineLog::createJsonAndSaveOfflineLogFP(const std::string& path) {
    if (path.empty()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (logNeedUploadArray_.size() >= kMaxRecords) return;
    }
    if (StorageServiceLogic::getFreeDiskspace() < kMinFreeFraction) return;
    const auto record = commonAppDelegate::configDefine();
    if (!record) return;
    const auto kk = companyId(*record);
    const auto uk = record->userKey();
    if (!hasText(kk) || !hasText(uk)) return;
    std::string text = createJsonOfflineLogKK(*kk, *uk, kRecordType, kRecordAction, path,
                                              rfc1123StringJST(ns::Date::now()));
    // A record the queue file cannot carry (text that is not UTF-8) would make every later write
    // of the queue fail; it is dropped like an access on a full device.
    if (!ns::PropertyList::isXmlSafeText(text)) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (logNeedUploadArray_.size() >= kMaxRecords) return;
    logNeedUploadArray_.push_back(std::move(text));
    saveLocked();
}

void OffLineLog::saveLogToLocalFile() {
    std::lock_guard<std::mutex> guard(lock_);
    saveLocked();
}

void OffLineLog::saveLocked() {
    const std::string path = queueFilePath();
    ns::Value::Array array;
    array.reserve(logNeedUploadArray_.size());
    for (const auto& text : logNeedUploadArray_) array.emplace_back(text);
    // In its folder opened inside the home (made when missing; set aside and made anew when it has
    // become a file or a link). A failed write leaves the queue in memory as it is; the next
    // change writes it again.
    const auto xml = ns::PropertyList::xmlFromValue(ns::Value(std::move(array)));
    ns::Error error;
    if (!xml || !ns::writeRecord(path, *xml, kFileMode, &error))
        std::fprintf(stderr, "cloud-client: the offline log was not saved: %s\n", error.localizedDescription().c_str());
}

void OffLineLog::uploadLogic() {
    std::size_t failures = 0;
    for (;;) {
        std::string record;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (logNeedUploadArray_.empty()) return;
            record = logNeedUploadArray_.front();
        }
        if (!CurrentNetworkStatus::reachable() || !commonAppDelegate::canUploadOfflineLog()) return;
        // The request is made without the lock, so that a file opened meanwhile is logged at once.
        const std::int64_t result = StorageServiceLogic::uploadOffLineLog(record);
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto before = logNeedUploadArray_.size();
            std::erase(logNeedUploadArray_, record);
            const std::size_t removed = before - logNeedUploadArray_.size();
            if (result != kUploadStored && result != kUploadNotAcceptable) {
                // Every access the record stood for goes back, at the end of the queue.
                logNeedUploadArray_.insert(logNeedUploadArray_.end(), removed, record);
                failures += removed;
            }
            saveLocked();
        }
        ns::sleepFor(kPauseAfterRecord);
        std::lock_guard<std::mutex> guard(lock_);
        if (logNeedUploadArray_.size() <= failures) return;
    }
}

void OffLineLog::deleteOfflineLogFile() {
    std::lock_guard<std::mutex> guard(lock_);
    logNeedUploadArray_.clear();
    saveLocked();
}

std::vector<std::string> OffLineLog::logNeedUploadArray() const {
    std::lock_guard<std::mutex> guard(lock_);
    return logNeedUploadArray_;
}
