#pragma once
// OffLineLog: the offline access log. Every access to a file kept on the device becomes one JSON
// record (company, user, "localfile", "read", the display path, the JST time), queued in
// Documents/OffLineLogData/OffLineLog.data (a property-list array, oldest first) and uploaded one
// by one to "/OFFLINE_LOG" by the application delegate's loop.
//
// Threading: records are added on the opening thread, the upload runs on the loop thread; every
// change of the queue and every write of its file happens under the log's lock, which the upload
// does not hold during a request.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/data/OfflineEngineHooks.h"

class OffLineLog : public OfflineAccessLog {
public:
    static constexpr std::size_t kMaxRecords = 1500;
    static constexpr double kMinFreeFraction = 0.01;

    // Loads the queue file; an absent or unreadable file gives an empty queue.
    OffLineLog();

    // One record's text.
    static std::string createJsonOfflineLogKK(const std::string& kk, const std::string& uk, const std::string& type,
                                              const std::string& act, const std::string& fp, const std::string& lat);
    void createJsonAndSaveOfflineLogFP(const std::string& path) override;
    void saveLogToLocalFile();
    void uploadLogic() override;
    void deleteOfflineLogFile() override;
    std::vector<std::string> logNeedUploadArray() const;
    // The queue file's path.
    static std::string queueFilePath();

private:
    void saveLocked();

    mutable std::mutex lock_;
    std::vector<std::string> logNeedUploadArray_;
};
