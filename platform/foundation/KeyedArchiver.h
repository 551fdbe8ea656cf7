#pragma once
// Keyed archives: objects that write and read their state by key, stored as an XML property
// list (see PropertyList.h). The archiver writes the list's text as it is encoded (no tree of
// values is built); the text is the one PropertyList writes for the layout below, byte for byte,
// as archives stored by earlier versions were.
//
//   class Note : public ns::Archivable {
//       std::string className() const override { return "Note"; }
//       void encodeWithCoder(ns::KeyedArchiver& c) const override { c.encodeString(text, "text"); }
//       void initWithCoder(const ns::KeyedUnarchiver& c) override { text = c.decodeString("text"); }
//   };
//   ns::KeyedUnarchiver::registerClass<Note>("Note");
//   auto bytes = ns::KeyedArchiver::archivedData(note);            // under the root key "Data"
//   auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<Note>(*bytes);
//
// Archive layout (a dictionary; the "$" names are ours, the keys an object chooses live in
// "$fields" dictionaries, so they never meet them):
//   { "$archiver": "ns.KeyedArchiver", "$version": 1, "$top": { <rootKey>: <entry>, ... } }
// An entry is a plain property-list value (bool, integer, real, string, data, date, array of
// entries), or a dictionary with markers:
//   { "$class": name, "$fields": { key: entry ... } }   an archivable object
//   { "$dict": { key: entry ... } }                     a dictionary value
//   { "$pairs": [ key, entry, key, entry ... ] }        one whose keys XML cannot carry
//   { "$null": true }                                   null (a property list has none)
//   { "$string": <data> }                               UTF-8 bytes XML cannot carry
//   { "$date": <real> }                                 a date outside the years 0000-9999
// So any ns::Value round-trips exactly.
//
// An object is written every time it is reached (no identity graph): a shared object comes back
// as two copies. Objects and containers nest at most kMaxDepth levels; deeper nesting (a cycle
// among objects) makes the archive fail instead of recursing forever.
//
// Decoding: a missing key decodes to nullptr / null / 0 / false / "" / empty, and so does a key
// holding another kind of entry (numbers convert between each other; 32-bit reads saturate).
// A damaged, truncated or foreign file, an entry that is none of the above or a class that is
// not registered makes the whole archive fail: the one-call helpers then answer nullptr.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Value.h"

namespace ns {

class KeyedArchiver;
class KeyedUnarchiver;

class Archivable {
public:
    virtual ~Archivable() = default;
    // The name the class is registered under with KeyedUnarchiver::registerClass.
    virtual std::string className() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    // Called on a freshly made object (from the registered factory).
    virtual void initWithCoder(const KeyedUnarchiver& coder) = 0;
};

inline constexpr const char* kArchiveRootKey = "Data";

class KeyedArchiver {
public:
    static constexpr int kMaxDepth = 100;

    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // nullptr encodes null (decodes to nullptr).
    void encodeObject(const std::shared_ptr<const Archivable>& object, std::string_view key);
    void encodeObject(const Archivable& object, std::string_view key);
    template <class T>
    void encodeArrayOfObjects(const std::vector<std::shared_ptr<T>>& objects, std::string_view key) {
        static_assert(std::is_base_of_v<Archivable, T>);
        std::vector<const Archivable*> list;
        list.reserve(objects.size());
        for (const auto& o : objects) list.push_back(o.get());
        encodeObjectList(list, key);
    }
    template <class T>
    void encodeDictionaryOfObjects(const std::map<std::string, std::shared_ptr<T>>& objects,
                                   std::string_view key) {
        static_assert(std::is_base_of_v<Archivable, T>);
        std::map<std::string, const Archivable*> map;
        for (const auto& [k, o] : objects) map.emplace(k, o.get());
        encodeObjectMap(map, key);
    }
    // Any value: strings, data, dates, numbers, arrays, dictionaries, null.
    void encodeValue(const Value& value, std::string_view key);
    void encodeInt64(std::int64_t value, std::string_view key);
    void encodeInt32(std::int32_t value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeString(std::string_view value, std::string_view key);
    void encodeData(const Data& value, std::string_view key);
    void encodeDate(Date value, std::string_view key);

    // The archive as an XML property list; nullopt when something could not be encoded
    // (error() says what). The archiver is spent afterwards.
    std::optional<Data> finishEncoding();
    bool failed() const;
    const std::string& error() const;

    // One object under rootKey.
    static std::optional<Data> archivedData(const Archivable& root,
                                            const std::string& rootKey = kArchiveRootKey);
    // Written atomically; `mode` sets the file's permission bits.
    [[nodiscard]] static bool archiveRootObject(const Archivable& root, const std::string& path,
                                                const std::string& rootKey = kArchiveRootKey,
                                                std::optional<mode_t> mode = std::nullopt);

private:
    void encodeObjectEntry(const Archivable* object, std::string_view key);
    void encodeObjectList(const std::vector<const Archivable*>& objects, std::string_view key);
    void encodeObjectMap(const std::map<std::string, const Archivable*>& objects, std::string_view key);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class KeyedUnarchiver {
public:
    using Factory = std::function<std::shared_ptr<Archivable>()>;
    static constexpr int kMaxDepth = KeyedArchiver::kMaxDepth;

    // The registry of archivable classes (thread-safe). Registering a name again replaces it.
    static void registerClass(const std::string& name, Factory factory);
    template <class T>
    static void registerClass(const std::string& name) {
        static_assert(std::is_base_of_v<Archivable, T>);
        registerClass(name, [] { return std::make_shared<T>(); });
    }
    static bool isClassRegistered(const std::string& name);

    // nullptr when the bytes are not one of our archives.
    static std::unique_ptr<KeyedUnarchiver> forReadingWithData(const Data& data);

    // The object under rootKey; nullptr when the archive is damaged or foreign, a class is
    // unknown, or the root entry is not an object (of class T).
    static std::shared_ptr<Archivable> unarchiveObjectWithData(const Data& data,
                                                               const std::string& rootKey = kArchiveRootKey);
    static std::shared_ptr<Archivable> unarchiveObjectWithFile(const std::string& path,
                                                               const std::string& rootKey = kArchiveRootKey);
    template <class T>
    static std::shared_ptr<T> unarchiveObjectOfClass(const Data& data,
                                                     const std::string& rootKey = kArchiveRootKey) {
        return std::dynamic_pointer_cast<T>(unarchiveObjectWithData(data, rootKey));
    }
    template <class T>
    static std::shared_ptr<T> unarchiveObjectOfClassWithFile(const std::string& path,
                                                             const std::string& rootKey = kArchiveRootKey) {
        return std::dynamic_pointer_cast<T>(unarchiveObjectWithFile(path, rootKey));
    }

    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool containsValueForKey(const std::string& key) const;
    std::shared_ptr<Archivable> decodeObject(const std::string& key) const;
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const std::string& key) const {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }
    // Null entries come back as nullptr; an array holding anything but objects decodes empty.
    std::vector<std::shared_ptr<Archivable>> decodeArrayOfObjects(const std::string& key) const;
    // Like decodeArrayOfObjects; empty when an object is not a T.
    template <class T>
    std::vector<std::shared_ptr<T>> decodeArrayOfObjectsOfClass(const std::string& key) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : decodeArrayOfObjects(key)) {
            auto t = std::dynamic_pointer_cast<T>(o);
            if (o && !t) return {};
            out.push_back(std::move(t));
        }
        return out;
    }
    std::map<std::string, std::shared_ptr<Archivable>> decodeDictionaryOfObjects(
        const std::string& key) const;
    // Objects met inside a value decode to null.
    Value decodeValue(const std::string& key) const;
    std::int64_t decodeInt64(const std::string& key) const;
    std::int32_t decodeInt32(const std::string& key) const;
    bool decodeBool(const std::string& key) const;
    double decodeDouble(const std::string& key) const;
    std::string decodeString(const std::string& key) const;
    Data decodeData(const std::string& key) const;
    std::optional<Date> decodeDate(const std::string& key) const;

    // True once the archive turned out damaged (see above).
    bool failed() const;

private:
    explicit KeyedUnarchiver(Value archive);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
