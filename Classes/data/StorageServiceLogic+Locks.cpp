// The facade's operations on single objects: locking and unlocking a file with the holder of a
// refused lock, resolving an object key to the object's current record, the key arithmetic of the
// offline maps, the upload of one offline-log record and the record of a favourite's target.
#include <utility>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FileLockError.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicListing.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/xml/XmlDocument.h"

namespace {

namespace K = CommandOptionKey;

// The upload kind of a lock request (one request, no status query).
constexpr std::int64_t kLockUploadKind = 10;
constexpr std::int64_t kFolderRecord = 2;

std::string replaceEvery(const std::string& text,
                         std::initializer_list<std::pair<const char*, const char*>> rules) {
    std::string result = text;
    for (const auto& [from, to] : rules) result = ns::replacingOccurrences(result, from, to);
    return result;
}

// A key path as a request path: every segment percent-encoded on its own (unreserved characters
// and "@" stay; a segment of dots is encoded too), so that no character of a key can change what
// the request names.
std::string encodedKeyPath(const std::string& path) {
    static const ns::CharacterSet allowed =
        ns::CharacterSet::fromString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~@");
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = path.find('/', from);
        const std::string segment =
            path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (segment == "." || segment == "..") {
            for (std::size_t i = 0; i < segment.size(); ++i) out += "%2E";
        } else {
            out += ns::percentEncode(segment, allowed);
        }
        if (slash == std::string::npos) break;
        out += '/';
        from = slash + 1;
    }
    return out;
}

// A key of the given root cut to its first `length` characters; nothing when it is shorter or of
// another root.
std::optional<std::string> cutKey(const std::string& key, std::string_view root, std::size_t length) {
    if (!ns::hasPrefix(key, root) || key.size() < length) return std::nullopt;
    return key.substr(0, length);
}

}  // namespace

std::shared_ptr<FileLockError> storageanswers::lockErrorOfAnswer(const std::optional<std::string>& answer) {
    if (!answer) return nullptr;
    auto document = ns::XmlDocument::parse(*answer);
    if (!document) return nullptr;
    std::shared_ptr<FileLockError> error;
    for (const ns::XmlNode& child : document->root().childElements()) {
        const std::string name = child.localName();
        if (name == "Code") {
            error = std::make_shared<FileLockError>();
            const std::string code = child.text();
            if (code == FileLockError::kCodeLocked) error->setType(FileLockError::kTypeLocked);
            if (code == FileLockError::kCodeUpdating) error->setType(FileLockError::kTypeUpdating);
        } else if (error && name == FileLockError::kUserIdElement) {
            error->setLockingUserID(child.text());
        } else if (error && name == FileLockError::kUserNameElement) {
            error->setLockingUserName(child.text());
        }
    }
    return error;
}

namespace {

std::int64_t resolveObject(const std::string& path, const char* requestType,
                           std::shared_ptr<fileInformation>& infoResult) {
    auto command = CommandFactory::makeLsCommand(path);
    command->setInputOptionValue(std::string(requestType), K::kHeaderRequestType);
    const std::int64_t result = StorageServiceLogic::runCommand(command);
    auto out = command->outputParameter();
    if (auto records = out ? out->fileInfo() : nullptr) {
        for (const auto& record : *records) {
            if (!record || !StorageServiceLogic::filterFile(record)) continue;
            StorageServiceLogic::setFileType(record);
            infoResult = record;
            break;
        }
    }
    return result;
}

}  // namespace

std::int64_t StorageServiceLogic::lockFile(const std::shared_ptr<const fileInformation>& info,
                                           bool lockOrUnlock, std::shared_ptr<FileLockError>& fileLockError) {
    if (!info || info->isFolder()) return kFolderRecord;
    const std::string path = encodedKeyPath(replaceEvery(
        info->uk().value_or(""), {{"/FILE/", "/LOCKFILE/"}, {"/SHAREFILE/", "/LOCKSHAREFILE/"}}));
    auto command = CommandFactory::makePutCommand(std::nullopt, path, std::make_shared<ns::Data>());
    command->setPostOrPut(0);
    command->setUserInfo(kLockUploadKind);
    command->setApplicationType(std::string("file"));
    auto record = commonAppDelegate::configDefine();
    command->setInputOptionValue(record ? record->userName() : std::nullopt, K::kHeaderLockUserId);
    command->setInputOptionValue(record ? record->fullName() : std::nullopt, K::kHeaderLockUserName);
    command->setInputOptionValue(std::string(lockOrUnlock ? "1" : "0"), K::kHeaderLockFlg);
    const std::int64_t result = runCommand(command);
    if (result == CloudServiceResult::kRenameConflict) {
        if (auto error = storageanswers::lockErrorOfAnswer(command->commandRestringWhenErr())) {
            fileLockError = std::move(error);
        }
    }
    return result;
}

std::int64_t StorageServiceLogic::getObjectRealFile(const std::optional<std::string>& objectKey,
                                                    std::shared_ptr<fileInformation>& infoResult) {
    return resolveObject(
        encodedKeyPath(
            replaceEvery(objectKey.value_or(""), {{"/FILE/", "/OBJECT/"}, {"/SHAREFILE/", "/SHAREOBJECT/"}})),
        "resource", infoResult);
}

// The folder's key path comes in URL form already and is sent as it is.
std::int64_t StorageServiceLogic::getObjectRealFolder(const std::optional<std::string>& objectKey,
                                                      std::shared_ptr<fileInformation>& infoResult) {
    return resolveObject(
        replaceEvery(objectKey.value_or(""), {{"/FOLDER/", "/OBJECT/"}, {"/SHAREFOLDER/", "/SHAREOBJECT/"}}),
        "path", infoResult);
}

std::string StorageServiceLogic::offlineGetObject(const std::string& key) {
    if (auto cut = cutKey(key, "/FILE/", 29)) return *cut;
    if (auto cut = cutKey(key, "/SHAREFILE/", 34)) return *cut;
    return key;
}

namespace {

constexpr std::size_t kOfflineFileLookupPrefix = 23;
constexpr std::size_t kOfflineShareFileLookupPrefix = 28;

// The prefix by which a file's key is looked up among the held keys; nothing for a key that is
// looked up whole.
std::optional<std::string> offlineObjectLookupPrefix(const std::string& uk) {
    std::optional<std::string> prefix = cutKey(uk, "/FILE/", kOfflineFileLookupPrefix);
    if (!prefix && !ns::hasPrefix(uk, "/FILE/")) prefix = cutKey(uk, "/SHAREFILE/", kOfflineShareFileLookupPrefix);
    return prefix;
}

}  // namespace

std::shared_ptr<CloudServiceCommand> StorageServiceLogic::getObjectForKeyOffline(
    const OfflineFileMap& fileMap, const std::optional<std::string>& uk) {
    if (!uk) return nullptr;
    const std::optional<std::string> prefix = offlineObjectLookupPrefix(*uk);
    if (!prefix) return fileMap.find(*uk);
    // The map's own order decides among several keys sharing the prefix.
    for (const auto& [key, value] : fileMap.items()) {
        if (ns::hasPrefix(key, *prefix)) return value;
    }
    return nullptr;
}

offlinelisting::OfflineObjectIndex::OfflineObjectIndex(const OfflineFileMap& fileMap) : fileMap_(fileMap) {
    // A prefix begins with its root, so only keys of that root can begin with it; the first key
    // in the map's order keeps its place, as in getObjectForKeyOffline.
    for (const auto& [key, value] : fileMap.items()) {
        if (auto prefix = cutKey(key, "/FILE/", kOfflineFileLookupPrefix)) {
            firstByPrefix_.try_emplace(std::move(*prefix), value);
        } else if (auto sharePrefix = cutKey(key, "/SHAREFILE/", kOfflineShareFileLookupPrefix)) {
            firstByPrefix_.try_emplace(std::move(*sharePrefix), value);
        }
    }
}

std::shared_ptr<CloudServiceCommand> offlinelisting::OfflineObjectIndex::find(
    const std::optional<std::string>& uk) const {
    if (!uk) return nullptr;
    const std::optional<std::string> prefix = offlineObjectLookupPrefix(*uk);
    if (!prefix) return fileMap_.find(*uk);
    const auto at = firstByPrefix_.find(*prefix);
    return at == firstByPrefix_.end() ? nullptr : at->second;
}

std::int64_t StorageServiceLogic::uploadOffLineLog(const std::optional<std::string>& record) {
    if (!record || record->empty()) return 0;
    auto body = std::make_shared<ns::Data>(record->begin(), record->end());
    auto command = CommandFactory::makePutCommand(std::nullopt, std::string("/OFFLINE_LOG"), body);
    command->setPostOrPut(1);
    command->setApplicationType(std::string("offlinelog"));
    command->setInputOptionValue(std::string(K::kFlagOn), K::kIsUploadOfflineLog);
    return runCommand(command);
}

std::shared_ptr<fileInformation> StorageServiceLogic::createOffLineFileInfoFromFvrtInfo(
    const std::optional<FvrtTarget>& fvrt) {
    if (!fvrt) return nullptr;
    auto info = std::make_shared<fileInformation>();
    info->setFullPath(fvrt->linkFullPath);
    info->setUk(fvrt->uk);
    return info;
}
