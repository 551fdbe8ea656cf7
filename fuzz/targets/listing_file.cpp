// The offline listing files (the compact form of a folder's listing command, see
// CloudServiceCommand.h): whatever a file holds, reading it gives nothing or a command whose
// records lie inside their roots, and a listing read writes back to a file that reads the same.
#include <string_view>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"

CC_FUZZ_TARGET(listing_file) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto command = CloudServiceCommand::readListingFile(bytes);
    if (!command) return 0;
    const auto output = command->outputParameter();
    FUZZ_CHECK(output && output->fileInfo(), "a listing read without its records");
    const auto records = output->fileInfo();
    for (const auto& record : *records) {
        FUZZ_CHECK(record != nullptr, "an empty record in a listing read");
        fuzz::checkRecord(record);
    }

    const auto again = command->listingFileBytes();
    FUZZ_CHECK(again.has_value(), "a listing read does not write back");
    const auto back = CloudServiceCommand::readListingFile(*again);
    FUZZ_CHECK(back && back->outputParameter() && back->outputParameter()->fileInfo(),
               "a listing written back does not read");
    const auto backRecords = back->outputParameter()->fileInfo();
    FUZZ_CHECK(backRecords->size() == records->size(), "a listing written back lost records");
    for (std::size_t i = 0; i < records->size(); ++i) {
        FUZZ_CHECK((*backRecords)[i]->compareFileInformation(*(*records)[i]), "a record written back reads differently");
    }
    FUZZ_CHECK(back->commandId() == command->commandId() && back->commandType() == command->commandType(),
               "the command written back reads differently");
    return 0;
}
