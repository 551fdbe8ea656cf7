#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/data/StrictValue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using datatest::identical;
using ns::FileManager;
using ns::UserDefaults;
using ns::Value;

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { FileManager::setHomeDirectory(home_.str()); }
    void TearDown() override {
        UserDefaults::resetStandardUserDefaults();
        UserDefaults::setApplicationDomain("app");
        FileManager::setHomeDirectory("");
    }
    testsupport::TempDir home_;
};

TEST_F(UserDefaultsTest, SynchronizedValuesSurviveANewInstance) {
    const Value::Dictionary values = {
        {"ServerIP_key", "files.example.test"},
        {"ServerPort_key", 443},
        {"UseProxy_key", true},
        {"ratio", 0.75},
        {"blob", ns::Data{0, 1, 2}},
        {"when", ns::Date(1704164645.5)},
        {"AppleLanguages", Value::array({"ja", "en"})},
        {"ACLFolder_key", Value::dictionary({{"/Shared/Team", "F0001"}, {"/Shared/日本", "F0002"}})},
    };
    std::string path;
    {
        UserDefaults defaults("com.example.client");
        for (const auto& [k, v] : values) ASSERT_TRUE(defaults.setObject(v, k));
        ASSERT_TRUE(defaults.synchronize());
        path = defaults.filePath();
    }
    EXPECT_EQ(path, home_.str() + "/Library/Preferences/com.example.client.plist");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    UserDefaults again("com.example.client");
    for (const auto& [k, v] : values) EXPECT_TRUE(identical(again.objectForKey(k), v)) << k;
    EXPECT_EQ(again.stringArrayForKey("AppleLanguages"), (std::vector<std::string>{"ja", "en"}));
    EXPECT_EQ(again.dictionaryForKey("ACLFolder_key")->size(), 2u);
    EXPECT_EQ(again.dataForKey("blob"), (ns::Data{0, 1, 2}));
    EXPECT_FALSE(again.dataForKey("ratio"));
    EXPECT_FALSE(again.arrayForKey("ACLFolder_key"));
    EXPECT_FALSE(again.dictionaryForKey("AppleLanguages"));
    EXPECT_TRUE(again.objectForKey("missing").isNull());

    // Removals persist too; a pending change is written when the object goes.
    again.removeObjectForKey("blob");
    again.setObject(nullptr, "ratio");
    again.setInteger(8080, "ServerPort_key");
    ASSERT_TRUE(again.synchronize());
    { UserDefaults(again.domain()).setBool(false, "UseProxy_key"); }
    UserDefaults third("com.example.client");
    EXPECT_TRUE(third.objectForKey("blob").isNull());
    EXPECT_TRUE(third.objectForKey("ratio").isNull());
    EXPECT_EQ(third.integerForKey("ServerPort_key"), 8080);
    EXPECT_TRUE(identical(third.objectForKey("UseProxy_key"), Value(false)));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsNeverOverrideAndAreNotWritten) {
    UserDefaults defaults("reg");
    defaults.setString("set by user", "name");
    defaults.registerDefaults({{"name", "registered"}, {"disableOffLine", "0"}, {"myfolderTime", 30}});
    EXPECT_EQ(defaults.stringForKey("name"), "set by user");
    EXPECT_EQ(defaults.stringForKey("disableOffLine"), "0");
    EXPECT_EQ(defaults.integerForKey("myfolderTime"), 30);
    auto all = defaults.dictionaryRepresentation();
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all["name"], Value("set by user"));

    // A value set later hides the registration; removing it shows the registration again.
    defaults.setInteger(5, "myfolderTime");
    EXPECT_EQ(defaults.integerForKey("myfolderTime"), 5);
    defaults.removeObjectForKey("myfolderTime");
    EXPECT_EQ(defaults.integerForKey("myfolderTime"), 30);
    ASSERT_TRUE(defaults.synchronize());

    auto file = ns::PropertyList::readFile(defaults.filePath());
    ASSERT_TRUE(file);
    EXPECT_TRUE(identical(*file, Value::dictionary({{"name", "set by user"}})));
}

TEST_F(UserDefaultsTest, TypedReadingsConvertLikeFoundation) {
    UserDefaults defaults("conv");
    const struct {
        Value value;
        std::optional<std::string> text;
        std::int64_t integer;
        bool flag;
        double real;
    } cases[] = {
        {Value("YES"), "YES", 0, true, 0},
        {Value("yes"), "yes", 0, true, 0},
        {Value("True"), "True", 0, true, 0},
        {Value("Y"), "Y", 0, false, 0},
        {Value("no"), "no", 0, false, 0},
        {Value("1"), "1", 1, true, 1},
        {Value("0"), "0", 0, false, 0},
        {Value(" 42abc"), " 42abc", 42, true, 42},
        {Value("-7"), "-7", -7, true, -7},
        {Value("007"), "007", 7, true, 7},
        {Value("3.9"), "3.9", 3, true, 3.9},
        {Value("0.5"), "0.5", 0, false, 0.5},
        {Value(""), "", 0, false, 0},
        {Value(true), "1", 1, true, 1},
        {Value(false), "0", 0, false, 0},
        {Value(12), "12", 12, true, 12},
        {Value(-2.75), "-2.75", -2, true, -2.75},
        {Value(0.25), "0.25", 0, true, 0.25},
        {Value(ns::Data{1}), std::nullopt, 0, false, 0},
        {Value::array({"1"}), std::nullopt, 0, false, 0},
        {Value::dictionary({{"a", 1}}), std::nullopt, 0, false, 0},
        {Value(ns::Date(5)), std::nullopt, 0, false, 0},
        {Value(), std::nullopt, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        defaults.setObject(c.value, "k");
        EXPECT_EQ(defaults.stringForKey("k"), c.text);
        EXPECT_EQ(defaults.integerForKey("k"), c.integer);
        EXPECT_EQ(defaults.boolForKey("k"), c.flag);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.real);
    }
}

TEST_F(UserDefaultsTest, RefusesWhatAPropertyListCannotHoldAndDropsNestedNulls) {
    UserDefaults defaults("refuse");
    ASSERT_TRUE(defaults.setString("fine", "k"));
    EXPECT_FALSE(defaults.setString("bad\x01", "k"));
    EXPECT_FALSE(defaults.setObject(Value::array({"ok", "\x1f"}), "k"));
    EXPECT_FALSE(defaults.setString("v", "bad\x02key"));
    EXPECT_EQ(defaults.stringForKey("k"), "fine");

    ASSERT_TRUE(
        defaults.setObject(Value::dictionary({{"a", nullptr}, {"b", Value::array({nullptr, 1})}}), "n"));
    EXPECT_TRUE(identical(defaults.objectForKey("n"), Value::dictionary({{"b", Value::array({1})}})));
    EXPECT_TRUE(defaults.synchronize());
}

TEST_F(UserDefaultsTest, InstancesOfOneDomainMergeOnSynchronize) {
    UserDefaults a("shared"), b("shared");
    a.setString("from a", "a");
    a.setString("will go", "gone");
    ASSERT_TRUE(a.synchronize());

    int changes = 0;
    ns::ObserverToken token(
        ns::NotificationCenter::defaultCenter(),
        ns::NotificationCenter::defaultCenter().addObserver(UserDefaults::kDidChangeNotification, &b,
                                                            [&](const ns::Notification&) { ++changes; }));
    b.setString("from b", "b");
    b.removeObjectForKey("gone");  // never seen by b, removed all the same
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(b.synchronize());  // reads a's file, keeps its own changes on top
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(b.stringForKey("a"), "from a");
    EXPECT_TRUE(b.objectForKey("gone").isNull());

    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(a.stringForKey("b"), "from b");
    EXPECT_TRUE(a.objectForKey("gone").isNull());
    ASSERT_TRUE(b.synchronize());  // nothing new
    EXPECT_EQ(changes, 3);
}

TEST_F(UserDefaultsTest, ADamagedFileReadsAsEmptyAndIsReplaced) {
    const std::string dir = UserDefaults::preferencesDirectory();
    ASSERT_TRUE(FileManager::createDirectory(dir, true));
    ASSERT_TRUE(
        FileManager::writeFile(dir + "/damaged.plist", std::string_view("<plist><dict><key>"), false));
    {
        UserDefaults defaults("damaged");
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        defaults.setInteger(1, "k");
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(UserDefaults("damaged").integerForKey("k"), 1);
}

TEST_F(UserDefaultsTest, StandardDefaultsFollowTheApplicationDomainAndHome) {
    UserDefaults::setApplicationDomain("test.app");
    UserDefaults::resetStandardUserDefaults();
    auto standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard, UserDefaults::standardUserDefaults());
    EXPECT_EQ(standard->domain(), "test.app");
    EXPECT_EQ(standard->filePath(), home_.str() + "/Library/Preferences/test.app.plist");
    standard->setString("kept", "k");
    standard.reset();
    UserDefaults::resetStandardUserDefaults();  // the last user: pending changes are written

    EXPECT_EQ(UserDefaults("test.app").stringForKey("k"), "kept");
    EXPECT_EQ(UserDefaults::standardUserDefaults()->stringForKey("k"), "kept");
    // Domains that are not plain names stay inside the folder.
    EXPECT_EQ(UserDefaults("../x/y").filePath(), home_.str() + "/Library/Preferences/%2E.%2Fx%2Fy.plist");
}

TEST_F(UserDefaultsTest, ChangesAreAnnouncedOnTheWritingThread) {
    UserDefaults defaults("notify");
    std::vector<std::thread::id> threads;
    std::mutex m;
    ns::ObserverToken token(
        ns::NotificationCenter::defaultCenter(),
        ns::NotificationCenter::defaultCenter().addObserver(
            UserDefaults::kDidChangeNotification, &defaults, [&](const ns::Notification& n) {
                EXPECT_EQ(n.object, &defaults);
                // Outside the lock: reading back from the observer works.
                EXPECT_FALSE(defaults.dictionaryRepresentation().empty());
                std::lock_guard lock(m);
                threads.push_back(std::this_thread::get_id());
            }));
    defaults.setInteger(1, "main");
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        defaults.setBool(true, "worker");
    });
    worker.join();
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], workerId);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4, kKeys = 100;
    std::atomic<int> notifications{0};
    {
        UserDefaults defaults("busy");
        ns::ObserverToken token(ns::NotificationCenter::defaultCenter(),
                                ns::NotificationCenter::defaultCenter().addObserver(
                                    UserDefaults::kDidChangeNotification, &defaults,
                                    [&](const ns::Notification&) { ++notifications; }));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kKeys; ++i) {
                    const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                    defaults.setInteger(i, key);
                    EXPECT_EQ(defaults.integerForKey(key), i);
                    if (i % 25 == 0) {
                        EXPECT_TRUE(defaults.synchronize());
                    }
                }
            });
        }
        for (auto& th : threads) th.join();
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(notifications.load(), kThreads * kKeys);
    UserDefaults reread("busy");
    EXPECT_EQ(reread.dictionaryRepresentation().size(), static_cast<std::size_t>(kThreads * kKeys));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(reread.integerForKey("t" + std::to_string(t) + "." + std::to_string(kKeys - 1)), kKeys - 1);
}

// ------------------------------------------------------------------------------------------------
// A change still pending when the process ends normally

constexpr const char* kExitChildHome = "USER_DEFAULTS_EXIT_CHILD_HOME";
constexpr const char* kExitChildTest = "UserDefaultsExitChild.LeavesAChangePendingAndExits";

// The child of APendingChangeIsWrittenAtANormalExit: changes the shared defaults without
// synchronising and ends the process through exit(), as the application's normal end does.
TEST(UserDefaultsExitChild, LeavesAChangePendingAndExits) {
    const char* home = std::getenv(kExitChildHome);
    if (!home) GTEST_SKIP() << "started by APendingChangeIsWrittenAtANormalExit only";
    FileManager::setHomeDirectory(home);
    auto defaults = UserDefaults::standardUserDefaults();
    // A first write, as the launch makes, before the change that stays pending.
    defaults->setBool(true, "isLoginView");
    ASSERT_TRUE(defaults->synchronize());
    defaults->setBool(false, "isLoginView");
    ASSERT_TRUE(defaults->setObject(Value("token-at-exit"), "varnholt_push_token"));
    defaults.reset();
    std::exit(0);
}

TEST_F(UserDefaultsTest, APendingChangeIsWrittenAtANormalExit) {
    const pid_t pid = testsupport::startTestCopy(kExitChildTest, {std::string(kExitChildHome) + "=" + home_.str()});
    ASSERT_GT(pid, 0);
    const auto status = testsupport::waitForChild(pid);
    ASSERT_TRUE(status && WIFEXITED(*status)) << "the child " << testsupport::describeChildEnd(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    UserDefaults written(UserDefaults::applicationDomain());
    EXPECT_TRUE(identical(written.objectForKey("isLoginView"), Value(false)));
    EXPECT_EQ(written.stringForKey("varnholt_push_token"), "token-at-exit");
}

}  // namespace

namespace {

TEST_F(UserDefaultsTest, RegionAndLanguageChangesAnnounceALocaleChange) {
    UserDefaults defaults("locale");
    int changes = 0;
    ns::ObserverToken token(ns::NotificationCenter::defaultCenter(),
                            ns::NotificationCenter::defaultCenter().addObserver(
                                "NSCurrentLocaleDidChangeNotification", [&](const ns::Notification&) { ++changes; }));
    defaults.setString("ja_JP", "AppleLocale");
    EXPECT_EQ(changes, 1);
    defaults.setString("ja_JP", "AppleLocale");  // the same region: no change
    EXPECT_EQ(changes, 1);
    defaults.setObject(Value::array({"en"}), "AppleLanguages");
    EXPECT_EQ(changes, 2);
    defaults.setString("other", "SomeKey");
    EXPECT_EQ(changes, 2);
    defaults.setObjects({{"AppleLocale", Value("en_US")}, {"SomeKey", Value("x")}});
    EXPECT_EQ(changes, 3);
    defaults.removeObjectForKey("AppleLanguages");
    EXPECT_EQ(changes, 4);
    defaults.removeObjectForKey("AppleLanguages");  // already gone
    EXPECT_EQ(changes, 4);
    defaults.removeObjectForKey("SomeKey");
    EXPECT_FALSE(defaults.stringForKey("SomeKey"));
    EXPECT_EQ(changes, 4);
}

}  // namespace
