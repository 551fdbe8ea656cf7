#pragma once
// One HTTP/1.1 transfer over libcurl: a request object per transfer, held by shared_ptr.
//
// Configure the request (method, headers, body, proxy, TLS, time-out, callbacks), then either
// start() it and poll isFinished() while the calling thread runs its run loop in slices, or call
// sendSynchronously(), which does exactly that. Transfers run on one shared network thread.
//
// Threading: setters are for the owner before start(); results (status, headers, body, error)
// are read once isFinished() answers true (or from the completion callback). cancel(),
// isFinished(), isFinishing() and the byte counters are safe from any thread at any time.
//
// What goes on the wire: the request line, "Host", the caller's headers in the order and case
// given, and only what the transfer itself needs ("Content-Length" of a body, "Accept-Encoding"
// when compressed answers are allowed, "Proxy-Authorization" with proxy credentials). No
// "Accept", "Expect" or "User-Agent" of the library's own is sent.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;  // order and case kept

// Error domain and codes of failed transfers (Error::code).
inline constexpr const char* kHttpErrorDomain = "HTTPRequestErrorDomain";
enum HttpErrorCode : std::int64_t {
    kConnectionFailureError = 1,  // no connection, connection dropped, TLS failure
    kRequestTimedOutError = 2,    // no progress for the time-out ("The request timed out")
    kRequestCancelledError = 4,
    kUnableToCreateRequestError = 5,  // bad URL, unusable settings
    kFileManagementError = 8,         // body file cannot be read, download file cannot be written
    kTooMuchRedirectionError = 9,
    kCompressionError = 11,
};
// The localized description of a time-out error.
inline constexpr const char* kRequestTimedOutText = "The request timed out";
// userInfo key of the transport library's own message, when there is one.
inline constexpr const char* kTransportMessageKey = "TransportMessage";
// userInfo key of the errno (an integer) of a download file that could not be written
// (kFileManagementError), when the file itself failed: e.g. ENOSPC on a full disk.
inline constexpr const char* kFileErrnoKey = "FileErrno";
// userInfo key (true) of a transfer ended because its answer grew past the request's bound on
// bodies kept in memory or written to a download file.
inline constexpr const char* kAnswerTooLargeKey = "AnswerTooLarge";
// Set (true) on a connection failure where the server's host answered that nothing takes
// connections there (the port refused them, or the host is unknown): known at once, and asking
// again at once changes nothing.
inline constexpr const char* kConnectionRefusedKey = "ConnectionRefused";

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
  public:
    // Progress of one direction of a transfer. fraction is (offset + bytesDone) / total, where
    // total is the request's progress total size when set (> 0), else bytesTotal; -1 when
    // neither is known. Lets several chunk requests report progress over one whole file.
    struct Progress {
        std::int64_t bytesDone = 0;
        std::int64_t bytesTotal = -1;  // -1 unknown
        double fraction = -1;
    };
    using ProgressCallback = std::function<void(const Progress&)>;
    using CompletionCallback = std::function<void(HttpRequest&)>;

    static std::shared_ptr<HttpRequest> create(std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // ------------------------------------------------------------------ the request
    const std::string& url() const;
    void setMethod(std::string method);  // "GET" (default), "PUT", "POST", "DELETE", "HEAD", any word
    const std::string& method() const;

    // Adds a header; a header of the same name (compared case-insensitively) is replaced in
    // place, taking the new spelling. An empty value sends the header with an empty value.
    // A name that is not an HTTP token, or a value holding CR, LF or NUL (which would smuggle
    // further header lines into the request), is refused: nothing is added and the answer is false.
    bool addRequestHeader(const std::string& name, const std::string& value);
    bool setRequestHeader(const std::string& name, const std::string& value) {
        return addRequestHeader(name, value);
    }
    void removeRequestHeader(const std::string& name);
    std::optional<std::string> requestHeader(const std::string& name) const;  // case-insensitive
    const HeaderList& requestHeaders() const;
    // Name -> value, as an ns::Value dictionary.
    Value requestHeadersDictionary() const;

    // The body from memory (replaces any earlier body).
    void setBody(std::string bytes);
    void setBody(const Data& bytes);
    void appendBody(const void* bytes, std::size_t length);
    // The body streamed from a byte range of a file; length -1: to the end of the file.
    void setBodyFromFile(std::string path, std::int64_t offset = 0, std::int64_t length = -1);
    // With a body from a file: the caller's next request will most likely send the next `length`
    // bytes of the same file (the next range of a chunked upload). They are read in the background
    // while this request goes out, and the next request sends them from memory if the file is
    // still the same and the range matches. 0 (the default): nothing is read ahead.
    void setBodyReadAhead(std::int64_t length);
    // Sends the body gzip-compressed with "Content-Encoding: gzip". The compressed body is built
    // in memory when the transfer starts (bodies are chunk-sized).
    void setCompressRequestBody(bool on);

    // ------------------------------------------------------------------ settings
    // Per-request time-out: the transfer fails when it makes no progress (connect, send or
    // receive) for this many seconds. Default 60. Measured in real time: it guards a real
    // socket, and a test clock that leaps while threads idle must not expire live transfers.
    void setTimeoutSeconds(double seconds);
    // A request that stays open in the background for as long as nothing comes (a push relay's
    // poll): not counted by underWayCount(). Before start().
    void setBackgroundPoll(bool on);
    double timeoutSeconds() const;
    // A bound of the whole transfer, however steadily it moves (an answer trickled a byte at a
    // time never trips the time-out above): the transfer fails with the same time-out error once
    // it has run this many seconds (real time, as above). 0 or less (the default): no bound.
    void setTotalTimeoutSeconds(double seconds);
    double totalTimeoutSeconds() const;

    // Asks for gzip answers ("Accept-Encoding: gzip") and inflates them. Off by default.
    void setAllowCompressedResponse(bool on);
    // Which redirections are followed (up to 10 in a row). FollowAll by default.
    //   FollowAll:  every redirection to http or https.
    //   SameOrigin: only those that keep the scheme, host and port of the request's URL; an
    //               answer that redirects elsewhere is the answer (its 3xx status, headers and
    //               no body), and nothing at all is sent to the other place.
    //   None:       no redirection; every 3xx is the answer.
    // Headers set with addRequestHeader go along on every redirection followed.
    enum class RedirectPolicy { FollowAll, SameOrigin, None };
    void setRedirectPolicy(RedirectPolicy policy);
    RedirectPolicy redirectPolicy() const;
    // true: FollowAll, false: None.
    void setFollowRedirects(bool on);

    // TLS: the server certificate chain and host name are validated unless switched off here.
    void setValidatesSecureCertificate(bool on);
    bool validatesSecureCertificate() const;
    // A PEM file of trusted certificate authorities for this request; else the process-wide one
    // (setDefaultCaFile), else the system's.
    void setCaFile(std::string path);
    static void setDefaultCaFile(std::string path);  // "" restores the system's
    static std::string defaultCaFile();

    // An HTTP proxy for this request (with Basic credentials when a user is given). Without
    // one, the environment's proxy settings (http_proxy, https_proxy, no_proxy) apply, except
    // that loopback targets are always reached directly.
    void setProxy(std::string host, int port);
    void setProxyCredentials(std::string user, std::string password);
    // false: no proxy at all, whatever the environment says.
    void setUseEnvironmentProxy(bool on);

    // The body of the answer goes to memory (default) or is appended to this file (opened
    // "ab" when the first body byte arrives; an empty successful answer still creates it).
    void setDownloadDestination(std::string path);
    // With a download file: the body of a non-2xx answer goes to memory instead.
    void setErrorBodyToMemory(bool on);
    // The body of a 206 (partial content) answer is written into the open file fd as it comes,
    // its first byte at `offset` (positioned writes: other writers of the file at other offsets
    // are not disturbed), instead of into memory. A body longer than maxBytes, or a write that
    // fails, ends the transfer with kFileManagementError. Any other answer's body goes where it
    // would without this. fd must stay open until the request has finished.
    void setPartialBodyInto(int fd, std::int64_t offset, std::int64_t maxBytes);

    // Bodies kept in memory are bounded (decoded size, after inflating a compressed answer): an
    // answer that grows past the bound fails the transfer with kConnectionFailureError (userInfo
    // kAnswerTooLargeKey) and keeps no body. Default kDefaultMaxMemoryBody, far above any listing
    // or sign-in answer; 0 or less restores the default.
    static constexpr std::int64_t kDefaultMaxMemoryBody = 64ll * 1024 * 1024;
    void setMaxMemoryBodySize(std::int64_t bytes);
    // Bodies written to a download file are bounded only when this is set (decoded size): the
    // transfer stops as the answer passes it, with the same error as above; what was written
    // stays in the file for the caller to remove. 0 or less: not bounded (the default).
    void setMaxFileBodySize(std::int64_t bytes);

    // Tests: every download file opened from now on fails with this errno, as a disk that
    // answers it would (0 ends it). Process-wide.
    static void failDownloadFilesForTesting(int fileErrno);
    // Storage for the answer kept in memory: its bytes are dropped and its capacity is reused. A
    // loop of requests hands the same buffer from one answer to the next (takeResponseData), so
    // that a piece of a ranged download lands in memory that is already mapped. The buffer is
    // grown once to the answer's Content-Length (within the bound above) when the headers end.
    void setResponseBuffer(Data buffer);

    // A header to read the content length from when the answer has no "Content-Length".
    void setContentLengthFallbackHeader(std::string name);

    // Progress over a whole file: offset of this request's part and the whole size (0: none).
    void setProgressOffset(std::int64_t offset);
    void setProgressTotalSize(std::int64_t total);
    // Called on the network thread, as bytes move and once more with the final counts.
    void setUploadProgressCallback(ProgressCallback cb);
    void setDownloadProgressCallback(ProgressCallback cb);
    // Called on the network thread when the results are in place, just before isFinished()
    // turns true (for a request cancelled before it was started: on the cancelling thread).
    // It must not wait for the thread that waits for this request.
    void setCompletionCallback(CompletionCallback cb);

    // ------------------------------------------------------------------ running
    // The transfer runs on the thread that starts it, over connections of that thread's own,
    // instead of on the network thread: it moves on while that thread waits for it (drive(),
    // sendSynchronously()), and its callbacks are called there. For a worker thread that sends
    // one request after the other and waits for each, nothing then passes between threads.
    // Off by default. Honoured only on a thread that runs its transfers (below).
    void setRunsOnCallingThread(bool on);
    // Whether the calling thread runs the transfers that ask for it (above) itself: for a
    // long-lived worker that sends one request after the other, such as the offline engine's batch
    // thread, whose connections of its own then serve it as long as it lives, or for the span of
    // a loop that waits for each of its requests (CallingThreadRunsTransfers below; not the main
    // thread under a window, see there). Off on every thread until turned on there: a short-lived
    // thread would open a connection for each request.
    static void setCallingThreadRunsTransfers(bool on);
    static bool callingThreadRunsTransfers();
    // Whether the started transfer runs on the thread that started it.
    bool runsOnCallingThread() const;
    // From the thread that started a transfer that runs on it (and never from one of its
    // callbacks): moves it on, with that thread's other such transfers, until it has ended,
    // maxSeconds have passed, or the thread's run loop has something to serve (a block queued, a
    // timer due); answers isFinished(). Answers isFinished() at once for any other transfer.
    bool drive(double maxSeconds);

    // Starts the transfer on the network thread (or, see above, on the calling thread); false
    // when already started. The run loop of the calling thread is woken when the transfer ends.
    bool start();
    // start(), then runs the calling thread's run loop in slices of at most sliceSeconds until
    // the transfer has ended. Timers, main-queue blocks and performs from other threads are
    // served meanwhile. Must not be called from a completion or progress callback.
    void sendSynchronously(double sliceSeconds = 0.25);
    // Ends the transfer as soon as possible with kRequestCancelledError; any thread. A request
    // not started yet is finished at once; a finished one is left as it is.
    void cancel();
    bool isStarted() const;
    bool isFinished() const;
    bool isCancelled() const;
    // Whether the transfer is about to end: its body has gone out whole, or the body of its answer
    // (of a known length) has come in whole. The starting thread's run loop is woken when this
    // turns true, so that a waiter can be back on a CPU when the transfer ends (waitBriefly).
    bool isFinishing() const;
    // Requests of the whole process started and not yet finished (any thread), background
    // polls left out.
    static std::size_t underWayCount();
    // Once isFinishing(): waits on the CPU, yielding it to other threads, until the transfer has
    // ended or maxSeconds have passed, without running the run loop; answers isFinished(). Spares
    // a thread that sends many short transfers in a row the wake-up of a sleeping thread at the
    // end of each. Answers at once when the transfer is not finishing.
    static constexpr double kFinishingWaitSeconds = 0.002;
    bool waitBriefly(double maxSeconds = kFinishingWaitSeconds) const;

    // ------------------------------------------------------------------ the answer
    // Status of the final answer; 0 when no answer came.
    int responseStatusCode() const;
    const std::string& responseStatusMessage() const;  // reason phrase
    // Headers of the final answer, as received.
    const HeaderList& responseHeaders() const;
    std::optional<std::string> responseHeader(const std::string& name) const;  // case-insensitive, first
    // Name (as received) -> value; repeated names are joined with ", ".
    Value responseHeadersDictionary() const;
    // The body received in memory (all of it, or a non-2xx body with setErrorBodyToMemory).
    const Data& responseData() const;
    // Moves the body out of the finished request (responseData() is empty afterwards).
    Data takeResponseData();
    // The body as UTF-8 text, decoded from the charset the answer's Content-Type names, else
    // from the default response encoding (UTF-8 unless set). "" when the bytes are not valid
    // in that charset.
    std::string responseString() const;
    // A charset name as ns::decodeText knows it ("UTF-8", "Shift_JIS", "ISO-8859-1", ...).
    void setDefaultResponseEncoding(std::string charset);
    // From "Content-Length", else the fallback header; -1 when neither is there.
    std::int64_t contentLength() const;
    // The URL of the final answer (after redirections followed).
    const std::string& effectiveUrl() const;
    // The transport error, if the transfer failed (an answer with any status is not an error).
    const std::optional<Error>& error() const;

    // Body bytes sent and received so far (any thread).
    std::int64_t bytesSent() const;
    std::int64_t bytesReceived() const;
    // The body bytes written into the file of setPartialBodyInto (after the end).
    std::int64_t bytesWrittenInto() const;

    struct Impl;

  private:
    explicit HttpRequest(std::string url);
    bool begin(bool waiterRunsLoop);
    std::unique_ptr<Impl> impl_;
    friend class NetworkThread;
    friend class Transfers;
};

// While in scope, the calling thread runs the transfers it starts that ask for it
// (HttpRequest::setRunsOnCallingThread) itself; the thread's earlier choice comes back at the end.
// For a loop that waits for each request it sends: nothing then passes between threads on the
// way. `on` false leaves the thread's choice as it is. Not for the main thread under a window: a
// thread that moves its own transfers waits inside them (drive()), where its run loop's host is
// not served, so the window would neither draw nor take input until the transfer ends.
class CallingThreadRunsTransfers {
  public:
    explicit CallingThreadRunsTransfers(bool on = true) : before_(HttpRequest::callingThreadRunsTransfers()) {
        if (on) HttpRequest::setCallingThreadRunsTransfers(true);
    }
    ~CallingThreadRunsTransfers() { HttpRequest::setCallingThreadRunsTransfers(before_); }
    CallingThreadRunsTransfers(const CallingThreadRunsTransfers&) = delete;
    CallingThreadRunsTransfers& operator=(const CallingThreadRunsTransfers&) = delete;

  private:
    bool before_;
};

}  // namespace ns::net
