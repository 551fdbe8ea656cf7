// The saved records of the offline jobs (user defaults texts: records separated by ",,,", each
// "name^^status^^index^^count"): splitting gives back the text, and a folder's record is found
// only when one record begins with its name and the field separator.
//
// Input: the folder name, the record separator 0x1E, then the saved text.
#include <string>

#include "Classes/offline/OffLineBatchThread.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(job_records) {
    fuzz::Input in(data, size);
    const std::string name = in.field();
    const std::string text = in.rest();
    const auto records = OffLineBatchThread::splitRecords(text);
    std::string joined;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) joined += OffLineBatchThread::kRecordSeparator;
        joined += records[i];
    }
    FUZZ_CHECK(joined == text, "the records do not make the saved text again");
    const auto saved = OffLineBatchThread::findSavedRecord(records, name);
    bool present = false;
    for (const auto& record : records) {
        present = present || record.rfind(name + OffLineBatchThread::kRecordFieldSeparator, 0) == 0;
    }
    FUZZ_CHECK(saved.has_value() == present, "a record found for a folder that has none, or missed");
    return 0;
}
