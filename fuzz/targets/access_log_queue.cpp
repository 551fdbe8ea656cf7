// The queue file of the offline access log (records waiting for upload): whatever it holds, the
// queue reads as texts the file can carry, and written back it reads the same (a record that
// could not be written would make every later write of the queue fail and lose what follows).
#include <string>

#include "Classes/offline/OffLineLog.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"

CC_FUZZ_TARGET(access_log_queue) {
    fuzz::setUpSandbox();
    const std::string path = OffLineLog::queueFilePath();
    ns::FileManager::createDirectory(ns::deletingLastPathComponent(path), true, mode_t(0700));
    FUZZ_CHECK(ns::FileManager::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size), false),
               "a file of the case could not be written");
    std::vector<std::string> queue;
    {
        OffLineLog log;
        queue = log.logNeedUploadArray();
        for (const auto& record : queue) {
            FUZZ_CHECK(ns::PropertyList::isXmlSafeText(record), "a queued record the file cannot carry: " +
                                                                     fuzz::shown(record));
        }
        log.saveLogToLocalFile();
    }
    OffLineLog again;
    FUZZ_CHECK(again.logNeedUploadArray() == queue, "the queue changed through its file");
    ns::FileManager::removeItem(path);
    return 0;
}
