// The REST adaptor's requests to the login endpoint: sign-in, password change and the server
// notice.
//
// Sign-in and the older password change carry the brand's client token ("QVR <token>") as their
// authorization; the newer password change and the notice request carry the account's
// authorization value. Passwords travel in headers (sign-in, older password change) or in the
// encrypted body (newer password change); none of them is logged here, and the failed-request log
// masks them.

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "CloudServiceSDK/CloudService/AccountInformation.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/xml/XmlDocument.h"

using namespace CloudServiceResult;

namespace {

// Time-out of the sign-in request.
constexpr double kLoginTimeoutSeconds = 30;
// Delay of the password change's "NotificationUserDisabled".
constexpr double kUserDisabledDelaySeconds = 0.1;
// The text the platform's formatting gives a missing object.
constexpr const char* kLoginNullText = "(null)";

// Input option keys.
constexpr const char* kOptCompanyCode = "companyCode";
constexpr const char* kOptUserName = "userName";
constexpr const char* kOptUserPass = "userPass";
constexpr const char* kOptDeviceID = "deviceID";
constexpr const char* kOptCurrentServerVersion = "currentServerVersion";
constexpr const char* kOptOldPass = "oldPass";
constexpr const char* kOptTheNewPass = "theNewPass";

// A missing map and a missing key both read as an empty string, so callers need no null check but
// cannot tell an absent option from an empty one. A sign-in without a device ID, for example,
// passes "" for the X-Device-Id header.
std::string option(const StorageServiceAdaptor::OptionsPtr& options, const char* key) {
    if (!options) return {};
    auto it = options->find(key);
    return it == options->end() ? std::string() : it->second;
}

// Keeps a composed text complete when a part is absent: with neither server address nor port
// stored, the connect URL ends in "://(null):(null)".
std::string textOrNull(const std::optional<std::string>& text) {
    return text ? *text : std::string(kLoginNullText);
}

// The output options of a successful sign-in, in the order they are filled.
void fillLoginOutput(StorageServiceAdaptor::Options& out, const AccountInformation& account,
                     const std::string& authorization) {
    using F = AccountInformation::Field;
    // A field without a value is written as "", so after a successful sign-in each key filled here
    // exists in the output and replaces what an earlier sign-in left under it.
    auto put = [&](F field) {
        out[AccountInformation::fieldName(field)] = account.value(field).value_or("");
    };
    for (F f : {F::Information, F::SpaceSize, F::UsedSpaceSize, F::UserName, F::UserKey, F::KigyoID}) put(f);
    // Handed in by the caller, which reads it from the account only after the answer has been
    // parsed into it.
    out["Authorization"] = authorization;
    for (F f :
         {F::IpPbxAccount, F::IpPbxServerWAN, F::IpPbxServerLAN, F::IpPbxServerNetMask, F::IpPbxUsername,
          F::IpPbxPassword, F::IpPbxTransport, F::IpPbxAudioCodecsWAN, F::IpPbxAudioCodecsLAN, F::IpPbxSrtp,
          F::IpPbxRegint, F::IpPbxNumber, F::IpPbxVoiceMailNumber, F::IpPbxKeepAlive}) {
        put(f);
    }
}

// The key comes from the verdict on the error body; the value is the text "1", not a number or a
// boolean.
ns::Value userDisabledInfo(const std::string& key) {
    return ns::Value::dictionary({{key, ns::Value("1")}});
}

// Claims the fetch of one notice version for the calling thread while it lives. An answer that
// announces a version another thread is fetching right now leaves it to that thread, so that
// concurrent operations fetch and announce each version once.
class NoticeFetch {
public:
    // The insert reports whether the version was new to the set. If another thread has already put
    // it there, owned_ stays false and this object holds no claim.
    explicit NoticeFetch(std::string version) : version_(std::move(version)) {
        std::lock_guard lock(mutex());
        owned_ = inFlight().insert(version_).second;
    }
    // Only the owner erases. If a thread that was turned away erased the version too, it would end
    // the claim of the thread still fetching it.
    ~NoticeFetch() {
        if (!owned_) return;
        std::lock_guard lock(mutex());
        inFlight().erase(version_);
    }
    // A copy would carry owned_ along and erase the version when the first of the two dies, while
    // the other still counts on the claim.
    NoticeFetch(const NoticeFetch&) = delete;
    NoticeFetch& operator=(const NoticeFetch&) = delete;
    bool owned() const { return owned_; }

private:
    // A function-local static is created once, on first use, even when several threads arrive
    // together; all NoticeFetch objects in the process share this lock.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // The versions being fetched right now. Touch the set only while holding mutex(), as the
    // constructor and destructor do.
    static std::set<std::string>& inFlight() {
        static std::set<std::string> versions;
        return versions;
    }
    std::string version_;
    bool owned_ = false;
};

}  // namespace

// Copies the stored connection settings into the config. Both login and changePassword call it
// before they build their request, so settings saved since the last call take effect without a
// restart.
void RestStorageServiceAdaptor::refreshEndpointsFromUserDefaults() {
    auto cfg = config();
    auto defaults = ns::UserDefaults::standardUserDefaults();
    auto text = [&](const char* key) { return textOrNull(defaults->stringForKey(key)); };

    cfg->setConnectUrl(cfg->httpType() + "://" + text(StorageServiceConfig::kServerIPKey) + ":" +
                       text(StorageServiceConfig::kServerPortKey));
    const bool useProxy = defaults->boolForKey(StorageServiceConfig::kUseProxyKey);
    cfg->setUseProxy(useProxy);
    // With the proxy switched off, the host, port, user and password already in the config are
    // left as they are; only the flag changes.
    if (useProxy) {
        cfg->setProxyHost(defaults->stringForKey(StorageServiceConfig::kProxyIPKey));
        cfg->setProxyPort(defaults->integerForKey(StorageServiceConfig::kProxyPortKey));
        cfg->setProxyUser(defaults->stringForKey(StorageServiceConfig::kProxyUserKey));
        cfg->setProxyPass(defaults->stringForKey(StorageServiceConfig::kProxyPassKey));
    }
    // Unlike the connect URL above, these are passed on as read: an absent address or port is not
    // turned into "(null)".
    cfg->setLoginIP(defaults->stringForKey(StorageServiceConfig::kLoginServerIPKey));
    cfg->setLoginPort(defaults->stringForKey(StorageServiceConfig::kLoginServerPortKey));
}

// Reads the account at the moment of the call, so the value follows whatever the last sign-in
// parsed into it.
std::string RestStorageServiceAdaptor::getHTTPAuthorization() const {
    return headerInfo()->acountInfo()->authorization();
}

// Takes the request ID besides the text because both go into making the body. The caller must pass
// the same ID that it sends as x-qvr-crid.
std::optional<ns::Data> RestStorageServiceAdaptor::exeChangePasswordBody(
    const std::string& requestId, const std::string& originalString) const {
    return LoginProtocol::encryptedPasswordBody(requestId, originalString,
                                                BrandSettings::shared()->passwordChangeIV());
}

void RestStorageServiceAdaptor::postNotificationNameUserDisabled(const ns::Value& userInfo) {
    ns::NotificationCenter::defaultCenter().post(kNotificationUserDisabled, nullptr, userInfo);
}

// Signs in and sorts the answer in a fixed order: cancelled, error body to evaluate, no verdict
// from the status mapping (the success path), password must change, and last the mapped code as it
// stands. The shared account and device ID are updated on the way, and the output options are
// filled only on success.
std::int64_t RestStorageServiceAdaptor::login(const Text& /*authorization*/, const OptionsPtr& information,
                                              const OptionsPtr& inputOption) {
    const std::string companyCode = option(inputOption, kOptCompanyCode);
    const std::string userName = option(inputOption, kOptUserName);
    const std::string userPass = option(inputOption, kOptUserPass);
    const std::string deviceID = option(inputOption, kOptDeviceID);

    refreshEndpointsFromUserDefaults();
    auto cfg = config();
    auto info = headerInfo();

    auto request = newRequest(loginUrl(LoginProtocol::kFunctionAccount, userName));
    // The smaller limit wins: a general time-out of 60 seconds gives 30 here, one of 10 stays 10.
    request->setTimeoutSeconds(std::min(kLoginTimeoutSeconds, requestTimeoutSeconds()));
    request->addRequestHeader("Date", rfc1123String(ns::Date::now()));
    request->addRequestHeader(
        "Authorization", LoginProtocol::clientTokenAuthorization(BrandSettings::shared()->clientToken()));
    request->addRequestHeader("KigyoCode", companyCode);
    request->addRequestHeader("UserPassWord", userPass);
    request->addRequestHeader("X-Device-Id", deviceID);
    if (auto language = cfg->osLanguage(); language && !language->empty()) {
        request->addRequestHeader("x-locale", *language);
    }
    request->setDefaultResponseEncoding("UTF-8");

    // A cancelled request has no answer to judge, so this returns before the status is read and
    // leaves account and device ID untouched.
    if (performRequest(*request, kShortSlice, "login", __LINE__) == kCancelled) return kCancelled;

    const int status = request->responseStatusCode();
    const std::int64_t mapped = checkResponseStatusCode(status, *request);

    // Comes before the checks on the mapped code because the body can say more than the status;
    // once it is evaluated, its verdict replaces the mapped result.
    if (LoginProtocol::needsErrorBodyEvaluation(status, mapped)) {
        const auto verdict = LoginProtocol::evaluateErrorBody(status, mapped, request->responseString());
        if (verdict.postPolicyHeaders) postNotification(responseHeaderDictionary(*request));
        if (verdict.userDisabledKey)
            postNotificationNameUserDisabled(userDisabledInfo(*verdict.userDisabledKey));
        return verdict.result;
    }

    // kNotRun means that the status mapping settled nothing. That alone is no success: a request
    // error can still be pending and is tested below.
    if (mapped == kNotRun) {
        // Without the header this returns at once; with a new version it sends a second request
        // and waits for it on this thread. The return value is ignored, so a notice that cannot be
        // fetched does not fail the sign-in.
        checkNotificationWithVersion(request->responseHeader(LoginProtocol::kInformationSeqHeader));
        if (request->error()) {
            setStorageDetailErr(cloudServiceError(CloudServiceErrorCode::kLoginRequestFailed));
            return kFailure;
        }
        auto doc = ns::XmlDocument::parse(request->responseString(), "UTF-8");
        if (!doc) {
            setStorageDetailErr(cloudServiceError(CloudServiceErrorCode::kLoginAnswerUnreadable));
            return kFailure;
        }
        // Kept for later requests: changePassword sends this value as its X-Device-Id. It is set
        // before the account is checked, so it stays even if the check fails.
        info->setTheNewDeviceId(deviceID);
        auto account = info->acountInfo();
        account->xmlElement2Entity(doc->root());
        // Set after the parse, so that the name used for this sign-in is the one the account ends
        // up with.
        account->setUserId(userName);
        // The parsed values are already in the shared account here. A failed check sets the detail
        // error and returns without filling the output or posting the headers.
        if (!account->validateCheck()) {
            setStorageDetailErr(cloudServiceError(CloudServiceErrorCode::kLoginAnswerUnreadable));
            return kFailure;
        }
        // The caller may pass no output map. The authorization has to be read here, after the
        // parse, to belong to the account just signed in.
        if (information) fillLoginOutput(*information, *account, getHTTPAuthorization());

        HeaderDictionary headers = responseHeaderDictionary(*request);
        // Marks the posted headers as those of a completed sign-in; the other header posts in
        // login and changePassword go out without this entry.
        headers[kIsLogin] = kIsLogin;
        postNotification(headers);
        return kSuccess;
    }

    if (mapped == kPasswordMustChange) {
        // The answer carries the account's identifiers so that the password change can follow.
        postNotification(responseHeaderDictionary(*request));
        auto doc = ns::XmlDocument::parse(request->responseString(), "UTF-8");
        if (!doc) {
            setStorageDetailErr(cloudServiceError(CloudServiceErrorCode::kLoginAnswerUnreadable));
            return kFailure;
        }
        // Parsed into a separate object, so the shared account receives only what
        // copyIdentifiersFrom takes over and is not overwritten by an answer that did not complete
        // a sign-in.
        AccountInformation answer;
        answer.xmlElement2Entity(doc->root());
        info->acountInfo()->copyIdentifiersFrom(answer);
        // The password change that follows reads its device ID from here, as no sign-in has
        // succeeded to set it.
        info->setTheNewDeviceId(deviceID);
        return kPasswordMustChange;
    }

    return mapped;
}

// Changes the password by one of two protocols, chosen from the server version in the options. It
// relies on state that login left behind: the account's user key goes into the URL and the stored
// device ID into a header.
std::int64_t RestStorageServiceAdaptor::changePassword(const Text& /*authorization*/,
                                                       const OptionsPtr& /*information*/,
                                                       const OptionsPtr& options) {
    const bool encrypted =
        LoginProtocol::isEncryptedPasswordServer(option(options, kOptCurrentServerVersion));
    const std::string oldPass = option(options, kOptOldPass);
    const std::string newPass = option(options, kOptTheNewPass);

    refreshEndpointsFromUserDefaults();
    auto cfg = config();
    auto info = headerInfo();

    auto request = newRequest(
        loginUrl(LoginProtocol::kFunctionChangePassword, textOrNull(info->acountInfo()->UserKey())),
        encrypted ? "PUT" : "GET");
    request->addRequestHeader("Date", rfc1123String(ns::Date::now()));
    // Stays empty for the older protocol; in the newer one the header and the encrypted body below
    // must share this one value.
    std::string requestId;
    if (encrypted) {
        requestId = makeRequestId();
        request->addRequestHeader("Authorization", getHTTPAuthorization());
        request->addRequestHeader("x-qvr-api-version", "2.2");
        request->addRequestHeader("x-qvr-crid", requestId);
    } else {
        request->addRequestHeader(
            "Authorization", LoginProtocol::clientTokenAuthorization(BrandSettings::shared()->clientToken()));
        request->addRequestHeader("x-zym-newpassword", newPass);
        request->addRequestHeader("x-zym-password", oldPass);
    }
    request->addRequestHeader("X-Device-Id", info->theNewDeviceId().value_or(""));
    if (auto language = cfg->osLanguage(); language && !language->empty()) {
        request->addRequestHeader("x-locale", *language);
    }
    request->setDefaultResponseEncoding("UTF-8");
    if (encrypted) {
        // The old password comes first and a line feed separates the two: "abc" and "xyz" become
        // "abc", a line feed, "xyz" before encryption.
        if (auto body = exeChangePasswordBody(requestId, oldPass + "\n" + newPass)) request->setBody(*body);
    }

    if (performRequest(*request, kShortSlice, "changePassword", __LINE__) == kCancelled) return kCancelled;

    const int status = request->responseStatusCode();
    const std::int64_t mapped = checkResponseStatusCode(status, *request);

    if (LoginProtocol::needsErrorBodyEvaluation(status, mapped)) {
        const auto verdict = LoginProtocol::evaluateErrorBody(status, mapped, request->responseString());
        if (verdict.postPolicyHeaders) postNotification(responseHeaderDictionary(*request));
        if (verdict.userDisabledKey) {
            // Delivered by this thread's run loop: at once when it next runs a slice.
            ns::RunLoop::current().performAfter(kUserDisabledDelaySeconds,
                                                [userInfo = userDisabledInfo(*verdict.userDisabledKey)] {
                                                    // The callback holds its own copy of the dictionary
                                                    // and captures no adaptor, so it depends on neither
                                                    // the verdict nor this object still existing when
                                                    // the delay is over.
                                                    postNotificationNameUserDisabled(userInfo);
                                                });
        }
        return verdict.result;
    }

    // Observers get the answer's headers, but no detail error is set and no alert shown; the
    // caller acts on the code.
    if (mapped == kPasswordReused) {
        postNotification(responseHeaderDictionary(*request));
        return kPasswordReused;
    }

    if (mapped == kNotRun) {
        checkNotificationWithVersion(request->responseHeader(LoginProtocol::kInformationSeqHeader));
        // Unlike login, a request error does not return early here. It is judged together with
        // status and body, and the verdict carries the result, an optional detail code and whether
        // to alert.
        const auto verdict = LoginProtocol::judgePasswordChangeAnswer(status, request->error().has_value(),
                                                                      request->responseString());
        if (verdict.detailCode) setStorageDetailErr(cloudServiceError(*verdict.detailCode));
        if (verdict.showAlert) {
            NeighbourServices::alertWithTitleMessage(
                ns::localizedString(LoginProtocol::kPasswordChangeErrorTitleKey),
                ns::localizedString(LoginProtocol::kPasswordChangeFailedKey));
        }
        return verdict.result;
    }

    return mapped;
}

// Fetches and announces the notice when the server names a version other than the stored one. It
// returns kSuccess on each path, so the result does not tell whether a notice was found.
std::int64_t RestStorageServiceAdaptor::checkNotificationWithVersion(
    const std::optional<std::string>& version) {
    if (!version) return kSuccess;
    // Versions are compared for equality, not order, so a lower one also counts as changed.
    if (LoginProtocol::storedNoticeVersion() == *version) return kSuccess;
    // Must stay a named local: it lives to the end of the function and so covers the fetch, the
    // post and the store. As a temporary it would give up the claim at once.
    NoticeFetch fetch(*version);
    if (!fetch.owned()) return kSuccess;
    // The version is stored only once its text has arrived. After a failed or cancelled fetch the
    // old version remains, and the next answer that names this one tries again.
    if (const std::optional<std::string> text = getNotificationTextWithVersion(version)) {
        ns::NotificationCenter::defaultCenter().post(
            LoginProtocol::kNotificationNoticeChanged, this,
            ns::Value::dictionary({{LoginProtocol::kNoticeInformationKey, ns::Value(*text)}}));
        LoginProtocol::storeNoticeVersion(*version);
    }
    return kSuccess;
}

// Waits for the notice request and returns its text, or nothing if it was cancelled or gave none.
// It does not pass its own answer to checkNotificationWithVersion, so one fetch does not start
// another from here.
std::optional<std::string> RestStorageServiceAdaptor::getNotificationTextWithVersion(
    const std::optional<std::string>& version) {
    // An empty header value differs from a stored version and gets as far as this line; it ends
    // here without a request, and nothing is stored.
    if (!version || version->empty()) return std::nullopt;
    auto request = newRequest(loginUrl(LoginProtocol::kFunctionInformation, *version));
    request->setDefaultResponseEncoding("UTF-8");
    makeHeader(*request, std::string());
    if (performRequest(*request, kShortSlice, "getNotificationTextWithVersion", __LINE__) == kCancelled) {
        return std::nullopt;
    }
    const int status = request->responseStatusCode();
    const std::int64_t mapped = checkResponseStatusCode(status, *request);
    return LoginProtocol::noticeTextFromAnswer(status, mapped, request->error().has_value(),
                                               request->responseString());
}
