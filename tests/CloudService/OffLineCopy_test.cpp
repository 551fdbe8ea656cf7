// The offline copy files of CloudServiceCommand: content files with their 100-byte filler and the
// command files beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using std::nullopt;
using std::string;

constexpr std::size_t kPiece = CloudServiceCommand::kOffLineCopyPieceSize;

ns::Data pattern(std::size_t size) {
    ns::Data data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 31 + i / 251) & 0xFF);
    return data;
}

ns::Data readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ns::Data(std::istreambuf_iterator<char>(in), {});
}

class OffLineCopyTest : public ::testing::Test {
protected:
    void SetUp() override { ns::FileManager::setHomeDirectory(home_.str()); }
    void TearDown() override { ns::FileManager::setHomeDirectory(""); }

    fs::path offLine() const { return home_.path() / "Documents" / "OffLineData"; }
    fs::path target(const string& name = "out.bin") const { return home_.path() / name; }

    // Writes the content file of the server path: the filler, then the body.
    fs::path writeContent(const string& serverPath, const ns::Data& body) const {
        const fs::path path = offLine().string() + serverPath;
        fs::create_directories(path.parent_path());
        ns::Data bytes = CloudServiceCommand::offLineHeaderFiller();
        bytes.insert(bytes.end(), body.begin(), body.end());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    testsupport::TempDir home_;
};

// The content of "x.cmd" and the command file of "x" are two files, and so are the folder
// "a.cmd" and the command file of "a": writing or deleting one leaves the other.
TEST_F(OffLineCopyTest, ContentNamedLikeACommandFileNeverMeetsOne) {
    auto writeStoreContent = [](const string& serverPath, const ns::Data& body) {
        const fs::path path = *PathLocalStore::getOffLineLocalPath(serverPath);
        fs::create_directories(path.parent_path());
        ns::Data bytes = CloudServiceCommand::offLineHeaderFiller();
        bytes.insert(bytes.end(), body.begin(), body.end());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    writeStoreContent("/FILE/x.cmd", pattern(300));
    writeStoreContent("/FOLDER/a.cmd/b.txt", pattern(50));
    auto listing = CommandFactory::makeLsCommand(string("/FILE/x"));
    listing->setCommandRes(7);
    ASSERT_TRUE(listing->write2FileFromOffLine(string("/FILE/x")));
    ASSERT_TRUE(listing->write2FileFromOffLine(string("/FOLDER/a")));

    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/x.cmd", false), pattern(300));
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FOLDER/a.cmd/b.txt", false), pattern(50));
    for (const char* path : {"/FILE/x", "/FOLDER/a"}) {
        auto back = CloudServiceCommand::read2CmdFromOffLine(string(path));
        ASSERT_NE(back, nullptr) << path;
        EXPECT_EQ(back->commandRes(), 7) << path;
    }

    CloudServiceCommand::deleteFileForOffLine(string("/FILE/x"));
    CloudServiceCommand::deleteFileForOffLine(string("/FOLDER/a"));
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLine(string("/FILE/x")), nullptr);
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/x.cmd", false), pattern(300));
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FOLDER/a.cmd/b.txt", false), pattern(50));
}

TEST_F(OffLineCopyTest, FillerIsExactly100Bytes) {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(CloudServiceCommand::offLineHeaderFiller().size(), 100u);
}

TEST_F(OffLineCopyTest, ContentIsReadWithoutTheFiller) {
    writeContent("/FILE/a/doc.txt", pattern(5000));
    writeContent("/FILE/a/empty.txt", {});
    // Shorter than the filler: a damaged copy.
    fs::create_directories(offLine() / "FILE" / "a");
    std::ofstream(offLine() / "FILE" / "a" / "short.txt") << string(99, 'x');

    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/a/doc.txt", false), pattern(5000));
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/a/empty.txt", false), ns::Data{});
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/a/short.txt", false), nullopt);
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/a/missing.txt", false), nullopt);
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/a", false), nullopt);
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/../../x", false), nullopt);
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile(nullopt, false), nullopt);
}

TEST_F(OffLineCopyTest, BriefCaseFlagReadsTheBriefCaseFolder) {
    writeContent("/BRIEFCASE/team/plan.pdf", pattern(10));
    writeContent("/BRIEFCASE/mine.pdf", pattern(20));
    writeContent("/FOLDER/note.txt", pattern(30));
    writeContent("/SHAREFILE/team/own.pdf", pattern(40));

    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/SHAREFILE/team/plan.pdf", true), pattern(10));
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FILE/mine.pdf", true), pattern(20));
    // Neither "/FILE/" nor "/SHAREFILE/": its own place.
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/FOLDER/note.txt", true), pattern(30));
    // Without the flag the path is read where it is.
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/SHAREFILE/team/own.pdf", false), pattern(40));
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile("/SHAREFILE/team/plan.pdf", false), nullopt);

    std::uint64_t index = 0;
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath(
                  "/SHAREFILE/team/plan.pdf", target().string(), index, nullptr, true),
              1);
    EXPECT_EQ(readBytes(target()), pattern(10));
}

TEST_F(OffLineCopyTest, PiecewiseCopiesReproduceTheContent) {
    // Two whole pieces and a part, and an exact multiple of the piece size.
    for (const std::size_t size : {2 * kPiece + 12345, kPiece, std::size_t{1}}) {
        SCOPED_TRACE(size);
        const ns::Data body = pattern(size);
        writeContent("/FILE/big.bin", body);
        // A longer older target is replaced, not overwritten in part.
        std::ofstream(target(), std::ios::binary) << string(3 * kPiece, 'z');
        std::ofstream(target("second.bin"), std::ios::binary) << string(3 * kPiece, 'z');

        std::uint64_t index = 7;
        EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath(
                      "/FILE/big.bin", target().string(), index, nullptr, false),
                  1);
        EXPECT_EQ(index, 100 + size);
        EXPECT_EQ(readBytes(target()), body);

        EXPECT_EQ(
            CloudServiceCommand::read2CmdFromOffLineFile2("/FILE/big.bin", target("second.bin").string()), 1);
        EXPECT_EQ(readBytes(target("second.bin")), body);
    }
}

// An empty file held offline opens as an empty file: both copies make the target, and replace
// whatever stood there.
TEST_F(OffLineCopyTest, FillerOnlyContentCopiesToAnEmptyFile) {
    writeContent("/FILE/empty.bin", {});
    std::uint64_t index = 0;
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath("/FILE/empty.bin", target().string(),
                                                                        index, nullptr, false),
              1);
    EXPECT_EQ(index, 100u);
    ASSERT_TRUE(fs::is_regular_file(target()));
    EXPECT_EQ(fs::file_size(target()), 0u);

    std::ofstream(target("second.bin"), std::ios::binary) << "stale";
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile2("/FILE/empty.bin", target("second.bin").string()), 1);
    ASSERT_TRUE(fs::is_regular_file(target("second.bin")));
    EXPECT_EQ(fs::file_size(target("second.bin")), 0u);
}

TEST_F(OffLineCopyTest, StopFlagEndsTheCopyAfterThePiece) {
    const ns::Data body = pattern(3 * kPiece);
    writeContent("/FILE/big.bin", body);
    std::atomic<bool> stop{true};
    std::uint64_t index = 0;
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath("/FILE/big.bin", target().string(),
                                                                        index, &stop, false),
              0);
    EXPECT_EQ(index, 100 + kPiece);
    EXPECT_EQ(readBytes(target()), ns::Data(body.begin(), body.begin() + kPiece));
}

TEST_F(OffLineCopyTest, CopiesFailWhenTheSourceOrTheTargetFails) {
    writeContent("/FILE/doc.bin", pattern(1000));
    fs::create_directories(offLine() / "FILE");
    std::ofstream(offLine() / "FILE" / "short.bin") << string(50, 'x');
    fs::create_directories(target("folder"));

    struct Case {
        const char* serverPath;
        string target;
    };
    const Case cases[] = {
        {"/FILE/missing.bin", target().string()},
        {"/FILE/short.bin", target().string()},
        {"/FILE", target().string()},
        // The target's folder does not exist, or the target is a folder.
        {"/FILE/doc.bin", target("no/such/folder/out.bin").string()},
        {"/FILE/doc.bin", target("folder").string()},
        {"/FILE/doc.bin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(string(c.serverPath) + " -> " + c.target);
        std::uint64_t index = 0;
        EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath(c.serverPath, c.target, index,
                                                                            nullptr, false),
                  0);
        EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile2(c.serverPath, c.target), 0);
    }
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(OffLineCopyTest, TargetThatCannotBeWrittenFails) {
    // /dev/full opens but refuses every write (also for root, whom permissions do not bind).
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    writeContent("/FILE/doc.bin", pattern(1000));
    std::uint64_t index = 0;
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath("/FILE/doc.bin", "/dev/full", index,
                                                                        nullptr, false),
              0);
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLineFile2("/FILE/doc.bin", "/dev/full"), 0);
}

TEST_F(OffLineCopyTest, ListingCommandFileMarksRecordsOffline) {
    auto listing = CommandFactory::makeLsCommand("/FOLDER/projects");
    for (const char* name : {"a.txt", "b"}) {
        auto info = std::make_shared<fileInformation>();
        info->setDisplayName(name);
        listing->outputParameter()->fileInfo()->push_back(info);
    }

    const auto path = listing->write2FileFromOffLine("/FOLDER/projects");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(fs::path(*path), offLine() / "FOLDER" / "projects.cmd");
    for (const auto& info : *listing->outputParameter()->fileInfo()) EXPECT_TRUE(info->isOffLineMode());

    const auto back = CloudServiceCommand::read2CmdFromOffLine("/FOLDER/projects");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->commandId(), listing->commandId());
    const auto records = back->outputParameter()->fileInfo();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1]->displayName(), "b");
    for (const auto& info : *records) EXPECT_TRUE(info->isOffLineMode());

    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLine("/FOLDER/other"), nullptr);
    fs::create_directories(offLine() / "FOLDER");
    std::ofstream(offLine() / "FOLDER" / "empty.cmd").close();
    EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLine("/FOLDER/empty"), nullptr);
}

TEST_F(OffLineCopyTest, CommandFileIsNotWrittenWhereItsFolderCannotBe) {
    auto command = CommandFactory::makeGetCommand(nullopt, "/FILE/a/b/c.txt", std::make_shared<ns::Data>());
    // A file stands where the folder "a" would be.
    fs::create_directories(offLine() / "FILE");
    std::ofstream(offLine() / "FILE" / "a") << "file";
    EXPECT_EQ(command->write2FileFromOffLine("/FILE/a/b/c.txt"), nullopt);
    // Paths that would leave the offline store are refused.
    EXPECT_EQ(command->write2FileFromOffLine("/FILE/../../escape.txt"), nullopt);
    EXPECT_EQ(command->write2FileFromOffLine("relative.txt"), nullopt);
    EXPECT_EQ(command->write2FileFromOffLine(nullopt), nullopt);
    EXPECT_FALSE(fs::exists(home_.path() / "escape.txt.cmd"));

    // A fresh tree is made with its intermediate folders.
    const auto made = command->write2FileFromOffLine("/SHAREFILE/x/y/z.txt");
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(fs::is_regular_file(*made));
}

TEST_F(OffLineCopyTest, DeleteRemovesContentAndCommandFile) {
    const fs::path content = writeContent("/FILE/doc.txt", pattern(10));
    auto command = CommandFactory::makeGetCommand(nullopt, "/FILE/doc.txt", std::make_shared<ns::Data>());
    const auto commandFile = command->write2FileFromOffLine("/FILE/doc.txt");
    ASSERT_TRUE(commandFile.has_value());
    const fs::path other = writeContent("/FILE/other.txt", pattern(10));

    CloudServiceCommand::deleteFileForOffLine("/FILE/doc.txt");
    EXPECT_FALSE(fs::exists(content));
    EXPECT_FALSE(fs::exists(*commandFile));
    EXPECT_TRUE(fs::exists(other));

    // Without a command file the content still goes, and nothing is reported.
    CloudServiceCommand::deleteFileForOffLine("/FILE/other.txt");
    EXPECT_FALSE(fs::exists(other));
    CloudServiceCommand::deleteFileForOffLine("/FILE/never.txt");
    CloudServiceCommand::deleteFileForOffLine(nullopt);
}

}  // namespace
