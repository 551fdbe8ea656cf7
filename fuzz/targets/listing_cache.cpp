// The offline listing cache: its index file (folder key -> store name of the archived listing)
// and the listings it names. Whatever the index and a listing hold, the records read lie inside
// their roots (RecordChecks), looking up, replacing and deleting listings touches nothing outside
// the offline store, and the index writes back and reads the same.
//
// Input: the index file, the record separator 0x1E, then the bytes of the listing stored under
// the name "/CMDFolder/fuzzfuzz00".
#include <string>

#include "Classes/offline/OffLineCMDConfig.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"

CC_FUZZ_TARGET(listing_cache) {
    fuzz::setUpSandbox();
    fuzz::Input in(data, size);
    const std::string index = in.field();
    const std::string listing = in.rest();

    const auto indexPath = PathLocalStore::getOffLineLocalPath(std::string(OffLineCMDConfig::kIndexPath));
    const auto listingPath =
        PathLocalStore::getOffLineLocalPath(std::string("/CMDFolder/fuzzfuzz00"), std::string("cmd"));
    FUZZ_CHECK(indexPath && listingPath, "no store paths");
    const std::string store = ns::deletingLastPathComponent(*indexPath);
    ns::FileManager::createDirectory(ns::deletingLastPathComponent(*listingPath), true, mode_t(0700));
    FUZZ_CHECK(ns::FileManager::writeFile(*indexPath, std::string_view(index), false),
               "a file of the case could not be written");
    FUZZ_CHECK(ns::FileManager::writeFile(*listingPath, std::string_view(listing), false),
               "a file of the case could not be written");
    // Files outside the store that no index may reach.
    const std::string documents = ns::FileManager::documentsDirectory();
    const std::string sentinels[] = {documents + "/keep", documents + "/keep.cmd", fuzz::sandboxHome() + "/keep",
                                     fuzz::sandboxHome() + "/keep.cmd"};
    for (const auto& sentinel : sentinels)
        FUZZ_CHECK(ns::FileManager::writeFile(sentinel, std::string_view("keep"), false),
                   "a file of the case could not be written");

    {
        OffLineCMDConfig cache;
        const auto entries = cache.cmdDict();
        for (const auto& [key, name] : entries) {
            FUZZ_CHECK(fuzz::isValidUtf8(key) && fuzz::isValidUtf8(name), "index text not UTF-8");
            if (auto command = cache.getCMDFromLocal(key)) {
                auto output = command->outputParameter();
                if (auto records = output ? output->fileInfo() : nullptr) {
                    for (const auto& record : *records) fuzz::checkRecord(record);
                }
            }
        }
        // A listing saved under a new key: the index reads back with it.
        auto command = CommandFactory::makeLsCommand(std::string("/FOLDER/fuzz"));
        cache.saveCMDToLocal(command, std::string("/FOLDER/fuzz-new"));
        OffLineCMDConfig reread;
        FUZZ_CHECK(reread.cmdDict() == cache.cmdDict(), "the index changed through its file");
        FUZZ_CHECK(reread.cmdDict().count("/FOLDER/fuzz-new"), "a saved listing is not in the index");
        // Replacing and deleting every listing.
        for (const auto& [key, name] : entries) {
            cache.updateCMDToLocal(command, key, key + "/moved");
            cache.deleteCMDFromLocal(key + "/moved");
        }
        cache.clearALLData();
    }
    for (const auto& sentinel : sentinels) {
        FUZZ_CHECK(ns::FileManager::fileExists(sentinel), "a file outside the offline store was deleted: " + sentinel);
        ns::FileManager::removeItem(sentinel);
    }
    ns::FileManager::removeItem(store);
    return 0;
}
