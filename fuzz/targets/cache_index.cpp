// The GET-cache index: its entries name files inside the temporary store only (the cache deletes
// the files its entries name), and the index writes back and reads the same.
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"

CC_FUZZ_TARGET(cache_index) {
    fuzz::setUpSandbox();
    CmdCache::registerArchiveClass();
    const std::string folder = PathLocalStore::temporaryDirectory() + "/fuzz-cache";
    const std::string file = folder + "/cache.data";
    ns::FileManager::createDirectory(folder, true);
    FUZZ_CHECK(ns::FileManager::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size), false),
               "a file of the case could not be written");

    HistoryBuffer buffer;
    // Nothing is checked about the read itself: when it yields no entries, the loops below run
    // zero times and the empty index must still survive the write and the second read.
    CloudService::readFrom(file, [&](const ns::KeyedUnarchiver& coder) { buffer.unarchiveFrom(&coder); });
    const auto entries = buffer.cmdCacheArray();
    const std::string temporary = PathLocalStore::temporaryDirectory();
    for (const auto& entry : entries) {
        FUZZ_CHECK(entry->url() && !entry->url()->empty(), "an entry without a url");
        FUZZ_CHECK(fuzz::isValidUtf8(*entry->url()), "url not UTF-8");
        // Both file names are optional; an entry passes without them, but a name that is present
        // must lie under the temporary directory.
        if (auto name = entry->fileName()) {
            FUZZ_CHECK(fuzz::liesInside(*name, temporary), "command file outside the store: " + fuzz::shown(*name));
        }
        if (auto name = entry->attachFileName()) {
            FUZZ_CHECK(fuzz::liesInside(*name, temporary), "body file outside the store: " + fuzz::shown(*name));
        }
    }

    // The copy goes to another file and is read into a fresh buffer, so the entries compared below
    // can come only from what archiveTo wrote.
    const std::string copy = folder + "/cache-copy.data";
    CloudService::writeTo(copy, [&](ns::KeyedArchiver& coder) { buffer.archiveTo(&coder); });
    HistoryBuffer again;
    CloudService::readFrom(copy, [&](const ns::KeyedUnarchiver& coder) { again.unarchiveFrom(&coder); });
    const auto reread = again.cmdCacheArray();
    // Equal counts come first because the loop indexes both lists by the same i.
    FUZZ_CHECK(reread.size() == entries.size(), "entries lost through a write");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& a = *entries[i];
        const auto& b = *reread[i];
        FUZZ_CHECK(a.url() == b.url() && a.size() == b.size() && a.fileName() == b.fileName() &&
                       a.attachFileName() == b.attachFileName() && a.date().has_value() == b.date().has_value(),
                   "an entry changed through a write");
        // The comparison above has matched only whether a date is present, so a date in a means b
        // has one to dereference; its value is compared here.
        if (a.date()) {
            FUZZ_CHECK(fuzz::sameValue(ns::Value(*a.date()), ns::Value(*b.date())), "a date changed through a write");
        }
    }
    return 0;
}
