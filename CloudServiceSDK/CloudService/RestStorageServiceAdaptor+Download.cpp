// The ranged GET of the REST adaptor: one request for a byte range of a server resource. File
// downloads (CloudService's chunk loop), folder listings, searches and the upload status query
// all go through it.
//
// Only a 2xx answer is data. A 416 for a range that starts after the first byte says the file
// ends before it: the download is complete and nothing is appended. Error bodies never reach the
// caller's buffer, so they never end up in a downloaded file or the GET cache.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Utf8.h"
#include "platform/net/HttpRequest.h"

namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;

// Time-out of the offline engine's downloads.
constexpr double kOfflineGetTimeoutSeconds = 60;
// Header names of the ranged GET.
constexpr const char* kHeaderTimestamp = "x-qvr-timestamp";
constexpr const char* kHeaderLastAccessTime = "x-qvr-last-access-time";
constexpr const char* kHeaderCssVersion = "x-qvr-css-version";
constexpr const char* kCssVersion = "4.0.0";
constexpr const char* kAclApiVersion = "1.0";
constexpr const char* kThumbnailLengthHeader = "X-Qvr-Thumbnail-Length";

bool downloadStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

const std::string* downloadFindOption(const StorageServiceAdaptor::OptionsPtr& options, const char* key) {
    if (!options) return nullptr;
    auto it = options->find(key);
    return it == options->end() ? nullptr : &it->second;
}

bool downloadOptionIsOn(const StorageServiceAdaptor::OptionsPtr& options, const char* key) {
    const std::string* value = downloadFindOption(options, key);
    return value && *value == K::kFlagOn;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The text between the first "<Code>" and the first "</Code>" after it; "" when there is none.
std::string errorCode(const std::string& body) {
    static constexpr std::string_view kOpen = "<Code>";
    const std::size_t open = body.find(kOpen);
    if (open == std::string::npos) return {};
    const std::size_t start = open + kOpen.size();
    const std::size_t close = body.find("</Code>", start);
    if (close == std::string::npos) return {};
    return body.substr(start, close - start);
}

}  // namespace

// PendingRestGet (a class of the adaptor) holds one, so it is not file-local.
namespace rest_download {

// An empty caller's buffer lends its storage to the request for the answer and gets it back, with
// the answer when the answer is data, at the end of the operation: a chunk loop that passes the
// same buffer for every piece then receives each piece in memory that is already mapped.
class LentBuffer {
public:
    LentBuffer(ns::net::HttpRequest& request, const StorageServiceAdaptor::DataPtr& buffer)
        : request_(request), buffer_(buffer && buffer->empty() ? buffer : nullptr) {
        if (buffer_) request_.setResponseBuffer(std::move(*buffer_));
    }
    ~LentBuffer() {
        if (!buffer_) return;
        *buffer_ = request_.takeResponseData();
        if (!keep_) buffer_->clear();
    }
    LentBuffer(const LentBuffer&) = delete;
    LentBuffer& operator=(const LentBuffer&) = delete;

    // Whether the answer is handed back through the buffer (else it is appended by the caller).
    bool lent() const { return buffer_ != nullptr; }
    // The answer is data: the buffer keeps it.
    void keepAnswer() { keep_ = true; }
    // The answer as the buffer will hold it.
    const ns::Data& answer() const { return request_.responseData(); }

private:
    ns::net::HttpRequest& request_;
    StorageServiceAdaptor::DataPtr buffer_;
    bool keep_ = false;
};

}  // namespace rest_download

namespace {

using rest_download::LentBuffer;

// Whether a 206 answer's "Content-Range" names the range asked for (its first byte at `first`,
// its last no later than `last`) for a body of `bodyBytes` bytes. An answer without the header is
// taken as the range asked (it cannot be told otherwise); "bytes */<size>" is the empty answer
// past a resource's end.
bool answerIsAskedRange(const std::optional<std::string>& contentRange, std::uint64_t first, std::uint64_t last,
                        std::uint64_t bodyBytes) {
    if (bodyBytes > last - first + 1) return false;
    if (!contentRange) return true;
    std::string_view value(*contentRange);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (value.size() < 6 || (value.compare(0, 6, "bytes ") != 0 && value.compare(0, 6, "Bytes ") != 0)) return false;
    value.remove_prefix(6);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (!value.empty() && value.front() == '*') return bodyBytes == 0;
    const auto readNumber = [&value](std::uint64_t& out) {
        if (value.empty() || value.front() < '0' || value.front() > '9') return false;
        out = 0;
        while (!value.empty() && value.front() >= '0' && value.front() <= '9') {
            if (out > (UINT64_MAX - 9) / 10) return false;
            out = out * 10 + static_cast<std::uint64_t>(value.front() - '0');
            value.remove_prefix(1);
        }
        return true;
    };
    std::uint64_t from = 0, to = 0;
    if (!readNumber(from) || value.empty() || value.front() != '-') return false;
    value.remove_prefix(1);
    if (!readNumber(to)) return false;
    return from == first && to >= from && to <= last;
}

// Whether the buffer, read as UTF-8 text, holds a listing's "<Contents>".
bool bufferHasContents(const ns::Data& buffer) {
    std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    return text.find("<Contents>") != std::string_view::npos && ns::utf8::isValid(text);
}

}  // namespace

// The answer half of the ranged GET: the request is under way when this is made.
class RestStorageServiceAdaptor::PendingRestGet final : public StorageServiceAdaptor::PendingGet {
public:
    // rangeLength: the bytes of the range asked for (0: no range asked).
    PendingRestGet(RestStorageServiceAdaptor& adaptor, std::shared_ptr<ns::net::HttpRequest> request,
                   const DataPtr& dataMemory, std::string serverPath, OptionsPtr option,
                   std::uint64_t startPosition, std::uint64_t rangeLength)
        : adaptor_(adaptor),
          request_(std::move(request)),
          lent_(*request_, dataMemory),
          dataMemory_(dataMemory),
          serverPath_(std::move(serverPath)),
          option_(std::move(option)),
          startPosition_(startPosition),
          rangeLength_(rangeLength) {}
    // A request still running (never waited for, or cancelled by the wait) is ended before its
    // buffer is handed back: the network thread may still be writing into it.
    ~PendingRestGet() override {
        if (!request_->isStarted() || request_->isFinished()) return;
        request_->cancel();
        std::atomic<bool> neverRaised{false};
        RestStorageServiceAdaptor::waitForRequest(*request_, kLongSlice, neverRaised);
    }
    PendingRestGet(const PendingRestGet&) = delete;
    PendingRestGet& operator=(const PendingRestGet&) = delete;

    ns::net::HttpRequest& request() { return *request_; }
    std::int64_t wait() override;
    std::int64_t bytesIntoFile() const override { return request_->isFinished() ? request_->bytesWrittenInto() : 0; }
    // A GET has no body of its own to read: a file error is the piece's write.
    bool intoFileFailed() const override {
        const auto& error = request_->error();
        return error && error->domain == ns::net::kHttpErrorDomain &&
               error->code == ns::net::kFileManagementError;
    }
    AnswerRange answerRange() const override { return answerRange_; }

private:
    RestStorageServiceAdaptor& adaptor_;
    std::shared_ptr<ns::net::HttpRequest> request_;
    // Declared after the request: hands the buffer back before the request goes.
    LentBuffer lent_;
    DataPtr dataMemory_;
    std::string serverPath_;
    OptionsPtr option_;
    std::uint64_t startPosition_;
    std::uint64_t rangeLength_;
    AnswerRange answerRange_ = AnswerRange::Asked;
};

std::int64_t RestStorageServiceAdaptor::PendingRestGet::wait() {
    ns::net::HttpRequest& request = *request_;

    // ---- wait: the offline engine's downloads do not answer the cancel buttons, save a wait with a
    // cancel of its own (the update check's job-list listing under the overlay), which answers it
    if (downloadOptionIsOn(option_, K::kIsOfflineGet)) {
        RequestCancel* scoped = RequestCancelScope::current();
        if (scoped && scoped->cancelled()) return R::kCancelled;
        std::atomic<bool> neverRaised{false};
        const WaitResult waited = waitForRequest(request, kLongSlice, scoped ? scoped->waitFlag() : neverRaised);
        postServerAccessCompleted();
        if (waited == WaitResult::Cancelled) return R::kCancelled;
        auto cfg = adaptor_.config();
        restWriteDebugLog("get", __LINE__, request, cfg && cfg->isDebugMode());
    } else if (adaptor_.performRequest(request, kLongSlice, "get", __LINE__) == R::kCancelled) {
        return R::kCancelled;
    }

    // ---- the answer
    const int status = request.responseStatusCode();
    // No row of the status mapping takes a 2xx answer; skipping it for them spares decoding a
    // whole binary piece as text only to find no error code in it.
    const bool is2xx = status >= 200 && status < 300;
    const std::int32_t mapped =
        is2xx ? static_cast<std::int32_t>(R::kNotRun) : adaptor_.checkResponseStatusCode(status, request);
    if (mapped == R::kNotFound && downloadOptionIsOn(option_, K::kIsGetChatList)) {
        adaptor_.refreshAccessTime(responseHeaderDictionary(request), serverPath_);
        return R::kNotFound;
    }
    if (mapped != R::kNotRun) return mapped;

    adaptor_.checkNotificationWithVersion(request.responseHeader(LoginProtocol::kInformationSeqHeader));

    if (request.error()) return resultForFailedTransfer(request);
    if (is2xx) {
        const ns::Data& body = request.responseData();
        // A ranged read checks each answer: another range ends it, keeping nothing of it; the whole
        // resource in place of a range is the last answer of the read.
        if (rangeLength_ > 0 && status == 206) {
            const auto bodyBytes =
                static_cast<std::uint64_t>(std::max<std::int64_t>(0, request.bytesWrittenInto())) + body.size();
            if (!answerIsAskedRange(request.responseHeader("Content-Range"), startPosition_,
                                    startPosition_ + rangeLength_ - 1, bodyBytes)) {
                answerRange_ = AnswerRange::Other;
                return R::kFailure;
            }
        } else if (rangeLength_ > 0) {
            answerRange_ = AnswerRange::Whole;
        }
        if (lent_.lent()) {
            lent_.keepAnswer();
        } else if (dataMemory_) {
            dataMemory_->insert(dataMemory_->end(), body.begin(), body.end());
        }
        const HeaderDictionary headers = responseHeaderDictionary(request);
        adaptor_.postNotification(headers, option_ ? *option_ : Options{});
        if (dataMemory_ && downloadStartsWith(serverPath_, "/CHATROOM/") &&
            bufferHasContents(lent_.lent() ? lent_.answer() : *dataMemory_)) {
            adaptor_.refreshAccessTime(headers, serverPath_);
        }
        return R::kSuccess;
    }
    if (status == 416 && startPosition_ > 0) return R::kSuccess;
    if (status == 409) {
        const std::string code = errorCode(request.responseString());
        if (code == "FileStatusError_isCopySource") return R::kCopySourceBusy;
        if (code == "FileStatusError_isCopyDest") return R::kCopyDestBusy;
        return R::kConflict;
    }
    return R::kFailure;
}

std::unique_ptr<StorageServiceAdaptor::PendingGet> RestStorageServiceAdaptor::startGet(
    const Text& path, const DataPtr& dataMemory, const Text& applicationType, std::uint64_t startPosition,
    std::uint64_t dataLength, const ProgressReceiver& progressDelegate, std::int64_t targetTotalSize,
    std::int64_t totalFinishedSize, const OptionsPtr& option, const std::optional<ns::Date>& lastGetDate) {
    return startRangedGet(nullptr, path, dataMemory, applicationType, startPosition, dataLength, progressDelegate,
                          targetTotalSize, totalFinishedSize, option, lastGetDate);
}

std::unique_ptr<StorageServiceAdaptor::PendingGet> RestStorageServiceAdaptor::startGetInto(
    const PieceTarget& into, const Text& path, const DataPtr& dataMemory, const Text& applicationType,
    std::uint64_t startPosition, std::uint64_t dataLength, const ProgressReceiver& progressDelegate,
    std::int64_t targetTotalSize, std::int64_t totalFinishedSize, const OptionsPtr& option,
    const std::optional<ns::Date>& lastGetDate) {
    return startRangedGet(&into, path, dataMemory, applicationType, startPosition, dataLength, progressDelegate,
                          targetTotalSize, totalFinishedSize, option, lastGetDate);
}

std::unique_ptr<StorageServiceAdaptor::PendingGet> RestStorageServiceAdaptor::startRangedGet(
    const PieceTarget* into, const Text& path, const DataPtr& dataMemory, const Text& applicationType,
    std::uint64_t startPosition, std::uint64_t dataLength, const ProgressReceiver& progressDelegate,
    std::int64_t targetTotalSize, std::int64_t totalFinishedSize, const OptionsPtr& option,
    const std::optional<ns::Date>& lastGetDate) {
    const std::string serverPath = path.value_or("");
    const bool offlineGet = downloadOptionIsOn(option, K::kIsOfflineGet);

    // ---- URL: a confidential shared folder is asked for by its id
    const Text aclId = idWithACLPath(serverPath);
    const std::string url = aclId ? storageUrl("/SHAREFOLDER/" + *aclId)
                                  : storageUrl(replaceAll(serverPath, "FILE/SHAREFOLDER", "SHAREFILE"));
    auto request = newRequest(url);

    // ---- headers, in the order the server documents them
    if (const std::string* v = downloadFindOption(option, K::kTimestamp)) {
        request->addRequestHeader(kHeaderTimestamp, *v);
    }
    if (const std::string* v = downloadFindOption(option, K::kHeaderRequestType)) {
        request->addRequestHeader(K::kHeaderRequestType, *v);
    }
    if (const std::string* v = downloadFindOption(option, K::kHeaderAccessTime)) {
        request->addRequestHeader(kHeaderLastAccessTime, *v);
    }
    if (const std::string* v = downloadFindOption(option, K::kHeaderByKey)) {
        request->addRequestHeader(K::kHeaderByKey, *v);
    }
    makeHeader(*request, applicationType);
    if (aclId) {
        request->addRequestHeader(K::kApiVersion, kAclApiVersion);
        request->addRequestHeader(K::kHeaderByKey, K::kFlagOn);
    }
    for (const char* key : {K::kApiVersion, K::kHeaderPbType}) {
        if (const std::string* v = downloadFindOption(option, key); v && !v->empty()) {
            request->addRequestHeader(key, *v);
        }
    }
    const bool pageImage = isPdfPagePath(serverPath);
    const bool rangeHeader = !downloadOptionIsOn(option, K::kNotAddRangeHeader) && !pageImage;
    const bool ranged = rangeHeader && dataLength > 0;
    if (rangeHeader) {
        const auto first = static_cast<std::int64_t>(startPosition);
        const auto last = first + static_cast<std::int64_t>(dataLength) - 1;
        request->addRequestHeader("range", "bytes=" + std::to_string(first) + "-" + std::to_string(last));
        // The asked-for range (a 206 answer) goes from the connection straight into the file.
        if (into && into->fd >= 0 && dataLength > 0) {
            request->setPartialBodyInto(into->fd, into->offset, static_cast<std::int64_t>(dataLength));
        }
    }
    if (lastGetDate &&
        !(isPdfFirstPagePath(serverPath) && downloadOptionIsOn(option, K::kIsNotUseCacheForPDFFirst))) {
        request->addRequestHeader("If-Modified-Since", rfc1123String(*lastGetDate));
    }
    if (downloadStartsWith(serverPath, "/SEARCH") || downloadStartsWith(serverPath, "/SHARESEARCH")) {
        request->addRequestHeader(kHeaderCssVersion, kCssVersion);
    }
    if (downloadStartsWith(serverPath, kDepartmentListPathPrefix)) {
        request->addRequestHeader("Authorization", BrandSettings::shared()->departmentListToken());
        request->addRequestHeader("Organize-Type", kOrganizeTypeValue);
    }
    if (offlineGet) request->setTimeoutSeconds(kOfflineGetTimeoutSeconds);
    if (const std::string* file = downloadFindOption(option, kListingBodyFileOption);
        file && !file->empty()) {
        request->setDownloadDestination(*file);
        request->setErrorBodyToMemory(true);
        request->setMaxFileBodySize(maxListingBodyBytes());
    }

    // ---- progress over the whole file
    request->setContentLengthFallbackHeader(kThumbnailLengthHeader);
    request->setProgressOffset(totalFinishedSize);
    request->setProgressTotalSize(targetTotalSize);
    if (!progressDelegate.expired()) {
        request->setDownloadProgressCallback([progressDelegate](const ns::net::HttpRequest::Progress& p) {
            if (p.fraction < 0) return;
            if (auto receiver = progressDelegate.lock()) {
                receiver->setProgress(static_cast<float>(p.fraction));
            }
        });
    }

    // On a thread that runs its transfers (the offline engine's batch thread, a file download's
    // chunk loop) the piece moves while that thread waits for it, with the piece asked for ahead
    // of it on the same thread: the network thread's hand-over and hand-back would cost a small
    // file more than its transfer, and every piece of a large one two thread wake-ups.
    request->setRunsOnCallingThread(true);

    auto pending = std::make_unique<PendingRestGet>(*this, std::move(request), dataMemory, serverPath, option,
                                                    startPosition, ranged ? dataLength : 0);
    pending->request().start();
    return pending;
}

std::int64_t RestStorageServiceAdaptor::get(
    const Text& path, const DataPtr& dataMemory, const Text& applicationType, std::uint64_t startPosition,
    std::uint64_t dataLength, const ProgressReceiver& progressDelegate, std::int64_t targetTotalSize,
    std::int64_t totalFinishedSize, const OptionsPtr& option, const std::optional<ns::Date>& lastGetDate) {
    return startGet(path, dataMemory, applicationType, startPosition, dataLength, progressDelegate,
                    targetTotalSize, totalFinishedSize, option, lastGetDate)
        ->wait();
}

