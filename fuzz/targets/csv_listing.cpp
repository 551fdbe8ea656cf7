// Chat-room lists and search answers in CSV: records are sound and every local path made from
// them stays inside its root.
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

CC_FUZZ_TARGET(csv_listing) {
    fuzz::setUpSandbox();
    CommandParameter::FileInfoList list;
    std::optional<ns::Error> error;
    const std::int64_t result =
        RestStorageServiceAdaptor::readCsvListing(ns::Data(data, data + size), list, error);
    FUZZ_CHECK(result == 1 || result == 2, "unexpected result " + std::to_string(result));
    for (const auto& record : list) fuzz::checkRecord(record);
    return 0;
}
