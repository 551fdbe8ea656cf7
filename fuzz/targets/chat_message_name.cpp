// The name of a chat message file as another user wrote it and a listing returns it: the split at
// its tag, the percent-decoding, the memo display text and the attachment-path check.
#include "Classes/memo/ChatMessageFile.h"
#include "Classes/memo/MemoBinderStore.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

CC_FUZZ_TARGET(chat_message_name) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (const auto parts = parseChatMessageName(name)) {
        FUZZ_CHECK(parts->tag.size() == kChatTagLength, "a tag of another length");
        FUZZ_CHECK(name.compare(0, kChatTagLength, parts->tag) == 0, "the tag is not the name's start");
        if (isAcceptedChatAttachmentPath(parts->attachmentPath)) {
            const std::string& path = parts->attachmentPath;
            FUZZ_CHECK(fuzz::isValidUtf8(path), "an accepted path is not UTF-8");
            FUZZ_CHECK(path.find("/../") == std::string::npos && path.find("/./") == std::string::npos &&
                           path.find('?') == std::string::npos && path.find('#') == std::string::npos,
                       "an accepted path climbs or carries a query");
            FUZZ_CHECK(path.rfind("/SHAREFILE/", 0) == 0 || path.rfind("/SHAREFOLDER/", 0) == 0 ||
                           path.rfind("共有フォルダ/", 0) == 0,
                       "an accepted path outside the shared tree");
        }
    }
    const std::string display = memoDisplayNameFromPath(name);
    FUZZ_CHECK(display.size() <= name.size(), "a display text longer than the name");
    return 0;
}
