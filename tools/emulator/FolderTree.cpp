#include "tools/emulator/FolderTree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tools/emulator/LiveFolder.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"

namespace fs = std::filesystem;

namespace emu {

namespace {

constexpr std::size_t kIdLength = 23;
const std::string kSharedTree = "shared";
const std::string kUserTree = "user:";  // followed by the user id
const char* const kIndexFile = "objects.json";
const std::vector<std::string> kPersonalSpecials = {".Trash.", ".Favorite.", ".MySlide."};
const std::string kTrash = ".Trash.";

// A company code or user id as one folder name: '%', '/', '\' and NUL are percent-encoded, and
// the names "", "." and ".." are written in escapes only.
std::string dirName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '%' || c == '/' || c == '\\' || c == '\0') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    if (out.empty()) return "%";
    if (out == "." || out == "..") {
        std::string dots;
        for (std::size_t i = 0; i < out.size(); ++i) dots += "%2E";
        return dots;
    }
    return out;
}

std::vector<std::string> split(const std::string& fullPath) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos < fullPath.size()) {
        std::size_t next = fullPath.find('/', pos);
        if (next == std::string::npos) next = fullPath.size();
        if (next > pos) parts.push_back(fullPath.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
    if (count == 0) return "/";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "/" + parts[i];
    return out;
}

std::string parentOf(const std::string& fullPath) {
    auto parts = split(fullPath);
    return parts.empty() ? "/" : join(parts, parts.size() - 1);
}

std::string nameOf(const std::string& fullPath) {
    auto parts = split(fullPath);
    return parts.empty() ? "" : parts.back();
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether path is base or lies below it.
bool isAtOrBelow(const std::string& path, const std::string& base) {
    if (base == "/") return true;
    return path == base || path.compare(0, base.size() + 1, base + "/") == 0;
}

bool endsWithPdf(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".pdf";
}

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool setMtimeMs(const fs::path& path, std::int64_t ms) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(floorDiv(ms, 1000));
    times[1].tv_nsec = static_cast<long>((ms - floorDiv(ms, 1000) * 1000) * 1000000);
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// One place of a tree: which tree and where below its root.
struct Place {
    std::string tree;
    std::string fullPath;  // "/" or "/a/b"
};

std::string placeKey(const std::string& tree, const std::string& fullPath) {
    return tree + '\n' + fullPath;
}

// Reads a clear-text server path: its tree and full path. Nothing for other roots and for bad
// components.
std::optional<Place> parsePath(const UserRef& user, const std::string& path) {
    static const std::vector<std::pair<std::string, bool>> roots = {
        {"/SHAREFOLDER", true}, {"/SHAREFILE", true}, {"/FOLDER", false}, {"/FILE", false}};
    for (const auto& [root, shared] : roots) {
        if (path.compare(0, root.size(), root) != 0) continue;
        std::string rest = path.substr(root.size());
        if (!rest.empty() && rest.front() != '/') continue;
        auto parts = split(rest);
        for (const auto& part : parts) {
            if (part == "." || part == ".." || part.find('\0') != std::string::npos) return std::nullopt;
        }
        if (!shared && user.userId.empty()) return std::nullopt;
        return Place{shared ? kSharedTree : kUserTree + user.userId, join(parts, parts.size())};
    }
    return std::nullopt;
}

bool isSharedTree(const std::string& tree) {
    return tree == kSharedTree;
}

void attributesToJson(const NodeAttributes& a, nlohmann::json& j) {
    auto put = [&j](const char* key, const std::string& value) {
        if (!value.empty()) j[key] = value;
    };
    put("author", a.author);
    put("authorName", a.authorName);
    put("owner", a.owner);
    put("ownerName", a.ownerName);
    put("creationDate", a.creationDate);
    put("deviceId", a.deviceId);
    j["editPermission"] = a.editPermission;
    if (a.confidential) j["confidential"] = true;
    if (a.virtualFolder) j["virtualFolder"] = true;
    put("folderIdSuffix", a.folderIdSuffix);
    put("originalPath", a.originalPath);
    put("preAuthor", a.preAuthor);
    put("preAuthorName", a.preAuthorName);
    put("preModified", a.preModified);
    put("lockUserId", a.lockUserId);
    put("lockUserName", a.lockUserName);
    put("lockStartTime", a.lockStartTime);
    put("updatingUserId", a.updatingUserId);
    put("updatingUserName", a.updatingUserName);
    if (a.offlineFlag) j["offlineFlag"] = *a.offlineFlag;
    if (a.expireTime != 0) j["expireTime"] = a.expireTime;
}

NodeAttributes attributesFromJson(const nlohmann::json& j) {
    NodeAttributes a;
    auto get = [&j](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string()) out = it->get<std::string>();
    };
    get("author", a.author);
    get("authorName", a.authorName);
    get("owner", a.owner);
    get("ownerName", a.ownerName);
    get("creationDate", a.creationDate);
    get("deviceId", a.deviceId);
    if (auto it = j.find("editPermission"); it != j.end() && it->is_number_integer()) {
        a.editPermission = it->get<int>();
    }
    a.confidential = j.value("confidential", false);
    a.virtualFolder = j.value("virtualFolder", false);
    get("folderIdSuffix", a.folderIdSuffix);
    get("originalPath", a.originalPath);
    get("preAuthor", a.preAuthor);
    get("preAuthorName", a.preAuthorName);
    get("preModified", a.preModified);
    get("lockUserId", a.lockUserId);
    get("lockUserName", a.lockUserName);
    get("lockStartTime", a.lockStartTime);
    get("updatingUserId", a.updatingUserId);
    get("updatingUserName", a.updatingUserName);
    if (auto it = j.find("offlineFlag"); it != j.end() && it->is_number_integer()) {
        a.offlineFlag = it->get<int>();
    }
    if (auto it = j.find("expireTime"); it != j.end() && it->is_number_integer()) {
        a.expireTime = it->get<std::int64_t>();
    }
    return a;
}

// The attributes a copy takes: the source's, without trash marks, with the request's values.
NodeAttributes copiedAttributes(const NodeAttributes& source, const NodeAttributes& given) {
    NodeAttributes a = source;
    a.originalPath.clear();
    a.preAuthor.clear();
    a.preAuthorName.clear();
    a.preModified.clear();
    a.lockUserId.clear();
    a.lockUserName.clear();
    a.lockStartTime.clear();
    if (!given.author.empty()) a.author = given.author;
    if (!given.authorName.empty()) a.authorName = given.authorName;
    if (!given.owner.empty()) a.owner = given.owner;
    if (!given.ownerName.empty()) a.ownerName = given.ownerName;
    if (!given.creationDate.empty()) a.creationDate = given.creationDate;
    if (!given.deviceId.empty()) a.deviceId = given.deviceId;
    a.editPermission = given.editPermission;
    return a;
}

}  // namespace

struct FolderTree::State {
    struct Record {
        std::string tree;
        std::string path;
        NodeAttributes attributes;
        int pageCount = -1;  // -1: by the name
        std::optional<CopyActivity> activity;
        // A room's settings carried by a folder or node while it is in a personal tree: its
        // access list, whether it is a chat room, whether it is a node kept for a room's members
        // (see heldNodes). They are the shared tree's again when it goes back there.
        std::optional<std::vector<AclEntry>> carriedMembers;
        bool carriedRoom = false;
        bool carriedHeld = false;
    };

    struct Company {
        std::string code;
        fs::path dir;
        std::map<std::string, Record> records;   // by id
        std::map<std::string, std::string> ids;  // placeKey → id
        std::map<std::string, std::vector<AclEntry>> acl;
        std::set<std::string> chatRooms;
        // Nodes of a room's store or attachment folder that left it by a delete or a move: they
        // stay the room's members' (their access list, copied from the room) wherever they go.
        std::set<std::string> heldNodes;
        std::uint64_t serial = 0;
        // Names too long for the disk (see diskName), by the name they are kept under.
        mutable std::map<std::string, std::string> longNames;
    };

    // A node found in a tree.
    struct Located {
        Company* company;
        std::string tree;
        std::string fullPath;
        bool folder;
    };

    explicit State(std::string dir) : dataDir(std::move(dir)) {}

    const std::string dataDir;
    mutable std::mutex mutex;
    std::map<std::string, Company> companies;
    std::vector<WebLink> webLinks;
    std::vector<NetPrintRegistration> netPrints;
    std::vector<PushToken> pushTokens;
    // Called once in every staged copy, outside the lock, after its first file is written.
    std::function<void()> copyPause;

    // --- everything below runs under mutex

    Company& company(const std::string& code) {
        auto it = companies.find(code);
        if (it != companies.end()) return it->second;
        Company& c = companies[code];
        c.code = code;
        c.dir = fs::path(dataDir) / "companies" / dirName(code);
        load(c);
        // What copies of killed emulators left half written (a staging folder that is a link is
        // left alone; a copy then fails).
        try {
            sweepEndedFolders((c.dir / ".staging").string());
        } catch (const std::runtime_error&) {
        }
        return c;
    }

    fs::path rootDir(const Company& c, const std::string& tree) const {
        if (isSharedTree(tree)) return c.dir / "shared";
        return c.dir / "users" / dirName(tree.substr(kUserTree.size())) / "MyFolder";
    }

    fs::path diskOf(const Company& c, const std::string& tree, const std::string& fullPath) const {
        fs::path p = rootDir(c, tree);
        for (const auto& part : split(fullPath)) p /= diskName(c, part);
        return p;
    }

    // Memo and chat names run to a few thousand bytes, far past what a file system takes: a name
    // longer than kLongNameBytes is kept on disk as "~L" and its MD5, and the index maps it back.
    static constexpr std::size_t kLongNameBytes = 200;
    std::string diskName(const Company& c, const std::string& name) const {
        if (name.size() <= kLongNameBytes) return name;
        std::string stored = "~L" + md5Hex(name);
        if (c.longNames.emplace(stored, name).second) dirty = true;
        return stored;
    }
    std::string nameOnDisk(const Company& c, const std::string& stored) const {
        auto it = c.longNames.find(stored);
        return it == c.longNames.end() ? stored : it->second;
    }

    // Whether the place is a real folder or file (no symbolic link on the way). Sets folder.
    bool exists(const Company& c, const std::string& tree, const std::string& fullPath, bool* folder) const {
        fs::path p = rootDir(c, tree);
        std::error_code ec;
        auto status = fs::symlink_status(p, ec);
        if (ec || !fs::is_directory(status)) return false;
        for (const auto& part : split(fullPath)) {
            if (!fs::is_directory(status)) return false;
            p /= diskName(c, part);
            status = fs::symlink_status(p, ec);
            if (ec || fs::is_symlink(status)) return false;
        }
        if (fs::is_directory(status)) {
            if (folder != nullptr) *folder = true;
            return true;
        }
        if (fs::is_regular_file(status)) {
            if (folder != nullptr) *folder = false;
            return true;
        }
        return false;
    }

    // Whether anything at all (a link included) is at the place on disk.
    bool occupied(const Company& c, const std::string& tree, const std::string& fullPath) const {
        std::error_code ec;
        return fs::exists(fs::symlink_status(diskOf(c, tree, fullPath), ec));
    }

    std::string newId(Company& c, const std::string& tree, const std::string& fullPath) {
        for (;;) {
            std::string id = md5Hex(c.code + "|" + tree + "|" + fullPath + "|" + std::to_string(++c.serial))
                                 .substr(0, kIdLength);
            if (c.records.find(id) == c.records.end()) return id;
        }
    }

    NodeAttributes defaultAttributes(const Company& c, const std::string& tree, const std::string& fullPath) {
        NodeAttributes a;
        if (!isSharedTree(tree)) {
            a.owner = tree.substr(kUserTree.size());
            a.author = a.owner;
        }
        struct stat st {};
        if (::lstat(diskOf(c, tree, fullPath).c_str(), &st) == 0)
            a.creationDate = httpDate(st.st_mtim.tv_sec);
        return a;
    }

    // The id of a place, made (with these attributes, else the defaults) when it has none.
    std::string idFor(Company& c, const std::string& tree, const std::string& fullPath,
                      const std::optional<NodeAttributes>& attributes = std::nullopt) {
        auto it = c.ids.find(placeKey(tree, fullPath));
        if (it != c.ids.end()) return it->second;
        std::string id = newId(c, tree, fullPath);
        Record r;
        r.tree = tree;
        r.path = fullPath;
        r.attributes = attributes ? *attributes : defaultAttributes(c, tree, fullPath);
        c.records.emplace(id, std::move(r));
        c.ids[placeKey(tree, fullPath)] = id;
        dirty = true;
        return id;
    }

    Record& record(Company& c, const std::string& tree, const std::string& fullPath) {
        Record& r = c.records.at(idFor(c, tree, fullPath));
        advanceActivity(r);
        return r;
    }

    // A copy with an end moves on with the clock, and is over at its end.
    void advanceActivity(Record& r) {
        if (!r.activity || !r.activity->endsAtMs) return;
        CopyActivity& a = *r.activity;
        const std::int64_t now = nowMs();
        if (now >= *a.endsAtMs) {
            r.activity.reset();
            dirty = true;
            return;
        }
        int from = 0;
        try {
            from = std::clamp(std::stoi(a.progress), 0, 99);
        } catch (const std::exception&) {
        }
        const double span = static_cast<double>(*a.endsAtMs - a.startedAtMs);
        const double done = span > 0 ? static_cast<double>(now - a.startedAtMs) / span : 1.0;
        const int shown = std::clamp(from + static_cast<int>((100 - from) * std::clamp(done, 0.0, 1.0)), from, 99);
        if (shown > from) {
            a.progress = std::to_string(shown);
            a.startedAtMs = now;
        }
    }

    // Makes the root and its special folders when missing (a parent keeps its time).
    void ensureTree(Company& c, const std::string& tree) {
        std::error_code ec;
        fs::path root = rootDir(c, tree);
        fs::create_directories(root, ec);
        auto ensureChild = [&](const std::string& folder, const std::string& name) {
            fs::path parent = diskOf(c, tree, folder);
            fs::path child = parent / name;
            if (fs::exists(fs::symlink_status(child, ec))) return;
            struct stat st {};
            bool haveTime = ::lstat(parent.c_str(), &st) == 0;
            fs::create_directory(child, ec);
            if (haveTime) {
                setMtimeMs(parent, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 +
                                       st.st_mtim.tv_nsec / 1000000);
            }
        };
        if (!isSharedTree(tree)) {
            for (const auto& name : kPersonalSpecials) ensureChild("/", name);
            return;
        }
        for (const auto& entry : fs::directory_iterator(root, ec)) {
            std::error_code statEc;
            if (!fs::is_directory(entry.symlink_status(statEc))) continue;
            ensureChild("/" + entry.path().filename().string(), kTrash);
        }
    }

    std::optional<Located> locate(const UserRef& user, const std::string& path) {
        auto place = parsePath(user, path);
        if (!place) return std::nullopt;
        Company& c = company(user.companyCode);
        ensureTree(c, place->tree);
        bool folder = false;
        if (exists(c, place->tree, place->fullPath, &folder))
            return Located{&c, place->tree, place->fullPath, folder};
        // "/FILE/<id>": an object id of that tree.
        auto parts = split(place->fullPath);
        if (parts.size() == 1 && parts[0].size() == kIdLength) {
            auto it = c.records.find(parts[0]);
            if (it != c.records.end() && it->second.tree == place->tree &&
                exists(c, it->second.tree, it->second.path, &folder)) {
                return Located{&c, it->second.tree, it->second.path, folder};
            }
        }
        return std::nullopt;
    }

    std::optional<Located> locateById(const UserRef& user, const std::string& id) {
        Company& c = company(user.companyCode);
        auto it = c.records.find(id);
        if (it == c.records.end()) return std::nullopt;
        const Record& r = it->second;
        if (!isSharedTree(r.tree) && r.tree != kUserTree + user.userId) return std::nullopt;
        bool folder = false;
        if (!exists(c, r.tree, r.path, &folder)) return std::nullopt;
        return Located{&c, r.tree, r.path, folder};
    }

    Node node(Company& c, const std::string& tree, const std::string& fullPath) {
        fs::path disk = diskOf(c, tree, fullPath);
        struct stat st {};
        ::lstat(disk.c_str(), &st);
        Node n;
        n.id = idFor(c, tree, fullPath);
        Record& r = c.records.at(n.id);
        advanceActivity(r);
        n.folder = S_ISDIR(st.st_mode);
        n.shared = isSharedTree(tree);
        n.fullPath = fullPath;
        n.name = nameOf(fullPath);
        if (n.folder) {
            n.key = std::string(n.shared ? "/SHAREFOLDER" : "/FOLDER") + (fullPath == "/" ? "" : fullPath);
            std::error_code ec;
            n.isEmpty = fs::directory_iterator(disk, ec) == fs::directory_iterator();
        } else {
            n.key = std::string(n.shared ? "/SHAREFILE/" : "/FILE/") + n.id;
            n.size = static_cast<std::uint64_t>(st.st_size);
        }
        if (fullPath != "/") n.parentId = idFor(c, tree, parentOf(fullPath));
        n.timestampMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        n.pageCount = r.pageCount >= 0 ? r.pageCount : (!n.folder && endsWithPdf(n.name) ? 1 : 0);
        n.attributes = r.attributes;
        n.activity = r.activity;
        return n;
    }

    std::vector<std::string> childNames(const Company& c, const std::string& tree,
                                        const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(diskOf(c, tree, folder), ec)) {
            std::error_code statEc;
            auto status = entry.symlink_status(statEc);
            if (statEc || !(fs::is_directory(status) || fs::is_regular_file(status))) continue;
            names.push_back(nameOnDisk(c, entry.path().filename().string()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void walkInto(Company& c, const std::string& tree, const std::string& folder, std::vector<Node>& out) {
        for (const auto& name : childNames(c, tree, folder)) {
            std::string path = childPath(folder, name);
            out.push_back(node(c, tree, path));
            if (out.back().folder) walkInto(c, tree, path, out);
        }
    }

    // Moves the records of a place and everything below it to another place.
    void relocate(Company& c, const std::string& fromTree, const std::string& fromPath,
                  const std::string& toTree, const std::string& toPath) {
        std::vector<std::pair<std::string, std::string>> moved;  // old key, id
        for (auto& [id, r] : c.records) {
            if (r.tree != fromTree || !isAtOrBelow(r.path, fromPath)) continue;
            moved.emplace_back(placeKey(r.tree, r.path), id);
            if (r.carriedMembers || r.carriedRoom || r.carriedHeld) roomsChanged = true;
            r.tree = toTree;
            r.path = toPath + r.path.substr(fromPath.size());
        }
        for (const auto& [key, id] : moved) c.ids.erase(key);
        for (const auto& [key, id] : moved) {
            const Record& r = c.records.at(id);
            c.ids[placeKey(r.tree, r.path)] = id;
        }
        if (!moved.empty()) dirty = true;
    }

    // Access lists, chat rooms and held nodes go along when a shared folder moves; into a personal
    // tree they are carried by the folders' records (toPath "" drops them: gone for good).
    void relocateSharedFolderSettings(Company& c, const std::string& fromPath, const std::string& toTree,
                                      const std::string& toPath) {
        auto mapped = [&](const std::string& path) { return toPath + path.substr(fromPath.size()); };
        const bool shared = isSharedTree(toTree);
        const bool carried = !shared && !toPath.empty();
        std::map<std::string, std::vector<AclEntry>> acl;
        for (auto& [folder, members] : c.acl) {
            if (!isAtOrBelow(folder, fromPath)) {
                acl[folder] = std::move(members);
                continue;
            }
            roomsChanged = true;
            if (shared) {
                acl[mapped(folder)] = std::move(members);
            } else if (carried) {
                record(c, toTree, mapped(folder)).carriedMembers = std::move(members);
            }
        }
        c.acl = std::move(acl);
        auto moveSet = [&](std::set<std::string>& set, bool Record::*flag) {
            std::set<std::string> kept;
            for (const auto& path : set) {
                if (!isAtOrBelow(path, fromPath)) {
                    kept.insert(path);
                    continue;
                }
                roomsChanged = true;
                if (shared) {
                    kept.insert(mapped(path));
                } else if (carried) {
                    record(c, toTree, mapped(path)).*flag = true;
                }
            }
            set = std::move(kept);
        };
        moveSet(c.chatRooms, &Record::carriedRoom);
        moveSet(c.heldNodes, &Record::carriedHeld);
        dirty = true;
    }

    // The settings carried by the records at or below a place of a personal tree that has just
    // come into the shared tree at fullPath: the shared tree's again.
    void restoreCarriedSettings(Company& c, const std::string& fullPath) {
        for (auto& [id, r] : c.records) {
            if (r.tree != kSharedTree || !isAtOrBelow(r.path, fullPath)) continue;
            if (r.carriedMembers) c.acl[r.path] = std::move(*r.carriedMembers);
            if (r.carriedRoom) c.chatRooms.insert(r.path);
            if (r.carriedHeld) c.heldNodes.insert(r.path);
            if (r.carriedMembers || r.carriedRoom || r.carriedHeld) dirty = roomsChanged = true;
            r.carriedMembers.reset();
            r.carriedRoom = r.carriedHeld = false;
        }
    }

    // The settings at or below a place (by path below it: "" the place itself), wherever it is.
    struct CarriedSettings {
        std::optional<std::vector<AclEntry>> members;
        bool room = false;
        bool held = false;
    };
    std::map<std::string, CarriedSettings> settingsAtOrBelow(Company& c, const std::string& tree,
                                                             const std::string& fullPath) {
        std::map<std::string, CarriedSettings> out;
        auto below = [&](const std::string& path) { return path.substr(fullPath == "/" ? 0 : fullPath.size()); };
        if (isSharedTree(tree)) {
            for (const auto& [folder, members] : c.acl)
                if (isAtOrBelow(folder, fullPath)) out[below(folder)].members = members;
            for (const auto& room : c.chatRooms)
                if (isAtOrBelow(room, fullPath)) out[below(room)].room = true;
            for (const auto& held : c.heldNodes)
                if (isAtOrBelow(held, fullPath)) out[below(held)].held = true;
            return out;
        }
        for (const auto& [id, r] : c.records) {
            if (r.tree != tree || !isAtOrBelow(r.path, fullPath)) continue;
            if (!r.carriedMembers && !r.carriedRoom && !r.carriedHeld) continue;
            out[below(r.path)] = {r.carriedMembers, r.carriedRoom, r.carriedHeld};
        }
        return out;
    }

    // A copy takes the rooms and held nodes of what it copies along, with their members.
    void copySettings(Company& c, const std::string& srcTree, const std::string& srcPath, const std::string& dstTree,
                      const std::string& dstPath) {
        for (auto& [rest, settings] : settingsAtOrBelow(c, srcTree, srcPath)) {
            const std::string path = dstPath + rest;
            if (isSharedTree(dstTree)) {
                if (settings.members) c.acl[path] = *settings.members;
                if (settings.room) c.chatRooms.insert(path);
                if (settings.held) c.heldNodes.insert(path);
            } else {
                Record& r = record(c, dstTree, path);
                r.carriedMembers = settings.members;
                r.carriedRoom = settings.room;
                r.carriedHeld = settings.held;
            }
            dirty = roomsChanged = true;
        }
    }

    // Whether a shared folder is a chat room: listed as one, or holding a store.
    bool isRoomFolder(const Company& c, const std::string& folder) const {
        if (c.chatRooms.count(folder) != 0) return true;
        bool isFolder = false;
        return exists(c, kSharedTree, childPath(folder, ".CHAT."), &isFolder) && isFolder;
    }

    // The folders whose members alone may reach a shared-tree place: the room whose store
    // ("<room>/.CHAT.") or attachment folder ("<room>/Attachment_Folder") holds it, and any held
    // node at or above it. Each answers by its access list (none: the whole company).
    std::vector<std::string> governingRooms(const Company& c, const std::string& fullPath) const {
        std::vector<std::string> out;
        const auto parts = split(fullPath);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i] == ".CHAT.") {
                out.push_back(join(parts, i));
                break;
            }
            if (parts[i] == "Attachment_Folder" && i > 0 && isRoomFolder(c, join(parts, i))) {
                out.push_back(join(parts, i));
                break;
            }
        }
        for (const auto& held : c.heldNodes)
            if (isAtOrBelow(fullPath, held)) out.push_back(held);
        return out;
    }

    // A node leaving a room's store or attachment folder (or a held node) by a delete or a move
    // keeps the members of the room it came from at its new place. Called before it moves.
    std::optional<std::vector<AclEntry>> membersToKeep(const Company& c, const std::string& tree,
                                                       const std::string& fullPath) const {
        if (!isSharedTree(tree)) return std::nullopt;
        for (const auto& room : governingRooms(c, fullPath)) {
            // The held node itself moves with its own list.
            if (isAtOrBelow(room, fullPath)) continue;
            auto it = c.acl.find(room);
            if (it != c.acl.end()) return it->second;
        }
        return std::nullopt;
    }

    void holdForMembers(Company& c, const std::string& tree, const std::string& fullPath,
                        const std::optional<std::vector<AclEntry>>& members) {
        if (!members) return;
        if (isSharedTree(tree)) {
            c.acl[fullPath] = *members;
            c.heldNodes.insert(fullPath);
        } else {
            Record& r = record(c, tree, fullPath);
            r.carriedMembers = *members;
            r.carriedHeld = true;
        }
        dirty = true;
        roomsChanged = true;
    }

    // Drops the records of a place and everything below it.
    void forget(Company& c, const std::string& tree, const std::string& fullPath) {
        for (auto it = c.records.begin(); it != c.records.end();) {
            if (it->second.tree == tree && isAtOrBelow(it->second.path, fullPath)) {
                c.ids.erase(placeKey(it->second.tree, it->second.path));
                it = c.records.erase(it);
                dirty = true;
            } else {
                ++it;
            }
        }
    }

    // ---- index file

    mutable bool dirty = false;

    void load(Company& c) {
        std::ifstream in(c.dir / kIndexFile, std::ios::binary);
        if (!in) return;
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object()) return;
        if (auto it = j.find("serial"); it != j.end() && it->is_number_unsigned())
            c.serial = it->get<std::uint64_t>();
        if (auto names = j.find("longNames"); names != j.end() && names->is_object()) {
            for (const auto& [stored, name] : names->items()) {
                if (name.is_string()) c.longNames[stored] = name.get<std::string>();
            }
        }
        if (auto objects = j.find("objects"); objects != j.end() && objects->is_object()) {
            for (const auto& [id, value] : objects->items()) {
                if (id.size() != kIdLength || !value.is_object()) continue;
                Record r;
                r.tree = value.value("tree", "");
                r.path = value.value("path", "");
                if (r.tree != kSharedTree && r.tree.rfind(kUserTree, 0) != 0) continue;
                if (r.path.empty() || r.path.front() != '/') continue;
                // Whatever left the disk since goes from the index.
                if (!exists(c, r.tree, r.path, nullptr)) continue;
                r.attributes = attributesFromJson(value);
                if (auto pages = value.find("pageCount");
                    pages != value.end() && pages->is_number_integer()) {
                    r.pageCount = pages->get<int>();
                }
                if (auto carried = value.find("carried"); carried != value.end() && carried->is_object()) {
                    r.carriedRoom = carried->value("room", false);
                    r.carriedHeld = carried->value("held", false);
                    if (auto members = carried->find("members"); members != carried->end() && members->is_array()) {
                        r.carriedMembers.emplace();
                        for (const auto& m : *members) {
                            if (m.is_object())
                                r.carriedMembers->push_back({m.value("id", ""), m.value("name", ""), m.value("flg", "")});
                        }
                    }
                }
                // A copy running into the object (demo data sets one by hand).
                if (auto act = value.find("activity"); act != value.end() && act->is_object()) {
                    CopyActivity activity;
                    activity.code = act->value("code", activity.code);
                    activity.progress = act->value("progress", activity.progress);
                    activity.source = act->value("source", "");
                    activity.destination = act->value("destination", "");
                    if (auto run = act->find("runSeconds"); run != act->end() && run->is_number()) {
                        activity.startedAtMs = nowMs();
                        activity.endsAtMs = activity.startedAtMs + static_cast<std::int64_t>(run->get<double>() * 1000);
                    }
                    r.activity = std::move(activity);
                }
                if (c.ids.count(placeKey(r.tree, r.path)) != 0) continue;
                c.ids[placeKey(r.tree, r.path)] = id;
                c.records.emplace(id, std::move(r));
            }
        }
        if (auto acl = j.find("acl"); acl != j.end() && acl->is_object()) {
            for (const auto& [folder, members] : acl->items()) {
                if (!members.is_array()) continue;
                auto& list = c.acl[folder];
                for (const auto& m : members) {
                    if (m.is_object())
                        list.push_back({m.value("id", ""), m.value("name", ""), m.value("flg", "")});
                }
            }
        }
        if (auto rooms = j.find("chatRooms"); rooms != j.end() && rooms->is_array()) {
            for (const auto& room : *rooms) {
                if (room.is_string()) c.chatRooms.insert(room.get<std::string>());
            }
        }
        if (auto held = j.find("heldNodes"); held != j.end() && held->is_array()) {
            for (const auto& node : *held) {
                if (node.is_string()) c.heldNodes.insert(node.get<std::string>());
            }
        }
        closeNodesFoundWithoutList(c);
    }

    // What a kill between a change on disk and its index leaves: a node in a shared trash, or a
    // room's folder that a list of the index no longer finds (its list stayed at its old place),
    // there without a record of the index. It may be a room's message or attachment, or a room,
    // whose members the index lost: it is kept to nobody (an empty list, held) rather than opened
    // to the whole company. A test or an administrator gives it its list again (setAcl).
    void closeNodesFoundWithoutList(Company& c) {
        const fs::path shared = rootDir(c, kSharedTree);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(shared, ec))) return;
        auto known = [&](const std::string& path) {
            if (c.ids.count(placeKey(kSharedTree, path)) != 0) return true;
            return std::any_of(c.heldNodes.begin(), c.heldNodes.end(),
                               [&](const std::string& held) { return isAtOrBelow(path, held); });
        };
        auto close = [&](const std::string& path) {
            c.acl[path] = {};
            c.heldNodes.insert(path);
            dirty = true;
        };
        bool listLost = false;
        for (const auto& [folder, members] : c.acl) {
            if (!exists(c, kSharedTree, folder, nullptr)) listLost = true;
        }
        std::vector<std::string> toClose;
        for (const auto& top : childNames(c, kSharedTree, "/")) {
            bool isFolder = false;
            const std::string first = childPath("/", top);
            if (!exists(c, kSharedTree, first, &isFolder) || !isFolder) continue;
            const std::string trash = childPath(first, kTrash);
            if (exists(c, kSharedTree, trash, &isFolder) && isFolder) {
                for (const auto& name : childNames(c, kSharedTree, trash)) {
                    if (!known(childPath(trash, name))) toClose.push_back(childPath(trash, name));
                }
            }
        }
        if (listLost) {
            // Rooms are found by their stores, folders of any depth.
            std::vector<std::string> folders = {"/"};
            while (!folders.empty()) {
                const std::string folder = folders.back();
                folders.pop_back();
                for (const auto& name : childNames(c, kSharedTree, folder)) {
                    const std::string path = childPath(folder, name);
                    bool isFolder = false;
                    if (!exists(c, kSharedTree, path, &isFolder) || !isFolder) continue;
                    if (name == ".CHAT.") {
                        if (folder != "/" && !known(folder) && c.acl.count(folder) == 0) toClose.push_back(folder);
                        continue;
                    }
                    folders.push_back(path);
                }
            }
        }
        for (const auto& path : toClose) close(path);
    }

    // Writes a company's index (a copy taken under the lock; this runs outside it). False when
    // the disk refused it.
    static bool writeIndex(const Company& c) {
        nlohmann::json j;
        j["serial"] = c.serial;
        nlohmann::json objects = nlohmann::json::object();
        for (const auto& [id, r] : c.records) {
            nlohmann::json o;
            o["tree"] = r.tree;
            o["path"] = r.path;
            attributesToJson(r.attributes, o);
            if (r.pageCount >= 0) o["pageCount"] = r.pageCount;
            if (r.carriedMembers || r.carriedRoom || r.carriedHeld) {
                nlohmann::json carried = {{"room", r.carriedRoom}, {"held", r.carriedHeld}};
                if (r.carriedMembers) {
                    carried["members"] = nlohmann::json::array();
                    for (const auto& m : *r.carriedMembers)
                        carried["members"].push_back({{"id", m.userId}, {"name", m.name}, {"flg", m.flg}});
                }
                o["carried"] = std::move(carried);
            }
            if (r.activity) {
                o["activity"] = {{"code", r.activity->code},
                                 {"progress", r.activity->progress},
                                 {"source", r.activity->source},
                                 {"destination", r.activity->destination}};
                // What is left of a copy with an end, from the next start on.
                if (r.activity->endsAtMs)
                    o["activity"]["runSeconds"] =
                        static_cast<double>(std::max<std::int64_t>(*r.activity->endsAtMs - nowMs(), 0)) / 1000.0;
            }
            objects[id] = std::move(o);
        }
        j["objects"] = std::move(objects);
        nlohmann::json acl = nlohmann::json::object();
        for (const auto& [folder, members] : c.acl) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& m : members)
                list.push_back({{"id", m.userId}, {"name", m.name}, {"flg", m.flg}});
            acl[folder] = std::move(list);
        }
        j["acl"] = std::move(acl);
        j["chatRooms"] = c.chatRooms;
        if (!c.heldNodes.empty()) j["heldNodes"] = c.heldNodes;
        if (!c.longNames.empty()) j["longNames"] = c.longNames;
        std::error_code ec;
        fs::create_directories(c.dir, ec);
        fs::path file = c.dir / kIndexFile;
        fs::path temporary = c.dir / (std::string(kIndexFile) + ".tmp");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            // Texts reach the index checked as UTF-8 (the routes refuse others); should one slip
            // through, it is written replaced rather than failing this save and every later one.
            out << j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
            out.close();
            if (!out) return false;
        }
        fs::rename(temporary, file, ec);
        return !ec;
    }

    // The index is saved by a thread of its own, never under the tree's lock: a change marks it
    // dirty and wakes the saver, which copies the companies' indexes under the lock and writes
    // them outside it. Changes made while it writes are saved together by its next round, so a
    // large operation (a copy of thousands of files) is saved once and nobody waits for the disk.
    std::condition_variable saveWanted;
    std::condition_variable saveDone;
    bool saving = false;
    bool stopSaving = false;
    std::thread saver;
    // Called once in every round of the saver, outside the lock, before it writes.
    std::function<void()> savePause;

    // Wakes the saver when something changed (runs under mutex).
    void saveSoon() {
        if (dirty) saveWanted.notify_one();
    }

    // A room's access lists decide who reads its messages: a change that moves them (a message
    // into the trash, a room's folder moved or copied, a list set) is answered only once the index
    // that holds them is on disk, so that a kill after the answer cannot open the room to everyone.
    // Other changes are written by the saver's next round as before. Runs with `lock` held.
    bool roomsChanged = false;
    std::uint64_t roundsAsked = 0;    // rounds asked for by such changes
    std::uint64_t roundsWritten = 0;  // the last of them the saver wrote (or tried to)
    void saveBeforeAnswer(std::unique_lock<std::mutex>& lock) {
        if (!roomsChanged) return saveSoon();
        roomsChanged = false;
        dirty = true;
        const std::uint64_t mine = ++roundsAsked;
        saveWanted.notify_one();
        saveDone.wait(lock, [&] { return roundsWritten >= mine; });
    }

    // The saver's thread: ends once it is told to stop and everything is written.
    void saveLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            saveWanted.wait(lock, [&] { return dirty || stopSaving; });
            if (!dirty) return;
            std::vector<Company> copies;
            copies.reserve(companies.size());
            for (const auto& [code, c] : companies) copies.push_back(c);
            const std::uint64_t round = roundsAsked;
            dirty = false;
            saving = true;
            std::function<void()> pause = savePause;
            lock.unlock();
            if (pause) pause();
            for (const auto& c : copies) {
                if (!writeIndex(c))
                    std::fprintf(stderr, "storage-emulator: cannot write %s\n", (c.dir / kIndexFile).c_str());
            }
            lock.lock();
            saving = false;
            roundsWritten = std::max(roundsWritten, round);
            saveDone.notify_all();
        }
    }

    // Waits until every change made so far is written (runs with `lock` held on mutex).
    void waitSaved(std::unique_lock<std::mutex>& lock) {
        saveSoon();
        saveDone.wait(lock, [&] { return !dirty && !saving; });
    }

    // ---- rules of the trees

    static bool isSpecial(const std::string& tree, const std::string& fullPath) {
        auto parts = split(fullPath);
        if (parts.empty()) return true;
        if (!isSharedTree(tree)) {
            return parts.size() == 1 && std::find(kPersonalSpecials.begin(), kPersonalSpecials.end(),
                                                  parts[0]) != kPersonalSpecials.end();
        }
        return parts.size() == 1 || (parts.size() == 2 && parts[1] == kTrash);
    }

    static bool inTrash(const std::string& tree, const std::string& fullPath) {
        auto parts = split(fullPath);
        if (!isSharedTree(tree)) return parts.size() >= 2 && parts[0] == kTrash;
        return parts.size() >= 3 && parts[1] == kTrash;
    }

    static std::string trashOf(const std::string& tree, const std::string& fullPath) {
        if (!isSharedTree(tree)) return "/" + kTrash;
        return "/" + split(fullPath)[0] + "/" + kTrash;
    }

    // "a.txt", "a (2).txt", "a (3).txt", ... whichever is free in the folder.
    std::string freeName(const Company& c, const std::string& tree, const std::string& folder,
                         const std::string& name) {
        if (!exists(c, tree, childPath(folder, name), nullptr)) return name;
        std::size_t dot = name.rfind('.');
        std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
        for (int n = 2;; ++n) {
            std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
            if (!exists(c, tree, childPath(folder, candidate), nullptr)) return candidate;
        }
    }

    // Copies one node (and, for a folder, everything below, merging into an existing folder).
    TreeError copyNode(Company& c, const std::string& srcTree, const std::string& srcPath, bool srcFolder,
                       const std::string& dstTree, const std::string& dstPath, const NodeAttributes& given) {
        const Record& source = record(c, srcTree, srcPath);
        NodeAttributes attributes = copiedAttributes(source.attributes, given);
        const int pageCount = source.pageCount;
        fs::path from = diskOf(c, srcTree, srcPath);
        fs::path to = diskOf(c, dstTree, dstPath);
        bool dstFolder = false;
        const bool dstExists = exists(c, dstTree, dstPath, &dstFolder);
        if (dstExists && dstFolder != srcFolder) return TreeError::Exists;
        std::error_code ec;
        if (!srcFolder) {
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            if (ec) return TreeError::Io;
        } else if (!dstExists) {
            fs::create_directory(to, ec);
            if (ec) return TreeError::Io;
        }
        Record& copy = record(c, dstTree, dstPath);
        copy.attributes = attributes;
        copy.pageCount = pageCount;
        dirty = true;
        if (!srcFolder) return TreeError::None;
        TreeError result = TreeError::None;
        for (const auto& name : childNames(c, srcTree, srcPath)) {
            std::string child = childPath(srcPath, name);
            bool childFolder = false;
            exists(c, srcTree, child, &childFolder);
            TreeError e = copyNode(c, srcTree, child, childFolder, dstTree, childPath(dstPath, name), given);
            if (result == TreeError::None) result = e;
        }
        return result;
    }
};

FolderTree::FolderTree(std::string dataDir) {
    if (dataDir.empty()) throw std::invalid_argument("the folder tree needs a data folder");
    state_ = std::make_shared<State>(std::move(dataDir));
    state_->saver = std::thread([state = state_.get()] { state->saveLoop(); });
}

FolderTree::~FolderTree() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopSaving = true;
    }
    state_->saveWanted.notify_all();
    state_->saver.join();
}

void FolderTree::flushIndex() {
    std::unique_lock lock(state_->mutex);
    state_->waitSaved(lock);
}

void FolderTree::setSavePauseForTesting(std::function<void()> pause) {
    std::lock_guard lock(state_->mutex);
    state_->savePause = std::move(pause);
}

const std::string& FolderTree::dataDir() const {
    return state_->dataDir;
}

std::optional<Node> FolderTree::find(const UserRef& user, const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, path);
    std::optional<Node> result;
    if (at) result = state_->node(*at->company, at->tree, at->fullPath);
    state_->saveSoon();
    return result;
}

std::optional<Node> FolderTree::findById(const UserRef& user, const std::string& id) const {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locateById(user, id);
    std::optional<Node> result;
    if (at) result = state_->node(*at->company, at->tree, at->fullPath);
    state_->saveSoon();
    return result;
}

std::optional<std::vector<Node>> FolderTree::children(const UserRef& user,
                                                      const std::string& folderPath) const {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, folderPath);
    if (!at || !at->folder) return std::nullopt;
    std::vector<Node> out;
    for (const auto& name : state_->childNames(*at->company, at->tree, at->fullPath)) {
        out.push_back(state_->node(*at->company, at->tree, childPath(at->fullPath, name)));
    }
    state_->saveSoon();
    return out;
}

std::optional<std::vector<Node>> FolderTree::walk(const UserRef& user, const std::string& folderPath) const {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, folderPath);
    if (!at || !at->folder) return std::nullopt;
    std::vector<Node> out;
    state_->walkInto(*at->company, at->tree, at->fullPath, out);
    state_->saveSoon();
    return out;
}

std::vector<std::string> FolderTree::listing(const UserRef& user, const std::string& folderPath) const {
    std::vector<std::string> out;
    for (const auto& n : walk(user, folderPath).value_or(std::vector<Node>{})) {
        out.push_back(n.folder ? n.fullPath + "/" : n.fullPath);
    }
    return out;
}

std::optional<std::string> FolderTree::content(const UserRef& user, const std::string& path) const {
    std::string disk = diskPath(user, path);
    if (disk.empty()) return std::nullopt;
    std::ifstream in(disk, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int64_t FolderTree::bytesHeld(const UserRef& user) const {
    std::lock_guard lock(state_->mutex);
    auto& company = state_->company(user.companyCode);
    const fs::path root = state_->rootDir(company, kUserTree + user.userId);
    std::int64_t total = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file(error)) total += static_cast<std::int64_t>(it->file_size(error));
    }
    return total;
}

std::string FolderTree::diskPath(const UserRef& user, const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, path);
    if (!at || at->folder) return "";
    return state_->diskOf(*at->company, at->tree, at->fullPath).string();
}

namespace {

// Makes the folders of a path below the root (none may be a file or a link).
bool makeFolders(FolderTree::State& s, FolderTree::State::Company& c, const std::string& tree,
                 const std::string& fullPath) {
    auto parts = split(fullPath);
    for (std::size_t i = 1; i <= parts.size(); ++i) {
        std::string path = join(parts, i);
        bool folder = false;
        if (s.exists(c, tree, path, &folder)) {
            if (!folder) return false;
            continue;
        }
        if (s.occupied(c, tree, path)) return false;
        std::error_code ec;
        fs::create_directory(s.diskOf(c, tree, path), ec);
        if (ec) return false;
    }
    return true;
}

}  // namespace

Node FolderTree::addFile(const UserRef& user, const std::string& path, std::string_view content,
                         const std::optional<NodeAttributes>& attributes) {
    return placeFile(user, path, attributes, [&](const std::string& disk) {
        std::ofstream out(disk, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + path);
    });
}

Node FolderTree::addFileFrom(const UserRef& user, const std::string& path, const std::string& sourceFile,
                             const std::optional<NodeAttributes>& attributes) {
    return placeFile(user, path, attributes, [&](const std::string& disk) {
        std::error_code error;
        fs::rename(sourceFile, disk, error);
        if (!error) return;
        fs::copy_file(sourceFile, disk, fs::copy_options::overwrite_existing, error);
        if (error) throw std::runtime_error("cannot write " + path);
        fs::remove(sourceFile, error);
    });
}

Node FolderTree::placeFile(const UserRef& user, const std::string& path, const std::optional<NodeAttributes>& attributes,
                           const std::function<void(const std::string& disk)>& write) {
    std::lock_guard lock(state_->mutex);
    auto place = parsePath(user, path);
    if (!place || place->fullPath == "/") throw std::invalid_argument("not a file path: " + path);
    auto& c = state_->company(user.companyCode);
    state_->ensureTree(c, place->tree);
    bool folder = false;
    const bool there = state_->exists(c, place->tree, place->fullPath, &folder);
    if ((there && folder) || (!there && state_->occupied(c, place->tree, place->fullPath))) {
        throw std::invalid_argument("something other than a file is there: " + path);
    }
    if (!makeFolders(*state_, c, place->tree, parentOf(place->fullPath))) {
        throw std::invalid_argument("cannot make the folders of " + path);
    }
    write(state_->diskOf(c, place->tree, place->fullPath).string());
    const bool known = c.ids.count(placeKey(place->tree, place->fullPath)) != 0;
    auto& r = state_->record(c, place->tree, place->fullPath);
    if (attributes) {
        r.attributes = *attributes;
    } else if (!known && isSharedTree(place->tree)) {
        r.attributes.author = r.attributes.owner = user.userId;
    }
    state_->dirty = true;
    state_->ensureTree(c, place->tree);
    Node n = state_->node(c, place->tree, place->fullPath);
    state_->saveSoon();
    return n;
}

Node FolderTree::addFolder(const UserRef& user, const std::string& path,
                           const std::optional<NodeAttributes>& attributes) {
    std::lock_guard lock(state_->mutex);
    auto place = parsePath(user, path);
    if (!place) throw std::invalid_argument("not a folder path: " + path);
    auto& c = state_->company(user.companyCode);
    state_->ensureTree(c, place->tree);
    if (!makeFolders(*state_, c, place->tree, place->fullPath)) {
        throw std::invalid_argument("cannot make the folders of " + path);
    }
    const bool known = c.ids.count(placeKey(place->tree, place->fullPath)) != 0;
    auto& r = state_->record(c, place->tree, place->fullPath);
    if (attributes) {
        r.attributes = *attributes;
    } else if (!known && isSharedTree(place->tree)) {
        r.attributes.author = r.attributes.owner = user.userId;
    }
    state_->dirty = true;
    state_->ensureTree(c, place->tree);
    Node n = state_->node(c, place->tree, place->fullPath);
    state_->saveSoon();
    return n;
}

bool FolderTree::updateAttributes(const UserRef& user, const std::string& path,
                                  const std::function<void(NodeAttributes&)>& edit) {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, path);
    if (!at) return false;
    edit(state_->record(*at->company, at->tree, at->fullPath).attributes);
    state_->dirty = true;
    state_->saveSoon();
    return true;
}

bool FolderTree::setTimestamp(const UserRef& user, const std::string& path, std::int64_t timestampMs) {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, path);
    if (!at) return false;
    const fs::path disk = state_->diskOf(*at->company, at->tree, at->fullPath);
    if (!setMtimeMs(disk, timestampMs)) return false;
    // Read back: a file system keeps only the times it can hold (its own fraction of a second
    // aside).
    struct stat kept {};
    if (::lstat(disk.c_str(), &kept) != 0) return false;
    return static_cast<std::int64_t>(kept.st_mtim.tv_sec) == floorDiv(timestampMs, 1000);
}

bool FolderTree::setPageCount(const UserRef& user, const std::string& path, int pages) {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, path);
    if (!at || at->folder) return false;
    state_->record(*at->company, at->tree, at->fullPath).pageCount = std::max(0, pages);
    state_->dirty = true;
    state_->saveSoon();
    return true;
}

bool FolderTree::setActivity(const UserRef& user, const std::string& path,
                             std::optional<CopyActivity> activity) {
    std::lock_guard lock(state_->mutex);
    auto at = state_->locate(user, path);
    if (!at) return false;
    state_->record(*at->company, at->tree, at->fullPath).activity = std::move(activity);
    state_->saveSoon();
    return true;
}

void FolderTree::setAcl(const std::string& companyCode, const std::string& folderFullPath,
                        std::vector<AclEntry> members) {
    std::unique_lock lock(state_->mutex);
    auto& c = state_->company(companyCode);
    c.acl[folderFullPath] = std::move(members);
    state_->dirty = state_->roomsChanged = true;
    state_->saveBeforeAnswer(lock);
}

std::optional<std::vector<AclEntry>> FolderTree::acl(const std::string& companyCode,
                                                     const std::string& folderFullPath) const {
    std::lock_guard lock(state_->mutex);
    auto& c = state_->company(companyCode);
    auto it = c.acl.find(folderFullPath);
    if (it == c.acl.end()) return std::nullopt;
    return it->second;
}

void FolderTree::setChatRoom(const std::string& companyCode, const std::string& folderFullPath,
                             bool chatRoom) {
    std::unique_lock lock(state_->mutex);
    auto& c = state_->company(companyCode);
    if (chatRoom) {
        c.chatRooms.insert(folderFullPath);
    } else {
        c.chatRooms.erase(folderFullPath);
    }
    state_->dirty = state_->roomsChanged = true;
    state_->saveBeforeAnswer(lock);
}

std::vector<Node> FolderTree::chatRooms(const UserRef& user) const {
    std::lock_guard lock(state_->mutex);
    auto& c = state_->company(user.companyCode);
    std::vector<Node> out;
    for (const auto& room : c.chatRooms) {
        bool folder = false;
        if (!state_->exists(c, kSharedTree, room, &folder) || !folder) continue;
        auto it = c.acl.find(room);
        if (it != c.acl.end() && std::none_of(it->second.begin(), it->second.end(),
                                              [&](const AclEntry& e) { return e.userId == user.userId; })) {
            continue;
        }
        out.push_back(state_->node(c, kSharedTree, room));
    }
    state_->saveSoon();
    return out;
}

std::vector<std::pair<std::string, bool>> FolderTree::roomsAndListedFolders(const std::string& companyCode) const {
    std::lock_guard lock(state_->mutex);
    auto& c = state_->company(companyCode);
    std::map<std::string, bool> out;
    for (const auto& [folder, members] : c.acl) out[folder] = false;
    for (const auto& room : c.chatRooms) out[room] = true;
    for (const auto& held : c.heldNodes) out[held] = true;
    return {out.begin(), out.end()};
}

std::vector<std::string> FolderTree::governingRooms(const std::string& companyCode,
                                                    const std::string& sharedFullPath) const {
    std::lock_guard lock(state_->mutex);
    return state_->governingRooms(state_->company(companyCode), sharedFullPath);
}

TreeError FolderTree::remove(const UserRef& user, const std::string& path, const NodeAttributes& by) {
    std::unique_lock lock(state_->mutex);
    auto& s = *state_;
    if (!parsePath(user, path)) return TreeError::InvalidPath;
    auto at = s.locate(user, path);
    if (!at) return TreeError::NotFound;
    auto& c = *at->company;
    if (State::isSpecial(at->tree, at->fullPath)) return TreeError::NotAllowed;
    auto& r = s.record(c, at->tree, at->fullPath);
    if (r.activity) return TreeError::Busy;
    fs::path disk = s.diskOf(c, at->tree, at->fullPath);
    std::error_code ec;
    if (State::inTrash(at->tree, at->fullPath)) {
        fs::remove_all(disk, ec);
        if (ec) return TreeError::Io;
        s.forget(c, at->tree, at->fullPath);
        // Gone for good: its access lists and chat rooms with it (out of the shared tree).
        if (isSharedTree(at->tree)) s.relocateSharedFolderSettings(c, at->fullPath, kUserTree, "");
        s.saveBeforeAnswer(lock);
        return TreeError::None;
    }
    const std::string trash = State::trashOf(at->tree, at->fullPath);
    if (!makeFolders(s, c, at->tree, trash)) return TreeError::Io;
    const std::string target = childPath(trash, s.freeName(c, at->tree, trash, nameOf(at->fullPath)));
    const auto keptMembers = s.membersToKeep(c, at->tree, at->fullPath);
    struct stat st {};
    ::lstat(disk.c_str(), &st);
    fs::rename(disk, s.diskOf(c, at->tree, target), ec);
    if (ec) return TreeError::Io;
    s.relocate(c, at->tree, at->fullPath, at->tree, target);
    // Into the trash as a move does: a room there keeps its members and stays a room.
    if (isSharedTree(at->tree)) s.relocateSharedFolderSettings(c, at->fullPath, at->tree, target);
    // A node of a room's store or attachment folder keeps the room's members in the trash.
    s.holdForMembers(c, at->tree, target, keptMembers);
    auto& moved = s.record(c, at->tree, target);
    moved.attributes.originalPath = at->fullPath;
    moved.attributes.preAuthor = moved.attributes.author;
    moved.attributes.preAuthorName = moved.attributes.authorName;
    moved.attributes.preModified = httpDate(st.st_mtim.tv_sec);
    if (!by.author.empty()) moved.attributes.author = by.author;
    if (!by.authorName.empty()) moved.attributes.authorName = by.authorName;
    setMtimeMs(s.diskOf(c, at->tree, target), nowMs());
    s.dirty = true;
    s.saveBeforeAnswer(lock);
    return TreeError::None;
}

TreeError FolderTree::copy(const UserRef& user, const std::string& source, const std::string& destination,
                           bool overwrite, const NodeAttributes& attributes,
                           std::optional<std::int64_t> timestampMs) {
    // A copy to a new place is planned under the lock, its bytes written outside it into a
    // staging folder the trees never show, and put into place (one rename, the index saved once)
    // under the lock again: a large copy keeps nobody else waiting but for its two short steps.
    // A copy over something that is there (a merge) runs whole under the lock.
    struct Planned {
        std::string rest;      // below the copy's root ("" the root itself)
        std::string diskRest;  // the same on disk
        bool folder = false;
        fs::path from;
        NodeAttributes attributes;
        int pageCount = -1;
    };
    std::vector<Planned> plan;
    std::string stagingBase;
    std::string srcTree, srcPath, dstTree, dstPath, companyCode = user.companyCode;
    std::function<void()> pause;
    {
        std::unique_lock lock(state_->mutex);
        auto& s = *state_;
        if (!parsePath(user, source) || !parsePath(user, destination)) return TreeError::InvalidPath;
        auto from = s.locate(user, source);
        if (!from) return TreeError::NotFound;
        auto& c = *from->company;
        if (from->fullPath == "/") return TreeError::NotAllowed;
        if (s.record(c, from->tree, from->fullPath).activity) return TreeError::Busy;

        if (auto to = s.locate(user, destination)) {
            if (!overwrite) return TreeError::Exists;
            if (s.record(c, to->tree, to->fullPath).activity) return TreeError::Busy;
            if (State::isSpecial(to->tree, to->fullPath)) return TreeError::NotAllowed;
            if (to->tree == from->tree && isAtOrBelow(to->fullPath, from->fullPath)) return TreeError::IntoItself;
            TreeError result = s.copyNode(c, from->tree, from->fullPath, from->folder, to->tree, to->fullPath, attributes);
            if (result == TreeError::None) s.copySettings(c, from->tree, from->fullPath, to->tree, to->fullPath);
            if (result == TreeError::None || s.exists(c, to->tree, to->fullPath, nullptr))
                setMtimeMs(s.diskOf(c, to->tree, to->fullPath), timestampMs.value_or(nowMs()));
            s.ensureTree(c, to->tree);
            s.saveBeforeAnswer(lock);
            return result;
        }
        auto place = parsePath(user, destination);
        dstTree = place->tree;
        dstPath = place->fullPath;
        bool parentFolder = false;
        if (dstPath == "/") return TreeError::NotAllowed;
        if (!s.exists(c, dstTree, parentOf(dstPath), &parentFolder) || !parentFolder) return TreeError::NotFound;
        if (s.occupied(c, dstTree, dstPath)) return TreeError::Exists;
        if (dstTree == from->tree && isAtOrBelow(dstPath, from->fullPath)) return TreeError::IntoItself;
        srcTree = from->tree;
        srcPath = from->fullPath;
        auto planNode = [&](const std::string& path, bool folder) {
            const State::Record& r = s.record(c, srcTree, path);
            Planned p;
            p.rest = path.substr(srcPath.size());
            for (const auto& part : split(p.rest)) p.diskRest += "/" + s.diskName(c, part);
            p.folder = folder;
            p.from = s.diskOf(c, srcTree, path);
            p.attributes = copiedAttributes(r.attributes, attributes);
            p.pageCount = r.pageCount;
            plan.push_back(std::move(p));
        };
        planNode(srcPath, from->folder);
        if (from->folder) {
            std::vector<Node> below;
            s.walkInto(c, srcTree, srcPath, below);
            for (const auto& n : below) planNode(n.fullPath, n.folder);
        }
        stagingBase = (c.dir / ".staging").string();
        pause = s.copyPause;
        s.saveSoon();
    }

    // Outside the lock: the bytes, into a staging folder of this copy's own, held while it runs
    // (LiveFolder.h: a start removes those of killed emulators).
    std::error_code ec;
    std::unique_ptr<LiveFolder> staging;
    try {
        staging = std::make_unique<LiveFolder>(stagingBase);
    } catch (const std::runtime_error&) {
        return TreeError::Io;
    }
    const fs::path top = fs::path(staging->path()) / "copy";
    bool written = true;
    bool paused = false;
    for (const auto& p : plan) {
        if (!written) break;
        const fs::path to = p.diskRest.empty() ? top : fs::path(top.string() + p.diskRest);
        if (p.folder) {
            fs::create_directory(to, ec);
        } else {
            fs::copy_file(p.from, to, fs::copy_options::overwrite_existing, ec);
            if (!ec && pause && !paused) {
                paused = true;
                pause();
            }
        }
        written = !ec;
    }
    auto cleanUp = [&] { staging.reset(); };
    if (!written) {
        cleanUp();
        return TreeError::Io;
    }

    // Under the lock again: into place, if the place is still free.
    std::unique_lock lock(state_->mutex);
    auto& s = *state_;
    auto& c = s.company(companyCode);
    bool parentFolder = false;
    if (!s.exists(c, dstTree, parentOf(dstPath), &parentFolder) || !parentFolder) {
        cleanUp();
        return TreeError::NotFound;
    }
    if (s.occupied(c, dstTree, dstPath)) {
        cleanUp();
        return TreeError::Exists;
    }
    fs::rename(top, s.diskOf(c, dstTree, dstPath), ec);
    cleanUp();
    if (ec) return TreeError::Io;
    for (const auto& p : plan) {
        State::Record& r = s.record(c, dstTree, dstPath + p.rest);
        r.attributes = p.attributes;
        r.pageCount = p.pageCount;
    }
    s.dirty = true;
    // The rooms of a copied folder are rooms of the copy, with the same members.
    s.copySettings(c, srcTree, srcPath, dstTree, dstPath);
    setMtimeMs(s.diskOf(c, dstTree, dstPath), timestampMs.value_or(nowMs()));
    s.ensureTree(c, dstTree);
    s.saveBeforeAnswer(lock);
    return TreeError::None;
}

void FolderTree::setCopyPauseForTesting(std::function<void()> pause) {
    std::lock_guard lock(state_->mutex);
    state_->copyPause = std::move(pause);
}

TreeError FolderTree::move(const UserRef& user, const std::string& source, const std::string& destination,
                           bool overwrite, std::optional<std::int64_t> timestampMs) {
    std::unique_lock lock(state_->mutex);
    auto& s = *state_;
    auto srcPlace = parsePath(user, source);
    auto dstPlace = parsePath(user, destination);
    if (!srcPlace || !dstPlace) return TreeError::InvalidPath;
    auto from = s.locate(user, source);
    if (!from) return TreeError::NotFound;
    auto& c = *from->company;
    // A first-level shared folder may only be renamed in place; the other special folders stay.
    const bool renamesSharedFolder = isSharedTree(from->tree) && split(from->fullPath).size() == 1 &&
                                     isSharedTree(dstPlace->tree) && split(dstPlace->fullPath).size() == 1;
    if (State::isSpecial(from->tree, from->fullPath) && !renamesSharedFolder) return TreeError::NotAllowed;
    if (s.record(c, from->tree, from->fullPath).activity) return TreeError::Busy;

    std::string dstTree = dstPlace->tree;
    std::string dstPath = dstPlace->fullPath;
    if (auto to = s.locate(user, destination)) {
        if (to->tree == from->tree && to->fullPath == from->fullPath) return TreeError::None;
        if (State::isSpecial(to->tree, to->fullPath)) return TreeError::NotAllowed;
        if (!overwrite || to->folder || from->folder) return TreeError::Exists;
        if (s.record(c, to->tree, to->fullPath).activity) return TreeError::Busy;
        dstTree = to->tree;
        dstPath = to->fullPath;
    }
    if (dstPath == "/") return TreeError::NotAllowed;
    if (dstTree == from->tree && isAtOrBelow(dstPath, from->fullPath)) return TreeError::IntoItself;
    bool parentFolder = false;
    if (!s.exists(c, dstTree, parentOf(dstPath), &parentFolder) || !parentFolder) return TreeError::NotFound;
    if (!s.exists(c, dstTree, dstPath, nullptr) && s.occupied(c, dstTree, dstPath)) return TreeError::Exists;

    std::error_code ec;
    fs::path to = s.diskOf(c, dstTree, dstPath);
    // A move into a trash keeps where the item was and its last change, for the restore.
    const bool enteredTrash = !State::inTrash(from->tree, from->fullPath) && State::inTrash(dstTree, dstPath);
    struct stat before {};
    if (enteredTrash) ::lstat(s.diskOf(c, from->tree, from->fullPath).c_str(), &before);
    if (s.exists(c, dstTree, dstPath, nullptr)) {
        fs::remove(to, ec);
        if (ec) return TreeError::Io;
        s.forget(c, dstTree, dstPath);
    }
    fs::rename(s.diskOf(c, from->tree, from->fullPath), to, ec);
    if (ec) return TreeError::Io;
    const bool leftTrash = State::inTrash(from->tree, from->fullPath) && !State::inTrash(dstTree, dstPath);
    // Out of a room's store or attachment folder, the node keeps the room's members (unless it
    // stays inside that room's own store or attachment folder).
    auto keptMembers = s.membersToKeep(c, from->tree, from->fullPath);
    if (keptMembers && isSharedTree(dstTree) &&
        s.governingRooms(c, dstPath) == s.governingRooms(c, from->fullPath))
        keptMembers.reset();
    s.relocate(c, from->tree, from->fullPath, dstTree, dstPath);
    if (isSharedTree(from->tree)) s.relocateSharedFolderSettings(c, from->fullPath, dstTree, dstPath);
    // Back from a personal tree: the rooms it carried are rooms again, with their members.
    if (!isSharedTree(from->tree) && isSharedTree(dstTree)) s.restoreCarriedSettings(c, dstPath);
    s.holdForMembers(c, dstTree, dstPath, keptMembers);
    if (enteredTrash) {
        auto& a = s.record(c, dstTree, dstPath).attributes;
        // As a path the client can move the item back to.
        const bool shared = isSharedTree(from->tree);
        a.originalPath = std::string(from->folder ? (shared ? "/SHAREFOLDER" : "/FOLDER") : (shared ? "/SHAREFILE" : "/FILE")) +
                         from->fullPath;
        a.preAuthor = a.author;
        a.preAuthorName = a.authorName;
        a.preModified = httpDate(before.st_mtim.tv_sec);
        s.dirty = true;
    }
    if (leftTrash) {
        auto& a = s.record(c, dstTree, dstPath).attributes;
        a.originalPath.clear();
        a.preAuthor.clear();
        a.preAuthorName.clear();
        a.preModified.clear();
        s.dirty = true;
    }
    if (timestampMs) setMtimeMs(to, *timestampMs);
    s.ensureTree(c, dstTree);
    s.saveBeforeAnswer(lock);
    return TreeError::None;
}

TreeError FolderTree::setEditPermission(const UserRef& user, const std::string& path, int permission) {
    std::lock_guard lock(state_->mutex);
    if (!parsePath(user, path)) return TreeError::InvalidPath;
    auto at = state_->locate(user, path);
    if (!at) return TreeError::NotFound;
    auto& r = state_->record(*at->company, at->tree, at->fullPath);
    if (r.activity) return TreeError::Busy;
    r.attributes.editPermission = permission;
    state_->dirty = true;
    state_->saveSoon();
    return TreeError::None;
}

void FolderTree::addWebLink(WebLink link) {
    std::lock_guard lock(state_->mutex);
    state_->webLinks.push_back(std::move(link));
}

std::vector<WebLink> FolderTree::webLinks() const {
    std::lock_guard lock(state_->mutex);
    return state_->webLinks;
}

std::optional<WebLink> FolderTree::webLink(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& link : state_->webLinks) {
        if (link.key == key) return link;
    }
    return std::nullopt;
}

void FolderTree::countWebLinkDownload(const std::string& key) {
    std::lock_guard lock(state_->mutex);
    for (auto& link : state_->webLinks) {
        if (link.key == key) ++link.downloads;
    }
}

void FolderTree::addNetPrint(NetPrintRegistration registration) {
    std::lock_guard lock(state_->mutex);
    state_->netPrints.push_back(std::move(registration));
}

bool FolderTree::removeNetPrint(const UserRef& user, const std::string& key) {
    std::lock_guard lock(state_->mutex);
    return std::erase_if(state_->netPrints, [&](const NetPrintRegistration& r) {
               return r.key == key && r.user.companyCode == user.companyCode && r.user.userId == user.userId;
           }) > 0;
}

std::vector<NetPrintRegistration> FolderTree::netPrints(const UserRef& user) const {
    std::lock_guard lock(state_->mutex);
    std::vector<NetPrintRegistration> out;
    for (const auto& r : state_->netPrints) {
        if (r.user.companyCode == user.companyCode && r.user.userId == user.userId) out.push_back(r);
    }
    return out;
}

std::optional<NetPrintRegistration> FolderTree::netPrintByKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& r : state_->netPrints) {
        if (r.key == key) return r;
    }
    return std::nullopt;
}

void FolderTree::addPushToken(PushToken token) {
    std::lock_guard lock(state_->mutex);
    auto& tokens = state_->pushTokens;
    std::erase_if(tokens, [&](const PushToken& t) {
        return t.user.companyCode == token.user.companyCode && t.user.userId == token.user.userId &&
               t.device == token.device && t.token == token.token;
    });
    tokens.push_back(std::move(token));
}

bool FolderTree::removePushToken(const UserRef& user, const std::string& device, const std::string& token) {
    std::lock_guard lock(state_->mutex);
    return std::erase_if(state_->pushTokens, [&](const PushToken& t) {
               return t.user.companyCode == user.companyCode && t.user.userId == user.userId &&
                      t.device == device && t.token == token;
           }) > 0;
}

std::vector<PushToken> FolderTree::pushTokens(const UserRef& user) const {
    std::lock_guard lock(state_->mutex);
    std::vector<PushToken> out;
    for (const auto& t : state_->pushTokens) {
        if (t.user.companyCode == user.companyCode && t.user.userId == user.userId) out.push_back(t);
    }
    return out;
}

}  // namespace emu
