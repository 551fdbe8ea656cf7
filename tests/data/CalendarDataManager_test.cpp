// The data manager: the storage client it builds from the user defaults and the brand
// configuration, what its start does to the settings record, the sign-in transitions with their
// notification and the push-token registration, and its list of pending commands.
#include <gtest/gtest.h>

#include <string>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

class CalendarDataManagerTest : public datatest::DataLayerTest {
protected:
    // Counts what the server recorded, not what it accepted: requests dropped by a fault are
    // included, and a later test relies on that. rfind with position 0 looks only at the start of
    // the path, so it acts as a prefix match.
    std::size_t tokenRegistrations() const {
        std::size_t count = 0;
        for (const auto& r : server_->server().requests()) {
            if (r.path.rfind("/TOKENREGIST/iPad/", 0) == 0) ++count;
        }
        return count;
    }
};

TEST_F(CalendarDataManagerTest, StorageConfigurationFromTheSettings) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Value("10.0.0.5"), StorageServiceConfig::kServerIPKey);
    defaults->setObject(ns::Value("8080"), StorageServiceConfig::kServerPortKey);
    defaults->setObject(ns::Value("proxy.example"), StorageServiceConfig::kProxyIPKey);
    defaults->setObject(ns::Value("3128"), StorageServiceConfig::kProxyPortKey);
    defaults->setObject(ns::Value(ns::Value::Array{ns::Value("zh-Hans")}), "AppleLanguages");

    // A null record is allowed: the address and port still come from the defaults, and useCache is
    // 0. With a newly made record, below, it is 1.
    auto storageConfig = CalendarDataManager::makeStorageServiceConfig(nullptr);
    EXPECT_EQ(storageConfig->connectUrl(), "http://10.0.0.5:8080");
    EXPECT_FALSE(storageConfig->useProxy());
    EXPECT_FALSE(storageConfig->proxyHost());  // proxy values stay unset while the proxy is off
    EXPECT_EQ(storageConfig->osLanguage(), "zh-CN");
    EXPECT_EQ(storageConfig->maxUploadSize(), 1048576u);
    EXPECT_EQ(storageConfig->maxDownloadSize(), 1048576u);
    EXPECT_EQ(storageConfig->useCache(), 0);
    EXPECT_FALSE(storageConfig->isDebugMode());

    // The proxy values stored above are answered only once this switch is on; the port, stored as
    // the text "3128", comes back as a number.
    defaults->setBool(true, StorageServiceConfig::kUseProxyKey);
    ConfigInfo record;
    storageConfig = CalendarDataManager::makeStorageServiceConfig(&record);
    EXPECT_EQ(storageConfig->proxyHost(), "proxy.example");
    EXPECT_EQ(storageConfig->proxyPort(), 3128);
    EXPECT_EQ(storageConfig->useCache(), 1);

    useSampleBrandSettings("2.3.1_RC2");
    EXPECT_TRUE(CalendarDataManager::makeStorageServiceConfig(nullptr)->isDebugMode());
}

TEST_F(CalendarDataManagerTest, StartForgetsUploadFoldersOfSwitchedOffFunctions) {
    const std::string file = Path::pathOfConfigEntity(ConfigInfo::kEntityName, true);
    makeManager();
    EXPECT_FALSE(ns::FileManager::fileExists(file));  // nothing to clear: not saved
    EXPECT_TRUE(std::dynamic_pointer_cast<VarnholtCloudService>(commonAppDelegate::cloudSrv()));
    // Both must hand out the same record object, so that a change made through one is seen through
    // the other.
    EXPECT_EQ(commonAppDelegate::configDefine(), manager_->configDefine());

    {
        // Saved before the second manager starts, since the start works on the stored record. Only
        // the album is switched off, so its folder must go while the memo folder, whose function
        // was left alone, must stay.
        ConfigInfo stored;
        stored.setDisableAlbum(1);
        stored.setUploadFolderOfAlbum(std::string("/SHAREFOLDER/photos"));
        stored.setUploadFolderOfMemo(std::string("/SHAREFOLDER/memo"));
        ASSERT_TRUE(stored.save());
    }
    makeManager();
    EXPECT_TRUE(manager_->configDefine()->uploadFolderOfAlbum().value_or("").empty());
    EXPECT_EQ(manager_->configDefine()->uploadFolderOfMemo(), "/SHAREFOLDER/memo");
    ConfigInfo reread;
    reread.load();
    // The stored record must hold an empty string: an unset value would fail here, though value_or
    // above accepts either in memory.
    EXPECT_EQ(reread.uploadFolderOfAlbum(), "");
}

TEST_F(CalendarDataManagerTest, SignInRegistersThePushTokenOncePerSession) {
    startServer();
    makeManager();
    config_->setEnableNewOfflineFunction(true);
    // The token routes want the account's Authorization: the server takes each registration.
    setAccount();
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    manager_->configDefine()->setEnableNotification(1);
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("a1b2c3"),
                                                        StorageServiceLogic::kPushTokenDefaultsKey);
    resttest::NotificationRecorder states({CalendarDataManager::kLoginStatusChanged});

    manager_->setLoginStatus(CalendarDataManager::kSignedInOffline, true);
    EXPECT_TRUE(manager_->offfLineBatchThreadStarted());
    EXPECT_EQ(tokenRegistrations(), 1u);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, true);  // started in state 2 already
    EXPECT_EQ(tokenRegistrations(), 1u);

    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    EXPECT_FALSE(manager_->offfLineBatchThreadStarted());
    // Even a signed-in state passed through this call registers nothing, so the count stays at 1
    // until setLoginStatus is used again.
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedInOffline);  // starts nothing
    EXPECT_EQ(tokenRegistrations(), 1u);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    EXPECT_EQ(tokenRegistrations(), 2u);
    // One notification for each of the five calls so far: three to setLoginStatus and two to
    // setLoginStatusForLogOut, including those that registered nothing.
    EXPECT_EQ(states.entries().size(), 5u);

    // A sign-out without a network only records itself: nothing is started or registered, and
    // the next sign-in starts the engine and registers the token again.
    CurrentNetworkStatus::setDebug(true);
    manager_->setLoginStatus(CalendarDataManager::kSignedOut, false);
    EXPECT_FALSE(manager_->offfLineBatchThreadStarted());
    // The switch is static and outlives the manager, so it is put back here, ahead of the sign-in
    // that has to reach the server.
    CurrentNetworkStatus::setDebug(false);
    EXPECT_EQ(tokenRegistrations(), 2u);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    EXPECT_TRUE(manager_->offfLineBatchThreadStarted());
    EXPECT_EQ(tokenRegistrations(), 3u);

    // Without the new offline function nothing is started or registered.
    config_->setEnableNewOfflineFunction(false);
    // The session is ended first: the sign-in after it is then a new one, which would raise the
    // count to 4 if the function were still on.
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    EXPECT_EQ(tokenRegistrations(), 3u);
    EXPECT_FALSE(manager_->offfLineBatchThreadStarted());
}

// An offline sign-in whose token registration found no server: the session's online sign-in
// registers the token then (and only then), or the server would send no notice all session.
TEST_F(CalendarDataManagerTest, AnOnlineSignInRegistersTheTokenTheOfflineOneCouldNot) {
    startServer();
    makeManager();
    config_->setEnableNewOfflineFunction(true);
    setAccount();
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    manager_->configDefine()->setEnableNotification(1);
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("a1b2c3"),
                                                        StorageServiceLogic::kPushTokenDefaultsKey);
    emu::Fault noServer;
    noServer.dropConnection = true;
    server_->server().setFault("/TOKENREGIST/", noServer);

    manager_->setLoginStatus(CalendarDataManager::kSignedInOffline, true);
    EXPECT_TRUE(manager_->offfLineBatchThreadStarted());
    // How many attempts are made against the dropped connection is left open, so the count is kept
    // as the base for the exact checks that follow.
    const std::size_t tried = tokenRegistrations();
    EXPECT_GE(tried, 1u);
    // Requests arrived but no token was kept for the account, which is why the online sign-in
    // still has one to register.
    EXPECT_TRUE(server_->tree().pushTokens({"ACME", "ann"}).empty());
    server_->server().clearFaults();
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
    EXPECT_EQ(tokenRegistrations(), tried + 1);
    ASSERT_EQ(server_->tree().pushTokens({"ACME", "ann"}).size(), 1u);
    EXPECT_EQ(server_->tree().pushTokens({"ACME", "ann"})[0].token, "a1b2c3");

    // Taken once: going offline and online again in the session sends nothing more.
    manager_->setLoginStatus(CalendarDataManager::kSignedInOffline, true);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
    EXPECT_EQ(tokenRegistrations(), tried + 1);
}

TEST_F(CalendarDataManagerTest, LastSessionSignOutFollowsTheSignInScreen) {
    makeManager();
    // With the sign-in screen showing, an offline sign-in sets the lastSessionSignOut mark and the
    // online one after it clears the mark.
    delegate_->setIsLoginView(true);
    manager_->setLoginStatus(CalendarDataManager::kSignedInOffline, false);
    EXPECT_TRUE(manager_->configDefine()->lastSessionSignOut());
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    EXPECT_FALSE(manager_->configDefine()->lastSessionSignOut());
    // A separate object loads the stored record, so this check looks at what was saved and not at
    // the manager's copy.
    ConfigInfo reread;
    reread.load();
    EXPECT_FALSE(reread.lastSessionSignOut());
}

TEST_F(CalendarDataManagerTest, FinishedCommandsLeaveThePendingList) {
    makeManager();
    auto pending = CommandFactory::makeConnectCommand();
    // Made the same way as the first but never added: finishing it must leave the list at one
    // entry, so commands are matched as objects and not by their kind.
    auto other = CommandFactory::makeConnectCommand();
    manager_->addToDo(pending);
    manager_->requestFinished(other);
    EXPECT_EQ(manager_->toDoArray().size(), 1u);
    manager_->requestFinished(pending);
    EXPECT_TRUE(manager_->toDoArray().empty());
}

TEST_F(CalendarDataManagerTest, OfflinePathsGetTheirParentFolder) {
    // A file where a parent folder belongs: that folder cannot be made.
    const std::string blocker = *Path::getOffLineLocalPath(std::string("/blocked"));
    ns::FileManager::createDirectory(ns::deletingLastPathComponent(blocker), true, mode_t(0700));
    ASSERT_TRUE(ns::FileManager::writeFile(blocker, std::string_view("file"), false));
    struct Case {
        std::string serverPath;
        bool answered;
    };
    // A path is answered when it starts with a slash, names something below the root and has no
    // ".." part. Staying inside the root is not enough: "/FILE/a/../../x.txt" would resolve to
    // "/x.txt", which is accepted when written plainly, yet it is refused. The last case is well
    // formed but needs a folder where the blocker file stands.
    const std::vector<Case> cases = {
        {"/FOLDER/a/b/c.txt", true},
        {"/x.txt", true},
        {"/FILE/deep/er/and/deeper/x.txt", true},
        {"relative", false},
        {"", false},
        {"/", false},
        {"/FILE/../x.txt", false},
        {"/FILE/a/../../x.txt", false},
        {"/FILE/..", false},
        {"/blocked/x.txt", false},
    };
    // The closing slash matters: without it, a sibling folder whose name merely begins with
    // OffLineData would pass the prefix check.
    const std::string root = Path::documentDirectory() + "/OffLineData/";
    for (const auto& c : cases) {
        const auto local = CalendarDataManager::getDocumentNameForOffLine(c.serverPath);
        EXPECT_EQ(local.has_value(), c.answered) << c.serverPath;
        if (!local) continue;
        EXPECT_TRUE(local->starts_with(root)) << *local;
        bool isDirectory = false;
        // The parent must be there as soon as the path is answered; the file itself need not be.
        // The flag starts as false, so a missing folder fails both checks.
        EXPECT_TRUE(ns::FileManager::fileExists(ns::deletingLastPathComponent(*local), &isDirectory)) << c.serverPath;
        EXPECT_TRUE(isDirectory) << c.serverPath;
    }
    EXPECT_FALSE(CalendarDataManager::getDocumentNameForOffLine(std::nullopt));
    // This one only joins the name to the documents folder, with no OffLineData in between.
    EXPECT_EQ(CalendarDataManager::getDocumentName("x.txt"), Path::documentDirectory() + "/x.txt");
}

}  // namespace
