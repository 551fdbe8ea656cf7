// Folder listings and access-control listings in XML, as the storage server answers them: records
// are sound, every local path made from them stays inside its root, and whatever an answer holds
// (entries past count, nesting, tags of many attributes) the heap the reading holds at its peak
// stays within a cap (as the sanitizer's allocator counts it) that the records' budget, set low
// here, keeps far from: scripts/fuzz runs this target with inputs of up to 1 MB, whose empty
// entries alone would make some 40 MB of records without the budget.
#include <cstdio>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "tests/support/SourcePaths.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/RecordChecks.h"
#include "tests/support/LiveBytesPeak.h"

CC_FUZZ_TARGET(folder_listing) {
    fuzz::setUpSandbox();
    static const std::string kNamespace =
        BrandSettings::loadFromFile(std::string(CC_RESOURCES_DIR) + "/" + BrandSettings::kSampleFileName)
            ->protocolNamespace();
    static const char* const kPaths[] = {"/FOLDER", "/FOLDER/a", "/ACL/SHAREFOLDER/x", "/SHAREFOLDER",
                                         "/SHAREFOLDER/%E5%85%B1%E6%9C%89", "/SHAREFILE/a/b", "/OFFLINE"};
    fuzz::Input in(data, size);
    const std::uint8_t selector = in.byte();
    const std::string path = kPaths[selector % std::size(kPaths)];
    const bool offlineGet = selector & 0x80;
    const std::string body = in.rest();
    constexpr std::int64_t kRecordBudget = 1 << 20;
    constexpr std::size_t kHeapCap = 8u << 20;
    struct RecordBudget {
        RecordBudget() { RestStorageServiceAdaptor::setMaxListingRecordBytes(kRecordBudget); }
        ~RecordBudget() { RestStorageServiceAdaptor::setMaxListingRecordBytes(0); }
    } budget;
    const ns::Data answer(body.begin(), body.end());

    // The id maps of special folders start empty, so that one input does not change the next.
    RestStorageServiceAdaptor::clearACLInfo();
    CommandParameter::FileInfoList list;
    std::optional<ns::Error> error;
    std::int64_t result = 0;
    {
        testsupport::LiveBytesPeak peak;
        result = RestStorageServiceAdaptor::readFolderListing(answer, kNamespace, path, offlineGet, list, error);
        FUZZ_CHECK(!peak.available() || peak.bytes() < kHeapCap,
                   "the listing held " + std::to_string(peak.bytes()) + " bytes at its peak");
    }
    FUZZ_CHECK(result == 1 || result == 2, "unexpected result " + std::to_string(result));
    FUZZ_CHECK(result == 1 || error.has_value(), "an unreadable listing without an error");

    // The same answer read from a file, as an offline listing is, gives the same records.
    if (path.rfind("/ACL", 0) != 0) {
        const std::string file = fuzz::sandboxHome() + "/Documents/tmp/listing.xml";
        if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
            const bool written = std::fwrite(body.data(), 1, body.size(), out) == body.size();
            if (std::fclose(out) == 0 && written) {
                RestStorageServiceAdaptor::clearACLInfo();
                CommandParameter::FileInfoList fromFile;
                std::optional<ns::Error> fileError;
                const std::int64_t fileResult = RestStorageServiceAdaptor::readFolderListingFile(
                    file, kNamespace, path, offlineGet, fromFile, fileError);
                FUZZ_CHECK(fileResult == result, "the file's listing answered otherwise");
                FUZZ_CHECK(fromFile.size() == list.size(), "the file's listing has other records");
                for (std::size_t i = 0; i < list.size(); ++i)
                    FUZZ_CHECK(fromFile[i]->displayName() == list[i]->displayName() &&
                                   fromFile[i]->fullPath() == list[i]->fullPath(),
                               "the file's listing has another record");
            }
        }
    }
    if (result != 1) return 0;
    for (const auto& record : list) fuzz::checkRecord(record);
    (void)RestStorageServiceAdaptor::idWithACLPath(path);
    (void)RestStorageServiceAdaptor::userIDWithVirtualPath(path);
    return 0;
}
