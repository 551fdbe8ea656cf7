#pragma once
// ns::ProtectedStore: the platform's protected store (the keychain's stand-in). It keeps items
// by name, each holding one dictionary of values, in one file per user:
//
//   <directory>/protected-store.archive   a keyed archive (KeyedArchiver) of { name: dictionary }
//
// where <directory> is <libraryDirectory>/Keychains unless another folder is given. The folder
// is made private (mode 0700) and the file is readable by the user alone (mode 0600). Nothing in
// the program holds a key to the content: its protection is the file system's.
//
// Every operation reads the file, changes the item and writes the whole file again, atomically
// (a side file in the same folder, flushed, then renamed over the old one), so a reader sees the
// old or the new content and a failed write keeps the old content. All operations on one file are
// serialised by one lock per file path, shared by every ProtectedStore object of the process, and
// by an advisory lock (flock) on "<file>.lock" against other processes; a read-merge-write never
// loses a concurrent save.
//
// An item that cannot be read (a damaged file, an entry that is no dictionary) reads as none, and
// the next write starts from what could be read. Values are ns::Value; any value round-trips.
// All members are thread-safe; the store holds no state besides its paths.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns {

class ProtectedStore {
public:
    static constexpr const char* kFileName = "protected-store.archive";
    static constexpr const char* kFolderName = "Keychains";

    // The store of the user's home folder (<libraryDirectory>/Keychains), made on first use.
    static std::shared_ptr<ProtectedStore> defaultStore();
    // Drops the shared object so that the next defaultStore() takes the home folder afresh (tests).
    static void resetDefaultStore();

    // A store in the given folder (created when missing); the default folder when empty.
    explicit ProtectedStore(const std::string& directory = {});

    const std::string& directory() const { return directory_; }
    const std::string& filePath() const { return path_; }

    // The item's dictionary; nullopt when there is no such item or it cannot be read.
    std::optional<Value::Dictionary> load(const std::string& item, Error* error = nullptr) const;
    // Merges the entries into the item (creating it), replacing entries of the same key.
    // False, changing nothing, when the file could not be written.
    bool save(const std::string& item, const Value::Dictionary& entries, Error* error = nullptr);
    // Makes the item hold exactly these entries (an empty dictionary deletes the item).
    bool replace(const std::string& item, const Value::Dictionary& entries, Error* error = nullptr);
    // Deletes the whole item. Deleting a missing item is a success.
    bool deleteItem(const std::string& item, Error* error = nullptr);
    // Removes one entry of the item and keeps the others; nothing to do for an empty key or a
    // missing item or entry (a success).
    bool deleteKey(const std::string& item, const std::string& key, Error* error = nullptr);

private:
    const std::string directory_;
    const std::string path_;
};

}  // namespace ns
