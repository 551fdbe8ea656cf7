#pragma once
// Test doubles of the offline engine and the offline access log, for the tests of the layers below
// the offline library (data layer, frame): they record what is asked of them, from any thread.
// tests/frame/OfflineTestDoubles.h adds the settings screen and installs them all.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/data/OfflineEngineHooks.h"

namespace offlinedoubles {

// Keeps the calls in the order they came, from any thread.
class CallLog {
public:
    void add(std::string call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

class RecordingOfflineEngine : public OfflineEngine, public CallLog {
public:
    void initThread(bool isForceLogin) override { add(isForceLogin ? "initThread:1" : "initThread:0"); }
    void stopBatch() override { add("stopBatch"); }
    void shutDown() override { add("shutDown"); }
    void setIsLockScreen(bool value) override {
        isLockScreen.store(value);
        add(value ? "setIsLockScreen:1" : "setIsLockScreen:0");
    }
    void setIsMemoryShort(bool value) override {
        isMemoryShort.store(value);
        add(value ? "setIsMemoryShort:1" : "setIsMemoryShort:0");
    }
    void saveJobToDiskHoldingLock() override { add("saveJobToDiskHoldingLock"); }
    void dropAllJobs() override { add("dropAllJobs"); }
    void switchOffRootJobs(std::int64_t folderType) override { add("switchOffRootJobs:" + std::to_string(folderType)); }
    std::shared_ptr<BriefCaseList> arrayBriefCase() const override {
        std::lock_guard<std::mutex> guard(listsLock_);
        return arrayBriefCase_;
    }
    std::shared_ptr<BriefCaseList> arrayBriefCaseOnline() const override {
        std::lock_guard<std::mutex> guard(listsLock_);
        return arrayBriefCaseOnline_;
    }
    void setBriefCaseLists(std::shared_ptr<BriefCaseList> list, std::shared_ptr<BriefCaseList> online) override {
        add("setBriefCaseLists");
        std::lock_guard<std::mutex> guard(listsLock_);
        arrayBriefCase_ = std::move(list);
        arrayBriefCaseOnline_ = std::move(online);
    }
    bool isBriefCaseDownloading() const override { return false; }
    void refreshFvrtFolderInfos() override { add("refreshFvrtFolderInfos"); }

    std::atomic<bool> isLockScreen{false};
    std::atomic<bool> isMemoryShort{false};

private:
    mutable std::mutex listsLock_;
    std::shared_ptr<BriefCaseList> arrayBriefCase_ = std::make_shared<BriefCaseList>();
    std::shared_ptr<BriefCaseList> arrayBriefCaseOnline_ = std::make_shared<BriefCaseList>();
};

class RecordingOfflineLog : public OfflineAccessLog, public CallLog {
public:
    void createJsonAndSaveOfflineLogFP(const std::string& path) override { add("createJsonAndSaveOfflineLogFP:" + path); }
    void uploadLogic() override { add("uploadLogic"); }
    void deleteOfflineLogFile() override { add("deleteOfflineLogFile"); }
};

// The paths the log was asked to record since it was last emptied.
inline std::vector<std::string> loggedPaths(const RecordingOfflineLog& log) {
    static const std::string prefix = "createJsonAndSaveOfflineLogFP:";
    std::vector<std::string> paths;
    for (const auto& call : log.calls()) {
        if (call == "deleteOfflineLogFile") paths.clear();
        else if (call.rfind(prefix, 0) == 0) paths.push_back(call.substr(prefix.size()));
    }
    return paths;
}

}  // namespace offlinedoubles
