// Folder listings of the facade against the emulator (order, filtering, alerts of a failed
// listing), the offline store's paths served from the offline listing cache, listings by folder
// record, display paths, and the three searches with their request shapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "tests/data/FacadeServerTest.h"

namespace {

using List = StorageServiceLogic::FileInfoList;
using Options = StorageServiceLogic::OptionDictionary;

// Display names in list order, so one comparison checks both content and sorting. A record without
// a name shows up as an empty string instead of being skipped.
std::vector<std::string> names(const List& list) {
    std::vector<std::string> out;
    for (const auto& info : list) out.push_back(info->displayName().value_or(""));
    return out;
}

// Without a key one is made from the name: record("x", true) gets "/FOLDER/x", record("b", false)
// gets "/FILE/b". Tests that depend on key prefixes or on the fixed root keys pass their own.
std::shared_ptr<fileInformation> record(const std::string& name, bool folder, const std::string& uk = "") {
    auto info = std::make_shared<fileInformation>();
    info->setDisplayName(name);
    info->setFileType(folder ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile);
    info->setUk(uk.empty() ? std::string((folder ? "/FOLDER/" : "/FILE/") + name) : uk);
    return info;
}

// A finished listing command holding the records.
std::shared_ptr<CloudServiceCommand> storedListing(List records) {
    auto command = CommandFactory::makeLsCommand(std::string("/FOLDER"));
    command->outputParameter()->setFileInfo(std::make_shared<List>(std::move(records)));
    // The command is never executed, so its success has to be set by hand; a test that needs a
    // failed listing overwrites this with another code.
    command->setCommandRes(1);
    return command;
}

// Lets a test fill two separate sources: the emulator's tree, which answers online listings, and
// the offline store, whose snapshot holds root records, jobs and finished listings. An empty
// request log at the end of a test is the proof that an answer came from the store.
class StorageServiceLogicFoldersTest : public datatest::FacadeServerTest {
protected:
    std::shared_ptr<OffLineStore> store() { return manager_->offLineStore(); }
    // A value of 1 makes the root appear in the offline listing and 0 hides it, whatever the
    // setter names suggest. The root test below relies on this direction.
    void grant(bool myFolder, bool shareFolder) {
        auto config = commonAppDelegate::cloudSrv()->storage()->config();
        config->setDisableOfflineMyFolder(myFolder ? 1 : 0);
        config->setDisableOfflineShareFolder(shareFolder ? 1 : 0);
    }
    void seedRoots() {
        // The roots are recognised by these fixed keys, so the display names can be short words
        // that make the order easy to check.
        store()->update([](OffLineStore::Snapshot& s) {
            s.infoBriefCaseFolder = record("briefcase", true, "UK_OFFLINE_BRIEFCASEFOLDER");
            s.infoMyFolder = record("my", true, "UK_OFFLINE_MYFOLDER");
            s.infoShareFolder = record("share", true, "UK_OFFLINE_SHAREFOLDER");
            s.infoFvrtFolder = record("favourites", true, "UK_OFFLINE_FVRTFOLDER");
        });
    }
    // Jobs: My Folder "Docs" (its folder 2020 listed with a kept and a dropped file), "Old" being
    // deleted, Shared Folder "Team" being deleted (still served).
    void seedJobs() {
        store()->update([](OffLineStore::Snapshot& s) {
            // The third field marks a job that is being deleted, and the map holds one finished
            // listing per folder path. "Docs" itself gets no listing, only its folder 2020, which
            // one of the cases below depends on.
            OffLineStoreJob docs{"Docs", OffLineStoreJob::kFolderTypeMyFolder, false, {}};
            docs.data.fileMapData.set(
                "/FOLDER/Docs/2020",
                storedListing({record("kept.txt", false, "/FILE/aaaaaaaaaaaaaaaaaaaaaaa"),
                               record("gone.txt", false, "/FILE/bbbbbbbbbbbbbbbbbbbbbbb"),
                               record("sub", true, "/FOLDER/Docs/2020/sub")}));
            // Only the key matters here, not its empty listing. It shares the first 23 characters
            // with the key of kept.txt, which is how that file counts as held by the job; gone.txt
            // has no such entry.
            docs.data.fileMapData.set("/FILE/aaaaaaaaaaaaaaaaaXYZXYZ", storedListing({}));
            OffLineStoreJob old{"Old", OffLineStoreJob::kFolderTypeMyFolder, true, {}};
            old.data.fileMapData.set("/FOLDER/Old/x", storedListing({record("x", true)}));
            OffLineStoreJob team{"Team", OffLineStoreJob::kFolderTypeShareFolder, true, {}};
            team.data.fileMapData.set("/SHAREFOLDER/Team", storedListing({record("t", true)}));
            s.targetList = {docs, old, team};
            // The listing of the tree root. "zeta" belongs to no job, "Old" to one being deleted,
            // and the two files differ only in whether a local copy exists.
            s.cmdMyFolder = storedListing({record("zeta", true), record("Docs", true), record("Old", true),
                                           record("local.txt", false, "/FILE/local.txt"),
                                           record("nocopy.txt", false, "/FILE/nocopy.txt")});
        });
        // Only local.txt has its offline copy.
        const auto local = PathLocalStore::getOffLineLocalPath(std::string("/FILE/local.txt"));
        // A fatal check returns from this helper only, and the calling test runs on. It also means
        // that the helper has to stay void.
        ASSERT_TRUE(local);
        // An output stream does not create directories, so without this the copy would silently
        // not be written. The temporary stream closes at the end of its statement, and the file is
        // on disk before any listing looks for it.
        std::filesystem::create_directories(std::filesystem::path(*local).parent_path());
        std::ofstream(*local) << "x";
    }
};

TEST_F(StorageServiceLogicFoldersTest, OnlineListingPutsFoldersFirstNamesZToAAndHidesTheBackupControlFile) {
    tree().addFolder(ann(), "/FOLDER/docs/alpha");
    tree().addFolder(ann(), "/FOLDER/docs/Beta");
    tree().addFile(ann(), "/FILE/docs/a.txt", "1");
    tree().addFile(ann(), "/FILE/docs/C.txt", "2");
    tree().addFile(ann(), "/FILE/BackupFolder/.SyncCtrl", "ctrl");
    tree().addFile(ann(), "/FILE/BackupFolder/kept.txt", "k");

    // Starts with a record in it to show that the call appends and then sorts the whole list, old
    // entries included.
    List list{record("earlier", false)};
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(std::string("/FOLDER/./docs//"), list, nullptr), 1);
    // Case is ignored in the descending order: "earlier" comes before "C.txt" and that before
    // "a.txt". Sorted by bytes, "C.txt" would come last.
    EXPECT_EQ(names(list), (std::vector<std::string>{"Beta", "alpha", "earlier", "C.txt", "a.txt"}));
    ASSERT_EQ(requestsTo("/FOLDER").size(), 1u);
    // The "." segment and the doubled slash at the end are removed before the request is sent.
    EXPECT_EQ(requestsTo("/FOLDER")[0].path, "/FOLDER/docs");
    // Index 3 is C.txt, after two folders and the earlier record; the extension is filled in by
    // the listing from the file's name.
    EXPECT_EQ(list[3]->fileExt(), StorageServiceLogic::getFileTypeByFileName("C.txt"));

    List backup;
    EXPECT_EQ(StorageServiceLogic::getFolderInfoOnLine(std::string("/FOLDER/BackupFolder"), backup), 1);
    EXPECT_EQ(names(backup), (std::vector<std::string>{"kept.txt"}));
    // A stored command keeps what the online listing hides, and sorts A to Z.
    List stored;
    EXPECT_EQ(StorageServiceLogic::getFolderInfoFromCmd(
                  storedListing({record("b", false), record("a", false)}), stored),
              1);
    EXPECT_EQ(names(stored), (std::vector<std::string>{"a", "b"}));
    // The helper that builds the records does not set this flag, so it has to come from reading
    // the stored command.
    EXPECT_TRUE(stored[0]->isOffLineMode());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// Each row fails one listing and compares the alert titles alone. A 404 is silent unless the
// favourites folder is open, a 410 is shown by default, and an option can silence either.
TEST_F(StorageServiceLogicFoldersTest, FailedListingAlertsFollowTheOptions) {
    struct Case {
        int status;
        Options option;
        bool favouriteOpen;
        std::vector<std::string> titles;
        // Comes last and has a default, so that most rows can leave it out.
        std::string body = "";
    };
    const std::string gone = ns::localizedString("message_sharefolder_gone");
    // The second row combines an open favourites folder with the option: the option wins. The two
    // 400 rows differ in the body, since an error code named there selects its own title.
    const std::vector<Case> cases = {
        {404, {}, false, {}},
        {404, {{"isDisableDialog404", "1"}}, true, {}},
        {404, {}, true, {ns::localizedString("message_folder_all_deleted")}},
        {410, {}, false, {gone}},
        {410, {{"isDisableDialog410", "1"}}, false, {}},
        {410, {{"stopShowDialog", "1"}}, false, {}},
        {500, {}, false, {ns::localizedString("warning")}},
        {400,
         {},
         false,
         {ns::localizedString("message_error_bad_requst_400")},
         "<Error><Code>InvalidArgument</Code></Error>"},
        {400, {}, false, {ns::localizedString("message_network_error_ex_css")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Alerts pile up across rows, and the favourites flag keeps its last value, so both are
        // set afresh each time.
        NeighbourServices::clearRecordedAlerts();
        config_->setIsFvrtFolderOpen(c.favouriteOpen);
        emu::Fault fault;
        fault.status = c.status;
        fault.body = c.body;
        // The fault is meant for one request, so nothing of it is left over when the next row sets
        // its own.
        fault.times = 1;
        server_->server().setFault("/FOLDER/missing", fault);
        List list;
        StorageServiceLogic::getFolderInfo(std::string("/FOLDER/missing"), list, &c.option);
        EXPECT_EQ(alertTitles(), c.titles);
    }
}

// The first half checks which options become headers, the second the variant that returns the
// command, and the last part what a missing sign-in changes.
TEST_F(StorageServiceLogicFoldersTest, ListingHeadersAndTheEngineListing) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "1");
    List list;
    // The access time is sent under another name, x-qvr-last-access-time. The other two entries do
    // not bring an API version with them.
    const Options options{{"x-qvr-access-time", "123"}, {"isGetChatList", "1"}, {"other", "x"}};
    StorageServiceLogic::getFolderInfo(std::string("/FOLDER/docs"), list, &options);
    StorageServiceLogic::getFolderInfo(std::string("/MEMOCAT/.MEMO./b"), list, nullptr);
    const Options version{{"x-qvr-api-version", "2.1"}};
    StorageServiceLogic::getFolderInfo(std::string("/MEMOCAT/.MEMO./b"), list, &version);
    const auto requests = server_->server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("x-qvr-last-access-time"), "123");
    EXPECT_FALSE(requests[0].header("x-qvr-api-version"));
    // A /MEMOCAT path gets version 2.0 by itself; an option with the same header name replaces it,
    // as the third request shows.
    EXPECT_EQ(requests[1].header("x-qvr-api-version"), "2.0");
    EXPECT_EQ(requests[2].header("x-qvr-api-version"), "2.1");

    // The engine's listing: the command itself, nothing appended, sorted or shown.
    NeighbourServices::clearRecordedAlerts();
    // The two flags end up as "1" in the command's own options. The caller reads the result from
    // the command, so it has to check commandRes() itself: a failure is neither shown nor reported
    // in another way.
    auto command = StorageServiceLogic::getFolderInfo(std::string("/FOLDER/docs"), true, true);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->commandRes(), 1);
    EXPECT_EQ(command->outputParameter()->fileInfo()->size(), 1u);
    EXPECT_EQ((*command->inputParameter()->cmdOption())["isOfflineGet"], "1");
    EXPECT_EQ((*command->inputParameter()->cmdOption())["isRealTime"], "1");
    EXPECT_NE(StorageServiceLogic::getFolderInfo(std::string("/FOLDER/none"), false, false)->commandRes(), 1);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    // Without a recorded sign-in every failure asks to sign in, the stored listings included.
    commonAppDelegate::configDefine()->setLastLoginTime(std::string());
    StorageServiceLogic::getFolderInfo(std::string("/FOLDER/none"), list, nullptr);
    auto failed = storedListing({});
    // Overwrites the success code that storedListing sets, which makes this a stored listing that
    // failed.
    failed->setCommandRes(3);
    StorageServiceLogic::getFolderInfoFromCmd(failed, list);
    // One title comes from the online call and one from the stored command. A missing folder alone
    // would have shown nothing, so the sign-in check comes before the choice by status.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>(2, ns::localizedString("word_login"))));
}

TEST_F(StorageServiceLogicFoldersTest, GoneWhileLoadingTheFavouriteFolderForgetsItsUploadFolderEvenSilently) {
    // This is the shared settings record, and inside this test the name hides the record() helper.
    // The facade changes the same object, so the check below sees the reset.
    auto record = commonAppDelegate::configDefine();
    record->setUploadFolderOfFvrt(std::string("/FOLDER/.Favorite./x"));
    // The reset is tied to this flag: the 410 is taken to concern the favourites folder because
    // that is what is being loaded.
    settings_->setIsLoadingFvrtFolder(true);
    emu::Fault fault;
    fault.status = 410;
    server_->server().setFault("/FOLDER/fav", fault);
    List list;
    const Options silent{{"stopShowDialog", "1"}};
    // The option suppresses only the alert. Result 22 and the forgotten upload folder have to come
    // through all the same, or later uploads would aim at a folder that is gone.
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(std::string("/FOLDER/fav"), list, &silent), 22);
    EXPECT_FALSE(record->uploadFolderOfFvrt());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

TEST_F(StorageServiceLogicFoldersTest, OfflineRootListsTheGrantedRootsInOrder) {
    seedRoots();
    struct Case {
        bool my, share;
        std::vector<std::string> expected;
    };
    // The favourites stay while the shared root is granted and vanish when both grants are off.
    // The briefcase is in each row, because the path form does not depend on the grants for it.
    for (const Case& c : std::vector<Case>{{true, true, {"briefcase", "my", "share", "favourites"}},
                                           {false, true, {"briefcase", "share", "favourites"}},
                                           {false, false, {"briefcase"}}}) {
        grant(c.my, c.share);
        List list;
        EXPECT_EQ(StorageServiceLogic::getFolderInfo(std::string("/OFFLINEFOLDER"), list, nullptr), 1);
        EXPECT_EQ(names(list), c.expected);
    }
    // All the root listings above were answered from the store, without a single request.
    EXPECT_TRUE(server_->server().requests().empty());

    // The record form follows the briefcase policy of the settings record.
    grant(false, true);
    auto folder = record("offline", true, "UK_OFFLINEFOLDER");
    // This flag sends a record to the offline store; without it, listing by record goes to the
    // server.
    folder->setIsOffLineMode(true);
    List list;
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(folder, list), 1);
    // The briefcase is missing although its root record is seeded, while the path form listed it
    // under the same grants: the two forms apply different rules.
    EXPECT_EQ(names(list), (std::vector<std::string>{"share", "favourites"}));
}

TEST_F(StorageServiceLogicFoldersTest, OfflineTreesAnswerFromTheirJobs) {
    seedJobs();
    // Tree root: A to Z, the deleted job's folder gone, the file without a local copy gone.
    List root;
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(std::string("/OFFLINEFOLDER/FOLDER"), root, nullptr), 1);
    // Folders come before files here too, but names run from A to Z, the reverse of an online
    // listing.
    EXPECT_EQ(names(root), (std::vector<std::string>{"Docs", "zeta", "local.txt"}));

    struct Case {
        std::string path;
        std::int64_t result;
        std::vector<std::string> expected;
    };
    // Result 0 means that no job answers the path, 1 with an empty list that the job exists but
    // has no listing for that folder. "Docs2" and "Doc" check that a job is matched by its whole
    // name and not by a prefix. The percent-encoded root in the second row has to lead to the same
    // job as FOLDER.
    const std::vector<Case> cases = {
        // The file the job's map holds stays (by its 23-character prefix), the other goes.
        {"/OFFLINEFOLDER/FOLDER/Docs/2020", 1, {"sub", "kept.txt"}},
        {"/OFFLINEFOLDER/%E3%83%9E%E3%82%A4%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80/Docs/2020",
         1,
         {"sub", "kept.txt"}},
        // No stored listing for the folder: nothing, still 1.
        {"/OFFLINEFOLDER/FOLDER/Docs", 1, {}},
        {"/OFFLINEFOLDER/FOLDER/Docs2", 0, {}},
        {"/OFFLINEFOLDER/FOLDER/Doc/2020", 0, {}},
        // A My Folder job being deleted no longer answers; a Shared Folder one does.
        {"/OFFLINEFOLDER/FOLDER/Old/x", 0, {}},
        {"/OFFLINEFOLDER/SHAREFOLDER/Team", 1, {"t"}},
        {"/OFFLINEFOLDER/ELSEWHERE", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new list for each row, since a call adds to what is already in it.
        List list;
        EXPECT_EQ(StorageServiceLogic::getFolderInfo(c.path, list, nullptr), c.result);
        EXPECT_EQ(names(list), c.expected);
    }
    // The option sends a plain path to the offline store; by record, a server path is served too.
    List byOption;
    // The path has no /OFFLINEFOLDER in front, so the option alone decides that the store answers.
    const Options offline{{"isOffLineMode", "1"}};
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(std::string("/FOLDER/Docs/2020"), byOption, &offline), 1);
    EXPECT_EQ(names(byOption), (std::vector<std::string>{"sub", "kept.txt"}));
    auto folder = record("2020", true, "/FOLDER/Docs/2020");
    folder->setIsOffLineMode(true);
    List byRecord;
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(folder, byRecord), 1);
    EXPECT_EQ(names(byRecord), (std::vector<std::string>{"sub", "kept.txt"}));
    folder->setUk(std::string("/FOLDER/Docs2"));
    // With no job behind it the record form returns 2, where the path form returns 0 for the same
    // folder. Callers cannot treat the two codes alike.
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(folder, byRecord), 2);
    EXPECT_TRUE(server_->server().requests().empty());
}

// A file is listed only if its record is marked as downloaded and its local copy exists. One file
// fails each condition, one meets both, and the folder is listed without either.
TEST_F(StorageServiceLogicFoldersTest, BriefcaseListsDownloadedFilesThatAreStillThere) {
    auto downloaded = record("kept.pdf", false, "/FILE/kept.pdf");
    downloaded->setIsBriefCaseFileDownloaded(true);
    auto notYet = record("later.pdf", false, "/FILE/later.pdf");
    auto deleted = record("deleted.pdf", false, "/FILE/deleted.pdf");
    deleted->setIsBriefCaseFileDownloaded(true);
    store()->update([&](OffLineStore::Snapshot& s) {
        s.arrayBriefCase = {notYet, deleted, downloaded, record("folder", true, "/FOLDER/folder")};
    });
    // Local copies are looked up under /BRIEFCASE/ and the file name, not under the record's own
    // /FILE/ key. deleted.pdf gets no copy on purpose, while later.pdf has one but lacks the mark.
    for (const char* name : {"/BRIEFCASE/kept.pdf", "/BRIEFCASE/later.pdf"}) {
        const auto local = PathLocalStore::getOffLineLocalPath(std::string(name));
        ASSERT_TRUE(local);
        std::filesystem::create_directories(std::filesystem::path(*local).parent_path());
        std::ofstream(*local) << "x";
    }
    auto briefcase = record("briefcase", true, "UK_OFFLINE_BRIEFCASEFOLDER");
    briefcase->setIsOffLineMode(true);
    List list;
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(briefcase, list), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"folder", "kept.pdf"}));
    EXPECT_TRUE(list[1]->isOffLineMode());
}

TEST_F(StorageServiceLogicFoldersTest, WithoutTheOfflineFunctionOfflinePathsGoToTheServer) {
    // The store is filled all the same, so the requests below show that the switch decides, not a
    // lack of offline data.
    config_->setEnableNewOfflineFunction(false);
    seedJobs();
    List list;
    const Options offline{{"isOffLineMode", "1"}};
    StorageServiceLogic::getFolderInfo(std::string("/FOLDER/Docs"), list, &offline);
    StorageServiceLogic::getFolderInfo(std::string("/OFFLINEFOLDER/FOLDER"), list, nullptr);
    const auto requests = server_->server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/FOLDER/Docs");
    // With the function off the offline path gets no special treatment and is sent to the server
    // as it stands.
    EXPECT_EQ(requests[1].path, "/OFFLINEFOLDER/FOLDER");
}

TEST_F(StorageServiceLogicFoldersTest, ListingByRecordRefusesFilesAndListsOnline) {
    tree().addFolder(ann(), "/FOLDER/a b/x");
    auto file = record("f.txt", false);
    List list;
    // A file cannot be listed: the result is 2 both online and in offline mode, and a null record
    // is refused with the same code.
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(file, list), 2);
    file->setIsOffLineMode(true);
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(file, list), 2);
    // The null has the pointer's type, which selects the overload taking a record.
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(std::shared_ptr<const fileInformation>(), list), 2);
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(record("a b", true, "/FOLDER/a b"), list), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"x"}));
    // One request in total, from the folder: the three refusals above sent none.
    ASSERT_EQ(requestsTo("/FOLDER").size(), 1u);
    EXPECT_EQ(requestsTo("/FOLDER")[0].path, "/FOLDER/a%20b");
}

TEST_F(StorageServiceLogicFoldersTest, NamesWithQueryOrFragmentMarksListAsOnePath) {
    // "?" would start a query and "#" a fragment: the request path carries them escaped.
    tree().addFile(ann(), "/FILE/Q?A #1/a.txt", "a");
    tree().addFile(ann(), "/FILE/Q?A #1/b#?.txt", "b");
    List list;
    EXPECT_EQ(StorageServiceLogic::getFolderInfo(record("Q?A #1", true, "/FOLDER/Q?A #1"), list), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"b#?.txt", "a.txt"}));
    ASSERT_EQ(requestsTo("/FOLDER").size(), 1u);
    // Compares the whole target, which includes a query if there is one. A "?" sent unescaped
    // would be visible here, while the path alone could hide it.
    EXPECT_EQ(requestsTo("/FOLDER")[0].target, "/FOLDER/Q%3FA%20%231");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

TEST_F(StorageServiceLogicFoldersTest, MakeFolderAndSameNameLookUp) {
    EXPECT_EQ(StorageServiceLogic::makeFolder(std::string("/FOLDER/New")), 1);
    const auto posts = requestsTo("/FOLDER/New");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("x-qvr-app-type"), "folder");
    // Starts at 0, so that the 1 checked below must have been written by the call.
    std::int64_t code = 0;
    const List list = StorageServiceLogic::getFolderFileList(std::string("/FOLDER"), &code);
    EXPECT_EQ(code, 1);
    // Case is ignored, so "new" finds "New", but the whole name has to match, as "newer" shows.
    auto found = StorageServiceLogic::fileWithName(std::string("new"), list);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->canEdit(), 1);  // ann owns it
    EXPECT_FALSE(StorageServiceLogic::fileWithName(std::string("newer"), list));
}

TEST_F(StorageServiceLogicFoldersTest, DisplayPaths) {
    auto L = [](const char* key) { return ns::localizedString(key); };
    const std::string my = L("folder_name_myfolder2");
    const std::string offline = L("folder_name_offlinefolder2");
    struct Case {
        std::string uk;
        bool offline;
        std::string tab;
        std::optional<std::string> expected;
    };
    // In the album tab the first folder belongs to the root: /FOLDER/Photos/2020 becomes the album
    // name plus "/2020". The offline flag and an /OFFLINEFOLDER prefix lead to the same text
    // without doubling the offline name, a slash at the end is dropped, and the memo tab has no
    // path to show.
    const std::vector<Case> cases = {
        {"UK_MYFOLDER", false, "TABID_FOLDER", my},
        {"/FOLDER/Photos/2020", false, "TABID_FOLDER", my + "/Photos/2020"},
        {"/FOLDER/Photos/2020", false, "TABID_ALBUM", L("folder_name_myalbum2") + "/2020"},
        {"UK_OFFLINE_SHAREFOLDER", false, "TABID_FOLDER", offline + "/" + L("folder_name_sharefolder2")},
        {"/FOLDER/.Favorite./a/", false, "TABID_FOLDER", my + "/" + L("folder_name_favoritefolder2") + "/a"},
        {"/FOLDER/x", true, "TABID_FOLDER", offline + "/" + my + "/x"},
        {"/OFFLINEFOLDER/FOLDER/x", true, "TABID_FOLDER", offline + "/" + my + "/x"},
        {"/FOLDER", false, "TABID_MEMO", std::nullopt},
        {"", false, "TABID_FOLDER", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uk + " " + c.tab);
        EXPECT_EQ(StorageServiceLogic::titlePathFromFileInfo(
                      {{"uk", c.uk}, {"isOffLineMode", c.offline ? "1" : "0"}}, c.tab, nullptr),
                  c.expected);
    }
    // Set before the call because the trash folder is to appear under its localised name here.
    config_->setCanUseTrash(true);
    EXPECT_EQ(
        StorageServiceLogic::titlePathFromFileInfo({{"uk", "/FOLDER/.Trash./y"}}, "TABID_FOLDER", nullptr),
        my + "/" + L("folder_name_trash") + "/y");
    // A brand entry replaces the whole matched prefix, root name included: /FOLDER/Shared/q
    // becomes "Company/q", with nothing in front.
    const std::map<std::string, std::string> brand{{"/FOLDER/Shared", "Company"}};
    EXPECT_EQ(
        StorageServiceLogic::titlePathFromFileInfo({{"uk", "/FOLDER/Shared/q"}}, "TABID_FOLDER", &brand),
        "Company/q");
}

TEST_F(StorageServiceLogicFoldersTest, SearchesSendTheirPathsAndFilterTheirHits) {
    tree().addFile(ann(), "/FILE/a/memo one.txt", "1");
    tree().addFile(ann(), "/FILE/.MEMO./memo two.txt", "2");
    tree().addFolder(ann(), "/FOLDER/a/memo folder");
    List list{record("old", false)};
    EXPECT_EQ(StorageServiceLogic::searchFolder(std::string("/FOLDER/a"), std::string("memo &x"), true, list),
              1);
    EXPECT_TRUE(list.empty());  // emptied: no hit matches "memo &x"
    // The binder folder and what lies in it are no folder-search hits.
    EXPECT_EQ(StorageServiceLogic::searchFolder(std::string("/FOLDER"), std::string("memo"), true, list), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"memo folder", "memo one.txt"}));
    // The shared folder does not exist in the tree, so the search fails with 9. The flag false
    // searches by author, visible as "authname" in the targets below.
    EXPECT_EQ(
        StorageServiceLogic::searchFolder(std::string("/SHAREFOLDER/team"), std::string("K"), false, list),
        9);
    EXPECT_EQ(list.size(), 2u);  // a failed search keeps the list
    // A memo path is not accepted by the folder search: 2 comes back and no fourth request appears
    // among the targets.
    EXPECT_EQ(StorageServiceLogic::searchFolder(std::string("/MEMOCAT/x"), std::string("K"), true, list), 2);

    std::vector<std::string> targets;
    for (const auto& r : server_->server().requests()) targets.push_back(r.target);
    // The root of the path selects the search address and the rest follows it: /FOLDER/a becomes
    // /SEARCH/a. The "&" has to go as %26, otherwise it would end the value and start a new
    // parameter.
    EXPECT_EQ(targets, (std::vector<std::string>{"/SEARCH/a?filename=memo%20%26x", "/SEARCH?filename=memo",
                                                 "/SHARESEARCH/team?authname=K"}));

    server_->server().clearRequests();
    List binder;
    // Here false still sends "filename", unlike in the folder search, so the flag cannot be read
    // the same way in both calls. Only the request shape is checked, not the result.
    StorageServiceLogic::searchBinderFolder(std::string("/MEMOCAT/b"), std::string("a b"), false, binder);
    std::vector<std::shared_ptr<CalendarLogMemoInfo>> chat;
    StorageServiceLogic::searchChatFolder(std::string("/CHATROOM/r"), std::string("hi"), chat);
    const auto requests = server_->server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/MEMOSEARCH/b?filename=a%20b");
    EXPECT_EQ(requests[0].header("x-qvr-api-version"), "2.0");
    EXPECT_EQ(requests[1].target, "/CHATSEARCH/r?filename=hi");
    EXPECT_EQ(requests[1].header("x-qvr-api-version"), "2.1");
}

TEST_F(StorageServiceLogicFoldersTest, ChatHitsBecomeRowsWithTheirNameAndPath) {
    // The separator frames the parts of a chat file's name: separator, encoded name, separator,
    // encoded path. The size check below guards the literal, since a wrong length would make the
    // split fail for the wrong reason.
    const std::string separator = "chat-0123456789-0123456789-012345678";  // 36 characters
    ASSERT_EQ(separator.size(), 36u);
    tree().addFolder(ann(), "/SHAREFOLDER/room");
    // The slashes of the path are written as %2F because a real one would create folders in the
    // tree. Decoded, the parts give "na me.txt" and "/p/q".
    tree().addFile(ann(), "/SHAREFILE/room/" + separator + "na%20me.txt" + separator + "%2Fp%2Fq", "abc");
    // Begins with "chat" but is too short to hold a separator, so it becomes a row without name or
    // path. "other-chat" holds the word only at its end and gets no row, which leaves two.
    tree().addFile(ann(), "/SHAREFILE/room/chat-short", "x");
    tree().addFile(ann(), "/SHAREFILE/room/other-chat", "x");
    std::vector<std::shared_ptr<CalendarLogMemoInfo>> rows;
    EXPECT_EQ(
        StorageServiceLogic::searchChatFolder(std::string("/SHAREFOLDER/room"), std::string("chat"), rows),
        1);
    ASSERT_EQ(rows.size(), 2u);
    // The order of the rows is not relied on: the one that has a file name is the split one. The
    // size check above keeps both indexes valid.
    std::shared_ptr<CalendarLogMemoInfo> split = rows[0]->fileName() ? rows[0] : rows[1];
    std::shared_ptr<CalendarLogMemoInfo> plain = rows[0]->fileName() ? rows[1] : rows[0];
    EXPECT_EQ(split->fileName(), "na me.txt");
    EXPECT_EQ(split->selectFilePath(), "/p/q");
    EXPECT_EQ(split->logType(), 5);
    EXPECT_EQ(split->canedit(), 1);
    // Three bytes, the length of "abc" in the tree.
    EXPECT_EQ(split->fileSize(), 3);
    ASSERT_TRUE(split->fileInfo());
    // The row names its file by the key of the record it carries, so both have to agree.
    EXPECT_EQ(split->resourcename(), split->fileInfo()->uk());
    EXPECT_NE(split->displayTime().value_or("").find("    "), std::string::npos);
    EXPECT_FALSE(plain->selectFilePath());
}

}  // namespace
