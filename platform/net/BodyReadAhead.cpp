#include "platform/net/BodyReadAhead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ns::net {

FileIdentity FileIdentity::of(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return id;
}

// ---------------------------------------------------------------- Lease

BodyReadAhead::Lease::Lease(BodyReadAhead* owner, std::shared_ptr<std::vector<char>> bytes)
    : owner_(owner), bytes_(std::move(bytes)) {}

BodyReadAhead::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), bytes_(std::move(other.bytes_)) {}

BodyReadAhead::Lease& BodyReadAhead::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        reset();
        owner_ = std::exchange(other.owner_, nullptr);
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

BodyReadAhead::Lease::~Lease() {
    reset();
}

void BodyReadAhead::Lease::reset() {
    if (owner_ && bytes_) owner_->giveBack(std::move(bytes_));
    bytes_.reset();
    owner_ = nullptr;
}

// ---------------------------------------------------------------- BodyReadAhead

BodyReadAhead::BodyReadAhead(std::function<void()> beforeRead) : beforeRead_(std::move(beforeRead)) {}

BodyReadAhead::~BodyReadAhead() {
    stop();
}

void BodyReadAhead::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void BodyReadAhead::giveBack(std::shared_ptr<std::vector<char>> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(bytes));
}

void BodyReadAhead::start(const std::string& path, const FileIdentity& identity, std::int64_t offset,
                          std::int64_t length) {
    if (length <= 0 || length > kMaxLength || offset < 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A read in progress is left to end (its buffer is being written); the caller that
        // started it has moved on, so its range is simply not ready in time.
        if (stopping_ || state_ == State::Reading) return;
        if (slot_) {  // a range read, or queued, but never taken
            free_.push_back(std::move(slot_));
            slot_.reset();
        }
        if (!free_.empty()) {
            slot_ = std::move(free_.back());
            free_.pop_back();
        } else if (buffers_ < 2) {
            slot_ = std::make_shared<std::vector<char>>();
            ++buffers_;
        } else {
            state_ = State::Empty;
            return;  // both buffers are still sending
        }
        slot_->resize(static_cast<std::size_t>(length));
        path_ = path;
        identity_ = identity;
        offset_ = offset;
        length_ = length;
        state_ = State::Queued;
        ++job_;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
            return;
        }
    }
    changed_.notify_all();
}

BodyReadAhead::Lease BodyReadAhead::take(const std::string& path, const FileIdentity& identity,
                                         std::int64_t offset, std::int64_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::Empty || offset != offset_ || length != length_ || identity != identity_ || path != path_)
        return {};
    if (state_ == State::Queued) {
        // Not started yet: the caller reads the range itself rather than wait for a thread that
        // has no CPU; the buffer is free again.
        free_.push_back(std::move(slot_));
        slot_.reset();
        state_ = State::Empty;
        changed_.notify_all();  // a waitUntilSettled()
        return {};
    }
    changed_.wait(lock, [&] { return state_ != State::Reading || stopping_; });
    if (state_ != State::Ready) {
        if (state_ == State::Failed) {
            free_.push_back(std::move(slot_));
            slot_.reset();
            state_ = State::Empty;
        }
        return {};
    }
    state_ = State::Empty;
    return Lease(this, std::move(slot_));
}

void BodyReadAhead::waitUntilSettled() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || (state_ != State::Queued && state_ != State::Reading); });
}

void BodyReadAhead::run() {
    std::uint64_t done = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (state_ == State::Queued && job_ != done); });
        if (!stopping_ && beforeRead_) {
            lock.unlock();
            beforeRead_();
            lock.lock();
            if (!stopping_ && state_ != State::Queued) continue;  // taken over by its caller
        }
        if (stopping_) {
            // A waiting take() sees the read as not ready.
            if (state_ == State::Reading) state_ = State::Failed;
            changed_.notify_all();
            return;
        }
        state_ = State::Reading;
        done = job_;
        const std::string path = path_;
        const FileIdentity expected = identity_;
        const off_t offset = static_cast<off_t>(offset_);
        const std::size_t length = static_cast<std::size_t>(length_);
        char* into = slot_->data();  // the slot stays with this read until it is marked done
        lock.unlock();

        bool ok = false;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && FileIdentity::of(st) == expected) {
            std::size_t got = 0;
            while (got < length) {
                const ssize_t n = ::pread(fd, into + got, length - got, offset + static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            ok = got == length;
        }
        if (fd >= 0) ::close(fd);

        lock.lock();
        state_ = ok ? State::Ready : State::Failed;
        changed_.notify_all();  // a take() waiting for this range
    }
}

}  // namespace ns::net
