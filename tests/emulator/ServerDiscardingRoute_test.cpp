// Routes that drop request bodies as they arrive (the benchmarks' sinks): the handler sees the
// size but no bytes, other routes still get whole bodies, and the connection carries on.
#include <gtest/gtest.h>

#include <string>

#include "tests/emulator/RawClient.h"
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

TEST(ServerDiscardingRouteTest, HandlerSeesTheSizeButNoBytes) {
    emu::Server server{emu::Options{}};
    auto describe = [](const emu::Request& r) {
        return emu::Response::text(200, std::to_string(r.body.size()) + "/" + std::to_string(r.bodyLength));
    };
    server.addDiscardingRoute("PUT", "/sink", describe);
    server.addRoute("PUT", "/keep", describe);
    server.start();

    const std::string body(300000, 'b');
    RawClient client(server.port());
    struct Case {
        std::string target;
        bool chunked;
        std::string answer;
    };
    const Case cases[] = {
        {"/sink/a?md5=1", false, "0/300000"},
        {"/sink/b", true, "0/300000"},
        {"/keep/c", false, "300000/300000"},
        {"/keep/d", true, "300000/300000"},
    };
    // One connection for all of them: each request's body ends where the next request starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        client.send(put(c.target, body, c.chunked));
        auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, c.answer);
    }
    const auto logged = server.requests();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].bodyLength, body.size());
    EXPECT_TRUE(logged[0].body.empty());
    EXPECT_EQ(logged[2].body, body);
}

}  // namespace
