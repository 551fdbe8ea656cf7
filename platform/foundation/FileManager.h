#pragma once
// ns::FileManager: the file operations and standard folders of the client, over POSIX and
// std::filesystem. A class of static members: it holds no state besides the home-folder
// setting, and every member is safe to call from any thread.
//
// Paths are UTF-8 byte strings, absolute or relative to the working directory; tilde
// expansion is not done here. Operations that can fail answer false (or std::nullopt) and,
// when `error` is given, fill it with domain "NSPOSIXErrorDomain", the errno value as code and
// a description under NSLocalizedDescription.
//
// Standard folders: everything the client keeps lives under one per-user home folder,
//   1. the folder given to setHomeDirectory() (tests), else
//   2. the environment variable CC_HOME when set and not empty, else
//   3. $XDG_DATA_HOME/cloudclient when XDG_DATA_HOME is an absolute path, else
//   4. $HOME/.local/share/cloudclient (the home from the password database without HOME).
// A relative folder (a relative CC_HOME) is taken against the working folder and answered
// absolute, so that every path built on it is absolute.
// The folder getters only compute paths; callers create what they need
// (createDirectory(..., true)).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns {

struct FileAttributes {
    std::uint64_t size = 0;  // bytes (of the link itself for a symbolic link)
    Date modificationDate;
    // The birth time where the file system keeps one, else the earlier of the status-change and
    // modification times (what the file has been unchanged since at the least).
    Date creationDate;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    unsigned permissions = 0;  // the mode's permission bits, e.g. 0600
};

// The file system that holds a path (statvfs): sizes in bytes.
struct FileSystemAttributes {
    std::uint64_t freeSize = 0;  // what an unprivileged process may still write
    std::uint64_t totalSize = 0;
};

// Whether the errno of a failed write says that the file system cannot take the bytes: no space
// or no inode left (ENOSPC), the user's quota used up (EDQUOT), mounted read-only (EROFS), or a
// file larger than the file system or the process's limit allows (EFBIG). Such a write fails again
// however often it is tried, until room is made; other failures (too many open files, an I/O
// error, no permission) are not this.
bool isNoRoomError(int err);

class FileManager {
public:
    FileManager() = delete;

    // --- queries ---
    // True when something exists at path (a link is followed); isDirectory tells what.
    static bool fileExists(const std::string& path, bool* isDirectory = nullptr);
    // Size and modification date; a symbolic link answers about itself.
    static std::optional<FileAttributes> attributesOfItem(const std::string& path, Error* error = nullptr);
    static std::optional<std::uint64_t> fileSize(const std::string& path);
    // The names in a folder, one level, sorted bytewise, without "." and "..";
    // nullopt when path is not a readable folder.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                       Error* error = nullptr);

    // Every item below a folder, as paths relative to it ("a", "a/b.txt", ...): depth first,
    // each folder's names sorted bytewise and followed by its contents. Symbolic links are
    // listed but not entered. nullopt when path is not a readable folder; unreadable
    // subfolders are listed without their contents.
    static std::optional<std::vector<std::string>> subpathsOfDirectory(const std::string& path,
                                                                       Error* error = nullptr);
    // Free and total size of the file system that holds path.
    static std::optional<FileSystemAttributes> attributesOfFileSystem(const std::string& path,
                                                                      Error* error = nullptr);

    // --- changes ---
    // Sets the modification date of a file or folder (a symbolic link's target).
    static bool setModificationDate(const std::string& path, Date date, Error* error = nullptr);
    // Creates a folder. With intermediates, missing parents are made too and an existing
    // folder is a success; without, the parent must exist and the folder must not.
    static bool createDirectory(const std::string& path, bool withIntermediates, mode_t mode = 0755,
                                Error* error = nullptr);
    // Removes a file, a symbolic link (not its target) or a whole tree. A missing item is a
    // success.
    static bool removeItem(const std::string& path, Error* error = nullptr);
    // removeItem() for a regular file of kFreeLaterBytes or more that answers once the name is
    // gone: the kernel frees the file's pages and blocks on a background thread (a large file
    // takes it tens to hundreds of milliseconds). Anything else is removed by removeItem().
    static constexpr std::int64_t kFreeLaterBytes = 8 << 20;
    static bool removeFileFreeingLater(const std::string& path, Error* error = nullptr);
    // Moves a file or tree. Fails when `to` exists or its parent folder is missing; across
    // file systems the item is copied, then the source removed.
    static bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
    // Copies a file or a whole tree (symbolic links are copied as links). Fails when `to` exists.
    static bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);

    // --- contents ---
    // The whole content of a regular file. Anything else (a folder, a FIFO, a device) is refused
    // at once, never waited on: the file is opened without blocking and checked before a read.
    static std::optional<Data> readFile(const std::string& path, Error* error = nullptr);
    // The same, refusing (EFBIG) a file of more than maxBytes bytes without reading it.
    static std::optional<Data> readFile(const std::string& path, std::uint64_t maxBytes, Error* error = nullptr);
    // The same for the file `name` of an opened folder (AT_FDCWD: name is a path), refusing
    // (ELOOP) a name that is a link unless followLink: the file read is the one in that folder.
    // Every one of them reads no more than the size found at the open: a file that grows while
    // it is read is taken as it was then.
    static std::optional<Data> readFileAt(int folder, const std::string& name, std::uint64_t maxBytes,
                                          bool followLink, Error* error = nullptr);
    // A record of the home (a settings file, an index, a store): read by readFileAt() in its
    // folder opened by openRecordFolder() (no part of its path below the home followed through
    // a link), without following a link in its place, refused beyond maxBytes (the most a record
    // of its kind can hold), and told apart by what stopped the read: missing (nothing was ever
    // saved), damaged (a link, a folder, a FIFO or device, or too large: no record of its kind;
    // or a part of its folder's path that is no folder or a link; the caller sets damagedPath
    // aside, see DamagedFiles) or failed (the system refused the read, e.g. no permission or an
    // I/O error: the file may be sound and is left as it is). A record that reads but is not a
    // whole document of its kind is the caller's to call damaged. Every read also tells what a
    // set-aside in the folders on the way left unsaid (DamagedFiles::tellUnsaidIn).
    enum class RecordState { kRead, kMissing, kDamaged, kFailed };
    struct RecordRead {
        RecordState state = RecordState::kFailed;
        Data bytes;   // kRead: the whole content
        Error error;  // otherwise: why
        // kDamaged: what is to be set aside, the record itself or the part of its folder's path
        // that is no folder.
        std::string damagedPath;
    };
    [[nodiscard]] static RecordRead readRecord(const std::string& path, std::uint64_t maxBytes);
    // The folder of the record at path, opened (O_DIRECTORY): inside the home, each part of it
    // below the home is opened without following a link; outside the home, its own folder is.
    // -1 when it cannot be: error ENOENT (a part is missing), ENOTDIR or ELOOP (a part is no
    // folder, or a link: *notAFolder names that part) or another (the system refused). `folders`,
    // when given, is called with each folder opened on the way (its descriptor and path).
    [[nodiscard]] static int openRecordFolder(
        const std::string& path, Error* error, std::string* notAFolder = nullptr,
        const std::function<void(int folder, const std::string& folderPath)>& folders = {});
    // Tests: called with the path once a file is opened and checked, before its first read; and
    // the bytes the reads above took, counted since the process began.
    static void setReadOpenedHookForTesting(std::function<void(const std::string& path)> hook);
    static std::uint64_t bytesReadForTesting();
    // Writes the whole file. Atomically: into a side file in the same folder, flushed to disk,
    // then renamed over the target, so that a reader sees the old or the new content and a
    // failure leaves the old content in place. `mode` sets the permission bits of the written
    // file (e.g. 0600), else a new file gets 0666 less the umask.
    [[nodiscard]] static bool writeFile(const std::string& path, const Data& data, bool atomically,
                          std::optional<mode_t> mode = std::nullopt, Error* error = nullptr);
    [[nodiscard]] static bool writeFile(const std::string& path, std::string_view bytes, bool atomically,
                          std::optional<mode_t> mode = std::nullopt, Error* error = nullptr);
    // Appends to a file, creating it (0666 less the umask) when missing.
    [[nodiscard]] static bool appendToFile(const std::string& path, const Data& data, Error* error = nullptr);

    // --- standard folders ---
    static std::string homeDirectory();
    static std::string documentsDirectory();  // home/Documents
    static std::string libraryDirectory();    // home/Library
    static std::string cachesDirectory();     // home/Library/Caches
    static std::string temporaryDirectory();  // home/tmp
    // Fixes the home folder (tests; a relative one is made absolute now); an empty path goes back
    // to the environment's choice.
    static void setHomeDirectory(const std::string& path);
    // The path made absolute against the working folder, with "." and ".." taken out and no
    // trailing "/"; as given when it is empty or the working folder cannot be read.
    static std::string absolutePath(const std::string& path);

    // --- tests ---
    // Runs inside every atomic writeFile() once the side file is written and flushed and before
    // it replaces the target, with the target's path (tests that end a process in the middle of
    // a save); an empty function removes it. It runs on the writing thread.
    static void setAtomicWriteHook(std::function<void(const std::string& path)> hook);
    // Runs inside every ns::syncToDisk() before the flush, with the path (tests that end a
    // process while a file is flushed, or make a flush fail: false fails it with EIO); an empty
    // function removes it. It runs on the flushing thread.
    static void setSyncHook(std::function<bool(const std::string& path)> hook);
};

}  // namespace ns
