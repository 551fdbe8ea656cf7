/*
 * Turns a record's fields into one line or block of diagnostic text. The factories each produce a
 * name with its value already written as text, and reflectDescription joins those pairs under a
 * heading chosen by style. Masking happens while the pairs are made, because the joining step
 * writes every value as it receives it. The storage client's records reach the same joining step
 * through a hook, which masks their ready-made texts first. Apart from that hook no state is kept
 * between calls.
 */
#include "Classes/data/DescriptionBuilder.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"

namespace {

// The object's hash as the platform shows it: its address.
std::string addressText(const void* address) {
    // Room for "0x", the 16 hex digits of a 64-bit address and the terminator, 19 characters in
    // all.
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}

bool containsPassIgnoringCase(std::string_view name) {
    // Adding 4 on the left avoids size() - 4, which would wrap round for a name shorter than four
    // characters. For "oldPass" (7 characters) i runs from 0 to 3 and the match is found at 3.
    for (std::size_t i = 0; i + 4 <= name.size(); ++i) {
        auto lower = [&](std::size_t k) {
            char c = name[i + k];
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(0) == 'p' && lower(1) == 'a' && lower(2) == 's' && lower(3) == 's') return true;
    }
    return false;
}

}  // namespace

// The two whole names must match in their exact case, while "pass" counts anywhere in the name and
// in any case, so "theNewPass" and "password" are both secret.
bool DescriptionBuilder::isSecretName(std::string_view name) {
    // The user key is half of the authorization.
    return name == "authorization" || name == "userKey" || containsPassIgnoringCase(name);
}

std::map<std::string, std::string> DescriptionBuilder::maskedOptions(
    const std::map<std::string, std::string>& options) {
    // Works on a copy, so the caller's options keep their real values.
    std::map<std::string, std::string> masked = options;
    for (auto& [key, value] : masked) {
        if (isSecretName(key)) value = kSecretMask;
    }
    return masked;
}

DescriptionBuilder::Field DescriptionBuilder::string(std::string name,
                                                     const std::optional<std::string>& value) {
    // Null is tested before secrecy, so an unset secret shows as <null> and a set one, even if
    // empty, as the mask. The name must be tested before it is moved from.
    if (!value) return {std::move(name), kNullText};
    if (isSecretName(name)) return {std::move(name), kSecretMask};
    return {std::move(name), "\"" + *value + "\""};
}

DescriptionBuilder::Field DescriptionBuilder::object(std::string name,
                                                     const std::optional<std::string>& description) {
    if (!description) return {std::move(name), kNullText};
    if (isSecretName(name)) return {std::move(name), kSecretMask};
    return {std::move(name), *description};
}

DescriptionBuilder::Field DescriptionBuilder::objectAddress(std::string name, std::string_view className,
                                                            const void* address) {
    if (!address) return {std::move(name), kNullText};
    return {std::move(name), "<" + std::string(className) + ": " + addressText(address) + ">"};
}

DescriptionBuilder::Field DescriptionBuilder::boolean(std::string name, bool value) {
    return {std::move(name), value ? "true" : "false"};
}

DescriptionBuilder::Field DescriptionBuilder::flag(std::string name, bool value) {
    return {std::move(name), value ? "YES" : "NO"};
}

DescriptionBuilder::Field DescriptionBuilder::integer(std::string name, std::int64_t value) {
    return {std::move(name), std::to_string(value)};
}

DescriptionBuilder::Field DescriptionBuilder::unsignedInteger(std::string name, std::uint64_t value) {
    return {std::move(name), std::to_string(value)};
}

DescriptionBuilder::Field DescriptionBuilder::real(std::string name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return {std::move(name), text};
}

DescriptionBuilder::Field DescriptionBuilder::pointer(std::string name, const void* value) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", value);
    return {std::move(name), text};
}

DescriptionBuilder::Field DescriptionBuilder::structure(std::string name,
                                                        const std::optional<std::string>& text) {
    // A missing text gives an empty value, not <null>, so the field then reads "name = " with
    // nothing after it.
    return {std::move(name), text.value_or(std::string())};
}

DescriptionBuilder::Field DescriptionBuilder::other(std::string name, std::string text) {
    return {std::move(name), std::move(text)};
}

DescriptionBuilder::Field DescriptionBuilder::dictionary(
    std::string name, const std::optional<std::map<std::string, std::string>>& entries) {
    if (!entries) return {std::move(name), kNullText};
    std::string text = "{";
    bool first = true;
    // The masked copy lives until the loop ends. Entries a=1 and userPass=x give "{a = 1; userPass
    // = ***}"; an empty map gives "{}".
    for (const auto& [key, value] : maskedOptions(*entries)) {
        if (!first) text += "; ";
        first = false;
        text += key + " = " + value;
    }
    text += "}";
    return {std::move(name), std::move(text)};
}

std::string DescriptionBuilder::reflectDescription(std::string_view className, const void* address,
                                                   const std::vector<Field>& fields, int style) {
    std::string text;
    switch (style) {
        case 1:
            text = "<" + std::string(className) + ": " + addressText(address) + ";\n";
            break;
        case 3:
            text = "<" + std::string(className) + "; ";
            break;
        case 4:
            text = "<";
            break;
        // Style 2 takes this heading too and differs only in leaving out the names below.
        default:
            text = "<" + std::string(className) + ": " + addressText(address) + "; ";
            break;
    }
    const char* separator = style == 1 ? ";\n" : "; ";
    const bool withNames = style != 2 && style != 4;
    bool first = true;
    // With class A and fields x=1 and y=2, style 3 gives "<A; x = 1; y = 2>" and style 4 gives
    // "<1; 2>". Without fields the heading keeps its own separator, as in "<A; >".
    for (const Field& field : fields) {
        if (!first) text += separator;
        first = false;
        if (withNames) text += field.name + " = ";
        text += field.value;
    }
    text += ">";
    return text;
}

void DescriptionBuilder::installForStorageClient() {
    NeighbourServices::setDescriptionHook(
        [](std::string_view className, const void* address,
           const std::vector<std::pair<std::string, std::string>>& properties, int style) {
            std::vector<Field> fields;
            fields.reserve(properties.size());
            for (const auto& [name, value] : properties) {
                // The values arrive as finished text, so null can only be recognised by its
                // spelling, and both spellings stay visible instead of being masked.
                const bool hidden = isSecretName(name) && value != kNullText && value != "(null)";
                fields.push_back({name, hidden ? std::string(kSecretMask) : value});
            }
            return reflectDescription(className, address, fields, style);
        });
}
