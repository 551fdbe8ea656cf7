// Reading, grouping and writing slide lists.
#include "Classes/slides/SlideListModel.h"

#include <algorithm>
#include <cstdint>

#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/foundation/NumberReading.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlText.h"

namespace {

// Keeps a missing child (no value) apart from one that is present but empty.
std::optional<std::string> childText(const ns::XmlNode& element, const char* name) {
    const ns::XmlNode child = element.firstChildElement(name);
    if (!child) return std::nullopt;
    return child.text();
}

// A number of the file (counted from 1) as a row's number (from 0).
std::int64_t childIndex(const ns::XmlNode& element, const char* name) {
    const std::int64_t n = ns::integerValue(childText(element, name).value_or(""));
    // "3" in the file becomes 2. The smallest value is returned unchanged because subtracting 1
    // from it would overflow.
    return n == INT64_MIN ? n : n - 1;
}

// Path and owner come from the enclosing PDF entry, the numbers and the user from the Slide
// element itself.
SlideListModel::Row pdfRow(const std::optional<std::string>& path, const std::optional<std::string>& owner,
                           const ns::XmlNode& slide) {
    auto row = std::make_shared<PdfInfoModel>();
    row->isImagePIC = false;
    row->fullPathPDF = path;
    row->OwnerName = owner;
    row->slideNum = childIndex(slide, "SlideNum");
    row->indexPageNo = childIndex(slide, "PDFPageNo");
    row->registerUser = childText(slide, "RegistUsr");
    // The file has no selection field: slideListText() is given selected rows, so what is read
    // back starts as selected.
    row->isSelected = true;
    return row;
}

// Rows must not be null, as the comparison dereferences them. Stability keeps rows with equal
// numbers in their incoming order.
void sortBySlideNum(SlideListModel::Rows& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SlideListModel::Row& a, const SlideListModel::Row& b) { return a->slideNum < b->slideNum; });
}

// Inserts the content as it is. Callers wrap paths and owners in CDATA and escape user names;
// plain numbers need neither.
std::string element(const char* name, const std::string& content) {
    return std::string("<") + name + ">" + content + "</" + name + ">";
}

}  // namespace

SlideListModel::Rows SlideListModel::getSlideDataFromXML(const std::string& text) {
    Rows rows;
    // A text of exactly kMaxSlideListSize bytes is still parsed; one byte more gives no rows.
    if (text.empty() || text.size() > kMaxSlideListSize) return rows;
    const auto document = ns::XmlDocument::parse(text);
    if (!document) return rows;
    for (const ns::XmlNode& item : document->root().childElements()) {
        const std::string name = item.localName();
        if (name == "Picture") {
            rows.push_back(pictureRow(childText(item, "FullPath"), childText(item, "OwnerName"),
                                      childIndex(item, "SlideNum"), childText(item, "RegistUsr")));
        } else if (name == "PDF") {
            // Each slide takes the path and owner set so far within its entry: another writer may
            // name a second file further down the same entry.
            std::optional<std::string> path;
            std::optional<std::string> owner;
            // The order of the children matters: a Slide that stands before the first FullPath
            // gets a row without a path.
            for (const ns::XmlNode& child : item.childElements()) {
                const std::string childName = child.localName();
                if (childName == "FullPath") {
                    path = child.text();
                } else if (childName == "OwnerName") {
                    owner = child.text();
                } else if (childName == "Slide") {
                    rows.push_back(pdfRow(path, owner, child));
                }
            }
        }
    }
    // Entries are grouped by file, so reading order is not slide order. A PDF with slides 1 and 3
    // followed by a picture with slide 2 is put back into 0, 1, 2 here.
    sortBySlideNum(rows);
    return rows;
}

SlideListModel::Rows SlideListModel::getSlideDataFromXML() {
    auto settings = commonAppDelegate::settings();
    const auto text = settings ? settings->initialContentOfCurrentFile() : std::nullopt;
    return text ? getSlideDataFromXML(*text) : Rows{};
}

// Parses the whole list, because the row with the lowest slide number may stand anywhere in the
// text.
SlideListModel::Row SlideListModel::getFirstPageSlideDataFromXML(const std::string& text) {
    const Rows rows = getSlideDataFromXML(text);
    return rows.empty() ? nullptr : rows.front();
}

SlideListModel::Rows SlideListModel::selectedInSlideOrder(const Rows& rows) {
    Rows selected;
    // Null rows are dropped here, which the sort relies on. Copies are taken so that the
    // renumbering below leaves the caller's rows unchanged.
    for (const auto& row : rows)
        if (row && row->isSelected) selected.push_back(PdfInfoModel::deepCopySelf(row));
    sortBySlideNum(selected);
    std::int64_t position = 0;
    // Closes the gaps left by unselected rows: kept numbers 0, 2, 5 become 0, 1, 2. It has to
    // follow the sort.
    for (auto& row : selected) row->slideNum = position++;
    return selected;
}

// Numbers are given before grouping, so a group may hold numbers that are not adjacent. Slides
// from files A, B, A give A the numbers 0 and 2 and B the number 1. Rows without a path share the
// group with the empty key.
SlideListModel::Grouping SlideListModel::fullPathArrayForXml(const Rows& rows) {
    Grouping groups;
    for (auto& row : selectedInSlideOrder(rows)) {
        const std::string path = row->fullPathPDF.value_or("");
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == path; });
        // insert() returns the new group's position; the old iterator may be invalid once the
        // vector has grown.
        if (group == groups.end()) group = groups.insert(groups.end(), {path, Rows{}});
        group->second.push_back(row);
    }
    return groups;
}

std::string SlideListModel::slideListText(const Grouping& groups) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SlideListInfo>";
    for (const auto& [path, rows] : groups) {
        if (rows.empty()) continue;
        if (rows.front()->isImagePIC) {
            for (const auto& row : rows) {
                xml += "<Picture>";
                xml += element("FullPath", ns::xmlCDataSection(path));
                // A picture's OwnerName is written even when empty, so an absent owner comes back
                // as an empty text; a PDF entry leaves the element out.
                xml += element("OwnerName", ns::xmlCDataSection(row->OwnerName.value_or("")));
                xml += element("SlideNum", std::to_string(row->slideNum + 1));
                xml += element("RegistUsr", ns::xmlEscapedText(row->registerUser.value_or("")));
                xml += "</Picture>";
            }
            continue;
        }
        xml += "<PDF>";
        xml += element("FullPath", ns::xmlCDataSection(path));
        if (const auto owner = rows.front()->OwnerName; owner && !owner->empty())
            xml += element("OwnerName", ns::xmlCDataSection(*owner));
        for (const auto& row : rows) {
            xml += "<Slide>";
            // The + 1 undoes childIndex(): row number 0 is written as 1 and read back as 0.
            xml += element("SlideNum", std::to_string(row->slideNum + 1));
            xml += element("PDFPageNo", std::to_string(row->indexPageNo + 1));
            xml += element("RegistUsr", ns::xmlEscapedText(row->registerUser.value_or("")));
            xml += "</Slide>";
        }
        xml += "</PDF>";
    }
    xml += "</SlideListInfo>";
    return xml;
}

// Both parts are numbered from 0 on their own, then the added rows are shifted behind the existing
// ones. With two selected existing rows, added rows 0 and 1 become 2 and 3 and are written as 3
// and 4.
std::string SlideListModel::slideListTextAppending(const Rows& existing, const Rows& added) {
    Grouping groups = fullPathArrayForXml(existing);
    std::int64_t count = 0;
    // The count covers the selected rows of all existing groups, since the numbering runs across
    // groups.
    for (const auto& group : groups) count += static_cast<std::int64_t>(group.second.size());
    for (auto& group : fullPathArrayForXml(added)) {
        for (auto& row : group.second) row->slideNum += count;
        // Added groups are appended, not merged: a file present in both parts gets a second entry,
        // and its slides stay after the existing ones.
        groups.push_back(std::move(group));
    }
    return slideListText(groups);
}

// slideNum is the row's number, counted from 0; the parser has already converted it with
// childIndex().
SlideListModel::Row SlideListModel::pictureRow(const std::optional<std::string>& fullPath, const std::optional<std::string>& owner,
                                               std::int64_t slideNum, const std::optional<std::string>& registerUser) {
    auto row = std::make_shared<PdfInfoModel>();
    row->isImagePIC = true;
    row->fullPathPDF = fullPath;
    row->OwnerName = owner;
    row->slideNum = slideNum;
    row->indexPageNo = 0;
    row->registerUser = registerUser;
    row->isSelected = true;
    return row;
}
