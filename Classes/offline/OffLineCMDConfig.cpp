#include "Classes/offline/OffLineCMDConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/Value.h"

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970: the epoch the store names count from.
constexpr double kReferenceDateSince1970 = 978307200.0;
constexpr const char kNameAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?";
constexpr int kNameDigits = 10;
// The characters that the other form of a folder key escapes in addition.
constexpr const char* kAlternateKeyEscapes = ":?-=.";

std::optional<std::string> indexFilePath() {
    return Path::getOffLineLocalPath(std::string(OffLineCMDConfig::kIndexPath));
}

bool isUsableKey(const std::optional<std::string>& key) {
    return key && !key->empty();
}

constexpr double kOffLineCMDConfigBytesPerMiB = 1048576.0;

// A listing file when the command has a listing, else the command's archive.
void writeListing(CloudServiceCommand& command, const std::optional<std::string>& bytes, const std::string& name) {
    if (bytes) {
        CloudServiceCommand::writeListingFileFromOffLine(name, *bytes);
    } else {
        command.write2FileFromOffLine(name);
    }
}

// The most the index holds: a folder's escaped path and a store name per offline folder.
constexpr std::uint64_t kMaxIndexBytes = 16u << 20;
constexpr const char* kMessageIndexRebuilt = "message_offline_index_rebuilt";

// The key a stored listing was kept under: the folder its command lists (the escaped path the
// listing was asked for), else the escaped form of the path its answer names.
std::optional<std::string> keyOfStoredListing(const CloudServiceCommand& command) {
    if (auto in = command.inputParameter(); in && isUsableKey(in->pathName())) return in->pathName();
    if (auto out = command.outputParameter(); out && isUsableKey(out->pathName()))
        return Path::urlPathFromPath(*out->pathName());
    return std::nullopt;
}

}  // namespace

OffLineCMDConfig::OffLineCMDConfig() {
    const auto path = indexFilePath();
    if (!path) return;
    auto read = ns::FileManager::readRecord(*path, kMaxIndexBytes);
    if (read.state == ns::FileManager::RecordState::kRead) {
        const auto index = ns::PropertyList::valueFromData(read.bytes);
        // An index is a dictionary of store names: one holding anything else is no index.
        const auto* entries = index ? index->asDictionary() : nullptr;
        if (entries && std::all_of(entries->begin(), entries->end(),
                                   [](const auto& entry) { return entry.second.asString() != nullptr; })) {
            for (const auto& [key, value] : *entries) cmdDict_.emplace(key, *value.asString());
            return;
        }
        read.state = ns::FileManager::RecordState::kDamaged;
    }
    if (read.state != ns::FileManager::RecordState::kDamaged) return;
    // The index cannot be read: it is kept aside, and the listings the store still holds are
    // found again by what they list; the person is told how many and where the old index is.
    const auto aside = ns::DamagedFiles::setAside(read.damagedPath);
    const std::string keptAt = aside.value_or(read.damagedPath);
    const std::int64_t found = findStoredListingsLocked();
    writeIndexLocked();
    const std::string message = ns::localizedFormat(kMessageIndexRebuilt, found, keptAt);
    if (aside) {
        ns::DamagedFiles::tellAbout(keptAt, message);
    } else {
        ns::DamagedFiles::tell(message);
    }
}

std::int64_t OffLineCMDConfig::findStoredListingsLocked() {
    const auto index = indexFilePath();
    if (!index) return 0;
    const std::string folder = ns::deletingLastPathComponent(*index) + kStorePrefix;
    const std::string extension = std::string(".") + CloudServiceCommand::kCommandFileExtension;
    std::int64_t found = 0;
    for (const auto& file : ns::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        if (file.size() <= extension.size() || !file.ends_with(extension)) continue;
        const std::string name = kStorePrefix + file.substr(0, file.size() - extension.size());
        const auto command = CloudServiceCommand::read2CmdFromOffLine(name);
        const auto key = command ? keyOfStoredListing(*command) : std::nullopt;
        if (key && cmdDict_.emplace(*key, name).second) ++found;
    }
    return found;
}

std::string OffLineCMDConfig::getRandomString() {
    const double seconds = std::floor(ns::now() - kReferenceDateSince1970);
    std::int64_t n = static_cast<std::int64_t>(random()) * static_cast<std::int64_t>(seconds);
    std::string name = kStorePrefix;
    for (int i = 0; i < kNameDigits; ++i) {
        // A device clock set before 2001 makes n negative; its digits are taken by magnitude.
        const auto digit = static_cast<std::size_t>(std::llabs(n % 64));
        name += kNameAlphabet[digit];
        n /= 64;
    }
    return name;
}

std::string OffLineCMDConfig::drawDistinctNameLocked() const {
    while (true) {
        std::string name = getRandomString();
        bool taken = false;
        for (const auto& entry : cmdDict_) {
            if (entry.second == name) {
                taken = true;
                break;
            }
        }
        if (!taken) return name;
    }
}

void OffLineCMDConfig::writeIndexLocked() {
    const auto path = indexFilePath();
    if (!path) return;
    ns::Value index = ns::Value::dictionary();
    for (const auto& [key, name] : cmdDict_) index.set(key, name);
    const auto xml = ns::PropertyList::xmlFromValue(index);
    // Its folder made inside the home (one that has become a file or a link set aside and made
    // anew, never written through). A failed write is not reported: the index in memory stays
    // authoritative for this run, and the next change writes it whole again.
    if (!xml || !ns::writeRecord(*path, *xml, Path::kFileMode)) return;
}

bool OffLineCMDConfig::saveCMDToLocal(const std::shared_ptr<CloudServiceCommand>& command,
                                      const std::optional<std::string>& key) {
    if (!command || !isUsableKey(key)) return true;
    const auto bytes = command->listingFileBytes();
    const double listingMiB = bytes ? static_cast<double>(bytes->size()) / kOffLineCMDConfigBytesPerMiB : 0.0;
    if (OffLineBatchThread::freeSpaceMiB() - listingMiB < OffLineBatchThread::kFreeSpaceFloorMiB) return false;
    std::lock_guard<std::mutex> guard(cmdLock_);
    const std::string name = drawDistinctNameLocked();
    if (const auto old = cmdDict_.find(*key); old != cmdDict_.end())
        CloudServiceCommand::deleteFileForOffLine(old->second);
    cmdDict_[*key] = name;
    writeIndexLocked();
    writeListing(*command, bytes, name);
    return true;
}

void OffLineCMDConfig::updateCMDToLocal(const std::shared_ptr<CloudServiceCommand>& command,
                                        const std::optional<std::string>& oldKey,
                                        const std::optional<std::string>& newKey) {
    if (!command || !isUsableKey(oldKey) || !isUsableKey(newKey)) return;
    std::lock_guard<std::mutex> guard(cmdLock_);
    const std::string name = drawDistinctNameLocked();
    for (const std::string* key : {&*oldKey, &*newKey}) {
        if (const auto entry = cmdDict_.find(*key); entry != cmdDict_.end()) {
            CloudServiceCommand::deleteFileForOffLine(entry->second);
        }
    }
    cmdDict_.erase(*oldKey);
    cmdDict_[*newKey] = name;
    writeIndexLocked();
    writeListing(*command, command->listingFileBytes(), name);
}

void OffLineCMDConfig::deleteCMDFromLocal(const std::optional<std::string>& key) {
    if (!isUsableKey(key)) return;
    const std::string prefix = key->back() == '/' ? *key : *key + "/";
    std::lock_guard<std::mutex> guard(cmdLock_);
    for (auto entry = cmdDict_.begin(); entry != cmdDict_.end();) {
        if (entry->first == *key || entry->first.rfind(prefix, 0) == 0) {
            CloudServiceCommand::deleteFileForOffLine(entry->second);
            entry = cmdDict_.erase(entry);
        } else {
            ++entry;
        }
    }
    writeIndexLocked();
}

std::shared_ptr<CloudServiceCommand> OffLineCMDConfig::getCMDFromLocal(
    const std::optional<std::string>& key) {
    if (!isUsableKey(key)) return nullptr;
    std::lock_guard<std::mutex> guard(cmdLock_);
    auto lookUp = [this](const std::string& k) -> std::string {
        const auto entry = cmdDict_.find(k);
        return entry == cmdDict_.end() ? std::string() : entry->second;
    };
    std::string name = lookUp(*key);
    if (name.empty()) {
        // Listings stored under the form that also escapes ":?-=." are found from the plain form.
        if (const auto plain = Path::pathFromUrlPath(*key)) {
            if (const auto alternate = Path::urlPathFromPath(*plain, std::string(kAlternateKeyEscapes))) {
                name = lookUp(*alternate);
            }
        }
    }
    if (name.empty()) return nullptr;
    return CloudServiceCommand::read2CmdFromOffLine(name);
}

void OffLineCMDConfig::clearALLData() {
    std::lock_guard<std::mutex> guard(cmdLock_);
    if (const auto path = indexFilePath(); path && Path::fileExistsAtPath(*path)) Path::deleteFile(*path);
    cmdDict_.clear();
}

std::map<std::string, std::string> OffLineCMDConfig::cmdDict() const {
    std::lock_guard<std::mutex> guard(cmdLock_);
    return cmdDict_;
}
