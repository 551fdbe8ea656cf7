#pragma once
// OffLineCMDConfig: the offline listing cache. For every folder of every offline job it keeps
// the listing command of the folder's last download walk, archived in the offline store under a
// random name ("/CMDFolder/" + ten characters); the index file "CMDList.config" (a property list
// dictionary in the offline store) maps the folder's escaped path to that name.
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

    // Loads the index file; an absent or unreadable file gives an empty index.
    OffLineCMDConfig();
    OffLineCMDConfig(const OffLineCMDConfig&) = delete;
    OffLineCMDConfig& operator=(const OffLineCMDConfig&) = delete;

    void saveCMDToLocal(const std::shared_ptr<CloudServiceCommand>& command, const std::optional<std::string>& key);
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
    std::string drawDistinctNameLocked() const;

    mutable std::mutex cmdLock_;
    std::map<std::string, std::string> cmdDict_;
};
