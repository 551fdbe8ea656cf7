// Held, late and failed thumbnail answers of the storage endpoint.
#include "tools/emulator/ThumbnailGate.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

namespace emu {

void ThumbnailGate::hold() {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = true;
}

// Raising the count, not just clearing the flag, is what frees the waiters in pass().
void ThumbnailGate::release() {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = false;
    ++releases_;
    changed_.notify_all();
}

void ThumbnailGate::fail(const std::string& path, int status) {
    std::lock_guard<std::mutex> guard(lock_);
    failures_[path] = status;
}

void ThumbnailGate::delay(const std::string& path, double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    delays_[path] = seconds;
}

void ThumbnailGate::shape(const std::string& path, int width, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    shapes_[path] = {width, height};
}

// Forgets only the per-path settings; a hold stays in force and waiting requests keep waiting.
void ThumbnailGate::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    failures_.clear();
    delays_.clear();
    shapes_.clear();
}

std::size_t ThumbnailGate::waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
}

std::size_t ThumbnailGate::mostWaiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mostWaiting_;
}

// Returns false if the time runs out first. pass() notifies whenever the number of waiters
// changes, which rechecks the condition.
bool ThumbnailGate::waitForWaiting(std::size_t n, double timeoutSeconds) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::duration<double>(timeoutSeconds), [&] { return waiting_ >= n; });
}

ThumbnailGate::Answer ThumbnailGate::pass(const std::string& path) {
    std::unique_lock<std::mutex> guard(lock_);
    if (holding_ && !shutDown_) {
        ++waiting_;
        mostWaiting_ = std::max(mostWaiting_, waiting_);
        changed_.notify_all();
        // Remembers the count on entry. If hold() follows release() before this thread wakes,
        // holding_ is true again, but a count gone from 3 to 4 still lets it through.
        const std::uint64_t release = releases_;
        changed_.wait(guard, [&] { return shutDown_ || releases_ != release; });
        --waiting_;
        changed_.notify_all();
    }
    // Looked up after the wait, so settings made while a request is held still apply to it.
    Answer answer;
    if (auto failed = failures_.find(path); failed != failures_.end()) answer.status = failed->second;
    if (auto shaped = shapes_.find(path); shaped != shapes_.end()) std::tie(answer.width, answer.height) = shaped->second;
    double seconds = 0;
    if (auto late = delays_.find(path); late != delays_.end()) seconds = late->second;
    // Sleeps without the lock, so a late answer holds up neither other requests nor the test's
    // calls.
    guard.unlock();
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return answer;
}

// The flag is never reset, so a later hold() no longer stops anything.
void ThumbnailGate::shutdown() {
    std::lock_guard<std::mutex> guard(lock_);
    shutDown_ = true;
    changed_.notify_all();
}

}  // namespace emu
