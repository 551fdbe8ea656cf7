#include "tools/emulator/Server.h"

#include <openssl/ssl.h>
#include <signal.h>
#include <sys/resource.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tools/emulator/Accounts.h"
#include "tools/emulator/Connection.h"
#include "tools/emulator/LiveFolder.h"
#include "tools/emulator/ServerCore.h"

namespace emu {

namespace net = boost::asio;
using tcp = net::ip::tcp;

struct Server::Impl {
    explicit Impl(Options o) : options(std::move(o)) {}

    void accept() {
        acceptor->async_accept(net::make_strand(*io),
                               [this](boost::system::error_code ec, tcp::socket socket) {
                                   if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
                                   if (ec == net::error::no_descriptors ||
                                       ec.value() == ENFILE || ec.value() == ENOBUFS || ec.value() == ENOMEM) {
                                       // Out of descriptors: the connection that waited longest for a
                                       // head gives its own back, and accepting waits a moment rather
                                       // than spinning on the refusal.
                                       core.endLongestWaiting();
                                       backOff->expires_after(std::chrono::milliseconds(50));
                                       backOff->async_wait([this](boost::system::error_code waited) {
                                           if (!waited) accept();
                                       });
                                       return;
                                   }
                                   if (!ec && core.openConnections.load() >= connectionCap &&
                                       !core.endLongestWaiting()) {
                                       // Every connection is busy with a request: this one waits no turn.
                                       boost::system::error_code ignored;
                                       socket.close(ignored);
                                   } else if (!ec) {
                                       // Heads and bodies go out in separate writes; without this, Nagle's
                                       // algorithm and delayed acknowledgements hold each answer back by tens
                                       // of milliseconds.
                                       boost::system::error_code ignored;
                                       socket.set_option(tcp::no_delay(true), ignored);
                                       if (tls) {
                                           startTlsConnection(std::move(socket), *tls, core, port);
                                       } else {
                                           startPlainConnection(std::move(socket), core, port);
                                       }
                                   }
                                   accept();
                               });
    }

    Options options;
    std::vector<Account> accounts;
    ServerCore core;
    std::unique_ptr<net::ssl::context> tls;
    // The io_context goes before the context and core it refers to; connections die with it.
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<net::executor_work_guard<net::io_context::executor_type>> work;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> backOff;
    std::unique_ptr<net::thread_pool> slowLane;
    std::size_t connectionCap = 0;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    std::unique_ptr<LiveFolder> spool;  // made at the first start, removed with the server
    std::mutex stateMutex;  // start/stop
};

namespace {

// Connections the server takes at once: the descriptor limit less a reserve for the files it
// serves and writes, at most 4,096.
std::size_t serverConnectionCap(std::size_t asked) {
    if (asked > 0) return asked;
    rlimit limit{};
    std::size_t descriptors = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        descriptors = static_cast<std::size_t>(limit.rlim_cur);
    else if (limit.rlim_cur == RLIM_INFINITY)
        descriptors = 1u << 16;
    const std::size_t reserve = std::max<std::size_t>(64, descriptors / 8);
    return std::clamp<std::size_t>(descriptors > reserve ? descriptors - reserve : 8, 8, 4096);
}

net::ip::address parseHost(const std::string& host) {
    if (host.empty() || host == "localhost") return net::ip::make_address("127.0.0.1");
    boost::system::error_code ec;
    auto address = net::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("not an IP address: " + host);
    return address;
}

std::unique_ptr<net::ssl::context> makeTlsContext(const Options& options) {
    if (options.certFile.empty() || options.keyFile.empty()) {
        throw std::runtime_error("https needs a certificate file and a key file");
    }
    auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                         net::ssl::context::no_sslv3 | net::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    try {
        context->use_certificate_chain_file(options.certFile);
        context->use_private_key_file(options.keyFile, net::ssl::context::pem);
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error("cannot load the TLS certificate or key: " + std::string(e.what()));
    }
    return context;
}

}  // namespace

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    const Options& o = impl_->options;
    std::string accountsFile = o.accountsFile;
    if (accountsFile.empty() && !o.dataDir.empty()) {
        auto candidate = std::filesystem::path(o.dataDir) / "accounts.json";
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) accountsFile = candidate.string();
    }
    if (!accountsFile.empty()) impl_->accounts = loadAccounts(accountsFile);
    impl_->core.setKeepLog(o.keepRequestLog);
}

Server::~Server() {
    stop();
    impl_->core.clearRequests();
    impl_->spool.reset();
}

void Server::start() {
    std::lock_guard lock(impl_->stateMutex);
    Impl& s = *impl_;
    if (s.io) throw std::runtime_error("the emulator is already running");

    auto address = parseHost(s.options.host);
    // The emulator knows every account's password and serves any data folder it is given: it
    // stays on this machine unless the embedding program insists.
    if (!address.is_loopback() && !s.options.allowNonLoopback) {
        throw std::runtime_error("refusing to listen on " + s.options.host +
                                 ", which is not a loopback address (non-loopback addresses must be "
                                 "allowed explicitly: Options::allowNonLoopback, --allow-non-loopback)");
    }
    s.tls = s.options.https ? makeTlsContext(s.options) : nullptr;
    if (!s.spool) {
        // Long request bodies are written here as they arrive: the data folder's ".spool/" (the
        // system's temporary folder without one), a folder of this server's own, held while the
        // server lives; the folders there that no running emulator holds are swept first.
        const std::filesystem::path base = s.options.dataDir.empty()
                                               ? std::filesystem::temp_directory_path() / "storage-emulator-spool"
                                               : std::filesystem::path(s.options.dataDir) / ".spool";
        try {
            s.spool = std::make_unique<LiveFolder>(base.string());
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string("cannot make the spool folder: ") + e.what());
        }
        s.core.setSpoolFolder(s.spool->path());
    }
    s.io = std::make_unique<net::io_context>();
    try {
        s.acceptor = std::make_unique<tcp::acceptor>(*s.io);
        // Started again after stop(), it listens where it did (a server back after an outage).
        tcp::endpoint endpoint(address, s.options.port != 0 ? s.options.port : s.port);
        s.acceptor->open(endpoint.protocol());
        s.acceptor->set_option(net::socket_base::reuse_address(true));
        s.acceptor->bind(endpoint);
        s.acceptor->listen(net::socket_base::max_listen_connections);
        s.port = s.acceptor->local_endpoint().port();
    } catch (const boost::system::system_error& e) {
        s.acceptor.reset();
        s.io.reset();
        throw std::runtime_error("cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) +
                                 ": " + e.what());
    }
    s.work = std::make_unique<net::executor_work_guard<net::io_context::executor_type>>(s.io->get_executor());
    s.connectionCap = serverConnectionCap(s.options.maxConnections);
    s.core.headTimeoutSeconds = s.options.headTimeoutSeconds > 0 ? s.options.headTimeoutSeconds : 30.0;
    s.core.bodyIdleSeconds = std::max(s.options.bodyIdleTimeoutSeconds, s.core.headTimeoutSeconds.load());
    s.backOff = std::make_unique<net::steady_timer>(*s.io);
    s.slowLane = std::make_unique<net::thread_pool>(static_cast<std::size_t>(std::max(2, s.options.threads)));
    s.core.setSlowLane([lane = s.slowLane.get()](std::function<void()> work) { net::post(*lane, std::move(work)); });
    s.accept();
    // A polling server runs on one thread: threads that poll one io_context take turns at its lock
    // and sleep on it, so that requests would wait for their wake-ups after all.
    const int count = s.options.pollBeforeSleepMicroseconds > 0 ? 1 : std::max(1, s.options.threads);
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < count; ++i) {
        s.threads.emplace_back([io = s.io.get(), poll = s.options.pollBeforeSleepMicroseconds] {
            if (poll <= 0) {
                io->run();
                return;
            }
            const auto window = std::chrono::microseconds(poll);
            auto lastWork = Clock::now();
            while (!io->stopped()) {
                if (io->poll() > 0) {
                    lastWork = Clock::now();
                } else if (Clock::now() - lastWork < window) {
                    std::this_thread::yield();
                } else if (io->run_one() > 0) {
                    lastWork = Clock::now();
                }
            }
        });
    }
}

void Server::stop() {
    std::lock_guard lock(impl_->stateMutex);
    Impl& s = *impl_;
    if (!s.io) return;
    // Stopping the io_context abandons every pending read, write and timer at once, so stalled
    // and idle connections cannot hold us up; destroying it then closes their sockets.
    s.io->stop();
    for (auto& thread : s.threads) thread.join();
    s.threads.clear();
    // The slow lane's waiting work is dropped, its running work finished (its answers go to the
    // stopped io_context, which drops them).
    s.core.setSlowLane(nullptr);
    s.slowLane->stop();
    s.slowLane->join();
    s.slowLane.reset();
    s.backOff.reset();
    s.work.reset();
    s.acceptor.reset();
    s.io.reset();
}

std::uint16_t Server::port() const {
    return impl_->port;
}

std::string Server::baseUrl() const {
    std::string host = impl_->options.host.empty() ? "127.0.0.1" : impl_->options.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(impl_->options.https ? "https" : "http") + "://" + host + ":" +
           std::to_string(impl_->port);
}

const Options& Server::options() const {
    return impl_->options;
}

void Server::addRoute(const std::string& method, const std::string& pathPrefix, Handler handler) {
    impl_->core.addRoute(method, pathPrefix, std::move(handler));
}

void Server::addDiscardingRoute(const std::string& method, const std::string& pathPrefix, Handler handler) {
    impl_->core.addRoute(method, pathPrefix, std::move(handler), ServerCore::BodyUse::Discarded);
}

void Server::addSpoolingRoute(const std::string& method, const std::string& pathPrefix, Handler handler) {
    impl_->core.addRoute(method, pathPrefix, std::move(handler), ServerCore::BodyUse::Spooled);
}

std::vector<std::pair<std::string, std::string>> Server::routes() const {
    return impl_->core.routes();
}

void Server::addAdmission(const std::string& pathPrefix, AdmissionCheck check) {
    impl_->core.addAdmission(pathPrefix, std::move(check));
}

void Server::addSlowRequests(std::function<bool(const Request&)> isSlow) {
    impl_->core.addSlowRequests(std::move(isSlow));
}

std::size_t Server::openConnections() const {
    return impl_->core.openConnections.load();
}

void Server::setFault(const std::string& pathPrefix, Fault fault) {
    impl_->core.setFault(pathPrefix, std::move(fault));
}

void Server::clearFaults() {
    impl_->core.clearFaults();
}

std::vector<Request> Server::requests() const {
    return impl_->core.requests();
}

void Server::clearRequests() {
    impl_->core.clearRequests();
}

bool Server::waitForRequests(std::size_t n, double timeoutSeconds) const {
    return impl_->core.waitForRequests(n, timeoutSeconds);
}

void Server::setRequestListener(std::function<void(const Request&)> listener) {
    impl_->core.setListener(std::move(listener));
}

void Server::setAnswerListener(std::function<void(const Request&, const Response&)> listener) {
    impl_->core.setAnswerListener(std::move(listener));
}

const std::vector<Account>& Server::accounts() const {
    return impl_->accounts;
}

const Account* Server::findAccount(const std::string& companyCode, const std::string& userId) const {
    for (const auto& account : impl_->accounts) {
        if (account.companyCode == companyCode && account.userId == userId) return &account;
    }
    return nullptr;
}

}  // namespace emu
