/*
 * Drives the record base class through a two-level record defined here, covering its XML element,
 * its text form, its file and its description. Writing starts at the root, which takes the entity
 * name, and appendEntityFields() then adds one typed child per field, general level first. Reading
 * in xmlElement2Entity() looks children up by name, so the order in which the levels read does not
 * matter. Saving and loading add a file path built from the entity name. The fixture gives each
 * test a home folder of its own, so a file saved by one test is not found by the next.
 */
#include "Classes/data/VarnholtEntity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"

namespace {

using ns::FileManager;

// A record of two levels, as the record classes are built: the base level adds a text and an
// integer, the derived level a text, a flag and a second integer.
class LevelOne : public VarnholtEntity {
public:
    // Null until it is set or read, unlike note below; the reading test depends on that
    // difference.
    std::optional<std::string> title;
    std::int64_t count = 7;

    // Each field is passed in as its own default, so a missing child leaves the value as it was. A
    // null text is the exception: it comes back as the empty text.
    void xmlElement2Entity(ns::XmlNode element) override {
        title = VHCommon::parserElementString(element, "title", title);
        count = VHCommon::parserElementInteger(element, "count", count);
        VarnholtEntity::xmlElement2Entity(element);
    }

protected:
    // The base level is called before the own fields are added, which puts the general fields
    // first in the element. Calling it last would reverse the order the element test expects.
    void appendEntityFields(ns::XmlNode element) const override {
        VarnholtEntity::appendEntityFields(element);
        VHCommon::addChildElementString(element, "title", title);
        VHCommon::addChildElementInteger(element, "count", count);
    }
    const char* className() const override { return "LevelOne"; }
    // Only this level's fields are returned, with no call to the level above. An override
    // therefore replaces the list, and the description of a derived record leaves the inherited
    // fields out.
    std::vector<DescriptionBuilder::Field> descriptionFields() const override {
        return {DescriptionBuilder::string("title", title), DescriptionBuilder::integer("count", count)};
    }
};

class LevelTwo : public LevelOne {
public:
    // The entity name becomes both the root element's name and the file name. LevelOne sets none,
    // so without this call there would be no element and nothing could be saved or loaded.
    LevelTwo() { setEntityName(std::string("LevelTwo")); }
    // Starts non-null so that a test can tell a kept initial value from an empty text produced by
    // reading.
    std::optional<std::string> note = std::string("preset");
    bool done = false;
    std::int64_t offset = -1;

    void xmlElement2Entity(ns::XmlNode element) override {
        note = VHCommon::parserElementString(element, "note", note);
        // A flag travels as an integer: it is written as 1 or 0, and any non-zero number reads as
        // true. The current flag is turned into a number first so that it can serve as the
        // default.
        done = VHCommon::parserElementInteger(element, "done", done ? 1 : 0) != 0;
        offset = VHCommon::parserElementInteger(element, "offset", offset);
        LevelOne::xmlElement2Entity(element);
    }

protected:
    void appendEntityFields(ns::XmlNode element) const override {
        LevelOne::appendEntityFields(element);
        VHCommon::addChildElementString(element, "note", note);
        VHCommon::addChildElementInteger(element, "done", done ? 1 : 0);
        VHCommon::addChildElementInteger(element, "offset", offset);
    }
    const char* className() const override { return "LevelTwo"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override {
        return {DescriptionBuilder::string("note", note), DescriptionBuilder::boolean("done", done),
                DescriptionBuilder::integer("offset", offset)};
    }
};

class VarnholtEntityTest : public ::testing::Test {
protected:
    // Paths are resolved against the home directory when they are asked for, so it must be set
    // before a record is asked for its path.
    void SetUp() override { FileManager::setHomeDirectory(home_.str()); }
    void TearDown() override { FileManager::setHomeDirectory(""); }

    // Records a failure instead of stopping, because the fatal ASSERT macros cannot be used in a
    // function that returns a value. On failure the caller gets an empty document.
    static ns::XmlDocument parse(const std::string& text) {
        auto document = ns::XmlDocument::parse(text);
        EXPECT_TRUE(document.has_value()) << text;
        return document ? std::move(*document) : ns::XmlDocument();
    }

    // Destroyed with the fixture, after TearDown() has already pointed the file manager away from
    // the folder.
    testsupport::TempDir home_;
};

TEST_F(VarnholtEntityTest, ElementFormListsTheGeneralFieldsFirstWithTheirTypes) {
    LevelTwo record;
    record.title = "a <b> & \"c\"";
    record.count = -42;
    // Replaces the preset text with null, to show that a null field is still listed as a child and
    // not dropped.
    record.note = std::nullopt;
    record.done = true;
    ns::XmlDocument document = record.entity2XmlElement();
    ASSERT_TRUE(document);
    ns::XmlNode root = document.root();
    EXPECT_EQ(root.name(), "LevelTwo");
    EXPECT_TRUE(root.attributes().empty());
    EXPECT_FALSE(root.namespaceUri().has_value());

    struct Expected {
        const char* name;
        const char* type;
        const char* text;
    };
    const std::vector<Expected> expected = {
        {"title", "string", "a <b> & \"c\""},
        {"count", "integer", "-42"},
        {"note", "string", ""},
        {"done", "integer", "1"},
        {"offset", "integer", "-1"},
    };
    const auto children = root.childElements();
    // Fatal on purpose: the loop below indexes children by the expected count and would run past
    // the end if one were missing.
    ASSERT_EQ(children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(children[i].name(), expected[i].name);
        const auto attributes = children[i].attributes();
        ASSERT_EQ(attributes.size(), 1u);
        EXPECT_EQ(attributes[0], std::make_pair(std::string("type"), std::string(expected[i].type)));
        EXPECT_EQ(children[i].text(), expected[i].text);
    }
    // A null text is an empty element.
    EXPECT_TRUE(children[2].childElements().empty());
    // Not even an empty text node is added for null, so the element serialises without content.
    EXPECT_FALSE(children[2].firstChild());
}

TEST_F(VarnholtEntityTest, RecordsWithoutFieldsOrWithoutNames) {
    VarnholtEntity plain;
    EXPECT_FALSE(plain.entity2XmlElement());  // no record name: no element
    EXPECT_FALSE(plain.xmlText().has_value());
    EXPECT_FALSE(plain.save());
    EXPECT_FALSE(plain.load());
    // An empty name counts the same as no name.
    plain.setEntityName(std::string());
    EXPECT_FALSE(plain.entity2XmlElement());

    plain.setEntityName(std::string("Empty"));
    ns::XmlDocument document = plain.entity2XmlElement();
    ASSERT_TRUE(document);
    EXPECT_EQ(document.root().toString(), "<Empty/>");
}

TEST_F(VarnholtEntityTest, ConvertingAndReadingBackGivesEqualFields) {
    LevelTwo out;
    out.title = "Title äöü";
    // Needs more than 32 bits, so a narrowing anywhere between the field and the text would show
    // up.
    out.count = 123456789012LL;
    out.note = "line\nnext";
    out.done = true;
    // Differs from the initial -1, as the other fields differ from their initial values; a field
    // that was skipped on reading would then compare unequal.
    out.offset = 0;
    auto text = out.xmlText();
    ASSERT_TRUE(text.has_value());
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text->rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << *text;

    LevelTwo in;
    ns::XmlDocument document = parse(*text);
    in.xmlElement2Entity(document.root());
    EXPECT_EQ(in.title, out.title);
    EXPECT_EQ(in.count, out.count);
    EXPECT_EQ(in.note, out.note);
    EXPECT_EQ(in.done, out.done);
    EXPECT_EQ(in.offset, out.offset);
}

// A child that is present but holds no digits differs from a missing one: offset goes from -1 to 0
// for "abc", whereas a missing child would have left -1.
TEST_F(VarnholtEntityTest, ReadingKeepsDefaultsAndReadsNumbersLikeIntegerValue) {
    // The element's own name plays no part; children in a namespace are matched by local name.
    ns::XmlDocument document = parse(
        "<foo:Other xmlns:foo=\"urn:test\"><foo:count type=\"integer\">  -15kg</foo:count>"
        "<foo:offset type=\"string\">abc</foo:offset><unknown>1</unknown>"
        "<foo:done>2</foo:done><done>0</done></foo:Other>");
    LevelTwo record;
    record.xmlElement2Entity(document.root());
    EXPECT_EQ(record.count, -15);      // leading blanks, sign and digits
    EXPECT_EQ(record.offset, 0);       // no number at all
    EXPECT_TRUE(record.done);          // the first child of the name counts; not 0 is true
    EXPECT_EQ(record.title, "");       // missing, and null before: the empty text
    EXPECT_EQ(record.note, "preset");  // missing: the initial value stays
}

TEST_F(VarnholtEntityTest, SaveAndLoadUseTheConfigCategoryAndTheDocumentsFallback) {
    LevelTwo record;
    const std::string savePath = record.savePath();
    // The file name is the entity name with ".xml" added. The path is known before the file
    // exists.
    EXPECT_EQ(savePath, FileManager::documentsDirectory() + "/tmp/do_not_delete_config/LevelTwo.xml");
    // Nothing saved yet: loading reads the documents folder's file, which is missing too.
    EXPECT_EQ(record.loadPath(), FileManager::documentsDirectory() + "/LevelTwo.xml");
    EXPECT_FALSE(record.load());
    EXPECT_EQ(record.note, "preset");

    // A file of the same name directly in the documents folder is read when the category has none.
    ASSERT_TRUE(FileManager::writeFile(
        record.loadPath(), std::string_view("<LevelTwo><title>from documents</title></LevelTwo>"), true));
    EXPECT_TRUE(record.load());
    EXPECT_EQ(record.title, "from documents");

    // The next save goes to the category, which loading prefers from then on.
    record.count = 99;
    // Writes the whole record, including the title that came from the documents file, so the fresh
    // record below finds both values in one file.
    ASSERT_TRUE(record.save());
    EXPECT_TRUE(FileManager::fileExists(savePath));
    EXPECT_EQ(record.loadPath(), savePath);
    LevelTwo fresh;
    EXPECT_TRUE(fresh.load());
    EXPECT_EQ(fresh.title, "from documents");
    EXPECT_EQ(fresh.count, 99);
}

TEST_F(VarnholtEntityTest, UnreadableFilesChangeNothing) {
    const std::vector<std::string> files = {
        "this is not XML",
        "<LevelTwo><title>cut off",
        // An entity declaration is refused, not expanded.
        "<?xml version=\"1.0\"?><!DOCTYPE LevelTwo [<!ENTITY x "
        "\"boom\">]><LevelTwo><title>&x;</title></LevelTwo>",
    };
    // Only lends its path. Content written there is what load() picks, since the category's file
    // is preferred over the one in the documents folder.
    LevelTwo writer;
    for (const std::string& content : files) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(FileManager::writeFile(writer.savePath(), std::string_view(content), true));
        LevelTwo record;
        record.title = "kept";
        EXPECT_FALSE(record.load());
        EXPECT_EQ(record.title, "kept");
        // The initial value, so a failed load leaves untouched fields alone as well as those set
        // beforehand.
        EXPECT_EQ(record.count, 7);
    }
}

TEST_F(VarnholtEntityTest, DescriptionListsTheClassesOwnFields) {
    LevelTwo record;
    record.note = "n";
    char address[32];
    // Formats the address with the same library conversion the expected text needs, because the
    // look of %p differs between platforms.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&record));
    // The inherited title and count are absent because LevelTwo's descriptionFields() does not add
    // them.
    EXPECT_EQ(record.description(),
              std::string("<LevelTwo: ") + address + ";\nnote = \"n\";\ndone = false;\noffset = -1>");
}

}  // namespace
