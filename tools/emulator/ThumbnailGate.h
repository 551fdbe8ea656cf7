#pragma once
// ThumbnailGate: how the storage endpoint answers thumbnail requests ("GET <file>?thumbnail=WxH"),
// so that a test can show a client's bound on requests in flight and its handling of late and
// failed thumbnails.
//
//   storage.thumbnails().hold();                       // every thumbnail request waits ...
//   server.waitForRequests(...); gate.waiting();       // ... while the client asks for more
//   storage.thumbnails().release();                    // ... until let go, all at once
//   storage.thumbnails().fail("/FILE/pics/b.jpg", 500);  // that file's thumbnails fail
//   storage.thumbnails().delay("/FILE/pics/c.jpg", 0.5); // and that one's answer comes late
//
// Paths are the decoded request paths ("/FILE/写真 1.jpg"), without the query. A held request
// occupies a thread of the server's slow lane (Server::addSlowRequests), never one that serves the
// connections: give the server enough threads (Options::threads, the lane's size) for the
// requests to be held at once. The gate lets every waiting request go when the endpoint goes.
//
// Thread-safe: server threads wait in pass(), the test thread steers.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace emu {

class ThumbnailGate {
public:
    // From now on thumbnail requests wait until release() (or shutdown()).
    void hold();
    // Lets every waiting request go and stops holding.
    void release();
    // The thumbnails of the path are answered with this status (an error body) from now on.
    void fail(const std::string& path, int status);
    // The thumbnails of the path are answered after this many seconds (real time).
    void delay(const std::string& path, double seconds);
    // The thumbnails of the path are pictures of this size, whatever size was asked (so that a
    // test can tell one file's thumbnail from another's).
    void shape(const std::string& path, int width, int height);
    void clear();

    // Thumbnail requests waiting now, and the most that ever waited at once.
    std::size_t waiting() const;
    std::size_t mostWaiting() const;
    // Waits (real time, up to timeoutSeconds) until at least n requests wait.
    bool waitForWaiting(std::size_t n, double timeoutSeconds) const;

    // Called by the endpoint for each thumbnail request before it is answered: waits while
    // held, sleeps a delay, and answers the forced status and size of the path, if any.
    struct Answer {
        std::optional<int> status;
        int width = 0;  // 0: the size asked
        int height = 0;
    };
    Answer pass(const std::string& path);
    // Lets everything go for good (the endpoint ends).
    void shutdown();

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool holding_ = false;
    bool shutDown_ = false;
    std::size_t waiting_ = 0;
    std::size_t mostWaiting_ = 0;
    std::uint64_t releases_ = 0;
    std::map<std::string, int> failures_;
    std::map<std::string, double> delays_;
    std::map<std::string, std::pair<int, int>> shapes_;
};

}  // namespace emu
