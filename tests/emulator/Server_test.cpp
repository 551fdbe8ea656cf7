/*
 * Runs the emulator's HTTP server on loopback and checks, byte by byte over real sockets, what it
 * answers and what it logs. The fixture registers an "/echo" route and starts a server; a test
 * then connects a RawClient to server.port(), sends hand-written request text and compares the
 * parsed answer with the server's request log and the count of route calls. Routes and faults are
 * added while the server is already running. The lifecycle and spooling tests build their own
 * servers instead, because they check starting, stopping, options or a route registered before the
 * start.
 */
#include "tools/emulator/Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"

namespace {

using emu::HeaderList;
using emutest::RawClient;
using Clock = std::chrono::steady_clock;

// The headers text is pasted in unchanged, so each header in it must bring its own CRLF.
// Content-Length is added just for a non-empty body: "abc" gives "Content-Length: 3", while a
// request without a body ends at the blank line.
std::string request(const std::string& method, const std::string& target, const std::string& headers = "",
                    const std::string& body = "") {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// A steady clock does not jump when the system time is set, so the measured spans can be compared
// with fixed limits.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// GoogleTest builds a new fixture object for each test, so the log, the faults and the call
// counter start empty and no test depends on another.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The empty method lets the route take any method; the tests reach it with GET, HEAD, POST
        // and PUT. The answer body is the method and the size of the request body, "POST 3" for
        // "abc", which shows what arrived. The header names are unsorted and of mixed case, so
        // that any sorting or case folding on the way out would show.
        server.addRoute("", "/echo", [this](const emu::Request& r) {
            ++routeCalls;
            emu::Response response;
            response.headers = {{"X-Zeta", "1"}, {"x-alpha", "2"}, {"content-TYPE", "text/plain"}};
            response.body = r.method + " " + std::to_string(r.body.size());
            return response;
        });
        server.start();
    }

    emu::Server server{emu::Options{}};
    // Atomic because the route handler runs on a server thread while the test thread, which waits
    // for the answer, reads the counter.
    std::atomic<int> routeCalls{0};
};

TEST_F(ServerTest, KeepsHeaderOrderAndCaseBothWaysAndLeavesRangeToTheRoute) {
    RawClient client(server.port());
    client.send(
        "GET /echo/a%20b?q=1&r=%2F HTTP/1.1\r\nHost: h\r\nX-B: 1\r\nx-a: 2\r\nRange: 0-1048576\r\n"
        "x-qvr-app-type:\r\n\r\n");
    auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);  // the framework answers no 416 to the unit-less range
    // The route's headers come first and unchanged; the server appends Content-Length, 5 for "GET
    // 0".
    EXPECT_EQ(
        response->headers,
        (HeaderList{
            {"X-Zeta", "1"}, {"x-alpha", "2"}, {"content-TYPE", "text/plain"}, {"Content-Length", "5"}}));
    EXPECT_EQ(response->body, "GET 0");

    // The target is split at "?" into path and query, and the escapes %20 and %2F stay as they
    // were sent. A header without a value is logged with an empty text and not left out.
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/echo/a%20b?q=1&r=%2F");
    EXPECT_EQ(log[0].path, "/echo/a%20b");
    EXPECT_EQ(log[0].query, "q=1&r=%2F");
    EXPECT_EQ(
        log[0].headers,
        (HeaderList{
            {"Host", "h"}, {"X-B", "1"}, {"x-a", "2"}, {"Range", "0-1048576"}, {"x-qvr-app-type", ""}}));
    // Lookup by name ignores case: the header was sent as "Range" and is found as "range",
    // although the stored list keeps the sent spelling.
    EXPECT_EQ(log[0].header("range"), "0-1048576");
    EXPECT_FALSE(log[0].tls);
    EXPECT_EQ(log[0].localPort, server.port());
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(ServerTest, RoutesByMethodAndLongestPrefix) {
    // The text is captured by value, as the returned handler is called long after this lambda has
    // returned.
    auto answer = [](std::string text) {
        return [text](const emu::Request&) { return emu::Response::text(200, text); };
    };
    // The longer prefix wins before the method is looked at: GET /a/b/c gets "any /a/b" although a
    // GET route exists for "/a". Between routes of one prefix the named method beats the empty
    // one, so GET /a/x gets "GET /a" and POST /a/x gets "any /a".
    server.addRoute("", "/a", answer("any /a"));
    server.addRoute("GET", "/a", answer("GET /a"));
    server.addRoute("", "/a/b", answer("any /a/b"));
    server.addRoute("PUT", "/a/b", answer("old PUT /a/b"));
    // The same method and prefix again: the later registration replaces the earlier, so "old PUT
    // /a/b" must not be answered.
    server.addRoute("PUT", "/a/b", answer("PUT /a/b"));
    server.addRoute("GET", "/throws",
                    [](const emu::Request&) -> emu::Response { throw std::runtime_error("x"); });

    struct Case {
        std::string method, target;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"GET", "/a/x", 200, "GET /a"},     {"POST", "/a/x", 200, "any /a"},
        {"GET", "/a/b/c", 200, "any /a/b"}, {"PUT", "/a/b?x=1", 200, "PUT /a/b"},
        {"DELETE", "/zzz", 404, ""},        {"GET", "/", 404, ""},
        {"GET", "/throws", 500, ""},
    };
    RawClient client(server.port());  // all on one kept-alive connection
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        client.send(request(c.method, c.target));
        auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(response->body, c.body);
        }
    }
}

TEST_F(ServerTest, HeadIsAnsweredByTheGetRouteWithoutBody) {
    RawClient client(server.port());
    client.send(request("HEAD", "/echo"));
    // The answer announces six bytes that do not follow, so the client must be told not to wait
    // for them.
    auto head = client.read(/*expectBody=*/false);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), "6");  // "HEAD 0"
    // Had any body bytes followed the HEAD answer, they would garble this one.
    client.send(request("GET", "/echo"));
    auto get = client.read();
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "GET 0");
}

TEST_F(ServerTest, KeepsConnectionsAliveUntilAskedToClose) {
    RawClient client(server.port());
    client.send(request("POST", "/echo", "Content-Type: text/plain\r\n", "abc"));
    auto first = client.read();
    client.send(request("GET", "/echo"));
    auto second = client.read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "POST 3");
    EXPECT_EQ(second->body, "GET 0");
    // HTTP/1.1 connections persist by default, so the server sends no Connection header until it
    // is going to close.
    EXPECT_FALSE(first->header("Connection"));

    client.send(request("GET", "/echo", "Connection: close\r\n"));
    auto last = client.read();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->header("Connection"), "close");
    EXPECT_TRUE(client.closedByPeer());

    auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].body, "abc");
}

TEST_F(ServerTest, TakesLargeBodiesAndAnswersExpectContinue) {
    std::string body(3 * 1024 * 1024 + 7, '\0');
    // The pattern repeats after 251 bytes, which fits no power-of-two buffer size, so a block that
    // is lost, doubled or swapped changes the compared text.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
    RawClient client(server.port());
    client.send("PUT /echo HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
    // The interim answer has to be read first: the body is sent after it, and an unread 100 would
    // be taken for the final answer.
    auto interim = client.read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    client.send(body);
    auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "PUT " + std::to_string(body.size()));
    ASSERT_EQ(server.requests().size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 3 MiB.
    EXPECT_TRUE(server.requests()[0].body == body);
}

TEST_F(ServerTest, FaultsReplaceOrExtendAnswersByLongestPrefixAndMethod) {
    // A fault with a status takes the place of the route's answer; one with nothing but
    // extraHeaders lets the route answer and adds to it; one with a method applies to that method
    // alone. The longest matching prefix decides which is used.
    server.setFault("/echo", {.status = 503, .body = "busy", .headers = {{"Retry-After", "1"}}});
    server.setFault("/echo/extra", {.extraHeaders = {{"X-Qvr-Usecache", "0"}}});
    server.setFault("/echo/put", {.status = 500, .method = "PUT"});

    RawClient client(server.port());
    client.send(request("GET", "/echo/x"));
    auto replaced = client.read();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 503);
    EXPECT_EQ(replaced->headers, (HeaderList{{"Retry-After", "1"}, {"Content-Length", "4"}}));
    EXPECT_EQ(replaced->body, "busy");
    // The replaced answer was made without running the route at all.
    EXPECT_EQ(routeCalls, 0);

    client.send(request("GET", "/echo/extra"));
    auto extended = client.read();
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->status, 200);
    // Extra headers go behind the route's own and before the Content-Length that the server
    // appends.
    EXPECT_EQ(extended->headers, (HeaderList{{"X-Zeta", "1"},
                                             {"x-alpha", "2"},
                                             {"content-TYPE", "text/plain"},
                                             {"X-Qvr-Usecache", "0"},
                                             {"Content-Length", "5"}}));

    client.send(request("GET", "/echo/put"));  // the PUT fault does not take a GET: "/echo" does
    auto get = client.read();
    client.send(request("PUT", "/echo/put"));
    auto put = client.read();
    ASSERT_TRUE(get && put);
    EXPECT_EQ(get->status, 503);
    EXPECT_EQ(put->status, 500);

    server.clearFaults();
    client.send(request("GET", "/echo/x"));
    auto cleared = client.read();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, 200);
}

TEST_F(ServerTest, FaultWithTimesAppliesOnlyThatOften) {
    // The first matching request uses up the single application, after which the route answers
    // again without clearFaults().
    server.setFault("/echo", {.status = 500, .times = 1});
    RawClient client(server.port());
    int statuses[3] = {};
    for (int& status : statuses) {
        client.send(request("GET", "/echo"));
        auto response = client.read();
        ASSERT_TRUE(response);
        status = response->status;
    }
    EXPECT_EQ(statuses[0], 500);
    EXPECT_EQ(statuses[1], 200);
    EXPECT_EQ(statuses[2], 200);
}

TEST_F(ServerTest, DelayFaultHoldsTheAnswerBack) {
    server.setFault("/echo", {.delaySeconds = 0.3});
    RawClient client(server.port());
    // The clock starts before the request is sent, so the whole delay lies within the measured
    // span. There is no upper limit, and a slow machine cannot fail the test.
    auto start = Clock::now();
    client.send(request("GET", "/echo"));
    auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_GE(secondsSince(start), 0.3);
}

TEST_F(ServerTest, DropFaultClosesWithoutAnswer) {
    server.setFault("/echo", {.dropConnection = true});
    RawClient client(server.port());
    client.send(request("GET", "/echo"));
    EXPECT_TRUE(client.closedByPeer());  // and no byte came before the close
    // With a timeout of 0 nothing is waited for: the request must already be counted when the
    // client sees the close, though it got no answer.
    EXPECT_TRUE(server.waitForRequests(1, 0));
    EXPECT_EQ(routeCalls, 0);
}

TEST_F(ServerTest, DropAfterBodyBytesSendsHeadersAndPartOfTheBody) {
    server.addRoute("GET", "/big",
                    [](const emu::Request&) { return emu::Response::text(200, std::string(1000, 'x')); });
    server.setFault("/big", {.dropAfterBodyBytes = 10});
    RawClient client(server.port());
    client.send(request("GET", "/big"));
    auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // The header still announces 1000 bytes while 10 arrive; this mismatch is what the client
    // reports as not complete.
    EXPECT_EQ(response->header("Content-Length"), "1000");
    EXPECT_EQ(response->body, std::string(10, 'x'));
    EXPECT_FALSE(response->complete);
}

TEST_F(ServerTest, FileBodiesAreStreamedFromDiskAndCanBeCut) {
    testsupport::TempDir dir;
    std::string content(200 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 253);
    std::string path = (dir / "data.bin").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a request reads it.
    std::ofstream(path, std::ios::binary) << content;
    server.addRoute("GET", "/file", [path](const emu::Request&) {
        emu::Response response;
        response.headers = {{"Content-Type", "application/octet-stream"}};
        response.filePath = path;
        // The slice covers bytes 1000 to 150999 of a file of 204800, so both an ignored offset and
        // an ignored length would change the answer.
        response.fileOffset = 1000;
        response.fileLength = 150000;
        return response;
    });

    RawClient client(server.port());
    client.send(request("GET", "/file"));
    auto whole = client.read();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->header("Content-Length"), "150000");
    EXPECT_TRUE(whole->body == content.substr(1000, 150000));

    server.setFault("/file", {.dropAfterBodyBytes = 70000});  // past the first read from disk
    client.send(request("GET", "/file"));
    auto cut = client.read();
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->complete);
    EXPECT_TRUE(cut->body == content.substr(1000, 70000));
    EXPECT_TRUE(client.closedByPeer());
}

TEST_F(ServerTest, LogCanBeClearedAndListenedTo) {
    std::atomic<int> heard{0};
    server.setRequestListener([&](const emu::Request& r) {
        if (r.path == "/echo") ++heard;
    });
    RawClient client(server.port());
    client.send(request("GET", "/echo"));
    ASSERT_TRUE(client.read());
    // The answer has been read by now, so the listener must have been called before the answer
    // went out.
    EXPECT_EQ(heard, 1);
    server.clearRequests();
    EXPECT_TRUE(server.requests().empty());
    // Clearing the log also restarts the count that waitForRequests() looks at: the request before
    // the clearing no longer satisfies it.
    EXPECT_FALSE(server.waitForRequests(1, 0.05));
    client.send(request("GET", "/echo"));
    EXPECT_TRUE(server.waitForRequests(1, RawClient::kWait));
}

TEST(ServerLifecycle, StopEndsStalledAndOpenConnectionsPromptly) {
    auto server = std::make_unique<emu::Server>(emu::Options{});
    server->setFault("/", {.stall = true});
    server->start();
    // Three connections in different states: one whose request the stall fault holds, one that
    // sent nothing, and one that announced 100 body bytes and sent 9. stop() has to end them all
    // without waiting for any peer.
    RawClient stalled(server->port());
    RawClient idle(server->port());
    RawClient halfSent(server->port());
    stalled.send(request("GET", "/anything"));
    halfSent.send("POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nonly part");
    // Makes sure that the stalled request has reached the server before stop() is timed.
    ASSERT_TRUE(server->waitForRequests(1, RawClient::kWait));
    EXPECT_FALSE(stalled.read(true, 0.3));

    auto start = Clock::now();
    server->stop();
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_TRUE(stalled.closedByPeer());
    EXPECT_TRUE(idle.closedByPeer());
    EXPECT_TRUE(halfSent.closedByPeer());
    server.reset();  // a second stop in the destructor is harmless
}

TEST(ServerLifecycle, StartFailsOnAPortInUse) {
    emu::Server first{emu::Options{}};
    first.start();
    emu::Options options;
    options.port = first.port();
    emu::Server second(options);
    EXPECT_THROW(second.start(), std::runtime_error);
}

// The loopback rule lives in the server, wherever it is embedded: another address is refused
// before anything is bound, unless allowed explicitly.
TEST(ServerLifecycle, RefusesAddressesThatAreNotLoopback) {
    // The first two are the wildcard addresses, which would listen on all interfaces; the third is
    // from a block reserved for documentation.
    for (const char* host : {"0.0.0.0", "::", "192.0.2.1"}) {
        SCOPED_TRACE(host);
        emu::Options options;
        options.host = host;
        emu::Server server(options);
        // EXPECT_THROW would check the type alone; the message matters too, since a failed bind
        // also throws a runtime_error.
        try {
            server.start();
            ADD_FAILURE() << "started on " << server.baseUrl();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not a loopback address"), std::string::npos) << e.what();
        }
    }
    for (const char* host : {"127.0.0.2", "localhost"}) {
        SCOPED_TRACE(host);
        emu::Options options;
        options.host = host;
        emu::Server server(options);
        ASSERT_NO_THROW(server.start());
        EXPECT_NE(server.port(), 0);
    }
}

TEST(ServerLifecycle, KeepRequestLogOffStillCountsRequests) {
    emu::Options options;
    options.keepRequestLog = false;
    emu::Server server(options);
    server.start();
    RawClient client(server.port());
    client.send(request("GET", "/nothing"));
    auto response = client.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    // The count of requests is kept apart from the log, so waiting works although requests() stays
    // empty.
    EXPECT_TRUE(server.waitForRequests(1, 0));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

namespace {

// A body longer than the in-memory bound goes to a spool file as it arrives, whether it announced
// its length or came chunked; a shorter one stays in memory.
TEST(ServerSpool, LongBodiesAreSpooledAndShortOnesKeptInMemoryAnyFraming) {
    emu::Server server{emu::Options{}};
    server.addSpoolingRoute("POST", "/spool", [](const emu::Request& r) {
        return emu::Response::text(200, std::to_string(r.bodySize()) + (r.spooled ? " spooled" : " in memory"));
    });
    server.start();
    struct Row {
        std::size_t size;
        bool chunked;
        std::string answer;
    };
    // Both sizes are sent with both framings: the bound lies between 100 and 200000 bytes, and a
    // chunked body does not tell its length beforehand.
    const std::vector<Row> rows = {
        {100, false, "100 in memory"},
        {100, true, "100 in memory"},
        {200000, false, "200000 spooled"},
        {200000, true, "200000 spooled"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + (row.chunked ? " chunked" : " of announced length"));
        const std::string body(row.size, 'b');
        RawClient client(server.port());
        if (row.chunked) {
            char size[32];
            // Chunk sizes are hexadecimal: 200000 is written "30d40" and 100 is "64". The body
            // goes as one chunk, and the chunk of size 0 ends it.
            std::snprintf(size, sizeof size, "%zx", row.size);
            client.send("POST /spool HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n");
        } else {
            client.send(request("POST", "/spool", "", body));
        }
        const auto answer = client.read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, row.answer);
    }
}

}  // namespace
