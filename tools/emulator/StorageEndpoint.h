#pragma once
// The storage endpoint's routes over a FolderTree: folder listings, searches, access lists, chat
// rooms, ranged downloads, page images, and the file operations (delete, copy, move, permission,
// folder rename, folder time, web link, net print, push tokens).
//
//   emu::Server server(options);                              // options.dataDir: the data folder
//   emu::StorageService service(server, emu::Brand::loadDefault());
//   emu::StorageEndpoint storage(server, service);            // installs the routes
//   storage.tree().addFile({"DEMO", "demo"}, "/FILE/docs/a.txt", "hello");
//   storage.uploads().force("/FILE/docs/a.txt", emu::ForcedUploadAnswer::Locked);
//   server.start();
//
// Every request must carry the Authorization that sign-in handed out ("J:V:K:U", see
// StorageService.h), else 401 with an error body of code PE003. Paths are percent-decoded
// component by component; "." and ".." components and encoded "/" are refused with 400
// InvalidArgument. Every answer passes through StorageService::finish() (policy headers, accepted
// version, notice).
//
//   GET    /FOLDER[/p], /SHAREFOLDER[/p]      XML listing in the protocol namespace (range ignored);
//                                             with "x-qvr-by-key: 1" the last part is a folder id
//   GET    /CHATROOM/p                        listing of the shared folder p, "x-qvr-access-time"
//   GET    /FILE/p|id, /SHAREFILE/p|id        the bytes, range honoured; 304 on If-Modified-Since
//   GET    /FILE/p?thumbnail=WxH (and shared)  a flat JPEG of that size; held, late or failed as
//                                             thumbnails() says
//   GET    /PDF/FILE/p?pageno=N, /SHAREPDF/SHAREFILE/p?pageno=N
//                                             the page of a stored PDF at 150 dpi as JPEG (any
//                                             other file: a tiny JPEG), "x-qvr-pdf-page-count"
//   POST   /PDF/<folder>/<name>?srcid=<id>, /SHAREPDF/...   the annotated copy of the source
//                                             with the body's annotations (PdfPages.h)
//   GET    /SEARCH/p?filename=K|authname=K, /SHARESEARCH/...   CSV of hits below the folder
//   GET    /CHATROOMLIST                      CSV of the user's chat rooms
//   GET    /ACL/p                             XML list of the members of shared folder p
//   GET    /NETPRINT                          XML list of the user's net-print registrations
//   DELETE /FILE/..., /FOLDER/..., ...        to the trash (from the trash: for good)
//   DELETE /NETPRINT/<key>                    drops a registration
//   PUT    dest + x-qvr-copy-src              copy (x-qvr-uptype 0 overwrites)
//   PUT    dest + x-qvr-move-src | x-qvr-folder-rename-src   move or rename
//   PUT    path + only x-qvr-editpermission   permission change
//   POST   folder + x-modify-datetype         folder time (x-qvr-modifydate, else now)
//   POST   /MAKEURL                           web link
//   POST   /NETPRINT                          net-print registration
//   POST   /TOKENREGIST/<device>/<token>, DELETE /UNTOKENREGIST/<device>/<token>
//   GET    /WEBLINK/<key>[?password=]         a web link's file, without sign-in (410 when used up)
//   GET    /FILE/p?md5=, /SHAREFILE/p?md5=    upload status (Uploads.h)
//   POST   /FILE/p, /SHAREFILE/p (+ md5, size, x-qvr-file-write-range)   upload of a new file
//   PUT    /FILE/p|id, /SHAREFILE/p|id (+ md5, size, write range)       upload replacing a file
//   POST   /FOLDER/p, /FILE/p, ... empty, x-qvr-app-type: folder        makes a folder
//   PUT /LOCKFILE/..., GET /OBJECT/..., POST /OFFLINE_LOG   locks, objects, offline log (ObjectRoutes.h)
//
// Refusals: 404 NotFound, 409 ResourceExists (destination taken), 409 the activity's code (busy),
// 400 InvalidArgument (bad path, into itself), 403 NotAllowed (roots, special folders), 403 PE010
// (a request that reaches a chat room's messages from outside its members: every route asks
// RoomAccess.h with every node it reaches); uploads answer as Uploads.h says.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tools/emulator/FolderTree.h"
#include "tools/emulator/ObjectRoutes.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"
#include "tools/emulator/ThumbnailGate.h"
#include "tools/emulator/Uploads.h"

namespace emu {

// Answers that lie, for trying a client against a failing or hostile server. Paths are the
// clear-text paths of the requests ("/FOLDER/a/b"); file keys are resource names ("/FILE/<id>").
// A range that fails after N bytes is a Fault with dropAfterBodyBytes (Server.h).
struct Lies {
    static constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();
    // The folder's listing also names the folder itself (same resource name, one level down).
    std::set<std::string> selfListing;
    // The folder and every folder "deeper" below it list one more folder "deeper": no end.
    std::set<std::string> endlessDepth;
    // The size a listing gives the file, whatever it holds.
    std::map<std::string, std::uint64_t> listedSize;
    // The file is served as this many bytes of filler ("x"), ranges honoured within them;
    // kEndless answers every range in full.
    std::map<std::string, std::uint64_t> servedSize;
    // The resource name a listing gives the item instead of its own ("/FILE/..", a newline ...).
    std::map<std::string, std::string> listedKey;
    // The folder's listing carries a control byte (U+0001) in its first name: not well-formed XML.
    std::set<std::string> controlBytes;
    // The folder's listing names this many more small files "bulk-N.txt" (N from 1), keys
    // "/FILE/bulk<N, 19 digits>", each served as "bulk file N".
    std::map<std::string, std::uint64_t> bulkFiles;
    // The folder's listing is this many bytes (kEndless: it never ends, and goes without a
    // Content-Length): its own entries, then made-up file entries over and over, cut where the
    // bytes end (no closing tag). Streamed as it is sent, never held whole: a folder whose answer
    // passes what a client will take.
    std::map<std::string, std::uint64_t> listingBytes;
    // Of the folders above: the listing is sent gzip-compressed (Content-Encoding: gzip), its size
    // counted once inflated (a few MiB on the wire for hundreds inflated). Not with kEndless.
    std::set<std::string> gzipListing;
};

class StorageEndpoint {
public:
    // The tree lives in the server's data folder (Options::dataDir, which must be set).
    StorageEndpoint(Server& server, StorageService& service);
    ~StorageEndpoint();
    StorageEndpoint(const StorageEndpoint&) = delete;
    StorageEndpoint& operator=(const StorageEndpoint&) = delete;

    FolderTree& tree();
    const FolderTree& tree() const;
    // Partial uploads and forced upload answers (Uploads.h).
    Uploads& uploads();
    // Forces the answer of every listing of exactly this folder path ("/SHAREFOLDER/Gone",
    // decoded, no trailing "/"): 410 a shared folder gone, 401 a device no longer authorised,
    // 404, or any other status as a server failure. Other paths, also below it, are answered as
    // usual.
    void forceListing(const std::string& folderPath, int status);
    void clearForcedListings();
    // Forces the answer of one page image (page from 1) of the file the client asks for by this
    // key path ("/FILE/<id>", "/SHAREFILE/Projects/a.pdf", as the request names it, decoded):
    // status 404 (the client reads "not found"), 409 (the file is being updated), another
    // error status (a server failure), or 200 (served as usual), each after the delay.
    struct ForcedPage {
        int status = 200;
        double delaySeconds = 0;
    };
    void forcePageImage(const std::string& fileKey, int page, ForcedPage answer);
    void clearForcedPageImages();
    // Every annotated-PDF upload from now on answers this status (nothing: as usual).
    void forceAnnotatedUpload(std::optional<int> status);
    // The offline access-log records taken (ObjectRoutes.h, which also has the lock and object routes).
    OfflineLog& offlineLog();
    // The user whose Authorization the request carries (as handed out at sign-in); nothing when
    // it carries none that is valid, or the account is switched off.
    std::optional<UserRef> authorizedUser(const Request& request) const;
    // Held, late and failed thumbnail answers (ThumbnailGate.h).
    ThumbnailGate& thumbnails();
    // Replaces the lies told from now on (none at first).
    void setLies(Lies lies);
    // Deletes a chat message file ("/SHAREFILE/<room>/.CHAT./yyyy/MM/<name>") for good, as the
    // client's delete does: the next refresh listing of its month carries its deletion marker.
    // False when there is no such file.
    bool eraseChatMessage(const UserRef& user, const std::string& messageFilePath);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace emu
