#pragma once
// Copies of the test program that a test starts to run one named case (a process to be killed
// mid-way, for instance), and a bounded wait for any child a test starts.
//
// A copy is always a fresh process (exec), never a fork that goes on running this program's
// code: a forked copy of a process whose other threads (the network's, a pool's, the
// sanitizer's) held a lock at the fork can wait for that lock for ever. Every wait for a child is
// bounded: a child that outlives its bound is killed and the wait answers that it did not end,
// so a test fails by name instead of holding its share until ctest's limit.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// This process's environment without the share variables of a sharded run (a share of the
// parent's cases could leave the named case out), followed by `extra` ("NAME=value" entries).
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra);

// Starts this test program again, as a new process, running the one case `testName`
// ("Suite.Case") with childEnvironment(extra). Nothing of this process runs in the child before
// the program is started again. Answers the child's id, or -1 when it could not be started.
pid_t startTestCopy(const std::string& testName, const std::vector<std::string>& extra);

// The longest a test waits for a child that should end by itself or be killed soon: far above
// what any such child takes on a loaded machine, far below ctest's limit for a share.
inline constexpr std::chrono::seconds kChildBound{90};

// Waits for `child` to end, at most `bound`. Answers its wait status; or, when it had not ended
// by then, kills it (SIGKILL), reaps it and answers nothing.
std::optional<int> waitForChild(pid_t child, std::chrono::milliseconds bound = kChildBound);

// The end of a child as a test's failure message says it ("killed by signal 9", "exit 3",
// "did not end within its bound and was killed").
std::string describeChildEnd(const std::optional<int>& status);

}  // namespace testsupport
