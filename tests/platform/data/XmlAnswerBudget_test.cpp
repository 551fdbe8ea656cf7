// The answers' budget: the markup scan reads tags as the parser does, refuses past each bound
// whether it is fed at once or in pieces, and the tree parse refuses before libxml2 sees a byte.
#include "platform/xml/XmlAnswerBudget.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml/XmlDocument.h"

namespace {

using ns::XmlAnswerBudget;
using ns::XmlMarkupScan;

std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    return xml;
}

std::string tagWithAttributes(std::size_t count) {
    std::string xml = "<r";
    for (std::size_t i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "/>";
}

// The same answer fed at once, a byte at a time and in pieces of 7, 15, 16 and 17 bytes (the scan
// compares sixteen bytes at once where it can) gives the same verdict.
std::optional<std::string> scanInPieces(const std::string& text, std::size_t piece) {
    XmlMarkupScan scan;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        if (!scan.feed(std::string_view(text).substr(at, piece))) return std::string(scan.refusal());
    }
    return std::nullopt;
}

TEST(XmlAnswerBudgetTest, MarkupIsReadAsTheParserReadsIt) {
    const std::string deep = nested(XmlAnswerBudget::kMaxDepth + 1);
    const std::string deepInside = nested(XmlAnswerBudget::kMaxDepth - 1);
    struct Case {
        const char* what;
        std::string xml;
        bool refused;
    };
    const Case cases[] = {
        {"nesting at the bound", nested(XmlAnswerBudget::kMaxDepth), false},
        {"nesting past the bound", deep, true},
        {"siblings do not nest", "<r>" + std::string(1000, ' ') + [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "<a><b/></a>";
             return s;
         }() + "</r>", false},
        {"attributes at the bound", tagWithAttributes(XmlAnswerBudget::kMaxTagAttributes), false},
        {"attributes past the bound", tagWithAttributes(XmlAnswerBudget::kMaxTagAttributes + 1), true},
        {"'=' in a quoted value is no attribute",
         "<r a=\"" + std::string(XmlAnswerBudget::kMaxTagAttributes + 5, '=') + "\" b='=>='/>", false},
        {"a tag at the byte bound", "<r a=\"" + std::string(XmlAnswerBudget::kMaxTagBytes - 9, 'x') + "\"/>", false},
        {"a tag past the byte bound", "<r a=\"" + std::string(XmlAnswerBudget::kMaxTagBytes, 'x') + "\"/>", true},
        {"a name past the byte bound", "<r" + std::string(XmlAnswerBudget::kMaxTagBytes, 'n') + "/>", true},
        {"an end tag past the byte bound", "<r></r" + std::string(XmlAnswerBudget::kMaxTagBytes, ' ') + ">", true},
        {"a long text is no tag", "<r>" + std::string(3 * XmlAnswerBudget::kMaxTagBytes, 'x') + "</r>", false},
        {"markup in a comment", "<r><!-- <a><a><a> a=1 '\" -- ->" + deep + " --></r>", false},
        {"markup in a CDATA section", "<r><![CDATA[ ]] > " + deep + " ]]></r>", false},
        {"markup in a processing instruction", "<?xml version=\"1.0\"?><r><?pi " + deep + " ? > ?></r>", false},
        {"a document type with an internal subset",
         "<!DOCTYPE r [ <!-- ' > ] --> <!ELEMENT r ANY> <?pi ]> ?> <!ATTLIST r a CDATA \"]>\"> ]><r>" + deepInside +
             "</r>",
         false},
        {"nesting after a document type counts", "<!DOCTYPE r [ <!ELEMENT r ANY> ]>" + deep, true},
        {"a document type past the byte bound",
         "<!DOCTYPE r [ <!ENTITY e \"" + std::string(XmlAnswerBudget::kMaxTagBytes, 'x') + "\"> ]><r/>", true},
        {"an empty element after a quoted '/'", "<r>" + [] {
             std::string s;
             for (int i = 0; i < XmlAnswerBudget::kMaxDepth; ++i) s += "<a b=\"/\">";
             return s;
         }(), true},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {c.xml.size(), std::size_t{1}, std::size_t{7}, std::size_t{15}, std::size_t{16},
                                         std::size_t{17}}) {
            const auto refusal = scanInPieces(c.xml, std::max<std::size_t>(piece, 1));
            EXPECT_EQ(refusal.has_value(), c.refused) << c.what << " in pieces of " << piece << ": "
                                                      << refusal.value_or("");
        }
    }
}

// A listing's shape: tags and texts of every length from 0 to 40 bytes, so that tags, their ends
// and the quotes and '=' of attributes fall on every place of the scan's sixteen-byte blocks and
// across the pieces it is fed in. Every start tag is counted, whatever the pieces.
TEST(XmlAnswerBudgetTest, EveryTagIsCountedWhereverItFallsInThePieces) {
    std::string xml = "<?xml version=\"1.0\"?><ListBucketResult xmlns=\"urn:x\">";
    std::uint64_t tags = 1;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "N" + std::string(static_cast<std::size_t>(i % 23), 'n');
        const std::string text(static_cast<std::size_t>((i * 7) % 41), i % 3 == 0 ? '>' : 't');
        xml += "<Contents>";
        xml += "<" + name + ">" + text + "</" + name + ">";
        xml += "<" + name + " a" + std::string(static_cast<std::size_t>(i % 5), 'x') + "=\"" + text + "\" b='=' />";
        xml += "<E/>";
        xml += "</Contents>";
        tags += 4;
    }
    xml += "</ListBucketResult>";
    for (const std::size_t piece : {xml.size(), std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                    std::size_t{33}, std::size_t{64 * 1024}}) {
        XmlMarkupScan scan;
        for (std::size_t at = 0; at < xml.size(); at += piece) {
            ASSERT_TRUE(scan.feed(std::string_view(xml).substr(at, piece))) << scan.refusal() << ", pieces of " << piece;
        }
        EXPECT_EQ(scan.elements(), tags) << "pieces of " << piece;
    }
    // Nesting past the bound is refused wherever the tags fall: names of every length.
    std::string deep;
    for (int i = 0; i <= XmlAnswerBudget::kMaxDepth; ++i) deep += "<" + std::string(static_cast<std::size_t>(1 + i % 19), 'd') + ">";
    for (const std::size_t piece : {deep.size(), std::size_t{1}, std::size_t{16}, std::size_t{17}})
        EXPECT_EQ(scanInPieces(deep, piece).value_or(""), "the answer nests elements deeper than 48") << piece;
}

TEST(XmlAnswerBudgetTest, TreesAreRefusedPastTheBudgetBeforeTheParser) {
    // One tag of 100,000 attributes: libxml2's duplicate check alone would take many seconds.
    struct Case {
        const char* what;
        std::string xml;
        const char* refusal;
    };
    const Case cases[] = {
        {"many attributes", tagWithAttributes(100000), "a tag of the answer has more than 256 attributes"},
        {"deep nesting", nested(10000), "the answer nests elements deeper than 48"},
        {"a long tag", "<r a=\"" + std::string(2 * XmlAnswerBudget::kMaxTagBytes, 'x') + "\"/>",
         "a tag of the answer is longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ns::XmlDocument::parse(c.xml, nullptr, &error)) << c.what;
        EXPECT_EQ(error, c.refusal) << c.what;
    }
    // Elements past what a tree may hold within the record budget.
    const std::size_t bytes = 4 << 20;
    EXPECT_EQ(XmlMarkupScan::maxTreeElements(bytes),
              (XmlAnswerBudget::kMaxRecordBytes - bytes) / XmlAnswerBudget::kTreeElementBytes);
    EXPECT_EQ(XmlMarkupScan::maxTreeElements(XmlAnswerBudget::kMaxRecordBytes), 0u);
    std::string many = "<r>";
    for (int i = 0; i < 1000; ++i) many += "<a/>";
    many += "</r>";
    EXPECT_TRUE(XmlMarkupScan::refusalOf(many, 1000 + 1) == std::nullopt);
    EXPECT_EQ(XmlMarkupScan::refusalOf(many, 1000).value_or(""),
              "the answer has more elements than its reader may hold");
    // Within every bound, a document parses as before.
    EXPECT_TRUE(ns::XmlDocument::parse("<r a=\"1\" b='2'><!-- c --><![CDATA[<x>]]><?p q?>" +
                                       nested(XmlAnswerBudget::kMaxDepth - 1) + "</r>"));
}

}  // namespace
