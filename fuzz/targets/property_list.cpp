// XML property lists (user defaults, keyed archives, settings files): what reads writes back, and
// what is written back reads as the same value.
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Walks the value depth first: a string is checked at once, an array or dictionary calls this
// again for each item, and dictionary keys are checked here because they are plain strings, not
// values. A value of another kind passes unchecked.
void checkTexts(const ns::Value& value) {
    if (const std::string* s = value.asString()) FUZZ_CHECK(fuzz::isValidUtf8(*s), "string not UTF-8");
    if (const auto* array = value.asArray()) {
        for (const auto& item : *array) checkTexts(item);
    }
    if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, item] : *dictionary) {
            FUZZ_CHECK(fuzz::isValidUtf8(key), "key not UTF-8");
            checkTexts(item);
        }
    }
}

}  // namespace

CC_FUZZ_TARGET(property_list) {
    fuzz::setUpSandbox();
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const auto value = ns::PropertyList::valueFromXml(xml);
    // Input that gives no value ends the case here; the checks below apply just to what the reader
    // accepted.
    if (!value) return 0;
    checkTexts(*value);

    std::string why;
    FUZZ_CHECK(ns::PropertyList::isRepresentable(*value, &why), "a value read cannot be written: " + why);
    ns::Error error;
    const auto written = ns::PropertyList::xmlFromValue(*value, &error);
    FUZZ_CHECK(written.has_value(), "write failed: " + error.localizedDescription());
    const auto again = ns::PropertyList::valueFromXml(*written);
    FUZZ_CHECK(again.has_value(), "written list unreadable: " + fuzz::shown(*written));
    // Values are compared, not texts, so the written XML may differ from the input in layout as
    // long as it reads as an equal value.
    FUZZ_CHECK(fuzz::sameValue(*value, *again),
               "round trip changed the value: " + value->description() + " vs " + again->description());
    return 0;
}
