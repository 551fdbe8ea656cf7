// The import list (names of files handed over by other applications, kept in the documents'
// "Inbox"): whatever the list file holds, loading it deletes nothing outside the inbox, and
// leaves an empty list file readable by the user alone.
#include <sys/stat.h>

#include <string>

#include "Classes/data/CommonAppConfig.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"

CC_FUZZ_TARGET(import_list) {
    fuzz::setUpSandbox();
    const std::string documents = ns::FileManager::documentsDirectory();
    const std::string inbox = documents + "/Inbox";
    // Files that no list may reach: beside the inbox, above the documents, in a look-alike folder.
    const std::string sentinels[] = {documents + "/keep.txt", fuzz::sandboxHome() + "/keep.txt",
                                     documents + "/Inbox2/keep.txt", documents + "/Inbox2"};
    for (const auto& sentinel : sentinels) {
        if (sentinel.ends_with("/Inbox2")) continue;
        ns::FileManager::createDirectory(ns::deletingLastPathComponent(sentinel), true);
        FUZZ_CHECK(ns::FileManager::writeFile(sentinel, std::string_view("keep"), false),
                   "a file of the case could not be written");
    }
    ns::FileManager::createDirectory(inbox, true);
    const std::string listPath = CommonAppConfig::importFileListPath();
    ns::FileManager::createDirectory(ns::deletingLastPathComponent(listPath), true);
    FUZZ_CHECK(ns::FileManager::writeFile(listPath, std::string_view(reinterpret_cast<const char*>(data), size), false),
               "a file of the case could not be written");
    {
        CommonAppConfig config;
        FUZZ_CHECK(config.importFileArray().empty(), "the list is not empty after start");
    }
    for (const auto& sentinel : sentinels) {
        FUZZ_CHECK(ns::FileManager::fileExists(sentinel), "a file outside the inbox was deleted: " + sentinel);
    }
    const auto stored = ns::PropertyList::readFile(listPath);
    FUZZ_CHECK(stored && stored->isArray() && stored->asArray()->empty(), "the list file is not an empty list");
    struct stat status {};
    FUZZ_CHECK(::stat(listPath.c_str(), &status) == 0 && (status.st_mode & 077) == 0,
               "the list file is readable by others");
    return 0;
}
