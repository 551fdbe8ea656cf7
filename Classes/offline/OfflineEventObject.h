#pragma once
// OfflineEventObject: one command queued for an offline job (switch on, switch off, start
// download), made from the notification that carried it. OfflineEventCode and OfflineJobStatus
// are the event codes and the job statuses of the offline mode.
//
// Threading: made on the posting thread, read on the batch thread; the fields are set once
// before the event is queued (the code and the poster are atomics all the same).

#include <atomic>
#include <cstdint>

#include "platform/foundation/Value.h"

enum OfflineEventCode : std::int32_t {
    kOfflineEventNone = 0,
    kOfflineEventSwitchOn = 1,
    kOfflineEventSwitchOff = 2,
    kOfflineEventStartDownload = 3,
};

enum OfflineJobStatus : std::int64_t {
    kOfflineJobInit = 0,
    kOfflineJobDone = 1,
    kOfflineJobTodoMaking = 2,
    kOfflineJobDownloading = 3,
    kOfflineJobDiffMaking = 4,
    kOfflineJobUpdating = 5,
    kOfflineJobDeleting = 6,
    kOfflineJobUpdateWait = 7,
    kOfflineJobNoFreeSpace = 8,
};

class OfflineEventObject {
public:
    OfflineEventObject() = default;
    OfflineEventObject(std::int32_t code, const void* poster, ns::Value info)
        : event(code), object(poster), userInfo(std::move(info)) {}

    // The event code (OfflineEventCode).
    std::atomic<std::int32_t> event{kOfflineEventNone};
    // The identity of the notification's poster (not owned; the offline settings screen when it
    // posted). Compare it with OffLineSetViewController::instanceForObject().
    std::atomic<const void*> object{nullptr};
    // The notification's userInfo (a dictionary of texts, or null).
    ns::Value userInfo;
};
