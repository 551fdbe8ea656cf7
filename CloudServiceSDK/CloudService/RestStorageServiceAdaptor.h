#pragma once
// RestStorageServiceAdaptor: the storage adaptor that speaks the storage protocol over HTTP(S) to
// the storage endpoint (config().connectUrl) and to the login endpoint.
//
// This header holds the request frame that every operation shares:
//   - URLs: storageUrl() appends an already encoded server path to connectUrl; loginUrl() forms
//     "<scheme>://<login host>:<login port>/Storage9/JOVPrivateStorage/<word>/<argument>" with the
//     argument percent-encoded as one path segment and the host and port read afresh from the
//     user defaults.
//   - the common headers (makeHeader) and the connection settings (proxy, TLS validation, CA file)
//   - the wait: start the request, then run the calling thread's run loop in slices (0.05 s or
//     0.25 s) until the transfer ends or requestCancelFlag is taken; the slice is an upper bound,
//     the completion of the transfer wakes the waiting run loop at once.
//   - the status mapping (checkResponseStatusCode), "NotificationServerAccessCompleted", the
//     failed-request log of debug builds (restWriteDebugLog), the connect check.
//   - the server policy headers of answers (postNotification, refreshAccessTime).
//
// The operations live in their own sources: sign-in, password change and the server notice in
// RestStorageServiceAdaptor+Login.cpp; the file operations in later sources.
//
// Threading: operations run on the calling thread (main thread, upload batch thread or a worker
// of the engine's queue), several at once; the frame keeps no state between requests apart from
// storageDetailErr and the header information. Notifications are posted on the calling thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"

class httpHeaderInfo;

// The process-wide request cancel flag: raised by the cancel buttons (any thread), taken with one
// atomic exchange by the waiting operation that notices it, so one raised flag ends exactly one
// wait. A flag raised while nothing waits ends the next wait.
extern std::atomic<bool> requestCancelFlag;

// Notification names and userInfo keys of the frame.
inline constexpr const char* kNotificationServerAccessCompleted = "NotificationServerAccessCompleted";
inline constexpr const char* kNotificationUserDisabled = "NotificationUserDisabled";
inline constexpr const char* kKeyDeviceValidationFailed = "KeyDeviceValidationFailed";
inline constexpr const char* kKeyUserForbidden = "KeyUserForbidden";
inline constexpr const char* kKeyNotExist = "KeyNotExist";
inline constexpr const char* kNotificationLastAccessTime = "NOTIFICATION_LAST_ACCESS_TIME";
inline constexpr const char* kNotificationDisableOfflineLog = "NOTIFICATION_DISABLE_OFFLINELOG";

// Posts "NotificationServerAccessCompleted" (no object, no userInfo) on the calling thread while
// the internet connection is reachable.
void postServerAccessCompleted();
// Whether a finished request belongs in the failed-request log: not 200/206, not a 404 below
// "/SCHEDULE/" or "/LOG/", not a 409 on a page-image path.
bool restDebugLogFilter(const ns::net::HttpRequest& request);
// Writes the failed-request log file of one request when debug is set, the filter takes it and
// the status is not 304. Passwords, authorization values and the secret fields of sign-in answers
// are masked. Never fails the operation.
void restWriteDebugLog(std::string_view function, std::int64_t line, const ns::net::HttpRequest& request,
                       bool debug);

class RestStorageServiceAdaptor : public StorageServiceAdaptor {
public:
    // Response headers by name as received (a repeated name: its values joined by ", ").
    using HeaderDictionary = std::map<std::string, std::string>;
    // Options (a text dictionary) and Text come from StorageServiceAdaptor.

    // Wait slices: short for sign-in and simple file operations, long for the connect check.
    static constexpr double kShortSlice = 0.05;
    static constexpr double kLongSlice = 0.25;
    // Transfer time-out of a request without progress.
    static constexpr double kDefaultTimeoutSeconds = 60;
    static constexpr const char* kLoginPathPrefix = "/Storage9/JOVPrivateStorage/";
    // Marker entries and options read by postNotification.
    static constexpr const char* kIsLogin = "isLogin";
    static constexpr const char* kIsRealTime = "isRealTime";
    static constexpr const char* kIsConnect = "isConnect";

    // initWithConfig: keeps the settings and creates the header information (config->adapterInfo).
    explicit RestStorageServiceAdaptor(std::shared_ptr<StorageServiceConfig> config);
    ~RestStorageServiceAdaptor() override;

    // The header information held by the settings (never null).
    std::shared_ptr<httpHeaderInfo> headerInfo() const;

    // ---------------------------------------------------------------- the connect check
    // 1 when simpleGet("/Version", "file") answers 1, else 13.
    std::int64_t connect() override;
    // A small GET of the storage endpoint with the common headers and "range: 0-<maxDownloadSize>";
    // 1 for an XML answer without error below 500 (other than 404/409), after posting its policy
    // headers with {"isConnect": "1"}; 7 for 409, 4 when cancelled, a mapped status, else 2.
    std::int64_t simpleGet(const std::string& path, const Text& applicationType);

    // cd:folderName: answers 1 and sends nothing.
    using StorageServiceAdaptor::cd;
    std::int64_t cd(const Text& path, const Text& folderName);

    // ---------------------------------------------------------------- the frame
    // config().connectUrl followed by the path as given (already encoded, with its query).
    std::string storageUrl(const std::string& path) const;
    // The login endpoint URL of a function word ("account", "changepassword", "information") and
    // its argument, encoded as one path segment. The host and port come from the user defaults
    // ("LoginServerIP_key", "LoginServerPort_key") at each call.
    std::string loginUrl(std::string_view functionWord, const std::string& argument) const;

    // A request for the URL with the method (GET sends no method change), the frame's time-out
    // and the connection settings of the configuration.
    std::shared_ptr<ns::net::HttpRequest> newRequest(const std::string& url,
                                                     const std::string& method = "GET") const;
    // Proxy (when config.useProxy), certificate validation on HTTPS (config.sslValidate), the CA
    // file of the configuration. newRequest() applies them already; requests made otherwise and
    // makeHeader() apply them here.
    void applyConnectionSettings(ns::net::HttpRequest& request) const;

    // makeHeader:applicationType: the common headers, in this order: Date, x-qvr-app-type (when
    // the type is given; "" is sent empty), Authorization, X-Device-Id, x-locale (when set), then
    // the connection settings, User-Agent (when set), x-qvr-crid (debug mode only).
    void makeHeader(ns::net::HttpRequest& request, const Text& applicationType) const;

    // How a wait ended.
    enum class WaitResult { Finished, Cancelled };
    // Starts the request (when not started yet) and waits for it in run-loop slices of at most
    // sliceSeconds, watching cancelFlag (requestCancelFlag unless another is given). On cancel
    // the flag is lowered (taken), the request is cancelled and Cancelled is answered.
    static WaitResult waitForRequest(ns::net::HttpRequest& request, double sliceSeconds,
                                     std::atomic<bool>& cancelFlag = requestCancelFlag);

    // Steps 4 to 7 of the request cycle: wait, postServerAccessCompleted, and then either 4
    // (cancelled; no log) or 0 after the failed-request log. The caller then maps the status.
    std::int64_t performRequest(ns::net::HttpRequest& request, double sliceSeconds, std::string_view function,
                                std::int64_t line);

    // checkResponseStatusCode:request: the status mapping (0: no verdict, the operation judges).
    // May set storageDetailErr (404) and post "NotificationUserDisabled" (401/403 bodies).
    std::int32_t checkResponseStatusCode(std::int64_t statusCode, const ns::net::HttpRequest& request);

    // The answer's headers as a dictionary.
    static HeaderDictionary responseHeaderDictionary(const ns::net::HttpRequest& request);
    // 20 when the transport gave up for lack of progress ("The request timed out"), else 2: the
    // verdict of an answer that did not come.
    static std::int64_t resultForFailedTransfer(const ns::net::HttpRequest& request);

    // ---------------------------------------------------------------- server policy headers
    // postNotification:option: for each header of the policy table present in the headers, posts
    // its notification (object: this adaptor) with {key: value}. The twelve offline headers (exact
    // spellings) are dropped first unless options say "isRealTime" "1" or the headers hold
    // "isLogin" and config.isPressButtonLogin is set. A missing "x-qvr-disableOfflineLog" counts
    // as "1" except when options say "isConnect" "1".
    void postNotification(const HeaderDictionary& headers, const Options& option);
    void postNotification(const HeaderDictionary& headers);
    // refreshAccessTime:fullPath: "NOTIFICATION_LAST_ACCESS_TIME" {"accessTime": value} for an
    // answer with "x-qvr-access-time" (exact spelling) to a path below "/CHATROOM/".
    void refreshAccessTime(const HeaderDictionary& headers, const std::string& fullPath);

    // One row of the policy table.
    struct PolicyHeader {
        const char* header;
        const char* notification;
        const char* key;
    };
    static const PolicyHeader* policyTable(std::size_t* count);
    // The offline headers removed before the table is applied (exact spellings).
    static const char* const* offlineHeaders(std::size_t* count);

    // ---------------------------------------------------------------- sign-in, password change,
    // server notice (defined in RestStorageServiceAdaptor+Login.cpp)
    // login:information:inputOption: and changePassword:information:option:
    std::int64_t login(const Text& authorization, const OptionsPtr& information,
                       const OptionsPtr& inputOption) override;
    std::int64_t changePassword(const Text& authorization, const OptionsPtr& information,
                                const OptionsPtr& option) override;
    // The authorization value "JovID:VarID:KigyoID:UserKey" of the header information's account
    // ("(null)" for a part not set yet).
    std::string getHTTPAuthorization() const;
    // exeChangePasswordBody:originalString: the encrypted password-change body (null when
    // encryption fails: the brand IV is not 16 bytes).
    std::optional<ns::Data> exeChangePasswordBody(const std::string& requestId,
                                                  const std::string& originalString) const;
    // postNotificationNameUserDisabled: posts "NotificationUserDisabled" (object null) with the
    // userInfo. Static: the delayed post of the password change must not keep the adaptor.
    static void postNotificationNameUserDisabled(const ns::Value& userInfo);
    // checkNotificationWithVersion: fetches and announces a new server notice; always 1.
    std::int64_t checkNotificationWithVersion(const Text& version);
    // getNotificationTextWithVersion: the notice text of that version, or null.
    Text getNotificationTextWithVersion(const Text& version);
    // The endpoint refresh that sign-in and password change do first: connectUrl, the proxy
    // fields and the login host and port from the user defaults.
    void refreshEndpointsFromUserDefaults();

    // Time-out of new requests (seconds without progress); kDefaultTimeoutSeconds unless set.
    void setRequestTimeoutSeconds(double seconds);
    double requestTimeoutSeconds() const;

private:
    std::atomic<double> requestTimeoutSeconds_{kDefaultTimeoutSeconds};
    // The header information made by the constructor; headerInfo() answers the configuration's
    // (the same object unless replaced there), and this one when there is no configuration.
    std::shared_ptr<httpHeaderInfo> ownHeaderInfo_;
};

// ---------------------------------------------------------------------------------------------
// Requests for this header (other helpers: write what you need below; the owner adds it above).
// ---------------------------------------------------------------------------------------------
// cs-login's requests of the first round are in (the sign-in section above).
