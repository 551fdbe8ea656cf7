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
#include <chrono>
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

class RequestCancel;
class httpHeaderInfo;
namespace ns {
class XmlNode;  // the element handle of processXmlNode (folder listing)
}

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
    // and the connection settings of the configuration. It follows redirections only within
    // the scheme, host and port of the URL; any other redirection is answered by its 3xx.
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
    // With keepTransferOnCancel the cancel ends the wait only, and the transfer goes on to its
    // own end (a write whose answer is to be learned, see RequestCancel::setKeepsStoppedWrites).
    static WaitResult waitForRequest(ns::net::HttpRequest& request, double sliceSeconds,
                                     std::atomic<bool>& cancelFlag = requestCancelFlag,
                                     bool keepTransferOnCancel = false);

    // A write (a request other than GET and HEAD, not started yet) waited for under a wait of its
    // own (`scoped`) is watched to its end, so that what became of it can be told after a cancel
    // (RequestCancel::stoppedWrites()). Answers whether the cancel is to leave its transfer to end
    // by itself (the wait keeps its stopped writes), for waitForRequest.
    static bool watchScopedWrite(RequestCancel* scoped, ns::net::HttpRequest& request);

    // Steps 4 to 7 of the request cycle: wait, postServerAccessCompleted, and then either 4
    // (cancelled; no log) or 0 after the failed-request log. The caller then maps the status.
    std::int64_t performRequest(ns::net::HttpRequest& request, double sliceSeconds, std::string_view function,
                                std::int64_t line);

    // checkResponseStatusCode:request: the status mapping (0: no verdict, the operation judges).
    // May set storageDetailErr (404) and post "NotificationUserDisabled" (401/403 bodies).
    std::int32_t checkResponseStatusCode(std::int64_t statusCode, const ns::net::HttpRequest& request);

    // The answer's headers as a dictionary.
    static HeaderDictionary responseHeaderDictionary(const ns::net::HttpRequest& request);
    // 20 when the transport gave up for lack of progress ("The request timed out"); 32 or 33 when
    // the answer came but could not be written to its local file (full or read-only storage, or
    // another local failure: CloudServiceResult::localWriteResult); else 2: the verdict of an
    // answer that did not come.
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

    // ---- ranged download and GET cache (RestStorageServiceAdaptor+Download.cpp)
    // The ranged GET behind downloads, listings, searches and the upload status query: one GET of
    // connectUrl + path ("FILE/SHAREFOLDER" read as "SHAREFILE"; a confidential shared folder by
    // its id) with the option headers, the common headers, "range: bytes=<start>-<start+len-1>"
    // (not for page images or with "NotAddRangeHeader" "1"), "If-Modified-Since" with a
    // lastGetDate, and the extra headers of searches and of the department list. Only a 2xx
    // answer is data: its body is appended to dataMemory (may be nullptr) and its policy headers
    // are posted, result 1. A 416 for a range that starts after byte 0 is the end of the file:
    // 1 with nothing appended. Cancelled 4 (an offline get, option "isOfflineGet" "1", ignores
    // the cancel flag and waits up to 60 s); a mapped status as mapped; 409 23/24/7; no answer
    // 20 on time-out else 2; any other status 2. progressDelegate receives
    // (totalFinishedSize + bytes received) / targetTotalSize (the answer's length when 0).
    std::int64_t get(const Text& path, const DataPtr& dataMemory, const Text& applicationType,
                     std::uint64_t startPosition, std::uint64_t dataLength,
                     const ProgressReceiver& progressDelegate, std::int64_t targetTotalSize,
                     std::int64_t totalFinishedSize, const OptionsPtr& option,
                     const std::optional<ns::Date>& lastGetDate) override;
    // The same GET, started here and answered by wait(). get() is startGet(...)->wait(); a
    // subclass that overrides get() alone is not asked by startGet().
    std::unique_ptr<PendingGet> startGet(const Text& path, const DataPtr& dataMemory, const Text& applicationType,
                                         std::uint64_t startPosition, std::uint64_t dataLength,
                                         const ProgressReceiver& progressDelegate, std::int64_t targetTotalSize,
                                         std::int64_t totalFinishedSize, const OptionsPtr& option,
                                         const std::optional<ns::Date>& lastGetDate) override;
    // The same GET for a piece of a file download: a 206 answer is written into `into` as it comes.
    std::unique_ptr<PendingGet> startGetInto(const PieceTarget& into, const Text& path, const DataPtr& dataMemory,
                                             const Text& applicationType, std::uint64_t startPosition,
                                             std::uint64_t dataLength, const ProgressReceiver& progressDelegate,
                                             std::int64_t targetTotalSize, std::int64_t totalFinishedSize,
                                             const OptionsPtr& option,
                                             const std::optional<ns::Date>& lastGetDate) override;
    // Requests below this prefix (the department user list, CommandFactory::makeGetUserListCommand)
    // carry the brand's department-list token as "Authorization" and "Organize-Type".
    static constexpr const char* kDepartmentListPathPrefix = "/Varnholt/KemServlet/Manager/Organize";
    static constexpr const char* kOrganizeTypeValue = "OJVWY-CDVJSV";
    // ---- end of ranged download and GET cache

    // ---- folder listing and search (RestStorageServiceAdaptor+Listing.cpp)
    // ls:fileInfo:option: fetches the folder with get() (type "folder", bytes 0 to
    // maxDownloadSize - 1) and appends its records to fileInfo: the CSV reading for a path ending
    // in "/CHATROOMLIST", the user list of a path below "/ACL", else the entries of the folder
    // listing. A listing for the offline engine (option "isOfflineGet" "1") is fetched up to 10
    // times: at once again on the main thread; elsewhere after three 5 s pauses of ns::clock(), each
    // after a reachability test, and it gives up as soon as the network is unreachable. Results 1
    // and the final codes 4, 6, 7, 8, 9, 11, 16, 19, 21, 22, 23, 24, 26, 27 are never retried. An
    // answer that could not be written to its file (32 full or read-only storage, 33 another local
    // failure) is not the server's fault and never waits for a pause: the listing is fetched once
    // more at once into memory (bounded), and where that fails too the local result is the answer.
    std::int64_t ls(const Text& path, const FileInfoListPtr& fileInfo, const OptionsPtr& option) override;
    // Removes the answer files of folder listings (the temporary folder's "listing-" files) that a
    // process did not live to remove (killed, a power cut, a full disk part way). At start-up,
    // before any listing: a listing's file is its own only while it runs.
    static void removeLeftListingFiles();
    // search:fileInfo:option: one fetch of the search path (with its query); the CSV reading.
    std::int64_t search(const Text& path, const FileInfoListPtr& fileInfo, const OptionsPtr& option) override;

    static constexpr const char* kIsOfflineGet = "isOfflineGet";
    // An option of get() for this adaptor's own use: the body of a 2xx answer is appended to this
    // file instead of memory; other answers stay in memory. ls uses it for folder listings, which
    // are then read from the file as a stream and never held whole (a folder of 100,000 entries
    // answers about 100 MB). The file takes maxListingBodyBytes() at most (decoded): an answer
    // past it ends the transfer, and the listing answers kTooLarge.
    static constexpr const char* kListingBodyFileOption = "listingBodyFile";
    static constexpr std::int64_t kDefaultMaxListingBodyBytes = 384ll * 1024 * 1024;
    static std::int64_t maxListingBodyBytes();
    // Tests lower the bound (0 or less: the default again).
    static void setMaxListingBodyBytes(std::int64_t bytes);
    static constexpr const char* kChatRoomListSuffix = "/CHATROOMLIST";
    static constexpr const char* kACLListingPrefix = "/ACL";
    // The prefix bound to the protocol's XML namespace in the listing queries.
    static constexpr const char* kListingNamespacePrefix = "foo";
    static constexpr int kOfflineListingAttempts = 10;
    static constexpr int kOfflineRetryPauses = 3;
    static constexpr double kOfflineRetryPauseSeconds = 5;
    // Detail errors of unreadable answers (the CSV reader has its own domain, CsvReader.h).
    static constexpr const char* kXmlErrorDomain = "XMLParserErrorDomain";
    static constexpr std::int64_t kXmlErrorNotWellFormed = 1;
    static constexpr std::int64_t kXmlErrorQueryFailed = 2;

    // processXmlNode:nodeName:process: calls process once with the string value of the first child
    // element of element whose local name is nodeName; nothing when there is none.
    static void processXmlNode(const ns::XmlNode& element, std::string_view nodeName,
                               const std::function<void(const std::string&)>& process);

    // The answer readers behind ls and search: pure functions of the bytes, apart from the id maps
    // that readFolderListing keeps up to date. Records go to the end of list (those appended before
    // a failure stay); an unreadable answer gives 2 with the reader's error in error.
    //   readFolderListing: a listing of path (the server path as requested) in the protocol
    //   namespace, read as a stream; offlineGet drops the ".CHAT." folder. An unreadable answer
    //   leaves the list as it was.
    static std::int64_t readFolderListing(const ns::Data& body, const std::string& namespaceUri,
                                          const std::string& path, bool offlineGet,
                                          CommandParameter::FileInfoList& list,
                                          std::optional<ns::Error>& error);
    //   readFolderListingFile: the same over an answer kept in a file, read piece by piece.
    static std::int64_t readFolderListingFile(const std::string& file, const std::string& namespaceUri,
                                              const std::string& path, bool offlineGet,
                                              CommandParameter::FileInfoList& list,
                                              std::optional<ns::Error>& error);
    //   readUserListing: the user list of an access-control listing ("/ACL..."), a small answer
    //   read as a document.
    static std::int64_t readUserListing(std::string_view bytes, const std::string& namespaceUri,
                                        CommandParameter::FileInfoList& list, std::optional<ns::Error>& error);
    //   readCsvListing: a chat-room list or search answer (UTF-8); rows of 0 or 1 fields are
    //   skipped, a row of 2 to 14 fields ends the reading with 2.
    static std::int64_t readCsvListing(const ns::Data& body, CommandParameter::FileInfoList& list,
                                       std::optional<ns::Error>& error);
    static constexpr std::size_t kCsvMinimumFields = 15;

    // The id maps of special shared folders in the user defaults, keyed by the folder's path below
    // the shared root as listings give it in "fullpath". Writes run under one process-wide lock
    // and synchronize the user defaults.
    static constexpr const char* kACLFolderKey = "ACLFolder_key";          // path -> folder id
    static constexpr const char* kVirtualFolderKey = "VirtualFolder_key";  // path -> owner pair
    static constexpr const char* kOwnerKey = "owner";
    static constexpr const char* kOwnerNameKey = "ownername";
    // idWithACLPath: the folder id of a server path below "/SHAREFOLDER" (percent-decoded), or null.
    static Text idWithACLPath(const Text& path);
    // setID:withACLPath: stores path -> folder id (nothing when either is null).
    static void setID(const Text& folderId, const Text& path);
    // userIDWithVirtualPath: the owner dictionary of the folder of a server path: below
    // "/SHAREFOLDER" the folder itself, below "/SHAREFILE" the folder holding the file; else null.
    static std::optional<ns::Value::Dictionary> userIDWithVirtualPath(const Text& path);
    // setUserID:withVirtualPath: stores path -> owner dictionary (nothing when the path is null).
    static void setUserID(const ns::Value::Dictionary& owner, const Text& path);
    // clearACLInfo: removes both maps (the sign-in screen, when the user signs in by hand).
    static void clearACLInfo();
    // ---- end of folder listing and search

    // ---- file operations and push tokens (RestStorageServiceAdaptor+FileOps.cpp)
    // One request each, judged after the frame's steps (cancel 4, a mapped status as mapped, the
    // notice check). Only a 2xx answer is a success; a 409 is judged by its error code (the text
    // between the first "<Code>" and "</Code>"): 23 "FileStatusError_isCopySource", 24
    // "FileStatusError_isCopyDest", and per operation as below. Successful answers post their
    // policy headers unless noted. Values of option headers holding a line break are not sent.
    //   rm: DELETE path; 409 with another code (a delete of something already changed or gone)
    //       counts as done, 1.
    //   cpOverwriteFlag: PUT to the standardized destination (its grandparent inside a virtual
    //       shared folder, owner and owner name then from the folder's entry); 409 14/23/24/else 5.
    //   mvOption, change (folder rename): PUT to the destination; 409 as copy.
    //   chmod: PUT with "x-qvr-editpermission"; 409 with another code counts as done; no policy.
    //   update (folder time): POST; any other 409 is 2.
    //   publish (web link): POST "/MAKEURL"; only 200 is a success (the answer's bytes appended to
    //       resData); 23/24 quietly; every other end but cancel and a mapped status alerts, 2.
    //   netPrint: POST "/NETPRINT"; the status decides: 200 is 1, 409 23/24/else 7, any other
    //       end 2; no policy. An XML answer adds the server's messages (ResultInfo/detail and
    //       ResultInfo/faultdetail); an empty or non-XML body adds none and changes no result.
    //   regist / unregist: the push token (path) percent-encoded as one path segment; a missing or
    //       empty token sends nothing and answers 2. Registration posts
    //       "NotificationPushUnregistInfo" first; removal posts no policy headers.
    std::int64_t rm(const Text& path, const Text& applicationType, const OptionsPtr& option) override;
    std::int64_t cp(const Text& path, const Text& sourceFile, const Text& applicationType, bool postOrPut,
                    std::int64_t accessFlag, const OptionsPtr& option) override;
    std::int64_t cpOverwriteFlag(const Text& path, const Text& sourceFile, const Text& applicationType,
                                 bool postOrPut, std::int64_t accessFlag, bool overwriteFlag,
                                 const OptionsPtr& option) override;
    std::int64_t mvOption(const Text& path, const Text& sourceFile, const Text& applicationType,
                          bool postOrPut, const OptionsPtr& option) override;
    std::int64_t chmod(const Text& path, const Text& applicationType, bool postOrPut,
                       std::int64_t accessFlag) override;
    std::int64_t change(const Text& path, const Text& sourceFile, const Text& applicationType, bool postOrPut,
                        const OptionsPtr& option) override;
    std::int64_t update(const Text& path, const Text& applicationType, bool postOrPut,
                        const OptionsPtr& option) override;
    std::int64_t publish(const Text& path, const Text& applicationType, const OptionsPtr& option,
                         const DataPtr& resData) override;
    std::int64_t netPrint(const Text& path, const Text& password, const Text& day, Text& outputMessage,
                          Text& outputMessage2) override;
    std::int64_t regist(const Text& path, const OptionsPtr& inputOption) override;
    // The saved form when the option "Url" is set, else the current form.
    std::int64_t unregist(const Text& path, const OptionsPtr& inputOption) override;
    // DELETE of the removal URL with the current sign-in's headers.
    std::int64_t unregistCurrent(const Text& path, const OptionsPtr& inputOption);
    // DELETE of the saved "Url" (http or https only, else 2 without a request) with the other
    // entries of the option dictionary as its only headers.
    std::int64_t unregistOld(const Text& path, const OptionsPtr& inputOption);

    // Posted (object null) before a registration is sent: {"Url": the removal URL, and every header
    // of the registration request}; the saved form of unregist replays it.
    static constexpr const char* kNotificationPushUnregistInfo = "NotificationPushUnregistInfo";
    static constexpr double kPushTokenTimeoutSeconds = 30;
    static constexpr const char* kPushTokenApiVersion = "2.1";
    static constexpr const char* kPushClientType = "IOS";
    // The device word of the token paths: this client runs on tablets.
    static constexpr const char* kPushDeviceWord = "iPad";
    // "/TOKENREGIST/<device word>/<token as one encoded segment>" and its "/UNTOKENREGIST/" twin.
    static std::string pushTokenPath(std::string_view functionWord, const std::string& token);
    // The error code of a 409 answer: between the first "<Code>" and the first "</Code>" after it;
    // null unless both are there.
    static Text conflictErrorCode(const std::string& answer);
    // The net-print answer's messages; false when the bytes are not an XML document.
    static bool readNetPrintAnswer(const ns::Data& answer, Text& detail, Text& faultDetail);
    // ---- end of file operations and push tokens

    // ---- chunked resumable upload (RestStorageServiceAdaptor+Upload.cpp)
    // The status query: for the application type "file" a ranged GET of path + "?md5=<md5>" (type
    // "folder", bytes 0 to 10239); on 1 uploadedDataSize holds the number between "<offset>" and
    // "</offset>" of the answer, read as an integer value (leading blanks, a sign, the leading
    // digits; 0 when missing, empty or without digits; the caller refuses an offset outside the
    // content). Any other application type: 0 and 1 without a request.
    std::int64_t getCurrentPutStatus(const Text& path, std::int64_t fileTotalLength, const Text& fileMD5Info,
                                     const Text& applicationType, bool postOrPut,
                                     std::int64_t& uploadedDataSize, const OptionsPtr& option) override;
    // One chunk: POST (postOrPut) or PUT of dataMemory at offset uploadedDataLength with
    // "x-qvr-file-write-range", the option headers and the common headers. 1 for a 2xx answer; 12
    // for a 416 with the server's offset ("X-Qvr-Offset-In-Database" read as a 64-bit integer
    // value; 0 when the header is missing or holds no number) in uploadedDataLength after the
    // resume wait (an offset outside 0..fileTotalLength gives 2 at once); 409: 5 for a lock answer (the body kept in errResponseString), else 14/23/24/5 by its
    // code; 406 25; 4 when batchStopFlag ends the wait (off the main thread) or requestCancelFlag
    // does (on the main thread), never with the option "isUploadOfflineLog" "1"; a mapped status
    // as mapped; anything else 2.
    std::int64_t put(const Text& path, std::int64_t& uploadedDataLength, std::int64_t fileTotalLength,
                     const Text& fileMD5Info, const DataPtr& dataMemory, const Text& applicationType,
                     bool postOrPut, const ProgressReceiver& progressDelegate,
                     const OptionsPtr& option) override;
    // The same chunk request with its body streamed from the local file (length bytes at the
    // chunk's offset), never copied into memory.
    std::int64_t putFromFile(const Text& path, std::int64_t& uploadedDataLength, std::int64_t fileTotalLength,
                             const Text& fileMD5Info, const std::string& localFile, std::int64_t length,
                             const Text& applicationType, bool postOrPut,
                             const ProgressReceiver& progressDelegate, const OptionsPtr& option) override;
    // beginEnd2Str:beginStr:endStr: the text between the first begin marker and the first end
    // marker after it; null when either is missing.
    static Text beginEnd2Str(const std::string& text, const std::string& beginStr, const std::string& endStr);
    // The wait before a chunk is sent again after a 416, shared by every upload of the process:
    // 3 at start; an answer that is not 416 puts it back to 3; each 416 moves it on (6, 60, then
    // doubling up to 1,920) and sleeps that long through ns::clock().
    static std::int64_t resumeWaitSeconds();
    static void resetResumeWait();
    static constexpr std::int64_t kInitialResumeWait = 3;
    static constexpr std::int64_t kMaxResumeWait = 1920;
    // The status query reads this many bytes of the answer.
    static constexpr std::uint64_t kPutStatusReadLength = 10240;
    static constexpr const char* kHeaderFileWriteRange = "x-qvr-file-write-range";
    static constexpr const char* kHeaderOffsetInDatabase = "X-Qvr-Offset-In-Database";
    static constexpr const char* kLockFileResultEnd = "</LockFileResult>";
    // ---- end of chunked resumable upload

private:
    class PendingRestGet;
    // startGet() and startGetInto() (into: none for startGet).
    std::unique_ptr<PendingGet> startRangedGet(const PieceTarget* into, const Text& path, const DataPtr& dataMemory,
                                               const Text& applicationType, std::uint64_t startPosition,
                                               std::uint64_t dataLength, const ProgressReceiver& progressDelegate,
                                               std::int64_t targetTotalSize, std::int64_t totalFinishedSize,
                                               const OptionsPtr& option,
                                               const std::optional<ns::Date>& lastGetDate);
    // The body of one upload chunk: bytes in memory, or length bytes of a local file at the
    // chunk's offset.
    struct ChunkBody {
        DataPtr memory;
        std::string file;
        std::int64_t length = 0;
    };
    // put() and putFromFile(): the chunk request and the judging of its answer.
    std::int64_t sendChunk(const Text& path, std::int64_t& uploadedDataLength, std::int64_t fileTotalLength,
                           const Text& fileMD5Info, const ChunkBody& body, const Text& applicationType,
                           bool postOrPut, const ProgressReceiver& progressDelegate, const OptionsPtr& option);

    std::atomic<double> requestTimeoutSeconds_{kDefaultTimeoutSeconds};
    // The header information made by the constructor; headerInfo() answers the configuration's
    // (the same object unless replaced there), and this one when there is no configuration.
    std::shared_ptr<httpHeaderInfo> ownHeaderInfo_;
};

// ---------------------------------------------------------------------------------------------
// Requests for this header (other helpers: write what you need below; the owner adds it above).
// ---------------------------------------------------------------------------------------------
// cs-login's requests of the first round are in (the sign-in section above).
