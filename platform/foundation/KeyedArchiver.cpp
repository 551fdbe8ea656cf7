#include "platform/foundation/KeyedArchiver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListXml.h"

namespace ns {

namespace {

constexpr const char* kArchiverName = "ns.KeyedArchiver";
constexpr std::int64_t kFormatVersion = 1;

// Marker keys of entries.
constexpr const char* kClass = "$class";
constexpr const char* kFields = "$fields";
constexpr const char* kDict = "$dict";
constexpr const char* kPairs = "$pairs";
constexpr const char* kNull = "$null";
constexpr const char* kString = "$string";
constexpr const char* kDate = "$date";

// ---------------------------------------------------------------------------------------------
// Entries

enum class Kind { Plain, Object, Null, Dict, Pairs, EscapedString, EscapedDate, Bad };

Kind kindOf(const Value& entry) {
    const auto* d = entry.asDictionary();
    if (!d) return Kind::Plain;
    if (d->size() == 2) {
        const auto c = d->find(kClass);
        const auto f = d->find(kFields);
        if (c != d->end() && f != d->end() && c->second.isString() && f->second.isDictionary())
            return Kind::Object;
        return Kind::Bad;
    }
    if (d->size() != 1) return Kind::Bad;
    const auto& [name, payload] = *d->begin();
    if (name == kNull) return Kind::Null;
    if (name == kDict && payload.isDictionary()) return Kind::Dict;
    if (name == kPairs && payload.isArray() && payload.size() % 2 == 0) return Kind::Pairs;
    if (name == kString && payload.isData()) return Kind::EscapedString;
    if (name == kDate && (payload.isReal() || payload.isInteger())) return Kind::EscapedDate;
    return Kind::Bad;
}

const Value& payloadOf(const Value& entry) {
    return entry.asDictionary()->begin()->second;
}

std::int64_t saturatingInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// ---------------------------------------------------------------------------------------------
// Registry

struct Registry {
    std::mutex mutex;
    std::map<std::string, KeyedUnarchiver::Factory> factories;
};

Registry& registry() {
    static Registry r;
    return r;
}

KeyedUnarchiver::Factory factoryFor(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    return it == r.factories.end() ? nullptr : it->second;
}

}  // namespace

// =============================================================================================
// KeyedArchiver
//
// The archive is written as it is encoded, straight into the text of the property list that
// PropertyList would write for the archive's tree (PropertyListXml.h writes each value the same
// way), so no tree of values is built and nothing is copied but the text. Each field goes into
// `text` in the order it comes; when an object (or the top) is done, its fields are put in key
// order, the last of a key encoded twice winning, as a dictionary has them, and its text replaces
// theirs. So the text holds at any moment only the fields of the objects still open.
//
// Depths are those of the written document: the document's dictionary is 0, "$top" 1 and its
// entries 2; an object's dictionary at depth d has "$class" and "$fields" at d + 1 and its fields'
// entries at d + 2.

namespace {

constexpr int kTopEntryDepth = 2;

void appendMarkerStart(std::string& out, const char* name, int depth) {
    out += "<dict>";
    plistxml::appendNewline(out, depth + 1);
    plistxml::appendText(out, "key", name);
    plistxml::appendNewline(out, depth + 1);
}

void appendMarkerEnd(std::string& out, int depth) {
    plistxml::appendNewline(out, depth);
    out += "</dict>";
}

void appendNullMarker(std::string& out, int depth) {
    appendMarkerStart(out, kNull, depth);
    out += "<true/>";
    appendMarkerEnd(out, depth);
}

// A text as a string entry, or as the "$string" marker when XML cannot carry it.
void appendStringEntry(std::string& out, std::string_view s, int depth) {
    if (PropertyList::isXmlSafeText(s)) {
        plistxml::appendText(out, "string", s);
        return;
    }
    appendMarkerStart(out, kString, depth);
    plistxml::appendData(out, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    appendMarkerEnd(out, depth);
}

template <class Map>
bool keysAreXmlSafe(const Map& map) {
    for (const auto& entry : map)
        if (!PropertyList::isXmlSafeText(entry.first)) return false;
    return true;
}

// A dictionary of entries at depth `at`: the "$dict" marker, or "$pairs" when a key is not
// XML-safe; `entry(item, depth)` appends an item's entry.
template <class Map, class Entry>
void appendDictionary(std::string& text, const Map& map, int at, Entry entry) {
    if (keysAreXmlSafe(map)) {
        appendMarkerStart(text, kDict, at);
        if (map.empty()) {
            text += "<dict/>";
        } else {
            text += "<dict>";
            for (const auto& [k, item] : map) {
                plistxml::appendNewline(text, at + 2);
                plistxml::appendText(text, "key", k);
                plistxml::appendNewline(text, at + 2);
                entry(item, at + 2);
            }
            plistxml::appendNewline(text, at + 1);
            text += "</dict>";
        }
    } else {
        appendMarkerStart(text, kPairs, at);
        text += "<array>";
        for (const auto& [k, item] : map) {
            plistxml::appendNewline(text, at + 2);
            appendStringEntry(text, k, at + 2);
            plistxml::appendNewline(text, at + 2);
            entry(item, at + 2);
        }
        plistxml::appendNewline(text, at + 1);
        text += "</array>";
    }
    appendMarkerEnd(text, at);
}

}  // namespace

struct KeyedArchiver::Impl {
    struct Field {
        std::size_t keyBegin, keyEnd;  // in keys
        std::size_t begin, end;        // the entry, in text
    };
    struct Frame {
        std::size_t textBegin;   // where the object's text starts
        std::size_t firstField;  // its fields are fields[firstField...]
        std::size_t keysBegin;
        int entryDepth;          // depth of its fields' entries
    };

    std::string text;
    std::string keys;
    std::string scratch;  // an object's text while it is put together
    std::vector<Field> fields;
    std::vector<std::size_t> order;
    std::vector<Frame> frames{Frame{0, 0, 0, kTopEntryDepth}};  // [0] is the top
    int depth = 0;                                              // objects and containers open
    bool failed = false;
    std::string error;

    Impl() {
        text.reserve(4096);
        scratch.reserve(4096);
        keys.reserve(512);
        fields.reserve(64);
        order.reserve(64);
    }

    void fail(std::string what) {
        if (!failed) {
            failed = true;
            error = std::move(what);
        }
    }

    int entryDepth() const { return frames.back().entryDepth; }

    // The entry written since `begin` becomes the field `key` of the open object.
    void put(std::string_view key, std::size_t begin) {
        if (failed) return;
        if (!PropertyList::isXmlSafeText(key)) return fail("a key that XML cannot carry");
        const std::size_t keyBegin = keys.size();
        keys += key;
        fields.push_back({keyBegin, keys.size(), begin, text.size()});
    }

    bool enter() {
        if (failed) return false;
        if (depth >= kMaxDepth) {
            fail("objects and containers nested deeper than " + std::to_string(kMaxDepth) +
                 " levels (a cycle?)");
            return false;
        }
        ++depth;
        return true;
    }

    std::string_view keyOf(const Field& f) const {
        return std::string_view(keys).substr(f.keyBegin, f.keyEnd - f.keyBegin);
    }

    // The open object's fields as a dictionary at `dictDepth`, appended to `out`.
    void appendFields(std::string& out, const Frame& frame, int dictDepth) {
        order.clear();
        for (std::size_t i = frame.firstField; i < fields.size(); ++i) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [this](std::size_t a, std::size_t b) { return keyOf(fields[a]) < keyOf(fields[b]); });
        bool any = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Field& f = fields[order[i]];
            if (i + 1 < order.size() && keyOf(fields[order[i + 1]]) == keyOf(f)) continue;  // encoded again later
            if (!any) out += "<dict>";
            any = true;
            plistxml::appendNewline(out, dictDepth + 1);
            plistxml::appendText(out, "key", keyOf(f));
            plistxml::appendNewline(out, dictDepth + 1);
            out.append(text, f.begin, f.end - f.begin);
        }
        if (!any) {
            out += "<dict/>";
            return;
        }
        plistxml::appendNewline(out, dictDepth);
        out += "</dict>";
    }

    void value(const Value& v, int at) {
        switch (v.type()) {
            case Value::Type::Null:
                appendNullMarker(text, at);
                return;
            case Value::Type::Bool:
                text += *v.asBool() ? "<true/>" : "<false/>";
                return;
            case Value::Type::Integer:
                plistxml::appendInteger(text, *v.asInteger());
                return;
            case Value::Type::Real:
                plistxml::appendReal(text, *v.asReal());
                return;
            case Value::Type::String:
                appendStringEntry(text, *v.asString(), at);
                return;
            case Value::Type::Data:
                plistxml::appendData(text, v.asData()->data(), v.asData()->size());
                return;
            case Value::Type::Date:
                if (!plistxml::appendDate(text, v.asDate()->secondsSince1970)) {
                    appendMarkerStart(text, kDate, at);
                    plistxml::appendReal(text, v.asDate()->secondsSince1970);
                    appendMarkerEnd(text, at);
                }
                return;
            case Value::Type::Array: {
                if (!enter()) return;
                const auto& items = *v.asArray();
                if (items.empty()) {
                    text += "<array/>";
                } else {
                    text += "<array>";
                    for (const auto& item : items) {
                        plistxml::appendNewline(text, at + 1);
                        value(item, at + 1);
                    }
                    plistxml::appendNewline(text, at);
                    text += "</array>";
                }
                --depth;
                return;
            }
            case Value::Type::Dictionary: {
                if (!enter()) return;
                appendDictionary(text, *v.asDictionary(), at,
                                 [this](const Value& item, int itemDepth) { value(item, itemDepth); });
                --depth;
                return;
            }
        }
    }

    // An object (or null) as an entry at depth `at`.
    void object(KeyedArchiver& owner, const Archivable* o, int at) {
        if (!o) {
            appendNullMarker(text, at);
            return;
        }
        if (!enter()) return;
        const std::string name = o->className();
        if (name.empty() || !PropertyList::isXmlSafeText(name)) {
            fail("an archivable class without a usable name");
            --depth;
            return;
        }
        frames.push_back({text.size(), fields.size(), keys.size(), at + 2});
        struct Pop {
            Impl& impl;
            ~Pop() {
                const Frame frame = impl.frames.back();
                impl.frames.pop_back();
                impl.fields.resize(frame.firstField);
                impl.keys.resize(frame.keysBegin);
                --impl.depth;
            }
        } pop{*this};
        o->encodeWithCoder(owner);
        if (failed) return;
        const Frame& frame = frames.back();
        scratch.clear();
        scratch += "<dict>";
        plistxml::appendNewline(scratch, at + 1);
        plistxml::appendText(scratch, "key", kClass);
        plistxml::appendNewline(scratch, at + 1);
        plistxml::appendText(scratch, "string", name);
        plistxml::appendNewline(scratch, at + 1);
        plistxml::appendText(scratch, "key", kFields);
        plistxml::appendNewline(scratch, at + 1);
        appendFields(scratch, frame, at + 1);
        plistxml::appendNewline(scratch, at);
        scratch += "</dict>";
        text.resize(frame.textBegin);
        text += scratch;
    }
};

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>()) {}
KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const std::shared_ptr<const Archivable>& object, std::string_view key) {
    encodeObjectEntry(object.get(), key);
}

void KeyedArchiver::encodeObject(const Archivable& object, std::string_view key) {
    encodeObjectEntry(&object, key);
}

void KeyedArchiver::encodeObjectEntry(const Archivable* object, std::string_view key) {
    if (impl_->failed) return;
    const std::size_t begin = impl_->text.size();
    impl_->object(*this, object, impl_->entryDepth());
    impl_->put(key, begin);
}

void KeyedArchiver::encodeObjectList(const std::vector<const Archivable*>& objects, std::string_view key) {
    if (!impl_->enter()) return;
    std::string& text = impl_->text;
    const std::size_t begin = text.size();
    const int at = impl_->entryDepth();
    if (objects.empty()) {
        text += "<array/>";
    } else {
        text += "<array>";
        for (const auto* o : objects) {
            plistxml::appendNewline(text, at + 1);
            impl_->object(*this, o, at + 1);
        }
        plistxml::appendNewline(text, at);
        text += "</array>";
    }
    --impl_->depth;
    impl_->put(key, begin);
}

void KeyedArchiver::encodeObjectMap(const std::map<std::string, const Archivable*>& objects,
                                    std::string_view key) {
    if (!impl_->enter()) return;
    std::string& text = impl_->text;
    const std::size_t begin = text.size();
    const int at = impl_->entryDepth();
    appendDictionary(text, objects, at,
                     [this](const Archivable* o, int itemDepth) { impl_->object(*this, o, itemDepth); });
    --impl_->depth;
    impl_->put(key, begin);
}

void KeyedArchiver::encodeValue(const Value& value, std::string_view key) {
    if (impl_->failed) return;
    const std::size_t begin = impl_->text.size();
    impl_->value(value, impl_->entryDepth());
    impl_->put(key, begin);
}

void KeyedArchiver::encodeInt64(std::int64_t value, std::string_view key) {
    const std::size_t begin = impl_->text.size();
    plistxml::appendInteger(impl_->text, value);
    impl_->put(key, begin);
}
void KeyedArchiver::encodeInt32(std::int32_t value, std::string_view key) {
    encodeInt64(value, key);
}
void KeyedArchiver::encodeBool(bool value, std::string_view key) {
    const std::size_t begin = impl_->text.size();
    impl_->text += value ? "<true/>" : "<false/>";
    impl_->put(key, begin);
}
void KeyedArchiver::encodeDouble(double value, std::string_view key) {
    const std::size_t begin = impl_->text.size();
    plistxml::appendReal(impl_->text, value);
    impl_->put(key, begin);
}
void KeyedArchiver::encodeString(std::string_view value, std::string_view key) {
    if (impl_->failed) return;
    const std::size_t begin = impl_->text.size();
    appendStringEntry(impl_->text, value, impl_->entryDepth());
    impl_->put(key, begin);
}
void KeyedArchiver::encodeData(const Data& value, std::string_view key) {
    const std::size_t begin = impl_->text.size();
    plistxml::appendData(impl_->text, value.data(), value.size());
    impl_->put(key, begin);
}
void KeyedArchiver::encodeDate(Date value, std::string_view key) {
    encodeValue(Value(value), key);
}

std::optional<Data> KeyedArchiver::finishEncoding() {
    if (impl_->failed) return std::nullopt;
    std::string& doc = impl_->scratch;
    doc.clear();
    doc += plistxml::kHeader;
    doc += "<dict>";
    plistxml::appendNewline(doc, 1);
    plistxml::appendText(doc, "key", "$archiver");
    plistxml::appendNewline(doc, 1);
    plistxml::appendText(doc, "string", kArchiverName);
    plistxml::appendNewline(doc, 1);
    plistxml::appendText(doc, "key", "$top");
    plistxml::appendNewline(doc, 1);
    impl_->appendFields(doc, impl_->frames.front(), 1);
    plistxml::appendNewline(doc, 1);
    plistxml::appendText(doc, "key", "$version");
    plistxml::appendNewline(doc, 1);
    plistxml::appendInteger(doc, kFormatVersion);
    plistxml::appendNewline(doc, 0);
    doc += "</dict>";
    doc += plistxml::kFooter;
    return Data(doc.begin(), doc.end());
}

bool KeyedArchiver::failed() const {
    return impl_->failed;
}
const std::string& KeyedArchiver::error() const {
    return impl_->error;
}

std::optional<Data> KeyedArchiver::archivedData(const Archivable& root, const std::string& rootKey) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, rootKey);
    return archiver.finishEncoding();
}

bool KeyedArchiver::archiveRootObject(const Archivable& root, const std::string& path,
                                      const std::string& rootKey, std::optional<mode_t> mode) {
    auto data = archivedData(root, rootKey);
    return data && FileManager::writeFile(path, *data, true, mode);
}

// =============================================================================================
// KeyedUnarchiver

struct KeyedUnarchiver::Impl {
    Value archive;
    std::vector<const Value::Dictionary*> stack;  // fields of the objects being read
    int depth = 0;
    bool failed = false;

    const Value* find(const std::string& key) const {
        const auto& fields = *stack.back();
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }

    Kind classify(const Value& entry) {
        Kind k = kindOf(entry);
        if (k == Kind::Bad) failed = true;
        return k;
    }

    bool enter() {
        if (depth >= kMaxDepth) {
            failed = true;
            return false;
        }
        ++depth;
        return true;
    }

    // An entry as a value; objects inside become null.
    Value value(const Value& entry) {
        switch (classify(entry)) {
            case Kind::Plain:
                if (const auto* items = entry.asArray()) {
                    if (!enter()) return {};
                    Value::Array out;
                    out.reserve(items->size());
                    for (const auto& item : *items) out.push_back(value(item));
                    --depth;
                    return Value(std::move(out));
                }
                return entry;
            case Kind::Dict: {
                if (!enter()) return {};
                Value::Dictionary out;
                for (const auto& [k, item] : *payloadOf(entry).asDictionary()) out.emplace(k, value(item));
                --depth;
                return Value(std::move(out));
            }
            case Kind::Pairs: {
                if (!enter()) return {};
                Value::Dictionary out;
                const auto& pairs = *payloadOf(entry).asArray();
                for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
                    Value k = value(pairs[i]);
                    if (!k.isString()) {
                        failed = true;
                        break;
                    }
                    out.insert_or_assign(*k.asString(), value(pairs[i + 1]));
                }
                --depth;
                return Value(std::move(out));
            }
            case Kind::EscapedString: {
                const Data& bytes = *payloadOf(entry).asData();
                return Value(std::string(bytes.begin(), bytes.end()));
            }
            case Kind::EscapedDate:
                return Value(Date(payloadOf(entry).doubleValue()));
            case Kind::Object:
            case Kind::Null:
            case Kind::Bad:
                return {};
        }
        return {};
    }

    std::shared_ptr<Archivable> object(const KeyedUnarchiver& owner, const Value& entry) {
        if (classify(entry) != Kind::Object) return nullptr;
        const auto& d = *entry.asDictionary();
        const std::string& name = *d.at(kClass).asString();
        auto factory = factoryFor(name);
        if (!factory) {
            failed = true;  // an unknown class damages the whole archive
            return nullptr;
        }
        if (!enter()) return nullptr;
        std::shared_ptr<Archivable> o = factory();
        if (!o) {
            failed = true;
            --depth;
            return nullptr;
        }
        stack.push_back(d.at(kFields).asDictionary());
        struct Pop {
            Impl& impl;
            ~Pop() {
                impl.stack.pop_back();
                --impl.depth;
            }
        } pop{*this};
        o->initWithCoder(owner);
        return o;
    }

    // True for an object or null entry (what an object list may hold).
    bool isObjectOrNull(const Value& entry) {
        const Kind k = classify(entry);
        return k == Kind::Object || k == Kind::Null;
    }
};

void KeyedUnarchiver::registerClass(const std::string& name, Factory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories.insert_or_assign(name, std::move(factory));
}

bool KeyedUnarchiver::isClassRegistered(const std::string& name) {
    return factoryFor(name) != nullptr;
}

KeyedUnarchiver::KeyedUnarchiver(Value archive) : impl_(std::make_unique<Impl>()) {
    impl_->archive = std::move(archive);
    impl_->stack.push_back(impl_->archive["$top"].asDictionary());
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::forReadingWithData(const Data& data) {
    auto root = PropertyList::valueFromData(data);
    if (!root || !root->isDictionary()) return nullptr;
    const Value& name = (*root)["$archiver"];
    const Value& version = (*root)["$version"];
    if (!name.isString() || *name.asString() != kArchiverName || !version.isInteger() ||
        *version.asInteger() != kFormatVersion || !(*root)["$top"].isDictionary()) {
        return nullptr;
    }
    return std::unique_ptr<KeyedUnarchiver>(new KeyedUnarchiver(std::move(*root)));
}

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveObjectWithData(const Data& data,
                                                                     const std::string& rootKey) {
    auto unarchiver = forReadingWithData(data);
    if (!unarchiver) return nullptr;
    auto object = unarchiver->decodeObject(rootKey);
    return unarchiver->failed() ? nullptr : object;
}

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path,
                                                                     const std::string& rootKey) {
    auto size = FileManager::fileSize(path);
    if (!size || *size > PropertyList::kMaxDocumentBytes) return nullptr;
    auto data = FileManager::readFile(path);
    return data ? unarchiveObjectWithData(*data, rootKey) : nullptr;
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    return impl_->find(key) != nullptr;
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeObject(const std::string& key) const {
    const Value* entry = impl_->find(key);
    return entry ? impl_->object(*this, *entry) : nullptr;
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::decodeArrayOfObjects(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry || !entry->isArray()) return {};
    const auto& items = *entry->asArray();
    for (const auto& item : items)
        if (!impl_->isObjectOrNull(item)) return {};
    if (!impl_->enter()) return {};
    std::vector<std::shared_ptr<Archivable>> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(impl_->object(*this, item));
    --impl_->depth;
    return out;
}

std::map<std::string, std::shared_ptr<Archivable>> KeyedUnarchiver::decodeDictionaryOfObjects(
    const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return {};
    std::map<std::string, std::shared_ptr<Archivable>> out;
    const Kind kind = impl_->classify(*entry);
    if (kind == Kind::Dict) {
        const auto& d = *payloadOf(*entry).asDictionary();
        for (const auto& item : d)
            if (!impl_->isObjectOrNull(item.second)) return {};
        if (!impl_->enter()) return {};
        for (const auto& [k, item] : d) out.emplace(k, impl_->object(*this, item));
        --impl_->depth;
    } else if (kind == Kind::Pairs) {
        const auto& pairs = *payloadOf(*entry).asArray();
        for (std::size_t i = 1; i < pairs.size(); i += 2)
            if (!impl_->isObjectOrNull(pairs[i])) return {};
        if (!impl_->enter()) return {};
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            Value k = impl_->value(pairs[i]);
            if (!k.isString()) {
                impl_->failed = true;
                break;
            }
            out.insert_or_assign(*k.asString(), impl_->object(*this, pairs[i + 1]));
        }
        --impl_->depth;
    }
    return out;
}

Value KeyedUnarchiver::decodeValue(const std::string& key) const {
    const Value* entry = impl_->find(key);
    return entry ? impl_->value(*entry) : Value();
}

std::int64_t KeyedUnarchiver::decodeInt64(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return 0;
    if (const auto* i = entry->asInteger()) return *i;
    if (const auto* r = entry->asReal()) return saturatingInt64(*r);
    if (const auto* b = entry->asBool()) return *b ? 1 : 0;
    impl_->classify(*entry);
    return 0;
}

std::int32_t KeyedUnarchiver::decodeInt32(const std::string& key) const {
    const std::int64_t v = decodeInt64(key);
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

bool KeyedUnarchiver::decodeBool(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return false;
    if (const auto* b = entry->asBool()) return *b;
    if (const auto* i = entry->asInteger()) return *i != 0;
    if (const auto* r = entry->asReal()) return *r != 0;
    impl_->classify(*entry);
    return false;
}

double KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return 0;
    if (const auto* r = entry->asReal()) return *r;
    if (const auto* i = entry->asInteger()) return static_cast<double>(*i);
    if (const auto* b = entry->asBool()) return *b ? 1 : 0;
    impl_->classify(*entry);
    return 0;
}

std::string KeyedUnarchiver::decodeString(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return {};
    if (const auto* s = entry->asString()) return *s;
    if (impl_->classify(*entry) == Kind::EscapedString) return *impl_->value(*entry).asString();
    return {};
}

Data KeyedUnarchiver::decodeData(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return {};
    if (const auto* d = entry->asData()) return *d;
    impl_->classify(*entry);
    return {};
}

std::optional<Date> KeyedUnarchiver::decodeDate(const std::string& key) const {
    const Value* entry = impl_->find(key);
    if (!entry) return std::nullopt;
    if (const auto* d = entry->asDate()) return *d;
    if (impl_->classify(*entry) == Kind::EscapedDate) return Date(payloadOf(*entry).doubleValue());
    return std::nullopt;
}

bool KeyedUnarchiver::failed() const {
    return impl_->failed;
}

}  // namespace ns
