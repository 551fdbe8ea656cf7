#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileReplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using ns::FileManager;

std::string text(const std::string& path) {
    auto d = FileManager::readFile(path);
    return d ? std::string(d->begin(), d->end()) : "<unreadable>";
}

bool put(const std::string& path, std::string_view s) {
    return FileManager::writeFile(path, s, false);
}

unsigned modeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The three ways of writing a whole file: atomically (side file flushed, then renamed), in
// place, and replaceFile (side file renamed, not flushed).
enum class Write { Atomic, InPlace, Replace };

bool writeWhole(Write how, const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt,
           ns::Error* error = nullptr) {
    if (how == Write::Replace) return ns::replaceFile(path, ns::Data(bytes.begin(), bytes.end()), mode, error);
    return FileManager::writeFile(path, bytes, how == Write::Atomic, mode, error);
}

TEST(FileManager, WritesReplaceContentAndSetTheMode) {
    testsupport::TempDir dir;
    for (auto [how, name] : {std::pair{Write::Atomic, "a.bin"}, std::pair{Write::InPlace, "b.bin"},
                             std::pair{Write::Replace, "c.bin"}}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        ASSERT_TRUE(writeWhole(how, path, "a longer first content"));
        const std::string bytes{'\0', '\1', '\2', '\xff'};
        ASSERT_TRUE(writeWhole(how, path, bytes, 0600));
        EXPECT_EQ(FileManager::readFile(path), ns::Data(bytes.begin(), bytes.end()));
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(FileManager::fileSize(path), 4u);
    }
    // No side files are left behind.
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
}

// The environment that turns this test program into the writer a kill test starts (a fresh
// process: see tests/support/ChildProcess.h).
constexpr const char* kKilledWriterTest = "FileManagerKilledWriter.WritesUntilKilled";
constexpr const char* kKilledWriterPath = "FILE_MANAGER_KILLED_WRITER_PATH";
constexpr const char* kKilledWriterHow = "FILE_MANAGER_KILLED_WRITER_HOW";  // "atomic", "replace" or "pending"

// Whether a copy of this program that writes the file was killed in the middle of the write:
// replacing it, once its bytes are written, before they take the file's name; or, "pending",
// writing a pending file piece by piece, before its commit.
bool killedWhileWriting(const std::string& path, const std::string& how) {
    const pid_t child = testsupport::startTestCopy(
        kKilledWriterTest, {std::string(kKilledWriterPath) + "=" + path, std::string(kKilledWriterHow) + "=" + how});
    if (child < 0) return false;
    const auto status = testsupport::waitForChild(child);
    EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
        << "the writer " << testsupport::describeChildEnd(status);
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}
bool killedWhileReplacing(const std::string& path, Write how = Write::Replace) {
    return killedWhileWriting(path, how == Write::Atomic ? "atomic" : "replace");
}

TEST(FileManagerKilledWriter, WritesUntilKilled) {
    const char* path = std::getenv(kKilledWriterPath);
    const char* how = std::getenv(kKilledWriterHow);
    if (!path || !how) GTEST_SKIP() << "started by the kill tests of this file only";
    if (std::string_view(how) == "pending") {
        ns::PendingFile file;
        if (file.open(path, mode_t(0600))) {
            const std::string piece(100000, 'p');
            [[maybe_unused]] const auto written = ::write(file.fd(), piece.data(), piece.size());
        }
        ::raise(SIGKILL);
    }
    FileManager::setAtomicWriteHook([](const std::string&) { ::raise(SIGKILL); });
    writeWhole(std::string_view(how) == "atomic" ? Write::Atomic : Write::Replace, path, std::string(100000, 'n'),
               0600);
    std::_Exit(3);
}

// The offline store's command records are written this way: a process killed in the middle of
// the write leaves the old record whole.
TEST(FileManager, AReplacedFileIsWholeWhenItsWriterIsKilled) {
    testsupport::TempDir dir;
    const std::string path = (dir / "record.cmd").string();
    ASSERT_TRUE(put(path, "old record"));

    // Both ways of replacing: the old content stays whole and no copy of the new bytes is left
    // behind under another name (a private file must not linger as a side file nobody removes).
    for (Write how : {Write::Replace, Write::Atomic}) {
        SCOPED_TRACE(how == Write::Atomic ? "atomic" : "replace");
        ASSERT_TRUE(killedWhileReplacing(path, how));
        EXPECT_EQ(text(path), "old record");
        EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), std::vector<std::string>{"record.cmd"});
    }

    // The next write replaces it; until its rename, readers see the old record.
    std::string seenDuringWrite;
    FileManager::setAtomicWriteHook([&](const std::string& target) { seenDuringWrite = text(target); });
    const bool written = ns::replaceFile(path, std::string_view("new record"), 0600);
    FileManager::setAtomicWriteHook(nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(seenDuringWrite, "old record");
    EXPECT_EQ(text(path), "new record");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(ns::replaceFile("", std::string_view("x")));
}

// A new record whose writer is killed before it is whole leaves nothing in its folder: neither
// a part of it nor a side file; written again, it is there whole, and so is its replacement.
TEST(FileManager, ANewReplacedFileLeavesNothingWhenItsWriterIsKilled) {
    testsupport::TempDir dir;
    const std::string path = (dir / "fresh.cmd").string();
    ASSERT_TRUE(killedWhileReplacing(path));
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), std::vector<std::string>{});

    for (const std::string content : {"first record", "second record"}) {
        ASSERT_TRUE(ns::replaceFile(path, std::string_view(content), 0600));
        EXPECT_EQ(text(path), content);
        EXPECT_EQ(modeOf(path), 0600u);
    }
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), std::vector<std::string>{"fresh.cmd"});
}

// A file written piece by piece (an offline copy as it comes) has no name, and the folder no entry
// for it, until it is committed; committed, it takes its name or replaces the file there whole;
// dropped, it leaves the folder as it was.
TEST(FileManager, APendingFileIsNamedOnlyWhenCommitted) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // the file there already
        bool commit;
    };
    const Case cases[] = {
        {"new name", std::nullopt, true},
        {"replacing a file", std::string("old copy"), true},
        {"dropped, new name", std::nullopt, false},
        {"dropped, replacing a file", std::string("old copy"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = (dir / "copy.bin").string();
        if (c.before) {
            ASSERT_TRUE(put(path, *c.before));
        }
        const auto listedBefore = FileManager::contentsOfDirectory(dir.str());
        {
            ns::PendingFile file;
            ASSERT_TRUE(file.open(path, mode_t(0600)));
            for (const std::string_view piece : {"first piece, ", "second piece"}) {
                ASSERT_EQ(::write(file.fd(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
                EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), listedBefore);
                EXPECT_EQ(text(path), c.before.value_or("<unreadable>"));
            }
            if (c.commit) {
                ASSERT_TRUE(file.commit());
                EXPECT_EQ(file.fd(), -1);
            }
        }
        EXPECT_EQ(text(path), c.commit ? "first piece, second piece" : c.before.value_or("<unreadable>"));
        if (c.commit) {
            EXPECT_EQ(modeOf(path), 0600u);
        }
        EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()),
                  c.commit || c.before ? std::vector<std::string>{"copy.bin"} : std::vector<std::string>{});
    }
    // A writer killed before the commit leaves nothing at all.
    testsupport::TempDir dir;
    EXPECT_TRUE(killedWhileWriting((dir / "copy.bin").string(), "pending"));
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), std::vector<std::string>{});

    // A folder that went while the file was written: nothing is named, the failure is told.
    const std::string folder = (dir / "gone").string();
    ASSERT_TRUE(FileManager::createDirectory(folder, true));
    ns::PendingFile file;
    ASSERT_TRUE(file.open(folder + "/copy.bin"));
    ASSERT_TRUE(FileManager::removeItem(folder));
    ns::Error error;
    EXPECT_FALSE(file.commit(&error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(FileManager::fileExists(folder));
    EXPECT_FALSE(ns::PendingFile().commit());
}

TEST(FileManager, AFailedAtomicWriteLeavesTheOldContent) {
    for (Write how : {Write::Atomic, Write::Replace}) {
        SCOPED_TRACE(how == Write::Atomic ? "atomic" : "replace");
        testsupport::TempDir dir;
        const std::string path = (dir / "state").string();
        ASSERT_TRUE(put(path, "old content"));

        // The write itself fails half-way (file size limit): the target keeps its old content.
        {
            struct rlimit old;
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
            auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = old;
            small.rlim_cur = 1024;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            ns::Error error;
            const bool ok = writeWhole(how, path, std::string(8192, 'n'), std::nullopt, &error);
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, previousHandler);
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.code, EFBIG);
            EXPECT_EQ(text(path), "old content");
        }

        // The rename cannot happen (the target is a folder with something in it).
        const std::string folder = (dir / "folder").string();
        ASSERT_TRUE(FileManager::createDirectory(folder, false));
        ASSERT_TRUE(put(folder + "/inside", "kept"));
        ns::Error error;
        EXPECT_FALSE(writeWhole(how, folder, "new", std::nullopt, &error));
        EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
        EXPECT_NE(error.code, 0);
        EXPECT_EQ(text(folder + "/inside"), "kept");

        // A missing folder: nothing is created.
        EXPECT_FALSE(writeWhole(how, (dir / "nowhere/file").string(), "x"));

        EXPECT_EQ(FileManager::contentsOfDirectory(dir.str()), (std::vector<std::string>{"folder", "state"}));
    }
}

TEST(FileManager, AppendsAndReads) {
    testsupport::TempDir dir;
    const std::string path = (dir / "log").string();
    ASSERT_TRUE(FileManager::appendToFile(path, ns::Data{'a', 'b'}));
    ASSERT_TRUE(FileManager::appendToFile(path, ns::Data{'c'}));
    EXPECT_EQ(text(path), "abc");
    EXPECT_FALSE(FileManager::readFile((dir / "missing").string()));
    ns::Error error;
    EXPECT_FALSE(FileManager::readFile(dir.str(), &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_FALSE(FileManager::appendToFile((dir / "no/such/folder").string(), ns::Data{'x'}));
}

// What is not a regular file is refused at once, never waited on (a FIFO without a writer would
// hold a blocking open for good); a file larger than the bound given is refused unread, one at
// the bound read whole.
TEST(FileManager, ReadsOnlyRegularFilesAndWithinTheBoundGiven) {
    testsupport::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ns::Error error;
    EXPECT_FALSE(FileManager::readFile(fifo, &error));
    EXPECT_EQ(error.code, EINVAL);
    EXPECT_FALSE(FileManager::readFile("/dev/null", &error));

    const std::string path = (dir / "ten").string();
    ASSERT_TRUE(FileManager::writeFile(path, std::string_view("0123456789"), false));
    EXPECT_EQ(FileManager::readFile(path, 10), ns::Data({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    EXPECT_FALSE(FileManager::readFile(path, 9, &error));
    EXPECT_EQ(error.code, EFBIG);

    // A file whose size reads 0 (as those of /proc do) is held to the bound by what it gives.
    EXPECT_FALSE(FileManager::readFile("/proc/self/status", 16, &error));
    EXPECT_EQ(error.code, EFBIG);
    const auto status = FileManager::readFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_GT(status->size(), 16u);

    // Read from a folder without following a link: a link is refused, whatever it leads to.
    const std::string link = (dir / "link").string();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(FileManager::readFileAt(AT_FDCWD, link, 100, false, &error));
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_EQ(FileManager::readFileAt(AT_FDCWD, link, 100, true)->size(), 10u);
    const int folder = ::open(dir.str().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(FileManager::readFileAt(folder, "ten", 100, false)->size(), 10u);
    EXPECT_FALSE(FileManager::readFileAt(folder, "link", 100, false));
    ::close(folder);
}

TEST(FileManager, CreatesFoldersAndListsThem) {
    testsupport::TempDir dir;
    const std::string deep = (dir / "a/b/c").string();
    EXPECT_FALSE(FileManager::createDirectory(deep, false));
    ASSERT_TRUE(FileManager::createDirectory(deep, true));
    EXPECT_TRUE(FileManager::createDirectory(deep, true));  // already there
    EXPECT_FALSE(FileManager::createDirectory(deep, false));
    EXPECT_TRUE(FileManager::createDirectory(deep + "/d/", true, 0700));
    EXPECT_EQ(modeOf(deep + "/d"), 0700u);

    bool isDir = false;
    EXPECT_TRUE(FileManager::fileExists(deep, &isDir));
    EXPECT_TRUE(isDir);
    ASSERT_TRUE(put(deep + "/file", "12345"));
    EXPECT_TRUE(FileManager::fileExists(deep + "/file", &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_FALSE(FileManager::fileExists(deep + "/none", &isDir));
    // A file in the way of a folder.
    EXPECT_FALSE(FileManager::createDirectory(deep + "/file/sub", true));

    for (const char* name : {"zeta", "Alpha", "beta", ".hidden"}) ASSERT_TRUE(put(deep + "/d/" + name, ""));
    EXPECT_EQ(FileManager::contentsOfDirectory(deep + "/d"),
              (std::vector<std::string>{".hidden", "Alpha", "beta", "zeta"}));
    EXPECT_FALSE(FileManager::contentsOfDirectory(deep + "/file"));
    EXPECT_FALSE(FileManager::contentsOfDirectory(deep + "/none"));

    auto attributes = FileManager::attributesOfItem(deep + "/file");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_NEAR(attributes->modificationDate.secondsSince1970, static_cast<double>(::time(nullptr)), 60);
    EXPECT_FALSE(FileManager::attributesOfItem(deep + "/none"));
    EXPECT_FALSE(FileManager::fileSize(deep + "/none"));
}

// a/{one, sub/two, sub/deeper/three, link -> one}
void makeTree(const std::string& root) {
    ASSERT_TRUE(FileManager::createDirectory(root + "/sub/deeper", true));
    ASSERT_TRUE(put(root + "/one", "1"));
    ASSERT_TRUE(put(root + "/sub/two", "2"));
    ASSERT_TRUE(put(root + "/sub/deeper/three", "3"));
    ASSERT_EQ(::symlink("one", (root + "/link").c_str()), 0);
}

void expectTree(const std::string& root) {
    EXPECT_EQ(text(root + "/one"), "1");
    EXPECT_EQ(text(root + "/sub/two"), "2");
    EXPECT_EQ(text(root + "/sub/deeper/three"), "3");
    auto link = FileManager::attributesOfItem(root + "/link");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isSymbolicLink);
    EXPECT_EQ(text(root + "/link"), "1");
}

TEST(FileManager, CopiesMovesAndRemovesTrees) {
    testsupport::TempDir dir;
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string();
    makeTree(a);

    ASSERT_TRUE(FileManager::copyItem(a, b));
    expectTree(a);
    expectTree(b);
    ns::Error error;
    EXPECT_FALSE(FileManager::copyItem(a, b, &error));  // target exists
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_FALSE(FileManager::copyItem((dir / "none").string(), c));
    ASSERT_TRUE(FileManager::copyItem(a + "/one", c));  // a single file
    EXPECT_EQ(text(c), "1");

    EXPECT_FALSE(FileManager::moveItem(b, c, &error));  // target exists, even as a file
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_FALSE(FileManager::moveItem(b, (dir / "missing/parent/b").string()));
    EXPECT_FALSE(FileManager::fileExists((dir / "missing").string()));
    EXPECT_FALSE(FileManager::moveItem((dir / "none").string(), (dir / "elsewhere").string()));

    ASSERT_TRUE(FileManager::removeItem(c));
    ASSERT_TRUE(FileManager::moveItem(b, c));
    EXPECT_FALSE(FileManager::fileExists(b));
    expectTree(c);

    // Removing a link leaves its target; removing a tree removes everything; a missing item is fine.
    ASSERT_TRUE(FileManager::removeItem(c + "/link"));
    EXPECT_EQ(text(c + "/one"), "1");
    ASSERT_TRUE(FileManager::removeItem(c));
    EXPECT_FALSE(FileManager::fileExists(c));
    EXPECT_TRUE(FileManager::removeItem(c));
    EXPECT_TRUE(FileManager::removeItem((dir / "never/was").string()));
    expectTree(a);
}

std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

bool lexists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A large file's name goes at once and its descriptor is closed on a background thread; a link,
// a small file and a folder go as removeItem() removes them.
TEST(FileManager, RemovesALargeFileAtOnceAndFreesItLater) {
    testsupport::TempDir dir;
    const std::string big = (dir / "big.bin").string(), link = (dir / "link").string();
    ASSERT_TRUE(put(big, std::string(static_cast<std::size_t>(FileManager::kFreeLaterBytes) + 1, 'x')));
    ASSERT_EQ(::symlink(big.c_str(), link.c_str()), 0);
    const std::size_t descriptors = openDescriptors();

    ASSERT_TRUE(FileManager::removeFileFreeingLater(link));
    EXPECT_FALSE(lexists(link));
    EXPECT_TRUE(lexists(big));
    ASSERT_TRUE(FileManager::removeFileFreeingLater(big));
    EXPECT_FALSE(lexists(big));
    for (int i = 0; i < 3000 && openDescriptors() != descriptors; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(openDescriptors(), descriptors);

    const std::string small = (dir / "small").string(), tree = (dir / "tree").string();
    ASSERT_TRUE(put(small, "s"));
    makeTree(tree);
    for (const std::string& path : {small, tree}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(FileManager::removeFileFreeingLater(path));
        EXPECT_FALSE(lexists(path));
    }
    EXPECT_TRUE(FileManager::removeFileFreeingLater((dir / "never/was").string()));
}

class HomeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"CC_HOME", "XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        FileManager::setHomeDirectory("");
        for (const auto& [name, v] : saved_) setEnv(name, v);
    }
    static void setEnv(const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(HomeFolder, ComesFromTheSettingThenTheEnvironment) {
    using S = std::optional<std::string>;
    const struct {
        S ccHome, xdg, home;
        std::string expected;
    } cases[] = {
        {"/data/cc", "/xdg", "/home/u", "/data/cc"},
        {"", "/xdg", "/home/u", "/xdg/cloudclient"},
        {std::nullopt, "/xdg/", "/home/u", "/xdg/cloudclient"},
        {std::nullopt, "relative/xdg", "/home/u", "/home/u/.local/share/cloudclient"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/cloudclient"},
    };
    for (const auto& c : cases) {
        setEnv("CC_HOME", c.ccHome);
        setEnv("XDG_DATA_HOME", c.xdg);
        setEnv("HOME", c.home);
        EXPECT_EQ(FileManager::homeDirectory(), c.expected);
    }

    testsupport::TempDir dir;
    FileManager::setHomeDirectory(dir.str());
    EXPECT_EQ(FileManager::homeDirectory(), dir.str());
    EXPECT_EQ(FileManager::documentsDirectory(), dir.str() + "/Documents");
    EXPECT_EQ(FileManager::libraryDirectory(), dir.str() + "/Library");
    EXPECT_EQ(FileManager::cachesDirectory(), dir.str() + "/Library/Caches");
    EXPECT_EQ(FileManager::temporaryDirectory(), dir.str() + "/tmp");
    FileManager::setHomeDirectory("");
    EXPECT_EQ(FileManager::homeDirectory(), "/home/u/.local/share/cloudclient");
}

// A home given relative to the working folder is answered absolute (the paths built on it are
// compared with absolute ones), taken against the folder the program runs in.
TEST_F(HomeFolder, ARelativeHomeIsMadeAbsolute) {
    using S = std::optional<std::string>;
    testsupport::TempDir dir;
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    ASSERT_EQ(::chdir(dir.str().c_str()), 0);
    const std::string here = std::filesystem::current_path().string();
    const struct {
        S ccHome, home;
        std::string setting;
        std::string expected;
    } cases[] = {
        {"data/cc", "/home/u", "", here + "/data/cc"},
        {"./data/../cc/", "/home/u", "", here + "/cc"},
        {"", "h", "", here + "/h/.local/share/cloudclient"},
        {"/data/cc", "/home/u", "fixed", here + "/fixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        setEnv("CC_HOME", c.ccHome);
        setEnv("XDG_DATA_HOME", std::nullopt);
        setEnv("HOME", c.home);
        FileManager::setHomeDirectory(c.setting);
        EXPECT_EQ(FileManager::homeDirectory(), c.expected);
        EXPECT_EQ(FileManager::temporaryDirectory(), c.expected + "/tmp");
    }
    ASSERT_EQ(::chdir(workingFolder.c_str()), 0);
}

}  // namespace
