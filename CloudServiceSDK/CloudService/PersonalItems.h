#pragma once
// PersonalItems: the one keeper of what this device holds for a person until it is sent or the
// person deletes it, by the account that made it. It knows every kind of such item
// (PersonalItemKind, each listed once in kPersonalItemKinds), lists them by account and deletes
// an account's; no other code deletes them. A clean-up of the temporary store spares them
// (PathLocalStore::deleteAllTempFiles asks workFilesSpared()).
//
// Each item records, when it is made, the account that made it:
//   - an upload: its queue entry and its command file (TaskInfo / CloudServiceCommand queuedBy);
//   - a recording marked saved and not yet queued: its account's tag in its mark
//     ("saved-@<tag>@recording.caf", PathLocalStore::markWorkFileSaved);
//   - the recorder's work file: one file per account, "caf/temprecord-<tag>.caf";
//   - the annotations saved on the device: one slot per account, "PDFEditorInfo-<tag>.xml"
//     among the saved entities;
//   - what a screen held unsaved (a memo's text, a camera photo awaiting its save) when a
//     sign-out nobody chose closed it: one record a screen, "<tag>-<id>.plist" in
//     D/tmp/do_not_delete_unsaved/ (a dictionary: "kind", "name" and what reopening it needs),
//     or, when the device refused it, held in memory for this run under "memory:<id>".
// A tag is a short digest of the account's canonical form (QueueAccount::canonicalServer); the
// account of each tag is kept in D/tmp/do_not_delete_accounts/<tag> (rememberAccount, at every
// sign-in and before each mark), so that a mark made on a full disk still names its account.
// Items of files written before accounts were recorded (no tag, an unknown tag) belong to no
// account: they are listed with none, sent to nobody, and deleted by no account's deletion.
//
// A class of static members; any thread (the queue's entries under its own lock).
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/QueueAccount.h"
#include "platform/foundation/Value.h"

class CloudService;
class TaskInfo;

enum class PersonalItemKind {
    upload,            // a queued upload: its command file, its moved copy, its queue entry
    savedRecording,    // a recording marked saved and not yet queued
    recorderWorkFile,  // the recorder's recording not yet saved
    annotations,       // the page-image viewer's annotations saved on the device
    unsavedWork,       // what a screen held unsaved when a sign-out nobody chose closed it
};

struct PersonalItemKindInfo {
    PersonalItemKind kind;
    const char* nameKey;  // the string key the person knows such an item by
};

// Every kind, once, in the order of the enumeration. A kind added above is added here too: the
// static_assert in PersonalItems.cpp counts the enumeration against this table, and the keeper's
// list and deletion switch over every kind (a kind left out does not compile with -Wswitch).
inline constexpr std::array kPersonalItemKinds = {
    PersonalItemKindInfo{PersonalItemKind::upload, "word_kept_item_upload"},
    PersonalItemKindInfo{PersonalItemKind::savedRecording, "word_upload_kind_recording"},
    PersonalItemKindInfo{PersonalItemKind::recorderWorkFile, "word_kept_item_unsaved_recording"},
    PersonalItemKindInfo{PersonalItemKind::annotations, "word_kept_item_annotations"},
    PersonalItemKindInfo{PersonalItemKind::unsavedWork, "word_kept_item_unsaved_work"},
};

struct PersonalItem {
    PersonalItemKind kind = PersonalItemKind::upload;
    std::string name;                     // an upload's display name, unsaved work's name; "" for the others
    std::string path;                     // its file (an upload: its command file)
    std::optional<QueueAccount> account;  // nullopt: no account is known for it
    std::shared_ptr<TaskInfo> entry;      // an upload's queue entry
};

class PersonalItems {
public:
    PersonalItems() = delete;

    static constexpr const char* kCategoryAccounts = "do_not_delete_accounts";
    static constexpr const char* kRecorderWorkStem = "temprecord";
    static constexpr const char* kAnnotationSlotEntity = "PDFEditorInfo";
    static constexpr const char* kCategoryUnsavedWork = "do_not_delete_unsaved";
    static constexpr const char* kUnsavedWorkInMemoryPrefix = "memory:";

    // 16 lower-case hexadecimal digits naming the account (the same for the same account however
    // its server is written).
    static std::string accountTag(const QueueAccount& account);
    // Keeps the account of its tag (written once, flushed). False when it could not be written.
    static bool rememberAccount(const QueueAccount& account);
    // The account kept for a tag; nullopt when none was (or it cannot be read).
    static std::optional<QueueAccount> accountOfTag(const std::string& tag);

    // The recorder's work file of an account (nullopt: the file of no account, as files were
    // named before accounts were recorded); with makeFolder the recorder's folder is made when missing.
    static std::string recorderWorkFile(const std::optional<QueueAccount>& account, bool makeFolder = true);
    // The annotation slot of an account (nullopt: the slot of no account, the one older versions
    // wrote); "" when it cannot be named.
    static std::string annotationSlot(const std::optional<QueueAccount>& account);
    // The account a recording marked saved belongs to: the one its mark's tag names.
    static std::optional<QueueAccount> accountOfSavedFile(const std::string& path);

    // Every item, uploads first (queue order; none without a queue), then the others.
    static std::vector<PersonalItem> all(const CloudService* queue);
    // The items of one account (the same account however its server is written).
    static std::vector<PersonalItem> of(const CloudService* queue, const QueueAccount& account);
    // Deletes exactly the items of(queue, account): the uploads taken off the queue with their
    // files, the other items' files. Others' items stay. False when something could not be
    // deleted (the queue file not saved: the next start completes it).
    static bool deleteOf(CloudService* queue, const QueueAccount& account);

    // The accounts of the same company and user as `account` whose servers are not the same by
    // their texts (canonicalServer), each with how many items of every kind it has, in the order
    // all() lists them. Whether such a server is the same machine written otherwise is for the
    // caller to learn (ServerAddresses: a lookup, never on the main thread).
    static std::vector<std::pair<QueueAccount, std::size_t>> samePersonElsewhere(const CloudService* queue,
                                                                                const QueueAccount& account);
    // The items of `from`, of every kind, made `to`'s: the uploads' entries and command files name
    // `to`, a recording's mark takes `to`'s tag, the recorder's work file and the annotation slot
    // become `to`'s own (never over a file `to` has: that one is kept, and so is this one, still
    // `from`'s). False when one stays `from`'s. The queue's worker is stopped when uploads are
    // given; the caller starts it again.
    static bool giveTo(CloudService* queue, const QueueAccount& from, const QueueAccount& to);

    // The items an older version of the client left without an account's tag: its recorder work
    // file ("caf/temprecord.caf") holding a recording, its annotation slot ("PDFEditorInfo.xml").
    // They belong to no account until one adopts them; nothing deletes them.
    static std::vector<PersonalItem> ofEarlierVersion();
    // The items of an earlier version made the account's: each renamed to the account's own file,
    // never over one it has. False when one stays as it was (the account has its own such file
    // already, or the rename failed).
    static bool adoptEarlierVersionItems(const QueueAccount& account);

    // Where a screen's unsaved work was kept: on the device (path, its file) or, refused by the
    // device (a full or read-only disk), in memory for this run (path "memory:<id>").
    struct KeptWork {
        std::string path;
        bool onDevice = false;
    };
    // Keeps a record of unsaved work (a dictionary with "kind" and "name") as the account's,
    // in place of the one at `replacing` when given (the same screen kept again). Never fails:
    // what the device refuses is held in memory for this run.
    [[nodiscard]] static KeptWork keepUnsavedWork(const QueueAccount& account, const ns::Value& record,
                                                  const std::string& replacing = "");
    // The record kept at path (a file of unsaved work or one held in memory); nullopt when none is.
    static std::optional<ns::Value> unsavedWorkRecord(const std::string& path);
    // Lets go of one kept unsaved work, once its screen's save is known done or the person
    // discarded it there. False when its file could not be removed.
    [[nodiscard]] static bool releaseUnsavedWork(const std::string& path);

    // The files of the work folders of the temporary store that hold items (the recorder's work
    // files, recordings marked saved there): a clean-up of the store leaves them.
    static std::vector<std::string> workFilesSpared();
};
