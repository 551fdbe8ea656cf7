#pragma once
// The layout of the client's local files, below the documents folder D (its folders are made
// readable by the user alone, 0700; the client's files there are 0600):
//
//   D/tmp/<category>/<file>   the temporary store, one folder per category; categories whose
//                             names begin with "do_not_delete_" survive the general clean-up
//   D/OffLineData<server path> offline copies of server files and folders
//   D/<entity>.xml            fallback location of a saved entity file
//
// A class of static members only: the state is the folders themselves. Every member may run on
// any thread; none takes a lock.
//
// Paths that come from outside (server paths, server-given names, stored paths read back from
// archives, category and file names) are checked before they become local paths: a text with a
// NUL, or with an empty, "." or ".." component, is refused, so a result always lies inside its
// root folder. A refused path gives the operation's failure answer: the empty text for the
// members that answer a path (nullopt for getOffLineLocalPath), false for the others.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"

class PathLocalStore {
  public:
    PathLocalStore() = delete;

    // Names of the temporary store's categories.
    static constexpr const char* kDoNotDeletePrefix = "do_not_delete_";
    static constexpr const char* kTempFolderName = "tmp";
    static constexpr const char* kOffLineDataFolderName = "OffLineData";
    static constexpr const char* kInboxFolderName = "Inbox";
    static constexpr const char* kCategoryCommand = "do_not_delete_command";
    static constexpr const char* kCategoryMoved = "do_not_delete_moved";
    static constexpr const char* kCategoryBin = "do_not_delete_bin";
    static constexpr const char* kCategoryConfig = "do_not_delete_config";
    static constexpr const char* kCategoryInfo = "do_not_delete_info";
    static constexpr const char* kCategoryDebugLog = "do_not_delete_debugLog";
    static constexpr const char* kCategoryLog = "do_not_delete_log";
    static constexpr const char* kCategoryCmdCache = "cmd_cache";
    static constexpr const char* kCategoryCmd = "cmd";
    static constexpr const char* kCategoryCacheFile = "CacheFile";
    static constexpr const char* kCategoryImage = "image";
    static constexpr const char* kCategoryPdfImage = "pdf_image";
    static constexpr const char* kCategoryExport = "export";
    static constexpr const char* kCategoryMail = "mail";
    static constexpr const char* kCategoryCaf = "caf";
    static constexpr const char* kCategoryPhone = "phone";
    static constexpr const char* kCategoryOther = "other";
    // The text that marks a stored absolute path as one of the temporary store.
    static constexpr const char* kStoredTempMarker = "/Documents/tmp/";

    // --- locations ---
    // The documents folder D.
    static std::string documentDirectory();
    // D with the name appended; "" when the name is refused.
    static std::string fullPathOfFile(const std::string& name);
    // D/tmp.
    static std::string temporaryDirectory();
    // D/tmp/<category>/<fileName>. Without a category (nullopt or "") the category is the file
    // name's extension, or "other" when it has none. The category may hold further folders and
    // the file name a subfolder; with needCreate the category folder (not a folder of the file
    // name) is created when missing. An empty file name answers the category folder itself.
    static std::string fullPathOfTempFile(const std::string& fileName,
                                          const std::optional<std::string>& category, bool needCreate = true);
    // The file of a saved entity (<entity>.xml in the "config" category, which is created). For
    // loading, when no file is there, the fallback D/<entity>.xml, whether it exists or not.
    static std::string pathOfConfigEntity(const std::string& entityName, bool forSave);
    // D/OffLineData followed by the server path, with the extension added when one is given.
    // nullopt for an absent or empty path and for a refused one (a server path must begin
    // with "/").
    // Content files and command files ("<path>.cmd") share the offline folders, so no content
    // name may end in ".cmd": every folder of the server path, and its last component when no
    // extension is given, goes through offLineName(). Paths without such names keep their plain
    // layout.
    static std::optional<std::string> getOffLineLocalPath(
        const std::optional<std::string>& serverPath,
        const std::optional<std::string>& extension = std::nullopt);
    // The name an offline content file or folder is stored under: a name that ends in ".cmd"
    // followed by any number of "_" gets one "_" more ("x.cmd" -> "x.cmd_", "x.cmd_" ->
    // "x.cmd__"); every other name stays. The mapping is one to one and never ends in ".cmd".
    static std::string offLineName(std::string_view name);
    // A stored absolute path read back from an archive, moved into the current temporary store:
    // a path already below temporaryDirectory() is kept as it is (also when the documents
    // folder's own path contains the marker); otherwise, when it contains "/Documents/tmp/", the
    // part after the first occurrence is appended to temporaryDirectory(); any other path is
    // answered unchanged. "" when the part below the store is refused.
    static std::string reRootedTempPath(const std::string& storedPath);
    // The part of an absolute path below temporaryDirectory() ("<category>/..."); nullopt when the
    // path does not lie below it or has an empty, "." or ".." component there.
    static std::optional<std::string> pathBelowTempStore(const std::string& path);
    // True when the path lies below temporaryDirectory() as its text says and as the file system
    // resolves it: the deepest of its folders that exists, links resolved, is inside the store's
    // real folder, no missing folder of it is a link, and its last part is not a link.
    static bool resolvesInsideTempStore(const std::string& path);
    // Stored paths that the client reads, writes or deletes, re-rooted and confined: "" for a path
    // outside the place it must lie in, by its text or through a link (resolvesInsideTempStore),
    // so that a damaged or altered archive can never make the client touch a file elsewhere.
    // A command file of the upload queue: "<name>.cmd" in the category "do_not_delete_command".
    static std::string reRootedQueueCommandFile(const std::string& storedPath);
    // A local work file (the file of a queued upload or download): in any category of the
    // temporary store except the store's own records ("do_not_delete_command", "..._config",
    // "..._info", "..._debugLog", "..._log").
    static std::string reRootedWorkFile(const std::string& storedPath);

    // --- file names ---
    // 32 lower-case hexadecimal digits, new on every call.
    static std::string randomName();
    // D/tmp/CacheFile/<random name>/<last component of path>. "CacheFile" is created, the random
    // folder is not. "" when the last component is refused.
    static std::string randomFileNameBasedOnInCacheFolder(const std::string& path);
    // D/tmp/CacheFile/<name>.<extension> (without an extension: the name alone).
    static std::string pdf2JPGFileNameBasedOnInCacheFolder(const std::string& name,
                                                           const std::string& extension);
    // The image of a document's page (from 0) in the temporary store:
    // D/tmp/<category>/<fileName>_p<page>.jpg, the category folder created when missing. The
    // file name must be one safe name; "" when it or the category is refused. The page-image
    // viewer and the download of a document's first page both name their files by it.
    static std::string imageFileForPage(std::int64_t page, const std::string& fileName, const std::string& category);
    // D/tmp/do_not_delete_moved/<random name>.<extension of path>.
    static std::string randomFileNameBasedOn(const std::string& path);
    // Moves the file to randomFileNameBasedOn(path) and answers the new path; "" when the move
    // failed (nothing was written there).
    static std::string moveFileToRandomFileName(const std::string& path);
    // Moves (does not copy) the item of a file URL ("file:///..." with percent escapes, or a
    // plain absolute path) to randomFileNameBasedOn() of its path; the new path, or "" when the
    // URL is not a local file's or the move failed.
    static std::string pathCopyFileToRandomFileName(const std::string& fileURL);

    // Permission bits of the store's folders and files: the user's alone.
    static constexpr mode_t kFolderMode = 0700;
    static constexpr mode_t kFileMode = 0600;

    // --- file operations (errors are not thrown) ---
    // Creates the folder and its missing parents (mode 0700) when nothing exists at the path.
    static void createIfNotExistDir(const std::string& path);
    static bool fileExistsAtPath(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Removes a file or a whole folder; nothing for "". Failures are ignored.
    static void deleteFile(const std::string& path);
    // Removes the item of a file URL; true on success.
    static bool removeItemAtURL(const std::string& fileURL);
    // false, with no effect, for an empty destination; otherwise creates the destination's parent
    // folder when missing and moves. Fails when the destination exists.
    static bool move(const std::string& source, const std::string& destination);
    // Moves a regular file of the temporary store to a new name of the store (the destination's
    // folder made when missing) without following a link anywhere below the store: each folder
    // of either path is opened as it is (a folder swapped for a link is refused, whenever the
    // swap came), and the file moved between the opened folders. False, with no effect, for a
    // path outside the store, a source that is no regular file, or a destination that exists.
    static bool moveInsideTempStore(const std::string& source, const std::string& destination);
    // The same below the documents directory (the temporary store is one of its folders): for a
    // file of the store that goes to a folder the person opens.
    static bool moveInsideDocuments(const std::string& source, const std::string& destination);
    // Writes a new file below the documents directory (its folder made when missing) through
    // the folders opened as moveInsideDocuments opens them, flushed; false, with no file left,
    // when a folder is a link, the file exists or a write fails.
    static bool writeNewFileInsideDocuments(const std::string& path, const ns::Data& bytes);
    // The bytes of a regular file, opened as the moves above open it: below the temporary store
    // every folder between is opened from the store without following a link, and the file
    // itself is never a link (elsewhere only the file itself); nullopt when it cannot be read so,
    // is no regular file, or holds more than maxBytes.
    static std::optional<ns::Data> readFileFollowingNoLink(const std::string& path, std::uint64_t maxBytes);
    // Tests only: called with the source ("" for a write) and the destination as each move or
    // write above (and move()) begins, after the caller's checks, before it touches a folder.
    static void setMoveHookForTesting(std::function<void(const std::string&, const std::string&)> hook);
    // Copies; a copied file is made readable by the user alone (0600).
    static bool copy(const std::string& source, const std::string& destination);
    // fopen() with the mode "wb+" (append NO: create or truncate) or "ab+" (append YES), except
    // that a file it creates is readable by the user alone (0600). nullptr on failure.
    static std::FILE* openFile(const std::string& path, bool append);
    // The same as a descriptor opened for writing (O_WRONLY, closed on exec); -1 on failure.
    static int openFileDescriptor(const std::string& path, bool append);
    // The size in bytes, 0 when it cannot be read (the reason goes to error when given).
    static std::uint64_t sizeOfFile(const std::string& path, ns::Error* error = nullptr);
    static std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path);
    static std::optional<ns::FileAttributes> attributesOfItemAtPath(const std::string& path);

    // --- files a person saved ---
    // A work file that the person saves (a recording) is marked saved before anything else of the
    // save is written: renamed to "saved-<name>" in its folder, in one step, so that a process
    // ended at any moment leaves either the file not saved yet or the marked one. name is the name
    // it is saved under. The marked path, or "" when the name is refused or the rename failed
    // (the file stays where it was).
    static constexpr const char* kSavedMark = "saved-";
    static constexpr const char* kCategorySaved = "do_not_delete_saved";
    // With an account's tag (PersonalItems::accountTag) the mark names the account too:
    // "saved-@<tag>@<name>", so that the account is known whatever becomes of the save.
    static std::string markWorkFileSaved(const std::string& path, const std::string& name,
                                         const std::string& accountTag = "");
    // At start, before the temporary store is cleared: every marked file still in a work folder
    // (a save that the last run did not live to hand over) moves to
    // D/tmp/do_not_delete_saved/<category>/, where the clean-up leaves it. A name taken there is
    // made unique with "-<n>" within the name limit (the name shortened, its extension kept).
    // Answers the marked files that could not be moved (a full disk, the folder not made): they
    // stay where they are, and the clean-up must spare them (deleteAllTempFiles' sparing), so that
    // the next start tries again; a work folder that cannot be read is answered whole.
    static std::vector<std::string> keepSavedWorkFiles();
    // A path in the folder that nothing has yet: the name itself, else "<stem>-<n>.<extension>",
    // each within the name limit (the stem shortened at a character's boundary, the extension
    // kept); "" when there is none (errno says why, when a look at the folder failed).
    static std::string unusedPathIn(const std::string& folder, const std::string& name);
    // The files kept so for a category, oldest first.
    static std::vector<std::string> savedWorkFilesKept(const std::string& category);
    // The name a marked file was saved under ("saved-x.caf" and "saved-@<tag>@x.caf" -> "x.caf");
    // "" for a file not marked.
    static std::string savedName(const std::string& path);
    // The account's tag a marked file's mark holds; nullopt for a mark of no account (made before
    // marks named their account) and a file not marked.
    static std::optional<std::string> savedAccountTag(const std::string& path);

    // --- clean-up ---
    // Removes every entry of D/tmp except the "do_not_delete_" categories, and except "image"
    // when withImages is false. The paths in sparing stay, and the folders that hold them (with
    // nothing else of theirs); so do the person's items kept in work folders
    // (PersonalItems::workFilesSpared: the recorder's work files, recordings marked saved).
    static void deleteAllTempFiles(bool withImages, const std::vector<std::string>& sparing = {});
    // The whole moved-files, kept-saves and queue folders, of every account: for tests and tools
    // only. What a person made is deleted by its account's chosen deletion alone
    // (PersonalItems::deleteOf).
    static void deleteMovedTempFiles();
    static void deleteSavedTempFiles();
    static void deleteBinTempFiles();
    static void deleteCommandTempFiles();

    // --- path checks ---
    // True for a non-empty relative path (one leading "/" allowed) whose components are all
    // non-empty and neither "." nor "..", without NUL.
    static bool isSafeRelativePath(std::string_view path);
    // True for a single non-empty name other than "." and "..", without "/" or NUL.
    static bool isSafeName(std::string_view name);
};
