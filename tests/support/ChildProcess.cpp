/*
 * Starts the running test binary again for one case and waits for a child without ever blocking
 * past a deadline while it may still be running. The process id links the two halves:
 * startTestCopy hands it out, and waitForChild uses it up, since the child has been reaped when it
 * returns. The wait status it answers goes to describeChildEnd for the failure message. A child
 * must therefore be waited for once only.
 */
#include "tests/support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace testsupport {

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // The "=" is part of the match, so only these exact names are dropped.
        if (entry.starts_with("GTEST_SHARD_INDEX=") || entry.starts_with("GTEST_TOTAL_SHARDS=")) {
            continue;
        }
        environment.emplace_back(entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

pid_t startTestCopy(const std::string& testName, const std::vector<std::string>& extra) {
    std::vector<std::string> environment = childEnvironment(extra);
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must not change or go away before
    // the spawn.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::error_code error;
    // The link names the running binary itself, whatever the working folder or argv[0] was.
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return -1;
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    // posix_spawn runs nothing of this program in the child: the new program starts at once.
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return child;
}

namespace {

std::optional<int> reapedChild(pid_t child) {
    int status = 0;
    pid_t got;
    // WNOHANG makes waitpid answer 0 for a child still running, which gives nothing below; only an
    // interrupted call is repeated.
    while ((got = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == child) return status;
    return std::nullopt;
}

}  // namespace

std::optional<int> waitForChild(pid_t child, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    // A steady clock, so a change of the system time neither shortens nor stretches the bound.
    const auto end = Clock::now() + bound;
    // A descriptor that becomes readable when the child ends, where the kernel has them; else a
    // short poll of its state.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        // Asked before the time is checked, so a child that has already ended is reported even
        // with a bound of zero.
        if (auto status = reapedChild(child)) {
            if (descriptor >= 0) ::close(descriptor);
            return status;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        if (descriptor >= 0) {
            // At most a second per round, which also keeps the value within poll's int; an early
            // return just leads to another check.
            pollfd ended{descriptor, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            const timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    if (descriptor >= 0) ::close(descriptor);
    ::kill(child, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait has no bound of its own. It removes the
    // zombie, and the status is dropped.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

// On Linux a raw status of 9 reads "killed by signal 9" and 768 (3 * 256) reads "exit 3".
std::string describeChildEnd(const std::optional<int>& status) {
    if (!status) return "did not end within its bound and was killed";
    if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    return "wait status " + std::to_string(*status);
}

}  // namespace testsupport
