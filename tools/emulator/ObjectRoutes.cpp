#include "tools/emulator/ObjectRoutes.h"

#include "tools/emulator/BodyAdmission.h"

#include <chrono>
#include <optional>
#include <utility>

#include "tools/emulator/HttpText.h"
#include "tools/emulator/Protocol.h"
#include "tools/emulator/RoomAccess.h"
#include "tools/emulator/StorageAnswers.h"

namespace emu {

namespace {

const char* const kObjectRoutesXmlType = "text/xml; charset=utf-8";

std::int64_t objectRoutesNowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The rest of a path after its root ("" or "/..."); nothing for another root.
std::optional<std::string> afterRoot(const std::string& path, const std::string& root) {
    if (path.compare(0, root.size(), root) != 0) return std::nullopt;
    std::string rest = path.substr(root.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return rest;
}

std::string objectRoutesEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Response lockRefused(const std::string& code, const std::string& userId, const std::string& userName) {
    return Response::text(409,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LockFileResult><Code>" + code +
                              "</Code><UserId>" + objectRoutesEscaped(userId) + "</UserId><UserName>" +
                              objectRoutesEscaped(userName) + "</UserName></LockFileResult>",
                          kObjectRoutesXmlType);
}

struct Routes {
    StorageService::Hooks hooks;
    std::shared_ptr<FolderTree> tree;
    std::shared_ptr<OfflineLog> log;
    std::string protocolNamespace;

    struct Caller {
        AccountState account;
        UserRef user;
    };

    Response handle(const Request& request) {
        auto account = hooks.accountForAuthorization(request.header("Authorization").value_or(""));
        if (!account) return errorResponse(401, "PE003", "Not authorized.");
        if (account->disabled) return errorResponse(403, "PE006", "The user may not sign in.");
        if (account->suspended) return errorResponse(403, "SuspendAccount", "The account is suspended.");
        Caller caller{*account, {account->account.companyCode, account->account.userId}};
        auto path = decodePath(request.path);
        if (!path) return errorResponse(400, "InvalidArgument", "The path is not valid.");
        if (!headersAreUtf8(request)) return errorResponse(400, "InvalidArgument", "A header is not UTF-8.");
        if (request.method == "PUT") {
            std::optional<std::string> file;
            if (auto rest = afterRoot(*path, "/LOCKFILE")) file = "/FILE" + *rest;
            if (auto rest = afterRoot(*path, "/LOCKSHAREFILE")) file = "/SHAREFILE" + *rest;
            if (file) {
                // A chat room's messages are for its members alone (RoomAccess.h).
                if (auto refused = roomAccess(*tree, caller.user, {{*file, Reach::Node}}).refusal) return *refused;
                return lock(request, caller, *file);
            }
        }
        if (request.method == "GET") {
            std::optional<std::string> rest = afterRoot(*path, "/OBJECT");
            const bool shared = !rest;
            if (!rest) rest = afterRoot(*path, "/SHAREOBJECT");
            if (rest) {
                const std::string type = request.header("x-qvr-request-type").value_or("");
                if (type != "resource" && type != "path")
                    return errorResponse(400, "InvalidArgument", "Unknown request type.");
                auto node = objectNode(caller, *rest, shared, type == "resource");
                if (!node) return errorResponse(404, "NotFound", "No such object.");
                if (auto refused = roomAccess(*tree, caller.user, {{node->key, Reach::Node}}).refusal) return *refused;
                return object(caller, *node);
            }
        }
        if (request.method == "POST" && *path == "/OFFLINE_LOG") return offlineLog(request, caller);
        return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
    }

    Response lock(const Request& request, const Caller& caller, const std::string& path) {
        auto node = tree->find(caller.user, path);
        if (!node || node->folder) return errorResponse(404, "NotFound", "No such file.");
        const std::string flag = request.header("x-qvr-lock-flg").value_or("");
        if (flag != "1" && flag != "0") return errorResponse(400, "InvalidArgument", "Bad lock flag.");
        const NodeAttributes& held = node->attributes;
        // A file being written by someone's update: refused with the writer.
        if (!held.updatingUserId.empty())
            return lockRefused("FileStatusError_updating", held.updatingUserId, held.updatingUserName);
        // A server-side copy reading or writing the file: refused with the copy's code.
        if (node->activity) return errorResponse(409, node->activity->code, "The file is being copied.");
        const std::string& me = caller.account.account.userId;
        if (!held.lockUserId.empty() && held.lockUserId != me) {
            return lockRefused("FileStatusError_locked", held.lockUserId, held.lockUserName);
        }
        const auto nameHeader = request.header("x-qvr-lock-username");
        const std::string name =
            nameHeader ? percentDecode(*nameHeader).value_or(*nameHeader) : caller.account.account.userName;
        tree->updateAttributes(caller.user, path, [&](NodeAttributes& a) {
            if (flag == "1") {
                a.lockUserId = me;
                a.lockUserName = name.empty() ? caller.account.account.userName : name;
                a.lockStartTime = httpDate(objectRoutesNowSeconds());
            } else {
                a.lockUserId.clear();
                a.lockUserName.clear();
                a.lockStartTime.clear();
            }
        });
        return Response::text(200, "", "text/plain");
    }

    // The node an object request names: a file ("resource") by path or id, or a folder ("path") by
    // path or, as the last resort, by id.
    std::optional<Node> objectNode(const Caller& caller, const std::string& rest, bool shared, bool resource) const {
        std::optional<Node> node;
        if (resource) {
            node = tree->find(caller.user, (shared ? "/SHAREFILE" : "/FILE") + rest);
            if (node && node->folder) node.reset();
            return node;
        }
        node = tree->find(caller.user, (shared ? "/SHAREFOLDER" : "/FOLDER") + rest);
        if (!node && rest.find('/', 1) == std::string::npos && rest.size() > 1) node = tree->findById(caller.user, rest.substr(1));
        if (node && !node->folder) node.reset();
        return node;
    }

    Response object(const Caller& caller, const Node& node) const {
        ListingView view{caller.user, {}};
        for (const auto& a : hooks.companyAccounts(caller.user.companyCode)) {
            view.names[a.account.userId] = a.account.userName;
        }
        return Response::text(200, listingXml(protocolNamespace, {node}, view), kObjectRoutesXmlType);
    }

    Response offlineLog(const Request& request, const Caller& caller) {
        if (request.body.empty() || !isUtf8(request.body)) {
            return errorResponse(406, "NotAcceptable", "The log record is not acceptable.");
        }
        log->add({caller.user, request.body});
        return Response::text(200, "", "text/plain");
    }
};

}  // namespace

void OfflineLog::add(Record record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

std::vector<OfflineLog::Record> OfflineLog::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void installObjectRoutes(Server& server, StorageService::Hooks hooks, std::shared_ptr<FolderTree> tree,
                         std::shared_ptr<OfflineLog> log, std::string protocolNamespace) {
    auto routes = std::make_shared<Routes>(
        Routes{std::move(hooks), std::move(tree), std::move(log), std::move(protocolNamespace)});
    auto route = [routes](const Request& request) {
        return routes->hooks.finish(request, routes->handle(request));
    };
    for (const char* prefix :
         {"/LOCKFILE/", "/LOCKSHAREFILE/", "/OBJECT/", "/SHAREOBJECT/", "/OFFLINE_LOG"}) {
        server.addRoute("", prefix, route);
        // Locks and objects carry no body; the offline log's record is a line of text.
        server.addAdmission(prefix, signedInAdmission(routes->hooks, [](const Request&) -> std::uint64_t { return 64 * 1024; }));
    }
}

}  // namespace emu
