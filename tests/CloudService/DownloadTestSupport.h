#pragma once
// Pieces shared by the download tests: deterministic file contents and an emulator route that
// serves files of a folder by server path with byte ranges and the cache's validator, the way the
// storage server answers downloads.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "tools/emulator/FileRoutes.h"
#include "tools/emulator/Server.h"

namespace downloadtest {

inline constexpr std::uint64_t kMiB = 1048576;

// size bytes that differ from piece to piece (a piece shifted by a range shows up).
inline std::string makeBytes(std::uint64_t size, std::uint32_t seed = 1) {
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Serves GET requests below a prefix from files of a folder: the server path (without its query)
// below the folder. A file with a time stamp answers 304 to an "If-Modified-Since" at or after it
// (seconds, truncated), as the server does. A range that starts at or past the end is answered
// with an empty 206, or with 416 when answer416AtEnd is set. Extra headers go on every 2xx answer.
class FileRoute {
public:
    FileRoute(emu::Server& server, std::filesystem::path root, const std::string& prefix = "/")
        : root_(std::move(root)) {
        server.addRoute("GET", prefix, [this](const emu::Request& request) { return answer(request); });
    }

    // Puts content at the server path; timestampMs is the file's time stamp (0: none).
    void put(const std::string& serverPath, const std::string& bytes, std::int64_t timestampMs = 0) {
        writeFile(fileOf(serverPath), bytes);
        std::lock_guard lock(mutex_);
        timestamps_[serverPath] = timestampMs;
    }
    void setAnswer416AtEnd(bool on) {
        std::lock_guard lock(mutex_);
        answer416AtEnd_ = on;
    }
    void setExtraHeaders(emu::HeaderList headers) {
        std::lock_guard lock(mutex_);
        extra_ = std::move(headers);
    }

private:
    std::filesystem::path fileOf(const std::string& serverPath) const {
        return root_ / serverPath.substr(serverPath.find_first_not_of('/'));
    }

    emu::Response answer(const emu::Request& request) {
        std::int64_t stamp = 0;
        bool answer416 = false;
        emu::HeaderList extra;
        {
            std::lock_guard lock(mutex_);
            auto it = timestamps_.find(request.path);
            if (it != timestamps_.end()) stamp = it->second;
            answer416 = answer416AtEnd_;
            extra = extra_;
        }
        const std::string file = fileOf(request.path).string();
        if (!std::filesystem::exists(file)) return emu::Response::text(404, "");
        if (auto since = dateFromRFC1123(request.header("If-Modified-Since")); since && stamp > 0) {
            if (static_cast<std::int64_t>(since->secondsSince1970) >= stamp / 1000) {
                return emu::Response::text(304, "");
            }
        }
        if (answer416) {
            const auto size = std::filesystem::file_size(file);
            auto range = request.header("range");
            auto parsed = range ? emu::parseRange(*range, size) : std::nullopt;
            if (parsed && parsed->length == 0) return emu::Response::text(416, "");
        }
        return emu::serveFileRange(request, file, extra);
    }

    std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::string, std::int64_t> timestamps_;
    bool answer416AtEnd_ = false;
    emu::HeaderList extra_;
};

// The "range" headers of the logged requests, in order ("" for a request without one).
inline std::vector<std::string> rangesOf(const std::vector<emu::Request>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.header("range").value_or(""));
    return out;
}

}  // namespace downloadtest
