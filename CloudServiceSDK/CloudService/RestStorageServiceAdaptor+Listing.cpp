// Folder listings, access-control listings, chat-room lists and searches of the REST adaptor, and
// the two maps of special shared folders in the user defaults.

#include <libxml/tree.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CsvReader.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/xml/XmlDocument.h"

namespace {

namespace R = CloudServiceResult;
using Text = std::optional<std::string>;

constexpr std::string_view kShareFolderRoot = "/SHAREFOLDER";
constexpr std::string_view kShareFileRoot = "/SHAREFILE";
constexpr const char* kFolderTypeText = "folder";
constexpr const char* kChatFolderName = ".CHAT.";
constexpr const char* kIsConfidentialKey = "isConfidential";
constexpr const char* kFlgKey = "flg";

bool networkReachable() {
    return CurrentNetworkStatus::reachable();
}

// The pause before another fetch of an offline listing off the main thread: three pauses, each
// after a reachability test, and a last test. False as soon as a test finds no network.
bool pauseBeforeRetry() {
    for (int i = 0; i < RestStorageServiceAdaptor::kOfflineRetryPauses; ++i) {
        if (!networkReachable()) return false;
        ns::sleepFor(RestStorageServiceAdaptor::kOfflineRetryPauseSeconds);
    }
    return networkReachable();
}

ns::Error listingError(std::int64_t code, const std::string& description) {
    return ns::Error{RestStorageServiceAdaptor::kXmlErrorDomain, code,
                     ns::Value::dictionary({{ns::kLocalizedDescriptionKey, description}})};
}

// A size read from the server: a negative number is no size.
std::uint64_t sizeValue(std::int64_t v) {
    return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

std::uint64_t fileTypeOf(std::string_view text) {
    return text == kFolderTypeText ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile;
}

// ------------------------------------------------------------------------------------------------
// The string value of an element. Most children of a listing hold one text node: its content is
// read in place; anything else goes through libxml2's concatenation of the descendants' text.

class ElementText {
public:
    explicit ElementText(const xmlNode* element) {
        const xmlNode* child = element->children;
        if (!child) return;
        if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
            if (child->content) view_ = reinterpret_cast<const char*>(child->content);
            return;
        }
        owned_ = xmlNodeGetContent(element);
        if (owned_) view_ = reinterpret_cast<const char*>(owned_);
    }
    ~ElementText() {
        if (owned_) xmlFree(owned_);
    }
    ElementText(const ElementText&) = delete;
    ElementText& operator=(const ElementText&) = delete;

    std::string_view view() const { return view_; }

private:
    std::string_view view_;
    xmlChar* owned_ = nullptr;
};

// ------------------------------------------------------------------------------------------------
// The children of a listing entry and the field each fills.

using FieldSetter = void (*)(fileInformation&, std::string_view);

struct EntryField {
    const char* name;
    FieldSetter apply;
};

Text text(std::string_view v) {
    return std::string(v);
}

// In the order in which a record reads them; "isConfidential" is last and read by the caller.
const std::array<EntryField, 34> kEntryFields = {{
    {"Name", [](fileInformation& r, std::string_view v) { r.setDisplayName(text(v)); }},
    {"resourcename", [](fileInformation& r, std::string_view v) { r.setUk(text(v)); }},
    {"folderid", [](fileInformation& r, std::string_view v) { r.setFolderid(text(v)); }},
    {"fatherid", [](fileInformation& r, std::string_view v) { r.setFatherid(text(v)); }},
    {"author", [](fileInformation& r, std::string_view v) { r.setAuthor(text(v)); }},
    {"deviceid", [](fileInformation& r, std::string_view v) { r.setDeviceid(text(v)); }},
    {"Type", [](fileInformation& r, std::string_view v) { r.setFileType(fileTypeOf(v)); }},
    {"Size", [](fileInformation& r, std::string_view v) { r.setFileSize(sizeValue(ns::integerValue(v))); }},
    {"LastModified", [](fileInformation& r, std::string_view v) { r.setLastModifiedTime(text(v)); }},
    {"isEmpty", [](fileInformation& r, std::string_view v) { r.setIsEmpty(ns::boolValue(v)); }},
    {"isowner", [](fileInformation& r, std::string_view v) { r.setCanEdit(ns::intValue(v)); }},
    {"editpermission", [](fileInformation& r, std::string_view v) { r.setEditpermission(ns::intValue(v)); }},
    {"timestamp", [](fileInformation& r, std::string_view v) { r.setTimestamp(text(v)); }},
    {"fullpath", [](fileInformation& r, std::string_view v) { r.setFullPath(text(v)); }},
    {"ownername", [](fileInformation& r, std::string_view v) { r.setOwnername(text(v)); }},
    {"creationdate", [](fileInformation& r, std::string_view v) { r.setCreationdate(text(v)); }},
    {"owner", [](fileInformation& r, std::string_view v) { r.setOwner(text(v)); }},
    {"authorname", [](fileInformation& r, std::string_view v) { r.setAuthorname(text(v)); }},
    {"offlineflg", [](fileInformation& r, std::string_view v) { r.setOfflineflg(ns::intValue(v)); }},
    {"expiretime", [](fileInformation& r, std::string_view v) { r.setExpiretime(ns::intValue(v)); }},
    {"isReadOnly", [](fileInformation& r, std::string_view v) { r.setIsReadOnly(ns::boolValue(v)); }},
    {"lockUserId", [](fileInformation& r, std::string_view v) { r.setLockUserId(text(v)); }},
    {"lockUserName", [](fileInformation& r, std::string_view v) { r.setLockUserName(text(v)); }},
    {"lockStartTime", [](fileInformation& r, std::string_view v) { r.setLockStartTime(text(v)); }},
    {"actionType", [](fileInformation& r, std::string_view v) { r.setActionType(text(v)); }},
    {"actionFileType", [](fileInformation& r, std::string_view v) { r.setActionFileType(text(v)); }},
    {"actionProgress", [](fileInformation& r, std::string_view v) { r.setActionProgress(text(v)); }},
    {"actionSrc", [](fileInformation& r, std::string_view v) { r.setActionSrc(text(v)); }},
    {"actionDest", [](fileInformation& r, std::string_view v) { r.setActionDest(text(v)); }},
    {"OriginalPath", [](fileInformation& r, std::string_view v) { r.setOriginalPath(text(v)); }},
    {"PreAuthorname", [](fileInformation& r, std::string_view v) { r.setPreAuthorname(text(v)); }},
    {"PreAuthor", [](fileInformation& r, std::string_view v) { r.setPreAuthor(text(v)); }},
    {"PreModified", [](fileInformation& r, std::string_view v) { r.setPreModified(text(v)); }},
    {kIsConfidentialKey, nullptr},
}};
constexpr std::size_t kIsConfidentialIndex = kEntryFields.size() - 1;

const std::unordered_map<std::string_view, std::size_t>& entryFieldIndex() {
    static const auto* index = [] {
        auto* map = new std::unordered_map<std::string_view, std::size_t>();
        for (std::size_t i = 0; i < kEntryFields.size(); ++i) map->emplace(kEntryFields[i].name, i);
        return map;
    }();
    return *index;
}

// Fills the record from the entry's children (the first child of each name counts; names are
// case-sensitive, namespaces are not looked at). Answers the text of "isConfidential", if any.
Text fillFromEntry(fileInformation& record, const xmlNode* entry) {
    static_assert(kEntryFields.size() <= 64);
    const auto& index = entryFieldIndex();
    std::uint64_t seen = 0;
    Text confidential;
    for (const xmlNode* c = entry->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !c->name) continue;
        const auto it = index.find(reinterpret_cast<const char*>(c->name));
        if (it == index.end()) continue;
        const std::uint64_t bit = std::uint64_t{1} << it->second;
        if (seen & bit) continue;
        seen |= bit;
        const ElementText value(c);
        if (it->second == kIsConfidentialIndex) {
            confidential = std::string(value.view());
        } else {
            kEntryFields[it->second].apply(record, value.view());
        }
    }
    return confidential;
}

// ------------------------------------------------------------------------------------------------
// The id maps.

std::mutex& idMapLock() {
    static std::mutex lock;
    return lock;
}

void storeInMap(const char* mapKey, const std::string& path, ns::Value value) {
    std::lock_guard<std::mutex> guard(idMapLock());
    auto defaults = ns::UserDefaults::standardUserDefaults();
    ns::Value::Dictionary map = defaults->dictionaryForKey(mapKey).value_or(ns::Value::Dictionary());
    map[path] = std::move(value);
    defaults->setObject(ns::Value(std::move(map)), mapKey);
    defaults->synchronize();
}

std::optional<ns::Value> lookUpInMap(const char* mapKey, const std::string& path) {
    const auto map = ns::UserDefaults::standardUserDefaults()->dictionaryForKey(mapKey);
    if (!map) return std::nullopt;
    const auto it = map->find(path);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

// ------------------------------------------------------------------------------------------------
// CSV rows.

std::shared_ptr<fileInformation> recordFromCsvRow(const CsvReader::Row& row) {
    auto record = std::make_shared<fileInformation>();
    record->setEditpermission(ns::intValue(row[0]));
    record->setLastModifiedTime(row[1]);
    record->setDisplayName(row[2]);
    record->setFileSize(sizeValue(ns::intValue(row[3])));
    record->setFileType(fileTypeOf(row[4]));
    record->setAuthor(row[5]);
    record->setAuthorname(row[6]);
    record->setCreationdate(row[7]);
    record->setFullPath(row[8]);
    record->setOwner(row[9]);
    record->setOwnername(row[10]);
    record->setTimestamp(row[11]);
    record->setUk(row[12]);
    record->setIsEmpty(row[13] == "1");
    // Column 14 is not read.
    const bool hasLock = row.size() >= 18;
    record->setLockUserId(hasLock ? Text(row[15]) : std::nullopt);
    record->setLockUserName(hasLock ? Text(row[16]) : std::nullopt);
    record->setLockStartTime(hasLock ? Text(row[17]) : std::nullopt);
    const bool hasAction = row.size() >= 23;
    record->setActionType(hasAction ? Text(row[18]) : std::nullopt);
    record->setActionProgress(hasAction ? Text(row[19]) : std::nullopt);
    record->setActionFileType(hasAction ? Text(row[20]) : std::nullopt);
    record->setActionSrc(hasAction ? Text(row[21]) : std::nullopt);
    record->setActionDest(hasAction ? Text(row[22]) : std::nullopt);
    return record;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Operations

std::int64_t RestStorageServiceAdaptor::ls(const Text& path, const FileInfoListPtr& fileInfo,
                                           const OptionsPtr& option) {
    const bool offlineGet = option && [&] {
        const auto it = option->find(kIsOfflineGet);
        return it != option->end() && it->second == "1";
    }();
    const auto cfg = config();
    const std::uint64_t length = cfg ? cfg->maxDownloadSize() : 0;
    auto buffer = std::make_shared<ns::Data>();

    int attemptsLeft = offlineGet ? kOfflineListingAttempts : 1;
    while (true) {
        // The ranged GET appends only a successful answer; start each attempt from nothing all the
        // same, so that a partial answer of a failed attempt can never precede the good one.
        buffer->clear();
        const std::int64_t r = get(path, buffer, Text(kFolderTypeText), 0, length, ProgressReceiver(), 0, 0,
                                   option, std::nullopt);
        if (r == R::kSuccess) break;
        if (R::isFinalRequestResult(r) || attemptsLeft < 2) return r;
        --attemptsLeft;
        if (ns::RunLoop::isMainThread()) continue;
        if (!pauseBeforeRetry()) return r;
    }

    CommandParameter::FileInfoList scratch;
    CommandParameter::FileInfoList& list = fileInfo ? *fileInfo : scratch;
    const std::string listed = path.value_or(std::string());
    std::optional<ns::Error> error;
    std::int64_t result;
    if (ns::hasSuffix(listed, kChatRoomListSuffix)) {
        result = readCsvListing(*buffer, list, error);
    } else {
        result = readFolderListing(*buffer, BrandSettings::shared()->protocolNamespace(), listed, offlineGet,
                                   list, error);
    }
    if (error) setStorageDetailErr(std::move(error));
    return result;
}

std::int64_t RestStorageServiceAdaptor::search(const Text& path, const FileInfoListPtr& fileInfo,
                                               const OptionsPtr& option) {
    const auto cfg = config();
    const std::uint64_t length = cfg ? cfg->maxDownloadSize() : 0;
    auto buffer = std::make_shared<ns::Data>();
    const std::int64_t r =
        get(path, buffer, Text(kFolderTypeText), 0, length, ProgressReceiver(), 0, 0, option, std::nullopt);
    if (r != R::kSuccess) return r;

    CommandParameter::FileInfoList scratch;
    std::optional<ns::Error> error;
    const std::int64_t result = readCsvListing(*buffer, fileInfo ? *fileInfo : scratch, error);
    if (error) setStorageDetailErr(std::move(error));
    return result;
}

// ------------------------------------------------------------------------------------------------
// Answer readers

void RestStorageServiceAdaptor::processXmlNode(const ns::XmlNode& element, std::string_view nodeName,
                                               const std::function<void(const std::string&)>& process) {
    const ns::XmlNode child = element.firstChildElement(nodeName);
    if (child && process) process(child.text());
}

std::int64_t RestStorageServiceAdaptor::readFolderListing(const ns::Data& body,
                                                          const std::string& namespaceUri,
                                                          const std::string& path, bool offlineGet,
                                                          CommandParameter::FileInfoList& list,
                                                          std::optional<ns::Error>& error) {
    std::string parseError;
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    const auto doc = ns::XmlDocument::parse(bytes, nullptr, &parseError);
    if (!doc) {
        error = listingError(kXmlErrorNotWellFormed, parseError);
        return R::kFailure;
    }
    if (namespaceUri.empty()) {
        // Without the protocol's namespace no entry could ever match: an empty folder would be
        // reported where the brand settings are missing.
        error = listingError(kXmlErrorQueryFailed, "the protocol namespace is not configured");
        return R::kFailure;
    }
    const std::map<std::string, std::string> namespaces{{kListingNamespacePrefix, namespaceUri}};
    const std::string prefix = std::string(kListingNamespacePrefix) + ":";

    if (ns::hasPrefix(path, kACLListingPrefix)) {
        const auto users = doc->xpath("//" + prefix + "user", namespaces);
        if (!users) {
            error = listingError(kXmlErrorQueryFailed, "the user list query failed");
            return R::kFailure;
        }
        for (const ns::XmlNode& user : users->nodes) {
            auto record = std::make_shared<fileInformation>();
            processXmlNode(user, "id", [&](const std::string& v) { record->setDisplayName(v); });
            processXmlNode(user, "name", [&](const std::string& v) { record->setOwnername(v); });
            processXmlNode(user, kFlgKey, [&](const std::string& v) {
                if (!record->option())
                    record->setOption(std::make_shared<fileInformation::OptionDictionary>());
                if (!v.empty()) record->addOptionValue(ns::Value(v), kFlgKey);
            });
            list.push_back(std::move(record));
        }
        return R::kSuccess;
    }

    const auto entries = doc->xpath("//" + prefix + "Contents", namespaces);
    if (!entries) {
        error = listingError(kXmlErrorQueryFailed, "the folder listing query failed");
        return R::kFailure;
    }
    // Whether the listed folder is a special one (an id map holds it): 1 yes, 0 no, -1 not known;
    // asked again only after this listing has written a map.
    int listedIsSpecial = -1;
    list.reserve(list.size() + entries->nodes.size());
    for (const ns::XmlNode& entry : entries->nodes) {
        auto record = std::make_shared<fileInformation>();
        const Text confidential = fillFromEntry(*record, entry.raw());
        const bool folder = record->isFolder();
        if (offlineGet && folder && record->displayName() == kChatFolderName) continue;
        list.push_back(record);
        if (confidential) record->addOptionValue(ns::Value("1"), kIsConfidentialKey);
        if (!folder) continue;

        if (listedIsSpecial < 0)
            listedIsSpecial = (idWithACLPath(path) || userIDWithVirtualPath(path)) ? 1 : 0;
        if (listedIsSpecial == 1) {
            const auto decoded = ns::percentDecode(path);
            const Text name = record->displayName();
            if (decoded && name) record->setUk(*decoded + "/" + *name);
        }
        const Text folderId = record->folderid();
        const Text fullPath = record->fullPath();
        if (confidential && ns::intValue(*confidential) == 1) {
            setID(folderId, fullPath);
            listedIsSpecial = -1;
        }
        if (folderId && ns::hasSuffix(*folderId, fileInformation::kConfidentialDistributionSuffix)) {
            setID(folderId, fullPath);
            listedIsSpecial = -1;
        }
        if (!folderId || folderId->empty()) {
            ns::Value::Dictionary owner;
            if (const Text id = record->owner()) owner[kOwnerKey] = *id;
            if (const Text name = record->ownername()) owner[kOwnerNameKey] = *name;
            setUserID(owner, fullPath);
            listedIsSpecial = -1;
        }
    }
    return R::kSuccess;
}

std::int64_t RestStorageServiceAdaptor::readCsvListing(const ns::Data& body,
                                                       CommandParameter::FileInfoList& list,
                                                       std::optional<ns::Error>& error) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!ns::isValidUTF8(text)) {
        error = CsvReader::makeError(CsvReader::kErrorInvalidEncoding, "CSV: the answer is not UTF-8 text");
        return R::kFailure;
    }
    ns::Error readError;
    const auto rows = CsvReader::readAll(text, &readError);
    if (!rows) {
        error = std::move(readError);
        return R::kFailure;
    }
    for (const CsvReader::Row& row : *rows) {
        if (row.size() <= 1) continue;
        if (row.size() < kCsvMinimumFields) return R::kFailure;
        list.push_back(recordFromCsvRow(row));
    }
    return R::kSuccess;
}

// ------------------------------------------------------------------------------------------------
// The id maps

std::optional<std::string> RestStorageServiceAdaptor::idWithACLPath(const Text& path) {
    if (!path || !ns::hasPrefix(*path, kShareFolderRoot)) return std::nullopt;
    const auto key = ns::percentDecode(std::string_view(*path).substr(kShareFolderRoot.size()));
    if (!key) return std::nullopt;
    const auto value = lookUpInMap(kACLFolderKey, *key);
    if (!value) return std::nullopt;
    if (const std::string* id = value->asString()) return *id;
    return std::nullopt;
}

void RestStorageServiceAdaptor::setID(const Text& folderId, const Text& path) {
    if (!folderId || !path) return;
    storeInMap(kACLFolderKey, *path, ns::Value(*folderId));
}

std::optional<ns::Value::Dictionary> RestStorageServiceAdaptor::userIDWithVirtualPath(const Text& path) {
    if (!path) return std::nullopt;
    std::string rest;
    if (ns::hasPrefix(*path, kShareFolderRoot)) {
        rest = path->substr(kShareFolderRoot.size());
    } else if (ns::hasPrefix(*path, kShareFileRoot)) {
        rest = ns::deletingLastPathComponent(std::string_view(*path).substr(kShareFileRoot.size()));
    } else {
        return std::nullopt;
    }
    const auto key = ns::percentDecode(rest);
    if (!key) return std::nullopt;
    const auto value = lookUpInMap(kVirtualFolderKey, *key);
    if (!value) return std::nullopt;
    if (const ns::Value::Dictionary* owner = value->asDictionary()) return *owner;
    return std::nullopt;
}

void RestStorageServiceAdaptor::setUserID(const ns::Value::Dictionary& owner, const Text& path) {
    if (!path) return;
    storeInMap(kVirtualFolderKey, *path, ns::Value(owner));
}

void RestStorageServiceAdaptor::clearACLInfo() {
    std::lock_guard<std::mutex> guard(idMapLock());
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kACLFolderKey);
    defaults->removeObjectForKey(kVirtualFolderKey);
    defaults->synchronize();
}
