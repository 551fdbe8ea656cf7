/*
 * Pins down what a storage adaptor does before a subclass overrides anything. The base operations
 * called here answer kSuccess and leave their arguments as they were, while mvOption() and
 * loginAuthorization() throw instead. The second test overrides put() alone and calls the
 * inherited putFromFile(), which reads a range of a local file and hands the bytes to that put().
 * The override keeps what it was given, so the test can tell an empty chunk that was sent from a
 * read that failed.
 */
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "tests/support/TempDir.h"

namespace {

using std::nullopt;

TEST(StorageServiceAdaptorTest, BaseAnswersSuccessWithoutTouchingItsArguments) {
    testsupport::TempDir home;
    // The defaults domain lies in the temporary home, which is declared first and so is destroyed
    // after it.
    ns::UserDefaults defaults("test.adaptor", home.str());
    auto config = std::make_shared<StorageServiceConfig>(defaults);
    StorageServiceAdaptor adaptor(config);
    EXPECT_EQ(adaptor.config(), config);

    // One set of arguments is shared by all the calls below. The containers start empty and the
    // offset at 5, so a write by any call shows in the checks that follow.
    auto options = std::make_shared<StorageServiceAdaptor::Options>();
    auto list = std::make_shared<CommandParameter::FileInfoList>();
    auto data = std::make_shared<ns::Data>();
    std::int64_t offset = 5;
    StorageServiceAdaptor::Text message1, message2;
    const std::int64_t answers[] = {
        adaptor.connect(),
        adaptor.login(nullopt, options, options),
        adaptor.changePassword(nullopt, options, options),
        adaptor.change("/FOLDER/b", "/FOLDER/a", "folder", false, options),
        adaptor.update("/FOLDER/a", "folder", false, options),
        adaptor.cd("/FOLDER"),
        adaptor.ls("/FOLDER", list, options),
        adaptor.search("/FOLDER?q=a", list, options),
        adaptor.netPrint("/FILE/a", "pw", "3", message1, message2),
        adaptor.mkdir("/FOLDER/new"),
        adaptor.put("/FILE/a", offset, 10, "md5", data, "file", true, {}, options),
        adaptor.get("/FILE/a", data, "file", 0, 100, {}, 0, 0, options, nullopt),
        adaptor.logout(),
        adaptor.rm("/FILE/a", "file", options),
        adaptor.cp("/FILE/b", "/FILE/a", "file", false, 1, options),
        adaptor.cpOverwriteFlag("/FILE/b", "/FILE/a", "file", false, 1, true, options),
        adaptor.chmod("/FILE/a", "file", false, 2),
        adaptor.mv("/FILE/b", "/FILE/a", "file", false),
        adaptor.relogin(),
        adaptor.getCurrentPutStatus("/FILE/a", 10, "md5", "file", true, offset, options),
        adaptor.publish("/FILE/a", "file", options, data),
        adaptor.regist("token", options),
        adaptor.unregist("token", options),
    };
    for (std::int64_t answer : answers) EXPECT_EQ(answer, CloudServiceResult::kSuccess);
    EXPECT_TRUE(options->empty());
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(data->empty());
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(message1, nullopt);
    // No call above may leave an error detail behind, since success was answered each time.
    EXPECT_EQ(adaptor.storageDetailErr(), nullopt);

    // The two operations without a base behaviour refuse to run.
    EXPECT_THROW(adaptor.mvOption("/FILE/b", "/FILE/a", "file", false, options), std::logic_error);
    EXPECT_THROW(adaptor.loginAuthorization("x"), std::logic_error);

    adaptor.setStorageDetailErr(cloudServiceError(CloudServiceErrorCode::kNotFound));
    // The detail is read back as it was set: kNotFound becomes code 12 in its domain, with an
    // empty value as the third part.
    EXPECT_EQ(adaptor.storageDetailErr(), (ns::Error{"CloudServiceErrorDomain", 12, ns::Value()}));
}

// An adaptor without its own file upload gets the chunk's bytes from the file through put().
TEST(StorageServiceAdaptorTest, PutFromFileReadsTheRangeForPut) {
    class RecordingAdaptor : public StorageServiceAdaptor {
    public:
        using StorageServiceAdaptor::StorageServiceAdaptor;
        std::int64_t put(const Text&, std::int64_t& offset, std::int64_t, const Text&, const DataPtr& data,
                         const Text&, bool, const ProgressReceiver&, const OptionsPtr&) override {
            // A null pointer is recorded as "<null>", so it can't pass for an empty chunk, which
            // is recorded as "".
            sent.emplace_back(offset, data ? std::string(data->begin(), data->end()) : "<null>");
            return CloudServiceResult::kSuccess;
        }
        std::vector<std::pair<std::int64_t, std::string>> sent;
    };
    testsupport::TempDir home;
    const std::string file = (home.path() / "content.bin").string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // adaptor opens the file.
    std::ofstream(file, std::ios::binary) << "0123456789";
    RecordingAdaptor adaptor(nullptr);

    struct Case {
        std::int64_t offset;
        std::int64_t length;
        std::int64_t result;
        std::string bytes;
    };
    // The file has ten bytes. 6 + 4 = 10 ends exactly at its end and is read; 10 + 0 is empty but
    // still sent; 8 + 4 = 12 runs past the end and fails, without a shortened chunk of "89".
    const Case cases[] = {
        {0, 4, CloudServiceResult::kSuccess, "0123"},
        {6, 4, CloudServiceResult::kSuccess, "6789"},
        {10, 0, CloudServiceResult::kSuccess, ""},
        {8, 4, CloudServiceResult::kFailure, ""},  // past the end of the file: nothing is sent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // Emptied for each case, so the count below covers this call only.
        adaptor.sent.clear();
        // put() takes the offset by reference, so the call gets a copy and the case's own value
        // stays for the comparison.
        std::int64_t offset = c.offset;
        EXPECT_EQ(adaptor.putFromFile("/FILE/a", offset, 10, "md5", file, c.length, "file", true, {}, nullptr),
                  c.result);
        if (c.result == CloudServiceResult::kSuccess) {
            // An assertion that ends the test, as sent[0] must not be read from an empty list.
            ASSERT_EQ(adaptor.sent.size(), 1u);
            EXPECT_EQ(adaptor.sent[0], std::make_pair(c.offset, c.bytes));
        } else {
            EXPECT_TRUE(adaptor.sent.empty());
        }
    }
    std::int64_t offset = 0;
    // The range 0 to 4 would fit the real file, so the failure comes from the missing file alone.
    EXPECT_EQ(adaptor.putFromFile("/FILE/a", offset, 10, "md5", file + ".gone", 4, "file", true, {}, nullptr),
              CloudServiceResult::kFailure);
}

}  // namespace
