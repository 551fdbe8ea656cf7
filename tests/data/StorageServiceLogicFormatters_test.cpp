// The facade's formatters and small operations: size texts, names, badges, the web-link answer,
// the password policy text, briefcase paths, the upload-folder rules and the push-token commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

// Calls StorageServiceLogic's static helpers in small groups and compares the answers with literal
// texts and codes, or with values built from the same localisation and path helpers. Many of these
// helpers take no settings argument: a test first changes record_, config_ or settings_, then
// calls the helper, so the setter has to come before the expectation it serves. Each test gets a
// new ConfigInfo, so nothing set in one record carries over to the next test. Two tests also call
// startServer and then makeManager; the token test among them goes on to sign in before it sends
// its commands.
class StorageServiceLogicFormattersTest : public datatest::DataLayerTest {
protected:
    // The base SetUp runs first, so that its own preparation cannot replace the record handed to
    // the delegate here.
    void SetUp() override {
        DataLayerTest::SetUp();
        record_ = std::make_shared<ConfigInfo>();
        delegate_->setConfigDefine(record_);
    }
    // The same object the delegate holds: a change made through this pointer reaches the logic
    // without installing the record again, and a change made by the logic can be read back here.
    std::shared_ptr<ConfigInfo> record_;
};

TEST_F(StorageServiceLogicFormattersTest, FileSizeTexts) {
    // The unit is chosen from the raw byte count, before rounding. 1099511627775 is one byte short
    // of 1024^4, so it stays in GB; 1023.999... then rounds to "1024.0 GB", and one byte more
    // gives "1.0 TB". Plain bytes carry no decimal. The last rows exceed 32 bits, hence the 64-bit
    // type.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"},
        {1099511627775, "1024.0 GB"},
        {1099511627776, "1.0 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(StorageServiceLogic::formatFileSize(bytes), text) << bytes;
}

TEST_F(StorageServiceLogicFormattersTest, NamesAndTexts) {
    EXPECT_EQ(StorageServiceLogic::getNameFromSei(std::string("Sato"), std::string("Ken")), "Sato Ken");
    // An empty part and an absent one both drop the separating space, so no name starts or ends
    // with a blank.
    EXPECT_EQ(StorageServiceLogic::getNameFromSei(std::string(""), std::string("Ken")), "Ken");
    EXPECT_EQ(StorageServiceLogic::getNameFromSei(std::string("Sato"), std::nullopt), "Sato");
    EXPECT_FALSE(StorageServiceLogic::isZenKakuString(std::string("plain ASCII")));
    // The two escaped bytes are the UTF-8 form of one accented Latin letter, so the answer is true
    // for a non-ASCII character that is not a full-width one.
    EXPECT_TRUE(StorageServiceLogic::isZenKakuString(std::string("caf\xC3\xA9")));
    EXPECT_FALSE(StorageServiceLogic::isZenKakuString(std::nullopt));
}

TEST_F(StorageServiceLogicFormattersTest, AccessBadges) {
    auto file = std::make_shared<fileInformation>();
    file->setCanEdit(1);  // the owner: access type 1
    file->setEditpermission(0);
    file->setLockUserId(std::string("u-7"));
    EXPECT_EQ(StorageServiceLogic::getAccessImageName(file), "CanEdit_ReadOnly_Lock.png");
    // The same object is changed step by step, so each expectation depends on the setters above
    // it. Permission 1 without a lock user swaps the ReadOnly part for CanEditPartially and drops
    // the Lock part.
    file->setEditpermission(1);
    file->setLockUserId(std::nullopt);
    EXPECT_EQ(StorageServiceLogic::getAccessImageName(file), "CanEdit_CanEditPartially.png");
    // The read-only flag outranks the rest: access type 1 and permission 1 are still set, yet the
    // badge is the plain ReadOnly one.
    file->setIsReadOnly(true);
    EXPECT_EQ(StorageServiceLogic::getAccessImageName(file), "ReadOnly.png");
    // An access type without a badge gives no name at all rather than a default image, and a null
    // file does the same.
    EXPECT_EQ(StorageServiceLogic::getAccessImageAccess(4, 0, 0), std::nullopt);
    EXPECT_EQ(StorageServiceLogic::getAccessImageName(nullptr), std::nullopt);
    EXPECT_EQ(StorageServiceLogic::getAccessImageAccess(1, 0, 1), "CanEdit.png");
    EXPECT_EQ(StorageServiceLogic::getAccessImageAccess(1, 2, 1), "CanEdit_CanEditPartially.png");
    // With the first two arguments kept at 1 and 2, the third decides whether the CanEdit part
    // stays: 1 keeps it, 5 leaves CanEditPartially alone.
    EXPECT_EQ(StorageServiceLogic::getAccessImageAccess(1, 2, 5), "CanEditPartially.png");
    EXPECT_EQ(StorageServiceLogic::getAccessImageAccess(3, 0, 0), "ReadOnly.png");
}

TEST_F(StorageServiceLogicFormattersTest, WebLinkAnswerMissingElementsGiveNoEntry) {
    auto answer = StorageServiceLogic::parsePublishXMLData(
        "<?xml "
        "version=\"1.0\"?><Result><valid-day>7</valid-day><download-key>https://dl/x</download-key></"
        "Result>");
    EXPECT_EQ(answer.at("validDay"), "7");
    EXPECT_EQ(answer.at("downloadUrl"), "https://dl/x");
    // Counted rather than read with at(), which would throw on a missing key; the element absent
    // from the answer must leave no key, not an empty value.
    EXPECT_EQ(answer.count("downloadPassword"), 0u);
    EXPECT_TRUE(StorageServiceLogic::parsePublishXMLData("not xml").empty());
}

// The policy is a comma-separated list read by position. In "8,1,0,0,0" the first field gives the
// length line with 8 and the second the number line, while zeros add nothing. In "x,0,0,0,0,1" the
// first field is not a number and yields no line, but the sixth still adds its own.
TEST_F(StorageServiceLogicFormattersTest, PasswordPolicyText) {
    const std::string bullet = ns::localizedString("bullet_point");
    const std::string heading = ns::localizedString("password_policy") + "\n";
    struct Case {
        std::optional<std::string> policy;
        // No value means no text at all: a policy without a single active rule must not leave a
        // lone heading, and a list of three fields is refused whole even though its first two
        // would give lines.
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::string("8,1,0,0,0"), heading + bullet + ns::localizedFormat("password_policy_characters", 8) +
                                       "\n" + bullet + ns::localizedString("password_policy_number") + "\n"},
        {std::string("0,0,0,0,0"), std::nullopt},
        {std::string("8,1,1"), std::nullopt},
        {std::string("x,0,0,0,0,1"),
         heading + bullet + ns::localizedString("password_policy_differ_prev_pass") + "\n"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.value_or("(none)"));
        config_->setCurrentPasswordPolicy(c.policy);
        EXPECT_EQ(StorageServiceLogic::getPasswordPolicyContent(), c.expected);
    }
}

TEST_F(StorageServiceLogicFormattersTest, BriefcasePathsAndSwitch) {
    auto record = std::make_shared<fileInformation>();
    record->setUk(std::string("/SHAREFILE/abc123"));
    // The key alone is not enough; the record must also be flagged as a briefcase file. Once it
    // is, "/SHAREFILE/abc123" has its first part exchanged and is looked up as
    // "/BRIEFCASE/abc123".
    EXPECT_FALSE(StorageServiceLogic::getPathFromOffLineBriefCase(record));
    record->setIsBriefCaseFile(true);
    EXPECT_EQ(StorageServiceLogic::getPathFromOffLineBriefCase(record),
              Path::getOffLineLocalPath("/BRIEFCASE/abc123"));
    // The flag is still set here, so this shows the other half of the condition: a key under
    // /FOLDER/ gives no briefcase path.
    record->setUk(std::string("/FOLDER/x"));
    EXPECT_FALSE(StorageServiceLogic::getPathFromOffLineBriefCase(record));

    // A new record leaves the switch off; it is on after the disabling setting is false and the
    // enabling one true.
    EXPECT_FALSE(StorageServiceLogic::enableALLBriefCase());
    record_->setDisableOfflineBriefCase(false);
    record_->setEnableOfflineBriefCase(true);
    EXPECT_TRUE(StorageServiceLogic::enableALLBriefCase());
}

TEST_F(StorageServiceLogicFormattersTest, UploadFolderRules) {
    auto album = std::make_shared<fileInformation>();
    album->setUk(std::string("UK_TODAYALBUM"));
    EXPECT_TRUE(StorageServiceLogic::isNullALLUploadSet());
    EXPECT_FALSE(StorageServiceLogic::isJumpToShareFolder(album));
    // The album's key is matched to its own field in the record, and the folder stored there is
    // the answer. One filled field is also enough to make isNullALLUploadSet false.
    record_->setUploadFolderOfAlbum(std::string("/SHAREFOLDER/p"));
    EXPECT_EQ(StorageServiceLogic::isJumpToShareFolder(album), "/SHAREFOLDER/p");
    EXPECT_FALSE(StorageServiceLogic::isNullALLUploadSet());

    // Created before the clearing calls, since a recorder can only hold what is posted during its
    // lifetime.
    resttest::NotificationRecorder posted({"uploadSetClearBtnReset"});
    auto other = std::make_shared<fileInformation>();
    other->setUk(std::string("/FOLDER/x"));
    // A key that stands for no upload setting leaves the album's folder untouched.
    StorageServiceLogic::clearOneUploadSet(other);
    EXPECT_EQ(record_->uploadFolderOfAlbum(), "/SHAREFOLDER/p");
    StorageServiceLogic::clearOneUploadSet(album);
    EXPECT_FALSE(record_->uploadFolderOfAlbum());
    // Two entries for the two calls, although only the second one cleared a folder.
    EXPECT_EQ(posted.entries().size(), 2u);
}

TEST_F(StorageServiceLogicFormattersTest, TokenCommandsAgainstTheEmulator) {
    startServer();
    makeManager();
    EXPECT_EQ(StorageServiceLogic::registerToken(std::string()), 0);
    EXPECT_EQ(StorageServiceLogic::deleteToken(std::nullopt), 0);
    EXPECT_EQ(StorageServiceLogic::deleteTokenFromXMLFile({}), 0);
    // Checked before the sign-in, whose own traffic would fill the log: an empty token, an absent
    // one and an empty argument return 0 without a request.
    EXPECT_TRUE(server_->server().requests().empty());

    // The token routes want the account's Authorization: sign in first.
    auto record = commonAppDelegate::configDefine();
    // commonLogin takes the account from the record, so all three parts must be in place before it
    // is called.
    record->setCompanyCode(std::string("ACME"));
    record->setUserName(std::string("ann"));
    record->setUserPass(std::string("pw-1"));
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    // Drops the sign-in's requests, so that indexes 0 and 1 below are the two token commands.
    server_->server().clearRequests();
    EXPECT_EQ(StorageServiceLogic::registerToken(std::string("a1b2")), 1);
    EXPECT_EQ(StorageServiceLogic::deleteToken(std::string("a1b2")), 1);
    const auto requests = server_->server().requests();
    // An ASSERT, because the lines below index into the list and would read past its end if a
    // request were missing.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/TOKENREGIST/iPad/a1b2");
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].path, "/UNTOKENREGIST/iPad/a1b2");
}

TEST_F(StorageServiceLogicFormattersTest, NewLocalNamesAvoidTheLocalFileMap) {
    startServer();
    makeManager();
    const std::string name = StorageServiceLogic::createNewPathUKValue();
    EXPECT_EQ(name.size(), 32u);
}

}  // namespace

namespace {

TEST_F(StorageServiceLogicFormattersTest, FolderIconsByRule) {
    // Builds a new object on each call, using the key as the full path too. The read-only flag is
    // not set on it, which matters for the checks further down.
    auto folder = [](const std::string& uk, bool offline = false) {
        auto info = std::make_shared<fileInformation>();
        info->setFileType(fileInformation::kFileTypeFolder);
        info->setUk(uk);
        info->setFullPath(uk);
        info->setIsOffLineMode(offline);
        return info;
    };
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfo(folder("/SHAREFOLDER/team")),
              "icon_folder_share.png");
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfo(folder("UK_FVRTFOLDER")), "icon_folder_fvrt.png");
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfo(folder("/FOLDER/a")), "icon_folder.png");

    // A read-only folder online, as an offline copy, and the backup folder that is never shown so.
    auto readOnly = folder("/FOLDER/ro");
    readOnly->setIsReadOnly(true);
    // Stores the read-only state in the session settings under the folder's path. The folder built
    // next has no flag of its own, only that path as its key, and still gets the read-only icon.
    settings_->processReadOnlyOfFileInfo(readOnly, false);
    auto readOnlyUk = folder(*Path::uniformPathOfFileInfo(readOnly));
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfo(readOnlyUk), "icon_folder_readonly.png");
    // Same path, now in offline mode: the offline icon wins over the read-only one.
    auto offlineCopy = folder(*Path::uniformPathOfFileInfo(readOnly), true);
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfo(offlineCopy), "icon_folder_offline.png");
    auto backup = folder("/FOLDER/BackupFolder");
    backup->setIsReadOnly(true);
    settings_->processReadOnlyOfFileInfo(backup, false);
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfo(folder("/FOLDER/BackupFolder")),
              "icon_folder.png");

    auto favourites = folder("UK_FVRTFOLDER");
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfoIphoneInfoPath(favourites),
              "icon_folder_fvrt.png");
    // This variant also looks at the record: once the favourites have an upload folder, the same
    // object changes from the favourites icon to the plain one.
    record_->setUploadFolderOfFvrt(std::string("/FOLDER/links"));
    EXPECT_EQ(StorageServiceLogic::getFolderImageByFileInfoIphoneInfoPath(favourites), "icon_folder.png");

    auto picture = std::make_shared<fileInformation>();
    // Upper case on purpose: the extension is matched without regard to case.
    picture->setDisplayName(std::string("HOLIDAY.JPG"));
    EXPECT_EQ(StorageServiceLogic::getFileTypeByFileInfo(picture), 2);
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileInfoOnLine(picture), "icon_picture.png");
    picture->setDisplayName(std::string("notes.unknown"));
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileInfoOnLine(picture), "icon_other.png");
}

}  // namespace

namespace {

TEST_F(StorageServiceLogicFormattersTest, RowTimeAndMarkedIcons) {
    auto file = std::make_shared<fileInformation>();
    file->setFileType(fileInformation::kFileTypeFile);
    file->setDisplayName(std::string("report.pdf"));
    file->setLastModifiedTime(std::string("not a date"));
    EXPECT_FALSE(StorageServiceLogic::displayTime(file));
    EXPECT_FALSE(StorageServiceLogic::displayTime(nullptr));
    file->setLastModifiedTime(std::string("Sun, 06 Nov 1994 08:49:37 GMT"));
    const auto text = StorageServiceLogic::displayTime(file);
    ASSERT_TRUE(text);
    // Only year and month are compared, so a shift into a local time zone cannot break the test:
    // at UTC-10 this moment is 22:49 on 5 November.
    EXPECT_EQ(text->substr(0, 8), "1994-11-");
    // The date and time take the first 16 characters; the size follows, padded on the left to 10.
    // No size was set on the file, which shows as 0 B.
    EXPECT_EQ(text->substr(16), "       0 B");

    EXPECT_EQ(StorageServiceLogic::getIconHaveOrFile(file, StorageServiceLogic::kOfflineUpdateMark),
              "icon_pdf_upd.png");
    EXPECT_EQ(StorageServiceLogic::getIconHaveOrFile(file, StorageServiceLogic::kOfflineDeleteMark),
              "icon_pdf_del.png");
    // Only the two known marks are merged into the file type's icon name; another name comes back
    // unchanged.
    EXPECT_EQ(StorageServiceLogic::getIconHaveOrFile(file, "other.png"), "other.png");
    // A folder has no marked variant, so the mark's own image is returned.
    file->setFileType(fileInformation::kFileTypeFolder);
    EXPECT_EQ(StorageServiceLogic::getIconHaveOrFile(file, StorageServiceLogic::kOfflineUpdateMark),
              StorageServiceLogic::kOfflineUpdateMark);
}

}  // namespace

namespace {

TEST_F(StorageServiceLogicFormattersTest, RightTabTitlesFollowTheOrderAndSkipUnknownCodes) {
    // Seven codes go in and five titles come out: 9 and -1 are passed over without leaving a gap,
    // and the others keep their order.
    config_->setRightTabOrder({AppConfig::kRightTabSharedFiles, AppConfig::kRightTabChatRooms, 9, -1,
                               AppConfig::kRightTabPhotos, AppConfig::kRightTabBinder, AppConfig::kRightTabSending});
    const std::vector<std::string> expected = {
        config_->sharedFolderFuncName().value_or(""), ns::localizedString("word_chat"),
        config_->albumFuncName().value_or(""), ns::localizedString("word_binder"),
        config_->sendingFuncName().value_or("")};
    EXPECT_EQ(StorageServiceLogic::getRightTabOrderArray(), expected);
    // Absent names were turned into empty strings above, so these two checks make sure the
    // comparison could tell a wrong order from the right one.
    EXPECT_FALSE(expected[0].empty());
    EXPECT_NE(expected[0], expected[2]);

    // Comes last because the expected titles are read from the configuration; without one the list
    // is empty.
    delegate_->setConfig(nullptr);
    EXPECT_TRUE(StorageServiceLogic::getRightTabOrderArray().empty());
}

}  // namespace
