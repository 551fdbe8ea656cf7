// The check before a PDF is opened: a file that runs the PDF library's open away is refused
// within the checker's limits while ordinary files open, the checker's time and memory limits,
// each file is checked once until it changes, no file opens without the checker, and the main
// run loop turns during a check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/ProgramFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/graphics/PDFOpenCheck.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using cg::PDFDocument;
using cg::PDFOpenCheck;
using testsupport::TempDir;

// Points CC_PDF_CHECKER somewhere for the life of the object.
class PdfCheckerOverride {
public:
    explicit PdfCheckerOverride(const std::string& path) {
        if (const char* old = std::getenv("CC_PDF_CHECKER")) previous_ = old;
        ::setenv("CC_PDF_CHECKER", path.c_str(), 1);
    }
    ~PdfCheckerOverride() {
        if (previous_) ::setenv("CC_PDF_CHECKER", previous_->c_str(), 1);
        else ::unsetenv("CC_PDF_CHECKER");
    }
    PdfCheckerOverride(const PdfCheckerOverride&) = delete;
    PdfCheckerOverride& operator=(const PdfCheckerOverride&) = delete;

private:
    std::optional<std::string> previous_;
};

// A checker that notes each run in `log`, waits `pause` seconds and hands over to the real one.
std::string writeLoggingPdfChecker(const TempDir& dir, const std::string& log, const std::string& pause = "0") {
    const std::string real = PDFOpenCheck::checkerPath();
    const std::string script = (dir / "logging-checker").string();
    std::ofstream(script) << "#!/bin/sh\necho run >> '" << log << "'\nsleep " << pause << "\nexec '" << real
                          << "' \"$@\"\n";
    ::chmod(script.c_str(), 0700);
    return script;
}

int linesOfPdfCheckLog(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

TEST(PDFOpenCheck, AFileThatRunsTheOpenAwayIsRefusedWhileOrdinaryFilesOpen) {
    ASSERT_TRUE(std::filesystem::exists(PDFOpenCheck::checkerPath())) << PDFOpenCheck::checkerPath();
    TempDir dir;
    struct Case {
        const char* name;
        long long objectNumber;  // 0: an ordinary file of two pages
        std::int64_t pages;      // -1: refused
    };
    const Case cases[] = {
        {"ordinary.pdf", 0, 2},
        // An odd object number alone is no reason to refuse a file.
        {"object-200000.pdf", 200'000, 1},
        // 800 MB for the library's table: past the checker's memory limit (and on that path the
        // library crashes the process it runs in).
        {"object-20000000.pdf", 20'000'000, -1},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(c.objectNumber == 0 ? pdffixtures::write(path, {{595, 842, 0}, {842, 595, 0}})
                                        : pdffixtures::writeWithObjectNumbered(path, c.objectNumber));
        const auto document = PDFDocument::openFile(path);
        if (c.pages < 0) {
            EXPECT_EQ(document, nullptr) << c.name;
        } else {
            ASSERT_NE(document, nullptr) << c.name;
            EXPECT_EQ(document->numberOfPages(), c.pages) << c.name;
            EXPECT_NE(document->page(1), nullptr) << c.name;
        }
    }
}

// Runs the checker on `path` with the limits given; its wait status, or -1 (one that outlives the
// longest limit given here by far is killed).
int runPdfCheckerProgram(const std::string& memory, const std::string& cpu, const std::string& wall, const std::string& path) {
    const std::string checker = PDFOpenCheck::checkerPath();
    std::vector<char*> args{const_cast<char*>(checker.c_str()), const_cast<char*>(memory.c_str()),
                            const_cast<char*>(cpu.c_str()), const_cast<char*>(wall.c_str()),
                            const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, checker.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    return testsupport::waitForChild(child).value_or(-1);
}

TEST(PDFOpenCheck, TheCheckerStopsAtItsLimitsBeforeTheFileIsDone) {
    TempDir dir;
    const std::string ordinary = (dir / "ordinary.pdf").string();
    ASSERT_TRUE(pdffixtures::write(ordinary, {{595, 842, 0}}));
    // Takes 800 MB to open: more than the checker's memory.
    const std::string runaway = (dir / "runaway.pdf").string();
    ASSERT_TRUE(pdffixtures::writeWithObjectNumbered(runaway, 20'000'000));
    const std::string enoughMemory = std::to_string(2ull << 30);
    const std::string checkersMemory = std::to_string(PDFOpenCheck::kMemoryBytes);

    // Within one second and 2 GiB: the ordinary file opens; a file whose bytes never come (a pipe
    // nobody writes, however fast the machine) is ended by the time limit, also when the starting
    // thread blocks the limits' signals (the child inherits the mask).
    EXPECT_EQ(runPdfCheckerProgram(enoughMemory, "1", "1", ordinary), 0);
    const std::string neverWritten = (dir / "never-written.pdf").string();
    ASSERT_EQ(::mkfifo(neverWritten.c_str(), 0600), 0);
    sigset_t limitSignals, previous;
    sigemptyset(&limitSignals);
    sigaddset(&limitSignals, SIGALRM);
    sigaddset(&limitSignals, SIGXCPU);
    ::pthread_sigmask(SIG_BLOCK, &limitSignals, &previous);
    const int timedOut = runPdfCheckerProgram(enoughMemory, "1", "1", neverWritten);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(WIFSIGNALED(timedOut)) << timedOut;
    EXPECT_TRUE(WTERMSIG(timedOut) == SIGXCPU || WTERMSIG(timedOut) == SIGALRM) << WTERMSIG(timedOut);
    // Within the checker's memory it does not open either, whatever the time.
    const int outOfMemory = runPdfCheckerProgram(checkersMemory, "60", "60", runaway);
    EXPECT_FALSE(WIFEXITED(outOfMemory) && WEXITSTATUS(outOfMemory) == 0) << outOfMemory;
    // Bad arguments and a relative path open nothing.
    for (const auto& args : std::vector<std::vector<std::string>>{{"0", "5", "10", ordinary},
                                                                  {checkersMemory, "5", "10", "ordinary.pdf"}}) {
        const int status = runPdfCheckerProgram(args[0], args[1], args[2], args[3]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0] << " " << args[3];
    }
}

TEST(PDFOpenCheck, EachFileIsCheckedOnceUntilItChanges) {
    TempDir dir;
    const std::string log = (dir / "runs.log").string();
    const PdfCheckerOverride checker(writeLoggingPdfChecker(dir, log));
    const std::string path = (dir / "twice.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    for (int i = 0; i < 3; ++i) ASSERT_NE(PDFDocument::openFile(path), nullptr);
    EXPECT_EQ(linesOfPdfCheckLog(log), 1);
    // Another file, then the first one changed in place: each is checked (and the change shows).
    const std::string other = (dir / "other.pdf").string();
    ASSERT_TRUE(pdffixtures::write(other, {{595, 842, 0}}));
    ASSERT_NE(PDFDocument::openFile(other), nullptr);
    EXPECT_EQ(linesOfPdfCheckLog(log), 2);
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}, {595, 842, 0}, {595, 842, 0}}));
    const auto changed = PDFDocument::openFile(path);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->numberOfPages(), 3);
    EXPECT_EQ(linesOfPdfCheckLog(log), 3);
    // A refused file is remembered as refused.
    const std::string runaway = (dir / "runaway.pdf").string();
    ASSERT_TRUE(pdffixtures::writeWithObjectNumbered(runaway, 20'000'000));
    EXPECT_EQ(PDFDocument::openFile(runaway), nullptr);
    EXPECT_EQ(PDFDocument::openFile(runaway), nullptr);
    EXPECT_EQ(linesOfPdfCheckLog(log), 4);
}

TEST(PDFOpenCheck, WithoutTheCheckerNoFileOpensAndNothingIsRemembered) {
    TempDir dir;
    const std::string path = (dir / "plain.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    // The person hears of the missing checker once (the application shows what the listener gets).
    std::vector<std::string> heard;
    ns::ProgramFiles::resetReportsForTesting();
    ns::ProgramFiles::setMissingListener(
        [&heard](const std::string&, const std::string& message) { heard.push_back(message); });
    {
        const PdfCheckerOverride checker((dir / "no-such-checker").string());
        EXPECT_EQ(PDFDocument::openFile(path), nullptr);
        EXPECT_EQ(PDFDocument::openFile(path), nullptr);
    }
    ns::ProgramFiles::setMissingListener(nullptr);
    ns::ProgramFiles::resetReportsForTesting();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find((dir / "no-such-checker").string()), std::string::npos) << heard[0];
    EXPECT_NE(PDFDocument::openFile(path), nullptr);
}

// Found from the test program's place in the build folder (tests/<folder>/ beside app/), as an
// installed or moved client finds it from its own, without CC_PDF_CHECKER.
TEST(PDFOpenCheck, TheCheckerIsFoundFromTheRunningProgramsPlace) {
    std::optional<std::string> saved;
    if (const char* old = std::getenv("CC_PDF_CHECKER")) saved = old;
    ::unsetenv("CC_PDF_CHECKER");
    const std::string found = PDFOpenCheck::checkerPath();
    if (saved) ::setenv("CC_PDF_CHECKER", saved->c_str(), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(found)) << found;
    EXPECT_EQ(std::filesystem::path(found).filename(), "cloud-client-pdfcheck");
}

TEST(PDFOpenCheck, TheMainRunLoopTurnsWhileAFileIsChecked) {
    ns::RunLoop::setMainThread();
    TempDir dir;
    const PdfCheckerOverride checker(writeLoggingPdfChecker(dir, (dir / "runs.log").string(), "0.3"));
    const std::string path = (dir / "slow.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    bool served = false;
    ns::RunLoop::main().perform([&served] { served = true; });
    EXPECT_NE(PDFDocument::openFile(path), nullptr);
    EXPECT_TRUE(served);
}

}  // namespace
