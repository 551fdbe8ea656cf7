// The photo library over a folder: albums, items, their dates, durations and kinds, the
// permission, and a folder read again at each fetch.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using photos::Asset;
using photos::AssetCollection;
using photos::AssetCollectionSubtype;
using photos::AssetCollectionType;
using photos::AssetMediaType;

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
        photos::PhotoLibrary::setFolder(dir.str());
        photos::PhotoLibrary::clearCache();
    }
    void TearDown() override {
        photos::PhotoLibrary::setFolder("");
        ui::DevicePermissions::reset();
    }
    // Sets the file's modification time to `seconds` since 1970.
    void touch(const std::string& relative, double seconds) {
        ASSERT_TRUE(ns::FileManager::setModificationDate((dir / relative).string(), ns::Date(seconds)));
    }
    static std::vector<std::string> ids(const std::vector<photos::AssetPtr>& assets) {
        std::vector<std::string> out;
        for (const auto& a : assets) out.emplace_back(a->localIdentifier());
        return out;
    }
    static ns::Date localDate(int y, int mo, int d, int h, int mi, int s) {
        ns::DateComponents c;
        c.year = y;
        c.month = mo;
        c.day = d;
        c.hour = h;
        c.minute = mi;
        c.second = s;
        return *ns::Calendar::gregorian().dateFromComponents(c);
    }
    testsupport::TempDir dir;
};

TEST_F(PhotoLibraryTest, TheFolderIsTheSmartAlbumAndItsSubFoldersTheAlbums) {
    using namespace photofixtures;
    write(dir / "b-root.png", png(8, 6));
    write(dir / "Trip" / "sea.jpg", jpeg(8, 6));
    write(dir / "Trip" / "walk.MOV", movie(75));
    write(dir / "Trip" / "sunset.jpg.cloud", std::string());
    write(dir / "Trip" / "notes.txt", std::string("not an item"));
    write(dir / "Trip" / ".hidden.jpg", jpeg(8, 6));
    write(dir / "Trip" / "Deeper" / "too-deep.jpg", jpeg(8, 6));
    write(dir / "Archive" / "old.heic", heic(64, 48));
    std::filesystem::create_directories(dir / "Empty");
    touch("b-root.png", 1000);
    touch("Trip/sea.jpg", 2000);
    touch("Trip/walk.MOV", 3000);
    touch("Trip/sunset.jpg.cloud", 4000);
    touch("Archive/old.heic", 500);

    auto smart = AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum,
                                                        AssetCollectionSubtype::SmartAlbumUserLibrary);
    ASSERT_EQ(smart.size(), 1u);
    EXPECT_EQ(smart[0]->assetCollectionSubtype(), AssetCollectionSubtype::SmartAlbumUserLibrary);
    EXPECT_FALSE(smart[0]->localizedTitle().empty());
    // Every item of the library, oldest first.
    EXPECT_EQ(ids(Asset::fetchAssetsInAssetCollection(*smart[0])),
              (std::vector<std::string>{"Archive/old.heic", "b-root.png", "Trip/sea.jpg", "Trip/walk.MOV",
                                        "Trip/sunset.jpg"}));

    auto albums = AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::Any);
    std::vector<std::string> titles;
    for (const auto& a : albums) titles.push_back(a->localizedTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Archive", "Empty", "Trip"}));
    EXPECT_TRUE(Asset::fetchAssetsInAssetCollection(*albums[1]).empty());
    // The smart album is not among the regular ones, nor the other way round.
    EXPECT_TRUE(AssetCollection::fetchAssetCollections(AssetCollectionType::Album,
                                                       AssetCollectionSubtype::SmartAlbumUserLibrary)
                    .empty());

    auto trip = Asset::fetchAssetsInAssetCollection(*albums[2]);
    ASSERT_EQ(ids(trip), (std::vector<std::string>{"Trip/sea.jpg", "Trip/walk.MOV", "Trip/sunset.jpg"}));
    EXPECT_EQ(ids(Asset::fetchKeyAssetsInAssetCollection(*albums[2])), ids(trip));

    struct Expect {
        AssetMediaType type;
        const char* uti;
        bool cloud;
        double duration;
    } expected[] = {
        {AssetMediaType::Image, "public.jpeg", false, 0},
        {AssetMediaType::Video, "com.apple.quicktime-movie", false, 75},
        {AssetMediaType::Image, "public.jpeg", true, 0},
    };
    for (std::size_t i = 0; i < trip.size(); ++i) {
        SCOPED_TRACE(trip[i]->localIdentifier());
        EXPECT_EQ(trip[i]->mediaType(), expected[i].type);
        EXPECT_EQ(trip[i]->uniformTypeIdentifier(), expected[i].uti);
        EXPECT_EQ(trip[i]->isCloudOnly(), expected[i].cloud);
        EXPECT_DOUBLE_EQ(trip[i]->duration(), expected[i].duration);
        EXPECT_EQ(trip[i]->filePath().empty(), expected[i].cloud);
    }
    EXPECT_EQ(trip[1]->originalFilename(), "walk.MOV");
    EXPECT_EQ(trip[2]->originalFilename(), "sunset.jpg");
}

TEST_F(PhotoLibraryTest, TheCreationDateIsTheDateTakenElseTheFileTime) {
    using namespace photofixtures;
    write(dir / "taken.jpg", jpegTakenAt(16, 12, "2021:07:04 09:30:15"));
    write(dir / "plain.jpg", jpeg(16, 12));
    write(dir / "broken-date.jpg", jpegTakenAt(16, 12, "not a date at all!!"));
    write(dir / "clip.mov", movie(3));
    for (const char* name : {"taken.jpg", "plain.jpg", "broken-date.jpg", "clip.mov"}) touch(name, 1'700'000'000);

    auto items = Asset::fetchAssets();
    ASSERT_EQ(items.size(), 4u);
    std::map<std::string, double> dates;
    for (const auto& a : items) dates[std::string(a->localIdentifier())] = a->creationDate().secondsSince1970;
    EXPECT_EQ(dates["taken.jpg"], localDate(2021, 7, 4, 9, 30, 15).secondsSince1970);
    EXPECT_EQ(dates["plain.jpg"], 1'700'000'000);
    EXPECT_EQ(dates["broken-date.jpg"], 1'700'000'000);
    EXPECT_EQ(dates["clip.mov"], 1'700'000'000);
    // The picture taken in 2021 comes first.
    EXPECT_EQ(items.front()->localIdentifier(), "taken.jpg");
}

TEST_F(PhotoLibraryTest, EachFetchReadsTheFolderAgain) {
    using namespace photofixtures;
    write(dir / "Trip" / "one.jpg", jpegTakenAt(8, 6, "2020:01:01 00:00:00"));
    auto trip = AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::AlbumRegular);
    ASSERT_EQ(trip.size(), 1u);
    EXPECT_EQ(Asset::fetchAssetsInAssetCollection(*trip[0]).size(), 1u);

    write(dir / "Trip" / "two.mp4", movie(2));
    write(dir / "Later" / "three.png", png(4, 4));
    EXPECT_EQ(ids(Asset::fetchAssetsInAssetCollection(*trip[0])).size(), 2u);
    EXPECT_EQ(AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::Any).size(), 2u);

    // A file rewritten with another content is read again (its size and time changed).
    write(dir / "Trip" / "one.jpg", jpegTakenAt(8, 6, "2024:05:06 07:08:09"));
    touch("Trip/one.jpg", 1'800'000'000);
    auto again = Asset::fetchAssetsInAssetCollection(*trip[0]);
    auto one = std::find_if(again.begin(), again.end(), [](auto& a) { return a->localIdentifier() == "Trip/one.jpg"; });
    ASSERT_NE(one, again.end());
    EXPECT_EQ((*one)->creationDate().secondsSince1970, localDate(2024, 5, 6, 7, 8, 9).secondsSince1970);

    std::filesystem::remove(dir / "Trip" / "two.mp4");
    EXPECT_EQ(Asset::fetchAssetsInAssetCollection(*trip[0]).size(), 1u);
}

TEST_F(PhotoLibraryTest, WithoutThePermissionOrAFolderEveryFetchIsEmpty) {
    using namespace photofixtures;
    write(dir / "Trip" / "one.jpg", jpeg(8, 6));
    const AssetCollection trip("Trip", AssetCollectionType::Album, AssetCollectionSubtype::AlbumRegular,
                               (dir / "Trip").string());
    for (auto setting : {ui::PermissionSetting::Deny, ui::PermissionSetting::Restricted, ui::PermissionSetting::Ask}) {
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, setting);
        EXPECT_TRUE(AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::Any).empty());
        EXPECT_TRUE(Asset::fetchAssets().empty());
        EXPECT_TRUE(Asset::fetchAssetsInAssetCollection(trip).empty());
    }
    ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Limited);
    EXPECT_EQ(Asset::fetchAssetsInAssetCollection(trip).size(), 1u);
    ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
    EXPECT_EQ(Asset::fetchAssetsInAssetCollection(trip).size(), 1u);
    // The device's picker knows whether there is a library at all.
    EXPECT_TRUE(ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::PhotoLibrary));
    photos::PhotoLibrary::setFolder("");
    EXPECT_FALSE(ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::PhotoLibrary));
    EXPECT_TRUE(AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum, AssetCollectionSubtype::Any).empty());
    photos::PhotoLibrary::setFolder((dir / "missing").string());
    EXPECT_TRUE(AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum, AssetCollectionSubtype::Any).empty());
    EXPECT_TRUE(Asset::fetchAssets().empty());
}

// A folder of more items than are made at once: every item comes once, in date order, and an
// item kept after the list is let go is still whole.
TEST_F(PhotoLibraryTest, ALargeFolderListsEveryItemInOrder) {
    constexpr int kCount = 600;
    std::vector<std::string> expected;
    for (int k = 0; k < kCount; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.jpg", k);
        photofixtures::write(dir / (std::string(name) + ".cloud"), ns::Data());
        // The later the name, the older the file: the order is the names' reversed.
        touch(std::string(name) + ".cloud", 1'700'000'000 + (kCount - k));
        expected.insert(expected.begin(), name);
    }
    photofixtures::write(dir / "real.jpg", photofixtures::jpeg(8, 6));
    touch("real.jpg", 1'600'000'000);
    expected.insert(expected.begin(), "real.jpg");

    auto items = Asset::fetchAssets();
    EXPECT_EQ(ids(items), expected);
    ASSERT_EQ(items.size(), expected.size());
    EXPECT_EQ(items.front()->filePath(), (dir / "real.jpg").string());
    EXPECT_FALSE(items.front()->isCloudOnly());
    for (std::size_t k = 1; k < items.size(); ++k) {
        EXPECT_TRUE(items[k]->isCloudOnly()) << items[k]->localIdentifier();
        EXPECT_EQ(items[k]->filePath(), "");
    }

    photos::AssetPtr kept = items[kCount / 2];
    photos::AssetPtr first = items.front();
    items.clear();
    EXPECT_EQ(kept->localIdentifier(), expected[kCount / 2]);
    EXPECT_EQ(kept->creationDate().secondsSince1970, 1'700'000'000 + kCount / 2);
    EXPECT_EQ(first->filePath(), (dir / "real.jpg").string());
    EXPECT_EQ(first->uniformTypeIdentifier(), "public.jpeg");
}

// Items of one date are in the order of their identifiers' bytes, whatever they share and
// wherever they differ: a folder's prefix, a camera's "IMG_", a name that begins another, names
// alike up to far in, letters' case, bytes past ASCII.
TEST_F(PhotoLibraryTest, ItemsOfOneDateAreInTheOrderOfTheirIdentifiers) {
    const std::vector<std::string> rootNames = {
        "IMG_0001.jpg", "IMG_0001.jpeg", "IMG_00010.jpg", "IMG_0001 copy.jpg", "img_0001.jpg", "\xc3\x84.jpg",
        "IMG_0002.mov.cloud"};
    const std::vector<std::string> tripNames = {
        "IMG_0001_long_name_differing_far_AAAB.jpg", "IMG_0001_long_name_differing_far_AAAA.jpg",
        "IMG_0001_long_name_differing_far_AAAA.jpeg", "IMG_0001_long_name.jpg", "IMG_0001_long_name_differing.png.cloud"};
    const auto itemName = [](std::string name) {
        if (name.ends_with(".cloud")) name.resize(name.size() - 6);
        return name;
    };
    std::vector<std::string> everyItem, tripItems;
    for (const auto& name : rootNames) {
        photofixtures::write(dir / name, name.ends_with(".cloud") ? ns::Data() : photofixtures::jpeg(8, 6));
        touch(name, 1'700'000'000);
        everyItem.push_back(itemName(name));
    }
    for (const auto& name : tripNames) {
        photofixtures::write(dir / "Trip" / name, name.ends_with(".cloud") ? ns::Data() : photofixtures::jpeg(8, 6));
        touch("Trip/" + name, 1'700'000'000);
        everyItem.push_back("Trip/" + itemName(name));
        tripItems.push_back("Trip/" + itemName(name));
    }
    std::sort(everyItem.begin(), everyItem.end());
    std::sort(tripItems.begin(), tripItems.end());
    EXPECT_EQ(ids(Asset::fetchAssets()), everyItem);
    const auto albums = AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::Any);
    ASSERT_EQ(albums.size(), 1u);
    const auto trip = Asset::fetchAssetsInAssetCollection(*albums[0]);
    EXPECT_EQ(ids(trip), tripItems);
    EXPECT_EQ(ids(Asset::fetchAssetsInAssetCollectionAsListed(*albums[0])), tripItems);
    ASSERT_EQ(trip.size(), tripItems.size());
    EXPECT_EQ(trip[0]->filePath(), (dir / "Trip" / "IMG_0001_long_name.jpg").string());
    EXPECT_EQ(trip[0]->originalFilename(), "IMG_0001_long_name.jpg");

    // A collection made by hand over the same folder names its items after itself, whatever its
    // folder is called; their files are the folder's.
    for (const std::string identifier : {"Holiday", "rip", ""}) {
        SCOPED_TRACE("collection \"" + identifier + "\"");
        const AssetCollection other(identifier, AssetCollectionType::Album, AssetCollectionSubtype::AlbumRegular,
                                    (dir / "Trip").string());
        const auto items = Asset::fetchAssetsInAssetCollection(other);
        ASSERT_EQ(items.size(), tripItems.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::string name = tripItems[k].substr(5);
            EXPECT_EQ(items[k]->localIdentifier(), identifier + "/" + name);
            EXPECT_EQ(items[k]->originalFilename(), name);
            EXPECT_EQ(items[k]->filePath(), items[k]->isCloudOnly() ? "" : (dir / "Trip" / name).string());
        }
    }
}

// A fetch's walk works in memory its thread keeps for the next fetch while it is small: fetches
// of a small album, of one past what is kept and of the small one again, on one thread and on
// several at once, each list their own folder whole and in order.
TEST_F(PhotoLibraryTest, FetchesOfEverySizeOnSeveralThreadsListTheirFolderWhole) {
    constexpr int kBig = 4500;
    std::vector<std::string> big, small;
    for (int k = 0; k < kBig; ++k) {
        const std::string name = "IMG_" + std::to_string(k) + ".jpg";
        photofixtures::write(dir / "Big" / (name + ".cloud"), ns::Data());
        touch("Big/" + name + ".cloud", 1'700'000'000);
        big.push_back("Big/" + name);
    }
    for (const std::string name : {"b.png", "a.jpg", "c.mov"}) {
        photofixtures::write(dir / "Small" / (name + ".cloud"), ns::Data());
        touch("Small/" + name + ".cloud", 1'600'000'000);
        small.push_back("Small/" + name);
    }
    std::sort(big.begin(), big.end());
    std::sort(small.begin(), small.end());
    const auto albums = AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::Any);
    ASSERT_EQ(albums.size(), 2u);
    const AssetCollection& bigAlbum = *albums[0];
    const AssetCollection& smallAlbum = *albums[1];
    ASSERT_EQ(bigAlbum.localIdentifier(), "Big");

    EXPECT_EQ(ids(Asset::fetchAssetsInAssetCollection(smallAlbum)), small);
    const auto bigItems = Asset::fetchAssetsInAssetCollectionAsListed(bigAlbum);
    EXPECT_EQ(ids(bigItems), big);
    EXPECT_EQ(ids(Asset::fetchAssetsInAssetCollection(smallAlbum)), small);
    ASSERT_EQ(bigItems.size(), big.size());
    EXPECT_EQ(bigItems.back()->originalFilename(), big.back().substr(4));

    std::atomic<int> wrong{0};
    std::vector<std::thread> fetchers;
    for (int t = 0; t < 4; ++t) {
        fetchers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const bool bigFirst = (t + round) % 2 == 0;
                const auto first = Asset::fetchAssetsInAssetCollection(bigFirst ? bigAlbum : smallAlbum);
                const auto second = Asset::fetchAssetsInAssetCollection(bigFirst ? smallAlbum : bigAlbum);
                if (ids(first) != (bigFirst ? big : small) || ids(second) != (bigFirst ? small : big)) ++wrong;
            }
        });
    }
    for (auto& fetcher : fetchers) fetcher.join();
    EXPECT_EQ(wrong.load(), 0);
    // The items of every fetch are the fetch's own: those of the first are as they were.
    EXPECT_EQ(ids(bigItems), big);
}

// What was read of many files is kept for the next fetch: a listing that reads no file then
// gives every picture's date taken.
TEST_F(PhotoLibraryTest, WhatWasReadOfManyFilesIsKeptForTheNextFetch) {
    constexpr int kCount = 700;
    const ns::Data taken = photofixtures::jpegTakenAt(8, 6, "2021:07:04 09:30:15");
    for (int k = 0; k < kCount; ++k) {
        const std::string name = "p" + std::to_string(k) + ".jpg";
        photofixtures::write(dir / "Trip" / name, taken);
        touch("Trip/" + name, 1'700'000'000 + k);
    }
    const auto albums = AssetCollection::fetchAssetCollections(AssetCollectionType::Album, AssetCollectionSubtype::Any);
    ASSERT_EQ(albums.size(), 1u);
    ASSERT_EQ(Asset::fetchAssetsInAssetCollection(*albums[0]).size(), static_cast<std::size_t>(kCount));
    const auto listed = Asset::fetchAssetsInAssetCollectionAsListed(*albums[0]);
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kCount));
    std::size_t withDateTaken = 0;
    for (const auto& item : listed)
        if (item->creationDate() == localDate(2021, 7, 4, 9, 30, 15)) ++withDateTaken;
    EXPECT_EQ(withDateTaken, static_cast<std::size_t>(kCount));
}

// The dates taken are read a few at a time: pictures whose metadata costs a helper its processor
// limit each (an XMP packet of a hundred thousand properties) are read side by side, so that one
// slow picture holds one reader, not the list; the list comes with every picture in it.
TEST_F(PhotoLibraryTest, TheDatesTakenAreReadAFewAtATime) {
    cg::PictureDecoder::Limits limits;
    limits.thumbnailCpuSeconds = 1;
    limits.thumbnailWallSeconds = 600;
    cg::PictureDecoder::setForTesting(limits, false);
    const ns::Data slow = testsupport::pngWithXmpProperties(100000);
    for (int k = 0; k < 4; ++k) photofixtures::write(dir / ("slow-" + std::to_string(k) + ".png"), slow);
    photofixtures::write(dir / "taken.jpg", photofixtures::jpegTakenAt(16, 12, "2021:07:04 09:30:15"));
    std::atomic<bool> listed{false};
    std::size_t count = 0;
    std::thread lister([&] {
        count = Asset::fetchAssets().size();
        listed = true;
    });
    // Two helpers at work at once, each on a slow picture's metadata.
    std::size_t mostAtOnce = 0;
    while (!listed) {
        mostAtOnce = std::max(mostAtOnce, cg::PictureDecoder::helperProcessIds().size());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    lister.join();
    cg::PictureDecoder::setForTesting(std::nullopt, false);
    EXPECT_EQ(count, 5u);
    EXPECT_GE(mostAtOnce, 2u) << "the slow pictures' dates were read side by side";
}

}  // namespace
