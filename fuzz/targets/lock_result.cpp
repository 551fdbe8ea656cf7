// The answer of a lock request that conflicts: any bytes give no holder or one holder whose
// kind is one the client knows and whose names are UTF-8 (they are shown in an alert); a
// holder comes only from a well-formed answer that names a code.
#include <string>

#include "Classes/data/FileLockError.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/XmlDocument.h"

CC_FUZZ_TARGET(lock_result) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const auto error = storageanswers::lockErrorOfAnswer(answer);
    FUZZ_CHECK(storageanswers::lockErrorOfAnswer(std::nullopt) == nullptr, "no answer gave a holder");
    if (!error) return 0;
    auto document = ns::XmlDocument::parse(answer);
    FUZZ_CHECK(document && document->root() && document->root().firstChildElement("Code"),
               "a holder from an answer that names no code");
    const auto type = error->type();
    FUZZ_CHECK(type == FileLockError::kTypeNone || type == FileLockError::kTypeLocked ||
                   type == FileLockError::kTypeUpdating,
               "a holder of an unknown kind");
    for (const auto& text : {error->lockingUserID(), error->lockingUserName()}) {
        if (text) FUZZ_CHECK(fuzz::isValidUtf8(*text), "holder text not UTF-8: " + fuzz::shown(*text));
    }
    return 0;
}
