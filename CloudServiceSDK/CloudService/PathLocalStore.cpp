/*
 * Maps names, server paths and remembered paths to local files below the documents folder, and
 * moves, copies, reads, writes and clears those files. Untrusted text first passes
 * isSafeRelativePath(), which works on the text alone; work that must not leave a root also opens
 * each folder below that root without following links and then acts through the descriptors. The
 * temporary store is a folder of categories, and most clean-up works on one category. A work file
 * marked by markWorkFileSaved() is later moved to the saved category by keepSavedWorkFiles(), and
 * its name and account tag are read back from the mark. Path builders mostly answer "" or nullopt
 * on refusal, so callers must test the result before using it.
 */
#include "CloudServiceSDK/CloudService/PathLocalStore.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <utility>

#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSync.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/StringFormat.h"
#include "platform/security/Random.h"

namespace {

constexpr std::string_view kFileScheme = "file://";

// The local path of a file URL: "file://" with an empty host or "localhost", then an absolute
// percent-encoded path. A plain absolute path is taken as it is. nullopt for anything else.
std::optional<std::string> pathOfFileURL(const std::string& url) {
    if (url.empty()) return std::nullopt;
    if (url.front() == '/') return url;
    if (!ns::hasPrefixCaseInsensitive(url, kFileScheme)) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(kFileScheme.size());
    if (ns::hasPrefixCaseInsensitive(rest, "localhost/"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with('/')) return std::nullopt;
    // A query or fragment is no part of a file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Decoding follows the cut, so an escaped "%3F" stays part of the name instead of starting a
    // query. A decoded NUL is refused since it would end the path early in the system calls.
    std::optional<std::string> path = ns::percentDecode(rest);
    if (!path || path->empty() || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

void removeQuietly(const std::string& path) {
    try {
        ns::FileManager::removeItem(path);
    } catch (const std::exception&) {
        // Removal never reports a failure.
    }
}

}  // namespace

// --- path checks ---------------------------------------------------------------------------

bool PathLocalStore::isSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Every component must pass isSafeName(), so ".." is refused at any depth. One leading "/" is
// forgiven; "//a", "a//b" and "a/" each hold an empty component and are refused, as is the empty
// path.
bool PathLocalStore::isSafeRelativePath(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isSafeName(component)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// --- locations ------------------------------------------------------------------------------

std::string PathLocalStore::documentDirectory() {
    return ns::FileManager::documentsDirectory();
}

std::string PathLocalStore::fullPathOfFile(const std::string& name) {
    if (!isSafeRelativePath(name)) return "";
    return ns::appendingPathComponent(documentDirectory(), name);
}

std::string PathLocalStore::temporaryDirectory() {
    return ns::appendingPathComponent(documentDirectory(), kTempFolderName);
}

// Without a category the file's extension names the folder: "a.pdf" goes to "pdf", and a name
// without an extension to kCategoryOther. An empty fileName is allowed, which is how other members
// here ask for a category's folder. "" means that the category or the name was refused.
std::string PathLocalStore::fullPathOfTempFile(const std::string& fileName,
                                               const std::optional<std::string>& category, bool needCreate) {
    std::string folderName = category.value_or("");
    if (folderName.empty()) {
        folderName = ns::pathExtension(fileName);
        if (folderName.empty()) folderName = kCategoryOther;
    }
    if (!isSafeRelativePath(folderName)) return "";
    // The extension test above does not cover the name itself, so both texts are checked before
    // anything is created.
    if (!fileName.empty() && !isSafeRelativePath(fileName)) return "";
    const std::string folder = ns::appendingPathComponent(temporaryDirectory(), folderName);
    if (needCreate) createIfNotExistDir(folder);
    return ns::appendingPathComponent(folder, fileName);
}

// Saving always goes to the config category of the temporary store. Reading falls back to the file
// of the same name in the documents folder, but only when nothing at all stands at the store's
// place.
std::string PathLocalStore::pathOfConfigEntity(const std::string& entityName, bool forSave) {
    const std::optional<std::string> fileName = ns::appendingPathExtension(entityName, "xml");
    if (!fileName || !isSafeRelativePath(*fileName)) return "";
    const std::string storePath = fullPathOfTempFile(*fileName, std::string(kCategoryConfig));
    if (forSave) return storePath;
    // The store's file is read whenever its place is taken, whatever by (a link that leads
    // nowhere, a folder on the way that is a file): the read sets that aside and says it.
    struct stat placeTaken {};
    // lstat() does not follow links, so a dangling link counts as present. Only ENOENT leads to
    // the fallback; ENOTDIR, for example, still answers the store's path.
    if (::lstat(storePath.c_str(), &placeTaken) == 0 || errno != ENOENT) return storePath;
    return fullPathOfFile(*fileName);
}

// A trailing "_" is added to ".cmd" names and to those already so altered: "a.cmd" becomes
// "a.cmd_" and "a.cmd_" becomes "a.cmd__". Two different server names therefore never share one
// stored name, and names such as "a_" stay as they are.
std::string PathLocalStore::offLineName(std::string_view name) {
    std::string_view stem = name;
    while (stem.ends_with('_')) stem.remove_suffix(1);
    std::string stored(name);
    if (stem.ends_with(".cmd")) stored += '_';
    return stored;
}

// Each component is translated by offLineName() and the result is placed below the offline data
// folder. "/FOLDER/x.cmd/b" gives "/FOLDER/x.cmd_/b" there. With an extension the last component
// keeps its plain name first, so "/FOLDER/a.cmd" with "cmd" ends in "a.cmd.cmd". The path "/" is
// refused by the final check, its only component being empty.
std::optional<std::string> PathLocalStore::getOffLineLocalPath(const std::optional<std::string>& serverPath,
                                                               const std::optional<std::string>& extension) {
    if (!serverPath || serverPath->empty()) return std::nullopt;
    // Below the offline folder only: "OffLineData" + "x" would name a sibling of it.
    if (!serverPath->starts_with('/')) return std::nullopt;
    const bool withExtension = extension && !extension->empty();
    // Folders and content files never end in ".cmd"; the command file "<name>.cmd" keeps the
    // plain name of its server item.
    std::string relative;
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = serverPath->find('/', start);
        const bool last = slash == std::string::npos;
        const std::string_view component =
            std::string_view(*serverPath).substr(start, last ? std::string_view::npos : slash - start);
        relative += '/';
        relative += last && withExtension ? std::string(component) : offLineName(component);
        if (last) break;
        start = slash + 1;
    }
    if (withExtension) {
        std::optional<std::string> extended = ns::appendingPathExtension(relative, *extension);
        if (!extended) return std::nullopt;
        relative = *extended;
    }
    // The extension is checked with the path: "x/../.." must not climb out.
    if (!isSafeRelativePath(relative)) return std::nullopt;
    return ns::appendingPathComponent(documentDirectory(), std::string(kOffLineDataFolderName) + relative);
}

namespace {

// path below root: the part after "root/", a relative path of safe names; none otherwise.
std::optional<std::string> storePathBelow(const std::string& root, const std::string& path) {
    const std::string prefix = root + "/";
    // The size test rules out the root itself and "root/", which have no part below the root.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = path.substr(prefix.size());
    // The leading "/" is tested here because isSafeRelativePath() would forgive it, and "root//a"
    // would pass as "a".
    if (rest.starts_with('/') || !PathLocalStore::isSafeRelativePath(rest)) return std::nullopt;
    return rest;
}

}  // namespace

std::optional<std::string> PathLocalStore::pathBelowTempStore(const std::string& path) {
    return storePathBelow(temporaryDirectory(), path);
}

// Rebuilds a remembered path for the store's present place: what follows the first marker is put
// below the current temporary folder. A path without the marker comes back unchanged, so a caller
// that needs a file of the store must still test the result, as reRootedQueueCommandFile() and
// reRootedWorkFile() do.
std::string PathLocalStore::reRootedTempPath(const std::string& storedPath) {
    // A path of the current store stays where it is, whatever the folders above the store are
    // called: cutting it at the first marker would misplace it when they contain the marker too.
    if (storedPath.starts_with(temporaryDirectory() + "/")) {
        // Being below the store as text is not enough; a path with ".." or an empty component in
        // it answers "".
        return pathBelowTempStore(storedPath) ? storedPath : "";
    }
    const std::size_t at = storedPath.find(kStoredTempMarker);
    if (at == std::string::npos) return storedPath;
    const std::string rest = storedPath.substr(at + std::string_view(kStoredTempMarker).size());
    if (!isSafeRelativePath(rest)) return "";
    return ns::appendingPathComponent(temporaryDirectory(), rest);
}

namespace {

// The real path of an existing item (links resolved); nullopt with errno set when there is none.
std::optional<std::string> resolvedPathOf(const std::string& path) {
    // With a null buffer realpath() allocates the result, which has to be freed here. On failure
    // errno is left for the callers, who tell a missing item from other errors by it.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

}  // namespace

// Text checks cannot see links, so this one asks the disk: the last part must not be a link, and
// the nearest existing thing above it must resolve to the store or below it. The path itself need
// not exist yet.
bool PathLocalStore::resolvesInsideTempStore(const std::string& path) {
    if (!pathBelowTempStore(path)) return false;
    // The last part is never a link: a file of the store is read, moved and deleted through it.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
    const std::string store = temporaryDirectory();
    // The store is resolved too, since the folders above it may themselves be reached through
    // links; comparing with the unresolved text would then refuse everything.
    const std::optional<std::string> root = resolvedPathOf(store);
    // No store: nothing below it exists either, and the path's parts are plain names.
    if (!root) return errno == ENOENT;
    // The deepest folder of the path that exists, resolved, lies inside the store.
    std::string folder = ns::deletingLastPathComponent(path);
    // Climbs one folder at a time while parts are missing. pathBelowTempStore() has shown that the
    // path starts with the store, so the climb ends there at the latest; reaching it means that no
    // folder between exists yet.
    while (folder != store) {
        if (const std::optional<std::string> resolved = resolvedPathOf(folder)) {
            // The "/" after the root's length matters: with the root "/d/T", the folder "/d/T2"
            // has the same beginning but lies outside.
            return *resolved == *root || (resolved->size() > root->size() &&
                                          resolved->compare(0, root->size(), *root) == 0 &&
                                          (*resolved)[root->size()] == '/');
        }
        if (errno != ENOENT && errno != ENOTDIR) return false;
        // Missing, not a link that leads nowhere (a folder made through it would be elsewhere).
        if (::lstat(folder.c_str(), &info) == 0) return false;
        folder = ns::deletingLastPathComponent(folder);
    }
    return true;
}

// Accepts a remembered path only when, after re-rooting, it lies in the command category at any
// depth, resolves inside the store and ends in exactly "cmd" (case counts). Everything else
// answers "".
std::string PathLocalStore::reRootedQueueCommandFile(const std::string& storedPath) {
    const std::string path = reRootedTempPath(storedPath);
    const std::optional<std::string> rest = pathBelowTempStore(path);
    if (!rest || !resolvesInsideTempStore(path)) return "";
    const std::vector<std::string> parts = ns::pathComponents(*rest);
    if (parts.size() < 2 || parts.front() != kCategoryCommand) return "";
    if (ns::pathExtension(parts.back()) != "cmd") return "";
    return path;
}

// The counterpart for ordinary work files: any category will do except those that hold the
// program's own records, so a stored path cannot name a command, config, info or log file as work.
std::string PathLocalStore::reRootedWorkFile(const std::string& storedPath) {
    const std::string path = reRootedTempPath(storedPath);
    const std::optional<std::string> rest = pathBelowTempStore(path);
    if (!rest || !resolvesInsideTempStore(path)) return "";
    const std::vector<std::string> parts = ns::pathComponents(*rest);
    // A file directly in the store has no category and is refused.
    if (parts.size() < 2) return "";
    for (const char* record :
         {kCategoryCommand, kCategoryConfig, kCategoryInfo, kCategoryDebugLog, kCategoryLog}) {
        if (parts.front() == record) return "";
    }
    return path;
}

// --- file names -----------------------------------------------------------------------------

std::string PathLocalStore::randomName() {
    const std::string seed =
        ns::format("%f%d", ns::now(), static_cast<std::int64_t>(static_cast<std::int32_t>(ns::random32())));
    return MD5DigestString(seed).value_or("");
}

// The random part is a folder and the file keeps its own last name: "/x/a.pdf" gives
// "<random>/a.pdf" in the cache category. The random folder is not made here; move() makes the
// target's folder.
std::string PathLocalStore::randomFileNameBasedOnInCacheFolder(const std::string& path) {
    const std::string name = ns::lastPathComponent(path);
    if (!isSafeName(name)) return "";
    const std::string folder = fullPathOfTempFile("", std::string(kCategoryCacheFile));
    return ns::appendingPathComponent(ns::appendingPathComponent(folder, randomName()), name);
}

std::string PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder(const std::string& name,
                                                                const std::string& extension) {
    std::string fileName = name;
    if (!extension.empty()) {
        std::optional<std::string> withExtension = ns::appendingPathExtension(name, extension);
        if (!withExtension) return "";
        fileName = *withExtension;
    }
    if (!isSafeRelativePath(fileName)) return "";
    return fullPathOfTempFile(fileName, std::string(kCategoryCacheFile));
}

// The page is appended after the whole name, extension included: page 3 of "a.pdf" is
// "a.pdf_p3.jpg", so "a.pdf" and "a.txt" do not share page images.
std::string PathLocalStore::imageFileForPage(std::int64_t page, const std::string& fileName,
                                             const std::string& category) {
    if (!isSafeName(fileName)) return "";
    const std::string base = fullPathOfTempFile(fileName, category);
    if (base.empty()) return "";
    return base + "_p" + std::to_string(page) + ".jpg";
}

// Only the extension is taken from path; the rest of the name is random and the place is the moved
// category.
std::string PathLocalStore::randomFileNameBasedOn(const std::string& path) {
    std::string fileName = randomName();
    const std::string extension = ns::pathExtension(path);
    if (!extension.empty()) fileName += "." + extension;
    return fullPathOfTempFile(fileName, std::string(kCategoryMoved));
}

std::string PathLocalStore::moveFileToRandomFileName(const std::string& path) {
    if (path.empty()) return "";
    const std::string target = randomFileNameBasedOn(path);
    if (target.empty() || !move(path, target)) return "";
    return target;
}

// The file is moved, not copied: after success nothing is left at the given URL, and the caller
// owns the file at the returned path. "" covers both an unusable URL and a failed move.
std::string PathLocalStore::pathCopyFileToRandomFileName(const std::string& fileURL) {
    const std::optional<std::string> path = pathOfFileURL(fileURL);
    if (!path) return "";
    return moveFileToRandomFileName(*path);
}

// --- file operations ------------------------------------------------------------------------

void PathLocalStore::createIfNotExistDir(const std::string& path) {
    if (path.empty() || ns::FileManager::fileExists(path)) return;
    ns::FileManager::createDirectory(path, true, kFolderMode);
}

bool PathLocalStore::fileExistsAtPath(const std::string& path) {
    return !path.empty() && ns::FileManager::fileExists(path);
}

bool PathLocalStore::isDirectory(const std::string& path) {
    bool directory = false;
    // The operands are evaluated from left to right, so directory is read only after fileExists()
    // has filled it in.
    return !path.empty() && ns::FileManager::fileExists(path, &directory) && directory;
}

void PathLocalStore::deleteFile(const std::string& path) {
    if (path.empty()) return;
    removeQuietly(path);
}

// Unlike deleteFile(), this tells the caller whether something was removed; a missing file answers
// false.
bool PathLocalStore::removeItemAtURL(const std::string& fileURL) {
    const std::optional<std::string> path = pathOfFileURL(fileURL);
    if (!path || !ns::FileManager::fileExists(*path)) return false;
    return ns::FileManager::removeItem(*path);
}

namespace {

// The hook lives in a function's static, so it exists whenever it is first asked for. It is one
// for the whole process and empty unless a test sets it.
std::function<void(const std::string&, const std::string&)>& storeMoveHook() {
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

void runStoreMoveHook(const std::string& source, const std::string& destination) {
    if (const auto& hook = storeMoveHook()) hook(source, destination);
}

}  // namespace

// The moves and writeNewFileInsideDocuments() call the hook after checking the text of their paths
// and before they touch the disk, so a test can change folders in between. An empty function
// switches it off.
void PathLocalStore::setMoveHookForTesting(std::function<void(const std::string&, const std::string&)> hook) {
    storeMoveHook() = std::move(hook);
}

bool PathLocalStore::move(const std::string& source, const std::string& destination) {
    if (destination.empty() || source.empty()) return false;
    runStoreMoveHook(source, destination);
    // The folder comes first because a rename does not create the destination's parents.
    createIfNotExistDir(ns::deletingLastPathComponent(destination));
    return ns::FileManager::moveItem(source, destination);
}

namespace {

// The folder `relative` below the opened store folder, opened without following any link (and
// never above the store); -1 when a part is missing, no folder, or a link.
int openStoreFolderWithoutLinks(int store, const std::string& relative) {
    // An empty path means the store folder itself. It is duplicated so that the caller can close
    // the result without closing the store's descriptor.
    if (relative.empty()) return ::fcntl(store, F_DUPFD_CLOEXEC, 0);
    struct open_how how {};
    // O_PATH gives a handle that serves only as the starting point for other calls, so the folder
    // need not be readable.
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // The kernel refuses the whole lookup if any step would leave the store or pass through a
    // link, which leaves no gap between checking a part and using it.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, store, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // ENOSYS means the kernel lacks the call; a system-call filter may answer EPERM instead. Any
    // other error is a real refusal and must not reach the fallback.
    if (errno != ENOSYS && errno != EPERM) return -1;
    // A kernel without openat2: part by part, none followed.
    int at = ::fcntl(store, F_DUPFD_CLOEXEC, 0);
    for (const std::string& part : ns::pathComponents(relative)) {
        if (at < 0) return -1;
        if (!PathLocalStore::isSafeName(part)) {
            ::close(at);
            return -1;
        }
        // O_NOFOLLOW with O_DIRECTORY makes a link fail here; O_PATH and O_NOFOLLOW alone would
        // open the link itself.
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        // The parent is closed before the child takes its place, so one descriptor is held between
        // steps. A failed open leaves -1, which the next round or the final return passes on.
        at = next;
    }
    return at;
}

// The folder `relative` below root, opened as openStoreFolderWithoutLinks opens it; -1 when root
// or a part cannot be opened so.
int openFolderBelowWithoutLinks(const std::string& root, const std::string& relative) {
    // Links are followed in root itself, because the place of the documents folder belongs to the
    // system; the restriction begins below it.
    const int top = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return -1;
    const int folder = openStoreFolderWithoutLinks(top, relative);
    ::close(top);
    return folder;
}

bool storeFolderHoldsRegularFile(int folder, const std::string& name) {
    struct stat info {};
    // With AT_SYMLINK_NOFOLLOW a link reports its own type, so a link to a regular file answers
    // false.
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// All of the bytes written to the open file; false at the first failed write.
bool writeWholeToStoreFile(int fd, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    for (std::size_t done = 0; done < size;) {
        // write() may take fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is repeated, not counted as a failure.
        const ssize_t w = ::write(fd, at + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Another file system below the store: the bytes copied between the opened folders, the copy
// flushed, then the source removed.
bool copyBetweenStoreFolders(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    // O_NONBLOCK keeps the open from waiting when the name is a pipe without a writer; the fstat()
    // below then refuses it as no regular file.
    const int in = ::openat(fromFolder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL makes an existing target a failure, so the unlinkat() further down can only remove a
    // copy begun here.
    const int out = ::openat(toFolder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             PathLocalStore::kFileMode);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file and a success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        ok = writeWholeToStoreFile(out, buffer, static_cast<std::size_t>(n));
    }
    // The system calls stand left of "&& ok" so that they run even after an earlier failure; the
    // other way round, close() would be skipped and the descriptor lost.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlinkat(toFolder, to.c_str(), 0);
        return false;
    }
    // The source goes only after the copy has been flushed and closed, so a failure before this
    // point leaves the original in place.
    return ::unlinkat(fromFolder, from.c_str(), 0) == 0;
}

}  // namespace

namespace {

// Moves a regular file below root to another name below root, every folder between opened from
// root without following a link (see moveInsideTempStore).
bool moveBelowFolderWithoutLinks(const std::string& root, const std::string& source, const std::string& destination) {
    // Both ends must lie below root as text before anything is created or opened.
    const std::optional<std::string> from = storePathBelow(root, source);
    const std::optional<std::string> to = storePathBelow(root, destination);
    if (!from || !to) return false;
    const std::string fromName = ns::lastPathComponent(*from);
    const std::string toName = ns::lastPathComponent(*to);
    if (!PathLocalStore::isSafeName(fromName) || !PathLocalStore::isSafeName(toName)) return false;
    runStoreMoveHook(source, destination);
    PathLocalStore::createIfNotExistDir(ns::deletingLastPathComponent(destination));
    // Only the folders are opened and the last names stay text: "moved/a.pdf" gives the folder
    // "moved" and the name "a.pdf". From here on the descriptors are used, so renaming a folder on
    // the way no longer redirects the move.
    const int fromFolder = openFolderBelowWithoutLinks(root, ns::deletingLastPathComponent(*from));
    const int toFolder = openFolderBelowWithoutLinks(root, ns::deletingLastPathComponent(*to));
    bool moved = false;
    if (fromFolder >= 0 && toFolder >= 0 && storeFolderHoldsRegularFile(fromFolder, fromName)) {
        // RENAME_NOREPLACE turns an existing destination into an error, which none of the branches
        // below handles, so the move answers false and both files stay.
        if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
        } else if (errno == EXDEV) {
            // A rename cannot cross file systems; the copy has the same rule about existing
            // targets.
            moved = copyBetweenStoreFolders(fromFolder, fromName, toFolder, toName);
        } else if (errno == EINVAL || errno == ENOSYS) {
            struct stat info {};
            // Where the file system or kernel does not know the flag, the destination must be
            // shown to be absent, by ENOENT and no other error, before a plain rename is used,
            // because that would replace it.
            moved = ::fstatat(toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                    ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0;
        }
        // Swapped for something else between the check and the move: it goes back.
        if (moved && !storeFolderHoldsRegularFile(toFolder, toName)) {
            ::renameat(toFolder, toName.c_str(), fromFolder, fromName.c_str());
            moved = false;
        }
    }
    // One folder may have opened and the other not, so each is closed on its own test.
    if (fromFolder >= 0) ::close(fromFolder);
    if (toFolder >= 0) ::close(toFolder);
    return moved;
}

}  // namespace

bool PathLocalStore::moveInsideTempStore(const std::string& source, const std::string& destination) {
    return moveBelowFolderWithoutLinks(temporaryDirectory(), source, destination);
}

// The temporary store lies below the documents folder, so this also carries a file out of the
// store, which moveInsideTempStore() refuses.
bool PathLocalStore::moveInsideDocuments(const std::string& source, const std::string& destination) {
    return moveBelowFolderWithoutLinks(documentDirectory(), source, destination);
}

// Creates a file and never overwrites one: if anything already has the name, even a link, the open
// fails and false is returned. The bytes are flushed before success is reported.
bool PathLocalStore::writeNewFileInsideDocuments(const std::string& path, const ns::Data& bytes) {
    const std::string root = documentDirectory();
    const std::optional<std::string> relative = storePathBelow(root, path);
    if (!relative) return false;
    const std::string name = ns::lastPathComponent(*relative);
    if (!isSafeName(name)) return false;
    runStoreMoveHook("", path);
    createIfNotExistDir(ns::deletingLastPathComponent(path));
    const int folder = openFolderBelowWithoutLinks(root, ns::deletingLastPathComponent(*relative));
    if (folder < 0) return false;
    const int out = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    bool ok = out >= 0;
    if (ok) {
        ok = writeWholeToStoreFile(out, bytes.data(), bytes.size());
        ok = ::fsync(out) == 0 && ok;
        ok = ::close(out) == 0 && ok;
        // Reached only when the open above succeeded, so what is removed is the partial file made
        // here and not an earlier one.
        if (!ok) ::unlinkat(folder, name.c_str(), 0);
    }
    ::close(folder);
    return ok;
}

std::optional<ns::Data> PathLocalStore::readFileFollowingNoLink(const std::string& path, std::uint64_t maxBytes) {
    const std::optional<std::string> relative = pathBelowTempStore(path);
    // A path outside the store is handed on as it stands; the walk through folders opened without
    // links applies to paths of the store. Both ways pass on the same size limit.
    if (!relative) return ns::FileManager::readFileAt(AT_FDCWD, path, maxBytes, false);
    const std::string name = ns::lastPathComponent(*relative);
    if (!isSafeName(name)) return std::nullopt;
    const int folder = openFolderBelowWithoutLinks(temporaryDirectory(), ns::deletingLastPathComponent(*relative));
    if (folder < 0) return std::nullopt;
    std::optional<ns::Data> bytes = ns::FileManager::readFileAt(folder, name, maxBytes, false);
    ::close(folder);
    return bytes;
}

bool PathLocalStore::copy(const std::string& source, const std::string& destination) {
    if (destination.empty() || source.empty()) return false;
    if (!ns::FileManager::copyItem(source, destination)) return false;
    struct stat info {};
    // The copy gets kFileMode whatever mode the source had. The type is tested with lstat()
    // because chmod() follows links and would change the file behind one.
    if (::lstat(destination.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::chmod(destination.c_str(), kFileMode);
    }
    return true;
}

namespace {

int openForWriting(const std::string& path, bool append, int access) {
    if (path.empty()) return -1;
    // Without append an existing file is emptied at once, before the caller has written anything.
    // The parent folder must already exist.
    return ::open(path.c_str(), access | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                  PathLocalStore::kFileMode);
}

}  // namespace

int PathLocalStore::openFileDescriptor(const std::string& path, bool append) {
    return openForWriting(path, append, O_WRONLY);
}

std::FILE* PathLocalStore::openFile(const std::string& path, bool append) {
    // The "+" modes of fdopen() need a descriptor open for both reading and writing, hence O_RDWR
    // where openFileDescriptor() takes O_WRONLY.
    const int fd = openForWriting(path, append, O_RDWR);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, append ? "ab+" : "wb+");
    // On success the stream owns the descriptor and fclose() closes it; only when no stream was
    // made must it be closed here.
    if (!file) ::close(fd);
    return file;
}

std::uint64_t PathLocalStore::sizeOfFile(const std::string& path, ns::Error* error) {
    std::optional<ns::FileAttributes> attributes = ns::FileManager::attributesOfItem(path, error);
    // An empty file and a failure both give 0; a caller that must tell them apart passes error.
    return attributes ? attributes->size : 0;
}

std::optional<std::vector<std::string>> PathLocalStore::contentsOfDirectoryAtPath(const std::string& path) {
    return ns::FileManager::contentsOfDirectory(path);
}

std::optional<ns::FileAttributes> PathLocalStore::attributesOfItemAtPath(const std::string& path) {
    return ns::FileManager::attributesOfItem(path);
}

// --- clean-up -------------------------------------------------------------------------------

namespace {

// Removes path, except the spared paths below it (and path itself when spared): a folder that
// holds one keeps it, the rest of its content goes.
void deleteSparingPaths(const std::string& path, const std::vector<std::string>& spared) {
    bool holdsSpared = false;
    for (const std::string& keep : spared) {
        if (keep == path) return;
        // The "/" is part of the test: "/t/ab" does not lie below "/t/a", though it begins with
        // the same text.
        if (keep.size() > path.size() && keep.compare(0, path.size(), path) == 0 && keep[path.size()] == '/')
            holdsSpared = true;
    }
    struct stat info {};
    // Only a real folder holding a spared path is walked; anything else goes as a whole. lstat()
    // keeps the walk from entering a folder through a link.
    if (!holdsSpared || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        removeQuietly(path);
        return;
    }
    const std::optional<std::vector<std::string>> names = ns::FileManager::contentsOfDirectory(path);
    // A folder that holds a spared path but cannot be listed is left untouched.
    if (!names) return;
    for (const std::string& name : *names) deleteSparingPaths(ns::appendingPathComponent(path, name), spared);
}

}  // namespace

// Clears the store entry by entry. Entries with the kDoNotDeletePrefix stay, the image category
// goes only on request, and the paths from PersonalItems and from the caller are spared at any
// depth.
void PathLocalStore::deleteAllTempFiles(bool withImages, const std::vector<std::string>& sparing) {
    const std::string store = temporaryDirectory();
    const std::optional<std::vector<std::string>> entries = contentsOfDirectoryAtPath(store);
    if (!entries) return;
    std::vector<std::string> spared = PersonalItems::workFilesSpared();
    spared.insert(spared.end(), sparing.begin(), sparing.end());
    for (const std::string& name : *entries) {
        if (ns::hasPrefix(name, kDoNotDeletePrefix)) continue;
        if (name == kCategoryImage && !withImages) continue;
        deleteSparingPaths(ns::format("%@/%@", store, name), spared);
    }
}

namespace {

// The longest name a folder entry may have, in bytes.
constexpr std::size_t kNameLimitBytes = NAME_MAX;

// "<stem><suffix>.<extension>" within the name limit: the stem is shortened (at a character's
// boundary) when the whole would pass it; "" when even an empty stem would.
std::string nameWithinLimit(const std::string& stem, const std::string& suffix, const std::string& extension) {
    const std::string tail = suffix + (extension.empty() ? "" : "." + extension);
    // Equality is refused too, because the stem would then have no byte left.
    if (tail.size() >= kNameLimitBytes) return "";
    // With a limit of 255, a stem of 300 bytes and the tail "-1.pdf" (6 bytes) leave 249 bytes of
    // the stem.
    std::size_t keep = std::min(stem.size(), kNameLimitBytes - tail.size());
    // Not inside a UTF-8 sequence: back to the start of the character cut.
    while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    // Cutting back may use up the whole stem when its first character does not fit; a name made of
    // the tail alone is not wanted then.
    if (keep == 0 && !stem.empty()) return "";
    return stem.substr(0, keep) + tail;
}

}  // namespace

// Tries "a.pdf", "a-1.pdf", "a-2.pdf" and so on up to 9999, and answers "" when all are taken. The
// path is not reserved, so the caller has to create or move the file itself; a folder that does
// not exist yet is no obstacle.
std::string PathLocalStore::unusedPathIn(const std::string& folder, const std::string& name) {
    const std::string extension = ns::pathExtension(name);
    const std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate = nameWithinLimit(stem, n == 0 ? "" : "-" + std::to_string(n), extension);
        if (candidate.empty()) return "";
        const std::string path = ns::appendingPathComponent(folder, candidate);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) continue;
        // Only ENOENT shows that the name is free; after any other error the state of the place is
        // unknown.
        return errno == ENOENT ? path : std::string();
    }
    return "";
}

namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Renames the file within its folder so that the mark, the optional account tag and the given name
// all stand in its new name. The caller must go on with the returned path, as the old one no
// longer exists; after "" the file still has its old name.
std::string PathLocalStore::markWorkFileSaved(const std::string& path, const std::string& name,
                                              const std::string& accountTag) {
    if (!isSafeName(name) || !isRegularFile(path)) return "";
    // "@" closes the tag in the marked name, so a tag containing one could not be read back
    // correctly.
    if (!accountTag.empty() && (!isSafeName(accountTag) || accountTag.find('@') != std::string::npos)) return "";
    const std::string mark = accountTag.empty() ? std::string(kSavedMark) : kSavedMark + ("@" + accountTag + "@");
    const std::string marked = unusedPathIn(ns::deletingLastPathComponent(path), mark + name);
    if (marked.empty() || ::rename(path.c_str(), marked.c_str()) != 0) return "";
    return marked;
}

// Moves each marked file from its category to the same category below the saved one, and returns
// what could not be moved. The list has the form deleteAllTempFiles() takes for sparing. The saved
// category is visited as well, but the category folders in it are passed over, being no regular
// files.
std::vector<std::string> PathLocalStore::keepSavedWorkFiles() {
    std::vector<std::string> left;
    const std::string store = temporaryDirectory();
    const std::optional<std::vector<std::string>> categories = contentsOfDirectoryAtPath(store);
    if (!categories) return left;
    for (const std::string& category : *categories) {
        if (ns::hasPrefix(category, kDoNotDeletePrefix)) continue;
        const std::string folder = ns::appendingPathComponent(store, category);
        if (!isDirectory(folder)) continue;
        const std::optional<std::vector<std::string>> names = contentsOfDirectoryAtPath(folder);
        if (!names) {
            // What it holds is not known: all of it stays.
            left.push_back(folder);
            continue;
        }
        bool kept = false;
        for (const std::string& name : *names) {
            const std::string path = ns::appendingPathComponent(folder, name);
            if (!ns::hasPrefix(name, kSavedMark) || !isRegularFile(path)) continue;
            const std::string keptFolder = fullPathOfTempFile("", std::string(kCategorySaved) + "/" + category);
            // A file kept earlier may have the same name; unusedPathIn() numbers the new one
            // instead of failing.
            const std::string target = keptFolder.empty() ? "" : unusedPathIn(keptFolder, name);
            // Where it cannot be kept (a full disk, no folder), it stays where it is.
            if (target.empty() || !moveInsideTempStore(path, target)) {
                left.push_back(path);
                continue;
            }
            // The receiving folder is flushed first and the emptied one after its last file, so
            // the new entry is asked to disk before the loss of the old one.
            ns::syncToDisk(keptFolder);
            kept = true;
        }
        if (kept) ns::syncToDisk(folder);
    }
    return left;
}

// Lists the kept files of a category, oldest first by modification time. Looking does not create
// the folder; a missing one gives an empty list.
std::vector<std::string> PathLocalStore::savedWorkFilesKept(const std::string& category) {
    const std::string folder = fullPathOfTempFile("", std::string(kCategorySaved) + "/" + category, false);
    std::vector<std::pair<std::int64_t, std::string>> found;
    if (!folder.empty()) {
        for (const std::string& name : contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{})) {
            const std::string path = ns::appendingPathComponent(folder, name);
            struct stat info {};
            if (!ns::hasPrefix(name, kSavedMark) || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            // Seconds and nanoseconds become one number, placed first in the pair so that the sort
            // goes by time; equal times fall back to the path, which keeps the order stable
            // between calls.
            found.emplace_back(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                               path);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [time, path] : found) paths.push_back(std::move(path));
    return paths;
}

namespace {

// The tag of a mark "saved-@<tag>@..." and where the saved name begins; nullopt for a mark of no
// account.
std::optional<std::pair<std::string, std::size_t>> savedMarkTag(const std::string& name) {
    const std::size_t open = std::string(PathLocalStore::kSavedMark).size();
    if (name.size() <= open || name[open] != '@') return std::nullopt;
    const std::size_t close = name.find('@', open + 1);
    // An empty tag ("@@") or one never closed counts as no tag, and savedName() then returns
    // everything after the mark.
    if (close == std::string::npos || close == open + 1) return std::nullopt;
    return std::make_pair(name.substr(open + 1, close - open - 1), close + 1);
}

}  // namespace

// Undoes the naming of markWorkFileSaved(), apart from a number or shortening added by
// unusedPathIn(). A file without the mark, or with nothing after it, answers "".
std::string PathLocalStore::savedName(const std::string& path) {
    const std::string name = ns::lastPathComponent(path);
    const std::string mark = kSavedMark;
    if (!ns::hasPrefix(name, kSavedMark) || name.size() == mark.size()) return "";
    if (const auto tagged = savedMarkTag(name)) return name.substr(tagged->second);
    return name.substr(mark.size());
}

std::optional<std::string> PathLocalStore::savedAccountTag(const std::string& path) {
    const std::string name = ns::lastPathComponent(path);
    if (!ns::hasPrefix(name, kSavedMark)) return std::nullopt;
    const auto tagged = savedMarkTag(name);
    if (!tagged) return std::nullopt;
    return tagged->first;
}

void PathLocalStore::deleteMovedTempFiles() {
    // needCreate is false in these clean-up members so that a missing category folder is not
    // created just to be deleted.
    deleteFile(fullPathOfTempFile("", std::string(kCategoryMoved), false));
}

void PathLocalStore::deleteSavedTempFiles() {
    deleteFile(fullPathOfTempFile("", std::string(kCategorySaved), false));
}

void PathLocalStore::deleteBinTempFiles() {
    deleteFile(fullPathOfTempFile("", std::string(kCategoryBin), false));
}

void PathLocalStore::deleteCommandTempFiles() {
    // The files that reRootedQueueCommandFile() accepts live in this category, so remembered paths
    // to them lead nowhere afterwards.
    deleteFile(fullPathOfTempFile("", std::string(kCategoryCommand), false));
}

