#pragma once
// VarnholtCloudService: the application's storage client, the command engine (CloudService) with
// the four hooks the application fills:
//   - after every executed command: a success moves the expiry of the personal folder's offline
//     copies forward (when the storage configuration checks it);
//   - a change of network reachability to anything but "not reachable" restarts the upload queue;
//   - the page count kept beside a cached first PDF page: the session settings' current count;
//   - a queued upload whose chosen shared target folder is gone is moved to the default folder of
//     its kind (photo, memo, recording, shortcut), and that kind's chosen folder is forgotten.
// installApplicationServices() installs the application's trash switch and display-name
// dictionary behind the storage client's NeighbourServices hooks.
//
// One instance, made by the data manager over the REST adaptor and held by std::shared_ptr.
// Threading as CloudService: doCommand runs on the thread of the execution mode, the upload hook
// on the upload thread, the reachability hook on the thread that posts the change.

#include <memory>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/CloudService.h"

class VarnholtCloudService : public CloudService {
public:
    static constexpr const char* kUploadSetClearBtnResetNotification = "uploadSetClearBtnReset";

    explicit VarnholtCloudService(std::shared_ptr<StorageServiceAdaptor> storage);
    ~VarnholtCloudService() override;

    void reachabilityChanged(const ns::Notification& notification) override;
    Text getPDFFileCountUseCaChe() override;
    void convertToDefaultUploadSet(const Command& command) override;

    // The trash switch of the brand configuration and its display names by key path, reached
    // through commonAppDelegate at each call.
    static void installApplicationServices();

protected:
    void commandDidRun(const Command& command) override;
};
