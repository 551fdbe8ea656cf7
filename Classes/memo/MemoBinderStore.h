#pragma once
// The memo and binder store: the shape of the memo tree on the server (binders under
// "/MEMOCAT/.MEMO./", one folder per year and month below each, memo files under
// "/MEMOFILE/.MEMO./"), the memo identifier and body encoding, and the store operations the memo
// screens call.
//
// Every operation runs one storage command synchronously on the calling thread through the
// storage facade (the storage client keeps the calling thread's run loop turning meanwhile),
// shows its own alert for a failure (result 4, cancelled, is always silent) and answers the
// command's result code. currentBinderName of the data manager is written on the calling thread.
// Nothing here takes a lock or keeps state of its own.

#include "Classes/frame/OverlayWrite.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "platform/foundation/Value.h"

class fileInformation;

// The binder root, as listed.
inline constexpr const char* kMemoBinderRoot = "/MEMOCAT/.MEMO.";
// Memo ids: "mem" and 32 upper-case hexadecimal digits.
inline constexpr std::size_t kMemoIdLength = 35;
// The text part of memo and chat names holds at most this many UTF-16 units of the text.
inline constexpr std::size_t kNameTextUnits = 256;
// The answer of a memo write over the server's size limit (the write alerts it itself).
inline constexpr std::int64_t kMemoUploadTooLarge = 10;

// prefix + the upper-case MD5 of "seed yyyyMMddHHmmss clientWord" (the brand's device-id client
// word, never logged). Two calls with one seed in the same second give the same name.
std::string makeUniqueFileName(std::string_view prefix, std::string_view seed);
// The body of a memo or chat message: UTF-8 with every LF written as CR LF (a CR LF already
// there becomes CR CR LF).
ns::Data textDataFromString(std::string_view text);
// Every run of "/" reduced to one.
std::string collapseDuplicateSlashes(std::string_view text);
// The text cut to its first 256 UTF-16 units (never between the halves of a surrogate pair).
std::string nameTextPart(std::string_view text);

// Makes the binder (nil: the localized default binder) under the overlay; on 1 it becomes the
// current binder. The overlay's Cancel ends it (4); what became of it is said once the server's
// answer tells, and the caller's `afterStopped` steps run then (the name dialog offered again
// when it was not made, the binders listed again when it was).
std::int64_t createMemoBinder(const std::optional<std::string>& name, OverlayWrite::AfterStop afterStopped = {});
// Renames the binder oldName to newName (runs of "/" reduced); on 1 the new name becomes the
// current binder. No overlay (the caller shows one).
std::int64_t renameMemoBinder(const std::string& newName, const std::string& oldName);
// Deletes a binder (depth 3) or a year (2) or month (1) folder with everything below, depth
// first, under one overlay; only the last deletion of a binder alerts. Stops going deeper once a
// listing or deletion was cancelled (4). Always answers 1.
std::int64_t deleteMemoBinderContents(const std::string& keyPath, std::int64_t depth);
// Deletes one memo file or folder (path already escaped); alerts only when asked.
std::int64_t deleteMemoFile(const std::string& path, bool alert);
// The binders (folder-form records) of the binder root, in listing order; empty on failure.
// Silent. May run on any thread: the overlay is shown and hidden on the main thread.
std::vector<std::shared_ptr<fileInformation>> listMemoBinders(const std::string& path);
// The display text of a memo file name: the name after its 35-character id, percent-decoded.
std::string memoDisplayNameFromPath(std::string_view fileName);
// The folder's records under the overlay with its close button; empty on failure (the facade
// alerts).
std::vector<std::shared_ptr<fileInformation>> listFolderWithActivity(const std::string& keyPath);

// The path a new memo of this text gets in the binder's current month, in clear text
// ("/MEMOFILE/.MEMO./<binder>/yyyy/MM/<id + encoded text part>").
std::string newMemoPath(std::string_view memoId, std::string_view text, std::string_view binder);
// The binder a memo's path names ("<root>/.MEMO./<binder>/..."); empty when it names none.
std::string memoBinderOfPath(std::string_view path);
// Writes a new memo into the binder's current month (none: the current binder's), synchronously.
// Answers the upload's result: sent, answered (10: over the size limit, alerted; others said
// by the caller) or badPath (no binder: said here, nothing sent).
StorageServiceLogic::UploadResult writeNewMemo(const std::string& text,
                                               const std::optional<std::string>& binder = std::nullopt);

// An opened memo being saved with new text.
struct MemoUpdate {
    std::string openedPath;   // the file-form path of the opened memo (Settings remotePathOfCurrentFile)
    std::string openedKey;    // the key path it was opened from (the editor's remoteFileUrl), unescaped
    std::optional<std::string> timestamp;  // the memo's timestamp as listed
    std::string text;
    std::string binder;       // the binder it goes to (the editor's); empty: the one its path names
};
// What became of an update: the text's upload, and the key path the memo has on the server now.
struct MemoUpdateResult {
    StorageServiceLogic::UploadResult upload;
    std::string memoKey;
};
// Moves the memo into the binder's current month under the name of its new text, then queues
// the text to it (to where it was when the move failed, and with no move while an upload of an
// earlier Save of it waits on the queue: the new text is sent after that one). When the text cannot be queued (the
// device's storage full or not writable: the queue said so) the move is undone, so that the
// server keeps the memo as it was; should that fail too the person is told, and memoKey names
// where the memo is now. A path with an empty part (no binder) is refused before anything is
// sent (badPath, said here).
MemoUpdateResult updateMemo(const MemoUpdate& update);
