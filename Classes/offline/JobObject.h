#pragma once
// JobObject: one offline job, the unit of offline synchronisation: a top-level folder of My
// Folder (folderType 0, path "/FOLDER/<name>") or of the Shared Folder (1, "/SHAREFOLDER/<name>").
// It listens for the job notifications ("OEON_BUTTON", "OEOFF_BUTTON", "OESTART_DOWNLOAD_BUTTON",
// "UPDATE_PASTE_BUTTON"), queues those naming its folder as events, and owns the three
// OffLineData of its folder.
//
// Threading: the notification handlers run on the posting thread and only append to the event
// queue under its own lock; getNextEvent runs on the batch thread. Flags and status are atomics;
// the name and the folder records are guarded by the job's field lock.
//
// Ownership: made with create() (the observers hold it weakly); the engine's targetList owns it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/offline/OffLineData.h"
#include "Classes/offline/OfflineEventObject.h"

namespace ns {
struct Notification;
}

class JobObject : public std::enable_shared_from_this<JobObject> {
public:
    static constexpr const char* kOnNotification = "OEON_BUTTON";
    static constexpr const char* kOffNotification = "OEOFF_BUTTON";
    static constexpr const char* kStartDownloadNotification = "OESTART_DOWNLOAD_BUTTON";
    static constexpr const char* kPasteNotification = "UPDATE_PASTE_BUTTON";
    static constexpr std::int64_t kFolderTypeMyFolder = 0;
    static constexpr std::int64_t kFolderTypeShareFolder = 1;

    // A new job (status 0, switched on, empty data) registered for the four notifications.
    static std::shared_ptr<JobObject> create();
    ~JobObject();
    JobObject(const JobObject&) = delete;
    JobObject& operator=(const JobObject&) = delete;

    // --- fields ---
    std::atomic<bool> isDel{false};
    std::atomic<bool> isDownloading{false};
    std::atomic<std::int64_t> status{kOfflineJobInit};
    std::atomic<std::int64_t> folderType{kFolderTypeMyFolder};
    std::string folderName() const;
    void setFolderName(std::string name);
    const std::shared_ptr<OffLineData> data = std::make_shared<OffLineData>();
    const std::shared_ptr<OffLineData> dataNew = std::make_shared<OffLineData>();
    const std::shared_ptr<OffLineData> dataNew2 = std::make_shared<OffLineData>();
    std::shared_ptr<fileInformation> infoJob() const;
    void setInfoJob(std::shared_ptr<fileInformation> info);
    std::shared_ptr<fileInformation> infoJobMyFolder() const;
    void setInfoJobMyFolder(std::shared_ptr<fileInformation> info);
    OffLineTextList rightFilesArray;
    // The paths of the items the last download walk passed over: names that cannot be files of
    // the offline store ("..", control characters). Not saved.
    OffLineTextList passedOverItems;

    // The job's folder path: "/FOLDER/<name>" for type 0, "/SHAREFOLDER/<name>" otherwise.
    std::string folderPath() const;

    // --- events ---
    // The oldest queued event, or an event with code 0 when the queue is empty.
    std::shared_ptr<OfflineEventObject> getNextEvent();
    std::size_t queuedEventCount() const;
    void exeOEOnButton(const ns::Notification& notification);
    void exeOEOffButton(const ns::Notification& notification);
    void exeOEStartButton(const ns::Notification& notification);
    void receiveUIEvent(const ns::Notification& notification);

    // --- held data ---
    // Status 0, the folder's cached listings dropped, data/dataNew/dataNew2 cleared, the queue
    // emptied; isDel unchanged.
    void clearData();
    // Deletes the held copy, command file and thumbnails of every file key of data that is not
    // in rightFilesArray (the map entries stay).
    void clearFilesAfterDownloadFinish();

private:
    JobObject() = default;
    void registerObservers();
    void enqueueSwitch(const ns::Notification& notification, std::int32_t code, const char* nameKey);

    mutable std::mutex fieldLock_;
    std::string folderName_;
    std::shared_ptr<fileInformation> infoJob_;
    std::shared_ptr<fileInformation> infoJobMyFolder_;

    mutable std::mutex eventLock_;
    std::deque<std::shared_ptr<OfflineEventObject>> eventQueue_;
};
