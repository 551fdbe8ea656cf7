/*
 * Turns a form's JSON text into one-line XML and prepares the related photo name edits and script
 * call. Text is first repaired (broken UTF-8, then unpaired surrogate escapes), parsed with member
 * order kept, and walked recursively into elements. Decoding goes through one routine that
 * replaces malformed bytes, so the name check, XML escaping and script quoting all work on whole
 * code points. The functions share no mutable state and can be called in any order.
 */
#include "Classes/viewers/EHTMLFormData.h"

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Expects a code point that UTF-8 may encode, which codePoints guarantees; nothing is checked
// here. Example: U+3042 takes the three-byte branch and gives E3 81 82.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of a text; each malformed sequence (overlong, surrogate, past U+10FFFF,
// truncated, stray continuation byte) is one U+FFFD.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    points.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            points.push_back(b0);
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        // Lead bytes outside these three ranges leave length at 0 and so count as malformed: 80 to
        // BF are continuation bytes, C0 and C1 could only start overlong forms, and F5 and above
        // would pass U+10FFFF.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
            minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
            minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
            minimum = 0x10000;
        }
        // The length test comes first so that the loop never reads past the end of a truncated
        // sequence.
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (b & 0x3F);
        }
        // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below the minimum 0x800;
        // ED A0 80 decodes to the surrogate D800; F4 90 80 80 decodes to 0x110000.
        if (ok && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            points.push_back(0xFFFD);
            // Only the lead byte and the continuation bytes after it are dropped. In E3 81 41 the
            // first two bytes become one U+FFFD and the letter A survives.
            ++i;
            // Skip the continuation bytes that belong to the broken sequence.
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        points.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : codePoints(text)) appendUtf8(out, c);
    return out;
}

// The XML name-start ranges without the colon, so a key such as "a:b" is refused and no undeclared
// namespace prefix can reach the output.
bool isNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Characters an XML 1.0 document may carry.
bool isXMLChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void appendEscapedText(std::string& out, const std::string& text) {
    for (char32_t c : codePoints(text)) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '\n' || c == '\r' || c == '\t') {
            // As references: the data file stays one line, and a CR reads back as a CR (a parser
            // turns a literal one into LF and a literal TAB in an attribute into a space).
            out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        } else if (!isXMLChar(c)) {
            out += kReplacement;
        } else {
            appendUtf8(out, c);
        }
    }
}

// Writes each member as an element, in order. A key that is no XML name is dropped with everything
// below it. Numbers, booleans, null and arrays keep their element but leave it empty; only strings
// and nested objects give content.
void appendMembers(std::string& out, const nlohmann::ordered_json& object, int depth) {
    // Bounds the recursion. The caller has already written the opening tag and still writes the
    // closing one, so an object nested too deep becomes an empty element and the XML stays well
    // formed.
    if (depth > EHTMLFormData::kMaxDepth) return;
    for (const auto& [key, value] : object.items()) {
        if (!EHTMLFormData::isXMLName(key)) continue;
        out += "<" + key + ">";
        if (value.is_object()) {
            appendMembers(out, value, depth + 1);
        } else if (value.is_string()) {
            appendEscapedText(out, value.get_ref<const std::string&>());
        }
        out += "</" + key + ">";
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of "\uXXXX" at `at`, or -1.
long escapeAt(const std::string& text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int h = hexValue(text[k]);
        if (h < 0) return -1;
        value = value * 16 + h;
    }
    return value;
}

}  // namespace

// The round trip through validUtf8 is needed because U+FFFD is itself an allowed name character:
// without it, a broken byte would decode to U+FFFD and pass. "_1" is accepted, "1a" is not.
bool EHTMLFormData::isXMLName(std::string_view name) {
    if (name.empty()) return false;
    // A name that is not valid UTF-8 is not a name.
    if (validUtf8(name) != name) return false;
    const auto points = codePoints(name);
    if (!isNameStart(points.front())) return false;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!isNameChar(points[i])) return false;
    return true;
}

// Repairs what would make the parser reject the whole text: invalid UTF-8 and surrogate escapes
// without a partner. One bad character then costs only itself, not all the form's data. Other
// syntax errors are left for the parser.
std::string EHTMLFormData::sanitizedJSONText(std::string_view json) {
    const std::string text = validUtf8(json);
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        const long value = escapeAt(text, i);
        if (value < 0) {
            // Another escape (or a broken one, which the parser refuses): copied as it stands.
            out += c;
            // The escaped character is copied together with its backslash, so an escaped quote
            // does not end the string and the second backslash of a pair is not taken for the
            // start of a new escape.
            if (i + 1 < text.size()) out += text[i + 1];
            i += 2;
            continue;
        }
        if (value >= 0xD800 && value <= 0xDBFF) {
            const long low = escapeAt(text, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, i, 12);
                i += 12;
                continue;
            }
            out += "\\uFFFD";
            i += 6;
            continue;
        }
        if (value >= 0xDC00 && value <= 0xDFFF) {
            out += "\\uFFFD";
            i += 6;
            continue;
        }
        out.append(text, i, 6);
        i += 6;
    }
    return out;
}

std::string EHTMLFormData::xmlFromJSONText(std::string_view json) {
    std::string out = std::string(kDeclaration) + "<root>";
    // With exceptions turned off, a syntax error gives a discarded value. That, or a top-level
    // value that is not an object, yields a root element without members.
    const auto parsed = nlohmann::ordered_json::parse(sanitizedJSONText(json), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) appendMembers(out, parsed, 1);
    out += kRootClose;
    return out;
}

// Replaces the content of the first photo element and reports the previous name in oldName.
// Without a complete element, a new one is inserted before the root's closing tag; without that
// tag either, the change is returned as constructed.
EHTMLFormData::PhotoChange EHTMLFormData::withPhotoName(const std::string& xml, const std::string& newName) {
    PhotoChange change;
    const std::string open = kPhotoOpen;
    const std::string close = kPhotoClose;
    const auto start = xml.find(open);
    // The search starts behind the opening tag, so a closing tag standing earlier in the text is
    // not paired with it.
    const auto end = start == std::string::npos ? std::string::npos : xml.find(close, start + open.size());
    if (start != std::string::npos && end != std::string::npos) {
        const auto nameStart = start + open.size();
        change.oldName = xml.substr(nameStart, end - nameStart);
        change.text = xml.substr(0, nameStart) + newName + xml.substr(end);
        return change;
    }
    const auto root = xml.find(kRootClose);
    if (root == std::string::npos) return change;
    change.text = xml.substr(0, root) + open + newName + close + xml.substr(root);
    return change;
}

// Builds a call with the name as a single-quoted literal. Quotes, backslashes and line breaks are
// escaped so the name cannot end the literal, and "<" so that it cannot form a closing script tag.
// U+2028 and U+2029 count as line ends in older JavaScript engines.
std::string EHTMLFormData::changeImageScript(const std::string& name) {
    std::string literal;
    for (char32_t c : codePoints(name)) {
        switch (c) {
        case '\\': literal += "\\\\"; break;
        case '\'': literal += "\\'"; break;
        case '"': literal += "\\\""; break;
        case '\n': literal += "\\n"; break;
        case '\r': literal += "\\r"; break;
        case '<': literal += "\\x3C"; break;
        case 0x2028: literal += "\\u2028"; break;
        case 0x2029: literal += "\\u2029"; break;
        default:
            if (c < 0x20) {
                // The remaining control characters become two-digit hex escapes: 0x1B has the
                // halves 1 and 11 and gives \x1B.
                static const char* digits = "0123456789ABCDEF";
                literal += "\\x";
                literal += digits[(c >> 4) & 0xF];
                literal += digits[c & 0xF];
            } else {
                appendUtf8(literal, c);
            }
        }
    }
    return "changeImageValue('" + literal + "');";
}

// Accepts a single path component only, so a name joined to a folder stays directly inside it. A
// NUL is refused because C file functions would cut the path there.
bool EHTMLFormData::isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}
