#pragma once
// The bodies the storage endpoint answers with: folder listings (XML in the protocol namespace),
// search and chat-room rows (CSV), access lists, web-link and net-print answers, and the small
// JPEG that stands for a page image.

#include <map>
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"

namespace emu {

// User id → display name, for author and owner names the tree does not hold.
using UserNames = std::map<std::string, std::string>;

// What a listed node looks like to one user.
struct ListingView {
    UserRef user;
    UserNames names;
};

// <?xml ...?><ListResult xmlns="ns"><Contents>...</Contents>...</ListResult>, one Contents per
// node with every child the client reads (no prefix, so the literal "<Contents>" appears).
std::string listingXml(const std::string& protocolNamespace, const std::vector<Node>& nodes,
                       const ListingView& view);

// One CSV row (RFC 4180, CRLF-terminated) of the 23 search columns for a node.
std::string searchCsvRow(const Node& node, const ListingView& view);
// Quotes a field when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

// <ACLResult xmlns="ns"><user><id/><name/>[<flg/>]</user>...</ACLResult>
std::string aclXml(const std::string& protocolNamespace, const std::vector<AclEntry>& members);

// <MakeUrlResult xmlns="ns"><valid-day/><download-key/><download-password/></MakeUrlResult>
std::string webLinkXml(const std::string& protocolNamespace, const WebLink& link);

// <NetPrintResult xmlns="ns"><ResultInfo><detail/>[<faultdetail/>]</ResultInfo></NetPrintResult>
std::string netPrintXml(const std::string& protocolNamespace, const std::string& detail,
                        const std::string& faultDetail);
// <NetPrintList xmlns="ns"><FileInfo>...</FileInfo>...</NetPrintList>. With a page base
// ("http://host:port"), a printable registration's "thumbnail" lists the addresses of its page
// images, pageBase + netPrintPagePath(key, n), joined by "|".
std::string netPrintListXml(const std::string& protocolNamespace,
                            const std::vector<NetPrintRegistration>& list, const std::string& pageBase = "");
// "/netprint-pages/<key>/<n>.jpg": a page image of the print service, served without sign-in.
inline constexpr const char* kNetPrintPagesRoot = "/netprint-pages/";
std::string netPrintPagePath(const std::string& key, int page);

// A valid 1×1 grey baseline JPEG carrying `comment` in a COM segment (so pages differ).
std::string tinyJpeg(const std::string& comment);
// A flat grey baseline JPEG of width x height pixels (1 to 4096 each) with the comment.
std::string flatJpeg(const std::string& comment, int width, int height);

}  // namespace emu
