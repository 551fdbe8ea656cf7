/*
 * Checks a store that keeps named dictionaries together in one file of a folder, where save merges
 * into an item and replace sets it whole. The first test follows items through these calls; the
 * others look at the file itself: its permissions, a write that fails, several writers at once and
 * unreadable content. Each test has a folder of its own, and the fixture resets the process-wide
 * default store and home directory after it.
 */
#include "platform/security/ProtectedStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"

namespace {

using ns::FileManager;
using ns::ProtectedStore;
using ns::Value;

// Returns 0 if stat fails, so a missing file can't match the mode a test expects. The mask takes
// in the setuid, setgid and sticky bits, which must be clear as well.
unsigned permissionsOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class ProtectedStoreTest : public ::testing::Test {
protected:
    // Without this, a later test in the same process could get a default store that still points
    // into this test's folder.
    void TearDown() override {
        ProtectedStore::resetDefaultStore();
        FileManager::setHomeDirectory("");
    }
    testsupport::TempDir dir_;
};

TEST_F(ProtectedStoreTest, ItemsMergeDeleteAndStayApart) {
    ProtectedStore store(dir_.str() + "/keys");
    EXPECT_FALSE(store.load("app").has_value());

    ASSERT_TRUE(store.save("app", {{"VarnholtUUID", Value("ID-1")}, {"n", Value(1)}}));
    // Overlaps the first save in n alone: VarnholtUUID stays, n is replaced and info is added,
    // which makes the 3 keys counted below.
    ASSERT_TRUE(store.save("app", {{"n", Value(2)}, {"info", Value::dictionary({{"url", Value("u")}})}}));
    ASSERT_TRUE(store.save("other", {{"userPass", Value("secret")}}));

    auto app = store.load("app");
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->size(), 3u);
    EXPECT_EQ((*app)["VarnholtUUID"], Value("ID-1"));
    EXPECT_EQ((*app)["n"], Value(2));  // replaced by the later save
    EXPECT_EQ((*app)["info"]["url"], Value("u"));

    ASSERT_TRUE(store.deleteKey("app", "info"));
    ASSERT_TRUE(store.deleteKey("app", ""));       // nothing to do
    ASSERT_TRUE(store.deleteKey("missing", "x"));  // nothing to do
    app = store.load("app");
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->size(), 2u);
    EXPECT_FALSE(app->count("info"));

    ASSERT_TRUE(store.deleteItem("app"));
    EXPECT_FALSE(store.load("app").has_value());
    ASSERT_TRUE(store.deleteItem("app"));
    // The other item is untouched by all of it.
    EXPECT_EQ((*store.load("other"))["userPass"], Value("secret"));

    // replace() sets exactly the entries; an empty dictionary deletes the item.
    ASSERT_TRUE(store.replace("other", {{"oldPass", Value("o")}}));
    EXPECT_EQ(store.load("other")->size(), 1u);
    ASSERT_TRUE(store.replace("other", {}));
    EXPECT_FALSE(store.load("other").has_value());
}

TEST_F(ProtectedStoreTest, FileAndFolderArePrivateToTheUser) {
    // Has to come before defaultStore(), so that the store is made in the temporary folder and not
    // in the user's own home.
    FileManager::setHomeDirectory(dir_.str());
    auto store = ProtectedStore::defaultStore();
    EXPECT_EQ(store->directory(), FileManager::libraryDirectory() + "/Keychains");
    ASSERT_TRUE(store->save("item", {{"k", Value("v")}}));
    EXPECT_EQ(permissionsOf(store->filePath()), 0600u);
    EXPECT_EQ(permissionsOf(store->directory()), 0700u);
    // A later write keeps the mode, whatever the umask.
    const mode_t old = ::umask(0);
    // With a umask of 0 nothing trims the mode asked for. The result is checked after the umask is
    // put back, because a failing ASSERT returns at once and would leave 0 in force for later
    // tests.
    const bool saved = store->save("item", {{"k2", Value("v2")}});
    ::umask(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(permissionsOf(store->filePath()), 0600u);
}

// A write that fails half-way (the file size limit of the process makes write() fail with EFBIG)
// leaves the previous content readable, and the failure is reported.
TEST_F(ProtectedStoreTest, FailedWriteKeepsTheOldContent) {
    ProtectedStore store(dir_.str());
    ASSERT_TRUE(store.save("app", {{"VarnholtUUID", Value("KEEP-ME")}}));

    struct rlimit oldLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    // SIGXFSZ ends the process by default; only when it is ignored does write() return an error.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying keeps rlim_max as it was: an unprivileged process that lowers its hard limit can't
    // raise it again.
    struct rlimit small = oldLimit;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ns::Error error;
    // The value alone is 64 KiB against a limit of 16 KiB. The outcome is checked after the limit
    // is restored, since it applies to every file the process writes.
    const bool saved = store.save("app", {{"big", Value(std::string(64 * 1024, 'x'))}}, &error);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    auto app = store.load("app");
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->size(), 1u);
    EXPECT_EQ((*app)["VarnholtUUID"], Value("KEEP-ME"));
    // No side file is left behind.
    auto names = FileManager::contentsOfDirectory(dir_.str());
    ASSERT_TRUE(names.has_value());
    for (const auto& name : *names) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
}

TEST_F(ProtectedStoreTest, ConcurrentSavesLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kSavesEach = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, this] {
            // Each thread has its own object on the same folder, as separate parts of the
            // application would.
            ProtectedStore store(dir_.str());
            // A save has to read, merge and write as one step across all the store objects. If two
            // threads started from the same content, the later write would drop the other's key.
            for (int i = 0; i < kSavesEach; ++i) {
                const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
                store.save("shared", {{key, Value(i)}});
                if (i % 4 == 0) {  // a key that comes and goes between the others' saves
                    const std::string gone = "t" + std::to_string(t) + "-gone";
                    store.save("shared", {{gone, Value(true)}});
                    store.deleteKey("shared", gone);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto shared = ProtectedStore(dir_.str()).load("shared");
    ASSERT_TRUE(shared.has_value());
    // 4 threads with 8 keys each leave 32. A lost update gives fewer, and a save from stale
    // content could bring back one of the deleted keys.
    EXPECT_EQ(shared->size(), static_cast<std::size_t>(kThreads * kSavesEach));
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(shared->count("t" + std::to_string(t) + "-gone"), 0u);
}

TEST_F(ProtectedStoreTest, DamagedFileReadsAsNoneAndTheNextSaveStartsAfresh) {
    ProtectedStore store(dir_.str());
    ASSERT_TRUE(FileManager::writeFile(store.filePath(), std::string_view("not an archive"), true));
    EXPECT_FALSE(store.load("app").has_value());
    ASSERT_TRUE(store.save("app", {{"k", Value("v")}}));
    EXPECT_EQ((*store.load("app"))["k"], Value("v"));
}

}  // namespace
