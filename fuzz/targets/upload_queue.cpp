// The upload-queue file: the entries read from it name command files inside the temporary store
// only (the queue deletes the files it names), and write back and read the same; what the salvage
// of a damaged queue file takes from it are plain command file names.
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"

namespace {

using Entries = std::vector<std::shared_ptr<TaskInfo>>;

// As the engine reads its queue file at launch.
Entries readQueue(const std::string& path) {
    Entries entries;
    CloudService::readFrom(path, [&](const ns::KeyedUnarchiver& coder) {
        if (coder.failed()) return;
        for (auto& entry : coder.decodeArrayOfObjectsOfClass<TaskInfo>(ns::kArchiveRootKey)) {
            if (entry) entries.push_back(std::move(entry));
        }
    });
    return entries;
}

}  // namespace

CC_FUZZ_TARGET(upload_queue) {
    fuzz::setUpSandbox();
    TaskInfo::registerArchiveClass();
    const std::string folder = PathLocalStore::temporaryDirectory() + "/fuzz-queue";
    const std::string file = folder + "/command.data";
    ns::FileManager::createDirectory(folder, true);
    FUZZ_CHECK(ns::FileManager::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size), false),
               "a file of the case could not be written");

    // The start salvages a file it cannot decode: any bytes at all.
    const ns::Data bytes(data, data + size);
    for (const auto& name : CloudService::salvagedCommandNames(bytes)) {
        FUZZ_CHECK(PathLocalStore::isSafeName(name) && name.size() > 4 && name.ends_with(".cmd"),
                   "a salvaged name that is not a command file's: " + fuzz::shown(name));
    }

    const Entries entries = readQueue(file);
    for (const auto& entry : entries) {
        const std::string real = entry->realFileName();
        FUZZ_CHECK(real.empty() || fuzz::liesInside(real, PathLocalStore::temporaryDirectory()),
                   "a queue entry names a file outside the temporary store: " + fuzz::shown(real));
        if (auto name = entry->displayName()) FUZZ_CHECK(fuzz::isValidUtf8(*name), "display name not UTF-8");
    }

    const std::string copy = folder + "/command-copy.data";
    CloudService::writeTo(copy, [&](ns::KeyedArchiver& coder) { coder.encodeArrayOfObjects(entries, ns::kArchiveRootKey); });
    const Entries again = readQueue(copy);
    FUZZ_CHECK(again.size() == entries.size(), "entries lost through a write");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& a = *entries[i];
        const auto& b = *again[i];
        FUZZ_CHECK(a.displayName() == b.displayName() && a.fileName() == b.fileName() &&
                       a.filesize() == b.filesize() &&
                       fuzz::sameValue(ns::Value(static_cast<double>(a.progress())),
                                       ns::Value(static_cast<double>(b.progress()))),
                   "an entry changed through a write");
    }
    return 0;
}
