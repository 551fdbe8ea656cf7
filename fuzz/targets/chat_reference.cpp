// The file reference of a chat message (XML text another user wrote): four UTF-8 texts, and every
// local path made from its path or name stays inside its root.
#include "CloudServiceSDK/CloudService/Path.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

CC_FUZZ_TARGET(chat_reference) {
    fuzz::setUpSandbox();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parts = Path::parseeChatTextXMLString(text);
    FUZZ_CHECK(parts.has_value() == !text.empty(), "a text gave no parts, or an empty one gave some");
    if (!parts) return 0;
    FUZZ_CHECK(parts->size() == 4, "not four parts");
    for (const auto& part : *parts) FUZZ_CHECK(fuzz::isValidUtf8(part), "part not UTF-8");
    fuzz::checkLocalPathsOfName((*parts)[1]);
    fuzz::checkLocalPathsOfName((*parts)[2]);
    return 0;
}
