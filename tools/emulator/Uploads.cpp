#include "tools/emulator/Uploads.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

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
    if (!header) return Range{0, request.body.size()};
    std::size_t dash = header->find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto first = number(header->substr(0, dash));
    auto last = number(header->substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    Range r{*first, *last - *first + 1};
    if (r.length != request.body.size()) return std::nullopt;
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

}  // namespace

struct Uploads::State {
    explicit State(FolderTree& t) : tree(t) {}

    struct Held {
        std::uint64_t serial = 0;
        PartialUpload partial;
    };

    struct Forced {
        ForcedUploadAnswer answer;
        int times;
    };

    FolderTree& tree;
    mutable std::mutex mutex;
    std::map<std::string, Held> held;  // by key()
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

    // Writes the content at the target (an existing file keeps its id). Runs under mutex.
    Response commit(const Request& request, const UserRef& user, const NodeAttributes& by,
                    const std::string& target, const std::optional<Node>& existing,
                    const std::string& content) {
        const std::string path =
            existing ? std::string(existing->shared ? "/SHAREFILE" : "/FILE") + existing->fullPath : target;
        try {
            tree.addFile(user, path, content, attributesFor(request, user, by, existing));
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
            if (refused->status == 410) held.erase(k);
            return *refused;
        }
        auto it = held.find(k);
        const std::uint64_t have = it == held.end() ? 0 : it->second.partial.bytes.size();
        if (it != held.end() && it->second.partial.size != *size) return badRequest("Another size.");
        if (range->start != have) return rangeConflict(have);
        if (it == held.end()) {
            it = held.emplace(k, Held{++serial, PartialUpload{user, target, uploadsLower(*md5), *size, {}}})
                     .first;
        }
        it->second.partial.bytes += request.body;
        if (it->second.partial.bytes.size() < *size) return ok();

        std::string content = std::move(it->second.partial.bytes);
        held.erase(it);
        if (md5Hex(content) != uploadsLower(*md5)) {
            return errorResponse(400, "BadDigest", "The content does not match its MD5.");
        }
        return commit(request, user, by, target, node, content);
    }

    // Requests without MD5 and size: straight into the tree.
    Response direct(const Request& request, const UserRef& user, const NodeAttributes& by,
                    const std::string& target) {
        std::lock_guard lock(mutex);
        auto node = tree.find(user, target);
        if (request.header("x-qvr-app-type").value_or("") == "folder" && request.body.empty() &&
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
        std::string content;
        if (range->start != 0) {
            const std::uint64_t current = node ? node->size : 0;
            if (range->start != current) return rangeConflict(current);
            content = tree.content(user, target).value_or("");
        }
        content += request.body;
        return commit(request, user, by, target, node, content);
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
    return it == state_->held.end() ? 0 : it->second.partial.bytes.size();
}

std::vector<PartialUpload> Uploads::partials() const {
    std::lock_guard lock(state_->mutex);
    std::vector<const State::Held*> sorted;
    for (const auto& [k, h] : state_->held) sorted.push_back(&h);
    std::sort(sorted.begin(), sorted.end(),
              [](const State::Held* a, const State::Held* b) { return a->serial < b->serial; });
    std::vector<PartialUpload> out;
    for (const auto* h : sorted) out.push_back(h->partial);
    return out;
}

void Uploads::hold(PartialUpload partial) {
    std::lock_guard lock(state_->mutex);
    partial.md5 = uploadsLower(partial.md5);
    const std::string k = State::key(partial.user, partial.target, partial.md5);
    state_->held[k] = State::Held{++state_->serial, std::move(partial)};
}

void Uploads::dropPartials() {
    std::lock_guard lock(state_->mutex);
    state_->held.clear();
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
