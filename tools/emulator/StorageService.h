#pragma once
// The protocol side of the emulator: the routes of the login endpoint (sign-in, both forms of the
// password change, the notice text) and the connect check "/Version", with the state they share
// (accounts with their ids and passwords, notices, policy headers) and the hooks tests use to
// steer them.
//
//   emu::Server server(options);
//   emu::StorageService service(server, emu::Brand::loadDefault());   // installs the routes
//   service.setPolicyHeaders({{"X-Qvr-Storage", "10/100"}});
//   service.forceSignInError(emu::SignInError::PasswordExpired);
//   server.start();
//
// Every answer of these routes, errors included, carries (after the route's own headers): the
// policy headers whose path prefix matches, "x-qvr-accept-api-version" (unless switched off) and
// "X-Qvr-Informationseq" with the current notice version (when one is set). Routes of later
// parts of the protocol pass their answers through finish() to get the same.
//
// The routes keep the state alive themselves: the service may be destroyed before the server.
// All members may be called from any thread while the server runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/emulator/Brand.h"
#include "tools/emulator/Server.h"

namespace emu {

class BodyBudget;

// What sign-in hands out for an account; "JovID:VarID:KigyoID:UserKey" is the Authorization of
// every later request. Derived from the company code and user id, so the same at every start.
struct AccountIds {
    std::string jovId;
    std::string varId;
    std::string kigyoId;
    std::string userKey;

    std::string authorization() const;
};

// One account as the service keeps it. Starts from the accounts file (Account's fields).
struct AccountState {
    Account account;  // companyCode, userId, password, userName
    AccountIds ids;
    bool disabled = false;            // sign-in: 403 PE006
    bool suspended = false;           // sign-in: 403 SuspendAccount
    bool mustChangePassword = false;  // sign-in: 403 PE007 with the ids; cleared by a password change
    // When not empty, sign-in accepts only these X-Device-Id values (else 401 PE005).
    std::vector<std::string> allowedDevices;
    std::vector<std::string> earlierPasswords;  // a new password may not repeat one (403 PE008)
    std::string accountStatus = "0";
    std::int64_t spaceSize = 10LL * 1024 * 1024 * 1024;
    std::int64_t usedSpaceSize = 0;
    std::string serverVersion = "2.2.0";  // the sign-in answer's "VarnholtVersion"
    // The children of "IpPbxInfo" in the sign-in answer, in order; none: no "IpPbxInfo".
    std::vector<std::pair<std::string, std::string>> ipPbx;
};

// An answer a test sets in place of the service's own judgement.
struct ForcedAnswer {
    int status = 200;
    // When set (and body is not), the body is an error body with this Code.
    std::optional<std::string> code;
    std::string message;
    // When set, the body verbatim (with Content-Type text/xml). With neither, the body is empty.
    std::optional<std::string> body;
    // The error body also carries the account's JovID, VarID, KigyoID and UserKey (as PE007 does;
    // an account is needed: the one of the request, else none are added).
    bool withAccountIds = false;
    HeaderList headers;  // added before the policy headers
    int times = 1;       // how many requests it answers; -1 until cleared
};

// The answers of the sign-in error table, as the server gives them.
enum class SignInError {
    InvalidArgument,      // 400 PE001
    BadRequest,           // 400 with a code that is not PE…
    EmptyBadRequest,      // 400 without a body
    DeviceRejected,       // 401 PE005
    DeviceNotAuthorized,  // 401 "Device not authorized"
    WrongCredentials,     // 401 PE002 (the answer to a wrong company, user or password)
    EmptyUnauthorized,    // 401 without a body
    PasswordExpired,      // 403 PE007 with the account's ids
    UserForbidden,        // 403 PE006
    AccountSuspended,     // 403 SuspendAccount
    PasswordReused,       // 403 PE008
    OtherForbidden,       // 403 PE099
    EmptyForbidden,       // 403 without a body
    NotFound,             // 404
    Gone,                 // 410
    TooLarge,             // 413
    ServerError,          // 500
    StorageFull,          // 507
};
ForcedAnswer forcedAnswerFor(SignInError error, int times = 1);

// What the last password-change request asked and how it was answered.
struct PasswordChange {
    enum class Form { Encrypted, Headers };  // PUT with the encrypted body; older GET with headers
    Form form = Form::Encrypted;
    std::string userKey;      // from the path, decoded
    std::string companyCode;  // of the account found ("" when none)
    std::string userId;
    std::string crid;                        // x-qvr-crid (encrypted form)
    std::optional<std::string> oldPassword;  // nothing when the body could not be decrypted
    std::optional<std::string> newPassword;
    int status = 0;
    bool changed = false;
};

class StorageService {
public:
    static constexpr const char* kLoginPrefix = "/Storage9/JOVPrivateStorage/";

    // Takes the server's accounts and installs the routes on it.
    StorageService(Server& server, Brand brand);
    ~StorageService();
    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    const Brand& brand() const;

    // Accounts.
    std::optional<AccountState> account(const std::string& companyCode, const std::string& userId) const;
    // Edits an account in place; false when there is none.
    bool updateAccount(const std::string& companyCode, const std::string& userId,
                       const std::function<void(AccountState&)>& edit);
    // The account whose ids form this Authorization value ("J:V:K:U").
    std::optional<AccountState> accountForAuthorization(const std::string& authorization) const;

    // Forced answers: the next sign-in of that user id ("" any user) is answered so, before any
    // check. Later calls queue behind earlier ones; a user's own answer beats one for any user.
    void forceSignIn(ForcedAnswer answer, const std::string& userId = "");
    void forceSignInError(SignInError error, const std::string& userId = "", int times = 1);
    // The next password change (either form) is answered so, before any check.
    void forcePasswordChange(ForcedAnswer answer);
    void clearForcedAnswers();

    // Policy headers added to every answer whose path begins with pathPrefix ("" every answer),
    // in the order given; replaces what that prefix had. Headers of several prefixes follow each
    // other, shorter prefixes first.
    void setPolicyHeaders(HeaderList headers, const std::string& pathPrefix = "");
    // The bytes an account's files take, answered as "UsedSpaceSize" at sign-in when the account
    // has no figure of its own (the storage endpoint counts the user's personal tree). Called
    // under the service's lock: it must not call back into the service.
    void setUsedSpaceProvider(std::function<std::optional<std::int64_t>(const Account&)> provider);
    // With on, every answer to a signed-in account (and its sign-in) carries "X-Qvr-Storage" with
    // that account's storage use, "used/total" bytes: used as the sign-in answers it (the
    // account's own figure, else the provider's count), total the account's space. Off at the
    // start; a fixed policy header of the same name is then left out.
    void setReportsStorageUse(bool on);
    void clearPolicyHeaders();
    // Policy headers of every account of a company, on its sign-in and every request it makes
    // (before the account's own); replaces what the company had. loadCompanyPolicies reads
    // "companies/<CODE>/policy.json" of the data folder for each company that has one: an
    // object of header names and text values. A file that does not parse is reported and skipped.
    void setCompanyPolicyHeaders(const std::string& companyCode, HeaderList headers);
    void loadCompanyPolicies(const std::string& dataDir);
    // "x-qvr-accept-api-version" on every answer; nothing: not sent. "2.2.0" at the start.
    void setAcceptApiVersion(std::optional<std::string> version);

    // Notices: the text of a version, answered by ".../information/<version>". setNotice also
    // makes the version current. The current version goes out as "X-Qvr-Informationseq" on every
    // answer and its text is the sign-in answer's "Information". No version at the start.
    void setNotice(const std::string& version, const std::string& text);
    void setNoticeVersion(std::optional<std::string> version);

    std::optional<PasswordChange> lastPasswordChange() const;

    // The body of a successful sign-in of that account (with the current notice text), for tests
    // that force a changed copy of it; "" when there is no such account.
    std::string signInAnswer(const std::string& companyCode, const std::string& userId) const;

    // Adds the headers every protocol answer carries (see above) to a route's answer.
    Response finish(const Request& request, Response response) const;

    // What routes installed by other classes need of the service. The functions hold the service's
    // state, so they stay sound after the service is destroyed.
    struct Hooks {
        std::function<Response(const Request&, Response)> finish;
        std::function<std::optional<AccountState>(const std::string& authorization)> accountForAuthorization;
        std::function<std::vector<AccountState>(const std::string& companyCode)> companyAccounts;
        // The request bodies held at once, per user and in all (BodyAdmission.h).
        std::shared_ptr<BodyBudget> bodies;
    };
    Hooks hooks() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace emu
