// The body of a chat message as another user wrote it: the reader gives nothing, the text, or the
// text, the attachment's name and its path, never more, whatever the document holds.
#include "Classes/memo/ChatMessageFile.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

CC_FUZZ_TARGET(chat_message_body) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto parts = parseChatTextXMLString(body);
    FUZZ_CHECK(parts.has_value() == !body.empty(), "an empty body gave parts, or a body none");
    if (!parts) return 0;
    FUZZ_CHECK(parts->size() == 1 || parts->size() == 3, "neither one part nor three");
    if (parts->size() == 3) FUZZ_CHECK(!(*parts)[1].empty(), "an attachment without a name");
    // Text up to the body's own size (no entity grows it).
    std::size_t total = 0;
    for (const auto& part : *parts) total += part.size();
    FUZZ_CHECK(total <= body.size(), "the parts hold more than the body");
    return 0;
}
