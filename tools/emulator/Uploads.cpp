#include "tools/emulator/Uploads.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

#include "tools/emulator/LiveFolder.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"
#include "tools/emulator/UploadDelay.h"

namespace emu {

namespace {

const char* const kUploadsXmlType = "text/xml; charset=utf-8";

std::int64_t uploadsNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The value of one query parameter, percent-decoded; nothing when absent.
std::optional<std::string> uploadsQueryValue(const std::string& query, const std::string& name) {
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

// A decimal number without sign or blanks; nothing for anything else or an overflow.
std::optional<std::uint64_t> number(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string uploadsLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A slide-list file (".slist", case ignored).
bool isSlideList(const std::string& target) {
    const std::string name = uploadsLower(target);
    return name.size() > 6 && name.ends_with(".slist");
}

std::string decoded(const std::string& text) {
    return percentDecode(text).value_or(text);
}

// "/FILE/a/b.txt" → "/FILE/a"; "/FILE/b.txt" → "/FILE".
std::string parentPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? path : path.substr(0, slash);
}

// The day folder of an upload into the personal tree's album, memo or recorder folders
// ("/FILE/Photos/2026/12/17/a.jpg"): its parts ("Photos", "2026", "12", "17"); nothing for any
// other target. Split by hand: the target is the client's text, of any length.
std::optional<std::vector<std::string>> dayFolderOf(std::string_view target) {
    std::vector<std::string_view> parts;
    std::size_t pos = 1;
    if (target.empty() || target.front() != '/') return std::nullopt;
    while (pos <= target.size()) {
        std::size_t next = target.find('/', pos);
        if (next == std::string_view::npos) next = target.size();
        parts.push_back(target.substr(pos, next - pos));
        if (parts.size() > 6) return std::nullopt;
        pos = next + 1;
    }
    if (parts.size() != 6 || (parts[0] != "FILE" && parts[0] != "FOLDER") || parts[5].empty()) return std::nullopt;
    if (parts[1] != "Photos" && parts[1] != "Memo" && parts[1] != "Recorder") return std::nullopt;
    const auto digits = [](std::string_view text, std::size_t width) {
        return text.size() == width &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(parts[2], 4) || !digits(parts[3], 2) || !digits(parts[4], 2)) return std::nullopt;
    return std::vector<std::string>{std::string(parts[1]), std::string(parts[2]), std::string(parts[3]),
                                    std::string(parts[4])};
}

// Clients may name a shared file "/FILE/SHAREFOLDER/..."; that is "/SHAREFILE/...".
std::string sharedForm(const std::string& target) {
    const std::string prefix = "/FILE/SHAREFOLDER";
    if (target.compare(0, prefix.size(), prefix) != 0) return target;
    if (target.size() > prefix.size() && target[prefix.size()] != '/') return target;
    return "/SHAREFILE" + target.substr(prefix.size());
}

// The bytes a request writes: [start, start + body length).
struct Range {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// "a-b" (no unit) matching the body's length; without the header the body from 0.
std::optional<Range> writeRange(const Request& request) {
    auto header = request.header("x-qvr-file-write-range");
    if (!header) return Range{0, request.bodySize()};
    std::size_t dash = header->find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto first = number(header->substr(0, dash));
    auto last = number(header->substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    Range r{*first, *last - *first + 1};
    if (r.length != request.bodySize()) return std::nullopt;
    return r;
}

Response ok() {
    return Response::text(200, "", "text/plain");
}

Response badRequest(const std::string& message) {
    return errorResponse(400, "InvalidArgument", message);
}

Response rangeConflict(std::uint64_t held) {
    Response r = errorResponse(416, "InvalidRange", "The server holds another offset.");
    r.headers.emplace_back("X-Qvr-Offset-In-Database", std::to_string(held));
    return r;
}

Response forcedResponse(ForcedUploadAnswer answer, const std::string& target) {
    switch (answer) {
        case ForcedUploadAnswer::Locked:
            return Response::text(409,
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LockFileResult><path>" +
                                      xmlEscape(target) +
                                      "</path><lockUserId>locker</lockUserId><lockUserName>Locker"
                                      "</lockUserName></LockFileResult>",
                                  kUploadsXmlType);
        case ForcedUploadAnswer::TooLarge:
            return errorResponse(413, "EntityTooLarge", "The file is too large.");
        case ForcedUploadAnswer::StorageFull:
            return errorResponse(507, "InsufficientStorage", "The storage is full.");
        case ForcedUploadAnswer::Gone:
            return errorResponse(410, "Gone", "The file is gone.");
        case ForcedUploadAnswer::NotAcceptable:
            return errorResponse(406, "NotAcceptable", "The upload is not acceptable.");
        case ForcedUploadAnswer::ServerError:
            break;
    }
    return errorResponse(500, "InternalError", "The server failed.");
}

// The MD5 of a file's bytes, read a piece at a time; nothing when it cannot be read.
std::optional<std::string> uploadsFileMd5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return std::nullopt;
    }
    std::vector<char> piece(1 << 16);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(context, piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = in.eof() && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) return std::nullopt;
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

struct Uploads::State {
    explicit State(FolderTree& t)
        : tree(t),
          live((std::filesystem::path(t.dataDir()) / ".uploads").string()),
          folder(live.path()) {}

    // A partial upload's bytes are kept in a file of its own below `folder`, never in memory.
    struct Held {
        std::uint64_t serial = 0;
        PartialUpload partial;  // bytes left empty
        std::uint64_t have = 0;
        std::string file;
    };

    struct Forced {
        ForcedUploadAnswer answer;
        int times;
    };

    FolderTree& tree;
    // This object's own folder of ".uploads/", held while it lives (LiveFolder.h).
    LiveFolder live;
    const std::string folder;
    std::uint64_t heldLimit = kDefaultHeldLimit;
    mutable std::mutex mutex;
    std::map<std::string, Held> held;  // by key()

    std::string newFile() {
        return folder + "/partial-" + std::to_string(++serial);
    }

    // Appends bytes to a partial's file; false when the disk refuses.
    static bool appendTo(const std::string& file, std::string_view bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return static_cast<bool>(out);
    }

    // Appends the bytes of a file, a piece at a time; false when either file fails.
    static bool appendFileTo(const std::string& file, const std::string& from) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (!in || !out) return false;
        std::vector<char> piece(1 << 20);
        while (in) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            out.write(piece.data(), in.gcount());
        }
        out.close();
        return in.eof() && static_cast<bool>(out);
    }

    // Appends a request's body, from its spool file when it has one.
    static bool appendBodyTo(const std::string& file, const Request& request) {
        if (request.spooled) return appendFileTo(file, request.spooled->path);
        return appendTo(file, request.body);
    }

    void drop(std::map<std::string, Held>::iterator it) {
        std::error_code ignored;
        std::filesystem::remove(it->second.file, ignored);
        held.erase(it);
    }

    // Bytes of partial uploads the user holds (runs under mutex).
    std::uint64_t heldBy(const UserRef& user) const {
        std::uint64_t total = 0;
        for (const auto& [k, h] : held) {
            if (h.partial.user.companyCode == user.companyCode && h.partial.user.userId == user.userId) total += h.have;
        }
        return total;
    }

    Response overHeldLimit() const {
        return errorResponse(507, "InsufficientStorage", "Too much of unfinished uploads is held for this user.");
    }
    std::map<std::string, Forced> forced;
    std::uint64_t serial = 0;
    std::size_t commits = 0;

    static std::string key(const UserRef& user, const std::string& target, const std::string& md5) {
        return user.companyCode + '\n' + user.userId + '\n' + target + '\n' + uploadsLower(md5);
    }

    // A forced answer for the target, named by the request's path, the tree path or the resource
    // name of the file it reaches.
    std::optional<Response> takeForced(const UserRef& user, const std::string& target) {
        std::vector<std::string> names = {target};
        if (auto node = tree.find(user, target)) {
            names.push_back(std::string(node->shared ? "/SHAREFILE" : "/FILE") + node->fullPath);
            names.push_back(node->key);
        }
        std::lock_guard lock(mutex);
        auto it = forced.end();
        for (const auto& name : names) {
            if ((it = forced.find(name)) != forced.end()) break;
        }
        if (it == forced.end()) return std::nullopt;
        ForcedUploadAnswer answer = it->second.answer;
        if (it->second.times > 0 && --it->second.times == 0) forced.erase(it);
        return forcedResponse(answer, target);
    }

    // The attributes of the committed file: the old ones (or the defaults for a new file) with
    // what the request's headers say.
    static NodeAttributes attributesFor(const Request& request, const UserRef& user, const NodeAttributes& by,
                                        const std::optional<Node>& existing) {
        NodeAttributes a;
        if (existing) {
            a = existing->attributes;
        } else {
            a.owner = user.userId;
            a.creationDate = httpDate(uploadsNowMs() / 1000);
        }
        a.author = by.author;
        a.authorName = by.authorName;
        if (!by.deviceId.empty()) a.deviceId = by.deviceId;
        if (auto v = request.header("x-qvr-owner")) a.owner = *v;
        if (auto v = request.header("x-qvr-ownername")) a.ownerName = decoded(*v);
        if (auto v = request.header("x-qvr-creationdate")) a.creationDate = *v;
        if (auto v = request.header("x-qvr-editpermission"); v && (*v == "0" || *v == "1")) {
            a.editPermission = *v == "1" ? 1 : 0;
        }
        if (request.header("x-qvr-lock-flg").value_or("") == "0") {
            a.lockUserId.clear();
            a.lockUserName.clear();
            a.lockStartTime.clear();
        } else if (auto v = request.header("x-qvr-lock-userid"); v && !v->empty()) {
            a.lockUserId = *v;
            a.lockUserName = decoded(request.header("x-qvr-lock-username").value_or(""));
            a.lockStartTime = httpDate(uploadsNowMs() / 1000);
        }
        return a;
    }

    // The committed file's stamp: the modification date sent (one more than kStampSkewSeconds
    // ahead taken as now), else now. "x-qvr-timestamp" is the stamp of the version the client
    // replaces (for the server's conflict check), never the new one. A replaced file's stamp
    // always moves on, by a whole second when needed, so that its Last-Modified moves too.
    static std::int64_t timestampFor(const Request& request, const std::optional<Node>& existing) {
        const std::int64_t now = uploadsNowMs();
        std::int64_t stamp = sentModifyDateMs(request, now).value_or(now);
        if (existing && stamp < existing->timestampMs + 1000) stamp = existing->timestampMs + 1000;
        return stamp;
    }

    // Writes a file's bytes at the target (an existing file keeps its id; the file is moved into
    // the tree). Runs under mutex.
    Response commitFile(const Request& request, const UserRef& user, const NodeAttributes& by,
                        const std::string& target, const std::optional<Node>& existing, const std::string& file) {
        Response answer = place(request, user, by, target, existing, [&](const std::string& path, const NodeAttributes& a) {
            tree.addFileFrom(user, path, file, a);
        });
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return answer;
    }

    Response place(const Request& request, const UserRef& user, const NodeAttributes& by, const std::string& target,
                   const std::optional<Node>& existing,
                   const std::function<void(const std::string& path, const NodeAttributes& attributes)>& write) {
        const std::string path =
            existing ? std::string(existing->shared ? "/SHAREFILE" : "/FILE") + existing->fullPath : target;
        try {
            write(path, attributesFor(request, user, by, existing));
        } catch (const std::invalid_argument&) {
            return errorResponse(409, "ResourceExists", "Something other than a file is there.");
        } catch (const std::exception&) {
            return errorResponse(500, "InternalError", "The data folder refused the file.");
        }
        // The stamp the file keeps is read back: a file system that cannot keep the one asked (it
        // clamps far dates) gets now instead.
        if (!tree.setTimestamp(user, path, timestampFor(request, existing))) tree.setTimestamp(user, path, uploadsNowMs());
        ++commits;
        return ok();
    }

    // The server keeps the album's, memo's and recorder's uploads in day folders of the personal
    // tree ("Photos/yyyy/MM/dd/..."): a new file there gets its missing year, month and day
    // folders, as the client never makes them.
    void makeDayFolders(const Request& request, const UserRef& user, const NodeAttributes& by, const std::string& target) {
        if (request.method != "POST") return;
        auto day = dayFolderOf(target);
        if (!day) return;
        std::string folder = "/FOLDER";
        for (std::size_t i = 0; i < day->size(); ++i) {
            folder += "/" + (*day)[i];
            if (i == 0 || tree.find(user, folder)) continue;
            try {
                tree.addFolder(user, folder, attributesFor(request, user, by, std::nullopt));
            } catch (const std::exception&) {
                return;
            }
        }
    }

    // What the target allows before any byte is taken: nothing, or the refusal.
    std::optional<Response> checkTarget(const Request& request, const UserRef& user,
                                        const std::string& target, const std::optional<Node>& node,
                                        bool fromStart) const {
        const bool post = request.method == "POST";
        if (node && node->folder) return errorResponse(409, "ResourceExists", "A folder is there.");
        if (node && node->activity) return errorResponse(409, node->activity->code, "A copy is in progress.");
        if (!post && !node) return errorResponse(410, "Gone", "The file is not there.");
        if (!node) {
            auto parent = tree.find(user, parentPath(target));
            if (!parent || !parent->folder) return errorResponse(404, "NotFound", "No such folder.");
        }
        if (post && node && fromStart && request.header("x-qvr-uptype").value_or("") == "1") {
            return errorResponse(409, "ResourceExists", "The file already exists.");
        }
        // A new slide list never replaces a file of its name: only "x-qvr-uptype: 0" does.
        if (post && node && fromStart && isSlideList(target) && request.header("x-qvr-uptype").value_or("") != "0") {
            return errorResponse(409, "ResourceExists", "The slide list already exists.");
        }
        return std::nullopt;
    }

    Response chunk(const Request& request, const UserRef& user, const NodeAttributes& by,
                   const std::string& target) {
        if (auto answer = takeForced(user, target)) return *answer;
        auto md5 = uploadsQueryValue(request.query, "md5");
        auto sizeText = uploadsQueryValue(request.query, "size");
        if (!md5 || !sizeText) return direct(request, user, by, target);
        auto size = number(*sizeText);
        if (!size) return badRequest("Bad size.");
        auto range = writeRange(request);
        if (!range) return badRequest("Bad write range.");
        if (range->start + range->length > *size) return badRequest("The range passes the size.");

        std::lock_guard lock(mutex);
        const std::string k = key(user, target, *md5);
        auto node = tree.find(user, target);
        if (!node && range->start == 0) makeDayFolders(request, user, by, target);
        if (auto refused = checkTarget(request, user, target, node, range->start == 0)) {
            if (auto gone = held.find(k); refused->status == 410 && gone != held.end()) drop(gone);
            return *refused;
        }
        auto it = held.find(k);
        const std::uint64_t have = it == held.end() ? 0 : it->second.have;
        if (it != held.end() && it->second.partial.size != *size) return badRequest("Another size.");
        if (range->start != have) return rangeConflict(have);
        const std::uint64_t bodySize = request.bodySize();
        const bool last = have + bodySize >= *size;
        // What one user's unfinished uploads hold is bounded (the last piece commits and frees it).
        if (!last && heldBy(user) + bodySize > heldLimit) return overHeldLimit();
        if (it == held.end()) {
            Held fresh{0, PartialUpload{user, target, uploadsLower(*md5), *size, {}}, 0, newFile()};
            fresh.serial = serial;
            it = held.emplace(k, std::move(fresh)).first;
        }
        if (!appendBodyTo(it->second.file, request)) {
            drop(it);
            return errorResponse(500, "InternalError", "The data folder refused the upload.");
        }
        it->second.have += bodySize;
        if (!last) return ok();

        const std::string file = it->second.file;
        const auto digest = uploadsFileMd5(file);
        held.erase(it);
        if (!digest || *digest != uploadsLower(*md5)) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            return errorResponse(400, "BadDigest", "The content does not match its MD5.");
        }
        return commitFile(request, user, by, target, node, file);
    }

    // Requests without MD5 and size: straight into the tree.
    Response direct(const Request& request, const UserRef& user, const NodeAttributes& by,
                    const std::string& target) {
        std::lock_guard lock(mutex);
        auto node = tree.find(user, target);
        if (request.header("x-qvr-app-type").value_or("") == "folder" && request.bodySize() == 0 &&
            !request.header("x-qvr-file-write-range")) {
            if (node) return errorResponse(409, "ResourceExists", "Something is there already.");
            auto parent = tree.find(user, parentPath(target));
            if (!parent || !parent->folder) return errorResponse(404, "NotFound", "No such folder.");
            try {
                tree.addFolder(user, target, attributesFor(request, user, by, std::nullopt));
            } catch (const std::exception&) {
                return badRequest("Not a folder path.");
            }
            return ok();
        }
        auto range = writeRange(request);
        if (!range) return badRequest("Bad write range.");
        if (!node && range->start == 0) makeDayFolders(request, user, by, target);
        if (auto refused = checkTarget(request, user, target, node, range->start == 0)) return *refused;
        // The new content is made in a file of its own (the old bytes, then the body) and moved
        // into place: a body is never held whole.
        if (range->start != 0) {
            const std::uint64_t current = node ? node->size : 0;
            if (range->start != current) return rangeConflict(current);
        }
        const std::string file = newFile();
        bool written = appendTo(file, "");
        if (written && range->start != 0) written = appendFileTo(file, tree.diskPath(user, target));
        if (!written || !appendBodyTo(file, request)) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            return errorResponse(500, "InternalError", "The data folder refused the upload.");
        }
        return commitFile(request, user, by, target, node, file);
    }
};

Uploads::Uploads(FolderTree& tree) : state_(std::make_shared<State>(tree)) {}

Uploads::~Uploads() = default;

Response Uploads::status(const Request& request, const UserRef& user, const std::string& target) {
    const std::string md5 = uploadsQueryValue(request.query, "md5").value_or("");
    const std::uint64_t offset = held(user, sharedForm(target), md5);
    return Response::text(200,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UploadStatus><offset>" +
                              std::to_string(offset) + "</offset></UploadStatus>",
                          kUploadsXmlType);
}

Response Uploads::chunk(const Request& request, const UserRef& user, const NodeAttributes& by,
                        const std::string& target) {
    if (const double delay = uploadChunkDelay(); delay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    return state_->chunk(request, user, by, sharedForm(target));
}

std::uint64_t Uploads::held(const UserRef& user, const std::string& target, const std::string& md5) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->held.find(State::key(user, target, md5));
    return it == state_->held.end() ? 0 : it->second.have;
}

std::uint64_t Uploads::heldBy(const UserRef& user) const {
    std::lock_guard lock(state_->mutex);
    return state_->heldBy(user);
}

void Uploads::setHeldLimit(std::uint64_t bytes) {
    std::lock_guard lock(state_->mutex);
    state_->heldLimit = bytes;
}

std::optional<Response> Uploads::admit(const Request& head, const UserRef& user) const {
    if (head.method != "POST" && head.method != "PUT") return std::nullopt;
    auto md5 = uploadsQueryValue(head.query, "md5");
    auto size = number(uploadsQueryValue(head.query, "size").value_or(""));
    if (!md5 || !size) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    // A piece that finishes its upload frees what it held; any other must fit the bound.
    const std::string target = sharedForm(percentDecode(head.path).value_or(head.path));
    auto it = state_->held.find(State::key(user, target, *md5));
    const std::uint64_t have = it == state_->held.end() ? 0 : it->second.have;
    if (have + head.bodyLength >= *size) return std::nullopt;
    if (state_->heldBy(user) + head.bodyLength > state_->heldLimit) return state_->overHeldLimit();
    return std::nullopt;
}

std::vector<PartialUpload> Uploads::partials() const {
    std::lock_guard lock(state_->mutex);
    std::vector<const State::Held*> sorted;
    for (const auto& [k, h] : state_->held) sorted.push_back(&h);
    std::sort(sorted.begin(), sorted.end(),
              [](const State::Held* a, const State::Held* b) { return a->serial < b->serial; });
    std::vector<PartialUpload> out;
    for (const auto* h : sorted) {
        out.push_back(h->partial);
        std::ifstream in(h->file, std::ios::binary);
        out.back().bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

void Uploads::hold(PartialUpload partial) {
    std::lock_guard lock(state_->mutex);
    partial.md5 = uploadsLower(partial.md5);
    const std::string k = State::key(partial.user, partial.target, partial.md5);
    if (auto old = state_->held.find(k); old != state_->held.end()) state_->drop(old);
    State::Held h{0, std::move(partial), 0, state_->newFile()};
    h.serial = state_->serial;
    std::string bytes = std::move(h.partial.bytes);
    h.partial.bytes.clear();
    if (!State::appendTo(h.file, bytes)) throw std::runtime_error("cannot keep the partial upload");
    h.have = bytes.size();
    state_->held[k] = std::move(h);
}

void Uploads::dropPartials() {
    std::lock_guard lock(state_->mutex);
    while (!state_->held.empty()) state_->drop(state_->held.begin());
}

void Uploads::force(const std::string& target, ForcedUploadAnswer answer, int times) {
    std::lock_guard lock(state_->mutex);
    if (times == 0) {
        state_->forced.erase(target);
        return;
    }
    state_->forced[target] = State::Forced{answer, times};
}

void Uploads::clearForced() {
    std::lock_guard lock(state_->mutex);
    state_->forced.clear();
}

std::size_t Uploads::commits() const {
    std::lock_guard lock(state_->mutex);
    return state_->commits;
}

}  // namespace emu
