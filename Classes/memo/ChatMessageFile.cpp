// The chat message file: names, bodies, the write and the readers.
#include "Classes/memo/ChatMessageFile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/xml/XmlAnswerBudget.h"

namespace {

// Spelling of a shared path as shown to users. It has no leading slash, unlike the two server
// prefixes that isAcceptedChatAttachmentPath compares with, so it needs its own case there.
constexpr const char* kSharedFolderDisplayPrefix = "共有フォルダ/";
// A message upload (upload type 2, sent at once for chat paths).
constexpr std::int64_t kChatUploadType = 2;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// libxml2 takes strings as unsigned bytes; the cast changes the pointer type and copies nothing,
// so the text must outlive the call.
const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// An element holding one CDATA section of the text.
void addCdataChild(xmlDoc* doc, xmlNode* parent, const char* name, std::string_view text) {
    // The element is made without content because xmlNewChild reads its content argument as markup
    // with entity references. The CDATA block takes the text as it stands, so "a & b" needs no
    // escaping.
    xmlNode* element = xmlNewChild(parent, nullptr, xml(name), nullptr);
    xmlAddChild(element, xmlNewCDataBlock(doc, reinterpret_cast<const xmlChar*>(text.data()),
                                          static_cast<int>(text.size())));
}

// The text and CDATA below a node, in document order. Entity references are not followed.
void appendText(const xmlNode* node, std::string& out) {
    // Pieces are joined without a separator, so a text spread over several sections or nested
    // elements comes back as one string. Other node types, such as comments, add nothing.
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content) out += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            appendText(child, out);
        }
    }
}

// Keeps empty pieces: "a//b" at "/" gives "a", "" and "b", and a text without the separator gives
// one piece. Both readers rely on this, one to count pieces and one to find empty path components.
// The separator must not be empty, or the search position would not advance.
std::vector<std::string> splitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string_view::npos; from = at + separator.size())
        parts.emplace_back(text.substr(from, at - from));
    parts.emplace_back(text.substr(from));
    return parts;
}

}  // namespace

std::string chatMessageName(std::string_view tag, std::string_view text,
                            const std::optional<ChatAttachment>& attachment) {
    // The text is cut before it is encoded, so the cut cannot fall inside an escape sequence.
    // Without an attachment the name ends with the second tag, which parseChatMessageName reads
    // back as an empty path.
    std::string name = std::string(tag) + urlEncoded(nameTextPart(text)) + std::string(tag);
    if (attachment) name += urlEncoded(attachment->path);
    return name;
}

std::string chatMessagePath(std::string_view roomFullPath, std::string_view month, std::string_view name) {
    // No slash is put between "/CHATPLAIN" and the room, so the room path must bring its own:
    // "/team" with month "2024/05" and name "n" gives "/CHATPLAIN/team/.CHAT./2024/05/n".
    return "/CHATPLAIN" + std::string(roomFullPath) + "/.CHAT./" + std::string(month) + "/" + std::string(name);
}

std::string chatAttachmentFolder(std::string_view roomFullPath) {
    return ns::appendingPathComponent("/SHAREFILE", roomFullPath) + "/Attachment_Folder";
}

namespace {

// The body document; no attachment: neither "filename" nor "attach".
std::string chatBodyDocument(std::string_view text, const ChatAttachment* attachment) {
    // The document owns every node linked into it, so freeing it at the end of the scope frees the
    // whole tree.
    Doc doc(xmlNewDoc(xml("1.0")));
    // Must be a libxml2 copy, because xmlFreeDoc frees this field together with the document.
    doc->encoding = xmlStrdup(xml("UTF-8"));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xml("chatcontent"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    addCdataChild(doc.get(), root, "chatdetail", text);
    if (attachment) {
        addCdataChild(doc.get(), root, "filename", attachment->name);
        addCdataChild(doc.get(), root, "attach", attachment->path);
    }
    xmlChar* dump = nullptr;
    int size = 0;
    // Format 0 adds no indentation, so no blank text appears between the elements. libxml2
    // allocates the buffer, which is copied into the string and then given back with xmlFree.
    xmlDocDumpFormatMemoryEnc(doc.get(), &dump, &size, "UTF-8", 0);
    std::string body(reinterpret_cast<const char*>(dump), static_cast<std::size_t>(size));
    xmlFree(dump);
    return body;
}

}  // namespace

std::string makeChatTextXMLString(std::string_view text, std::string_view attachmentName,
                                  std::string_view attachmentPath) {
    if (attachmentName == kNoChatAttachment) return chatBodyDocument(text, nullptr);
    const ChatAttachment attachment{std::string(attachmentName), std::string(attachmentPath)};
    return chatBodyDocument(text, &attachment);
}

// The composer's own flag says whether there is an attachment: one whose name is "F" is written
// with its name and path.
std::string chatMessageBody(std::string_view text, const std::optional<ChatAttachment>& attachment) {
    return chatBodyDocument(text, attachment ? &*attachment : nullptr);
}

std::int64_t writeChatMessage(const std::string& text, const std::optional<ChatAttachment>& attachment) {
    auto record = commonAppDelegate::configDefine();
    auto manager = commonAppDelegate::calDataManger();
    // The tag must come out kChatTagLength characters long: parseChatMessageName cuts exactly that
    // many from the front of a name and looks for the same characters again behind the text.
    const std::string tag = makeUniqueFileName("chat", record ? record->deviceID().value_or("") : "");
    const std::string name = chatMessageName(tag, text, attachment);
    const std::string room = manager ? manager->currentChatRoomFullPath().value_or("") : "";
    const std::string path = chatMessagePath(room, Path::partialCurrentMouthPathFromDate(), name);
    const std::string url = Path::urlPathFromPath(path).value_or(path);
    // Sent at once: the composer says the server's answer; a path left with an empty part (no
    // room chosen) is said here.
    const auto answer = StorageServiceLogic::uploadFileNewMemoApi(
        textDataFromString(chatMessageBody(text, attachment)), url, url, kChatUploadType, name, true, std::nullopt);
    if (answer.outcome == StorageServiceLogic::UploadOutcome::badPath) StorageServiceLogic::alertUploadNotDone(answer);
    return answer.code;
}

std::optional<ChatMessageNameParts> parseChatMessageName(std::string_view displayName) {
    if (displayName.size() < kChatTagLength) return std::nullopt;
    // The tag's form is not checked. Whatever the first 36 bytes are, they serve as the separator.
    const std::string_view tag = displayName.substr(0, kChatTagLength);
    // The name begins with the tag, so the first piece is empty. With T for the tag, "ThiT" splits
    // into "", "hi" and "". A single tag gives two pieces and a third one gives four, and both are
    // refused.
    const auto parts = splitAt(displayName, tag);
    if (parts.size() != 3) return std::nullopt;
    auto text = urlDecoded(parts[1]);
    auto path = urlDecoded(parts[2]);
    if (!text || !path) return std::nullopt;
    return ChatMessageNameParts{std::string(tag), std::move(*text), std::move(*path)};
}

bool isDeletedChatMessageName(std::string_view displayName) {
    return ns::hasPrefix(displayName, kDeletedChatMessagePrefix);
}

std::optional<std::vector<std::string>> parseChatTextXMLString(std::string_view body) {
    if (body.empty()) return std::nullopt;
    std::string text;
    std::string name;
    std::string path;
    // Bodies come from other users: no network, no entity substitution, no DTD loading, the
    // parser's own size limits.
    constexpr int kOptions = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_NOERROR |
                             XML_PARSE_NOWARNING;
    // Runs ahead of libxml2, so a refused body is not parsed at all. The answer is then nothing,
    // as for an empty body, while a body that fails in the parser still gives one empty text.
    if (ns::XmlMarkupScan::refusalOf(body, ns::XmlMarkupScan::maxTreeElements(body.size()))) return std::nullopt;
    // The parser takes an int length, hence the clamp before the cast. The encoding argument takes
    // precedence over the one the body declares.
    Doc doc(xmlReadMemory(body.data(), static_cast<int>(std::min<std::size_t>(body.size(), INT32_MAX)), nullptr,
                          "UTF-8", kOptions));
    // After a failed parse there is no root, the loop does not run, and the result is one empty
    // text.
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    for (const xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->name) continue;
        const std::string_view tag(reinterpret_cast<const char*>(child->name));
        std::string* target = tag == "chatdetail" ? &text : tag == "filename" ? &name : tag == "attach" ? &path : nullptr;
        if (!target) continue;
        // Clearing first makes a repeated element replace the earlier value instead of being
        // appended to it.
        target->clear();
        appendText(child, *target);
    }
    // The name alone decides: a body with an "attach" path but a missing or empty "filename" is
    // returned as text only.
    if (name.empty()) return std::vector<std::string>{text};
    return std::vector<std::string>{text, name, path};
}

bool isAcceptedChatAttachmentPath(std::string_view path) {
    // Comes first because the byte tests below rely on well-formed sequences.
    if (!ns::isValidUTF8(path)) return false;
    std::string_view rest;
    if (ns::hasPrefix(path, kSharedFolderDisplayPrefix)) {
        rest = path.substr(std::string_view(kSharedFolderDisplayPrefix).size());
    } else if (ns::hasPrefix(path, "/SHAREFILE/")) {
        // 11 is the length of "/SHAREFILE/" and 13 below that of "/SHAREFOLDER/". The closing
        // slash is part of the prefix, so "/SHAREFILEX/a" does not match.
        rest = path.substr(11);
    } else if (ns::hasPrefix(path, "/SHAREFOLDER/")) {
        rest = path.substr(13);
    } else {
        return false;
    }
    if (rest.empty()) return false;
    for (const std::string& part : splitAt(rest, "/")) {
        // A trailing or doubled slash leaves an empty piece, so "/SHAREFILE/a/" is refused as well
        // as "/SHAREFILE/a//b".
        if (part.empty() || part == "." || part == "..") return false;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(part[i]);
            // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so these ASCII tests
            // cannot hit the inside of one. The next test sees the C1 controls as pairs: U+0085 is
            // C2 85 and is refused, U+00A0 is C2 A0 and passes.
            if (c < 0x20 || c == 0x7F || c == '?' || c == '#') return false;
            // U+0080 to U+009F, the C1 controls.
            if (c == 0xC2 && i + 1 < part.size() && static_cast<unsigned char>(part[i + 1]) < 0xA0) return false;
        }
    }
    return true;
}
