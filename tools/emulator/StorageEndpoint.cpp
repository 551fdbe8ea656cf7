#include "tools/emulator/StorageEndpoint.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include <zlib.h>

#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/Connection.h"
#include "tools/emulator/FileRoutes.h"
#include "tools/emulator/HttpText.h"
#include "tools/emulator/ObjectRoutes.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/PdfPages.h"
#include "tools/emulator/PictureThumbnails.h"
#include "tools/emulator/Protocol.h"
#include "tools/emulator/RoomAccess.h"
#include "tools/emulator/StorageAnswers.h"

namespace emu {

namespace {

const char* const kStorageEndpointXmlType = "text/xml; charset=utf-8";
const char* const kCsvType = "text/csv; charset=utf-8";
// Net print refuses files larger than this ("-2") and users with this many registrations ("-4").
constexpr std::uint64_t kNetPrintMaxBytes = 20ULL * 1024 * 1024;
constexpr std::size_t kNetPrintMaxRegistrations = 10;
// The terms page of the print service.
constexpr const char* kNetPrintTermsHtml =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Net print: terms of use</title></head><body>"
    "<h1>Net print: terms of use</h1><p>A registered file is kept by the print service for the chosen days and "
    "printed at a partner printer with its print number (and password, when one was set). Files are deleted when "
    "their keep days end.</p></body></html>\n";

std::int64_t storageEndpointNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The value of one query parameter, percent-decoded ("+" stays); nothing when absent.
std::optional<std::string> storageEndpointQueryValue(const std::string& query, const std::string& name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t next = query.find('&', pos);
        if (next == std::string::npos) next = query.size();
        std::string pair = query.substr(pos, next - pos);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            return percentDecode(value).value_or(value);
        }
        pos = next + 1;
    }
    return std::nullopt;
}

bool hasQuery(const std::string& query, const std::string& name) {
    return storageEndpointQueryValue(query, name).has_value();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Response xml(int status, std::string body) {
    return Response::text(status, std::move(body), kStorageEndpointXmlType);
}

// `head`, then `pattern` over and over to `length` more bytes, gzip-compressed a piece at a time
// (the inflated whole is never held); nothing when zlib fails.
std::optional<std::string> storageEndpointGzipRepeated(const std::string& head, const std::string& pattern,
                                                       std::uint64_t length) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out;
    std::string piece;
    char buffer[64 * 1024];
    std::uint64_t left = length;
    bool headSent = false;
    int rc = Z_OK;
    while (rc == Z_OK) {
        piece.clear();
        if (!headSent) {
            piece = head;
            headSent = true;
        }
        // About a MiB of input a turn, whole patterns and the cut one at the end.
        while (left > 0 && piece.size() < (1u << 20)) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, pattern.size()));
            piece.append(pattern, 0, take);
            left -= take;
        }
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(piece.data());
        z.avail_in = static_cast<uInt>(piece.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) break;
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

Response badPath() {
    return errorResponse(400, "InvalidArgument", "The path is not valid.");
}

Response notFound() {
    return errorResponse(404, "NotFound", "No such file or folder.");
}

// Replaces the root of a clear-text path ("/PDF/FILE/a" with "/PDF/FILE" → "/FILE" gives "/FILE/a").
std::optional<std::string> replaceRoot(const std::string& path, const std::string& from,
                                       const std::string& to) {
    if (path.compare(0, from.size(), from) != 0) return std::nullopt;
    std::string rest = path.substr(from.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return to + rest;
}

// A web link's password: 8 letters and digits from the system's random source.
std::string randomPassword() {
    static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string password;
    for (int i = 0; i < 8; ++i) password += kAlphabet[pick(source)];
    return password;
}

// The memo tree lives in the personal tree's ".MEMO." folder, the chat of a room in its ".CHAT."
// folder.
const char* const kMemoFolder = "/FOLDER/.MEMO.";
const char* const kDeletedMessagePrefix = "DELETEED_RESNAME_CHATPLAIN_";

bool atOrBelowFolder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// "/MEMOCAT/.MEMO.[/p]", "/MEMOFILE/.MEMO.[/p]" (and the search root) as the personal tree's
// "/FOLDER/.MEMO.[/p]"; nothing for any other path.
std::optional<std::string> memoTreePath(const std::string& path) {
    for (const char* root : {"/MEMOCAT", "/MEMOFILE", "/MEMOSEARCH"}) {
        auto mapped = replaceRoot(path, root, "/FOLDER");
        if (mapped && atOrBelowFolder(*mapped, kMemoFolder)) return mapped;
    }
    return std::nullopt;
}

// "/CHATPLAIN/<room>/.CHAT./p" (and the room listing and search roots) as the shared tree's
// "/SHAREFOLDER/<room>/.CHAT./p"; nothing unless a ".CHAT." component follows the room.
std::optional<std::string> chatTreePath(const std::string& path) {
    for (const char* root : {"/CHATPLAIN", "/CHATROOM", "/CHATSEARCH"}) {
        auto mapped = replaceRoot(path, root, "/SHAREFOLDER");
        if (!mapped) continue;
        const auto at = mapped->find("/.CHAT.");
        if (at == std::string::npos || at <= std::string("/SHAREFOLDER").size()) return std::nullopt;
        const std::size_t end = at + 7;
        if (end != mapped->size() && (*mapped)[end] != '/') return std::nullopt;
        return mapped;
    }
    return std::nullopt;
}

// The chat room a chat request is about, as a shared-tree full path ("/<room>"): the room of a
// "/CHATPLAIN", "/CHATROOM" or "/CHATSEARCH" path (up to its ".CHAT." folder, or the whole path
// after "/CHATROOM"); nothing for any other path and for the room list.
std::optional<std::string> chatRoomOf(const std::string& path) {
    if (path == "/CHATROOMLIST") return std::nullopt;
    for (const char* root : {"/CHATPLAIN", "/CHATROOM", "/CHATSEARCH"}) {
        auto rest = replaceRoot(path, root, "");
        if (!rest) continue;
        const auto at = rest->find("/.CHAT.");
        return at == std::string::npos ? *rest : rest->substr(0, at);
    }
    return std::nullopt;
}

// The keys the memo and chat trees list with: path forms, never object ids.
struct KeyForm {
    const char* folderRoot;
    const char* fileRoot;
};
constexpr KeyForm kMemoKeys{"/FOLDER", "/FILE"};
constexpr KeyForm kChatKeys{"/SHAREFOLDER", "/CHATPLAIN"};

std::vector<Node> withPathKeys(std::vector<Node> nodes, const KeyForm& form) {
    for (auto& node : nodes) node.key = std::string(node.folder ? form.folderRoot : form.fileRoot) + node.fullPath;
    return nodes;
}

// The error answer a forced listing gives: the server's own code for each status it uses.
Response forcedListingAnswer(int status) {
    switch (status) {
        case 401:
            return errorResponse(401, "PE003", "Not authorized.");
        case 404:
            return errorResponse(404, "NotFound", "No such file or folder.");
        case 410:
            return errorResponse(410, "Gone", "The shared folder is gone.");
        default:
            return errorResponse(status, "InternalError", "The listing failed.");
    }
}

// The longest body a storage route takes: a file's bytes for the routes that upload, an
// annotation document for the annotated copies, a line or two for the rest.
std::uint64_t storageEndpointBodyLimit(const Request& head) {
    for (const char* root : {"/PDF/", "/SHAREPDF/"}) {
        if (head.path.rfind(root, 0) == 0) return pdfpages::kMaxAnnotationBytes;
    }
    for (const char* root : {"/FOLDER", "/FILE", "/SHAREFOLDER", "/SHAREFILE", "/MEMOCAT", "/MEMOFILE", "/CHATPLAIN"}) {
        const std::size_t n = std::strlen(root);
        if (head.path.compare(0, n, root) == 0 && (head.path.size() == n || head.path[n] == '/')) return kMaxRequestBody;
    }
    return 64 * 1024;
}

// Thumbnails, page images and annotated copies decode or draw pictures, a copy writes files: slow
// work, kept off the threads that serve the connections.
bool storageEndpointIsSlow(const Request& request) {
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (read && hasQuery(request.query, "thumbnail")) return true;
    if (request.method == "PUT" && request.header("x-qvr-copy-src")) return true;
    for (const char* root : {"/PDF/", "/SHAREPDF/"}) {
        if (request.path.rfind(root, 0) == 0) return true;
    }
    return false;
}

}  // namespace

struct StorageEndpoint::State {
    State(std::string dataDir, StorageService::Hooks h, std::string ns)
        : tree(std::move(dataDir)), uploads(tree), hooks(std::move(h)), protocolNamespace(std::move(ns)) {}

    FolderTree tree;
    Uploads uploads;
    ThumbnailGate thumbnails;
    const StorageService::Hooks hooks;
    const std::string protocolNamespace;
    std::atomic<unsigned long> counter{0};
    const std::shared_ptr<OfflineLog> offlineLog = std::make_shared<OfflineLog>();
    mutable std::mutex liesLock;
    Lies lies;
    // Compressed long listings (Lies::gzipListing) by folder path and inflated size, made once.
    std::mutex packedLock;
    std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<const std::string>> packedListings;

    Lies currentLies() const {
        std::lock_guard lock(liesLock);
        return lies;
    }

    // Chat messages deleted, per company: the month folder ("/SHAREFOLDER/<room>/.CHAT./yyyy/MM"),
    // the message's key path and when.
    struct DeletedMessage {
        std::string folder;
        std::string key;
        std::int64_t timeMs = 0;
    };
    std::mutex deletedLock;
    std::map<std::string, std::vector<DeletedMessage>> deletedMessages;

    // Listing answers forced per folder path (see forceListing).
    std::mutex forcedLock;
    std::map<std::string, int> forcedListings;

    // Page-image answers forced per file key and page, and the forced status of the next
    // annotated-PDF uploads (see forcePageImage, forceAnnotatedUpload).
    std::map<std::pair<std::string, int>, StorageEndpoint::ForcedPage> forcedPages;
    std::optional<int> forcedAnnotatedUpload;

    std::optional<StorageEndpoint::ForcedPage> forcedPage(const std::string& path, int page) {
        std::lock_guard<std::mutex> lock(forcedLock);
        auto it = forcedPages.find({path, page});
        if (it == forcedPages.end()) return std::nullopt;
        return it->second;
    }

    std::optional<int> forcedListing(const std::string& path) {
        std::lock_guard<std::mutex> lock(forcedLock);
        auto it = forcedListings.find(path);
        if (it == forcedListings.end()) return std::nullopt;
        return it->second;
    }

    struct Caller {
        AccountState account;
        UserRef user;
        // The request reaches a chat room's messages (see RoomAccess.h): what it writes there is
        // written by the signed-in user.
        bool inChatStore = false;
    };

    // Every node a request reads, lists, changes or copies, as the route that answers it reaches
    // them: its own path, the paths of the headers that name a file or folder, the source of an
    // annotated copy and, for a listing, the folder the answer serves (by key its id). Every route
    // of this endpoint is answered only after roomAccess() took these.
    std::vector<Reached> reachedBy(const Request& request, const Caller& caller, const std::string& path) const {
        std::vector<Reached> out;
        const std::string& m = request.method;
        const bool read = m == "GET" || m == "HEAD";
        const bool copiesOrMoves = m == "PUT" && (request.header("x-qvr-copy-src") || request.header("x-qvr-move-src") ||
                                                  request.header("x-qvr-folder-rename-src"));
        // A delete, copy-over or move-over reaches everything below the node it names.
        const Reach own = m == "DELETE" || copiesOrMoves ? Reach::Subtree : Reach::Node;
        if (auto room = chatRoomOf(path)) out.push_back({*room, Reach::Room});
        if (auto memo = memoTreePath(path)) {
            out.push_back({*memo, own});
        } else if (auto chat = chatTreePath(path)) {
            out.push_back({*chat, own});
        } else if (auto folder = replaceRoot(path, "/CHATROOM", "/SHAREFOLDER")) {
            // A room's listing is its members', also when it names the room by key.
            out.push_back(listed(request, caller, *folder));
            if (auto served = servedFolder(request, caller, *folder); served && served->shared)
                out.push_back({served->fullPath, Reach::Room});
        } else if (auto aclFolder = replaceRoot(path, "/ACL", "/SHAREFOLDER")) {
            out.push_back({*aclFolder, Reach::Node});
        } else if (auto searched = replaceRoot(path, "/SEARCH", "/FOLDER")) {
            out.push_back({*searched, Reach::Node});
        } else if (auto sharedSearched = replaceRoot(path, "/SHARESEARCH", "/SHAREFOLDER")) {
            out.push_back({*sharedSearched, Reach::Node});
        } else if (auto page = replaceRoot(path, read ? "/PDF/FILE" : "/PDF", "/FILE")) {
            out.push_back({*page, Reach::Node});
        } else if (auto sharedPage = replaceRoot(path, read ? "/SHAREPDF/SHAREFILE" : "/SHAREPDF", "/SHAREFILE")) {
            out.push_back({*sharedPage, Reach::Node});
        } else if (read && (replaceRoot(path, "/FOLDER", "") || replaceRoot(path, "/SHAREFOLDER", ""))) {
            out.push_back(listed(request, caller, path));
        } else {
            out.push_back({path, own});
        }
        for (const char* name : {"x-qvr-copy-src", "x-qvr-move-src", "x-qvr-folder-rename-src"}) {
            if (auto sent = request.header(name)) out.push_back({headerPath(caller, *sent), Reach::Subtree});
        }
        for (const char* name : {"x-qvr-makeurl-file", "x-qvr-netprint-file"}) {
            if (auto sent = request.header(name)) out.push_back({headerPath(caller, *sent), Reach::Node});
        }
        if (auto source = storageEndpointQueryValue(request.query, "srcid")) {
            out.push_back({"/FILE/" + *source, Reach::Node});
            out.push_back({"/SHAREFILE/" + *source, Reach::Node});
        }
        return out;
    }

    // The folder a listing of this path serves, as reached.
    Reached listed(const Request& request, const Caller& caller, const std::string& path) const {
        if (auto folder = servedFolder(request, caller, path)) return {folder->key, Reach::Listing};
        return {path, Reach::Node};
    }

    Response handle(const Request& request) {
        auto account = hooks.accountForAuthorization(request.header("Authorization").value_or(""));
        if (!account) return errorResponse(401, "PE003", "Not authorized.");
        // An account switched off after sign-in loses its storage too.
        if (account->disabled) return errorResponse(403, "PE006", "The user may not sign in.");
        if (account->suspended) return errorResponse(403, "SuspendAccount", "The account is suspended.");
        Caller caller{*account, {account->account.companyCode, account->account.userId}};
        auto path = decodePath(request.path);
        if (!path) return badPath();
        if (!headersAreUtf8(request)) return errorResponse(400, "InvalidArgument", "A header is not UTF-8.");
        // A chat room's messages are for its members alone, by every route that reaches them.
        const RoomAccessVerdict access = roomAccess(tree, caller.user, reachedBy(request, caller, *path));
        if (access.refusal) return *access.refusal;
        caller.inChatStore = access.touchesStore;
        const std::string& m = request.method;
        if (m == "GET" || m == "HEAD") return get(request, caller, *path);
        if (m == "PUT") return put(request, caller, *path);
        if (m == "POST") return post(request, caller, *path);
        if (m == "DELETE") return remove(request, caller, *path);
        return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
    }

    ListingView view(const Caller& caller) const {
        ListingView v{caller.user, {}};
        for (const auto& a : hooks.companyAccounts(caller.user.companyCode)) {
            v.names[a.account.userId] = a.account.userName;
        }
        return v;
    }

    // The author of a message: the signed-in user, whatever the headers say.
    static NodeAttributes signedInAuthor(const Request& request, const Caller& caller) {
        NodeAttributes a;
        a.author = caller.account.account.userId;
        a.authorName = caller.account.account.userName;
        a.deviceId = request.header("X-Device-Id").value_or("");
        return a;
    }

    // The author of a change: the headers when sent, else the signed-in user; in a chat room's
    // messages always the signed-in user.
    static NodeAttributes author(const Request& request, const Caller& caller) {
        if (caller.inChatStore) return signedInAuthor(request, caller);
        NodeAttributes a;
        a.author = request.header("x-qvr-author").value_or(caller.account.account.userId);
        auto name = request.header("x-qvr-authorname");
        a.authorName = name ? percentDecode(*name).value_or(*name) : caller.account.account.userName;
        a.deviceId = request.header("X-Device-Id").value_or("");
        return a;
    }

    static std::optional<std::int64_t> modifyDate(const Request& request) {
        return sentModifyDateMs(request, storageEndpointNowMs());
    }

    // A path sent in a header: percent-coded or clear text, whichever names something. "" (which
    // names nothing) when it decodes to a "." or ".." component or an encoded "/".
    std::string headerPath(const Caller& caller, const std::string& sent) const {
        std::string value = sent;
        if (auto memo = replaceRoot(sent, "/MEMOCAT", "/FOLDER")) value = *memo;
        if (auto memo = replaceRoot(sent, "/MEMOFILE", "/FILE")) value = *memo;
        auto decoded = decodePath(value);
        if (decoded && tree.find(caller.user, *decoded)) return *decoded;
        // Memo names hold percent escapes of their own: a clear-text path names them as they are.
        if (decoded && value.find('%') != std::string::npos && tree.find(caller.user, value)) return value;
        if (!decoded && escapes(value)) return "";
        return decoded.value_or(value);
    }

    // Whether some component of a percent-coded path decodes to ".", ".." or holds a "/".
    static bool escapes(const std::string& value) {
        std::size_t pos = 0;
        while (pos <= value.size()) {
            std::size_t next = value.find('/', pos);
            if (next == std::string::npos) next = value.size();
            auto part = percentDecode(std::string_view(value).substr(pos, next - pos));
            if (part && (*part == "." || *part == ".." || part->find('/') != std::string::npos)) return true;
            pos = next + 1;
        }
        return false;
    }

    Response treeError(TreeError error, const Caller& caller, const std::vector<std::string>& paths) const {
        switch (error) {
            case TreeError::None:
                return Response::text(200, "", "text/plain");
            case TreeError::NotFound:
                return notFound();
            case TreeError::Exists:
                return errorResponse(409, "ResourceExists", "The destination already exists.");
            case TreeError::Busy:
                for (const auto& p : paths) {
                    auto n = tree.find(caller.user, p);
                    if (n && n->activity)
                        return errorResponse(409, n->activity->code, "A copy is in progress.");
                }
                return errorResponse(409, "FileStatusError_isCopySource", "A copy is in progress.");
            case TreeError::InvalidPath:
                return badPath();
            case TreeError::NotAllowed:
                return errorResponse(403, "NotAllowed", "This folder cannot be changed.");
            case TreeError::IntoItself:
                return errorResponse(400, "InvalidArgument", "A folder cannot go into itself.");
            case TreeError::Io:
                break;
        }
        return errorResponse(500, "InternalError", "The data folder refused the change.");
    }

    // ---- GET

    Response get(const Request& request, const Caller& caller, const std::string& path) {
        if (path == "/CHATROOMLIST") return chatRoomList(caller);
        if (auto memo = memoTreePath(path)) {
            if (replaceRoot(path, "/MEMOSEARCH", "")) return search(request, caller, *memo, &kMemoKeys);
            if (replaceRoot(path, "/MEMOFILE", "")) return uploads.status(request, caller.user, filePath(*memo));
            return treeListing(request, caller, *memo, kMemoKeys);
        }
        if (auto chat = chatTreePath(path)) {
            if (replaceRoot(path, "/CHATSEARCH", "")) return search(request, caller, *chat, &kChatKeys);
            if (replaceRoot(path, "/CHATPLAIN", "")) {
                // A message file: its body, or the state of an upload into it.
                if (hasQuery(request.query, "md5") && !hasQuery(request.query, "size"))
                    return uploads.status(request, caller.user, filePath(*chat));
                return download(request, caller, filePath(*chat));
            }
            Response r = chatListing(request, caller, *chat);
            if (r.status == 200)
                r.headers.emplace_back("x-qvr-access-time", std::to_string(storageEndpointNowMs()));
            return r;
        }
        if (auto folder = replaceRoot(path, "/CHATROOM", "/SHAREFOLDER")) {
            Response r = listing(request, caller, *folder);
            if (r.status == 200)
                r.headers.emplace_back("x-qvr-access-time", std::to_string(storageEndpointNowMs()));
            return r;
        }
        if (auto folder = replaceRoot(path, "/ACL", "")) return acl(caller, *folder);
        if (auto folder = replaceRoot(path, "/SEARCH", "/FOLDER")) return search(request, caller, *folder);
        if (auto folder = replaceRoot(path, "/SHARESEARCH", "/SHAREFOLDER"))
            return search(request, caller, *folder);
        if (auto file = replaceRoot(path, "/PDF/FILE", "/FILE")) return pageImage(request, caller, *file);
        if (auto file = replaceRoot(path, "/SHAREPDF/SHAREFILE", "/SHAREFILE"))
            return pageImage(request, caller, *file);
        if (path == "/NETPRINT")
            return xml(200, netPrintListXml(protocolNamespace, tree.netPrints(caller.user), ownBase(request)));
        if (replaceRoot(path, "/FOLDER", "") || replaceRoot(path, "/SHAREFOLDER", "")) {
            return listing(request, caller, path);
        }
        if (replaceRoot(path, "/FILE", "") || replaceRoot(path, "/SHAREFILE", "")) {
            if (hasQuery(request.query, "md5") && !hasQuery(request.query, "size")) {
                return uploads.status(request, caller.user, path);
            }
            return download(request, caller, path);
        }
        return notFound();
    }

    static bool atOrBelow(const std::string& path, const std::string& folder) {
        return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                  path[folder.size()] == '/');
    }

    // A folder that exists only in a lie: "deeper" below an endless folder.
    static Node liedFolder(const std::string& path, const std::string& name) {
        Node node;
        node.folder = true;
        node.name = name;
        node.key = path + "/" + name;
        const auto root = node.key.find('/', 1);
        node.fullPath = root == std::string::npos ? "/" : node.key.substr(root);
        char id[24];
        std::snprintf(id, sizeof id, "deep%019zu", node.key.size());
        node.id = id;
        node.timestampMs = 1700000000000;
        return node;
    }

    static Node bulkFile(const Node& folder, std::uint64_t n) {
        Node node;
        char id[24];
        std::snprintf(id, sizeof id, "bulk%019llu", static_cast<unsigned long long>(n));
        node.id = id;
        node.name = "bulk-" + std::to_string(n) + ".txt";
        node.key = std::string(folder.shared ? "/SHAREFILE/" : "/FILE/") + id;
        node.fullPath = (folder.fullPath == "/" ? "" : folder.fullPath) + "/" + node.name;
        node.parentId = folder.id;
        node.shared = folder.shared;
        node.size = bulkContent(n).size();
        node.timestampMs = 1700000000000;
        return node;
    }
    static std::string bulkContent(std::uint64_t n) { return "bulk file " + std::to_string(n); }

    // A listing of `bytes` (Lies::listingBytes): the folder's own entries, then one made-up file
    // entry over and over, streamed (or gzip-compressed, made once and kept); nothing when the
    // path is no folder.
    std::optional<Response> longListing(const Caller& caller, const std::string& path, std::uint64_t bytes,
                                        bool gzip) {
        auto folder = tree.find(caller.user, path);
        if (!folder || !folder->folder) return std::nullopt;
        const auto real = tree.children(caller.user, folder->key);
        const std::string closing = "</ListResult>";
        std::string head = listingXml(protocolNamespace, real ? *real : std::vector<Node>(), view(caller));
        head.resize(head.rfind(closing));
        const std::string one = listingXml(protocolNamespace, {bulkFile(*folder, 1)}, view(caller));
        const std::size_t from = one.find("<Contents>");
        const std::string pattern = one.substr(from, one.rfind(closing) - from);
        const bool endless = bytes == Lies::kEndless;
        if (!endless && head.size() >= bytes) head.resize(static_cast<std::size_t>(bytes));
        const std::uint64_t rest = endless ? Lies::kEndless : bytes - head.size();
        if (!gzip || endless) {
            Response r = xml(200, std::move(head));
            r.repeatPattern = pattern;
            r.repeatLength = endless ? Response::kRepeatForever : rest;
            return r;
        }
        std::shared_ptr<const std::string> packed;
        {
            std::lock_guard lock(packedLock);
            auto& kept = packedListings[{path, bytes}];
            if (!kept) {
                auto made = storageEndpointGzipRepeated(head, pattern, rest);
                if (!made) return xml(500, "");
                kept = std::make_shared<const std::string>(std::move(*made));
            }
            packed = kept;
        }
        Response r = xml(200, *packed);
        r.headers.emplace_back("Content-Encoding", "gzip");
        return r;
    }

    // The listing as the lies tell it, or nothing when none applies.
    std::optional<Response> liedListing(const Caller& caller, const std::string& path) {
        const Lies told = currentLies();
        if (auto big = told.listingBytes.find(path); big != told.listingBytes.end()) {
            if (auto answer = longListing(caller, path, big->second, told.gzipListing.count(path) != 0)) return answer;
        }
        std::optional<std::string> endless;
        for (const auto& folder : told.endlessDepth) {
            if (atOrBelow(path, folder)) endless = folder;
        }
        const bool self = told.selfListing.count(path) != 0;
        const auto bulk = told.bulkFiles.find(path);
        const bool garbled = told.controlBytes.count(path) != 0;
        if (!endless && !self && !garbled && bulk == told.bulkFiles.end() && told.listedSize.empty() &&
            told.listedKey.empty())
            return std::nullopt;
        auto folder = tree.find(caller.user, path);
        std::vector<Node> children;
        if (folder && folder->folder) {
            auto real = tree.children(caller.user, folder->key);
            if (real) children = *real;
            std::erase_if(children, [&](const Node& child) { return !mayReadRoomNode(tree, caller.user, child); });
        } else if (!endless) {
            return std::nullopt;
        }
        if (self && folder) children.push_back(*folder);
        if (endless) children.push_back(liedFolder(path, "deeper"));
        if (bulk != told.bulkFiles.end() && folder) {
            for (std::uint64_t n = 1; n <= bulk->second; ++n) children.push_back(bulkFile(*folder, n));
        }
        for (auto& child : children) {
            if (auto size = told.listedSize.find(child.key); size != told.listedSize.end()) child.size = size->second;
            if (auto key = told.listedKey.find(child.key); key != told.listedKey.end()) child.key = key->second;
        }
        std::string body = listingXml(protocolNamespace, children, view(caller));
        if (garbled) {
            // xmlEscape writes a control byte as it is: the answer is not well-formed.
            const auto name = body.find("<Name>");
            if (name != std::string::npos) body.insert(name + 6, 1, '\x01');
        }
        return xml(200, std::move(body));
    }

    // A file served as the lies tell it, or nothing when none applies.
    std::optional<Response> liedDownload(const Request& request, const std::string& path) {
        const Lies told = currentLies();
        std::string content;
        std::uint64_t total = 0;
        if (auto served = told.servedSize.find(path); served != told.servedSize.end()) {
            total = served->second;
        } else if (path.rfind("/FILE/bulk", 0) == 0 || path.rfind("/SHAREFILE/bulk", 0) == 0) {
            const auto digits = path.substr(path.find("bulk") + 4);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
            content = bulkContent(std::stoull(digits));
            total = content.size();
        } else {
            return std::nullopt;
        }
        std::uint64_t offset = 0;
        std::uint64_t length = total;
        if (auto value = request.header("Range")) {
            if (auto range = parseRange(*value, total)) {
                offset = range->offset;
                length = range->length;
            }
        }
        // An endless file answers a range in full, up to a sane piece.
        length = std::min<std::uint64_t>(length, 64ULL * 1024 * 1024);
        Response r;
        r.status = request.header("Range") ? 206 : 200;
        if (content.empty()) {
            r.body.assign(length, 'x');
        } else if (offset < content.size()) {
            r.body = content.substr(offset, length);
        }
        r.headers.emplace_back("Content-Type", "application/octet-stream");
        return r;
    }

    Response listing(const Request& request, const Caller& caller, const std::string& path) {
        if (auto lied = liedListing(caller, path)) return *lied;
        if (auto status = forcedListing(path)) return forcedListingAnswer(*status);
        const std::optional<Node> folder = servedFolder(request, caller, path);
        if (!folder || !folder->folder) return notFound();
        auto children = tree.children(caller.user, folder->key);
        if (!children) return notFound();
        std::erase_if(*children, [&](const Node& child) { return !mayReadRoomNode(tree, caller.user, child); });
        // The whole listing whatever range was asked: clients fetch it with one ranged request.
        return xml(200, listingXml(protocolNamespace, *children, view(caller)));
    }

    // The node a listing of this path serves: by key ("x-qvr-by-key: 1") the folder whose id is
    // the path's last part, else the folder at the path or named by its listed (suffixed) id.
    std::optional<Node> servedFolder(const Request& request, const Caller& caller, const std::string& path) const {
        std::optional<Node> folder;
        if (request.header("x-qvr-by-key").value_or("") == "1") {
            const std::string last = path.substr(path.rfind('/') + 1);
            if (!last.empty()) folder = tree.findById(caller.user, last);
        }
        if (!folder) folder = tree.find(caller.user, path);
        if (!folder) folder = findBySuffixedId(caller, path);
        return folder;
    }

    // A folder named by its listed folder id: the object id followed by the folder's suffix.
    std::optional<Node> findBySuffixedId(const Caller& caller, const std::string& path) const {
        constexpr std::size_t kIdLength = 23;
        const std::string last = path.substr(path.rfind('/') + 1);
        if (last.size() <= kIdLength) return std::nullopt;
        auto node = tree.findById(caller.user, last.substr(0, kIdLength));
        if (!node || node->attributes.folderIdSuffix != last.substr(kIdLength)) return std::nullopt;
        return node;
    }

    // ---- memo and chat trees

    static std::string filePath(const std::string& folderFormPath) {
        if (auto p = replaceRoot(folderFormPath, "/FOLDER", "/FILE")) return *p;
        return replaceRoot(folderFormPath, "/SHAREFOLDER", "/SHAREFILE").value_or(folderFormPath);
    }

    // The memo tree's root folder, made when first used.
    void ensureMemoRoot(const Caller& caller) {
        if (!tree.find(caller.user, kMemoFolder)) tree.addFolder(caller.user, kMemoFolder);
    }

    // Makes the folders from the tree's store down to the folder (binder, year, month).
    bool makeStoreFolders(const Caller& caller, const std::string& folder, const std::string& store) {
        if (!atOrBelowFolder(folder, store)) return false;
        std::string at = store;
        std::size_t from = store.size();
        while (true) {
            if (auto node = tree.find(caller.user, at); !node) {
                tree.addFolder(caller.user, at);
            } else if (!node->folder) {
                return false;
            }
            if (from >= folder.size()) return true;
            const std::size_t next = folder.find('/', from + 1);
            from = next == std::string::npos ? folder.size() : next;
            at = folder.substr(0, from);
        }
    }

    static std::string chatStoreOf(const std::string& chatPath) {
        return chatPath.substr(0, chatPath.find("/.CHAT.") + 7);
    }

    Response treeListing(const Request& request, const Caller& caller, const std::string& folderPath,
                         const KeyForm& keys) {
        if (atOrBelowFolder(folderPath, kMemoFolder)) ensureMemoRoot(caller);
        if (auto status = forcedListing(folderPath)) return forcedListingAnswer(*status);
        (void)request;
        auto folder = tree.find(caller.user, folderPath);
        if (!folder || !folder->folder) return notFound();
        auto children = tree.children(caller.user, folder->key);
        if (!children) return notFound();
        return xml(200, listingXml(protocolNamespace, withPathKeys(std::move(*children), keys), view(caller)));
    }

    // A month, year or ".CHAT." folder of a room. A folder not written yet lists empty while its
    // room is there. With the last access time ("x-qvr-last-access-time", also taken as
    // "x-qvr-access-time"; ms since 1970): only the files written since and,
    // for each message deleted since, an entry named with the deletion prefix.
    Response chatListing(const Request& request, const Caller& caller, const std::string& folderPath) {
        if (auto status = forcedListing(folderPath)) return forcedListingAnswer(*status);
        auto folder = tree.find(caller.user, folderPath);
        std::vector<Node> children;
        if (folder && folder->folder) {
            children = tree.children(caller.user, folder->key).value_or(std::vector<Node>{});
        } else {
            const std::string store = chatStoreOf(folderPath);
            auto room = tree.find(caller.user, store.substr(0, store.size() - 7));
            if (folder || !room || !room->folder) return notFound();
        }
        children = withPathKeys(std::move(children), kChatKeys);
        auto since = request.header("x-qvr-last-access-time");
        if (!since) since = request.header("x-qvr-access-time");
        if (since) {
            std::int64_t sinceMs = 0;
            try {
                sinceMs = std::stoll(*since);
            } catch (const std::exception&) {
                return errorResponse(400, "InvalidArgument", "Bad access time.");
            }
            std::erase_if(children, [&](const Node& n) { return n.folder || n.timestampMs < sinceMs; });
            std::lock_guard lock(deletedLock);
            for (const auto& gone : deletedMessages[caller.user.companyCode]) {
                if (gone.folder != folderPath || gone.timeMs < sinceMs) continue;
                Node marker;
                marker.name = kDeletedMessagePrefix + gone.key.substr(std::string("/CHATPLAIN/").size());
                marker.key = gone.key;
                marker.fullPath = gone.key.substr(std::string("/CHATPLAIN").size());
                marker.id = md5Hex(gone.key).substr(0, 23);
                marker.timestampMs = gone.timeMs;
                marker.shared = true;
                children.push_back(std::move(marker));
            }
        }
        return xml(200, listingXml(protocolNamespace, children, view(caller)));
    }

    // An upload into the memo or chat tree: the folders it needs are made first.
    Response storeUpload(const Request& request, const Caller& caller, const std::string& folderFormPath,
                         const std::string& store) {
        const std::string parent = folderFormPath.substr(0, folderFormPath.rfind('/'));
        if (!makeStoreFolders(caller, parent, store)) return badPath();
        // A chat message is written by the signed-in user; a memo as its headers say.
        const bool chat = !atOrBelowFolder(folderFormPath, kMemoFolder);
        return uploads.chunk(request, caller.user, chat ? signedInAuthor(request, caller) : author(request, caller),
                             filePath(folderFormPath));
    }

    // A memo written, changed or deleted inside a binder makes the binder's time the time of that
    // change, as the binder list shows (a folder's own time moves only with its direct entries,
    // and memos lie in the binder's month folders). Answers the response as it came.
    Response touchingBinder(const Caller& caller, const std::string& memoFolderFormPath, Response response) {
        if (response.status >= 300) return response;
        const std::string root = std::string(kMemoFolder) + "/";
        if (memoFolderFormPath.compare(0, root.size(), root) != 0) return response;
        const auto slash = memoFolderFormPath.find('/', root.size());
        if (slash == std::string::npos) return response;  // the binder itself
        tree.setTimestamp(caller.user, memoFolderFormPath.substr(0, slash), storageEndpointNowMs());
        return response;
    }

    // Deletes for good, without keeping anything in a trash: the node goes to its tree's trash and
    // from there (found by its id) away. A folder that still holds entries is refused.
    Response storeErase(const Caller& caller, const std::string& folderFormPath, const std::string& sentPath) {
        auto node = tree.find(caller.user, folderFormPath);
        if (!node) return notFound();
        if (node->folder && !tree.children(caller.user, node->key).value_or(std::vector<Node>{}).empty())
            return errorResponse(409, "FolderNotEmpty", "The folder still holds entries.");
        TreeError result = tree.remove(caller.user, folderFormPath, {});
        // Out of the trash as well; a node that was in a trash already (a room or binder there) is
        // gone with the first removal.
        const std::string byId = std::string(node->shared ? "/SHAREFILE/" : "/FILE/") + node->id;
        if (result == TreeError::None && tree.find(caller.user, byId)) result = tree.remove(caller.user, byId, {});
        if (result == TreeError::None && !node->folder && replaceRoot(sentPath, "/CHATPLAIN", ""))
            noteDeletedMessage(caller.user, folderFormPath, *node);
        return treeError(result, caller, {folderFormPath});
    }

    void noteDeletedMessage(const UserRef& user, const std::string& folderFormPath, const Node& node) {
        std::lock_guard lock(deletedLock);
        deletedMessages[user.companyCode].push_back(
            {parentPath(folderFormPath), "/CHATPLAIN" + node.fullPath, storageEndpointNowMs()});
    }

    static std::string parentPath(const std::string& path) {
        return path.substr(0, path.rfind('/'));
    }

    Response chatRoomList(const Caller& caller) {
        auto v = view(caller);
        std::string body;
        for (const auto& room : tree.chatRooms(caller.user)) body += searchCsvRow(room, v);
        return Response::text(200, std::move(body), kCsvType);
    }

    Response acl(const Caller& caller, const std::string& folderPath) {
        auto folder = tree.find(caller.user, "/SHAREFOLDER" + (folderPath == "/" ? "" : folderPath));
        if (!folder || !folder->folder) return notFound();
        auto members = tree.acl(caller.user.companyCode, folder->fullPath);
        if (!members) {
            members.emplace();
            for (const auto& a : hooks.companyAccounts(caller.user.companyCode)) {
                members->push_back({a.account.userId, a.account.userName, ""});
            }
        }
        return xml(200, aclXml(protocolNamespace, *members));
    }

    Response search(const Request& request, const Caller& caller, const std::string& folderPath,
                    const KeyForm* keys = nullptr) {
        auto byName = storageEndpointQueryValue(request.query, "filename");
        auto byAuthor = storageEndpointQueryValue(request.query, "authname");
        if (!byName && !byAuthor) return errorResponse(400, "InvalidArgument", "No search keyword.");
        auto nodes = tree.walk(caller.user, folderPath);
        if (!nodes) return notFound();
        if (keys) nodes = withPathKeys(std::move(*nodes), *keys);
        const std::string keyword = lower(byName ? *byName : *byAuthor);
        auto v = view(caller);
        std::string body;
        for (const auto& n : *nodes) {
            // A search from above a chat room finds its messages only for its members.
            if (!mayReadRoomNode(tree, caller.user, n)) continue;
            std::string authorName = n.attributes.authorName;
            if (authorName.empty() && v.names.count(n.attributes.author) != 0)
                authorName = v.names[n.attributes.author];
            const bool hit = byName ? lower(n.name).find(keyword) != std::string::npos
                                    : lower(authorName).find(keyword) != std::string::npos ||
                                          lower(n.attributes.author).find(keyword) != std::string::npos;
            if (hit) body += searchCsvRow(n, v);
        }
        return Response::text(200, std::move(body), kCsvType);
    }

    static std::optional<Response> notModified(const Request& request, const Node& node) {
        auto since = request.header("If-Modified-Since");
        if (!since) return std::nullopt;
        auto seconds = parseHttpDate(*since);
        // A date far ahead of now is no date the server gave: the file is served.
        if (!seconds || *seconds < node.timestampMs / 1000 ||
            *seconds > storageEndpointNowMs() / 1000 + kStampSkewSeconds)
            return std::nullopt;
        Response r;
        r.status = 304;
        r.headers.emplace_back("Last-Modified", httpDate(node.timestampMs / 1000));
        return r;
    }

    static Response busy(const Node& node) {
        return errorResponse(409, node.activity->code, "A copy is in progress.");
    }

    Response download(const Request& request, const Caller& caller, const std::string& path) {
        if (auto lied = liedDownload(request, path)) return *lied;
        auto node = tree.find(caller.user, path);
        if (!node || node->folder) return notFound();
        if (node->activity) return busy(*node);
        if (hasQuery(request.query, "thumbnail")) {
            const ThumbnailGate::Answer gate = thumbnails.pass(path);
            if (gate.status) return errorResponse(*gate.status, "ThumbnailFailed", "No thumbnail now.");
            // "<w>x<h>": a flat picture of that size; an empty file has no picture to show.
            const std::string size = storageEndpointQueryValue(request.query, "thumbnail").value_or("");
            int width = 0;
            int height = 0;
            char separator = 0;
            char rest = 0;
            if (std::sscanf(size.c_str(), "%5d%c%5d%c", &width, &separator, &height, &rest) != 3 || separator != 'x' ||
                width < 1 || height < 1 || width > 4096 || height > 4096)
                return errorResponse(400, "InvalidArgument", "Bad thumbnail size.");
            if (node->size == 0) return errorResponse(404, "NoSuchThumbnail", "The file has no thumbnail.");
            std::optional<std::string> scaled;
            if (gate.width > 0 && gate.height > 0) {
                width = gate.width;
                height = gate.height;
            } else {
                // A picture answers itself scaled into the box; any other file a flat picture.
                scaled = emu::thumbnails::scaledPictureJpeg(tree.diskPath(caller.user, path), width, height);
            }
            std::string jpeg = scaled ? *scaled : flatJpeg("thumbnail of " + node->name, width, height);
            Response r = Response::text(200, jpeg, "image/jpeg");
            r.headers.emplace_back("X-Qvr-Thumbnail-Length", std::to_string(jpeg.size()));
            return r;
        }
        if (auto r = notModified(request, *node)) return *r;
        return serveFileRange(request, tree.diskPath(caller.user, path),
                              {{"Last-Modified", httpDate(node->timestampMs / 1000)}});
    }

    Response pageImage(const Request& request, const Caller& caller, const std::string& path) {
        auto node = tree.find(caller.user, path);
        if (!node || node->folder) return notFound();
        if (node->activity) return busy(*node);
        const std::string pageText = storageEndpointQueryValue(request.query, "pageno").value_or("");
        int page = 0;
        for (char c : pageText) {
            if (c < '0' || c > '9' || page > 100000)
                return errorResponse(400, "InvalidArgument", "Bad page number.");
            page = page * 10 + (c - '0');
        }
        if (page < 1) return errorResponse(400, "InvalidArgument", "Bad page number.");
        if (auto forced = forcedPage(path, page)) {
            if (forced->delaySeconds > 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(forced->delaySeconds));
            }
            if (forced->status == 404) return errorResponse(404, "NotFound", "No such page.");
            if (forced->status == 409) return errorResponse(409, "FileIsUpdating", "The file is being updated.");
            if (forced->status != 200) return errorResponse(forced->status, "InternalError", "The page failed.");
        }
        // A stored PDF has its own pages, rendered at 150 dpi; any other file the count it was given.
        const std::string disk = tree.diskPath(caller.user, path);
        const std::optional<int> pdfPages = pdfpages::pageCount(disk);
        const int count = pdfPages ? *pdfPages : node->pageCount;
        if (page > count) return errorResponse(404, "NotFound", "No such page.");
        Response r;
        if (auto notChanged = notModified(request, *node)) {
            r = *notChanged;
        } else {
            std::optional<std::string> jpeg = pdfPages ? pdfpages::renderPageJpeg(disk, page) : std::nullopt;
            if (pdfPages && !jpeg) return errorResponse(500, "InternalError", "The page could not be drawn.");
            r = Response::text(200, jpeg ? *jpeg : tinyJpeg("page " + std::to_string(page) + " of " + node->name),
                               "image/jpeg");
            r.headers.emplace_back("Last-Modified", httpDate(node->timestampMs / 1000));
        }
        r.headers.emplace_back("x-qvr-pdf-page-count", std::to_string(count));
        return r;
    }

    // POST /PDF/<folder>/<name>?srcid=<id> (or /SHAREPDF/...): the annotated copy of the source
    // file "/FILE/<id>" ("/SHAREFILE/<id>") with the body's annotation document drawn over its
    // pages, written as "/FILE/<folder>/<name>". "x-qvr-uptype: 0" replaces an existing file;
    // otherwise an existing one answers 409 ResourceExists.
    Response annotatedUpload(const Request& request, const Caller& caller, const std::string& target,
                             const std::string& fileRoot) {
        {
            std::lock_guard<std::mutex> lock(forcedLock);
            if (forcedAnnotatedUpload) {
                return errorResponse(*forcedAnnotatedUpload, "Forced", "The upload was refused.");
            }
        }
        const std::string sourceId = storageEndpointQueryValue(request.query, "srcid").value_or("");
        if (sourceId.empty() || sourceId.find("..") != std::string::npos) return badPath();
        auto source = tree.find(caller.user, fileRoot + sourceId);
        if (!source || source->folder) return notFound();
        auto existing = tree.find(caller.user, target);
        if (existing && existing->folder) return errorResponse(409, "ResourceExists", "A folder has that name.");
        if (existing && request.header("x-qvr-uptype").value_or("") != "0") {
            return errorResponse(409, "ResourceExists", "The destination already exists.");
        }
        // An annotation document (16 MiB at most) is read whole here, where it is taken.
        const auto annotations = request.bodyText();
        if (!annotations) return errorResponse(500, "InternalError", "The request body cannot be read.");
        auto pdf = pdfpages::annotatedPdf(tree.diskPath(caller.user, fileRoot + sourceId), *annotations);
        if (!pdf) return errorResponse(400, "InvalidArgument", "The source or the annotations cannot be read.");
        tree.addFile(caller.user, target, *pdf, author(request, caller));
        return Response::text(200, "", "text/plain");
    }

    // ---- PUT

    // Copies and uploads into "/SHAREFILE/<room>/Attachment_Folder/..." of a chat room make the
    // room's attachment folder when it is missing (the composer puts photos and copies there).
    void ensureChatAttachmentFolder(const Caller& caller, const std::string& path) {
        static const std::string kRoot = "/SHAREFILE";
        static const std::string kFolder = "/Attachment_Folder";
        if (path.rfind(kRoot + "/", 0) != 0) return;
        std::size_t at = path.find(kFolder + "/");
        if (at == std::string::npos) {
            if (path.size() < kFolder.size() || path.compare(path.size() - kFolder.size(), kFolder.size(), kFolder) != 0)
                return;
            at = path.size() - kFolder.size();
        }
        const std::string room = path.substr(kRoot.size(), at - kRoot.size());
        const std::string folder = kRoot + room + kFolder;
        if (room.empty() || tree.find(caller.user, folder)) return;
        bool isRoom = false;
        for (const auto& node : tree.chatRooms(caller.user)) isRoom = isRoom || node.fullPath == room;
        if (!isRoom) return;
        try {
            tree.addFolder(caller.user, folder);
        } catch (const std::exception&) {
            // Something else holds the name: the request itself answers for it.
        }
    }

    Response put(const Request& request, const Caller& caller, const std::string& path) {
        ensureChatAttachmentFolder(caller, path);
        if (auto source = request.header("x-qvr-copy-src")) return copy(request, caller, path, *source);
        auto source = request.header("x-qvr-folder-rename-src");
        if (!source) source = request.header("x-qvr-move-src");
        if (auto memo = memoTreePath(path); memo && source) {
            ensureMemoRoot(caller);
            if (!makeStoreFolders(caller, parentPath(*memo), kMemoFolder)) return badPath();
            return move(request, caller, *memo, *source);
        }
        if (auto memo = memoTreePath(path); memo && replaceRoot(path, "/MEMOFILE", "")) {
            return touchingBinder(caller, *memo, uploads.chunk(request, caller.user, author(request, caller), filePath(*memo)));
        }
        if (auto chat = chatTreePath(path); chat && replaceRoot(path, "/CHATPLAIN", "")) {
            return uploads.chunk(request, caller.user, signedInAuthor(request, caller), filePath(*chat));
        }
        if (source) return move(request, caller, path, *source);
        if (request.bodySize() != 0 || hasQuery(request.query, "md5") || request.header("x-qvr-modifydate") ||
            request.header("x-qvr-file-write-range")) {
            return uploads.chunk(request, caller.user, author(request, caller), path);
        }
        auto permission = request.header("x-qvr-editpermission");
        if (!permission) return errorResponse(400, "InvalidArgument", "Nothing to change.");
        int value = 0;
        try {
            value = std::stoi(*permission);
        } catch (const std::exception&) {
            return errorResponse(400, "InvalidArgument", "Bad permission.");
        }
        return treeError(tree.setEditPermission(caller.user, path, value), caller, {path});
    }

    Response copy(const Request& request, const Caller& caller, const std::string& destination,
                  const std::string& sourceHeader) {
        const std::string source = headerPath(caller, sourceHeader);
        NodeAttributes a = author(request, caller);
        if (auto owner = request.header("x-qvr-owner")) a.owner = *owner;
        if (auto name = request.header("x-qvr-ownername")) a.ownerName = percentDecode(*name).value_or(*name);
        a.creationDate =
            request.header("x-qvr-creationdate").value_or(httpDate(storageEndpointNowMs() / 1000));
        a.editPermission = 1;
        if (auto permission = request.header("x-qvr-editpermission")) {
            try {
                a.editPermission = std::stoi(*permission);
            } catch (const std::exception&) {
                return errorResponse(400, "InvalidArgument", "Bad permission.");
            }
        }
        const bool overwrite = request.header("x-qvr-uptype").value_or("1") == "0";
        return treeError(tree.copy(caller.user, source, destination, overwrite, a, modifyDate(request)),
                         caller, {source, destination});
    }

    Response move(const Request& request, const Caller& caller, const std::string& destination,
                  const std::string& sourceHeader) {
        const std::string source = headerPath(caller, sourceHeader);
        const bool overwrite = request.header("x-qvr-uptype").value_or("1") == "0";
        TreeError result = tree.move(caller.user, source, destination, overwrite, modifyDate(request));
        if (result == TreeError::None) {
            NodeAttributes by = author(request, caller);
            tree.updateAttributes(caller.user, destination, [&](NodeAttributes& a) {
                a.author = by.author;
                a.authorName = by.authorName;
                if (auto permission = request.header("x-qvr-editpermission")) {
                    a.editPermission = std::atoi(permission->c_str());
                }
            });
        }
        return treeError(result, caller, {source, destination});
    }

    // ---- POST

    Response post(const Request& request, const Caller& caller, const std::string& path) {
        ensureChatAttachmentFolder(caller, path);
        if (path == "/MAKEURL") return webLink(request, caller);
        if (path == "/NETPRINT") return netPrint(request, caller);
        if (auto rest = replaceRoot(path, "/TOKENREGIST", "")) return registerToken(request, caller, *rest);
        if (auto memo = memoTreePath(path)) {
            ensureMemoRoot(caller);
            if (replaceRoot(path, "/MEMOCAT", "")) {
                return uploads.chunk(request, caller.user, author(request, caller), *memo);
            }
            if (replaceRoot(path, "/MEMOFILE", ""))
                return touchingBinder(caller, *memo, storeUpload(request, caller, *memo, kMemoFolder));
            return notFound();
        }
        if (auto chat = chatTreePath(path); chat && replaceRoot(path, "/CHATPLAIN", "")) {
            // Messages go only into rooms that are there.
            const std::string store = chatStoreOf(*chat);
            auto room = tree.find(caller.user, store.substr(0, store.size() - 7));
            if (!room || !room->folder) return notFound();
            return storeUpload(request, caller, *chat, store);
        }
        if (hasQuery(request.query, "srcid")) {
            if (auto target = replaceRoot(path, "/PDF", "/FILE"))
                return annotatedUpload(request, caller, *target, "/FILE/");
            if (auto target = replaceRoot(path, "/SHAREPDF", "/SHAREFILE"))
                return annotatedUpload(request, caller, *target, "/SHAREFILE/");
        }
        if (request.header("x-modify-datetype")) return folderTime(request, caller, path);
        if (request.bodySize() != 0 || hasQuery(request.query, "md5") ||
            request.header("x-qvr-file-write-range") || request.header("x-qvr-editpermission")) {
            return uploads.chunk(request, caller.user, author(request, caller), path);
        }
        return folderTime(request, caller, path);
    }

    Response folderTime(const Request& request, const Caller& caller, const std::string& path) {
        auto node = tree.find(caller.user, path);
        if (!node) return notFound();
        if (node->activity) return busy(*node);
        tree.setTimestamp(caller.user, path, modifyDate(request).value_or(storageEndpointNowMs()));
        NodeAttributes by = author(request, caller);
        tree.updateAttributes(caller.user, path, [&](NodeAttributes& a) {
            a.author = by.author;
            a.authorName = by.authorName;
        });
        return Response::text(200, "", "text/plain");
    }

    Response webLink(const Request& request, const Caller& caller) {
        const std::string path = headerPath(caller, request.header("x-qvr-makeurl-file").value_or(""));
        auto node = tree.find(caller.user, path);
        if (!node || node->folder) return notFound();
        if (node->activity) return busy(*node);
        WebLink link;
        link.user = caller.user;
        link.path = path;
        link.validDays = request.header("x-qvr-makeurl-valid-day").value_or("7");
        link.downloadLimit = request.header("x-qvr-makeurl-download-limit").value_or("");
        link.needPassword = request.header("x-qvr-makeurl-needpass").value_or("0");
        link.createdMs = storageEndpointNowMs();
        link.key =
            md5Hex(node->id + "|" + std::to_string(++counter) + "|" + std::to_string(storageEndpointNowMs()))
                .substr(0, 20);
        // The password is made at random and kept with the link: nothing in the link tells it.
        if (link.needPassword == "1") link.password = randomPassword();
        // The answer names the link's path; the client puts its login server's address before it.
        link.url = "/WEBLINK/" + link.key;
        tree.addWebLink(link);
        return xml(200, webLinkXml(protocolNamespace, link));
    }

    Response netPrint(const Request& request, const Caller& caller) {
        const std::string path = headerPath(caller, request.header("x-qvr-netprint-file").value_or(""));
        auto node = tree.find(caller.user, path);
        if (node && node->activity) return busy(*node);
        // The print service's verdicts travel in the body of a 200.
        if (!node || node->folder) return xml(200, netPrintXml(protocolNamespace, "-3", ""));
        if (node->size > kNetPrintMaxBytes) return xml(200, netPrintXml(protocolNamespace, "-2", ""));
        if (tree.netPrints(caller.user).size() >= kNetPrintMaxRegistrations) {
            return xml(200, netPrintXml(protocolNamespace, "-4", ""));
        }
        NetPrintRegistration r;
        const unsigned long n = ++counter;
        r.key = md5Hex(node->id + "|np|" + std::to_string(n)).substr(0, 16);
        r.printId = std::to_string(10000000 + n % 90000000);
        r.user = caller.user;
        r.path = path;
        r.fileName = node->name;
        r.password = request.header("x-qvr-netprint-password").value_or("");
        r.keepDays = request.header("x-qvr-netprint-keepday").value_or("7");
        const std::int64_t now = storageEndpointNowMs() / 1000;
        int days = 7;
        try {
            days = std::clamp(std::stoi(r.keepDays), 1, 365);
        } catch (const std::exception&) {
        }
        r.uploadDate = httpDate(now);
        r.endDate = httpDate(now + static_cast<std::int64_t>(days) * 86400);
        // The print service renders every page of a PDF; other files are one page.
        if (auto count = pdfpages::pageCount(tree.diskPath(caller.user, path))) r.pages = std::clamp(*count, 1, 60);
        tree.addNetPrint(r);
        return xml(200, netPrintXml(protocolNamespace, "0", ""));
    }

    // "/<device>/<token>" of the token paths.
    static std::optional<std::pair<std::string, std::string>> deviceAndToken(const std::string& rest) {
        auto slash = rest.find('/', 1);
        if (rest.empty() || slash == std::string::npos) return std::nullopt;
        std::string device = rest.substr(1, slash - 1);
        std::string token = rest.substr(slash + 1);
        if ((device != "iPad" && device != "iPhone") || token.empty() ||
            token.find('/') != std::string::npos) {
            return std::nullopt;
        }
        return std::make_pair(device, token);
    }

    Response registerToken(const Request& request, const Caller& caller, const std::string& rest) {
        auto parts = deviceAndToken(rest);
        if (!parts) return badPath();
        tree.addPushToken(
            {caller.user, parts->first, parts->second, request.header("x-qvr-clienttype").value_or("")});
        return Response::text(200, "", "text/plain");
    }

    // ---- the print service's pages and terms
    // "scheme://host:port" of this server as the request reached it.
    static std::string ownBase(const Request& request) {
        const std::string scheme = request.tls ? "https" : "http";
        return scheme + "://" + request.header("Host").value_or("127.0.0.1:" + std::to_string(request.localPort));
    }

    // A registration's page image, without sign-in; 404 for a page the service could not render.
    Response netPrintPage(const Request& request) {
        // "<root><key>/<n>.jpg": two segments below the root, the key percent-decoded.
        const std::string_view root = kNetPrintPagesRoot;
        if (request.path.compare(0, root.size(), root) != 0) return notFound();
        const std::string_view rest = std::string_view(request.path).substr(root.size());
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos || slash == 0 || rest.find('/', slash + 1) != std::string_view::npos) {
            return notFound();
        }
        auto key = percentDecode(rest.substr(0, slash));
        if (!key) return notFound();
        auto registration = tree.netPrintByKey(*key);
        std::string number(rest.substr(slash + 1));
        if (number.size() > 4 && number.compare(number.size() - 4, 4, ".jpg") == 0) number.resize(number.size() - 4);
        int page = 0;
        try {
            page = std::stoi(number);
        } catch (const std::exception&) {
            return notFound();
        }
        if (!registration || registration->resultCode != "0" || page < 1 || page > registration->pages ||
            std::find(registration->missingPages.begin(), registration->missingPages.end(), page) !=
                registration->missingPages.end()) {
            return notFound();
        }
        Response response;
        response.status = 200;
        if (registration->pageImage) {
            response.body = *registration->pageImage;
            response.headers.emplace_back("Content-Type", registration->pageImageType);
            return response;
        }
        auto jpeg = pdfpages::numberedPageJpeg(page, 424, 600);
        if (!jpeg) return notFound();
        response.body = std::move(*jpeg);
        response.headers.emplace_back("Content-Type", "image/jpeg");
        return response;
    }
    // ---- end of the print service's pages and terms

    // A web link's download, without sign-in: the file while the link is valid.
    Response webLinkDownload(const Request& request) {
        auto key = pathArgument(request.path, "/WEBLINK/");
        auto link = key ? tree.webLink(*key) : std::nullopt;
        if (!link) return notFound();
        auto number = [](const std::string& text) {
            try {
                return std::stoll(text);
            } catch (const std::exception&) {
                return 0LL;
            }
        };
        const long long days = number(link->validDays);
        const long long limit = number(link->downloadLimit);
        if ((days > 0 && storageEndpointNowMs() > link->createdMs + days * 86400000LL) ||
            (limit > 0 && link->downloads >= limit)) {
            return errorResponse(410, "Gone", "The link has expired.");
        }
        if (!link->password.empty() &&
            storageEndpointQueryValue(request.query, "password").value_or("") != link->password) {
            return errorResponse(403, "PE009", "The link needs its password.");
        }
        const std::string disk = tree.diskPath(link->user, link->path);
        if (disk.empty()) return notFound();
        tree.countWebLinkDownload(link->key);
        return serveFileRange(request, disk);
    }

    // ---- DELETE

    Response remove(const Request& request, const Caller& caller, const std::string& path) {
        if (auto rest = replaceRoot(path, "/UNTOKENREGIST", "")) {
            auto parts = deviceAndToken(*rest);
            if (!parts) return badPath();
            // Removing a token that is not registered is not an error.
            tree.removePushToken(caller.user, parts->first, parts->second);
            return Response::text(200, "", "text/plain");
        }
        if (auto rest = replaceRoot(path, "/NETPRINT", "")) {
            if (rest->size() < 2 || rest->find('/', 1) != std::string::npos) return badPath();
            return tree.removeNetPrint(caller.user, rest->substr(1)) ? Response::text(200, "", "text/plain")
                                                                     : notFound();
        }
        if (auto memo = memoTreePath(path)) return touchingBinder(caller, *memo, storeErase(caller, *memo, path));
        if (auto chat = chatTreePath(path); chat && replaceRoot(path, "/CHATPLAIN", "")) {
            return storeErase(caller, *chat, path);
        }
        return treeError(tree.remove(caller.user, path, author(request, caller)), caller, {path});
    }
};

StorageEndpoint::StorageEndpoint(Server& server, StorageService& service) {
    if (server.options().dataDir.empty())
        throw std::invalid_argument("the storage endpoint needs a data folder");
    state_ =
        std::make_shared<State>(server.options().dataDir, service.hooks(), service.brand().protocolNamespace);
    auto route = [state = state_](const Request& request) {
        return state->hooks.finish(request, state->handle(request));
    };
    for (const char* prefix :
         {"/FOLDER", "/FILE", "/SHAREFOLDER", "/SHAREFILE", "/PDF/", "/SHAREPDF/", "/SEARCH", "/SHARESEARCH",
          "/ACL", "/CHATROOM", "/MAKEURL", "/NETPRINT", "/TOKENREGIST/", "/UNTOKENREGIST/", "/MEMOCAT", "/MEMOFILE",
          "/MEMOSEARCH", "/CHATPLAIN", "/CHATSEARCH"}) {
        // Upload bodies reach the routes as their spool files and go to disk without being held.
        server.addSpoolingRoute("", prefix, route);
        server.addAdmission(prefix, signedInAdmission(
                                        state_->hooks, [](const Request& head) { return storageEndpointBodyLimit(head); },
                                        [weak = std::weak_ptr<State>(state_)](const Request& head, const UserRef& user) {
                                            auto state = weak.lock();
                                            return state ? state->uploads.admit(head, user) : std::nullopt;
                                        }));
    }
    // Pictures scaled, pages drawn, annotated copies made and copies written on the slow lane: the
    // others' requests are answered meanwhile.
    server.addSlowRequests([](const Request& request) { return storageEndpointIsSlow(request); });
    server.addRoute("GET", "/WEBLINK/", [state = state_](const Request& request) {
        return state->hooks.finish(request, state->webLinkDownload(request));
    });
    // ---- the print service's pages and terms (no sign-in)
    server.addRoute("GET", kNetPrintPagesRoot, [state = state_](const Request& request) {
        return state->hooks.finish(request, state->netPrintPage(request));
    });
    server.addRoute("GET", "/Web/NetPrint/licence.html", [state = state_](const Request& request) {
        return state->hooks.finish(request, Response::text(200, kNetPrintTermsHtml, "text/html; charset=utf-8"));
    });
    // None of these takes a body: one is refused at its head, before it is read.
    for (const char* prefix : {"/WEBLINK/", kNetPrintPagesRoot, "/Web/NetPrint/"})
        server.addAdmission(prefix, smallBodyAdmission());
    // ---- end of the print service's pages and terms
    // The sign-in answer's storage use: what the user's personal tree holds on disk.
    service.setUsedSpaceProvider([weak = std::weak_ptr<State>(state_)](const Account& account) -> std::optional<std::int64_t> {
        auto state = weak.lock();
        if (!state) return std::nullopt;
        return state->tree.bytesHeld({account.companyCode, account.userId});
    });
    // Locks, object look-up and the offline log (ObjectRoutes.h).
    installObjectRoutes(server, state_->hooks, std::shared_ptr<FolderTree>(state_, &state_->tree), state_->offlineLog,
                        state_->protocolNamespace);
}

StorageEndpoint::~StorageEndpoint() { state_->thumbnails.shutdown(); }

ThumbnailGate& StorageEndpoint::thumbnails() { return state_->thumbnails; }

bool StorageEndpoint::eraseChatMessage(const UserRef& user, const std::string& messageFilePath) {
    State& s = *state_;
    std::string folderForm = messageFilePath;
    if (folderForm.rfind("/SHAREFILE/", 0) == 0) folderForm = "/SHAREFOLDER" + folderForm.substr(10);
    auto node = s.tree.find(user, folderForm);
    if (!node || node->folder) return false;
    if (s.tree.remove(user, folderForm, {}) != TreeError::None) return false;
    if (s.tree.find(user, "/SHAREFILE/" + node->id)) s.tree.remove(user, "/SHAREFILE/" + node->id, {});
    s.noteDeletedMessage(user, folderForm, *node);
    return true;
}

FolderTree& StorageEndpoint::tree() {
    return state_->tree;
}

const FolderTree& StorageEndpoint::tree() const {
    return state_->tree;
}

OfflineLog& StorageEndpoint::offlineLog() {
    return *state_->offlineLog;
}

std::optional<UserRef> StorageEndpoint::authorizedUser(const Request& request) const {
    auto account = state_->hooks.accountForAuthorization(request.header("Authorization").value_or(""));
    if (!account || account->disabled || account->suspended) return std::nullopt;
    return UserRef{account->account.companyCode, account->account.userId};
}

void StorageEndpoint::setLies(Lies lies) {
    std::lock_guard lock(state_->liesLock);
    state_->lies = std::move(lies);
}

Uploads& StorageEndpoint::uploads() {
    return state_->uploads;
}

void StorageEndpoint::forceListing(const std::string& folderPath, int status) {
    std::lock_guard<std::mutex> lock(state_->forcedLock);
    state_->forcedListings[folderPath] = status;
}

void StorageEndpoint::forcePageImage(const std::string& fileKey, int page, ForcedPage answer) {
    std::lock_guard<std::mutex> lock(state_->forcedLock);
    state_->forcedPages[{fileKey, page}] = answer;
}

void StorageEndpoint::clearForcedPageImages() {
    std::lock_guard<std::mutex> lock(state_->forcedLock);
    state_->forcedPages.clear();
}

void StorageEndpoint::forceAnnotatedUpload(std::optional<int> status) {
    std::lock_guard<std::mutex> lock(state_->forcedLock);
    state_->forcedAnnotatedUpload = status;
}

void StorageEndpoint::clearForcedListings() {
    std::lock_guard<std::mutex> lock(state_->forcedLock);
    state_->forcedListings.clear();
}

}  // namespace emu
