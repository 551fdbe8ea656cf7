#pragma once
// The annotation document: one XML text for all pages of a document, one "page" element per
// annotated page and one "item" element per annotation item.
//
// The writer makes the whole text from the page list (the paging viewer's upload, the device
// slot); the reader rebuilds the page list of a document of a given page count from a text that
// comes from the device slot or from another user's upload, so it is treated as outside input:
// parsed without network access, entities or DTD loading, at most kMaxTextBytes long, and it
// always ends, building at most one entry per page of the document, kMaxItemsPerPage items per
// page and PSCurveView::kMaxPoints points per curve.
//
// A document read only in part (something of it past those bounds, or that the page list cannot
// hold: a text past the size bound or that does not parse, pages out of place, items of unknown
// kinds) is said so: the writer rebuilds the whole text from the page list, so writing such a
// document back would drop the rest for good. The viewer shows it and never writes it back.
//
// Threads: main thread (the items are main-thread objects); the item lists are walked under
// their own locks.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/viewers/pageimage/PSXMLDataObject.h"

namespace ns {
class XmlNode;
}

class PSAnnotationXml {
public:
    PSAnnotationXml() = delete;

    // The parser builds a tree of the whole text first, some thirty times its size: the bound
    // keeps that within a hundred-odd megabytes. A hand-annotated document is a few hundred
    // kilobytes (a curve of the full 20,000 points is 400 KB).
    static constexpr std::size_t kMaxTextBytes = 4u * 1024 * 1024;
    // Items read for one page: the ones past it are left out (a hand-drawn page holds a few
    // dozen; hundreds of thousands took gigabytes and many seconds on the main thread).
    static constexpr std::size_t kMaxItemsPerPage = 2000;
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

    using PageList = std::vector<std::shared_ptr<PSXMLDataObject>>;

    // The document text of the page list: pages without items are left out.
    static std::string createUploadXmlDataFromXmlDataArray(const PageList& pages);

    // The page list of a document of `pageCount` pages read from `text`: a text that does not
    // parse, or is larger than kMaxTextBytes, gives pageCount empty entries. *readWhole (when
    // given) tells whether all of the text went into the list (an empty text is read whole).
    static PageList createUploadXmlDataArrayFromXmlText(std::string_view text, std::size_t pageCount,
                                                        bool* readWhole = nullptr);

    // The item of an "item" element by its "type"; nullptr for an unknown or missing type.
    static std::shared_ptr<PSDrawBaseView> itemFromElement(const ns::XmlNode& item);
};
