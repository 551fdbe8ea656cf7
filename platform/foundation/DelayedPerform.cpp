#include "platform/foundation/DelayedPerform.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace ns {
namespace {

struct Request {
    const void* target = nullptr;
    std::string name;
    Value argument;
    RunLoop::TimerId timer = 0;
    RunLoop::Block block;
};

struct Registry {
    std::mutex m;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Request> requests;  // by id, so that requests run in the order made
};

Registry& requestRegistry() {
    static auto* r = new Registry;  // never destroyed: timers may fire during exit
    return *r;
}

// Takes the matching requests out of the registry (with its lock held by the caller).
template <class Match>
std::vector<Request> takeMatching(Registry& r, Match match) {
    std::vector<Request> taken;
    for (auto it = r.requests.begin(); it != r.requests.end();) {
        if (match(it->second)) {
            taken.push_back(std::move(it->second));
            it = r.requests.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void cancelTaken(std::vector<Request>& taken) {
    for (auto& request : taken) RunLoop::main().cancelTimer(request.timer);
    taken.clear();  // blocks are destroyed outside the registry's lock
}

}  // namespace

void DelayedPerform::performAfter(const void* target, const std::string& name, const Value& argument,
                                  double delay, RunLoop::Block block) {
    Registry& r = requestRegistry();
    std::lock_guard<std::mutex> g(r.m);
    const std::uint64_t id = r.nextId++;
    Request& request = r.requests[id];
    request.target = target;
    request.name = name;
    request.argument = argument;
    request.block = std::move(block);
    // Adding a timer takes only the run loop's own lock; the timer takes the registry's later.
    request.timer = RunLoop::main().performAfter(delay, [id] {
        RunLoop::Block run;
        {
            Registry& reg = requestRegistry();
            std::lock_guard<std::mutex> lock(reg.m);
            auto it = reg.requests.find(id);
            if (it == reg.requests.end()) return;  // cancelled meanwhile
            run = std::move(it->second.block);
            reg.requests.erase(it);
        }
        if (run) run();
    });
}

void DelayedPerform::cancelPrevious(const void* target) {
    std::vector<Request> taken;
    {
        Registry& r = requestRegistry();
        std::lock_guard<std::mutex> g(r.m);
        taken = takeMatching(r, [&](const Request& q) { return q.target == target; });
    }
    cancelTaken(taken);
}

void DelayedPerform::cancelPrevious(const void* target, const std::string& name, const Value& argument) {
    std::vector<Request> taken;
    {
        Registry& r = requestRegistry();
        std::lock_guard<std::mutex> g(r.m);
        taken = takeMatching(r, [&](const Request& q) {
            return q.target == target && q.name == name && q.argument == argument;
        });
    }
    cancelTaken(taken);
}

std::size_t DelayedPerform::pendingCount(const void* target) {
    Registry& r = requestRegistry();
    std::lock_guard<std::mutex> g(r.m);
    std::size_t n = 0;
    for (const auto& [id, q] : r.requests) n += q.target == target ? 1 : 0;
    return n;
}

std::size_t DelayedPerform::pendingCount(const void* target, const std::string& name) {
    Registry& r = requestRegistry();
    std::lock_guard<std::mutex> g(r.m);
    std::size_t n = 0;
    for (const auto& [id, q] : r.requests) n += (q.target == target && q.name == name) ? 1 : 0;
    return n;
}

}  // namespace ns
