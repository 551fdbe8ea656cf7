// The REST adaptor's simple file operations: delete, copy, move, permission change, folder rename,
// folder time update, web link, net print, and the registration and removal of the push token.
// Each sends one request without a body and judges its answer.
//
// Only a 2xx answer counts as done. A 409 names its reason in the error body's "<Code>": a copy
// running on the server ("FileStatusError_isCopySource"/"FileStatusError_isCopyDest") is reported
// as such by every operation; what other codes mean differs per operation (see the header).

#include <string>
#include <string_view>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/xml/XmlDocument.h"

namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;
using Adaptor = RestStorageServiceAdaptor;
using Text = Adaptor::Text;

constexpr const char* kCodeCopySource = "FileStatusError_isCopySource";
constexpr const char* kCodeCopyDest = "FileStatusError_isCopyDest";
constexpr const char* kCodeResourceChanged = "ResourceChanged";
// Characters percent-encoded in user names sent as header values (besides non-ASCII).
constexpr const char* kNameEncodedCharacters = ":/?-=.";

// Request header names of these operations.
constexpr const char* kHeaderCopySrc = "x-qvr-copy-src";
constexpr const char* kHeaderMoveSrc = "x-qvr-move-src";
constexpr const char* kHeaderCreationDate = "x-qvr-creationdate";
constexpr const char* kHeaderModifyDateType = "x-modify-datetype";
constexpr const char* kHeaderClientType = "x-qvr-clienttype";

// What a 409 without a copy-activity code means to an operation.
enum class OtherConflict {
    AsCopy,   // "ResourceChanged" 14, any other code or none 5
    Done,     // the change is made or moot: judged as a success
    Failure,  // 2 (every 409, copy-activity codes included)
};

const std::string* fileOpsFindOption(const Adaptor::OptionsPtr& options, const char* key) {
    if (!options) return nullptr;
    auto it = options->find(key);
    return it == options->end() ? nullptr : &it->second;
}

// A value that cannot end the header line early.
bool isSendable(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A header name: printable ASCII without blanks and separators that would break the header line.
bool isHeaderName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == ':') return false;
    }
    return true;
}

// Adds the header when there is a value that fits on a header line.
void addHeader(ns::net::HttpRequest& request, const char* name, const Text& value) {
    if (value && isSendable(*value)) request.addRequestHeader(name, *value);
}

void addHeader(ns::net::HttpRequest& request, const char* name, const std::string* value) {
    if (value && isSendable(*value)) request.addRequestHeader(name, *value);
}

Text encodedName(const std::string& name) {
    return VHCommon::stringEncoded(name, std::string(kNameEncodedCharacters));
}

// "x-qvr-author" and the encoded "x-qvr-authorname", each when its option exists.
void addAuthorHeaders(ns::net::HttpRequest& request, const Adaptor::OptionsPtr& option) {
    addHeader(request, K::kHeaderAuthor, fileOpsFindOption(option, K::kAuthor));
    if (const std::string* name = fileOpsFindOption(option, K::kAuthorName)) {
        addHeader(request, K::kHeaderAuthorName, encodedName(*name));
    }
}

void addApiVersionHeader(ns::net::HttpRequest& request, const Adaptor::OptionsPtr& option) {
    const std::string* version = fileOpsFindOption(option, K::kApiVersion);
    if (version && !version->empty()) addHeader(request, K::kApiVersion, version);
}

void addModifyDateHeader(ns::net::HttpRequest& request) {
    request.addRequestHeader(K::kHeaderModifyDate, rfc1123String(ns::Date::now()));
}

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

// The frame's steps after the transfer: 4 when cancelled, the mapped status, else 0 after the
// notice check (the operation judges).
std::int64_t frameVerdict(Adaptor& adaptor, ns::net::HttpRequest& request, double slice,
                          std::string_view function, std::int64_t line) {
    if (adaptor.performRequest(request, slice, function, line) == R::kCancelled) return R::kCancelled;
    const std::int32_t mapped = adaptor.checkResponseStatusCode(request.responseStatusCode(), request);
    if (mapped != R::kNotRun) return mapped;
    adaptor.checkNotificationWithVersion(request.responseHeader(LoginProtocol::kInformationSeqHeader));
    return R::kNotRun;
}

// Sends the request and judges the answer of the simple operations.
std::int64_t sendAndJudge(Adaptor& adaptor, ns::net::HttpRequest& request, std::string_view function,
                          std::int64_t line, OtherConflict otherConflict, bool postPolicy) {
    if (const std::int64_t verdict = frameVerdict(adaptor, request, Adaptor::kShortSlice, function, line);
        verdict != R::kNotRun) {
        return verdict;
    }
    if (request.error()) return R::kFailure;
    const int status = request.responseStatusCode();
    if (status == 409) {
        if (otherConflict == OtherConflict::Failure) return R::kFailure;
        const Text code = Adaptor::conflictErrorCode(request.responseString());
        if (code == kCodeCopySource) return R::kCopySourceBusy;
        if (code == kCodeCopyDest) return R::kCopyDestBusy;
        if (otherConflict == OtherConflict::AsCopy) {
            return code == kCodeResourceChanged ? R::kResourceChanged : R::kRenameConflict;
        }
    } else if (!isSuccessStatus(status)) {
        return R::kFailure;
    }
    if (postPolicy) adaptor.postNotification(Adaptor::responseHeaderDictionary(request));
    return R::kSuccess;
}

// The path without its last two components.
std::string grandparentPath(const std::string& path) {
    return ns::deletingLastPathComponent(ns::deletingLastPathComponent(path));
}

Text ownerEntryValue(const ns::Value::Dictionary& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->second.isString()) return std::nullopt;
    return it->second.stringValue();
}

// The token as one path segment: only unreserved characters stay, and a segment of dots alone is
// encoded too, so that the dot-segment removal of URL handling cannot move the request elsewhere.
std::string encodedTokenSegment(const std::string& token) {
    static const ns::CharacterSet allowed =
        ns::CharacterSet::fromString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    if (token == "." || token == "..") {
        std::string out;
        for (std::size_t i = 0; i < token.size(); ++i) out += "%2E";
        return out;
    }
    return ns::percentEncode(token, allowed);
}

bool hasToken(const Text& token) {
    return token && !token->empty();
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Answer readers

Text RestStorageServiceAdaptor::conflictErrorCode(const std::string& answer) {
    static constexpr std::string_view kOpen = "<Code>";
    const std::size_t open = answer.find(kOpen);
    if (open == std::string::npos) return std::nullopt;
    const std::size_t start = open + kOpen.size();
    const std::size_t close = answer.find("</Code>");
    if (close == std::string::npos || close < start) return std::nullopt;
    return answer.substr(start, close - start);
}

bool RestStorageServiceAdaptor::readNetPrintAnswer(const ns::Data& answer, Text& detail, Text& faultDetail) {
    const std::string_view bytes(reinterpret_cast<const char*>(answer.data()), answer.size());
    const auto doc = ns::XmlDocument::parse(bytes);
    if (!doc) return false;
    const ns::XmlNode info = doc->root().firstChildElement("ResultInfo");
    if (!info) return true;
    if (const ns::XmlNode node = info.firstChildElement("detail")) detail = node.text();
    if (const ns::XmlNode node = info.firstChildElement("faultdetail")) faultDetail = node.text();
    return true;
}

std::string RestStorageServiceAdaptor::pushTokenPath(std::string_view functionWord,
                                                     const std::string& token) {
    return "/" + std::string(functionWord) + "/" + kPushDeviceWord + "/" + encodedTokenSegment(token);
}

// ------------------------------------------------------------------------------------------------
// Delete, copy, move, permission change, folder rename, folder time update

std::int64_t RestStorageServiceAdaptor::rm(const Text& path, const Text& applicationType,
                                           const OptionsPtr& option) {
    auto request = newRequest(storageUrl(path.value_or("")), "DELETE");
    makeHeader(*request, applicationType);
    addApiVersionHeader(*request, option);
    return sendAndJudge(*this, *request, "rm", __LINE__, OtherConflict::Done, true);
}

std::int64_t RestStorageServiceAdaptor::cp(const Text& path, const Text& sourceFile,
                                           const Text& applicationType, bool postOrPut,
                                           std::int64_t accessFlag, const OptionsPtr& option) {
    return cpOverwriteFlag(path, sourceFile, applicationType, postOrPut, accessFlag, false, option);
}

std::int64_t RestStorageServiceAdaptor::cpOverwriteFlag(const Text& path, const Text& sourceFile,
                                                        const Text& applicationType, bool /*postOrPut*/,
                                                        std::int64_t accessFlag, bool overwriteFlag,
                                                        const OptionsPtr& option) {
    // Inside a virtual shared folder the server takes the copy at the folder's grandparent and
    // files it under the folder's owner.
    const std::string destination = standardizePath(path.value_or(""));
    const auto virtualOwner = userIDWithVirtualPath(destination);
    auto request = newRequest(storageUrl(virtualOwner ? grandparentPath(destination) : destination), "PUT");
    makeHeader(*request, applicationType);

    addHeader(*request, kHeaderCopySrc, sourceFile);
    request->addRequestHeader(K::kHeaderEditPermission, std::to_string(accessFlag));
    request->addRequestHeader(K::kHeaderUpType, overwriteFlag ? "0" : "1");
    if (option) {
        if (const std::string* name = fileOpsFindOption(option, K::kOwnerName)) {
            const Text owned = virtualOwner ? ownerEntryValue(*virtualOwner, kOwnerNameKey) : Text(*name);
            if (owned) addHeader(*request, K::kHeaderOwnerName, encodedName(*owned));
        }
        addHeader(*request, kHeaderCreationDate, fileOpsFindOption(option, K::kCreationDate));
        if (const std::string* owner = fileOpsFindOption(option, K::kOwner)) {
            addHeader(*request, K::kHeaderOwner,
                      virtualOwner ? ownerEntryValue(*virtualOwner, kOwnerKey) : *owner);
        }
        addAuthorHeaders(*request, option);
        for (const char* key :
             {K::kHeaderUserId, K::kHeaderUserName, K::kHeaderOwner, K::kHeaderOwnerName, K::kHeaderUpType}) {
            addHeader(*request, key, fileOpsFindOption(option, key));
        }
    }
    addModifyDateHeader(*request);
    return sendAndJudge(*this, *request, "cp", __LINE__, OtherConflict::AsCopy, true);
}

std::int64_t RestStorageServiceAdaptor::mvOption(const Text& path, const Text& sourceFile,
                                                 const Text& applicationType, bool /*postOrPut*/,
                                                 const OptionsPtr& option) {
    auto request = newRequest(storageUrl(path.value_or("")), "PUT");
    addAuthorHeaders(*request, option);
    const std::string* upType = fileOpsFindOption(option, K::kHeaderUpType);
    addHeader(*request, K::kHeaderUpType, upType ? Text(*upType) : Text("1"));
    addModifyDateHeader(*request);
    makeHeader(*request, applicationType);
    // A move that carries the rename source is a folder rename.
    if (const std::string* renameSource = fileOpsFindOption(option, K::kHeaderFolderRenameSrc)) {
        addHeader(*request, K::kHeaderFolderRenameSrc, renameSource);
    } else {
        addHeader(*request, kHeaderMoveSrc, sourceFile);
    }
    addApiVersionHeader(*request, option);
    for (const char* key : {K::kHeaderModifyDate, K::kHeaderAuthor, K::kHeaderAuthorName,
                            K::kHeaderEditPermission, K::kHeaderUserId, K::kHeaderUserName}) {
        addHeader(*request, key, fileOpsFindOption(option, key));
    }
    return sendAndJudge(*this, *request, "mv", __LINE__, OtherConflict::AsCopy, true);
}

std::int64_t RestStorageServiceAdaptor::chmod(const Text& path, const Text& applicationType,
                                              bool /*postOrPut*/, std::int64_t accessFlag) {
    auto request = newRequest(storageUrl(path.value_or("")), "PUT");
    makeHeader(*request, applicationType);
    request->addRequestHeader(K::kHeaderEditPermission, std::to_string(accessFlag));
    return sendAndJudge(*this, *request, "chmod", __LINE__, OtherConflict::Done, false);
}

std::int64_t RestStorageServiceAdaptor::change(const Text& path, const Text& sourceFile,
                                               const Text& applicationType, bool /*postOrPut*/,
                                               const OptionsPtr& option) {
    auto request = newRequest(storageUrl(path.value_or("")), "PUT");
    addAuthorHeaders(*request, option);
    request->addRequestHeader(K::kHeaderUpType, "1");
    addModifyDateHeader(*request);
    makeHeader(*request, applicationType);
    addHeader(*request, K::kHeaderFolderRenameSrc, sourceFile);
    addApiVersionHeader(*request, option);
    return sendAndJudge(*this, *request, "change", __LINE__, OtherConflict::AsCopy, true);
}

std::int64_t RestStorageServiceAdaptor::update(const Text& path, const Text& applicationType,
                                               bool /*postOrPut*/, const OptionsPtr& option) {
    auto request = newRequest(storageUrl(path.value_or("")), "POST");
    addAuthorHeaders(*request, option);
    if (const std::string* dateType = fileOpsFindOption(option, K::kDateType)) {
        const std::int64_t type = ns::integerValue(*dateType);
        if (type >= 1 && type <= 3) request->addRequestHeader(kHeaderModifyDateType, std::to_string(type));
    }
    request->addRequestHeader(K::kHeaderUpType, "1");
    addModifyDateHeader(*request);
    makeHeader(*request, applicationType);
    return sendAndJudge(*this, *request, "update", __LINE__, OtherConflict::Failure, true);
}

// ------------------------------------------------------------------------------------------------
// Web link and net print

std::int64_t RestStorageServiceAdaptor::publish(const Text& path, const Text& applicationType,
                                                const OptionsPtr& option, const DataPtr& resData) {
    auto request = newRequest(storageUrl("/MAKEURL"), "POST");
    makeHeader(*request, applicationType);
    addHeader(*request, "x-qvr-makeurl-valid-day", fileOpsFindOption(option, K::kPeriod));
    addHeader(*request, "x-qvr-makeurl-download-limit", fileOpsFindOption(option, K::kTimes));
    addHeader(*request, "x-qvr-makeurl-needpass", fileOpsFindOption(option, K::kNeedPassword));
    request->addRequestHeader("x-qvr-makeurl-folder", "");
    addHeader(*request, "x-qvr-makeurl-file", path);

    if (const std::int64_t verdict = frameVerdict(*this, *request, kShortSlice, "publish", __LINE__);
        verdict != R::kNotRun) {
        return verdict;
    }
    const int status = request->responseStatusCode();
    const std::string answer = request->responseString();
    if (!request->error() && status == 200) {
        postNotification(responseHeaderDictionary(*request));
        if (resData) resData->insert(resData->end(), answer.begin(), answer.end());
        return R::kSuccess;
    }
    if (!request->error() && status == 409) {
        const Text code = conflictErrorCode(answer);
        if (code == kCodeCopySource) return R::kCopySourceBusy;
        if (code == kCodeCopyDest) return R::kCopyDestBusy;
    }

    // Every other failure tells the user why, with the server's message when it gave one.
    Text title;
    if (status == 503) title = ns::localizedString("word_other_error");
    Text message;
    if (const auto doc = ns::XmlDocument::parse(answer, "UTF-8")) {
        if (const ns::XmlNode node = doc->root().firstChildElement("Message")) message = node.text();
    }
    if (!message && !title) message = ns::localizedString("message_can_not_link_create");
    NeighbourServices::alertWithTitleMessage(title, message);
    return R::kFailure;
}

std::int64_t RestStorageServiceAdaptor::netPrint(const Text& path, const Text& password, const Text& day,
                                                 Text& outputMessage, Text& outputMessage2) {
    auto request = newRequest(storageUrl("/NETPRINT"), "POST");
    makeHeader(*request, std::string("file"));
    addHeader(*request, "x-qvr-netprint-file", path);
    addHeader(*request, "x-qvr-netprint-password", password);
    addHeader(*request, "x-qvr-netprint-keepday", day);

    if (const std::int64_t verdict = frameVerdict(*this, *request, kLongSlice, "netPrint", __LINE__);
        verdict != R::kNotRun) {
        return verdict;
    }
    // The status decides; the body only adds the server's messages. A body that is empty or not
    // XML gives no message and changes nothing: a registration the server accepted (200) is a
    // success, and a conflict (409) stays a conflict.
    readNetPrintAnswer(request->responseData(), outputMessage, outputMessage2);
    const int status = request->responseStatusCode();
    if (status == 409) {
        const Text code = conflictErrorCode(request->responseString());
        if (code == kCodeCopySource) return R::kCopySourceBusy;
        if (code == kCodeCopyDest) return R::kCopyDestBusy;
        return R::kConflict;
    }
    if (request->error()) return R::kFailure;
    return status == 200 ? R::kSuccess : R::kFailure;
}

// ------------------------------------------------------------------------------------------------
// Push token

std::int64_t RestStorageServiceAdaptor::regist(const Text& path, const OptionsPtr& inputOption) {
    if (!hasToken(path)) return R::kFailure;
    auto request = newRequest(storageUrl(pushTokenPath("TOKENREGIST", *path)), "POST");
    addAuthorHeaders(*request, inputOption);
    request->addRequestHeader(kHeaderClientType, kPushClientType);
    request->setTimeoutSeconds(kPushTokenTimeoutSeconds);
    makeHeader(*request, std::nullopt);
    request->addRequestHeader(K::kApiVersion, kPushTokenApiVersion);

    // What a later removal needs when this sign-in is gone: the URL and the headers as sent.
    ns::Value::Dictionary saved;
    saved[K::kUrl] = storageUrl(pushTokenPath("UNTOKENREGIST", *path));
    for (const auto& [name, value] : request->requestHeaders()) saved[name] = value;
    ns::NotificationCenter::defaultCenter().post(kNotificationPushUnregistInfo, nullptr,
                                                 ns::Value(std::move(saved)));

    return sendAndJudge(*this, *request, "regist", __LINE__, OtherConflict::Failure, true);
}

std::int64_t RestStorageServiceAdaptor::unregist(const Text& path, const OptionsPtr& inputOption) {
    const std::string* url = fileOpsFindOption(inputOption, K::kUrl);
    if (!url || url->empty()) return unregistCurrent(path, inputOption);
    return unregistOld(path, inputOption);
}

std::int64_t RestStorageServiceAdaptor::unregistCurrent(const Text& path, const OptionsPtr& /*inputOption*/) {
    if (!hasToken(path)) return R::kFailure;
    auto request = newRequest(storageUrl(pushTokenPath("UNTOKENREGIST", *path)), "DELETE");
    makeHeader(*request, std::nullopt);
    request->addRequestHeader(K::kApiVersion, kPushTokenApiVersion);
    request->setTimeoutSeconds(kPushTokenTimeoutSeconds);
    return sendAndJudge(*this, *request, "unregistCurrent", __LINE__, OtherConflict::Failure, false);
}

std::int64_t RestStorageServiceAdaptor::unregistOld(const Text& /*path*/, const OptionsPtr& inputOption) {
    const std::string* url = fileOpsFindOption(inputOption, K::kUrl);
    if (!url || !(url->starts_with("https://") || url->starts_with("http://")) || !isSendable(*url)) {
        return R::kFailure;
    }
    // The saved headers are the only ones: they carry the authorization of the sign-in that
    // registered the token. Proxy and certificate validation come from newRequest.
    auto request = newRequest(*url, "DELETE");
    request->setTimeoutSeconds(kPushTokenTimeoutSeconds);
    for (const auto& [name, value] : *inputOption) {
        if (name == K::kUrl || !isHeaderName(name)) continue;
        addHeader(*request, name.c_str(), &value);
    }
    return sendAndJudge(*this, *request, "unregistOld", __LINE__, OtherConflict::Failure, false);
}
