// The call history's archive on disk: any bytes give the calls or none; the calls read are
// UTF-8 texts, archive again and read back the same (the history survives the next save).
#include <string>

#include "Classes/data/PhoneOutArchive.h"
#include "Classes/data/PhoneBookItem.h"
#include "fuzz/FuzzTarget.h"

namespace {

bool sameCall(const PhoneOutItem& a, const PhoneOutItem& b) {
    return a.phoneTime() == b.phoneTime() && a.phoneName() == b.phoneName() && a.phoneNumber() == b.phoneNumber() &&
           a.keyid() == b.keyid();
}

}  // namespace

CC_FUZZ_TARGET(call_history) {
    const ns::Data bytes(data, data + size);
    const auto calls = phoneOutArrayOfArchive(bytes);
    if (!calls) return 0;
    for (const auto& call : *calls) {
        FUZZ_CHECK(call != nullptr, "a null call");
        for (const auto& text : {call->phoneTime(), call->phoneName(), call->phoneNumber(), call->keyid()}) {
            if (text) FUZZ_CHECK(fuzz::isValidUtf8(*text), "call text not UTF-8: " + fuzz::shown(*text));
        }
    }
    const auto archived = archivePhoneOutArray(*calls);
    FUZZ_CHECK(archived.has_value(), "calls read from an archive cannot be archived");
    const auto again = phoneOutArrayOfArchive(*archived);
    FUZZ_CHECK(again && again->size() == calls->size(), "calls lost through an archive");
    for (std::size_t i = 0; i < calls->size(); ++i) {
        FUZZ_CHECK(sameCall(*(*calls)[i], *(*again)[i]), "a call changed through an archive");
    }
    return 0;
}
