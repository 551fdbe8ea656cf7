/*
 * Keeps the events, contacts, contact groups, change log and call list of each company in memory
 * and answers the HTTP requests that read and change them with XML. A request goes through
 * handle(), which identifies the account, splits the path and takes the one lock before the first
 * segment picks schedule(), records() or log(). A stored record is the markup of its root's
 * children beside the author and sharing values read from it. written() builds both for client
 * bodies and for seeds alike, and reads filter with visible() and add a per-reader "isowner". The
 * public add and read methods take the same lock themselves, and loadDataFile() stores groups
 * before contacts because a contact needs its group's key.
 */
#include "tools/emulator/GroupwareRecords.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/xml/XmlDocument.h"
#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/FolderTree.h"
#include "tools/emulator/GroupwareDataFile.h"
#include "tools/emulator/HttpText.h"
#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

const char* const kXmlType = "text/xml; charset=utf-8";

std::int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Works byte by byte, so multibyte UTF-8 sequences pass through unchanged. The apostrophe is left
// as it is, which is enough for element text and for attributes in double quotes.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The path split into decoded segments; none when a segment does not decode or is "." / "..".
std::optional<std::vector<std::string>> segments(const std::string& path) {
    std::vector<std::string> out;
    // Starts after the leading slash. For "/PHONEBOOK/" the first round takes "PHONEBOOK" (1 to
    // 10). The second starts at 11, the end of the path, where the empty part is accepted, so a
    // trailing slash adds no segment.
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (!part.empty()) {
            // Decoding comes after the split, so an encoded slash cannot make an extra segment; a
            // decoded part that contains one is refused just below. Handlers can therefore join
            // segments with "/" to build map keys.
            auto decoded = percentDecode(part);
            if (!decoded || decoded->size() > kMaxPathPartBytes || *decoded == "." || *decoded == ".." ||
                decoded->find('/') != std::string::npos)
                return std::nullopt;
            out.push_back(*decoded);
        } else if (next != path.size()) {
            return std::nullopt;  // an empty segment inside the path
        }
        pos = next + 1;
    }
    return out;
}

bool allDigits(const std::string& text, std::size_t width) {
    // The width is exact: "05" passes for width 2, "5" does not. The lambda takes unsigned char
    // because isdigit is undefined for negative char values.
    return text.size() == width &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The largest record body taken: a contact or an event is a few kilobytes.
constexpr std::size_t kMaxRecordBody = 1u << 20;

// A record body as the company's answers serve it: UTF-8. A body in another encoding (an XML
// declaration naming it, or a byte-order mark) is written again as UTF-8 from the parsed document,
// so that its bytes never go into an answer that says UTF-8.
struct RecordBody {
    // Callers look at this first and return it as the answer; utf8 is meant to be used only when
    // no refusal is set.
    std::optional<Response> refusal;
    std::string utf8;
};

// The body read, or why it is refused, as a server refuses it: past the size (413), or not a
// well-formed XML document (400; a character reference XML 1.0 cannot carry would make every list
// that holds the record unreadable). Parsed as the client parses what it reads: without network or
// DTD, and a document that declares an entity is refused (its references would make every list
// that holds the record not well-formed).
RecordBody readRecordBody(const std::string& body) {
    // Checked before parsing, so an oversized body costs no parse. A body of exactly 1048576 bytes
    // is still taken.
    if (body.size() > kMaxRecordBody) return {errorResponse(413, "EntityTooLarge", "The record is too large."), {}};
    auto parsed = ns::XmlDocument::parse(body);
    if (!parsed) return {errorResponse(400, "MalformedXML", "The record is not well-formed XML."), {}};
    // A borrowed pointer: nothing here frees the document, so it may be used only while parsed is
    // alive.
    xmlDocPtr document = parsed->raw();
    const auto* declared = reinterpret_cast<const char*>(document->encoding);
    RecordBody read;
    // Both tests are needed. A body in ISO-2022-JP holds only ASCII bytes and so passes as UTF-8,
    // yet its declaration says the bytes mean something else. When both hold, the client's bytes
    // are kept exactly as sent.
    if (isUtf8(body) && (declared == nullptr || equalsIgnoreCase(declared, "UTF-8"))) {
        read.utf8 = body;
    } else {
        // libxml2 allocates the buffer and it has to be released with xmlFree. If the dump fails,
        // utf8 stays empty and the check below turns that into a refusal.
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(document, &text, &size, "UTF-8");
        if (text != nullptr && size > 0) read.utf8.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
        xmlFree(text);
        if (read.utf8.empty() || !isUtf8(read.utf8))
            read.refusal = errorResponse(400, "MalformedXML", "The record cannot be written as UTF-8.");
    }
    return read;
}

// The children of the body's root element, as markup; none when the body has no root element.
std::optional<std::string> rootChildren(const std::string& body) {
    std::size_t pos = 0;
    while (true) {
        pos = body.find('<', pos);
        if (pos == std::string::npos) return std::nullopt;
        if (body.compare(pos, 2, "<?") == 0 || body.compare(pos, 2, "<!") == 0) {
            pos = body.find('>', pos);
            if (pos == std::string::npos) return std::nullopt;
            continue;
        }
        break;
    }
    const std::size_t close = body.find('>', pos);
    if (close == std::string::npos) return std::nullopt;
    // A self-closing root is a record without children, which is an empty string and not "none";
    // callers answer 400 only for "none".
    if (body[close - 1] == '/') return std::string();
    // The last end tag is taken as the root's, so everything between it and the root's start tag
    // is kept as written, nested elements and whitespace included.
    const std::size_t end = body.rfind("</");
    if (end == std::string::npos || end < close) return std::nullopt;
    return body.substr(close + 1, end - close - 1);
}

// Undoes xmlEscape in a single pass, so text produced by a replacement is not read again: an
// escaped ampersand followed by "lt;" gives the literal text "&lt;" and no angle bracket. Numeric
// references and unknown entities are copied as they stand.
std::string xmlUnescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool done = false;
            for (const auto& [entity, c] : kEntities) {
                if (text.compare(i, std::strlen(entity), entity) == 0) {
                    out += c;
                    // One less than the entity's length, because the loop's own increment steps
                    // over the last character.
                    i += std::strlen(entity) - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += text[i];
    }
    return out;
}

// A child element of a record, found in the record's markup: <name .../> or <name ...>text</name>
// (text without markup). `begin`/`end` bound the element, `textBegin`/`textEnd` its text.
struct ChildElement {
    std::size_t begin = 0, end = 0;
    // Equal for an element without text, so childText() reads it as "".
    std::size_t textBegin = 0, textEnd = 0;
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Every child element of that name, in order, until `found` answers false, in one pass over the
// markup: each candidate looks
// no further than the next '>' and the next '<', and those are found once for all candidates
// that share them, so a record of megabytes costs a few passes, never one per character.
template <typename Found>
void forEachChild(const std::string& children, const std::string& name, Found&& found) {
    // Left without a closing bracket so that tags with attributes match too; the character after
    // the name then decides whether the name really ends there.
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    const std::size_t npos = std::string::npos;
    std::size_t nextGt = 0, nextGtFrom = npos;  // the first '>' at or after nextGtFrom
    std::size_t nextLt = 0, nextLtFrom = npos;  // the first '<' at or after nextLtFrom
    // Searches again only when the last answer cannot serve. With a '>' at 40 found from 10,
    // asking from 25 returns 40 at once, while asking from 41 starts a new search. A remembered
    // "not found" holds for every later position.
    auto firstGt = [&](std::size_t from) {
        if (nextGtFrom == npos || from < nextGtFrom || (nextGt != npos && from > nextGt)) {
            nextGt = children.find('>', from);
            nextGtFrom = from;
        }
        return nextGt;
    };
    auto firstLt = [&](std::size_t from) {
        if (nextLtFrom == npos || from < nextLtFrom || (nextLt != npos && from > nextLt)) {
            nextLt = children.find('<', from);
            nextLtFrom = from;
        }
        return nextLt;
    };
    std::size_t pos = 0;
    while ((pos = children.find(open, pos)) != npos) {
        const std::size_t after = pos + open.size();
        // The markup ends right after the name, so no complete element can follow.
        if (after >= children.size()) return;
        std::size_t tagEnd = npos;
        if (children.compare(after, 2, "/>") == 0) {
            if (!found(ChildElement{pos, after + 2, after, after})) return;
            pos = after + 2;
            continue;
        }
        if (children[after] == '>') {
            tagEnd = after;
        } else if (isXmlSpace(children[after])) {
            tagEnd = firstGt(after);
            if (tagEnd == npos) return;
            // A self-closing tag with attributes. Its text range is empty and placed at the end of
            // the element.
            if (children[tagEnd - 1] == '/') {
                if (!found(ChildElement{pos, tagEnd + 1, tagEnd + 1, tagEnd + 1})) return;
                pos = tagEnd + 1;
                continue;
            }
        } else {
            // The name only begins like the one wanted: a search for "owner" meets "ownername"
            // here and goes on after the shared part.
            pos = after;
            continue;
        }
        // The text runs to the next '<'. If that is not this element's own end tag, the element
        // holds markup instead of plain text; it is not reported and the scan continues inside it.
        const std::size_t textEnd = firstLt(tagEnd + 1);
        if (textEnd == npos) return;
        if (children.compare(textEnd, close.size(), close) == 0) {
            if (!found(ChildElement{pos, textEnd + close.size(), tagEnd + 1, textEnd})) return;
            pos = textEnd + close.size();
            continue;
        }
        pos = after;
    }
}

std::optional<ChildElement> firstChild(const std::string& children, const std::string& name) {
    std::optional<ChildElement> first;
    // Answering false ends the scan at the first match, so the rest of the markup is not read.
    forEachChild(children, name, [&](const ChildElement& element) {
        first = element;
        return false;
    });
    return first;
}

// The text of the first child element of that name ("" when missing or empty).
std::string childText(const std::string& children, const std::string& name) {
    const auto element = firstChild(children, name);
    if (!element) return std::string();
    return xmlUnescape(children.substr(element->textBegin, element->textEnd - element->textBegin));
}

// The children with the first child of that name set to the text (added when missing).
std::string withChild(const std::string& children, const std::string& name, const std::string& text,
                      const char* type = "string") {
    // Only the text is escaped; name and type go in as they are, so callers must pass plain names.
    // An element that is replaced loses its old attributes and gets just this type.
    const std::string element =
        "<" + name + " type=\"" + type + "\">" + xmlEscape(text) + "</" + name + ">";
    const auto found = firstChild(children, name);
    if (!found) return children + element;
    // The new element takes the place of the old one, so the order of the children is kept; only a
    // missing child goes to the end.
    return children.substr(0, found->begin) + element + children.substr(found->end);
}

// The children without any child of that name.
std::string withoutChild(const std::string& children, const std::string& name) {
    std::string out;
    // The end of the last removed element. Each match copies the stretch before it, and the tail
    // is copied after the scan, so with no match the result equals the input.
    std::size_t kept = 0;
    forEachChild(children, name, [&](const ChildElement& element) {
        out.append(children, kept, element.begin - kept);
        kept = element.end;
        return true;
    });
    out.append(children, kept, std::string::npos);
    return out;
}

// ---- the standard group in the reader's language
// The server makes each user's standard group under its Japanese name and answers that name in
// the language the request's "x-locale" asks for; a name the user changed is answered as stored.
std::string standardGroupInReadersLanguage(const std::string& children, const std::string& locale) {
    static const std::string kJapaneseName = "標準グループ";
    if (childText(children, "noDelete") != "1" || childText(children, "groupName") != kJapaneseName) return children;
    // A prefix test, so "en" and "en-US" both match; it is case-sensitive. Only the copy being
    // answered changes, so the stored name still compares equal at the next read.
    if (locale.rfind("en", 0) == 0) return withChild(children, "groupName", "Standard Group");
    if (locale.rfind("zh", 0) == 0) return withChild(children, "groupName", "标准群组");
    return children;
}
// ---- end of the standard group in the reader's language

// The children with their "keyid" set to key (added when missing).
std::string withKey(const std::string& children, const std::string& key) {
    return withChild(children, "keyid", key);
}

// Takes the leading number as stol does: "2abc" gives 2. Empty text, text without a number and
// values out of range give 0, which as a share range means visible to the author only.
long integerOf(const std::string& text) {
    try {
        return std::stol(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// The query's value for name, percent-decoded; "" when absent.
std::string queryValue(const std::string& query, const std::string& name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t next = query.find('&', pos);
        if (next == std::string::npos) next = query.size();
        const std::string pair = query.substr(pos, next - pos);
        const std::size_t eq = pair.find('=');
        // Without "=" eq is npos, so substr takes the whole pair as the name and the value becomes
        // "". The name is compared undecoded, and the first pair that matches wins.
        if (pair.substr(0, eq) == name) {
            const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            // A value whose percent encoding is broken is used as it was sent instead of being
            // dropped.
            return percentDecode(value).value_or(value);
        }
        pos = next + 1;
    }
    return std::string();
}

}  // namespace

// GroupwareRecords::State holds these, so they are not file-local.
namespace groupware_records {

// A stored record with what the server decides by: its author and its sharing.
struct Record {
    std::string children;  // without "isowner"
    // Compared with user ids to decide about reading, replacing and deleting; it stays the same
    // when another user replaces the record.
    std::string author;
    // 0: the author only; 1: also members of the folders in targets; 2: every user of the company.
    // visible() treats any other value like 0.
    int range = 0;
    std::vector<std::string> targets;  // folder ids
    // 1 lets users who can see the record replace it, though not change its sharing; deleting
    // stays with the author.
    int editPermission = 0;
};

// Day, half and key together repeat the path the event is stored under, so they must not change
// without moving the map entry.
struct Event {
    std::string day;   // "yyyy/mm/dd"
    std::string half;  // "AM" or "PM"
    std::string key;
    Record record;
};

// Everything of one company. The maps are ordered by their text keys: events come by date, then AM
// before PM, but within a half day "ev10" comes before "ev2".
struct Company {
    std::map<std::string, Event> events;  // "yyyy/mm/dd/AM|PM/key"
    std::map<std::string, Record> contacts;
    std::map<std::string, Record> groups;
    // Entries stand in the order they were added; log() reads them from the back to give the
    // latest first.
    std::map<std::string, std::vector<LogEntry>> log;  // by day
    std::vector<CallEntry> calls;
};

}  // namespace groupware_records

namespace {

using groupware_records::Company;
using groupware_records::Event;
using groupware_records::Record;

// Who acts: company, user id and display name.
struct Actor {
    std::string companyCode;
    std::string userId;
    std::string userName;
};

std::string localDayText(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    // Ten characters and the terminator fit. The fixed width with leading zeros makes day texts
    // sort by date and lets them be compared as prefixes.
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m/%d", &parts);
    return text;
}

}  // namespace

// Held by shared_ptr and shared with the route handlers, so it stays alive as long as either side
// needs it. Apart from handle(), the member functions here do not take the lock; those that touch
// companies expect the caller to hold it.
struct GroupwareRecords::State {
    State(StorageService::Hooks h, std::string ns, FolderTree* t)
        : hooks(std::move(h)), protocolNamespace(std::move(ns)), tree(t) {}

    // Constant after construction, which is why handle() can look up the account before it takes
    // the lock.
    const StorageService::Hooks hooks;
    const std::string protocolNamespace;
    FolderTree* const tree;  // outlives the records (both belong to the same server); may be null
    // Guards companies. The mutex is not recursive, so code that runs under it must not call the
    // public add or read methods of GroupwareRecords.
    mutable std::mutex lock;
    std::map<std::string, Company> companies;
    // One counter for all companies and record kinds: the first event may be "ev1" and the next
    // contact "c2". A number is not used twice while the server runs, even after a delete.
    std::atomic<unsigned long> counter{0};

    // The body goes in as markup, so callers have to escape plain text before they pass it.
    Response answer(const std::string& body) const {
        return Response::text(200,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result xmlns=\"" +
                                  protocolNamespace + "\">" + body + "</Result>",
                              kXmlType);
    }

    static Response badPath() { return errorResponse(400, "InvalidArgument", "The path is not valid."); }
    static Response notFound() { return errorResponse(404, "NotFound", "No such record."); }
    static Response notAllowed() { return errorResponse(403, "NotAllowed", "The user may not change this record."); }
    // The body is empty; the client learns the key of its new record from the header, and later
    // needs it in the path to replace or delete the record.
    static Response created(const std::string& key) {
        Response r = Response::text(201, "", "text/plain");
        r.headers.emplace_back("x-qvr-keyid", key);
        return r;
    }

    std::string newKey(const char* prefix) { return prefix + std::to_string(++counter); }

    // Files the entry under the local day of the write, not under the day of the event it
    // concerns. The record's markup is copied in, so the entry keeps the state at that moment even
    // after the record changes or goes away.
    void logWrite(Company& company, const char* type, const char* act, const std::string& name,
                  const std::string& children) {
        LogEntry entry{type, act, name, httpDate(nowSeconds()), "", children};
        company.log[today()].push_back(std::move(entry));
    }

    // ---- departments

    // The shared folder of a folder id, none when the id names no folder of the shared tree.
    std::optional<Node> department(const std::string& companyCode, const std::string& folderId) const {
        if (!tree || folderId.empty()) return std::nullopt;
        auto node = tree->findById(UserRef{companyCode, ""}, folderId);
        // A plain file, a folder outside the shared tree and the shared tree's root all count as
        // no department, so sharing with them gives nobody access.
        if (!node || !node->folder || !node->shared || node->fullPath == "/") return std::nullopt;
        return node;
    }

    // Dereferences tree unchecked; call it only with a folder that department() returned, as that
    // proves the tree exists.
    bool isMember(const std::string& companyCode, const Node& folder, const std::string& userId) const {
        auto members = tree->acl(companyCode, folder.fullPath);
        // A folder without a member list is open to the whole company.
        if (!members) return true;
        return std::any_of(members->begin(), members->end(),
                           [&](const AclEntry& member) { return member.userId == userId; });
    }

    // Worked out at each read from the current folders and members, so a change of membership
    // takes effect without touching the record. For range 1 one matching folder is enough, and a
    // target that no longer names a shared folder is passed over.
    bool visible(const std::string& companyCode, const Record& record, const std::string& userId) const {
        if (record.author == userId) return true;
        if (record.range == 2) return true;
        if (record.range != 1) return false;
        for (const auto& target : record.targets) {
            auto folder = department(companyCode, target);
            if (folder && isMember(companyCode, *folder, userId)) return true;
        }
        return false;
    }

    // Folder names joined by spaces, such as "Sales Design"; targets that name no folder are left
    // out. Called only when a record is written, so a folder renamed later shows its old name
    // until the record is written again.
    std::string rangeDetail(const std::string& companyCode, const Record& record) const {
        if (record.range != 1) return std::string();
        std::string names;
        for (const auto& target : record.targets) {
            auto folder = department(companyCode, target);
            if (!folder) continue;
            if (!names.empty()) names += ' ';
            names += folder->name;
        }
        return names;
    }

    // Falls back to the user id when there is no account list or the user is not in it, so a
    // record always gets a name to show.
    std::string displayName(const std::string& companyCode, const std::string& userId) const {
        if (hooks.companyAccounts) {
            for (const auto& account : hooks.companyAccounts(companyCode)) {
                if (account.account.userId == userId) return account.account.userName;
            }
        }
        return userId;
    }

    // The record of a written body: sharing read from it, the server's fields set. `stored` is
    // the record replaced by a PUT (none for a new one); `keepSharing` keeps its sharing.
    // A seed may bring its own "acttime" (keepActTime).
    Record written(const std::string& companyCode, const std::string& children, const Actor& writer,
                   const Record* stored, bool keepSharing, bool keepActTime = false) const {
        // Built apart from stored and returned by value. Callers assign the result over the very
        // record that stored points to, so stored must stay unchanged until this is complete.
        Record record;
        record.author = stored ? stored->author : writer.userId;
        // An editor who is not the author cannot change who sees the record: the sharing in the
        // body is ignored, and further down the stored values are written over it.
        if (stored && keepSharing) {
            record.range = stored->range;
            record.targets = stored->targets;
            record.editPermission = stored->editPermission;
        } else {
            record.range = static_cast<int>(integerOf(childText(children, "shareRange")));
            // Empty slots are skipped, so targets holds between zero and three folder ids, in slot
            // order.
            for (const char* name : {"shareTarget1", "shareTarget2", "shareTarget3"}) {
                if (std::string target = childText(children, name); !target.empty()) record.targets.push_back(target);
            }
            record.editPermission = static_cast<int>(integerOf(childText(children, "editpermission")));
        }
        // This value depends on who reads and is added by readAs(); a copy left in the stored
        // markup would appear twice in the answer.
        std::string text = withoutChild(children, "isowner");
        if (stored && keepSharing) {
            text = withChild(text, "shareRange", std::to_string(record.range), "integer");
            // Writes all three slots so that none from the body survives. With the single target
            // "7", the first slot gets "7" and the other two become empty.
            for (std::size_t i = 0; i < 3; ++i) {
                text = withChild(text, "shareTarget" + std::to_string(i + 1),
                                 i < record.targets.size() ? record.targets[i] : std::string());
            }
            text = withChild(text, "editpermission", std::to_string(record.editPermission), "integer");
        }
        // A replaced record keeps the names it was first stored with, so a user's later change of
        // name does not reach it. Only a new record looks the name up.
        const std::string authorName =
            stored ? childText(stored->children, "authorname") : displayName(companyCode, writer.userId);
        text = withChild(text, "author", record.author);
        text = withChild(text, "authorname", authorName);
        text = withChild(text, "owner", stored ? childText(stored->children, "owner") : record.author);
        text = withChild(text, "ownername", stored ? childText(stored->children, "ownername") : authorName);
        // The time of this write, except for a seed that brings its own non-empty value. Client
        // writes leave keepActTime off, so a time in their body is overwritten.
        if (!keepActTime || childText(text, "acttime").empty()) text = withChild(text, "acttime", httpDate(nowSeconds()));
        record.children = text;
        // Comes after the sharing is settled, since the detail is derived from it, and replaces
        // whatever detail the body carried.
        record.children = withChild(record.children, "sharerangedetail", rangeDetail(companyCode, record));
        return record;
    }

    // The record as a reader gets it.
    static std::string readAs(const Record& record, const std::string& userId) {
        // Added to a copy for each answer; the same record gives 1 to its author and 0 to everyone
        // else.
        return record.children + "<isowner type=\"integer\">" + (record.author == userId ? "1" : "0") + "</isowner>";
    }

    // Whether the writer may replace the record; keepSharing set when not as its author.
    bool mayPut(const std::string& companyCode, const Record& record, const std::string& userId,
                bool& keepSharing) const {
        // Set before the decision, so it also has a value when the answer is no. The author may
        // always replace the record; another user needs edit permission 1 and must be able to see
        // it.
        keepSharing = record.author != userId;
        if (!keepSharing) return true;
        return record.editPermission == 1 && visible(companyCode, record, userId);
    }

    Response handle(const Request& request) {
        // A missing header is passed on as an empty string. The account is settled before the path
        // is looked at, so an unknown user gets 401 even for a bad path.
        auto account = hooks.accountForAuthorization(request.header("Authorization").value_or(""));
        if (!account) return errorResponse(401, "PE003", "Not authorized.");
        if (account->disabled) return errorResponse(403, "PE006", "The user may not sign in.");
        if (account->suspended) return errorResponse(403, "SuspendAccount", "The account is suspended.");
        auto parts = segments(request.path);
        if (!parts || parts->empty()) return badPath();
        const Actor actor{account->account.companyCode, account->account.userId, account->account.userName};
        // Taken once the account and path are known and held until the answer is built, because
        // the handlers work with references and iterators into the maps.
        std::lock_guard guard(lock);
        // Creates an empty company at its first request, so reads find empty maps and need no
        // special case. All handlers get just this entry, which keeps the companies apart.
        Company& company = companies[actor.companyCode];
        const std::string& root = parts->front();
        if (root == "SCHEDULE") return schedule(request, actor, company, *parts);
        if (root == "PHONEBOOK")
            return records(request, actor, company, company.contacts, *parts, "PhoneBookItem", "phonebook", "c");
        if (root == "PHONEBOOKGROUP")
            return records(request, actor, company, company.groups, *parts, "PhoneGroupItem", "phonebookgroup", "g");
        if (root == "LOG") return log(request, actor, company, *parts);
        return notFound();
    }

    // The number of segments selects the operation: three read a month, four a day, five with AM
    // or PM take a new event, and six name one event for PUT or DELETE. Each check relies on the
    // ones above it.
    Response schedule(const Request& request, const Actor& actor, Company& company,
                      const std::vector<std::string>& p) {
        const std::string& m = request.method;
        if (p.size() < 3 || !allDigits(p[1], 4) || !allDigits(p[2], 2)) return badPath();
        const std::string month = p[1] + "/" + p[2];
        if (m == "GET" && p.size() == 3) {
            // Keyed by day number, so days come out in order. The pair marks AM and PM: events on
            // both halves of the 7th give one Day entry with both marks.
            std::map<int, std::pair<bool, bool>> days;
            for (const auto& [path, event] : company.events) {
                // The slash is part of the comparison, so eight characters such as "2024/05/" have
                // to match.
                if (event.day.compare(0, month.size() + 1, month + "/") != 0) continue;
                if (!visible(actor.companyCode, event.record, actor.userId)) continue;
                // Turns "07" into 7; the answer carries the day without a leading zero.
                auto& marks = days[std::stoi(event.day.substr(month.size() + 1))];
                (event.half == "AM" ? marks.first : marks.second) = true;
            }
            std::string body;
            for (const auto& [day, marks] : days) {
                body += "<Day>" + std::to_string(day) + (marks.first ? "<AM/>" : "") +
                        (marks.second ? "<PM/>" : "") + "</Day>";
            }
            return answer(body);
        }
        if (p.size() < 4 || !allDigits(p[3], 2)) return badPath();
        const std::string day = month + "/" + p[3];
        if (m == "GET" && p.size() == 4) {
            std::string body;
            for (const auto& [path, event] : company.events) {
                if (event.day == day && visible(actor.companyCode, event.record, actor.userId))
                    body += "<Event>" + readAs(event.record, actor.userId) + "</Event>";
            }
            return answer(body);
        }
        if (p.size() < 5 || (p[4] != "AM" && p[4] != "PM")) return badPath();
        const std::string place = day + "/" + p[4];
        if (m == "POST" && p.size() == 5) {
            const RecordBody read = readRecordBody(request.body);
            if (read.refusal) return *read.refusal;
            auto children = rootChildren(read.utf8);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            // The key is drawn only after the body was accepted, so a refused request uses up no
            // number.
            Event event{day, p[4], newKey("ev"), {}};
            // withKey overwrites any key in the body, so a client cannot choose or reuse one.
            event.record = written(actor.companyCode, withKey(*children, event.key), actor, nullptr, false);
            logWrite(company, "schedule", "add", place, event.record.children);
            // Copied, like the log entry above, before the event is moved into the map, which may
            // leave its strings empty.
            const std::string key = event.key;
            company.events[place + "/" + key] = std::move(event);
            return created(key);
        }
        if (p.size() != 6) return badPath();
        auto found = company.events.find(place + "/" + p[5]);
        if (found == company.events.end()) return notFound();
        Record& stored = found->second.record;
        if (m == "PUT") {
            bool keepSharing = false;
            // Checked before the body is parsed, so a user without permission gets 403 whatever
            // the body holds.
            if (!mayPut(actor.companyCode, stored, actor.userId, keepSharing)) return notAllowed();
            const RecordBody read = readRecordBody(request.body);
            if (read.refusal) return *read.refusal;
            auto children = rootChildren(read.utf8);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            // The key from the path wins over one in the body. The event also keeps its day and
            // half, so moving it to another day takes a DELETE and a POST.
            stored = written(actor.companyCode, withKey(*children, p[5]), actor, &stored, keepSharing);
            logWrite(company, "schedule", "mod", place, stored.children);
            return Response::text(200, "", "text/plain");
        }
        if (m == "DELETE") {
            // Stricter than PUT: edit permission does not help, only the author may delete.
            if (stored.author != actor.userId) return notAllowed();
            // Logged before the erase, because stored refers into the entry that is about to go.
            logWrite(company, "schedule", "del", place, stored.children);
            company.events.erase(found);
            return Response::text(200, "", "text/plain");
        }
        return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
    }

    // Serves contacts and groups alike; the arguments supply what differs: the map, the element
    // around each record, the type in the log and the key prefix. The store has to be a map of the
    // given company, as its address is compared further down.
    Response records(const Request& request, const Actor& actor, Company& company,
                     std::map<std::string, Record>& store, const std::vector<std::string>& p,
                     const char* element, const char* type, const char* keyPrefix) {
        const std::string& m = request.method;
        if (m == "GET") {
            if (p.size() > 2) return badPath();
            std::string body;
            for (const auto& [key, record] : store) {
                if (p.size() == 2 && key != p[1]) continue;
                if (!visible(actor.companyCode, record, actor.userId)) continue;
                std::string read = readAs(record, actor.userId);
                // The address tells groups from contacts; only groups have a name that depends on
                // the language.
                if (&store == &company.groups) {
                    read = standardGroupInReadersLanguage(read, request.header("x-locale").value_or(""));
                }
                body += std::string("<") + element + ">" + read + "</" + element + ">";
            }
            // With a key in the path, a record the user may not see is answered like a missing
            // one. The whole collection with nothing to show is an empty result and not a 404.
            if (p.size() == 2 && body.empty()) return notFound();
            return answer(body);
        }
        if (m == "POST") {
            // A new record goes to the collection itself ("/PHONEBOOK/").
            if (p.size() != 1) return badPath();
            const RecordBody read = readRecordBody(request.body);
            if (read.refusal) return *read.refusal;
            auto children = rootChildren(read.utf8);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            const std::string key = newKey(keyPrefix);
            // The record is stored before it is logged, and the log copies the finished markup
            // with the key and the server's own fields in it.
            store[key] = written(actor.companyCode, withKey(*children, key), actor, nullptr, false);
            logWrite(company, type, "add", key, store[key].children);
            return created(key);
        }
        if (p.size() != 2) return badPath();
        auto found = store.find(p[1]);
        if (found == store.end()) return notFound();
        if (m == "PUT") {
            bool keepSharing = false;
            // Decides about the record as stored, not as sent; keepSharing then tells written()
            // whether the sharing in the body counts.
            if (!mayPut(actor.companyCode, found->second, actor.userId, keepSharing)) return notAllowed();
            const RecordBody read = readRecordBody(request.body);
            if (read.refusal) return *read.refusal;
            auto children = rootChildren(read.utf8);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            found->second = written(actor.companyCode, withKey(*children, p[1]), actor, &found->second, keepSharing);
            logWrite(company, type, "mod", p[1], found->second.children);
            return Response::text(200, "", "text/plain");
        }
        if (m == "DELETE") {
            // As with events, only the author may delete, whatever the edit permission says.
            if (found->second.author != actor.userId) return notAllowed();
            logWrite(company, type, "del", p[1], found->second.children);
            store.erase(found);
            return Response::text(200, "", "text/plain");
        }
        return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
    }

    Response log(const Request& request, const Actor& actor, const Company& company,
                 const std::vector<std::string>& p) {
        if (request.method != "GET") return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
        // Recognised before the day form, which needs four segments. The list holds only the
        // caller's own calls, in the order they were added.
        if (p.size() == 2 && p[1] == "CALL") {
            std::string body;
            for (const auto& call : company.calls) {
                if (call.user != actor.userId) continue;
                body += std::string("<Log><Type>") + (call.incoming ? "callin" : "callout") +
                        "</Type><element1>" + xmlEscape(call.time) + "</element1><element2>" +
                        xmlEscape(call.name) + "</element2><element3>" + xmlEscape(call.number) +
                        "</element3><keyid>" + xmlEscape(call.key) + "</keyid></Log>";
            }
            return answer(body);
        }
        if (p.size() != 4 || !allDigits(p[1], 4) || !allDigits(p[2], 2) || !allDigits(p[3], 2))
            return badPath();
        auto found = company.log.find(p[1] + "/" + p[2] + "/" + p[3]);
        // A day without entries is a 404, while a day whose entries are all filtered out below
        // gives an empty result.
        if (found == company.log.end() || found->second.empty()) return notFound();
        std::set<std::string> excepted;
        const std::string except = queryValue(request.query, "except");
        // Splits at '|' and skips empty pieces: "a||b" gives "a" and "b". An empty value runs one
        // round and adds nothing.
        for (std::size_t pos = 0; pos <= except.size();) {
            std::size_t next = except.find('|', pos);
            if (next == std::string::npos) next = except.size();
            if (next > pos) excepted.insert(except.substr(pos, next - pos));
            pos = next + 1;
        }
        // Used when the query names no maximum. Zero or a negative number is accepted and gives an
        // empty result; text that stol cannot read is refused.
        long max = 50;
        if (const std::string text = queryValue(request.query, "max"); !text.empty()) {
            try {
                max = std::stol(text);
            } catch (const std::exception&) {
                return badPath();
            }
        }
        std::string body;
        long count = 0;
        // Runs from the newest entry back. Skipped entries do not count, so the maximum limits
        // what is answered and not what is looked at.
        for (auto it = found->second.rbegin(); it != found->second.rend() && count < max; ++it) {
            // An entry without a kind cannot be filtered out, which holds for those logWrite()
            // makes.
            if (!it->kind.empty() && excepted.count(it->kind)) continue;
            // The extra part is already markup and goes in unescaped, so whoever adds an entry has
            // to supply it well formed; the other fields are plain text and are escaped.
            body += "<Log><Type>" + xmlEscape(it->type) + "</Type><act>" + xmlEscape(it->act) +
                    "</act><Name>" + xmlEscape(it->name) + "</Name><acttime>" + xmlEscape(it->actTime) +
                    "</acttime>" + it->extraXml + "</Log>";
            ++count;
        }
        return answer(body);
    }

    // ---- seeds (under the lock)

    Actor seedActor(const std::string& companyCode, const std::string& userId) const {
        return Actor{companyCode, userId, displayName(companyCode, userId)};
    }

    // Stores an event as if its author had posted it, but writes no log entry and keeps an
    // "acttime" the seed brings. The day is checked for its length only, so the caller must supply
    // real digits and slashes.
    std::string seedEvent(const std::string& companyCode, EventSeed seed) {
        if (seed.day.size() != 10 || (seed.half != "AM" && seed.half != "PM"))
            throw std::invalid_argument("an event seed needs a day yyyy/mm/dd and AM or PM");
        Company& company = companies[companyCode];
        Event event{seed.day, seed.half, newKey("ev"), {}};
        event.record = written(companyCode, withKey(seed.children, event.key), seedActor(companyCode, seed.author),
                               nullptr, false, true);
        const std::string key = event.key;
        company.events[seed.day + "/" + seed.half + "/" + key] = std::move(event);
        return key;
    }

    // The store must be a map of the same company, since the author's name and the folders are
    // looked up by companyCode. Like a seeded event, the record gets a fresh key and no log entry.
    std::string seedRecord(const std::string& companyCode, std::map<std::string, Record>& store, const char* prefix,
                           RecordSeed seed) {
        const std::string key = newKey(prefix);
        store[key] = written(companyCode, withKey(seed.children, key), seedActor(companyCode, seed.author), nullptr,
                             false, true);
        return key;
    }
};

// Without a folder tree no department can be found, so a record shared with departments (range 1)
// is visible to its author only.
GroupwareRecords::GroupwareRecords(Server& server, StorageService& service) {
    state_ = std::make_shared<State>(service.hooks(), service.brand().protocolNamespace, nullptr);
    // The handler holds its own share of the state, so it stays valid even if this object goes
    // first. Every response, refusals included, passes through the finish hook.
    auto route = [state = state_](const Request& request) {
        return state->hooks.finish(request, state->handle(request));
    };
    for (const char* prefix : {"/SCHEDULE", "/PHONEBOOK", "/LOG"}) {
        server.addRoute("", prefix, route);
        // A record's body is read only for a signed-in user, and only up to a record's size.
        server.addAdmission(prefix, signedInAdmission(state_->hooks, [](const Request&) { return kMaxRecordBody; }));
    }
}

// The same set-up with a folder tree, of which only the address is kept: the tree must outlive
// every request the routes can still serve.
GroupwareRecords::GroupwareRecords(Server& server, StorageService& service, FolderTree& tree) {
    state_ = std::make_shared<State>(service.hooks(), service.brand().protocolNamespace, &tree);
    auto route = [state = state_](const Request& request) {
        return state->hooks.finish(request, state->handle(request));
    };
    for (const char* prefix : {"/SCHEDULE", "/PHONEBOOK", "/LOG"}) {
        server.addRoute("", prefix, route);
        // A record's body is read only for a signed-in user, and only up to a record's size.
        server.addAdmission(prefix, signedInAdmission(state_->hooks, [](const Request&) { return kMaxRecordBody; }));
    }
}

// Releases only this object's share of the state; the route handlers keep theirs.
GroupwareRecords::~GroupwareRecords() = default;

std::string GroupwareRecords::today() {
    return localDay(0);
}

std::string GroupwareRecords::localDay(int offset) {
    // Local noon moved by whole days, so a daylight-saving change cannot skip or repeat a day.
    const std::time_t now = static_cast<std::time_t>(nowSeconds());
    std::tm parts{};
    localtime_r(&now, &parts);
    parts.tm_hour = 12;
    parts.tm_min = 0;
    parts.tm_sec = 0;
    // May leave the month's range; mktime carries it over. From January 31 an offset of 1 makes
    // day 32, which becomes February 1, and negative offsets go back the same way.
    parts.tm_mday += offset;
    // Lets mktime find out whether daylight saving applies on the target day, as it may differ
    // from today.
    parts.tm_isdst = -1;
    return localDayText(std::mktime(&parts));
}

void GroupwareRecords::loadDataFiles(const std::string& dataDir) {
    const std::filesystem::path companies = std::filesystem::path(dataDir) / "companies";
    std::error_code ec;
    // A data folder without companies is no error; there is nothing to load.
    if (!std::filesystem::is_directory(companies, ec)) return;
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(companies, ec)) {
        if (entry.is_directory()) folders.push_back(entry.path());
    }
    // Directory order is unspecified. Keys come from one shared counter, so a fixed order gives
    // the same files the same keys at each start.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        const auto file = folder / "groupware.json";
        if (!std::filesystem::exists(file, ec)) continue;
        const std::string name = folder.filename().string();
        // Folder names are percent-encoded company codes; a name that does not decode is used as
        // it stands.
        loadDataFile(percentDecode(name).value_or(name), file.string());
    }
}

// Takes no lock itself, since each add method called below does. A request served in between can
// therefore see the file partly loaded.
void GroupwareRecords::loadDataFile(const std::string& companyCode, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the groupware data file " + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GroupwareDataContext context;
    // Offsets are resolved while the file is parsed, so "+0" stays the day of loading even if the
    // server runs past midnight.
    context.day = [](int offset) { return localDay(offset); };
    auto state = state_;
    context.user = [state, companyCode](const std::string& userId) -> std::optional<std::pair<std::string, std::string>> {
        if (!state->hooks.companyAccounts) return std::nullopt;
        for (const auto& account : state->hooks.companyAccounts(companyCode)) {
            if (account.account.userId == userId) return std::make_pair(account.account.userName, account.ids.userKey);
        }
        return std::nullopt;
    };
    context.departmentId = [state, companyCode](const std::string& path) -> std::optional<std::string> {
        if (!state->tree || path.empty() || path.front() != '/') return std::nullopt;
        // Paths in the file start below the shared root: "/Sales" is looked up as
        // "/SHAREFOLDER/Sales". The root itself and plain files give no id.
        auto node = state->tree->find(UserRef{companyCode, ""}, "/SHAREFOLDER" + path);
        if (!node || !node->folder || node->fullPath == "/") return std::nullopt;
        return node->id;
    };
    GroupwareData data;
    // The whole file is parsed before anything is stored, so a damaged one adds no records. The
    // error is thrown again with the file's name, as the parser sees only the text.
    try {
        data = parseGroupwareData(text, context);
    } catch (const std::exception& e) {
        throw std::runtime_error("the groupware data file " + file + " is damaged: " + e.what());
    }
    addEvents(companyCode, std::move(data.events));
    for (auto& [day, entry] : data.log) addLogEntry(companyCode, day, std::move(entry));
    std::vector<RecordSeed> groups;
    for (const auto& g : data.groups) groups.push_back(g.record);
    // The keys come back in the order of the groups, so groupKeys[i] belongs to data.groups[i];
    // the lookup below depends on that.
    const auto groupKeys = addGroups(companyCode, std::move(groups));
    std::vector<RecordSeed> contacts;
    for (auto& c : data.contacts) {
        std::string key;
        // Goes through all groups without stopping, so if two share a ref the later one's key is
        // used. With no ref, or one that matches nothing, the key stays empty.
        for (std::size_t i = 0; i < data.groups.size(); ++i) {
            if (!c.groupRef.empty() && data.groups[i].ref == c.groupRef) key = groupKeys[i];
        }
        // Appended to the seed's markup before it is stored. The key is a prefix and a number, so
        // it needs no escaping.
        c.record.children += "<groupIndex type=\"string\">" + key + "</groupIndex>";
        contacts.push_back(std::move(c.record));
    }
    addContacts(companyCode, std::move(contacts));
    for (std::size_t i = 0; i < data.calls.size(); ++i) {
        // Numbered from 1 for each file, so the first call is "call-1" in every company; these
        // keys do not use the shared counter.
        data.calls[i].key = "call-" + std::to_string(i + 1);
        addCall(companyCode, std::move(data.calls[i]));
    }
}

// The day has to be written "yyyy/mm/dd", as log() looks it up by that text; it is not checked
// here. Add entries oldest first, since reading takes the last one added as the newest.
void GroupwareRecords::addLogEntry(const std::string& companyCode, const std::string& day, LogEntry entry) {
    std::lock_guard guard(state_->lock);
    state_->companies[companyCode].log[day].push_back(std::move(entry));
}

void GroupwareRecords::addCall(const std::string& companyCode, CallEntry call) {
    std::lock_guard guard(state_->lock);
    state_->companies[companyCode].calls.push_back(std::move(call));
}

// Returns the new event's key. Throws std::invalid_argument, with nothing stored, when the day's
// length or the half is wrong.
std::string GroupwareRecords::addEvent(const std::string& companyCode, EventSeed event) {
    std::lock_guard guard(state_->lock);
    return state_->seedEvent(companyCode, std::move(event));
}

// One lock for the whole batch, so no request sees part of it. Keys come back in input order. If a
// seed is refused the exception leaves the method, and the events before it stay stored.
std::vector<std::string> GroupwareRecords::addEvents(const std::string& companyCode, std::vector<EventSeed> events) {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> keys;
    keys.reserve(events.size());
    for (auto& event : events) keys.push_back(state_->seedEvent(companyCode, std::move(event)));
    return keys;
}

std::string GroupwareRecords::addContact(const std::string& companyCode, RecordSeed contact) {
    std::lock_guard guard(state_->lock);
    return state_->seedRecord(companyCode, state_->companies[companyCode].contacts, "c", std::move(contact));
}

// Stores the batch under one lock and returns the keys in input order. A group key inside a
// contact is taken as given and not looked up.
std::vector<std::string> GroupwareRecords::addContacts(const std::string& companyCode,
                                                       std::vector<RecordSeed> contacts) {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> keys;
    keys.reserve(contacts.size());
    for (auto& contact : contacts)
        keys.push_back(state_->seedRecord(companyCode, state_->companies[companyCode].contacts, "c", std::move(contact)));
    return keys;
}

std::string GroupwareRecords::addGroup(const std::string& companyCode, RecordSeed group) {
    std::lock_guard guard(state_->lock);
    return state_->seedRecord(companyCode, state_->companies[companyCode].groups, "g", std::move(group));
}

// The order of the returned keys matches the input; loadDataFile() pairs them with the groups'
// refs by index.
std::vector<std::string> GroupwareRecords::addGroups(const std::string& companyCode, std::vector<RecordSeed> groups) {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> keys;
    keys.reserve(groups.size());
    for (auto& group : groups)
        keys.push_back(state_->seedRecord(companyCode, state_->companies[companyCode].groups, "g", std::move(group)));
    return keys;
}

// Paths such as "2024/05/07/AM/ev1", sorted as text, in the form eventXml() takes. An unknown
// company gives an empty list and is not created by asking.
std::vector<std::string> GroupwareRecords::eventPaths(const std::string& companyCode) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> out;
    auto found = state_->companies.find(companyCode);
    if (found != state_->companies.end()) {
        for (const auto& [path, event] : found->second.events) out.push_back(path);
    }
    return out;
}

std::vector<std::string> GroupwareRecords::contactKeys(const std::string& companyCode) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> out;
    auto found = state_->companies.find(companyCode);
    if (found != state_->companies.end()) {
        for (const auto& [key, record] : found->second.contacts) out.push_back(key);
    }
    return out;
}

std::vector<std::string> GroupwareRecords::groupKeys(const std::string& companyCode) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> out;
    auto found = state_->companies.find(companyCode);
    if (found != state_->companies.end()) {
        for (const auto& [key, record] : found->second.groups) out.push_back(key);
    }
    return out;
}

// The stored markup as it is: no "isowner" and no check of who may see it, since no reader is
// named. Returned as a copy, so it stays valid after the lock is released.
std::optional<std::string> GroupwareRecords::eventXml(const std::string& companyCode,
                                                      const std::string& path) const {
    std::lock_guard guard(state_->lock);
    auto company = state_->companies.find(companyCode);
    if (company == state_->companies.end()) return std::nullopt;
    auto found = company->second.events.find(path);
    if (found == company->second.events.end()) return std::nullopt;
    return found->second.record.children;
}

// Looks up with find() at both levels, so an unknown company or key gives none and adds no entry.
// As in eventXml(), sharing is not considered.
std::optional<std::string> GroupwareRecords::contactXml(const std::string& companyCode,
                                                        const std::string& key) const {
    std::lock_guard guard(state_->lock);
    auto company = state_->companies.find(companyCode);
    if (company == state_->companies.end()) return std::nullopt;
    auto found = company->second.contacts.find(key);
    if (found == company->second.contacts.end()) return std::nullopt;
    return found->second.children;
}

}  // namespace emu
