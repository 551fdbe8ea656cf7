#pragma once
// A tiny HTTP/1.1 client for the emulator's tests: writes raw request bytes and reads raw answers
// over a plain or TLS socket, every wait bounded so that a server bug fails a test instead of
// hanging it.

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace emutest {

struct RawResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;
    bool complete = false;  // the whole body announced by Content-Length arrived

    std::optional<std::string> header(const std::string& name) const {
        for (const auto& [n, v] : headers) {
            if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return v;
            }
        }
        return std::nullopt;
    }
};

class RawClient {
public:
    static constexpr double kWait = 20.0;  // seconds; enough for a loaded machine, short for a hang

    // Plain connection to 127.0.0.1:port.
    explicit RawClient(std::uint16_t port) { connect(port); }
    // TLS connection that trusts only caFile and checks the certificate names 127.0.0.1.
    RawClient(std::uint16_t port, const std::string& caFile)
        : tlsContext_(boost::asio::ssl::context::tls_client) {
        tlsContext_->load_verify_file(caFile);
        tlsContext_->set_verify_mode(boost::asio::ssl::verify_peer);
        tls_.emplace(io_, *tlsContext_);
        tls_->set_verify_callback(boost::asio::ssl::host_name_verification("127.0.0.1"));
        connect(port);
    }

    // Whether the TLS handshake succeeded (always true for plain connections).
    bool handshake() {
        if (!tls_) return true;
        boost::system::error_code result = boost::asio::error::timed_out;
        tls_->async_handshake(boost::asio::ssl::stream_base::client,
                              [&](boost::system::error_code ec) { result = ec; });
        run(kWait);
        return !result;
    }

    void send(const std::string& bytes) {
        boost::system::error_code result = boost::asio::error::timed_out;
        with([&](auto& stream) {
            boost::asio::async_write(stream, boost::asio::buffer(bytes),
                                     [&](boost::system::error_code ec, std::size_t) { result = ec; });
        });
        run(kWait);
        if (result) throw std::runtime_error("send failed: " + result.message());
    }

    // Reads one answer: nothing when no status line and headers arrived in time. The body is read
    // per Content-Length (none when expectBody is false, as for HEAD); a body cut short is
    // returned with complete == false.
    std::optional<RawResponse> read(bool expectBody = true, double wait = kWait) {
        boost::system::error_code result = boost::asio::error::timed_out;
        std::size_t headEnd = 0;
        with([&](auto& stream) {
            boost::asio::async_read_until(stream, boost::asio::dynamic_buffer(buffer_), "\r\n\r\n",
                                          [&](boost::system::error_code ec, std::size_t n) {
                                              result = ec;
                                              headEnd = n;
                                          });
        });
        if (run(wait)) noteEnd(result);
        if (result) return std::nullopt;

        RawResponse response;
        std::string head = buffer_.substr(0, headEnd);
        buffer_.erase(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        std::string statusLine = head.substr(0, lineEnd);
        response.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
        std::size_t pos = lineEnd + 2;
        while (pos < head.size() - 2) {
            std::size_t end = head.find("\r\n", pos);
            std::string line = head.substr(pos, end - pos);
            std::size_t colon = line.find(':');
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            response.headers.emplace_back(line.substr(0, colon), value);
            pos = end + 2;
        }

        std::size_t length = 0;
        if (auto cl = response.header("Content-Length"); cl && expectBody) length = std::stoull(*cl);
        if (buffer_.size() < length) {
            result = boost::asio::error::timed_out;
            with([&](auto& stream) {
                boost::asio::async_read(stream, boost::asio::dynamic_buffer(buffer_),
                                        boost::asio::transfer_exactly(length - buffer_.size()),
                                        [&](boost::system::error_code ec, std::size_t) { result = ec; });
            });
            if (run(wait)) noteEnd(result);
        }
        std::size_t got = std::min(length, buffer_.size());
        response.body = buffer_.substr(0, got);
        buffer_.erase(0, got);
        response.complete = got == length;
        return response;
    }

    // The next n bytes of a body the server goes on sending (one without a Content-Length),
    // fewer when the connection ends or the wait runs out first.
    std::string readBytes(std::size_t n, double wait = kWait) {
        if (buffer_.size() < n) {
            boost::system::error_code result = boost::asio::error::timed_out;
            with([&](auto& stream) {
                boost::asio::async_read(stream, boost::asio::dynamic_buffer(buffer_),
                                        boost::asio::transfer_exactly(n - buffer_.size()),
                                        [&](boost::system::error_code ec, std::size_t) { result = ec; });
            });
            if (run(wait)) noteEnd(result);
        }
        const std::size_t got = std::min(n, buffer_.size());
        std::string bytes = buffer_.substr(0, got);
        buffer_.erase(0, got);
        return bytes;
    }

    // Whether the server closed the connection (end of stream or reset) within the wait, with no
    // further bytes arriving.
    bool closedByPeer(double wait = kWait) {
        if (!buffer_.empty()) return false;
        if (peerClosed_) return true;
        boost::system::error_code result = boost::asio::error::timed_out;
        char byte;
        with([&](auto& stream) {
            stream.async_read_some(boost::asio::buffer(&byte, 1),
                                   [&](boost::system::error_code ec, std::size_t) { result = ec; });
        });
        if (run(wait)) noteEnd(result);
        return peerClosed_;
    }

private:
    void connect(std::uint16_t port) {
        boost::system::error_code result = boost::asio::error::timed_out;
        boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
        socket().async_connect(endpoint, [&](boost::system::error_code ec) { result = ec; });
        run(kWait);
        if (result) throw std::runtime_error("connect failed: " + result.message());
    }

    // A read that ended with an error other than our own time-out means the peer closed or
    // reset the connection. Remembered, because reading again after the end may not report it.
    void noteEnd(const boost::system::error_code& ec) {
        if (ec) peerClosed_ = true;
    }

    boost::asio::ip::tcp::socket& socket() { return tls_ ? tls_->next_layer() : plain_; }

    template <class F>
    void with(F f) {
        if (tls_) {
            f(*tls_);
        } else {
            f(plain_);
        }
    }

    // Runs the pending operation for at most `wait` seconds and tells whether it ended in time.
    // On time-out the operation is cancelled; the connection stays open.
    bool run(double wait) {
        io_.restart();
        io_.run_for(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(wait)));
        if (io_.stopped()) return true;
        boost::system::error_code ignored;
        socket().cancel(ignored);
        io_.restart();
        io_.run();
        return false;
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket plain_{io_};
    std::optional<boost::asio::ssl::context> tlsContext_;
    std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> tls_;
    std::string buffer_;
    bool peerClosed_ = false;
};

// One request on a plain connection of its own to 127.0.0.1:port (as a restarted client would
// send it): the request line, Host, the headers in their order, a Content-Length for a body, and
// the answer read whole. Throws when no answer comes in time.
inline RawResponse exchange(std::uint16_t port, const std::string& method, const std::string& target,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body = "") {
    RawClient client(port);
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    client.send(text + "\r\n" + body);
    auto response = client.read();
    if (!response) throw std::runtime_error("no answer to " + method + " " + target);
    return *response;
}

}  // namespace emutest
