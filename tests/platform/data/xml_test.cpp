#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/TempDir.h"

namespace {

const char* kNs = "urn:example:storage";

TEST(XmlDocumentTest, ParsesAndWalksChildrenByLocalName) {
    auto doc = ns::XmlDocument::parse(
        "<?xml version=\"1.0\"?>"
        "<r xmlns=\"urn:example:storage\" xmlns:x=\"urn:other\" a=\"1\" x:b=\"2\">"
        "<Name>first</Name><x:Name>second</x:Name><!-- note --><Size> 12 </Size>"
        "<Text>a &amp; b &lt;c&gt;</Text></r>");
    ASSERT_TRUE(doc);
    ns::XmlNode root = doc->root();
    EXPECT_EQ(root.name(), "r");
    EXPECT_EQ(root.namespaceUri(), std::string(kNs));
    EXPECT_EQ(root.attribute("a"), std::string("1"));
    EXPECT_EQ(root.attribute("x:b"), std::string("2"));
    EXPECT_EQ(root.attribute("b"), std::string("2"));
    EXPECT_FALSE(root.attribute("missing"));
    EXPECT_EQ(root.attributes().size(), 2u);

    // Children match by local name whatever their namespace; the first one wins.
    EXPECT_EQ(root.firstChildElement("Name").text(), "first");
    auto names = root.childElements("Name");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].name(), "x:Name");
    EXPECT_EQ(names[1].localName(), "Name");
    EXPECT_EQ(names[1].namespaceUri(), std::string("urn:other"));
    EXPECT_EQ(root.childElements().size(), 4u);
    EXPECT_EQ(root.children().size(), 5u);  // the comment counts as a node
    EXPECT_EQ(root.firstChildElement("Size").text(), " 12 ");
    EXPECT_EQ(root.firstChildElement("Text").text(), "a & b <c>");
    EXPECT_TRUE(root.firstChildElement("Nothing").isNull());
    EXPECT_EQ(root.firstChildElement("Nothing").text(), "");
    EXPECT_FALSE(root.firstChildElement("Nothing").content());
}

TEST(XmlDocumentTest, RefusesTextThatIsNotAWellFormedDocument) {
    for (const char* text : {"", "not xml", "<a><b></a>", "<a>", "<?xml version=\"1.0\"?>", "<a/><b/>"}) {
        std::string error;
        EXPECT_FALSE(ns::XmlDocument::parse(text, nullptr, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(XmlDocumentTest, ForcedEncodingOverridesTheDeclaration) {
    // UTF-8 bytes under a Latin-1 declaration: forcing UTF-8 reads them as one character.
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>";
    auto forced = ns::XmlDocument::parse(text, "UTF-8");
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->root().text(), "\xC3\xA9");
    auto declared = ns::XmlDocument::parse(text);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->root().text(), "\xC3\x83\xC2\xA9");
}

TEST(XmlDocumentTest, HostileDocumentsNeverExpandEntities) {
    testsupport::TempDir dir;
    const auto secretPath = dir / "secret.txt";
    std::ofstream(secretPath) << "TOP-SECRET";

    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz ["
        "<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz>&lol9;</lolz>";
    const std::string externalFile = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" +
                                     secretPath.string() + "\">]><r><Code>&xxe;</Code></r>";
    const std::string parameterEntity = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" +
                                        secretPath.string() + "\"> %p;]><r/>";
    const std::string internalOnly = "<!DOCTYPE r [<!ENTITY name \"value\">]><r>&name;</r>";
    const std::string networkDtd = "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/none.dtd\"><r>plain</r>";

    for (const std::string& text : {laughs, externalFile, parameterEntity, internalOnly}) {
        std::string error;
        auto doc = ns::XmlDocument::parse(text, nullptr, &error);
        EXPECT_FALSE(doc) << text.substr(0, 60);
        EXPECT_EQ(error, "document declares entities") << text.substr(0, 60);
    }
    // A DOCTYPE that declares nothing is harmless; its external subset is never fetched.
    auto plain = ns::XmlDocument::parse(networkDtd);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->root().text(), "plain");
}

TEST(XmlDocumentTest, XPathWithARegisteredPrefixAndWithout) {
    auto doc = ns::XmlDocument::parse(
        "<ListResult xmlns=\"urn:example:storage\"><Folder><Contents><Key>/a</Key></Contents>"
        "<Contents><Key>/b</Key></Contents></Folder></ListResult>");
    ASSERT_TRUE(doc);
    const std::map<std::string, std::string> foo{{"foo", kNs}};
    auto entries = doc->select("//foo:Contents", foo);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].firstChildElement("Key").text(), "/a");
    EXPECT_EQ(entries[1].firstChildElement("Key").text(), "/b");
    // Relative to a context node.
    auto keys = doc->select("foo:Key", foo, entries[1]);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].text(), "/b");
    // Without the prefix binding, names in the default namespace do not match by bare name.
    auto bare = doc->xpath("//Contents");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->nodes.empty());
    // A scalar result.
    auto count = doc->xpath("count(//foo:Contents)", foo);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->scalar, std::string("2"));
    // An unbound prefix and a malformed expression are failures, not empty answers.
    EXPECT_FALSE(doc->xpath("//foo:Contents"));
    EXPECT_FALSE(doc->xpath("//["));

    auto noNs = ns::XmlDocument::parse(
        "<AccountInformationResult><Information>hi</Information>"
        "</AccountInformationResult>");
    ASSERT_TRUE(noNs);
    auto info = noNs->select("/AccountInformationResult/Information");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].text(), "hi");
}

TEST(XmlDocumentTest, BuildsAndSerialisesAndReadsBack) {
    auto doc = ns::XmlDocument::create("Event", std::string_view(kNs));
    ns::XmlNode root = doc.root();
    root.addChild("Title", std::string_view("A & <B> \xE6\x97\xA5"), {{"type", "string"}});
    root.addChild("Count", std::string_view("-3"), {{"type", "integer"}});
    ns::XmlNode empty = root.addChild("Empty");
    empty.setAttribute("flag", "\"q\"");

    const std::string text = doc.serialize();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Title type=\"string\">A &amp; &lt;B&gt; \xE6\x97\xA5</Title>"), std::string::npos)
        << text;

    auto back = ns::XmlDocument::parse(text);
    ASSERT_TRUE(back);
    auto title = back->select("//foo:Title", {{"foo", kNs}});
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].text(), "A & <B> \xE6\x97\xA5");
    EXPECT_EQ(title[0].attribute("type"), std::string("string"));
    EXPECT_EQ(back->root().firstChildElement("Empty").attribute("flag"), std::string("\"q\""));

    // setText replaces the children; remove drops a node.
    title[0].setText("x<y");
    EXPECT_EQ(title[0].toString(), "<Title type=\"string\">x&lt;y</Title>");
    ns::XmlNode count = back->root().firstChildElement("Count");
    count.remove();
    EXPECT_TRUE(count.isNull());
    EXPECT_TRUE(back->root().firstChildElement("Count").isNull());
}

// Whatever text a record holds (a contact's name pasted with an escape character, a byte that is
// no UTF-8), the document written reads back: what XML 1.0 cannot carry becomes U+FFFD.
TEST(XmlDocumentTest, TextThatXmlCannotCarryIsReplacedSoTheDocumentReadsBack) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"name\x1b[31m", "name" + fffd + "[31m"},
        {std::string("a\0b", 3), "a" + fffd + "b"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        {"bad \xff\xfe utf-8 \xE6\x97", "bad " + fffd + fffd + " utf-8 " + fffd},
        {"surrogate \xED\xA0\x80 nonchar \xEF\xBF\xBF", "surrogate " + fffd + " nonchar " + fffd},
        {"kept \xE6\x97\xA5 \xF0\x9F\x98\x80", "kept \xE6\x97\xA5 \xF0\x9F\x98\x80"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto doc = ns::XmlDocument::create("Contact", std::string_view(kNs));
        doc.root().addChild("name", std::string_view(text));
        doc.root().setAttribute("note", text);
        const auto back = ns::XmlDocument::parse(doc.serialize());
        ASSERT_TRUE(back) << doc.serialize();
        EXPECT_EQ(back->root().firstChildElement("name").text(), expected);
        EXPECT_EQ(back->root().attribute("note"), expected);
    }
}

TEST(XmlDocumentTest, CopyOfANodeOutlivesItsSourceAndKeepsNamespaces) {
    ns::XmlDocument copy;
    {
        auto doc = ns::XmlDocument::parse(
            "<r xmlns:foo=\"urn:example:storage\"><foo:FileInfo><foo:Name>n</foo:Name></foo:FileInfo></r>");
        ASSERT_TRUE(doc);
        auto items = doc->select("//foo:FileInfo", {{"foo", kNs}});
        ASSERT_EQ(items.size(), 1u);
        copy = ns::XmlDocument::copyOf(items[0]);
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.root().localName(), "FileInfo");
    EXPECT_EQ(copy.root().namespaceUri(), std::string(kNs));
    EXPECT_EQ(copy.select("/s:FileInfo/s:Name", {{"s", kNs}}).size(), 1u);
    EXPECT_FALSE(ns::XmlDocument::copyOf(ns::XmlNode()));
}

// libxml2 reports encoding errors, with the document's bytes, on its generic channel whatever the
// parse options say; neither parser lets them reach stderr, on any thread.
TEST(XmlDocumentTest, EncodingErrorsOfBothParsersStayOffStderr) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist version=\"1.0\"><string>\x82\xa0\x82\xff\xff "
        "company-secret</string></plist>";
    auto parseBoth = [&] {
        std::string error;
        EXPECT_FALSE(ns::XmlDocument::parse(document, nullptr, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(ns::XmlDocument::parse(document, "EUC-JP"));
        ns::Error plistError;
        EXPECT_FALSE(ns::PropertyList::valueFromXml(document, &plistError));
    };
    testing::internal::CaptureStderr();
    std::thread(parseBoth).join();
    parseBoth();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
}

}  // namespace
