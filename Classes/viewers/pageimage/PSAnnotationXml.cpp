/*
 * Converts between a list of page objects and one XML text that holds their annotation items.
 * Writing walks the pages in order and lets each item append its own element. Reading parses the
 * text and places each page element by its page number, filling gaps with empty entries. A helper
 * then builds the page's items, choosing the view class by the element's type. Anything dropped on
 * the way clears a flag that travels up to the caller, while the rest is still returned. Item
 * lists are read and filled under their own mutex.
 */
#include "Classes/viewers/pageimage/PSAnnotationXml.h"

#include <cctype>
#include <optional>

#include "Classes/viewers/pageimage/PSCurveView.h"
#include "Classes/viewers/pageimage/PSShapeSupport.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "platform/foundation/NumberReading.h"
#include "platform/xml/XmlDocument.h"

namespace {

// The leading decimal integer of a text (spaces before it allowed, anything after it ignored:
// "2.0" is 2); nothing for a text that does not begin with one.
std::optional<std::int64_t> leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    const std::size_t digits = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // A lone sign or a text without leading digits stops here: "-" and "x3" give nothing, while "
    // 12abc" goes on with "12".
    if (j == digits) return std::nullopt;
    return ns::integerValue(std::string_view(text).substr(i, j - i));
}

// Whether a curve element holds more points than a curve reads.
bool curveCut(const ns::XmlNode& item) {
    if (item.attribute("type") != "curvilinear") return false;
    std::size_t points = 0;
    for (ns::XmlNode child = item.firstChild(); child; child = child.next()) {
        if (!child.isElement()) continue;
        const std::string name = child.name();
        // Only the three point elements are counted. Exactly kMaxPoints of them still pass; the
        // next one makes the curve cut.
        if ((name == "start" || name == "middle" || name == "end") && ++points > PSCurveView::kMaxPoints) return true;
    }
    return false;
}

// The page's items; false when some element of the page was left out.
bool fillPage(PSXMLDataObject& entry, const ns::XmlNode& page) {
    bool whole = true;
    auto items = entry.psImageArray();
    std::lock_guard<std::recursive_mutex> lock(items->mutex());
    for (ns::XmlNode child = page.firstChild(); child; child = child.next()) {
        if (!child.isElement()) continue;
        if (child.name() != "item") {
            whole = false;
            continue;
        }
        // Checked before the item is built, so a surplus element costs no parsing. With 2000 items
        // stored, the next item element ends the page as incomplete.
        if (items->items.size() >= PSAnnotationXml::kMaxItemsPerPage) return false;
        auto item = PSAnnotationXml::itemFromElement(child);
        // A cut curve is still added with the points it could read; only the flag records the
        // loss.
        if (!item || curveCut(child)) whole = false;
        if (item) items->items.push_back(std::move(item));
    }
    return whole;
}

}  // namespace

std::string PSAnnotationXml::createUploadXmlDataFromXmlDataArray(const PageList& pages) {
    std::string xml = kDeclaration;
    xml += "<pdf>";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        if (!page) continue;
        auto items = page->psImageArray();
        if (!items) continue;
        // Held from the emptiness test to the last item, so the list cannot change between the two
        // under another holder of the mutex.
        std::lock_guard<std::recursive_mutex> lock(items->mutex());
        if (items->items.empty()) continue;
        const cg::Size size = page->imgSize();
        // The number comes from the position in the list, so skipped pages leave gaps: a list
        // whose second page alone has items gives pageno="2". Keep pageno first, because the
        // reader ignores a width or height that precedes it.
        xml += "<page pageno=\"" + std::to_string(i + 1) + "\" width=\"" + std::to_string(psTruncate(size.width)) +
               "\" height=\"" + std::to_string(psTruncate(size.height)) + "\">";
        for (const auto& item : items->items) {
            if (item) item->writeXMLString(&xml);
        }
        xml += "</page>";
    }
    xml += "</pdf>";
    return xml;
}

std::shared_ptr<PSDrawBaseView> PSAnnotationXml::itemFromElement(const ns::XmlNode& item) {
    const auto type = item.attribute("type");
    if (!type) return nullptr;
    if (*type == "line") return PSStraightLineView::parseFromXmlData(item);
    if (*type == "curvilinear") return PSCurveView::parseFromXmlData(item);
    if (*type == "rect") return PSStraightRectView::parseFromXmlData(item);
    if (*type == "text") return PSTextShowLayer::parseFromXmlData(item);
    return nullptr;
}

PSAnnotationXml::PageList PSAnnotationXml::createUploadXmlDataArrayFromXmlText(std::string_view text,
                                                                               std::size_t pageCount,
                                                                               bool* readWhole) {
    PageList pages;
    auto appendEmpty = [&] { pages.push_back(std::make_shared<PSXMLDataObject>()); };
    bool whole = true;

    std::optional<ns::XmlDocument> doc;
    // The size test comes before parsing, so an oversized text never becomes a tree; doc stays
    // unset and the next line reports it.
    if (text.size() <= kMaxTextBytes) doc = ns::XmlDocument::parse(text);
    if (!text.empty() && !(doc && *doc)) whole = false;
    if (doc && *doc) {
        for (const ns::XmlNode& node : doc->root().childElements()) {
            // Never more entries than the document has pages.
            if (pages.size() >= pageCount) {
                whole = false;
                break;
            }
            if (node.name() != "page") {
                whole = false;
                appendEmpty();  // another element takes a page position and stays empty
                continue;
            }
            std::optional<std::int64_t> pageno;
            bool hasPageno = false;
            for (const auto& [name, value] : node.attributes()) {
                if (name == "pageno") {
                    hasPageno = true;
                    pageno = leadingInteger(value);
                    break;
                }
            }
            if (!hasPageno) {
                whole = false;
                appendEmpty();
                continue;
            }
            // A page number that is not a number, not past the entries built so far, or past
            // the document's pages is skipped: the reader always ends, in bounded memory.
            if (!pageno || *pageno <= static_cast<std::int64_t>(pages.size()) ||
                *pageno > static_cast<std::int64_t>(pageCount)) {
                // Repeated and backward numbers end here too: with three entries built, pageno 3
                // is dropped and 4 is the lowest accepted.
                whole = false;
                continue;
            }
            // Pages the writer left out become empty entries.
            while (static_cast<std::int64_t>(pages.size()) + 1 < *pageno) appendEmpty();
            // The list now has pageno - 1 entries, so this one lands at its own index: with one
            // entry built and pageno 4, two empty ones were added and this becomes index 3.
            auto entry = std::make_shared<PSXMLDataObject>();
            // Attributes are taken in the order they are listed, and sizes count only once pageno
            // has been seen.
            bool matched = false;
            cg::Size size;
            for (const auto& [name, value] : node.attributes()) {
                if (name == "pageno") {
                    matched = true;
                } else if (matched && name == "width") {
                    size.width = static_cast<double>(ns::integerValue(value));
                } else if (matched && name == "height") {
                    size.height = static_cast<double>(ns::integerValue(value));
                }
            }
            entry->setImgSize(size);
            if (!fillPage(*entry, node)) whole = false;
            pages.push_back(std::move(entry));
        }
    }
    while (pages.size() < pageCount) appendEmpty();
    // The list now has exactly pageCount entries, since neither the loop nor the gap filling can
    // pass that number.
    if (readWhole) *readWhole = whole;
    return pages;
}
