/*
 * Answers a GET request for a department, which is a top-level shared folder, with an XML list of
 * its users. The constructor registers the route and its body admission, and both the route and
 * the object hold the same State, whose handle method checks the token, splits the path, finds the
 * company and then the folder, and writes two records per user. Each answer, errors included, goes
 * through the service's finish hook.
 */
#include "tools/emulator/DepartmentUsers.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

// Each character is replaced once, so the order of the tests does not matter. Quotes stay as they
// are, because the result is used only as element text and not in attributes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string record(const char* element, const std::string& id, const std::string& name, const std::string& key) {
    return std::string("<") + element + "><user_id>" + escaped(id) + "</user_id><user_nm>" + escaped(name) +
           "</user_nm><user_key>" + escaped(key) + "</user_key></" + element + ">";
}

}  // namespace

struct DepartmentUsers::State {
    StorageService::Hooks hooks;
    std::string protocolNamespace;
    FolderTree* tree;  // outlives the route (both belong to the same server)
    std::string token;
    std::vector<std::string> companies;

    Response handle(const Request& request) const {
        const std::string authorization = request.header("Authorization").value_or("");
        // An empty configured token refuses every request, even one without an Authorization
        // header. The header is compared whole, with no scheme word removed.
        if (token.empty() || authorization != token || request.header("Organize-Type").value_or("") != kOrganizeType)
            return errorResponse(401, "InvalidClient", "Not authorized.");
        if (request.method != "GET") return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
        const std::string rest = request.path.substr(std::string(kPath).size());
        const auto slash = rest.find('/');
        // Exactly one slash must remain: "a/b" passes, while "a" and "a/b/c" get 404. The split
        // comes before the decoding, so an encoded slash stays part of its id.
        if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos)
            return errorResponse(404, "NotFound", "No such department.");
        const std::string kigyoId = percentDecode(rest.substr(0, slash)).value_or("");
        const std::string folderId = percentDecode(rest.substr(slash + 1)).value_or("");
        for (const auto& code : companies) {
            const auto accounts = hooks.companyAccounts(code);
            // A company is recognised by the kigyoId of its first account, so one without accounts
            // cannot be found.
            if (accounts.empty() || accounts.front().ids.kigyoId != kigyoId) continue;
            // Only a shared folder directly under the root counts: /Projects passes,
            // /Engineering/Site team has a second slash and gets 404.
            auto folder = tree->findById(UserRef{code, ""}, folderId);
            if (!folder || !folder->folder || !folder->shared || folder->fullPath == "/" ||
                folder->fullPath.find('/', 1) != std::string::npos)
                return errorResponse(404, "NotFound", "No such department.");
            const auto members = tree->acl(code, folder->fullPath);
            std::string users;
            std::string memberships;
            for (const auto& account : accounts) {
                const std::string& id = account.account.userId;
                // Without an access list every account of the company is a member; with one, only
                // accounts whose id appears in it are.
                if (members && std::none_of(members->begin(), members->end(),
                                            [&](const AclEntry& m) { return m.userId == id; }))
                    continue;
                users += record("ResultInfo", id, account.account.userName, account.ids.userKey);
                // The membership id joins user and folder, so user alice in folder 42 becomes
                // "alice|42".
                memberships += record("ResultGroupInfo", id + "|" + folderId, account.account.userName, account.ids.userKey);
            }
            return Response::text(200,
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result xmlns=\"" + protocolNamespace +
                                      "\">" + users + memberships + "</Result>",
                                  "text/xml; charset=utf-8");
        }
        return errorResponse(404, "NotFound", "No such company.");
    }
};

DepartmentUsers::DepartmentUsers(Server& server, StorageService& service, FolderTree& tree, std::string token,
                                 std::vector<std::string> companyCodes) {
    state_ = std::make_shared<State>(
        State{service.hooks(), service.brand().protocolNamespace, &tree, std::move(token), std::move(companyCodes)});
    // The handler holds its own share of the state, so the state lasts as long as the route does.
    server.addRoute("GET", kPath, [state = state_](const Request& request) {
        return state->hooks.finish(request, state->handle(request));
    });
    server.addAdmission(kPath, smallBodyAdmission());
}

std::string DepartmentUsers::tokenFromBrandFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // With exceptions switched off, a missing or malformed file gives a discarded value that is
    // not an object. That case, like an absent or non-text entry, ends in an empty token, with
    // which State::handle refuses all requests.
    nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object()) return std::string();
    auto found = json.find("departmentListToken");
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace emu
