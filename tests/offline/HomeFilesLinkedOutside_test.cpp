// The small files of the home besides its records (an upload's command file, the offline store's
// command records and listings, the offline log, the call history, the notice version, the
// import list), each written again after its folder was replaced by a link to a folder outside
// the home: nothing outside is written, renamed or made. A file the client keeps sets the link
// aside, says it once and is written in a folder made anew; a cache's file (fetched again when
// missing) is refused there, the link left as it is and nothing said.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/offline/OffLineLog.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "tests/data/BrandTestSupport.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class HomeFilesLinkedOutsideTest : public datatest::HomeAndBrandTest {
protected:
    void SetUp() override {
        datatest::HomeAndBrandTest::SetUp();
        ns::DamagedFiles::resetForTesting();
    }
    void TearDown() override {
        ns::DamagedFiles::resetForTesting();
        datatest::HomeAndBrandTest::TearDown();
    }
};

std::shared_ptr<CloudServiceCommand> uploadCommand() {
    const std::string bytes = "typed";
    auto command = CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/a/note.txt"),
                                                  std::make_shared<ns::Data>(bytes.begin(), bytes.end()));
    command->inputParameter()->setDisplayName(std::string("note.txt"));
    return command;
}

TEST_F(HomeFilesLinkedOutsideTest, AFolderLinkedOutsideAfterTheStartIsNeverWrittenThrough) {
    // Each writes its file once and answers its path ("" when it was not written).
    using Write = std::function<std::string()>;
    struct Case {
        const char* name;
        Write write;
        bool refused = false;  // a cache's file
    };
    const auto command = uploadCommand();
    const std::vector<Case> cases = {
        {"an upload's command file in the queue's folder", [&] { return command->write2File(true); }},
        {"a command file of the download cache", [&] { return command->write2File(false); }, true},
        {"an offline command record",
         [&] { return command->write2FileFromOffLine(std::string("/CMDFolder/record")).value_or(""); }, true},
        {"an offline listing",
         [] {
             return CloudServiceCommand::writeListingFileFromOffLine(std::string("/CMDFolder/listing"), "listing")
                 .value_or("");
         },
         true},
        {"the offline log",
         [] {
             OffLineLog log;
             log.saveLogToLocalFile();
             return OffLineLog::queueFilePath();
         }},
        {"the call history",
         [] {
             auto manager = CalendarDataManager::create();
             return manager->savePhoneOutArrayToDisk() ? CalendarDataManager::phoneOutArchivePath() : "";
         }},
        {"the notice version",
         [] { return LoginProtocol::storeNoticeVersion("3.1") ? LoginProtocol::noticeVersionFilePath() : ""; }},
        {"the import list",
         [] {
             CommonAppConfig config;
             config.setImportFileArray({"imported.pdf"});
             config.saveImportFileArray();
             return CommonAppConfig::importFileListPath();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ns::DamagedFiles::resetForTesting();
        testsupport::TempDir outside;
        // The start's write makes the folder; it is then swapped for a link to a folder outside.
        const std::string first = c.write();
        ASSERT_FALSE(first.empty());
        const fs::path folder = fs::path(first).parent_path();
        const auto swapped = testsupport::swapFolderForLinkOutside(folder.string(), outside.str());
        const std::string again = c.write();
        if (c.refused) {
            EXPECT_EQ(again, "");
            EXPECT_EQ(testsupport::fileContent(swapped.sentinel), "outside");
            std::vector<std::string> outsideNames;
            for (const auto& entry : fs::directory_iterator(outside.path()))
                outsideNames.push_back(entry.path().filename().string());
            EXPECT_EQ(outsideNames, std::vector<std::string>{"outside-file"}) << "nothing made or renamed outside";
            EXPECT_TRUE(fs::is_symlink(folder)) << "the link is left as it is";
            EXPECT_TRUE(ns::DamagedFiles::copiesOf(folder.string()).empty());
            EXPECT_TRUE(ns::DamagedFiles::waitingForTesting().empty());
        } else {
            ASSERT_FALSE(again.empty());
            EXPECT_EQ(fs::path(again).parent_path(), folder);
            testsupport::expectSavedInsideAndSaidOnce(swapped, fs::path(again).filename().string());
        }
        // The next case starts from a home without this folder or its copy.
        fs::remove_all(folder);
        for (const auto& copy : ns::DamagedFiles::copiesOf(folder.string())) fs::remove(copy);
    }
}

}  // namespace
