#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cctype>

#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PropertyList.h"

namespace ns {

namespace {

struct Standard {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> instance;
    std::string domain = "app";
};

Standard& standard() {
    static Standard s;
    return s;
}

std::string fileNameFor(const std::string& domain) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : domain) {
        if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !name.empty())) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    return name + ".plist";
}

// A property list has no null: what is stored is what a reader of the file would see.
Value withoutNulls(const Value& v) {
    if (const auto* a = v.asArray()) {
        Value::Array out;
        out.reserve(a->size());
        for (const auto& item : *a)
            if (!item.isNull()) out.push_back(withoutNulls(item));
        return Value(std::move(out));
    }
    if (const auto* d = v.asDictionary()) {
        Value::Dictionary out;
        for (const auto& [k, item] : *d)
            if (!item.isNull()) out.emplace(k, withoutNulls(item));
        return Value(std::move(out));
    }
    return v;
}

// The most a preferences file holds: far more than any settings take, far less than a start can
// afford to read.
constexpr std::uint64_t kMaxPreferencesBytes = 8u << 20;
constexpr const char* kMessagePreferencesReset = "message_preferences_reset";
constexpr const char* kMessagePreferencesNotSaved = "message_preferences_not_saved";

// A write of the preferences that failed is said once, until one succeeds again.
std::atomic<bool> preferencesWriteFailureSaid{false};

// The preferences of the file; nullopt when there are none to take. A file that is not a whole
// property list with a dictionary at its root (or no regular file, a link, too large), or a part
// of its folder's path that is a file or a link, is set aside and said (the next write makes the
// folder anew); one the system would not read is left as it is.
std::optional<Value::Dictionary> readPreferencesFile(const std::string& path) {
    auto read = FileManager::readRecord(path, kMaxPreferencesBytes);
    if (read.state == FileManager::RecordState::kRead) {
        auto value = PropertyList::valueFromData(read.bytes);
        if (value && value->isDictionary()) return *value->asDictionary();
        read.state = FileManager::RecordState::kDamaged;
    }
    if (read.state == FileManager::RecordState::kDamaged)
        DamagedFiles::setAsideAndTell(read.damagedPath, kMessagePreferencesReset);
    return std::nullopt;
}

bool equalsIgnoringCase(const std::string& s, const char* word) {
    std::size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    }
    return i == s.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The standard object

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    auto& s = standard();
    std::lock_guard lock(s.mutex);
    if (!s.instance) s.instance = std::make_shared<UserDefaults>(s.domain);
    return s.instance;
}

void UserDefaults::resetStandardUserDefaults() {
    std::shared_ptr<UserDefaults> old;
    {
        auto& s = standard();
        std::lock_guard lock(s.mutex);
        old.swap(s.instance);
    }
    // `old` goes here, outside the lock; it writes what is pending when its last user lets go.
}

std::string UserDefaults::applicationDomain() {
    auto& s = standard();
    std::lock_guard lock(s.mutex);
    return s.domain;
}

void UserDefaults::setApplicationDomain(const std::string& domain) {
    auto& s = standard();
    std::lock_guard lock(s.mutex);
    s.domain = domain;
}

std::string UserDefaults::preferencesDirectory() {
    return FileManager::libraryDirectory() + "/Preferences";
}

// ---------------------------------------------------------------------------------------------

UserDefaults::UserDefaults(const std::string& domain, const std::string& directory)
    : domain_(domain),
      directory_(directory.empty() ? preferencesDirectory() : directory),
      path_(directory_ + "/" + fileNameFor(domain)) {
    std::lock_guard lock(mutex_);
    load();
}

UserDefaults::~UserDefaults() {
    std::lock_guard lock(mutex_);
    if (!pending_.empty()) {
        bool changed = false;
        synchronizeLocked(changed);  // no notification from a dying object
    }
}

UserDefaults::FileStamp UserDefaults::stampOf(const std::string& path) {
    struct stat st;
    FileStamp stamp;
    // The file's own stamp (a link in its place is not followed); a path that cannot be looked
    // at for another cause than a missing file (a folder on the way that is a file) is one to read.
    if (::lstat(path.c_str(), &st) != 0) {
        stamp.exists = errno != ENOENT;
        return stamp;
    }
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return stamp;
}

void UserDefaults::load() {
    // A damaged file (or folder) is kept aside and said; the settings start afresh, and the next
    // write makes a new file. (Read whatever stat says: a folder that is a file hides the file.)
    if (auto stored = readPreferencesFile(path_)) values_ = std::move(*stored);
    stamp_ = stampOf(path_);
}

bool UserDefaults::synchronizeLocked(bool& valuesChanged) {
    const FileStamp now = stampOf(path_);
    if (!(now == stamp_)) {
        std::optional<Value::Dictionary> disk = now.exists ? readPreferencesFile(path_) : Value::Dictionary{};
        if (disk) {
            Value::Dictionary merged = std::move(*disk);
            for (const auto& key : pending_) {
                auto mine = values_.find(key);
                if (mine != values_.end())
                    merged.insert_or_assign(key, mine->second);
                else
                    merged.erase(key);
            }
            if (merged != values_) valuesChanged = true;
            values_ = std::move(merged);
        }
        stamp_ = disk ? now : stampOf(path_);
    }
    if (pending_.empty()) return true;
    // Never a file past what its reader takes back (readPreferencesFile): such a write is refused,
    // the last good file stays and the changes stay pending. A write that fails (the folder not
    // made, the disk refusing it, or too large) is said once, until one goes through again.
    const auto xml = PropertyList::xmlFromValue(Value(values_));
    const bool fits = xml && xml->size() <= kMaxPreferencesBytes;
    // The folder is made (or, a file or a link in its place, set aside and made anew) inside the
    // home: the write never goes through a link to somewhere else.
    if (!fits || !writeRecord(path_, *xml, 0600)) {
        if (!preferencesWriteFailureSaid.exchange(true))
            DamagedFiles::tell(localizedFormat(kMessagePreferencesNotSaved, directory_));
        return false;
    }
    preferencesWriteFailureSaid.store(false);
    pending_.clear();
    stamp_ = stampOf(path_);
    return true;
}

bool UserDefaults::synchronize() {
    bool changed = false;
    bool ok;
    {
        std::lock_guard lock(mutex_);
        ok = synchronizeLocked(changed);
    }
    if (changed) postChange();
    return ok;
}

void UserDefaults::postChange() {
    NotificationCenter::defaultCenter().post(kDidChangeNotification, this);
}

namespace {

// The region ("AppleLocale") and the preferred languages ("AppleLanguages") make up the current
// locale: a change of either is told as "NSCurrentLocaleDidChangeNotification" (no object), after
// the defaults' own change notification, on the thread that made the change.
constexpr const char* kCurrentLocaleDidChange = "NSCurrentLocaleDidChangeNotification";

bool isLocaleKey(const std::string& key) {
    return key == "AppleLocale" || key == "AppleLanguages";
}

void postLocaleChange() {
    NotificationCenter::defaultCenter().post(kCurrentLocaleDidChange, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return {};
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    if (!PropertyList::isXmlSafeText(key) || !PropertyList::isRepresentable(value)) return false;
    Value stored = withoutNulls(value);
    bool localeChanged = false;
    {
        std::lock_guard lock(mutex_);
        if (isLocaleKey(key)) {
            auto it = values_.find(key);
            localeChanged = it == values_.end() || !(it->second == stored);
        }
        values_.insert_or_assign(key, std::move(stored));
        pending_.insert(key);
    }
    postChange();
    if (localeChanged) postLocaleChange();
    return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    bool localeChanged = false;
    {
        std::lock_guard lock(mutex_);
        localeChanged = isLocaleKey(key) && values_.erase(key) > 0;
        if (!isLocaleKey(key)) values_.erase(key);
        pending_.insert(key);
    }
    postChange();
    if (localeChanged) postLocaleChange();
}

bool UserDefaults::setObjects(const Value::Dictionary& values) {
    for (const auto& [key, value] : values) {
        if (!PropertyList::isXmlSafeText(key) || (!value.isNull() && !PropertyList::isRepresentable(value)))
            return false;
    }
    if (values.empty()) return true;
    bool localeChanged = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : values) {
            if (isLocaleKey(key)) {
                auto it = values_.find(key);
                localeChanged = localeChanged || (value.isNull() ? it != values_.end()
                                                                 : it == values_.end() || !(it->second == withoutNulls(value)));
            }
            if (value.isNull()) {
                values_.erase(key);
            } else {
                values_.insert_or_assign(key, withoutNulls(value));
            }
            pending_.insert(key);
        }
    }
    postChange();
    if (localeChanged) postLocaleChange();
    return true;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isString() || v.isNumber()) return v.stringValue();
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isNumber()) return v.integerValue();
    if (const auto* s = v.asString()) return ns::integerValue(*s);
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (const auto* b = v.asBool()) return *b;
    if (const auto* i = v.asInteger()) return *i != 0;
    if (const auto* r = v.asReal()) return *r != 0;
    if (const auto* s = v.asString())
        return equalsIgnoringCase(*s, "yes") || equalsIgnoringCase(*s, "true") || ns::integerValue(*s) != 0;
    return false;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isNumber()) return v.doubleValue();
    if (const auto* s = v.asString()) return ns::doubleValue(*s);
    return 0;
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (const auto* d = v.asDictionary()) return *d;
    return std::nullopt;
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (const auto* a = v.asArray()) return *a;
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    Value v = objectForKey(key);
    const auto* a = v.asArray();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const auto& item : *a) {
        if (!item.isString()) return std::nullopt;
        out.push_back(*item.asString());
    }
    return out;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (const auto* d = v.asData()) return *d;
    return std::nullopt;
}

void UserDefaults::setInteger(std::int64_t value, const std::string& key) {
    setObject(Value(static_cast<long long>(value)), key);
}
void UserDefaults::setBool(bool value, const std::string& key) {
    setObject(Value(value), key);
}
void UserDefaults::setDouble(double value, const std::string& key) {
    setObject(Value(value), key);
}
bool UserDefaults::setString(const std::string& value, const std::string& key) {
    return setObject(Value(value), key);
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : defaults) {
        if (v.isNull())
            registered_.erase(k);
        else
            registered_.insert_or_assign(k, v);
    }
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Value::Dictionary out = values_;
    for (const auto& [k, v] : registered_) out.emplace(k, v);  // emplace keeps our values
    return out;
}

}  // namespace ns
