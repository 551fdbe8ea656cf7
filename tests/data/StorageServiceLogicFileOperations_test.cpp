// File operations of the facade against the emulator: copy with the overwrite question and
// "CopyOverCompleted", move, delete, permission, web link; locks with the holder of a refused
// lock, object look-up, the offline-log upload, and the key arithmetic of the offline maps.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/data/FileLockError.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicListing.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "tests/data/FacadeServerTest.h"

namespace {

using List = StorageServiceLogic::FileInfoList;
using Options = StorageServiceLogic::OptionDictionary;

// Drives the facade against the emulator and checks three results of each scenario: the code the
// call returns, the requests and tree state left on the server, and what the user would see as
// alerts or questions. The tests seed the tree directly, fetch a record through a real listing,
// clear the request log and only then make the call under test. Values posted as
// "CopyOverCompleted" are collected by an observer that lives exactly as long as one test.
class StorageServiceLogicFileOperationsTest : public datatest::FacadeServerTest {
protected:
    void SetUp() override {
        FacadeServerTest::SetUp();
        // The base set-up runs before this. The callback captures the fixture and the default
        // center outlives it, so the id is kept for removal in TearDown; an observer left behind
        // would write into a destroyed vector.
        observer_ = ns::NotificationCenter::defaultCenter().addObserver(
            StorageServiceLogic::kCopyOverCompleted, nullptr,
            [this](const ns::Notification& n) { completed_.push_back(n.objectValue.integerValue()); });
    }
    void TearDown() override {
        // Removed before the base tears down, the reverse of SetUp, so no late notification
        // reaches this fixture.
        ns::NotificationCenter::defaultCenter().removeObserver(observer_);
        FacadeServerTest::TearDown();
    }
    // The record of a file as the listing gives it.
    std::shared_ptr<fileInformation> listed(const std::string& folder, const std::string& name) {
        // Uses EXPECT rather than ASSERT because gtest's fatal checks need a void function. A
        // missing file therefore marks the test failed but still returns null, and a caller that
        // goes on to use the record has to check it.
        List list;
        EXPECT_EQ(StorageServiceLogic::getFolderInfoOnLine(folder, list), 1);
        auto found = StorageServiceLogic::fileWithName(name, list);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Copies out the PUT requests in arrival order, counted from the last clearRequests. A test
    // that indexes from the front has to clear the log first; one that wants the newest request
    // takes back().
    std::vector<emu::Request> puts() {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests()) {
            if (r.method == "PUT") out.push_back(r);
        }
        return out;
    }

    ns::NotificationCenter::ObserverId observer_ = 0;
    // Result values in the order they were posted; an empty vector means that no copy has reported
    // its end yet.
    std::vector<std::int64_t> completed_;
};

// The overwrite runs in two steps: the first call is stopped by the taken name, records a question
// and returns 28, and the copy itself is finished by the question's answer handler.
TEST_F(StorageServiceLogicFileOperationsTest, CopyOntoAnEditableNameAsksAndOverwritesOnYes) {
    tree().addFile(ann(), "/FILE/src/a.txt", "new content");
    tree().addFile(ann(), "/FILE/dst/a.txt", "old");
    auto source = listed("/FOLDER/src", "a.txt");
    ASSERT_TRUE(source);
    // Drops the requests made by the listing, so that the log below holds just those of the copy.
    server_->server().clearRequests();

    EXPECT_EQ(StorageServiceLogic::copyFile(std::string("/FILE/dst/a.txt"), source, nullptr, 1, nullptr), 28);
    auto questions = StorageServiceLogic::takeRecordedQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first.title, ns::localizedString("message_question_file_exist_update"));
    EXPECT_EQ(questions[0].first.confirmButton, ns::localizedString("alert_yes"));
    // Returning 28 is not completion: nothing may be posted while the question is still open.
    EXPECT_TRUE(completed_.empty());

    // The handler gets the chosen button: 0 stands for yes here, -1 for the refusal in the next
    // test. The copy is done when the handler returns, which is why the checks can follow at once
    // without waiting.
    questions[0].second(0);
    EXPECT_EQ(completed_, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(tree().content(ann(), "/FILE/dst/a.txt"), "new content");
    const auto sent = puts();
    // One PUT comes from the first attempt and one from the answer. They differ in x-qvr-uptype:
    // "1" meets the conflict, "0" overwrites.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/FILE/dst/a.txt");
    // The source travels as the key from its listing record, while the destination is a plain path
    // in the request line.
    EXPECT_EQ(sent[0].header("x-qvr-copy-src"), source->uk());
    EXPECT_EQ(sent[0].header("x-qvr-uptype"), "1");
    EXPECT_EQ(sent[0].header("x-qvr-owner"), "ann");
    EXPECT_EQ(sent[1].header("x-qvr-uptype"), "0");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

TEST_F(StorageServiceLogicFileOperationsTest, DecliningTheQuestionPostsFourAndShowsNothing) {
    tree().addFile(ann(), "/FILE/src/a.txt", "new");
    tree().addFile(ann(), "/FILE/dst/a.txt", "old");
    auto source = listed("/FOLDER/src", "a.txt");
    EXPECT_EQ(StorageServiceLogic::copyFile(std::string("/FILE/dst/a.txt"), source, nullptr, 1, nullptr), 28);
    auto questions = StorageServiceLogic::takeRecordedQuestions();
    ASSERT_EQ(questions.size(), 1u);
    questions[0].second(-1);
    // Observers still hear about a declined copy: 4 is posted where a finished one posts 1, so a
    // waiting caller is released either way.
    EXPECT_EQ(completed_, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(tree().content(ann(), "/FILE/dst/a.txt"), "old");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// Whether the question is asked depends on the edit right to the file already there. Without it
// the copy ends with 5 and one alert, and no question is recorded.
TEST_F(StorageServiceLogicFileOperationsTest, CopyOntoANameTheUserMayNotEditIsRefusedUnlessDialog409) {
    tree().addFile(ann(), "/FILE/src/a.txt", "new");
    emu::NodeAttributes foreign;
    // Both values matter: a file owned by ann counts as editable for her, so the owner has to be
    // someone else as well as the permission being 0.
    foreign.owner = "bob";
    foreign.editPermission = 0;
    tree().addFile(ann(), "/FILE/dst/a.txt", "old", foreign);
    auto source = listed("/FOLDER/src", "a.txt");

    EXPECT_EQ(StorageServiceLogic::copyFile(std::string("/FILE/dst/a.txt"), source, nullptr, 1, nullptr), 5);
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, ns::format(ns::localizedString("custom_file_no_permission_can_not_update"),
                                            std::string("a.txt")));
    EXPECT_TRUE(StorageServiceLogic::takeRecordedQuestions().empty());

    // The same file and the same missing right now give 28 instead of 5: the option turns the
    // refusal into the question. It is left unanswered, so nothing is overwritten here.
    const Options dialog{{"dialog409", "1"}};
    EXPECT_EQ(StorageServiceLogic::copyFile(std::string("/FILE/dst/a.txt"), source, nullptr, 1, &dialog), 28);
    EXPECT_EQ(StorageServiceLogic::takeRecordedQuestions().size(), 1u);
}

TEST_F(StorageServiceLogicFileOperationsTest, SameNameMissingFromTheListingIsReportedAsRenamed) {
    tree().addFile(ann(), "/FILE/src/a.txt", "new");
    // The destination folder has to exist and be empty: its listing then succeeds but has no
    // a.txt, which is the contradiction to the 409 that this test needs.
    tree().addFolder(ann(), "/FOLDER/dst");
    auto source = listed("/FOLDER/src", "a.txt");
    emu::Fault conflict;
    conflict.status = 409;
    conflict.body = "<?xml version=\"1.0\"?><Error><Code>ResourceExists</Code></Error>";
    // Limits the fault to the PUT, so the copy meets a conflict while listings are still answered
    // from the tree.
    conflict.method = "PUT";
    server_->server().setFault("/FILE/dst/a.txt", conflict);
    // With no record of the same name there is nothing to ask about: the result is 9 and an alert
    // naming the file, instead of 28 and a question.
    EXPECT_EQ(StorageServiceLogic::copyFile(std::string("/FILE/dst/a.txt"), source, nullptr, 1, nullptr), 9);
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message,
              ns::format(ns::localizedString("custom_copy_failed_may_be_rename"), std::string("a.txt")));
}

// The steps build on each other: the first real move takes a.txt away, and the later failures rely
// on that old path being empty and on b.txt being there.
TEST_F(StorageServiceLogicFileOperationsTest, MoveOutcomesAndTheirAlerts) {
    // No source: one alert, no request.
    EXPECT_EQ(StorageServiceLogic::moveFile(std::string("/FILE/x"), std::nullopt, nullptr), 0);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("warning")}));
    EXPECT_TRUE(server_->server().requests().empty());

    tree().addFile(ann(), "/FILE/docs/a.txt", "1");
    auto moved = listed("/FOLDER/docs", "a.txt");
    server_->server().clearRequests();
    NeighbourServices::clearRecordedAlerts();
    EXPECT_EQ(StorageServiceLogic::moveFile(std::string("/FILE/docs/b.txt"), moved->uk(), nullptr, moved), 1);
    ASSERT_EQ(puts().size(), 1u);
    // The item is identified by its key, and the new name is carried by the request path alone.
    EXPECT_EQ(puts()[0].header("x-qvr-move-src"), moved->uk());
    EXPECT_EQ(puts()[0].header("x-qvr-author"), "ann");
    EXPECT_TRUE(tree().find(ann(), "/FILE/docs/b.txt"));

    // The item is gone now: to the trash shows where it was, an ordinary move "file_not_exist".
    NeighbourServices::clearRecordedAlerts();
    // Both calls below name the old path and both return 9; this option changes only which alert
    // is shown.
    const Options trash{{"isMoveToTrash", "1"}};
    EXPECT_EQ(StorageServiceLogic::moveFile(std::string("/FILE/.Trash./a.txt"),
                                            std::string("/FILE/docs/a.txt"), &trash, moved),
              9);
    EXPECT_EQ(StorageServiceLogic::moveFile(std::string("/FILE/c.txt"), std::string("/FILE/docs/a.txt"),
                                            nullptr, moved),
              9);
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    // The alert shows a display path, not the server path: for /FILE/docs/a.txt the root is
    // replaced by the localised folder name and "/docs" is kept.
    const std::string folder = ns::localizedString("folder_name_myfolder2") + "/docs";
    // The record was fetched before the move, so it still carries the name a.txt, which is the one
    // the user knows.
    EXPECT_EQ(alerts[0].message, ns::format(ns::localizedString("message_item_no_longer_located"), folder,
                                            moved->displayNameShow().value_or("")));
    EXPECT_EQ(alerts[1].message, ns::localizedString("file_not_exist"));

    // Onto a taken name with the memo update flag: 9 at once, no listing, no alert.
    tree().addFile(ann(), "/FILE/docs/c.txt", "c");
    NeighbourServices::clearRecordedAlerts();
    server_->server().clearRequests();
    const Options memo{{"isGoRunUpdateNewMemo", "1"}};
    auto b = listed("/FOLDER/docs", "b.txt");
    // Cleared a second time because fetching b.txt has just listed /FOLDER/docs; that request
    // would make the "no listing" check below fail.
    server_->server().clearRequests();
    EXPECT_EQ(StorageServiceLogic::moveFile(std::string("/FILE/docs/c.txt"), b->uk(), &memo, b), 9);
    EXPECT_TRUE(requestsTo("/FOLDER").empty());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// One file goes through permission, web link and delete in this order, since the first two need it
// to exist. The second half repeats link and delete on a path that never existed.
TEST_F(StorageServiceLogicFileOperationsTest, DeletePermissionAndWebLink) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "1");
    auto file = listed("/FOLDER/docs", "a.txt");
    const Options chat{{"x-qvr-api-version", "2.1"}};
    EXPECT_EQ(StorageServiceLogic::chmodFile(file->uk(), 0), 1);
    EXPECT_EQ(puts().back().header("x-qvr-editpermission"), "0");

    std::map<std::string, std::string> link;
    EXPECT_EQ(StorageServiceLogic::publishFile(file->uk(), 3, 5, 1, link), 1);
    // The map is filled by the call. Reading with [] inserts an empty string for a missing entry,
    // so an entry that was not delivered fails its check instead of crashing.
    EXPECT_EQ(link["period"], "3");
    // The end of validity as the server writes it (a date), passed on as it stands.
    EXPECT_NE(link["validDay"].find(" GMT"), std::string::npos) << link["validDay"];
    EXPECT_FALSE(link["downloadUrl"].empty());
    EXPECT_FALSE(link["downloadPassword"].empty());

    EXPECT_EQ(StorageServiceLogic::deleteFile(file->uk(), &chat), 1);
    // If the key were absent, "?" would match no request path and the next line would stop the
    // test before back() is used on an empty vector.
    const auto deletes = requestsTo(file->uk().value_or("?"));
    ASSERT_FALSE(deletes.empty());
    // Earlier requests may have used the same key, so the delete is looked for at the end of the
    // list.
    EXPECT_EQ(deletes.back().method, "DELETE");
    EXPECT_EQ(deletes.back().header("x-qvr-api-version"), "2.1");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    // Gone: delete says so; the web link of a gone item shows nothing and leaves the dictionary.
    EXPECT_EQ(StorageServiceLogic::deleteFile(std::string("/FILE/docs/none.txt")), 9);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("alert")}));
    // Checked with empty() and never read with [], which would itself add an entry.
    std::map<std::string, std::string> none;
    NeighbourServices::clearRecordedAlerts();
    EXPECT_EQ(StorageServiceLogic::publishFile(std::string("/FILE/docs/none.txt"), 3, 5, 0, none), 9);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// A refused lock reports through the error argument, and the cases below show which state wins
// when several apply: bob's lock stays set to the end, yet an update and then a copy are reported
// ahead of it.
TEST_F(StorageServiceLogicFileOperationsTest, LockAndUnlockWithTheHolderOfARefusedLock) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "1");
    auto file = listed("/FOLDER/docs", "a.txt");
    ASSERT_TRUE(file);
    commonAppDelegate::configDefine()->setFullName(std::string("Ann A"));
    server_->server().clearRequests();

    std::shared_ptr<FileLockError> error;
    EXPECT_EQ(StorageServiceLogic::lockFile(file, true, error), 1);
    EXPECT_FALSE(error);
    EXPECT_EQ(tree().find(ann(), "/FILE/docs/a.txt")->attributes.lockUserId, "ann");
    auto sent = puts();
    ASSERT_EQ(sent.size(), 1u);
    // substr(6) cuts "/FILE/", so a key "/FILE/abc" is locked under "/LOCKFILE/abc".
    EXPECT_EQ(sent[0].path, "/LOCKFILE/" + file->uk()->substr(6));
    EXPECT_EQ(sent[0].header("x-qvr-lock-userid"), "ann");
    EXPECT_EQ(sent[0].header("x-qvr-lock-flg"), "1");
    EXPECT_TRUE(sent[0].header("x-qvr-lock-username"));
    EXPECT_EQ(StorageServiceLogic::lockFile(file, false, error), 1);
    EXPECT_EQ(puts().back().header("x-qvr-lock-flg"), "0");
    EXPECT_TRUE(tree().find(ann(), "/FILE/docs/a.txt")->attributes.lockUserId.empty());

    // Someone else holds it, then a copy is writing it.
    tree().updateAttributes(ann(), "/FILE/docs/a.txt", [](emu::NodeAttributes& a) {
        // Written straight into the tree, so that the server itself refuses ann's request and
        // names the holder in its answer.
        a.lockUserId = "bob";
        a.lockUserName = "Bob B";
    });
    EXPECT_EQ(StorageServiceLogic::lockFile(file, true, error), 5);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), FileLockError::kTypeLocked);
    EXPECT_EQ(error->lockingUserID(), "bob");
    EXPECT_EQ(error->lockingUserName(), "Bob B");
    // Bob's lock is still in place. The result stays 5, but the type becomes "updating" and the
    // holder's name is now carl's, read through the same lockingUserName().
    tree().updateAttributes(ann(), "/FILE/docs/a.txt", [](emu::NodeAttributes& a) {
        a.updatingUserId = "carl";
        a.updatingUserName = "Carl C";
    });
    std::shared_ptr<FileLockError> updating;
    EXPECT_EQ(StorageServiceLogic::lockFile(file, true, updating), 5);
    ASSERT_TRUE(updating);
    EXPECT_EQ(updating->type(), FileLockError::kTypeUpdating);
    EXPECT_EQ(updating->lockingUserName(), "Carl C");
    // A copy reading or writing it: the copy's own result, no holder.
    tree().updateAttributes(ann(), "/FILE/docs/a.txt", [](emu::NodeAttributes& a) {
        // The update has to be cleared first, since this part is about the copy's own codes: 23
        // for the default activity, 24 when the file is the destination.
        a.updatingUserId.clear();
        a.updatingUserName.clear();
    });
    tree().setActivity(ann(), "/FILE/docs/a.txt", emu::CopyActivity{});
    std::shared_ptr<FileLockError> copying;
    EXPECT_EQ(StorageServiceLogic::lockFile(file, true, copying), 23);
    EXPECT_FALSE(copying);
    tree().setActivity(ann(), "/FILE/docs/a.txt", emu::CopyActivity{"FileStatusError_isCopyDest"});
    EXPECT_EQ(StorageServiceLogic::lockFile(file, true, copying), 24);

    // Key paths: every "/FILE/" is replaced, and each segment goes as one encoded segment.
    tree().addFile(ann(), "/FILE/a b/FILE/c?.txt", "1");
    // Built by hand because a listed record has the server's key, while this check needs a key
    // shaped like a path with a space, a "?" and a second "/FILE/" in it.
    auto deep = std::make_shared<fileInformation>();
    deep->setUk(std::string("/FILE/a b/FILE/c?.txt"));
    std::shared_ptr<FileLockError> none;
    server_->server().clearRequests();
    StorageServiceLogic::lockFile(deep, true, none);
    ASSERT_EQ(puts().size(), 1u);
    // Traced: both "/FILE/" parts become "/LOCKFILE/", then the space turns into %20 and "?" into
    // %3F, while the slashes between segments stay. An unescaped "?" would cut the path off as a
    // query.
    EXPECT_EQ(puts()[0].path, "/LOCKFILE/a%20b/LOCKFILE/c%3F.txt");

    // A folder is never sent.
    server_->server().clearRequests();
    auto folder = std::make_shared<fileInformation>();
    folder->setFileType(fileInformation::kFileTypeFolder);
    folder->setUk(std::string("/FOLDER/docs"));
    std::shared_ptr<FileLockError> untouched;
    // The type is checked before anything is sent: 2 comes back, the error stays null and the
    // request log stays empty.
    EXPECT_EQ(StorageServiceLogic::lockFile(folder, true, untouched), 2);
    EXPECT_FALSE(untouched);
    EXPECT_TRUE(server_->server().requests().empty());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// A key outlives a rename: the record is fetched first, the item is renamed behind the facade's
// back, and the old key still has to lead to the new name.
TEST_F(StorageServiceLogicFileOperationsTest, ObjectKeysResolveToTheirCurrentRecords) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "1");
    auto file = listed("/FOLDER/docs", "a.txt");
    tree().move(ann(), "/FILE/docs/a.txt", "/FILE/docs/renamed.txt", false, std::nullopt);
    server_->server().clearRequests();

    std::shared_ptr<fileInformation> found;
    EXPECT_EQ(StorageServiceLogic::getObjectRealFile(file->uk(), found), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayName(), "renamed.txt");
    ASSERT_EQ(server_->server().requests().size(), 1u);
    EXPECT_EQ(server_->server().requests()[0].path, "/OBJECT/" + file->uk()->substr(6));
    // An item asked for by its key goes out as "resource", a folder asked for by its path as
    // "path"; the header tells the server how to read what follows /OBJECT/.
    EXPECT_EQ(server_->server().requests()[0].header("x-qvr-request-type"), "resource");

    std::shared_ptr<fileInformation> folder;
    EXPECT_EQ(StorageServiceLogic::getObjectRealFolder(std::string("/FOLDER/docs"), folder), 1);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->displayName(), "docs");
    // The log has not been cleared since the file look-up, so this request is the second entry.
    EXPECT_EQ(server_->server().requests()[1].header("x-qvr-request-type"), "path");

    std::shared_ptr<fileInformation> none;
    EXPECT_EQ(StorageServiceLogic::getObjectRealFile(std::string("/FILE/ZZZZZZZZZZZZZZZZZZZZZZZ"), none), 9);
    EXPECT_FALSE(none);
}

// Each call sends one record as one POST. Empty and absent text return 0 without a request, and a
// record the server turns down returns 25, so the caller can tell "nothing to send" from
// "refused".
TEST_F(StorageServiceLogicFileOperationsTest, OfflineLogRecordsAreUploadedOneByOne) {
    EXPECT_EQ(StorageServiceLogic::uploadOffLineLog(std::string()), 0);
    EXPECT_EQ(StorageServiceLogic::uploadOffLineLog(std::nullopt), 0);
    EXPECT_TRUE(server_->server().requests().empty());
    EXPECT_EQ(StorageServiceLogic::uploadOffLineLog(std::string("2026/12/14 10:00:00,open,/FOLDER/a")), 1);
    const auto records = server_->endpoint().offlineLog().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "2026/12/14 10:00:00,open,/FOLDER/a");
    const auto posts = requestsTo("/OFFLINE_LOG");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("x-qvr-app-type"), "offlinelog");
    // This name must not show up among the headers that are sent.
    EXPECT_FALSE(posts[0].header("isUploadOfflineLog"));
    // A record the server does not accept.
    EXPECT_EQ(StorageServiceLogic::uploadOffLineLog(std::string("\xff\xfe")), 25);
}

// Needs no server: two ways of shortening a key are checked, with different lengths. Comparison
// keeps 23 characters after the prefix, look-up keeps 23 characters of the whole "/FILE/" key.
TEST(StorageServiceLogicOfflineKeys, ComparisonAndLookUpKeys) {
    // The names give the total length: 6 + 22 = 28 and 6 + 34 = 40 for files, 11 + 29 = 40 for
    // shared files.
    const std::string file28 = "/FILE/" + std::string(22, 'a');
    const std::string file40 = "/FILE/" + std::string(34, 'b');
    const std::string share40 = "/SHAREFILE/" + std::string(29, 'c');
    // At 28 characters the key is below the limit of 29 (6 + 23) and stays whole. The longer file
    // key is cut to 29 and the shared one to 34 (11 + 23); a folder path is not cut.
    EXPECT_EQ(StorageServiceLogic::offlineGetObject(file28), file28);
    EXPECT_EQ(StorageServiceLogic::offlineGetObject(file40), file40.substr(0, 29));
    EXPECT_EQ(StorageServiceLogic::offlineGetObject(share40), share40.substr(0, 34));
    EXPECT_EQ(StorageServiceLogic::offlineGetObject("/FOLDER/x"), "/FOLDER/x");

    OfflineFileMap map;
    // The commands are never run. They serve as distinct objects, and the checks compare pointers.
    auto first = CommandFactory::makeLsCommand(std::string("1"));
    auto second = CommandFactory::makeLsCommand(std::string("2"));
    auto shared = CommandFactory::makeLsCommand(std::string("3"));
    // "/FILE/" plus the 17 characters up to "g" makes 23, so ONE and TWO fall together. For
    // "/SHAREFILE/" the same 17 characters end at 28.
    map.set("/FILE/0123456789abcdefgONE", first);
    map.set("/FILE/0123456789abcdefgTWO", second);
    map.set("/SHAREFILE/0123456789abcdefgXXXX", shared);
    map.set("/FOLDER/x", second);
    auto shortKey = CommandFactory::makeLsCommand(std::string("4"));
    map.set("/FILE/0123", shortKey);
    // The single look-up and the index of a whole listing give the same answers: the first key in
    // the map's order that shares the prefix, a short or other key whole.
    const offlinelisting::OfflineObjectIndex index(map);
    // The first row asks for a key that is stored itself and still expects the other command,
    // since the earlier entry with the same prefix wins. The keys with "Z" differ in the last
    // character that counts, and "/FILE/012" shows that a short key is not matched as a prefix.
    const std::vector<std::pair<std::optional<std::string>, std::shared_ptr<CloudServiceCommand>>> cases = {
        {std::string("/FILE/0123456789abcdefgTWO"), first},
        {std::string("/FILE/0123456789abcdefgONE"), first},
        {std::string("/SHAREFILE/0123456789abcdefgYYYY"), shared},
        {std::string("/FOLDER/x"), second},
        {std::string("/FILE/0123"), shortKey},
        {std::string("/FILE/012"), nullptr},
        {std::string("/FILE/0123456789abcdefZONE"), nullptr},
        {std::string("/SHAREFILE/0123456789abcdefZYYYY"), nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& [uk, expected] : cases) {
        EXPECT_EQ(StorageServiceLogic::getObjectForKeyOffline(map, uk), expected) << uk.value_or("(none)");
        EXPECT_EQ(index.find(uk), expected) << uk.value_or("(none)");
    }
    // After the first key goes, the next one of the same prefix in order answers.
    map.erase("/FILE/0123456789abcdefgONE");
    // Setting the key again puts it at the end, because the map keeps insertion order. In a sorted
    // map ONE would come before TWO again and the look-up below would still give the first
    // command.
    map.set("/FILE/0123456789abcdefgONE", first);
    // Built anew after the change, so that index and single look-up are compared on the same state
    // of the map.
    const offlinelisting::OfflineObjectIndex later(map);
    EXPECT_EQ(StorageServiceLogic::getObjectForKeyOffline(map, std::string("/FILE/0123456789abcdefgZZZ")), second);
    EXPECT_EQ(later.find(std::string("/FILE/0123456789abcdefgZZZ")), second);

    // Without a target there is no record at all, not an empty one.
    EXPECT_FALSE(StorageServiceLogic::createOffLineFileInfoFromFvrtInfo(std::nullopt));
    auto target = StorageServiceLogic::createOffLineFileInfoFromFvrtInfo(
        StorageServiceLogic::FvrtTarget{std::string("/docs/a.txt"), std::string("/FILE/id")});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->fullPath(), "/docs/a.txt");
    EXPECT_EQ(target->uk(), "/FILE/id");
}

}  // namespace
