// The settings file that stands in for the system's settings screen: loading into the user
// defaults, the bundle's template, changes on disk followed with inotify.
#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SettingsFile.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace {

using ns::SettingsFile;
using ns::SettingsSpecifier;
using ns::Value;

// The password has a null default, unlike the other three, to cover a setting for which the
// template has no value to show.
std::vector<SettingsSpecifier> specifiers() {
    return {{"PSTextFieldSpecifier", "ServerIP_key", "Address", Value("127.0.0.1")},
            {"PSTextFieldSpecifier", "ServerPort_key", "Port", Value("8080")},
            {"PSToggleSwitchSpecifier", "UseProxy_key", "Use a proxy", Value(false)},
            {"PSTextFieldSpecifier", "ProxyPass_key", "Proxy password", Value()}};
}

// Rewrites an existing file in place, so its inode and mode stay. The stream is a temporary, so it
// is flushed and closed at the end of the statement, before write returns.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// Uses EXPECT because a failing ASSERT returns no value and can't stand in a function that has to
// return one.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Gives each test its own defaults and settings path, and counts the notifications these defaults
// post, so that a test can tell one combined change from several.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        defaults = std::make_shared<ns::UserDefaults>("settings-test", dir.str() + "/prefs");
        // Passing defaults.get() keeps the changes of other UserDefaults objects out of the count.
        // Once a call arrives on another thread, onMainThread stays false.
        observer = ns::NotificationCenter::defaultCenter().addObserver(
            ns::UserDefaults::kDidChangeNotification, defaults.get(), [this](const ns::Notification&) {
                ++notifications;
                onMainThread = onMainThread && ns::RunLoop::isMainThread();
            });
        // The conf folder is not created here: load() has to make it when the file is missing.
        path = dir / "conf" / "settings.conf";
    }
    // The callback holds this, and the notification center outlives the fixture.
    void TearDown() override { ns::NotificationCenter::defaultCenter().removeObserver(observer); }

    std::shared_ptr<SettingsFile> make() { return SettingsFile::create(path.string(), specifiers(), defaults); }

    // Serves the main run loop until the condition holds (the watcher thread's work arrives
    // through it); a bounded wait for an event, not a timed pause.
    bool serveUntil(const std::function<bool()>& done) {
        // The deadline needs a clock that moves: under a fixed one, now + 10 would never come and
        // a missing event would hang the test. When time runs out the result is false and the
        // caller's ASSERT fails.
        ns::ScopedClock real(std::make_shared<ns::SystemClock>());
        return ns::RunLoop::main().runUntil(done, ns::now() + 10);
    }

    testsupport::TempDir dir;
    std::filesystem::path path;
    std::shared_ptr<ns::UserDefaults> defaults;
    ns::NotificationCenter::ObserverId observer = 0;
    int notifications = 0;
    bool onMainThread = true;
};

TEST_F(SettingsFileTest, ReadsTheBundlesSpecifiersWithKeys) {
    auto bundle = SettingsFile::readBundle(SettingsFile::bundleRootPlistPath());
    ASSERT_TRUE(bundle);
    std::vector<std::string> keys;
    for (const auto& s : *bundle) keys.push_back(s.key);
    // The order counts too. The loop below relies on this list, as its checks would be skipped
    // silently if a key were missing.
    EXPECT_EQ(keys, (std::vector<std::string>{"ServerIP_key", "ServerPort_key", "LoginServerIP_key",
                                              "LoginServerPort_key", "UseProxy_key", "ProxyIP_key", "ProxyPort_key",
                                              "ProxyUser_key", "ProxyPass_key"}));
    for (const auto& s : *bundle) {
        if (s.key == "ProxyPass_key") {
            EXPECT_TRUE(s.defaultValue.isNull()) << "no default for the proxy password";
        }
        if (s.key == "UseProxy_key") {
            EXPECT_TRUE(s.isToggle());
        }
    }
    EXPECT_FALSE(SettingsFile::readBundle((dir / "missing.plist").string()));
}

TEST_F(SettingsFileTest, AMissingFileIsCreatedPrivateFromTheBundleAndSetsNothing) {
    auto file = make();
    ASSERT_TRUE(file->load());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(modeOf(path), 0600u);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("# ServerIP_key = 127.0.0.1\n"), std::string::npos);
    EXPECT_NE(text.find("# UseProxy_key = NO\n"), std::string::npos);
    EXPECT_NE(text.find("# ProxyPass_key = \n"), std::string::npos);
    // Every key commented out: the registered defaults answer.
    EXPECT_TRUE(SettingsFile::parse(text, specifiers()).values.empty());
    // The default shown in the file must not be stored as if the user had chosen it.
    EXPECT_TRUE(defaults->objectForKey("ServerIP_key").isNull());
}

TEST_F(SettingsFileTest, LoadTakesTheFileIntoTheDefaultsInOneChange) {
    defaults->setString("stale", "ServerPort_key");
    // Setting the stale port has already posted a notification, and only those from load() are to
    // be counted.
    notifications = 0;
    std::filesystem::create_directories(path.parent_path());
    write(path, "# comment\nServerIP_key = 10.0.0.5 \nUseProxy_key = yes\nProxyPass_key =\n");
    auto file = make();
    ASSERT_TRUE(file->load());
    EXPECT_EQ(defaults->stringForKey("ServerIP_key"), "10.0.0.5");
    EXPECT_EQ(defaults->objectForKey("UseProxy_key"), Value(true));
    EXPECT_EQ(defaults->objectForKey("ProxyPass_key"), Value(""));
    // Left out of the file: no value of its own.
    EXPECT_TRUE(defaults->objectForKey("ServerPort_key").isNull());
    // Three keys are set and one is removed, all in a single notification.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(file->problems().empty());
    // The same file again changes nothing and posts nothing.
    ASSERT_TRUE(file->load());
    EXPECT_EQ(notifications, 1);
}

TEST_F(SettingsFileTest, BadLinesAreSkippedAndReported) {
    struct Case {
        std::string line;
        std::string problem;
    } cases[] = {
        {"no equals sign", "line 1: no \"=\""},
        {"Unknown_key = 1", "line 1: unknown setting \"Unknown_key\""},
        {"UseProxy_key = maybe", "line 1: UseProxy_key takes YES or NO"},
        {std::string("ServerIP_key = a\x01", 17), "line 1: ServerIP_key holds characters that cannot be stored"},
    };
    for (const auto& c : cases) {
        // The good line after the bad one has to be taken all the same. Its value stays the text
        // "1", not a number.
        auto parsed = SettingsFile::parse(c.line + "\nServerPort_key = 1\n", specifiers());
        EXPECT_EQ(parsed.problems, std::vector<std::string>{c.problem}) << c.line;
        EXPECT_EQ(parsed.values, (Value::Dictionary{{"ServerPort_key", Value("1")}})) << c.line;
    }
}

TEST_F(SettingsFileTest, AFileReadableByOthersIsMadePrivate) {
    std::filesystem::create_directories(path.parent_path());
    write(path, "ProxyPass_key = secret\n");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(make()->load());
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(SettingsFileTest, AnythingButASmallRegularFileIsRefusedUntouched) {
    std::filesystem::create_directories(path.parent_path());
    // Holds a valid setting of 25 bytes, so a load that followed the link would show in the
    // defaults, and a chmod through the link would clear the setuid bit.
    const auto other = dir / "other.conf";
    write(other, "ServerIP_key = elsewhere\n");
    ::chmod(other.c_str(), 04755);  // someone else's file, setuid: the link must not change it
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // The oversized file is one comment line of kMaxFileBytes + 3 bytes, so only its size can be
    // the reason for refusing it. /dev/zero never ends, and a plain open of a FIFO for reading
    // waits for a writer.
    const std::vector<Case> cases = {
        {"symbolic link", [&] { std::filesystem::create_symlink(other, path); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
        {"folder", [&] { std::filesystem::create_directory(path); }},
        {"larger than 1 MiB", [&] { write(path, "# " + std::string(SettingsFile::kMaxFileBytes, 'x') + "\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the last case's entry. remove_all deletes a link itself and not its target, so
        // other stays for the checks below.
        std::filesystem::remove_all(path);
        // This is the case's own function; the make() called below is the fixture's, which builds
        // the SettingsFile.
        c.make();
        std::string error;
        EXPECT_FALSE(make()->load(&error));  // returns at once: a FIFO is not waited on
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        struct stat st {};
        ASSERT_EQ(::stat(other.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 04755u);
        EXPECT_EQ(std::filesystem::file_size(other), 25u);
        EXPECT_FALSE(defaults->objectForKey("ServerIP_key").isString());
    }
    std::filesystem::remove_all(path);
    // A device named directly.
    std::string error;
    EXPECT_FALSE(SettingsFile::create("/dev/zero", specifiers(), defaults)->load(&error));
    EXPECT_EQ(error, "/dev/zero is not a regular file");
}

TEST_F(SettingsFileTest, ProblemsAreCappedAndKeysShownEscaped) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "garbage line\n";
    text += "ServerPort_key = 9\n";
    auto parsed = SettingsFile::parse(text, specifiers());
    // The extra entry is the summary: with a limit of 20, say, it would read "and 99980 more lines
    // skipped". The good line at the end must still be parsed after the limit is reached.
    ASSERT_EQ(parsed.problems.size(), SettingsFile::kMaxProblems + 1);
    EXPECT_EQ(parsed.problems.back(), "and " + std::to_string(100000 - SettingsFile::kMaxProblems) + " more lines skipped");
    EXPECT_EQ(parsed.values, (Value::Dictionary{{"ServerPort_key", Value("9")}}));

    // The first key holds a sequence that sets a terminal's title, and 0xc2 0x9b is the control
    // character U+009B. Printed raw they would act on the terminal, so they have to appear as
    // escapes. The second key is cut from 200 characters to 64.
    parsed = SettingsFile::parse("\x1b]0;owned\x07\xc2\x9b = 1\n" + std::string(200, 'k') + " = 1\n", specifiers());
    ASSERT_EQ(parsed.problems.size(), 2u);
    EXPECT_EQ(parsed.problems[0], "line 1: unknown setting \"\\x1b]0;owned\\x07\\xc2\\x9b\"");
    EXPECT_EQ(parsed.problems[1], "line 2: unknown setting \"" + std::string(64, 'k') + "...\"");
}

TEST_F(SettingsFileTest, AChangeOnDiskIsLoadedOnTheMainThreadAndOwnWritesDoNotTriggerIt) {
    std::filesystem::create_directories(path.parent_path());
    write(path, "ServerIP_key = 10.0.0.1\nServerPort_key = 8080\n");
    auto file = make();
    ASSERT_TRUE(file->load());
    ASSERT_TRUE(file->startWatching());
    EXPECT_EQ(notifications, 1);

    // The application's own write: one notification from the write itself, no reload.
    defaults->setString("9999", "ServerPort_key");
    EXPECT_EQ(notifications, 2);
    ns::RunLoop::main().runOnce(0);
    // runOnce(0) gives a queued reload its chance to run, so a count still at 1, from load(),
    // means there was none.
    EXPECT_EQ(file->appliedChangeCount(), 1);

    // The user edits another key, writing the file in place; an editor that replaces the file
    // by renaming is seen as well.
    write(path, "ServerIP_key = 10.0.0.2\nServerPort_key = 8080\n");
    ASSERT_TRUE(serveUntil([&] { return file->appliedChangeCount() == 2; }));
    EXPECT_EQ(defaults->stringForKey("ServerIP_key"), "10.0.0.2");
    EXPECT_EQ(defaults->stringForKey("ServerPort_key"), "9999") << "the application's own value stays";
    EXPECT_EQ(notifications, 3);

    write(dir / "conf" / "replacement", "ServerIP_key = 10.0.0.3\nServerPort_key = 8081\n");
    // The rename puts a new inode at path, so a watch on the old file alone would miss it.
    std::filesystem::rename(dir / "conf" / "replacement", path);
    ASSERT_TRUE(serveUntil([&] { return file->appliedChangeCount() == 3; }));
    EXPECT_EQ(defaults->stringForKey("ServerIP_key"), "10.0.0.3");
    // Here the file's port did change, from 8080 to 8081, so it replaces 9999.
    EXPECT_EQ(defaults->stringForKey("ServerPort_key"), "8081");
    EXPECT_EQ(notifications, 4);
    // Covers every notification since SetUp, including those of the two reloads that the watcher
    // thread set off.
    EXPECT_TRUE(onMainThread);
    file->stopWatching();
}

}  // namespace
