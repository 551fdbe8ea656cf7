#include "platform/net/NetworkThread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/Gzip.h"
#include "platform/net/HttpRequestImpl.h"

namespace ns::net {

namespace {

using Clock = std::chrono::steady_clock;
using Impl = HttpRequest::Impl;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

bool hasHeader(const HeaderList& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

bool is2xx(int status) {
    return status >= 200 && status < 300;
}

// Whether the body of the current answer goes into the caller's open file (setPartialBodyInto).
bool bodyGoesInto(const Impl& d) {
    return d.intoFd >= 0 && d.status == 206;
}

// Whether the body of the current answer goes to the download file (else to memory).
bool bodyGoesToFile(const Impl& d) {
    return !d.downloadPath.empty() && !(d.errorBodyToMemory && !is2xx(d.status));
}

// Writes n bytes at `at` of fd (positioned, whatever the file's offset).
bool writeBodyBytesAt(int fd, const char* bytes, std::size_t n, std::int64_t at) {
    while (n > 0) {
        const ssize_t written = ::pwrite(fd, bytes, n, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;  // nothing written of a non-empty range: no errno of its own
        if (written <= 0) return false;
        bytes += written;
        n -= static_cast<std::size_t>(written);
        at += written;
    }
    return true;
}

// Largest upload buffer libcurl is given (its default is 64 KiB): a 1 MiB chunk then crosses
// into the library in a few reads instead of sixteen.
constexpr long kUploadBufferBytes = 512 * 1024;
// Receive buffer of a transfer whose answer goes into a file (libcurl's default is 16 KiB): a
// 1 MiB piece then comes from the socket and goes into the file in a few calls instead of
// sixty-four of each.
constexpr long kFileAnswerBufferBytes = 512 * 1024;
// Idle easy handles kept for the next transfers.
constexpr std::size_t kIdleHandles = 8;

std::optional<std::int64_t> parseLength(std::string_view text) {
    text = trim(text);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The content length of the answer whose headers just ended.
void takeContentLength(Impl& d) {
    d.contentLength = -1;
    for (const auto& [name, value] : d.responseHeaders) {
        if (iequals(name, "Content-Length")) {
            if (auto n = parseLength(value)) d.contentLength = *n;
            return;
        }
    }
    if (d.contentLengthFallbackHeader.empty()) return;
    for (const auto& [name, value] : d.responseHeaders) {
        if (iequals(name, d.contentLengthFallbackHeader)) {
            if (auto n = parseLength(value)) d.contentLength = *n;
            return;
        }
    }
}

double fraction(const Impl& d, std::int64_t done, std::int64_t total) {
    std::int64_t whole = d.progressTotal > 0 ? d.progressTotal : total;
    if (whole <= 0) return -1;
    double f = static_cast<double>(d.progressOffset + done) / static_cast<double>(whole);
    return std::clamp(f, 0.0, 1.0);
}

std::int64_t downloadTotal(const Impl& d, curl_off_t dltotal) {
    if (d.contentLength >= 0) return d.contentLength;
    return dltotal > 0 ? static_cast<std::int64_t>(dltotal) : -1;
}

// Reports what changed; the final report (at the end of a transfer) also reports an empty body.
void reportProgress(Impl& d, std::int64_t up, std::int64_t down, curl_off_t dltotal, bool final) {
    if (d.uploadProgress && d.bodyKind != Impl::BodyKind::None && up != d.reportedUp) {
        d.reportedUp = up;
        d.uploadProgress({up, d.uploadLength, fraction(d, up, d.uploadLength)});
    }
    if (d.downloadProgress && down != d.reportedDown && (down > 0 || final)) {
        d.reportedDown = down;
        std::int64_t total = downloadTotal(d, dltotal);
        d.downloadProgress({down, total, fraction(d, down, total)});
    }
}

// The transfer is about to end (see HttpRequest::isFinishing): its starter is woken before the
// transfer ends (after this turn of curl, see NetworkThread::run), so that it is back on a CPU
// when the answer comes instead of being woken only then.
void markFinishing(Impl& d) {
    if (!d.finishing.exchange(true, std::memory_order_acq_rel)) d.finishingWakeDue = true;
}

// ---------------------------------------------------------------- curl callbacks

bool refusesRedirection(Impl& d);

size_t onHeader(char* buffer, size_t size, size_t count, void* userdata) {
    auto& d = *static_cast<Impl*>(userdata);
    size_t n = size * count;
    d.lastActivity = Clock::now();
    std::string_view line(buffer, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A status line starts a new answer (interim 1xx, proxy CONNECT, redirection, final).
        d.responseHeaders.clear();
        d.inHeaders = true;
        d.answerBodyBytes = 0;
        d.status = 0;
        d.statusMessage.clear();
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            int code = 0;
            size_t i = 0;
            for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i)
                code = code * 10 + (rest[i] - '0');
            if (i == 3) d.status = code;
            if (rest.size() > 4) d.statusMessage = std::string(trim(rest.substr(4)));
        }
        return n;
    }
    if (line.empty()) {
        if (d.inHeaders) {
            takeContentLength(d);
            // One allocation for the whole answer instead of growing it piece by piece.
            if (d.contentLength > 0 && !bodyGoesToFile(d) && !bodyGoesInto(d) && !iequals(d.method, "HEAD")) {
                d.responseBody.reserve(static_cast<size_t>(std::min(d.contentLength, d.maxMemoryBody)));
            }
            if (d.status >= 200 && (d.contentLength == 0 || iequals(d.method, "HEAD"))) markFinishing(d);
        }
        // A redirection elsewhere ends the transfer here, on its own answer (see onPrerequest).
        if (d.inHeaders && refusesRedirection(d)) {
            d.inHeaders = false;
            return 0;
        }
        d.inHeaders = false;
        return n;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !d.responseHeaders.empty()) {
        // An obsolete folded continuation of the previous header.
        auto& value = d.responseHeaders.back().second;
        value += ' ';
        value += trim(line);
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    d.responseHeaders.emplace_back(std::string(line.substr(0, colon)),
                                   std::string(trim(line.substr(colon + 1))));
    return n;
}

size_t onBody(char* buffer, size_t size, size_t count, void* userdata) {
    auto& d = *static_cast<Impl*>(userdata);
    size_t n = size * count;
    d.lastActivity = Clock::now();
    if (bodyGoesInto(d)) {
        // Straight from curl's buffer into the file: no copy of the piece in memory.
        // (An answer longer than asked for is the server's fault: no errno of the file's.)
        if (d.intoWritten + static_cast<std::int64_t>(n) > d.intoMaxBytes) {
            d.writeFailed = true;
            d.fileErrno = 0;
            return 0;
        }
        if (!writeBodyBytesAt(d.intoFd, buffer, n, d.intoOffset + d.intoWritten)) {
            d.writeFailed = true;
            d.fileErrno = errno;
            return 0;
        }
        d.intoWritten += static_cast<std::int64_t>(n);
    } else if (bodyGoesToFile(d)) {
        if (!d.downloadFile) {
            if (d.downloadFileTried) {
                d.writeFailed = true;
                return 0;
            }
            d.downloadFileTried = true;
            d.downloadFile = openDownloadFile(d.downloadPath);
            if (!d.downloadFile) {
                d.writeFailed = true;
                d.fileErrno = errno;
                return 0;
            }
        }
        // Counted after inflating too: a small compressed answer must not fill the disk.
        if (d.maxFileBody > 0 && d.answerBodyBytes + static_cast<std::int64_t>(n) > d.maxFileBody) {
            d.bodyTooLarge = true;
            return 0;
        }
        if (std::fwrite(buffer, 1, n, d.downloadFile) != n) {
            d.writeFailed = true;
            d.fileErrno = errno;
            return 0;
        }
    } else {
        // Counted after inflating: a small compressed answer must not fill the memory.
        if (static_cast<std::int64_t>(d.responseBody.size() + n) > d.maxMemoryBody) {
            d.bodyTooLarge = true;
            return 0;
        }
        d.responseBody.insert(d.responseBody.end(), reinterpret_cast<const std::uint8_t*>(buffer),
                              reinterpret_cast<const std::uint8_t*>(buffer) + n);
    }
    d.received.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    d.answerBodyBytes += static_cast<std::int64_t>(n);
    if (d.contentLength >= 0 && d.answerBodyBytes >= d.contentLength) markFinishing(d);
    return n;
}

size_t onRead(char* buffer, size_t size, size_t count, void* userdata) {
    auto& d = *static_cast<Impl*>(userdata);
    size_t want = size * count;
    size_t got = 0;
    if (d.uploadLease) {
        got = std::min(want, d.uploadLease.size() - d.uploadPos);
        std::memcpy(buffer, d.uploadLease.data() + d.uploadPos, got);
        d.uploadPos += got;
    } else if (d.uploadFile) {
        auto left = static_cast<size_t>(std::max<std::int64_t>(0, d.uploadLength - d.uploadFileRead));
        want = std::min(want, left);
        if (want == 0) return 0;
        got = std::fread(buffer, 1, want, d.uploadFile);
        if (got == 0) {  // read error, or the file shrank under us
            d.readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        d.uploadFileRead += static_cast<std::int64_t>(got);
    } else {
        got = std::min(want, d.uploadBuffer.size() - d.uploadPos);
        std::memcpy(buffer, d.uploadBuffer.data() + d.uploadPos, got);
        d.uploadPos += got;
    }
    d.lastActivity = Clock::now();
    const std::int64_t sent = d.sent.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed) +
                              static_cast<std::int64_t>(got);
    if (got > 0 && sent >= d.uploadLength) markFinishing(d);
    return got;
}

int onSeek(void* userdata, curl_off_t offset, int origin) {
    auto& d = *static_cast<Impl*>(userdata);
    if (origin != SEEK_SET || offset < 0 || offset > d.uploadLength) return CURL_SEEKFUNC_FAIL;
    if (d.uploadLease) {
        d.uploadPos = static_cast<size_t>(offset);
    } else if (d.uploadFile) {
        if (fseeko(d.uploadFile, static_cast<off_t>(d.bodyFileOffset + offset), SEEK_SET) != 0) {
            return CURL_SEEKFUNC_FAIL;
        }
        d.uploadFileRead = offset;
    } else {
        d.uploadPos = static_cast<size_t>(offset);
    }
    d.sent.store(offset, std::memory_order_relaxed);
    return CURL_SEEKFUNC_OK;
}

int onProgress(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& d = *static_cast<Impl*>(userdata);
    if (d.cancelRequested.load(std::memory_order_relaxed)) return 1;
    if (ulnow != d.lastUpNow || dlnow != d.lastDownNow) {
        d.lastUpNow = ulnow;
        d.lastDownNow = dlnow;
        d.lastActivity = Clock::now();
    }
    reportProgress(d, ulnow, dlnow, dltotal, false);
    return 0;
}

// ---------------------------------------------------------------- redirections

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::string lowercased(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Scheme, host and port (the scheme's default when the URL names none) of an absolute URL.
std::optional<Origin> originOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        out = Origin{lowercased(scheme), lowercased(host), port ? port : ""};
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return out;
}

// At the end of an answer's headers: under the same-origin rule, whether the answer redirects to
// another scheme, host or port (its Location resolved against the URL it answers). Such an answer
// ends the transfer before curl connects anywhere else, and stays the answer.
bool refusesRedirection(Impl& d) {
    if (d.redirects != HttpRequest::RedirectPolicy::SameOrigin || d.status < 300 || d.status > 399)
        return false;
    const std::string* location = nullptr;
    for (const auto& [name, value] : d.responseHeaders) {
        if (iequals(name, "Location")) location = &value;
    }
    if (!location) return false;
    char* current = nullptr;
    curl_easy_getinfo(d.easy, CURLINFO_EFFECTIVE_URL, &current);
    std::string answered = current ? current : d.url;
    std::optional<std::string> target;
    if (CURLU* u = curl_url()) {
        char* resolved = nullptr;
        if (curl_url_set(u, CURLUPART_URL, answered.c_str(), 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, location->c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
            target = resolved;
        }
        curl_free(resolved);
        curl_url_cleanup(u);
    }
    const auto from = originOf(d.url);
    const auto to = target ? originOf(*target) : std::nullopt;
    if (from && to && *from == *to) return false;
    d.redirectRefused = true;
    d.lastSentUrl = answered;
    return true;
}

// Called before every request of a transfer goes out: the first one and each redirection that
// curl follows. Under the same-origin rule a request to another scheme, host or port ends the
// transfer before anything is sent there; the redirecting answer stays the answer.
int onPrerequest(void* userdata, char*, char*, int, int) {
    auto& d = *static_cast<Impl*>(userdata);
    char* current = nullptr;
    curl_easy_getinfo(d.easy, CURLINFO_EFFECTIVE_URL, &current);
    const std::string next = current ? current : d.url;
    if (next == d.url) {  // the request itself, not a redirection
        d.lastSentUrl = next;
        return CURL_PREREQFUNC_OK;
    }
    const auto from = originOf(d.url);
    const auto to = originOf(next);
    if (!from || !to || !(*from == *to)) {
        d.redirectRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    d.lastSentUrl = next;
    return CURL_PREREQFUNC_OK;
}

// ---------------------------------------------------------------- errors

bool isTlsFailure(CURLcode rc) {
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

Error errorFor(const Impl& d, CURLcode rc) {
    std::string message = d.errorBuffer[0] ? std::string(d.errorBuffer) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return makeHttpError(kRequestTimedOutError, kRequestTimedOutText, message);
    if (d.writeFailed) return downloadFileError(d.fileErrno, message);
    if (d.bodyTooLarge) {
        Error e = makeHttpError(kConnectionFailureError,
                                bodyGoesToFile(d) ? "A connection failure occurred: the answer is too large to be kept"
                                                  : "A connection failure occurred: the answer is too large to be kept in memory",
                                message);
        e.userInfo.set(kAnswerTooLargeKey, true);
        return e;
    }
    if (d.readFailed) {
        return makeHttpError(kFileManagementError, "The request body could not be read from its file",
                             message);
    }
    if (isTlsFailure(rc)) {
        return makeHttpError(kConnectionFailureError,
                             "A connection failure occurred: the secure connection could not be established "
                             "(the server certificate may be unknown, expired or for another host)",
                             message);
    }
    switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK:
            return makeHttpError(kRequestCancelledError, "The request was cancelled");
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
            return makeHttpError(kUnableToCreateRequestError, "Unable to create the request (bad URL?)",
                                 message);
        case CURLE_TOO_MANY_REDIRECTS:
            return makeHttpError(kTooMuchRedirectionError, "The request was redirected too many times",
                                 message);
        case CURLE_BAD_CONTENT_ENCODING:
            return makeHttpError(kCompressionError, "The compressed answer could not be inflated", message);
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST: {
            Error e = makeHttpError(kConnectionFailureError, "A connection failure occurred: the server could not be reached",
                                    message);
            e.userInfo.set(kConnectionRefusedKey, true);
            return e;
        }
        default:
            return makeHttpError(kConnectionFailureError, "A connection failure occurred", message);
    }
}

Error cancelledError() {
    return makeHttpError(kRequestCancelledError, "The request was cancelled");
}

// ---------------------------------------------------------------- run loops of starting threads

struct LoopRegistry {
    std::mutex m;
    std::set<RunLoop*> loops;
};

LoopRegistry& loopRegistry() {
    static auto* r = new LoopRegistry;  // never destroyed: threads end after static destruction
    return *r;
}

// Removes the thread's run loop from the registry when the thread ends (before the run loop
// itself goes, since the loop was created first).
struct LoopGuard {
    RunLoop* loop = nullptr;
    ~LoopGuard() {
        if (!loop) return;
        auto& r = loopRegistry();
        std::lock_guard<std::mutex> g(r.m);
        r.loops.erase(loop);
    }
};

std::string environmentNoProxy() {
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return {};
}

}  // namespace

Error makeHttpError(std::int64_t code, const std::string& description, const std::string& transportMessage) {
    Error e;
    e.domain = kHttpErrorDomain;
    e.code = code;
    e.userInfo.set(kLocalizedDescriptionKey, description);
    if (!transportMessage.empty()) e.userInfo.set(kTransportMessageKey, transportMessage);
    return e;
}

Error downloadFileError(int fileErrno, const std::string& transportMessage) {
    Error e = makeHttpError(kFileManagementError, "The answer could not be written to the download file",
                            transportMessage);
    if (fileErrno != 0) e.userInfo.set(kFileErrnoKey, static_cast<std::int64_t>(fileErrno));
    return e;
}

RunLoop* registerStarterLoop() {
    RunLoop& loop = RunLoop::current();
    thread_local LoopGuard guard;
    if (guard.loop != &loop) {
        auto& r = loopRegistry();
        std::lock_guard<std::mutex> g(r.m);
        if (guard.loop) r.loops.erase(guard.loop);
        guard.loop = &loop;
        r.loops.insert(&loop);
    }
    return &loop;
}

void wakeStarter(HttpRequest::Impl& d) {
    if (!d.starterLoop) return;
    auto& r = loopRegistry();
    std::lock_guard<std::mutex> g(r.m);
    if (!r.loops.count(d.starterLoop)) return;
    // A queued block is never lost between the waiter's check and its wait; a bare wake-up is
    // for threads that may never run their loop again (they would collect blocks).
    if (d.starterRunsLoop) {
        d.starterLoop->perform([] {});
    } else {
        d.starterLoop->wakeUp();
    }
}

// ---------------------------------------------------------------- the thread

NetworkThread& NetworkThread::instance() {
    static NetworkThread* t = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* thread = new NetworkThread;  // never destroyed; stopped at exit
        std::atexit([] { instance().shutdown(); });
        return thread;
    }();
    return *t;
}

NetworkThread::NetworkThread() {
    thread_ = std::thread([this] { run(); });
}

void NetworkThread::submit(std::shared_ptr<HttpRequest> request) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        incoming_.push_back(std::move(request));
    }
    wake();
}

void NetworkThread::wake() {
    curl_multi_wakeup(transfers_.multi());
}

void NetworkThread::shutdown() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    readAhead_.stop();
}

void NetworkThread::finish(HttpRequest& request, std::optional<Error> error) {
    Impl& d = *request.impl_;
    if (error && error->domain == kHttpErrorDomain && error->code == kRequestCancelledError)
        d.cancelled = true;
    d.error = std::move(error);
    // The callbacks may hold the request itself: let them go with the transfer.
    HttpRequest::CompletionCallback completion = std::move(d.completion);
    d.completion = nullptr;
    d.uploadProgress = nullptr;
    d.downloadProgress = nullptr;
    if (completion) completion(request);
    markRequestFinished(d);
    wakeStarter(d);
}

void NetworkThread::run() {
    for (;;) {
        std::deque<std::shared_ptr<HttpRequest>> incoming;
        bool stopping;
        {
            std::lock_guard<std::mutex> g(mutex_);
            incoming.swap(incoming_);
            stopping = stopping_;
        }
        if (stopping) {
            // Process exit: drop every transfer without calling back into a program that is
            // tearing itself down.
            transfers_.dropAll();
            return;
        }

        for (auto& request : incoming) transfers_.add(std::move(request));
        transfers_.endCancelled();
        transfers_.perform();
        // Off the path of the bytes just sent: the starters of transfers about to end.
        for (auto& [easy, request] : transfers_.active) {
            Impl& d = *request->impl_;
            if (std::exchange(d.finishingWakeDue, false)) wakeStarter(d);
        }

        const auto before = transfers_.active.size();
        const long waitMs = transfers_.endTimedOut();
        if (transfers_.active.size() != before) continue;

        // Sleeps on curl's descriptors until data comes on a connection, a request or a wake-up
        // comes in (submit, wake) or a time-out is due. A thread that watched on the CPU instead
        // would hand its core to the others each time it yields on a busy machine, and pick the
        // answer up later than the kernel wakes a sleeping one.
        curl_multi_poll(transfers_.multi(), nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
}

// ---------------------------------------------------------------- transfers on one multi handle

namespace {

// A thread's own transfers: those still running when the thread ends are ended with it (a
// request that outlives the thread holds the transfers, which hold the request).
struct OwnTransfers {
    std::shared_ptr<Transfers> transfers;
    ~OwnTransfers() {
        if (transfers) transfers->endAll();
    }
};

}  // namespace

std::shared_ptr<Transfers> callingThreadTransfers() {
    NetworkThread& network = NetworkThread::instance();  // and curl's global initialisation
    thread_local OwnTransfers own;
    if (!own.transfers) own.transfers = std::make_shared<Transfers>(&network.readAhead());
    return own.transfers;
}

Transfers::Transfers(BodyReadAhead* readAhead) : multi_(curl_multi_init()), readAhead_(readAhead) {}

Transfers::~Transfers() {
    endAll();
    if (multi_) curl_multi_cleanup(multi_);
}

void Transfers::endAll() {
    for (auto& [easy, request] : active) {
        Impl& d = *request->impl_;
        d.completion = nullptr;
        d.uploadProgress = nullptr;
        d.downloadProgress = nullptr;
        d.error = cancelledError();
        d.cancelled = true;
    }
    dropAll();
}

void Transfers::dropAll() {
    for (auto& [easy, request] : active) {
        curl_multi_remove_handle(multi_, easy);
        releaseTransfer(*request->impl_);
        markRequestFinished(*request->impl_);
    }
    active.clear();
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
    idle_.clear();
}

void Transfers::add(std::shared_ptr<HttpRequest> request) {
    Impl& d = *request->impl_;
    if (d.cancelRequested.load()) {
        NetworkThread::finish(*request, cancelledError());
        return;
    }
    std::optional<Error> failure;
    if (!setUp(*request, failure)) {
        releaseTransfer(d);
        NetworkThread::finish(*request, std::move(failure));
        return;
    }
    curl_multi_add_handle(multi_, d.easy);
    active[d.easy] = std::move(request);
}

void Transfers::endCancelled() {
    std::vector<CURL*> ended;
    for (auto& [easy, request] : active) {
        if (request->impl_->cancelRequested.load()) ended.push_back(easy);
    }
    for (CURL* easy : ended) complete(easy, CURLE_ABORTED_BY_CALLBACK);
}

void Transfers::perform() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        complete(msg->easy_handle, msg->data.result);
    }
}

long Transfers::endTimedOut() {
    const auto now = Clock::now();
    long waitMs = 1000;
    std::vector<CURL*> ended;
    for (auto& [easy, request] : active) {
        Impl& d = *request->impl_;
        auto deadline = d.lastActivity + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(d.timeoutSeconds));
        if (d.totalSeconds > 0)
            deadline = std::min(deadline, d.setUpAt + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(d.totalSeconds)));
        if (now >= deadline) {
            ended.push_back(easy);
        } else {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            waitMs = std::min<long>(waitMs, static_cast<long>(ms));
        }
    }
    for (CURL* easy : ended) complete(easy, CURLE_OPERATION_TIMEDOUT);
    return waitMs;
}

bool Transfers::setUp(HttpRequest& request, std::optional<Error>& failure) {
    Impl& d = *request.impl_;
    d.lastActivity = Clock::now();
    d.setUpAt = d.lastActivity;
    if (!idle_.empty()) {
        // A handle of an earlier transfer: its buffers are allocated already. Every option goes
        // back to its default; the connections stay in the multi handle's pool either way.
        d.easy = idle_.back();
        idle_.pop_back();
        curl_easy_reset(d.easy);
    } else {
        d.easy = curl_easy_init();
    }
    if (!d.easy) {
        failure = makeHttpError(kUnableToCreateRequestError, "Unable to create the request");
        return false;
    }
    CURL* e = d.easy;

    // ---- the body
    if (d.bodyKind == Impl::BodyKind::File) {
        const auto rangeFits = [&d](const struct stat& st) {
            return d.bodyFileOffset >= 0 && d.bodyFileOffset <= st.st_size &&
                   (d.bodyFileLength < 0 || d.bodyFileOffset + d.bodyFileLength <= st.st_size);
        };
        struct stat st {};
        if (!d.compressBody && ::stat(d.bodyFile.c_str(), &st) == 0 && rangeFits(st)) {
            // The range may have been read ahead while the caller's previous request went out.
            d.uploadLength = d.bodyFileLength >= 0 ? d.bodyFileLength : st.st_size - d.bodyFileOffset;
            if (readAhead_) {
                d.uploadLease =
                    readAhead_->take(d.bodyFile, FileIdentity::of(st), d.bodyFileOffset, d.uploadLength);
            }
            d.uploadPos = 0;
        }
        if (!d.uploadLease) {
            d.uploadFile = std::fopen(d.bodyFile.c_str(), "rb");
            if (!d.uploadFile || fstat(fileno(d.uploadFile), &st) != 0 || !rangeFits(st) ||
                fseeko(d.uploadFile, static_cast<off_t>(d.bodyFileOffset), SEEK_SET) != 0) {
                failure =
                    makeHttpError(kFileManagementError, "The request body could not be read from its file");
                return false;
            }
            d.uploadLength = d.bodyFileLength >= 0 ? d.bodyFileLength : st.st_size - d.bodyFileOffset;
        }
        if (readAhead_ && d.bodyReadAhead > 0 && !d.compressBody) {
            const std::int64_t next = d.bodyFileOffset + d.uploadLength;
            readAhead_->start(d.bodyFile, FileIdentity::of(st), next,
                             std::min<std::int64_t>(d.bodyReadAhead, st.st_size - next));
        }
        if (d.compressBody) {
            std::string whole(static_cast<size_t>(d.uploadLength), '\0');
            if (std::fread(whole.data(), 1, whole.size(), d.uploadFile) != whole.size()) {
                failure =
                    makeHttpError(kFileManagementError, "The request body could not be read from its file");
                return false;
            }
            std::fclose(d.uploadFile);
            d.uploadFile = nullptr;
            d.bodyKind = Impl::BodyKind::Memory;
            d.bodyBytes = std::move(whole);
        }
    }
    if (d.bodyKind == Impl::BodyKind::Memory) {
        if (d.compressBody) {
            auto packed = gzipCompress(d.bodyBytes);
            if (!packed) {
                failure = makeHttpError(kCompressionError, "The request body could not be compressed");
                return false;
            }
            d.uploadBuffer = std::move(*packed);
        } else {
            d.uploadBuffer = std::move(d.bodyBytes);
        }
        d.bodyBytes.clear();
        d.uploadLength = static_cast<std::int64_t>(d.uploadBuffer.size());
    }

    // ---- headers: the caller's, in order and case; the library's own extras switched off
    for (const auto& [name, value] : d.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        d.headerList = curl_slist_append(d.headerList, line.c_str());
    }
    for (const char* own : {"Accept", "Expect", "Proxy-Connection"}) {
        if (!hasHeader(d.headers, own))
            d.headerList = curl_slist_append(d.headerList, (std::string(own) + ":").c_str());
    }

    curl_easy_setopt(e, CURLOPT_URL, d.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d.errorBuffer);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, d.headerList);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &d);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, d.redirects != HttpRequest::RedirectPolicy::None ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    d.redirectRefused = false;
    d.lastSentUrl = d.url;
    if (d.redirects == HttpRequest::RedirectPolicy::SameOrigin) {
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onPrerequest);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, &d);
    }
    long connectMs = std::max(1L, static_cast<long>(d.timeoutSeconds * 1000));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectMs);

    // ---- method and body
    const bool hasBody = d.bodyKind != Impl::BodyKind::None;
    if (iequals(d.method, "HEAD")) {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        if (d.method != "HEAD") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, d.method.c_str());
    } else if (iequals(d.method, "GET") && !hasBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (d.method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, d.method.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, d.method.c_str());
        if (hasBody || iequals(d.method, "PUT") || iequals(d.method, "POST")) {
            // An upload of known size: "Content-Length", never chunked; an empty body is sent
            // as "Content-Length: 0".
            curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &onRead);
            curl_easy_setopt(e, CURLOPT_READDATA, &d);
            curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &onSeek);
            curl_easy_setopt(e, CURLOPT_SEEKDATA, &d);
            curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(d.uploadLength));
            if (d.uploadLength > CURL_MAX_WRITE_SIZE) {
                curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE,
                                 std::min<long>(kUploadBufferBytes, static_cast<long>(d.uploadLength)));
            }
        }
    }

    // ---- answers
    if (d.intoFd >= 0 || !d.downloadPath.empty()) {
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kFileAnswerBufferBytes);
    }
    if (d.allowCompressedResponse) {
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }

    // ---- TLS: validation stays on unless the caller switched it off for this request
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, d.validateCertificate ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, d.validateCertificate ? 2L : 0L);
    std::string ca = d.caFile.empty() ? HttpRequest::defaultCaFile() : d.caFile;
    if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());  // curl copies option strings

    // ---- proxy
    if (!d.proxyHost.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, d.proxyHost.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(d.proxyPort > 0 ? d.proxyPort : 80));
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        if (!d.proxyUser.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, d.proxyUser.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, d.proxyPassword.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    } else if (!d.useEnvironmentProxy) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else {
        // The environment's proxy (curl reads it), but loopback is always reached directly.
        std::string noProxy = environmentNoProxy();
        if (!noProxy.empty()) noProxy += ",";
        noProxy += "localhost,127.0.0.0/8,::1";
        curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
    }
    return true;
}

void Transfers::complete(CURL* easy, CURLcode rc) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    std::shared_ptr<HttpRequest> request = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi_, easy);
    Impl& d = *request->impl_;

    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        d.effectiveUrl = effective;
    }
    if (d.redirectRefused) d.effectiveUrl = d.lastSentUrl;
    if (d.inHeaders && d.status != 0) takeContentLength(d);

    std::optional<Error> error;
    if (d.cancelRequested.load()) {
        error = cancelledError();
    } else if (d.redirectRefused) {
        // Ended before a redirection to another origin: the redirecting answer is the answer.
    } else if (rc != CURLE_OK) {
        error = errorFor(d, rc);
    } else {
        // Final progress, with the counts curl ends on.
        curl_off_t up = 0, down = 0, dltotal = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &dltotal);
        reportProgress(d, up, down, dltotal, true);
        // A successful empty answer still leaves the download file behind.
        if (bodyGoesToFile(d) && !d.downloadFile && !d.downloadFileTried) {
            d.downloadFile = openDownloadFile(d.downloadPath);
            if (!d.downloadFile) error = downloadFileError(errno);
        }
    }
    if (d.downloadFile) {
        // The buffered rest of the answer goes out here: a full disk may first show now.
        if (std::fclose(d.downloadFile) != 0 && !error) error = downloadFileError(errno);
        d.downloadFile = nullptr;
    }
    if (d.bodyTooLarge) {
        // Nothing of an answer cut short may be taken for the answer.
        d.responseBody.clear();
        d.responseBody.shrink_to_fit();
    }
    releaseTransfer(d);
    NetworkThread::finish(*request, std::move(error));
}

void Transfers::releaseTransfer(Impl& d) {
    if (d.easy) {
        if (idle_.size() < kIdleHandles) {
            idle_.push_back(d.easy);
        } else {
            curl_easy_cleanup(d.easy);
        }
    }
    d.easy = nullptr;
    if (d.headerList) curl_slist_free_all(d.headerList);
    d.headerList = nullptr;
    if (d.uploadFile) std::fclose(d.uploadFile);
    d.uploadFile = nullptr;
    d.uploadLease.reset();
    if (d.downloadFile) std::fclose(d.downloadFile);
    d.downloadFile = nullptr;
    d.uploadBuffer.clear();
    d.uploadBuffer.shrink_to_fit();
}

}  // namespace ns::net
