#include "CloudServiceSDK/CloudService/ChunkedUpload.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/Digest.h"

namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;
using Command = ChunkedUpload::Command;
using Text = StorageServiceAdaptor::Text;

// Sends length bytes of the content at position (the adaptor's put or putFromFile); on 12
// position holds the server's offset.
using ChunkSender = std::function<std::int64_t(std::int64_t& position, std::int64_t length)>;

struct LoopResult {
    std::int64_t result = R::kFailure;
    bool complete = false;  // the server confirmed the whole content
};

std::int64_t chunkSize(const StorageServiceAdaptor& storage) {
    auto cfg = storage.config();
    const std::uint64_t configured = cfg ? cfg->maxUploadSize() : 0;
    return static_cast<std::int64_t>(configured > 0 ? configured : ChunkedUpload::kDefaultChunkSize);
}

bool isInside(std::int64_t offset, std::int64_t total) {
    return offset >= 0 && offset <= total;
}

// Sends the content from offset on. At least one request goes out, so that an empty content is
// sent too; a content the server already holds whole needs none.
LoopResult sendChunks(CloudService& engine, const StorageServiceAdaptor& storage, const Command& command, std::int64_t total,
                      std::int64_t offset, bool singleRequest, const ChunkSender& send) {
    const std::int64_t maxChunk = chunkSize(storage);

    command->setUploadedSize(offset);
    if (total > 0 && offset == total) return {R::kSuccess, true};
    bool first = true;
    while (first || offset < total) {
        first = false;
        const std::int64_t remaining = total - offset;
        const std::int64_t length = singleRequest ? remaining : std::min(remaining, maxChunk);

        std::int64_t position = offset;
        const std::int64_t result = send(position, length);
        if (result == R::kSuccess) {
            offset += length;
        } else if (result == R::kUploadResume) {
            if (!isInside(position, total)) return {R::kFailure, false};
            offset = position;
        } else if (result == R::kCancelled) {
            // The chunk in flight is not known to have arrived: keep the last confirmed offset.
            command->setUploadedSize(offset);
            // The queue keeps the offset, unless the entry was deleted meanwhile.
            engine.rewriteQueuedCommand(command);
            return {R::kCancelled, false};
        } else {
            return {result, false};
        }
        command->setUploadedSize(offset);
        if (offset == total) return {R::kSuccess, true};
    }
    return {R::kSuccess, true};
}

// The task of the command, which receives the progress over the whole content.
StorageServiceAdaptor::ProgressReceiver progressReceiver(const Command& command) {
    const std::shared_ptr<TaskInfo> task = command->task();
    return task ? StorageServiceAdaptor::ProgressReceiver(task) : StorageServiceAdaptor::ProgressReceiver();
}

void showResultAlert(std::int64_t result, bool storageFullAlert) {
    if (result == R::kTooLarge) {
        NeighbourServices::alertWithTitle(ns::localizedString(ChunkedUpload::kMessageUploadSizeTooBig));
    } else if (result == R::kStorageFull && storageFullAlert) {
        NeighbourServices::alertWithTitle(ns::localizedString(ChunkedUpload::kMessageSpaceNotEnough));
    }
}

const std::string* findOption(const StorageServiceAdaptor::OptionsPtr& options, const char* key) {
    if (!options) return nullptr;
    auto it = options->find(key);
    return it == options->end() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::string> ChunkedUpload::fileMD5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    ns::MD5 md5;
    std::string piece(kMD5PieceSize, '\0');
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) md5.update(piece.data(), static_cast<std::size_t>(got));
    }
    if (in.bad()) return std::nullopt;
    return md5.finalHex();
}

std::int64_t ChunkedUpload::checkPutFailedResult(std::int64_t result) {
    if (result == R::kNotAuthorized) {
        NeighbourServices::alertWithMessage(ns::localizedString(kMessageDeviceFailed));
        return R::kNotAuthorized;
    }
    return R::kFailure;
}

void ChunkedUpload::putByFile(CloudService& engine, const Command& command) {
    const std::shared_ptr<StorageServiceAdaptor> storage = engine.storage();
    if (!storage || !command || !engine.beginServerCommand()) return;
    struct EndCommand {
        CloudService& engine;
        ~EndCommand() { engine.endServerCommand(); }
    };
    std::int64_t result = R::kFailure;
    std::string localPath;
    {
        EndCommand end{engine};
        const std::shared_ptr<CommandParameter> in = command->inputParameter();
        localPath = in ? in->usableLocalFileName().value_or("") : std::string();
        const Text remote = in ? in->remoteFileName() : Text();

        ns::Error sizeError;
        const std::uint64_t size = localPath.empty() ? 0 : Path::sizeOfFile(localPath, &sizeError);
        if (!sizeError.domain.empty()) command->setCommandErr(sizeError);
        if (localPath.empty() || !Path::fileExistsAtPath(localPath)) {
            command->setCommandRes(R::kLocalFileMissing);
            return;
        }
        if (!sizeError.domain.empty() || Path::isDirectory(localPath)) {
            command->setCommandRes(R::kFailure);
            return;
        }
        const auto total = static_cast<std::int64_t>(size);
        const std::optional<std::string> md5 = fileMD5(localPath);
        if (!md5) {
            command->setCommandRes(R::kFailure);
            return;
        }

        std::int64_t offset = 0;
        const std::int64_t status = storage->getCurrentPutStatus(
            remote, total, *md5, command->applicationType(), command->postOrPut() != 0, offset, nullptr);
        if (status != R::kSuccess) {
            command->setCommandRes(checkPutFailedResult(status));
            return;
        }
        if (!isInside(offset, total)) {
            command->setCommandRes(R::kFailure);
            return;
        }

        // Each chunk goes out straight from the file.
        const StorageServiceAdaptor::OptionsPtr options = in ? in->cmdOption() : nullptr;
        const Text applicationType = command->applicationType();
        const bool post = command->postOrPut() != 0;
        const StorageServiceAdaptor::ProgressReceiver progress = progressReceiver(command);
        const ChunkSender send = [&](std::int64_t& position, std::int64_t length) {
            return storage->putFromFile(remote, position, total, *md5, localPath, length, applicationType, post,
                                        progress, options);
        };
        const LoopResult loop = [&] {
            // A worker runs the transfers of the chunks it waits for itself: each chunk goes out and
            // is answered on that thread, over a connection of its own, instead of being handed to
            // the network thread and back (two thread wake-ups per chunk, each of which comes late
            // on a busy machine). The main thread's chunks go to the network thread.
            ns::net::CallingThreadRunsTransfers here(!ns::RunLoop::isMainThread());
            return sendChunks(engine, *storage, command, total, offset, false, send);
        }();
        result = loop.result;
        if (loop.complete) {
            // The upload is done when the server has the file: the space of a large copy is given
            // back in the background.
            ns::FileManager::removeFileFreeingLater(localPath);
        } else {
            command->setCommandErr(storage->storageDetailErr());
        }
    }
    command->setCommandRes(result);
    showResultAlert(result, true);
}

void ChunkedUpload::putByMemory(CloudService& engine, const Command& command) {
    const std::shared_ptr<StorageServiceAdaptor> storage = engine.storage();
    if (!storage || !command || !engine.beginServerCommand()) return;
    std::int64_t result = R::kFailure;
    const std::shared_ptr<CommandParameter> in = command->inputParameter();
    const StorageServiceAdaptor::OptionsPtr inputOptions = in ? in->cmdOption() : nullptr;
    {
        struct EndCommand {
            CloudService& engine;
            ~EndCommand() { engine.endServerCommand(); }
        } end{engine};
        const std::shared_ptr<ns::Data> data = in ? in->memoryData() : nullptr;
        static const ns::Data kNoData;
        const ns::Data& content = data ? *data : kNoData;
        const Text remote = in ? in->remoteFileName() : Text();
        const std::string md5 = MD5DigestString(content);
        const auto total = static_cast<std::int64_t>(content.size());
        const bool singleRequest = isSingleRequestKind(command->userInfo());

        std::int64_t offset = command->uploadedSize();
        if (!singleRequest) {
            auto statusOptions = std::make_shared<StorageServiceAdaptor::Options>();
            if (const std::string* version = findOption(inputOptions, K::kApiVersion);
                version && !version->empty()) {
                (*statusOptions)[K::kApiVersion] = *version;
            }
            const std::int64_t status =
                storage->getCurrentPutStatus(remote, total, md5, command->applicationType(),
                                             command->postOrPut() != 0, offset, statusOptions);
            if (status != R::kSuccess) {
                command->setCommandRes(checkPutFailedResult(status));
                return;
            }
        }
        if (!isInside(offset, total)) {
            command->setCommandRes(R::kFailure);
            return;
        }

        auto options =
            inputOptions ? std::make_shared<StorageServiceAdaptor::Options>(*inputOptions) : nullptr;
        const Text applicationType = command->applicationType();
        const bool post = command->postOrPut() != 0;
        const StorageServiceAdaptor::ProgressReceiver progress = progressReceiver(command);
        auto chunk = std::make_shared<ns::Data>();
        const ChunkSender send = [&](std::int64_t& position, std::int64_t length) {
            const auto begin = content.begin() + position;
            chunk->assign(begin, begin + length);
            return storage->put(remote, position, total, md5, chunk, applicationType, post, progress, options);
        };
        result = sendChunks(engine, *storage, command, total, offset, singleRequest, send).result;
    }
    if (result != R::kSuccess) command->setCommandRestringWhenErr(storage->errResponseString());
    command->setCommandErr(storage->storageDetailErr());
    command->setCommandRes(result);
    const std::string* cmdType = findOption(inputOptions, K::kCmdType);
    showResultAlert(result, !(cmdType && *cmdType == K::kCmdTypeMakeFolder));
}
