#include "tools/emulator/RoomAccess.h"

#include <algorithm>

#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

const char* const kRoomStoreName = "/.CHAT.";

bool roomAccessAtOrBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// Where a path of a request lies in the shared tree: the node it names, or for a path that names
// nothing yet, where its text puts it (the tree makes new nodes by their path, never below an
// id). Uploads also take a shared file as "/FILE/SHAREFOLDER/...". Nothing for the personal tree
// and for paths of no tree.
struct SharedPlace {
    std::string fullPath;
    std::optional<Node> node;
};

std::optional<SharedPlace> sharedPlaceOf(const FolderTree& tree, const UserRef& user,
                                         const std::string& sent) {
    if (sent.empty()) return std::nullopt;
    std::string path = sent;
    static const std::string kUploadForm = "/FILE/SHAREFOLDER";
    if (path.compare(0, kUploadForm.size(), kUploadForm) == 0 &&
        (path.size() == kUploadForm.size() || path[kUploadForm.size()] == '/'))
        path = "/SHAREFILE" + path.substr(kUploadForm.size());
    if (auto node = tree.find(user, path)) {
        if (!node->shared) return std::nullopt;
        return SharedPlace{node->fullPath, node};
    }
    for (const std::string root : {"/SHAREFOLDER", "/SHAREFILE"}) {
        if (path.compare(0, root.size(), root) != 0) continue;
        const std::string rest = path.substr(root.size());
        if (!rest.empty() && rest.front() != '/') continue;
        return SharedPlace{rest.empty() ? "/" : rest, std::nullopt};
    }
    return std::nullopt;
}

// Whether a folder of the shared tree is a room: listed as one, or holding a store.
bool isRoomFolder(const FolderTree& tree, const UserRef& user, const std::string& folder, bool listedAsRoom) {
    if (listedAsRoom) return true;
    auto store = tree.find(user, "/SHAREFOLDER" + (folder == "/" ? "" : folder) + kRoomStoreName);
    return store && store->folder && store->shared;
}

}  // namespace

std::optional<std::string> chatStoreRoomOf(const std::string& fullPath) {
    const std::string store = kRoomStoreName;
    for (std::size_t at = fullPath.find(store); at != std::string::npos; at = fullPath.find(store, at + 1)) {
        const std::size_t end = at + store.size();
        if (end == fullPath.size() || fullPath[end] == '/') return at == 0 ? "/" : fullPath.substr(0, at);
    }
    return std::nullopt;
}

bool isChatRoomMember(const FolderTree& tree, const UserRef& user, const std::string& room) {
    const auto members = tree.acl(user.companyCode, room.empty() ? "/" : room);
    return !members || std::any_of(members->begin(), members->end(),
                                   [&](const AclEntry& e) { return e.userId == user.userId; });
}

// Whether the user is a member of every room that governs a shared-tree place (its store's or
// attachment folder's room, and any node kept for a room's members at or above it).
bool roomAccessMemberOfGoverning(const FolderTree& tree, const UserRef& user, const std::vector<std::string>& rooms) {
    return std::all_of(rooms.begin(), rooms.end(),
                       [&](const std::string& room) { return isChatRoomMember(tree, user, room); });
}

bool mayReadRoomNode(const FolderTree& tree, const UserRef& user, const Node& node) {
    if (!node.shared) return true;
    return roomAccessMemberOfGoverning(tree, user, tree.governingRooms(user.companyCode, node.fullPath));
}

RoomAccessVerdict roomAccess(const FolderTree& tree, const UserRef& user,
                             const std::vector<Reached>& reached) {
    RoomAccessVerdict verdict;
    auto refuse = [&] {
        // A 403 with a "PE" code: the client's "forbidden".
        verdict.refusal = errorResponse(403, "PE010", "Not a member of this chat room.");
        return verdict;
    };
    std::optional<std::vector<std::pair<std::string, bool>>>
        rooms;  // read once, when a folder reaches below itself
    for (const Reached& r : reached) {
        if (r.reach == Reach::Room) {
            if (!isChatRoomMember(tree, user, r.path)) return refuse();
            continue;
        }
        const auto place = sharedPlaceOf(tree, user, r.path);
        if (!place) continue;
        if (const auto governing = tree.governingRooms(user.companyCode, place->fullPath); !governing.empty()) {
            if (!roomAccessMemberOfGoverning(tree, user, governing)) return refuse();
            verdict.touchesStore = true;
        }
        // A folder copied, moved, renamed, deleted or copied over takes every room below it along.
        if (!place->node || !place->node->folder || r.reach != Reach::Subtree) continue;
        if (!rooms) rooms = tree.roomsAndListedFolders(user.companyCode);
        for (const auto& [room, listedAsRoom] : *rooms) {
            if (!roomAccessAtOrBelow(room, place->fullPath) || !isRoomFolder(tree, user, room, listedAsRoom))
                continue;
            if (!isChatRoomMember(tree, user, room)) return refuse();
            verdict.touchesStore = true;
        }
    }
    return verdict;
}

}  // namespace emu
