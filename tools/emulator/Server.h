#pragma once
// The storage- and login-server emulator: HTTP/1.1 and HTTPS on loopback over Boost.Beast,
// backed by a data folder, with accounts from a JSON file, a log of every request (headers in
// received order and case) and fault injection by path. It runs inside a test process on a
// free port, or as the standalone program storage-emulator.
//
// Requests are answered by routes. StorageService (StorageService.h) installs the protocol's
// routes; tests can add their own with addRoute().

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emu {

using HeaderList = std::vector<std::pair<std::string, std::string>>;  // order and case kept

// A request body longer than kBodyInMemory is written to a file of the server's spool folder as it
// arrives, never held whole in memory; the file goes with the last request that names it.
inline constexpr std::uint64_t kBodyInMemory = 64 * 1024;
struct SpooledBody {
    std::string path;
    std::uint64_t size = 0;
    SpooledBody() = default;
    SpooledBody(const SpooledBody&) = delete;
    SpooledBody& operator=(const SpooledBody&) = delete;
    ~SpooledBody();
};

struct Request {
    std::string method;
    std::string target;  // the raw request target, as received (path and query, percent-coded)
    std::string path;    // target without the query, not decoded
    std::string query;   // after '?', not decoded ("" when none)
    HeaderList headers;  // as received
    std::string body;    // empty for a route that discards bodies and for a spooled body
    std::uint64_t bodyLength = 0;  // bytes of the body received (kept or discarded)
    // The body, when it was kept in a file (see kBodyInMemory). A route added with addRoute sees it
    // read into `body`; one added with addSpoolingRoute reads it itself (bodySize, bodyText).
    std::shared_ptr<const SpooledBody> spooled;
    bool tls = false;
    std::uint16_t localPort = 0;

    // First header of that name, compared case-insensitively.
    std::optional<std::string> header(const std::string& name) const;
    // The bytes of the body kept, in memory or in its file.
    std::uint64_t bodySize() const { return spooled ? spooled->size : body.size(); }
    // The body whole, read from its file when spooled; nothing when the file cannot be read.
    std::optional<std::string> bodyText() const;
};

struct Response {
    int status = 200;
    HeaderList headers;  // sent in this order and case
    std::string body;
    // When set, the body is streamed from this file (byte range [fileOffset, fileOffset+fileLength)).
    std::string filePath;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;
    // When repeatLength is not 0, the body goes on after `body` (a head) with repeatPattern over
    // and over, repeatLength bytes of it in all, cut where they end; kRepeatForever: the body never
    // ends, and goes without a Content-Length (the connection closes at its end, which never
    // comes): an answer a server streams without end. Written as the connection takes it, never
    // held whole.
    static constexpr std::uint64_t kRepeatForever = std::numeric_limits<std::uint64_t>::max();
    std::string repeatPattern;
    std::uint64_t repeatLength = 0;

    void setHeader(const std::string& name, const std::string& value);  // replaces same name (any case)
    static Response text(int status, std::string body, const std::string& contentType = "text/plain");
};

// A gate a test opens: the requests of a fault with it are held open without an answer (as a
// stall holds them) until open(); then the route answers them, late, whether or not the client
// still waits. Thread-safe.
class FaultGate {
public:
    void open() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            open_ = true;
            held.swap(held_);
        }
        for (auto& go : held) go();
    }
    bool isOpen() const {
        std::lock_guard lock(mutex_);
        return open_;
    }
    // Runs `go` once the gate is open (at once when it is).
    void whenOpen(std::function<void()> go) {
        {
            std::lock_guard lock(mutex_);
            if (!open_) {
                held_.push_back(std::move(go));
                return;
            }
        }
        go();
    }

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    std::vector<std::function<void()>> held_;
};

struct Fault {
    // A status other than 0 replaces the answer: status, body and headers below are sent.
    int status = 0;
    std::string body;
    HeaderList headers;
    // Headers added to whatever answer the route gives (policy headers and the like).
    HeaderList extraHeaders;
    double delaySeconds = 0;      // waits before answering
    bool dropConnection = false;  // closes the connection without an answer
    // Drops the connection after sending this many bytes of the response body (-1: off).
    std::int64_t dropAfterBodyBytes = -1;
    bool stall = false;  // never answers (until the server stops)
    int times = -1;      // how many requests it applies to; -1 forever
    int skip = 0;        // matching requests it lets through first (e.g. 1: a download's later pieces fail)
    std::string method;  // "" any method
    // Held unanswered until the gate opens, then answered (a late answer). Last, so that the
    // positional initialisers of the fields above stay as they are.
    std::shared_ptr<FaultGate> gate;
    // Above 0: the body goes one byte at a time, this many seconds before each (an answer that
    // keeps moving and never ends in any time a client waits).
    double trickleSeconds = 0;
};

struct Account {
    std::string companyCode;
    std::string userId;
    std::string password;
    std::string userName;
    // How sign-in treats the account (see StorageService.h); all off unless the file says so.
    bool disabled = false;
    bool suspended = false;
    bool mustChangePassword = false;
    std::vector<std::string> allowedDevices;  // empty: any device
    // Policy headers of this account alone, added to its successful sign-in and to every answer
    // to a request it authorizes (after the service's own policy headers).
    std::vector<std::pair<std::string, std::string>> policyHeaders;
};

struct Options {
    // The address to listen on. Only loopback addresses ("localhost", 127.0.0.0/8, ::1) unless
    // allowNonLoopback is set: start() refuses any other, wherever the server is embedded.
    std::string host = "127.0.0.1";
    bool allowNonLoopback = false;
    std::uint16_t port = 0;  // 0: a free port
    bool https = false;
    std::string certFile;      // PEM server certificate chain (https)
    std::string keyFile;       // PEM private key (https)
    std::string dataDir;       // the emulator's data folder (long request bodies go to its ".spool/")
    std::string accountsFile;  // JSON; empty: <dataDir>/accounts.json when it exists
    int threads = 2;
    // How long a server thread keeps polling for work after its last piece of work before it
    // sleeps. 0 (the default): it sleeps at once. The benchmarks set it so that the wake-up of a
    // sleeping thread (tens to hundreds of microseconds on a virtual machine) is not part of
    // every request they time; it costs a CPU while requests come in. A polling server runs on
    // one thread, whatever `threads` says.
    int pollBeforeSleepMicroseconds = 0;
    // When false, requests() stays empty (a long demo run would otherwise grow without end);
    // waitForRequests() and the request listener still see every request.
    bool keepRequestLog = true;
    // Connections served at once. 0: the process's descriptor limit less a reserve for files
    // (at most 4,096). At the cap a new connection ends the one that has waited longest for its
    // request's head (or drops what follows a refused one), else the body reader that has gone
    // longest without a piece; with no such connection the new one is closed at once.
    std::size_t maxConnections = 0;
    // How long a connection may take to send a request's head (from its opening or the end of
    // the last answer): then it is closed. Idle kept-alive connections end so too.
    double headTimeoutSeconds = 30;
    // How long a request's body may go without a byte arriving: then its connection is closed, and
    // what the body held (its spool file, its share of the budget) goes. Renewed by every piece,
    // so a slow upload that keeps coming is never cut; never shorter than headTimeoutSeconds
    // (0: the same).
    double bodyIdleTimeoutSeconds = 0;
};

// What the server does with a request once its head is in, before any byte of its body is read
// (Server::addAdmission): a refusal is answered at once and the body is never kept (the
// connection drains a little of it and closes); `hold` is kept until the route answered (a
// reservation of what the request may hold, released with the body before the answer goes out).
//
// A body of no announced length (chunked) is bounded by bodyLimit as it comes (0: the server's
// bound), and `grow`, when set, is asked with the bytes received so far after each piece: it
// enlarges the hold or answers a refusal, which ends the request (then its connection).
struct Admission {
    std::optional<Response> refusal;
    std::shared_ptr<void> hold;
    std::uint64_t bodyLimit = 0;
    std::function<std::optional<Response>(std::uint64_t received)> grow;
};

class Server {
public:
    using Handler = std::function<Response(const Request&)>;

    explicit Server(Options options);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving on background threads. Throws std::runtime_error on failure,
    // and for a host that is not loopback while allowNonLoopback is off. Started again after
    // stop(), it listens on the port it had.
    void start();
    void stop();
    std::uint16_t port() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string baseUrl() const;
    const Options& options() const;

    // Routes are matched by method ("" any) and path prefix; the longest prefix wins, and a
    // later route of the same method and prefix replaces the earlier. At equal prefixes a route
    // of the request's own method beats a GET route answering a HEAD, which beats a "" route.
    // A request that no route takes is answered 404. Handlers run on server threads (several
    // at once when threads > 1) and must not call stop().
    void addRoute(const std::string& method, const std::string& pathPrefix, Handler handler);
    // A route whose requests' bodies are read and dropped as they arrive, whatever their size (no
    // body limit): the handler sees an empty body and its size in Request::bodyLength. For
    // benchmarks that must measure the client, not the server holding what it is sent.
    void addDiscardingRoute(const std::string& method, const std::string& pathPrefix, Handler handler);
    // A route that takes a body longer than kBodyInMemory as its file (Request::spooled) rather
    // than read into Request::body: uploads go to disk without ever being held whole.
    void addSpoolingRoute(const std::string& method, const std::string& pathPrefix, Handler handler);
    // The method ("" any) and path prefix of every route, in the order added.
    std::vector<std::pair<std::string, std::string>> routes() const;
    // A check of every request whose path begins with pathPrefix (the longest prefix wins), run
    // with its head alone (Request::body empty, bodyLength the length it announces, 0 when it
    // is chunked) before the body is read. Runs on a server thread; must not block.
    using AdmissionCheck = std::function<Admission(const Request& head)>;
    void addAdmission(const std::string& pathPrefix, AdmissionCheck check);
    // Requests for which this is true are answered on the server's slow lane (as many threads as
    // `threads`, at least two), not on the threads that read and write every connection: a slow
    // answer (a picture decoded, a held thumbnail) then keeps others waiting for nothing but the
    // lane.
    void addSlowRequests(std::function<bool(const Request&)> isSlow);
    // Connections open now (for tests).
    std::size_t openConnections() const;

    // Faults are matched by path prefix (the longest wins; at equal prefixes one naming the
    // request's method beats one for any method) and applied before the route. Setting a fault
    // for the same prefix and method replaces the earlier one.
    void setFault(const std::string& pathPrefix, Fault fault);
    void clearFaults();

    // Every request received, in arrival order.
    std::vector<Request> requests() const;
    void clearRequests();
    // Waits (real time, up to timeoutSeconds) until at least n requests were logged.
    bool waitForRequests(std::size_t n, double timeoutSeconds) const;
    // Called on a server thread with every request as it is logged, before any fault or route.
    void setRequestListener(std::function<void(const Request&)> listener);
    // Called on a server thread with every request and its answer once the answer is made (after
    // any fault's delay), before it is sent: whatever the client does on the answer comes after.
    void setAnswerListener(std::function<void(const Request&, const Response&)> listener);

    const std::vector<Account>& accounts() const;
    const Account* findAccount(const std::string& companyCode, const std::string& userId) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A certificate authority and a server certificate for 127.0.0.1/localhost, made at test time
// with OpenSSL and written as PEM files into dir.
struct TestCertificates {
    std::string caFile;    // the CA certificate (give it to the client)
    std::string certFile;  // server certificate
    std::string keyFile;   // server private key
};
TestCertificates makeTestCertificates(const std::string& dir, const std::string& caName = "Emulator Test CA");

}  // namespace emu
