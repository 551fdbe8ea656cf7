/*
 * Keeps one process per data folder by holding an flock on a file there, and lets a later process
 * pass a file path to the holder over a Unix socket. acquire() comes first and listen() is called
 * on the object it returns; handOver() is the other end of the conversation and needs no object. A
 * connection carries one line with a path and gets one line back, "ok" or "refused". serve() runs
 * on its own thread and queues accepted paths for the main thread, and a pipe lets the destructor
 * end it.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Dispatch.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMessage = 4096;
// Applies to each wait for more bytes, not to the whole line: a sender that keeps delivering
// pieces restarts it.
constexpr int kAnswerTimeoutMs = 5000;

// Reads errno, so it must come straight after the failed call, before another call can change it.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The path must fit with its terminating zero: where sun_path has 108 bytes, as on Linux, 107
// characters pass and 108 give nullopt. Cutting the path short instead would name another socket.
std::optional<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Reads up to a line feed (not included); nullopt on a timeout, an error or an over-long line.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char buffer[512];
    // The length is tested before each read, so a line can exceed the limit by at most one buffer
    // before it is given up.
    while (line.size() <= kMaxMessage) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kAnswerTimeoutMs) <= 0) return std::nullopt;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(n));
        // Bytes after the line feed are dropped, which suits a protocol of one line in each
        // direction.
        if (auto newline = line.find('\n'); newline != std::string::npos) return line.substr(0, newline);
    }
    return std::nullopt;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a peer that has already closed into an error return; a plain write
        // would raise SIGPIPE, which ends the process by default. send() may also take only part
        // of the text, hence the loop.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string SingleInstance::socketPath(const std::string& dataFolder) {
    return (fs::path(dataFolder) / kSocketFileName).string();
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& dataFolder, bool& alreadyRunning,
                                                        std::string& error) {
    alreadyRunning = false;
    std::error_code ec;
    if (!fs::exists(dataFolder, ec)) {
        fs::create_directories(dataFolder, ec);
        if (ec) {
            error = "cannot make the data folder " + dataFolder + ": " + ec.message();
            return nullptr;
        }
        ::chmod(dataFolder.c_str(), 0700);
    }
    const std::string lockPath = (fs::path(dataFolder) / kLockFileName).string();
    // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the folder locked after this process ended. The lock file is never
    // deleted, since a new file under the same name could be locked independently of the old one.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = systemError("cannot open " + lockPath);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may overwrite errno, so the cause is kept for the test and put back for
        // systemError().
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) {
            alreadyRunning = true;
        } else {
            errno = cause;
            error = systemError("cannot lock " + lockPath);
        }
        return nullptr;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(dataFolder, fd));
}

SingleInstance::~SingleInstance() {
    // Joinable only after listen() succeeded. The byte in the pipe wakes the poll in serve(), and
    // the join must precede the closing of the descriptors that the thread still polls.
    if (listener_.joinable()) {
        const char stop = 's';
        (void)!::write(wakeFds_[1], &stop, 1);
        listener_.join();
    }
    for (int fd : {wakeFds_[0], wakeFds_[1]})
        if (fd >= 0) ::close(fd);
    // The socket file goes while the lock is still held; after the release, the path could already
    // belong to the next client's socket.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath(dataFolder_).c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

bool SingleInstance::listen(std::function<void(const std::string& path)> receiver, std::string& error) {
    const std::string path = socketPath(dataFolder_);
    auto address = addressOf(path);
    if (!address) {
        error = "the data folder's path is too long for the hand-over socket " + path;
        return false;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = systemError("cannot make the hand-over socket");
        return false;
    }
    // Holding the lock, a socket file found here was left by a client that ended.
    ::unlink(path.c_str());
    const mode_t previous = ::umask(077);  // owner-only from the moment it exists
    const int bound = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    ::umask(previous);
    // On failure the descriptors made so far stay in the members, and the destructor closes them.
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 4) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        error = systemError("cannot listen on " + path);
        return false;
    }
    // Set before the thread starts, because serve() reads it without a lock.
    receiver_ = std::move(receiver);
    listener_ = std::thread([this] { serve(); });
    return true;
}

void SingleInstance::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop byte is looked at first, so a waiting connection does not delay the end.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Only this user's own programs may hand documents over.
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool sameUser = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                              peer.uid == ::geteuid();
        auto line = sameUser ? readLine(connection) : std::nullopt;
        // "/home/a/x.txt" is accepted, "x.txt" is refused: a relative path would be resolved
        // against this process's working directory, not the sender's.
        const bool accepted = line && !line->empty() && (*line)[0] == '/' &&
                              line->find('\0') == std::string::npos;
        // "ok" says that the path was accepted, not that the document was opened; the receiver
        // runs later.
        writeAll(connection, accepted ? "ok\n" : "refused\n");
        ::close(connection);
        if (!accepted) continue;
        // The queued block owns a copy, so it does not touch this object, which may be gone by the
        // time it runs.
        auto receiver = receiver_;
        ns::dispatch::mainAsync([receiver, path = *line] { receiver(path); });
    }
}

bool SingleInstance::handOver(const std::string& dataFolder, const std::string& file, std::string& error) {
    std::error_code ec;
    // Made absolute here because only this process knows the directory the name is relative to. A
    // line feed in the name would end the message early, so such names are rejected.
    const std::string absolute = fs::absolute(file, ec).string();
    if (ec || absolute.find('\n') != std::string::npos) {
        error = "cannot name the file " + file;
        return false;
    }
    const std::string path = socketPath(dataFolder);
    auto address = addressOf(path);
    if (!address) {
        error = "the data folder's path is too long for the hand-over socket " + path;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("cannot make a socket");
        return false;
    }
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    if (!ok) error = systemError("the running client does not answer on " + path);
    if (ok && !writeAll(fd, absolute + "\n")) {
        ok = false;
        error = systemError("cannot send the file to the running client");
    }
    if (ok) {
        auto answer = readLine(fd);
        // No answer within the time-out, a closed connection and "refused" all count as failure.
        ok = answer && *answer == "ok";
        if (!ok) error = "the running client did not take the file";
    }
    ::close(fd);
    return ok;
}

}  // namespace host
