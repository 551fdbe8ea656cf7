// Keyed archives (command files, the upload queue, the GET-cache index): an archive read decodes
// every kind of entry without fault, and what was decoded archives and reads back the same.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/KeyedArchiver.h"

namespace {

// Decodes one entry of every kind and keeps what it got.
class FuzzProbe : public ns::Archivable {
public:
    // Used both as the name className() reports and as the name the target registers, so the two
    // must stay the same text.
    static constexpr const char* kClassName = "FuzzProbe";

    std::string className() const override { return kClassName; }

    // Writes each field under the key initWithCoder reads it from; a key or kind changed on one
    // side only would make the target's round trip differ.
    void encodeWithCoder(ns::KeyedArchiver& c) const override {
        c.encodeValue(value, "value");
        c.encodeString(text, "string");
        c.encodeData(bytes, "data");
        // An absent date writes no entry at all, because same() tells an absent date from a
        // present one.
        if (date) c.encodeDate(*date, "date");
        c.encodeInt64(int64, "int64");
        c.encodeInt32(int32, "int32");
        c.encodeBool(flag, "bool");
        c.encodeDouble(real, "double");
        c.encodeObject(std::shared_ptr<const ns::Archivable>(child), "child");
        c.encodeArrayOfObjects(list, "list");
        c.encodeDictionaryOfObjects(map, "map");
    }

    void initWithCoder(const ns::KeyedUnarchiver& c) override {
        value = c.decodeValue("value");
        text = c.decodeString("string");
        bytes = c.decodeData("data");
        date = c.decodeDate("date");
        int64 = c.decodeInt64("int64");
        int32 = c.decodeInt32("int32");
        flag = c.decodeBool("bool");
        real = c.decodeDouble("double");
        child = c.decodeObjectOfClass<FuzzProbe>("child");
        list = c.decodeArrayOfObjectsOfClass<FuzzProbe>("list");
        // Objects of another class in the dictionary are not ours to compare.
        for (auto& [key, object] : c.decodeDictionaryOfObjects("map")) {
            // The cast gives null for an object of another class, and for a null one, so the map
            // holds only non-null probes. What is skipped here is not archived again either, so
            // both sides of the later comparison lack it.
            if (auto probe = std::dynamic_pointer_cast<FuzzProbe>(object)) map[key] = probe;
        }
    }

    ns::Value value;
    std::string text;
    ns::Data bytes;
    std::optional<ns::Date> date;
    std::int64_t int64 = 0;
    std::int32_t int32 = 0;
    bool flag = false;
    double real = 0;
    std::shared_ptr<FuzzProbe> child;
    std::vector<std::shared_ptr<FuzzProbe>> list;
    std::map<std::string, std::shared_ptr<FuzzProbe>> map;
};

// Wraps both numbers as values so that reals follow the same rule as the value field; a plain ==
// would call a NaN unequal to itself.
bool sameReal(double a, double b) {
    return fuzz::sameValue(ns::Value(a), ns::Value(b));
}

// Compares two trees of probes by content, going down through child, list and map; a null equals
// only another null.
bool same(const FuzzProbe* a, const FuzzProbe* b) {
    if (!a || !b) return a == b;
    if (!fuzz::sameValue(a->value, b->value) || a->text != b->text || a->bytes != b->bytes) return false;
    // Once both sides agree on presence, testing a->date alone is enough to read both dates.
    if (a->date.has_value() != b->date.has_value()) return false;
    if (a->date && !sameReal(a->date->secondsSince1970, b->date->secondsSince1970)) return false;
    if (a->int64 != b->int64 || a->int32 != b->int32 || a->flag != b->flag || !sameReal(a->real, b->real))
        return false;
    if (!same(a->child.get(), b->child.get()) || a->list.size() != b->list.size()) return false;
    for (std::size_t i = 0; i < a->list.size(); ++i) {
        if (!same(a->list[i].get(), b->list[i].get())) return false;
    }
    // Equal sizes let j advance with i without an end test of its own. Both maps are sorted by
    // key, so equal key sets line up: with keys {a, b} against {a, c}, the second step compares b
    // with c and fails.
    if (a->map.size() != b->map.size()) return false;
    for (auto i = a->map.begin(), j = b->map.begin(); i != a->map.end(); ++i, ++j) {
        if (i->first != j->first || !same(i->second.get(), j->second.get())) return false;
    }
    return true;
}

}  // namespace

CC_FUZZ_TARGET(keyed_archive) {
    fuzz::setUpSandbox();
    // A static initializer runs once per process, while the target's body runs for each input.
    static const bool registered = [] {
        ns::KeyedUnarchiver::registerClass<FuzzProbe>(FuzzProbe::kClassName);
        return true;
    }();
    (void)registered;

    const ns::Data bytes(data, data + size);
    // The reader the engine's files go through, with every kind of read at the top level.
    if (auto coder = ns::KeyedUnarchiver::forReadingWithData(bytes)) {
        // Each key is read as several kinds whatever its entry holds, so mismatched kinds are
        // tried too; the results are dropped.
        for (const char* key : {"Data", "value", "list"}) {
            (void)coder->containsValueForKey(key);
            (void)coder->decodeValue(key);
            (void)coder->decodeString(key);
            (void)coder->decodeArrayOfObjects(key);
            (void)coder->decodeDictionaryOfObjects(key);
            (void)coder->decodeDate(key);
            (void)coder->decodeInt32(key);
        }
    }

    // Bytes that give no probe are an ordinary outcome and end the case here. The round trip below
    // starts from the decoded probe, not from the input bytes, so entries the probe does not keep
    // play no part in it.
    const auto probe = ns::KeyedUnarchiver::unarchiveObjectOfClass<FuzzProbe>(bytes);
    if (!probe) return 0;
    FUZZ_CHECK(fuzz::isValidUtf8(probe->text), "decoded string not UTF-8");
    const auto archived = ns::KeyedArchiver::archivedData(*probe);
    FUZZ_CHECK(archived.has_value(), "a decoded object cannot be archived again");
    const auto again = ns::KeyedUnarchiver::unarchiveObjectOfClass<FuzzProbe>(*archived);
    FUZZ_CHECK(again != nullptr, "the archive written back is unreadable");
    FUZZ_CHECK(same(probe.get(), again.get()), "the object read back differs");
    return 0;
}
