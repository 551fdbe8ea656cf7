#pragma once
// ns::PropertyList: XML property lists (the plist 1.0 document type) to and from ns::Value.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
//   <plist version="1.0"><dict><key>name</key><string>value</string></dict></plist>
//
// Types: dict/key, array, string, integer (64-bit signed), real, true/false, date and data
// (base64). Dates are written in ISO 8601 UTC, "2024-01-02T03:04:05Z"; a date with a fraction
// of a second keeps it ("2024-01-02T03:04:05.25Z") so that values round-trip exactly. Reals are
// written in their shortest exact form; NaN and infinities as "nan", "+infinity", "-infinity".
//
// Writing rules:
//   - A property list has no null: null values inside dictionaries and arrays are left out
//     (a dictionary reads a missing key as null anyway); a null at the top cannot be written.
//   - Strings and keys must be text that XML 1.0 can carry: valid UTF-8 without the control
//     characters other than tab, line feed and carriage return, and without U+FFFE/U+FFFF.
//     Such a value is refused (the write fails with an error naming where), never written
//     into an unreadable file. isRepresentable() checks a value beforehand.
//   - Nesting deeper than kMaxDepth arrays/dictionaries is refused.
//
// Reading is meant for untrusted input: no network, no DTD loading, no entity substitution;
// a document that declares entities, refers to one, is larger than kMaxDocumentBytes, nests
// deeper than kMaxDepth, is not a plist, is damaged or is truncated answers std::nullopt.
// All members are thread-safe.

#include <sys/types.h>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns {

class PropertyList {
public:
    PropertyList() = delete;

    static constexpr std::size_t kMaxDocumentBytes = 512u * 1024u * 1024u;
    static constexpr int kMaxDepth = 512;

    // Error codes, in domain "NSCocoaErrorDomain".
    static constexpr std::int64_t kReadCorruptError = 3840;
    static constexpr std::int64_t kWriteInvalidError = 3851;

    // Serializes to an XML document (UTF-8).
    static std::optional<std::string> xmlFromValue(const Value& value, Error* error = nullptr);
    static std::optional<Data> dataFromValue(const Value& value, Error* error = nullptr);
    // Parses an XML document.
    static std::optional<Value> valueFromXml(std::string_view xml, Error* error = nullptr);
    static std::optional<Value> valueFromData(const Data& data, Error* error = nullptr);

    static std::optional<Value> readFile(const std::string& path, Error* error = nullptr);
    // Writes atomically (see FileManager::writeFile); `mode` sets the file's permission bits.
    [[nodiscard]] static bool writeFile(const Value& value, const std::string& path,
                                        std::optional<mode_t> mode = std::nullopt, Error* error = nullptr);

    // True when xmlFromValue() would succeed; else `why` says where it would not.
    static bool isRepresentable(const Value& value, std::string* why = nullptr);
    // True when the text can be carried by an XML 1.0 document (see above).
    static bool isXmlSafeText(std::string_view text);
};

}  // namespace ns
