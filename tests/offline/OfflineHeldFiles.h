#pragma once
// Held offline files for tests: plants a file of the offline store with its command file and its
// cached thumbnails in the three sizes, and tells which of them are still there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/FileManager.h"

namespace offlinetest {

struct HeldFile {
    std::string content;
    std::string command;
    std::string thumbnails[3];

    explicit HeldFile(const std::string& key) {
        content = Path::getOffLineLocalPath(key).value_or("");
        command = Path::getOffLineLocalPath(key, std::string("cmd")).value_or("");
        const std::int64_t sizes[3] = {50, 150, 400};
        for (int i = 0; i < 3; ++i) {
            thumbnails[i] = Path::fullPathOfTempFile(StorageServiceLogic::offlineThumbnailPath(key, sizes[i]),
                                                     std::string(Path::kCategoryImage), true);
        }
    }
    // Writes every file (their folders made first).
    void plant() const {
        for (const auto* path : {&content, &command, &thumbnails[0], &thumbnails[1], &thumbnails[2]}) {
            ASSERT_FALSE(path->empty());
            ns::FileManager::createDirectory(path->substr(0, path->rfind('/')), true);
            ASSERT_TRUE(ns::FileManager::writeFile(*path, std::string_view("bytes"), true)) << *path;
        }
    }
    bool hasContent() const { return ns::FileManager::fileExists(content); }
    bool hasCommand() const { return ns::FileManager::fileExists(command); }
    // How many of the three thumbnails are there.
    int thumbnailCount() const {
        int count = 0;
        for (const auto& path : thumbnails) count += ns::FileManager::fileExists(path) ? 1 : 0;
        return count;
    }
};

}  // namespace offlinetest
