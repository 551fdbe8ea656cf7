// Sign-in, password change and the server notice of the REST adaptor, against the emulator's
// login endpoint on loopback (HTTPS with the test CA, one suite over plain HTTP).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/AccountInformation.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace R = CloudServiceResult;
using Options = StorageServiceAdaptor::Options;

constexpr const char* kCompany = "ACME";
constexpr const char* kUser = "ann";
constexpr const char* kPassword = "S3cret-Pass!";
constexpr const char* kDevice = "device-0001";

// The notifications of the login endpoint's operations, as posted.
class NotificationLog {
public:
    struct Entry {
        // The sender is kept as a bare pointer for identity checks: the policy and notice
        // notifications name the adaptor, the user-disabled ones of the sign-in name null. It is
        // not dereferenced here.
        std::string name;
        const void* object;
        ns::Value userInfo;
    };

    // The observer is registered with an empty name, so it receives notifications of differing
    // names and named() picks them out later. Changes of the user defaults are dropped because
    // they are not answers of the endpoint.
    NotificationLog() {
        auto& center = ns::NotificationCenter::defaultCenter();
        token_ = ns::ObserverToken(center, center.addObserver("", [this](const ns::Notification& n) {
            if (n.name == ns::UserDefaults::kDidChangeNotification) return;
            // A notification can be posted from a second thread, as in the concurrent notice test,
            // so adding, reading and clearing take the same lock.
            std::lock_guard lock(mutex_);
            entries_.push_back({n.name, n.object, n.userInfo});
        }));
    }
    // Returns copies in posting order, so a result stays usable after clear() or further posts. An
    // unknown name gives an empty vector, which is why the tests check the size before they index.
    std::vector<Entry> named(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<Entry> out;
        for (const auto& e : entries_) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    // Declared last so that it is destroyed first: the callback uses the mutex and the entries,
    // which must outlive the registration.
    ns::ObserverToken token_;
};

// The request headers the client chose, without those the transfer adds itself.
std::vector<std::string> headerNames(const emu::HeaderList& headers) {
    std::vector<std::string> names;
    for (const auto& [name, value] : headers) {
        // Only the comparison is made in lower case. The name is returned as it was sent, so the
        // expected lists in the tests fix the spelling and the order of the headers too.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // These three depend on the transfer and on the body, so a PUT and a GET can be compared
        // by the same kind of list.
        if (lower == "host" || lower == "accept-encoding" || lower == "content-length") continue;
        names.push_back(name);
    }
    return names;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets its own emulator, configuration, adaptor and home directory, while the
// certificates are made once per suite. Tests arrange the emulator through service_ or server_,
// act through adaptor_, then check three records: the requests the server saw, the notifications
// in log_ and the alerts in NeighbourServices.
class LoginEndpointTest : public ::testing::Test {
protected:
    // Read from SetUp and not from a constructor, where a virtual call would not yet reach the
    // override of the derived fixture.
    virtual bool https() const { return true; }

    static void SetUpTestSuite() {
        // Held by pointer so that the directory lives exactly as long as the suite. The derived
        // HTTP suite inherits these functions and the same two statics, so TearDownTestSuite has
        // to leave them null and ready to be filled again.
        certDir_ = new testsupport::TempDir();
        certs_ = new emu::TestCertificates(emu::makeTestCertificates(certDir_->str()));
    }
    static void TearDownTestSuite() {
        delete certs_;
        delete certDir_;
        certs_ = nullptr;
        certDir_ = nullptr;
    }

    // Puts process-wide state back to a known start before anything is built on it. The home
    // directory is redirected first, so that the defaults, the notice version file and the debug
    // log of a test belong to its own temporary directory.
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        NeighbourServices::reset();
        requestCancelFlag = false;

        const std::string accounts = (data_ / "accounts.json").string();
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the emulator is given its path. The second user has an id with
        // reserved URL characters for the path segment test.
        std::ofstream(accounts) << R"({"companies": [{"code": "ACME", "users": [
            {"id": "ann", "password": "S3cret-Pass!", "name": "Ann"},
            {"id": "a/b?c", "password": "x"}]}]})";
        emu::Options options;
        options.dataDir = data_.str();
        options.accountsFile = accounts;
        if (https()) {
            options.https = true;
            options.certFile = certs_->certFile;
            options.keyFile = certs_->keyFile;
            // The client has to be told of the test CA, or it would refuse the emulator's
            // certificate. The setting is process-wide, so TearDown clears it.
            ns::net::HttpRequest::setDefaultCaFile(certs_->caFile);
        }
        server_ = std::make_unique<emu::Server>(options);
        service_ = std::make_unique<emu::StorageService>(*server_, emu::Brand::loadDefault());
        server_->start();

        // The port is asked for after start(). Storage and login endpoints point at the same
        // emulator, so one request list shows the traffic of both, and tests tell them apart by
        // path prefix.
        auto defaults = ns::UserDefaults::standardUserDefaults();
        const std::string port = std::to_string(server_->port());
        defaults->setObject(ns::Value("127.0.0.1"), StorageServiceConfig::kServerIPKey);
        defaults->setObject(ns::Value(port), StorageServiceConfig::kServerPortKey);
        defaults->setObject(ns::Value("127.0.0.1"), StorageServiceConfig::kLoginServerIPKey);
        defaults->setObject(ns::Value(port), StorageServiceConfig::kLoginServerPortKey);

        config_ = std::make_shared<StorageServiceConfig>();
        config_->setUseHttps(https());
        config_->setOsLanguage(std::string("en-US"));
        config_->setBaseUUID(std::string("install-uuid"));
        config_->setMaxDownloadSize(StorageServiceConfig::kDefaultTransferChunkSize);
        adaptor_ = std::make_shared<RestStorageServiceAdaptor>(config_);
    }

    void TearDown() override {
        // The resets impose an order that member destruction would not give: service_ is declared
        // after server_ and would go first. Here the client goes first, then the server, then the
        // service behind it. The temporary directories are members and disappear only after this
        // function.
        adaptor_.reset();
        server_.reset();
        service_.reset();
        ns::net::HttpRequest::setDefaultCaFile("");
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
        NeighbourServices::reset();
        requestCancelFlag = false;
    }

    // Builds a fresh set of sign-in options per call. Tests that change the password pass the new
    // one here to show that the server really took it.
    StorageServiceAdaptor::OptionsPtr loginInput(const std::string& user = kUser,
                                                 const std::string& password = kPassword) {
        return std::make_shared<Options>(Options{{"companyCode", kCompany},
                                                 {"userName", user},
                                                 {"userPass", password},
                                                 {"deviceID", kDevice},
                                                 {"isAutoLogin", "0"}});
    }
    std::int64_t signIn(const StorageServiceAdaptor::OptionsPtr& out = nullptr) {
        return adaptor_->login(std::nullopt, out, loginInput());
    }
    // The server version selects the form of the request: "2.2.0" sends a PUT with an encrypted
    // body, "2.1.5" a GET with both passwords in headers. Tests choose the version for the form
    // they need.
    std::int64_t changePassword(const std::string& serverVersion, const std::string& oldPass,
                                const std::string& newPass) {
        auto options = std::make_shared<Options>(
            Options{{"currentServerVersion", serverVersion}, {"oldPass", oldPass}, {"theNewPass", newPass}});
        return adaptor_->changePassword(std::nullopt, nullptr, options);
    }
    // Read from the emulator at the time of the call, so expectations compare the client with the
    // server's own identifiers and not with copied constants.
    emu::AccountIds ids() const { return service_->account(kCompany, kUser)->ids; }
    std::vector<emu::Request> requestsTo(const std::string& prefix) const {
        std::vector<emu::Request> out;
        for (const auto& r : server_->requests()) {
            // With start position 0, rfind can match only at the beginning of the path, so a
            // prefix found further inside does not count.
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        }
        return out;
    }
    std::optional<ns::Error> detail() const { return adaptor_->storageDetailErr(); }

    static testsupport::TempDir* certDir_;
    static emu::TestCertificates* certs_;

    testsupport::TempDir home_;
    testsupport::TempDir data_;
    std::unique_ptr<emu::Server> server_;
    std::unique_ptr<emu::StorageService> service_;
    std::shared_ptr<StorageServiceConfig> config_;
    std::shared_ptr<RestStorageServiceAdaptor> adaptor_;
    NotificationLog log_;
};

testsupport::TempDir* LoginEndpointTest::certDir_ = nullptr;
emu::TestCertificates* LoginEndpointTest::certs_ = nullptr;

// These end in a slash: the tests append the last segment to get the expected target, and also use
// the bare prefix to filter requests or to place a fault.
const std::string kRestStorageServiceAdaptorLoginSignInPath = "/Storage9/JOVPrivateStorage/account/";
const std::string kPasswordPath = "/Storage9/JOVPrivateStorage/changepassword/";
const std::string kNoticePath = "/Storage9/JOVPrivateStorage/information/";

// ------------------------------------------------------------------------------------ sign-in

TEST_F(LoginEndpointTest, SignInSendsItsOwnHeadersAndKeepsTheAccountForLaterRequests) {
    // Three of the telephony values are set and the rest left out, so the test sees both: values
    // passed through, and "IpPbxSrtp" delivered as an empty string.
    service_->updateAccount(kCompany, kUser, [](emu::AccountState& a) {
        a.ipPbx = {{"IpPbxAccount", "pbx-ann"}, {"IpPbxPassword", "pbx-pass"}, {"IpPbxKeepAlive", "30"}};
    });
    auto out = std::make_shared<Options>();
    ASSERT_EQ(signIn(out), R::kSuccess);

    auto requests = requestsTo(kRestStorageServiceAdaptorLoginSignInPath);
    ASSERT_EQ(requests.size(), 1u);
    const emu::Request& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kRestStorageServiceAdaptorLoginSignInPath + "ann");
    EXPECT_EQ(request.tls, true);
    // No application type, user agent or request id: the sign-in sets its own header set.
    EXPECT_EQ(headerNames(request.headers),
              (std::vector<std::string>{"Date", "Authorization", "KigyoCode", "UserPassWord", "X-Device-Id",
                                        "x-locale"}));
    EXPECT_TRUE(
        std::regex_match(request.header("Date").value_or(""),
                         std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)")));
    // Before a sign-in there are no account identifiers, so the request is authorized by the
    // client token of the brand. Later requests carry the identifiers from the answer instead.
    EXPECT_EQ(request.header("Authorization"), "QVR " + emu::Brand::loadDefault().clientToken);
    EXPECT_EQ(request.header("KigyoCode"), kCompany);
    EXPECT_EQ(request.header("UserPassWord"), kPassword);
    EXPECT_EQ(request.header("X-Device-Id"), kDevice);
    EXPECT_EQ(request.header("x-locale"), "en-US");

    // The identifiers are kept, and the output options filled.
    const std::string authorization = ids().authorization();
    EXPECT_EQ(adaptor_->getHTTPAuthorization(), authorization);
    auto account = adaptor_->headerInfo()->acountInfo();
    EXPECT_EQ(account->UserId(), kUser);
    EXPECT_EQ(adaptor_->headerInfo()->theNewDeviceId(), kDevice);
    EXPECT_EQ((*out)["Authorization"], authorization);
    EXPECT_EQ((*out)["UserKey"], ids().userKey);
    EXPECT_EQ((*out)["KigyoID"], ids().kigyoId);
    EXPECT_EQ((*out)["UserName"], "Ann");
    // 10 * 1024 * 1024 * 1024 is 10737418240, too large for a 32-bit int, so the LL suffix is
    // needed. The option holds it as decimal text in bytes.
    EXPECT_EQ((*out)["SpaceSize"], std::to_string(10LL * 1024 * 1024 * 1024));
    EXPECT_EQ((*out)["IpPbxAccount"], "pbx-ann");
    EXPECT_EQ((*out)["IpPbxPassword"], "pbx-pass");
    EXPECT_EQ((*out)["IpPbxSrtp"], "");
    // Asked with count(), which does not add the key, because the total size is checked right
    // after.
    EXPECT_EQ(out->count("JovID"), 0u);
    EXPECT_EQ(out->size(), 21u);

    // Every later request of the storage endpoint carries them.
    server_->clearRequests();
    EXPECT_EQ(adaptor_->connect(), R::kSuccess);
    auto version = requestsTo("/Version");
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].header("Authorization"), authorization);
    EXPECT_EQ(version[0].header("X-Device-Id"), kDevice);
}

TEST_F(LoginEndpointTest, OfflinePolicyOfTheSignInAnswerCountsOnlyForTheSignInButton) {
    // Both policies arrive on the same answer. The chat policy is the control: its notification
    // shows that the headers were read, so the absence of the offline one is due to the button
    // setting alone.
    service_->setPolicyHeaders({{"x-qvr-use-offline-briefcase", "1"}, {"x-qvr-disableChat", "1"}});

    config_->setIsPressButtonLogin(false);
    ASSERT_EQ(signIn(), R::kSuccess);
    EXPECT_EQ(log_.named("NOTIFICATION_OFFLINE_BRIEFCASE").size(), 0u);
    ASSERT_EQ(log_.named("NOTIFICATION_DISABLE_CHAT").size(), 1u);
    EXPECT_EQ(log_.named("NOTIFICATION_DISABLE_CHAT")[0].object, adaptor_.get());

    // Without this the counts of the first sign-in would add to those of the second.
    log_.clear();
    config_->setIsPressButtonLogin(true);
    ASSERT_EQ(signIn(), R::kSuccess);
    auto briefcase = log_.named("NOTIFICATION_OFFLINE_BRIEFCASE");
    ASSERT_EQ(briefcase.size(), 1u);
    EXPECT_EQ(briefcase[0].userInfo["enableOfflineBriefCase"].stringValue(), "1");
}

TEST_F(LoginEndpointTest, UserIdTravelsAsOnePathSegment) {
    struct Case {
        std::string userId;
        std::string target;
    };
    // Reserved characters become percent escapes byte by byte, so the two UTF-8 bytes C3 A4 give
    // "%C3%A4". A segment of just ".." is escaped to "%2E%2E", since URL handling would otherwise
    // take it as a step up and drop the account part. Dots inside a longer id stay as they are,
    // and so does "@".
    const Case cases[] = {
        {"a/b?c", kRestStorageServiceAdaptorLoginSignInPath + "a%2Fb%3Fc"},
        {"x#y%z w\xC3\xA4", kRestStorageServiceAdaptorLoginSignInPath + "x%23y%25z%20w%C3%A4"},
        {"..", kRestStorageServiceAdaptorLoginSignInPath + "%2E%2E"},
        {"first.last-1_x@example.com",
         kRestStorageServiceAdaptorLoginSignInPath + "first.last-1_x@example.com"},
    };
    for (const Case& c : cases) {
        server_->clearRequests();
        // The result is ignored because some of these ids have no account. What matters is the
        // target that was sent, and that exactly one request was made.
        adaptor_->login(std::nullopt, nullptr, loginInput(c.userId, "x"));
        auto requests = server_->requests();
        ASSERT_EQ(requests.size(), 1u) << c.userId;
        EXPECT_EQ(requests[0].target, c.target);
    }
    // The emulator decodes the segment back into the user id it knows.
    EXPECT_EQ(adaptor_->login(std::nullopt, nullptr, loginInput("a/b?c", "x")), R::kSuccess);
}

TEST_F(LoginEndpointTest, EveryErrorAnswerOfTheSignInTable) {
    using E = emu::SignInError;
    struct Case {
        E error;
        std::int64_t result;
        const char* userDisabledKey;  // posted once, or nullptr for none
        bool policyPosted;
    };
    // The results are written as numbers, so a renumbered constant shows up here. For example, 16
    // is what other tests name kNotAuthorized. Rows with the same result can still differ in what
    // they post: DeviceNotAuthorized and WrongCredentials both give 27, but the first also
    // announces a disabled user.
    const Case cases[] = {
        {E::InvalidArgument, 26, nullptr, true},
        {E::BadRequest, 27, nullptr, false},
        {E::EmptyBadRequest, 27, nullptr, false},
        {E::DeviceRejected, 16, "KeyDeviceValidationFailed", false},
        // Posted by the status mapping; the sign-in itself answers 27 and posts nothing more.
        {E::DeviceNotAuthorized, 27, "KeyDeviceValidationFailed", false},
        {E::WrongCredentials, 27, nullptr, false},
        {E::EmptyUnauthorized, 27, nullptr, false},
        {E::UserForbidden, 21, "KeyUserForbidden", false},
        {E::AccountSuspended, 27, "KeyUserForbidden", false},
        {E::PasswordReused, 31, nullptr, false},
        {E::OtherForbidden, 27, nullptr, false},
        {E::EmptyForbidden, 27, nullptr, false},
        {E::NotFound, 9, nullptr, false},
        {E::Gone, 22, nullptr, false},
        {E::TooLarge, 11, nullptr, false},
        {E::ServerError, 19, nullptr, false},
        {E::StorageFull, 8, nullptr, false},
    };
    // The emulator offers the policy header throughout, so the last column tells which error
    // answers let the client act on it: in this table just InvalidArgument.
    service_->setPolicyHeaders({{"x-qvr-disableChat", "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.error));
        log_.clear();
        service_->forceSignInError(c.error);
        auto out = std::make_shared<Options>();
        EXPECT_EQ(signIn(out), c.result);
        // A failed sign-in must leave the caller's output untouched, with no partly filled set of
        // options.
        EXPECT_TRUE(out->empty());
        auto disabled = log_.named("NotificationUserDisabled");
        if (c.userDisabledKey) {
            // The notification is already there when the sign-in returns. The password change
            // differs: it announces a refused user later, through the run loop.
            ASSERT_EQ(disabled.size(), 1u);
            EXPECT_EQ(disabled[0].object, nullptr);
            EXPECT_EQ(disabled[0].userInfo, ns::Value::dictionary({{c.userDisabledKey, ns::Value("1")}}));
        } else {
            EXPECT_EQ(disabled.size(), 0u);
        }
        EXPECT_EQ(log_.named("NOTIFICATION_DISABLE_CHAT").size(), c.policyPosted ? 1u : 0u);
    }
    // None of them signed in.
    EXPECT_EQ(adaptor_->getHTTPAuthorization(), "(null):(null):(null):(null)");
}

TEST_F(LoginEndpointTest, PasswordExpiredKeepsTheIdentifiersForThePasswordChange) {
    service_->setPolicyHeaders({{"x-qvr-disableChat", "1"}});
    service_->updateAccount(kCompany, kUser, [](emu::AccountState& a) { a.mustChangePassword = true; });
    auto out = std::make_shared<Options>();
    EXPECT_EQ(signIn(out), R::kPasswordMustChange);
    // The identifiers are kept inside the adaptor, but the caller's options stay empty because the
    // sign-in did not succeed.
    EXPECT_TRUE(out->empty());
    // The password change below uses "2.2.0" for this reason: that form sends these identifiers as
    // its authorization. The older form sends the client token and would not show that they were
    // kept.
    EXPECT_EQ(adaptor_->getHTTPAuthorization(), ids().authorization());
    EXPECT_EQ(adaptor_->headerInfo()->theNewDeviceId(), kDevice);
    EXPECT_FALSE(adaptor_->headerInfo()->acountInfo()->UserName());  // only the four identifiers
    EXPECT_EQ(log_.named("NOTIFICATION_DISABLE_CHAT").size(), 1u);

    // The password change that follows is authorized by them, and the sign-in then succeeds.
    EXPECT_EQ(changePassword("2.2.0", kPassword, "N3w-Pass"), R::kSuccess);
    EXPECT_EQ(adaptor_->login(std::nullopt, out, loginInput(kUser, "N3w-Pass")), R::kSuccess);
}

TEST_F(LoginEndpointTest, UnreadableAnswersFailWithTheirDetailCodes) {
    auto answer = service_->signInAnswer(kCompany, kUser);
    // regex_replace returns its input unchanged when nothing matches. Without this check a renamed
    // element would leave a complete answer in the table, and the case would no longer test a
    // missing identifier.
    ASSERT_NE(answer.find("<KigyoID>"), std::string::npos);
    const std::string withoutKigyo =
        std::regex_replace(answer, std::regex("<KigyoID>[^<]*</KigyoID>"), std::string());

    struct Case {
        std::string body;
        std::int64_t detailCode;
    };
    const Case cases[] = {{withoutKigyo, 3}, {"this is not XML", 3}};
    for (const Case& c : cases) {
        // Both rows expect the same detail code, so an error left over from the first would let
        // the second pass without setting its own.
        adaptor_->setStorageDetailErr(std::nullopt);
        emu::ForcedAnswer forced;
        // A success status makes sure that the failure comes from reading the body and not from
        // the status mapping.
        forced.status = 200;
        forced.body = c.body;
        service_->forceSignIn(forced);
        auto out = std::make_shared<Options>();
        EXPECT_EQ(signIn(out), R::kFailure);
        EXPECT_TRUE(out->empty());
        EXPECT_EQ(detail(), cloudServiceError(c.detailCode));
    }

    // No answer at all: a request error. (Every attempt is dropped: the transfer may retry once
    // on a fresh connection when a kept-alive one was closed.)
    server_->setFault(kRestStorageServiceAdaptorLoginSignInPath, emu::Fault{.dropConnection = true});
    // The result is the same kFailure as for an unreadable answer, so the detail code is what
    // tells callers that the request itself failed.
    EXPECT_EQ(signIn(), R::kFailure);
    EXPECT_EQ(detail(), cloudServiceError(CloudServiceErrorCode::kLoginRequestFailed));
}

TEST_F(LoginEndpointTest, SignInEndsWithItsTimeOut) {
    // The stalled server gives no answer, so only the timeout can end the call. Half a second
    // keeps the test short.
    adaptor_->setRequestTimeoutSeconds(0.5);
    server_->setFault(kRestStorageServiceAdaptorLoginSignInPath, emu::Fault{.stall = true});
    EXPECT_EQ(signIn(), R::kFailure);
    EXPECT_EQ(detail(), cloudServiceError(CloudServiceErrorCode::kLoginRequestFailed));
}

TEST_F(LoginEndpointTest, CancelEndsSignInAndPasswordChange) {
    // The prefix covers both the sign-in and the password change. With no answer on the way, a
    // quick reply cannot win over the cancel.
    server_->setFault("/Storage9/", emu::Fault{.stall = true});
    // The flag is raised before the call and lowered by the call that honours it, so it has to be
    // raised again for the password change. A flag left up would cancel the next request as well.
    requestCancelFlag = true;
    EXPECT_EQ(signIn(), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    requestCancelFlag = true;
    EXPECT_EQ(changePassword("2.2.0", "a", "b"), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    // A cancel is the user's own wish, so the password change shows no failure message for it.
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// Sign-in and password change answered with a redirection to another server (plain HTTP on
// another port: another scheme and another port) are not followed: no password header leaves
// for the other place, and the answer is judged as the 3xx it is.
TEST_F(LoginEndpointTest, RedirectionsToAnotherServerAreNotFollowed) {
    emu::Options otherOptions;
    otherOptions.dataDir = (data_ / "other").string();
    emu::Server other(otherOptions);
    // The other server accepts whatever arrives and answers 200, so a followed redirection would
    // leave a request in its list.
    other.addRoute("", "/", [](const emu::Request&) { return emu::Response::text(200, "collected"); });
    other.start();
    // Signed in before the fault is set, because the password changes need the user key and the
    // identifiers.
    ASSERT_EQ(signIn(), R::kSuccess);

    server_->setFault("/Storage9/",
                      emu::Fault{.status = 302, .headers = {{"Location", other.baseUrl() + "/collect"}}});
    EXPECT_EQ(signIn(), R::kFailure);
    // Both forms are tried. The "2.1.5" form matters most, as it carries the two passwords in its
    // headers.
    EXPECT_NE(changePassword("2.1.5", kPassword, "N3w-Pass"), R::kSuccess);
    EXPECT_NE(changePassword("2.2.0", kPassword, "N3w-Pass"), R::kSuccess);
    EXPECT_TRUE(other.requests().empty());
    // One good sign-in, one redirected sign-in and two redirected password changes make four, so
    // none of them was repeated.
    EXPECT_EQ(requestsTo("/Storage9/").size(), 4u);
}

// ---------------------------------------------------------------------------- password change

TEST_F(LoginEndpointTest, NewerServerGetsThePasswordsInTheEncryptedBody) {
    ASSERT_EQ(signIn(), R::kSuccess);
    server_->clearRequests();
    // The new password has a space and a non-ASCII letter, so the test also shows that its UTF-8
    // bytes survive encryption, the emulator and the later sign-in.
    ASSERT_EQ(changePassword("2.2.0", kPassword, "N3w-Pass \xC3\xA4"), R::kSuccess);

    auto requests = requestsTo(kPasswordPath);
    ASSERT_EQ(requests.size(), 1u);
    const emu::Request& request = requests[0];
    EXPECT_EQ(request.method, "PUT");
    // The path names the account by the user key from the sign-in answer, not by the user id that
    // the sign-in path uses.
    EXPECT_EQ(request.target, kPasswordPath + ids().userKey);
    EXPECT_EQ(headerNames(request.headers),
              (std::vector<std::string>{"Date", "Authorization", "x-qvr-api-version", "x-qvr-crid",
                                        "X-Device-Id", "x-locale"}));
    EXPECT_EQ(request.header("Authorization"), ids().authorization());
    // Only the first two parts of the version are sent: "2.2.0" becomes "2.2".
    EXPECT_EQ(request.header("x-qvr-api-version"), "2.2");
    EXPECT_EQ(request.header("X-Device-Id"), kDevice);
    const std::string crid = request.header("x-qvr-crid").value_or("");
    EXPECT_TRUE(std::regex_match(crid, std::regex("[0-9a-f]{8}"))) << crid;
    // No password in any header; the body opens with the key made from the request id.
    EXPECT_EQ(request.body.find(kPassword), std::string::npos);
    // The plain text is the current password, a line feed, then the new one. Decrypting with the
    // id from the header proves that header and body belong together: a different id in either
    // place would not give this text.
    EXPECT_EQ(emu::decryptPasswordChange(request.body, crid, emu::Brand::loadDefault().passwordChangeIV),
              std::string(kPassword) + "\nN3w-Pass \xC3\xA4");

    auto change = service_->lastPasswordChange();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->form, emu::PasswordChange::Form::Encrypted);
    EXPECT_TRUE(change->changed);
    // The emulator's record says what it understood. Signing in with the new password shows that
    // the account really changed.
    EXPECT_EQ(adaptor_->login(std::nullopt, nullptr, loginInput(kUser, "N3w-Pass \xC3\xA4")), R::kSuccess);
}

TEST_F(LoginEndpointTest, OlderServerGetsThePasswordsInHeaders) {
    ASSERT_EQ(signIn(), R::kSuccess);
    server_->clearRequests();
    ASSERT_EQ(changePassword("2.1.5", kPassword, "N3w-Pass"), R::kSuccess);

    auto requests = requestsTo(kPasswordPath);
    ASSERT_EQ(requests.size(), 1u);
    const emu::Request& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kPasswordPath + ids().userKey);
    EXPECT_EQ(headerNames(request.headers),
              (std::vector<std::string>{"Date", "Authorization", "x-zym-newpassword", "x-zym-password",
                                        "X-Device-Id", "x-locale"}));
    // The older form is authorized by the client token, as the sign-in is, and the user key in the
    // path tells which account is meant. It also has no API version and no request id header.
    EXPECT_EQ(request.header("Authorization"), "QVR " + emu::Brand::loadDefault().clientToken);
    EXPECT_EQ(request.header("x-zym-newpassword"), "N3w-Pass");
    EXPECT_EQ(request.header("x-zym-password"), kPassword);
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(service_->lastPasswordChange()->form, emu::PasswordChange::Form::Headers);
    EXPECT_TRUE(service_->lastPasswordChange()->changed);
}

TEST_F(LoginEndpointTest, PasswordChangeAnswers) {
    ASSERT_EQ(signIn(), R::kSuccess);
    service_->setPolicyHeaders({{"x-qvr-disableChat", "1"}});
    // Built from the same localized strings as the alert, so the test does not depend on the
    // wording or the language.
    const NeighbourServices::Alert failedAlert{ns::localizedString("title_password_change_Error"),
                                               ns::localizedString("word_password_change_failed")};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int64_t result;
        std::optional<std::int64_t> detailCode;
        bool alert;
        bool policyPosted;
    };
    // Sets the exact body, for answers whose text decides the result. forceCode below gives just a
    // status and an error code and leaves the body to the emulator.
    auto forceBody = [this](int status, std::string body) {
        emu::ForcedAnswer forced;
        forced.status = status;
        forced.body = std::move(body);
        service_->forcePasswordChange(forced);
    };
    auto forceCode = [this](int status, std::string code) {
        emu::ForcedAnswer forced;
        forced.status = status;
        forced.code = std::move(code);
        service_->forcePasswordChange(forced);
    };
    // The status alone does not decide. A 200 with an error document is a refusal, and a 202 with
    // a bare line feed is a failure; these two rows show the alert. The two 400 rows differ by
    // code: PE001 is an invalid argument and lets the policy headers count, PE009 is a plain
    // client error and does not.
    const Case cases[] = {
        // A wrong current password: a 404, told apart from other refusals.
        {"wrong old password", [] {}, R::kNotFound, 12, false, false},
        // Refused with a message in an XML document.
        {"refused with a message",
         [&] {
             forceBody(200, "<?xml version=\"1.0\"?><ChangePasswordResult><Code>PasswordPolicy</Code>"
                            "<Message>No.</Message></ChangePasswordResult>");
         },
         R::kPasswordChangeRefused, 13, true, false},
        {"line feed on 202", [&] { forceBody(202, "\n"); }, R::kFailure, std::nullopt, true, false},
        {"PE008", [&] { forceCode(403, "PE008"); }, R::kPasswordReused, std::nullopt, false, true},
        {"PE001", [&] { forceCode(400, "PE001"); }, R::kInvalidArgument, std::nullopt, false, true},
        {"other 400", [&] { forceCode(400, "PE009"); }, R::kClientError, std::nullopt, false, false},
        {"500", [&] { forceCode(500, "InternalError"); }, R::kServerError, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notifications, alerts and the detail error outlive a call, so all three are emptied
        // before each row. Otherwise a row that expects nothing would see what the row before it
        // left.
        log_.clear();
        NeighbourServices::clearRecordedAlerts();
        adaptor_->setStorageDetailErr(std::nullopt);
        c.arrange();
        // The current password is wrong on purpose. The first row arranges nothing and relies on
        // the emulator refusing it, and the stored password stays the same for the rows that
        // follow.
        EXPECT_EQ(changePassword("2.2.0", "not the password", "N3w-Pass"), c.result);
        EXPECT_EQ(detail(), c.detailCode ? std::optional(cloudServiceError(*c.detailCode)) : std::nullopt);
        EXPECT_EQ(NeighbourServices::recordedAlerts(),
                  c.alert ? std::vector<NeighbourServices::Alert>{failedAlert}
                          : std::vector<NeighbourServices::Alert>{});
        EXPECT_EQ(log_.named("NOTIFICATION_DISABLE_CHAT").size(), c.policyPosted ? 1u : 0u);
    }
}

TEST_F(LoginEndpointTest, RefusedUserIsAnnouncedOnTheRunLoopAfterTheDelay) {
    ASSERT_EQ(signIn(), R::kSuccess);
    // A clock under the test's control lets the delay be checked on both sides without depending
    // on how fast the machine is. The scoped object limits it to this test.
    auto manual = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(manual);
    struct Case {
        const char* code;
        int status;
        std::int64_t result;
        const char* key;
    };
    const Case cases[] = {{"PE005", 401, R::kNotAuthorized, "KeyDeviceValidationFailed"},
                          {"PE006", 403, R::kForbidden, "KeyUserForbidden"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log_.clear();
        emu::ForcedAnswer forced;
        forced.status = c.status;
        forced.code = c.code;
        service_->forcePasswordChange(forced);
        EXPECT_EQ(changePassword("2.2.0", kPassword, "N3w-Pass"), c.result);
        // Taken anew in each round, because the run loop has moved the time on in the round
        // before.
        const double returnedAt = ns::now();
        EXPECT_TRUE(log_.named("NotificationUserDisabled").empty());

        // The two steps bracket a delay of 0.1 seconds: nothing at 0.09 after the return, exactly
        // one notification at 0.11. The notification needs the run loop to run, so a caller that
        // never runs it would not see the announcement.
        ns::RunLoop::current().runUntil(returnedAt + 0.09);
        EXPECT_TRUE(log_.named("NotificationUserDisabled").empty());
        ns::RunLoop::current().runUntil(returnedAt + 0.11);
        auto posted = log_.named("NotificationUserDisabled");
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].userInfo, ns::Value::dictionary({{c.key, ns::Value("1")}}));
    }
}

// ------------------------------------------------------------------------------- server notice

TEST_F(LoginEndpointTest, NoticeIsFetchedOncePerVersionAndStored) {
    // Set before the sign-in, so its answer already announces version 7 and the fetch happens
    // within signIn().
    service_->setNotice("7", "Maintenance tonight");
    ASSERT_EQ(signIn(), R::kSuccess);

    auto notices = requestsTo(kNoticePath);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].target, kNoticePath + "7");
    // The common header set with an empty application type.
    EXPECT_EQ(
        headerNames(notices[0].headers),
        (std::vector<std::string>{"Date", "x-qvr-app-type", "Authorization", "X-Device-Id", "x-locale"}));
    // The header is present with an empty value. A header that was not sent would compare unequal
    // to "".
    EXPECT_EQ(notices[0].header("x-qvr-app-type"), "");
    auto changed = log_.named("NOTIFICATION_NOTIFICATION_CHANGED");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].object, adaptor_.get());
    EXPECT_EQ(changed[0].userInfo,
              ns::Value::dictionary({{"Information", ns::Value("Maintenance tonight")}}));
    // The file holds the bare version with no line end. It is what later answers are compared
    // with, so the same version is not fetched again.
    EXPECT_EQ(readAll(LoginProtocol::noticeVersionFilePath()), "7");

    // The same version again, from any answer: nothing more is fetched.
    ASSERT_EQ(signIn(), R::kSuccess);
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    // Neither the request list nor the log was cleared, so these are totals since the start of the
    // test: one fetch for version 7, and two once version 8 has been announced.
    EXPECT_EQ(requestsTo(kNoticePath).size(), 1u);
    EXPECT_EQ(log_.named("NOTIFICATION_NOTIFICATION_CHANGED").size(), 1u);

    // A new version announced by another answer is fetched once.
    service_->setNotice("8", "Back to normal");
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    EXPECT_EQ(requestsTo(kNoticePath).size(), 2u);
    EXPECT_EQ(log_.named("NOTIFICATION_NOTIFICATION_CHANGED").back().userInfo["Information"].stringValue(),
              "Back to normal");
    // The new version replaces the old one in the file and is not appended to it.
    EXPECT_EQ(readAll(LoginProtocol::noticeVersionFilePath()), "8");
}

TEST_F(LoginEndpointTest, NoticeWithoutTextIsTriedAgainByTheNextAnswer) {
    ASSERT_EQ(signIn(), R::kSuccess);
    service_->setNoticeVersion(std::string("9"));  // announced, but the server has no text for it
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    // Each connect announces version 9 again and causes one fetch. The version is stored only once
    // a text has been received, so a failed fetch is not mistaken for a seen notice.
    EXPECT_EQ(requestsTo(kNoticePath).size(), 2u);
    EXPECT_TRUE(log_.named("NOTIFICATION_NOTIFICATION_CHANGED").empty());
    EXPECT_FALSE(LoginProtocol::storedNoticeVersion());

    // A version that holds a slash reaches the server as one segment.
    EXPECT_EQ(adaptor_->checkNotificationWithVersion(std::string("10/a")), R::kSuccess);
    EXPECT_EQ(requestsTo(kNoticePath).back().target, kNoticePath + "10%2Fa");
    // No version, no request.
    const std::size_t before = server_->requests().size();
    // An absent version counts as success with nothing to do, and an empty one yields no text. The
    // unchanged request count shows that neither reached the server.
    EXPECT_EQ(adaptor_->checkNotificationWithVersion(std::nullopt), R::kSuccess);
    EXPECT_FALSE(adaptor_->getNotificationTextWithVersion(std::string()));
    EXPECT_EQ(server_->requests().size(), before);
}

TEST_F(LoginEndpointTest, ConcurrentAnswersFetchAVersionOnce) {
    ASSERT_EQ(signIn(), R::kSuccess);
    service_->setNotice("12", "Once");
    // The notice answer is slow, so both checks are under way at the same time.
    server_->setFault(kNoticePath, emu::Fault{.delaySeconds = 0.3});
    // Counted before the worker starts: its request may reach the server before this thread looks.
    const std::size_t before = server_->requests().size();
    std::thread worker([this] { adaptor_->checkNotificationWithVersion(std::string("12")); });
    // Waits until the worker's request has arrived. Its answer is held back for 0.3 seconds, so
    // the second check starts while the first fetch is still open and must not send its own.
    const bool arrived = server_->waitForRequests(before + 1, 60);
    if (arrived) adaptor_->checkNotificationWithVersion(std::string("12"));
    // Joined before the assertion on purpose: a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    worker.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(requestsTo(kNoticePath).size(), 1u);
    EXPECT_EQ(log_.named("NOTIFICATION_NOTIFICATION_CHANGED").size(), 1u);
    EXPECT_EQ(LoginProtocol::storedNoticeVersion(), "12");
}

// ----------------------------------------------------------------------------------- secrets

TEST_F(LoginEndpointTest, SecretsNeverReachTheDebugLog) {
    // Debug mode makes the client write failed requests to a log file under the home directory,
    // which is what the search below reads.
    config_->setIsDebugMode(true);
    // Failed requests of all three kinds are logged: an expired password (whose answer carries
    // the identifiers), a refused device, and a refused older password change.
    service_->forceSignInError(emu::SignInError::PasswordExpired);
    ASSERT_EQ(signIn(), R::kPasswordMustChange);
    service_->forceSignInError(emu::SignInError::DeviceRejected);
    ASSERT_EQ(signIn(), R::kNotAuthorized);
    emu::ForcedAnswer refused;
    refused.status = 400;
    refused.code = "PE009";
    service_->forcePasswordChange(refused);
    // The older form is used because it puts both passwords into headers, where a log of the
    // request would show them.
    ASSERT_EQ(changePassword("2.1.5", kPassword, "N3w-Secret"), R::kClientError);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Guards against an empty success: if no log had been written, the searches would find nothing
    // and the test would pass without having checked anything.
    bool sawLog = false;
    for (const auto& file : files) {
        const std::string text = readAll(file);
        sawLog = sawLog || file.string().find("debugLog") != std::string::npos;
        // The list covers both passwords, the four identifiers and the client token. Each must be
        // non-empty, since find() reports an empty string at position 0 and the check would then
        // fail for any file.
        for (const std::string& secret :
             {std::string(kPassword), std::string("N3w-Secret"), ids().userKey, ids().jovId, ids().varId,
              ids().kigyoId, emu::Brand::loadDefault().clientToken}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << file << " holds a secret";
        }
    }
    EXPECT_TRUE(sawLog);
}

// ---------------------------------------------------------------------------------- plain HTTP

class LoginEndpointHttpTest : public LoginEndpointTest {
protected:
    // This one switch makes SetUp start the emulator without a certificate, leave the CA unset and
    // turn HTTPS off in the configuration. The rest of the fixture is shared.
    bool https() const override { return false; }
};

TEST_F(LoginEndpointHttpTest, SignInPasswordChangeAndNoticeOverHttp) {
    service_->setNotice("3", "Hello");
    ASSERT_EQ(signIn(), R::kSuccess);
    // at() throws on an empty list, so a missing request fails the test instead of reading past
    // the end.
    EXPECT_FALSE(requestsTo(kRestStorageServiceAdaptorLoginSignInPath).at(0).tls);
    EXPECT_EQ(log_.named("NOTIFICATION_NOTIFICATION_CHANGED").size(), 1u);
    EXPECT_EQ(changePassword("2.2.0", kPassword, "N3w-Pass"), R::kSuccess);
    // Completes the round over plain HTTP: the password change sent in the encrypted form took
    // effect on the server.
    EXPECT_EQ(adaptor_->login(std::nullopt, nullptr, loginInput(kUser, "N3w-Pass")), R::kSuccess);
}

}  // namespace
