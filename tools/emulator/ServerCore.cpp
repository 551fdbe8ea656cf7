/*
 * Matches requests to routes, faults and admission checks kept by path prefix, makes the answers
 * and builds their header text. What takeFault returns is passed to answer, and the Response from
 * answer is completed and written out as text by frame. mutex_ guards the request tables and the
 * log, waitingMutex_ the lists of waiting connections, and no method holds both. Callbacks are
 * copied or moved out under a lock and run once it is released, so they may call back into the
 * core.
 */
#include "tools/emulator/ServerCore.h"

#include <boost/beast/http/status.hpp>
#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "tools/emulator/HttpText.h"

namespace emu {

namespace http = boost::beast::http;

// Method and prefix together identify a route. Adding the pair again replaces it in place, so it
// keeps its position in routes(); a request already being answered goes on with its copy of the
// old handler.
void ServerCore::addRoute(const std::string& method, const std::string& pathPrefix, Server::Handler handler,
                          BodyUse use) {
    std::lock_guard lock(mutex_);
    for (auto& route : routes_) {
        if (route.method == method && route.prefix == pathPrefix) {
            route.handler = std::move(handler);
            route.use = use;
            return;
        }
    }
    routes_.push_back({method, pathPrefix, std::move(handler), use});
}

std::vector<std::pair<std::string, std::string>> ServerCore::routes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& route : routes_) out.emplace_back(route.method, route.prefix);
    return out;
}

// The longest matching prefix wins, and the method's rank only breaks a tie at equal length. With
// HEAD on "/a" and GET on "/a/b", a HEAD request for "/a/b" goes to the GET route, as 4 characters
// beat 2. The pointer leads into routes_, which addRoute can reallocate, so callers copy what they
// need before releasing mutex_.
const ServerCore::Route* ServerCore::findRoute(const std::string& method, const std::string& path) const {
    const Route* best = nullptr;
    int bestRank = -1;
    for (const auto& route : routes_) {
        if (!startsWith(path, route.prefix)) continue;
        int rank;
        if (route.method == method) {
            rank = 2;
        } else if (method == "HEAD" && route.method == "GET") {
            rank = 1;
        } else if (route.method.empty()) {
            rank = 0;
        } else {
            continue;
        }
        if (best == nullptr || route.prefix.size() > best->prefix.size() ||
            (route.prefix.size() == best->prefix.size() && rank > bestRank)) {
            best = &route;
            bestRank = rank;
        }
    }
    return best;
}

bool ServerCore::discardsBody(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    const Route* route = findRoute(method, path);
    return route != nullptr && route->use == BodyUse::Discarded;
}

void ServerCore::setSpoolFolder(std::string folder) {
    std::lock_guard lock(mutex_);
    spoolFolder_ = std::move(folder);
}

std::string ServerCore::spoolFolder() const {
    std::lock_guard lock(mutex_);
    return spoolFolder_;
}

void ServerCore::addAdmission(const std::string& pathPrefix, Server::AdmissionCheck check) {
    std::lock_guard lock(mutex_);
    for (auto& entry : admissions_) {
        if (entry.prefix == pathPrefix) {
            entry.check = std::move(check);
            return;
        }
    }
    admissions_.push_back({pathPrefix, std::move(check)});
}

// The check with the longest matching prefix decides alone; shorter ones are not asked. An entry
// whose check is empty still counts as the match: it hides shorter prefixes, bypasses the 404
// below and yields the default Admission.
Admission ServerCore::admit(const Request& head) const {
    Server::AdmissionCheck check;
    {
        std::lock_guard lock(mutex_);
        const AdmissionEntry* best = nullptr;
        for (const auto& entry : admissions_) {
            if (startsWith(head.path, entry.prefix) && (!best || entry.prefix.size() > best->prefix.size()))
                best = &entry;
        }
        if (best) check = best->check;
        // A request that no route takes, with more than a small body, is answered at its head: its
        // body is never read.
        constexpr std::uint64_t kUnroutedBodyBytes = 64 * 1024;
        // A length of exactly 65536 passes, 65537 does not. Transfer-Encoding counts as large,
        // since the head does not tell that body's size. Where an admission entry matches, its
        // check decides instead.
        if (!best && (head.bodyLength > kUnroutedBodyBytes || head.header("Transfer-Encoding")) &&
            !findRoute(head.method, head.path))
            return {Response::text(404, "No route for " + head.method + " " + head.path + "\n"), nullptr};
    }
    if (!check) return {};
    try {
        return check(head);
    } catch (const std::exception& e) {
        return {Response::text(500, std::string("Admission failed: ") + e.what() + "\n"), nullptr};
    }
}

void ServerCore::addSlowRequests(std::function<bool(const Request&)> isSlow) {
    std::lock_guard lock(mutex_);
    slowRequests_.push_back(std::move(isSlow));
}

bool ServerCore::isSlow(const Request& request) const {
    std::vector<std::function<bool(const Request&)>> checks;
    {
        std::lock_guard lock(mutex_);
        checks = slowRequests_;
    }
    for (const auto& check : checks) {
        if (check(request)) return true;
    }
    return false;
}

void ServerCore::setSlowLane(std::function<void(std::function<void()>)> post) {
    std::lock_guard lock(mutex_);
    slowLane_ = std::move(post);
}

bool ServerCore::postSlow(std::function<void()> work) const {
    std::function<void(std::function<void()>)> post;
    {
        std::lock_guard lock(mutex_);
        post = slowLane_;
    }
    if (!post) return false;
    post(std::move(work));
    return true;
}

// Tickets count up from 1, which leaves 0 free to mean none. Both lists draw on the same counter,
// so a ticket is in at most one of them.
std::uint64_t ServerCore::waitingForHead(std::function<void()> end) {
    std::lock_guard lock(waitingMutex_);
    const std::uint64_t ticket = ++nextTicket_;
    waiting_.emplace(ticket, std::move(end));
    return ticket;
}

std::uint64_t ServerCore::readingBody(std::function<void()> end,
                                      std::shared_ptr<const std::atomic<std::int64_t>> lastPiece) {
    std::lock_guard lock(waitingMutex_);
    const std::uint64_t ticket = ++nextTicket_;
    bodyReaders_.emplace(ticket, BodyReader{std::move(end), std::move(lastPiece)});
    return ticket;
}

// A ticket that endLongestWaiting has already taken out is in neither list, and the call then
// changes nothing.
void ServerCore::headArrived(std::uint64_t ticket) {
    if (ticket == 0) return;
    std::lock_guard lock(waitingMutex_);
    if (waiting_.erase(ticket) == 0) bodyReaders_.erase(ticket);
}

// A body reader is ended only when no connection waits for a head. The entry is erased before its
// callback runs, so two threads calling at once end two different connections.
bool ServerCore::endLongestWaiting() {
    std::function<void()> end;
    {
        std::lock_guard lock(waitingMutex_);
        if (!waiting_.empty()) {
            end = std::move(waiting_.begin()->second);
            waiting_.erase(waiting_.begin());
        } else if (!bodyReaders_.empty()) {
            // Scanned only when the server is full: the reader that has gone longest without a piece.
            auto idlest = std::min_element(bodyReaders_.begin(), bodyReaders_.end(), [](const auto& a, const auto& b) {
                return a.second.lastPiece->load() < b.second.lastPiece->load();
            });
            end = std::move(idlest->second.end);
            bodyReaders_.erase(idlest);
        } else {
            return false;
        }
    }
    // Run after waitingMutex_ is released: a callback that leads to headArrived takes the same
    // mutex and would deadlock under it.
    end();
    return true;
}

// An entry is known by its prefix and the fault's method, and setting it again restarts both
// counts. With skip 1 and times 2, the first matching request passes, the next two get the fault
// and the entry is then removed. A negative times does not run out.
void ServerCore::setFault(const std::string& pathPrefix, Fault fault) {
    std::lock_guard lock(mutex_);
    int remaining = fault.times;
    const int skip = fault.skip;
    for (auto& entry : faults_) {
        if (entry.prefix == pathPrefix && entry.fault.method == fault.method) {
            entry.fault = std::move(fault);
            entry.remaining = remaining;
            entry.skipLeft = skip;
            return;
        }
    }
    // Zero times adds no new entry; for an existing one the loop above leaves 0 remaining, which
    // takeFault passes over.
    if (remaining == 0) return;
    faults_.push_back({pathPrefix, std::move(fault), remaining, skip});
}

void ServerCore::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void ServerCore::setKeepLog(bool keep) {
    std::lock_guard lock(mutex_);
    keepLog_ = keep;
}

void ServerCore::setListener(std::function<void(const Request&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void ServerCore::setAnswerListener(std::function<void(const Request&, const Response&)> listener) {
    std::lock_guard lock(mutex_);
    answerListener_ = std::move(listener);
}

// Log, listener and count are separate steps, so requests() can show a request that
// waitForRequests does not count yet. The count rises even when keepLog_ is off, so waiting works
// without a log.
void ServerCore::record(const Request& request) {
    std::function<void(const Request&)> listener;
    {
        std::lock_guard lock(mutex_);
        if (keepLog_) log_.push_back(request);
        listener = listener_;
    }
    if (listener) listener(request);
    // Counted last, so that a waiter woken by it knows the listener is done with the request.
    {
        std::lock_guard lock(mutex_);
        ++loggedCount_;
    }
    logged_.notify_all();
}

std::vector<Request> ServerCore::requests() const {
    std::vector<Request> out;
    {
        std::lock_guard lock(mutex_);
        out = log_;
    }
    // The log shows every body as received, spooled ones read back from their files.
    for (auto& request : out) {
        if (request.spooled) request.body = request.bodyText().value_or("");
    }
    return out;
}

void ServerCore::clearRequests() {
    std::lock_guard lock(mutex_);
    log_.clear();
    loggedCount_ = 0;
}

// The condition is tested before any waiting, so a count already reached returns true even with a
// zero timeout; a negative timeout is taken as zero. The wait releases mutex_, which record needs
// to raise the count.
bool ServerCore::waitForRequests(std::size_t n, double timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    auto timeout = std::chrono::duration<double>(timeoutSeconds < 0 ? 0 : timeoutSeconds);
    return logged_.wait_for(lock, timeout, [&] { return loggedCount_ >= n; });
}

// The longest prefix wins, and at equal length a fault for the exact method beats one for any
// method. Unlike a GET route, a GET fault does not apply to HEAD.
std::optional<Fault> ServerCore::takeFault(const Request& request) {
    std::lock_guard lock(mutex_);
    FaultEntry* best = nullptr;
    for (auto& entry : faults_) {
        if (entry.remaining == 0 || !startsWith(request.path, entry.prefix)) continue;
        if (!entry.fault.method.empty() && entry.fault.method != request.method) continue;
        if (best == nullptr || entry.prefix.size() > best->prefix.size() ||
            (entry.prefix.size() == best->prefix.size() && !entry.fault.method.empty())) {
            best = &entry;
        }
    }
    if (best == nullptr) return std::nullopt;
    // Skips are spent before times. A skipped request gets no fault at all: a shorter prefix that
    // also matches is neither used nor counted.
    if (best->skipLeft > 0) {
        --best->skipLeft;
        return std::nullopt;
    }
    Fault fault = best->fault;
    // A negative count is left alone, so the fault lasts until it is set anew or cleared. The
    // fault was copied above because erase invalidates best.
    if (best->remaining > 0 && --best->remaining == 0) {
        faults_.erase(faults_.begin() + (best - faults_.data()));
    }
    return fault;
}

// A fault with a status replaces the route's answer and the handler is not run; with status 0 the
// route answers as usual and only the extra headers are added. The answer listener runs last, so
// it sees those headers too.
Response ServerCore::answer(const Request& request, const std::optional<Fault>& fault) const {
    Response response;
    if (fault && fault->status != 0) {
        response.status = fault->status;
        response.body = fault->body;
        response.headers = fault->headers;
    } else {
        Server::Handler handler;
        BodyUse use = BodyUse::InMemory;
        {
            std::lock_guard lock(mutex_);
            if (const Route* best = findRoute(request.method, request.path)) {
                handler = best->handler;
                use = best->use;
            }
        }
        if (!handler) {
            response = Response::text(404, "No route for " + request.method + " " + request.path + "\n");
        } else {
            try {
                if (request.spooled && use != BodyUse::Spooled) {
                    // A route that reads bodies in memory takes a spooled one read whole, now.
                    Request whole = request;
                    auto text = request.bodyText();
                    // Thrown inside the try, so an unreadable file is answered 500 like a failing
                    // handler.
                    if (!text) throw std::runtime_error("the request body's file cannot be read");
                    whole.body = std::move(*text);
                    whole.spooled.reset();
                    response = handler(whole);
                } else {
                    response = handler(request);
                }
            } catch (const std::exception& e) {
                response = Response::text(500, std::string("Route failed: ") + e.what() + "\n");
            }
        }
    }
    if (fault) {
        for (const auto& header : fault->extraHeaders) response.headers.push_back(header);
    }
    std::function<void(const Request&, const Response&)> listener;
    {
        std::lock_guard lock(mutex_);
        listener = answerListener_;
    }
    if (listener) listener(request, response);
    return response;
}

// Completes the response's own headers first and then writes them out, so the caller finds the
// changes in response as well.
ServerCore::Head ServerCore::frame(Response& response, const std::string& method, bool keepAlive) {
    Head head;
    const int status = response.status;
    const bool noBodyStatus = (status >= 100 && status < 200) || status == 204 || status == 304;
    const bool isHead = method == "HEAD";
    head.sendBody = !noBodyStatus && !isHead;

    // A file's length counts alone; otherwise repeatLength comes on top of the body, so a body of
    // 10 bytes with repeatLength 90 announces 100.
    std::uint64_t bodyLength = response.filePath.empty() ? response.body.size() : response.fileLength;
    const bool endless = response.repeatLength == Response::kRepeatForever;
    if (response.filePath.empty() && !endless) bodyLength += response.repeatLength;
    const bool chunkedByRoute = findHeader(response.headers, "Transfer-Encoding") >= 0;
    // A body without end has no length to announce; only the closing connection could end it.
    if (endless && head.sendBody) keepAlive = false;
    if (!chunkedByRoute && !endless && !(status >= 100 && status < 200) && status != 204) {
        // A HEAD route may announce the size of the body it leaves out.
        bool keepRouteLength =
            (isHead || status == 304) && findHeader(response.headers, "Content-Length") >= 0;
        if (!keepRouteLength) {
            response.setHeader("Content-Length", std::to_string(status == 304 ? 0 : bodyLength));
        }
    }
    long connection = findHeader(response.headers, "Connection");
    if (connection >= 0 &&
        equalsIgnoreCase(response.headers[static_cast<std::size_t>(connection)].second, "close")) {
        keepAlive = false;
    }
    // An existing Connection header is overwritten rather than joined by a second one, so a
    // route's keep-alive turns into close.
    if (!keepAlive) {
        if (connection < 0) {
            response.headers.emplace_back("Connection", "close");
        } else {
            response.headers[static_cast<std::size_t>(connection)].second = "close";
        }
    }
    head.close = !keepAlive;

    // Beast gives a text in angle brackets for a status it does not know; such a code goes out as,
    // for example, "HTTP/1.1 299 Status".
    std::string reason(http::obsolete_reason(static_cast<http::status>(status)));
    if (reason.empty() || reason.front() == '<') reason = "Status";
    head.text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head.text += name;
        head.text += ": ";
        head.text += value;
        head.text += "\r\n";
    }
    head.text += "\r\n";
    return head;
}

}  // namespace emu
