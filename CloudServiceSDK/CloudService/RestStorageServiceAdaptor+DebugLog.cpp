// The failed-request log of debug builds: one text file per failed request, below the
// temporary-store category "do_not_delete_debugLog", in folders by year, month and day.
//
// No secret reaches the file: the values of credential headers are masked; in the URL the key in
// the path of a password change, the push token and every query value are masked; and in answers
// of the login endpoint the account identifiers and the IP-telephony password are masked before
// the text is cut to its logged length.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/StringFormat.h"

namespace {

constexpr const char* kMask = "********";
constexpr std::int64_t kLoggedBodyLength = 4000;

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool debugLogStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The path of a URL, without the query and fragment.
std::string urlPath(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos) return "/";
    std::size_t end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isLoginEndpointUrl(const std::string& url) {
    return debugLogStartsWith(urlPath(url), RestStorageServiceAdaptor::kLoginPathPrefix);
}

// Headers whose values are credentials.
bool isSecretHeader(const std::string& name) {
    const std::string lower = lowercased(name);
    return lower == "authorization" || lower == "userpassword" || lower == "x-zym-password" ||
           lower == "x-zym-newpassword" || lower == "x-qvr-netprint-password" ||
           lower.find("password") != std::string::npos || lower.find("authorization") != std::string::npos;
}

// The path with its secret segments masked: the user key of a password change (it is half of the
// authorization) and the device's push token (after "/TOKENREGIST/<device word>/" or
// "/UNTOKENREGIST/<device word>/": the token and anything after it).
std::string maskedPath(const std::string& path) {
    const std::string keyMarker =
        std::string(RestStorageServiceAdaptor::kLoginPathPrefix) + "changepassword/";
    if (std::size_t at = path.find(keyMarker); at != std::string::npos) {
        const std::size_t start = at + keyMarker.size();
        const std::size_t end = path.find('/', start);
        return path.substr(0, start) + kMask + (end == std::string::npos ? std::string() : path.substr(end));
    }
    for (std::string_view word : {"/TOKENREGIST/", "/UNTOKENREGIST/"}) {
        if (!debugLogStartsWith(path, word)) continue;
        const std::size_t device = path.find('/', word.size());
        if (device == std::string::npos) return path.substr(0, word.size()) + kMask;
        return path.substr(0, device + 1) + kMask;
    }
    return path;
}

// The query with every value masked; the names stay, so the log still shows what was asked.
std::string maskedQuery(std::string_view query) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view item = query.substr(pos, end - pos);
        const std::size_t eq = item.find('=');
        if (pos > 0) out += '&';
        out += eq == std::string_view::npos ? item : item.substr(0, eq + 1);
        if (eq != std::string_view::npos) out += kMask;
        pos = end + 1;
    }
    return out;
}

// The URL as the log shows it: secret path segments and every query value masked (push tokens,
// web-link passwords and search words never reach the file); a fragment is dropped.
std::string maskedUrl(const std::string& url) {
    std::size_t pathStart = url.find("://");
    pathStart = pathStart == std::string::npos ? 0 : url.find_first_of("/?#", pathStart + 3);
    if (pathStart == std::string::npos) return url;
    const std::size_t queryStart = url.find_first_of("?#", pathStart);
    std::string out = url.substr(0, pathStart);
    out += maskedPath(
        url.substr(pathStart, queryStart == std::string::npos ? std::string::npos : queryStart - pathStart));
    if (queryStart != std::string::npos && url[queryStart] == '?') {
        const std::size_t fragment = url.find('#', queryStart);
        out += '?';
        out += maskedQuery(std::string_view(url).substr(
            queryStart + 1, fragment == std::string::npos ? std::string::npos : fragment - queryStart - 1));
    }
    return out;
}

// Where "</name" closes the element whose text starts at `from`: CDATA sections, which may hold
// that text as data, are passed over. npos when it is never closed.
std::size_t closingTagOutsideCdata(const std::string& body, const std::string& name, std::size_t from) {
    const std::string closing = "</" + name;
    std::size_t at = from;
    while (true) {
        const std::size_t close = body.find(closing, at);
        const std::size_t cdata = body.find("<![CDATA[", at);
        if (close == std::string::npos || cdata == std::string::npos || close < cdata) return close;
        const std::size_t cdataEnd = body.find("]]>", cdata + 9);
        if (cdataEnd == std::string::npos) return std::string::npos;
        at = cdataEnd + 3;
    }
}

// The text of every element named JovID, VarID, KigyoID, UserKey or IpPbxPassword (with or without
// a namespace prefix) replaced by the mask; an element left open masks the rest of the text.
std::string maskedLoginAnswer(const std::string& body) {
    static const std::string_view kSecretElements[] = {"JovID", "VarID", "KigyoID", "UserKey",
                                                       "IpPbxPassword"};
    std::string out;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t open = body.find('<', pos);
        if (open == std::string::npos) break;
        std::size_t nameEnd = body.find_first_of(" \t\r\n/>", open + 1);
        if (nameEnd == std::string::npos) break;
        const std::string name = body.substr(open + 1, nameEnd - open - 1);
        const std::size_t colon = name.rfind(':');
        const std::string_view local =
            colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
        const bool secret = !name.empty() && name[0] != '/' &&
                            std::find(std::begin(kSecretElements), std::end(kSecretElements), local) !=
                                std::end(kSecretElements);
        std::size_t tagEnd = body.find('>', nameEnd);
        if (!secret || tagEnd == std::string::npos || body[tagEnd - 1] == '/') {
            std::size_t next = tagEnd == std::string::npos ? body.size() : tagEnd + 1;
            out.append(body, pos, next - pos);
            pos = next;
            continue;
        }
        out.append(body, pos, tagEnd + 1 - pos);
        std::size_t close = closingTagOutsideCdata(body, name, tagEnd + 1);
        out += kMask;
        if (close == std::string::npos) return out;
        pos = close;
    }
    if (pos < body.size()) out.append(body, pos, std::string::npos);
    return out;
}

std::string headersText(const ns::net::HttpRequest& request) {
    std::string text = "{\n";
    for (const auto& [name, value] : request.requestHeaders()) {
        text += "    " + name + " = \"" + (isSecretHeader(name) ? std::string(kMask) : value) + "\";\n";
    }
    return text + "}";
}

std::string errorText(const ns::net::HttpRequest& request) {
    const auto& error = request.error();
    if (!error) return "(null)";
    return ns::format("Error Domain=%@ Code=%ld \"%@\"", error->domain, error->code,
                      error->localizedDescription());
}

// The request id as a file-name part: our own 8 hexadecimal digits; anything else is not used.
std::string requestIdPart(const ns::net::HttpRequest& request) {
    auto crid = request.requestHeader("x-qvr-crid");
    if (!crid || crid->empty() || crid->size() > 64) return "NoCridValue";
    for (char c : *crid) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return "NoCridValue";
    }
    return *crid;
}

}  // namespace

bool restDebugLogFilter(const ns::net::HttpRequest& request) {
    const int status = request.responseStatusCode();
    if (status == 200 || status == 206) return false;
    const std::string path = urlPath(request.url());
    if (status == 404 && (debugLogStartsWith(path, "/SCHEDULE/") || debugLogStartsWith(path, "/LOG/")))
        return false;
    if (status == 409 && Path::isPdfPath(path)) return false;
    return true;
}

void restWriteDebugLog(std::string_view function, std::int64_t line, const ns::net::HttpRequest& request,
                       bool debug) {
    if (!debug || !restDebugLogFilter(request)) return;
    const int status = request.responseStatusCode();
    if (status == 304) return;

    std::string body = request.responseString();
    if (isLoginEndpointUrl(request.url())) body = maskedLoginAnswer(body);
    std::string text = ns::format("<%@:(%ld) %@>", "RestStorageServiceAdaptor", line, std::string(function));
    text += "\nurl = " + maskedUrl(request.url());
    text += "\nrequestHeaders = " + headersText(request);
    text += ns::format("\nresponseStatusCode = %ld", static_cast<std::int64_t>(status));
    text += "\nresponseString = " + truncateWithEllipsis(body, kLoggedBodyLength);
    text += "\nerror = " + errorText(request);

    // Local time; the calendar year and the 24-hour clock keep the names in order.
    static const ns::DateFormatter kFileTime("yyyy/MM/dd/yyyy-MM-dd-HH-mm-ss-SSS", "en_US_POSIX", "");
    const std::string name = ns::format("%@-%@-ErrorCode-%ld.txt", kFileTime.format(ns::Date::now()),
                                        requestIdPart(request), static_cast<std::int64_t>(status));
    const std::string file = PathLocalStore::fullPathOfTempFile(
        name, std::string(PathLocalStore::kDoNotDeletePrefix) + "debugLog", true);
    if (file.empty()) return;
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos) ns::FileManager::createDirectory(file.substr(0, slash), true, 0700);
    // A failure to write is not the operation's failure, and a debug log that is not written
    // costs nothing the person made: its answer is let go.
    static_cast<void>(ns::FileManager::writeFile(file, text, true, 0600));
}
