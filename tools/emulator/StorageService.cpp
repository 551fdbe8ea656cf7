/*
 * Answers sign-in, password change, notice and version requests for an emulated storage server,
 * and adds the shared policy headers to responses. Everything lives in one State that the route
 * handlers and the hooks hold by shared pointer. A request runs through its handler, which takes
 * the mutex and drops it on return, and then through finish(), which takes the mutex again. Tests
 * steer the outcome by queueing forced answers, which are looked at before any real check, and by
 * editing accounts, policies and notices under the same mutex.
 */
#include "tools/emulator/StorageService.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/HttpText.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

// Must stay ahead of the three paths below: they append to it during static initialization, which
// runs in order of definition within a file.
const std::string kLogin = StorageService::kLoginPrefix;
const std::string kSignInPath = kLogin + "account/";
const std::string kPasswordPath = kLogin + "changepassword/";
const std::string kNoticePath = kLogin + "information/";
// The storage-use header ("used/total" bytes).
const char* const kStorageHeader = "X-Qvr-Storage";
const std::string kStorageServiceXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Each id hashes its own word and the length-prefixed names, so ("a/b", "c") and ("a", "b/c")
// differ, and none holds the ":" that separates them in Authorization.
std::string derive(const std::string& word, const std::string& companyCode, const std::string& userId) {
    // For the word "jov", company "DEMO" and user "demo" the hashed text is "jov|4|DEMO|demo". The
    // pairs from the note above give "3|a/b|c" and "1|a|b/c".
    return md5Hex(word + "|" + std::to_string(companyCode.size()) + "|" + companyCode + "|" + userId);
}

// The ids depend on the company code and user id alone, so they are the same after a restart and a
// password change leaves an Authorization valid. kigyoId is derived with an empty user id, so the
// accounts of one company share it.
AccountIds idsFor(const std::string& companyCode, const std::string& userId) {
    AccountIds ids;
    ids.jovId = derive("jov", companyCode, userId).substr(0, 16);
    ids.varId = derive("var", companyCode, userId).substr(0, 16);
    ids.kigyoId = derive("kigyo", companyCode, "").substr(0, 12);
    ids.userKey = derive("key", companyCode, userId);
    return ids;
}

// Escapes the value but not the name, so a name taken from data, as with the ipPbx entries, must
// already be a valid XML element name.
std::string storageServiceElement(const std::string& name, const std::string& value) {
    return "<" + name + ">" + xmlEscape(value) + "</" + name + ">";
}

// The extra children of an error body for an answer that has withAccountIds set; see
// forcedResponse().
std::vector<std::pair<std::string, std::string>> idChildren(const AccountIds& ids) {
    return {{"JovID", ids.jovId}, {"VarID", ids.varId}, {"KigyoID", ids.kigyoId}, {"UserKey", ids.userKey}};
}

Response xmlResponse(int status, std::string body) {
    return Response::text(status, std::move(body), "text/xml");
}

}  // namespace

// The order of the parts is fixed: requests are matched by comparing this whole string, not its
// pieces.
std::string AccountIds::authorization() const {
    return jovId + ":" + varId + ":" + kigyoId + ":" + userKey;
}

// Turns a kind of refusal into the answer that carries it. It serves queued answers and the real
// refusals of signIn() and judgePasswordChange() alike; for the latter the times value has no
// effect, since forcedResponse() does not read it.
ForcedAnswer forcedAnswerFor(SignInError error, int times) {
    ForcedAnswer a;
    a.times = times;
    // A code of nullopt makes forcedResponse() send the bare status without a body, so the message
    // is then not used.
    auto set = [&a](int status, std::optional<std::string> code, std::string message) {
        a.status = status;
        a.code = std::move(code);
        a.message = std::move(message);
    };
    switch (error) {
        case SignInError::InvalidArgument:
            set(400, "PE001", "A required value is missing or invalid.");
            break;
        case SignInError::BadRequest:
            set(400, "InvalidRequest", "The request is not understood.");
            break;
        case SignInError::EmptyBadRequest:
            set(400, std::nullopt, "");
            break;
        case SignInError::DeviceRejected:
            set(401, "PE005", "This device is not registered.");
            break;
        case SignInError::DeviceNotAuthorized:
            set(401, "Device not authorized", "Device not authorized.");
            break;
        case SignInError::WrongCredentials:
            set(401, "PE002", "The company code, user ID or password is wrong.");
            break;
        case SignInError::EmptyUnauthorized:
            set(401, std::nullopt, "");
            break;
        case SignInError::PasswordExpired:
            set(403, "PE007", "The password has expired and must be changed.");
            // The client has no ids yet when its sign-in is refused this way, but the change that
            // must follow needs them: the user key goes in the path, and the encrypted form also
            // needs the full Authorization.
            a.withAccountIds = true;
            break;
        case SignInError::UserForbidden:
            set(403, "PE006", "The user may not sign in.");
            break;
        case SignInError::AccountSuspended:
            set(403, "SuspendAccount", "The account is suspended.");
            break;
        case SignInError::PasswordReused:
            set(403, "PE008", "The new password was used before.");
            break;
        case SignInError::OtherForbidden:
            set(403, "PE099", "Forbidden.");
            break;
        case SignInError::EmptyForbidden:
            set(403, std::nullopt, "");
            break;
        case SignInError::NotFound:
            set(404, "NotFound", "Not found.");
            break;
        case SignInError::Gone:
            set(410, "Gone", "Gone.");
            break;
        case SignInError::TooLarge:
            set(413, "TooLarge", "The request is too large.");
            break;
        case SignInError::ServerError:
            set(500, "InternalError", "Internal server error.");
            break;
        case SignInError::StorageFull:
            set(507, "StorageFull", "The storage is full.");
            break;
    }
    return a;
}

struct StorageService::State {
    // One queued answer. A positive remaining counts down and the entry goes at 0; a negative one
    // stays until clearForcedAnswers(). Zero must not get in, since take() would treat it as
    // endless; the force methods return early for it.
    struct Forced {
        std::string userId;  // "" any
        ForcedAnswer answer;
        int remaining;
    };

    explicit State(Brand b) : brand(std::move(b)) {}

    // One budget object for this service; hooks() hands out the same pointer, so all holders draw
    // on a single account of it.
    const std::shared_ptr<BodyBudget> bodies = std::make_shared<BodyBudget>();

    // --- shared state, under mutex ---
    const Brand brand;
    // Not recursive. Methods marked "Under mutex" expect the caller to hold it, while finish(),
    // version(), signIn(), changePassword() and notice() lock it themselves and must not be called
    // with it held.
    mutable std::mutex mutex;
    // Filled in the StorageService constructor and neither grown nor shrunk afterwards, so a
    // pointer from find() stays valid; what it points to may be read or changed only under the
    // mutex.
    std::vector<AccountState> accounts;
    std::deque<Forced> signInForced;
    std::deque<Forced> passwordForced;
    std::vector<std::pair<std::string, HeaderList>> policy;  // by prefix, shorter prefixes first
    std::map<std::string, HeaderList> companyPolicy;         // by company code
    std::function<std::optional<std::int64_t>(const Account&)> usedSpace;
    bool reportsStorageUse = false;
    std::optional<std::string> acceptApiVersion = "2.2.0";
    // Set by setAcceptApiVersion: that version wins over a company policy's.
    bool acceptApiVersionGiven = false;
    std::map<std::string, std::string> notices;
    // The version announced to clients. It may name a version that has no entry in notices;
    // sign-in then sends an empty Information element.
    std::optional<std::string> noticeVersion;
    std::optional<PasswordChange> lastChange;

    // Both parts must match exactly, including case. The caller holds the mutex and must keep it
    // for as long as it uses the pointer.
    AccountState* find(const std::string& companyCode, const std::string& userId) {
        for (auto& a : accounts) {
            if (a.account.companyCode == companyCode && a.account.userId == userId) return &a;
        }
        return nullptr;
    }
    AccountState* findByUserKey(const std::string& userKey) {
        for (auto& a : accounts) {
            if (a.ids.userKey == userKey) return &a;
        }
        return nullptr;
    }

    // The first forced answer for that user (else for any user), counted as used.
    static std::optional<ForcedAnswer> take(std::deque<Forced>& queue, const std::string& userId) {
        auto pick = queue.end();
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            // An entry for this very user wins over an "any" entry queued before it: with "any"
            // first and "demo" second, a request by demo uses the second and leaves the first in
            // place. With an empty userId the first "any" entry matches here, so those are used in
            // queue order.
            if (it->userId == userId) {
                pick = it;
                break;
            }
            if (it->userId.empty() && pick == queue.end()) pick = it;
        }
        if (pick == queue.end()) return std::nullopt;
        // Copied before the erase below, which destroys the entry and invalidates pick.
        ForcedAnswer answer = pick->answer;
        if (pick->remaining > 0 && --pick->remaining == 0) queue.erase(pick);
        return answer;
    }

    // Under mutex.
    std::string signInBody(const AccountState& a) const {
        // Stays empty, though the element is still written, when no notice is current or the
        // current version has no text.
        std::string information;
        if (noticeVersion) {
            auto it = notices.find(*noticeVersion);
            if (it != notices.end()) information = it->second;
        }
        std::string body = kStorageServiceXmlDeclaration + "<AccountInformationResult xmlns=\"" +
                           xmlEscape(brand.protocolNamespace) + "\">";
        body += storageServiceElement("AccountStatus", a.accountStatus);
        body += storageServiceElement("UserKey", a.ids.userKey);
        body += storageServiceElement("VarID", a.ids.varId);
        body += storageServiceElement("KigyoID", a.ids.kigyoId);
        body += storageServiceElement("JovID", a.ids.jovId);
        body += storageServiceElement("UsedSpaceSize", std::to_string(usedBytes(a)));
        body += storageServiceElement("VarnholtVersion", a.serverVersion);
        body += storageServiceElement("Information", information);
        body += storageServiceElement("SpaceSize", std::to_string(a.spaceSize));
        body += storageServiceElement("UserName", a.account.userName);
        // The whole block is left out for an account without entries, rather than sent empty.
        if (!a.ipPbx.empty()) {
            body += "<IpPbxInfo>";
            for (const auto& [name, value] : a.ipPbx) body += storageServiceElement(name, value);
            body += "</IpPbxInfo>";
        }
        return body + "</AccountInformationResult>\n";
    }

    // The first of three forms that applies is sent: the given body as it stands, an error body
    // built from the code, or the bare status. The account may be null; then an answer that asks
    // for the ids goes out without them.
    static Response forcedResponse(const ForcedAnswer& forced, const AccountState* account) {
        Response response;
        if (forced.body) {
            response = xmlResponse(forced.status, *forced.body);
        } else if (forced.code) {
            std::vector<std::pair<std::string, std::string>> extra;
            if (forced.withAccountIds && account != nullptr) extra = idChildren(account->ids);
            response = errorResponse(forced.status, *forced.code, forced.message, extra);
        } else {
            response.status = forced.status;
        }
        // Added in all three forms, so even an answer without a body can carry headers.
        for (const auto& header : forced.headers) response.headers.push_back(header);
        return response;
    }

    // Under mutex. What the account's tree holds, unless a test set a figure.
    std::int64_t usedBytes(const AccountState& a) const {
        std::int64_t used = a.usedSpaceSize;
        // A stored figure of 0 counts as not set and asks the provider; with no provider, or none
        // that knows the account, the result is 0. The provider runs with the mutex held, so it
        // must not call back into StorageService methods that lock.
        if (used == 0 && usedSpace) used = usedSpace(a.account).value_or(0);
        return used;
    }

    // Adds headers in order from general to specific: path policies, company policy, account
    // policy, and then the defaults for what is still absent. Policy headers are appended, not
    // replaced, so a name given by two of them appears twice. It locks the mutex, so handlers must
    // have released it, which they do by returning first.
    Response finish(const Request& request, Response response) const {
        std::lock_guard lock(mutex);
        for (const auto& [prefix, headers] : policy) {
            // Each matching prefix contributes, not just the longest: with policies for "/" and
            // "/FILE", a request for "/FILE/a" gets the headers of "/" and then those of "/FILE".
            if (!startsWith(request.path, prefix)) continue;
            for (const auto& header : headers) response.headers.push_back(header);
        }
        // The account's own policy: on its successful sign-in and on every request it authorizes.
        if (const AccountState* account = accountOf(request, response)) {
            if (auto company = companyPolicy.find(account->account.companyCode); company != companyPolicy.end()) {
                for (const auto& header : company->second) {
                    // Leaving the company's version out lets the fallback further down supply the
                    // one that was set. If the set version is nullopt, no fallback is added
                    // either.
                    if (acceptApiVersionGiven && header.first == "x-qvr-accept-api-version") continue;
                    response.headers.push_back(header);
                }
            }
            for (const auto& header : account->account.policyHeaders) response.headers.push_back(header);
            if (reportsStorageUse) {
                // Removes every earlier copy so that the figure added below is the sole one. The
                // search starts afresh after each erase because the positions shift.
                for (long at; (at = findHeader(response.headers, kStorageHeader)) >= 0;)
                    response.headers.erase(response.headers.begin() + at);
                response.headers.emplace_back(kStorageHeader, std::to_string(usedBytes(*account)) + "/" +
                                                                  std::to_string(account->spaceSize));
            }
        }
        // Only a fallback: a version from the handler, a path policy, the company or the account
        // is kept.
        if (acceptApiVersion && findHeader(response.headers, "x-qvr-accept-api-version") < 0) {
            response.headers.emplace_back("x-qvr-accept-api-version", *acceptApiVersion);
        }
        if (noticeVersion && findHeader(response.headers, "X-Qvr-Informationseq") < 0) {
            response.headers.emplace_back("X-Qvr-Informationseq", *noticeVersion);
        }
        return response;
    }

    // Under mutex. The account a request speaks for: the one its Authorization names, or the one
    // a successful sign-in names.
    const AccountState* accountOf(const Request& request, const Response& response) const {
        // A sign-in carries the client token instead of an account's Authorization, so its account
        // comes from the path and the company header, and counts only once the answer is 200. On
        // other paths the Authorization decides, whatever the status of the response.
        if (auto userId = pathArgument(request.path, kSignInPath)) {
            if (response.status != 200) return nullptr;
            const std::string companyCode = request.header("KigyoCode").value_or("");
            for (const auto& a : accounts)
                if (a.account.companyCode == companyCode && a.account.userId == *userId) return &a;
            return nullptr;
        }
        auto authorization = request.header("Authorization");
        if (!authorization) return nullptr;
        for (const auto& a : accounts)
            if (a.ids.authorization() == *authorization) return &a;
        return nullptr;
    }

    bool hasClientToken(const Request& request) const {
        auto authorization = request.header("Authorization");
        // The header must equal "QVR ", with its one space, followed by the token; nothing is
        // trimmed or compared without regard to case.
        return authorization && *authorization == "QVR " + brand.clientToken;
    }

    Response version(const Request& request) {
        // Only the exact path is answered, so "/Version/x" gets a 404.
        if (request.path != "/Version") return errorResponse(404, "NotFound", "No such resource.");
        std::string version;
        {
            std::lock_guard lock(mutex);
            // The body needs some version even when setAcceptApiVersion(nullopt) has switched the
            // header off, hence the fixed fallback.
            version = acceptApiVersion.value_or("2.2.0");
        }
        // Clients send a range with this request; the answer is small and always whole.
        return xmlResponse(200, kStorageServiceXmlDeclaration + "<Version xmlns=\"" +
                                    xmlEscape(brand.protocolNamespace) + "\">" +
                                    storageServiceElement("ServerVersion", version) + "</Version>\n");
    }

    // The order of the checks decides which refusal a client sees: forced answer, client token,
    // missing values, credentials, disabled, suspended, device, and last the expired password. The
    // state of an account shows only to a request that knows its password.
    Response signIn(const Request& request) {
        auto userId = pathArgument(request.path, kSignInPath);
        // Without this the bare path would count as malformed and get a 400; as an empty id it
        // goes on to the credentials check and is refused with a 401 there.
        if (!userId && request.path == kSignInPath) userId = "";  // an empty user id
        const std::string companyCode = request.header("KigyoCode").value_or("");
        std::lock_guard lock(mutex);
        // Looked up before the forced answer is taken, because a forced PasswordExpired needs the
        // account for its ids. It is null for an unknown user, and a forced answer is given all
        // the same.
        AccountState* account = userId ? find(companyCode, *userId) : nullptr;
        if (auto forced = take(signInForced, userId.value_or(""))) return forcedResponse(*forced, account);

        if (!hasClientToken(request)) return errorResponse(401, "InvalidClient", "The client is not known.");
        auto password = request.header("UserPassWord");
        // A request without the headers is malformed; empty values are a sign-in that names no
        // account, refused as wrong credentials like any other unknown account.
        if (!userId || !request.header("KigyoCode") || !password) {
            return forcedResponse(forcedAnswerFor(SignInError::InvalidArgument), nullptr);
        }
        // An unknown account and a wrong password get the same answer.
        if (account == nullptr || account->account.password != *password) {
            return forcedResponse(forcedAnswerFor(SignInError::WrongCredentials), nullptr);
        }
        if (account->disabled) return forcedResponse(forcedAnswerFor(SignInError::UserForbidden), account);
        if (account->suspended)
            return forcedResponse(forcedAnswerFor(SignInError::AccountSuspended), account);
        const auto& devices = account->allowedDevices;
        // An empty list lets any device in. Otherwise a request without X-Device-Id is looked up
        // as "" and refused unless the list holds an empty entry.
        if (!devices.empty()) {
            const std::string device = request.header("X-Device-Id").value_or("");
            if (std::find(devices.begin(), devices.end(), device) == devices.end()) {
                return forcedResponse(forcedAnswerFor(SignInError::DeviceRejected), account);
            }
        }
        // Comes last so that the ids in this answer go only to a sign-in that would otherwise have
        // succeeded.
        if (account->mustChangePassword) {
            return forcedResponse(forcedAnswerFor(SignInError::PasswordExpired), account);
        }
        return xmlResponse(200, signInBody(*account));
    }

    // Serves two forms, told apart by the method: PUT has both passwords encrypted in the body,
    // GET has them in headers. The request is read before the lock is taken, which is fine because
    // this touches only the request and the constant brand.
    Response changePassword(const Request& request) {
        PasswordChange change;
        change.form =
            request.method == "PUT" ? PasswordChange::Form::Encrypted : PasswordChange::Form::Headers;
        auto userKey = pathArgument(request.path, kPasswordPath);
        change.userKey = userKey.value_or("");
        change.crid = request.header("x-qvr-crid").value_or("");
        if (change.form == PasswordChange::Form::Encrypted) {
            if (auto text = decryptPasswordChange(request.body, change.crid, brand.passwordChangeIV)) {
                // The decrypted text is the old password, a newline, then the new one: "abc\nxyz"
                // gives "abc" and "xyz". Only the first newline splits. If decryption fails or
                // there is no newline, both stay unset and judgePasswordChange() answers 400 once
                // the request is authorized.
                auto newline = text->find('\n');
                if (newline != std::string::npos) {
                    change.oldPassword = text->substr(0, newline);
                    change.newPassword = text->substr(newline + 1);
                }
            }
        } else {
            change.oldPassword = request.header("x-zym-password");
            change.newPassword = request.header("x-zym-newpassword");
        }

        std::lock_guard lock(mutex);
        AccountState* account = userKey ? findByUserKey(*userKey) : nullptr;
        if (account != nullptr) {
            change.companyCode = account->account.companyCode;
            change.userId = account->account.userId;
        }
        // Runs before the record is stored because it sets change.changed. Refused and forced
        // outcomes are recorded too, so lastPasswordChange() shows the latest attempt, not the
        // latest success.
        Response response = judgePasswordChange(request, change, account);
        change.status = response.status;
        lastChange = change;
        return response;
    }

    // Under mutex. Changes the password when the request is good; sets change.changed.
    Response judgePasswordChange(const Request& request, PasswordChange& change, AccountState* account) {
        // Asks with an empty user id because forcePasswordChange() queues its answers that way;
        // they are used in the order they were queued.
        if (auto forced = take(passwordForced, "")) return forcedResponse(*forced, account);

        const bool encrypted = change.form == PasswordChange::Form::Encrypted;
        const std::string authorization = request.header("Authorization").value_or("");
        // The encrypted form must carry the Authorization of the same account whose user key is in
        // the path; another account's is refused. The header form is sent with the client token,
        // so there the account has not been checked yet.
        bool authorized = encrypted ? account != nullptr && authorization == account->ids.authorization()
                                    : hasClientToken(request);
        if (!authorized) return errorResponse(401, "PE003", "Not authorized.");
        if (encrypted && (request.header("x-qvr-api-version").value_or("") != "2.2" || change.crid.empty())) {
            return forcedResponse(forcedAnswerFor(SignInError::InvalidArgument), nullptr);
        }
        if (!change.oldPassword || !change.newPassword) {
            return forcedResponse(forcedAnswerFor(SignInError::InvalidArgument), nullptr);
        }
        // Reached with a null account only in the header form, as the encrypted form was refused
        // above. The code below relies on the account being there.
        if (account == nullptr) return errorResponse(401, "PE003", "Not authorized.");

        // Refusals with a message for the user travel as a 200 with an XML body.
        auto refuse = [this](const std::string& code, const std::string& message) {
            return xmlResponse(
                200, kStorageServiceXmlDeclaration + "<ChangePasswordResult xmlns=\"" +
                         xmlEscape(brand.protocolNamespace) + "\">" + storageServiceElement("Code", code) +
                         storageServiceElement("Message", message) + "</ChangePasswordResult>\n");
        };
        // A wrong current password is a 404, as the login server answers it, which the client
        // tells apart from other refusals.
        if (*change.oldPassword != account->account.password) {
            return errorResponse(404, "PasswordMismatch", "The current password is wrong.");
        }
        if (change.newPassword->empty()) return refuse("PasswordPolicy", "The new password is empty.");
        const auto& earlier = account->earlierPasswords;
        // After a change from "a" to "b", both "b" (current) and "a" (earlier) are refused. The
        // list of earlier passwords is not shortened here, so a password stays refused however
        // many changes follow.
        if (*change.newPassword == account->account.password ||
            std::find(earlier.begin(), earlier.end(), *change.newPassword) != earlier.end()) {
            return forcedResponse(forcedAnswerFor(SignInError::PasswordReused), account);
        }
        // The current password must be saved before the next line overwrites it.
        account->earlierPasswords.push_back(account->account.password);
        account->account.password = *change.newPassword;
        // Lifts the refusal that signIn() gives for an expired password, so the next sign-in with
        // the new one can succeed.
        account->mustChangePassword = false;
        change.changed = true;
        return Response::text(200, "\n", "text/plain");
    }

    // Any stored version can be read, not just the current one, since setNotice() keeps the
    // earlier texts.
    Response notice(const Request& request) {
        auto version = pathArgument(request.path, kNoticePath);
        std::lock_guard lock(mutex);
        auto it = version ? notices.find(*version) : notices.end();
        if (it == notices.end()) return errorResponse(404, "NotFound", "No such notice.");
        // This answer is read without a namespace.
        return xmlResponse(200, kStorageServiceXmlDeclaration + "<AccountInformationResult>" +
                                    storageServiceElement("Information", it->second) +
                                    "</AccountInformationResult>\n");
    }

    // The answer for requests under the login prefix that no handler takes: 405 when the path
    // belongs to a known function and so only the method is wrong, 404 otherwise.
    Response wrongMethod(const Request& request) {
        for (const auto& path : {kSignInPath, kPasswordPath, kNoticePath}) {
            if (startsWith(request.path, path))
                return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
        }
        return errorResponse(404, "NotFound", "No such function.");
    }
};

// Takes copies of the server's accounts, so an account the server gains or changes later is not
// seen here; updateAccount() is the way to change one afterwards.
StorageService::StorageService(Server& server, Brand brand)
    : state_(std::make_shared<State>(std::move(brand))) {
    for (const Account& account : server.accounts()) {
        AccountState a;
        a.account = account;
        a.ids = idsFor(account.companyCode, account.userId);
        // The flags are copied out of the account, and signIn() reads these copies; changing the
        // ones inside a.account later has no effect on it.
        a.disabled = account.disabled;
        a.suspended = account.suspended;
        a.mustChangePassword = account.mustChangePassword;
        a.allowedDevices = account.allowedDevices;
        state_->accounts.push_back(std::move(a));
    }
    // The routes share the state, so they stay sound whichever of server and service goes first.
    auto route = [state = state_](Response (State::*handler)(const Request&)) {
        // The handler runs to its end, and so releases the mutex, before finish() starts and locks
        // it. Calling finish() from inside a handler would deadlock.
        return [state, handler](const Request& request) {
            return state->finish(request, ((*state).*handler)(request));
        };
    };
    server.addRoute("GET", "/Version", route(&State::version));
    server.addRoute("", kLogin, route(&State::wrongMethod));
    // Sign-in and password changes carry small bodies at most: a larger one is refused at its head.
    for (const std::string& prefix : {std::string("/Version"), kLogin}) {
        server.addAdmission(prefix, smallBodyAdmission());
    }
    server.addRoute("GET", kSignInPath, route(&State::signIn));
    server.addRoute("PUT", kPasswordPath, route(&State::changePassword));
    server.addRoute("GET", kPasswordPath, route(&State::changePassword));
    server.addRoute("GET", kNoticePath, route(&State::notice));
}

// Drops only this object's hold on the state; routes and hooks that still have it keep it alive.
StorageService::~StorageService() = default;

const Brand& StorageService::brand() const {
    return state_->brand;
}

// Returns a copy, so the caller can use it without the lock; it does not follow later changes.
std::optional<AccountState> StorageService::account(const std::string& companyCode,
                                                    const std::string& userId) const {
    std::lock_guard lock(state_->mutex);
    const AccountState* a = state_->find(companyCode, userId);
    return a != nullptr ? std::optional<AccountState>(*a) : std::nullopt;
}

// The edit runs with the mutex held, so it must not call this service's locking methods. The ids
// were derived once in the constructor: an edit of the company code or user id does not renew
// them.
bool StorageService::updateAccount(const std::string& companyCode, const std::string& userId,
                                   const std::function<void(AccountState&)>& edit) {
    std::lock_guard lock(state_->mutex);
    AccountState* a = state_->find(companyCode, userId);
    if (a == nullptr) return false;
    edit(*a);
    return true;
}

// Matches on the Authorization alone. Disabled and suspended accounts are returned as well, so the
// caller has to look at the flags.
std::optional<AccountState> StorageService::accountForAuthorization(const std::string& authorization) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& a : state_->accounts) {
        if (a.ids.authorization() == authorization) return a;
    }
    return std::nullopt;
}

void StorageService::forceSignIn(ForcedAnswer answer, const std::string& userId) {
    if (answer.times == 0) return;
    std::lock_guard lock(state_->mutex);
    // Read before the answer is moved into the queue entry, since the initializer below evaluates
    // its parts from left to right.
    int times = answer.times;
    state_->signInForced.push_back({userId, std::move(answer), times});
}

void StorageService::forceSignInError(SignInError error, const std::string& userId, int times) {
    forceSignIn(forcedAnswerFor(error, times), userId);
}

void StorageService::forcePasswordChange(ForcedAnswer answer) {
    if (answer.times == 0) return;
    std::lock_guard lock(state_->mutex);
    int times = answer.times;
    // The empty user is what judgePasswordChange() asks for; an entry under a user id would not be
    // found.
    state_->passwordForced.push_back({"", std::move(answer), times});
}

void StorageService::clearForcedAnswers() {
    std::lock_guard lock(state_->mutex);
    state_->signInForced.clear();
    state_->passwordForced.clear();
}

// An empty function switches the lookup off, and accounts without a figure of their own then
// report 0. The provider is called with the mutex held.
void StorageService::setUsedSpaceProvider(std::function<std::optional<std::int64_t>(const Account&)> provider) {
    std::lock_guard lock(state_->mutex);
    state_->usedSpace = std::move(provider);
}

void StorageService::setReportsStorageUse(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->reportsStorageUse = on;
}

// Replaces the headers of exactly this prefix; an empty list just removes them.
void StorageService::setPolicyHeaders(HeaderList headers, const std::string& pathPrefix) {
    std::lock_guard lock(state_->mutex);
    auto& policy = state_->policy;
    std::erase_if(policy, [&](const auto& entry) { return entry.first == pathPrefix; });
    if (headers.empty()) return;
    // Inserting before the first longer prefix keeps the list sorted by length, which finish()
    // relies on for its order. With "/" and "/FILE" present, "/PDF" goes between them; prefixes of
    // equal length stay in the order they were set.
    auto at = std::find_if(policy.begin(), policy.end(),
                           [&](const auto& entry) { return entry.first.size() > pathPrefix.size(); });
    policy.insert(at, {pathPrefix, std::move(headers)});
}

// Replaces the company's whole list rather than merging into it, so headers from an earlier call
// are gone.
void StorageService::setCompanyPolicyHeaders(const std::string& companyCode, HeaderList headers) {
    std::lock_guard lock(state_->mutex);
    state_->companyPolicy[companyCode] = std::move(headers);
}

// Reads companies/<company code>/policy.json below the data folder, with the folder's name as the
// company code. A missing companies folder is no error. The mutex is taken once per company inside
// setCompanyPolicyHeaders(), so it must not be held here.
void StorageService::loadCompanyPolicies(const std::string& dataDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path companies = fs::path(dataDir) / "companies";
    if (!fs::is_directory(companies, error)) return;
    for (const auto& entry : fs::directory_iterator(companies, error)) {
        const fs::path file = entry.path() / "policy.json";
        if (!fs::is_regular_file(file, error)) continue;
        std::ifstream in(file);
        // With exceptions turned off, text that is not JSON yields a discarded value instead of
        // throwing, so one bad file does not keep the others from loading.
        const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
        if (root.is_discarded() || !root.is_object()) {
            std::cerr << "policy file " << file.string() << " does not parse; skipped\n";
            continue;
        }
        HeaderList headers;
        for (const auto& [name, value] : root.items()) {
            // Values that are not strings are passed over: {"x-a": "1", "x-b": 2} gives the single
            // header x-a.
            if (value.is_string()) headers.emplace_back(name, value.get<std::string>());
        }
        setCompanyPolicyHeaders(entry.path().filename().string(), std::move(headers));
    }
}

// Clears the policies set by path prefix; those of companies and accounts stay in force.
void StorageService::clearPolicyHeaders() {
    std::lock_guard lock(state_->mutex);
    state_->policy.clear();
}

// The version set here also replaces the one a company policy names.
void StorageService::setAcceptApiVersion(std::optional<std::string> version) {
    std::lock_guard lock(state_->mutex);
    state_->acceptApiVersion = std::move(version);
    // Set for nullopt too, so that call also silences the company's version. Nothing resets the
    // flag later.
    state_->acceptApiVersionGiven = true;
}

// Stores the text and makes its version the current one in a single step under the lock, so no
// answer announces the version without its text.
void StorageService::setNotice(const std::string& version, const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->notices[version] = text;
    state_->noticeVersion = version;
}

// Changes only the announced version. With nullopt no notice header is added; with a version that
// has no text, the header is sent but the request for the notice gets a 404.
void StorageService::setNoticeVersion(std::optional<std::string> version) {
    std::lock_guard lock(state_->mutex);
    state_->noticeVersion = std::move(version);
}

std::optional<PasswordChange> StorageService::lastPasswordChange() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastChange;
}

// The body a successful sign-in would return right now, built without checking password, device or
// flags. An unknown account gives an empty string.
std::string StorageService::signInAnswer(const std::string& companyCode, const std::string& userId) const {
    std::lock_guard lock(state_->mutex);
    const AccountState* a = state_->find(companyCode, userId);
    return a != nullptr ? state_->signInBody(*a) : std::string();
}

Response StorageService::finish(const Request& request, Response response) const {
    return state_->finish(request, std::move(response));
}

// Gives other parts the same functions without a reference to this object: each lambda holds the
// shared state, so the hooks keep working after the service is destroyed.
StorageService::Hooks StorageService::hooks() const {
    Hooks hooks;
    hooks.finish = [state = state_](const Request& request, Response response) {
        return state->finish(request, std::move(response));
    };
    hooks.accountForAuthorization =
        [state = state_](const std::string& authorization) -> std::optional<AccountState> {
        std::lock_guard lock(state->mutex);
        for (const auto& a : state->accounts) {
            if (a.ids.authorization() == authorization) return a;
        }
        return std::nullopt;
    };
    // Returns copies taken in one pass under the lock, in the order of the accounts; an unknown
    // company gives an empty list.
    hooks.companyAccounts = [state = state_](const std::string& companyCode) {
        std::lock_guard lock(state->mutex);
        std::vector<AccountState> out;
        for (const auto& a : state->accounts) {
            if (a.account.companyCode == companyCode) out.push_back(a);
        }
        return out;
    };
    hooks.bodies = state_->bodies;
    return hooks;
}

}  // namespace emu
