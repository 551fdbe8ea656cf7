/*
 * Fills the demo tree with memo files and chat message files dated relative to the given time.
 * seedDemoMemosAndChat first prepares the folders, chat rooms, access lists and picture, then
 * hands text lists to seedMemoMonth and seedChatMonth, one month at a time. These spread the
 * entries evenly over the span, build each file name from a hash and the encoded text, and write
 * the file with its author and timestamp. A month folder that already has content is skipped, so
 * repeated runs add nothing there. Month borders and folder names follow the machine's local time
 * zone.
 */
#include "tools/emulator/DemoMemoChat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"
#include "tools/emulator/StorageAnswers.h"

namespace emu {

namespace {

// DatedMessage keeps a pointer to one of these, so the persons are namespace constants that
// outlive every message.
struct Person {
    const char* id;
    const char* name;
};
constexpr Person kDemo{"demo", "Demo User"};
constexpr Person kAlice{"alice", "Alice Example"};
constexpr Person kChen{"chen", "Chen Wei"};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A local time in a strftime format ("%Y/%m" the month folder, "%Y%m%d%H%M%S" a name's time).
std::string localText(std::time_t at, const char* format) {
    // The buffer takes 31 characters and the terminator. The longest format used here yields 14,
    // such as 20250312093000, and a new format has to stay within that limit.
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string monthFolder(std::time_t at) {
    return localText(at, "%Y/%m");
}

std::string stamp(std::time_t at) {
    return localText(at, "%Y%m%d%H%M%S");
}

// The first moment of the month of `at` and of the month before it.
std::time_t monthStart(std::time_t at, int monthsBack) {
    std::tm local{};
    localtime_r(&at, &local);
    local.tm_mday = 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // The month may drop below zero; mktime carries it into the year. For March 2025 and 13 months
    // back, tm_mon is 2 - 13 = -11, which becomes February 2024.
    local.tm_mon -= monthsBack;
    // With -1 mktime works out whether daylight saving holds on the new date; the flag taken over
    // from `at` could shift the result by an hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The text part of a name: the first 256 UTF-16 units of the text, encoded.
std::string namePart(const std::string& text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence's length, and only four-byte sequences take two UTF-16
        // units. The limit is tested before `i` moves, so a character is taken whole or not at
        // all: with 255 units counted, an emoji is left out.
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > 256) break;
        units += width;
        i += length;
    }
    return memoNameEncoded(text.substr(0, i));
}

// Author and owner are the same person, whichever user the tree is called with.
NodeAttributes by(const Person& who, std::time_t at) {
    NodeAttributes a;
    a.author = who.id;
    a.authorName = who.name;
    a.owner = who.id;
    a.ownerName = who.name;
    a.creationDate = httpDate(at);
    return a;
}

// Expects bare line feeds: a text that already holds \r\n would come out with \r\r\n.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// <chatcontent> as the client writes it (the texts hold no "]]>").
std::string chatBody(const std::string& text, const std::string& name, const std::string& path) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<chatcontent><chatdetail><![CDATA[" + text +
                       "]]></chatdetail>";
    if (!name.empty()) body += "<filename><![CDATA[" + name + "]]></filename><attach><![CDATA[" + path + "]]></attach>";
    return crlf(body + "</chatcontent>\n");
}

// No listing counts the same as an empty one, so a folder that was cleared is filled again.
bool missingOrEmpty(FolderTree& tree, const UserRef& user, const std::string& folder) {
    auto children = tree.children(user, folder);
    return !children || children->empty();
}

struct DatedMemo {
    const char* binder;
    const char* text;
};

struct DatedMessage {
    const Person* who;
    std::string text;
    std::string attachmentName;  // "" for none
    std::string attachmentPath;
};

int seedMemoMonth(FolderTree& tree, const UserRef& demo, std::time_t from, std::time_t to,
                  const std::vector<DatedMemo>& memos) {
    int filled = 0;
    // The folders this call has begun to fill. The second memo of a binder finds its folder no
    // longer empty, and without this list it would be skipped like a folder filled by an earlier
    // run.
    std::vector<std::string> done;
    for (std::size_t i = 0; i < memos.size(); ++i) {
        const std::string folder = std::string("/FOLDER/.MEMO./") + memos[i].binder + "/" + monthFolder(from);
        if (std::find(done.begin(), done.end(), folder) == done.end()) {
            if (!missingOrEmpty(tree, demo, folder)) continue;
            done.push_back(folder);
            ++filled;
        }
        // Memo i of n lies (i + 1) / (n + 1) of the way through the span: four memos over ten days
        // land 2, 4, 6 and 8 days after `from`.
        const std::time_t at = from + (to - from) * static_cast<std::time_t>(i + 1) / static_cast<std::time_t>(memos.size() + 1);
        // The hash covers both time and text, so the same memo list used for two months gives
        // different ids.
        const std::string id = "mem" + upper(md5Hex("demo-install " + stamp(at) + " " + memos[i].text));
        const std::string file = "/FILE/.MEMO./" + std::string(memos[i].binder) + "/" + monthFolder(from) + "/" + id +
                                 namePart(memos[i].text);
        tree.addFile(demo, file, crlf(memos[i].text), by(kDemo, at));
        tree.setTimestamp(demo, file, static_cast<std::int64_t>(at) * 1000);
    }
    return filled;
}

// One message file written at `at` into the room's month folder of `at`; answers its path.
std::string writeChatMessage(FolderTree& tree, const UserRef& anyone, const std::string& room, const DatedMessage& m,
                             std::time_t at, const std::string& tagSeed) {
    const std::string tag = "chat" + upper(md5Hex(std::string(m.who->id) + "-device " + stamp(at) + tagSeed));
    // The name is tag, text, tag and then the attachment's path, if there is one. The path's
    // slashes must be encoded, as raw ones would split the name into folders:
    // /SHAREFILE/Projects/plan.txt becomes %2FSHAREFILE%2FProjects%2Fplan.txt.
    std::string name = tag + namePart(m.text) + tag;
    if (!m.attachmentName.empty()) name += memoNameEncoded(m.attachmentPath);
    const std::string file = "/SHAREFILE" + room + "/.CHAT./" + monthFolder(at) + "/" + name;
    tree.addFile(anyone, file, chatBody(m.text, m.attachmentName, m.attachmentPath), by(*m.who, at));
    tree.setTimestamp(anyone, file, static_cast<std::int64_t>(at) * 1000);
    return file;
}

// `from` and `to` must lie in the same month: the emptiness check looks at the folder of `from`,
// while writeChatMessage picks the folder from each message's own time.
int seedChatMonth(FolderTree& tree, const UserRef& anyone, const std::string& room, std::time_t from, std::time_t to,
                  const std::vector<DatedMessage>& messages) {
    const std::string folder = "/SHAREFOLDER" + room + "/.CHAT./" + monthFolder(from);
    if (!missingOrEmpty(tree, anyone, folder)) return 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::time_t at = from + (to - from) * static_cast<std::time_t>(i + 1) / static_cast<std::time_t>(messages.size() + 1);
        writeChatMessage(tree, anyone, room, messages[i], at, " demo");
    }
    return 1;
}

void ensureFolder(FolderTree& tree, const UserRef& user, const std::string& path) {
    if (!tree.find(user, path)) tree.addFolder(user, path);
}

}  // namespace

std::string memoNameEncoded(const std::string& text) {
    static const std::string kEscaped = "!#$%&'()*+,/:;=?@[] ";
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The percent sign is escaped too, so an encoded name can be decoded without ambiguity.
        // The unsigned byte keeps both digit indexes within 0 to 15: a blank (0x20) gives %20, and
        // 議 gives %E8%AD%B0.
        if (c >= 0x80 || kEscaped.find(static_cast<char>(c)) != std::string::npos) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// With none of the month folders there yet, the answer is 11: three binders in each of two months,
// one older binder and four chat months. Rooms and access lists are set on every call and are not
// counted.
int seedDemoMemosAndChat(FolderTree& tree, const std::string& companyCode, std::time_t now) {
    const UserRef demo{companyCode, kDemo.id};
    // Rooms: one at the top, one two levels deep, one in a trash.
    ensureFolder(tree, demo, "/SHAREFOLDER/Engineering/Site team");
    ensureFolder(tree, demo, "/SHAREFOLDER/Sales/.Trash./Spring campaign");
    ensureFolder(tree, demo, "/FOLDER/.MEMO.");
    const char* const rooms[] = {"/Projects", "/Engineering/Site team", "/Sales/.Trash./Spring campaign"};
    for (const char* room : rooms) tree.setChatRoom(companyCode, room);
    tree.setAcl(companyCode, "/Projects",
                {{"demo", "Demo User", "1"}, {"alice", "Alice Example", "1"}, {"bob", "Bob Baker", "0"}});
    tree.setAcl(companyCode, "/Engineering/Site team",
                {{"demo", "Demo User", "1"}, {"alice", "Alice Example", "1"}, {"chen", "Chen Wei", "1"}});
    tree.setAcl(companyCode, "/Sales/.Trash./Spring campaign", {{"demo", "Demo User", "1"}, {"bob", "Bob Baker", "1"}});

    // The picture attachment of the Projects room.
    const std::string picture = "20250312093000_123.jpg";
    // The photo message below carries this same path as its attachment.
    const std::string picturePath = "/SHAREFILE/Projects/Attachment_Folder/" + picture;
    if (!tree.find(demo, picturePath)) tree.addFile(demo, picturePath, flatJpeg("site photo", 320, 240), by(kAlice, now));

    const std::vector<DatedMemo> memos = {
        {"Site notes", "Concrete delivery moved to Thursday.\nCheck the pump truck access."},
        {"Site notes", "Scaffold inspection passed."},
        {"議事録", "定例会議: 工程の確認と次回の予定"},
        {"Weekly plans", "Plan for the week:\n- drawings review\n- client visit"},
    };
    const std::vector<DatedMemo> olderMemos = {{"Weekly plans", "Kick-off of the year: budget and staffing."}};
    // Seven copies of the 43-character sentence make 301 characters, so namePart cuts the text at
    // 256 for the file name while the message body keeps it whole.
    std::string longText;
    while (longText.size() < 300) longText += "The long report of the day goes on and on. ";
    const std::vector<DatedMessage> messages = {
        {&kDemo, "Good morning, team!", "", ""},
        {&kAlice, "The plan is in the shared folder.", "plan.txt", "/SHAREFILE/Projects/plan.txt"},
        {&kDemo, "All project files are here.", "Projects", "/SHAREFOLDER/Projects"},
        {&kAlice, "Photo from the site.", picture, picturePath},
        {&kDemo, longText, "", ""},
        {&kAlice, "了解しました。", "", ""},
        // Attachments that are gone: a shared folder and a file deleted after the message.
        {&kAlice, "Last year's drawings are in this folder.", "Old drawings", "/SHAREFOLDER/Projects/Old drawings"},
        {&kDemo, "The first budget draft.", "budget-draft.txt", "/SHAREFILE/Projects/budget-draft.txt"},
    };
    const std::vector<DatedMessage> teamMessages = {
        {&kChen, "Site team: crane arrives at 7.", "", ""},
        {&kDemo, "Thanks, noted.", "", ""},
    };

    // The year before, so that the chat history shows more than one year.
    const std::vector<DatedMessage> olderMessages = {
        {&kAlice, "Kick-off: the project room is open.", "", ""},
        {&kDemo, "Welcome, everyone.", "", ""},
    };

    int filled = 0;
    const std::time_t thisMonth = monthStart(now, 0);
    const std::time_t lastMonth = monthStart(now, 1);
    filled += seedMemoMonth(tree, demo, thisMonth, now, memos);
    // Ending one second before this month starts keeps the whole span inside last month's folder.
    filled += seedMemoMonth(tree, demo, lastMonth, thisMonth - 1, memos);
    // From 13 months back up to the second before 12 months back is one whole month.
    const std::time_t yearBefore = monthStart(now, 13);
    filled += seedMemoMonth(tree, demo, yearBefore, monthStart(now, 12) - 1, olderMemos);
    filled += seedChatMonth(tree, demo, "/Projects", thisMonth, now, messages);
    filled += seedChatMonth(tree, demo, "/Projects", lastMonth, thisMonth - 1, messages);
    filled += seedChatMonth(tree, demo, "/Engineering/Site team", thisMonth, now, teamMessages);
    filled += seedChatMonth(tree, demo, "/Projects", yearBefore, monthStart(now, 12) - 1, olderMessages);
    return filled;
}

// There is no check for an empty folder here, so each call with a new time or seed adds a message.
// One written into an empty month folder also keeps seedChatMonth from filling that month later.
std::string addDemoChatMessageFromAlice(FolderTree& tree, const std::string& companyCode, const std::string& room,
                                       const std::string& text, std::time_t at, const std::string& tagSeed) {
    return writeChatMessage(tree, {companyCode, kDemo.id}, room, {&kAlice, text, "", ""}, at, " " + tagSeed);
}

}  // namespace emu
