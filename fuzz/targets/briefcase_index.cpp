// The briefcase's index file (a keyed archive of the file records kept in the briefcase): any
// bytes give records or none, and every record read passes the record checks (UTF-8 texts, an
// archive that reads back equal, local paths inside their roots).
#include "Classes/offline/BriefCaseIndex.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

CC_FUZZ_TARGET(briefcase_index) {
    fuzz::setUpSandbox();
    const ns::Data bytes(data, data + size);
    for (const auto& record : briefCaseItemsOfIndex(bytes)) fuzz::checkRecord(record);
    return 0;
}
