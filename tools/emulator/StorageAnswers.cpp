/*
 * Turns storage nodes, access lists, web links and print registrations into the XML and CSV texts
 * sent as answers, and makes plain grey JPEG pictures. The functions work on their arguments alone
 * and share no changing state. XML answers start with root, which leaves its element open, and the
 * function that called it appends the closing tag. listingXml and searchCsvRow take owner, names,
 * dates and folder id from the same helpers, so a node reads alike in both.
 */
#include "tools/emulator/StorageAnswers.h"

#include <algorithm>

#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

const std::string kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The value is escaped but the name is not, so the name has to be a valid XML name already. An
// empty value still gives an element, with nothing between its tags.
std::string element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + xmlEscape(value) + "</" + name + ">";
}

std::string root(const std::string& name, const std::string& protocolNamespace) {
    return kXmlDeclaration + "<" + name + " xmlns=\"" + xmlEscape(protocolNamespace) + "\">";
}

// A stored name wins over the table; an id missing from the table gives an empty name, not the id.
std::string nameFor(const std::string& stored, const std::string& userId, const UserNames& names) {
    if (!stored.empty()) return stored;
    auto it = names.find(userId);
    return it != names.end() ? it->second : "";
}

// Whether the user owns the node: everything of the personal tree, and shared nodes without an
// owner or of that user.
bool owns(const Node& node, const UserRef& user) {
    return !node.shared || node.attributes.owner.empty() || node.attributes.owner == user.userId;
}

// The owner a listing names: the stored one, else, for the personal tree, the user whose tree it
// is (an entry put there without an owner, e.g. seeded, still has one).
std::string ownerOf(const Node& node, const UserRef& user) {
    if (!node.attributes.owner.empty() || node.shared) return node.attributes.owner;
    return user.userId;
}

std::string lastModified(const Node& node) {
    // Whole seconds are rounded down on both sides of zero: 1500 ms gives 1, and -1 ms gives (-1 -
    // 999) / 1000 = -1, where plain division would give 0.
    return httpDate(node.timestampMs >= 0 ? node.timestampMs / 1000 : (node.timestampMs - 999) / 1000);
}

// The offline flag of a node: its own, else 1 for a folder of the shared tree (the user may keep
// it offline) and 0 for everything else.
std::string offlineFlag(const Node& node) {
    // Tests whether a flag is stored, not its value, so a stored 0 overrides the 1 of a shared
    // folder.
    if (node.attributes.offlineFlag) return std::to_string(*node.attributes.offlineFlag);
    return node.folder && node.shared ? "1" : "0";
}

// Files and virtual folders have no folder id and get an empty text; the element or column is
// still written.
std::string folderId(const Node& node) {
    return node.folder && !node.attributes.virtualFolder ? node.id + node.attributes.folderIdSuffix : "";
}

}  // namespace

std::string listingXml(const std::string& protocolNamespace, const std::vector<Node>& nodes,
                       const ListingView& view) {
    std::string body = root("ListResult", protocolNamespace);
    for (const Node& n : nodes) {
        const NodeAttributes& a = n.attributes;
        const bool copying = n.activity.has_value();
        body += "<Contents>";
        body += element("Name", n.name);
        body += element("resourcename", n.key);
        body += element("folderid", folderId(n));
        body += element("fatherid", n.parentId);
        body += element("author", a.author);
        body += element("deviceid", a.deviceId);
        body += element("Type", n.folder ? "folder" : "file");
        body += element("Size", std::to_string(n.size));
        body += element("LastModified", lastModified(n));
        body += element("isEmpty", n.isEmpty ? "true" : "false");
        // A shared node without an owner gives 1 here for every user, while its owner element
        // stays empty.
        body += element("isowner", owns(n, view.user) ? "1" : "0");
        body += element("editpermission", std::to_string(a.editPermission));
        body += element("timestamp", std::to_string(n.timestampMs));
        body += element("fullpath", n.fullPath);
        // The lookup uses ownerOf rather than the stored owner, so a personal entry without one
        // gets the name of the tree's user.
        body += element("ownername", nameFor(a.ownerName, ownerOf(n, view.user), view.names));
        body += element("creationdate", a.creationDate);
        body += element("owner", ownerOf(n, view.user));
        body += element("authorname", nameFor(a.authorName, a.author, view.names));
        body += element("offlineflg", offlineFlag(n));
        body += element("expiretime", std::to_string(a.expireTime));
        // Read-only for the caller: someone else's entry that others may not edit (the owner's own
        // entries stay writable to the owner, whatever their edit permission for others).
        body += element("isReadOnly", a.editPermission == 0 && !owns(n, view.user) ? "true" : "false");
        body += element("lockUserId", a.lockUserId);
        body += element("lockUserName", a.lockUserName);
        body += element("lockStartTime", a.lockStartTime);
        body += element("actionType", copying ? "COPY" : "");
        body += element("actionFileType", copying ? (n.folder ? "2" : "1") : "");
        body += element("actionProgress", copying ? n.activity->progress : "");
        body += element("actionSrc", copying ? n.activity->source : "");
        body += element("actionDest", copying ? n.activity->destination : "");
        body += element("OriginalPath", a.originalPath);
        body += element("PreAuthorname", a.preAuthorName);
        body += element("PreAuthor", a.preAuthor);
        body += element("PreModified", a.preModified);
        // Left out when not set, unlike the other elements, which are written even when empty.
        if (a.confidential) body += element("isConfidential", "1");
        body += "</Contents>";
    }
    return body + "</ListResult>\n";
}

// A field with a comma, quote or line break is put in quotes and its own quotes are doubled: a"b,c
// becomes "a""b,c". Other text is returned unchanged.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The row carries no column names, so the order of the 23 fields is the format, and one inserted
// in the middle shifts all that follow. Two things differ from listingXml: isEmpty is 1 or 0, and
// the copy's progress comes before its file type.
std::string searchCsvRow(const Node& node, const ListingView& view) {
    const NodeAttributes& a = node.attributes;
    const bool copying = node.activity.has_value();
    const std::vector<std::string> fields = {
        std::to_string(a.editPermission),
        lastModified(node),
        node.name,
        std::to_string(node.size),
        node.folder ? "folder" : "file",
        a.author,
        nameFor(a.authorName, a.author, view.names),
        a.creationDate,
        node.fullPath,
        ownerOf(node, view.user),
        nameFor(a.ownerName, ownerOf(node, view.user), view.names),
        std::to_string(node.timestampMs),
        node.key,
        node.isEmpty ? "1" : "0",
        folderId(node),
        a.lockUserId,
        a.lockUserName,
        a.lockStartTime,
        copying ? "COPY" : "",
        copying ? node.activity->progress : "",
        copying ? (node.folder ? "2" : "1") : "",
        copying ? node.activity->source : "",
        copying ? node.activity->destination : "",
    };
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += csvField(fields[i]);
    }
    return row + "\r\n";
}

std::string aclXml(const std::string& protocolNamespace, const std::vector<AclEntry>& members) {
    std::string body = root("ACLResult", protocolNamespace);
    for (const auto& m : members) {
        body += "<user>" + element("id", m.userId) + element("name", m.name);
        if (!m.flg.empty()) body += element("flg", m.flg);
        body += "</user>";
    }
    return body + "</ACLResult>\n";
}

std::string webLinkXml(const std::string& protocolNamespace, const WebLink& link) {
    // The end of validity, as an RFC 1123 date.
    std::int64_t days = 0;
    // stoll throws on text without a leading number and on one out of range; days then stays 0 and
    // the link ends at its creation time. Text after a number is ignored, so "7x" counts as 7.
    try {
        days = std::stoll(link.validDays);
    } catch (const std::exception&) {
    }
    // Milliseconds become seconds before the days are added: created at 5000 ms with 2 days gives
    // 5 + 172800 = 172805.
    const std::string validUntil = httpDate(link.createdMs / 1000 + days * 86400);
    return root("MakeUrlResult", protocolNamespace) + element("valid-day", validUntil) +
           element("download-key", link.url) + element("download-password", link.password) +
           "</MakeUrlResult>\n";
}

std::string netPrintXml(const std::string& protocolNamespace, const std::string& detail,
                        const std::string& faultDetail) {
    std::string body = root("NetPrintResult", protocolNamespace) + "<ResultInfo>" + element("detail", detail);
    if (!faultDetail.empty()) body += element("faultdetail", faultDetail);
    return body + "</ResultInfo></NetPrintResult>\n";
}

// The key is joined straight onto the root, with no separator added between them. Page numbers
// start at 1 in netPrintListXml.
std::string netPrintPagePath(const std::string& key, int page) {
    return std::string(kNetPrintPagesRoot) + key + "/" + std::to_string(page) + ".jpg";
}

std::string netPrintListXml(const std::string& protocolNamespace,
                            const std::vector<NetPrintRegistration>& list, const std::string& pageBase) {
    auto field = [](const std::string& name, const std::string& value) {
        return "<" + name + " type=\"string\">" + xmlEscape(value) + "</" + name + ">";
    };
    std::string body = root("NetPrintList", protocolNamespace);
    for (const auto& r : list) {
        std::string thumbnail;
        // Page addresses are listed only for a registration with result code 0 and when a base is
        // given; otherwise the thumbnail field is empty. Three pages give three addresses with two
        // bars between them.
        if (r.resultCode == "0" && !pageBase.empty()) {
            for (int page = 1; page <= r.pages; ++page) {
                if (page > 1) thumbnail += "|";
                thumbnail += pageBase + netPrintPagePath(r.key, page);
            }
        }
        // accessKey is the first 8 characters of the key; a shorter key is used whole, as substr
        // from 0 does not throw.
        body += "<FileInfo>" + field("Key", r.key) + field("resultCode", r.resultCode) +
                field("fileName", r.fileName) + field("printID", r.printId) +
                field("uploadDate", r.uploadDate) + field("endDate", r.endDate) + field("thumbnail", thumbnail) +
                field("accessKey", r.key.substr(0, 8)) + field("printableCount", "1") +
                field("printFinishCount", "0") + "</FileInfo>";
    }
    return body + "</NetPrintList>\n";
}

// The size is fixed, so two results differ only in their comment segment.
std::string tinyJpeg(const std::string& comment) { return flatJpeg(comment, 1, 1); }

std::string flatJpeg(const std::string& comment, int width, int height) {
    // Baseline, 8-bit, one grey component: a quantization table of ones, one-code DC and AC
    // Huffman tables (category 0 and end of block, both the code "0"), and one scan in which each
    // 8 x 8 block is those two bits; the last byte is padded with ones.
    width = std::clamp(width, 1, 4096);
    height = std::clamp(height, 1, 4096);
    std::string jpeg = "\xFF\xD8";
    // The segment's length field has 16 bits and counts its own two bytes, so at most 65533 bytes
    // would fit. The cut is by bytes and may split a multi-byte character.
    std::string text = comment.substr(0, 65000);
    jpeg += "\xFF\xFE";
    jpeg += static_cast<char>((text.size() + 2) >> 8);
    jpeg += static_cast<char>((text.size() + 2) & 0xFF);
    jpeg += text;
    // The length is given explicitly because the literal holds zero bytes, at which a plain
    // conversion to std::string would stop.
    jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    jpeg += std::string("\xFF\xC0\x00\x0B\x08", 5);
    // Height comes before width, high byte first: 300 is written as 1 and 44.
    jpeg += static_cast<char>(height >> 8);
    jpeg += static_cast<char>(height & 0xFF);
    jpeg += static_cast<char>(width >> 8);
    jpeg += static_cast<char>(width & 0xFF);
    jpeg += std::string("\x01\x01\x11\x00", 4);
    for (char tableClass : {'\x00', '\x10'}) {
        jpeg += std::string("\xFF\xC4\x00\x14", 4);
        jpeg += tableClass;
        jpeg += '\x01';
        jpeg += std::string(15, '\x00');
        jpeg += '\x00';
    }
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // Sizes are rounded up to whole blocks: 17 x 8 gives 3 x 1 blocks and 6 bits, so no full byte
    // and a last one of 0xFF >> 6 = 0x03. The bit count is even, so that last byte is 0x3F, 0x0F
    // or 0x03; no 0xFF occurs in the scan data, which would need a stuffed zero after it.
    const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>((height + 7) / 8);
    const std::size_t bits = 2 * blocks;
    jpeg += std::string(bits / 8, '\x00');
    if (bits % 8 != 0) jpeg += static_cast<char>(0xFF >> (bits % 8));
    jpeg += "\xFF\xD9";
    return jpeg;
}

}  // namespace emu
