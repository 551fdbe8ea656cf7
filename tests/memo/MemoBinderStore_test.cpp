// The memo and binder store against the emulator: the commands' requests, the alerts of their
// results, the current binder, and the memo tree on the server afterwards.
#include <gtest/gtest.h>

#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/memo/MemoTestSupport.h"

namespace {

using memotest::MemoServerTest;

// Adds memo-tree helpers to the server fixture. Two spellings of a binder path meet in these
// tests: the requests name it under /MEMOCAT with its name percent-encoded, while the tree holds
// it under /FOLDER with the name in clear text.
class MemoBinderStoreTest : public MemoServerTest {
protected:
    // The cancel flag lives outside the fixture, so a value left set would reach the next test.
    // Flag and listener are reset before the base class tears down, while server_ can still be
    // used.
    void TearDown() override {
        requestCancelFlag.store(false);
        server_->server().setRequestListener(nullptr);
        MemoServerTest::TearDown();
    }
    // The memo files below a binder, by full path.
    std::vector<std::string> memoFiles(const std::string& binder) {
        // A trailing slash marks a folder in the listing, so months and years are skipped and
        // files remain. The paths come back without their root, as in "/.MEMO./B/2026/01/mem...",
        // which is why callers put "/FILE" in front before they ask for content.
        std::vector<std::string> out;
        for (const auto& path : tree().listing(ann(), "/FOLDER/.MEMO./" + binder))
            if (path.back() != '/') out.push_back(path);
        return out;
    }
    // A memo file of the tree (clear-text path).
    void addMemo(const std::string& path, const std::string& text) { tree().addFile(ann(), path, text); }
    // Gives "mem" and 32 fill characters, 35 in all. The text part of a memo's file name starts
    // right after them, at offset 35.
    static std::string memoId(char fill) { return "mem" + std::string(32, fill); }
    bool waitFor(const std::function<bool()>& done) {
        // Keeps this thread's run loop turning while it waits, so work delivered through the loop
        // can finish. The wait is bounded at 20 seconds; callers assert the result, so a condition
        // that is not met in time fails the test.
        return ns::RunLoop::current().runUntil(done, ns::now() + 20.0);
    }
};

TEST_F(MemoBinderStoreTest, BindersAreCreatedAtTheirEncodedNameAndBecomeCurrent) {
    struct Case {
        std::string name;
        std::string requestPath;
    };
    // The name is encoded byte by byte from its UTF-8 form: a blank becomes %20, and the first
    // character of the second name, bytes E8 AD B0, becomes %E8%AD%B0.
    const Case cases[] = {{"Site notes", "/MEMOCAT/.MEMO./Site%20notes"},
                          {"議事録", "/MEMOCAT/.MEMO./%E8%AD%B0%E4%BA%8B%E9%8C%B2"}};
    for (const auto& c : cases) {
        // Requests pile up on the server, so they are cleared here to make the count of one POST
        // belong to this case alone.
        server_->server().clearRequests();
        EXPECT_EQ(createMemoBinder(c.name), 1) << c.name;
        const auto posts = requests("POST");
        ASSERT_EQ(posts.size(), 1u) << c.name;
        EXPECT_EQ(posts[0].path, c.requestPath);
        EXPECT_EQ(posts[0].header("x-qvr-app-type"), "folder");
        EXPECT_EQ(posts[0].header("x-qvr-api-version"), "2.0");
        EXPECT_EQ(currentBinder(), c.name);
        auto made = tree().find(ann(), "/FOLDER/.MEMO./" + c.name);
        ASSERT_TRUE(made) << c.name;
        EXPECT_TRUE(made->folder);
    }
    EXPECT_TRUE(alerts().empty());
    // The overlay counters are not reset between cases: two creations give two shows and two
    // hides.
    EXPECT_EQ(counting_->shows.load(), 2);
    EXPECT_EQ(counting_->hides.load(), 2);

    // No name: the localized default binder.
    EXPECT_EQ(createMemoBinder(std::nullopt), 1);
    EXPECT_EQ(currentBinder(), ns::localizedString("word_default_binder"));
}

TEST_F(MemoBinderStoreTest, FailedCreationsAlertByResultAndKeepTheCurrentBinder) {
    // Put straight into the tree, not through the command, so the name is taken without the
    // current binder changing.
    tree().addFolder(ann(), "/FOLDER/.MEMO./Taken");
    manager_->setCurrentBinderName(std::string("Before"));
    // Result 5 stands for a name already taken. The current binder moves on success alone, so
    // "Before" has to survive this call and the offline one below.
    EXPECT_EQ(createMemoBinder(std::string("Taken")), 5);
    EXPECT_EQ(alerts(), (std::vector{alertOf("message_folder_exist")}));
    EXPECT_EQ(currentBinder(), "Before");

    NeighbourServices::clearRecordedAlerts();
    // The override is static and not tied to this fixture, so it is put back right after the
    // offline calls.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    EXPECT_EQ(createMemoBinder(std::string("Offline")), 3);
    EXPECT_EQ(renameMemoBinder("New", "Taken"), 3);
    EXPECT_EQ(deleteMemoFile("/MEMOCAT/.MEMO./Taken", true), 3);
    EXPECT_EQ(deleteMemoFile("/MEMOCAT/.MEMO./Taken", false), 3);
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    const auto network = std::pair<std::string, std::string>{"Network Error", "Can't connect to network."};
    // Four commands return 3 but three alerts are expected: the two deletions differ in their last
    // argument only, and one command of the four stays silent.
    EXPECT_EQ(alerts(), (std::vector{network, network, network}));
    // Compares the two counters instead of fixed numbers: whatever overlays the failing commands
    // put up must have come down again.
    EXPECT_EQ(counting_->shows.load(), counting_->hides.load());
}

TEST_F(MemoBinderStoreTest, RenamesSendTheFolderRenameWithAuthorsAndAlertByResult) {
    tree().addFolder(ann(), "/FOLDER/.MEMO./Old");
    tree().addFolder(ann(), "/FOLDER/.MEMO./Other");
    manager_->setCurrentBinderName(std::string("Other"));
    struct Case {
        std::string newName;
        std::string oldName;
        std::int64_t result;
        std::string requestPath;
        std::vector<std::pair<std::string, std::string>> alerts;
        std::optional<std::string> binderAfter;
    };
    // The cases share one tree and build on each other: "Old" becomes "New name", the second case
    // then tries to rename that to the existing "Other", and the later failures must leave "New
    // name" current.
    const Case cases[] = {
        // A renamed binder becomes current, whichever was current before.
        {"New name", "Old", 1, "/MEMOCAT/.MEMO./New%20name", {}, "New name"},
        {"Other", "New name", 5, "/MEMOCAT/.MEMO./Other", {alertOf("title_error", "binder_same_name_error")}, "New name"},
        {"Gone too", "Missing", 9, "/MEMOCAT/.MEMO./Gone%20too", {alertOf("alert", "file_not_exist")}, "New name"},
        // Two slashes become one, written %2F: not a name the server takes.
        {"a//b", "Other", 26, "/MEMOCAT/.MEMO./a%2Fb", {alertOf("message_error_bad_requst_400")}, "New name"},
    };
    for (const auto& c : cases) {
        server_->server().clearRequests();
        NeighbourServices::clearRecordedAlerts();
        // A refusal comes from the server, not from a check beforehand, so the failing cases send
        // their single PUT too. Result 5 is a taken target, 9 a missing source and 26 a name the
        // server rejects.
        EXPECT_EQ(renameMemoBinder(c.newName, c.oldName), c.result) << c.newName;
        const auto puts = requests("PUT");
        ASSERT_EQ(puts.size(), 1u) << c.newName;
        EXPECT_EQ(puts[0].path, c.requestPath);
        // The request path carries the new name; the old one travels in this header as a full
        // encoded path. Swapping the two would rename in the wrong direction.
        EXPECT_EQ(puts[0].header("x-qvr-folder-rename-src"), "/MEMOCAT/.MEMO./" + urlEncoded(c.oldName));
        EXPECT_EQ(puts[0].header("x-qvr-app-type"), "folder");
        EXPECT_EQ(puts[0].header("x-qvr-api-version"), "2.0");
        EXPECT_EQ(puts[0].header("x-qvr-author"), "ann");
        EXPECT_EQ(alerts(), c.alerts) << c.newName;
        EXPECT_EQ(currentBinder(), c.binderAfter) << c.newName;
    }
    // Checks the tree itself, since a result of 1 alone does not show that the folder moved rather
    // than being copied.
    EXPECT_TRUE(tree().find(ann(), "/FOLDER/.MEMO./New name"));
    EXPECT_FALSE(tree().find(ann(), "/FOLDER/.MEMO./Old"));
}

TEST_F(MemoBinderStoreTest, DeletingABinderRemovesMemosMonthsYearsAndTheBinderDepthFirst) {
    addMemo("/FILE/.MEMO./B/2025/12/" + memoId('A') + "old", "old");
    // The %20 is literally part of the stored file name. In the DELETE path its percent sign is
    // encoded once more, which gives "new%2520one".
    addMemo("/FILE/.MEMO./B/2026/01/" + memoId('B') + "new%20one", "new");
    addMemo("/FILE/.MEMO./Keep/2026/01/" + memoId('C') + "kept", "kept");
    EXPECT_EQ(deleteMemoBinderContents("/FOLDER/.MEMO./B", 3), 1);
    EXPECT_FALSE(tree().find(ann(), "/FOLDER/.MEMO./B"));
    // The memo in the neighbouring binder shows that the recursion stays below the path it was
    // given.
    EXPECT_EQ(memoFiles("Keep").size(), 1u);
    std::vector<std::string> deleted;
    for (const auto& r : requests("DELETE")) {
        deleted.push_back(r.path);
        // Memos and folders are told apart by the path root, /MEMOFILE or /MEMOCAT; the app type
        // header is the same for both.
        EXPECT_EQ(r.header("x-qvr-app-type"), "MEMOFILE");
        EXPECT_EQ(r.header("x-qvr-api-version"), "2.0");
    }
    // The order matters: a memo goes before its month, a month before its year and the years
    // before the binder, so a folder is empty when its own turn comes. Later years come first,
    // 2026 before 2025.
    EXPECT_EQ(deleted, (std::vector<std::string>{
                           "/MEMOFILE/.MEMO./B/2026/01/" + memoId('B') + "new%2520one",
                           "/MEMOCAT/.MEMO./B/2026/01",
                           "/MEMOCAT/.MEMO./B/2026",
                           "/MEMOFILE/.MEMO./B/2025/12/" + memoId('A') + "old",
                           "/MEMOCAT/.MEMO./B/2025/12",
                           "/MEMOCAT/.MEMO./B/2025",
                           "/MEMOCAT/.MEMO./B",
                       }));
    EXPECT_TRUE(alerts().empty());
    // One overlay for the whole recursion (shows and hides nest).
    EXPECT_EQ(counting_->shows.load(), 1);
    EXPECT_EQ(counting_->hides.load(), 1);

    // An empty binder whose deletion fails: only the binder is asked for, its alert shown, 1.
    tree().addFolder(ann(), "/FOLDER/.MEMO./Busy");
    // A copy in progress on the folder makes the server refuse to delete it, which produces the
    // failure wanted here.
    tree().setActivity(ann(), "/FOLDER/.MEMO./Busy", emu::CopyActivity{});
    server_->server().clearRequests();
    EXPECT_EQ(deleteMemoBinderContents("/FOLDER/.MEMO./Busy", 3), 1);
    ASSERT_EQ(requests("DELETE").size(), 1u);
    EXPECT_EQ(alerts(), (std::vector{alertOf("message_copying_can_not_delete")}));
}

TEST_F(MemoBinderStoreTest, ACancelledDeletionStopsTheRecursion) {
    addMemo("/FILE/.MEMO./B/2025/12/" + memoId('A') + "one", "1");
    addMemo("/FILE/.MEMO./B/2026/01/" + memoId('B') + "two", "2");
    // The user cancels in the overlay while the first deletion runs.
    server_->server().setRequestListener([](const emu::Request& r) {
        if (r.method == "DELETE") requestCancelFlag.store(true);
    });
    // A cancelled deletion also returns 1, so the result does not tell a caller whether the binder
    // is gone.
    EXPECT_EQ(deleteMemoBinderContents("/FOLDER/.MEMO./B", 3), 1);
    requestCancelFlag.store(false);
    EXPECT_EQ(requests("DELETE").size(), 1u);
    // Two memos against one DELETE: at least one memo is left, and the binder with it.
    EXPECT_TRUE(tree().find(ann(), "/FOLDER/.MEMO./B"));
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(counting_->shows.load(), counting_->hides.load());
}

TEST_F(MemoBinderStoreTest, BinderListKeepsFoldersAndIsEmptyOnFailure) {
    tree().addFolder(ann(), "/FOLDER/.MEMO./A");
    tree().addFolder(ann(), "/FOLDER/.MEMO./B");
    tree().addFile(ann(), "/FILE/.MEMO./stray.txt", "x");
    // The stray file lies directly in the root and must be filtered out. Of the folders, B is
    // expected before A, so the order is part of the check.
    auto binders = listMemoBinders(kMemoBinderRoot);
    std::vector<std::string> keys;
    for (const auto& b : binders) keys.push_back(b->uk().value_or(""));
    EXPECT_EQ(keys, (std::vector<std::string>{"/FOLDER/.MEMO./B", "/FOLDER/.MEMO./A"}));
    EXPECT_EQ(requests("GET").back().header("x-qvr-api-version"), "2.0");

    // Forces the listing to answer 500. The caller gets the same empty list as for a root without
    // binders, and no alert tells the two apart.
    server_->endpoint().forceListing("/FOLDER/.MEMO.", 500);
    EXPECT_TRUE(listMemoBinders(kMemoBinderRoot).empty());
    EXPECT_TRUE(alerts().empty());
    // One show and one hide for each of the two listings, the failed one included.
    EXPECT_EQ(counting_->shows.load(), 2);
    EXPECT_EQ(counting_->hides.load(), 2);
}

TEST_F(MemoBinderStoreTest, ANewMemoGoesIntoTheCurrentMonthOfTheCurrentBinder) {
    manager_->setCurrentBinderName(std::string("Site notes"));
    // 300 characters, more than a file name takes: the name keeps the first 256, so the line feed
    // at the end appears in the body alone.
    const std::string text = std::string(299, 'x') + "\n";
    EXPECT_EQ(writeNewMemo(text).code, 1);
    const auto files = memoFiles("Site notes");
    ASSERT_EQ(files.size(), 1u);
    const std::string folder = "/.MEMO./Site notes/" + month() + "/";
    // Searching backwards from position 0 can match at the start only, so this is a starts-with
    // test. It also guards the substr below, which cuts the folder off by its length.
    ASSERT_EQ(files[0].rfind(folder, 0), 0u) << files[0];
    const std::string name = files[0].substr(folder.size());
    // 35 characters of identifier and 256 of text, 291 in all.
    EXPECT_EQ(name.size(), 35u + 256u);
    EXPECT_EQ(name.substr(0, 3), "mem");
    EXPECT_EQ(name.substr(35), std::string(256, 'x'));
    // The whole text in the body, LF as CR LF; sent at once with the memo tree's version.
    EXPECT_EQ(tree().content(ann(), "/FILE" + files[0]), std::string(299, 'x') + "\r\n");
    const auto posts = requests("POST");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().header("x-qvr-api-version"), "2.0");
    EXPECT_EQ(posts.back().header("x-qvr-author"), "ann");
}

TEST_F(MemoBinderStoreTest, AnUpdateMovesTheMemoAndLeavesExactlyOneMemo) {
    const std::string id = memoId('D');
    const std::string opened = "/FILE/.MEMO./A/2024/05/" + id + "old%20text";
    addMemo(opened, "old text");
    manager_->setCurrentBinderName(std::string("B"));
    tree().addFolder(ann(), "/FOLDER/.MEMO./B");
    // The update needs the timestamp the server holds for the opened memo, so the entry is looked
    // up first and asserted before it is dereferenced.
    const auto listed = tree().find(ann(), opened);
    ASSERT_TRUE(listed);
    // Started before the update, so the queue is running when the rewritten text is handed to it.
    StorageServiceLogic::startBatch(true);
    EXPECT_EQ(updateMemo({opened, opened, std::to_string(listed->timestampMs), "new text", "B"}).upload.code, 1);
    // The identifier survives the move; binder, month and text part change. "new text" is stored
    // with a literal %20 in the name.
    const std::string moved = "/.MEMO./B/" + month() + "/" + id + "new%20text";
    // The new text arrives through the queue after updateMemo has returned, so the content is
    // waited for before the two binders are compared.
    ASSERT_TRUE(waitFor([&] { return tree().content(ann(), "/FILE" + moved) == "new text"; }));
    EXPECT_EQ(memoFiles("A"), std::vector<std::string>{});
    EXPECT_EQ(memoFiles("B"), std::vector<std::string>{moved});
    const auto puts = requests("PUT");
    ASSERT_FALSE(puts.empty());
    // The first PUT has to be the move, known by its source header. Writing the text first could
    // leave a second memo behind.
    EXPECT_EQ(puts[0].header("x-qvr-move-src").has_value(), true);
    EXPECT_TRUE(manager_->noNeedRefresh());
}

TEST_F(MemoBinderStoreTest, AnUpdateWhoseMoveFailsRewritesTheMemoWhereItWas) {
    const std::string id = memoId('E');
    const std::string opened = "/FILE/.MEMO./A/2024/05/" + id + "old";
    addMemo(opened, "old");
    // The current binder's year is a file: the move cannot make its month folder.
    manager_->setCurrentBinderName(std::string("B"));
    // month() starts with the four digits of the year. A file of that name blocks the folder the
    // move would need.
    tree().addFile(ann(), "/FILE/.MEMO./B/" + month().substr(0, 4), "in the way");
    const auto listed = tree().find(ann(), opened);
    ASSERT_TRUE(listed);
    StorageServiceLogic::startBatch(true);
    EXPECT_EQ(updateMemo({opened, opened, std::to_string(listed->timestampMs), "rewritten", "B"}).upload.code, 1);
    ASSERT_TRUE(waitFor([&] { return tree().content(ann(), opened) == "rewritten"; }));
    // The fallback writes to the opened path as it is: the name still ends in "old" although the
    // content is now "rewritten".
    EXPECT_EQ(memoFiles("A"), std::vector<std::string>{"/.MEMO./A/2024/05/" + id + "old"});
}

}  // namespace
