#include "CloudServiceSDK/CloudService/CommonFunctions.h"

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/HostInfo.h"
#include "platform/security/UUID.h"
#include "platform/xml/XmlDocument.h"

namespace {

constexpr std::string_view kEllipsis = " ...";
constexpr std::size_t kMaxStandardizedPathLength = 1024;

bool isPdfImageRoot(std::string_view path) {
    return path.starts_with("/PDF/") || path.starts_with("/SHAREPDF/");
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<std::string> userDefaultsString(const char* key) {
    return ns::UserDefaults::standardUserDefaults()->stringForKey(key);
}

// "ja_JP.UTF-8@euro" -> "ja_JP"
std::string localeFromEnvironmentValue(std::string_view value) {
    const std::size_t end = value.find_first_of(".@");
    return std::string(value.substr(0, end));
}

}  // namespace

std::string truncateWithEllipsis(std::string_view text, std::int64_t n) {
    if (n >= 0 && ns::utf16Length(text) <= static_cast<std::uint64_t>(n)) return std::string(text);
    if (n < static_cast<std::int64_t>(kEllipsis.size())) return std::string(kEllipsis);
    std::string out = ns::substringToIndex(text, static_cast<std::size_t>(n) - kEllipsis.size());
    out += kEllipsis;
    return out;
}

std::uint64_t getFreeMemory() {
    return ns::freeMemoryBytes();
}

bool isAudioExtension(std::string_view extension) {
    for (const char* e : {"mp3", "wav", "m4a", "qt"}) {
        if (ns::caseInsensitiveCompare(extension, e) == 0) return true;
    }
    return false;
}

bool isTiffExtension(std::string_view extension) {
    return ns::caseInsensitiveCompare(extension, "tif") == 0 ||
           ns::caseInsensitiveCompare(extension, "tiff") == 0;
}

std::optional<std::string> stringFromTextData(const ns::Data& data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    std::optional<std::string> text;
    if (ns::isValidUTF8(bytes)) {
        text = std::string(bytes);
    } else {
        text = ns::decodeShiftJIS(bytes);
    }
    if (!text) return std::nullopt;
    return ns::replacingOccurrences(*text, "\r\n", "\n");
}

void runOnGlobalQueue(std::function<void()> block) {
    VHCommon::runInBackground(std::move(block));
}

std::string standardizePath(std::string_view path) {
    if (ns::utf16Length(path) > kMaxStandardizedPathLength) return std::string(path);
    return ns::standardizingPath(path);
}

int preferredLanguageCheck() {
    std::string language;
    if (auto list = ns::UserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
        list && !list->empty()) {
        if (const std::string* first = list->front().asString()) language = *first;
    }
    if (language == "ja" || language.starts_with("ja-")) return 0;
    if (language == "zh-Hans") return 2;
    return 1;
}

bool isNonJapaneseLanguage() {
    return preferredLanguageCheck() != 0;
}

std::string stringTableLanguage() {
    switch (preferredLanguageCheck()) {
        case 0:
            return "ja";
        case 2:
            return "zh-Hans";
        default:
            return "en";
    }
}

void applyPreferredLanguage() {
    const std::vector<std::string> environment = ns::environmentLanguages();
    if (!environment.empty()) {
        ns::Value::Array list(environment.begin(), environment.end());
        ns::UserDefaults::standardUserDefaults()->registerDefaults({{"AppleLanguages", ns::Value(list)}});
    }
    ns::setPreferredLanguage(stringTableLanguage());
}

std::string currentLocaleIdentifier() {
    if (auto setting = userDefaultsString("AppleLocale"); setting && !setting->empty()) return *setting;
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string id = localeFromEnvironmentValue(value);
            if (!id.empty() && id != "C" && id != "POSIX") return id;
            break;
        }
    }
    return "en_US_POSIX";
}

bool isNonJapanRegion() {
    return !currentLocaleIdentifier().ends_with("_JP");
}

bool isChineseDates() {
    return preferredLanguageCheck() == 2 && isNonJapanRegion();
}

std::string getEnglishMonthAbbreviation(std::int64_t month) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "Jun.",
                                                            "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    if (month < 1 || month > 12) return {};
    return kMonths[static_cast<std::size_t>(month - 1)];
}

std::string makeUUIDString() {
    return ns::makeUUIDString();
}

std::string makeRequestId() {
    std::string id = makeUUIDString().substr(0, 8);
    for (char& c : id) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return id;
}

bool isEmptyString(const std::optional<std::string>& text) {
    return !text || text->empty();
}

bool isPdfFirstPagePath(const std::optional<std::string>& path) {
    return path && isPdfImageRoot(*path) && path->ends_with("pageno=1");
}

bool isPdfPagePath(const std::optional<std::string>& path) {
    return path && isPdfImageRoot(*path) && path->find("?pageno=") != std::string::npos;
}

std::optional<std::map<std::string, std::string>> parseErrorXml(const std::optional<std::string>& body) {
    if (!body || body->empty()) return std::nullopt;
    std::map<std::string, std::string> out;
    auto doc = ns::XmlDocument::parse(*body, "UTF-8");
    if (!doc) return out;
    for (const ns::XmlNode& child : doc->root().childElements()) {
        const std::string name = child.localName();
        if (name != "Code" && name != "Message" && name != "RequestId") continue;
        if (auto text = child.content()) out[name] = std::move(*text);
    }
    return out;
}

std::optional<std::string> trimBlanks(const std::optional<std::string>& text) {
    if (!text || text->empty()) return text;
    std::size_t begin = 0;
    std::size_t end = text->size();
    while (begin < end && isBlank((*text)[begin])) ++begin;
    while (end > begin && isBlank((*text)[end - 1])) --end;
    if (begin == end) return text;
    return text->substr(begin, end - begin);
}

std::string localizeTitlePath(const std::optional<std::string>& firstKey,
                              const std::optional<std::string>& secondKey) {
    if (isEmptyString(firstKey)) return secondKey ? ns::localizedString(*secondKey) : std::string();
    std::string title = ns::localizedString(*firstKey);
    if (!isEmptyString(secondKey)) title = ns::appendingPathComponent(title, ns::localizedString(*secondKey));
    return title;
}

double getStatusBarOffset() {
    return systemVersionFloat() <= 6.9f ? 20.0 : 0.0;
}

float systemVersionFloat() {
    auto version = userDefaultsString("SystemVersion");
    if (!version || version->empty()) version = kDefaultSystemVersion;
    return static_cast<float>(ns::doubleValue(*version));
}
