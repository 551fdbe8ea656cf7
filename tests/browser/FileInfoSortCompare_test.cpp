// The entry order: fixed ranks, folders before files, the trash last among folders, and the
// user's sort type, in the personal and the shared tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/browser/SortedOrderStamp.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

using Entry = std::shared_ptr<fileInformation>;

// StorageServiceLogic::setFileType runs last here and in file(), so it works on an entry whose uk,
// name and kind are already set.
Entry folder(const std::string& uk, const std::string& name) {
    auto e = std::make_shared<fileInformation>();
    e->setUk(uk);
    e->setDisplayName(name);
    e->setFileType(fileInformation::kFileTypeFolder);
    StorageServiceLogic::setFileType(e);
    return e;
}

Entry file(const std::string& uk, const std::string& name, std::uint64_t size, const std::string& modified,
           const std::string& owner) {
    auto e = std::make_shared<fileInformation>();
    e->setUk(uk);
    e->setDisplayName(name);
    e->setFileType(fileInformation::kFileTypeFile);
    e->setFileSize(size);
    e->setLastModifiedTime(modified);
    e->setOwnername(owner);
    StorageServiceLogic::setFileType(e);
    return e;
}

// Takes the list by value: the caller's vector keeps its order, so one test can sort the same
// entries by several types in turn. The answer holds only display names, with "" for an entry
// without one.
std::vector<std::string> sorted(std::vector<Entry> list, std::int64_t sortType) {
    sortFileInfos(list, sortType);
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->displayName().value_or(""));
    return out;
}

class EntryOrderTest : public datatest::DataLayerTest {};

// One tree's listing: special folders, plain folders, the trash, files with sizes, times and
// owners that disagree with their names.
std::vector<Entry> listing(const std::string& folderRoot, const std::string& fileRoot, bool personal) {
    // The files are listed b, A, c, which is no sorted order by name, size, time or owner, so a
    // sort that leaves them alone is told apart. Sizes 100, 200, 300 give A, c, b, and so does
    // newest first (2022, 2021, 2020). Types 2 and 5 therefore expect the same row, as do 3 and 4
    // in reverse.
    std::vector<Entry> list = {
        file(fileRoot + "b.txt", "b.txt", 300, "Wed, 01 Jan 2020 10:00:00 GMT", "Zed"),
        folder(folderRoot + "beta", "beta"),
        folder(folderRoot + ".Trash.", ".Trash."),
        file(fileRoot + "A.txt", "A.txt", 100, "Sat, 01 Jan 2022 10:00:00 GMT", "amy"),
        folder(folderRoot + "Alpha", "Alpha"),
        file(fileRoot + "c.txt", "c.txt", 200, "Fri, 01 Jan 2021 10:00:00 GMT", "Bob"),
    };
    if (personal) {
        // Each insert goes to the same position, so the names end up in reverse of this loop:
        // .Favorite. first and Recorder last, between beta and .Trash. That differs from the order
        // expected after the sort.
        for (const char* name : {"Recorder", "Photos", ".MySlide.", "BackupFolder", "Memo", ".Favorite."})
            list.insert(list.begin() + 2, folder(std::string("/FOLDER/") + name, name));
    }
    return list;
}

TEST_F(EntryOrderTest, EverySortTypeInBothTrees) {
    // The fixed ranks, which are neither alphabetical nor reversed by a descending type: type 1
    // turns Alpha and beta round but expects this same block in front.
    const std::vector<std::string> special = {"BackupFolder", ".Favorite.", ".MySlide.", "Memo", "Photos", "Recorder"};
    auto withSpecial = [&special](std::vector<std::string> rest) {
        std::vector<std::string> out = special;
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    struct Case {
        std::int64_t sortType;
        std::vector<std::string> personal;
        std::vector<std::string> shared;
    };
    // .Trash. stands after beta although a dot sorts before letters, so its place comes from its
    // rank and not from its name.
    const std::vector<std::string> byName = {"Alpha", "beta", ".Trash.", "A.txt", "b.txt", "c.txt"};
    // For type 10 in the shared tree the owners compare as Bob, Zed, amy, because capitals precede
    // small letters in a plain comparison. That gives c, b, A, and type 11 is its reverse.
    const std::vector<Case> cases = {
        {0, withSpecial(byName), byName},
        {1, withSpecial({"beta", "Alpha", ".Trash.", "c.txt", "b.txt", "A.txt"}),
         {"beta", "Alpha", ".Trash.", "c.txt", "b.txt", "A.txt"}},
        {2, withSpecial({"Alpha", "beta", ".Trash.", "A.txt", "c.txt", "b.txt"}),
         {"Alpha", "beta", ".Trash.", "A.txt", "c.txt", "b.txt"}},
        {3, withSpecial({"Alpha", "beta", ".Trash.", "b.txt", "c.txt", "A.txt"}),
         {"Alpha", "beta", ".Trash.", "b.txt", "c.txt", "A.txt"}},
        {4, withSpecial({"Alpha", "beta", ".Trash.", "b.txt", "c.txt", "A.txt"}),
         {"Alpha", "beta", ".Trash.", "b.txt", "c.txt", "A.txt"}},
        {5, withSpecial({"Alpha", "beta", ".Trash.", "A.txt", "c.txt", "b.txt"}),
         {"Alpha", "beta", ".Trash.", "A.txt", "c.txt", "b.txt"}},
        // Owner order only in the shared tree (plain, case-sensitive); by name in the personal one.
        {10, withSpecial(byName), {"Alpha", "beta", ".Trash.", "c.txt", "b.txt", "A.txt"}},
        {11, withSpecial(byName), {"Alpha", "beta", ".Trash.", "A.txt", "b.txt", "c.txt"}},
        // No order: folders by name, files as listed.
        {7, withSpecial({"Alpha", "beta", ".Trash.", "b.txt", "A.txt", "c.txt"}),
         {"Alpha", "beta", ".Trash.", "b.txt", "A.txt", "c.txt"}},
        {12, withSpecial({"Alpha", "beta", ".Trash.", "b.txt", "A.txt", "c.txt"}),
         {"Alpha", "beta", ".Trash.", "b.txt", "A.txt", "c.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sortType);
        EXPECT_EQ(sorted(listing("/FOLDER/", "/FILE/", true), c.sortType), c.personal);
        EXPECT_EQ(sorted(listing("/SHAREFOLDER/Team/", "/SHAREFILE/Team/", false), c.sortType), c.shared);
    }
}

TEST_F(EntryOrderTest, VirtualRootsKeepTheirFixedOrderForEverySortType) {
    // The display names work against the ranks: by name "A slides" would lead and "Zz mine" would
    // close the list, and "Album" would precede "Today". A comparison that fell through to names
    // would fail for both lists.
    std::vector<Entry> roots = {folder("UK_OFFLINEFOLDER", "Offline"), folder("UK_SLIDEFOLDER", "A slides"),
                                folder("UK_SHAREFOLDER", "Shared"), folder("UK_FVRTFOLDER", "Favs"),
                                folder("UK_MYFOLDER", "Zz mine")};
    std::vector<Entry> album = {folder("UK_MYALBUM", "Album"), folder("UK_TODAYALBUM", "Today")};
    for (std::int64_t t : {0, 1, 2, 3, 4, 5, 10, 11, 7}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(sorted(roots, t), (std::vector<std::string>{"Zz mine", "Shared", "Favs", "A slides", "Offline"}));
        EXPECT_EQ(sorted(album, t), (std::vector<std::string>{"Today", "Album"}));
    }
    // The home and today ranks need the folder kind; without it the entry sorts as a name.
    auto strayToday = file("UK_TODAYALBUM", "zz", 1, "", "");
    EXPECT_EQ(sorted({strayToday, file("/FILE/a", "aa", 1, "", "")}, 0), (std::vector<std::string>{"aa", "zz"}));
}

TEST_F(EntryOrderTest, NamesIgnoreCaseUnlessOneIsEmptyAndTiesKeepTheListingOrder) {
    // A result of -1 puts the first argument in front and 0 leaves the pair tied. "Apple" and
    // "apple" tie, so between them only the listing order decides.
    EXPECT_EQ(fileInfoSortCompare(file("/FILE/x", "apple", 0, "", ""), file("/FILE/y", "Banana", 0, "", ""), 0), -1);
    EXPECT_EQ(fileInfoSortCompare(file("/FILE/x", "Apple", 0, "", ""), file("/FILE/y", "apple", 0, "", ""), 0), 0);
    EXPECT_EQ(fileInfoSortCompare(file("/FILE/x", "", 0, "", ""), file("/FILE/y", "a", 0, "", ""), 0), -1);
    // Equal sizes, unreadable dates and equal owners rank equal: the listing's order stays.
    std::vector<Entry> same;
    // Names f0 to f39 expose a hidden tie-break by name, which would put f10 before f2. Forty
    // entries also give an unstable sort room to disturb ties, which it may not do on a short
    // list.
    for (int i = 0; i < 40; ++i)
        same.push_back(file("/SHAREFILE/T/f" + std::to_string(i), "f" + std::to_string(i), 5, "not a date", "Ann"));
    // Types 0 and 1 are left out because the names differ, so there the entries do not tie. The
    // comparison below is by pointer: the very same entries must stand in the same places.
    for (std::int64_t t : {2, 3, 4, 5, 10, 11}) {
        auto list = same;
        sortFileInfos(list, t);
        EXPECT_TRUE(std::equal(list.begin(), list.end(), same.begin())) << t;
    }
}

TEST_F(EntryOrderTest, MixedTreesAndShuffledInputNeverLeaveTheList) {
    // Pairs from different trees make the owner order intransitive; the sort must stay whole.
    std::vector<Entry> list;
    // Every third entry is shared, so owner comparisons and comparisons across the trees meet in
    // one list. std::sort requires a consistent ordering, and with an intransitive one its
    // behaviour is undefined, up to reading outside the range.
    for (int i = 0; i < 60; ++i) {
        const bool shared = i % 3 == 0;
        list.push_back(file((shared ? "/SHAREFILE/T/" : "/FILE/") + std::to_string(i), "n" + std::to_string(i % 7),
                            static_cast<std::uint64_t>(i % 5), "", std::string(1, static_cast<char>('A' + i % 11))));
    }
    // The fixed seed makes the rounds repeat from run to run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(list.begin(), list.end(), random);
        auto copy = list;
        sortFileInfos(copy, 10);
        // No particular order is expected of such a list. Both copies are brought into pointer
        // order and compared, which shows an entry that was lost or doubled by the sort.
        auto a = copy, b = list;
        auto byPtr = [](const Entry& x, const Entry& y) { return x.get() < y.get(); };
        std::sort(a.begin(), a.end(), byPtr);
        std::sort(b.begin(), b.end(), byPtr);
        EXPECT_EQ(a, b);
    }
}

// The stamp a sort answers holds for the list it sorted, and for any part of it in that order, until
// the sort type or a value the order reads of an entry changes (what a redraw's re-sort is spared by).
TEST_F(EntryOrderTest, SortStampHoldsUntilTheOrderCouldChange) {
    std::vector<Entry> list = listing("/FOLDER/", "/FILE/", true);
    const SortedOrderStamp stamp = sortFileInfosStamped(list, 0);
    EXPECT_TRUE(stamp.holdsFor(list, 0));
    EXPECT_FALSE(stamp.holdsFor(list, 1));
    // After the sort by type 0 these are .Favorite., Memo and c.txt: a part with gaps, but in
    // stamped order. Swapping the first two puts Memo before .Favorite. and the stamp no longer
    // holds.
    std::vector<Entry> part = {list[1], list[3], list.back()};
    EXPECT_TRUE(stamp.holdsFor(part, 0));
    std::swap(part[0], part[1]);
    EXPECT_FALSE(stamp.holdsFor(part, 0));
    // Each change must end the stamp although the list was sorted by type 0. A new owner, size or
    // time counts too, even where sorting by name again would give the same order.
    const std::vector<std::function<void(fileInformation&)>> changes = {
        [](fileInformation& e) { e.setDisplayName("renamed"); },
        [](fileInformation& e) { e.setUk(std::string("/FILE/moved")); },
        [](fileInformation& e) { e.setFolderid(std::string("id")); },
        [](fileInformation& e) { e.setLastModifiedTime(std::string("Thu, 01 Jan 2015 10:00:00 GMT")); },
        [](fileInformation& e) { e.setOwnername(std::string("Someone")); },
        [](fileInformation& e) { e.setFileSize(e.fileSize() + 1); },
        [](fileInformation& e) { e.setFileExt(e.fileExt() + 1); },
        [](fileInformation& e) { e.setFileType(e.isFolder() ? 0 : 1); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A new listing for each change, as the entries are shared pointers altered in place. With
        // 12 entries, index 6 after the sort is the folder Alpha, so the last change turns it into
        // a file.
        std::vector<Entry> again = listing("/FOLDER/", "/FILE/", true);
        const SortedOrderStamp fresh = sortFileInfosStamped(again, 0);
        ASSERT_TRUE(fresh.holdsFor(again, 0));
        changes[i](*again[again.size() / 2]);
        EXPECT_FALSE(fresh.holdsFor(again, 0)) << "change " << i;
    }
}

}  // namespace
