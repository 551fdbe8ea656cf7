// The GET cache index: order and renewal, removal with the entry's files, the keyed archive of the
// index, and stored paths that must stay inside the temporary store.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class HistoryBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ns::FileManager::setHomeDirectory(home_.str()); }
    void TearDown() override { ns::FileManager::setHomeDirectory(""); }

    // An entry with a command file and (optionally) a body file in a folder of its own.
    std::shared_ptr<CmdCache> entry(const std::string& url, bool withBody) {
        auto e = std::make_shared<CmdCache>();
        e->setUrl(url);
        e->setDate(ns::Date(1'700'000'000));
        const std::string command =
            PathLocalStore::fullPathOfTempFile(PathLocalStore::randomName() + ".cmd", std::string("cmd"));
        downloadtest::writeFile(command, "cmd");
        e->setFileName(command);
        if (withBody) {
            const std::string body = PathLocalStore::randomFileNameBasedOnInCacheFolder("/x/body.bin");
            downloadtest::writeFile(body, "body");
            e->setAttachFileName(body);
        }
        e->setSize(7);
        return e;
    }

    testsupport::TempDir home_;
};

TEST_F(HistoryBufferTest, RenewMovesToTheEndAndLookupTakesTheFirstMatch) {
    HistoryBuffer buffer;
    auto a = entry("/FILE/a", false);
    auto b = entry("/FILE/b", false);
    buffer.addCmdCache(a);
    buffer.addCmdCache(b);
    buffer.addCmdCache(a);  // already there: moves, not doubled
    EXPECT_EQ(buffer.cmdCacheArray(), (HistoryBuffer::EntryList{b, a}));
    buffer.clearBufferSize(1ULL << 40, b);  // size evicts nothing
    EXPECT_EQ(buffer.cmdCacheArray(), (HistoryBuffer::EntryList{a, b}));
    buffer.clearBufferSize(0, nullptr);
    EXPECT_EQ(buffer.count(), 2u);

    EXPECT_EQ(buffer.searchByRemoteFileName(std::string("/FILE/b")), b);
    EXPECT_EQ(buffer.searchByRemoteFileName(std::string("/FILE/c")), nullptr);
    EXPECT_EQ(buffer.searchByRemoteFileName(std::string("")), nullptr);
    EXPECT_EQ(buffer.searchByRemoteFileName(std::nullopt), nullptr);
}

TEST_F(HistoryBufferTest, RemovalDeletesFilesOnlyWhenAsked) {
    HistoryBuffer buffer;
    auto kept = entry("/FILE/kept", true);
    auto dropped = entry("/FILE/dropped", true);
    buffer.addCmdCache(kept);
    buffer.addCmdCache(dropped);

    buffer.removeCmdCache(kept);
    EXPECT_TRUE(fs::exists(*kept->fileName()));
    EXPECT_TRUE(fs::exists(*kept->attachFileName()));

    buffer.removeCmdCacheAndAttachedFiles(dropped);
    EXPECT_EQ(buffer.count(), 0u);
    EXPECT_FALSE(fs::exists(*dropped->fileName()));
    EXPECT_FALSE(fs::exists(*dropped->attachFileName()));
    EXPECT_FALSE(fs::exists(fs::path(*dropped->attachFileName()).parent_path()));
    EXPECT_TRUE(fs::exists(PathLocalStore::fullPathOfTempFile("", std::string("CacheFile"))));

    buffer.addCmdCache(kept);
    buffer.addCmdCache(entry("/FILE/other", false));
    buffer.clearAllBuffer();
    EXPECT_EQ(buffer.count(), 0u);
    EXPECT_FALSE(fs::exists(*kept->fileName()));
    EXPECT_FALSE(fs::exists(*kept->attachFileName()));
}

TEST_F(HistoryBufferTest, IndexRoundTripsThroughTheKeyedArchive) {
    HistoryBuffer buffer;
    auto withBody = entry("/FILE/a", true);
    auto memoryOnly = entry("/FILE/b", false);
    buffer.addCmdCache(withBody);
    buffer.addCmdCache(memoryOnly);
    ns::KeyedArchiver archiver;
    buffer.archiveTo(&archiver);
    auto bytes = archiver.finishEncoding();
    ASSERT_TRUE(bytes);

    HistoryBuffer restored;
    auto stale = entry("/FILE/stale", true);
    restored.addCmdCache(stale);
    auto reader = ns::KeyedUnarchiver::forReadingWithData(*bytes);
    ASSERT_TRUE(reader);
    restored.unarchiveFrom(reader.get());

    EXPECT_FALSE(fs::exists(*stale->fileName()));  // reading clears the list with its files first
    auto list = restored.cmdCacheArray();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->url(), "/FILE/a");
    EXPECT_EQ(list[0]->date(), ns::Date(1'700'000'000));
    EXPECT_EQ(list[0]->size(), 7u);
    EXPECT_EQ(list[0]->fileName(), withBody->fileName());
    EXPECT_EQ(list[0]->attachFileName(), withBody->attachFileName());
    EXPECT_FALSE(list[0]->isUsing());
    EXPECT_EQ(list[1]->url(), "/FILE/b");
    EXPECT_EQ(list[1]->attachFileName(), std::nullopt);

    restored.unarchiveFrom(nullptr);
    EXPECT_EQ(restored.count(), 0u);
}

// Paths in an index file are moved into this store; anything that would lead outside it is
// dropped, so clearing the cache can never delete a file elsewhere.
TEST_F(HistoryBufferTest, StoredPathsStayInsideTheTemporaryStore) {
    const fs::path outside = home_ / "precious.txt";
    downloadtest::writeFile(outside, "keep me");
    auto e = std::make_shared<CmdCache>();
    e->setUrl(std::string("/FILE/x"));
    e->setFileName("/old/container/Documents/tmp/cmd/abc.cmd");
    e->setAttachFileName(outside.string());
    HistoryBuffer buffer;
    buffer.addCmdCache(e);
    ns::KeyedArchiver archiver;
    buffer.archiveTo(&archiver);
    auto bytes = archiver.finishEncoding();
    ASSERT_TRUE(bytes);

    HistoryBuffer restored;
    auto reader = ns::KeyedUnarchiver::forReadingWithData(*bytes);
    restored.unarchiveFrom(reader.get());
    ASSERT_EQ(restored.count(), 1u);
    auto back = restored.cmdCacheArray()[0];
    EXPECT_EQ(back->fileName(), PathLocalStore::temporaryDirectory() + "/cmd/abc.cmd");
    EXPECT_EQ(back->attachFileName(), std::nullopt);

    // An entry made in memory with such a path is not followed there either.
    restored.addCmdCache(e);
    restored.clearAllBuffer();
    EXPECT_EQ(downloadtest::readFile(outside), "keep me");
}

}  // namespace
