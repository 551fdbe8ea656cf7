// The session settings: each server-policy notification landing in its field with the narrower
// notifications, the guarded observers, the automatic device id, the server-version follow-up,
// the upload folders, the read-only path rules and the export clean-up.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

// Posts server-policy notifications to the default notification center and checks what the
// settings object makes of them: which field of the configuration record changes, which narrower
// notification follows, and when a post has no effect. SetUp hands a new record to the application
// delegate, so the code under test and the assertions work on the same object. Nearly all checks
// read the result straight after the post, so they count on the observers having run by the time
// the post returns. The later tests call the settings object directly for path rules, upload
// folders and the export clean-up.
void postPolicy(const char* name, const char* key, const std::string& value) {
    ns::NotificationCenter::defaultCenter().post(name, nullptr, ns::Value::dictionary({{key, value}}));
}

class SettingsTest : public datatest::DataLayerTest {
protected:
    // The base set-up comes first, since the delegate is used right after it. Each test gets its
    // own record, so values set by one test cannot become the start values of the next.
    void SetUp() override {
        DataLayerTest::SetUp();
        record_ = std::make_shared<ConfigInfo>();
        delegate_->setConfigDefine(record_);
    }
    std::shared_ptr<ConfigInfo> record_;
};

// The stored value is what the field must hold after the post, so 512, the start value, marks a
// refused text. The flag tells whether the change notification is expected.
struct LimitCase {
    std::string value;
    std::int64_t stored;
    bool announced;
};

TEST_F(SettingsTest, WebLinkMaximumFileSizeIsTakenOnlyFromOneTo2048) {
    // The texts 0 and 2049 lie just outside the range and abc holds no number, so the field stays
    // at 512. 2048 is the upper bound and is taken. The text " 7x" gives 7: the leading blank is
    // skipped and reading ends at the first character that is no digit.
    const std::vector<LimitCase> cases = {
        {"0", 512, false}, {"2049", 512, false}, {"abc", 512, false}, {"2048", 2048, true}, {" 7x", 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // An accepted row leaves its value behind, so the start value is put back for each row.
        // Without this the last row would start from 2048 instead of 512.
        record_->setWebPublishMaxFileSize(512);
        resttest::NotificationRecorder posted({Settings::kWebPublishMaxFileSizeChange});
        postPolicy("NOTIFICATION_FILE_WEB_PUBLISH_MAX_FILE_SIZE", "webPublishMaxFileSize", c.value);
        EXPECT_EQ(record_->webPublishMaxFileSize(), c.stored);
        EXPECT_EQ(posted.entries().size(), c.announced ? 1u : 0u);
    }
}

TEST_F(SettingsTest, ReadingsOfTheSwitches) {
    struct SwitchCase {
        const char* notification;
        const char* key;
        std::string value;
        // Reads the record when it is called, not when the table is built, so it sees the value
        // left by the post of its own row.
        std::function<bool()> field;
        bool expected;
    };
    // Two readings are at work. Mail, password change, saved password and the enabling briefcase
    // switch count as on for the texts 00, 2, yes and no, and mail goes off for 0. The share and
    // call log switches need exactly 1, so true and 01 read as off. The rows share one record, and
    // their order matters: the text no has to bring mail back after 0 switched it off, and true
    // has to clear the share switch that 1 has just set.
    const std::vector<SwitchCase> cases = {
        {"NOTIFICATION_ENABLE_MAIL", "enableMail", "0", [&] { return record_->enableMail(); }, false},
        {"NOTIFICATION_ENABLE_MAIL", "enableMail", "no", [&] { return record_->enableMail(); }, true},
        {"NOTIFICATION_CHANGE_PASSWORD_ENABLE", "changePasswordEnable", "00",
         [&] { return record_->enabledChangePassword(); }, true},
        {"NOTIFICATION_DISABLE_SHARE", "disableShare", "1", [&] { return record_->disableShare(); }, true},
        {"NOTIFICATION_DISABLE_SHARE", "disableShare", "true", [&] { return record_->disableShare(); },
         false},
        {"NOTIFICATION_DISABLE_CALLLOG", "disableCallLog", "01", [&] { return record_->disableCallLog(); },
         false},
        {"NOTIFICATION_USE_SAVE_PASSWORD", "savePassword", "2", [&] { return record_->savePasswordServer(); },
         true},
        {"NOTIFICATION_OFFLINE_BRIEFCASE", "enableOfflineBriefCase", "yes",
         [&] { return record_->enableOfflineBriefCase(); }, true},
        {"NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", "disableOfflineBriefCase", "0",
         [&] { return record_->disableOfflineBriefCase(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.notification) + " " + c.value);
        postPolicy(c.notification, c.key, c.value);
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST_F(SettingsTest, ThePolicyOfEveryAnswerIsWrittenOnlyWhenItChanges) {
    // Every answer of the server carries the policy headers; the record (file and protected
    // store) is written when a value changes, not for each answer.
    int writes = 0;
    record_->setWriteObserver([&writes] { ++writes; });
    struct Step {
        const char* notification;
        const char* key;
        const char* value;
        // The running total of writes after this step, not the writes of the step alone. The log
        // switch starts disabled, so 1 leaves the total at 0 and 0 raises it to 1. Mail going off
        // makes 2, 30 days in place of 90 makes 3, and disabling the log again makes 4. The
        // repeated posts in between add nothing.
        int writes;
    };
    // (A new record has the offline log off, mail on and links kept 90 days.)
    for (const Step& step : {Step{"NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog", "1", 0},
                             Step{"NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog", "0", 1},
                             Step{"NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog", "0", 1},
                             Step{"NOTIFICATION_ENABLE_MAIL", "enableMail", "0", 2},
                             Step{"NOTIFICATION_ENABLE_MAIL", "enableMail", "0", 2},
                             Step{"NOTIFICATION_FILE_WEB_PUBLISH_MAX_DAY", "webPublishMaxDay", "30", 3},
                             Step{"NOTIFICATION_FILE_WEB_PUBLISH_MAX_DAY", "webPublishMaxDay", "30", 3},
                             Step{"NOTIFICATION_DISABLE_OFFLINELOG", "disableOffLineLog", "1", 4}}) {
        SCOPED_TRACE(std::string(step.notification) + " " + step.value);
        postPolicy(step.notification, step.key, step.value);
        EXPECT_EQ(writes, step.writes);
    }
    EXPECT_TRUE(record_->disableOffLineLog());
    EXPECT_FALSE(record_->enableMail());
    EXPECT_EQ(record_->webPublishMaxDay(), 30);
    // The observer refers to a local counter, while the record is also held by the fixture and the
    // delegate and so outlives this function. It is taken off before the counter goes out of
    // scope.
    record_->setWriteObserver(nullptr);
}

TEST_F(SettingsTest, ShareSwitchIsAnnouncedOnlyWhenItChanges) {
    // The first 1 changes the switch and gives one entry, the repeated 1 gives none, and the 0
    // brings the total to two.
    resttest::NotificationRecorder posted({Settings::kDisableShareChanged});
    postPolicy("NOTIFICATION_DISABLE_SHARE", "disableShare", "1");
    postPolicy("NOTIFICATION_DISABLE_SHARE", "disableShare", "1");
    EXPECT_EQ(posted.entries().size(), 1u);
    postPolicy("NOTIFICATION_DISABLE_SHARE", "disableShare", "0");
    EXPECT_EQ(posted.entries().size(), 2u);
}

TEST_F(SettingsTest, GuardedPoliciesWaitForTheSignInButton) {
    // Both posts ask for the opposite of the start values, which are 1 for chat and 0 for
    // notifications. While the login view is set, neither field may move.
    delegate_->setIsLoginView(true);
    postPolicy("NOTIFICATION_DISABLE_CHAT", "disableChat", "0");
    postPolicy("NOTIFICATION_ENABLE_NOTIFICATION", "enableNotification", "1");
    EXPECT_EQ(record_->disableChat(), 1);
    EXPECT_EQ(record_->enableNotification(), 0);

    delegate_->setIsLoginView(false);
    // Three posts follow but one announcement is expected. The first chat post turns 1 into 0, the
    // second finds 0 already there, and abc reads as 0, which the notification field already
    // holds, so no status refresh is posted.
    resttest::NotificationRecorder posted({Settings::kUpdateRightTabBar, Settings::kStatusWillRefresh});
    postPolicy("NOTIFICATION_DISABLE_CHAT", "disableChat", "0");
    postPolicy("NOTIFICATION_DISABLE_CHAT", "disableChat", "0");
    postPolicy("NOTIFICATION_ENABLE_NOTIFICATION", "enableNotification", "abc");  // 0: unchanged
    EXPECT_EQ(record_->disableChat(), 0);
    ASSERT_EQ(posted.entries().size(), 1u);
    EXPECT_EQ(posted.entries()[0].name, Settings::kUpdateRightTabBar);
}

TEST_F(SettingsTest, AutomaticDeviceIdIsMadeOnceForAnEmptyId) {
    config_->setBaseUUID(std::string("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
    resttest::NotificationRecorder posted({Settings::kDeviceIdUpdated, Settings::kAutoDeviceIdPolicyChanged});
    postPolicy("NOTIFICATION_AUTO_DEVICE_REGIST", "autoDeviceRegist", "1");
    // The second post finds an id already present and the policy unchanged, so it must neither
    // make a new id nor announce anything again.
    postPolicy("NOTIFICATION_AUTO_DEVICE_REGIST", "autoDeviceRegist", "1");
    const std::string id = record_->deviceID().value_or("");
    // The 36 characters are the four of the prefix and 32 upper-case hexadecimal digits without
    // dashes. A UUID written with dashes is also 36 long, so the length alone would not tell the
    // two apart; the character check does.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id.substr(0, 4), "dc04");
    EXPECT_EQ(id.substr(4).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(posted.named(Settings::kDeviceIdUpdated).size(), 1u);
    EXPECT_EQ(posted.named(Settings::kAutoDeviceIdPolicyChanged).size(), 1u);
    // Saved: a fresh record reads it back.
    ConfigInfo reread;
    reread.load();
    EXPECT_EQ(reread.deviceID(), id);
}

TEST_F(SettingsTest, ServerVersionTwoPointZeroSwitchesTheMemoScreensAndResetsTheNoteFont) {
    makeManager();
    // The record is taken again from the delegate once the manager exists, so that the checks
    // below read the record in use then, not necessarily the one SetUp installed.
    record_ = commonAppDelegate::configDefine();
    // A value other than 0 is needed here, or the reset checked below could not be seen.
    record_->setFontTypeSetting(3);
    resttest::NotificationRecorder posted({Settings::kEnablePdfViewerChanged});
    postPolicy("NOTIFICATION_CURRENT_SERVER_VERSION", "currentServerVersion", "2.0");
    EXPECT_EQ(manager_->useNewMemoUIFlag(), 200);
    EXPECT_EQ(record_->fontTypeSetting(), 0);
    EXPECT_EQ(config_->currentServerVersion(), "2.0");
    EXPECT_EQ(posted.entries().size(), 1u);
    postPolicy("NOTIFICATION_CURRENT_SERVER_VERSION", "currentServerVersion", "2.0");
    EXPECT_EQ(posted.entries().size(), 1u);  // unchanged version: not announced again
}

TEST_F(SettingsTest, PdfNoteSwitchedOffResetsTheFontAndIsAlwaysAnnounced) {
    record_->setFontTypeSetting(1);
    // Unlike the share switch, this one is announced for an unchanged value too, so two equal
    // posts give two entries. Listeners must cope with repeats.
    resttest::NotificationRecorder posted({Settings::kDisablePdfNoteChanged});
    postPolicy("NOTIFICATION_DISABLE_PDFNOTE", "disablePDFNote", "1");
    postPolicy("NOTIFICATION_DISABLE_PDFNOTE", "disablePDFNote", "1");
    EXPECT_TRUE(record_->disablePDFNote());
    EXPECT_EQ(record_->fontTypeSetting(), 0);
    EXPECT_EQ(posted.entries().size(), 2u);
}

TEST_F(SettingsTest, PageCountIsTakenOnTheMainThreadOnly) {
    postPolicy("NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", "pageCount", "12");
    EXPECT_EQ(settings_->pdfImageViewerPageCount(), 12);
    // Empty text gives -1, not 0. It also serves as the start value for the next step, where a 5
    // taken from the other thread would show.
    postPolicy("NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", "pageCount", "");
    EXPECT_EQ(settings_->pdfImageViewerPageCount(), -1);
    // The observer is called on the thread that posts, and the value is ignored there. Joining
    // before the check keeps the read from racing with the post.
    std::thread([] { postPolicy("NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", "pageCount", "5"); }).join();
    EXPECT_EQ(settings_->pdfImageViewerPageCount(), -1);
}

TEST_F(SettingsTest, ServerNoticeTextIsShownAsItStands) {
    // The percent sequences would be replaced or misread if the text were used as a format string,
    // so they must come out unchanged. The second post has an empty message and raises no alert,
    // which is why two posts leave one.
    postPolicy("NOTIFICATION_INFORMATION_CHANGED", "responseString",
               "<Error><Code>X</Code><Message>Disk %@ %n full</Message></Error>");
    postPolicy("NOTIFICATION_INFORMATION_CHANGED", "responseString", "<Error><Message></Message></Error>");
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Disk %@ %n full");
}

TEST_F(SettingsTest, ReadOnlyPathRules) {
    struct PrefixCase {
        std::string path;
        std::string readonlyPath;
        bool expected;
    };
    // A match must end at a folder boundary: /FOLDER/ab begins with the characters of /FOLDER/a
    // but is a sibling, while /FOLDER/a/b lies inside. Empty text on either side matches nothing;
    // as a plain prefix, an empty read-only path would cover every folder.
    const std::vector<PrefixCase> cases = {
        {"/FOLDER/a", "/FOLDER/a", true},
        {"/FOLDER/a/", "/FOLDER/a", true},
        {"/FOLDER/a/b", "/FOLDER/a", true},
        {"/FOLDER/ab", "/FOLDER/a", false},
        {"/FOLDER/a/b", "/FOLDER/a/", true},
        {"/FOLDER/ab", "/FOLDER/a/", false},
        {"", "/FOLDER/a", false},
        {"/FOLDER/a", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " under " + c.readonlyPath);
        EXPECT_EQ(Settings::hasPrefixPath(c.path, c.readonlyPath), c.expected);
    }

    auto folder = std::make_shared<fileInformation>();
    folder->setFileType(fileInformation::kFileTypeFolder);
    folder->setUk(std::string("/FOLDER/ro"));
    folder->setFullPath(std::string("/FOLDER/ro"));
    folder->setIsReadOnly(true);
    settings_->processReadOnlyOfFileInfo(folder, false);
    // The lookup uses the uniform path derived from the record, not its raw key. One stored path
    // is enough to answer for the folder and for what lies below it.
    const auto path = Path::uniformPathOfFileInfo(folder);
    ASSERT_TRUE(path);
    EXPECT_TRUE(settings_->folderIsReadOnly(*path));
    EXPECT_TRUE(settings_->folderIsReadOnly(*path + "/inner"));
    EXPECT_EQ(settings_->readonlyPaths().size(), 1u);

    // With an empty list no folder is left to keep, so the stored path goes.
    settings_->removeOldReadOnlyOfFileInfo({});
    EXPECT_TRUE(settings_->readonlyPaths().empty());
}

TEST_F(SettingsTest, UploadFoldersFallBackToTheDefaults) {
    // Nothing has been chosen yet, so each getter answers its default. The album and memo defaults
    // contain a date part, so the expected text is built with the same helpers instead of being
    // fixed.
    EXPECT_EQ(settings_->uploadFolderOfFvrt(), "/FOLDER/.Favorite.");
    EXPECT_EQ(settings_->uploadFolderOfAlbum(), "/FOLDER/Photos/" + Path::partialTodayPathFromDate());
    EXPECT_EQ(settings_->uploadBinderOfMemo(), "/FOLDER/.MEMO./" + Path::partialCurrentMouthPathFromDate());

    // Index 0 is the album and 2 the recorder, as the fields checked below show. Index 7 adds no
    // title. The titles follow the order of selection, 2 before 0, not the order of the category
    // list.
    settings_->setSelectedUploadCategoryIndexes({2, 0, 7});
    settings_->saveUploadFolder(std::string("/SHAREFOLDER/team"));
    EXPECT_EQ(record_->uploadFolderOfRecorder(), "/SHAREFOLDER/team");
    EXPECT_EQ(record_->uploadFolderOfAlbum(), "/SHAREFOLDER/team");
    EXPECT_EQ(settings_->uploadFolder(), "/SHAREFOLDER/team");
    EXPECT_EQ(settings_->uploadFolderOfAlbum(), "/SHAREFOLDER/team");
    const auto titles = Settings::uploadCategories();
    EXPECT_EQ(settings_->selectedUploadCategories(), titles[2] + ", " + titles[0]);

    settings_->clearUploadFolder({0});
    // Clearing removes the value altogether instead of storing empty text, and the folder of the
    // category that was not named stays.
    EXPECT_FALSE(record_->uploadFolderOfAlbum());
    EXPECT_EQ(record_->uploadFolderOfRecorder(), "/SHAREFOLDER/team");
}

TEST_F(SettingsTest, ExportCleanUpDeletesOnlyFilesOfTheExportFolder) {
    const std::string exported = Path::fullPathOfTempFile("report.pdf", std::string("export"));
    std::ofstream(exported) << "x";
    settings_->setExportTmpFileName(exported);
    // The flag is static and so outlives the settings object of a test. It is reset before each
    // half, so that an earlier send cannot decide the outcome.
    Settings::setSendingToOtherApp(false);
    // Closing the menu while a send runs must leave the file, because the other application may
    // still be reading it. The end of the send is what deletes it.
    settings_->willBeginSendingToApplication();
    settings_->didDismissOpenInMenu();  // the send is still running
    EXPECT_TRUE(ns::FileManager::fileExists(exported));
    settings_->didEndSendingToApplication();
    EXPECT_FALSE(ns::FileManager::fileExists(exported));

    const std::string elsewhere = Path::fullPathOfFile("keep.pdf");
    std::ofstream(elsewhere) << "x";
    // This file is registered as the export file and no send is running, yet it lies outside the
    // export folder. The location decides, so the registered name alone must not get a file
    // deleted.
    settings_->setExportTmpFileName(elsewhere);
    Settings::setSendingToOtherApp(false);
    settings_->didDismissOpenInMenu();
    EXPECT_TRUE(ns::FileManager::fileExists(elsewhere));
}

}  // namespace
