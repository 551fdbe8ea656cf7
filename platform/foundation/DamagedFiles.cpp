#include "platform/foundation/DamagedFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileSync.h"
#include "platform/foundation/Localization.h"

namespace ns {

namespace {

struct DamagedFilesTold {
    std::mutex lock;
    std::vector<std::string> waiting;
    DamagedFiles::Listener listener;
};

DamagedFilesTold& damagedFilesTold() {
    static DamagedFilesTold told;
    return told;
}

// "20261225-095100" (UTC) for the platform clock's now.
std::string damagedFileStamp() {
    const auto seconds = static_cast<std::time_t>(ns::now());
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

bool pathIsTaken(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

namespace {

// A copy's name after the record's name and the infix: "<stamp>" or "<stamp>-<n>" (n from 2).
struct DamagedCopyName {
    std::string stamp;
    long n = 1;
    std::string path;
    bool operator<(const DamagedCopyName& other) const {
        return stamp != other.stamp ? stamp < other.stamp : n < other.n;
    }
};

std::vector<DamagedCopyName> damagedCopiesOf(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string prefix = file.filename().string() + DamagedFiles::kInfix;
    std::vector<DamagedCopyName> copies;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        DamagedCopyName copy;
        copy.stamp = name.substr(prefix.size());
        // "20261225-095100-2": the part after the stamp's own dash is the number.
        if (const auto dash = copy.stamp.find('-', copy.stamp.find('-') + 1); dash != std::string::npos) {
            copy.n = std::strtol(copy.stamp.c_str() + dash + 1, nullptr, 10);
            copy.stamp.resize(dash);
        }
        copy.path = it->path().string();
        copies.push_back(std::move(copy));
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace

std::vector<std::string> DamagedFiles::copiesOf(const std::string& path) {
    std::vector<std::string> out;
    for (auto& copy : damagedCopiesOf(path)) out.push_back(std::move(copy.path));
    return out;
}

std::optional<std::string> DamagedFiles::setAside(const std::string& path) {
    if (path.empty() || !pathIsTaken(path)) return std::nullopt;
    const std::string stamp = damagedFileStamp();
    // After every copy of the same second: the names sort as the copies were made.
    long n = 0;
    for (const auto& copy : damagedCopiesOf(path)) {
        if (copy.stamp == stamp) n = std::max(n, copy.n);
    }
    std::string aside = path + kInfix + stamp + (n > 0 ? "-" + std::to_string(n + 1) : std::string());
    for (long more = n + 2; pathIsTaken(aside); ++more) aside = path + kInfix + stamp + "-" + std::to_string(more);
    if (!FileManager::moveItem(path, aside)) return std::nullopt;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    syncToDisk(folder);
    const auto copies = damagedCopiesOf(path);
    for (std::size_t i = 0; i + kCopiesKept < copies.size(); ++i) FileManager::removeItem(copies[i].path);
    return aside;
}

std::string DamagedFiles::setAsideAndTell(const std::string& path, const std::string& messageKey) {
    const std::string where = setAside(path).value_or(path);
    tell(localizedFormat(messageKey, where));
    return where;
}

void DamagedFiles::tell(const std::string& message) {
    Listener listener;
    {
        auto& told = damagedFilesTold();
        std::lock_guard guard(told.lock);
        listener = told.listener;
        if (!listener) told.waiting.push_back(message);
    }
    std::fprintf(stderr, "cloud-client: %s\n", message.c_str());
    if (listener) listener(message);
}

void DamagedFiles::setListener(Listener listener) {
    std::vector<std::string> waiting;
    {
        auto& told = damagedFilesTold();
        std::lock_guard guard(told.lock);
        told.listener = listener;
        if (listener) waiting.swap(told.waiting);
    }
    for (const auto& message : waiting) listener(message);
}

std::vector<std::string> DamagedFiles::waitingForTesting() {
    auto& told = damagedFilesTold();
    std::lock_guard guard(told.lock);
    return told.waiting;
}

void DamagedFiles::resetForTesting() {
    auto& told = damagedFilesTold();
    std::lock_guard guard(told.lock);
    told.waiting.clear();
}

}  // namespace ns
