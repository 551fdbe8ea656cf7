#pragma once
// The pieces of an XML property list's text (see PropertyList.h), for writers that put a document
// together themselves (the keyed archiver writes its archives straight into text). Each appends to
// `out` exactly what PropertyList's writer writes for the same value, so documents made either way
// are byte-identical. Nothing here checks its input: texts must be XML-safe
// (PropertyList::isXmlSafeText) before they are appended. Thread-safe (no state).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ns::plistxml {

// What comes before the top value, and after it.
inline constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
inline constexpr std::string_view kFooter = "\n</plist>\n";

// A line break and the indentation of a value nested `depth` levels.
inline void appendNewline(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth), '\t');
}

// <tag>text</tag>, with &, <, > and carriage returns escaped.
void appendText(std::string& out, std::string_view tag, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendReal(std::string& out, double value);
// <data>base64</data>
void appendData(std::string& out, const std::uint8_t* bytes, std::size_t size);
// <date>...</date>; false (nothing appended) for a date outside the years 0000-9999.
bool appendDate(std::string& out, double secondsSince1970);

}  // namespace ns::plistxml
