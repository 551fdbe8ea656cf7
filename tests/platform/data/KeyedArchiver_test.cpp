/*
 * Sends small object graphs through the keyed archiver and back, and pins down both the text it
 * writes and how the reader treats wrong or broken input. The structs write their fields under
 * string keys in encodeWithCoder, and those that are read back fetch the same keys in
 * initWithCoder. The fixture registers their class names before the first test, since the reader
 * builds objects from the names stored in the archive. One full sample record serves the round
 * trip, the comparison with stored text and the damage cases, so a change to it reaches all three.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/data/StrictValue.h"
#include "tests/support/TempDir.h"

namespace {

using datatest::identical;
using ns::KeyedArchiver;
using ns::KeyedUnarchiver;
using ns::Value;

// initWithCoder fills an object that already exists, so a default constructor is kept beside the
// two-argument one, which would otherwise suppress it. className must match the name passed to
// registerClass.
struct Leaf : ns::Archivable {
    std::string name;
    std::int64_t size = 0;
    Leaf() = default;
    Leaf(std::string n, std::int64_t s) : name(std::move(n)), size(s) {}
    std::string className() const override { return "TestLeaf"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(name, "name");
        c.encodeInt64(size, "size");
    }
    void initWithCoder(const KeyedUnarchiver& c) override {
        name = c.decodeString("name");
        size = c.decodeInt64("size");
    }
};

// Every kind of field, including keys that look like the archive's own markers.
struct Record : ns::Archivable {
    std::int64_t i64 = 0;
    std::int32_t i32 = 0;
    bool flag = false;
    double real = 0;
    std::string text;
    ns::Data bytes;
    std::optional<ns::Date> when;
    Value value;
    std::shared_ptr<Leaf> child;
    std::shared_ptr<Record> nested;
    std::vector<std::shared_ptr<Leaf>> leaves;
    std::map<std::string, std::shared_ptr<Leaf>> byName;
    std::string reserved;

    std::string className() const override { return "TestRecord"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt64(i64, "i64");
        c.encodeInt32(i32, "i32");
        c.encodeBool(flag, "flag");
        c.encodeDouble(real, "real");
        c.encodeString(text, "text");
        c.encodeData(bytes, "bytes");
        // An unset date writes no entry at all, and the missing key then decodes to an empty
        // optional.
        if (when) c.encodeDate(*when, "when");
        c.encodeValue(value, "value");
        c.encodeObject(child, "child");
        // A null child is still written above, while a null nested record is left out. Both must
        // decode to a null pointer, so the inner record of fullRecord covers a stored null as well
        // as an absent key.
        if (nested) c.encodeObject(nested, "nested");
        c.encodeArrayOfObjects(leaves, "leaves");
        c.encodeDictionaryOfObjects(byName, "byName");
        // These keys belong to the object, although the archive uses names of this form for
        // itself. Reading them back shows that field names and markers do not collide.
        c.encodeString(reserved, "$class");
        c.encodeString(reserved, "$fields");
        c.encodeString(reserved, "$null");
    }
    void initWithCoder(const KeyedUnarchiver& c) override {
        i64 = c.decodeInt64("i64");
        i32 = c.decodeInt32("i32");
        flag = c.decodeBool("flag");
        real = c.decodeDouble("real");
        text = c.decodeString("text");
        bytes = c.decodeData("bytes");
        when = c.decodeDate("when");
        value = c.decodeValue("value");
        child = c.decodeObjectOfClass<Leaf>("child");
        nested = c.decodeObjectOfClass<Record>("nested");
        leaves = c.decodeArrayOfObjectsOfClass<Leaf>("leaves");
        // The untyped decode gives base pointers, so each is cast to Leaf; an object of another
        // class would leave a null under its key.
        for (auto& [k, o] : c.decodeDictionaryOfObjects("byName"))
            byName[k] = std::dynamic_pointer_cast<Leaf>(o);
        reserved = c.decodeString("$class");
        // Three keys carry one value, so a difference in the second or third is folded into
        // `reserved`. The comparison in expectSame then sees "mismatch" instead of "$reserved".
        if (c.decodeString("$fields") != reserved || c.decodeString("$null") != reserved)
            reserved = "mismatch";
    }
};

// Points at itself through `next`: encoding must stop, not recurse forever.
struct Loop : ns::Archivable {
    std::shared_ptr<Loop> next;
    bool twice = false;  // two branches per level: a cycle would fan out exponentially
    std::string className() const override { return "TestLoop"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObject(next, "next");
        // Written only to add the second branch; initWithCoder follows "next" alone.
        if (twice) c.encodeObject(next, "again");
    }
    void initWithCoder(const KeyedUnarchiver& c) override { next = c.decodeObjectOfClass<Loop>("next"); }
};

// Fields in no order, one key encoded twice (the last value counts), an object with no fields
// and an empty list and map.
struct Unordered : ns::Archivable {
    // This type and Empty are only written, never read back, so their initWithCoder does nothing
    // and the fixture does not register them.
    std::string className() const override { return "TestUnordered"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt64(1, "z");
        c.encodeString("first", "twice");
        c.encodeBool(false, "a");
        c.encodeObject(std::make_shared<Empty>(), "empty");
        // Repeats a key used above with a different value, and its ampersand has to be escaped in
        // XML.
        c.encodeString("second & last", "twice");
        c.encodeArrayOfObjects(std::vector<std::shared_ptr<Empty>>{}, "no list");
        c.encodeDictionaryOfObjects(std::map<std::string, std::shared_ptr<Empty>>{}, "no map");
        // Upper-case, non-ASCII and control-character keys join the lower-case ones, so the stored
        // text also fixes their order and escaping.
        c.encodeValue(Value::array({}), "A");
        c.encodeValue(Value(Value::Dictionary{}), "\xE3\x81\x82");
        // An XML parser turns a literal carriage return into a line feed, so this key depends on
        // being escaped. The value 0.1 has no exact binary form, which makes the text depend on
        // how doubles are formatted.
        c.encodeDouble(0.1, "b\r");
    }
    void initWithCoder(const KeyedUnarchiver&) override {}
    struct Empty : ns::Archivable {
        std::string className() const override { return "TestEmpty"; }
        void encodeWithCoder(KeyedArchiver&) const override {}
        void initWithCoder(const KeyedUnarchiver&) override {}
    };
};

class KeyedArchiverTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The strings must equal what className
    // returns, or the stored names would not lead back to these types.
    static void SetUpTestSuite() {
        KeyedUnarchiver::registerClass<Leaf>("TestLeaf");
        KeyedUnarchiver::registerClass<Record>("TestRecord");
        KeyedUnarchiver::registerClass<Loop>("TestLoop");
    }

    // Builds a fresh but identical graph on each call, with no clock or random input, because its
    // archive is compared with stored text. Changing a value here means changing
    // kFullRecordArchive too.
    static std::shared_ptr<Record> fullRecord() {
        auto r = std::make_shared<Record>();
        // The integer fields sit at the ends of their ranges, where a detour through a double or a
        // narrower type would show.
        r->i64 = std::numeric_limits<std::int64_t>::min();
        r->i32 = std::numeric_limits<std::int32_t>::max();
        r->flag = true;
        r->real = -2.5e-7;
        r->text = "ファイル <&> \x01 control";  // a character XML cannot carry
        r->bytes = {0, 0xff, 0x10};
        // The fraction .75 is exact in binary, so the date can be compared for equality after the
        // round trip.
        r->when = ns::Date(1704164645.75);
        // Holds nulls in a list and in a dictionary, a date far before 1970, and a "$class" key
        // that must stay plain data. A hex escape swallows all hex digits after it: "\x02key"
        // works because k is not one, but a letter from a to f there would change the character.
        r->value = Value::dictionary({{"list", Value::array({1, "two", nullptr, ns::Date(-1e15), 2.0})},
                                      {"null", nullptr},
                                      {"bad\x02key", "x"},
                                      {"$class", "not an object"},
                                      {"bytes", ns::Data{1, 2}}});
        r->child = std::make_shared<Leaf>("child", 7);
        auto inner = std::make_shared<Record>();
        inner->text = "inner";
        inner->leaves = {std::make_shared<Leaf>("deep", 1)};
        r->nested = inner;
        auto shared = std::make_shared<Leaf>("shared", 2);
        // The positions matter: the null at index 1 must keep its place, and the round-trip test
        // compares indexes 2 and 3, which hold the same object.
        r->leaves = {std::make_shared<Leaf>("first", 10), nullptr, shared, shared};
        r->byName = {{"a", shared}, {"b\x03", std::make_shared<Leaf>("odd key", 3)}};
        r->reserved = "$reserved";
        return r;
    }

    // Compares field by field and calls itself for the nested record, so it must not be given a
    // cyclic one. The ASSERT lines check that both sides are null or both set, and that sizes
    // agree, before anything is dereferenced or indexed; a failed one leaves only the current
    // call.
    static void expectSame(const Record& a, const Record& b) {
        EXPECT_EQ(a.i64, b.i64);
        EXPECT_EQ(a.i32, b.i32);
        EXPECT_EQ(a.flag, b.flag);
        EXPECT_EQ(a.real, b.real);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_EQ(a.when, b.when);
        EXPECT_TRUE(identical(a.value, b.value));
        EXPECT_EQ(a.reserved, b.reserved);
        ASSERT_EQ(!a.child, !b.child);
        if (a.child) {
            EXPECT_EQ(std::tie(a.child->name, a.child->size), std::tie(b.child->name, b.child->size));
        }
        ASSERT_EQ(a.leaves.size(), b.leaves.size());
        for (std::size_t i = 0; i < a.leaves.size(); ++i) {
            ASSERT_EQ(!a.leaves[i], !b.leaves[i]) << i;
            if (a.leaves[i]) {
                EXPECT_EQ(a.leaves[i]->name, b.leaves[i]->name);
            }
        }
        ASSERT_EQ(a.byName.size(), b.byName.size());
        // With equal sizes, finding each key of `a` in `b` proves that the key sets are the same.
        for (const auto& [k, leaf] : a.byName) {
            ASSERT_TRUE(b.byName.count(k)) << k;
            EXPECT_EQ(leaf->name, b.byName.at(k)->name);
        }
        ASSERT_EQ(!a.nested, !b.nested);
        if (a.nested) {
            expectSame(*a.nested, *b.nested);
        }
    }
};

TEST_F(KeyedArchiverTest, ObjectsRoundTripThroughAFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "command.data").string();
    auto original = fullRecord();
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(*original, path));

    auto back = KeyedUnarchiver::unarchiveObjectOfClassWithFile<Record>(path);
    ASSERT_TRUE(back);
    // Nulls inside values come back as nulls; a null in a value dictionary, too.
    expectSame(*original, *back);
    // An object reached twice comes back as two equal copies.
    EXPECT_NE(back->leaves[2], back->leaves[3]);
    EXPECT_EQ(back->leaves[3]->name, "shared");
    // The file is an ordinary property list.
    auto plist = ns::PropertyList::readFile(path);
    ASSERT_TRUE(plist);
    // No root key was given to archiveRootObject, so the object lies under the default one,
    // "Data", inside "$top".
    EXPECT_TRUE((*plist)["$top"].contains("Data"));
}

#include "tests/platform/data/KeyedArchiver_golden.inc"

// Archives stored by earlier versions are read as they are, and what is written now must be the
// same text: every kind of entry, as the archiver wrote it before it wrote text directly.
TEST_F(KeyedArchiverTest, ArchiveBytesAreThoseEarlierVersionsWrote) {
    // A failed encoding becomes a visible placeholder, so the comparison reports it instead of
    // dereferencing an empty result.
    const auto text = [](const ns::Archivable& root, const std::string& rootKey) {
        const auto data = KeyedArchiver::archivedData(root, rootKey);
        return data ? std::string(data->begin(), data->end()) : std::string("(failed)");
    };
    // On a mismatch the text made is left beside the test program, to compare by hand.
    const auto expectText = [](const std::string& made, const std::string& expected, const char* name) {
        EXPECT_EQ(made, expected) << name;
        // Binary mode keeps the line ends exactly as made, so the file can be compared byte for
        // byte.
        if (made != expected) std::ofstream(std::string(name) + ".made.plist", std::ios::binary) << made;
    };
    expectText(text(*fullRecord(), ns::kArchiveRootKey), kFullRecordArchive, "full-record");
    // The root key itself contains characters that XML must escape.
    expectText(text(Unordered(), "root & <key>"), kUnorderedArchive, "unordered");
    // Finishing without encoding anything is no error; it gives an archive with no entries.
    KeyedArchiver nothing;
    const auto empty = nothing.finishEncoding();
    ASSERT_TRUE(empty);
    expectText(std::string(empty->begin(), empty->end()), kEmptyArchive, "empty");
}

TEST_F(KeyedArchiverTest, TopLevelKeysAndManualCoding) {
    KeyedArchiver archiver;
    archiver.encodeObject(std::make_shared<Leaf>("one", 1), "Data");
    archiver.encodeInt32(-5, "count");
    // A stored null is still an entry: containsValueForKey reports it although decodeObject
    // returns null. That is how a reader tells it from a missing key.
    archiver.encodeObject(nullptr, "none");
    auto bytes = archiver.finishEncoding();
    ASSERT_TRUE(bytes);

    auto reader = KeyedUnarchiver::forReadingWithData(*bytes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->decodeInt32("count"), -5);
    EXPECT_TRUE(reader->containsValueForKey("none"));
    EXPECT_EQ(reader->decodeObject("none"), nullptr);
    auto leaf = reader->decodeObjectOfClass<Leaf>("Data");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->name, "one");
    EXPECT_FALSE(reader->failed());

    // Another root key.
    auto other = KeyedArchiver::archivedData(Leaf("x", 2), "root");
    ASSERT_TRUE(other);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*other, "root"));
    // The object lies under "root", so reading with the default key finds nothing.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*other));
}

TEST_F(KeyedArchiverTest, MissingAndMismatchedKeysDecodeToDefaults) {
    KeyedArchiver archiver;
    archiver.encodeString("text", "s");
    archiver.encodeDouble(3.9, "d");
    archiver.encodeInt64(std::int64_t{1} << 40, "big");
    archiver.encodeObject(Leaf("l", 1), "object");
    // A list of plain strings is not a list of objects, so the object-list read below gives an
    // empty result rather than one with nulls.
    archiver.encodeValue(Value::array({"not", "objects"}), "values");
    auto reader = KeyedUnarchiver::forReadingWithData(*archiver.finishEncoding());
    ASSERT_TRUE(reader);

    // An absent key, a string and an object all give the zero or empty result for these reads.
    for (const char* key : {"missing", "s", "object"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reader->decodeInt64(key), 0);
        EXPECT_EQ(reader->decodeInt32(key), 0);
        EXPECT_FALSE(reader->decodeBool(key));
        EXPECT_EQ(reader->decodeDouble(key), 0);
        EXPECT_FALSE(reader->decodeDate(key));
        EXPECT_TRUE(reader->decodeData(key).empty());
        EXPECT_TRUE(reader->decodeArrayOfObjects(key).empty());
        EXPECT_TRUE(reader->decodeDictionaryOfObjects(key).empty());
    }
    EXPECT_EQ(reader->decodeString("missing"), "");
    EXPECT_EQ(reader->decodeString("d"), "");
    EXPECT_TRUE(reader->decodeValue("missing").isNull());
    EXPECT_TRUE(reader->decodeValue("object").isNull());
    EXPECT_EQ(reader->decodeObject("missing"), nullptr);
    EXPECT_EQ(reader->decodeObject("s"), nullptr);
    EXPECT_EQ(reader->decodeObjectOfClass<Record>("object"), nullptr);  // another class
    EXPECT_TRUE(reader->decodeArrayOfObjects("values").empty());
    EXPECT_FALSE(reader->containsValueForKey("missing"));

    // Numbers convert; 32-bit reads saturate.
    EXPECT_EQ(reader->decodeInt64("d"), 3);
    EXPECT_TRUE(reader->decodeBool("d"));
    // 2^40 is 1099511627776, above the 32-bit maximum of 2147483647. Keeping only the low 32 bits
    // would give 0, so this tells saturation from truncation.
    EXPECT_EQ(reader->decodeInt32("big"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(reader->decodeDouble("big"), 1099511627776.0);
    // Missing keys and wrong types count as ordinary reads and do not put the reader into its
    // failed state.
    EXPECT_FALSE(reader->failed());
}

TEST_F(KeyedArchiverTest, CyclesFailInsteadOfRecursingForever) {
    auto loop = std::make_shared<Loop>();
    loop->next = loop;
    // With two branches, a depth limit alone is not enough: 20 levels already mean 2^20, about a
    // million, visits. The first failure has to stop the remaining encoding as well.
    loop->twice = true;
    KeyedArchiver archiver;
    archiver.encodeObject(loop, "Data");
    // encodeObject is not checked for an error; the failure is kept in the archiver and surfaces
    // here, in failed() and in error().
    EXPECT_FALSE(archiver.finishEncoding());
    EXPECT_TRUE(archiver.failed());
    EXPECT_FALSE(archiver.error().empty());
    loop->next = nullptr;  // break the cycle so the object can go

    // A long chain within the limit is fine.
    auto head = std::make_shared<Loop>();
    auto tail = head;
    // Adds kMaxDepth - 1 objects to the head, so the chain is exactly as long as the limit; a
    // limit of 3 would give the head and two more. The right side is evaluated first, so the new
    // object is linked to the old tail before `tail` moves on.
    for (int i = 1; i < KeyedArchiver::kMaxDepth; ++i) tail = tail->next = std::make_shared<Loop>();
    auto bytes = KeyedArchiver::archivedData(*head);
    ASSERT_TRUE(bytes);
    auto back = KeyedUnarchiver::unarchiveObjectOfClass<Loop>(*bytes);
    int length = 0;
    for (auto p = back; p; p = p->next) ++length;
    EXPECT_EQ(length, KeyedArchiver::kMaxDepth);
}

TEST_F(KeyedArchiverTest, DamagedArchivesDecodeToNothing) {
    auto bytes = *KeyedArchiver::archivedData(*fullRecord());
    const std::string xml(bytes.begin(), bytes.end());
    auto decode = [](const std::string& s) {
        return KeyedUnarchiver::unarchiveObjectWithData(ns::Data(s.begin(), s.end()));
    };
    // The undamaged text must decode, or the failures expected below would prove nothing.
    ASSERT_TRUE(decode(xml));

    // Every truncation (in steps: the archive is a few kilobytes).
    for (std::size_t n = 0; n + 1 < xml.size(); n += 23) EXPECT_FALSE(decode(xml.substr(0, n))) << n;

    // Changes only the first occurrence. The check on `at` reports a pattern that no longer
    // appears in the archive, since the text would then come back undamaged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = xml;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // The patterns follow the archiver's exact layout, down to the line break and tab after
    // "$version". One unknown class name, even on a nested object, fails the whole read instead of
    // leaving a null in its place.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "\x89PNG\r\n\x1a\n"},
        {"plain property list", *ns::PropertyList::xmlFromValue(Value::dictionary({{"Data", "x"}}))},
        {"other archiver", replaced("ns.KeyedArchiver", "NSKeyedArchiver")},
        {"newer version",
         replaced("<key>$version</key>\n\t<integer>1</integer>", "<key>$version</key><integer>2</integer>")},
        {"unknown root class", replaced("<string>TestRecord</string>", "<string>Unknown</string>")},
        {"unknown nested class", replaced("<string>TestLeaf</string>", "<string>Unknown</string>")},
        {"damaged marker", replaced("<key>$fields</key>", "<key>$feelds</key>")},
        {"bit flip in markup", replaced("<dict>", "<dict")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.text));
    }

    // The root entry must be an object, of the class asked for.
    KeyedArchiver archiver;
    // The default root key exists here but holds a string, which does not count as an object.
    archiver.encodeString("just text", "Data");
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*archiver.finishEncoding()));
    // These bytes are intact, but their root is a Record, not the Leaf asked for.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectOfClass<Leaf>(bytes));

    testsupport::TempDir dir;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile((dir / "missing").string()));
    const std::string cut = (dir / "cut").string();
    // Repeats the truncation through a file, so that reading from disk is held to the same result
    // as reading from memory.
    ASSERT_TRUE(ns::FileManager::writeFile(cut, xml.substr(0, xml.size() / 2), false));
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(cut));
}

}  // namespace
