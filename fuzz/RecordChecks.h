#pragma once
// Checks shared by the targets that read file records (folder listings, CSV answers, command
// files): texts are UTF-8, a record archives and reads back equal, and every local path the
// client makes from a record's server path or name lies inside its root folder.
//
// Needs fuzz::setUpSandbox() first (the roots are folders of the sandbox).

#include <memory>
#include <string>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/KeyedArchiver.h"

namespace fuzz {

inline void checkLocalPathsOfName(const std::optional<std::string>& serverPathOrName) {
    if (!serverPathOrName) return;
    const std::string& text = *serverPathOrName;
    const std::string documents = PathLocalStore::documentDirectory();
    const std::string temporary = PathLocalStore::temporaryDirectory();
    if (auto offline = PathLocalStore::getOffLineLocalPath(text)) {
        FUZZ_CHECK(liesInside(*offline, documents + "/OffLineData"), "offline path outside its root: " + shown(*offline));
    }
    if (auto offline = PathLocalStore::getOffLineLocalPath(text, std::string("cmd"))) {
        FUZZ_CHECK(liesInside(*offline, documents + "/OffLineData"), "offline path outside its root: " + shown(*offline));
    }
    const std::string cached = PathLocalStore::randomFileNameBasedOnInCacheFolder(text);
    FUZZ_CHECK(cached.empty() || liesInside(cached, temporary + "/CacheFile"),
               "cache file outside its root: " + shown(cached));
    const std::string temp = PathLocalStore::fullPathOfTempFile(text, std::nullopt, false);
    FUZZ_CHECK(temp.empty() || liesInside(temp, temporary), "temporary file outside its root: " + shown(temp));
}

inline void checkRecord(const std::shared_ptr<fileInformation>& record) {
    FUZZ_CHECK(record != nullptr, "null record in a list");
    for (const auto& text : {record->displayName(), record->fullPath(), record->uk(), record->owner(),
                             record->ownername(), record->folderid(), record->author()}) {
        if (text) FUZZ_CHECK(isValidUtf8(*text), "record text not UTF-8: " + shown(*text));
    }
    const auto archived = ns::KeyedArchiver::archivedData(*record);
    FUZZ_CHECK(archived.has_value(), "a record read from the server cannot be archived");
    const auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<fileInformation>(*archived);
    FUZZ_CHECK(back && record->compareFileInformation(*back), "a record changed through its archive");

    checkLocalPathsOfName(record->displayName());
    checkLocalPathsOfName(Path::fullPathOfFileInfo(record));
    checkLocalPathsOfName(Path::uniformPathOfFileInfo(record));
    if (auto briefcase = CloudServiceCommand::briefCasePath(Path::fullPathOfFileInfo(record))) {
        checkLocalPathsOfName(briefcase);
    }
}

}  // namespace fuzz
