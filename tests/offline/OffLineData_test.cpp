// What the device holds for an offline folder: the changed and gone lists with their parent
// folders, clearing the held data, applying the deletions an update check found, and keys that
// would lead out of the offline store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/offline/OffLineData.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "tests/data/BrandTestSupport.h"
#include "tests/offline/OfflineHeldFiles.h"

namespace {

using offlinetest::HeldFile;
using Texts = std::vector<std::string>;

// Adds nothing to its base, which supplies documents(), the folder the paths below start from.
class OffLineDataTest : public datatest::HomeAndBrandTest {};

TEST_F(OffLineDataTest, FolderPathsBringTheirParentsUpToTheRootOnce) {
    struct Step {
        std::string added;
        Texts listAfter;
    };
    // The steps run on one OffLineData, so each expected list is what has gathered so far.
    // "/FOLDER/a/b" goes in first and then its parents, nearest first, ending with "/FOLDER".
    // Adding "/FOLDER/a" later changes nothing, because it is already there. "/FILE/x" and
    // "/SHAREFILE/y/z" come in without parents, even where the path has a middle part.
    const Step steps[] = {
        {"/FOLDER/a/b", {"/FOLDER/a/b", "/FOLDER/a", "/FOLDER"}},
        {"/FILE/x", {"/FOLDER/a/b", "/FOLDER/a", "/FOLDER", "/FILE/x"}},
        {"/FOLDER/a", {"/FOLDER/a/b", "/FOLDER/a", "/FOLDER", "/FILE/x"}},
        {"/SHAREFILE/y/z", {"/FOLDER/a/b", "/FOLDER/a", "/FOLDER", "/FILE/x", "/SHAREFILE/y/z"}},
        {"/SHAREFOLDER/s/t",
         {"/FOLDER/a/b", "/FOLDER/a", "/FOLDER", "/FILE/x", "/SHAREFILE/y/z", "/SHAREFOLDER/s/t",
          "/SHAREFOLDER/s", "/SHAREFOLDER"}},
    };
    OffLineData data;
    for (const auto& step : steps) {
        data.addUpdateOrDeleteFiles(data.updateFiles, step.added);
        EXPECT_EQ(data.updateFiles.snapshot(), step.listAfter) << "after " << step.added;
    }
    // The list to fill is an argument, so filling one must leave the other alone.
    EXPECT_TRUE(data.deleteFiles.empty());
}

TEST_F(OffLineDataTest, TextListAnswersUniquenessAcrossAppendReplaceAndClear) {
    // The list's set of texts is made at the first unique append or look-up; every later change
    // must keep it in step with the list.
    OffLineTextList list;
    // append() does not look for duplicates, so both copies stay and are seen again in the
    // snapshot below.
    list.append("a");
    list.append("a");
    // The first unique append, made while the list already holds "a" twice.
    EXPECT_FALSE(list.appendUnique("a"));
    EXPECT_TRUE(list.appendUnique("b"));
    // A plain append after the set was made. If it reached only the list, contains("c") would be
    // false and the next line would add a second "c".
    list.append("c");
    EXPECT_TRUE(list.contains("c"));
    EXPECT_FALSE(list.appendUnique("c"));
    EXPECT_EQ(list.snapshot(), (Texts{"a", "a", "b", "c"}));
    // Replacing has to swap the set too: "a" must become free again and "x" must count as taken.
    list.replace({"x"});
    EXPECT_FALSE(list.contains("a"));
    EXPECT_TRUE(list.appendUnique("a"));
    EXPECT_FALSE(list.appendUnique("x"));
    list.clear();
    EXPECT_FALSE(list.contains("x"));
    EXPECT_TRUE(list.appendUnique("x"));
    EXPECT_EQ(list.snapshot(), (Texts{"x"}));
}

TEST_F(OffLineDataTest, ClearingDeletesHeldFilesAndEmptiesMapAndDownloadsButKeepsTheUpdateLists) {
    OffLineData data;
    // One key of each file root, since both kinds of held file have to go.
    const HeldFile mine("/FILE/aaaaaaaaaaaaaaaaaaaaaa1");
    const HeldFile shared("/SHAREFILE/bbbbbbbbbbbbbbbbbbbbbb2");
    mine.plant();
    shared.plant();
    data.setMapEntry("/FILE/aaaaaaaaaaaaaaaaaaaaaa1", std::make_shared<CloudServiceCommand>());
    data.setMapEntry("/SHAREFILE/bbbbbbbbbbbbbbbbbbbbbb2", std::make_shared<CloudServiceCommand>());
    // A folder entry with no planted file behind it; it must leave the map like the file entries.
    data.setMapEntry("/FOLDER/Plans", std::make_shared<CloudServiceCommand>());
    data.appendDownloadNeedFile(std::make_shared<fileInformation>());
    // Values other than zero, so that the zeros expected below can only come from clearData().
    data.downloadIndex = 3;
    data.downloadCount = 7;
    data.updateFiles.append("/FOLDER/Plans");
    data.deleteFiles.append("/FILE/old");

    data.clearData();

    for (const auto* file : {&mine, &shared}) {
        EXPECT_FALSE(file->hasContent());
        EXPECT_FALSE(file->hasCommand());
        EXPECT_EQ(file->thumbnailCount(), 0);
    }
    EXPECT_TRUE(data.mapKeys().empty());
    EXPECT_EQ(data.downloadNeedFileCount(), 0u);
    EXPECT_EQ(data.downloadIndex.load(), 0);
    EXPECT_EQ(data.downloadCount.load(), 0);
    // clearData() leaves both lists as they were; clearALLUpdateOrDeleteFiles() is the call that
    // empties them.
    EXPECT_EQ(data.updateFiles.snapshot(), Texts{"/FOLDER/Plans"});
    EXPECT_EQ(data.deleteFiles.snapshot(), Texts{"/FILE/old"});
}

TEST_F(OffLineDataTest, ApplyingDeletionsKeepsCommandFilesAndEmptiesBothLists) {
    OffLineData data;
    const HeldFile gone("/FILE/cccccccccccccccccccccc1");
    const HeldFile changed("/FILE/cccccccccccccccccccccc2");
    gone.plant();
    changed.plant();
    data.addUpdateOrDeleteFiles(data.deleteFiles, "/FILE/cccccccccccccccccccccc1");
    // A folder path also puts "/FOLDER/Plans" and "/FOLDER" on the list, so applying the deletions
    // has to cope with entries that are not files.
    data.addUpdateOrDeleteFiles(data.deleteFiles, "/FOLDER/Plans/old");
    data.addUpdateOrDeleteFiles(data.updateFiles, "/FILE/cccccccccccccccccccccc2");

    data.clearALLUpdateOrDeleteFiles();

    EXPECT_FALSE(gone.hasContent());
    EXPECT_EQ(gone.thumbnailCount(), 0);
    // The command file outlives the content here, whereas clearData() removes both.
    EXPECT_TRUE(gone.hasCommand());
    // A path on the update list is only taken off the list: its content and all three thumbnails
    // stay on the device.
    EXPECT_TRUE(changed.hasContent());
    EXPECT_EQ(changed.thumbnailCount(), 3);
    EXPECT_TRUE(data.updateFiles.empty());
    EXPECT_TRUE(data.deleteFiles.empty());
}

TEST_F(OffLineDataTest, OneThumbnailSizeIsDeletedAlone) {
    const HeldFile file("/FILE/dddddddddddddddddddddd1");
    file.plant();
    // 150 is the size of the second planted thumbnail, index 1. The call is static and needs no
    // OffLineData.
    OffLineData::deleteThumbnailPath("/FILE/dddddddddddddddddddddd1", 150);
    // The sizes on either side and the content must survive, so a deletion by key alone would fail
    // here.
    EXPECT_TRUE(ns::FileManager::fileExists(file.thumbnails[0]));
    EXPECT_FALSE(ns::FileManager::fileExists(file.thumbnails[1]));
    EXPECT_TRUE(ns::FileManager::fileExists(file.thumbnails[2]));
    EXPECT_TRUE(file.hasContent());
}

TEST_F(OffLineDataTest, KeysClimbingOutOfTheOfflineStoreDeleteNothingThere) {
    const std::string store = documents() + "/OffLineData";
    // These are the places the keys below lead to when joined to the store: "/FILE/../victim"
    // gives OffLineData/victim, and "/FILE/../../victim2" gives victim2 in the documents folder,
    // one level above the store. The .cmd names cover a second file beside each.
    const std::string victims[] = {store + "/victim", store + "/victim.cmd", documents() + "/victim2",
                                   documents() + "/victim2.cmd"};
    // The FILE folder has to exist, because a path that goes through "FILE/.." only resolves when
    // FILE is there. Without it a deletion would miss the victims for the wrong reason and the
    // test would prove nothing.
    ns::FileManager::createDirectory(store + "/FILE", true);
    for (const auto& victim : victims)
        ASSERT_TRUE(ns::FileManager::writeFile(victim, std::string_view("keep"), true));

    OffLineData data;
    for (const char* key : {"/FILE/../victim", "/FILE/../../victim2", "/SHAREFILE/./../../victim2"}) {
        // Each key goes into the map and onto the deletion list, so that both ways of clearing
        // meet it. The direct deleteHeldFile() call further down is the third way.
        data.setMapEntry(key, std::make_shared<CloudServiceCommand>());
        data.deleteFiles.append(key);
    }
    data.clearALLUpdateOrDeleteFiles();
    data.clearData();
    OffLineData::deleteHeldFile("/FILE/../../victim2", true);

    for (const auto& victim : victims) EXPECT_TRUE(ns::FileManager::fileExists(victim)) << victim;
    // Such keys are still dropped from the map, although nothing on disk was deleted for them.
    EXPECT_TRUE(data.mapKeys().empty());
}

TEST_F(OffLineDataTest, MapKeepsTheOrderKeysWereFirstSetAndMergesReplaceInPlace) {
    OffLineData data;
    auto first = std::make_shared<CloudServiceCommand>();
    auto replacement = std::make_shared<CloudServiceCommand>();
    // "b" is set before "a", so a map that sorted its keys would show.
    data.setMapEntry("/FOLDER/b", first);
    data.setMapEntry("/FOLDER/a", first);
    OfflineFileMap incoming;
    incoming.set("/FOLDER/c", first);
    incoming.set("/FOLDER/b", replacement);
    // "/FOLDER/b" is known and keeps its first place with the new value, while "/FOLDER/c" is new
    // and goes to the end, although incoming lists it first.
    data.mergeMap(incoming);
    EXPECT_EQ(data.mapKeys(), (Texts{"/FOLDER/b", "/FOLDER/a", "/FOLDER/c"}));
    EXPECT_EQ(data.mapEntry("/FOLDER/b"), replacement);
    EXPECT_TRUE(data.eraseMapEntry("/FOLDER/a"));
    EXPECT_FALSE(data.eraseMapEntry("/FOLDER/a"));
    EXPECT_EQ(data.mapEntry("/FOLDER/a"), nullptr);
    // After an erase the later keys are still found and replaced in their place; a key set again
    // comes last; a copy answers the same.
    data.setMapEntry("/FOLDER/c", replacement);
    // The erased key has lost its old place between "b" and "c" and now comes last.
    data.setMapEntry("/FOLDER/a", first);
    EXPECT_EQ(data.mapKeys(), (Texts{"/FOLDER/b", "/FOLDER/c", "/FOLDER/a"}));
    const OfflineFileMap copy = data.fileMapSnapshot();
    EXPECT_EQ(copy.find("/FOLDER/c"), replacement);
    EXPECT_EQ(copy.find("/FOLDER/a"), first);
    EXPECT_TRUE(copy.contains("/FOLDER/b"));
    EXPECT_FALSE(copy.contains("/FOLDER/d"));
    // Copies share their entries until one of them changes: neither sees the other's changes.
    OfflineFileMap changed = copy;
    changed.set("/FOLDER/d", first);
    EXPECT_TRUE(changed.erase("/FOLDER/b"));
    data.setMapEntry("/FOLDER/e", first);
    data.setMapEntry("/FOLDER/c", first);
    // Three entries plus "d" less "b" is three again, the same size as the untouched copy, so the
    // keys have to be checked as well.
    EXPECT_EQ(changed.items().size(), 3u);
    EXPECT_TRUE(changed.contains("/FOLDER/d"));
    EXPECT_EQ(copy.items().size(), 3u);
    EXPECT_TRUE(copy.contains("/FOLDER/b"));
    EXPECT_FALSE(copy.contains("/FOLDER/d"));
    EXPECT_FALSE(copy.contains("/FOLDER/e"));
    // data now holds first under this key, while the snapshot taken earlier still answers with the
    // old value.
    EXPECT_EQ(copy.find("/FOLDER/c"), replacement);
    EXPECT_EQ(data.mapKeys(), (Texts{"/FOLDER/b", "/FOLDER/c", "/FOLDER/a", "/FOLDER/e"}));
}

TEST_F(OffLineDataTest, HeldFilesKeepTheirStampsBesideTheirEntriesThroughMergeEraseAndCopy) {
    // Makes a command that carries the given stamp as its timestamp option, which is where
    // setHeldFile() and setHeldFileEntry() take the stamp from.
    const auto downloadOf = [](const std::string& stamp) {
        auto command = std::make_shared<CloudServiceCommand>();
        command->setInputOptionValue(stamp, std::string(CommandOptionKey::kTimestamp));
        return command;
    };
    const auto stampsOf = [](const OfflineFileMap& map) {
        Texts stamps;
        for (std::size_t i = 0; i < map.size(); ++i) stamps.push_back(map.stampAt(i));
        return stamps;
    };
    auto listing = std::make_shared<CloudServiceCommand>();
    OfflineFileMap incoming;
    incoming.setHeldFile("/FILE/a", downloadOf("100"));
    // A command without a timestamp still makes an entry; its stamp is the empty text.
    incoming.setHeldFile("/FILE/b", std::make_shared<CloudServiceCommand>());
    incoming.setHeldFile("/FILE/c", downloadOf("300"));
    // A null command adds no entry at all.
    incoming.setHeldFile("/FILE/none", nullptr);
    EXPECT_FALSE(incoming.contains("/FILE/none"));

    OffLineData data;
    data.setMapEntry("/FOLDER/x", listing);
    // The merge replaces this stamp, "50", with "100", and "/FILE/a" keeps its place right after
    // the folder.
    data.setHeldFileEntry("/FILE/a", downloadOf("50"));
    data.mergeMap(incoming);
    EXPECT_EQ(data.mapKeys(), (Texts{"/FOLDER/x", "/FILE/a", "/FILE/b", "/FILE/c"}));
    EXPECT_EQ(stampsOf(data.fileMapSnapshot()), (Texts{"", "100", "", "300"}));
    // A held file's entry is one common marker and not the command it was set from, so the stamp
    // is what tells held files apart.
    EXPECT_EQ(data.mapEntry("/FILE/b"), OfflineFileMap::heldFileMarker());
    EXPECT_EQ(data.mapEntry("/FOLDER/x"), listing);

    // An erase keeps every later stamp with its entry; a value set over a held file drops its stamp.
    EXPECT_TRUE(data.eraseMapEntry("/FILE/a"));
    data.setMapEntry("/FILE/b", listing);
    data.setHeldFileEntry("/FILE/a", downloadOf("400"));
    const OfflineFileMap copy = data.fileMapSnapshot();
    EXPECT_EQ(data.mapKeys(), (Texts{"/FOLDER/x", "/FILE/b", "/FILE/c", "/FILE/a"}));
    // After the erase, "300" has moved up one place together with "/FILE/c", and "/FILE/a" returns
    // at the end with its new stamp. A stamp left behind at its old index would show as a shifted
    // list.
    EXPECT_EQ(stampsOf(copy), (Texts{"", "", "300", "400"}));
}

}  // namespace
