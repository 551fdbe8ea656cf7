#pragma once
// The part of the server that knows nothing of sockets: routes, faults, the request log and how
// an answer is framed on the wire. Connections call into it from any server thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/emulator/Server.h"

namespace emu {

class ServerCore {
public:
    // How a route takes a request's body.
    enum class BodyUse { InMemory, Discarded, Spooled };
    void addRoute(const std::string& method, const std::string& pathPrefix, Server::Handler handler,
                  BodyUse use = BodyUse::InMemory);
    // The method ("" any) and path prefix of every route, in the order added.
    std::vector<std::pair<std::string, std::string>> routes() const;
    // Whether the route that takes a request of this method and path drops its body unread.
    bool discardsBody(const std::string& method, const std::string& path) const;
    // Where bodies longer than kBodyInMemory are written as they arrive (Server sets it).
    void setSpoolFolder(std::string folder);
    std::string spoolFolder() const;
    void setFault(const std::string& pathPrefix, Fault fault);
    void clearFaults();

    // Admission checks by path prefix (Server::addAdmission): the verdict on a request's head.
    void addAdmission(const std::string& pathPrefix, Server::AdmissionCheck check);
    Admission admit(const Request& head) const;
    // Requests answered on the slow lane (Server::addSlowRequests).
    void addSlowRequests(std::function<bool(const Request&)> isSlow);
    bool isSlow(const Request& request) const;
    // The slow lane's work is handed here (set while the server runs; null otherwise).
    void setSlowLane(std::function<void(std::function<void()>)> post);
    bool postSlow(std::function<void()> work) const;

    // Connections: counted while they live; those waiting for a request's head (or dropping what
    // follows a refused one) and those reading a body are listed with how to end them.
    std::atomic<std::size_t> openConnections{0};
    std::uint64_t waitingForHead(std::function<void()> end);
    // A body reader: lastPiece is when its last piece came (steady clock, nanoseconds).
    std::uint64_t readingBody(std::function<void()> end, std::shared_ptr<const std::atomic<std::int64_t>> lastPiece);
    // The connection of the ticket waits no more (0: none).
    void headArrived(std::uint64_t ticket);
    // Ends the connection that has waited longest for a head, else the body reader whose last piece
    // came longest ago; false when there is none.
    bool endLongestWaiting();
    // Settings of the connections (Options): the time a head may take, and the time a body may go
    // without a piece (never shorter than the head's).
    std::atomic<double> headTimeoutSeconds{30};
    std::atomic<double> bodyIdleSeconds{30};

    void setKeepLog(bool keep);
    void setListener(std::function<void(const Request&)> listener);
    // Called with each request and its answer once the answer is made, before it is sent.
    void setAnswerListener(std::function<void(const Request&, const Response&)> listener);
    // Logs the request and tells the listener.
    void record(const Request& request);
    std::vector<Request> requests() const;
    void clearRequests();
    bool waitForRequests(std::size_t n, double timeoutSeconds) const;

    // The fault that applies to this request, counted as used.
    std::optional<Fault> takeFault(const Request& request);
    // The route's answer (404 when none), or the fault's replacement, with the fault's extra
    // headers added. A handler that throws is answered 500.
    Response answer(const Request& request, const std::optional<Fault>& fault) const;

    // The status line and headers of an answer as sent. Sets Content-Length (unless the answer
    // carries Transfer-Encoding) and "Connection: close" when closing. bodyLength is the size of
    // the body the answer would carry; sendBody tells whether it is sent (false for HEAD, 204, 304).
    struct Head {
        std::string text;
        bool sendBody = true;
        bool close = false;
    };
    static Head frame(Response& response, const std::string& method, bool keepAlive);

private:
    struct Route {
        std::string method;
        std::string prefix;
        Server::Handler handler;
        BodyUse use = BodyUse::InMemory;
    };
    // The route of a request (nullptr: none); called with mutex_ held.
    const Route* findRoute(const std::string& method, const std::string& path) const;
    struct FaultEntry {
        std::string prefix;
        Fault fault;
        int remaining = -1;
        int skipLeft = 0;
    };

    struct AdmissionEntry {
        std::string prefix;
        Server::AdmissionCheck check;
    };
    std::vector<AdmissionEntry> admissions_;
    std::vector<std::function<bool(const Request&)>> slowRequests_;
    std::function<void(std::function<void()>)> slowLane_;
    mutable std::mutex waitingMutex_;
    std::map<std::uint64_t, std::function<void()>> waiting_;  // by ticket: oldest first
    struct BodyReader {
        std::function<void()> end;
        std::shared_ptr<const std::atomic<std::int64_t>> lastPiece;
    };
    std::map<std::uint64_t, BodyReader> bodyReaders_;
    std::uint64_t nextTicket_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::string spoolFolder_;
    std::vector<Route> routes_;
    std::vector<FaultEntry> faults_;
    std::vector<Request> log_;
    std::size_t loggedCount_ = 0;
    bool keepLog_ = true;
    std::function<void(const Request&)> listener_;
    std::function<void(const Request&, const Response&)> answerListener_;
};

}  // namespace emu
