// The application's storage client: the expiry step after successful commands, the page count it
// keeps beside a cached PDF page, the re-targeting of a queued upload whose shared folder is gone,
// and the application's services behind the storage client's hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/data/VarnholtCloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

// Each test builds the manager through the base fixture and then works on the storage client that
// manager holds, so what a test sets on manager_, settings_ or config_ is what the client under
// test sees.
class VarnholtCloudServiceTest : public datatest::DataLayerTest {
protected:
    // The client is fetched through manager_ at each call, so makeManager() has to run before the
    // first use.
    std::shared_ptr<VarnholtCloudService> client() { return manager_->cloudSrv(); }
};

// Runs one command that is refused and one that succeeds, and compares the personal folder's
// expiry after each.
TEST_F(VarnholtCloudServiceTest, SuccessfulCommandsMoveThePersonalFolderExpiryForward) {
    startServer();
    makeManager();
    auto storageConfig = client()->storage()->config();
    storageConfig->setIsCanCheckTimeMyFolder(true);
    storageConfig->setDisableUsecacheExpire(24);
    // A start value far in the past: an expiry that did not move stays exactly equal to it, which
    // the refused command is checked against.
    storageConfig->setDisapperTimeMyFolder(ns::Date(0));

    // A refused command changes nothing.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    auto refused = CommandFactory::makeConnectCommand();
    client()->doCommand(1, refused);
    EXPECT_EQ(refused->commandRes(), 3);
    EXPECT_EQ(storageConfig->disapperTimeMyFolder(), ns::Date(0));

    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    auto connect = CommandFactory::makeConnectCommand();
    // The client reads the clock somewhere inside doCommand, so the new expiry can only be
    // bracketed: not before this moment plus the period, nor after the later one plus it.
    const ns::Date before = ns::Date::now();
    client()->doCommand(1, connect);
    const ns::Date after = ns::Date::now();
    ASSERT_EQ(connect->commandRes(), 1);
    // The period set above is 24 hours: 24 * 3600 = 86400 seconds.
    EXPECT_GE(storageConfig->disapperTimeMyFolder(), before.addingTimeInterval(86400));
    EXPECT_LE(storageConfig->disapperTimeMyFolder(), after.addingTimeInterval(86400));
}

// The count comes back as text: "0" while the session has set nothing, and a negative count keeps
// its sign.
TEST_F(VarnholtCloudServiceTest, PageCountOfTheSessionSettings) {
    makeManager();
    EXPECT_EQ(client()->getPDFFileCountUseCaChe(), "0");
    settings_->setPdfImageViewerPageCount(-1);
    EXPECT_EQ(client()->getPDFFileCountUseCaChe(), "-1");
}

TEST_F(VarnholtCloudServiceTest, GoneSharedTargetOfAPhotoMovesToTodaysAlbum) {
    makeManager();
    auto record = commonAppDelegate::configDefine();
    record->setUploadFolderOfAlbum(std::string("/SHAREFOLDER/team/photos"));
    record->setUploadFolderOfMemo(std::string("/SHAREFOLDER/team/memo"));
    resttest::NotificationRecorder posted({VarnholtCloudService::kUploadSetClearBtnResetNotification});

    // The photo's target lies under /SHAREFILE while the album setting names the same folder under
    // /SHAREFOLDER.
    auto photo = CommandFactory::makePutCommand(std::nullopt, std::string("/SHAREFILE/team/photos/IMG_1.JPG"),
                                                nullptr);
    photo->inputParameter()->setDisplayName(std::string("IMG_1.JPG"));
    client()->convertToDefaultUploadSet(photo);
    // Only the file name survives the move; the folder becomes the personal photo folder with
    // today's partial path.
    EXPECT_EQ(photo->inputParameter()->remoteFileName(),
              "/FILE/Photos/" + Path::partialTodayPathFromDate() + "/IMG_1.JPG");
    // The album setting is cleared so that later photos do not aim at the gone folder; the memo
    // setting stays.
    EXPECT_FALSE(record->uploadFolderOfAlbum());
    EXPECT_EQ(record->uploadFolderOfMemo(), "/SHAREFOLDER/team/memo");
    EXPECT_EQ(posted.entries().size(), 1u);

    // A document that is no photo keeps its target and posts nothing, so the count of
    // notifications stays at 1.
    auto document =
        CommandFactory::makePutCommand(std::nullopt, std::string("/SHAREFILE/team/a.pdf"), nullptr);
    document->inputParameter()->setDisplayName(std::string("a.pdf"));
    client()->convertToDefaultUploadSet(document);
    EXPECT_EQ(document->inputParameter()->remoteFileName(), "/SHAREFILE/team/a.pdf");
    EXPECT_EQ(posted.entries().size(), 1u);

    // A shortcut, told by its .fvrt ending, goes to the favourites folder without a date folder.
    auto shortcut = CommandFactory::makePutCommand(std::nullopt, std::string("/SHAREFILE/x/a.fvrt"), nullptr);
    shortcut->inputParameter()->setDisplayName(std::string("a.fvrt"));
    client()->convertToDefaultUploadSet(shortcut);
    EXPECT_EQ(shortcut->inputParameter()->remoteFileName(), "/FILE/.Favorite./a.fvrt");
}

TEST_F(VarnholtCloudServiceTest, ApplicationServicesBehindTheStorageClientsHooks) {
    makeManager();
    // Both values are tried after makeManager(), which shows that the hook follows the
    // configuration at each call instead of keeping its first value.
    config_->setCanUseTrash(true);
    EXPECT_TRUE(NeighbourServices::canUseTrashByAppDelegate());
    config_->setCanUseTrash(false);
    EXPECT_FALSE(NeighbourServices::canUseTrashByAppDelegate());
    config_->setDisplaynameShowDic({{"/FOLDER/.Trash.", "Trash"}});
    EXPECT_EQ(NeighbourServices::displaynameShowDic().at("/FOLDER/.Trash."), "Trash");
}

}  // namespace
