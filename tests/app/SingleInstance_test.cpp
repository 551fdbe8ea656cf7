// One client per data folder: the lock refuses a second holder until the first ends, the
// hand-over socket is the user's alone and carries a later start's file to the running client
// on its main queue, and a socket file left behind by an ended client does not stop the next.
#include "app/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using host::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ns::RunLoop::setMainThread(); }
    // Turns the main run loop until `count` paths arrived (bounded).
    void receive(std::size_t count) {
        for (int i = 0; i < 500 && received.size() < count; ++i) ns::RunLoop::main().runOnce(0.01);
    }
    testsupport::TempDir dir;
    std::string data = (dir.path() / "data").string();
    std::vector<std::string> received;
};

TEST_F(SingleInstanceTest, ASecondStartFindsTheClientRunningUntilItEnds) {
    bool running = true;
    std::string error;
    auto first = SingleInstance::acquire(data, running, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(running);
    struct stat folder {};
    ASSERT_EQ(::stat(data.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "a data folder the lock makes is the user's alone";

    EXPECT_FALSE(SingleInstance::acquire(data, running, error));
    EXPECT_TRUE(running);

    first.reset();
    auto next = SingleInstance::acquire(data, running, error);
    EXPECT_TRUE(next) << error;
    EXPECT_FALSE(running);
}

TEST_F(SingleInstanceTest, ALaterStartHandsItsFileToTheRunningClient) {
    bool running = false;
    std::string error;
    auto instance = SingleInstance::acquire(data, running, error);
    ASSERT_TRUE(instance) << error;
    // A socket file left by a client that was killed.
    std::ofstream(SingleInstance::socketPath(data)) << "stale";
    ASSERT_TRUE(instance->listen([this](const std::string& path) { received.push_back(path); }, error)) << error;
    struct stat socket {};
    ASSERT_EQ(::stat(SingleInstance::socketPath(data).c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 0777, 0600u);

    const fs::path document = dir.path() / "report.pdf";
    std::ofstream(document) << "%PDF";
    const auto cwd = fs::current_path();
    fs::current_path(dir.path());
    const bool handed = SingleInstance::handOver(data, "report.pdf", error);  // relative: made absolute
    fs::current_path(cwd);
    ASSERT_TRUE(handed) << error;
    EXPECT_TRUE(received.empty()) << "delivered on the main queue, not on the listener's thread";
    receive(1);
    EXPECT_EQ(received, std::vector<std::string>{document.string()});

    // After the client has ended nobody answers, and the socket file is gone.
    instance.reset();
    EXPECT_FALSE(SingleInstance::handOver(data, document.string(), error));
    EXPECT_FALSE(fs::exists(SingleInstance::socketPath(data)));
}

}  // namespace
