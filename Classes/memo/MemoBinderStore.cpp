// The memo and binder store: identifiers, bodies, binder commands and the two memo writes.
#include "Classes/memo/MemoBinderStore.h"

#include <algorithm>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/OverlayWrite.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Digest.h"

namespace {

namespace K = CommandOptionKey;
namespace R = CloudServiceResult;
using AlertKeys = StorageServiceLogic::AlertKeys;

constexpr const char* kMemoApiVersion = "2.0";
constexpr const char* kMemoFileRoot = "/MEMOFILE/.MEMO.";
// A memo body upload of the memo tree (upload type 2, as the facade's memo uploads take it).
constexpr std::int64_t kMemoUploadType = 2;

enum class StoreOperation { Create, Rename, Delete };

// The alert of a store operation for a result other than 1 and 4.
AlertKeys storeAlert(StoreOperation operation, std::int64_t result) {
    switch (result) {
        case R::kNetworkUnreachable:
            return {StorageServiceLogic::kNetworkErrorTitle, std::string(StorageServiceLogic::kNetworkErrorMessage)};
        case R::kResourceChanged:
            return {"message_upload_failed_name_may_be_changed", std::nullopt};
        case R::kInvalidArgument:
            return {"message_error_bad_requst_400", std::nullopt};
        case R::kClientError:
            return {"message_network_error_ex_css", std::nullopt};
        default:
            break;
    }
    switch (operation) {
        case StoreOperation::Create:
            if (result == R::kRenameConflict) return {"message_folder_exist", std::nullopt};
            return {"warning", std::string("download_file_failed")};
        case StoreOperation::Rename:
            if (result == R::kRenameConflict) return {"title_error", std::string("binder_same_name_error")};
            if (result == R::kNotFound) return {"alert", std::string("file_not_exist")};
            if (result == R::kCopySourceBusy) return {"message_copying_can_not_rename", std::nullopt};
            if (result == R::kCopyDestBusy) return {"FileCopyDestErrorMessage", std::nullopt};
            return {"warning", std::string("share_file_failed")};
        case StoreOperation::Delete:
            if (result == R::kNotFound) return {"alert", std::string("file_not_exist")};
            if (result == R::kCopySourceBusy) return {"message_copying_can_not_delete", std::nullopt};
            if (result == R::kCopyDestBusy) return {"FileCopyDestErrorMessage", std::nullopt};
            return {"warning", std::string("delete_file_failed")};
    }
    return {"warning", std::nullopt};
}

void reportResult(StoreOperation operation, std::int64_t result) {
    if (result == R::kSuccess || result == R::kCancelled) return;
    StorageServiceLogic::showAlert(storeAlert(operation, result));
}

void setCurrentBinder(const std::optional<std::string>& name) {
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentBinderName(name);
}

std::optional<std::string> currentBinder() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->currentBinderName() : std::nullopt;
}

std::string memoBinderStoreEscaped(const std::string& path) {
    return Path::urlPathFromPath(path).value_or(path);
}

// Replaces a leading root ("/FOLDER" → "/MEMOCAT"); other paths unchanged.
std::string replacingRoot(const std::string& path, std::string_view from, std::string_view to) {
    if (!ns::hasPrefix(path, from)) return path;
    return std::string(to) + path.substr(from.size());
}

// The overlay on the main thread: directly there, posted from anywhere else (never waited for).
void onMain(void (*action)()) {
    if (ns::RunLoop::isMainThread()) {
        action();
    } else {
        ns::dispatch::mainAsync(action);
    }
}

// The memo tree's listing of a path (clear text), silent.
std::int64_t listSilently(const std::string& path, StorageServiceLogic::FileInfoList& list) {
    return StorageServiceLogic::getBinderFolderInfo(memoBinderStoreEscaped(path), list, true, nullptr);
}

// The recursion of deleteMemoBinderContents; false once the user cancelled.
bool deleteContents(const std::string& keyPath, std::int64_t depth) {
    const std::string path = replacingRoot(keyPath, "/FOLDER", "/MEMOCAT");
    StorageServiceLogic::FileInfoList entries;
    if (listSilently(path, entries) == R::kCancelled) return false;
    if (depth == 1 && !entries.empty()) {
        for (const auto& entry : entries) {
            const std::string uk = replacingRoot(entry->uk().value_or(""), "/FILE", "/MEMOFILE");
            if (deleteMemoFile(memoBinderStoreEscaped(uk), false) == R::kCancelled) return false;
        }
    } else {
        for (const auto& entry : entries) {
            if (!deleteContents(entry->uk().value_or(""), depth - 1)) return false;
        }
    }
    return deleteMemoFile(memoBinderStoreEscaped(path), depth == 3) != R::kCancelled;
}

// The memo name of an id and a text: the id, then the text's first 256 units percent-encoded.
std::string memoName(std::string_view memoId, std::string_view text) {
    return std::string(memoId) + urlEncoded(nameTextPart(text));
}

void alertIfTooLarge(std::int64_t result) {
    if (result == kMemoUploadTooLarge) StorageServiceLogic::showAlert({"message_upload_failed_maxsize2", std::nullopt});
}

}  // namespace

std::string makeUniqueFileName(std::string_view prefix, std::string_view seed) {
    auto brand = BrandSettings::shared();
    const std::string clientWord = brand ? brand->deviceIdClientWord() : std::string();
    const std::string source =
        std::string(seed) + " " + Path::dateStringWithFormat("yyyyMMddHHmmss") + " " + clientWord;
    return std::string(prefix) + ns::uppercase(ns::md5Hex(source));
}

ns::Data textDataFromString(std::string_view text) {
    ns::Data bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::string collapseDuplicateSlashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i] == '/' && text[i - 1] == '/') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string nameTextPart(std::string_view text) {
    if (ns::utf16Length(text) <= kNameTextUnits) return std::string(text);
    // utf8OffsetOfIndex moves back to the start of a pair cut in two.
    return std::string(text.substr(0, ns::utf8OffsetOfIndex(text, kNameTextUnits)));
}

std::int64_t createMemoBinder(const std::optional<std::string>& name, OverlayWrite::AfterStop afterStopped) {
    const std::string binder = name.value_or(ns::localizedString("word_default_binder"));
    const std::string relative = "/.MEMO./" + urlEncoded(binder);
    auto command = CommandFactory::makePutCommand(std::nullopt, "/MEMOCAT" + relative, std::make_shared<ns::Data>());
    if (auto input = command->inputParameter()) input->setDisplayName(relative);
    command->setApplicationType(std::string("folder"));
    command->setPostOrPut(1);
    command->setInputOptionValue(std::string(kMemoApiVersion), K::kApiVersion);
    // The overlay's Cancel ends it (said once): then nothing is reported as made.
    std::int64_t result = R::kCancelled;
    (void)OverlayWrite::here([&] { result = StorageServiceLogic::runCommand(command); }, std::move(afterStopped));
    reportResult(StoreOperation::Create, result);
    if (result == R::kSuccess) setCurrentBinder(binder);
    return result;
}

std::int64_t renameMemoBinder(const std::string& newName, const std::string& oldName) {
    const std::string collapsed = collapseDuplicateSlashes(newName);
    const std::string newRelative = "/.MEMO./" + urlEncoded(collapsed);
    const std::string oldPath = "/MEMOCAT/.MEMO./" + urlEncoded(oldName);
    auto command = CommandFactory::makeChangeFolderName(oldPath, "/MEMOCAT" + newRelative);
    if (auto input = command->inputParameter()) input->setDisplayName(newRelative);
    command->setApplicationType(std::string("folder"));
    command->setPostOrPut(0);
    auto record = commonAppDelegate::configDefine();
    command->setInputOptionValue(record ? record->fullName() : std::nullopt, K::kAuthorName);
    command->setInputOptionValue(record ? record->userName() : std::nullopt, K::kAuthor);
    command->setInputOptionValue(std::string(kMemoApiVersion), K::kApiVersion);
    const std::int64_t result = StorageServiceLogic::runCommand(command);
    reportResult(StoreOperation::Rename, result);
    if (result == R::kSuccess) setCurrentBinder(collapsed);
    return result;
}

std::int64_t deleteMemoBinderContents(const std::string& keyPath, std::int64_t depth) {
    commonAppDelegate::showActivitor();
    deleteContents(keyPath, depth);
    commonAppDelegate::hideActivitor();
    return R::kSuccess;
}

std::int64_t deleteMemoFile(const std::string& path, bool alert) {
    auto command = CommandFactory::makeRmCommand(std::nullopt, path);
    command->setInputOptionValue(std::string(kMemoApiVersion), K::kApiVersion);
    command->setApplicationType(std::string("MEMOFILE"));
    const std::int64_t result = StorageServiceLogic::runCommand(command);
    if (alert) reportResult(StoreOperation::Delete, result);
    return result;
}

std::vector<std::shared_ptr<fileInformation>> listMemoBinders(const std::string& path) {
    onMain(&commonAppDelegate::showActivitor);
    StorageServiceLogic::FileInfoList entries;
    const std::int64_t result = listSilently(path, entries);
    onMain(&commonAppDelegate::hideActivitor);
    if (result != R::kSuccess) return {};
    std::erase_if(entries, [](const auto& entry) { return !ns::hasPrefix(entry->uk().value_or(""), "/FOLDER/"); });
    return entries;
}

std::string memoDisplayNameFromPath(std::string_view fileName) {
    if (fileName.size() <= kMemoIdLength) return {};
    const std::string_view rest = fileName.substr(kMemoIdLength);
    return urlDecoded(rest).value_or(std::string(rest));
}

std::vector<std::shared_ptr<fileInformation>> listFolderWithActivity(const std::string& keyPath) {
    commonAppDelegate::showActivitorWithCancelButton();
    StorageServiceLogic::FileInfoList entries;
    StorageServiceLogic::getFolderInfo(memoBinderStoreEscaped(keyPath), entries, false, nullptr);
    commonAppDelegate::hideActivitor();
    return entries;
}

std::string newMemoPath(std::string_view memoId, std::string_view text, std::string_view binder) {
    return std::string(kMemoFileRoot) + "/" + std::string(binder) + "/" + Path::partialCurrentMouthPathFromDate() +
           "/" + memoName(memoId, text);
}

std::string memoBinderOfPath(std::string_view path) {
    constexpr std::string_view kMarker = "/.MEMO./";
    const std::size_t at = path.find(kMarker);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = path.substr(at + kMarker.size());
    return std::string(rest.substr(0, rest.find('/')));
}

StorageServiceLogic::UploadResult writeNewMemo(const std::string& text, const std::optional<std::string>& binder) {
    using Outcome = StorageServiceLogic::UploadOutcome;
    const std::string into = binder.value_or(currentBinder().value_or(""));
    auto config = commonAppDelegate::config();
    const std::string memoId = makeUniqueFileName("mem", config ? config->baseUUID().value_or("") : "");
    const std::string name = memoName(memoId, text);
    const std::string url = memoBinderStoreEscaped(newMemoPath(memoId, text, into));
    // No binder: the path would name the memo root's year folders, never sent.
    if (into.empty() || StorageServiceLogic::isUnsendablePath(url)) {
        const StorageServiceLogic::UploadResult refused{Outcome::badPath, R::kFailure};
        StorageServiceLogic::alertUploadNotDone(refused);
        return refused;
    }
    const auto result = StorageServiceLogic::uploadFileNewMemoApi(textDataFromString(text), url, url,
                                                                  kMemoUploadType, name, true, std::nullopt);
    alertIfTooLarge(result.code);
    return result;
}

MemoUpdateResult updateMemo(const MemoUpdate& update) {
    using Outcome = StorageServiceLogic::UploadOutcome;
    const std::string opened = ns::lastPathComponent(update.openedPath);
    const std::string memoId = opened.substr(0, std::min(opened.size(), kMemoIdLength));
    std::string binder = update.binder;
    if (binder.empty()) binder = memoBinderOfPath(update.openedPath);
    if (binder.empty()) binder = memoBinderOfPath(update.openedKey);
    const std::string newPath = newMemoPath(memoId, update.text, binder);
    // A binder or memo path with an empty part names another place: nothing is sent.
    if (binder.empty() || memoId.size() != kMemoIdLength ||
        StorageServiceLogic::isUnsendablePath(memoBinderStoreEscaped(newPath)) ||
        StorageServiceLogic::isUnsendablePath(memoBinderStoreEscaped(update.openedKey))) {
        const StorageServiceLogic::UploadResult refused{Outcome::badPath, R::kFailure};
        StorageServiceLogic::alertUploadNotDone(refused);
        return {refused, update.openedKey};
    }
    const StorageServiceLogic::OptionDictionary option{{"isGoRunUpdateNewMemo", K::kFlagOn}};
    const std::string movedKey = replacingRoot(newPath, "/MEMOFILE", "/FILE");
    // No move when it is already there (the name and the binder unchanged), nor while an upload
    // of an earlier Save waits on the queue for this place: moved, that upload would meet "gone"
    // and write a second memo there. The new text goes on top of it, to the same place, and is
    // sent after it.
    const bool inPlace = movedKey == update.openedKey;
    const bool earlierSaveWaits = commonAppDelegate::isUploading(memoBinderStoreEscaped(update.openedKey));
    const std::int64_t moved =
        inPlace || earlierSaveWaits
            ? R::kFailure
            : StorageServiceLogic::moveFile(memoBinderStoreEscaped(newPath), update.openedKey, &option);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    // Sent to the old place after a successful move, the upload would meet "gone" and write a
    // second memo there: it follows the memo to its new place.
    // Escaped, as every address the queue sends to (a memo's key names its binder in clear text).
    std::string datePath = memoBinderStoreEscaped(update.openedKey);
    std::string urlPath = memoBinderStoreEscaped(update.openedPath);
    if (moved == R::kSuccess) {
        datePath = memoBinderStoreEscaped(movedKey);
        urlPath = datePath;
    }
    const auto result =
        StorageServiceLogic::uploadFileNewMemoApi(textDataFromString(update.text), datePath, urlPath, kMemoUploadType,
                                                  update.text, false, update.timestamp, std::string());
    alertIfTooLarge(result.code);
    if (moved != R::kSuccess) return {result, update.openedKey};
    if (result.done()) return {result, movedKey};
    // The text was not kept: the memo goes back, so that its name does not say a text it lacks.
    // The source escaped as well: a name made from a text may hold a line break.
    const std::int64_t back =
        StorageServiceLogic::moveFile(memoBinderStoreEscaped(replacingRoot(update.openedKey, "/FILE", "/MEMOFILE")),
                                      memoBinderStoreEscaped(movedKey), &option);
    if (back == R::kSuccess) return {result, update.openedKey};
    StorageServiceLogic::showAlert({"title_error", std::string("message_memo_moved_text_not_saved")});
    return {result, movedKey};
}
