#pragma once
// Who may reach a chat room's messages: the one check every storage route asks before it answers.
//
// A room's messages are the shared-tree nodes at or below its "<room>/.CHAT." folder (its store),
// its attachments those at or below "<room>/Attachment_Folder". They are for the room's members
// alone: the room folder's access list (a room without one is the whole company's). A node that
// leaves the store or the attachment folder by a delete (into the trash) or a move keeps the room's
// members wherever it goes, and a room's folder keeps them through a personal tree and back
// (FolderTree::governingRooms). A route hands over every node it reads, lists, changes or copies, by the name
// the request gave it (tree path, object id, a key path from a header, or a path that names
// nothing yet, such as an upload's target), with how far the route reaches below it:
//
//   Reach::Node      the node itself (a download, a write, a lock, a folder time)
//   Reach::Listing   the folder listed; its entries are shown as mayReadRoomNode() allows (a
//                    room folder lists its store to the room's members alone)
//   Reach::Subtree   the node and everything below it (copy, move, rename, delete, copy-over)
//   Reach::Room      a chat route's room itself ("/<room>", a shared-tree full path)
//
// A reach that lies in a store of a room the caller is not a member of, or (Subtree) holds one,
// is refused with 403 PE010. Pure function of the tree; any thread.
//
//   auto verdict = roomAccess(tree, user, {{"/SHAREFOLDER/Sales", Reach::Subtree}});
//   if (verdict.refusal) return *verdict.refusal;

#include <optional>
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"
#include "tools/emulator/Server.h"

namespace emu {

enum class Reach { Node, Listing, Subtree, Room };

struct Reached {
    std::string path;
    Reach reach = Reach::Node;
};

struct RoomAccessVerdict {
    // 403 PE010 when some reach is not the caller's.
    std::optional<Response> refusal;
    // Some reach lies in a room's store or holds one: what the request writes there is written by
    // the signed-in user, whatever its headers say.
    bool touchesStore = false;
};

RoomAccessVerdict roomAccess(const FolderTree& tree, const UserRef& user,
                             const std::vector<Reached>& reached);

// Whether the user may see this node in an answer that lists many: a listing of a room folder
// leaves out the room's ".CHAT." and a search from above a room its messages, for anyone not in
// the room.
bool mayReadRoomNode(const FolderTree& tree, const UserRef& user, const Node& node);

// The room ("/<room>") whose store holds a shared-tree full path at or below it; nothing for any
// other path.
std::optional<std::string> chatStoreRoomOf(const std::string& fullPath);

// A room with an access list is its members'; one without, the whole company's.
bool isChatRoomMember(const FolderTree& tree, const UserRef& user, const std::string& room);

}  // namespace emu
