#include "tools/emulator/Connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/optional.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "tools/emulator/HttpText.h"
#include "tools/emulator/ServerCore.h"

namespace emu {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kFileChunk = 64 * 1024;
// Room reserved in the read buffer: Beast reads no more than the buffer's free capacity at a time,
// so an unreserved buffer reads uploads in calls of a few hundred bytes.
constexpr std::size_t kReadBuffer = 256 * 1024;
// A body that a route discards is read past the parser in pieces of up to this size.
constexpr std::size_t kDiscardPiece = 1024 * 1024;
constexpr auto kTlsShutdownWait = std::chrono::seconds(2);
// A request refused at its head: this much of its body is read and dropped after the answer, so
// that the client reads the answer rather than a reset connection; then the connection closes.
constexpr std::uint64_t kDrainAfterRefusal = 4u << 20;
constexpr std::size_t kDrainPiece = 64 * 1024;

// A descriptor closed when its holder goes; moved, not copied.
struct SpoolDescriptor {
    int fd = -1;
    SpoolDescriptor() = default;
    SpoolDescriptor(SpoolDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    SpoolDescriptor& operator=(SpoolDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~SpoolDescriptor() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A request body kept as a string, written to a spool file once it passes kBodyInMemory, or only
// counted for a route that discards bodies.
struct RequestBody {
    struct value_type {
        std::string bytes;
        bool discard = false;
        std::uint64_t received = 0;
        std::string spoolFolder;  // empty: kept in memory whatever its size
        std::shared_ptr<SpooledBody> spool;
        SpoolDescriptor file;
        bool spoolFailed = false;

        void closeSpool() { file.close(); }

        // Writes all n bytes to the spool file; false when the disk refuses.
        bool spoolWrite(const char* data, std::size_t n) {
            while (n > 0) {
                const ssize_t wrote = ::write(file.fd, data, n);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) return false;
                data += wrote;
                n -= static_cast<std::size_t>(wrote);
            }
            return true;
        }

        // From now on the body goes to a file of the spool folder (what came so far first).
        bool startSpool() {
            std::string name = spoolFolder + "/body-XXXXXX";
            file.fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (file.fd < 0) return false;
            spool = std::make_shared<SpooledBody>();
            spool->path = name;
            if (!spoolWrite(bytes.data(), bytes.size())) return false;
            spool->size = bytes.size();
            std::string().swap(bytes);
            return true;
        }
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, error_code& ec) {
            ec = {};
            if (!length || body_.discard) return;
            if (*length > body_.bytes.max_size()) {
                ec = http::error::buffer_overflow;
                return;
            }
            if (*length > kBodyInMemory && !body_.spoolFolder.empty()) {
                if (!body_.startSpool()) fail(ec);
                return;
            }
            body_.bytes.reserve(static_cast<std::size_t>(*length));
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, error_code& ec) {
            ec = {};
            const std::size_t n = net::buffer_size(buffers);
            body_.received += n;
            if (body_.discard) return n;
            // A body of no announced length (chunked) goes to a file once it outgrows memory.
            if (!body_.spool && !body_.spoolFolder.empty() && body_.bytes.size() + n > kBodyInMemory &&
                !body_.startSpool()) {
                fail(ec);
                return 0;
            }
            if (body_.spool) {
                for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers); ++it) {
                    const net::const_buffer piece(*it);
                    if (!body_.spoolWrite(static_cast<const char*>(piece.data()), piece.size())) {
                        fail(ec);
                        return 0;
                    }
                }
                body_.spool->size += n;
                return n;
            }
            const std::size_t at = body_.bytes.size();
            body_.bytes.resize(at + n);
            net::buffer_copy(net::buffer(&body_.bytes[at], n), buffers);
            return n;
        }

        void finish(error_code& ec) {
            ec = {};
            body_.closeSpool();
        }

    private:
        void fail(error_code& ec) {
            body_.spoolFailed = true;
            body_.closeSpool();
            ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
        }

        value_type& body_;
    };
};

template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

    template <class... Args>
    Connection(ServerCore& core, std::uint16_t localPort, Args&&... streamArgs)
        : stream_(std::forward<Args>(streamArgs)...),
          timer_(stream_.get_executor()),
          headTimer_(stream_.get_executor()),
          core_(core),
          localPort_(localPort) {
        buffer_.reserve(kReadBuffer);
        ++core_.openConnections;
    }

    ~Connection() {
        closeFile();
        core_.headArrived(waitTicket_);
        --core_.openConnections;
    }

    void start() {
        awaitHead();
        if constexpr (kTls) {
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](error_code ec) {
                                        if (ec) return self->closeAbrupt();
                                        self->readNext();
                                    });
        } else {
            readNext();
        }
    }

private:
    // From now until a request's head is in: listed as waiting (the oldest is ended when the
    // server is at its cap) and bounded in time.
    void awaitHead() {
        std::weak_ptr<Connection> weak = this->shared_from_this();
        core_.headArrived(waitTicket_);
        waitTicket_ = core_.waitingForHead([weak] {
            if (auto self = weak.lock()) net::post(self->stream_.get_executor(), [self] { self->closeAbrupt(); });
        });
        headTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(core_.headTimeoutSeconds.load())));
        headTimer_.async_wait([weak](error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->closeAbrupt();
        });
    }

    void headDone() {
        core_.headArrived(waitTicket_);
        waitTicket_ = 0;
        headTimer_.cancel();
    }

    void readNext() {
        if (waitTicket_ == 0) awaitHead();
        parser_.emplace();
        parser_->get().body().spoolFolder = core_.spoolFolder();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kMaxRequestBody);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(error_code ec) {
        headDone();
        if (ec) return onReadError(ec);
        const auto& head = parser_->get();
        const std::string target(head.target());
        // The route's admission decides on the head alone: a refused request's body is never kept.
        {
            Request peek;
            peek.method = std::string(head.method_string());
            peek.target = target;
            const auto question = target.find('?');
            peek.path = target.substr(0, question);
            peek.query = question == std::string::npos ? "" : target.substr(question + 1);
            for (const auto& field : head) peek.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            peek.bodyLength = parser_->content_length().value_or(0);
            peek.tls = kTls;
            peek.localPort = localPort_;
            Admission admission = core_.admit(peek);
            if (admission.refusal) return refuseAtHead(std::move(peek), std::move(*admission.refusal));
            admissionHold_ = std::move(admission.hold);
            admissionGrow_ = std::move(admission.grow);
            if (admission.bodyLimit > 0) parser_->body_limit(std::min<std::uint64_t>(admission.bodyLimit, kMaxRequestBody));
        }
        if (core_.discardsBody(std::string(head.method_string()), target.substr(0, target.find('?')))) {
            parser_->get().body().discard = true;
            parser_->body_limit(boost::none);
        }
        auto expect = parser_->get()[http::field::expect];
        if (equalsIgnoreCase(expect, "100-continue")) {
            out_ = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(out_),
                             [self = this->shared_from_this()](error_code ec, std::size_t) {
                                 if (ec) return self->closeAbrupt();
                                 self->readBody();
                             });
            return;
        }
        readBody();
    }

    void readBody() {
        if (parser_->is_done()) return onRequest();
        watchBody();
        auto& body = parser_->get().body();
        if (body.discard && parser_->content_length() && !parser_->chunked()) {
            // The parser reads at most 64 KiB per call; a body nobody keeps is read past it
            // in large pieces (over plain TCP dropped by the kernel without being copied).
            const std::uint64_t length = *parser_->content_length();
            const std::uint64_t buffered = std::min<std::uint64_t>(buffer_.size(), length);
            buffer_.consume(static_cast<std::size_t>(buffered));
            body.received = buffered;
            return discardBody(length - buffered);
        }
        readBodyPiece();
    }

    // The body a piece at a time, so that each piece renews its time limit, and a chunked body's
    // hold grows with what it has sent.
    void readBodyPiece() {
        http::async_read_some(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->onReadError(ec);
            self->bodyPieceCame();
            if (self->admissionGrow_ && self->parser_->chunked()) {
                if (auto refusal = self->admissionGrow_(self->parser_->get().body().received))
                    return self->refuseInBody(std::move(*refusal));
            }
            if (!self->parser_->is_done()) return self->readBodyPiece();
            self->bodyDone();
            self->onRequest();
        });
    }

    // While a body comes: listed as a body reader (the server at its cap ends the one idle
    // longest) and ended when no piece came for the body limit.
    void watchBody() {
        lastPiece_ = std::make_shared<std::atomic<std::int64_t>>(steadyNow());
        std::weak_ptr<Connection> weak = this->shared_from_this();
        core_.headArrived(waitTicket_);
        waitTicket_ = core_.readingBody(
            [weak] {
                if (auto self = weak.lock()) net::post(self->stream_.get_executor(), [self] { self->closeAbrupt(); });
            },
            lastPiece_);
        watchingBody_ = true;
        armBodyTimer(bodyLimit());
    }

    std::chrono::steady_clock::duration bodyLimit() const {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(core_.bodyIdleSeconds.load()));
    }

    static std::int64_t steadyNow() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void bodyPieceCame() {
        if (lastPiece_) lastPiece_->store(steadyNow());
    }

    // The timer is armed once and looks at the last piece when it fires, rather than being armed
    // again for every piece.
    void armBodyTimer(std::chrono::steady_clock::duration after) {
        headTimer_.expires_after(after);
        headTimer_.async_wait([weak = std::weak_ptr<Connection>(this->shared_from_this())](error_code ec) {
            if (ec) return;
            auto self = weak.lock();
            if (!self || !self->watchingBody_) return;
            const auto idle = std::chrono::nanoseconds(steadyNow() - self->lastPiece_->load());
            const auto limit = self->bodyLimit();
            if (idle >= limit) return self->closeAbrupt();
            self->armBodyTimer(limit - std::chrono::duration_cast<std::chrono::steady_clock::duration>(idle));
        });
    }

    void bodyDone() {
        if (!watchingBody_) return;
        watchingBody_ = false;
        headTimer_.cancel();
        core_.headArrived(waitTicket_);
        waitTicket_ = 0;
    }

    // A refusal that comes while the body is read (a chunked body past the budget): answered,
    // then the connection closes; what the body held goes with the parser.
    void refuseInBody(Response answer) {
        bodyDone();
        parser_.reset();
        admissionHold_.reset();
        admissionGrow_ = nullptr;
        resp_ = std::move(answer);
        resp_.setHeader("Connection", "close");
        dropArmed_ = false;
        send("", false);
    }

    void discardBody(std::uint64_t left) {
        if (left == 0) {
            bodyDone();
            return onRequest();
        }
        if (discard_.empty()) discard_.resize(kDiscardPiece);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, discard_.size()));
        auto onPiece = [self = this->shared_from_this(), left](error_code ec, std::size_t got) {
            if (ec) return self->onReadError(ec);
            self->bodyPieceCame();
            self->parser_->get().body().received += got;
            self->discardBody(left - std::min<std::uint64_t>(got, left));
        };
        if constexpr (kTls) {
            stream_.async_read_some(net::buffer(discard_.data(), n), std::move(onPiece));
        } else {
            stream_.async_receive(net::buffer(discard_.data(), n), MSG_TRUNC, std::move(onPiece));
        }
    }

    void onReadError(error_code ec) {
        bodyDone();
        if (parser_ && parser_->get().body().spoolFailed) {
            parser_.reset();
            return sendError(507, "The request body cannot be kept\n");
        }
        if (ec == http::error::body_limit) return sendError(413, "Request body too large\n");
        if (ec == http::error::header_limit) return sendError(431, "Request header too large\n");
        if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            return sendError(400, "Malformed request\n");
        }
        closeAbrupt();
    }

    // Answers a request refused at its head and closes, reading (and dropping) a little of the body
    // first so that the client gets to read the answer.
    void refuseAtHead(Request head, Response answer) {
        const bool hasBody = !parser_->is_done();
        core_.record(head);
        parser_.reset();
        resp_ = std::move(answer);
        resp_.setHeader("Connection", "close");
        dropArmed_ = false;
        drainAfter_ = hasBody;
        send(head.method, false);
    }

    void drain(std::uint64_t left) {
        if (left == 0) return closeAbrupt();
        if (discard_.size() < kDrainPiece) discard_.resize(kDrainPiece);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kDrainPiece));
        stream_.async_read_some(net::buffer(discard_.data(), n),
                                [self = this->shared_from_this(), left](error_code ec, std::size_t got) {
                                    if (ec) return self->closeAbrupt();
                                    self->drain(left - std::min<std::uint64_t>(got, left));
                                });
    }

    void sendError(int status, std::string text) {
        resp_ = Response::text(status, std::move(text));
        dropArmed_ = false;
        send("", false);
    }

    void onRequest() {
        auto& message = parser_->get();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        auto question = request.target.find('?');
        request.path = request.target.substr(0, question);
        request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = std::move(message.body().bytes);
        request.spooled = std::move(message.body().spool);
        request.bodyLength = message.body().received;
        request.tls = kTls;
        request.localPort = localPort_;
        keepAlive_ = message.keep_alive();
        parser_.reset();
        request_ = std::move(request);

        core_.record(request_);
        fault_ = core_.takeFault(request_);
        if (fault_ && fault_->dropConnection) return closeAbrupt();
        if (fault_ && fault_->stall) {
            // Held open without an answer; only stopping the server ends it.
            timer_.expires_at(std::chrono::steady_clock::time_point::max());
            timer_.async_wait([self = this->shared_from_this()](error_code) {});
            return;
        }
        if (fault_ && fault_->gate) {
            // Held open like a stall until the test opens the gate; then answered.
            timer_.expires_at(std::chrono::steady_clock::time_point::max());
            timer_.async_wait([self = this->shared_from_this()](error_code) {});
            auto weak = std::weak_ptr(this->shared_from_this());
            fault_->gate->whenOpen([weak] {
                auto self = weak.lock();
                if (!self) return;
                net::post(self->stream_.get_executor(), [self] {
                    self->timer_.cancel();
                    self->respond();
                });
            });
            return;
        }
        if (fault_ && fault_->delaySeconds > 0) {
            timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(fault_->delaySeconds)));
            timer_.async_wait([self = this->shared_from_this()](error_code ec) {
                if (ec) return;
                self->respond();
            });
            return;
        }
        respond();
    }

    void respond() {
        if (core_.isSlow(request_)) {
            // Answered on the slow lane; this connection's strand takes the answer back.
            auto self = this->shared_from_this();
            const bool posted = core_.postSlow([self] {
                Response answer = self->core_.answer(self->request_, self->fault_);
                net::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
                    self->sendAnswer(std::move(answer));
                });
            });
            if (posted) return;
        }
        sendAnswer(core_.answer(request_, fault_));
    }

    void sendAnswer(Response answer) {
        resp_ = std::move(answer);
        // The route is done with the body: its memory or spool file and its share of the budget go
        // before the answer does, so that a client sending its next body on this answer (an
        // upload's next piece) finds the share free.
        std::string().swap(request_.body);
        request_.spooled.reset();
        admissionHold_.reset();
        admissionGrow_ = nullptr;
        dropArmed_ = fault_ && fault_->dropAfterBodyBytes >= 0;
        dropBudget_ = dropArmed_ ? static_cast<std::uint64_t>(fault_->dropAfterBodyBytes) : 0;
        trickleSeconds_ = fault_ ? fault_->trickleSeconds : 0;
        send(request_.method, keepAlive_);
    }

    void send(const std::string& method, bool keepAlive) {
        if (!resp_.filePath.empty()) {
            fd_ = ::open(resp_.filePath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) resp_ = Response::text(500, "Cannot open " + resp_.filePath + "\n");
        }
        auto head = ServerCore::frame(resp_, method, keepAlive);
        close_ = head.close;
        sendBody_ = head.sendBody;
        bodyOffset_ = 0;
        out_ = std::move(head.text);
        if (fd_ < 0 && !dropArmed_ && resp_.repeatLength == 0 && trickleSeconds_ <= 0) {
            // An answer held in memory goes out with its head in one write, so that the client
            // does not wake for the head and again for the body.
            const std::size_t n = sendBody_ ? resp_.body.size() : 0;
            const std::array<net::const_buffer, 2> both{net::buffer(out_), net::buffer(resp_.body.data(), n)};
            net::async_write(stream_, both, [self = this->shared_from_this()](error_code ec, std::size_t) {
                if (ec) return self->closeAbrupt();
                self->finish();
            });
            return;
        }
        net::async_write(stream_, net::buffer(out_),
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             if (ec) return self->closeAbrupt();
                             self->writeBody();
                         });
    }

    void writeBody() {
        const bool fromFile = fd_ >= 0;
        // A repeated pattern after the head (Response::repeatPattern): its bytes are made a piece
        // at a time as the connection takes them.
        const bool repeated = !fromFile && resp_.repeatLength != 0 && !resp_.repeatPattern.empty();
        const std::uint64_t total = fromFile                                     ? resp_.fileLength
                                    : !repeated                                  ? resp_.body.size()
                                    : resp_.repeatLength == Response::kRepeatForever ? Response::kRepeatForever
                                                                                 : resp_.body.size() + resp_.repeatLength;
        std::uint64_t n = sendBody_ ? total - bodyOffset_ : 0;
        if (dropArmed_) n = std::min(n, dropBudget_);
        if (fromFile) n = std::min<std::uint64_t>(n, kFileChunk);
        if (n == 0) return finish();
        if (trickleSeconds_ > 0) return trickleByte();

        const char* data;
        if (repeated && bodyOffset_ >= resp_.body.size()) {
            n = std::min<std::uint64_t>(n, kFileChunk);
            const std::string& pattern = resp_.repeatPattern;
            chunk_.resize(n);
            std::size_t at = static_cast<std::size_t>((bodyOffset_ - resp_.body.size()) % pattern.size());
            for (std::size_t put = 0; put < n;) {
                const std::size_t piece = std::min<std::size_t>(n - put, pattern.size() - at);
                std::memcpy(chunk_.data() + put, pattern.data() + at, piece);
                put += piece;
                at = 0;
            }
            data = chunk_.data();
        } else if (repeated) {
            n = std::min<std::uint64_t>(n, resp_.body.size() - bodyOffset_);
            data = resp_.body.data() + bodyOffset_;
        } else if (fromFile) {
            chunk_.resize(n);
            std::size_t got = 0;
            while (got < n) {
                auto r = ::pread(fd_, chunk_.data() + got, n - got,
                                 static_cast<off_t>(resp_.fileOffset + bodyOffset_ + got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return closeAbrupt();  // the file shrank: the promised length cannot be kept
                got += static_cast<std::size_t>(r);
            }
            data = chunk_.data();
        } else {
            data = resp_.body.data() + bodyOffset_;
        }
        net::async_write(stream_, net::buffer(data, n),
                         [self = this->shared_from_this(), n](error_code ec, std::size_t) {
                             if (ec) return self->closeAbrupt();
                             self->bodyOffset_ += n;
                             if (self->dropArmed_) self->dropBudget_ -= n;
                             self->writeBody();
                         });
    }

    // The body's byte at `offset` (of the file, the head and its repeated pattern, or the text).
    char bodyByteAt(std::uint64_t offset) const {
        if (fd_ >= 0) {
            char c = 0;
            return ::pread(fd_, &c, 1, static_cast<off_t>(resp_.fileOffset + offset)) == 1 ? c : '\0';
        }
        if (offset < resp_.body.size()) return resp_.body[static_cast<std::size_t>(offset)];
        const std::string& pattern = resp_.repeatPattern;
        if (pattern.empty()) return '\0';
        return pattern[static_cast<std::size_t>((offset - resp_.body.size()) % pattern.size())];
    }

    // One byte of the body after the fault's pause (Fault::trickleSeconds), then the next.
    void trickleByte() {
        timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(trickleSeconds_)));
        timer_.async_wait([self = this->shared_from_this()](error_code ec) {
            if (ec) return self->closeAbrupt();
            self->chunk_.assign(1, self->bodyByteAt(self->bodyOffset_));
            net::async_write(self->stream_, net::buffer(self->chunk_.data(), 1), [self](error_code ec, std::size_t) {
                if (ec) return self->closeAbrupt();
                self->bodyOffset_ += 1;
                if (self->dropArmed_) self->dropBudget_ -= 1;
                self->writeBody();
            });
        });
    }

    void finish() {
        closeFile();
        resp_ = Response();
        request_ = Request();  // a spooled body's file goes once nothing else holds the request
        admissionHold_.reset();
        if (drainAfter_) {
            // The head timer bounds the drain as it bounds a head, and the server at its cap ends a
            // drain as it ends a connection waiting for a head.
            drainAfter_ = false;
            std::weak_ptr<Connection> weak = this->shared_from_this();
            core_.headArrived(waitTicket_);
            waitTicket_ = core_.waitingForHead([weak] {
                if (auto self = weak.lock()) net::post(self->stream_.get_executor(), [self] { self->closeAbrupt(); });
            });
            headTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(core_.headTimeoutSeconds.load())));
            headTimer_.async_wait([weak = std::weak_ptr<Connection>(this->shared_from_this())](error_code ec) {
                if (ec) return;
                if (auto self = weak.lock()) self->closeAbrupt();
            });
            return drain(kDrainAfterRefusal);
        }
        if (dropArmed_) return closeAbrupt();
        if (close_) return closeGracefully();
        readNext();
    }

    void closeGracefully() {
        if constexpr (kTls) {
            timer_.expires_after(kTlsShutdownWait);
            timer_.async_wait([self = this->shared_from_this()](error_code ec) {
                if (!ec) self->closeAbrupt();
            });
            stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->closeAbrupt(); });
        } else {
            error_code ignored;
            stream_.shutdown(tcp::socket::shutdown_send, ignored);
            stream_.close(ignored);
        }
    }

    void closeAbrupt() {
        error_code ignored;
        timer_.cancel();
        headTimer_.cancel();
        core_.headArrived(waitTicket_);
        waitTicket_ = 0;
        watchingBody_ = false;
        admissionHold_.reset();
        admissionGrow_ = nullptr;
        stream_.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.lowest_layer().close(ignored);
        closeFile();
    }

    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    Stream stream_;
    net::steady_timer timer_;
    net::steady_timer headTimer_;
    std::uint64_t waitTicket_ = 0;
    std::shared_ptr<void> admissionHold_;
    std::function<std::optional<Response>(std::uint64_t)> admissionGrow_;
    std::shared_ptr<std::atomic<std::int64_t>> lastPiece_;
    bool watchingBody_ = false;
    bool drainAfter_ = false;
    ServerCore& core_;
    std::uint16_t localPort_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<RequestBody>> parser_;
    Request request_;
    std::optional<Fault> fault_;
    Response resp_;
    bool keepAlive_ = true;
    bool close_ = false;
    bool sendBody_ = true;
    bool dropArmed_ = false;
    std::uint64_t dropBudget_ = 0;
    double trickleSeconds_ = 0;
    std::uint64_t bodyOffset_ = 0;
    int fd_ = -1;
    std::string out_;
    std::string chunk_;
    std::vector<char> discard_;
};

}  // namespace

void startPlainConnection(tcp::socket socket, ServerCore& core, std::uint16_t localPort) {
    std::make_shared<Connection<tcp::socket>>(core, localPort, std::move(socket))->start();
}

void startTlsConnection(tcp::socket socket, net::ssl::context& context, ServerCore& core,
                        std::uint16_t localPort) {
    std::make_shared<Connection<net::ssl::stream<tcp::socket>>>(core, localPort, std::move(socket), context)
        ->start();
}

}  // namespace emu
