#pragma once
// Internal: the state of one HttpRequest, shared by the request and the network thread.
// Not for use outside platform/net.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/RunLoop.h"
#include "platform/net/BodyReadAhead.h"
#include "platform/net/HttpRequest.h"

namespace ns::net {

class Transfers;

// Header names and methods compare without regard to case.
inline bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct HttpRequest::Impl {
    // ---- configuration: written by the owner before start(), read by the network thread after.
    std::string url;
    std::string method = "GET";
    HeaderList headers;

    enum class BodyKind { None, Memory, File };
    BodyKind bodyKind = BodyKind::None;
    std::string bodyBytes;
    std::string bodyFile;
    std::int64_t bodyFileOffset = 0;
    std::int64_t bodyFileLength = -1;
    // Bytes of the same file that the caller's next request will likely send, read in the
    // background while this one goes out (setBodyReadAhead).
    std::int64_t bodyReadAhead = 0;
    bool compressBody = false;

    double timeoutSeconds = 60;
    double totalSeconds = 0;  // 0: the whole transfer has no time bound
    bool allowCompressedResponse = false;
    RedirectPolicy redirects = RedirectPolicy::FollowAll;
    // Network thread, SameOrigin only: the URL of the request last sent, and whether a
    // redirection to another origin was refused (the transfer then ends on its 3xx answer).
    std::string lastSentUrl;
    bool redirectRefused = false;
    bool validateCertificate = true;
    std::string caFile;
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    bool useEnvironmentProxy = true;
    std::string downloadPath;
    bool errorBodyToMemory = false;
    // setPartialBodyInto: the file, where the body's first byte goes, the most it may take, and
    // the bytes written (network thread until finished).
    int intoFd = -1;
    std::int64_t intoOffset = 0;
    std::int64_t intoMaxBytes = 0;
    std::int64_t intoWritten = 0;
    std::int64_t maxMemoryBody = HttpRequest::kDefaultMaxMemoryBody;
    std::int64_t maxFileBody = 0;  // 0: a body written to the download file is not bounded
    std::string contentLengthFallbackHeader;
    std::int64_t progressOffset = 0;
    std::int64_t progressTotal = 0;
    ProgressCallback uploadProgress;
    ProgressCallback downloadProgress;
    CompletionCallback completion;
    std::string defaultEncoding = "UTF-8";
    bool runOnCallingThread = false;
    bool backgroundPoll = false;

    // ---- run state (any thread)
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> countedUnderWay{false};  // counted by HttpRequest::underWayCount()
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> cancelled{false};
    // The transfer is about to end: the body went out whole, or the answer's body came in whole.
    std::atomic<bool> finishing{false};
    // Network thread: finishing was raised and the starter is to be woken once curl has sent
    // what it has at hand (a wake-up between two sends would delay the second).
    bool finishingWakeDue = false;
    std::atomic<std::int64_t> sent{0};
    std::atomic<std::int64_t> received{0};
    // The run loop of the starting thread (woken at the end) and whether that thread is known
    // to run it (sendSynchronously, the main thread): then a queued no-op wakes it reliably.
    RunLoop* starterLoop = nullptr;
    bool starterRunsLoop = false;
    // A transfer that runs on its starting thread: that thread's transfers (set once, before the
    // transfer is added to them; the pointer for cancel() from other threads).
    std::shared_ptr<Transfers> ownTransfers;
    std::atomic<Transfers*> ownTransfersAt{nullptr};

    // ---- results: written by the network thread until finished, read afterwards.
    int status = 0;
    std::string statusMessage;
    HeaderList responseHeaders;
    Data responseBody;
    std::int64_t contentLength = -1;
    std::string effectiveUrl;
    std::optional<Error> error;

    // ---- transfer state: network thread only.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string uploadBuffer;  // memory body (possibly compressed)
    BodyReadAhead::Lease uploadLease;  // or a file body that was read ahead
    std::size_t uploadPos = 0;         // in either
    FILE* uploadFile = nullptr;
    std::int64_t uploadLength = 0;    // bytes of the body
    std::int64_t uploadFileRead = 0;  // bytes of the file range read so far
    FILE* downloadFile = nullptr;
    bool downloadFileTried = false;
    bool writeFailed = false;
    int fileErrno = 0;  // the errno of the write that failed (0: not the file's fault)
    bool readFailed = false;
    bool bodyTooLarge = false;  // the body passed maxMemoryBody (or maxFileBody, to a file)
    bool inHeaders = true;  // between a status line and the blank line that ends its headers
    // Body bytes of the current answer.
    std::int64_t answerBodyBytes = 0;
    std::chrono::steady_clock::time_point lastActivity;
    std::chrono::steady_clock::time_point setUpAt;  // when the transfer was handed to curl
    std::int64_t lastUpNow = -1;
    std::int64_t lastDownNow = -1;
    std::int64_t reportedUp = -1;
    std::int64_t reportedDown = -1;
};

// The errno that every download file opened fails with, for tests (0: none; see
// HttpRequest::failDownloadFilesForTesting).
inline std::atomic<int>& failingDownloadFileErrno() {
    static std::atomic<int> fileErrno{0};
    return fileErrno;
}

// Opens a request's download file for appending; nothing, with errno set, when it cannot be.
inline FILE* openDownloadFile(const std::string& path) {
    if (const int failing = failingDownloadFileErrno().load()) {
        errno = failing;
        return nullptr;
    }
    return std::fopen(path.c_str(), "ab");
}

// Marks the request finished (isFinished() turns true), and no longer under way.
void markRequestFinished(HttpRequest::Impl& d);

}  // namespace ns::net
