#include "platform/graphics/PDFOpenCheck.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/ProgramFiles.h"
#include "platform/foundation/RunLoop.h"

extern char** environ;

namespace cg {

namespace {

// A file as it was when it was checked.
struct PdfCheckedFile {
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool allowed = false;
};

struct PdfCheckVerdicts {
    std::mutex lock;
    std::map<std::string, PdfCheckedFile> byPath;
    // A bound on what is remembered: past it all is forgotten (files are then checked again).
    static constexpr std::size_t kMostFiles = 4096;
};

PdfCheckVerdicts& pdfCheckVerdicts() {
    static PdfCheckVerdicts verdicts;
    return verdicts;
}

// How one run of the helper ended.
struct PdfCheckRun {
    bool started = false;
    std::string startError;
    int status = 0;
    std::string output;
};

// Runs the helper on `path` (never through a shell) with its output in a pipe, and waits for its
// end: the helper bounds its own time, so the wait needs no deadline of its own. On the main
// thread the main run loop turns meanwhile.
PdfCheckRun runPdfChecker(const std::string& checker, const std::string& path) {
    PdfCheckRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.startError = std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string memory = std::to_string(PDFOpenCheck::kMemoryBytes);
    const std::string cpu = std::to_string(PDFOpenCheck::kCpuSeconds);
    const std::string wall = std::to_string(PDFOpenCheck::kWallSeconds);
    std::vector<char*> args{const_cast<char*>(checker.c_str()), const_cast<char*>(memory.c_str()),
                            const_cast<char*>(cpu.c_str()), const_cast<char*>(wall.c_str()),
                            const_cast<char*>(path.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, checker.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        run.startError = std::strerror(spawned);
        return run;
    }
    run.started = true;

    struct Waiting {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    } waiting;
    ns::RunLoop* mainLoop = ns::RunLoop::isMainThread() ? &ns::RunLoop::current() : nullptr;
    std::thread waiter([&run, &waiting, mainLoop, child, readEnd = pipeEnds[0]] {
        char buffer[256];
        for (;;) {
            const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (run.output.size() < 1024) run.output.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(readEnd);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard guard(waiting.lock);
            run.status = status;
            waiting.done = true;
        }
        waiting.ended.notify_all();
        // A queued block, unlike a wake-up, is never lost before the loop waits.
        if (mainLoop != nullptr) mainLoop->perform([] {});
    });
    const auto done = [&waiting] {
        std::lock_guard guard(waiting.lock);
        return waiting.done;
    };
    bool stopAsked = false;
    if (mainLoop != nullptr) {
        // stop() meant for an outer run ends this one early: it is passed on once the helper ended.
        stopAsked = !mainLoop->runUntil(done, std::numeric_limits<double>::infinity());
    }
    {
        std::unique_lock guard(waiting.lock);
        waiting.ended.wait(guard, [&waiting] { return waiting.done; });
    }
    waiter.join();
    if (stopAsked) mainLoop->stop();
    return run;
}

bool pdfCheckAccepted(const PdfCheckRun& run) {
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return false;
    int pages = -1;
    return std::sscanf(run.output.c_str(), "pages %d", &pages) == 1 && pages >= 0;
}

std::string pdfCheckEnd(const PdfCheckRun& run) {
    if (WIFSIGNALED(run.status)) return "ended by signal " + std::to_string(WTERMSIG(run.status));
    if (WIFEXITED(run.status)) return "status " + std::to_string(WEXITSTATUS(run.status));
    return "ended";
}

}  // namespace

std::string PDFOpenCheck::checkerPath() {
    if (auto found = ns::ProgramFiles::locate("CC_PDF_CHECKER", kCheckerPlaces)) return *found;
    // Where it belongs, for the message that it is not there.
    const std::string folder = ns::ProgramFiles::executableFolder();
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / "cloud-client-pdfcheck").string();
}

bool PDFOpenCheck::allows(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error) return false;
    struct stat status {};
    if (::stat(absolute.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const PdfCheckedFile seen{static_cast<std::int64_t>(status.st_size),
                              static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                                  status.st_mtim.tv_nsec,
                              false};
    auto& verdicts = pdfCheckVerdicts();
    {
        std::lock_guard guard(verdicts.lock);
        const auto found = verdicts.byPath.find(absolute);
        if (found != verdicts.byPath.end() && found->second.size == seen.size &&
            found->second.modifiedNanoseconds == seen.modifiedNanoseconds)
            return found->second.allowed;
    }

    const std::string checker = checkerPath();
    const PdfCheckRun run = checker.empty() ? PdfCheckRun{false, "no path", 0, {}} : runPdfChecker(checker, absolute);
    if (!run.started) {
        // Said once, on the error stream and to the person (through the application's listener).
        ns::ProgramFiles::reportMissing("PDF checker", "PDF files cannot be opened: the PDF checker cloud-client-pdfcheck (" +
                                                           checker + ") could not be started (" + run.startError +
                                                           "); it belongs beside cloud-client or in ../lib/cloud-client, "
                                                           "and CC_PDF_CHECKER names another file.");
        return false;
    }
    PdfCheckedFile verdict = seen;
    verdict.allowed = pdfCheckAccepted(run);
    if (!verdict.allowed)
        std::fprintf(stderr, "cloud-client: a PDF file was not opened: it did not open within the PDF checker's limits (%s)\n",
                     pdfCheckEnd(run).c_str());
    {
        std::lock_guard guard(verdicts.lock);
        if (verdicts.byPath.size() >= PdfCheckVerdicts::kMostFiles) verdicts.byPath.clear();
        verdicts.byPath[absolute] = verdict;
    }
    return verdict.allowed;
}

}  // namespace cg
