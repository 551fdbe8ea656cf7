// The REST adaptor's side of the chunked resumable upload: the status query that tells how many
// bytes of a content (named by its MD5) the server already holds at a path, and the request that
// sends one chunk of it. The chunk loop itself is the engine's (ChunkedUpload.cpp).

#include <algorithm>
#include <cctype>
#include <atomic>
#include <string>
#include <string_view>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"

namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;
using Adaptor = RestStorageServiceAdaptor;
using Text = Adaptor::Text;

constexpr const char* kFileApplicationType = "file";
constexpr const char* kFolderApplicationType = "folder";
constexpr const char* kUploadNameEncodedCharacters = ":/?-=.";
constexpr const char* kUploadCodeCopySource = "FileStatusError_isCopySource";
constexpr const char* kUploadCodeCopyDest = "FileStatusError_isCopyDest";
constexpr const char* kUploadCodeResourceChanged = "ResourceChanged";

std::atomic<std::int64_t> resumeWait{Adaptor::kInitialResumeWait};

// The wait after this answer: any answer moves it on (6 from 3, 60 from 6, else doubled, at most
// 1,920); an answer other than 416 then puts it back to the start.
std::int64_t updateResumeWait(int status) {
    std::int64_t current = resumeWait.load();
    std::int64_t next = 0;
    do {
        next = current == 6 ? 60 : std::min(current * 2, Adaptor::kMaxResumeWait);
        if (status != 416) next = Adaptor::kInitialResumeWait;
    } while (!resumeWait.compare_exchange_weak(current, next));
    return next;
}

bool uploadHasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

const std::string* uploadFindOption(const Adaptor::OptionsPtr& options, const char* key) {
    if (!options) return nullptr;
    auto it = options->find(key);
    return it == options->end() ? nullptr : &it->second;
}

void uploadAddHeader(ns::net::HttpRequest& request, const char* name, const Text& value) {
    // A value that cannot go on a header line is refused by the request and not sent.
    if (value) request.addRequestHeader(name, *value);
}

Text uploadEncodedName(const std::string& name) {
    return VHCommon::stringEncoded(name, std::string(kUploadNameEncodedCharacters));
}

Text uploadOwnerEntryValue(const ns::Value::Dictionary& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->second.isString()) return std::nullopt;
    return it->second.stringValue();
}

// The source upload of a PDF's notes: no MD5 query, its own "x-qvr-uptype". The name's
// extension may be written in any case ("MINUTES.PDF").
bool isPdfSourceUpload(const std::string& path) {
    if (!uploadHasPrefix(path, "/PDF/") && !uploadHasPrefix(path, "/SHAREPDF/")) return false;
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("pdf?srcid=") != std::string::npos;
}

// The headers of the chunk's options, in the protocol's order.
void addOptionHeaders(ns::net::HttpRequest& request, const Adaptor::OptionsPtr& option,
                      const std::optional<ns::Value::Dictionary>& virtualFolder) {
    if (virtualFolder) {
        if (Text name = uploadOwnerEntryValue(*virtualFolder, Adaptor::kOwnerNameKey)) {
            uploadAddHeader(request, K::kHeaderOwnerName, uploadEncodedName(*name));
        }
    } else if (const std::string* name = uploadFindOption(option, K::kOwnerName)) {
        uploadAddHeader(request, K::kHeaderOwnerName, uploadEncodedName(*name));
    }
    if (const std::string* v = uploadFindOption(option, K::kCreationDate))
        uploadAddHeader(request, "x-qvr-creationdate", *v);
    if (virtualFolder) {
        uploadAddHeader(request, K::kHeaderOwner, uploadOwnerEntryValue(*virtualFolder, Adaptor::kOwnerKey));
    } else if (const std::string* v = uploadFindOption(option, K::kOwner)) {
        uploadAddHeader(request, K::kHeaderOwner, *v);
    }
    if (const std::string* v = uploadFindOption(option, K::kAuthor))
        uploadAddHeader(request, K::kHeaderAuthor, *v);
    if (const std::string* v = uploadFindOption(option, K::kAuthorName)) {
        uploadAddHeader(request, K::kHeaderAuthorName, uploadEncodedName(*v));
    }
    if (const std::string* v = uploadFindOption(option, K::kTimestamp))
        uploadAddHeader(request, "x-qvr-timestamp", *v);
    if (const std::string* v = uploadFindOption(option, K::kUpType))
        uploadAddHeader(request, K::kHeaderUpType, *v);
    if (const std::string* v = uploadFindOption(option, K::kHeaderUpType))
        uploadAddHeader(request, K::kHeaderUpType, *v);
    if (const std::string* v = uploadFindOption(option, K::kHeaderLockUserId)) {
        uploadAddHeader(request, K::kHeaderLockUserId, *v);
    }
    if (const std::string* v = uploadFindOption(option, K::kHeaderLockUserName)) {
        uploadAddHeader(request, K::kHeaderLockUserName, uploadEncodedName(*v));
    }
    if (const std::string* v = uploadFindOption(option, K::kHeaderLockFlg))
        uploadAddHeader(request, K::kHeaderLockFlg, *v);
    if (const std::string* v = uploadFindOption(option, K::kModifyDate)) {
        uploadAddHeader(request, K::kHeaderModifyDate, *v);
    } else {
        request.addRequestHeader(K::kHeaderModifyDate, rfc1123String(ns::Date::now()));
    }
    if (const std::string* v = uploadFindOption(option, K::kEditPermission)) {
        if (*v == "0" || *v == "1") request.addRequestHeader(K::kHeaderEditPermission, *v);
    } else {
        request.addRequestHeader(K::kHeaderEditPermission, "0");
    }
    if (const std::string* v = uploadFindOption(option, K::kApiVersion); v && !v->empty()) {
        uploadAddHeader(request, K::kApiVersion, *v);
    }
}

// The answer to a chunk after the status mapping found nothing to say.
std::int64_t judgeChunkAnswer(Adaptor& adaptor, const ns::net::HttpRequest& request, std::int64_t& offset,
                              std::int64_t total) {
    const int status = request.responseStatusCode();
    if (request.error() || status == 0) return R::kFailure;
    if (status >= 200 && status < 300) {
        adaptor.postNotification(Adaptor::responseHeaderDictionary(request));
        return R::kSuccess;
    }
    if (status == 409) {
        const std::string body = request.responseString();
        if (body.find(Adaptor::kLockFileResultEnd) != std::string::npos) {
            adaptor.setErrResponseString(body);
            return R::kRenameConflict;
        }
        const Text code = Adaptor::conflictErrorCode(body);
        if (code == kUploadCodeResourceChanged) return R::kResourceChanged;
        if (code == kUploadCodeCopySource) return R::kCopySourceBusy;
        if (code == kUploadCodeCopyDest) return R::kCopyDestBusy;
        return R::kRenameConflict;
    }
    if (status == 416) {
        // The server holds another offset of this content: resume there after the wait. The
        // header's integer value counts (leading digits; 0 when it is missing or holds none), so
        // a server that names no offset has the upload start over. An offset the content cannot
        // have ends the upload instead of sending data to a wrong place.
        const Text header = request.responseHeader(Adaptor::kHeaderOffsetInDatabase);
        const std::int64_t held = header ? ns::longLongValue(*header) : 0;
        if (held < 0 || held > total) return R::kFailure;
        offset = held;
        ns::sleepFor(static_cast<double>(Adaptor::resumeWaitSeconds()));
        return R::kUploadResume;
    }
    if (status == 406) return R::kNotAcceptable;
    return R::kFailure;
}

}  // namespace

std::int64_t RestStorageServiceAdaptor::resumeWaitSeconds() {
    return resumeWait.load();
}

void RestStorageServiceAdaptor::resetResumeWait() {
    resumeWait.store(kInitialResumeWait);
}

Text RestStorageServiceAdaptor::beginEnd2Str(const std::string& text, const std::string& beginStr,
                                             const std::string& endStr) {
    const std::size_t begin = text.find(beginStr);
    if (begin == std::string::npos) return std::nullopt;
    const std::size_t start = begin + beginStr.size();
    const std::size_t end = text.find(endStr, start);
    if (end == std::string::npos) return std::nullopt;
    return text.substr(start, end - start);
}

std::int64_t RestStorageServiceAdaptor::getCurrentPutStatus(
    const Text& path, std::int64_t /*fileTotalLength*/, const Text& fileMD5Info, const Text& applicationType,
    bool /*postOrPut*/, std::int64_t& uploadedDataSize, const OptionsPtr& option) {
    if (applicationType != kFileApplicationType) {
        uploadedDataSize = 0;
        return R::kSuccess;
    }
    const std::string query = path.value_or("") + "?md5=" + fileMD5Info.value_or("");
    auto answer = std::make_shared<ns::Data>();
    const std::int64_t result = get(query, answer, std::string(kFolderApplicationType), 0,
                                    kPutStatusReadLength, ProgressReceiver(), 0, 0, option, std::nullopt);
    if (result != R::kSuccess) return result;
    const std::string body(reinterpret_cast<const char*>(answer->data()), answer->size());
    const Text held = beginEnd2Str(body, "<offset>", "</offset>");
    // The element's integer value: leading blanks, a sign and the digits up to the first other
    // character; 0 when it is missing, empty or begins with no number. The caller refuses an
    // offset outside the content.
    uploadedDataSize = held ? ns::longLongValue(*held) : 0;
    return R::kSuccess;
}

std::int64_t RestStorageServiceAdaptor::put(const Text& path, std::int64_t& uploadedDataLength,
                                            std::int64_t fileTotalLength, const Text& fileMD5Info,
                                            const DataPtr& dataMemory, const Text& applicationType,
                                            bool postOrPut, const ProgressReceiver& progressDelegate,
                                            const OptionsPtr& option) {
    const ChunkBody body{dataMemory, {}, dataMemory ? static_cast<std::int64_t>(dataMemory->size()) : 0};
    return sendChunk(path, uploadedDataLength, fileTotalLength, fileMD5Info, body, applicationType, postOrPut,
                     progressDelegate, option);
}

std::int64_t RestStorageServiceAdaptor::putFromFile(const Text& path, std::int64_t& uploadedDataLength,
                                                    std::int64_t fileTotalLength, const Text& fileMD5Info,
                                                    const std::string& localFile, std::int64_t length,
                                                    const Text& applicationType, bool postOrPut,
                                                    const ProgressReceiver& progressDelegate,
                                                    const OptionsPtr& option) {
    const ChunkBody body{nullptr, localFile, length};
    return sendChunk(path, uploadedDataLength, fileTotalLength, fileMD5Info, body, applicationType, postOrPut,
                     progressDelegate, option);
}

std::int64_t RestStorageServiceAdaptor::sendChunk(const Text& path, std::int64_t& uploadedDataLength,
                                                  std::int64_t fileTotalLength, const Text& fileMD5Info,
                                                  const ChunkBody& body, const Text& applicationType,
                                                  bool postOrPut, const ProgressReceiver& progressDelegate,
                                                  const OptionsPtr& option) {
    std::string target = path.value_or("");
    // Inside a virtual shared folder the file is addressed below the folder's owner: the two
    // folder levels above the file name are not part of its server path.
    const std::optional<ns::Value::Dictionary> virtualFolder = userIDWithVirtualPath(path);
    if (virtualFolder) {
        const std::string name = ns::lastPathComponent(target);
        const std::string above = ns::deletingLastPathComponent(
            ns::deletingLastPathComponent(ns::deletingLastPathComponent(target)));
        target = ns::appendingPathComponent(above, name);
    }

    auto cfg = config();
    const bool pdfSource = isPdfSourceUpload(target);
    std::string url = cfg ? cfg->connectUrl().value_or("") : std::string();
    url += target;
    if (applicationType == kFileApplicationType && !pdfSource) {
        url += "?md5=" + fileMD5Info.value_or("") + "&size=" + std::to_string(fileTotalLength);
    }

    const std::int64_t offset = uploadedDataLength;
    const std::int64_t length = body.length;
    auto request = newRequest(url, postOrPut ? "POST" : "PUT");
    request->setProgressOffset(offset);
    request->setProgressTotalSize(fileTotalLength);
    if (postOrPut) {
        const char* upType = "2";
        if (pdfSource) {
            upType = cfg && cfg->isForceUploadPDFInfo() ? "0" : "1";
        } else if (uploadHasPrefix(target, "/MEMOCAT")) {
            upType = "1";
        }
        request->addRequestHeader(K::kHeaderUpType, upType);
    }
    if (fileTotalLength >= 1) {
        request->addRequestHeader(kHeaderFileWriteRange,
                                  std::to_string(offset) + "-" + std::to_string(offset + length - 1));
    }
    addOptionHeaders(*request, option, virtualFolder);
    makeHeader(*request, applicationType);
    if (!body.file.empty()) {
        // Read from the file as the request goes out. The next chunk of the file (as long as this
        // one, or the rest) is read in the background meanwhile, so that it need not wait for
        // the file when its turn comes.
        request->setBodyFromFile(body.file, offset, length);
        request->setBodyReadAhead(std::min(length, fileTotalLength - (offset + length)));
    } else if (body.memory) {
        request->setBody(*body.memory);
    }
    // Waited for right here: on a worker that runs its own transfers (ChunkedUpload's chunk loop)
    // the chunk goes out and its answer comes in on that thread, with nothing handed between
    // threads on the way.
    request->setRunsOnCallingThread(true);
    if (!progressDelegate.expired()) {
        request->setUploadProgressCallback([progressDelegate](const ns::net::HttpRequest::Progress& p) {
            if (p.fraction < 0) return;
            if (auto receiver = progressDelegate.lock())
                receiver->setProgress(static_cast<float>(p.fraction));
        });
    }

    // The upload queue's stop flag ends the wait, except on the main thread (whose uploads the user
    // waits for) and for the offline access log, which is always sent whole. On the main thread
    // the user's cancel (the activity overlay's close button raises requestCancelFlag) ends it,
    // as it ends every other request the main thread waits for.
    const bool offlineLog = [&] {
        const std::string* v = uploadFindOption(option, K::kIsUploadOfflineLog);
        return v && *v == K::kFlagOn;
    }();
    // A wait with a cancel of its own (RequestCancelScope: a change the person waits for under the
    // overlay, on whatever thread) watches that one; a cancelled one sends nothing more.
    std::atomic<bool> notWatched{false};
    const bool onMainThread = ns::RunLoop::isMainThread();
    const auto stopFlag = batchStopFlag();
    RequestCancel* scoped = offlineLog ? nullptr : RequestCancelScope::current();
    if (scoped && scoped->cancelled()) return R::kCancelled;
    std::atomic<bool>& watched = offlineLog ? notWatched
                                 : scoped   ? scoped->waitFlag()
                                 : onMainThread ? requestCancelFlag
                                                : *stopFlag;
    const WaitResult waited = waitForRequest(*request, kShortSlice, watched, watchScopedWrite(scoped, *request));
    postServerAccessCompleted();
    if (waited == WaitResult::Cancelled) return R::kCancelled;
    restWriteDebugLog("put", __LINE__, *request, cfg && cfg->isDebugMode());

    const int status = request->responseStatusCode();
    if (const std::int32_t mapped = checkResponseStatusCode(status, *request); mapped != R::kNotRun) {
        return mapped;
    }
    checkNotificationWithVersion(request->responseHeader(LoginProtocol::kInformationSeqHeader));
    updateResumeWait(status);
    return judgeChunkAnswer(*this, *request, uploadedDataLength, fileTotalLength);
}
