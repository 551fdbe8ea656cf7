// Reading a favourite shortcut file with libxml2, and writing one.
#include "Classes/data/FvrtFileInfo.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/foundation/NumberReading.h"
#include "platform/xml/XmlText.h"

namespace {

// The element's own text: its text and CDATA children joined; entity references are not
// followed.
std::string ownText(xmlNode* element) {
    std::string text;
    // Only direct children count, so text inside a nested element is left out. An element without
    // text gives an empty string, not null.
    for (xmlNode* child = element->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
            text += reinterpret_cast<const char*>(child->content);
        }
    }
    return text;
}

// Compares the local name, which libxml2 keeps apart from any namespace prefix; case matters.
bool named(xmlNode* node, const char* name) {
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

}  // namespace

std::shared_ptr<FvrtFileInfo> FvrtFileInfo::createFileInfoFromNSData(const ns::Data* data) {
    // Null means there is no file and gives no record; an empty buffer goes on and gives an empty
    // record.
    if (!data) return nullptr;
    return createFileInfoFromNSData(std::string(data->begin(), data->end()));
}

std::shared_ptr<FvrtFileInfo> FvrtFileInfo::createFileInfoFromNSData(const std::string& bytes) {
    auto info = std::make_shared<FvrtFileInfo>();
    // The INT_MAX test keeps the cast to int below valid even if kMaxShortcutSize is raised. The
    // empty record has linkType 0, the same number as kLinkFolder, so only the absent texts tell
    // it from a folder link.
    if (bytes.empty() || bytes.size() > kMaxShortcutSize || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return info;
    // XML_PARSE_NOENT and XML_PARSE_DTDLOAD are left out on purpose: entity references then stay
    // separate nodes, which ownText skips, and no external DTD is loaded.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    if (!document) return info;
    if (xmlNode* root = xmlDocGetRootElement(document)) {
        // Children may come in any order and unknown ones are ignored; when a name is repeated,
        // the last one wins.
        for (xmlNode* child = root->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (named(child, "linkType")) {
                info->linkType = ns::integerValue(ownText(child));
            } else if (named(child, "linkFullPath")) {
                info->linkFullPath = ownText(child);
            } else if (named(child, "resourceUrl")) {
                info->uk = ownText(child);
            } else if (named(child, "owner")) {
                info->linkOwner = ownText(child);
            }
        }
    }
    // The document is freed only after the loop because the nodes belong to it; the record holds
    // its own string copies.
    xmlFreeDoc(document);
    return info;
}

// The owner written is the current user's name, not linkOwner, so reading a shortcut and writing
// it again can change its owner.
ns::Data FvrtFileInfo::createXMLDataFromSelf2() const {
    auto record = commonAppDelegate::configDefine();
    const std::string owner = record ? record->userName().value_or("") : std::string();
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo>";
    xml += "<linkType>" + std::to_string(linkType) + "</linkType>";
    xml += "<linkFullPath>" + ns::xmlCDataSection(linkFullPath.value_or("")) + "</linkFullPath>";
    xml += "<owner>" + ns::xmlEscapedText(owner) + "</owner>";
    // Kinds 0 and 2 lead to folders and get no resourceUrl, even if uk is set.
    if (linkType == kLinkFile || linkType == kLinkOfflineFile)
        xml += "<resourceUrl>" + ns::xmlEscapedText(uk.value_or("")) + "</resourceUrl>";
    xml += "</FavoriteInfo>";
    return ns::Data(xml.begin(), xml.end());
}
