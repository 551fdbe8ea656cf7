// The bytes of stored command records. Records written by earlier versions stay on users' devices
// and are read back as they are, so the encoder's output must not change: these records, with
// every archived field set (texts XML cannot carry, a date, data, nested values and listing
// records among them), must encode to exactly the bytes below, which the client wrote before its
// encoder was rewritten.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/KeyedArchiver.h"

namespace {

using Options = CommandParameter::OptionDictionary;

// A listing record with every archived field set; `odd` puts texts XML cannot carry and
// characters it must escape into a few of them.
std::shared_ptr<fileInformation> fullRecord(int n, bool odd) {
    auto info = std::make_shared<fileInformation>();
    const std::string tag = std::to_string(n);
    info->setFileId("id" + tag);
    info->setFileType(n % 2 ? 1 : 2);
    info->setFileSize(1234567890123ULL + n);
    info->setDisplayName(odd ? std::string("a<b>&c\r\x01 \xE6\x97\xA5\xE6\x9C\xAC") : "name" + tag + ".pdf");
    info->setLastModifiedTime("2026-12-15 20:00:0" + tag);
    info->setAccessiBility("rw");
    info->setFullPath("/FOLDER/Small/name" + tag + ".pdf");
    info->setIsEmpty(n % 2 == 0);
    info->setFileExt(-7);
    info->setUk("/FILE/0123456789abcdefghijk" + tag);
    info->setFolderid("folder" + tag);
    info->setFatherid(odd ? std::string("\xff\xfe") : "father");
    info->setAuthor("ann");
    info->setDeviceid("device-9");
    info->setCryptoFileName("crypto" + tag);
    info->setCanEdit(1);
    info->setEditpermission(2);
    info->setTimestamp("1700000000000");
    info->setOwnername("Ann Owner");
    info->setCreationdate("2020-01-01");
    info->setOwner("ann");
    info->setAuthorname("Ann");
    info->setOfflineflg(1);
    info->setExpiretime(-1);
    info->setIsOffLineMode(true);
    info->setLockUserId("bob");
    info->setLockUserName("Bob");
    info->setLockStartTime("1699999999");
    info->setActionType("copy");
    info->setActionFileType("file");
    info->setActionProgress("50");
    info->setActionSrc("/FOLDER/a");
    info->setActionDest("/FOLDER/b");
    info->setOriginalPath("/FOLDER/orig");
    info->setPreAuthorname("Carl");
    info->setPreAuthor("carl");
    info->setPreModified("2019-12-31");
    info->setIsBinder(n % 3 == 0);
    info->setIsBriefCaseFile(true);
    info->setIsBriefCaseFileDownloaded(false);
    return info;
}

// Every field of the command and of both parameters set.
std::shared_ptr<CloudServiceCommand> everyField() {
    auto input = std::make_shared<CommandParameter>();
    input->setAuthString("secret&key");
    input->setPathName("/FOLDER/Small");
    input->setLocalFileName("/home/u/Documents/OffLineData/FILE/x.part");
    input->setRemoteFileName("/FILE/0123456789abcdefghijk1");
    input->setMemoryData(std::make_shared<ns::Data>(ns::Data{0, 1, 2, 3, 254, 255, 61}));
    input->setFileInfo(std::make_shared<CommandParameter::FileInfoList>(
        CommandParameter::FileInfoList{fullRecord(1, false), fullRecord(2, true), fullRecord(3, false)}));
    input->setDisplayName("x.pdf");
    input->setCmdOption(std::make_shared<Options>(
        Options{{"totalSize", "1234"}, {"timestamp", "1700000000000"}, {"isOfflineGet", "1"}, {"empty", ""}}));
    auto output = std::make_shared<CommandParameter>();
    output->setMemoryData(std::make_shared<ns::Data>());
    output->setFileInfo(std::make_shared<CommandParameter::FileInfoList>());
    output->setCmdOption(std::make_shared<Options>());

    auto command = std::make_shared<CloudServiceCommand>();
    command->setCommandId(0xFFFF'FFFF'0000'0001ULL);
    command->setCommandType(CloudServiceCommand::kCommandGet);
    command->setApplicationType("file");
    command->setRetryCnt(3);
    command->setInputParameter(input);
    command->setOutputParameter(output);
    command->setCommandErr(ns::Error{"CloudServiceErrorDomain", 12,
                                     ns::Value::dictionary({{"NSLocalizedDescription", "not found <404>"}})});
    command->setCommandRes(9);
    command->setUserInfo(-11);
    ns::Value::Dictionary unsafeKeys;
    unsafeKeys.emplace("tab\tok", ns::Value(1));
    unsafeKeys.emplace(std::string("bell\x07", 5), ns::Value(std::string("\x1b[0m")));
    command->setUserInfoObj(ns::Value::dictionary({
        {"kind", "photo"},
        {"n", 2},
        {"real", 0.1},
        {"big", 1e300},
        {"yes", true},
        {"no", false},
        {"when", ns::Date(1700000000.25)},
        {"long ago", ns::Date(-70000000000000.0)},
        {"bytes", ns::Data{9, 8, 7}},
        {"list", ns::Value::Array{ns::Value(1), ns::Value(nullptr), ns::Value("x"), ns::Value::Array{}}},
        {"empty", ns::Value::Dictionary{}},
        {"odd keys", ns::Value(std::move(unsafeKeys))},
    }));
    command->setPostOrPut(1);
    command->setExecuteMode(CloudServiceCommand::kExecuteModeBatch);
    command->setUploadedSize(1048576);
    command->setLocalpath("/home/u/Documents/tmp/do_not_delete_command/x.cmd");
    command->setCommandRestringWhenErr("<Error>\r\n</Error>");
    return command;
}

// The record the offline download writes for a file: the download command with its options and
// an output parameter of its own.
std::shared_ptr<CloudServiceCommand> offlineFileRecord() {
    auto input = std::make_shared<CommandParameter>();
    input->setLocalFileName("/home/u/Documents/OffLineData/FILE/0123456789abcdefghijk1");
    input->setRemoteFileName("/FILE/0123456789abcdefghijk1");
    input->setCmdOption(std::make_shared<Options>(
        Options{{"totalSize", "1234"}, {"timestamp", "1700000000000"}, {"isOfflineGet", "1"}}));
    auto command = std::make_shared<CloudServiceCommand>();
    command->setCommandId(42);
    command->setCommandType(CloudServiceCommand::kCommandGet);
    command->setApplicationType("file");
    command->setInputParameter(input);
    command->setOutputParameter(std::make_shared<CommandParameter>());
    return command;
}

std::string archivedText(const ns::Archivable& root) {
    const auto data = ns::KeyedArchiver::archivedData(root);
    return data ? std::string(data->begin(), data->end()) : std::string("(failed)");
}

// On a mismatch the bytes made are left beside the test program, to compare by hand.
void expectBytes(const std::string& made, const std::string& expected, const char* name) {
    EXPECT_EQ(made, expected) << name;
    if (made != expected) std::ofstream(std::string(name) + ".made.plist", std::ios::binary) << made;
}

#include "tests/CloudService/CommandRecordBytes_golden.inc"

TEST(CommandRecordBytes, EveryFieldEncodesToTheBytesEarlierVersionsWrote) {
    expectBytes(archivedText(*everyField()), kEveryFieldRecord, "every-field");
    expectBytes(archivedText(*offlineFileRecord()), kOfflineFileRecord, "offline-file");
    // Listing records alone, as the data layer archives them.
    expectBytes(archivedText(*fullRecord(2, true)), kListingRecord, "listing-record");
}

TEST(CommandRecordBytes, TheRecordReadsBackToTheSameBytes) {
    // What the reader makes of a record encodes to the same record.
    const std::string first = archivedText(*everyField());
    const auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(
        ns::Data(first.begin(), first.end()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(archivedText(*back), first);
}

}  // namespace
