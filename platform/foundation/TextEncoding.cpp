#include "platform/foundation/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <memory>

#include "platform/foundation/Utf8.h"

namespace ns {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

std::string simplified(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The ICU name of a charset name, "" for UTF-8.
std::string icuName(std::string_view charset) {
    const std::string s = simplified(charset);
    if (s.empty() || s == "utf8") return "";
    if (s == "shiftjis" || s == "sjis" || s == "cp932" || s == "windows31j" || s == "ms932" || s == "xsjis" ||
        s == "mskanji" || s == "csshiftjis") {
        return "windows-31j";
    }
    if (s == "eucjp" || s == "xeucjp") return "EUC-JP";
    if (s == "iso88591" || s == "latin1" || s == "l1") return "ISO-8859-1";
    if (s == "usascii" || s == "ascii") return "US-ASCII";
    return std::string(charset);
}

Converter open(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

std::string_view withoutUtf8Bom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    return utf8::isValid(bytes);
}

std::optional<std::string> decodeShiftJIS(std::string_view bytes) {
    return decodeText(bytes, "Shift_JIS");
}

std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset) {
    const std::string name = icuName(charset);
    if (name.empty()) {
        if (!utf8::isValid(bytes)) return std::nullopt;
        return std::string(withoutUtf8Bom(bytes));
    }
    Converter conv = open(name);
    if (!conv) return std::nullopt;
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    UChar* target = reinterpret_cast<UChar*>(units.data());
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, target + units.size(), &source, bytes.data() + bytes.size(), nullptr,
                   true, &status);
    if (U_FAILURE(status)) return std::nullopt;
    const int32_t length = static_cast<int32_t>(target - reinterpret_cast<UChar*>(units.data()));
    std::string out;
    icu::UnicodeString(false, reinterpret_cast<const UChar*>(units.data()), length).toUTF8String(out);
    return std::string(withoutUtf8Bom(out));
}

std::optional<std::string> encodeText(std::string_view text, std::string_view charset) {
    if (!utf8::isValid(text)) return std::nullopt;
    const std::string name = icuName(charset);
    if (name.empty()) return std::string(text);
    Converter conv = open(name);
    if (!conv) return std::nullopt;
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out(static_cast<std::size_t>(u.length()) * 4 + 8, '\0');
    char* target = out.data();
    const UChar* source = u.getBuffer();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(conv.get(), &target, out.data() + out.size(), &source, source + u.length(), nullptr,
                     true, &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

}  // namespace ns
