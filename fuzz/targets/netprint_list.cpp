// The net-print registrations answer: success with well-formed records, or failure with nothing
// added; a fault text comes only with a failure and is UTF-8 (it is shown in an alert).
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/NetPrintInfo.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "fuzz/EntityChecks.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(netprint_list) {
    fuzz::setUpSandbox();
    const ns::Data answer(data, data + size);
    std::vector<std::shared_ptr<NetPrintInfo>> list;
    std::optional<std::string> fault;
    const std::int64_t result =
        storageanswers::netPrintListOfAnswer(answer, "urn:example:cloud-storage:protocol", list, fault);
    FUZZ_CHECK(result == 1 || result == 2, "an answer gave a code other than success or failure");
    if (result != 1) FUZZ_CHECK(list.empty(), "a failed answer added registrations");
    if (fault) {
        FUZZ_CHECK(result == 2, "a fault reported as success");
        FUZZ_CHECK(!fault->empty() && fuzz::isValidUtf8(*fault), "fault text empty or not UTF-8");
    }
    for (const auto& record : list) {
        FUZZ_CHECK(record != nullptr, "a null registration");
        fuzz::checkEntity(*record, [] { return std::make_shared<NetPrintInfo>(); });
    }
    return 0;
}
