#include "platform/foundation/FileManager.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileSync.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/RecordFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace ns {

namespace {

namespace fs = std::filesystem;

bool fail(Error* error, int code, const std::string& what) {
    if (error) {
        error->domain = "NSPOSIXErrorDomain";
        error->code = code;
        error->userInfo = Value::dictionary({{kLocalizedDescriptionKey, what + ": " + std::strerror(code)}});
    }
    return false;
}

int errnoOf(const std::error_code& ec) {
    return (ec.category() == std::generic_category() || ec.category() == std::system_category()) ? ec.value()
                                                                                                 : EIO;
}

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool lexists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a new side file next to `path` (same folder, so that rename() stays within one file
// system), created with 0666 less the umask.
// Makes a new side file of path, or, with `nameless`, gives that open file without a name a
// side name; answers the descriptor (or 0 for a name given) and -1 on failure.
int linkNameless(int fd, const std::string& path);

int sideName(const std::string& path, std::string& sidePath, int nameless) {
    static std::atomic<unsigned> counter{0};
    const std::string dir = parentOf(path);
    const std::string base = "." + lastComponentOf(path) + ".tmp." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        sidePath = join(dir, (base + std::to_string(counter.fetch_add(1))).c_str());
        const int fd = nameless >= 0 ? linkNameless(nameless, sidePath)
                                     : ::open(sidePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A side file in the same folder (0666 less the umask).
int openSideFile(const std::string& path, std::string& sidePath) {
    return sideName(path, sidePath, -1);
}

void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::mutex& homeMutex() {
    static std::mutex m;
    return m;
}

std::string& homeOverride() {
    static std::string path;
    return path;
}

std::string environmentHome() {
    const char* cc = std::getenv("CC_HOME");
    if (cc && *cc) return FileManager::absolutePath(cc);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return join(xdg, "cloudclient");
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        struct passwd pw;
        struct passwd* result = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
            home = result->pw_dir;
        else
            home = "/tmp";
    }
    return FileManager::absolutePath(join(join(join(home, ".local"), "share"), "cloudclient"));
}

}  // namespace

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, Error* error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        fail(error, errno, path);
        return std::nullopt;
    }
    FileAttributes a;
    a.size = static_cast<std::uint64_t>(st.st_size);
    a.modificationDate = Date(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
    a.isDirectory = S_ISDIR(st.st_mode);
    a.isSymbolicLink = S_ISLNK(st.st_mode);
    a.permissions = st.st_mode & 07777;
    a.creationDate =
        std::min(a.modificationDate, Date(static_cast<double>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9));
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        a.creationDate = Date(static_cast<double>(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9);
    }
#endif
    return a;
}

namespace {

void collectSubpaths(const std::string& folder, const std::string& prefix, std::vector<std::string>& out) {
    auto names = FileManager::contentsOfDirectory(folder);
    if (!names) return;
    for (const auto& name : *names) {
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        out.push_back(relative);
        std::string full = join(folder, name.c_str());
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) collectSubpaths(full, relative, out);
    }
}

}  // namespace

std::optional<std::vector<std::string>> FileManager::subpathsOfDirectory(const std::string& path,
                                                                         Error* error) {
    if (!contentsOfDirectory(path, error)) return std::nullopt;
    std::vector<std::string> out;
    collectSubpaths(path, "", out);
    return out;
}

std::optional<FileSystemAttributes> FileManager::attributesOfFileSystem(const std::string& path,
                                                                        Error* error) {
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0) {
        fail(error, errno, path);
        return std::nullopt;
    }
    FileSystemAttributes a;
    const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    a.freeSize = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
    a.totalSize = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
    return a;
}

bool FileManager::setModificationDate(const std::string& path, Date date, Error* error) {
    double seconds = date.secondsSince1970;
    if (!std::isfinite(seconds)) return fail(error, EINVAL, path);
    double whole = std::floor(seconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = std::min(999'999'999L, static_cast<long>(std::llround((seconds - whole) * 1e9)));
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(error, errno, path);
    return true;
}

std::optional<std::uint64_t> FileManager::fileSize(const std::string& path) {
    // The size alone: one look at the file (attributesOfItem also asks for its creation date).
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path,
                                                                         Error* error) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        fail(error, errno, path);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates, mode_t mode,
                                  Error* error) {
    if (path.empty()) return fail(error, ENOENT, "empty path");
    if (!withIntermediates) {
        if (::mkdir(path.c_str(), mode) != 0) return fail(error, errno, path);
        return true;
    }
    // Every prefix ending before a '/', then the whole path.
    std::size_t pos = 0;
    while (true) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0) {
            const int err = errno;
            bool isDir = false;
            if (err != EEXIST) return fail(error, err, prefix);
            if (!fileExists(prefix, &isDir) || !isDir) return fail(error, ENOTDIR, prefix);
        }
        if (pos == std::string::npos) break;
    }
    return true;
}

bool FileManager::removeItem(const std::string& path, Error* error) {
    if (path.empty()) return fail(error, ENOENT, "empty path");
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(error, errnoOf(ec), path);
    return true;
}

bool FileManager::removeFileFreeingLater(const std::string& path, Error* error) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kFreeLaterBytes ||
        ::unlink(path.c_str()) != 0) {
        if (fd >= 0) ::close(fd);
        return removeItem(path, error);
    }
    // The name is gone; the file itself goes when its last descriptor closes.
    std::thread([fd] { ::close(fd); }).detach();
    return true;
}

namespace {

std::mutex& syncHookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::string&)>& syncHook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

}  // namespace

void FileManager::setSyncHook(std::function<bool(const std::string& path)> hook) {
    std::lock_guard lock(syncHookMutex());
    syncHook() = std::move(hook);
}

bool syncToDisk(const std::string& path, Error* error) {
    std::function<bool(const std::string&)> hook;
    {
        std::lock_guard lock(syncHookMutex());
        hook = syncHook();
    }
    if (hook && !hook(path)) return fail(error, EIO, path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno, path);
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    return ok || fail(error, err, path);
}

bool FileManager::moveItem(const std::string& from, const std::string& to, Error* error) {
    if (!lexists(from)) return fail(error, ENOENT, from);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace flag: check, then rename.
        if (lexists(to)) return fail(error, EEXIST, to);
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        err = errno;
    }
    if (err != EXDEV) return fail(error, err, from + " -> " + to);
    if (!copyItem(from, to, error)) return false;
    return removeItem(from, error);
}

bool FileManager::copyItem(const std::string& from, const std::string& to, Error* error) {
    if (!lexists(from)) return fail(error, ENOENT, from);
    if (lexists(to)) return fail(error, EEXIST, to);
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);  // no half copies
        return fail(error, errnoOf(ec), from + " -> " + to);
    }
    return true;
}

namespace {

std::mutex& readHooksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& readOpenedHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void runReadOpenedHook(const std::string& path) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(readHooksMutex());
        hook = readOpenedHook();
    }
    if (hook) hook(path);
}

std::atomic<std::uint64_t>& bytesReadCounter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

void countBytesRead(std::uint64_t n) {
    bytesReadCounter().fetch_add(n, std::memory_order_relaxed);
}

// readFileAt() for the file `name` of the opened folder, `path` naming it to the read hook and in
// errors.
std::optional<Data> readFileInFolder(int folder, const std::string& name, const std::string& path,
                                     std::uint64_t maxBytes, bool followLink, Error* error);

}  // namespace

std::optional<Data> FileManager::readFile(const std::string& path, Error* error) {
    return readFile(path, std::numeric_limits<std::uint64_t>::max(), error);
}

std::optional<Data> FileManager::readFile(const std::string& path, std::uint64_t maxBytes, Error* error) {
    return readFileAt(AT_FDCWD, path, maxBytes, true, error);
}

std::optional<Data> FileManager::readFileAt(int folder, const std::string& name, std::uint64_t maxBytes,
                                            bool followLink, Error* error) {
    return readFileInFolder(folder, name, name, maxBytes, followLink, error);
}

namespace {

std::optional<Data> readFileInFolder(int folder, const std::string& name, const std::string& path,
                                     std::uint64_t maxBytes, bool followLink, Error* error) {
    // Without blocking: a FIFO or a device in a file's place never holds the caller.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(folder, name.c_str(), flags);
    if (fd < 0) {
        fail(error, errno, path);
        return std::nullopt;
    }
    struct stat st;
    int statErr = 0;
    if (::fstat(fd, &st) != 0) {
        statErr = errno;
    } else if (S_ISDIR(st.st_mode)) {
        statErr = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        statErr = EINVAL;
    } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        statErr = EFBIG;
    }
    if (statErr != 0) {
        ::close(fd);
        fail(error, statErr, path);
        return std::nullopt;
    }
    runReadOpenedHook(path);
    // No more than the size found at the open: a file that grows while it is read is read as it
    // was then (what is appended meanwhile is not taken, nor waited for). A file whose size reads
    // 0 (as those of /proc do) is held to the bound by what it gives.
    const auto atOpen = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : static_cast<std::size_t>(maxBytes);
    Data data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    while (data.size() < atOpen) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, atOpen - data.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            fail(error, err, path);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
        countBytesRead(static_cast<std::uint64_t>(n));
        if (st.st_size == 0 && data.size() == atOpen) {
            // At the bound: one byte more says the file gives more than it may.
            std::uint8_t more;
            ssize_t extra;
            do {
                extra = ::read(fd, &more, 1);
            } while (extra < 0 && errno == EINTR);
            if (extra > 0) {
                ::close(fd);
                fail(error, EFBIG, path);
                return std::nullopt;
            }
        }
    }
    ::close(fd);
    return data;
}

}  // namespace

int FileManager::openRecordFolder(const std::string& path, Error* error, std::string* notAFolder,
                                  const std::function<void(int, const std::string&)>& folders) {
    const fs::path folder = fs::path(path).parent_path().lexically_normal();
    const fs::path home = fs::path(homeDirectory()).lexically_normal();
    // Below the home, part by part; a record elsewhere (a test's folder) from its own folder.
    fs::path base = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
    std::vector<fs::path> parts{folder.filename()};
    if (!home.empty()) {
        const auto [homeEnd, folderAt] = std::mismatch(home.begin(), home.end(), folder.begin(), folder.end());
        if (homeEnd == home.end() || (std::next(homeEnd) == home.end() && homeEnd->empty())) {
            base = home;
            // Part by part (GCC's -O2 takes assign() over path iterators for an endless loop).
            parts.clear();
            for (auto part = folderAt; part != folder.end(); ++part) parts.push_back(*part);
        }
    }
    std::erase_if(parts, [](const fs::path& part) { return part.empty() || part == "."; });
    int fd = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, errno, base.string());
        return -1;
    }
    fs::path walked = base;
    if (folders) folders(fd, walked.string());
    for (const auto& part : parts) {
        walked /= part;
        const int next = part == ".." ? -1 : ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        const int err = part == ".." ? ELOOP : errno;
        ::close(fd);
        if (next < 0) {
            if ((err == ENOTDIR || err == ELOOP) && notAFolder) *notAFolder = walked.string();
            fail(error, err, walked.string());
            return -1;
        }
        fd = next;
        if (folders) folders(fd, walked.string());
    }
    return fd;
}

FileManager::RecordRead FileManager::readRecord(const std::string& path, std::uint64_t maxBytes) {
    RecordRead read;
    std::string notAFolder;
    const int folder = openRecordFolder(path, &read.error, &notAFolder, [](int fd, const std::string& folderPath) {
        DamagedFiles::tellUnsaidIn(fd, folderPath);
    });
    if (folder < 0) {
        // A part of the folder that is a file or a link: no record can be in it.
        read.state = read.error.code == ENOENT ? RecordState::kMissing
                     : notAFolder.empty()      ? RecordState::kFailed
                                               : RecordState::kDamaged;
        read.damagedPath = notAFolder;
        return read;
    }
    auto bytes = readFileInFolder(folder, fs::path(path).filename().string(), path, maxBytes, false, &read.error);
    ::close(folder);
    read.damagedPath = path;
    if (bytes) {
        read.state = RecordState::kRead;
        read.bytes = std::move(*bytes);
        return read;
    }
    switch (read.error.code) {
        case ENOENT:
            read.state = RecordState::kMissing;
            break;
        case ELOOP:   // a link in the record's place
        case EISDIR:  // a folder
        case EINVAL:  // a FIFO, a device, a socket
        case EFBIG:   // larger than a record of its kind can be
        case ENXIO:   // a socket or a FIFO that will not open
            read.state = RecordState::kDamaged;
            break;
        default:
            read.state = RecordState::kFailed;
            break;
    }
    return read;
}

void FileManager::setReadOpenedHookForTesting(std::function<void(const std::string& path)> hook) {
    std::lock_guard lock(readHooksMutex());
    readOpenedHook() = std::move(hook);
}

std::uint64_t FileManager::bytesReadForTesting() {
    return bytesReadCounter().load();
}

namespace {

std::mutex& atomicWriteHookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& atomicWriteHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void runAtomicWriteHook(const std::string& path) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(atomicWriteHookMutex());
        hook = atomicWriteHook();
    }
    if (hook) hook(path);
}

// Writes the file into a side file and renames that over the target; `durable` flushes the side
// file and then the folder to disk.
bool writeThroughSideFile(const std::string& path, const std::uint8_t* p, std::size_t size,
                          std::optional<mode_t> mode, bool durable, Error* error) {
    std::string side;
    int fd = openSideFile(path, side);
    if (fd < 0) return fail(error, errno, path);
    bool ok = (!mode || ::fchmod(fd, *mode) == 0) && writeAll(fd, p, size) && (!durable || ::fsync(fd) == 0);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) runAtomicWriteHook(path);
    if (ok && ::rename(side.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(side.c_str());
        return fail(error, err, path);
    }
    if (durable) syncDirectory(parentOf(path));
    return true;
}

// The process's umask, read once: it is set at start-up and not changed for good afterwards (a
// change for a moment, as to 077, only takes bits that the modes asked for here do not have).
// Unknown, it counts as taking every bit, so that every mode asked for is set explicitly.
mode_t processUmask() {
    static const mode_t mask = [] {
        mode_t found = 0777;
        if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            while (std::fgets(line, sizeof line, status)) {
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    found = static_cast<mode_t>(value);
                    break;
                }
            }
            std::fclose(status);
        }
        return found;
    }();
    return mask;
}

// Gives a file just made with `mode` that mode, unless the umask left it whole (no call then).
bool setModeOfNewFile(int fd, std::optional<mode_t> mode) {
    return !mode || (*mode & processUmask()) == 0 || ::fchmod(fd, *mode) == 0;
}

// A file without a name in the folder of `path` (O_TMPFILE), made with `mode` (0666 when none)
// less the umask; -1 where the file system has no such files or they could not be named later
// (no /proc).
int openNameless(const std::string& path, std::optional<mode_t> mode) {
    static const bool namable = ::access("/proc/self/fd", X_OK) == 0;
    if (!namable) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(parentOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode.value_or(0666));
}

// Links a file without a name at `path`: by its descriptor where the system lets the process
// that made the file do so (AT_EMPTY_PATH: Linux 6.10 on, or with the right to read any
// folder), else through /proc; the descriptor's way is not tried again once /proc did what it
// refused. 0 or -1 with errno.
int linkNameless(int fd, const std::string& path) {
    static std::atomic<bool> byDescriptor{true};
    bool refused = false;
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
        // Refused: ENOENT without the right (or a missing folder, which /proc tells apart).
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
        refused = true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
    if (refused) byDescriptor.store(false, std::memory_order_relaxed);
    return 0;
}

// Names a file without a name `path`: linked there when the name is free, else linked to a side
// name and renamed over the file there. 0, or the failure's errno; `linkRefused` tells a first
// link that failed otherwise than on a taken name.
int nameNameless(int fd, const std::string& path, bool* linkRefused = nullptr) {
    if (linkNameless(fd, path) == 0) return 0;
    const int err = errno;
    if (err != EEXIST) {
        if (linkRefused) *linkRefused = true;
        return err;
    }
    std::string side;
    if (sideName(path, side, fd) != 0) return errno;
    if (::rename(side.c_str(), path.c_str()) != 0) {
        const int renameErr = errno;
        ::unlink(side.c_str());
        return renameErr;
    }
    return 0;
}

// replaceFile's way where the file system has files without a name (O_TMPFILE): the bytes go
// into such a file in the target's folder, which is then named: a new file costs the folder one
// entry instead of two (a side file made, then renamed), and a process killed before the naming
// leaves nothing behind. A file that exists already is replaced through a side name. Answers
// nullopt, having changed nothing, where such files cannot be made or named. `durable` flushes
// the file before it is named and the folder after.
std::optional<bool> replaceThroughNamelessFile(const std::string& path, const std::uint8_t* p, std::size_t size,
                                               std::optional<mode_t> mode, bool durable, Error* error) {
    const int fd = openNameless(path, mode);
    if (fd < 0) return std::nullopt;
    bool ok = setModeOfNewFile(fd, mode) && writeAll(fd, p, size) && (!durable || ::fsync(fd) == 0);
    int err = errno;
    if (ok) {
        runAtomicWriteHook(path);
        bool linkRefused = false;
        err = nameNameless(fd, path, &linkRefused);
        if (linkRefused) {
            // No naming through /proc here: the usual way, from the start.
            ::close(fd);
            return std::nullopt;
        }
        ok = err == 0;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && durable) syncDirectory(parentOf(path));
    return ok ? true : fail(error, err, path);
}

}  // namespace

bool isNoRoomError(int err) {
    return err == ENOSPC || err == EDQUOT || err == EROFS || err == EFBIG;
}

void FileManager::setAtomicWriteHook(std::function<void(const std::string& path)> hook) {
    std::lock_guard lock(atomicWriteHookMutex());
    atomicWriteHook() = std::move(hook);
}

bool FileManager::writeFile(const std::string& path, const Data& data, bool atomically,
                            std::optional<mode_t> mode, Error* error) {
    return writeFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                     atomically, mode, error);
}

bool FileManager::writeFile(const std::string& path, std::string_view bytes, bool atomically,
                            std::optional<mode_t> mode, Error* error) {
    if (path.empty()) return fail(error, ENOENT, "empty path");
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!atomically) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode.value_or(0666));
        if (fd < 0) return fail(error, errno, path);
        bool ok = (!mode || ::fchmod(fd, *mode) == 0) && writeAll(fd, p, bytes.size());
        const int err = errno;
        if (::close(fd) != 0 && ok) return fail(error, errno, path);
        return ok ? true : fail(error, err, path);
    }
    // Through a file without a name where the file system has them, flushed, then named: a
    // writer killed before the naming leaves no copy of the bytes behind (a side file, as the
    // header says, only where there are no such files).
    if (const auto replaced = replaceThroughNamelessFile(path, p, bytes.size(), mode, true, error)) return *replaced;
    return writeThroughSideFile(path, p, bytes.size(), mode, true, error);
}

bool FileManager::appendToFile(const std::string& path, const Data& data, Error* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error, errno, path);
    bool ok = writeAll(fd, data.data(), data.size());
    const int err = errno;
    ::close(fd);
    return ok ? true : fail(error, err, path);
}

std::string FileManager::homeDirectory() {
    {
        std::lock_guard lock(homeMutex());
        if (!homeOverride().empty()) return homeOverride();
    }
    return environmentHome();
}

std::string FileManager::documentsDirectory() {
    return join(homeDirectory(), "Documents");
}
std::string FileManager::libraryDirectory() {
    return join(homeDirectory(), "Library");
}
std::string FileManager::cachesDirectory() {
    return join(libraryDirectory(), "Caches");
}
std::string FileManager::temporaryDirectory() {
    return join(homeDirectory(), "tmp");
}

void FileManager::setHomeDirectory(const std::string& path) {
    const std::string absolute = path.empty() ? path : absolutePath(path);
    std::lock_guard lock(homeMutex());
    homeOverride() = absolute;
}

std::string FileManager::absolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) return path;
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool replaceFile(const std::string& path, const Data& data, std::optional<mode_t> mode, Error* error) {
    return replaceFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode, error);
}

bool replaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode, Error* error) {
    if (path.empty()) return fail(error, ENOENT, "empty path");
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (const auto replaced = replaceThroughNamelessFile(path, p, bytes.size(), mode, false, error)) return *replaced;
    return writeThroughSideFile(path, p, bytes.size(), mode, false, error);
}

// ------------------------------------------------------------------------------------------------
// Records

namespace {

// The folders from the first one below the home down to the record's own (only its own for a
// record outside the home, whose folder above is made by path), each to be opened and made in
// its parent as openRecordFolder() opens it.
std::vector<fs::path> recordFolderLevels(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path().lexically_normal();
    const fs::path home = fs::path(FileManager::homeDirectory()).lexically_normal();
    std::vector<fs::path> levels;
    if (!home.empty()) {
        const auto [homeEnd, folderAt] = std::mismatch(home.begin(), home.end(), folder.begin(), folder.end());
        if (homeEnd == home.end() || (std::next(homeEnd) == home.end() && homeEnd->empty())) {
            fs::path level = home;
            for (auto part = folderAt; part != folder.end(); ++part) {
                if (part->empty() || *part == ".") continue;
                level /= *part;
                levels.push_back(level);
            }
            return levels;
        }
    }
    if (folder.has_parent_path()) FileManager::createDirectory(folder.parent_path().string(), true, 0700);
    levels.push_back(folder);
    return levels;
}

// Makes the missing folders of the record at path, each in its parent opened without a link
// followed. A part met that is no folder is left to the caller (true: the next open names it).
bool makeRecordFolders(const std::string& path, Error* error) {
    for (const auto& level : recordFolderLevels(path)) {
        std::string notAFolder;
        const int parent = FileManager::openRecordFolder(level.string(), error, &notAFolder);
        if (parent < 0) return !notAFolder.empty();
        const bool made = ::mkdirat(parent, level.filename().c_str(), 0700) == 0 || errno == EEXIST;
        const int err = errno;
        ::close(parent);
        if (!made) return fail(error, err, level.string());
    }
    return true;
}

// Writes the record `name` of the opened folder through a side file of that folder.
bool writeRecordInFolder(int folder, const std::string& name, const std::string& path, std::string_view bytes,
                         mode_t mode, bool flushed, Error* error) {
    static std::atomic<unsigned> counter{0};
    const std::string base = "." + name + ".tmp." + std::to_string(::getpid()) + ".";
    std::string side;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        side = base + std::to_string(counter.fetch_add(1));
        fd = ::openat(folder, side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return fail(error, errno, path);
    bool ok = ::fchmod(fd, mode) == 0 &&
              writeAll(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) &&
              (!flushed || ::fsync(fd) == 0);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) runAtomicWriteHook(path);
    if (ok && ::renameat(folder, side.c_str(), folder, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(folder, side.c_str(), 0);
        return fail(error, err, path);
    }
    // Renamed: the folder's entry reaches the disk too, or the caller hears it did not.
    if (flushed && ::fsync(folder) != 0 && errno != EINVAL) return fail(error, errno, path);
    return true;
}

// The kinds of write into the home folder, each with its own rules.
enum class HomeWriteKind {
    Record,       // flushed to the disk; a file or a link where a folder should be is set aside
    Replacement,  // a record not flushed before: the same without the waits for the disk
    CacheFile,    // not flushed; a file or a link where a folder should be refuses the write
};

// Switches with no default branch: a new kind does not compile until its rules are given here.
bool homeWriteIsFlushed(HomeWriteKind kind) {
    switch (kind) {
        case HomeWriteKind::Record: return true;
        case HomeWriteKind::Replacement:
        case HomeWriteKind::CacheFile: return false;
    }
    return true;
}

bool homeWriteSetsAsideWhatIsNoFolder(HomeWriteKind kind) {
    switch (kind) {
        case HomeWriteKind::Record:
        case HomeWriteKind::Replacement: return true;
        case HomeWriteKind::CacheFile: return false;
    }
    return true;
}

bool writeInHomeFolder(HomeWriteKind kind, const std::string& path, std::string_view bytes, mode_t mode,
                       Error* error) {
    const bool flushed = homeWriteIsFlushed(kind);
    const std::string name = fs::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return fail(error, EINVAL, path.empty() ? "empty path" : path);
    // Each round mends one part of the folder's path (made, or set aside and made anew); a path
    // that keeps changing under the writer is given up after a few.
    for (int round = 0; round < 16; ++round) {
        Error openError;
        std::string notAFolder;
        const int folder = FileManager::openRecordFolder(path, &openError, &notAFolder);
        if (folder >= 0) {
            const bool written = writeRecordInFolder(folder, name, path, bytes, mode, flushed, error);
            ::close(folder);
            return written;
        }
        if (!notAFolder.empty()) {
            // A file or a link where a folder should be: never written through. A cache file is
            // refused there; anything else keeps it aside, says so and is kept, in the folder
            // made anew.
            if (!homeWriteSetsAsideWhatIsNoFolder(kind)) {
                if (error) *error = openError;
                return false;
            }
            if (DamagedFiles::setAsideAndTell(notAFolder, kMessageFolderSetAsideOnSave) == notAFolder)
                return fail(error, static_cast<int>(openError.code), notAFolder);
            continue;
        }
        if (openError.code != ENOENT) {
            if (error) *error = openError;
            return false;
        }
        if (!makeRecordFolders(path, error)) return false;
    }
    return fail(error, ELOOP, path);
}

}  // namespace

bool writeRecord(const std::string& path, const Data& data, mode_t mode, Error* error) {
    return writeRecord(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode, error);
}

bool writeRecord(const std::string& path, std::string_view bytes, mode_t mode, Error* error) {
    return writeInHomeFolder(HomeWriteKind::Record, path, bytes, mode, error);
}

bool replaceRecord(const std::string& path, const Data& data, mode_t mode, Error* error) {
    return replaceRecord(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode, error);
}

bool replaceRecord(const std::string& path, std::string_view bytes, mode_t mode, Error* error) {
    return writeInHomeFolder(HomeWriteKind::Replacement, path, bytes, mode, error);
}

bool writeCacheFile(const std::string& path, const Data& data, mode_t mode, Error* error) {
    return writeCacheFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode, error);
}

bool writeCacheFile(const std::string& path, std::string_view bytes, mode_t mode, Error* error) {
    return writeInHomeFolder(HomeWriteKind::CacheFile, path, bytes, mode, error);
}

// ------------------------------------------------------------------------------------------------
// PendingFile

bool PendingFile::open(const std::string& path, std::optional<mode_t> mode, Error* error) {
    discard();
    if (path.empty()) return fail(error, ENOENT, "empty path");
    path_ = path;
    fd_ = openNameless(path, mode);
    bool ok = fd_ >= 0 && setModeOfNewFile(fd_, mode);
    if (fd_ < 0) {
        // No file without a name here: a side file in the same folder.
        fd_ = openSideFile(path, side_);
        if (fd_ < 0) side_.clear();
        ok = fd_ >= 0 && (!mode || ::fchmod(fd_, *mode) == 0);
    }
    if (ok) return true;
    const int err = errno;
    discard();
    return fail(error, err, path);
}

bool PendingFile::commit(Error* error) {
    if (fd_ < 0) return fail(error, EBADF, path_);
    int err = side_.empty() ? nameNameless(fd_, path_) : 0;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && !side_.empty() && ::rename(side_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) {
        discard();
        return fail(error, err, path_);
    }
    side_.clear();
    return true;
}

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!side_.empty()) ::unlink(side_.c_str());
    side_.clear();
}

}  // namespace ns
