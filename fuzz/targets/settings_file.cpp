// The settings file the user edits: whatever it holds, the parser keeps only keys of the bundle,
// reports at most the capped number of problems, and shows no byte of the file that is not
// printable ASCII in them (they go to a terminal).
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/SettingsFile.h"

CC_FUZZ_TARGET(settings_file) {
    static const std::vector<ns::SettingsSpecifier> specifiers = {
        {"PSTextFieldSpecifier", "ServerIP_key", "Address", ns::Value("127.0.0.1")},
        {"PSToggleSwitchSpecifier", "UseProxy_key", "Use a proxy", ns::Value(false)},
        {"PSTextFieldSpecifier", "ProxyPass_key", "Proxy password", ns::Value()}};
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ns::SettingsFile::parse(text, specifiers);
    FUZZ_CHECK(parsed.problems.size() <= ns::SettingsFile::kMaxProblems + 1, "too many problems reported");
    for (const auto& [key, value] : parsed.values) {
        FUZZ_CHECK(key == "ServerIP_key" || key == "UseProxy_key" || key == "ProxyPass_key", "unknown key kept");
        FUZZ_CHECK(key != "UseProxy_key" || value.isBool(), "a switch that is no YES or NO");
    }
    for (const auto& problem : parsed.problems) {
        // The value texts of known keys are never echoed; unknown keys are escaped.
        for (const char c : problem) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_CHECK(byte >= 0x20 && byte < 0x7f, "a problem shows a byte that is not printable ASCII");
        }
    }
    return 0;
}
