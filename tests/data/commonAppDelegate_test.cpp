// The application delegate facade: what it answers from the installed delegate fields, the
// uploading list, and the user-defaults writes that the settings observer must ignore.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/data/BrandTestSupport.h"

namespace {

// Installs a fresh delegate for each test. The facade's functions are static and answer from
// whichever delegate is installed, so a test changes delegate_ and reads the effect through
// commonAppDelegate.
class CommonAppDelegateTest : public datatest::HomeAndBrandTest {
protected:
    // The base fixture is set up first and torn down last, so the delegate is created and
    // uninstalled while the base's environment is in place.
    void SetUp() override {
        HomeAndBrandTest::SetUp();
        delegate_ = std::make_shared<AppDelegateShared>();
        commonAppDelegate::setObject(delegate_);
    }
    void TearDown() override {
        // The installed delegate is process-wide state; leaving it would carry this test's lists
        // and settings into the next one.
        commonAppDelegate::setObject(nullptr);
        HomeAndBrandTest::TearDown();
    }

    // Shared with the facade, so the test keeps its delegate alive even after installing null.
    std::shared_ptr<AppDelegateShared> delegate_;
};

TEST_F(CommonAppDelegateTest, AnswersFromTheInstalledDelegate) {
    EXPECT_EQ(commonAppDelegate::object(), delegate_);
    EXPECT_TRUE(commonAppDelegate::isIPad());
    EXPECT_FALSE(commonAppDelegate::isIPhone());

    // Nothing made yet: empty answers, no crash.
    EXPECT_FALSE(commonAppDelegate::config());
    // Each of these answers depends on an object the delegate does not hold yet. Objects come back
    // null and flags false, so callers can ask before start-up has finished.
    EXPECT_FALSE(commonAppDelegate::cloudSrv());
    EXPECT_FALSE(commonAppDelegate::configDefine());
    EXPECT_FALSE(commonAppDelegate::settings());
    EXPECT_FALSE(commonAppDelegate::calDataManger());
    EXPECT_FALSE(commonAppDelegate::rootViewWindow());
    EXPECT_FALSE(commonAppDelegate::isPressButtonLoginStatus());
    EXPECT_FALSE(commonAppDelegate::canUseTrashByAppDelegate());

    auto config = std::make_shared<OemConfig>();
    delegate_->setConfig(config);
    EXPECT_EQ(commonAppDelegate::config(), config);
    // With no configuration the answer was false; a newly made configuration allows the trash, so
    // the answer changes as soon as one is installed.
    EXPECT_TRUE(commonAppDelegate::canUseTrashByAppDelegate());
    // The delegate holds the same object, not a copy, so a later change to the configuration is
    // seen without installing it again.
    config->setCanUseTrash(false);
    EXPECT_FALSE(commonAppDelegate::canUseTrashByAppDelegate());

    auto storageConfig = std::make_shared<StorageServiceConfig>();
    // The login flag sits at the end of a chain: client, adaptor, storage configuration. The test
    // keeps the configuration pointer so it can flip the flag from outside.
    auto client = std::make_shared<CloudService>(std::make_shared<RestStorageServiceAdaptor>(storageConfig));
    delegate_->setCloudSrv(client);
    EXPECT_EQ(commonAppDelegate::cloudSrv(), client);
    // Still false with a client present, since the flag itself starts unset.
    EXPECT_FALSE(commonAppDelegate::isPressButtonLoginStatus());
    storageConfig->setIsPressButtonLogin(true);
    EXPECT_TRUE(commonAppDelegate::isPressButtonLoginStatus());

    delegate_->setDisableAlert(true);
    EXPECT_TRUE(commonAppDelegate::disableAlert());

    // Without an installed delegate an empty one is made, and kept.
    commonAppDelegate::setObject(nullptr);
    // Asking creates the replacement, and asking again returns the same one. State put on it is
    // therefore not lost between calls.
    auto made = commonAppDelegate::object();
    ASSERT_TRUE(made);
    EXPECT_NE(made, delegate_);
    EXPECT_EQ(commonAppDelegate::object(), made);
    EXPECT_FALSE(commonAppDelegate::config());
}

TEST_F(CommonAppDelegateTest, UploadingListAndThumbnailTable) {
    EXPECT_TRUE(commonAppDelegate::commonUploadingFileArray().empty());
    EXPECT_FALSE(commonAppDelegate::isUploading("/FOLDER/Photos/a.jpg"));
    EXPECT_FALSE(commonAppDelegate::isUploading(""));

    delegate_->addUploadingFile("/FOLDER/Photos/a.jpg");
    delegate_->addUploadingFile("/FOLDER/Memo/b.txt");
    // Adds a path that is already listed. A single removal below must still clear it, leaving only
    // the memo file.
    delegate_->addUploadingFile("/FOLDER/Photos/a.jpg");
    EXPECT_TRUE(commonAppDelegate::isUploading("/FOLDER/Photos/a.jpg"));
    // Paths are compared whole and with case: neither a capital letter nor the parent folder of a
    // listed file matches.
    EXPECT_FALSE(commonAppDelegate::isUploading("/FOLDER/Photos/A.jpg"));
    EXPECT_FALSE(commonAppDelegate::isUploading("/FOLDER/Photos"));
    delegate_->removeUploadingFile("/FOLDER/Photos/a.jpg");
    EXPECT_EQ(commonAppDelegate::commonUploadingFileArray(), std::vector<std::string>{"/FOLDER/Memo/b.txt"});

    EXPECT_FALSE(delegate_->thumbnailImageName("/FILE/x"));
    delegate_->setThumbnailImageName("/FILE/x", "t1.png");
    // A second name for the same key replaces the first.
    delegate_->setThumbnailImageName("/FILE/x", "t2.png");
    EXPECT_EQ(delegate_->thumbnailImageName("/FILE/x"), "t2.png");
    delegate_->removeAllThumbnailImageNames();
    EXPECT_FALSE(delegate_->thumbnailImageName("/FILE/x"));
}

TEST_F(CommonAppDelegateTest, OwnUserDefaultsWritesAreMarkedWhileTheyNotify) {
    // Declared before the token, because the observer's callback writes to it by reference and
    // must not outlive it.
    std::vector<bool> markedWhileNotified;
    ns::ObserverToken token(ns::NotificationCenter::defaultCenter(),
                            ns::NotificationCenter::defaultCenter().addObserver(
                                ns::UserDefaults::kDidChangeNotification, [&](const ns::Notification&) {
                                    // Samples the flag while the notification is being delivered.
                                    // Looking only after the call would miss it, as it is cleared
                                    // again by then.
                                    markedWhileNotified.push_back(delegate_->commonSettings());
                                }));

    EXPECT_TRUE(commonAppDelegate::canUploadOfflineLog());
    delegate_->setIsLoginView(true);
    EXPECT_TRUE(commonAppDelegate::isLoginViewStatus());
    // The reverse of the login view flag: offline logs may be uploaded only while that view is not
    // showing.
    EXPECT_FALSE(commonAppDelegate::canUploadOfflineLog());
    EXPECT_TRUE(ns::UserDefaults::standardUserDefaults()->boolForKey(AppDelegateShared::kIsLoginViewKey));

    delegate_->setCommonStandardUserDefaultsObject(ns::Value("10.0.0.9"), "ServerIP_key");
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("ServerIP_key"), "10.0.0.9");
    delegate_->removeObjectCommonStandardUserDefaultsKey("ServerIP_key");
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults()->stringForKey("ServerIP_key"));
    // The mark covers the write alone and must be gone afterwards, or later outside changes would
    // be ignored too.
    EXPECT_FALSE(delegate_->commonSettings());

    // A change the application did not make through the delegate is not marked.
    ns::UserDefaults::standardUserDefaults()->setString("x", "ProxyIP_key");

    // Three writes through the delegate and one direct write give at least four notifications. The
    // count is a lower bound, so a write that notifies more than once still passes.
    ASSERT_GE(markedWhileNotified.size(), 4u);
    // Writing the bound as i + 1 leaves the last entry out and avoids the wrap-around that size()
    // - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < markedWhileNotified.size(); ++i) EXPECT_TRUE(markedWhileNotified[i]) << i;
    EXPECT_FALSE(markedWhileNotified.back());
}

}  // namespace
