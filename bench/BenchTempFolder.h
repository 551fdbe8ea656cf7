// benchsupport::TempFolder: a benchmark's own folder in the temporary folder, removed with all it
// holds when the object goes and, in any case, when the program ends.
//
// Why the second removal: a benchmark's folder often holds the client's home, and the client's
// objects of static storage (the standard user defaults, the protected store, the configuration
// files) write what they still hold into that home when they go at the program's end, after the
// benchmark's environment removed its folder; and an environment made to live for the whole
// program is never destroyed at all. So every folder made is also listed in
// benchsupport::tempFoldersAtExit, an object of namespace scope: made before main, it goes after
// every object of static storage made while the program ran, and removes the listed folders once
// more then. A forked child (the emulator's process) removes none of its parent's folders.
//
// Threads: a TempFolder has one owner; the list at the end takes folders from any thread.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace benchsupport {

// The folders TempFolder made in this process, removed when it goes (see above).
class TempFoldersAtExit {
public:
    TempFoldersAtExit() = default;
    TempFoldersAtExit(const TempFoldersAtExit&) = delete;
    TempFoldersAtExit& operator=(const TempFoldersAtExit&) = delete;
    ~TempFoldersAtExit() {
        std::lock_guard lock(mutex_);
        for (const auto& folder : folders_) {
            if (folder.second != ::getpid()) continue;
            std::error_code ignored;
            std::filesystem::remove_all(folder.first, ignored);
        }
    }
    void add(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex_);
        folders_.emplace_back(folder, ::getpid());
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::filesystem::path, pid_t>> folders_;  // and the process that made each
};

inline TempFoldersAtExit tempFoldersAtExit;

class TempFolder {
public:
    // A new folder "<temporary folder>/cc-<tag>-XXXXXX" (TMPDIR, else /tmp); path() is empty when
    // none could be made.
    explicit TempFolder(const std::string& tag) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cc-" + tag + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        tempFoldersAtExit.add(path_);
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Removes the folder and all it holds now (and again at the program's end).
    void remove() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

}  // namespace benchsupport
