#include "tools/emulator/RoomAccess.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/ObjectRoutes.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"
#include "tools/emulator/StorageAnswers.h"
#include "tools/emulator/StorageEndpoint.h"

namespace {

using emu::HeaderList;
using emutest::RawResponse;

const emu::UserRef kRoomMember{"DEMO", "demo"};
const emu::UserRef kRoomOutsider{"DEMO", "alice"};
const std::string kRoomMessageText = "the room's secret words";
const std::string kRoomAttachmentPath = "/Eng/Team/Attachment_Folder/shot.txt";

std::string roomAccessCodeOf(const RawResponse& response) {
    auto begin = response.body.find("<Code>");
    if (begin == std::string::npos) return "";
    begin += 6;
    return response.body.substr(begin, response.body.find("</Code>", begin) - begin);
}

// A company with a chat room "/Eng/Team" of demo alone (alice is not in it), one message in it,
// and things of alice's own to copy and write with. Every case gets a fresh copy of one data
// folder made once (making it anew, with every write of the index flushed, would take longer).
const std::filesystem::path& roomTemplate() {
    static testsupport::TempDir dir;
    static const bool made = [] {
        std::ofstream(dir / "accounts.json") << R"({"companies": [
            {"code": "DEMO", "users": [
                {"id": "demo", "password": "p1", "name": "Demo User"},
                {"id": "alice", "password": "p2", "name": "Alice Example"},
                {"id": "chen", "password": "p3", "name": "Chen Li"}]}]})";
        emu::FolderTree tree(dir.str());
        tree.addFile(kRoomMember, "/SHAREFILE/Eng/Team/.CHAT./2024/01/m1.txt", kRoomMessageText);
        tree.addFile(kRoomMember, "/SHAREFILE" + kRoomAttachmentPath, kRoomMessageText);
        tree.setChatRoom("DEMO", "/Eng/Team");
        tree.setAcl("DEMO", "/Eng/Team", {{"demo", "Demo User", "1"}});
        tree.addFolder(kRoomMember, "/SHAREFOLDER/Sales");
        tree.addFile(kRoomOutsider, "/FILE/fake/planted.txt", "planted",
                     emu::NodeAttributes{.author = "chen", .authorName = "Chen Li"});
        tree.addFolder(kRoomOutsider, "/FOLDER/.MEMO./Notes/2024/01");
        return true;
    }();
    EXPECT_TRUE(made);
    return dir.path();
}

struct RoomWorld {
    RoomWorld() {
        std::filesystem::copy(roomTemplate(), dir.path(), std::filesystem::copy_options::recursive);
        emu::Options options;
        options.dataDir = dir.str();
        server = std::make_unique<emu::Server>(options);
        brand = emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
        service = std::make_unique<emu::StorageService>(*server, brand);
        storage = std::make_unique<emu::StorageEndpoint>(*server, *service);
        auto& tree = storage->tree();
        message = *tree.find(kRoomMember, "/SHAREFILE/Eng/Team/.CHAT./2024/01/m1.txt");
        month = *tree.find(kRoomMember, "/SHAREFOLDER/Eng/Team/.CHAT./2024/01");
        room = *tree.find(kRoomMember, "/SHAREFOLDER/Eng/Team");
        above = *tree.find(kRoomMember, "/SHAREFOLDER/Eng");
        attachment = *tree.find(kRoomMember, "/SHAREFILE" + kRoomAttachmentPath);
        attachments = *tree.find(kRoomMember, "/SHAREFOLDER/Eng/Team/Attachment_Folder");
        server->start();
    }

    std::string authorization(const emu::UserRef& user) const {
        return service->account(user.companyCode, user.userId)->ids.authorization();
    }

    RawResponse send(const emu::UserRef& user, const std::string& method, const std::string& target,
                     const HeaderList& extra, const std::string& body) {
        HeaderList headers{{"Authorization", authorization(user)}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        return emutest::exchange(server->port(), method, target, headers, body);
    }

    // The room as it was made: its message there with its text, its members, listed as a room.
    std::string damage() const {
        auto& tree = storage->tree();
        if (tree.content(kRoomMember, "/SHAREFILE/Eng/Team/.CHAT./2024/01/m1.txt") != kRoomMessageText)
            return "the message is gone or changed";
        const auto node = tree.find(kRoomMember, "/SHAREFILE/Eng/Team/.CHAT./2024/01/m1.txt");
        if (!node || node->id != message.id || node->attributes.author != message.attributes.author)
            return "the message is another";
        const auto members = tree.acl("DEMO", "/Eng/Team");
        if (!members || members->size() != 1 || members->front().userId != "demo")
            return "the members changed";
        const auto rooms = tree.chatRooms(kRoomMember);
        if (rooms.size() != 1 || rooms.front().fullPath != "/Eng/Team") return "the room is no longer listed";
        if (tree.listing(kRoomMember, "/SHAREFOLDER/Eng/Team/.CHAT.").size() != 3) return "the store changed";
        if (tree.content(kRoomMember, "/SHAREFILE/" + attachment.id) != kRoomMessageText)
            return "the attachment is gone or changed";
        return "";
    }

    testsupport::TempDir dir;
    emu::Brand brand;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::StorageEndpoint> storage;
    emu::Node message;
    emu::Node month;
    emu::Node room;
    emu::Node above;
    emu::Node attachment;
    emu::Node attachments;
};

// How a case names the room's nodes: by tree path, by object id, or by a folder above the room.
enum class Naming { Path, Id, Parent };

struct RoomRequest {
    std::string method;
    std::string target;
    HeaderList headers;
    std::string body;
};

struct RoomRow {
    std::string route;  // the prefix of the route that answers it, as the server has it
    std::string what;
    std::function<RoomRequest(const RoomWorld&, Naming)> request;
    // Per naming: whether the request reaches the room's messages (so is the members' alone).
    std::map<Naming, bool> reaches;
    // What a member does first (the room then stays as it was unless changesRoom).
    std::function<void(RoomWorld&)> before;
    bool changesRoom = false;
};

const std::string kMsgPath = "/Eng/Team/.CHAT./2024/01/m1.txt";
const std::string kMonthPath = "/Eng/Team/.CHAT./2024/01";

// The room's message, month folder and room folder in the three namings.
std::string messageAs(const RoomWorld& w, Naming n, const std::string& root) {
    if (n == Naming::Path) return root + kMsgPath;
    if (n == Naming::Id) return root + "/" + w.message.id;
    return root + "/Eng";
}
std::string monthAs(const RoomWorld& w, Naming n, const std::string& root) {
    if (n == Naming::Path) return root + kMonthPath;
    if (n == Naming::Id) return root + "/" + w.month.id;
    return root + "/Eng";
}
std::string attachmentAs(const RoomWorld& w, Naming n, const std::string& root) {
    if (n == Naming::Path) return root + kRoomAttachmentPath;
    if (n == Naming::Id) return root + "/" + w.attachment.id;
    return root + "/Eng";
}
std::string roomAs(const RoomWorld& w, Naming n, const std::string& root) {
    if (n == Naming::Path) return root + "/Eng/Team";
    if (n == Naming::Id) return root + "/" + w.room.id;
    return root + "/Eng";
}

constexpr bool kRefused = true;  // reaches the room: refused to an outsider
constexpr bool kServed = false;  // reaches nothing of the room: answered as usual

std::map<Naming, bool> roomCells(bool path, bool id, bool parent) {
    return {{Naming::Path, path}, {Naming::Id, id}, {Naming::Parent, parent}};
}

std::vector<RoomRow> roomRows() {
    using W = const RoomWorld&;
    std::vector<RoomRow> rows;
    auto add = [&](std::string route, std::string what, std::function<RoomRequest(W, Naming)> request,
                   std::map<Naming, bool> reaches) {
        rows.push_back({std::move(route), std::move(what), std::move(request), std::move(reaches), {}, false});
    };
    // A member's request that must be answered 200 before the outsider's.
    auto memberDoes = [](RoomWorld& w, const std::string& method, const std::string& target, const HeaderList& headers) {
        const auto answer = w.send(kRoomMember, method, target, headers, "");
        EXPECT_EQ(answer.status, 200) << "the member's " << method << " " << target << ": " << answer.body;
    };
    const HeaderList byKey = {{"x-qvr-by-key", "1"}};
    const HeaderList file = {{"x-qvr-app-type", "file"}};
    // Listings: a month by path, by id (by key: the answer serves the id), the folder above.
    add(
        "/SHAREFOLDER", "listing",
        [=](W w, Naming n) {
            return RoomRequest{
                "GET", n == Naming::Id ? "/SHAREFOLDER/Sales/" + w.month.id : monthAs(w, n, "/SHAREFOLDER"),
                byKey, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/FOLDER", "listing by key",
        [=](W w, Naming n) {
            return RoomRequest{"GET", n == Naming::Path ? "/FOLDER" + kMonthPath : monthAs(w, n, "/FOLDER"),
                               byKey, ""};
        },
        roomCells(kServed, kRefused, kServed));
    add(
        "/CHATROOM", "room listing",
        [=](W w, Naming n) {
            if (n == Naming::Path) return RoomRequest{"GET", "/CHATROOM" + kMonthPath, {}, ""};
            if (n == Naming::Id) return RoomRequest{"GET", "/CHATROOM/Eng/" + w.month.id, byKey, ""};
            return RoomRequest{"GET", "/CHATROOM/Eng", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/CHATROOM", "room folder listing",
        [=](W w, Naming n) {
            return RoomRequest{"GET", roomAs(w, n, "/CHATROOM"), n == Naming::Id ? byKey : HeaderList{}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/SHAREFOLDER", "room folder listing (without its store)",
        [=](W w, Naming n) {
            return RoomRequest{"GET", roomAs(w, n, "/SHAREFOLDER"), n == Naming::Id ? byKey : HeaderList{},
                               ""};
        },
        roomCells(kServed, kServed, kServed));
    add(
        "/CHATROOM", "room list",
        [=](W, Naming) {
            return RoomRequest{"GET", "/CHATROOMLIST", {}, ""};
        },
        roomCells(kServed, kServed, kServed));
    // Downloads, page images, thumbnails.
    add(
        "/SHAREFILE", "download",
        [=](W w, Naming n) {
            return RoomRequest{"GET", messageAs(w, n, "/SHAREFILE"), {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/FILE", "download",
        [=](W w, Naming n) {
            return RoomRequest{
                "GET",
                n == Naming::Path ? "/FILE" + kMsgPath : messageAs(w, n, "/FILE") + "?thumbnail=8x8",
                {},
                ""};
        },
        roomCells(kServed, kServed, kServed));
    add(
        "/SHAREPDF/", "page image",
        [=](W w, Naming n) {
            return RoomRequest{"GET", messageAs(w, n, "/SHAREPDF/SHAREFILE") + "?pageno=1", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/PDF/", "page image",
        [=](W w, Naming n) {
            return RoomRequest{"GET", messageAs(w, n, "/PDF/FILE") + "?pageno=1", {}, ""};
        },
        roomCells(kServed, kServed, kServed));
    add(
        "/PDF/", "annotated copy of a message",
        [=](W w, Naming n) {
            if (n == Naming::Path)
                return RoomRequest{"POST", "/PDF/" + w.month.id + "/a.pdf?srcid=x", {}, "<a/>"};
            if (n == Naming::Id)
                return RoomRequest{"POST", "/PDF/copy.pdf?srcid=" + w.message.id, {}, "<a/>"};
            return RoomRequest{"POST", "/PDF/copy.pdf?srcid=" + w.above.id, {}, "<a/>"};
        },
        roomCells(kServed, kRefused, kServed));
    add(
        "/SHAREPDF/", "annotated copy into a room",
        [=](W w, Naming n) {
            if (n == Naming::Path)
                return RoomRequest{"POST", "/SHAREPDF" + kMonthPath + "/a.pdf?srcid=x", {}, "<a/>"};
            if (n == Naming::Id)
                return RoomRequest{"POST", "/SHAREPDF/Sales/a.pdf?srcid=" + w.message.id, {}, "<a/>"};
            return RoomRequest{"POST", "/SHAREPDF/Eng/a.pdf?srcid=x", {}, "<a/>"};
        },
        roomCells(kRefused, kRefused, kServed));
    // Searches: in the room they are refused; from above, the room's messages are left out.
    add(
        "/SHARESEARCH", "search",
        [=](W w, Naming n) {
            return RoomRequest{"GET", monthAs(w, n, "/SHARESEARCH") + "?filename=m1", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/SEARCH", "search",
        [=](W w, Naming n) {
            return RoomRequest{"GET", monthAs(w, n, "/SEARCH") + "?filename=m1", {}, ""};
        },
        roomCells(kServed, kServed, kServed));
    add(
        "/CHATSEARCH", "search",
        [=](W, Naming n) {
            if (n == Naming::Path)
                return RoomRequest{"GET", "/CHATSEARCH/Eng/Team/.CHAT.?filename=m1", {}, ""};
            if (n == Naming::Id)
                return RoomRequest{"GET", "/CHATSEARCH/Eng/Team/.CHAT./2024?filename=m1", {}, ""};
            return RoomRequest{"GET", "/CHATSEARCH/Eng?filename=m1", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/ACL", "members",
        [=](W w, Naming n) {
            return RoomRequest{"GET", roomAs(w, n, "/ACL"), {}, ""};
        },
        roomCells(kServed, kServed, kServed));
    // The chat routes.
    add(
        "/CHATPLAIN", "read",
        [=](W w, Naming n) {
            if (n == Naming::Id) return RoomRequest{"GET", "/CHATPLAIN/" + w.message.id, {}, ""};
            return RoomRequest{
                "GET", n == Naming::Path ? "/CHATPLAIN" + kMsgPath : "/CHATPLAIN" + kMonthPath, {}, ""};
        },
        roomCells(kRefused, kServed, kRefused));
    add(
        "/CHATPLAIN", "write",
        [=](W w, Naming n) {
            if (n == Naming::Id)
                return RoomRequest{"POST", "/CHATPLAIN/" + w.month.id + "/.CHAT./m2.txt", file, "x"};
            return RoomRequest{"POST",
                               "/CHATPLAIN" +
                                   std::string(n == Naming::Path ? kMonthPath : "/Eng/Team/.CHAT./2024/02") +
                                   "/m2.txt",
                               file, "x"};
        },
        roomCells(kRefused, kServed, kRefused));
    add(
        "/CHATPLAIN", "delete",
        [=](W w, Naming n) {
            if (n == Naming::Id) return RoomRequest{"DELETE", "/CHATPLAIN/" + w.message.id, {}, ""};
            return RoomRequest{"DELETE", "/CHATPLAIN" + (n == Naming::Path ? kMsgPath : kMonthPath), {}, ""};
        },
        roomCells(kRefused, kServed, kRefused));
    // Deletes: a message, a month, the room or a folder above it, in every root.
    for (const std::string root : {"/SHAREFILE", "/SHAREFOLDER", "/FILE", "/FOLDER"}) {
        const bool personal = root == "/FILE" || root == "/FOLDER";
        add(
            root, "delete",
            [root](W w, Naming n) {
                if (n == Naming::Parent)
                    return RoomRequest{
                        "DELETE",
                        root + "/" + (root.find("SHARE") != std::string::npos ? "Eng" : w.above.id),
                        {},
                        ""};
                return RoomRequest{"DELETE", roomAs(w, n, root), {}, ""};
            },
            personal ? roomCells(kServed, kServed, kServed) : roomCells(kRefused, kRefused, kRefused));
    }
    // Copies, moves and renames out of the room, of the room, of a folder above it; and a copy over it.
    struct Transfer {
        const char* header;
        const char* destination;
    };
    for (const Transfer t :
         {Transfer{"x-qvr-copy-src", "/SHAREFOLDER/Sales/stolen"},
          Transfer{"x-qvr-copy-src", "/FOLDER/stolen"}, Transfer{"x-qvr-move-src", "/FOLDER/moved"},
          Transfer{"x-qvr-move-src", "/SHAREFILE/Sales/moved"},
          Transfer{"x-qvr-folder-rename-src", "/SHAREFOLDER/Sales/renamed"}}) {
        const std::string destination = t.destination;
        const std::string route = destination.substr(0, destination.find('/', 1));
        const std::string header = t.header;
        add(
            route, header + " to " + destination,
            [destination, header](W w, Naming n) {
                const std::string source =
                    n == Naming::Path ? "/SHAREFOLDER" + kMonthPath : roomAs(w, n, "/SHAREFOLDER");
                return RoomRequest{"PUT", destination, {{header, source}}, ""};
            },
            roomCells(kRefused, kRefused, kRefused));
    }
    add(
        "/SHAREFOLDER", "copy over the room",
        [=](W w, Naming n) {
            return RoomRequest{
                "PUT",
                roomAs(w, n, "/SHAREFOLDER"),
                {{"x-qvr-copy-src", "/FOLDER/fake"}, {"x-qvr-uptype", "0"}, {"x-qvr-author", "chen"}},
                ""};
        },
        roomCells(kRefused, kRefused, kRefused));
    add(
        "/SHAREFILE", "move into the room",
        [=](W w, Naming n) {
            const std::string into = n == Naming::Path ? "/SHAREFILE" + kMonthPath
                                     : n == Naming::Id ? "/SHAREFILE/" + w.month.id
                                                       : "/SHAREFILE/Eng";
            return RoomRequest{
                "PUT", into + "/planted.txt", {{"x-qvr-move-src", "/FILE/fake/planted.txt"}}, ""};
        },
        roomCells(kRefused, kServed, kServed));
    // Writes: an upload over a message or into a month, a new folder, permission, folder time.
    add(
        "/SHAREFILE", "upload",
        [=](W w, Naming n) {
            return RoomRequest{n == Naming::Parent ? "POST" : "PUT",
                               messageAs(w, n, "/SHAREFILE") + (n == Naming::Parent ? "/new.txt" : ""), file,
                               "forged"};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/FILE", "upload in the shared form",
        [=](W w, Naming n) {
            const std::string query = "?md5=" + emu::md5Hex("x") + "&size=1";
            if (n == Naming::Parent)
                return RoomRequest{"POST", "/FILE/SHAREFOLDER/Eng/new.txt" + query, file, "x"};
            return RoomRequest{"PUT", messageAs(w, n, "/FILE/SHAREFOLDER") + query, file, "x"};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/FOLDER", "new folder",
        [=](W w, Naming n) {
            return RoomRequest{"POST", monthAs(w, n, "/FOLDER") + "/sub", {{"x-qvr-app-type", "folder"}}, ""};
        },
        roomCells(kServed, kServed, kServed));
    add(
        "/SHAREFOLDER", "new folder",
        [=](W w, Naming n) {
            return RoomRequest{
                "POST", monthAs(w, n, "/SHAREFOLDER") + "/sub", {{"x-qvr-app-type", "folder"}}, ""};
        },
        roomCells(kRefused, kServed, kServed));
    add(
        "/SHAREFOLDER", "permission",
        [=](W w, Naming n) {
            return RoomRequest{"PUT", monthAs(w, n, "/SHAREFOLDER"), {{"x-qvr-editpermission", "0"}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/SHAREFOLDER", "folder time",
        [=](W w, Naming n) {
            return RoomRequest{"POST", monthAs(w, n, "/SHAREFOLDER"), {{"x-modify-datetype", "1"}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    // Links, prints, locks and objects of a message.
    add(
        "/MAKEURL", "web link",
        [=](W w, Naming n) {
            return RoomRequest{
                "POST", "/MAKEURL", {{"x-qvr-makeurl-file", messageAs(w, n, "/SHAREFILE")}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/NETPRINT", "net print",
        [=](W w, Naming n) {
            return RoomRequest{
                "POST", "/NETPRINT", {{"x-qvr-netprint-file", messageAs(w, n, "/SHAREFILE")}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/LOCKSHAREFILE/", "lock",
        [=](W w, Naming n) {
            return RoomRequest{"PUT", messageAs(w, n, "/LOCKSHAREFILE"), {{"x-qvr-lock-flg", "1"}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/LOCKFILE/", "lock",
        [=](W w, Naming n) {
            return RoomRequest{"PUT", messageAs(w, n, "/LOCKFILE"), {{"x-qvr-lock-flg", "1"}}, ""};
        },
        roomCells(kServed, kServed, kServed));
    add(
        "/SHAREOBJECT/", "object",
        [=](W w, Naming n) {
            if (n == Naming::Id)
                return RoomRequest{"GET", "/SHAREOBJECT/" + w.month.id, {{"x-qvr-request-type", "path"}}, ""};
            return RoomRequest{"GET",
                               messageAs(w, n, "/SHAREOBJECT"),
                               {{"x-qvr-request-type", n == Naming::Path ? "resource" : "path"}},
                               ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/OBJECT/", "object",
        [=](W w, Naming n) {
            // A folder asked by id in the personal root is looked up in the shared tree too: the
            // check asks about the node served, not the path written.
            if (n == Naming::Id)
                return RoomRequest{"GET", "/OBJECT/" + w.month.id, {{"x-qvr-request-type", "path"}}, ""};
            return RoomRequest{"GET", messageAs(w, n, "/OBJECT"), {{"x-qvr-request-type", "resource"}}, ""};
        },
        roomCells(kServed, kRefused, kServed));
    // The memo routes take key paths of the shared tree in their headers.
    add(
        "/MEMOFILE", "memo moved from a message",
        [=](W w, Naming n) {
            return RoomRequest{"PUT",
                               "/MEMOFILE/.MEMO./Notes/2024/01/x.txt",
                               {{"x-qvr-move-src", messageAs(w, n, "/SHAREFILE")}},
                               ""};
        },
        roomCells(kRefused, kRefused, kRefused));
    add(
        "/MEMOCAT", "binder renamed from a month",
        [=](W w, Naming n) {
            return RoomRequest{"PUT",
                               "/MEMOCAT/.MEMO./Stolen",
                               {{"x-qvr-folder-rename-src", monthAs(w, n, "/SHAREFOLDER")}},
                               ""};
        },
        roomCells(kRefused, kRefused, kRefused));
    add(
        "/MEMOSEARCH", "memo search",
        [=](W, Naming) {
            return RoomRequest{"GET", "/MEMOSEARCH/.MEMO./Notes?filename=m1", {}, ""};
        },
        roomCells(kServed, kServed, kServed));
    // A room's attachment folder is its members', as its messages are.
    add(
        "/SHAREFILE", "attachment download or thumbnail",
        [=](W w, Naming n) {
            if (n == Naming::Parent) return RoomRequest{"GET", "/SHAREFOLDER/Eng/Team", {}, ""};
            return RoomRequest{"GET", attachmentAs(w, n, "/SHAREFILE") + (n == Naming::Id ? "?thumbnail=8x8" : ""),
                               {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/SHAREFOLDER", "attachment folder listing",
        [=](W w, Naming n) {
            if (n == Naming::Id) return RoomRequest{"GET", "/SHAREFOLDER/Sales/" + w.attachments.id, byKey, ""};
            return RoomRequest{
                "GET", n == Naming::Path ? "/SHAREFOLDER/Eng/Team/Attachment_Folder" : "/SHARESEARCH/Eng?filename=shot",
                {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/SHAREFILE", "attachment replaced or added",
        [=](W w, Naming n) {
            if (n == Naming::Parent)
                return RoomRequest{"POST", "/SHAREFILE/Eng/Team/Attachment_Folder/new.txt", file, "forged"};
            return RoomRequest{"PUT", attachmentAs(w, n, "/SHAREFILE"), file, "forged"};
        },
        roomCells(kRefused, kRefused, kRefused));
    add(
        "/MAKEURL", "web link of an attachment",
        [=](W w, Naming n) {
            return RoomRequest{
                "POST", "/MAKEURL", {{"x-qvr-makeurl-file", attachmentAs(w, n, "/SHAREFILE")}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/LOCKSHAREFILE/", "lock of an attachment",
        [=](W w, Naming n) {
            return RoomRequest{"PUT", attachmentAs(w, n, "/LOCKSHAREFILE"), {{"x-qvr-lock-flg", "1"}}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    add(
        "/SHAREFOLDER", "attachment or attachment folder deleted",
        [=](W w, Naming n) {
            if (n == Naming::Parent) return RoomRequest{"DELETE", "/SHAREFOLDER/Eng/Team/Attachment_Folder", {}, ""};
            return RoomRequest{"DELETE", attachmentAs(w, n, "/SHAREFOLDER"), {}, ""};
        },
        roomCells(kRefused, kRefused, kRefused));
    // A member's delete takes a message, a month or the store into the trash: there they stay the
    // room's members'.
    auto trashRow = [&](std::string what, std::string deleted, std::function<RoomRequest(W, Naming)> request,
                        std::map<Naming, bool> reaches) {
        rows.push_back({"/SHAREFOLDER", "after a member's delete of " + what, std::move(request), std::move(reaches),
                        [=](RoomWorld& w) { memberDoes(w, "DELETE", deleted, {}); }, true});
    };
    trashRow(
        "a message", "/SHAREFILE" + kMsgPath,
        [=](W w, Naming n) {
            if (n == Naming::Path) return RoomRequest{"GET", "/SHAREFILE/Eng/.Trash./m1.txt", {}, ""};
            if (n == Naming::Id) return RoomRequest{"GET", "/SHAREFILE/" + w.message.id, {}, ""};
            return RoomRequest{"GET", "/SHAREFOLDER/Eng/.Trash.", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    trashRow(
        "a month", "/SHAREFOLDER" + kMonthPath,
        [=](W w, Naming n) {
            if (n == Naming::Path) return RoomRequest{"GET", "/SHAREFOLDER/Eng/.Trash./01", {}, ""};
            if (n == Naming::Id)
                return RoomRequest{"PUT", "/FOLDER/stolen", {{"x-qvr-copy-src", "/SHAREFOLDER/" + w.month.id}}, ""};
            return RoomRequest{"GET", "/SHARESEARCH/Eng?filename=m1", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    trashRow(
        "the store", "/SHAREFOLDER/Eng/Team/.CHAT.",
        [=](W w, Naming n) {
            if (n == Naming::Path)
                return RoomRequest{"PUT", "/FOLDER/stolen", {{"x-qvr-move-src", "/SHAREFOLDER/Eng/.Trash./.CHAT."}}, ""};
            if (n == Naming::Id) return RoomRequest{"DELETE", "/SHAREFILE/" + w.message.id, {}, ""};
            return RoomRequest{"GET", "/SHAREFOLDER/Eng/.Trash.", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    trashRow(
        "an attachment", "/SHAREFILE" + kRoomAttachmentPath,
        [=](W w, Naming n) {
            if (n == Naming::Path) return RoomRequest{"GET", "/SHAREFILE/Eng/.Trash./shot.txt", {}, ""};
            if (n == Naming::Id) return RoomRequest{"GET", "/SHAREFILE/" + w.attachment.id, {}, ""};
            return RoomRequest{"GET", "/SHAREFOLDER/Eng/.Trash.", {}, ""};
        },
        roomCells(kRefused, kRefused, kServed));
    // A member moves the room's folder into his own tree and back: it is the members' room still.
    rows.push_back({"/FOLDER", "after the room's round trip through a personal tree",
                    [=](W w, Naming n) {
                        if (n == Naming::Parent) return RoomRequest{"GET", "/SHAREFOLDER/Eng/Team", {}, ""};
                        return RoomRequest{"GET", messageAs(w, n, "/SHAREFILE"), {}, ""};
                    },
                    roomCells(kRefused, kRefused, kServed),
                    [=](RoomWorld& w) {
                        memberDoes(w, "PUT", "/FOLDER/Team", {{"x-qvr-move-src", "/SHAREFOLDER/Eng/Team"}});
                        memberDoes(w, "PUT", "/SHAREFOLDER/Eng/Team", {{"x-qvr-move-src", "/FOLDER/Team"}});
                    },
                    false});
    return rows;
}

// Routes that take no name of a file or folder: sign-in and its kin, push tokens, the offline
// log, and the pages served without sign-in by a key another route handed out.
const std::set<std::string> kRoutesNamingNoNode = {
    "/Version",
    emu::StorageService::kLoginPrefix,
    std::string(emu::StorageService::kLoginPrefix) + "account/",
    std::string(emu::StorageService::kLoginPrefix) + "changepassword/",
    std::string(emu::StorageService::kLoginPrefix) + "information/",
    "/TOKENREGIST/",
    "/UNTOKENREGIST/",
    "/OFFLINE_LOG",
    "/WEBLINK/",
    emu::kNetPrintPagesRoot,
    "/Web/NetPrint/licence.html"};

std::string namingName(Naming n) {
    return n == Naming::Path ? "path" : n == Naming::Id ? "id" : "parent folder";
}

// Every route the storage endpoint answers has rows here, and the README lists it: a route added
// later without a row fails this test.
TEST(RoomAccessTest, EveryRouteHasRowsAndTheReadmeListsIt) {
    RoomWorld world;
    std::set<std::string> covered;
    for (const auto& row : roomRows()) covered.insert(row.route);
    std::ifstream readmeFile(std::string(CC_EMULATOR_DEMO_DIR) + "/../README.md");
    std::stringstream readme;
    readme << readmeFile.rdbuf();
    ASSERT_FALSE(readme.str().empty());
    const auto routes = world.server->routes();
    ASSERT_GT(routes.size(), 20u);
    for (const auto& [method, prefix] : routes) {
        SCOPED_TRACE(method + " " + prefix);
        std::string listed = prefix;
        if (listed.size() > 1 && listed.back() == '/') listed.pop_back();
        EXPECT_NE(readme.str().find(listed), std::string::npos) << "not in tools/emulator/README.md";
        if (kRoutesNamingNoNode.count(prefix) != 0) continue;
        EXPECT_EQ(covered.count(prefix), 1u) << "no row in the route table of RoomAccess_test.cpp";
    }
    for (const auto& route : covered) {
        bool registered = false;
        for (const auto& [method, prefix] : routes) registered = registered || prefix == route;
        EXPECT_TRUE(registered) << route << " is a row of no route";
    }
}

// Every route x (member, outsider) x (path, id, folder above): an outsider is refused (403 PE010)
// wherever the request reaches the room's messages, and where it does not, the answer holds
// nothing of them; the room stays as it was either way. The member passes everywhere.
TEST(RoomAccessTest, EveryRouteKeepsARoomsMessagesToItsMembers) {
    struct Cell {
        const RoomRow* row;
        Naming naming;
    };
    const std::vector<RoomRow> rows = roomRows();
    std::vector<Cell> table;
    for (const auto& row : rows) {
        for (Naming naming : {Naming::Path, Naming::Id, Naming::Parent}) table.push_back({&row, naming});
    }
    roomTemplate();
    // Each cell has a world of its own; four run at a time.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        while (true) {
            const std::size_t i = next++;
            if (i >= table.size()) return;
            const RoomRow& row = *table[i].row;
            const Naming naming = table[i].naming;
            RoomWorld world;
            const RoomRequest r = row.request(world, naming);
            SCOPED_TRACE(row.route + " " + row.what + " by " + namingName(naming) + ": " + r.method + " " +
                         r.target);
            if (row.before) row.before(world);
            const auto outsider = world.send(kRoomOutsider, r.method, r.target, r.headers, r.body);
            if (row.reaches.at(naming)) {
                EXPECT_EQ(outsider.status, 403) << outsider.body;
                EXPECT_EQ(roomAccessCodeOf(outsider), "PE010");
            } else {
                EXPECT_NE(roomAccessCodeOf(outsider), "PE010") << outsider.body;
            }
            EXPECT_EQ(outsider.body.find(kRoomMessageText), std::string::npos);
            EXPECT_EQ(outsider.body.find("m1.txt"), std::string::npos) << outsider.body;
            EXPECT_EQ(outsider.body.find(".CHAT."), std::string::npos) << outsider.body;
            EXPECT_EQ(outsider.body.find("Attachment_Folder"), std::string::npos) << outsider.body;
            EXPECT_EQ(outsider.body.find("shot.txt"), std::string::npos) << outsider.body;
            if (!row.changesRoom) {
                EXPECT_EQ(world.damage(), "");
            }
            // Another user's listing still answers.
            EXPECT_EQ(world.send(kRoomMember, "GET", "/SHAREFOLDER/Eng", {}, "").status, 200);
            const auto member = world.send(kRoomMember, r.method, r.target, r.headers, r.body);
            EXPECT_NE(roomAccessCodeOf(member), "PE010") << member.body;
        }
    };
    std::vector<std::thread> workers;
    for (int n = 0; n < 4; ++n) workers.emplace_back(work);
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(next.load(), table.size() + workers.size());
}

}  // namespace
