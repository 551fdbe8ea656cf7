#pragma once
// The files and folders the storage endpoint serves: per company, one personal tree per user and
// one shared tree, kept in the data folder
//
//   companies/<CODE>/users/<userId>/MyFolder/...   the personal tree ("/FOLDER", "/FILE")
//   companies/<CODE>/shared/...                    the shared tree ("/SHAREFOLDER", "/SHAREFILE")
//   companies/<CODE>/objects.json                  object ids and attributes (see below)
//
// (a company code or user id that is not a plain folder name is percent-encoded there).
//
// Every file and folder has a 23-character object id that stays the same across moves, renames,
// the trash and restarts; the ids and the attributes that the disk cannot hold (author, owner,
// permission, trash origin, ...) live in objects.json, written by a thread of its own soon after
// every change (changes that come while it writes are written together), never while the tree's
// lock is held, and at the latest when the tree goes. Files and folders put into the data folder
// by hand get their id when first seen.
//
// Paths given to the members below are server paths in clear text (not percent-encoded):
//   "/FOLDER", "/FOLDER/a/b"          a folder of the user's personal tree
//   "/FILE/a/b.txt", "/FILE/<id>"     a file of it, by tree path or by object id
//   "/SHAREFOLDER/P", "/SHAREFILE/P/x.pdf", "/SHAREFILE/<id>"   the same in the shared tree
// Either root form reaches files and folders alike ("/FILE/a" finds the folder a too). A path
// with a "." or ".." component, or a component holding a NUL byte, is never resolved.
//
// Special folders, made when a tree is first used: "/FOLDER/.Trash.", "/FOLDER/.Favorite.",
// "/FOLDER/.MySlide." and, in every first-level shared folder, its own ".Trash.".
//
// All members may be called from any thread, also while the server runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu {

// Whose personal tree "/FOLDER" and "/FILE" mean; the shared tree is the company's.
struct UserRef {
    std::string companyCode;
    std::string userId;
};

// What a node carries besides its place, size and time.
struct NodeAttributes {
    std::string author;  // user id of the last writer
    std::string authorName;
    std::string owner;  // user id of the owner
    std::string ownerName;
    std::string creationDate;  // RFC 1123
    std::string deviceId;
    int editPermission = 1;
    bool confidential = false;   // listed with <isConfidential>1</isConfidential>
    bool virtualFolder = false;  // a folder listed with an empty <folderid>
    // Appended to a folder's <folderid>: "_confidential_distribution" marks a folder of
    // confidential distribution ("sharefolder_confidential_distribution" its root).
    std::string folderIdSuffix;
    // Set when the node went to the trash.
    std::string originalPath;  // its full path before, below the tree root
    std::string preAuthor;
    std::string preAuthorName;
    std::string preModified;  // RFC 1123
    // A lock on the file, listed as is.
    std::string lockUserId;
    std::string lockUserName;
    std::string lockStartTime;
    // Someone's update is writing the file: a lock is refused as "being updated" by them.
    std::string updatingUserId;
    std::string updatingUserName;
    // The offline flag a listing gives the node ("offlineflg": 2 kept offline by the server, 1
    // the user may choose, 0 withdrawn). Unset: 1 for the folders of the shared tree, 0 for
    // everything else.
    std::optional<int> offlineFlag;
    // The offline validity a listing gives the node ("expiretime").
    std::int64_t expireTime = 0;
};

// A server-side copy that involves a node. While set, the node answers 409 with `code` to
// downloads, page images and every file operation on it, and listings show it as "COPY".
//
// A copy with an end (endsAtMs) runs as a real one does: its progress climbs from where it stood
// at startedAtMs to 100 at the end, and then the copy is over (the activity is gone, the node
// answers as any other). Without an end it runs until it is cleared (tests set such copies).
// The demo data gives its copy "runSeconds", counted from the emulator's start.
struct CopyActivity {
    std::string code = "FileStatusError_isCopySource";  // or "FileStatusError_isCopyDest"
    std::string progress = "50";
    std::string source;       // actionSrc
    std::string destination;  // actionDest
    std::int64_t startedAtMs = 0;
    std::optional<std::int64_t> endsAtMs;
};

struct Node {
    std::string id;  // 23 characters
    bool folder = false;
    bool shared = false;           // in the company's shared tree
    std::string fullPath;          // below the tree root with a leading "/"; "/" for the root itself
    std::string name;              // last component ("" for the root)
    std::string key;               // resource name: "/FILE/<id>", "/SHAREFILE/<id>", "/FOLDER<fullPath>", ...
    std::string parentId;          // "" for a root
    std::uint64_t size = 0;        // bytes (0 for folders)
    std::int64_t timestampMs = 0;  // last modified, ms since 1970
    bool isEmpty = false;          // a folder without children
    int pageCount = 0;             // page images a file has (see setPageCount)
    NodeAttributes attributes;
    std::optional<CopyActivity> activity;
};

// A member of a shared folder, as "/ACL<folder>" lists it.
struct AclEntry {
    std::string userId;
    std::string name;
    std::string flg;
};

struct WebLink {
    std::string key;  // the download key (part of the URL)
    UserRef user;
    std::string path;  // the file's key path as the request named it
    std::string validDays;
    std::string downloadLimit;
    std::string needPassword;
    std::string password;  // "" unless needPassword is "1"
    std::string url;       // GET without sign-in serves the file ("?password=" when one is needed)
    std::int64_t createdMs = 0;
    int downloads = 0;
};

struct NetPrintRegistration {
    std::string key;
    std::string printId;
    UserRef user;
    std::string path;
    std::string fileName;
    std::string password;
    std::string keepDays;
    std::string uploadDate;  // RFC 1123
    std::string endDate;
    // The print service's verdict ("0" printable, below 0 and above 0 the reasons it is not),
    // the number of page images and the pages whose image answers 404.
    std::string resultCode = "0";
    int pages = 1;
    std::vector<int> missingPages;
    // When set, every page image answers these bytes, of pageImageType (a registration of large
    // pages, storage-emulator --net-print-pages); else each page is its number drawn small.
    std::shared_ptr<const std::string> pageImage;
    std::string pageImageType;
};

struct PushToken {
    UserRef user;
    std::string device;  // "iPad" or "iPhone"
    std::string token;
    std::string clientType;
};

// Why a change was refused (the storage routes turn it into an answer).
enum class TreeError {
    None,
    NotFound,     // the node or the destination's parent folder is not there
    Exists,       // the destination is taken and overwriting was not asked
    Busy,         // a copy activity is set on the node (see CopyActivity)
    InvalidPath,  // a path that does not resolve (bad component, wrong root, ...)
    NotAllowed,   // roots and special folders cannot be moved, renamed or deleted
    IntoItself,   // a folder copied or moved into itself or below
    Io,           // the data folder refused
};

class FolderTree {
public:
    // Throws std::invalid_argument when dataDir is empty.
    explicit FolderTree(std::string dataDir);
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    const std::string& dataDir() const;
    // Waits until every change made so far is written to objects.json.
    void flushIndex();
    // A test's look inside the index's saving: called on the saving thread before each write,
    // while no lock is held (empty: none).
    void setSavePauseForTesting(std::function<void()> pause);

    // ---- lookups

    // The node at a path (tree path or object id), or nothing.
    std::optional<Node> find(const UserRef& user, const std::string& path) const;
    // The node with that object id in the user's personal tree or the company's shared tree.
    std::optional<Node> findById(const UserRef& user, const std::string& id) const;
    // The children of a folder, folders and files by name; nothing when it is not a folder.
    std::optional<std::vector<Node>> children(const UserRef& user, const std::string& folderPath) const;
    // Every node below a folder (not the folder itself), depth first by name; nothing when it is
    // not a folder.
    std::optional<std::vector<Node>> walk(const UserRef& user, const std::string& folderPath) const;
    // The full paths below a folder, folders with a trailing "/", in walk order: a compact view of
    // the tree for tests. Empty when the folder is not there.
    std::vector<std::string> listing(const UserRef& user, const std::string& folderPath) const;
    // A file's bytes; nothing for folders and missing files.
    std::optional<std::string> content(const UserRef& user, const std::string& path) const;
    // The file on disk behind a node ("" when none).
    std::string diskPath(const UserRef& user, const std::string& path) const;
    // The bytes of every file of the user's personal tree.
    std::int64_t bytesHeld(const UserRef& user) const;

    // ---- making and changing (the test hooks; the routes use the same operations)

    // Writes a file (parents made as needed); an existing file keeps its id. Attributes not given
    // default to the tree's owner (personal) or the user (shared). Throws std::invalid_argument for
    // a path that does not resolve and std::runtime_error when the disk refuses.
    Node addFile(const UserRef& user, const std::string& path, std::string_view content,
                 const std::optional<NodeAttributes>& attributes = std::nullopt);
    // The same with the bytes of a file of the data folder's disk, which is moved into place (gone
    // from where it was).
    Node addFileFrom(const UserRef& user, const std::string& path, const std::string& sourceFile,
                     const std::optional<NodeAttributes>& attributes = std::nullopt);
    Node addFolder(const UserRef& user, const std::string& path,
                   const std::optional<NodeAttributes>& attributes = std::nullopt);
    // Edits a node's attributes; false when there is no such node.
    bool updateAttributes(const UserRef& user, const std::string& path,
                          const std::function<void(NodeAttributes&)>& edit);
    // False when there is no such node or the file system keeps another second than asked (read
    // back after it is set: far dates are clamped).
    bool setTimestamp(const UserRef& user, const std::string& path, std::int64_t timestampMs);
    // Page images of a file (default: 1 for names ending ".pdf" in any case, else 0).
    bool setPageCount(const UserRef& user, const std::string& path, int pages);
    // Marks a node as taking part in a server-side copy (nothing clears it).
    bool setActivity(const UserRef& user, const std::string& path, std::optional<CopyActivity> activity);

    // The members of a shared folder (fullPath below the shared root, e.g. "/Sales/Team"). Without
    // a list every user of the company is a member. A chat room is listed by "/CHATROOMLIST" to
    // its members.
    void setAcl(const std::string& companyCode, const std::string& folderFullPath,
                std::vector<AclEntry> members);
    // Nothing when no list was set (then every user of the company is a member).
    std::optional<std::vector<AclEntry>> acl(const std::string& companyCode,
                                             const std::string& folderFullPath) const;
    void setChatRoom(const std::string& companyCode, const std::string& folderFullPath, bool chatRoom = true);
    // The chat rooms `user` is a member of (nodes of the shared tree), by full path.
    std::vector<Node> chatRooms(const UserRef& user) const;
    // Every folder of the company that is a chat room or has an access list, whether it is there
    // or not: its full path and whether it is a chat room.
    // (A node kept for a room's members, see governingRooms, counts as a room here.)
    std::vector<std::pair<std::string, bool>> roomsAndListedFolders(const std::string& companyCode) const;
    // The folders and nodes whose members alone may reach a place of the shared tree (full path,
    // there or not): the room whose ".CHAT." store or "Attachment_Folder" holds it, and any node
    // at or above it that left such a store or attachment folder by a delete or a move (it keeps
    // the members of its room, wherever it goes; a room's folder moved into a personal tree and
    // back keeps its members too). Each answers by its access list (acl()).
    std::vector<std::string> governingRooms(const std::string& companyCode, const std::string& sharedFullPath) const;

    // ---- file operations, as the storage routes run them

    // Moves a node to its tree's trash ("/.Trash." of the personal tree, "/<first level>/.Trash."
    // in the shared tree; a name taken there gets " (2)", " (3)" ... before its extension). A node
    // already in a trash is removed for good.
    TreeError remove(const UserRef& user, const std::string& path, const NodeAttributes& by);
    // Copies a node (folders with everything below) to the destination path, which names the copy.
    // With overwrite an existing file is replaced (keeping its id) and folders are merged. A copy
    // to a new place writes its bytes without holding the tree's lock (others' requests are
    // answered meanwhile) into a staging folder, then puts it in place whole.
    TreeError copy(const UserRef& user, const std::string& source, const std::string& destination,
                   bool overwrite, const NodeAttributes& attributes, std::optional<std::int64_t> timestampMs);
    // A test's look inside a copy to a new place: called once, on the copying thread, after its
    // first file is written and while no lock is held (empty: none).
    void setCopyPauseForTesting(std::function<void()> pause);
    // Moves or renames a node; ids go along.
    TreeError move(const UserRef& user, const std::string& source, const std::string& destination,
                   bool overwrite, std::optional<std::int64_t> timestampMs);
    TreeError setEditPermission(const UserRef& user, const std::string& path, int permission);

    // ---- records of the other requests

    void addWebLink(WebLink link);
    std::vector<WebLink> webLinks() const;
    std::optional<WebLink> webLink(const std::string& key) const;
    void countWebLinkDownload(const std::string& key);
    void addNetPrint(NetPrintRegistration registration);
    bool removeNetPrint(const UserRef& user, const std::string& key);
    std::vector<NetPrintRegistration> netPrints(const UserRef& user) const;
    // Any user's registration of this key (the page images are served without sign-in).
    std::optional<NetPrintRegistration> netPrintByKey(const std::string& key) const;
    void addPushToken(PushToken token);
    bool removePushToken(const UserRef& user, const std::string& device, const std::string& token);
    std::vector<PushToken> pushTokens(const UserRef& user) const;

    struct State;

private:
    Node placeFile(const UserRef& user, const std::string& path, const std::optional<NodeAttributes>& attributes,
                   const std::function<void(const std::string& disk)>& write);

    std::shared_ptr<State> state_;
};

}  // namespace emu
