#include "tools/emulator/LiveFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace emu {

namespace {

// Opens base as a folder, never through a link (a link there: refused); -1 with errno ENOENT when
// it is missing.
int openBaseFolder(const std::string& base) {
    struct stat st {};
    if (::lstat(base.c_str(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        throw std::runtime_error(base + " is a link or not a folder: the emulator keeps no work files there");
    const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + base + ": " + std::strerror(errno));
    return fd;
}

// The names in the open folder `folder` that `keep` takes ("." and ".." never); `folder` stays
// open. None when it cannot be read.
template <typename Keep>
std::vector<std::string> liveFolderNamesIn(int folder, Keep keep) {
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0) return names;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 && keep(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes the folder `name` of the open folder `parent` and everything below it, entering no link
// (a link below is removed as a link).
void removeTreeAt(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    for (const auto& entry : liveFolderNamesIn(fd, [](const char*) { return true; })) {
        struct stat st {};
        if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            removeTreeAt(fd, entry.c_str());
        } else {
            ::unlinkat(fd, entry.c_str(), 0);
        }
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Whether a name is one of the work folders ("<digits>-<digits>").
bool isWorkFolderName(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != dash && (name[i] < '0' || name[i] > '9')) return false;
    }
    return true;
}

void sweepOpenBase(int base) {
    const std::vector<std::string> names = liveFolderNamesIn(base, [](const char* name) { return isWorkFolderName(name); });
    for (const auto& name : names) {
        // A link or a file named like a work folder is left alone.
        const int fd = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Held by a running emulator (this one included): it stays.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        removeTreeAt(base, name.c_str());
        ::close(fd);
    }
}

std::atomic<unsigned long> liveFolders{0};

}  // namespace

void sweepEndedFolders(const std::string& base) {
    const int fd = openBaseFolder(base);
    if (fd < 0) return;
    sweepOpenBase(fd);
    ::close(fd);
}

LiveFolder::LiveFolder(const std::string& base) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(base).parent_path(), ec);
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + base + ": " + std::strerror(errno));
    const int baseFd = openBaseFolder(base);
    if (baseFd < 0) throw std::runtime_error("cannot open " + base + ": " + std::strerror(errno));
    sweepOpenBase(baseFd);
    for (int attempt = 0; attempt < 1000 && fd_ < 0; ++attempt) {
        const std::string name = std::to_string(::getpid()) + "-" + std::to_string(++liveFolders);
        if (::mkdirat(baseFd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            const int error = errno;
            ::close(baseFd);
            throw std::runtime_error("cannot make a folder in " + base + ": " + std::strerror(error));
        }
        const int fd = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        ::flock(fd, LOCK_EX);
        // Another start's sweep may have taken the folder between its making and the lock: then
        // it is gone from its place, and another is made.
        struct stat held {};
        struct stat there {};
        if (::fstat(fd, &held) != 0 || ::fstatat(baseFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            held.st_ino != there.st_ino || held.st_dev != there.st_dev) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = base + "/" + name;
    }
    ::close(baseFd);
    if (fd_ < 0) throw std::runtime_error("cannot make a folder of its own in " + base);
}

LiveFolder::~LiveFolder() {
    const auto slash = path_.rfind('/');
    const std::string base = path_.substr(0, slash);
    const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (baseFd >= 0) {
        removeTreeAt(baseFd, path_.c_str() + slash + 1);
        ::close(baseFd);
    }
    ::close(fd_);
}

}  // namespace emu
