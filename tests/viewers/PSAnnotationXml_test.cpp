// The annotation document: the writer byte for byte, round trips of every kind, and hostile
// documents read in bounded time and memory.

#include <gtest/gtest.h>

#include "Classes/viewers/pageimage/PSAnnotationXml.h"
#include "Classes/viewers/pageimage/PSCurveView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"

namespace {

using Pages = PSAnnotationXml::PageList;
// Start of each document the writer makes, so an expected text is this plus its page elements and
// "</pdf>".
const std::string kPSAnnotationXmlHead = std::string(PSAnnotationXml::kDeclaration) + "<pdf>";

// Builds one page entry. The entry holds no page number: the writer derives it from the position
// in the list, so the order in a PageList matters, and an unannotated page must still be listed to
// keep later numbers right.
std::shared_ptr<PSXMLDataObject> page(cg::Size size, std::vector<std::shared_ptr<PSDrawBaseView>> items = {}) {
    auto entry = std::make_shared<PSXMLDataObject>();
    entry->setImgSize(size);
    entry->psImageArray()->items = std::move(items);
    return entry;
}

// Sets no line width, so the "<weight>3</weight>" in the expected texts is the width a new line
// starts with.
std::shared_ptr<PSStraightLineView> redLine(cg::Point a, cg::Point b) {
    auto line = std::make_shared<PSStraightLineView>();
    line->setDrawColor(ui::Color::red());
    line->setStartPoint(a);
    line->setEndPoint(b);
    return line;
}

// Gives one count per page entry, so a single comparison checks both how many entries were read
// and which page each item landed on. Dereferences each item list, so it is not for entries whose
// list was set to null.
std::vector<std::size_t> itemCounts(const Pages& pages) {
    std::vector<std::size_t> counts;
    for (const auto& p : pages) counts.push_back(p->psImageArray()->items.size());
    return counts;
}

TEST(PSAnnotationXml, WriterIsByteExact) {
    // No pages and pages without items give the same text. An empty page leaves no element behind,
    // so the reader needs the page count from its caller to restore it.
    EXPECT_EQ(PSAnnotationXml::createUploadXmlDataFromXmlDataArray({}), kPSAnnotationXmlHead + "</pdf>");
    EXPECT_EQ(PSAnnotationXml::createUploadXmlDataFromXmlDataArray({page({800, 1000}), page({1, 1})}),
              kPSAnnotationXmlHead + "</pdf>");

    // The example: a red line of width 3 on page 2 of an 800 x 1000 page image.
    Pages pages{page({800, 1000}), page({800.9, 1000.99}, {redLine({10, 20}, {110, 20})})};
    // The size 800.9 x 1000.99 is written as 800 and 1000: cut to whole numbers, not rounded. The
    // page number 2 comes from the entry's index 1. Colours are written alpha first, so opaque red
    // is 255,255,0,0.
    EXPECT_EQ(
        PSAnnotationXml::createUploadXmlDataFromXmlDataArray(pages),
        kPSAnnotationXmlHead +
            "<page pageno=\"2\" width=\"800\" height=\"1000\"><item type=\"line\"><color>255,255,0,0</color>"
            "<weight>3</weight><start>10,20</start><end>110,20</end></item></page></pdf>");

    // Pages 1 and 3 annotated; a missing item list counts as empty.
    auto noList = page({5, 5});
    // A null list must be skipped like an empty one without shifting the numbering: the third
    // entry is still expected as pageno 3.
    noList->setPsImageArray(nullptr);
    auto curve = std::make_shared<PSCurveView>();
    curve->setDrawColor(ui::Color::blue());
    // The shortest curve with both ends: its two points become start and end, with no middle
    // element between them.
    curve->setPointArray({{1, 2}, {3, 4}});
    Pages three{page({600, 800}, {redLine({1, 1}, {2, 2})}), noList, page({600, 800}, {curve, redLine({5, 5}, {6, 6})})};
    EXPECT_EQ(
        PSAnnotationXml::createUploadXmlDataFromXmlDataArray(three),
        kPSAnnotationXmlHead +
            "<page pageno=\"1\" width=\"600\" height=\"800\"><item type=\"line\"><color>255,255,0,0</color>"
            "<weight>3</weight><start>1,1</start><end>2,2</end></item></page>"
            "<page pageno=\"3\" width=\"600\" height=\"800\"><item type=\"curvilinear\">"
            "<color>255,0,0,255</color><weight>3</weight><start>1,2</start><end>3,4</end></item>"
            "<item type=\"line\"><color>255,255,0,0</color><weight>3</weight><start>5,5</start>"
            "<end>6,6</end></item></page></pdf>");

    // Read back for a document of five pages: the second entry empty, then empty up to five.
    const Pages back = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(
        PSAnnotationXml::createUploadXmlDataFromXmlDataArray(three), 5);
    // The text holds pages 1 and 3 only. Entry 2 is filled in for the gap, and entries 4 and 5 to
    // reach the requested count of five.
    EXPECT_EQ(itemCounts(back), (std::vector<std::size_t>{1, 0, 2, 0, 0}));
    EXPECT_EQ(back[2]->imgSize().width, 600);
    EXPECT_EQ(back[2]->imgSize().height, 800);
    // Page 2 was 5 x 5 when written, but a page without items is not in the text, so its size is
    // lost and reads as 0.
    EXPECT_EQ(back[1]->imgSize().width, 0);
    // Curve and line can both consist of just a start and an end, so the type attribute has to
    // decide which class is made. Index 0 also shows that the items keep their order.
    EXPECT_TRUE(std::dynamic_pointer_cast<PSCurveView>(back[2]->psImageArray()->items[0]));
}

// Puts a line, a rectangle, a curve and a text on one page, reads the written text back and writes
// it again. Equal texts show that no written property was changed by reading, without a comparison
// for each field.
TEST(PSAnnotationXml, EveryKindRoundTrips) {
    auto rect = std::make_shared<PSStraightRectView>();
    // These channels fall on whole steps of 255 (51, 102 and 153), so the round trip loses nothing
    // to rounding.
    rect->setDrawColor(ui::Color::rgba(0.2, 0.4, 0.6, 1));
    rect->setLineWidth(7);
    // The corners are assigned through the returned reference. They run from x 10 left to x -40,
    // so negative coordinates and a rectangle drawn leftwards have to survive as well.
    rect->getpoints() = {cg::Point(10, 10), cg::Point(10, 90), cg::Point(-40, 90), cg::Point(-40, 10)};
    auto curve = std::make_shared<PSCurveView>();
    curve->setDrawColor(ui::Color::green());
    curve->setPointArray({{1, 1}, {5, 9}, {12, 3}, {20, 20}});
    auto text = std::make_shared<PSTextShowLayer>();
    // Each part is hard to carry in XML: "]]>" ends a CDATA section, the blank line must not
    // collapse, the markup characters and quotes need protection, and the last word is not ASCII.
    text->setText("x ]]> y\n\n<&>\"' 注釈");
    text->setTextColor(ui::Color::black());
    text->setBackColor(ui::Color::white());
    text->setTextFontSize(24);
    text->setStartPt({30, 40});
    text->setCurrentSize({100, 60});
    Pages pages{page({600, 800}, {redLine({1, 2}, {3, 4}), rect, curve, text}), page({600, 800})};
    const std::string written = PSAnnotationXml::createUploadXmlDataFromXmlDataArray(pages);
    const Pages back = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(written, 2);
    ASSERT_EQ(itemCounts(back), (std::vector<std::size_t>{4, 0}));
    // Would not notice something the first writing already dropped, since both texts would then
    // lack it. That is why the text layer's content is also compared with the source below.
    EXPECT_EQ(PSAnnotationXml::createUploadXmlDataFromXmlDataArray(back), written);
    auto textBack = std::dynamic_pointer_cast<PSTextShowLayer>(back[0]->psImageArray()->items[3]);
    ASSERT_TRUE(textBack);
    EXPECT_EQ(*textBack->text(), *text->text());
}

// Hostile documents: each reads into exactly the page count's entries, and ends.
TEST(PSAnnotationXml, HostileDocumentsTable) {
    const std::string line =
        "<item type=\"line\"><color>255,255,0,0</color><weight>3</weight><start>1,1</start><end>9,9</end></item>";
    // Takes the page number as a string, so that values such as "two", "1x" or an empty one can be
    // put in the attribute. The items are copies of the same valid line, which leaves the page
    // number or the item count as the only thing under test.
    auto pageElement = [&](const std::string& pageno, int items = 1) {
        std::string p = "<page pageno=\"" + pageno + "\" width=\"600\" height=\"800\">";
        for (int i = 0; i < items; ++i) p += line;
        return p + "</page>";
    };
    std::string manyPages;
    for (int i = 0; i < 2000; ++i) manyPages += pageElement("1");
    // Closes each element it opens, so the result is well formed and only its depth can be a
    // reason to refuse it.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    // The items list has one expected count per entry and so is pageCount long. Entries are filled
    // going forward only: with page 3 before page 2, entry 3 gets its item and entry 2 stays
    // empty. A foreign element uses up a position: after "<note/>", page 1 is no longer taken, but
    // page 2 is.
    struct Case {
        const char* what;
        std::string text;
        std::size_t pageCount;
        std::vector<std::size_t> items;
        // Whether all of the text went into the page list (else it is never written back).
        bool whole;
    } cases[] = {
        {"repeated pageno", "<pdf>" + pageElement("1") + pageElement("1") + pageElement("1") + "</pdf>", 3, {1, 0, 0}, false},
        {"out of order", "<pdf>" + pageElement("3") + pageElement("2") + "</pdf>", 3, {0, 0, 1}, false},
        {"zero and negative", "<pdf>" + pageElement("0") + pageElement("-5") + pageElement("2") + "</pdf>", 2, {0, 1}, false},
        {"huge", "<pdf>" + pageElement("99999999999999999999") + pageElement("2147483648") + "</pdf>", 3, {0, 0, 0}, false},
        {"past the page count", "<pdf>" + pageElement("4") + "</pdf>", 3, {0, 0, 0}, false},
        {"not a number", "<pdf>" + pageElement("two") + pageElement("1x") + pageElement("") + pageElement("1") + "</pdf>",
         2, {1, 0}, false},
        // A page number is read as its leading integer.
        {"leading integer", "<pdf>" + pageElement("1") + pageElement(" 2.0") + pageElement("3rd") + "</pdf>", 3,
         {1, 1, 1}, true},
        {"many repeated pages", "<pdf>" + manyPages + "</pdf>", 2, {1, 0}, false},
        {"nesting", "<pdf>" + nested(40) + pageElement("2") + "</pdf>", 2, {0, 1}, false},
        // Past the nesting an XML answer may have (ns::XmlAnswerBudget) the document is refused whole.
        {"nesting past the answers' budget", "<pdf>" + nested(100) + pageElement("2") + "</pdf>", 2, {0, 0}, false},
        {"deep nesting beyond the parser's limit", "<pdf>" + nested(5000) + pageElement("2") + "</pdf>", 2, {0, 0}, false},
        {"entities", "<!DOCTYPE pdf [<!ENTITY e \"" + std::string(1000, 'x') + "\">]><pdf>" + pageElement("1") + "</pdf>",
         2, {0, 0}, false},
        {"unknown item types", "<pdf><page pageno=\"1\"><item type=\"circle\"/><item/>" + line +
                                   "<thing type=\"line\"/></page></pdf>",
         1, {1}, false},
        {"a text node between pages", "<pdf>" + pageElement("1") + "some text<!-- a comment -->" + pageElement("2") +
                                          "</pdf>",
         2, {1, 1}, true},
        {"other elements take positions", "<pdf><note/>" + pageElement("1") + pageElement("2") + "</pdf>", 2, {0, 1}, false},
        {"page without pageno", "<pdf><page>" + line + "</page>" + pageElement("2") + "</pdf>", 2, {0, 1}, false},
        {"width before pageno is ignored", "<pdf><page width=\"5\" pageno=\"1\">" + line + "</page></pdf>", 1, {1}, true},
        {"not XML", "<pdf><page pageno=\"1\">", 2, {0, 0}, false},
        {"no page count", "<pdf>" + pageElement("1") + "</pdf>", 0, {}, false},
        {"more items on a page than read", "<pdf>" + pageElement("1", PSAnnotationXml::kMaxItemsPerPage + 500) +
                                               pageElement("2", 3) + "</pdf>",
         2, {PSAnnotationXml::kMaxItemsPerPage, 3}, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a reader that never sets the flag fails
        // the case.
        bool whole = !c.whole;
        const Pages pages = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(c.text, c.pageCount, &whole);
        EXPECT_EQ(itemCounts(pages), c.items) << c.what;
        EXPECT_EQ(whole, c.whole) << c.what;
    }

    // Attributes take effect in document order, and only once pageno has matched: height 7 follows
    // it and counts, width 5 precedes it and does not. The table expects such a page to be
    // reported as whole all the same.
    const Pages sized = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(
        "<pdf><page width=\"5\" pageno=\"1\" height=\"7\">" + line + "</page></pdf>", 1);
    EXPECT_EQ(sized[0]->imgSize().width, 0);  // before the matching pageno: ignored
    EXPECT_EQ(sized[0]->imgSize().height, 7);

    // A curve of more points than read keeps the first ones and its colour and weight.
    std::string curve = "<pdf><page pageno=\"1\"><item type=\"curvilinear\"><start>0,0</start>";
    // With start and end this makes kMaxPoints + 102 points. Colour and weight come after them, so
    // the reader has to go on through the item once the limit is reached instead of stopping
    // there.
    for (std::size_t i = 0; i < PSCurveView::kMaxPoints + 100; ++i) curve += "<middle>" + std::to_string(i) + ",1</middle>";
    curve += "<end>5,5</end><color>255,0,0,255</color><weight>4</weight></item></page></pdf>";
    bool curveWhole = true;
    const Pages curved = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(curve, 1, &curveWhole);
    EXPECT_FALSE(curveWhole);
    ASSERT_EQ(itemCounts(curved), (std::vector<std::size_t>{1}));
    std::string rewritten;
    // The points are counted in the rewritten text, which needs no cast to the curve class and
    // covers the writer too.
    curved[0]->psImageArray()->items[0]->writeXMLString(&rewritten);
    std::size_t points = 0;
    // Visits each closing tag and counts those of start, middle and end; each point is one such
    // element. The lengths 8, 9 and 6 are those of the tags compared. Near the end of the text
    // compare uses the characters that remain, so it cannot run past it.
    for (std::size_t at = rewritten.find("</"); at != std::string::npos; at = rewritten.find("</", at + 1)) {
        points += rewritten.compare(at, 8, "</start>") == 0 || rewritten.compare(at, 9, "</middle>") == 0 ||
                  rewritten.compare(at, 6, "</end>") == 0;
    }
    EXPECT_EQ(points, PSCurveView::kMaxPoints);
    // Weight 4 differs from the 3 a new line starts with, so finding it suggests it was read from
    // the element that follows the surplus points.
    EXPECT_NE(rewritten.find("<weight>4</weight>"), std::string::npos) << rewritten.substr(0, 200);

    // A text beyond the size bound reads as a document without items.
    std::string huge = "<pdf>" + pageElement("1") + "<x>";
    // The padding alone is as long as the bound, so the tags around it push the text over. The
    // document is otherwise well formed with a valid page 1, which leaves its size as the reason
    // for the empty result. The two entries asked for are still returned.
    huge.append(PSAnnotationXml::kMaxTextBytes, ' ');
    huge += "</x></pdf>";
    bool hugeWhole = true;
    EXPECT_EQ(itemCounts(PSAnnotationXml::createUploadXmlDataArrayFromXmlText(huge, 2, &hugeWhole)),
              (std::vector<std::size_t>{0, 0}));
    EXPECT_FALSE(hugeWhole);
    // What the writer makes reads back whole, and so does no text at all.
    bool empty = false;
    EXPECT_EQ(itemCounts(PSAnnotationXml::createUploadXmlDataArrayFromXmlText("", 2, &empty)),
              (std::vector<std::size_t>{0, 0}));
    EXPECT_TRUE(empty);
    bool again = false;
    // The curve was cut on the first reading, but what remains is within the limit, so its
    // rewritten text reads as whole. The flag speaks of the text just read, not of losses in an
    // earlier round.
    const Pages written = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(
        PSAnnotationXml::createUploadXmlDataFromXmlDataArray(curved), 1, &again);
    EXPECT_TRUE(again);
    EXPECT_EQ(itemCounts(written), (std::vector<std::size_t>{1}));
}

}  // namespace
