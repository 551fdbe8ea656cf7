#include "tests/support/ChildProcess.h"

#include <string_view>

#include <unistd.h>

namespace testsupport {

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("GTEST_SHARD_INDEX=") || entry.starts_with("GTEST_TOTAL_SHARDS=")) {
            continue;
        }
        environment.emplace_back(entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

}  // namespace testsupport
