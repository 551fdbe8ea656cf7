#include "tools/emulator/FileRoutes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"

namespace {

emu::Request get(const std::string& range) {
    emu::Request request;
    request.method = "GET";
    request.target = request.path = "/file";
    if (!range.empty()) request.headers = {{"range", range}};
    return request;
}

std::string contentRange(const emu::Response& response) {
    for (const auto& [name, value] : response.headers) {
        if (name == "Content-Range") return value;
    }
    return "";
}

TEST(ServeFileRange, HonoursRangesExactly) {
    testsupport::TempDir dir;
    std::string path = (dir / "ten.bin").string();
    std::ofstream(path, std::ios::binary) << "0123456789";

    struct Case {
        std::string range;
        int status;
        std::uint64_t offset, length;
        std::string contentRange;
    };
    const Case cases[] = {
        {"", 200, 0, 10, ""},
        {"bytes=2-5", 206, 2, 4, "bytes 2-5/10"},
        {"bytes=7-", 206, 7, 3, "bytes 7-9/10"},
        {"bytes=-3", 206, 7, 3, "bytes 7-9/10"},
        {"bytes=-20", 206, 0, 10, "bytes 0-9/10"},
        {"bytes=5-100", 206, 5, 5, "bytes 5-9/10"},
        {"0-1048576", 206, 0, 10, "bytes 0-9/10"},  // no unit, as the connect check sends it
        {"3-3", 206, 3, 1, "bytes 3-3/10"},
        {"Bytes= 4-5", 206, 4, 2, "bytes 4-5/10"},
        {"bytes=9-9", 206, 9, 1, "bytes 9-9/10"},
        {"bytes=10-20", 206, 0, 0, "bytes */10"},  // at the end: empty, never the whole file again
        {"bytes=1048576-2097151", 206, 0, 0, "bytes */10"},
        {"bytes=5-2", 200, 0, 10, ""},  // unreadable ranges are ignored
        {"bytes=a-b", 200, 0, 10, ""},
        {"bytes=0-1,4-5", 200, 0, 10, ""},
        {"items=0-1", 200, 0, 10, ""},
        {"bytes=", 200, 0, 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("range \"" + c.range + "\"");
        auto response = emu::serveFileRange(get(c.range), path, {{"X-First", "1"}});
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(contentRange(response), c.contentRange);
        EXPECT_EQ(response.headers.front(), (std::pair<std::string, std::string>{"X-First", "1"}));
        EXPECT_TRUE(response.body.empty());
        if (c.length == 0) {
            EXPECT_TRUE(response.filePath.empty());
        } else {
            EXPECT_EQ(response.filePath, path);
            EXPECT_EQ(response.fileOffset, c.offset);
            EXPECT_EQ(response.fileLength, c.length);
        }
    }
}

TEST(ServeFileRange, EmptyAndMissingFiles) {
    testsupport::TempDir dir;
    std::string path = (dir / "empty.bin").string();
    std::ofstream(path, std::ios::binary).flush();

    auto whole = emu::serveFileRange(get(""), path);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.filePath.empty() && whole.body.empty());
    auto ranged = emu::serveFileRange(get("bytes=0-1048575"), path);
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(contentRange(ranged), "bytes */0");
    EXPECT_EQ(emu::serveFileRange(get(""), (dir / "missing").string()).status, 404);
    EXPECT_EQ(emu::serveFileRange(get(""), dir.str()).status, 404);  // a folder is no file
}

TEST(ServeFileRange, ChunksArriveOverTheWireWithExactLengths) {
    testsupport::TempDir dir;
    std::string content(1536 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 % 241);
    std::string path = (dir / "data.bin").string();
    std::ofstream(path, std::ios::binary) << content;

    emu::Server server{emu::Options{}};
    server.addRoute("GET", "/file", [path](const emu::Request& r) { return emu::serveFileRange(r, path); });
    server.start();
    emutest::RawClient client(server.port());
    std::string received;
    for (int chunk = 0; chunk < 3; ++chunk) {  // the download loop: 1 MiB at a time until a short chunk
        std::uint64_t start = chunk * 1048576ull;
        client.send("GET /file HTTP/1.1\r\nHost: h\r\nrange: bytes=" + std::to_string(start) + "-" +
                    std::to_string(start + 1048575) + "\r\n\r\n");
        auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 206);
        ASSERT_TRUE(response->complete);
        received += response->body;
    }
    EXPECT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content);
}

}  // namespace
