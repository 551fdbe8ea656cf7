#include "platform/net/HttpRequest.h"

#include <cstring>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/net/HttpRequestImpl.h"
#include "platform/net/NetworkThread.h"

namespace ns::net {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> find(const HeaderList& headers, const std::string& name) {
    for (const auto& [n, v] : headers) {
        if (iequals(n, name)) return v;
    }
    return std::nullopt;
}

std::mutex& defaultCaMutex() {
    static std::mutex m;
    return m;
}
std::string& defaultCa() {
    static std::string path;
    return path;
}

// The charset parameter of a Content-Type value, lower-cased ("" when none).
std::string charsetOf(const std::string& contentType) {
    std::string lowered = lower(contentType);
    auto pos = lowered.find("charset=");
    if (pos == std::string::npos) return {};
    std::string value = lowered.substr(pos + 8);
    auto end = value.find_first_of("; \t");
    if (end != std::string::npos) value.resize(end);
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return value;
}

}  // namespace

std::shared_ptr<HttpRequest> HttpRequest::create(std::string url) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url)));
}

HttpRequest::HttpRequest(std::string url) : impl_(std::make_unique<Impl>()) {
    impl_->url = std::move(url);
}

HttpRequest::~HttpRequest() = default;

// ---------------------------------------------------------------- the request

const std::string& HttpRequest::url() const {
    return impl_->url;
}
void HttpRequest::setMethod(std::string method) {
    impl_->method = std::move(method);
}
const std::string& HttpRequest::method() const {
    return impl_->method;
}

namespace {

bool isHeaderToken(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7f) return false;
        if (std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
    }
    return true;
}

}  // namespace

bool HttpRequest::addRequestHeader(const std::string& name, const std::string& value) {
    if (!isHeaderToken(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        return false;
    }
    for (auto& h : impl_->headers) {
        if (iequals(h.first, name)) {
            h = {name, value};
            return true;
        }
    }
    impl_->headers.emplace_back(name, value);
    return true;
}

void HttpRequest::removeRequestHeader(const std::string& name) {
    auto& hs = impl_->headers;
    hs.erase(std::remove_if(hs.begin(), hs.end(), [&](const auto& h) { return iequals(h.first, name); }),
             hs.end());
}

std::optional<std::string> HttpRequest::requestHeader(const std::string& name) const {
    return find(impl_->headers, name);
}

const HeaderList& HttpRequest::requestHeaders() const {
    return impl_->headers;
}

Value HttpRequest::requestHeadersDictionary() const {
    Value dict = Value::dictionary();
    for (const auto& [n, v] : impl_->headers) dict.set(n, v);
    return dict;
}

void HttpRequest::setBody(std::string bytes) {
    impl_->bodyKind = Impl::BodyKind::Memory;
    impl_->bodyBytes = std::move(bytes);
}

void HttpRequest::setBody(const Data& bytes) {
    setBody(std::string(bytes.begin(), bytes.end()));
}

void HttpRequest::appendBody(const void* bytes, std::size_t length) {
    if (impl_->bodyKind != Impl::BodyKind::Memory) {
        impl_->bodyKind = Impl::BodyKind::Memory;
        impl_->bodyBytes.clear();
    }
    impl_->bodyBytes.append(static_cast<const char*>(bytes), length);
}

void HttpRequest::setBodyFromFile(std::string path, std::int64_t offset, std::int64_t length) {
    impl_->bodyKind = Impl::BodyKind::File;
    impl_->bodyBytes.clear();
    impl_->bodyFile = std::move(path);
    impl_->bodyFileOffset = offset;
    impl_->bodyFileLength = length;
}

void HttpRequest::setBodyReadAhead(std::int64_t length) {
    impl_->bodyReadAhead = std::max<std::int64_t>(0, length);
}

void HttpRequest::setCompressRequestBody(bool on) {
    impl_->compressBody = on;
}

// ---------------------------------------------------------------- settings

void HttpRequest::setBackgroundPoll(bool on) {
    impl_->backgroundPoll = on;
}
void HttpRequest::setTimeoutSeconds(double seconds) {
    impl_->timeoutSeconds = seconds > 0 ? seconds : 60;
}
double HttpRequest::timeoutSeconds() const {
    return impl_->timeoutSeconds;
}
void HttpRequest::setTotalTimeoutSeconds(double seconds) {
    impl_->totalSeconds = seconds > 0 ? seconds : 0;
}
double HttpRequest::totalTimeoutSeconds() const {
    return impl_->totalSeconds;
}
void HttpRequest::setAllowCompressedResponse(bool on) {
    impl_->allowCompressedResponse = on;
}
void HttpRequest::setRedirectPolicy(RedirectPolicy policy) {
    impl_->redirects = policy;
}
HttpRequest::RedirectPolicy HttpRequest::redirectPolicy() const {
    return impl_->redirects;
}
void HttpRequest::setFollowRedirects(bool on) {
    impl_->redirects = on ? RedirectPolicy::FollowAll : RedirectPolicy::None;
}
void HttpRequest::setValidatesSecureCertificate(bool on) {
    impl_->validateCertificate = on;
}
bool HttpRequest::validatesSecureCertificate() const {
    return impl_->validateCertificate;
}
void HttpRequest::setCaFile(std::string path) {
    impl_->caFile = std::move(path);
}

void HttpRequest::setDefaultCaFile(std::string path) {
    std::lock_guard<std::mutex> g(defaultCaMutex());
    defaultCa() = std::move(path);
}

std::string HttpRequest::defaultCaFile() {
    std::lock_guard<std::mutex> g(defaultCaMutex());
    return defaultCa();
}

void HttpRequest::setProxy(std::string host, int port) {
    impl_->proxyHost = std::move(host);
    impl_->proxyPort = port;
}

void HttpRequest::setProxyCredentials(std::string user, std::string password) {
    impl_->proxyUser = std::move(user);
    impl_->proxyPassword = std::move(password);
}

void HttpRequest::setUseEnvironmentProxy(bool on) {
    impl_->useEnvironmentProxy = on;
}
void HttpRequest::setDownloadDestination(std::string path) {
    impl_->downloadPath = std::move(path);
}
void HttpRequest::setErrorBodyToMemory(bool on) {
    impl_->errorBodyToMemory = on;
}
void HttpRequest::setPartialBodyInto(int fd, std::int64_t offset, std::int64_t maxBytes) {
    impl_->intoFd = fd;
    impl_->intoOffset = offset;
    impl_->intoMaxBytes = maxBytes;
}
void HttpRequest::setMaxMemoryBodySize(std::int64_t bytes) {
    impl_->maxMemoryBody = bytes > 0 ? bytes : kDefaultMaxMemoryBody;
}
void HttpRequest::setMaxFileBodySize(std::int64_t bytes) {
    impl_->maxFileBody = bytes > 0 ? bytes : 0;
}
void HttpRequest::failDownloadFilesForTesting(int fileErrno) {
    failingDownloadFileErrno().store(fileErrno);
}
void HttpRequest::setResponseBuffer(Data buffer) {
    buffer.clear();
    impl_->responseBody = std::move(buffer);
}
void HttpRequest::setContentLengthFallbackHeader(std::string name) {
    impl_->contentLengthFallbackHeader = std::move(name);
}
void HttpRequest::setProgressOffset(std::int64_t offset) {
    impl_->progressOffset = offset;
}
void HttpRequest::setProgressTotalSize(std::int64_t total) {
    impl_->progressTotal = total;
}
void HttpRequest::setUploadProgressCallback(ProgressCallback cb) {
    impl_->uploadProgress = std::move(cb);
}
void HttpRequest::setDownloadProgressCallback(ProgressCallback cb) {
    impl_->downloadProgress = std::move(cb);
}
void HttpRequest::setCompletionCallback(CompletionCallback cb) {
    impl_->completion = std::move(cb);
}
void HttpRequest::setDefaultResponseEncoding(std::string charset) {
    impl_->defaultEncoding = std::move(charset);
}
void HttpRequest::setRunsOnCallingThread(bool on) {
    impl_->runOnCallingThread = on;
}

namespace {
thread_local bool tRunsTransfers = false;  // see setCallingThreadRunsTransfers
}  // namespace

void HttpRequest::setCallingThreadRunsTransfers(bool on) {
    tRunsTransfers = on;
}

bool HttpRequest::callingThreadRunsTransfers() {
    return tRunsTransfers;
}

// ---------------------------------------------------------------- running

namespace {
std::atomic<std::size_t> gRequestsUnderWay{0};
}  // namespace

void markRequestFinished(HttpRequest::Impl& d) {
    if (d.countedUnderWay.exchange(false)) --gRequestsUnderWay;
    d.finished.store(true, std::memory_order_release);
}

std::size_t HttpRequest::underWayCount() {
    return gRequestsUnderWay.load();
}

bool HttpRequest::begin(bool waiterRunsLoop) {
    Impl& d = *impl_;
    bool expected = false;
    if (!d.started.compare_exchange_strong(expected, true)) return false;
    if (!d.backgroundPoll) {
        ++gRequestsUnderWay;
        d.countedUnderWay.store(true);
    }
    if (d.compressBody && d.bodyKind != Impl::BodyKind::None && !find(d.headers, "Content-Encoding")) {
        d.headers.emplace_back("Content-Encoding", "gzip");
    }
    if (d.runOnCallingThread && tRunsTransfers) {
        // The thread itself moves the transfer while it waits: there is no one to wake.
        d.ownTransfers = callingThreadTransfers();
        d.ownTransfersAt.store(d.ownTransfers.get(), std::memory_order_seq_cst);
        d.ownTransfers->add(shared_from_this());
        return true;
    }
    d.starterLoop = registerStarterLoop();
    d.starterRunsLoop = waiterRunsLoop || RunLoop::isMainThread();
    NetworkThread::instance().submit(shared_from_this());
    return true;
}

bool HttpRequest::runsOnCallingThread() const {
    return impl_->ownTransfersAt.load() != nullptr;
}

bool HttpRequest::drive(double maxSeconds) {
    Impl& d = *impl_;
    if (!d.ownTransfers || isFinished()) return isFinished();
    using Clock = std::chrono::steady_clock;
    Transfers& transfers = *d.ownTransfers;
    RunLoop& loop = RunLoop::current();
    // Whatever is queued on this thread's loop meanwhile ends the wait in curl; a hook the
    // thread's host had set is still called, and is put back when the wait ends.
    auto hostHook = loop.exchangeWakeUpHook(nullptr);
    loop.exchangeWakeUpHook(std::make_shared<const std::function<void()>>([keep = d.ownTransfers, hostHook] {
        curl_multi_wakeup(keep->multi());
        if (hostHook) (*hostHook)();
    }));
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
    for (;;) {
        transfers.endCancelled();
        transfers.perform();
        if (isFinished()) break;
        long waitMs = transfers.endTimedOut();
        if (isFinished()) break;
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) break;
        waitMs = std::min<long>(waitMs, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
        if (const auto next = loop.nextEventDate()) {
            const double in = *next - ns::now();
            if (in <= 0) break;
            waitMs = std::min<long>(waitMs, static_cast<long>(in * 1000) + 1);
        }
        curl_multi_poll(transfers.multi(), nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    loop.exchangeWakeUpHook(std::move(hostHook));
    return isFinished();
}

bool HttpRequest::start() {
    return begin(false);
}

void HttpRequest::sendSynchronously(double sliceSeconds) {
    begin(true);
    RunLoop& loop = RunLoop::current();
    if (runsOnCallingThread()) {
        while (!drive(sliceSeconds)) loop.runOnce(0);
        return;
    }
    bool waitedBriefly = false;
    while (!isFinished()) {
        if (!waitedBriefly && isFinishing()) {
            waitedBriefly = true;
            waitBriefly();
            continue;
        }
        loop.runOnce(sliceSeconds);
    }
}

void HttpRequest::cancel() {
    Impl& d = *impl_;
    if (d.finished.load(std::memory_order_acquire)) return;
    d.cancelRequested.store(true);
    bool expected = false;
    if (d.started.compare_exchange_strong(expected, true)) {
        // Never started: nothing runs on the network thread, end it here.
        NetworkThread::finish(*this, makeHttpError(kRequestCancelledError, "The request was cancelled"));
        return;
    }
    // A transfer of a thread's own ends the next time that thread looks (woken here if it waits).
    if (Transfers* own = d.ownTransfersAt.load(std::memory_order_seq_cst)) {
        curl_multi_wakeup(own->multi());
        return;
    }
    NetworkThread::instance().wake();
}

bool HttpRequest::isStarted() const {
    return impl_->started.load();
}
bool HttpRequest::isFinished() const {
    return impl_->finished.load(std::memory_order_acquire);
}
bool HttpRequest::isCancelled() const {
    return impl_->cancelled.load();
}
bool HttpRequest::isFinishing() const {
    return impl_->finishing.load(std::memory_order_acquire);
}

bool HttpRequest::waitBriefly(double maxSeconds) const {
    if (!isFinishing()) return isFinished();
    using Clock = std::chrono::steady_clock;
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
    while (!isFinished() && Clock::now() < until) std::this_thread::yield();
    return isFinished();
}

// ---------------------------------------------------------------- the answer

int HttpRequest::responseStatusCode() const {
    return impl_->status;
}
const std::string& HttpRequest::responseStatusMessage() const {
    return impl_->statusMessage;
}
const HeaderList& HttpRequest::responseHeaders() const {
    return impl_->responseHeaders;
}

std::optional<std::string> HttpRequest::responseHeader(const std::string& name) const {
    return find(impl_->responseHeaders, name);
}

Value HttpRequest::responseHeadersDictionary() const {
    Value dict = Value::dictionary();
    for (const auto& [n, v] : impl_->responseHeaders) {
        if (dict.contains(n)) {
            dict.set(n, dict[n].stringValue() + ", " + v);
        } else {
            dict.set(n, v);
        }
    }
    return dict;
}

const Data& HttpRequest::responseData() const {
    return impl_->responseBody;
}

Data HttpRequest::takeResponseData() {
    return std::exchange(impl_->responseBody, Data());
}

std::string HttpRequest::responseString() const {
    std::string charset;
    if (auto type = responseHeader("Content-Type")) charset = charsetOf(*type);
    if (charset.empty()) charset = impl_->defaultEncoding;
    return decodeText(impl_->responseBody, charset).value_or(std::string());
}

std::int64_t HttpRequest::contentLength() const {
    return impl_->contentLength;
}
const std::string& HttpRequest::effectiveUrl() const {
    return impl_->effectiveUrl;
}
const std::optional<Error>& HttpRequest::error() const {
    return impl_->error;
}
std::int64_t HttpRequest::bytesSent() const {
    return impl_->sent.load(std::memory_order_relaxed);
}
std::int64_t HttpRequest::bytesReceived() const {
    return impl_->received.load(std::memory_order_relaxed);
}
std::int64_t HttpRequest::bytesWrittenInto() const {
    return impl_->intoWritten;
}

}  // namespace ns::net
