#include "platform/foundation/ProgramFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

namespace ns {

namespace {

struct Reports {
    std::mutex lock;
    std::set<std::string> said;
    std::vector<std::pair<std::string, std::string>> waiting;
    ProgramFiles::Listener listener;
};

Reports& reports() {
    static Reports r;
    return r;
}

}  // namespace

std::string ProgramFiles::executableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path().string();
}

std::optional<std::string> ProgramFiles::findBelow(const std::string& folder,
                                                   const std::vector<std::string>& relativePaths) {
    if (folder.empty()) return std::nullopt;
    for (const auto& relative : relativePaths) {
        const std::filesystem::path candidate = (std::filesystem::path(folder) / relative).lexically_normal();
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> ProgramFiles::locate(const char* envName, const std::vector<std::string>& relativePaths) {
    if (envName != nullptr) {
        if (const char* given = std::getenv(envName); given != nullptr && *given != '\0') return std::string(given);
    }
    return findBelow(executableFolder(), relativePaths);
}

bool ProgramFiles::reportMissing(const std::string& part, const std::string& message) {
    Listener listener;
    {
        auto& r = reports();
        std::lock_guard guard(r.lock);
        if (!r.said.insert(part).second) return false;
        listener = r.listener;
        if (!listener) r.waiting.emplace_back(part, message);
    }
    std::fprintf(stderr, "cloud-client: %s\n", message.c_str());
    if (listener) listener(part, message);
    return true;
}

void ProgramFiles::setMissingListener(Listener listener) {
    std::vector<std::pair<std::string, std::string>> waiting;
    {
        auto& r = reports();
        std::lock_guard guard(r.lock);
        r.listener = listener;
        if (listener) waiting.swap(r.waiting);
    }
    for (const auto& [part, message] : waiting) listener(part, message);
}

void ProgramFiles::resetReportsForTesting() {
    auto& r = reports();
    std::lock_guard guard(r.lock);
    r.said.clear();
    r.waiting.clear();
}

}  // namespace ns
