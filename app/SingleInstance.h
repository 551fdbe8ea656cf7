#pragma once
// One cloud-client per data folder. The first start takes an exclusive lock on
// "cloud-client.lock" in the data folder and keeps it while it runs; it listens on the local
// socket "cloud-client.sock" next to it (mode 0600, and each caller's user id is checked against
// its own) for documents handed over by a later start. A later start finds the lock taken: it
// says that the client already runs and, with --open, sends the absolute path of its file over
// the socket, so that the running client takes the document as if another program had handed
// it over (DocumentHandover.h).
//
// The lock goes with the process (also when it is killed); a socket file left by a killed
// client is replaced by the next one that holds the lock.
//
// acquire() and handOver() on any one thread; the listener runs on its own thread and hands
// each path to the main queue.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace host {

class SingleInstance {
public:
    static constexpr const char* kLockFileName = "cloud-client.lock";
    static constexpr const char* kSocketFileName = "cloud-client.sock";

    // The lock of `dataFolder` (made when missing, readable by the user alone). nullptr when it
    // cannot be taken: `alreadyRunning` tells whether another client holds it, else `error` says
    // what failed.
    static std::unique_ptr<SingleInstance> acquire(const std::string& dataFolder, bool& alreadyRunning,
                                                   std::string& error);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Listens for hand-overs; each absolute path received is passed to `receiver` on the main
    // queue. False with `error` when the socket cannot be made.
    bool listen(std::function<void(const std::string& path)> receiver, std::string& error);

    // A later start: sends `file` (made absolute) to the client that runs on `dataFolder`.
    // False with `error` when no client answers or it refuses the path.
    static bool handOver(const std::string& dataFolder, const std::string& file, std::string& error);

    static std::string socketPath(const std::string& dataFolder);

private:
    SingleInstance(std::string dataFolder, int lockFd) : dataFolder_(std::move(dataFolder)), lockFd_(lockFd) {}
    void serve();

    std::string dataFolder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread listener_;
    std::function<void(const std::string&)> receiver_;
};

}  // namespace host
