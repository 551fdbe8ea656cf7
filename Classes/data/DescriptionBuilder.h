#pragma once
// DescriptionBuilder: the diagnostic text of a record: its class name and address, then the name
// and value of each field the record's own class declares, in declaration order. C++ has no
// run-time list of a class's fields, so each record lists its own (descriptionFields() of
// VarnholtEntity and its subclasses) with the factories below, which write a value as the
// platform writes a field of that type:
//
//   string        declared as a text            "abc" in double quotes; null: <null>
//   object        any other object              its description; null: <null>
//   objectAddress an object without description <Class: 0x...>
//   boolean       bool                           true / false
//   flag          a one-byte YES/NO value        YES / NO
//   integer       signed integers               decimal
//   unsignedInteger                              decimal
//   real          float, double                 "%f"
//   pointer       raw pointers                  "%p"
//   structure     a value type with a text form  the text; a structure without one: nothing
//   other         anything else                 the given text as it stands
//
// Secrets are never shown: a string, object or dictionary field whose name is a secret name
// (isSecretName: "userPass", "oldPass", "theNewPass", "password", "authorization", "userKey", and any name
// that contains "pass" in any case) is written as "***" when it holds a value, and a dictionary
// of command options shows the values of its secret keys as "***" too.
//
// The texts serve diagnostic output only. A class of static members; thread-safe.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DescriptionBuilder {
public:
    DescriptionBuilder() = delete;

    static constexpr const char* kSecretMask = "***";
    // The description of the platform's null object.
    static constexpr const char* kNullText = "<null>";

    // One field as it is shown.
    struct Field {
        std::string name;
        std::string value;
        bool operator==(const Field&) const = default;
    };

    static Field string(std::string name, const std::optional<std::string>& value);
    static Field object(std::string name, const std::optional<std::string>& description);
    static Field objectAddress(std::string name, std::string_view className, const void* address);
    static Field boolean(std::string name, bool value);
    static Field flag(std::string name, bool value);
    static Field integer(std::string name, std::int64_t value);
    static Field unsignedInteger(std::string name, std::uint64_t value);
    static Field real(std::string name, double value);
    static Field pointer(std::string name, const void* value);
    static Field structure(std::string name, const std::optional<std::string>& text);
    static Field other(std::string name, std::string text);
    // A dictionary of texts (command options): "{key = value; ...}" in key order, secret values
    // masked; null: <null>.
    static Field dictionary(std::string name,
                            const std::optional<std::map<std::string, std::string>>& entries);

    // True for the names of secrets (see above).
    static bool isSecretName(std::string_view name);
    // The options with the values of secret keys replaced by "***".
    static std::map<std::string, std::string> maskedOptions(
        const std::map<std::string, std::string>& options);

    // reflectDescription:style: with the record's class name, its address (the object's hash)
    // and its own fields. Styles:
    //   1      "<Class: 0x...;\n" then "name = value" separated by ";\n", then ">"
    //   3      "<Class; " then "name = value" separated by "; ", then ">"
    //   4      "<" then the values separated by "; " without names, then ">"
    //   2      "<Class: 0x...; " then the values separated by "; " without names, then ">"
    //   other  "<Class: 0x...; " then "name = value" separated by "; ", then ">"
    static std::string reflectDescription(std::string_view className, const void* address,
                                          const std::vector<Field>& fields, int style = 0);

    // Makes the storage client's records (commands, file records, the account) describe
    // themselves with this builder, secrets masked. The application calls it once at start-up.
    static void installForStorageClient();
};
