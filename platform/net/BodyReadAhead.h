#pragma once
// Internal: reads the next byte range of a request body file in the background, while the
// current request is on the wire, so that a caller that uploads a file range by range (a chunked
// upload waits for each answer before it sends the next range) does not wait for the file at the
// start of every request. Not for use outside platform/net.
//
// One range is read ahead at a time, into one of two buffers: the other may still be sending.
// A range is handed out only for the same path, offset and length, and only while the file is
// still the one read (device, inode, size and modification time unchanged); anything else reads
// the file as usual. A range the reading thread has not started on when it is asked for is not
// waited for either: the thread may not get a CPU for a while on a busy machine, and the asking
// transfer reads the range itself in the same time.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ns::net {

// What identifies the contents of a file between two looks at it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;

    static FileIdentity of(const struct stat& st);
    bool operator==(const FileIdentity&) const = default;
};

class BodyReadAhead {
  public:
    // Ranges longer than this are not read ahead (a chunk is 1 MiB by default).
    static constexpr std::int64_t kMaxLength = 16ll << 20;

    // The bytes of one range, held until the transfer that sends them ends.
    class Lease {
      public:
        Lease() = default;
        Lease(BodyReadAhead* owner, std::shared_ptr<std::vector<char>> bytes);
        Lease(Lease&&) noexcept;
        Lease& operator=(Lease&&) noexcept;
        ~Lease();
        explicit operator bool() const { return bytes_ != nullptr; }
        const char* data() const { return bytes_->data(); }
        std::size_t size() const { return bytes_->size(); }
        void reset();

      private:
        BodyReadAhead* owner_ = nullptr;
        std::shared_ptr<std::vector<char>> bytes_;
    };

    // beforeRead: called on the reading thread, without the lock, each time it wakes for a range
    // and before it starts on it (the tests hold the thread there).
    explicit BodyReadAhead(std::function<void()> beforeRead = {});
    ~BodyReadAhead();
    BodyReadAhead(const BodyReadAhead&) = delete;
    BodyReadAhead& operator=(const BodyReadAhead&) = delete;

    // Starts reading [offset, offset + length) of path, known by identity, in the background.
    // Replaces a range not yet taken. Does nothing when both buffers are in use or the range is
    // empty or too long.
    void start(const std::string& path, const FileIdentity& identity, std::int64_t offset, std::int64_t length);

    // The range when it was read ahead from the same file (waits for a read the thread is in);
    // an empty lease otherwise, also when the thread has not started on the range yet (the range
    // is then dropped and the caller reads it). A range handed out is not handed out again.
    Lease take(const std::string& path, const FileIdentity& identity, std::int64_t offset, std::int64_t length);

    // Waits until the range started last has been read, has failed or was dropped. For callers
    // that want the range whatever the wait (the transfers never wait for a range not started).
    void waitUntilSettled();

    // Ends the reading thread (process exit); later calls do nothing.
    void stop();

  private:
    // Queued: started, the thread not yet on it; Reading: the thread reads it.
    enum class State { Empty, Queued, Reading, Ready, Failed };

    void run();
    void giveBack(std::shared_ptr<std::vector<char>> bytes);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    State state_ = State::Empty;
    std::string path_;
    FileIdentity identity_;
    std::int64_t offset_ = 0;
    std::int64_t length_ = 0;
    std::uint64_t job_ = 0;  // raised with every start()
    std::function<void()> beforeRead_;
    std::shared_ptr<std::vector<char>> slot_;             // the range being read or read
    std::vector<std::shared_ptr<std::vector<char>>> free_;  // buffers not in use
    int buffers_ = 0;                                      // made so far (at most two)
    std::thread thread_;
};

}  // namespace ns::net
