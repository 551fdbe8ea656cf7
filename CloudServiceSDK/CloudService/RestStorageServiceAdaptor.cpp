/*
 * Builds, sends, waits for and judges the HTTP requests of the storage adaptor, and turns the
 * policy headers of answers into notifications. An operation such as simpleGet forms a URL, has
 * newRequest and makeHeader prepare the request, and runs it through performRequest, which blocks
 * the calling thread until the transfer ends or a cancel is taken. Only then may the status go to
 * checkResponseStatusCode; kNotRun from either step means "no verdict yet", and the operation goes
 * on judging. Shared by the whole process are the cancel flag and the answer time bound; the
 * header information is shared with the configuration object.
 */
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"

#include <optional>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/xml/XmlDocument.h"

// performRequest watches this flag only where RequestCancelScope::current() gives nothing; a wait
// inside a scope looks at the scope's own flag and leaves this one raised for another wait.
std::atomic<bool> requestCancelFlag{false};

namespace {

namespace R = CloudServiceResult;

// The text the platform's formatting gives a missing object.
constexpr const char* kRestStorageServiceAdaptorNullText = "(null)";

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

bool restStorageServiceAdaptorStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string restStorageServiceAdaptorLowercased(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
    // byte above 0x7F gives where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One path segment: only unreserved characters and "@" stay; a segment of dots alone has them
// encoded too, or the dot-segment removal of URL handling would move the request elsewhere.
std::string encodePathSegment(const std::string& argument) {
    // "/" and "%" are not in the set, so "a/b" stays one segment as "a%2Fb", and text that is
    // already encoded would be encoded a second time. Callers pass the raw argument.
    static const ns::CharacterSet allowed =
        ns::CharacterSet::fromString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~@");
    // The dot is in the allowed set, so percentEncode would leave these two as they are. "."
    // becomes "%2E" and ".." becomes "%2E%2E"; "..." is an ordinary name and takes the normal way.
    if (argument == "." || argument == "..") {
        std::string out;
        for (std::size_t i = 0; i < argument.size(); ++i) out += "%2E";
        return out;
    }
    return ns::percentEncode(argument, allowed);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Construction

RestStorageServiceAdaptor::RestStorageServiceAdaptor(std::shared_ptr<StorageServiceConfig> config)
    : StorageServiceAdaptor(config) {
    // Made even when config is null, so that headerInfo() has an object to answer in every case.
    auto info = std::make_shared<httpHeaderInfo>();
    info->setHost(std::string("localhost"));
    if (config) {
        info->setDeviceId(config->baseUUID());
        // The configuration and this adaptor get the same object, so what is set through one is
        // seen through the other. The move into ownHeaderInfo_ has to come after this use.
        config->setAdapterInfo(info);
    }
    ownHeaderInfo_ = std::move(info);
}

RestStorageServiceAdaptor::~RestStorageServiceAdaptor() = default;

std::shared_ptr<httpHeaderInfo> RestStorageServiceAdaptor::headerInfo() const {
    // The configuration is asked at each call, so an object put there later takes effect at once;
    // ownHeaderInfo_ steps in when the configuration or its entry is missing.
    if (auto cfg = config()) {
        if (auto info = cfg->adapterInfo()) return info;
    }
    return ownHeaderInfo_;
}

void RestStorageServiceAdaptor::setRequestTimeoutSeconds(double seconds) {
    // Read by newRequest when a request is built; a request already made keeps the time-out it was
    // given. The member is atomic because operations may run on several threads.
    requestTimeoutSeconds_.store(seconds);
}

double RestStorageServiceAdaptor::requestTimeoutSeconds() const {
    return requestTimeoutSeconds_.load();
}

// ------------------------------------------------------------------------------------------------
// URLs and requests

std::string RestStorageServiceAdaptor::storageUrl(const std::string& path) const {
    // With no configuration or no connectUrl, "/Version" gives "(null)/Version", a text without
    // scheme or host, rather than an exception from an empty optional.
    auto cfg = config();
    std::string base = cfg ? cfg->connectUrl().value_or(kRestStorageServiceAdaptorNullText)
                           : std::string(kRestStorageServiceAdaptorNullText);
    return base + path;
}

std::string RestStorageServiceAdaptor::loginUrl(std::string_view functionWord,
                                                const std::string& argument) const {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    auto cfg = config();
    std::string scheme = cfg ? cfg->httpType() : std::string("https");
    std::string host = defaults->stringForKey(StorageServiceConfig::kLoginServerIPKey)
                           .value_or(kRestStorageServiceAdaptorNullText);
    std::string port = defaults->stringForKey(StorageServiceConfig::kLoginServerPortKey)
                           .value_or(kRestStorageServiceAdaptorNullText);
    return scheme + "://" + host + ":" + port + kLoginPathPrefix + std::string(functionWord) + "/" +
           encodePathSegment(argument);
}

namespace {
// A static inside a function is built at its first use, under the language's own lock, so the
// bound is ready even for a caller that runs during static initialization. One value serves all
// adaptors.
std::atomic<double>& answerTimeBound() {
    static std::atomic<double> seconds{RestStorageServiceAdaptor::kDefaultMaxAnswerSeconds};
    return seconds;
}
}  // namespace

double RestStorageServiceAdaptor::maxAnswerSeconds() {
    return answerTimeBound().load();
}

void RestStorageServiceAdaptor::setMaxAnswerSeconds(double seconds) {
    // Zero, a negative number and NaN all fail the comparison and bring back the default.
    answerTimeBound().store(seconds > 0 ? seconds : kDefaultMaxAnswerSeconds);
}

std::shared_ptr<ns::net::HttpRequest> RestStorageServiceAdaptor::newRequest(const std::string& url,
                                                                            const std::string& method) const {
    auto request = ns::net::HttpRequest::create(url);
    if (method != "GET") request->setMethod(method);
    // Two separate limits: this one is the adaptor's own and counts time without progress, the
    // next one is the process-wide bound kept by setMaxAnswerSeconds.
    request->setTimeoutSeconds(requestTimeoutSeconds());
    request->setTotalTimeoutSeconds(maxAnswerSeconds());
    request->setAllowCompressedResponse(true);
    // Requests carry the account's credentials in headers of their own: a redirection to another
    // scheme, host or port would hand them over (or send them in clear), so none is followed and
    // such an answer is judged as the 3xx it is.
    request->setRedirectPolicy(ns::net::HttpRequest::RedirectPolicy::SameOrigin);
    applyConnectionSettings(*request);
    return request;
}

void RestStorageServiceAdaptor::applyConnectionSettings(ns::net::HttpRequest& request) const {
    auto cfg = config();
    // Without a configuration the request keeps the proxy and certificate settings it was created
    // with.
    if (!cfg) return;
    if (cfg->useProxy()) {
        request.setProxy(cfg->proxyHost().value_or(""), static_cast<int>(cfg->proxyPort()));
        std::string user = cfg->proxyUser().value_or("");
        // Credentials are set only with a user name; a stored password without one is not used. A
        // missing password goes along as empty text.
        if (!user.empty()) request.setProxyCredentials(user, cfg->proxyPass().value_or(""));
    }
    // Validation stays on for plain settings; only an explicit switch of the configuration turns
    // it off, and only for HTTPS, where it means anything.
    if (cfg->useHttps()) request.setValidatesSecureCertificate(cfg->sslValidate());
}

void RestStorageServiceAdaptor::makeHeader(ns::net::HttpRequest& request, const Text& applicationType) const {
    auto cfg = config();
    request.addRequestHeader("Date", rfc1123String(ns::Date::now()));
    if (applicationType) request.addRequestHeader("x-qvr-app-type", *applicationType);
    request.addRequestHeader("Authorization", getHTTPAuthorization());
    // Sent with an empty value when there is no device id, so the header itself is present in
    // every request prepared here.
    request.addRequestHeader("X-Device-Id", headerInfo()->theNewDeviceId().value_or(""));
    // Everything below needs the configuration. The headers above are sent without one too, since
    // headerInfo() has its own fallback.
    if (!cfg) return;
    if (auto language = cfg->osLanguage(); language && !language->empty()) {
        request.addRequestHeader("x-locale", *language);
    }
    applyConnectionSettings(request);
    if (auto agent = cfg->oemUserAgent(); agent && !agent->empty())
        request.addRequestHeader("User-Agent", *agent);
    if (cfg->isDebugMode()) request.addRequestHeader("x-qvr-crid", makeRequestId());
}

// ------------------------------------------------------------------------------------------------
// Waiting

RestStorageServiceAdaptor::WaitResult RestStorageServiceAdaptor::waitForRequest(
    ns::net::HttpRequest& request, double sliceSeconds, std::atomic<bool>& cancelFlag, bool keepTransferOnCancel) {
    // A request started earlier can be handed in as well; it is then only waited for.
    if (!request.isStarted()) request.start();
    ns::RunLoop& loop = ns::RunLoop::current();
    if (request.runsOnCallingThread()) {
        // The transfer moves while this thread waits in it; the loop is served in between. As
        // below, a cancel raised by the time the end is seen wins over the answer.
        for (;;) {
            // The exchange reads and lowers the flag in one step. With a separate load and store,
            // two waiting threads could both see one raised flag and both end.
            // keepTransferOnCancel has no say in this branch, because the transfer moves only
            // while this thread drives it.
            if (cancelFlag.exchange(false)) {
                request.cancel();
                request.drive(0);  // ends it here and now
                return WaitResult::Cancelled;
            }
            if (request.drive(sliceSeconds)) {
                // Only looked at here, not taken: going round again lets the exchange at the top
                // take the flag and cancel the request in one place. If another wait took it in
                // between, the loop simply drives on.
                if (cancelFlag.load()) continue;
                return WaitResult::Finished;
            }
            // Serves what is due without sleeping, as drive() has already used up the slice.
            loop.runOnce(0);
        }
    }
    // The transfer's end wakes this loop; the thread sleeps until then (a thread that waited on
    // the CPU, yielding it, would give its core away on a busy machine and see the answer late).
    for (;;) {
        // Tested before isFinished(), so a cancel wins when both are true at once. With
        // keepTransferOnCancel the wait ends but the request is left running, and it must then be
        // kept alive by someone other than this wait.
        if (cancelFlag.exchange(false)) {
            if (!keepTransferOnCancel) request.cancel();
            return WaitResult::Cancelled;
        }
        if (request.isFinished()) return WaitResult::Finished;
        // One slice at most: the flag is looked at between slices.
        loop.runUntil([&] { return request.isFinished() || cancelFlag.load(); }, ns::now() + sliceSeconds);
    }
}

bool RestStorageServiceAdaptor::watchScopedWrite(RequestCancel* scoped, ns::net::HttpRequest& request) {
    // Has to run before waitForRequest, which starts the request; a started one is refused here.
    // GET and HEAD are left out because by HTTP's rules they change nothing on the server, so
    // nothing needs to be learned after a cancel.
    if (!scoped || request.isStarted() || request.method() == "GET" || request.method() == "HEAD") return false;
    // The write is watched whether or not the scope keeps stopped writes; the answer below only
    // decides if a cancel leaves the transfer running.
    scoped->stoppedWrites()->watch(request);
    return scoped->keepsStoppedWrites();
}

std::int64_t RestStorageServiceAdaptor::performRequest(ns::net::HttpRequest& request, double sliceSeconds,
                                                       std::string_view function, std::int64_t line) {
    // A wait with a cancel of its own (RequestCancelScope) watches that one; a cancelled one asks
    // nothing more.
    RequestCancel* scoped = RequestCancelScope::current();
    // Leaves before the request is started: nothing is sent, no completion is posted and no log is
    // written.
    if (scoped && scoped->cancelled()) return R::kCancelled;
    const bool keepOnCancel = watchScopedWrite(scoped, request);
    WaitResult waited =
        waitForRequest(request, sliceSeconds, scoped ? scoped->waitFlag() : requestCancelFlag, keepOnCancel);
    // Posted for cancelled waits too, so whoever shows network activity from it also hears of
    // those.
    postServerAccessCompleted();
    if (waited == WaitResult::Cancelled) return R::kCancelled;
    auto cfg = config();
    restWriteDebugLog(function, line, request, cfg && cfg->isDebugMode());
    // Says only that the wait ended by itself, not that the request succeeded: a transfer that
    // failed ends here as well. The caller still has to look at the status and the request's
    // error.
    return R::kNotRun;
}

// ------------------------------------------------------------------------------------------------
// Answers

std::int32_t RestStorageServiceAdaptor::checkResponseStatusCode(std::int64_t statusCode,
                                                                const ns::net::HttpRequest& request) {
    // Plain substring searches in the answer's text, made only when there is text. The text is
    // decoded only for the statuses whose rows look at it (a 2xx piece of a download is 1 MiB).
    std::optional<std::string> body;
    // The first call decodes the text and later ones reuse it. An empty answer is remembered too,
    // since the optional then holds an empty string, and it matches no search.
    auto has = [&](std::string_view part) {
        if (!body) body = request.responseString();
        return !body->empty() && contains(*body, part);
    };
    auto postUserDisabled = [](const char* key) {
        ns::NotificationCenter::defaultCenter().post(kNotificationUserDisabled, nullptr,
                                                     ns::Value::dictionary({{key, "1"}}));
    };
    switch (statusCode) {
        case 304:
            return static_cast<std::int32_t>(R::kNotModified);
        case 400:
            // "<Code>PE" has no closing tag on purpose of the match: it takes every code that
            // begins with PE, for example "<Code>PE012</Code>".
            if (has("<Code>InvalidArgument</Code>") || has("<Code>PE")) {
                return static_cast<std::int32_t>(R::kInvalidArgument);
            }
            return static_cast<std::int32_t>(R::kClientError);
        case 401:
            // The one 401 that also posts a notification, so it is tested apart from the PE codes,
            // which give the same result silently.
            if (has("<Code>Device not authorized</Code>")) {
                postUserDisabled(kKeyDeviceValidationFailed);
                return static_cast<std::int32_t>(R::kNotAuthorized);
            }
            if (has("<Code>PE")) return static_cast<std::int32_t>(R::kNotAuthorized);
            return static_cast<std::int32_t>(R::kClientError);
        case 403:
            // The order matters: PE007 and PE008 also match the general "<Code>PE" test further
            // down and would end as kForbidden if that came first. So "<Code>PE007" gives
            // kPasswordMustChange, "<Code>PE012" gives kForbidden, and a body with none of these
            // codes gives kClientError.
            if (has("<Code>PE007")) return static_cast<std::int32_t>(R::kPasswordMustChange);
            if (has("<Code>PE008")) return static_cast<std::int32_t>(R::kPasswordReused);
            if (has("<Code>SuspendAccount</Code>")) {
                postUserDisabled(kKeyUserForbidden);
                return static_cast<std::int32_t>(R::kForbidden);
            }
            if (has("<Code>PE")) return static_cast<std::int32_t>(R::kForbidden);
            return static_cast<std::int32_t>(R::kClientError);
        case 404:
            // Besides the result, the detail error is stored on the adaptor, where it stays after
            // this call.
            setStorageDetailErr(cloudServiceError(CloudServiceErrorCode::kNotFound));
            return static_cast<std::int32_t>(R::kNotFound);
        case 410:
            return static_cast<std::int32_t>(R::kGone);
        case 413:
            return static_cast<std::int32_t>(R::kTooLarge);
        case 500:
            return static_cast<std::int32_t>(R::kServerError);
        case 507:
            return static_cast<std::int32_t>(R::kStorageFull);
        default:
            // Reached by the 2xx statuses but also by 409, 416, 502 or a redirection. A caller
            // must not read kNotRun as success.
            return static_cast<std::int32_t>(R::kNotRun);
    }
}

RestStorageServiceAdaptor::HeaderDictionary RestStorageServiceAdaptor::responseHeaderDictionary(
    const ns::net::HttpRequest& request) {
    HeaderDictionary out;
    for (const auto& [name, value] : request.responseHeaders()) {
        // emplace leaves an existing entry alone, so a repeated name is joined in order of
        // arrival: "A: 1" and "A: 2" give "1, 2". Names are compared exactly, so two spellings of
        // one header stay two entries.
        auto [it, inserted] = out.emplace(name, value);
        if (!inserted) it->second += ", " + value;
    }
    return out;
}

std::int64_t RestStorageServiceAdaptor::resultForFailedTransfer(const ns::net::HttpRequest& request) {
    const auto& error = request.error();
    // The specific causes come first, because the later tests are more general and end in
    // kFailure. An entry counts only when it is present, is a boolean and is true.
    if (error && error->domain == ns::net::kHttpErrorDomain) {
        if (const bool* tooLarge = error->userInfo[ns::net::kAnswerTooLargeKey].asBool(); tooLarge && *tooLarge)
            return R::kTooLarge;
        if (const bool* refused = error->userInfo[ns::net::kConnectionRefusedKey].asBool(); refused && *refused)
            return R::kCannotConnect;
    }
    if (error && error->domain == ns::net::kHttpErrorDomain && error->code == ns::net::kFileManagementError) {
        // A file error without an error number falls through to the tests below.
        if (const std::int64_t* err = error->userInfo[ns::net::kFileErrnoKey].asInteger())
            return R::localWriteResult(static_cast<int>(*err));
    }
    // Either sign of a time-out is enough, the code or the text, and the domain is not compared
    // here.
    if (error && (error->code == ns::net::kRequestTimedOutError ||
                  error->localizedDescription() == ns::net::kRequestTimedOutText)) {
        return R::kTimedOut;
    }
    return R::kFailure;
}

// ------------------------------------------------------------------------------------------------
// The connect check

std::int64_t RestStorageServiceAdaptor::cd(const Text&, const Text&) {
    return R::kSuccess;
}

std::int64_t RestStorageServiceAdaptor::connect() {
    // A check the person stopped says nothing about the server: it stays "cancelled".
    const std::int64_t result = simpleGet("/Version", std::string("file"));
    // Every other outcome becomes one answer for the person: a 404 that simpleGet reports as
    // kNotFound, or a page that is not XML, ends as kNoServerConnection.
    if (result == R::kSuccess || result == R::kCancelled) return result;
    return R::kNoServerConnection;
}

std::int64_t RestStorageServiceAdaptor::simpleGet(const std::string& path, const Text& applicationType) {
    auto cfg = config();
    auto request = newRequest(storageUrl(path));
    makeHeader(*request, applicationType);
    // With a maxDownloadSize of 1000 the header value is "0-1000"; without a configuration it is
    // "0-0".
    const std::uint64_t chunk = cfg ? cfg->maxDownloadSize() : 0;
    request->addRequestHeader("range", "0-" + std::to_string(chunk));
    request->setDefaultResponseEncoding("UTF-8");

    // Only a cancel ends the operation here; a failed transfer goes on to the checks below.
    if (performRequest(*request, kLongSlice, "simpleGet", __LINE__) == R::kCancelled) return R::kCancelled;

    const int status = request->responseStatusCode();
    // Mapped statuses leave here, before the notice check. 409 and server errors such as 503 have
    // no mapping and go on.
    if (std::int32_t mapped = checkResponseStatusCode(status, *request); mapped != R::kNotRun) return mapped;

    // Made before the body is looked at, so a new server notice is fetched even when this answer
    // is then judged a failure.
    checkNotificationWithVersion(request->responseHeader("X-Qvr-Informationseq"));

    // The body is judged before the remaining statuses: a 409 gives kConflict only with a body
    // that parses as XML, and kFailure otherwise.
    if (!ns::XmlDocument::parse(request->responseString(), "UTF-8")) return R::kFailure;
    if (request->error() || status >= 500 || status == 409 || status == 404) {
        return status == 409 ? R::kConflict : R::kFailure;
    }
    // The isConnect option keeps a missing "x-qvr-disableOfflineLog" from being announced as "1"
    // by a mere connect check.
    postNotification(responseHeaderDictionary(*request), Options{{kIsConnect, "1"}});
    return R::kSuccess;
}

// ------------------------------------------------------------------------------------------------
// Server policy headers

namespace {

// Notifications are posted in the order of these rows. Header names are matched without regard to
// case, but postNotification finds the rows "x-qvr-disableOfflineLog" and "x-qvr-auto-logout" by
// their exact spelling here; respelling either one would lose its default for a missing header.
const RestStorageServiceAdaptor::PolicyHeader kPolicyTable[] = {
    {"X-Qvr-Storage", "STORAGE_SIZE_CHANGE", "storage"},
    {"X-Qvr-Usecache", "USE_CACHE_CHANGE", "cache"},
    {"X-Qvr-Disablecalendar", "DISABLE_CALENDAR", "disableCalendar"},
    {"X-Qvr-Disablephonebookandgroup", "DISABLE_PHONE_BOOK_AND_GROUP", "disablePhoneBookAndGroup"},
    {"X-Qvr-Disabletvout", "DISABLE_TV_OUT", "disableTvOut"},
    {"X-Qvr-Disablealbum", "DISABLE_ALBUM", "disableAlbum"},
    {"X-Qvr-Disablememo", "DISABLE_MEMO", "disableMemo"},
    {"X-Qvr-Disablerecord", "DISABLE_RECORDER", "disableRecorder"},
    {"X-Qvr-Disableautobackup", "DISABLE_AUTO_BACKUP", "disableAutoBackup"},
    {"X-Qvr-Disableoffline", "DISABLE_OFFLINE", "disableOffLine"},
    {"X-Qvr-Use-Offline-Myfolder", "DISABLE_OFFLINE_MYFOLDER", "disableOffLineMyFolder"},
    {"X-Qvr-Use-Offline-Sharefolder", "DISABLE_OFFLINE_SHAREFOLDER", "disableOffLineShareFolder"},
    {"X-Qvr-Usecache-Expire", "DISABLE_USECACHE_EXPIRE", "disableUsecacheExpire"},
    {"x-qvr-auto-logout", "NOTIFICATION_AUTO_LOGOUT", "autoLogout"},
    {"x-qvr-use-session-expiretime", "NOTIFICATION_USE_SESSION_EXPIRE_TIME", "expireTime"},
    {"x-qvr-use-save-password", "NOTIFICATION_USE_SAVE_PASSWORD", "savePassword"},
    {"x-qvr-disableWebDownload", "NOTIFICATION_DISABLE_WEB_DOWNLOAD", "disableWebDownload"},
    {"x-qvr-autodevice-regist", "NOTIFICATION_AUTO_DEVICE_REGIST", "autoDeviceRegist"},
    {"x-qvr-pdf-page-count", "NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", "pageCount"},
    {"x-qvr-use-change-password", "NOTIFICATION_CHANGE_PASSWORD_ENABLE", "changePasswordEnable"},
    {"x-qvr-enable-mail", "NOTIFICATION_ENABLE_MAIL", "enableMail"},
    {"x-qvr-file-web-publish-max-file-size", "NOTIFICATION_FILE_WEB_PUBLISH_MAX_FILE_SIZE",
     "webPublishMaxFileSize"},
    {"x-qvr-file-web-publish-max-day", "NOTIFICATION_FILE_WEB_PUBLISH_MAX_DAY", "webPublishMaxDay"},
    {"x-qvr-file-web-publish-max-count", "NOTIFICATION_FILE_WEB_PUBLISH_MAX_COUNT", "webPublishMaxCount"},
    {"x-qvr-file-web-publish-init-day", "NOTIFICATION_FILE_WEB_PUBLISH_INIT_DAY", "webPublishInitDay"},
    {"x-qvr-file-web-publish-init-count", "NOTIFICATION_FILE_WEB_PUBLISH_INIT_COUNT", "webPublishInitCount"},
    {"x-qvr-disableAcceptFileFromOtherApp", "NOTIFICATION_DISABLE_ACCEPT_FILE_FROM_OTHER_APP",
     "disableAcceptFileFromOtherApp"},
    {"x-qvr-disableSendFileToOtherApp", "NOTIFICATION_DISABLE_SEND_FILE_TO_OTHER_APP",
     "disableSendFileToOtherApp"},
    {"x-qvr-enable-pdf-viewer", "NOTIFICATION_ENABLE_PDF_VIEWER", "enablePDFViewer"},
    {"x-qvr-disablePDFNote", "NOTIFICATION_DISABLE_PDFNOTE", "disablePDFNote"},
    {"x-qvr-disableOfflineLog", kNotificationDisableOfflineLog, "disableOffLineLog"},
    {"x-qvr-disableCallLog", "NOTIFICATION_DISABLE_CALLLOG", "disableCallLog"},
    {"x-qvr-disableShare", "NOTIFICATION_DISABLE_SHARE", "disableShare"},
    {"x-qvr-api-version", "NOTIFICATION_USE_NEW_MEMO_UI", "useNewMemoUI"},
    {"x-qvr-accept-api-version", "NOTIFICATION_CURRENT_SERVER_VERSION", "currentServerVersion"},
    {"x-qvr-password-policy", "NOTIFICATION_PASSWORD_POLICY", "currentPasswordPolicy"},
    {"x-qvr-disableOfflineBriefcase", "NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", "disableOfflineBriefCase"},
    {"x-qvr-use-offline-briefcase", "NOTIFICATION_OFFLINE_BRIEFCASE", "enableOfflineBriefCase"},
    {"x-qvr-use-offline-briefcase_time", "NOTIFICATION_OFFLINE_BRIEFCASE_TIME", "timeOfflineBriefCase"},
    {"x-qvr-required-call-recording", "NOTIFICATION_REQUIRED_CALL_RECORDING", "enableMustCallRecording"},
    {"x-qvr-disableBinder", "NOTIFICATION_DISABLE_BINDER", "disableBinder"},
    {"x-qvr-disableChat", "NOTIFICATION_DISABLE_CHAT", "disableChat"},
    {"x-qvr-Notification", "NOTIFICATION_ENABLE_NOTIFICATION", "enableNotification"},
};

// Offline policy headers that count only for real-time listings and for a sign-in started with
// the sign-in button; exactly these spellings are dropped.
const char* const kOfflineHeaders[] = {
    "X-Qvr-Disableoffline",          "x-qvr-disableOffline",          "x-qvr-disableoffline",
    "X-Qvr-Use-Offline-Myfolder",    "X-Qvr-Use-Offline-Sharefolder", "x-qvr-use-offline-myfolder",
    "x-qvr-use-offline-sharefolder", "x-qvr-usecache-expire",         "X-Qvr-Usecache-Expire",
    "x-qvr-disableOfflineBriefcase", "x-qvr-use-offline-briefcase",   "x-qvr-use-offline-briefcase_time",
};

// Only the exact text "1" counts as set; a missing key, "0" or "true" do not.
bool optionIsSet(const RestStorageServiceAdaptor::Options& option, const char* key) {
    auto it = option.find(key);
    return it != option.end() && it->second == "1";
}

}  // namespace

const RestStorageServiceAdaptor::PolicyHeader* RestStorageServiceAdaptor::policyTable(std::size_t* count) {
    // The array has no end marker, so a caller that walks it needs the count; a null count is
    // accepted. The pointer stays valid for the life of the process.
    if (count) *count = std::size(kPolicyTable);
    return kPolicyTable;
}

const char* const* RestStorageServiceAdaptor::offlineHeaders(std::size_t* count) {
    if (count) *count = std::size(kOfflineHeaders);
    return kOfflineHeaders;
}

void RestStorageServiceAdaptor::postNotification(const HeaderDictionary& headers) {
    // With no options the answer counts as neither real-time nor a connect check, so a missing
    // "x-qvr-disableOfflineLog" is posted as "1".
    postNotification(headers, Options{});
}

void RestStorageServiceAdaptor::postNotification(const HeaderDictionary& headers, const Options& option) {
    // An empty dictionary must end here, or the defaults for missing headers below would be posted
    // for an answer that brought no headers.
    if (headers.empty()) return;
    const bool realTime = optionIsSet(option, kIsRealTime);
    bool dropOffline = false;
    if (!realTime) {
        auto cfg = config();
        // Outside real-time listings the offline headers are kept only if the caller put the
        // isLogin marker among the headers (its value is not read) and the sign-in button was
        // pressed. Without a configuration they are dropped.
        dropOffline = !(headers.count(kIsLogin) != 0 && cfg && cfg->isPressButtonLogin());
    }
    // Compares the name as received, before it is lower-cased. A dropped header looks like a
    // missing one afterwards, and as none of the offline rows has a default, nothing is posted for
    // it.
    const auto dropped = [&](const std::string& name) {
        return dropOffline && std::any_of(std::begin(kOfflineHeaders), std::end(kOfflineHeaders),
                                          [&](const char* offline) { return name == offline; });
    };
    std::map<std::string, std::string> lower;
    for (const auto& [name, value] : headers) {
        // If two spellings of one header arrive, the later in map order wins. Capitals sort first,
        // so of "X-Qvr-Storage" and "x-qvr-storage" the value of the second is kept.
        if (!dropped(name)) lower[restStorageServiceAdaptorLowercased(name)] = value;
    }
    // The table's names as the lookup spells them (made once: every answer is looked through).
    static const std::vector<std::string> kLowerNames = [] {
        std::vector<std::string> names;
        // Entry i belongs to row i of kPolicyTable; the loop below relies on the two running in
        // step, so this list must not be sorted or thinned out.
        for (const PolicyHeader& row : kPolicyTable)
            names.push_back(restStorageServiceAdaptorLowercased(row.header));
        return names;
    }();

    const bool isConnect = optionIsSet(option, kIsConnect);
    const bool isSignIn = headers.count(kIsLogin) != 0;
    auto& center = ns::NotificationCenter::defaultCenter();
    for (std::size_t i = 0; i < std::size(kPolicyTable); ++i) {
        const PolicyHeader& row = kPolicyTable[i];
        auto it = lower.find(kLowerNames[i]);
        std::string value;
        if (it != lower.end()) {
            value = it->second;
        } else if (std::string_view(row.header) == "x-qvr-disableOfflineLog") {
            if (isConnect) continue;
            value = "1";
        } else if (isSignIn && std::string_view(row.header) == "x-qvr-auto-logout") {
            // A sign-in's answer states the account's idle policy: one without it has none, and
            // the policy an earlier answer set is not kept.
            value = "0";
        } else {
            // No header and no default: nothing is posted for this row, which is different from
            // posting "0".
            continue;
        }
        // The value goes out as the text received, neither parsed nor checked: "X-Qvr-Storage:
        // 500" posts STORAGE_SIZE_CHANGE with {"storage": "500"}. Observers have to cope with
        // unexpected text.
        center.post(row.notification, this, ns::Value::dictionary({{row.key, value}}));
    }
}

void RestStorageServiceAdaptor::refreshAccessTime(const HeaderDictionary& headers,
                                                  const std::string& fullPath) {
    // The closing slash in the prefix matters: "/CHATROOM/12" matches, while the room list
    // "/CHATROOMLIST" does not.
    if (headers.empty() || !restStorageServiceAdaptorStartsWith(fullPath, "/CHATROOM/")) return;
    auto it = headers.find("x-qvr-access-time");
    if (it == headers.end()) return;
    ns::NotificationCenter::defaultCenter().post(kNotificationLastAccessTime, this,
                                                 ns::Value::dictionary({{"accessTime", it->second}}));
}

// ------------------------------------------------------------------------------------------------
// Free functions of the frame

void postServerAccessCompleted() {
    // performRequest calls this after the wait, so reachability is that of the moment the transfer
    // ended: a connection lost meanwhile suppresses the post.
    if (!CurrentNetworkStatus::reachable()) return;
    ns::NotificationCenter::defaultCenter().post(kNotificationServerAccessCompleted);
}
