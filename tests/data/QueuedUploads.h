#pragma once
// The uploads waiting on the storage client's batch queue, oldest first, as the batch thread will
// send them: read under the queue's lock from each entry's command file.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"

namespace datatest {

struct QueuedUpload {
    std::string remoteFileName;
    std::string displayName;
    std::string localFileName;
    std::int64_t kind = 0;
    // What the command carries in memory (a memo's text); empty for a file upload.
    std::string body;
};

inline std::vector<QueuedUpload> queuedUploads() {
    std::vector<QueuedUpload> out;
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return out;
    std::lock_guard lock(client->batchLock());
    for (const auto& entry : *client->batchQueue()) {
        auto command = CloudServiceCommand::read2Cmd(entry->fileName().value_or(""));
        if (!command || !command->inputParameter()) continue;
        const auto& input = *command->inputParameter();
        const auto data = input.memoryData();
        out.push_back({input.remoteFileName().value_or(""), input.displayName().value_or(""),
                       input.localFileName().value_or(""), command->userInfo(),
                       data ? std::string(data->begin(), data->end()) : std::string()});
    }
    return out;
}

}  // namespace datatest
