#pragma once
// ns::UserDefaults: a persistent string-keyed store of property-list values, one file per
// domain: <libraryDirectory>/Preferences/<domain>.plist, an XML property list of mode 0600,
// written atomically.
//
// Persistence: changes are kept in memory and written by synchronize(), and by the destructor
// when some are still pending (so the standard defaults are written at a normal exit, when
// static objects go). synchronize() also reads the file again when it changed on disk since
// this object last read or wrote it (another instance or process): the file's values are taken,
// with this object's pending changes (sets and removals) on top, and then written. So several
// instances of one domain do not lose each other's synchronized changes.
//
// Registered defaults (registerDefaults) answer for keys that have no value of their own;
// they are never written and never override a value.
//
// After every change (set or remove, and a re-read that changed values) the notification
// kDidChangeNotification ("NSUserDefaultsDidChangeNotification") is posted on the default
// center, on the thread that made the change, with this object as the notification's object,
// outside of any lock of this class. All members are thread-safe.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace ns {

class UserDefaults {
public:
    static constexpr const char* kDidChangeNotification = "NSUserDefaultsDidChangeNotification";

    // The defaults of the application domain (applicationDomain()), made on first use.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Drops the shared standard object (its pending changes are written first) so that the
    // next standardUserDefaults() reads the domain and folder afresh. For tests.
    static void resetStandardUserDefaults();
    // The application domain: "app" unless set. Takes effect at the next standard object.
    static std::string applicationDomain();
    static void setApplicationDomain(const std::string& domain);
    // <libraryDirectory>/Preferences
    static std::string preferencesDirectory();

    // A domain's defaults in preferencesDirectory(), or in `directory` when given. Domain
    // characters other than letters, digits, '.', '-' and '_' are written as %XX in the file
    // name.
    explicit UserDefaults(const std::string& domain, const std::string& directory = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& domain() const { return domain_; }
    const std::string& filePath() const { return path_; }

    // The value, else the registered default, else null.
    Value objectForKey(const std::string& key) const;
    // Setting null removes the key. Answers false, changing nothing, when the value cannot be
    // stored in a property list (see PropertyList::isRepresentable) or the key is not text
    // XML can carry.
    bool setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Several values in one change with one notification (a null value removes its key).
    // Answers false, changing nothing, when one of them could not be stored (see setObject).
    bool setObjects(const Value::Dictionary& values);

    // A string, or the decimal text of a number (booleans as "1"/"0"); else nullopt.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // A number (reals truncated, booleans 1/0), or a string read like integerValue; else 0.
    std::int64_t integerForKey(const std::string& key) const;
    // A boolean, a non-zero number, or a string equal to "YES" or "TRUE" ignoring case or
    // reading as a non-zero integer; else false.
    bool boolForKey(const std::string& key) const;
    // A number, or a string read like doubleValue; else 0.
    double doubleForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    // An array whose items are all strings.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;

    void setInteger(std::int64_t value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setDouble(double value, const std::string& key);
    bool setString(const std::string& value, const std::string& key);

    // Adds to the registered defaults (later registrations of a key replace earlier ones).
    void registerDefaults(const Value::Dictionary& defaults);
    // Registered defaults with this object's values on top.
    Value::Dictionary dictionaryRepresentation() const;

    // Writes pending changes (after merging a changed file, see above). Answers false when the
    // file could not be written, or would be larger than its reader takes back (8 MiB: such a
    // write is refused and the last good file kept); the changes then stay pending.
    bool synchronize();

private:
    void postChange();
    bool synchronizeLocked(bool& valuesChanged);

    const std::string domain_;
    const std::string directory_;
    const std::string path_;
    mutable std::mutex mutex_;
    Value::Dictionary values_;
    Value::Dictionary registered_;
    std::set<std::string> pending_;  // keys set or removed since the last write
    struct FileStamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp stamp_;  // of the file as last read or written
    static FileStamp stampOf(const std::string& path);
    void load();  // reads the file (lock held)
};

}  // namespace ns
