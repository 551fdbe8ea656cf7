// Routes that drop request bodies as they arrive (the benchmarks' sinks): the handler sees the
// size but no bytes, other routes still get whole bodies, and the connection carries on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Server.h"

namespace {

using emutest::RawClient;

std::string put(const std::string& target, const std::string& body, bool chunked = false) {
    std::string text = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!chunked) return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return text + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n";
}

// Plain and TLS connections, with server threads that sleep at once or poll a while first.
class ServerDiscardingRouteTest : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(ServerDiscardingRouteTest, HandlerSeesTheSizeButNoBytes) {
    const auto [tls, pollMicroseconds] = GetParam();
    testsupport::TempDir dir;
    emu::Options options;
    options.pollBeforeSleepMicroseconds = pollMicroseconds;
    emu::TestCertificates certificates;
    if (tls) {
        certificates = emu::makeTestCertificates((dir.path() / "tls").string());
        options.https = true;
        options.certFile = certificates.certFile;
        options.keyFile = certificates.keyFile;
    }
    emu::Server server{options};
    auto describe = [](const emu::Request& r) {
        return emu::Response::text(200, std::to_string(r.body.size()) + "/" + std::to_string(r.bodyLength));
    };
    server.addDiscardingRoute("PUT", "/sink", describe);
    server.addRoute("PUT", "/keep", describe);
    server.start();

    // Larger than the pieces a discarded body is read in, and not a multiple of them.
    const std::string body(2500000, 'b');
    const std::string size = std::to_string(body.size());
    std::unique_ptr<RawClient> client =
        tls ? std::make_unique<RawClient>(server.port(), certificates.caFile) : std::make_unique<RawClient>(server.port());
    ASSERT_TRUE(client->handshake());
    struct Case {
        std::string target;
        bool chunked;
        std::string answer;
    };
    const Case cases[] = {
        {"/sink/a?md5=1", false, "0/" + size},
        {"/sink/b", true, "0/" + size},
        {"/keep/c", false, size + "/" + size},
        {"/keep/d", true, size + "/" + size},
        {"/sink/e", false, "0/" + size},
    };
    // One connection for all of them: each request's body ends where the next request starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        client->send(put(c.target, body, c.chunked));
        auto response = client->read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, c.answer);
    }
    const auto logged = server.requests();
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[0].bodyLength, body.size());
    EXPECT_TRUE(logged[0].body.empty());
    EXPECT_EQ(logged[2].body, body);
    server.stop();  // ends polling threads as well as sleeping ones
}

INSTANTIATE_TEST_SUITE_P(Connections, ServerDiscardingRouteTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 300)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Tls" : "Plain") +
                                    (std::get<1>(info.param) > 0 ? "Polling" : "Sleeping");
                         });

}  // namespace
