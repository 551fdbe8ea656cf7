// What the offline engine and the briefcase ask of the file system: free and total space,
// every item below a folder, when a file was made, and a modification date set from the
// server's timestamp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"

namespace {

using ns::FileManager;

class FileSystemFactsTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return (dir / name).string(); }
    void put(const std::string& name, std::string_view bytes = "x") {
        ASSERT_TRUE(FileManager::writeFile(at(name), bytes, false));
    }
    testsupport::TempDir dir;
};

TEST_F(FileSystemFactsTest, FreeAndTotalSpaceAreThoseOfTheHoldingFileSystem) {
    auto facts = FileManager::attributesOfFileSystem(dir.str());
    ASSERT_TRUE(facts);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(dir.str().c_str(), &vfs), 0);
    EXPECT_EQ(facts->totalSize, static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_GT(facts->totalSize, 0u);
    EXPECT_LE(facts->freeSize, facts->totalSize);

    ns::Error error;
    EXPECT_FALSE(FileManager::attributesOfFileSystem(at("missing/deeper"), &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileSystemFactsTest, SubpathsListEverythingBelowDepthFirstWithoutEnteringLinks) {
    ASSERT_TRUE(FileManager::createDirectory(at("b/inner/deep"), true));
    ASSERT_TRUE(FileManager::createDirectory(at("a"), true));
    put("b/inner/deep/z.txt");
    put("b/inner/y.txt");
    put("a/x.txt");
    put("top.txt");
    ASSERT_EQ(::symlink(dir.str().c_str(), at("b/loop").c_str()), 0);  // a link back to the root

    auto paths = FileManager::subpathsOfDirectory(dir.str());
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (std::vector<std::string>{"a", "a/x.txt", "b", "b/inner", "b/inner/deep",
                                                "b/inner/deep/z.txt", "b/inner/y.txt", "b/loop", "top.txt"}));

    EXPECT_FALSE(FileManager::subpathsOfDirectory(at("top.txt")));
    EXPECT_FALSE(FileManager::subpathsOfDirectory(at("missing")));
    auto empty = FileManager::subpathsOfDirectory(at("a/../b/inner/deep/../../../a"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (std::vector<std::string>{"x.txt"}));
}

TEST_F(FileSystemFactsTest, SettingTheModificationDateKeepsTheCreationDate) {
    put("doc.txt", "body");
    auto before = FileManager::attributesOfItem(at("doc.txt"));
    ASSERT_TRUE(before);
    EXPECT_LE(before->creationDate, before->modificationDate);

    // A server timestamp years back, with a fraction of a second.
    const ns::Date stamp(1'500'000'000.25);
    ASSERT_TRUE(FileManager::setModificationDate(at("doc.txt"), stamp));
    auto after = FileManager::attributesOfItem(at("doc.txt"));
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->modificationDate.secondsSince1970, stamp.secondsSince1970, 1e-6);
    EXPECT_EQ(after->size, 4u);
    // The creation date is not moved by the new modification date, whichever source it has.
    EXPECT_LE(after->creationDate, before->creationDate);

    // Folders too.
    ASSERT_TRUE(FileManager::createDirectory(at("folder"), false));
    ASSERT_TRUE(FileManager::setModificationDate(at("folder"), stamp));
    EXPECT_NEAR(FileManager::attributesOfItem(at("folder"))->modificationDate.secondsSince1970,
                stamp.secondsSince1970, 1e-6);

    ns::Error error;
    EXPECT_FALSE(FileManager::setModificationDate(at("missing.txt"), stamp, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(FileManager::setModificationDate(at("doc.txt"), ns::Date(NAN)));
}

}  // namespace
