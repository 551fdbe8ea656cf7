// Answers kept in memory: the bound on their decoded size (a small compressed answer must not
// fill the memory), the reuse of a caller's buffer from one answer to the next, and partial
// answers written into the caller's open file instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/net/Gzip.h"
#include "platform/net/HttpRequest.h"
#include "tests/platform/net/NetTestSupport.h"
#include "tools/emulator/FileRoutes.h"
#include "tools/emulator/Server.h"

namespace {

using nettest::EmulatorFixture;
using ns::net::HttpRequest;

class HttpMemoryBodyTest : public EmulatorFixture {
  protected:
    // Answers `bytes` gzip-compressed to clients that accept it.
    void serveCompressed(const std::string& path, const std::string& bytes) {
        std::string packed = ns::net::gzipCompress(bytes).value();
        server().addRoute("GET", path, [packed](const emu::Request&) {
            emu::Response response = emu::Response::text(200, "", "application/xml");
            response.body = packed;
            response.setHeader("Content-Encoding", "gzip");
            return response;
        });
    }
};

// About 65 KiB on the wire that inflate to just over the default bound.
TEST_F(HttpMemoryBodyTest, CompressedAnswerPastTheBoundFailsTheTransfer) {
    serveCompressed("/bomb", std::string(HttpRequest::kDefaultMaxMemoryBody + 1, '\0'));

    auto request = HttpRequest::create(url("/bomb"));
    request->setAllowCompressedResponse(true);
    request->sendSynchronously(0.05);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->domain, ns::net::kHttpErrorDomain);
    EXPECT_EQ(request->error()->code, ns::net::kConnectionFailureError);
    EXPECT_TRUE(request->responseData().empty());
    EXPECT_LE(request->bytesReceived(), HttpRequest::kDefaultMaxMemoryBody);
}

TEST_F(HttpMemoryBodyTest, BoundCountsDecodedBytesAndSparesDownloadFiles) {
    const std::string text(5000, 'x');
    serveCompressed("/packed", text);
    server().addRoute("GET", "/plain", [text](const emu::Request&) { return emu::Response::text(200, text); });
    server().addRoute("GET", "/missing", [text](const emu::Request&) { return emu::Response::text(404, text); });

    struct Case {
        const char* path;
        std::int64_t bound;
        bool toFile;
        bool errorBodyToMemory;
        bool fails;
    };
    const Case cases[] = {
        {"/plain", 5000, false, false, false},  // exactly the bound
        {"/plain", 4999, false, false, true},
        {"/packed", 4999, false, false, true},  // small on the wire, large once inflated
        {"/plain", 100, true, false, false},    // to a file: not bounded
        {"/missing", 100, true, true, true},    // an error body kept in memory is
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " bound " + std::to_string(c.bound));
        auto request = HttpRequest::create(url(c.path));
        request->setAllowCompressedResponse(true);
        request->setMaxMemoryBodySize(c.bound);
        const std::string file = (temp() / ("body" + std::to_string(n++))).string();
        if (c.toFile) request->setDownloadDestination(file);
        request->setErrorBodyToMemory(c.errorBodyToMemory);
        request->sendSynchronously(0.05);
        EXPECT_EQ(static_cast<bool>(request->error()), c.fails);
        if (c.fails) {
            EXPECT_TRUE(request->responseData().empty());
        } else if (c.toFile) {
            EXPECT_EQ(nettest::readFile(file), text);
        } else {
            EXPECT_EQ(request->responseString(), text);
        }
    }
}

// A body written to a file is bounded when asked: the transfer stops as the inflated answer passes
// the bound, says the answer was too large, and the file holds no more than the bound.
TEST_F(HttpMemoryBodyTest, AFileBodyPastItsBoundStopsTheTransfer) {
    const std::string text(1 << 20, ' ');
    serveCompressed("/blank", text);
    struct Case {
        std::int64_t bound;
        bool fails;
    };
    int n = 0;
    for (const Case c : {Case{64 << 10, true}, Case{(1 << 20) - 1, true}, Case{1 << 20, false}, Case{0, false}}) {
        SCOPED_TRACE(c.bound);
        auto request = HttpRequest::create(url("/blank"));
        request->setAllowCompressedResponse(true);
        const std::string file = (temp() / ("bounded" + std::to_string(n++))).string();
        request->setDownloadDestination(file);
        request->setMaxFileBodySize(c.bound);
        request->sendSynchronously(0.05);
        ASSERT_EQ(static_cast<bool>(request->error()), c.fails);
        if (c.fails) {
            EXPECT_EQ(request->error()->code, ns::net::kConnectionFailureError);
            const bool* tooLarge = request->error()->userInfo[ns::net::kAnswerTooLargeKey].asBool();
            EXPECT_TRUE(tooLarge && *tooLarge);
            EXPECT_LE(static_cast<std::int64_t>(nettest::readFile(file).size()), c.bound);
        } else {
            EXPECT_EQ(nettest::readFile(file), text);
        }
    }
}

// A buffer handed from one answer to the next keeps its storage: no piece of a ranged download
// needs fresh memory when the buffer already holds a piece's size.
TEST_F(HttpMemoryBodyTest, ResponseBufferIsReusedAcrossRequests) {
    server().addRoute("GET", "/piece", [](const emu::Request& r) {
        return emu::Response::text(200, std::string(300000, r.path.back()));
    });
    ns::Data buffer;
    buffer.reserve(300000);
    const std::uint8_t* storage = buffer.data();
    buffer.push_back('!');  // stale bytes are dropped
    for (char c : {'a', 'b'}) {
        auto request = HttpRequest::create(url(std::string("/piece") + c));
        request->setResponseBuffer(std::move(buffer));
        request->sendSynchronously(0.05);
        ASSERT_FALSE(request->error());
        buffer = request->takeResponseData();
        EXPECT_TRUE(request->responseData().empty());
        ASSERT_EQ(buffer.size(), 300000u);
        EXPECT_EQ(buffer.front(), c);
        EXPECT_EQ(buffer.data(), storage);
    }
}

// A partial answer (206) goes from the connection into the caller's file at the place given,
// leaving the bytes around it as they were; a whole answer or an error stays in memory; a partial
// answer longer than the caller allowed fails as a write and writes nothing of it.
TEST_F(HttpMemoryBodyTest, PartialAnswerIsWrittenIntoTheFileAtItsPlace) {
    const std::string source = (temp() / "source.bin").string();
    std::ofstream(source) << "0123456789";
    server().addRoute("GET", "/file", [source](const emu::Request& r) { return emu::serveFileRange(r, source); });
    server().addRoute("GET", "/gone", [](const emu::Request&) { return emu::Response::text(404, "<Error/>"); });
    const std::string blank = "..............";
    const std::string target = (temp() / "target.bin").string();

    struct Case {
        const char* path;
        const char* range;  // "" for none
        std::int64_t maxBytes;
        std::string file;
        std::string memory;
        bool fails;
    };
    const Case cases[] = {
        {"/file", "bytes=2-6", 5, "....23456.....", "", false},
        {"/file", "", 5, blank, "0123456789", false},   // 200: the whole file, in memory
        {"/gone", "bytes=2-6", 5, blank, "<Error/>", false},
        {"/file", "bytes=2-6", 4, blank, "", true},     // longer than allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range + " max " + std::to_string(c.maxBytes));
        std::ofstream(target, std::ios::trunc) << blank;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto request = HttpRequest::create(url(c.path));
        if (*c.range) request->addRequestHeader("range", c.range);
        request->setPartialBodyInto(fd, 4, c.maxBytes);
        request->sendSynchronously(0.05);
        ::close(fd);
        EXPECT_EQ(nettest::readFile(target), c.file);
        EXPECT_EQ(request->responseString(), c.memory);
        EXPECT_EQ(request->bytesWrittenInto(), c.fails || c.file == blank ? 0 : 5);
        ASSERT_EQ(static_cast<bool>(request->error()), c.fails);
        if (c.fails) {
            EXPECT_EQ(request->error()->code, ns::net::kFileManagementError);
        }
    }
}

}  // namespace
