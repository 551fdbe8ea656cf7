#pragma once
// OffLineCMDConfig: the offline listing cache. For every folder of every offline job it keeps
// the listing command of the folder's last download walk in the offline store under a random name
// ("/CMDFolder/" + ten characters), as a listing file (one compact record per entry, see
// CloudServiceCommand::listingFileBytes); the index file "CMDList.config" (a property list
// dictionary in the offline store) maps the folder's escaped path to that name. Listings that
// older versions stored as keyed archives are read as they are.
//
// Threading: every operation runs on the caller's thread and serialises on cmdLock; none of them
// holds it while calling another.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CloudServiceCommand;

class OffLineCMDConfig {
public:
    static constexpr const char* kIndexPath = "/CMDList.config";
    static constexpr const char* kStorePrefix = "/CMDFolder/";

    // Loads the index file; an absent file gives an empty index. An index that cannot be read
    // (no whole property list dictionary, no regular file, a link, too large) is kept aside
    // (ns::DamagedFiles), the listings of the store are found again by the folders they list,
    // the new index is written and the person is told.
    OffLineCMDConfig();
    OffLineCMDConfig(const OffLineCMDConfig&) = delete;
    OffLineCMDConfig& operator=(const OffLineCMDConfig&) = delete;

    // Stores the command's listing under the key, replacing the key's old one. The listing counts
    // against the free-space floor: when the device would be left with less than
    // OffLineBatchThread::kFreeSpaceFloorMiB once it is written, nothing is written or changed and
    // the answer is false. True otherwise (also when there is nothing to store).
    bool saveCMDToLocal(const std::shared_ptr<CloudServiceCommand>& command, const std::optional<std::string>& key);
    void updateCMDToLocal(const std::shared_ptr<CloudServiceCommand>& command, const std::optional<std::string>& oldKey,
                          const std::optional<std::string>& newKey);
    void deleteCMDFromLocal(const std::optional<std::string>& key);
    std::shared_ptr<CloudServiceCommand> getCMDFromLocal(const std::optional<std::string>& key);
    void clearALLData();
    // A new store name: "/CMDFolder/" + ten characters of 0-9a-zA-Z!?.
    static std::string getRandomString();

    // A copy of the index.
    std::map<std::string, std::string> cmdDict() const;

private:
    void writeIndexLocked();
    // Adds every listing of the store whose folder the index does not name; answers how many.
    std::int64_t findStoredListingsLocked();
    std::string drawDistinctNameLocked() const;

    mutable std::mutex cmdLock_;
    std::map<std::string, std::string> cmdDict_;
};
