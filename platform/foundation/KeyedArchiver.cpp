#include "platform/foundation/KeyedArchiver.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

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

Value marker(const char* name, Value payload) {
    Value::Dictionary d;
    d.emplace(name, std::move(payload));
    return Value(std::move(d));
}

bool isWritableDate(Date d) {
    return PropertyList::isRepresentable(Value(d));
}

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

struct KeyedArchiver::Impl {
    std::vector<Value::Dictionary> stack{1};  // fields of the objects being written; [0] is the top
    int depth = 0;                            // objects and containers open
    bool failed = false;
    std::string error;

    void fail(std::string what) {
        if (!failed) {
            failed = true;
            error = std::move(what);
        }
    }

    void put(const std::string& key, Value entry) {
        if (failed) return;
        if (!PropertyList::isXmlSafeText(key)) return fail("a key that XML cannot carry");
        stack.back().insert_or_assign(key, std::move(entry));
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

    Value value(const Value& v) {
        switch (v.type()) {
            case Value::Type::Null:
                return marker(kNull, Value(true));
            case Value::Type::String: {
                const std::string& s = *v.asString();
                if (PropertyList::isXmlSafeText(s)) return v;
                return marker(kString, Value(Data(s.begin(), s.end())));
            }
            case Value::Type::Date:
                return isWritableDate(*v.asDate()) ? v : marker(kDate, Value(v.asDate()->secondsSince1970));
            case Value::Type::Array: {
                if (!enter()) return {};
                Value::Array items;
                items.reserve(v.asArray()->size());
                for (const auto& item : *v.asArray()) items.push_back(value(item));
                --depth;
                return Value(std::move(items));
            }
            case Value::Type::Dictionary: {
                if (!enter()) return {};
                const auto& d = *v.asDictionary();
                bool safeKeys = true;
                for (const auto& entry : d) safeKeys = safeKeys && PropertyList::isXmlSafeText(entry.first);
                Value out;
                if (safeKeys) {
                    Value::Dictionary encoded;
                    for (const auto& [k, item] : d) encoded.emplace(k, value(item));
                    out = marker(kDict, Value(std::move(encoded)));
                } else {
                    Value::Array pairs;
                    for (const auto& [k, item] : d) {
                        pairs.push_back(value(Value(k)));
                        pairs.push_back(value(item));
                    }
                    out = marker(kPairs, Value(std::move(pairs)));
                }
                --depth;
                return out;
            }
            default:
                return v;
        }
    }

    Value object(KeyedArchiver& owner, const Archivable* o) {
        if (!o) return marker(kNull, Value(true));
        if (!enter()) return {};
        std::string name = o->className();
        if (name.empty() || !PropertyList::isXmlSafeText(name)) {
            fail("an archivable class without a usable name");
            --depth;
            return {};
        }
        stack.emplace_back();
        struct Pop {
            Impl& impl;
            Value::Dictionary fields;
            ~Pop() {
                if (impl.stack.size() > 1) impl.stack.pop_back();
                --impl.depth;
            }
        } pop{*this, {}};
        o->encodeWithCoder(owner);
        pop.fields = std::move(stack.back());
        Value::Dictionary d;
        d.emplace(kClass, Value(std::move(name)));
        d.emplace(kFields, Value(std::move(pop.fields)));
        return Value(std::move(d));
    }
};

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>()) {}
KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const std::shared_ptr<const Archivable>& object, const std::string& key) {
    if (impl_->failed) return;
    Value entry = impl_->object(*this, object.get());
    impl_->put(key, std::move(entry));
}

void KeyedArchiver::encodeObject(const Archivable& object, const std::string& key) {
    if (impl_->failed) return;
    Value entry = impl_->object(*this, &object);
    impl_->put(key, std::move(entry));
}

void KeyedArchiver::encodeObjectList(const std::vector<const Archivable*>& objects, const std::string& key) {
    if (!impl_->enter()) return;
    Value::Array items;
    items.reserve(objects.size());
    for (const auto* o : objects) items.push_back(impl_->object(*this, o));
    --impl_->depth;
    impl_->put(key, Value(std::move(items)));
}

void KeyedArchiver::encodeObjectMap(const std::map<std::string, const Archivable*>& objects,
                                    const std::string& key) {
    if (!impl_->enter()) return;
    bool safeKeys = true;
    for (const auto& entry : objects) safeKeys = safeKeys && PropertyList::isXmlSafeText(entry.first);
    Value out;
    if (safeKeys) {
        Value::Dictionary encoded;
        for (const auto& [k, o] : objects) encoded.emplace(k, impl_->object(*this, o));
        out = marker(kDict, Value(std::move(encoded)));
    } else {
        Value::Array pairs;
        for (const auto& [k, o] : objects) {
            pairs.push_back(impl_->value(Value(k)));
            pairs.push_back(impl_->object(*this, o));
        }
        out = marker(kPairs, Value(std::move(pairs)));
    }
    --impl_->depth;
    impl_->put(key, std::move(out));
}

void KeyedArchiver::encodeValue(const Value& value, const std::string& key) {
    if (impl_->failed) return;
    Value entry = impl_->value(value);
    impl_->put(key, std::move(entry));
}

void KeyedArchiver::encodeInt64(std::int64_t value, const std::string& key) {
    impl_->put(key, Value(static_cast<long long>(value)));
}
void KeyedArchiver::encodeInt32(std::int32_t value, const std::string& key) {
    impl_->put(key, Value(value));
}
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    impl_->put(key, Value(value));
}
void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    impl_->put(key, Value(value));
}
void KeyedArchiver::encodeString(std::string_view value, const std::string& key) {
    encodeValue(Value(std::string(value)), key);
}
void KeyedArchiver::encodeData(const Data& value, const std::string& key) {
    impl_->put(key, Value(value));
}
void KeyedArchiver::encodeDate(Date value, const std::string& key) {
    encodeValue(Value(value), key);
}

std::optional<Data> KeyedArchiver::finishEncoding() {
    if (impl_->failed) return std::nullopt;
    Value::Dictionary root;
    root.emplace("$archiver", Value(kArchiverName));
    root.emplace("$version", Value(static_cast<long long>(kFormatVersion)));
    root.emplace("$top", Value(impl_->stack.front()));
    Error error;
    auto data = PropertyList::dataFromValue(Value(std::move(root)), &error);
    if (!data) impl_->fail(error.localizedDescription());
    return data;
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
