#include "CloudServiceSDK/CloudService/PersonalItems.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <type_traits>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileSync.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"

namespace {

constexpr std::size_t kPersonalItemKindCount = static_cast<std::size_t>(PersonalItemKind::unsavedWork) + 1;
static_assert(kPersonalItemKinds.size() == kPersonalItemKindCount,
              "every kind of PersonalItemKind has its row in kPersonalItemKinds");
constexpr bool personalItemKindsInOrder() {
    for (std::size_t i = 0; i < kPersonalItemKinds.size(); ++i)
        if (static_cast<std::size_t>(kPersonalItemKinds[i].kind) != i) return false;
    return true;
}
static_assert(personalItemKindsInOrder(), "kPersonalItemKinds lists the kinds in the enumeration's order");

constexpr std::uint64_t kPersonalItemMaxAccountRecordBytes = 16 * 1024;
constexpr const char* kPersonalItemRecorderExtension = "caf";
// A camera photo is the largest unsaved work a screen holds.
constexpr std::uint64_t kPersonalItemMaxUnsavedWorkBytes = 256ull * 1024 * 1024;
// A record of unsaved work larger than this (a photo's pixels past any camera's) is not written
// to the device: it is held in memory for this run, as one the device refused.
constexpr std::uint64_t kPersonalItemMaxKeptUnsavedWorkBytes = 64ull * 1024 * 1024;
constexpr const char* kPersonalItemUnsavedWorkExtension = ".plist";
constexpr const char* kPersonalItemUnsavedWorkAccountKey = "account";

bool personalItemIsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool personalItemHoldsBytes(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

std::string personalItemAccountRecordPath(const std::string& tag) {
    if (!PathLocalStore::isSafeName(tag)) return "";
    return PathLocalStore::fullPathOfTempFile(tag, std::string(PersonalItems::kCategoryAccounts), false);
}

std::vector<std::string> personalItemNamesIn(const std::string& folder) {
    if (folder.empty()) return {};
    return PathLocalStore::contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{});
}

// The account an item's tag names (nullopt: no tag, or one whose account is not kept).
std::optional<QueueAccount> personalItemAccountOfTag(const std::optional<std::string>& tag) {
    return tag ? PersonalItems::accountOfTag(*tag) : std::nullopt;
}

// "<stem>-<tag>.<extension>" → the tag; nullopt for a name of no account.
std::optional<std::string> personalItemTagAfterStem(const std::string& name, const std::string& stem, const std::string& extension) {
    const std::string prefix = stem + "-";
    const std::string suffix = "." + extension;
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

// The recordings marked saved in one folder.
void personalItemMarksIn(const std::string& folder, std::vector<std::string>& found) {
    for (const auto& name : personalItemNamesIn(folder)) {
        const std::string path = ns::appendingPathComponent(folder, name);
        if (name.starts_with(PathLocalStore::kSavedMark) && personalItemIsRegularFile(path)) found.push_back(path);
    }
}

// The recordings marked saved: in the work folders (a Save not yet handed over) and kept for
// the next start (D/tmp/do_not_delete_saved/<category>/).
std::vector<std::string> personalItemMarkedSavedFiles() {
    std::vector<std::string> found;
    const std::string store = PathLocalStore::temporaryDirectory();
    for (const auto& category : personalItemNamesIn(store)) {
        const std::string folder = ns::appendingPathComponent(store, category);
        if (category == PathLocalStore::kCategorySaved) {
            for (const auto& kept : personalItemNamesIn(folder))
                personalItemMarksIn(ns::appendingPathComponent(folder, kept), found);
        } else if (!category.starts_with(PathLocalStore::kDoNotDeletePrefix)) {
            personalItemMarksIn(folder, found);
        }
    }
    return found;
}

// A file of one account, named "<stem>-<tag>.<extension>" in its folder, or of none, named
// "<stem>.<extension>" (as files were named before accounts were recorded).
struct PersonalItemTaggedFile {
    std::string path;
    std::optional<std::string> tag;  // nullopt: the file of no account
};

// The files of every account (and the one of none) of a stem in a category's folder of the
// temporary store: the recorder's work files, the annotation slots.
std::vector<PersonalItemTaggedFile> personalItemTaggedFiles(const char* category, const std::string& stem,
                                                            const std::string& extension) {
    std::vector<PersonalItemTaggedFile> found;
    const std::string folder = PathLocalStore::fullPathOfTempFile("", std::string(category), false);
    for (const auto& name : personalItemNamesIn(folder)) {
        auto tag = personalItemTagAfterStem(name, stem, extension);
        if (!tag && name != stem + "." + extension) continue;
        const std::string path = ns::appendingPathComponent(folder, name);
        if (personalItemIsRegularFile(path)) found.push_back(PersonalItemTaggedFile{path, std::move(tag)});
    }
    return found;
}

std::vector<PersonalItemTaggedFile> personalItemRecorderWorkFiles() {
    return personalItemTaggedFiles(PathLocalStore::kCategoryCaf, PersonalItems::kRecorderWorkStem,
                                   kPersonalItemRecorderExtension);
}

std::vector<PersonalItemTaggedFile> personalItemAnnotationSlots() {
    return personalItemTaggedFiles(PathLocalStore::kCategoryConfig, PersonalItems::kAnnotationSlotEntity, "xml");
}

// Unsaved work the device refused to keep, held for this run; `supersedes` names the file of the
// same screen kept before, which this one replaces (listed and released with it).
struct PersonalItemHeldWork {
    QueueAccount account;
    ns::Value record;
    std::string supersedes;
};

std::mutex& personalItemHeldWorkLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, PersonalItemHeldWork>& personalItemHeldWork() {
    static std::map<std::string, PersonalItemHeldWork> held;
    return held;
}

bool personalItemIsHeldInMemory(const std::string& path) {
    return path.starts_with(PersonalItems::kUnsavedWorkInMemoryPrefix);
}

std::string personalItemUnsavedWorkFolder() {
    return PathLocalStore::fullPathOfTempFile("", std::string(PersonalItems::kCategoryUnsavedWork), false);
}

// A name no other keep of this process or an earlier one has: the moment and a counter.
std::string personalItemUnsavedWorkId() {
    static std::atomic<std::uint64_t> counter{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return std::to_string(micros) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::optional<ns::Value> personalItemReadUnsavedWork(const std::string& path) {
    const auto read = ns::FileManager::readRecord(path, kPersonalItemMaxUnsavedWorkBytes);
    if (read.state != ns::FileManager::RecordState::kRead) return std::nullopt;
    auto value = ns::PropertyList::valueFromData(read.bytes);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

// The account of a kept work: its tag's, else the one its record names when that is the tag's.
std::optional<QueueAccount> personalItemAccountOfUnsavedWork(const std::string& tag, const ns::Value& record) {
    if (auto account = PersonalItems::accountOfTag(tag)) return account;
    auto named = QueueAccount::fromValue(record[kPersonalItemUnsavedWorkAccountKey]);
    if (named && PersonalItems::accountTag(*named) == tag) return named;
    return std::nullopt;
}

void personalItemListUnsavedWork(std::vector<PersonalItem>& out) {
    std::vector<std::string> superseded;
    {
        std::lock_guard guard(personalItemHeldWorkLock());
        for (const auto& [path, held] : personalItemHeldWork()) {
            out.push_back(PersonalItem{PersonalItemKind::unsavedWork, held.record["name"].stringValue(), path,
                                       held.account, nullptr});
            if (!held.supersedes.empty()) superseded.push_back(held.supersedes);
        }
    }
    const std::string folder = personalItemUnsavedWorkFolder();
    for (const auto& name : personalItemNamesIn(folder)) {
        const auto dash = name.find('-');
        if (dash == std::string::npos || dash == 0 || !name.ends_with(kPersonalItemUnsavedWorkExtension)) continue;
        const std::string path = ns::appendingPathComponent(folder, name);
        if (!personalItemIsRegularFile(path)) continue;
        if (std::find(superseded.begin(), superseded.end(), path) != superseded.end()) continue;
        const auto record = personalItemReadUnsavedWork(path);
        // A record that cannot be read is still someone's work: listed under no account.
        const std::optional<QueueAccount> account =
            record ? personalItemAccountOfUnsavedWork(name.substr(0, dash), *record) : std::nullopt;
        out.push_back(PersonalItem{PersonalItemKind::unsavedWork, record ? (*record)["name"].stringValue() : "",
                                   path, account, nullptr});
    }
}

// The items of one kind.
void personalItemListKind(PersonalItemKind kind, const CloudService* queue, std::vector<PersonalItem>& out) {
    switch (kind) {
        case PersonalItemKind::upload: {
            if (!queue) return;
            std::lock_guard guard(queue->batchLock());
            for (const auto& entry : *queue->batchQueue()) {
                if (!entry) continue;
                out.push_back(PersonalItem{kind, entry->displayName().value_or(""), entry->realFileName(),
                                           entry->queuedBy(), entry});
            }
            return;
        }
        case PersonalItemKind::savedRecording:
            for (const auto& path : personalItemMarkedSavedFiles())
                out.push_back(PersonalItem{kind, "", path, PersonalItems::accountOfSavedFile(path), nullptr});
            return;
        case PersonalItemKind::recorderWorkFile:
            for (const auto& file : personalItemRecorderWorkFiles()) {
                if (!personalItemHoldsBytes(file.path)) continue;
                out.push_back(PersonalItem{kind, "", file.path, personalItemAccountOfTag(file.tag), nullptr});
            }
            return;
        case PersonalItemKind::annotations:
            for (const auto& file : personalItemAnnotationSlots())
                out.push_back(PersonalItem{kind, "", file.path, personalItemAccountOfTag(file.tag), nullptr});
            return;
        case PersonalItemKind::unsavedWork:
            personalItemListUnsavedWork(out);
            return;
    }
}

// Makes an item that has a file of its own the account's: its file takes the account's name (a
// recording's mark the account's tag, the recorder's work file and the annotation slot the
// account's own file), never over a file the account has (that one is kept, and so is this).
// An upload is its queue's to give (CloudService::giveEntriesTo). False when it stays as it was.
bool personalItemMoveTo(const PersonalItem& item, const QueueAccount& account) {
    std::string moved;
    switch (item.kind) {
        case PersonalItemKind::upload:
            return false;
        case PersonalItemKind::savedRecording:
            moved = PathLocalStore::markWorkFileSaved(item.path, PathLocalStore::savedName(item.path),
                                                      PersonalItems::accountTag(account));
            break;
        case PersonalItemKind::recorderWorkFile:
        case PersonalItemKind::annotations: {
            const std::string target = item.kind == PersonalItemKind::recorderWorkFile
                                           ? PersonalItems::recorderWorkFile(account)
                                           : PersonalItems::annotationSlot(account);
            if (!target.empty() &&
                ::renameat2(AT_FDCWD, item.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                moved = target;
            break;
        }
        case PersonalItemKind::unsavedWork: {
            // Kept anew as the account's (its record names it), then the old one let go.
            const auto record = PersonalItems::unsavedWorkRecord(item.path);
            if (!record) return false;
            const auto kept = PersonalItems::keepUnsavedWork(account, *record);
            if (!kept.onDevice && !personalItemIsHeldInMemory(item.path)) {
                (void)PersonalItems::releaseUnsavedWork(kept.path);
                return false;
            }
            return PersonalItems::releaseUnsavedWork(item.path);
        }
    }
    if (moved.empty()) return false;
    ns::syncToDisk(ns::deletingLastPathComponent(moved));
    return true;
}

}  // namespace

std::string PersonalItems::accountTag(const QueueAccount& account) {
    const ns::Value canonical = QueueAccount{account.company, account.user,
                                             QueueAccount::canonicalServer(account.server)}
                                    .toValue();
    const auto bytes = ns::PropertyList::dataFromValue(canonical).value_or(ns::Data{});
    return MD5DigestString(bytes).substr(0, 16);
}

bool PersonalItems::rememberAccount(const QueueAccount& account) {
    const std::string tag = accountTag(account);
    const std::string path = personalItemAccountRecordPath(tag);
    if (path.empty()) return false;
    if (accountOfTag(tag)) return true;
    // Its folder made inside the home (one that has become a file or a link set aside and made
    // anew), the record and its folder flushed to disk.
    const auto bytes = ns::PropertyList::dataFromValue(account.toValue());
    return bytes && ns::writeRecord(path, *bytes, PathLocalStore::kFileMode);
}

std::optional<QueueAccount> PersonalItems::accountOfTag(const std::string& tag) {
    const std::string path = personalItemAccountRecordPath(tag);
    if (path.empty()) return std::nullopt;
    const auto read = ns::FileManager::readRecord(path, kPersonalItemMaxAccountRecordBytes);
    if (read.state != ns::FileManager::RecordState::kRead) return std::nullopt;
    const auto value = ns::PropertyList::valueFromData(read.bytes);
    auto account = value ? QueueAccount::fromValue(*value) : std::nullopt;
    // A record that is not this tag's account names none.
    if (!account || accountTag(*account) != tag) return std::nullopt;
    return account;
}

std::string PersonalItems::recorderWorkFile(const std::optional<QueueAccount>& account, bool makeFolder) {
    const std::string name = account ? std::string(kRecorderWorkStem) + "-" + accountTag(*account)
                                     : std::string(kRecorderWorkStem);
    return PathLocalStore::fullPathOfTempFile(name + "." + kPersonalItemRecorderExtension,
                                              std::string(PathLocalStore::kCategoryCaf), makeFolder);
}

std::string PersonalItems::annotationSlot(const std::optional<QueueAccount>& account) {
    const std::string entity =
        account ? std::string(kAnnotationSlotEntity) + "-" + accountTag(*account) : std::string(kAnnotationSlotEntity);
    return PathLocalStore::pathOfConfigEntity(entity, true);
}

std::optional<QueueAccount> PersonalItems::accountOfSavedFile(const std::string& path) {
    return personalItemAccountOfTag(PathLocalStore::savedAccountTag(path));
}

std::vector<PersonalItem> PersonalItems::all(const CloudService* queue) {
    std::vector<PersonalItem> items;
    for (const auto& info : kPersonalItemKinds) personalItemListKind(info.kind, queue, items);
    return items;
}

std::vector<PersonalItem> PersonalItems::of(const CloudService* queue, const QueueAccount& account) {
    std::vector<PersonalItem> mine;
    for (auto& item : all(queue)) {
        if (item.account && item.account->sameAccount(account)) mine.push_back(std::move(item));
    }
    return mine;
}

bool PersonalItems::deleteOf(CloudService* queue, const QueueAccount& account) {
    bool whole = true;
    bool uploads = false;
    for (const auto& item : of(queue, account)) {
        switch (item.kind) {
            case PersonalItemKind::upload:
                uploads = true;
                break;
            case PersonalItemKind::savedRecording:
            case PersonalItemKind::recorderWorkFile:
            case PersonalItemKind::annotations:
                PathLocalStore::deleteFile(item.path);
                if (PathLocalStore::fileExistsAtPath(item.path)) whole = false;
                break;
            case PersonalItemKind::unsavedWork:
                if (!releaseUnsavedWork(item.path)) whole = false;
                break;
        }
    }
    if (uploads && queue && !queue->cancelCommandsOf(account)) whole = false;
    return whole;
}

std::vector<PersonalItem> PersonalItems::ofEarlierVersion() {
    std::vector<PersonalItem> items;
    // Looked for without making the recorder's folder (the start's hand-over of a kept recording
    // may just have removed it).
    const std::string recorder = recorderWorkFile(std::nullopt, false);
    if (personalItemHoldsBytes(recorder))
        items.push_back(PersonalItem{PersonalItemKind::recorderWorkFile, "", recorder, std::nullopt, nullptr});
    const std::string slot = annotationSlot(std::nullopt);
    if (!slot.empty() && personalItemIsRegularFile(slot))
        items.push_back(PersonalItem{PersonalItemKind::annotations, "", slot, std::nullopt, nullptr});
    return items;
}

bool PersonalItems::adoptEarlierVersionItems(const QueueAccount& account) {
    bool whole = true;
    for (const auto& item : ofEarlierVersion())
        if (!personalItemMoveTo(item, account)) whole = false;
    return whole;
}

std::vector<std::pair<QueueAccount, std::size_t>> PersonalItems::samePersonElsewhere(const CloudService* queue,
                                                                                    const QueueAccount& account) {
    std::vector<std::pair<QueueAccount, std::size_t>> out;
    for (const auto& item : all(queue)) {
        const auto& owner = item.account;
        if (!owner || !owner->samePerson(account) || owner->sameAccount(account)) continue;
        const auto it = std::find_if(out.begin(), out.end(), [&](const auto& seen) { return seen.first.sameAccount(*owner); });
        if (it == out.end()) out.emplace_back(*owner, 1);
        else ++it->second;
    }
    return out;
}

bool PersonalItems::giveTo(CloudService* queue, const QueueAccount& from, const QueueAccount& to) {
    // A mark names its account by the tag alone: the tag's account is kept first.
    if (!rememberAccount(to)) return false;
    bool whole = true;
    bool uploads = false;
    for (const auto& item : of(queue, from)) {
        switch (item.kind) {
            case PersonalItemKind::upload:
                uploads = true;
                break;
            case PersonalItemKind::savedRecording:
            case PersonalItemKind::recorderWorkFile:
            case PersonalItemKind::annotations:
            case PersonalItemKind::unsavedWork:
                if (!personalItemMoveTo(item, to)) whole = false;
                break;
        }
    }
    if (uploads && queue && !queue->giveEntriesTo(from, to)) whole = false;
    return whole;
}

std::vector<std::string> PersonalItems::workFilesSpared() {
    // A recorder's work file that holds nothing is no recording.
    std::vector<std::string> spared;
    for (auto& file : personalItemRecorderWorkFiles())
        if (personalItemHoldsBytes(file.path)) spared.push_back(std::move(file.path));
    for (auto& path : personalItemMarkedSavedFiles()) spared.push_back(std::move(path));
    return spared;
}

PersonalItems::KeptWork PersonalItems::keepUnsavedWork(const QueueAccount& account, const ns::Value& record,
                                                       const std::string& replacing) {
    ns::Value kept = record;
    kept.set(kPersonalItemUnsavedWorkAccountKey, account.toValue());
    // The tag's account kept when the disk takes it; the record names its account either way.
    (void)rememberAccount(account);
    const bool replacesFile = !replacing.empty() && !personalItemIsHeldInMemory(replacing);
    // The same screen kept again takes its file's place (held in memory, the place of the file it
    // superseded); a new one gets a name of its own.
    std::string path = replacesFile ? replacing : std::string();
    if (!replacing.empty() && !replacesFile) {
        std::lock_guard guard(personalItemHeldWorkLock());
        const auto& held = personalItemHeldWork();
        if (const auto it = held.find(replacing); it != held.end()) path = it->second.supersedes;
    }
    if (path.empty()) {
        const std::string folder = personalItemUnsavedWorkFolder();
        if (!folder.empty())
            path = ns::appendingPathComponent(folder, accountTag(account) + "-" + personalItemUnsavedWorkId() +
                                                          kPersonalItemUnsavedWorkExtension);
    }
    const auto bytes = ns::PropertyList::dataFromValue(kept);
    if (!path.empty() && bytes && bytes->size() <= kPersonalItemMaxKeptUnsavedWorkBytes &&
        ns::writeRecord(path, *bytes, PathLocalStore::kFileMode)) {
        if (!replacing.empty() && !replacesFile) {
            std::lock_guard guard(personalItemHeldWorkLock());
            personalItemHeldWork().erase(replacing);
        }
        return KeptWork{path, true};
    }
    // Refused by the device: held for this run, in place of what this screen kept before.
    std::lock_guard guard(personalItemHeldWorkLock());
    auto& held = personalItemHeldWork();
    std::string supersedes = replacesFile ? replacing : std::string();
    if (!replacing.empty() && !replacesFile) {
        if (const auto it = held.find(replacing); it != held.end()) {
            supersedes = it->second.supersedes;
            held.erase(it);
        }
    }
    const std::string id = std::string(kUnsavedWorkInMemoryPrefix) + personalItemUnsavedWorkId();
    held[id] = PersonalItemHeldWork{account, std::move(kept), std::move(supersedes)};
    return KeptWork{id, false};
}

std::optional<ns::Value> PersonalItems::unsavedWorkRecord(const std::string& path) {
    if (personalItemIsHeldInMemory(path)) {
        std::lock_guard guard(personalItemHeldWorkLock());
        const auto& held = personalItemHeldWork();
        const auto it = held.find(path);
        if (it == held.end()) return std::nullopt;
        return it->second.record;
    }
    return personalItemReadUnsavedWork(path);
}

bool PersonalItems::releaseUnsavedWork(const std::string& path) {
    std::string file = path;
    if (personalItemIsHeldInMemory(path)) {
        std::lock_guard guard(personalItemHeldWorkLock());
        auto& held = personalItemHeldWork();
        const auto it = held.find(path);
        if (it == held.end()) return true;
        file = it->second.supersedes;
        held.erase(it);
    }
    if (file.empty() || !personalItemIsRegularFile(file)) return true;
    PathLocalStore::deleteFile(file);
    if (PathLocalStore::fileExistsAtPath(file)) return false;
    ns::syncToDisk(ns::deletingLastPathComponent(file));
    return true;
}
