// The platform's records of the home (the preferences, the protected store) over a crafted home
// damaged in each way a start meets; the one read path's bound on a file that grows while it is
// read; the copies a record keeps aside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ProtectedStore.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/SmallFileSystem.h"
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
        DamagedFiles::setListener(nullptr);
        DamagedFiles::resetForTesting();
        ns::ProtectedStore::resetDefaultStore();
        FileManager::setHomeDirectory("");
    }
};

// The two records of the platform, each read as a start reads it, over a home.
struct PlatformRecord {
    const char* name;
    std::function<std::string(const std::string& home)> path;  // where the record lies
    std::function<bool(const std::string& home)> start;        // the start's read: whether it took "outside"
};

const std::vector<PlatformRecord>& platformRecords() {
    static const std::vector<PlatformRecord> records = {
        {"preferences", [](const std::string& home) { return home + "/Library/Preferences/app.plist"; },
         [](const std::string& home) {
             return ns::UserDefaults("app", home + "/Library/Preferences").stringForKey("marker") == "outside";
         }},
        {"protected store", [](const std::string& home) { return ns::ProtectedStore(home + "/Library/Keychains").filePath(); },
         [](const std::string& home) {
             const auto items = ns::ProtectedStore(home + "/Library/Keychains").load("app");
             return items && items->count("marker") && items->at("marker") == Value("outside");
         }},
    };
    return records;
}

std::size_t textsWith(const std::vector<std::string>& texts, const std::string& part) {
    std::size_t n = 0;
    for (const auto& text : texts) n += text.find(part) != std::string::npos;
    return n;
}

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

// Copies stamped later than now (made before the clock was set back): the copy just made is kept,
// and the oldest of the others by change time goes.
TEST_F(DamagedHomeRecordsTest, TheCopyJustMadeIsNeverTheOneRemoved) {
    testsupport::TempDir dir;
    const std::string path = dir.str() + "/record";
    std::vector<std::string> later;
    for (int i = 1; i <= DamagedFiles::kCopiesKept; ++i) {
        later.push_back(path + DamagedFiles::kInfix + "20991231-00000" + std::to_string(i));
        ASSERT_TRUE(FileManager::writeFile(later.back(), std::string_view("later"), false));
    }
    ASSERT_TRUE(FileManager::writeFile(path, std::string_view("damaged now"), false));
    const auto aside = DamagedFiles::setAsideAndTell(path, "message_preferences_reset");
    EXPECT_EQ(testsupport::fileContent(aside), "damaged now");
    const auto copies = DamagedFiles::copiesOf(path);
    EXPECT_EQ(copies.size(), static_cast<std::size_t>(DamagedFiles::kCopiesKept));
    EXPECT_NE(std::find(copies.begin(), copies.end(), aside), copies.end());
    EXPECT_FALSE(FileManager::fileExists(later[0]));
    for (std::size_t i = 1; i < later.size(); ++i) EXPECT_TRUE(FileManager::fileExists(later[i])) << later[i];
    // What the person is told names the copy that is there.
    ASSERT_EQ(DamagedFiles::waitingForTesting().size(), 1u);
    EXPECT_NE(DamagedFiles::waitingForTesting()[0].find(aside), std::string::npos);
}

// A run that ends after a record was set aside and before its listener came: the next start's
// read of the record says it, once; said, it is not said again.
TEST_F(DamagedHomeRecordsTest, ARecordSetAsideBeforeTheListenerIsSaidAtTheNextStart) {
    for (const auto& record : platformRecords()) {
        SCOPED_TRACE(record.name);
        DamagedFiles::resetForTesting();
        testsupport::TempDir home, outside;
        const auto made = testsupport::craftDamagedRecord(Damage::kGarbage, record.path(home.str()), "", 0, outside.str());
        EXPECT_FALSE(record.start(home.str()));
        const auto copies = DamagedFiles::copiesOf(made.path);
        ASSERT_EQ(copies.size(), 1u);
        ASSERT_EQ(DamagedFiles::waitingForTesting().size(), 1u);

        DamagedFiles::endRunForTesting();  // the process ends before the window's listener
        EXPECT_FALSE(record.start(home.str()));
        const auto told = DamagedFiles::waitingForTesting();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
        std::vector<std::string> heard;
        DamagedFiles::setListener([&](const std::string& message) { heard.push_back(message); });
        DamagedFiles::setListener(nullptr);
        EXPECT_EQ(heard, told);

        DamagedFiles::endRunForTesting();
        EXPECT_FALSE(record.start(home.str()));
        EXPECT_TRUE(DamagedFiles::waitingForTesting().empty());
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(made.path).parent_path() / DamagedFiles::kUnsaidMark));
        EXPECT_EQ(DamagedFiles::copiesOf(made.path), copies);
    }
}

// Whole XML of another kind in a record's place is no record: set aside and said.
TEST_F(DamagedHomeRecordsTest, ARecordOfAnotherKindIsSetAsideAndSaid) {
    const std::vector<std::pair<const char*, std::string>> kinds = {
        {"a property list array", *ns::PropertyList::xmlFromValue(Value::array({Value("outside")}))},
        {"a property list string", *ns::PropertyList::xmlFromValue(Value("outside"))},
        {"a record of the data layer", "<?xml version=\"1.0\"?><ConfigInfo><marker>outside</marker></ConfigInfo>"},
    };
    for (const auto& record : platformRecords()) {
        for (const auto& [kind, bytes] : kinds) {
            SCOPED_TRACE(std::string(record.name) + ": " + kind);
            DamagedFiles::resetForTesting();
            testsupport::TempDir home;
            const std::string path = record.path(home.str());
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ASSERT_TRUE(FileManager::writeFile(path, std::string_view(bytes), false));
            EXPECT_FALSE(record.start(home.str()));
            const auto copies = DamagedFiles::copiesOf(path);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(testsupport::fileContent(copies[0]), bytes);
            EXPECT_EQ(textsWith(DamagedFiles::waitingForTesting(), copies[0]), 1u);
        }
    }
}

// The preferences' folder a file, or a link to a folder outside the home: it is set aside and
// said, nothing outside is read or moved, and the settings are saved in a folder made anew.
TEST_F(DamagedHomeRecordsTest, APreferencesFolderThatIsAFileOrALinkIsSetAsideAndMadeAnew) {
    const std::string whole = *ns::PropertyList::xmlFromValue(Value::dictionary({{"marker", Value("outside")}}));
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case& c : {Case{"a file", false}, Case{"a link to a folder outside the home", true}}) {
        SCOPED_TRACE(c.name);
        DamagedFiles::resetForTesting();
        testsupport::TempDir home, outside;
        FileManager::setHomeDirectory(home.str());
        const std::string folder = home.str() + "/Library/Preferences";
        std::filesystem::create_directories(home.path() / "Library");
        ASSERT_TRUE(FileManager::writeFile(outside.str() + "/app.plist", std::string_view(whole), false));
        if (c.link) {
            ASSERT_EQ(::symlink(outside.str().c_str(), folder.c_str()), 0);
        } else {
            ASSERT_TRUE(FileManager::writeFile(folder, std::string_view(whole), false));
        }
        {
            ns::UserDefaults defaults("app");
            EXPECT_TRUE(defaults.objectForKey("marker").isNull());
            const auto copies = DamagedFiles::copiesOf(folder);
            ASSERT_EQ(copies.size(), 1u);
            struct stat st {};
            ASSERT_EQ(::lstat(copies[0].c_str(), &st), 0);
            EXPECT_EQ(c.link ? S_ISLNK(st.st_mode) : S_ISREG(st.st_mode), true);
            EXPECT_EQ(textsWith(DamagedFiles::waitingForTesting(), copies[0]), 1u);
            defaults.setObject(Value("mine"), "setting");
            ASSERT_TRUE(defaults.synchronize());
        }
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a folder made anew inside the home";
        EXPECT_EQ(ns::UserDefaults("app").stringForKey("setting"), "mine");
        // Outside the home: as it was, nothing set aside there.
        EXPECT_EQ(testsupport::fileContent(outside.str() + "/app.plist"), whole);
        std::vector<std::string> outsideNames;
        for (const auto& entry : std::filesystem::directory_iterator(outside.path()))
            outsideNames.push_back(entry.path().filename().string());
        EXPECT_EQ(outsideNames, std::vector<std::string>{"app.plist"});
        EXPECT_EQ(DamagedFiles::waitingForTesting().size(), 1u);
        FileManager::setHomeDirectory("");
    }
}

// A record's folder replaced by a link to a folder outside the home after the start: the next
// save sets the link aside, says it once and writes the record in a folder made anew in the home;
// nothing outside is written, renamed or made.
TEST_F(DamagedHomeRecordsTest, ARecordFolderLinkedOutsideAfterTheStartIsNeverWrittenThrough) {
    using Save = std::function<bool()>;
    struct Case {
        const char* name;
        std::string folder;  // below the home
        std::string file;
        std::function<Save(const std::string& folder)> start;  // saves a first record; answers the next save
        std::function<bool(const std::string& folder)> saved;  // whether the next save's record reads back
        bool saidAsASave;  // the save met the link (else the read of the record it merges with did)
    };
    const std::vector<Case> cases = {
        {"preferences", "Library/Preferences", "app.plist",
         [](const std::string& folder) -> Save {
             auto defaults = std::make_shared<ns::UserDefaults>("app", folder);
             defaults->setObject(Value("first"), "setting");
             EXPECT_TRUE(defaults->synchronize());
             return [defaults] {
                 defaults->setObject(Value("mine"), "setting");
                 return defaults->synchronize();
             };
         },
         [](const std::string& folder) { return ns::UserDefaults("app", folder).stringForKey("setting") == "mine"; },
         true},
        {"protected store", "Library/Keychains", "",
         [](const std::string& folder) -> Save {
             EXPECT_TRUE(ns::ProtectedStore(folder).save("app", {{"userPass", Value("first")}}));
             return [folder] { return ns::ProtectedStore(folder).save("app", {{"userPass", Value("mine")}}); };
         },
         [](const std::string& folder) {
             const auto items = ns::ProtectedStore(folder).load("app");
             return items && items->count("userPass") && items->at("userPass") == Value("mine");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedFiles::resetForTesting();
        testsupport::TempDir home, outside;
        FileManager::setHomeDirectory(home.str());
        const std::string folder = home.str() + "/" + c.folder;
        const std::string file =
            c.file.empty() ? std::filesystem::path(ns::ProtectedStore(folder).filePath()).filename().string() : c.file;
        const Save save = c.start(folder);
        const auto swapped = testsupport::swapFolderForLinkOutside(folder, outside.str());
        EXPECT_TRUE(save());
        testsupport::expectSavedInsideAndSaidOnce(swapped, file, c.saidAsASave);
        EXPECT_TRUE(c.saved(folder));
        FileManager::setHomeDirectory("");
    }
}

// A record write that fails (here: a folder in the record's place, so the rename is refused)
// answers why, keeps what was there and leaves no side file behind; one that goes through gives
// the record the mode asked, whatever the umask.
TEST_F(DamagedHomeRecordsTest, ARecordWriteThatFailsLeavesNothingBeside) {
    testsupport::TempDir home;
    FileManager::setHomeDirectory(home.str());
    const std::string folder = home.str() + "/Library/Records";
    std::filesystem::create_directories(folder + "/record/inside");
    ns::Error error;
    EXPECT_FALSE(ns::writeRecord(folder + "/record", std::string_view("bytes"), 0600, &error));
    EXPECT_EQ(error.code, EISDIR);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"record"});
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/record/inside"));

    const mode_t mask = ::umask(077);
    const bool written = ns::writeRecord(folder + "/other", std::string_view("bytes"), 0640);
    ::umask(mask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::lstat((folder + "/other").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(testsupport::fileContent(folder + "/other"), "bytes");
    EXPECT_TRUE(DamagedFiles::waitingForTesting().empty());
}

// A write of the preferences that fails is said, once for a run of failures.
TEST_F(DamagedHomeRecordsTest, APreferencesWriteThatFailsIsSaidOnce) {
    testsupport::TempDir home;
    const std::string folder = home.str() + "/Library/Preferences";
    ns::UserDefaults defaults("app", folder);
    defaults.setObject(Value("first"), "setting");
    ASSERT_TRUE(defaults.synchronize());
    testsupport::SmallFileSystem disk(folder);
    disk.fill();
    defaults.setObject(Value(std::string(512 * 1024, 'x')), "setting");
    EXPECT_FALSE(defaults.synchronize());
    defaults.setObject(Value(std::string(512 * 1024, 'y')), "setting");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(textsWith(DamagedFiles::waitingForTesting(), folder), 1u);
    disk.release();
    defaults.setObject(Value("last"), "setting");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(DamagedFiles::waitingForTesting().size(), 1u);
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
