// Folder listings, access lists, chat-room lists and searches of the REST adaptor end to end
// against the emulator's folder tree: the request each sends, the records each answer gives, the
// special-folder maps at work (a confidential folder listed by its id), and the retries of the
// offline engine's listings against a failing server.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Gzip.h"
#include "platform/net/HttpRequest.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace R = CloudServiceResult;
using Adaptor = RestStorageServiceAdaptor;
using Options = Adaptor::Options;
using List = CommandParameter::FileInfoList;
using Text = std::optional<std::string>;

class ListingTreeTest : public resttest::RestFixture {
protected:
    void SetUp() override {
        RestFixture::SetUp();
        // A server of its own with accounts and a tree (the fixture's has neither).
        trees_ = std::make_unique<resttest::TreeServer>(
            home(), server().options(),
            std::vector<std::pair<std::string, std::string>>{{"ann", "pw-1"}, {"bob", "pw-2"}});
        ASSERT_EQ(resttest::TreeServer::signIn(adaptor(), "ann", "pw-1"), R::kSuccess);
        ASSERT_EQ(config().connectUrl(), trees_->server().baseUrl());
        trees_->server().clearRequests();
    }
    void TearDown() override {
        trees_.reset();
        RestFixture::TearDown();
    }

    emu::FolderTree& tree() { return trees_->tree(); }

    std::int64_t ls(const std::string& path, List& out, Options options = {}) {
        auto list = std::make_shared<List>();
        const auto r = adaptor().ls(path, list, std::make_shared<Options>(std::move(options)));
        out = *list;
        return r;
    }
    // The offline engine's listing, asked for off the main thread as the engine does.
    std::int64_t offlineLsOffMain(const std::string& path, List& out) {
        std::int64_t r = 0;
        std::thread([&] { r = ls(path, out, Options{{"isOfflineGet", "1"}}); }).join();
        return r;
    }

    static const fileInformation* named(const List& list, const std::string& name) {
        for (const auto& r : list) {
            if (r->displayName() == name) return r.get();
        }
        return nullptr;
    }

    const emu::UserRef ann_{"ACME", "ann"};
    std::unique_ptr<resttest::TreeServer> trees_;
};

TEST_F(ListingTreeTest, FolderListingRequestAndRecords) {
    tree().addFile(ann_, "/FILE/docs/a, b.txt", "hello");
    tree().addFolder(ann_, "/FOLDER/docs/sub");
    tree().addFile(ann_, "/FILE/docs/sub/deep.txt", "x");
    tree().setTimestamp(ann_, "/FILE/docs/a, b.txt", 784111777000);

    List list;
    ASSERT_EQ(ls("/FOLDER/docs", list), R::kSuccess);

    const auto requests = trees_->server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/FOLDER/docs");
    EXPECT_EQ(requests[0].header("x-qvr-app-type"), Text("folder"));
    EXPECT_EQ(requests[0].header("range"), Text("bytes=0-1048575"));

    ASSERT_EQ(list.size(), 2u);
    const fileInformation* file = named(list, "a, b.txt");
    const fileInformation* sub = named(list, "sub");
    ASSERT_TRUE(file && sub);
    EXPECT_TRUE(file->isFile());
    EXPECT_EQ(file->fileSize(), 5u);
    EXPECT_EQ(file->fullPath(), Text("/docs/a, b.txt"));
    EXPECT_EQ(file->timestamp(), Text("784111777000"));
    EXPECT_EQ(file->lastModifiedTime(), Text("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(file->canEdit(), 1);
    EXPECT_EQ(file->ownername(), Text("Ann"));
    EXPECT_EQ(file->offlineflg(), 0);  // the server says so; the record's own default is -1
    ASSERT_TRUE(file->uk());
    EXPECT_EQ(file->uk()->rfind("/FILE/", 0), 0u);
    EXPECT_TRUE(sub->isFolder());
    EXPECT_FALSE(sub->isEmpty());
    EXPECT_FALSE(sub->folderid().value_or("").empty());
    EXPECT_EQ(sub->fullPath(), Text("/docs/sub"));

    // Names that need encoding travel encoded; a missing folder is 9 and never retried.
    tree().addFolder(ann_, "/FOLDER/a b");
    trees_->server().clearRequests();
    EXPECT_EQ(ls("/FOLDER/a%20b", list), R::kSuccess);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ls("/FOLDER/missing", list, {{"isOfflineGet", "1"}}), R::kNotFound);
    ASSERT_EQ(trees_->server().requests().size(), 2u);
    EXPECT_EQ(trees_->server().requests()[0].target, "/FOLDER/a%20b");
}

TEST_F(ListingTreeTest, ConfidentialSharedFolderIsListedByItsId) {
    tree().addFolder(ann_, "/SHAREFOLDER/Secret", emu::NodeAttributes{.owner = "ann", .confidential = true});
    tree().addFolder(ann_, "/SHAREFOLDER/Secret/Plans");
    tree().addFile(ann_, "/SHAREFILE/Secret/memo.txt", "m");
    tree().addFolder(ann_, "/SHAREFOLDER/Open");

    List top;
    ASSERT_EQ(ls("/SHAREFOLDER", top), R::kSuccess);
    const fileInformation* secret = named(top, "Secret");
    ASSERT_TRUE(secret);
    ASSERT_TRUE(secret->option());
    EXPECT_EQ(secret->option()->at("isConfidential"), ns::Value("1"));
    const Text secretId = secret->folderid();
    ASSERT_TRUE(secretId);
    EXPECT_EQ(Adaptor::idWithACLPath(std::string("/SHAREFOLDER/Secret")), secretId);
    EXPECT_EQ(Adaptor::idWithACLPath(std::string("/SHAREFOLDER/Open")), std::nullopt);

    // The confidential folder's own listing goes by its id, and its sub-folders get key paths
    // below the path that was listed.
    trees_->server().clearRequests();
    List inner;
    ASSERT_EQ(ls("/SHAREFOLDER/Secret", inner), R::kSuccess);
    ASSERT_EQ(trees_->server().requests().size(), 1u);
    EXPECT_EQ(trees_->server().requests()[0].target, "/SHAREFOLDER/" + *secretId);
    EXPECT_EQ(trees_->server().requests()[0].header("x-qvr-by-key"), Text("1"));
    ASSERT_EQ(inner.size(), 3u);  // with the shared folder's own trash
    ASSERT_TRUE(named(inner, "Plans") && named(inner, "memo.txt") && named(inner, ".Trash."));
    EXPECT_EQ(named(inner, "Plans")->uk(), Text("/SHAREFOLDER/Secret/Plans"));
    EXPECT_EQ(named(inner, ".Trash.")->uk(), Text("/SHAREFOLDER/Secret/.Trash."));
    EXPECT_NE(named(inner, "memo.txt")->uk(), Text("/SHAREFOLDER/Secret/memo.txt"));  // files keep theirs

    // Signing in by hand forgets the map: the folder is listed by its path again.
    Adaptor::clearACLInfo();
    trees_->server().clearRequests();
    ASSERT_EQ(ls("/SHAREFOLDER/Secret", inner), R::kSuccess);
    EXPECT_EQ(trees_->server().requests()[0].target, "/SHAREFOLDER/Secret");
}

TEST_F(ListingTreeTest, VirtualFolderOwnersAreRemembered) {
    tree().addFolder(ann_, "/SHAREFOLDER/From Bob",
                     emu::NodeAttributes{.owner = "bob", .ownerName = "Bob B", .virtualFolder = true});
    List top;
    ASSERT_EQ(ls("/SHAREFOLDER", top), R::kSuccess);
    const fileInformation* virt = named(top, "From Bob");
    ASSERT_TRUE(virt);
    EXPECT_EQ(virt->folderid(), Text(""));
    const auto owner = Adaptor::userIDWithVirtualPath(std::string("/SHAREFILE/From%20Bob/x.pdf"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (ns::Value::Dictionary{{"owner", "bob"}, {"ownername", "Bob B"}}));
}

TEST_F(ListingTreeTest, AccessListChatRoomsAndSearch) {
    tree().addFolder(ann_, "/SHAREFOLDER/Sales");
    tree().setAcl("ACME", "/Sales", {{"ann", "Ann", "1"}, {"bob", "Bob", ""}});
    List users;
    ASSERT_EQ(ls("/ACL/Sales", users), R::kSuccess);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->displayName(), Text("ann"));
    EXPECT_EQ(users[0]->ownername(), Text("Ann"));
    ASSERT_TRUE(users[0]->option());
    EXPECT_EQ(users[0]->option()->at("flg"), ns::Value("1"));
    EXPECT_EQ(users[1]->displayName(), Text("bob"));
    EXPECT_FALSE(users[1]->option());

    tree().setChatRoom("ACME", "/Sales");
    List rooms;
    ASSERT_EQ(ls("/CHATROOMLIST", rooms), R::kSuccess);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]->displayName(), Text("Sales"));
    EXPECT_TRUE(rooms[0]->isFolder());

    tree().addFile(ann_, "/FILE/docs/Report \"Q1\", final.txt", "12345678");
    tree().addFile(ann_, "/FILE/docs/old/report-2023.txt", "1");
    tree().addFile(ann_, "/FILE/docs/notes.txt", "1");
    trees_->server().clearRequests();
    auto found = std::make_shared<List>();
    ASSERT_EQ(adaptor().search(std::string("/SEARCH/docs?filename=report"), found, nullptr), R::kSuccess);
    const auto requests = trees_->server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/SEARCH/docs?filename=report");
    EXPECT_EQ(requests[0].header("x-qvr-app-type"), Text("folder"));
    ASSERT_EQ(found->size(), 2u);
    const fileInformation* quoted = named(*found, "Report \"Q1\", final.txt");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->fileSize(), 8u);
    EXPECT_EQ(quoted->fullPath(), Text("/docs/Report \"Q1\", final.txt"));
    EXPECT_EQ(quoted->lockUserId(), Text(""));  // the server sends all 23 columns
    EXPECT_EQ(quoted->actionType(), Text(""));
    EXPECT_TRUE(named(*found, "report-2023.txt"));

    // A search the server refuses is answered with its code.
    EXPECT_EQ(adaptor().search(std::string("/SEARCH/docs"), found, nullptr), R::kInvalidArgument);
}

// A folder whose answer is larger than any body held in memory (a folder of about 100,000
// entries answers some 90 MB) is listed whole for the browser, as it is for the offline engine:
// the answer goes to a file and is read from it as a stream.
TEST_F(ListingTreeTest, AFolderListingLargerThanAnyBodyHeldInMemoryIsReadWhole) {
    constexpr int kEntries = 60'000;
    const std::string padding(1'100, 'n');
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListResult xmlns=\"" +
                       BrandSettings::shared()->protocolNamespace() + "\">";
    body.reserve(static_cast<std::size_t>(kEntries) * 1'200);
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = std::to_string(i) + "-" + padding + ".txt";
        body += "<Contents><Name>" + name + "</Name><Type>file</Type><Size>1</Size><fullpath>/big/" + name +
                "</fullpath></Contents>";
    }
    body += "</ListResult>";
    ASSERT_GT(static_cast<std::int64_t>(body.size()), ns::net::HttpRequest::kDefaultMaxMemoryBody);
    emu::Fault big;
    big.status = 200;
    big.body = std::move(body);
    big.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    trees_->server().setFault("/FOLDER/big", big);
    List list;
    ASSERT_EQ(ls("/FOLDER/big", list), R::kSuccess);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(list.front()->displayName(), Text("0-" + padding + ".txt"));
    EXPECT_EQ(list.back()->displayName(), Text(std::to_string(kEntries - 1) + "-" + padding + ".txt"));
}

TEST_F(ListingTreeTest, OfflineListingsRetryAFailingServer) {
    tree().addFile(ann_, "/FILE/docs/a.txt", "a");
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);

    // On the main thread: ten fetches in a row, then the failure.
    emu::Fault unavailable;
    unavailable.status = 503;
    unavailable.body = "busy";
    trees_->server().setFault("/FOLDER", unavailable);
    List list;
    EXPECT_EQ(ls("/FOLDER/docs", list, {{"isOfflineGet", "1"}}), R::kFailure);
    EXPECT_EQ(trees_->server().requests().size(), 10u);
    EXPECT_TRUE(list.empty());
    // Without the offline option: once.
    trees_->server().clearRequests();
    EXPECT_EQ(ls("/FOLDER/docs", list), R::kFailure);
    EXPECT_EQ(trees_->server().requests().size(), 1u);

    // Off the main thread, a server that recovers: the listing comes on the third fetch, after two
    // pauses of 15 s on the clock.
    unavailable.times = 2;
    trees_->server().setFault("/FOLDER", unavailable);
    trees_->server().clearRequests();
    List out;
    EXPECT_EQ(offlineLsOffMain("/FOLDER/docs", out), R::kSuccess);
    EXPECT_EQ(trees_->server().requests().size(), 3u);
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 30.0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.at(0)->displayName(), Text("a.txt"));
}

// A listing whose answer the device cannot write down (its file of the temporary folder on a full
// or read-only file system) is not the server's fault: the offline engine's listing is not paused
// for and asked again and again, but comes at once into memory and is read; no half answer file
// is left behind.
TEST_F(ListingTreeTest, AListingTheDeviceCannotWriteDownComesInMemoryAtOnce) {
    namespace fs = std::filesystem;
    tree().addFile(ann_, "/FILE/docs/a.txt", "a");
    const fs::path tmp = ns::FileManager::temporaryDirectory();
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    const auto listingFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp)) {
            if (entry.path().filename().string().rfind("listing-", 0) == 0) names.push_back(entry.path().string());
        }
        return names;
    };
    struct Case {
        const char* name;
        bool readOnly;
        std::size_t fetches;  // into the file, then into memory; or into memory alone
        int failing = 0;      // the errno every answer file fails with, on an ordinary disk
    };
    const Case cases[] = {
        {"an I/O error", false, 2, EIO},
        {"too many open files", false, 2, EMFILE},
        {"full: the answer file is made but cannot be written", false, 2},
        {"read-only: no answer file can be made", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testsupport::SmallFileSystem> disk;
        struct EndFailing {
            ~EndFailing() { ns::net::HttpRequest::failDownloadFilesForTesting(0); }
        } endFailing;
        if (c.failing != 0) {
            ns::net::HttpRequest::failDownloadFilesForTesting(c.failing);
        } else {
            disk.emplace(tmp);
            if (!disk->mounted()) GTEST_SKIP() << "no file system of our own here (mounting needs the right to)";
            disk->fill();
        }
        if (c.readOnly) {
            ASSERT_EQ(::mount(nullptr, tmp.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        trees_->server().clearRequests();
        const double sleptBefore = clock->totalSlept();

        List out;
        EXPECT_EQ(offlineLsOffMain("/FOLDER/docs", out), R::kSuccess);
        EXPECT_EQ(trees_->server().requests().size(), c.fetches);
        EXPECT_DOUBLE_EQ(clock->totalSlept() - sleptBefore, 0.0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out.at(0)->displayName(), Text("a.txt"));
        EXPECT_TRUE(listingFiles().empty()) << testing::PrintToString(listingFiles());
        if (c.readOnly) ::mount(nullptr, tmp.c_str(), nullptr, MS_REMOUNT, nullptr);
    }
}

// A listing answer is bounded though it goes to a file: a small compressed answer that inflates
// past the bound stops where it passes it, leaves no file, is not asked for again (not even by
// the offline engine) and answers kTooLarge; one within the bound that holds a run of blank space
// too long for any listing is not held whole by the reader, and fails as unreadable.
TEST_F(ListingTreeTest, ACompressedListingAnswerIsBoundedThoughItGoesToAFile) {
    namespace fs = std::filesystem;
    const fs::path tmp = ns::FileManager::temporaryDirectory();
    struct RestoreBound {
        ~RestoreBound() { RestStorageServiceAdaptor::setMaxListingBodyBytes(0); }
    } restore;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListResult xmlns=\"" +
                             BrandSettings::shared()->protocolNamespace() + "\"><Contents ";
    struct Case {
        const char* name;
        std::int64_t bound;
        std::size_t blanks;
        std::int64_t result;
    };
    const Case cases[] = {
        {"past the bound", 4ll << 20, 8u << 20, R::kTooLarge},
        {"a blank run longer than a listing holds", 64ll << 20, 20u << 20, R::kFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestStorageServiceAdaptor::setMaxListingBodyBytes(c.bound);
        emu::Fault bomb;
        bomb.status = 200;
        bomb.body = ns::net::gzipCompress(head + std::string(c.blanks, ' ') + "/></ListResult>").value();
        ASSERT_LT(bomb.body.size(), c.blanks / 100);
        bomb.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"Content-Encoding", "gzip"}};
        trees_->server().setFault("/FOLDER/bomb", bomb);
        trees_->server().clearRequests();
        List out;
        EXPECT_EQ(offlineLsOffMain("/FOLDER/bomb", out), c.result);
        EXPECT_EQ(trees_->server().requests().size(), 1u);
        EXPECT_TRUE(out.empty());
        for (const auto& entry : fs::directory_iterator(tmp))
            EXPECT_NE(entry.path().filename().string().rfind("listing-", 0), 0u) << entry.path();
    }
    // An ordinary listing still comes whole.
    tree().addFile(ann_, "/FILE/docs/a.txt", "a");
    List list;
    ASSERT_EQ(ls("/FOLDER/docs", list), R::kSuccess);
    EXPECT_EQ(list.size(), 1u);
}

// A listing trickled a byte at a time ends by itself at the answers' time bound (set low here),
// for the offline engine too, which no Cancel reaches: timed out, nothing kept, no file left, and
// not asked for again once the bound has passed.
TEST_F(ListingTreeTest, ATrickledListingEndsAtTheAnswersTimeBound) {
    namespace fs = std::filesystem;
    struct RestoreBound {
        ~RestoreBound() { RestStorageServiceAdaptor::setMaxAnswerSeconds(0); }
    } restore;
    RestStorageServiceAdaptor::setMaxAnswerSeconds(0.5);
    // The offline engine's pauses, were it to pause, pass on the test's clock.
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    emu::Fault trickle;
    trickle.status = 200;
    trickle.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListResult xmlns=\"" +
                   BrandSettings::shared()->protocolNamespace() + "\">" +
                   std::string(100000, ' ') + "</ListResult>";
    trickle.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    trickle.trickleSeconds = 0.02;
    trees_->server().setFault("/FOLDER/slow", trickle);
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "browser");
        trees_->server().clearRequests();
        List out;
        EXPECT_EQ(offline ? offlineLsOffMain("/FOLDER/slow", out) : ls("/FOLDER/slow", out), R::kTimedOut);
        EXPECT_EQ(trees_->server().requests().size(), 1u);
        EXPECT_TRUE(out.empty());
        for (const auto& entry : fs::directory_iterator(ns::FileManager::temporaryDirectory()))
            EXPECT_NE(entry.path().filename().string().rfind("listing-", 0), 0u) << entry.path();
    }
}

// The answer files that a process killed during a listing left are removed at start-up; nothing
// else of the temporary folder is.
TEST_F(ListingTreeTest, AnswerFilesLeftByAnEndedProcessAreRemoved) {
    namespace fs = std::filesystem;
    const fs::path tmp = ns::FileManager::temporaryDirectory();
    fs::create_directories(tmp / "listing-folder");
    for (const char* name : {"listing-a1B2c3", "listing-zzzzzz", "listing-long-name", "listing-", "picked.jpg"})
        std::ofstream(tmp / name) << "<ListResult><Contents>";
    Adaptor::removeLeftListingFiles();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"listing-folder", "listing-long-name", "listing-", "picked.jpg"}));
}

TEST_F(ListingTreeTest, UnreadableAnswersGiveTheFailureResult) {
    struct Case {
        const char* name;
        std::string faultPrefix;
        std::string path;
        std::string body;
        const char* domain;
    };
    const Case cases[] = {
        {"listing that is not XML", "/FOLDER/x", "/FOLDER/x", "<ListResult><Contents>",
         Adaptor::kXmlErrorDomain},
        {"search that is not CSV", "/SEARCH/x", "/SEARCH/x?filename=a", "1,2,\"open", "CSVReaderErrorDomain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::Fault garbage;
        garbage.status = 200;
        garbage.body = c.body;
        trees_->server().setFault(c.faultPrefix, garbage);
        auto list = std::make_shared<List>();
        const std::int64_t r = c.path.rfind("/SEARCH", 0) == 0 ? adaptor().search(c.path, list, nullptr)
                                                               : adaptor().ls(c.path, list, nullptr);
        EXPECT_EQ(r, R::kFailure);
        EXPECT_TRUE(list->empty());
        ASSERT_TRUE(adaptor().storageDetailErr());
        EXPECT_EQ(adaptor().storageDetailErr()->domain, c.domain);
    }
}

}  // namespace
