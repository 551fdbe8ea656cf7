// The offline listing cache over a temporary home: store names, the index file, storing,
// replacing, moving and dropping listings, the look-up under the other escaped form, clearing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineCMDConfig.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/DamagedFiles.h"
#include "tests/data/BrandTestSupport.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double k2001 = 978307200.0;  // 2001-01-01 00:00:00 UTC in seconds since 1970
// Ten digits, 26 small and 26 capital letters and two signs give 64 characters, one for each
// base-64 digit of a store name. The test below uses the string only to check membership, so a
// changed order here would go unnoticed.
const std::string kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?";

// A listing command whose output holds one record per name.
std::shared_ptr<CloudServiceCommand> listing(const std::string& folder,
                                             const std::vector<std::string>& names) {
    // An empty name list still yields a command with an output and an empty record list, not a
    // missing one, so such a listing can be stored like any other.
    auto command = std::make_shared<CloudServiceCommand>();
    command->setCommandRes(1);
    auto output = std::make_shared<CommandParameter>();
    // The tests that rebuild a lost index pass the same folder here and, in escaped form, as the
    // key, so the rebuilt keys can be compared with the ones stored.
    output->setPathName(folder);
    auto records = std::make_shared<CommandParameter::FileInfoList>();
    for (const auto& name : names) {
        auto record = std::make_shared<fileInformation>();
        record->setDisplayName(name);
        record->setUk("/FILE/" + name);
        records->push_back(record);
    }
    output->setFileInfo(records);
    command->setOutputParameter(output);
    return command;
}

// A missing command, output or record list gives an empty vector, the same as a listing without
// records. Tests that must tell the two apart check the command pointer itself.
std::vector<std::string> namesOf(const std::shared_ptr<CloudServiceCommand>& command) {
    std::vector<std::string> names;
    if (!command || !command->outputParameter() || !command->outputParameter()->fileInfo()) return names;
    for (const auto& record : *command->outputParameter()->fileInfo())
        names.push_back(record->displayName().value_or(""));
    // A record without a display name adds an empty string, so the positions and the count still
    // match the records.
    return names;
}

// Only for store names that Path gives a path for, because the result is dereferenced without a
// check.
std::string archiveOf(const std::string& storeName) {
    return *Path::getOffLineLocalPath(storeName, std::string("cmd"));
}
// Worked out again on each call, not kept in a constant, so that it follows the temporary home of
// the test that is running.
std::string indexFile() {
    return *Path::getOffLineLocalPath(std::string(OffLineCMDConfig::kIndexPath));
}
// The default escaped form, which most tests use as the key of a listing. Short literal keys are
// used where the escaping does not matter.
std::string escaped(const std::string& path) {
    return *Path::urlPathFromPath(path);
}

// Plenty of free space unless a test says otherwise (the fresh home has no documents folder whose
// file system could be asked).
class OffLineCMDConfigTest : public datatest::HomeAndBrandTest {
protected:
    // The base class goes first to prepare the home. The figure set after it is in MiB, the unit
    // of the floor that the free space test compares with.
    void SetUp() override {
        datatest::HomeAndBrandTest::SetUp();
        OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 4096.0; });
    }
    void TearDown() override {
        // The source is static and outlives the fixture, so an empty function is put back here.
        // Otherwise the fixed figure would carry over into later tests of the same process.
        OffLineBatchThread::setFreeSpaceSourceForTesting({});
        datatest::HomeAndBrandTest::TearDown();
    }
};

TEST_F(OffLineCMDConfigTest, StoreNamesAreTwentyOneCharactersOfTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string name = OffLineCMDConfig::getRandomString();
        ASSERT_EQ(name.size(), 21u) << name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        ASSERT_EQ(name.rfind("/CMDFolder/", 0), 0u) << name;
        // The prefix "/CMDFolder/" has 11 characters, which leaves 10 digits of the 21 to check.
        for (char c : name.substr(11)) ASSERT_NE(kAlphabet.find(c), std::string::npos) << name;
        seen.insert(name);
    }
    // Names are random and nothing here compares them with an index, so a few repeats are
    // tolerated; the check only catches a generator that hardly varies.
    EXPECT_GT(seen.size(), 190u);
}

TEST_F(OffLineCMDConfigTest, StoreNameIsTheRandomNumberTimesWholeSecondsSince2001LeastDigitFirst) {
    // The clock starts 0.9 seconds after the reference date and stands still until setNow, so the
    // time factor of the product is known exactly.
    auto clock = std::make_shared<ns::ManualClock>(k2001 + 0.9, false);
    ns::ScopedClock scoped(clock);
    // The fraction is cut off: no whole second has passed, so every digit is 0.
    EXPECT_EQ(OffLineCMDConfig::getRandomString(), "/CMDFolder/0000000000");

    // With the same random number, 64 seconds shift the base-64 digits one place up.
    srandom(42);
    clock->setNow(k2001 + 1.0);
    const std::string once = OffLineCMDConfig::getRandomString().substr(11);
    srandom(42);
    clock->setNow(k2001 + 64.0);
    const std::string shifted = OffLineCMDConfig::getRandomString().substr(11);
    EXPECT_EQ(shifted[0], '0');
    // Multiplying by 64 puts a 0 in front and pushes the tenth digit out, so nine digits can be
    // compared. A random number of 65 has the digits 1 and 1: after one second the name starts
    // "11000", after 64 seconds "01100".
    EXPECT_EQ(shifted.substr(1), once.substr(0, 9));
}

TEST_F(OffLineCMDConfigTest, NameAlreadyInTheIndexIsDrawnAgain) {
    // The clock is held still because the time is the other factor of a name. If it moved on, the
    // same seed would not give the same names again.
    auto clock = std::make_shared<ns::ManualClock>(k2001 + 700'000'000.0, false);
    ns::ScopedClock scoped(clock);
    srandom(7);
    // These two calls record what the seed yields, so the test knows which name the cache will
    // draw first and which one next.
    const std::string first = OffLineCMDConfig::getRandomString();
    const std::string second = OffLineCMDConfig::getRandomString();
    ASSERT_NE(first, second);

    // An index that already gives the first name of the sequence to another folder.
    ns::FileManager::createDirectory(documents() + "/OffLineData", true);
    ASSERT_TRUE(ns::PropertyList::writeFile(ns::Value::dictionary({{"/FOLDER/old", first}}), indexFile()));
    OffLineCMDConfig cache;
    // Seeded again right before the save, so that its first draw is the name already taken by
    // "/FOLDER/old" and its second draw is the free one.
    srandom(7);
    cache.saveCMDToLocal(listing("/FOLDER/new", {"n.txt"}), std::string("/FOLDER/new"));

    const auto index = cache.cmdDict();
    // The entry that was there keeps its name. Without the second draw both folders would share
    // one archive, and storing or dropping one would change the other.
    EXPECT_EQ(index.at("/FOLDER/old"), first);
    EXPECT_EQ(index.at("/FOLDER/new"), second);
}

TEST_F(OffLineCMDConfigTest, StoringWritesIndexAndArchiveAndReplacingDeletesTheOldArchive) {
    const std::string key = escaped("/FOLDER/Plans 2024");
    {
        // This cache lives only inside the braces, so the reads after them have nothing but the
        // files to go by.
        OffLineCMDConfig cache;
        // The command is kept in a variable because saving marks the caller's own records, which
        // is checked after the call.
        auto command = listing("/FOLDER/Plans 2024", {"a.pdf", "b.pdf"});
        cache.saveCMDToLocal(command, key);
        // The stored records are marked as offline records.
        EXPECT_TRUE((*command->outputParameter()->fileInfo())[0]->isOffLineMode());
    }
    const auto onDisk = ns::PropertyList::readFile(indexFile());
    ASSERT_TRUE(onDisk && onDisk->isDictionary());
    ASSERT_EQ(onDisk->asDictionary()->size(), 1u);
    // The index maps the escaped folder key to a store name, not to a full path; archiveOf turns
    // that name into the place of the file.
    const std::string firstName = (*onDisk)[key].stringValue();
    ASSERT_EQ(firstName.size(), 21u);
    EXPECT_TRUE(ns::FileManager::fileExists(archiveOf(firstName)));

    // A new cache loads the index file and reads the archive back.
    OffLineCMDConfig cache;
    auto readBack = cache.getCMDFromLocal(key);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(namesOf(readBack), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_TRUE((*readBack->outputParameter()->fileInfo())[1]->isOffLineMode());

    // Storing under a key that is already present draws a new name instead of overwriting the
    // file, so the old archive has to be deleted or it would stay behind without an entry.
    cache.saveCMDToLocal(listing("/FOLDER/Plans 2024", {"c.pdf"}), key);
    const std::string secondName = cache.cmdDict().at(key);
    EXPECT_NE(secondName, firstName);
    EXPECT_FALSE(ns::FileManager::fileExists(archiveOf(firstName)));
    EXPECT_TRUE(ns::FileManager::fileExists(archiveOf(secondName)));
    EXPECT_EQ(namesOf(cache.getCMDFromLocal(key)), std::vector<std::string>{"c.pdf"});
    // The file must agree with the dictionary in memory after a replacement too, or the next start
    // would look for the deleted archive.
    EXPECT_EQ((*ns::PropertyList::readFile(indexFile()))[key].stringValue(), secondName);
}

// The set of names shrinks if two of the 50 keys, "/FOLDER/f0" to "/FOLDER/f49", were given the
// same archive.
TEST_F(OffLineCMDConfigTest, NamesOfOneIndexAreDistinct) {
    OffLineCMDConfig cache;
    for (int i = 0; i < 50; ++i)
        cache.saveCMDToLocal(listing("/FOLDER/f", {}), "/FOLDER/f" + std::to_string(i));
    std::set<std::string> names;
    for (const auto& [key, name] : cache.cmdDict()) names.insert(name);
    EXPECT_EQ(names.size(), 50u);
}

TEST_F(OffLineCMDConfigTest, MissingCommandOrKeyChangesNothing) {
    // Each call lacks one thing it needs: the command, the key, or one of the two keys of a move.
    // None and an empty string count alike as a missing key.
    OffLineCMDConfig cache;
    cache.saveCMDToLocal(nullptr, std::string("/FOLDER/a"));
    cache.saveCMDToLocal(listing("/FOLDER/a", {}), std::nullopt);
    cache.saveCMDToLocal(listing("/FOLDER/a", {}), std::string());
    cache.updateCMDToLocal(listing("/FOLDER/a", {}), std::string(), std::string("/FOLDER/b"));
    cache.updateCMDToLocal(listing("/FOLDER/a", {}), std::string("/FOLDER/a"), std::nullopt);
    cache.deleteCMDFromLocal(std::string());
    EXPECT_TRUE(cache.cmdDict().empty());
    // Ignored calls must not write an empty index either, so the file does not come into being.
    EXPECT_FALSE(ns::FileManager::fileExists(indexFile()));
    EXPECT_EQ(cache.getCMDFromLocal(std::string()), nullptr);
    EXPECT_EQ(cache.getCMDFromLocal(std::nullopt), nullptr);
}

TEST_F(OffLineCMDConfigTest, DroppingAFolderTakesItsSubfoldersButNotASibling) {
    OffLineCMDConfig cache;
    // The last two keys are near misses: "/FOLDER/ab" starts with the dropped key but lies beside
    // it, and "/SHAREFOLDER/a" contains it without starting with it.
    for (const char* key : {"/FOLDER/a", "/FOLDER/a/b", "/FOLDER/a/b/c", "/FOLDER/ab", "/SHAREFOLDER/a"}) {
        cache.saveCMDToLocal(listing(key, {"x"}), std::string(key));
    }
    // Copied before the drop, because afterwards the index no longer tells which archive files
    // belonged to the dropped folders.
    const auto before = cache.cmdDict();
    cache.deleteCMDFromLocal(std::string("/FOLDER/a"));

    const auto after = cache.cmdDict();
    // The folder itself goes by its exact key, its subfolders by the key followed by "/".
    // "/FOLDER/a/b/c" starts with "/FOLDER/a/" and goes, while "/FOLDER/ab" does not and stays.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_TRUE(after.count("/FOLDER/ab"));
    EXPECT_TRUE(after.count("/SHAREFOLDER/a"));
    for (const char* gone : {"/FOLDER/a", "/FOLDER/a/b", "/FOLDER/a/b/c"}) {
        EXPECT_FALSE(ns::FileManager::fileExists(archiveOf(before.at(gone)))) << gone;
        EXPECT_EQ(cache.getCMDFromLocal(std::string(gone)), nullptr) << gone;
    }
    EXPECT_TRUE(ns::FileManager::fileExists(archiveOf(before.at("/FOLDER/ab"))));
    EXPECT_EQ(ns::PropertyList::readFile(indexFile())->asDictionary()->size(), 2u);

    // A key with a trailing "/" is its own prefix.
    cache.deleteCMDFromLocal(std::string("/FOLDER/ab/"));
    // The stored key lacks the last "/", so it neither equals "/FOLDER/ab/" nor starts with it,
    // and the entry stays.
    EXPECT_TRUE(cache.cmdDict().count("/FOLDER/ab"));
}

TEST_F(OffLineCMDConfigTest, MovingAnEntryGivesTheNewKeyANewArchiveAndLeavesSubfolders) {
    OffLineCMDConfig cache;
    cache.saveCMDToLocal(listing("/FOLDER/old", {"1"}), std::string("/FOLDER/old"));
    cache.saveCMDToLocal(listing("/FOLDER/old/sub", {"2"}), std::string("/FOLDER/old/sub"));
    // The target of the move already holds a listing, so the move also has to replace an entry and
    // delete its archive.
    cache.saveCMDToLocal(listing("/FOLDER/new", {"3"}), std::string("/FOLDER/new"));
    const auto before = cache.cmdDict();

    // The old key comes before the new one. The command passed in supplies the content of the new
    // entry; nothing is copied from the old archive, as the record "4" shows below.
    cache.updateCMDToLocal(listing("/FOLDER/new", {"4"}), std::string("/FOLDER/old"),
                           std::string("/FOLDER/new"));

    const auto after = cache.cmdDict();
    EXPECT_FALSE(after.count("/FOLDER/old"));
    // Unlike a drop, a move touches just the one entry: the subfolder keeps its old key and its
    // archive.
    EXPECT_EQ(after.at("/FOLDER/old/sub"), before.at("/FOLDER/old/sub"));
    EXPECT_NE(after.at("/FOLDER/new"), before.at("/FOLDER/new"));
    EXPECT_NE(after.at("/FOLDER/new"), before.at("/FOLDER/old"));
    // Two archives go in one move, that of the old key and the one the new key had before.
    EXPECT_FALSE(ns::FileManager::fileExists(archiveOf(before.at("/FOLDER/old"))));
    EXPECT_FALSE(ns::FileManager::fileExists(archiveOf(before.at("/FOLDER/new"))));
    EXPECT_EQ(namesOf(cache.getCMDFromLocal(std::string("/FOLDER/new"))), std::vector<std::string>{"4"});
    // A fresh cache reads the index from disk, so this shows that the whole result of the move was
    // written.
    EXPECT_EQ(OffLineCMDConfig().cmdDict(), after);
}

TEST_F(OffLineCMDConfigTest, KeyStoredInTheStricterEscapedFormIsFoundFromThePlainForm) {
    // The path contains each of the five characters that the stricter form is given in addition,
    // so the two forms are sure to differ.
    const std::string path = "/FOLDER/Q&A: v1.2-final=ok?";
    const std::string plain = escaped(path);
    const std::string strict = *Path::urlPathFromPath(path, std::string(":?-=."));
    // If both forms were equal, the four cases below would all ask for the stored key and prove
    // nothing.
    ASSERT_NE(plain, strict);

    struct Case {
        std::string storedUnder;
        std::string askedWith;
        bool found;
    };
    // The look-up works in one direction. A key asked for in the plain form is also tried in the
    // stricter one, but a stricter key is not turned back into the plain form, hence the one false
    // case.
    const Case cases[] = {
        {strict, plain, true},
        {strict, strict, true},
        {plain, plain, true},
        {plain, strict, false},
    };
    for (const auto& c : cases) {
        OffLineCMDConfig cache;
        // The cases share one home, so the listing of the case before must go first. Otherwise it
        // could be found under its own key and hide a failed look-up.
        cache.clearALLData();
        cache.saveCMDToLocal(listing(path, {"f"}), c.storedUnder);
        const auto found = cache.getCMDFromLocal(c.askedWith);
        EXPECT_EQ(found != nullptr, c.found) << c.storedUnder << " asked as " << c.askedWith;
        if (found) {
            EXPECT_EQ(namesOf(found), std::vector<std::string>{"f"});
        }
    }
}

TEST_F(OffLineCMDConfigTest, ClearingDeletesTheIndexFileAndEveryReadGivesNone) {
    OffLineCMDConfig cache;
    cache.saveCMDToLocal(listing("/FOLDER/a", {"x"}), std::string("/FOLDER/a"));
    cache.saveCMDToLocal(listing("/FOLDER/b", {"y"}), std::string("/FOLDER/b"));
    ASSERT_TRUE(ns::FileManager::fileExists(indexFile()));

    // Clearing removes the index file instead of writing an empty one, and empties the dictionary
    // in memory as well, so this cache and a fresh one both find nothing.
    cache.clearALLData();
    EXPECT_FALSE(ns::FileManager::fileExists(indexFile()));
    EXPECT_TRUE(cache.cmdDict().empty());
    EXPECT_EQ(cache.getCMDFromLocal(std::string("/FOLDER/a")), nullptr);
    EXPECT_EQ(cache.getCMDFromLocal(std::string("/FOLDER/b")), nullptr);
    EXPECT_TRUE(OffLineCMDConfig().cmdDict().empty());
}

TEST_F(OffLineCMDConfigTest, UnreadableIndexFileStartsEmptyAndIsRewrittenOnTheNextChange) {
    ns::FileManager::createDirectory(documents() + "/OffLineData", true);
    // The store holds no listings at this point, so there is nothing to rebuild an index from and
    // the cache has to start empty.
    ASSERT_TRUE(ns::FileManager::writeFile(indexFile(), std::string_view("not a property list"), true));
    OffLineCMDConfig cache;
    EXPECT_TRUE(cache.cmdDict().empty());

    cache.saveCMDToLocal(listing("/FOLDER/a", {"x"}), std::string("/FOLDER/a"));
    const auto onDisk = ns::PropertyList::readFile(indexFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->asDictionary()->size(), 1u);
}

TEST_F(OffLineCMDConfigTest, AnIndexThatCannotBeReadIsKeptAsideAndItsListingsAreFoundAgain) {
    // This is a well-formed index with an entry that was not stored here. Were it taken over from
    // the folder outside, "/FOLDER/outside" would turn up in the dictionary and the comparison
    // with the stored entries would fail.
    const std::string whole = *ns::PropertyList::xmlFromValue(
        ns::Value::dictionary({{"/FOLDER/outside", "/CMDFolder/outsideName"}}));
    for (testsupport::Damage damage : testsupport::allDamages()) {
        SCOPED_TRACE(testsupport::damageName(damage));
        // The messages waiting to be shown are kept for the whole process, so they are cleared in
        // each round for the count of one below to hold.
        ns::DamagedFiles::resetForTesting();
        std::map<std::string, std::string> stored;
        ASSERT_TRUE(ns::FileManager::removeItem(documents() + "/OffLineData"));
        {
            OffLineCMDConfig cache;
            ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/a", {"x.pdf"}), escaped("/FOLDER/a")));
            ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/b c", {"y.pdf", "z.pdf"}), escaped("/FOLDER/b c")));
            stored = cache.cmdDict();
        }
        // Only the index goes; the archives stay, because the listings are to be found again from
        // them. The damaged record is then put in the place of the index.
        ASSERT_TRUE(ns::FileManager::removeItem(indexFile()));
        testsupport::TempDir outside;
        const auto made =
            testsupport::craftDamagedRecord(damage, indexFile(), whole, (2ull << 30) + 1, outside.str());

        // Loading, setting aside and rebuilding all happen by the first calls on a new cache,
        // without a save to start them.
        OffLineCMDConfig cache;
        testsupport::expectOutsideNotOpened(made);
        // Each listing the store kept is found again under its folder's key and its own name.
        EXPECT_EQ(cache.cmdDict(), stored);
        EXPECT_EQ(namesOf(cache.getCMDFromLocal(escaped("/FOLDER/b c"))), (std::vector<std::string>{"y.pdf", "z.pdf"}));
        testsupport::expectKeptAsideAndSaid(made, 1 << 20);
        const auto told = ns::DamagedFiles::waitingForTesting();
        ASSERT_EQ(told.size(), 1u);
        // Two listings were stored, and the message has to give that number. The spaces around it
        // keep a 2 within a path or a longer number from counting.
        EXPECT_NE(told[0].find(" 2 "), std::string::npos) << told[0];
        // The index found again is written beside the copy at once.
        testsupport::expectSavedBesideTheCopy(made);
        const auto onDisk = ns::PropertyList::readFile(indexFile());
        ASSERT_TRUE(onDisk && onDisk->isDictionary());
        EXPECT_EQ(onDisk->asDictionary()->size(), 2u);
        EXPECT_EQ(OffLineCMDConfig().cmdDict(), stored);
        // The second cache reads the rewritten index like any other, so it sets nothing aside and
        // adds no second message.
        EXPECT_EQ(ns::DamagedFiles::waitingForTesting().size(), 1u);
    }
    // Leaves no waiting message behind for later tests in the same process.
    ns::DamagedFiles::resetForTesting();
}

// The offline folder replaced by a link to a folder outside the home after the start: the next
// index write sets the link aside, says it once and writes the index in a folder made anew;
// nothing outside is written, renamed or made.
TEST_F(OffLineCMDConfigTest, AnOffLineFolderLinkedOutsideAfterTheStartIsNeverWrittenThrough) {
    ns::DamagedFiles::resetForTesting();
    // Built before the folder is swapped, so this cache already holds both entries in memory and
    // does not need the folder to know them.
    OffLineCMDConfig cache;
    ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/a", {"x.pdf"}), escaped("/FOLDER/a")));
    ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/b", {"y.pdf"}), escaped("/FOLDER/b")));
    testsupport::TempDir outside;
    const std::filesystem::path index(indexFile());
    const auto swapped = testsupport::swapFolderForLinkOutside(index.parent_path().string(), outside.str());
    // Dropping one entry changes the index and so forces the write that meets the link.
    cache.deleteCMDFromLocal(escaped("/FOLDER/a"));
    testsupport::expectSavedInsideAndSaidOnce(swapped, index.filename().string());
    const auto onDisk = ns::PropertyList::readFile(indexFile());
    ASSERT_TRUE(onDisk && onDisk->isDictionary());
    // The new file is written from memory: of the two entries, the one not dropped is still there
    // although the folder was made anew.
    EXPECT_EQ(onDisk->asDictionary()->size(), 1u);
    EXPECT_EQ(onDisk->asDictionary()->count(escaped("/FOLDER/b")), 1u);
    ns::DamagedFiles::resetForTesting();
}

// Whole property lists that are no index (not a dictionary of store names) are set aside and
// said as any index that cannot be read; the listings are found again.
TEST_F(OffLineCMDConfigTest, AnIndexOfAnotherKindIsKeptAsideAndItsListingsAreFoundAgain) {
    // Each value is a valid property list, so parsing succeeds and only the check of its shape can
    // refuse it. The first even has folder paths as keys, but its values are not strings.
    const std::vector<std::pair<const char*, ns::Value>> kinds = {
        {"a dictionary of other values",
         ns::Value::dictionary({{"/FOLDER/a", ns::Value(std::int64_t{1})},
                                {"/FOLDER/b c", ns::Value::dictionary({{"name", ns::Value("x")}})}})},
        {"an array of store names", ns::Value::array({ns::Value("/CMDFolder/a"), ns::Value("/CMDFolder/b")})},
        {"a string", ns::Value("/CMDFolder/a")},
    };
    for (const auto& [kind, value] : kinds) {
        SCOPED_TRACE(kind);
        ns::DamagedFiles::resetForTesting();
        std::map<std::string, std::string> stored;
        ns::FileManager::removeItem(documents() + "/OffLineData");
        {
            OffLineCMDConfig cache;
            ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/a", {"x.pdf"}), escaped("/FOLDER/a")));
            ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/b c", {"y.pdf"}), escaped("/FOLDER/b c")));
            stored = cache.cmdDict();
        }
        // Kept for comparing with the copy set aside, which must hold the same bytes.
        const std::string bytes = *ns::PropertyList::xmlFromValue(value);
        ASSERT_TRUE(ns::FileManager::writeFile(indexFile(), std::string_view(bytes), true));

        OffLineCMDConfig cache;
        EXPECT_EQ(cache.cmdDict(), stored);
        const auto copies = ns::DamagedFiles::copiesOf(indexFile());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(testsupport::fileContent(copies[0]), bytes);
        const auto told = ns::DamagedFiles::waitingForTesting();
        ASSERT_EQ(told.size(), 1u);
        // The message has to name the path of the copy, so that the user can find it.
        EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
        EXPECT_EQ(OffLineCMDConfig().cmdDict(), stored);
        // The copies are removed so that the next kind again finds exactly one.
        for (const auto& copy : copies) ASSERT_TRUE(ns::FileManager::removeItem(copy));
    }
    ns::DamagedFiles::resetForTesting();
}

TEST_F(OffLineCMDConfigTest, AlteredIndexNamingAPlaceOutsideTheStoreTouchesNothingThere) {
    // The index file lies on the device; a name in it that climbs out of the offline store is
    // refused by the store's path rules, so neither reading nor dropping reaches the victim.
    const std::string victim = documents() + "/victim";
    ns::FileManager::createDirectory(documents() + "/OffLineData", true);
    ASSERT_TRUE(ns::FileManager::writeFile(victim, std::string_view("keep"), true));
    // An archive path is built with the extension "cmd", so a second file covers the name with the
    // extension added.
    ASSERT_TRUE(ns::FileManager::writeFile(victim + ".cmd", std::string_view("keep"), true));
    // Joined to the offline folder, this name would step up to the documents folder and end at the
    // victim file.
    ASSERT_TRUE(
        ns::PropertyList::writeFile(ns::Value::dictionary({{"/FOLDER/a", "/../victim"}}), indexFile()));

    OffLineCMDConfig cache;
    EXPECT_EQ(cache.getCMDFromLocal(std::string("/FOLDER/a")), nullptr);
    // A proper entry below the altered one, so that the drop has both a usable and a refused name
    // to deal with in one call.
    cache.saveCMDToLocal(listing("/FOLDER/a/b", {"x"}), std::string("/FOLDER/a/b"));
    cache.deleteCMDFromLocal(std::string("/FOLDER/a"));
    // The refused name does not keep its entry in the index; only the deletion of a file is left
    // out.
    EXPECT_TRUE(cache.cmdDict().empty());
    EXPECT_TRUE(ns::FileManager::fileExists(victim));
    EXPECT_TRUE(ns::FileManager::fileExists(victim + ".cmd"));
}

TEST_F(OffLineCMDConfigTest, AListingThatWouldCrossTheFreeSpaceFloorIsNotStored) {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back("file-" + std::to_string(i) + ".txt");
    const std::string key = escaped("/FOLDER/Many");
    OffLineCMDConfig cache;
    // Stored while space is plenty, so that there is an older listing which the refused save could
    // damage.
    ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/Many", {"old.txt"}), key));
    const std::string oldName = cache.cmdDict().at(key);

    // 8 KiB above the floor: the 1,000 records take more, one record less.
    OffLineBatchThread::setFreeSpaceSourceForTesting(
        [] { return OffLineBatchThread::kFreeSpaceFloorMiB + 8192.0 / 1048576.0; });
    // A refused save returns false and leaves the old entry and its archive in place, so the
    // folder can still be read with its older content.
    EXPECT_FALSE(cache.saveCMDToLocal(listing("/FOLDER/Many", names), key));
    EXPECT_EQ(cache.cmdDict().at(key), oldName);
    EXPECT_EQ(namesOf(cache.getCMDFromLocal(key)), std::vector<std::string>{"old.txt"});
    // The same free space is enough for one record, which shows that the size of the listing
    // decides and not the free space alone.
    EXPECT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/Few", {"one.txt"}), escaped("/FOLDER/Few")));
    OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 4096.0; });

    EXPECT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/Many", names), key));
    const auto stored = ns::FileManager::fileSize(archiveOf(cache.cmdDict().at(key)));
    ASSERT_TRUE(stored);
    // Confirms that the listing really takes more than the 8192 bytes allowed before, so the
    // refusal above was due to its size.
    EXPECT_GT(*stored, 8192u);
    EXPECT_EQ(namesOf(cache.getCMDFromLocal(key)), names);
}

TEST_F(OffLineCMDConfigTest, AListingStoredAsAnArchiveByAnEarlierVersionStillReads) {
    // The cache of an earlier version: the index names a keyed archive of the whole command.
    ns::FileManager::createDirectory(documents() + "/OffLineData", true);
    const std::string key = escaped("/FOLDER/Old");
    // Written straight to a store name without the cache, which would choose the compact form; the
    // index entry is then added by hand.
    ASSERT_TRUE(listing("/FOLDER/Old", {"a.pdf", "b.pdf"})->write2FileFromOffLine(std::string("/CMDFolder/olderformat")));
    ASSERT_TRUE(ns::PropertyList::writeFile(ns::Value::dictionary({{key, "/CMDFolder/olderformat"}}), indexFile()));

    OffLineCMDConfig cache;
    EXPECT_EQ(namesOf(cache.getCMDFromLocal(key)), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    // Replaced by the next walk, in the compact form.
    ASSERT_TRUE(cache.saveCMDToLocal(listing("/FOLDER/Old", {"c.pdf"}), key));
    // Replacing treats the older file like any other archive: the entry gets a new name and the
    // file it named before is deleted.
    EXPECT_FALSE(ns::FileManager::fileExists(archiveOf("/CMDFolder/olderformat")));
    const auto bytes = ns::FileManager::readFile(archiveOf(cache.cmdDict().at(key)));
    ASSERT_TRUE(bytes);
    // The compact form is recognised by its first bytes, so only as many as the mark is long are
    // compared.
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + CloudServiceCommand::kListingFileMagic.size()),
              CloudServiceCommand::kListingFileMagic);
    EXPECT_EQ(namesOf(cache.getCMDFromLocal(key)), std::vector<std::string>{"c.pdf"});
}

}  // namespace
