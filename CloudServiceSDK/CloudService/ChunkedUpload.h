#pragma once
// ChunkedUpload: the engine's upload of one command (kind 7) in chunks with resume. The content
// is named by its MD5; the server is first asked how many bytes of it it holds at the target
// (the status query) and the rest is sent from there in chunks of the configuration's
// maxUploadSize (1 MiB), each a POST (new file) or PUT (update) with its byte range. A 416 answer
// moves the upload to the server's offset after the adaptor's resume wait. An upload that ends
// early (cancel, failure, end of the process) starts again where the server stopped.
//
//   putByFile: the local file (the command's usableLocalFileName: for a command read back from
//     the upload queue, only a file of the temporary store's work folders) is sent chunk by
//     chunk straight from the file (the adaptor's putFromFile), never read whole. It is deleted only once the
//     server has confirmed the whole content.
//   putByMemory: the command's memoryData. Upload kinds 8, 10 and 12 (the command's userInfo)
//     skip the status query, start at uploadedSize and send the rest in one request.
//
// Both run only while the engine is signed in (state 3 or 53; 53 while they run) and otherwise
// leave the command untouched. The command's uploadedSize always holds an offset the server has
// confirmed: a chunk cut short by the upload queue's stop flag (result 4) is not counted, and the
// command's archive is rewritten so that the queue resumes from there. The command's task (the
// queue entry) receives the progress over the whole content.
//
// Results beyond the adaptor's: 29 for a local file that does not exist (or lies outside the work
// folders of a read-back command), 2 for a file that cannot be read or an offset from the server
// outside 0..size, 16 from the status query (with the "message_device_failed" alert). 11 and 8 show their alerts (8 not for a memory upload whose
// "cmdType" option is "makeFolder").
//
// Threads: runs on the calling thread (the upload queue's thread, or the caller of a mode-1 command).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/CloudService.h"

class ChunkedUpload {
public:
    using Command = CloudService::Command;

    // Pieces in which a file's MD5 is read.
    static constexpr std::size_t kMD5PieceSize = 102400;
    // The chunk size when the configuration names none.
    static constexpr std::uint64_t kDefaultChunkSize = 1048576;
    // Memory upload kinds sent in one request without a status query.
    static bool isSingleRequestKind(std::int64_t kind) { return kind == 8 || kind == 10 || kind == 12; }

    static void putByFile(CloudService& engine, const Command& command);
    static void putByMemory(CloudService& engine, const Command& command);

    // fileMD5: the digest text of the file's content; nullopt when it cannot be read.
    static std::optional<std::string> fileMD5(const std::string& path);
    // checkPutFailedResult: 16 shows the "message_device_failed" alert and stays 16; any other 2.
    static std::int64_t checkPutFailedResult(std::int64_t result);

    // Alert keys.
    static constexpr const char* kMessageDeviceFailed = "message_device_failed";
    static constexpr const char* kMessageUploadSizeTooBig = "message_upload_size_too_big";
    static constexpr const char* kMessageSpaceNotEnough = "message_space_not_enough";
};
