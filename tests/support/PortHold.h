#pragma once
// A loopback port held by the test without listening on it: a connection to it is refused at
// once, and no other program (another test process beside this one) can take the port while it
// is held, as one a server freed and left could be. For tests of a server that is gone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace testsupport {

class PortHold {
public:
    // Holds `port` (0: one the system picks); held() says whether it could.
    explicit PortHold(std::uint16_t port = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd_ < 0) return;
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // past the closed server's TIME_WAIT
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            release();
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~PortHold() { release(); }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    bool held() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }
    // Lets the port go (a test that starts its server on it again).
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Stops a test's server and holds its port, so that no other test process's server takes it
// meanwhile: the server is gone, its connections refused, as long as the answer lives.
template <class Server>
std::unique_ptr<PortHold> stopServerAndHoldItsPort(Server& server) {
    const auto port = static_cast<std::uint16_t>(server.port());
    server.stop();
    return std::make_unique<PortHold>(port);
}

}  // namespace testsupport
