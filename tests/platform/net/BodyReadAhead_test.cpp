// Body ranges read ahead while the previous request is sent: handed out only for the same range
// of the same, unchanged file, once; a range the reading thread has not started on is dropped
// for its caller to read instead of waited for; and a chunk sequence sends the file's bytes
// exactly, also when the file is replaced between two chunks.
#include "platform/net/BodyReadAhead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/net/HttpRequest.h"
#include "tests/platform/net/NetTestSupport.h"

namespace {

using ns::net::BodyReadAhead;
using ns::net::FileIdentity;
using ns::net::HttpRequest;
using nettest::EmulatorFixture;
using nettest::writeFile;

std::string pattern(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

FileIdentity identityOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return FileIdentity::of(st);
}

TEST(BodyReadAheadTest, HandsOutOnlyTheSameRangeOfTheSameFileOnce) {
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "body.bin").string();
    const std::string content = pattern(10000, 0);
    writeFile(path, content);
    const FileIdentity id = identityOf(path);

    BodyReadAhead readAhead;
    readAhead.start(path, id, 1000, 3000);
    readAhead.waitUntilSettled();
    // Another offset, length, path or identity: nothing, and the range stays for its own taker.
    EXPECT_FALSE(readAhead.take(path, id, 1001, 3000));
    EXPECT_FALSE(readAhead.take(path, id, 1000, 2999));
    EXPECT_FALSE(readAhead.take(path + "x", id, 1000, 3000));
    FileIdentity other = id;
    other.modifiedNs += 1;
    EXPECT_FALSE(readAhead.take(path, other, 1000, 3000));

    BodyReadAhead::Lease lease = readAhead.take(path, id, 1000, 3000);
    ASSERT_TRUE(lease);
    EXPECT_EQ(std::string(lease.data(), lease.size()), content.substr(1000, 3000));
    EXPECT_FALSE(readAhead.take(path, id, 1000, 3000));  // handed out once

    // With one lease still held the second buffer is used; with both held nothing is read.
    readAhead.start(path, id, 4000, 2000);
    readAhead.waitUntilSettled();
    BodyReadAhead::Lease second = readAhead.take(path, id, 4000, 2000);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(second.data(), second.size()), content.substr(4000, 2000));
    readAhead.start(path, id, 6000, 2000);
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(path, id, 6000, 2000));
    lease.reset();
    readAhead.start(path, id, 6000, 2000);
    readAhead.waitUntilSettled();
    BodyReadAhead::Lease third = readAhead.take(path, id, 6000, 2000);
    ASSERT_TRUE(third);
    EXPECT_EQ(std::string(third.data(), third.size()), content.substr(6000, 2000));
}

TEST(BodyReadAheadTest, ARangeOfAFileThatChangedOrEndsTooSoonIsNotHandedOut) {
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "body.bin").string();
    writeFile(path, pattern(5000, 0));
    const FileIdentity before = identityOf(path);

    // Replaced before the read: the reading thread sees another file and reads nothing.
    const std::string replacement = (temp.path() / "new.bin").string();
    writeFile(replacement, pattern(5000, 3));
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    BodyReadAhead readAhead;
    readAhead.start(path, before, 0, 1000);
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(path, before, 0, 1000));

    // A range past the end of the file cannot be read whole.
    const FileIdentity now = identityOf(path);
    readAhead.start(path, now, 4500, 1000);
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(path, now, 4500, 1000));

    // A read that fails (a folder opens, but reading it is an error).
    const std::string folder = temp.path().string();
    const FileIdentity folderId = identityOf(folder);
    readAhead.start(folder, folderId, 0, 100);
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(folder, folderId, 0, 100));

    // Ranges that are empty or too long are not read at all.
    readAhead.start(path, now, 0, 0);
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(path, now, 0, 0));
    readAhead.start(path, now, 0, BodyReadAhead::kMaxLength + 1);
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(path, now, 0, BodyReadAhead::kMaxLength + 1));
}

// Holds the reading thread before it starts on a range until opened.
class ReadGate {
  public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void waitForArrival() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return arrivals_ > 0; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;
    bool open_ = false;
};

TEST(BodyReadAheadTest, ARangeNotStartedIsLeftToItsCallerInsteadOfWaitedFor) {
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "body.bin").string();
    const std::string content = pattern(8000, 1);
    writeFile(path, content);
    const FileIdentity id = identityOf(path);

    ReadGate gate;
    BodyReadAhead readAhead([&gate] { gate.wait(); });
    struct OpenAtEnd {
        ReadGate& gate;
        ~OpenAtEnd() { gate.open(); }  // before the read-ahead joins its thread
    } openAtEnd{gate};

    // The thread is awake but has not started on the range: taking it does not wait for the
    // thread (which would not come before the gate opens) and hands nothing out.
    readAhead.start(path, id, 0, 4000);
    gate.waitForArrival();
    EXPECT_FALSE(readAhead.take(path, id, 0, 4000));

    // The thread, let go, does not read the dropped range later, and its buffer is free again:
    // two more ranges can be held at once.
    gate.open();
    readAhead.waitUntilSettled();
    EXPECT_FALSE(readAhead.take(path, id, 0, 4000));
    readAhead.start(path, id, 0, 4000);
    readAhead.waitUntilSettled();
    BodyReadAhead::Lease first = readAhead.take(path, id, 0, 4000);
    readAhead.start(path, id, 4000, 4000);
    readAhead.waitUntilSettled();
    BodyReadAhead::Lease second = readAhead.take(path, id, 4000, 4000);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(first.data(), first.size()), content.substr(0, 4000));
    EXPECT_EQ(std::string(second.data(), second.size()), content.substr(4000, 4000));
}

class ChunkedBodyTest : public EmulatorFixture {};

TEST_F(ChunkedBodyTest, ChunksReadAheadCarryTheFileBytesEvenWhenTheFileIsReplaced) {
    const std::string path = (temp() / "upload.bin").string();
    constexpr std::int64_t kChunk = 100000;
    const std::string first = pattern(4 * kChunk, 0);
    writeFile(path, first);
    server().addRoute("PUT", "/FILE/", [](const emu::Request&) { return emu::Response::text(200, ""); });

    auto sendChunk = [&](std::int64_t offset, std::int64_t total) {
        auto put = HttpRequest::create(url("/FILE/up"));
        put->setMethod("PUT");
        put->setBodyFromFile(path, offset, kChunk);
        put->setBodyReadAhead(std::min(kChunk, total - (offset + kChunk)));
        put->sendSynchronously(0.05);
        EXPECT_FALSE(put->error());
    };
    sendChunk(0, 4 * kChunk);
    sendChunk(kChunk, 4 * kChunk);
    // The third chunk may have been read ahead from the first file; the file is then replaced by
    // one of another content and size, whose third chunk must be what goes out.
    const std::string second = pattern(4 * kChunk + 1, 5);
    const std::string replacement = (temp() / "replacement.bin").string();
    writeFile(replacement, second);
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    sendChunk(2 * kChunk, 4 * kChunk + 1);
    sendChunk(3 * kChunk, 4 * kChunk + 1);

    ASSERT_TRUE(server().waitForRequests(4, 60));
    const auto logged = server().requests();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].body, first.substr(0, kChunk));
    EXPECT_EQ(logged[1].body, first.substr(kChunk, kChunk));
    EXPECT_EQ(logged[2].body, second.substr(2 * kChunk, kChunk));
    EXPECT_EQ(logged[3].body, second.substr(3 * kChunk, kChunk));
}

}  // namespace
