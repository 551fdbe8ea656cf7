// The platform's records of the home (the preferences, the protected store) over a crafted home
// damaged in each way a start meets; the one read path's bound on a file that grows while it is
// read; the copies a record keeps aside.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ProtectedStore.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/TempDir.h"

namespace {

using ns::DamagedFiles;
using ns::FileManager;
using ns::Value;
using testsupport::Damage;

constexpr std::uint64_t kOverEveryBound = (2ull << 30) + 1;  // 2 GiB, sparse
constexpr std::uint64_t kFewBytes = 64 * 1024;

class DamagedHomeRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { DamagedFiles::resetForTesting(); }
    void TearDown() override {
        DamagedFiles::resetForTesting();
        ns::ProtectedStore::resetDefaultStore();
    }
};

TEST_F(DamagedHomeRecordsTest, PreferencesThatCannotBeReadAreKeptAsideSaidAndWrittenAnew) {
    const std::string whole = *ns::PropertyList::xmlFromValue(Value::dictionary({{"marker", Value("outside")}}));
    for (Damage damage : testsupport::allDamages()) {
        SCOPED_TRACE(testsupport::damageName(damage));
        DamagedFiles::resetForTesting();
        testsupport::TempDir home, outside;
        const std::string folder = home.str() + "/Library/Preferences";
        const auto made =
            testsupport::craftDamagedRecord(damage, folder + "/app.plist", whole, kOverEveryBound, outside.str());
        {
            ns::UserDefaults defaults("app", folder);
            testsupport::expectOutsideNotOpened(made);
            EXPECT_TRUE(defaults.objectForKey("marker").isNull());
            testsupport::expectKeptAsideAndSaid(made, kFewBytes);
            defaults.setObject(Value("mine"), "setting");
            ASSERT_TRUE(defaults.synchronize());
        }
        testsupport::expectSavedBesideTheCopy(made);
        EXPECT_EQ(ns::UserDefaults("app", folder).stringForKey("setting"), "mine");
        EXPECT_EQ(DamagedFiles::waitingForTesting().size(), 1u);  // said once, not at the next start
    }
}

TEST_F(DamagedHomeRecordsTest, AProtectedStoreThatCannotBeReadIsKeptAsideSaidAndWrittenAnew) {
    std::string whole;
    {
        testsupport::TempDir model;
        ns::ProtectedStore store(model.str());
        ASSERT_TRUE(store.save("app", {{"userPass", Value("outside")}}));
        whole = testsupport::fileContent(store.filePath());
    }
    for (Damage damage : testsupport::allDamages()) {
        SCOPED_TRACE(testsupport::damageName(damage));
        DamagedFiles::resetForTesting();
        testsupport::TempDir home, outside;
        ns::ProtectedStore store(home.str() + "/Library/Keychains");
        const auto made =
            testsupport::craftDamagedRecord(damage, store.filePath(), whole, kOverEveryBound, outside.str());
        EXPECT_FALSE(store.load("app").has_value());
        testsupport::expectOutsideNotOpened(made);
        testsupport::expectKeptAsideAndSaid(made, kFewBytes);
        ASSERT_TRUE(store.save("app", {{"userPass", Value("mine")}}));
        testsupport::expectSavedBesideTheCopy(made);
        EXPECT_EQ((*store.load("app"))["userPass"], Value("mine"));
        EXPECT_EQ(DamagedFiles::waitingForTesting().size(), 1u);
    }
}

TEST_F(DamagedHomeRecordsTest, AStoreOverItsBoundIsRefusedUnread) {
    // Larger than any store, though a whole archive: refused by its size, before a byte is read.
    testsupport::TempDir home;
    ns::ProtectedStore store(home.str());
    ns::KeyedArchiver archiver;
    archiver.encodeValue(Value::dictionary({{"app", Value::dictionary({{"big", Value(std::string(5 << 20, 'x'))}})}}),
                         "items");
    ASSERT_TRUE(FileManager::createDirectory(home.str(), true));
    ASSERT_TRUE(FileManager::writeFile(store.filePath(), *archiver.finishEncoding(), false));
    const std::uint64_t before = FileManager::bytesReadForTesting();
    EXPECT_FALSE(store.load("app").has_value());
    EXPECT_LE(FileManager::bytesReadForTesting() - before, kFewBytes);
    EXPECT_EQ(DamagedFiles::copiesOf(store.filePath()).size(), 1u);
}

TEST_F(DamagedHomeRecordsTest, AFileThatGrowsWhileReadIsReadAsItWasAtTheOpen) {
    testsupport::TempDir dir;
    const std::string path = dir.str() + "/growing";
    const std::string first(1000, 'a');
    ASSERT_TRUE(FileManager::writeFile(path, std::string_view(first), false));
    FileManager::setReadOpenedHookForTesting([&](const std::string& opened) {
        if (opened == path) {
            ASSERT_TRUE(FileManager::appendToFile(path, ns::Data(4 << 20, 'b')));
        }
    });
    const std::uint64_t before = FileManager::bytesReadForTesting();
    const auto bytes = FileManager::readFile(path, 512u << 20);
    FileManager::setReadOpenedHookForTesting({});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), first);
    EXPECT_EQ(FileManager::bytesReadForTesting() - before, first.size());
}

TEST_F(DamagedHomeRecordsTest, TheNewestCopiesAsideAreKept) {
    testsupport::TempDir dir;
    const std::string path = dir.str() + "/record";
    std::vector<std::string> asides;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(FileManager::writeFile(path, std::string_view(std::to_string(i)), false));
        const auto aside = DamagedFiles::setAside(path);
        ASSERT_TRUE(aside.has_value());
        asides.push_back(*aside);
        EXPECT_FALSE(FileManager::fileExists(path));
    }
    const auto copies = DamagedFiles::copiesOf(path);
    ASSERT_EQ(copies.size(), static_cast<std::size_t>(DamagedFiles::kCopiesKept));
    for (int i = 0; i < DamagedFiles::kCopiesKept; ++i) {
        EXPECT_EQ(copies[i], asides[5 - DamagedFiles::kCopiesKept + i]);
        EXPECT_EQ(testsupport::fileContent(copies[i]), std::to_string(5 - DamagedFiles::kCopiesKept + i));
    }
}

TEST_F(DamagedHomeRecordsTest, WhatIsToldBeforeTheListenerWaitsForIt) {
    DamagedFiles::tell("first");
    std::vector<std::string> heard;
    DamagedFiles::setListener([&](const std::string& message) { heard.push_back(message); });
    DamagedFiles::tell("second");
    DamagedFiles::setListener(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(DamagedFiles::waitingForTesting().empty());
}

}  // namespace
