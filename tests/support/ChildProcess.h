#pragma once
// The environment for a copy of the test program that a test starts to run one named case
// (a process to be killed mid-way, for instance).
#include <string>
#include <vector>

namespace testsupport {

// This process's environment without the share variables of a sharded run (a share of the
// parent's cases could leave the named case out), followed by `extra` ("NAME=value" entries).
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra);

}  // namespace testsupport
