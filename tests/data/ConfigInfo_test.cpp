/*
 * Exercises the settings record ConfigInfo against a temporary home folder: its defaults, its XML
 * form, its split between a plain file and a protected store, and its handling of damaged files
 * and concurrent saves. A test typically fills one record, calls save(), then builds a second
 * record over the same file and store and calls load(), which stands for a restart of the app. The
 * damage tests also depend on the notices held by DamagedFiles, shared between tests, so they
 * reset them before and after use.
 */
#include "Classes/data/ConfigInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/ProtectedStore.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/TempDir.h"

namespace {

using ns::FileManager;

// The element names of the file, in the order they are written.
const std::vector<std::string> kFileOrder = {
    "companyCode",
    "userName",
    "firstFace",
    "lastLoginTime",
    "showDownloadLogOn",
    "autoFileLockOn",
    "cacheOn",
    "useCustomizedPdfViewer",
    "information",
    "spaceSize",
    "usedSpaceSize",
    "fullName",
    "deviceID",
    "leftRightMode",
    "uploadFolderOfAlbum",
    "uploadFolderOfMemo",
    "uploadFolderOfRecorder",
    "uploadFolderOfFvrt",
    "savePasswordClient",
    "savePasswordServer",
    "lastSessionSignOut",
    "offlineNotifyDifference",
    "dateAppKill",
    "isAutoSignOut",
    "autoSignOutTimeOut",
    "defaultPicSizeSelectedIndex",
    "defaultRedirectSave",
    "enabledChangePassword",
    "enableMail",
    "webPublishMaxFileSize",
    "webPublishMaxDay",
    "webPublishMaxCount",
    "webPublishInitDay",
    "webPublishInitCount",
    "disableAcceptFileFromOtherApp",
    "disableSendFileToOtherApp",
    "disableCalendar",
    "disablePhoneBookAndGroup",
    "disableTvOut",
    "disableAlbum",
    "disableMemo",
    "disableRecorder",
    "enablePDFViewer",
    "disablePDFNote",
    "disableOffLineLog",
    "disableCallLog",
    "disableShare",
    "firstUseGPS",
    "sortType",
    "personalConfidentialInfoShowed",
    "fontTypeSetting",
    "disableOfflineBriefCase",
    "enableOfflineBriefCase",
    "timeOfflineBriefCase",
    "enableMustCallRecording",
    "isOfflineBriefCaseDownloading",
    "isUserLogining",
    "disableBinder",
    "disableChat",
    "enableNotification",
    "mainMenuStyleLocal",
    "isFirstEnterSaaS204",
};

// Decides the expected type attribute: a name from kFileOrder found here must be written as
// "string", and one that is not found must be "integer", flags included. A new text element
// therefore has to be added to both lists, or the file order test expects the wrong type for it.
const std::vector<std::string> kStringFields = {
    "companyCode",
    "userName",
    "lastLoginTime",
    "information",
    "spaceSize",
    "usedSpaceSize",
    "fullName",
    "userKey",
    "kigyoID",
    "deviceID",
    "uploadFolderOfAlbum",
    "uploadFolderOfMemo",
    "uploadFolderOfRecorder",
    "uploadFolderOfFvrt",
    "dateAppKill",
};

// Gives a test its own home folder and protected store. Records made in one test share both, so a
// second make() sees what the first one saved, while nothing carries over to the next test's
// folder.
class ConfigInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The home directory is static state of FileManager and has to be set before a record is
        // asked for its savePath(), so that the record files land in the temporary folder.
        FileManager::setHomeDirectory(home_.str());
        store_ = std::make_shared<ns::ProtectedStore>(home_.str() + "/keys");
    }
    // Runs before the fixture's members are destroyed, so the static home path stops naming home_
    // while that folder still exists.
    void TearDown() override { FileManager::setHomeDirectory(""); }

    // Builds a fresh record with the two build configuration values as arguments. The item name is
    // fixed, so secrets saved by one record are found by the next, and tests read the store
    // directly under the same name.
    std::shared_ptr<ConfigInfo> make(std::int64_t firstFace = 0, bool referenceLog = false) {
        ConfigInfo::Setup setup;
        setup.defaultFirstFace = firstFace;
        setup.configReferenceLogDefault = referenceLog;
        setup.protectedStore = store_;
        setup.protectedItemName = "test.ConfigInfo";
        return std::make_shared<ConfigInfo>(setup);
    }

    // A file that cannot be read gives an empty text. Checks that a secret is absent also hold for
    // an empty text, so callers assert that save() succeeded first.
    std::string fileText(const ConfigInfo& record) const {
        auto bytes = FileManager::readFile(record.savePath());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    // A text that does not parse gives an empty document instead of a failure here; the caller's
    // ASSERT_TRUE on the document is what stops the test.
    ns::XmlDocument fileDocument(const ConfigInfo& record) const {
        auto document = ns::XmlDocument::parse(fileText(record));
        return document ? std::move(*document) : ns::XmlDocument();
    }

    // Returns void because the ASSERT macros need that. A failed assertion leaves this helper but
    // not the calling test, which then runs on with the failure recorded.
    void writeFile(const ConfigInfo& record, const std::string& text) {
        ASSERT_TRUE(FileManager::writeFile(record.savePath(), std::string_view(text), true));
    }

    testsupport::TempDir home_;
    std::shared_ptr<ns::ProtectedStore> store_;
};

TEST_F(ConfigInfoTest, DefaultsOfANewRecord) {
    auto record = make();
    EXPECT_EQ(record->entityName(), "ConfigInfo");
    // Numbers and flags are both held as 64-bit integers, so a flag that is true compares as 1.
    // The name is printed on a mismatch, and EXPECT_EQ lets the remaining rows be checked after
    // one has failed.
    struct Case {
        const char* name;
        std::int64_t actual;
        std::int64_t expected;
    };
    const std::vector<Case> integers = {
        {"maxLogCount", record->maxLogCount(), 50},
        {"cacheOn", record->cacheOn(), 1},
        {"showDownloadLogOn", record->showDownloadLogOn(), 0},
        {"autoFileLockOn", record->autoFileLockOn(), 0},
        {"leftRightMode", record->leftRightMode(), -1},
        {"offlineNotifyDifference", record->offlineNotifyDifference(), 1},
        {"defaultPicSizeSelectedIndex", record->defaultPicSizeSelectedIndex(), 1},
        {"defaultRedirectSave", record->defaultRedirectSave(), 0},
        {"isShowRenameDialog", record->isShowRenameDialog(), 0},
        {"enabledChangePassword", record->enabledChangePassword(), 1},
        {"enableMail", record->enableMail(), 1},
        {"webPublishMaxFileSize", record->webPublishMaxFileSize(), 512},
        {"webPublishMaxDay", record->webPublishMaxDay(), 90},
        {"webPublishMaxCount", record->webPublishMaxCount(), 100},
        {"webPublishInitDay", record->webPublishInitDay(), 2},
        {"webPublishInitCount", record->webPublishInitCount(), 3},
        {"disableAcceptFileFromOtherApp", record->disableAcceptFileFromOtherApp(), 0},
        {"disableSendFileToOtherApp", record->disableSendFileToOtherApp(), 0},
        {"enablePDFViewer", record->enablePDFViewer(), 0},
        {"disablePDFNote", record->disablePDFNote(), 1},
        {"disableOffLineLog", record->disableOffLineLog(), 1},
        {"disableCallLog", record->disableCallLog(), 0},
        {"disableShare", record->disableShare(), 0},
        {"disableChat", record->disableChat(), 1},
        {"disableBinder", record->disableBinder(), 1},
        {"firstUseGPS", record->firstUseGPS(), 1},
        {"personalConfidentialInfoShowed", record->personalConfidentialInfoShowed(), 0},
        {"fontTypeSetting", record->fontTypeSetting(), 0},
        {"enableOfflineBriefCase", record->enableOfflineBriefCase(), 0},
        {"disableOfflineBriefCase", record->disableOfflineBriefCase(), 1},
        {"isOfflineBriefCaseDownloading", record->isOfflineBriefCaseDownloading(), 0},
        {"iruFlag", record->iruFlag(), 1},
        {"syncCount", record->syncCount(), 0},
        {"firstFace", record->firstFace(), 0},
        {"disableCalendar", record->disableCalendar(), 0},
        {"enableNotification", record->enableNotification(), 0},
    };
    for (const Case& c : integers) EXPECT_EQ(c.actual, c.expected) << c.name;
    // A new record tells an empty text from no value: deviceID starts as "", while companyCode and
    // the passwords hold nothing at all.
    EXPECT_EQ(record->deviceID(), "");
    EXPECT_FALSE(record->companyCode().has_value());
    EXPECT_FALSE(record->userPass().has_value());
    EXPECT_FALSE(record->theNewPass().has_value());
    EXPECT_TRUE(record->renameDialog().expired());

    // The two values of the build configuration.
    auto branded = make(4, true);
    // Both results differ from the plain record above, where firstFace and showDownloadLogOn are
    // 0, so they can come only from the arguments 4 and true.
    EXPECT_EQ(branded->firstFace(), 4);
    EXPECT_EQ(branded->showDownloadLogOn(), 1);
}

TEST_F(ConfigInfoTest, SavedFileHoldsEveryPersistedFieldInOrderAndNoSecret) {
    auto record = make();
    // The angle brackets matter: in XML the password would be escaped, so the search below looks
    // for the raw form "pass<1>" as well as "pass&lt;1&gt;".
    record->setUserPass(std::string("pass<1>"));
    record->setOldPass(std::string("old-secret"));
    record->setAuthorization(std::string("a:b:c:d"));
    record->setTheNewPass(std::string("next-secret"));
    record->setCompanyCode(std::string("ACME"));
    record->setUserKey(std::string("user-key-secret"));
    record->setKigyoID(std::string("company-id-secret"));
    ASSERT_TRUE(record->save());

    ns::XmlDocument document = fileDocument(*record);
    ASSERT_TRUE(document);
    EXPECT_EQ(document.root().name(), "ConfigInfo");
    const auto children = document.root().childElements();
    // Stops the test on a wrong count, because the loop below indexes children by the positions of
    // kFileOrder and would run past the end of a shorter list.
    ASSERT_EQ(children.size(), kFileOrder.size());
    for (std::size_t i = 0; i < kFileOrder.size(); ++i) {
        EXPECT_EQ(children[i].name(), kFileOrder[i]);
        const bool isString =
            std::find(kStringFields.begin(), kStringFields.end(), kFileOrder[i]) != kStringFields.end();
        EXPECT_EQ(children[i].attribute("type"), isString ? "string" : "integer") << kFileOrder[i];
    }
    EXPECT_EQ(document.root().firstChildElement("leftRightMode").text(), "-1");
    EXPECT_EQ(document.root().firstChildElement("offlineNotifyDifference").text(), "1");
    // userName was never set, yet its element is in the file with an empty text. Fields without a
    // value are written rather than left out, which keeps the element count fixed.
    EXPECT_EQ(document.root().firstChildElement("userName").text(), "");
    const std::string text = fileText(*record);
    // The element names are searched for as well as the values, so even an empty userPass or
    // kigyoID element would fail the test.
    for (const char* secret : {"pass<1>", "pass&lt;1&gt;", "old-secret", "a:b:c:d", "next-secret", "userPass",
                               "oldPass", "authorization", "theNewPass", "user-key-secret", "userKey",
                               "company-id-secret", "kigyoID"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }

    // The secrets are in the protected store instead.
    auto secrets = store_->load("test.ConfigInfo");
    ASSERT_TRUE(secrets.has_value());
    EXPECT_EQ((*secrets)["userPass"], ns::Value("pass<1>"));
    EXPECT_EQ((*secrets)["oldPass"], ns::Value("old-secret"));
    EXPECT_EQ((*secrets)["authorization"], ns::Value("a:b:c:d"));
    EXPECT_EQ((*secrets)["userKey"], ns::Value("user-key-secret"));
    EXPECT_EQ((*secrets)["kigyoID"], ns::Value("company-id-secret"));
    // theNewPass was set before the save but is in neither place: it lives in memory alone, so a
    // restart loses it.
    EXPECT_EQ(secrets->count("theNewPass"), 0u);
    // The file is the user's alone, and the description shows no secret either.
    struct stat st {};
    ASSERT_EQ(::stat(record->savePath().c_str(), &st), 0);
    // st_mode also carries the file type, and the mask keeps just the permission bits: a regular
    // file with mode 0100600 gives 0600, read and write for the owner and nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(record->description().find("user-key-secret"), std::string::npos);

    // A cleared secret leaves the store.
    record->setOldPass(std::nullopt);
    ASSERT_TRUE(record->save());
    EXPECT_EQ(store_->load("test.ConfigInfo")->count("oldPass"), 0u);
}

TEST_F(ConfigInfoTest, SaveAndLoadGiveTheSameValues) {
    auto out = make();
    out->setCompanyCode(std::string("ACME"));
    // The ampersand must be escaped on writing and restored on reading for the name to come back
    // unchanged.
    out->setUserName(std::string("user & co"));
    out->setUserPass(std::string("secret"));
    out->setAuthorization(std::string("1:2:3:4"));
    out->setFirstFace(3);
    out->setLeftRightMode(1);
    out->setDisableBinder(0);
    out->setEnablePDFViewer(true);
    out->setDisablePDFNote(false);
    out->setWebPublishMaxFileSize(2048);
    out->setDateAppKill(std::string("1700000000.500000"));
    out->setIsFirstEnterSaaS204(true);
    // The value 10 differs from the default 50, so finding 50 after the restart shows that this
    // field does not travel through the file.
    out->setMaxLogCount(10);  // kept in memory only
    ASSERT_TRUE(out->save());

    // A restart: a fresh record loads the file and the store.
    auto in = make();
    ASSERT_TRUE(in->load());
    EXPECT_EQ(in->companyCode(), "ACME");
    EXPECT_EQ(in->userName(), "user & co");
    EXPECT_EQ(in->userPass(), "secret");
    EXPECT_EQ(in->authorization(), "1:2:3:4");
    EXPECT_EQ(in->oldPass(), std::nullopt);  // never set: not in the store
    EXPECT_EQ(in->firstFace(), 3);
    EXPECT_EQ(in->leftRightMode(), 1);
    EXPECT_EQ(in->disableBinder(), 0);
    EXPECT_TRUE(in->enablePDFViewer());
    EXPECT_FALSE(in->disablePDFNote());
    EXPECT_EQ(in->webPublishMaxFileSize(), 2048);
    EXPECT_EQ(in->dateAppKill(), "1700000000.500000");
    EXPECT_TRUE(in->isFirstEnterSaaS204());
    EXPECT_EQ(in->maxLogCount(), 50);
    // Texts that had no value come back as the empty text.
    EXPECT_EQ(in->information(), "");
    EXPECT_EQ(in->uploadFolderOfFvrt(), "");
    // Every number and flag of the file form is the same after the round trip.
    auto outDoc = out->entity2XmlElement();
    auto inDoc = in->entity2XmlElement();
    for (const std::string& name : kFileOrder) {
        if (std::find(kStringFields.begin(), kStringFields.end(), name) != kStringFields.end()) continue;
        EXPECT_EQ(inDoc.root().firstChildElement(name).text(), outDoc.root().firstChildElement(name).text())
            << name;
    }
}

TEST_F(ConfigInfoTest, MissingAndOddElementsOnLoading) {
    auto record = make(5);
    // The odd values pin down how integers are read: leading blanks are skipped, a sign is
    // accepted, and reading stops at the first character that is no digit. So "30min" gives 30, "
    // -2" gives -2 and "none" gives 0. The element cacheOn_typo checks that names must match
    // whole; a prefix match would turn cacheOn to 0.
    writeFile(*record,
              "<?xml version=\"1.0\"?><Settings>"  // a root of another name is read too
              "<cacheOn_typo>0</cacheOn_typo>"
              "<autoSignOutTimeOut type=\"integer\">30min</autoSignOutTimeOut>"
              "<sortType type=\"integer\">none</sortType>"
              "<disableChat type=\"integer\"> -2</disableChat>"
              "<companyCode type=\"string\">C1</companyCode>"
              "</Settings>");
    // Three values are in play: 9 is the current one, 5 the configured one and 0 the usual
    // default. Getting 5 after the load shows which of them a missing element falls back to.
    record->setFirstFace(9);
    ASSERT_TRUE(record->load());
    EXPECT_EQ(record->firstFace(), 5);  // missing: the build configuration's value, not the current one
    EXPECT_EQ(record->cacheOn(), 1);    // missing: the default stays
    EXPECT_EQ(record->autoSignOutTimeOut(), 30);
    EXPECT_EQ(record->sortType(), 0);
    EXPECT_EQ(record->disableChat(), -2);
    EXPECT_EQ(record->companyCode(), "C1");
    // A missing text element gives the empty text, not an absent value, although userName had no
    // value before the load.
    EXPECT_EQ(record->deviceID(), "");
    EXPECT_EQ(record->userName(), "");

    // A file that is missing or not XML changes nothing.
    auto untouched = make();
    // This record has the same path as the one above, so the garbage replaces that file. The X
    // would be gone if load() cleared the fields before it knew that the text parses.
    untouched->setCompanyCode(std::string("X"));
    writeFile(*untouched, "garbage");
    EXPECT_FALSE(untouched->load());
    EXPECT_EQ(untouched->companyCode(), "X");
    EXPECT_EQ(untouched->cacheOn(), 1);
}

TEST_F(ConfigInfoTest, ARecordFileThatCannotBeReadIsKeptAsideSaidAndSavedAnew) {
    // Holds the text of a valid record whose companyCode is OUTSIDE. The damage cases are built
    // from it, and the file is removed afterwards so that the first case starts with a free path.
    std::string whole;
    {
        auto model = make();
        model->setCompanyCode(std::string("OUTSIDE"));
        ASSERT_TRUE(model->save());
        whole = fileText(*model);
        ASSERT_TRUE(FileManager::removeItem(model->savePath()));
    }
    for (testsupport::Damage damage : testsupport::allDamages()) {
        SCOPED_TRACE(testsupport::damageName(damage));
        // Notices from an earlier case would still be waiting and would break the count of exactly
        // one below.
        ns::DamagedFiles::resetForTesting();
        testsupport::TempDir outside;
        auto record = make();
        // The shift gives 2147483648, so the number passed is 2147483649. The ull suffix is needed
        // because the result does not fit in a 32-bit int.
        const auto made = testsupport::craftDamagedRecord(damage, record->savePath(), whole, (2ull << 30) + 1,
                                                          outside.str());
        EXPECT_FALSE(record->load());
        testsupport::expectOutsideNotOpened(made);
        // A value of OUTSIDE here would mean that content of the crafted file had been taken over
        // despite the failed load.
        EXPECT_EQ(record->companyCode(), std::nullopt);
        testsupport::expectKeptAsideAndSaid(made, 64 * 1024);
        const auto told = ns::DamagedFiles::waitingForTesting();
        // Has to be an ASSERT, as told[0] is read next and does not exist in an empty list.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("sign-in settings"), std::string::npos) << told[0];
        record->setCompanyCode(std::string("MINE"));
        ASSERT_TRUE(record->save());
        testsupport::expectSavedBesideTheCopy(made);
        // Loading the newly saved file must succeed without adding a notice, so the count stays at
        // 1 from the damaged load.
        auto again = make();
        ASSERT_TRUE(again->load());
        EXPECT_EQ(again->companyCode(), "MINE");
        EXPECT_EQ(ns::DamagedFiles::waitingForTesting().size(), 1u);
        // The home folder lasts for the whole test, not for one case. The copies and the new
        // record are removed so that the next case finds the path free and counts just its own
        // copies.
        for (const auto& copy : ns::DamagedFiles::copiesOf(record->savePath())) ASSERT_TRUE(FileManager::removeItem(copy));
        ASSERT_TRUE(FileManager::removeItem(record->savePath()));
    }
    ns::DamagedFiles::resetForTesting();
}

// Whole XML of another kind in the record's place (a property list, say) is no record: it is
// kept aside and said, and the record starts afresh.
TEST_F(ConfigInfoTest, ARecordFileOfAnotherKindIsKeptAsideAndSaid) {
    // A different root name alone is not refused, as MissingAndOddElementsOnLoading reads a
    // Settings root. The dictionary case even carries a companyCode key, which must not be picked
    // up as the record's field.
    const std::vector<std::pair<const char*, ns::Value>> kinds = {
        {"a property list array", ns::Value::array({ns::Value("C1")})},
        {"a property list dictionary", ns::Value::dictionary({{"companyCode", ns::Value("C1")}})},
        {"a property list string", ns::Value("C1")},
    };
    for (const auto& [kind, value] : kinds) {
        SCOPED_TRACE(kind);
        ns::DamagedFiles::resetForTesting();
        auto record = make();
        const std::string bytes = *ns::PropertyList::xmlFromValue(value);
        writeFile(*record, bytes);
        EXPECT_FALSE(record->load());
        EXPECT_EQ(record->companyCode(), std::nullopt);
        const auto copies = ns::DamagedFiles::copiesOf(record->savePath());
        ASSERT_EQ(copies.size(), 1u);
        // The copy must match the original byte for byte, so setting a file aside loses nothing of
        // it.
        EXPECT_EQ(testsupport::fileContent(copies[0]), bytes);
        const auto told = ns::DamagedFiles::waitingForTesting();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
        for (const auto& copy : copies) ASSERT_TRUE(FileManager::removeItem(copy));
    }
    ns::DamagedFiles::resetForTesting();
}

// The records' folder a file, or a link to a folder outside the home: it is set aside and said,
// nothing outside is read or moved, and the record is saved in a folder made anew.
TEST_F(ConfigInfoTest, ARecordFolderThatIsAFileOrALinkIsSetAsideAndMadeAnew) {
    // Text of a valid record, placed outside the home below; reading it through the link would
    // make companyCode OUTSIDE.
    std::string whole;
    {
        auto model = make();
        model->setCompanyCode(std::string("OUTSIDE"));
        ASSERT_TRUE(model->save());
        whole = fileText(*model);
    }
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a folder outside the home" : "a file");
        ns::DamagedFiles::resetForTesting();
        testsupport::TempDir outside;
        auto record = make();
        const std::filesystem::path file(record->savePath());
        const std::string folder = file.parent_path().string();
        // The folder left by the previous save has to go first, since the file or link is created
        // at that very path.
        ASSERT_TRUE(FileManager::removeItem(folder));
        // The outside file has the same name as the record file, so following the link would find
        // a valid record and load() would succeed.
        ASSERT_TRUE(FileManager::writeFile((outside.path() / file.filename()).string(), std::string_view(whole), false));
        if (link) {
            std::filesystem::create_directory_symlink(outside.path(), folder);
        } else {
            ASSERT_TRUE(FileManager::writeFile(folder, std::string_view(whole), false));
        }
        EXPECT_FALSE(record->load());
        EXPECT_EQ(record->companyCode(), std::nullopt);
        const auto copies = ns::DamagedFiles::copiesOf(folder);
        ASSERT_EQ(copies.size(), 1u);
        // It is the link itself that is set aside, not the folder it points to, so the copy must
        // still be a symlink. In the other case the copy must be a plain file.
        EXPECT_EQ(link ? std::filesystem::is_symlink(copies[0]) : std::filesystem::is_regular_file(copies[0]), true);
        const auto told = ns::DamagedFiles::waitingForTesting();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];

        record->setCompanyCode(std::string("MINE"));
        ASSERT_TRUE(record->save());
        // symlink_status does not follow links, so a link to a directory left at this path would
        // fail the check, where a plain is_directory(folder) would accept it.
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
        auto again = make();
        ASSERT_TRUE(again->load());
        EXPECT_EQ(again->companyCode(), "MINE");
        // The outside file still has its old text, and the count of one entry below shows that
        // nothing was added next to it.
        EXPECT_EQ(testsupport::fileContent((outside.path() / file.filename()).string()), whole);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.path()), std::filesystem::directory_iterator()), 1);
        for (const auto& copy : copies) ASSERT_TRUE(FileManager::removeItem(copy));
    }
    ns::DamagedFiles::resetForTesting();
}

// The records' folder replaced by a link to a folder outside the home after the start: the next
// save sets the link aside, says it once and saves in a folder made anew; nothing outside is
// written, renamed or made.
TEST_F(ConfigInfoTest, ARecordFolderLinkedOutsideAfterTheStartIsNeverWrittenThrough) {
    ns::DamagedFiles::resetForTesting();
    testsupport::TempDir outside;
    auto record = make();
    record->setCompanyCode(std::string("FIRST"));
    ASSERT_TRUE(record->save());
    const std::filesystem::path file(record->savePath());
    // The swap comes after a successful save by the same record object. A folder check made just
    // once, at the first save or at load, would not notice it, and the second save would write
    // through the link.
    const auto swapped = testsupport::swapFolderForLinkOutside(file.parent_path().string(), outside.str());
    record->setCompanyCode(std::string("MINE"));
    ASSERT_TRUE(record->save());
    testsupport::expectSavedInsideAndSaidOnce(swapped, file.filename().string());
    auto again = make();
    ASSERT_TRUE(again->load());
    EXPECT_EQ(again->companyCode(), "MINE");
    ns::DamagedFiles::resetForTesting();
}

TEST_F(ConfigInfoTest, AnOlderFileWithAClearPasswordMovesItIntoTheStore) {
    auto record = make();
    writeFile(*record,
              "<ConfigInfo><companyCode type=\"string\">C</companyCode>"
              "<userPass type=\"string\">clear-text</userPass>"
              "<authorization type=\"string\">old:auth</authorization></ConfigInfo>");
    // The store already holds an authorization for this record: the store wins for that one.
    ASSERT_TRUE(store_->save("test.ConfigInfo", {{"authorization", ns::Value("new:auth")}}));
    ASSERT_TRUE(record->load());
    EXPECT_EQ(record->userPass(), "clear-text");
    EXPECT_EQ(record->authorization(), "new:auth");

    // The load alone leaves the clear password in the file. This save writes the file without it
    // and puts it in the store, where the restarted record below finds it.
    ASSERT_TRUE(record->save());
    EXPECT_EQ(fileText(*record).find("clear-text"), std::string::npos);
    EXPECT_EQ(fileText(*record).find("userPass"), std::string::npos);
    EXPECT_EQ((*store_->load("test.ConfigInfo"))["userPass"], ns::Value("clear-text"));

    auto restarted = make();
    ASSERT_TRUE(restarted->load());
    EXPECT_EQ(restarted->userPass(), "clear-text");
    EXPECT_EQ(restarted->authorization(), "new:auth");
}

TEST_F(ConfigInfoTest, UnreadableStoreLeavesTheSecretsWithoutValue) {
    auto record = make();
    record->setUserPass(std::string("p"));
    ASSERT_TRUE(record->save());
    // Damages the store but leaves the record file intact. The load still succeeds, so lost
    // secrets do not cost the user the other settings.
    ASSERT_TRUE(FileManager::writeFile(store_->filePath(), std::string_view("damaged"), true));
    auto restarted = make();
    ASSERT_TRUE(restarted->load());
    EXPECT_FALSE(restarted->userPass().has_value());
}

// Three callers at once: the first writes, the second waits, the third returns at once; the
// waiting save writes the values as the third caller left them. Two writes in all.
TEST_F(ConfigInfoTest, ThreeConcurrentSavesWriteTwiceAndKeepTheLastValues) {
    auto record = make();
    std::mutex mutex;
    std::condition_variable changed;
    int writes = 0;
    bool release = false;
    // Called once for a write, on the thread that is saving. The first call announces itself and
    // then blocks until release is set, which holds that save open while the other callers arrive.
    // Waiting gives up the mutex, so the main thread can still take it.
    record->setWriteObserver([&] {
        std::unique_lock lock(mutex);
        ++writes;
        changed.notify_all();
        if (writes == 1) changed.wait(lock, [&] { return release; });
    });

    record->setCompanyCode(std::string("first"));
    std::thread writer([&] { EXPECT_TRUE(record->save()); });
    {
        // Without this wait the second thread might become the writer, or the main thread might
        // change companyCode before the first save has started.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return writes == 1; });  // the first save is writing
    }
    // The second save cannot signal that it is blocked, so the loop below polls syncCount until it
    // reaches 2: one caller writing and one waiting.
    std::thread waiter([&] { EXPECT_TRUE(record->save()); });
    while (record->syncCount() < 2) std::this_thread::yield();  // the second one waits for the lock

    // The changes must be made before save() is called. The waiting save reads the fields when its
    // turn comes, and that is how these values reach the file without a third write.
    record->setCompanyCode(std::string("third"));
    record->setSortType(2);
    EXPECT_TRUE(record->save());  // the third caller returns at once, its change handed over
    // The third caller was not added to the count. Its save() returned true although its values
    // were not yet written, so success here means handed over, not on disk.
    EXPECT_EQ(record->syncCount(), 2);

    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that the observer cannot test the predicate, miss the change and
        // then sleep through the notification.
        release = true;
    }
    changed.notify_all();
    writer.join();
    waiter.join();
    // Reading writes without the lock is fine here because both threads have been joined. A third
    // write would mean that the third caller had not been merged into the waiting one.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(record->syncCount(), 0);
    auto restarted = make();
    ASSERT_TRUE(restarted->load());
    EXPECT_EQ(restarted->companyCode(), "third");
    EXPECT_EQ(restarted->sortType(), 2);
}

// Each thread changes a field of its own and saves after each change, so a save may be merged into
// one that another thread has waiting. Whatever the interleaving, the file must end with the last
// value of all four fields.
TEST_F(ConfigInfoTest, ConcurrentSettersAndSavesLoseNoChange) {
    auto record = make();
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop goes on changing it while the threads
        // run; the record is shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i <= 3; ++i) {
                if (t == 0) record->setSortType(i);
                if (t == 1) record->setFontTypeSetting(i);
                if (t == 2) record->setUploadFolderOfAlbum("/FOLDER/" + std::to_string(i));
                if (t == 3) record->setTimeOfflineBriefCase(i);
                EXPECT_TRUE(record->save());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto restarted = make();
    ASSERT_TRUE(restarted->load());
    EXPECT_EQ(restarted->sortType(), 3);
    EXPECT_EQ(restarted->fontTypeSetting(), 3);
    EXPECT_EQ(restarted->uploadFolderOfAlbum(), "/FOLDER/3");
    EXPECT_EQ(restarted->timeOfflineBriefCase(), 3);
}

TEST_F(ConfigInfoTest, DescriptionMasksEverySecret) {
    auto record = make();
    record->setUserPass(std::string("u-secret"));
    record->setOldPass(std::string("o-secret"));
    record->setTheNewPass(std::string("n-secret"));
    record->setAuthorization(std::string("a-secret"));
    record->setCompanyCode(std::string("ACME"));
    const std::string text = record->description();
    // rfind with position 0 tries just the start of the text, so this is a test for the prefix;
    // the address after 0x varies between runs.
    EXPECT_EQ(text.rfind("<ConfigInfo: 0x", 0), 0u);
    for (const char* secret : {"u-secret", "o-secret", "n-secret", "a-secret"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    // The patterns start with the end of the previous line, so a field name has to match whole and
    // cannot be found as the tail of a longer one.
    EXPECT_NE(text.find(";\nuserPass = ***;\n"), std::string::npos) << text;
    EXPECT_NE(text.find(";\ntheNewPass = ***;\n"), std::string::npos);
    EXPECT_NE(text.find(";\ncompanyCode = \"ACME\";\n"), std::string::npos);
    // The description prints a flag as the word false, unlike the file, where the same field is an
    // integer element. A dialog handle that refers to nothing prints as <null>.
    EXPECT_NE(text.find(";\nsavePasswordClient = false;\n"), std::string::npos);
    EXPECT_NE(text.find(";\nrenameDialog = <null>;\n"), std::string::npos);
}

}  // namespace
