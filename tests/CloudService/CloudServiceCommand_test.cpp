/*
 * Checks how a cloud command is stored, read back, copied and described, without a server. A fully
 * filled command is archived into the temporary store or the offline store, read into a new object
 * and compared field by field. Further tests feed the readers damaged, growing or foreign files,
 * and the writers a full disk. The last part covers the compact listing file, which goes through
 * the same offline reader as the archive. All paths derive from the process-wide home directory,
 * so it has to be set before a command is written.
 */
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Options = CommandParameter::OptionDictionary;
using std::nullopt;
using std::string;

// The size is taken from the name, so a record needs just one argument: "one" gives 3.
std::shared_ptr<fileInformation> record(const string& name) {
    auto info = std::make_shared<fileInformation>();
    info->setDisplayName(name);
    info->setFileSize(name.size());
    return info;
}

// Every test runs with its own home folder, so the temporary store is <temp>/Documents/tmp.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { ns::FileManager::setHomeDirectory(home_.str()); }
    // The home directory is process-wide, so it is given up here, before home_ is destroyed and
    // the folder behind it goes away.
    void TearDown() override { ns::FileManager::setHomeDirectory(""); }

    string tmp() const { return (home_.path() / "Documents" / "tmp").string(); }

    // A command with every archived field set and both parameters filled.
    static std::shared_ptr<CloudServiceCommand> fullCommand() {
        auto input = std::make_shared<CommandParameter>();
        input->setAuthString("secret");
        input->setPathName("/FOLDER/a");
        input->setLocalFileName("/var/app/Documents/tmp/image/p.jpg");
        input->setRemoteFileName("/FILE/a/p.jpg");
        // The bytes 0 and 255 would be lost or changed if the data were ever handled as text.
        input->setMemoryData(std::make_shared<ns::Data>(ns::Data{0, 1, 2, 255}));
        input->setFileInfo(std::make_shared<CommandParameter::FileInfoList>(
            CommandParameter::FileInfoList{record("one"), record("two")}));
        input->setDisplayName("p.jpg");
        // The empty author goes directly into the dictionary because setInputOptionValue() drops
        // empty values; the round trip has to keep it.
        input->setCmdOption(
            std::make_shared<Options>(Options{{"timestamp", "1700000000000"}, {"author", ""}}));
        auto output = std::make_shared<CommandParameter>();
        // Empty but not null, so the round trip can show that empty containers are kept apart from
        // unset ones.
        output->setMemoryData(std::make_shared<ns::Data>());
        output->setCmdOption(std::make_shared<Options>());

        auto command = std::make_shared<CloudServiceCommand>();
        // The top bit is set, so the id does not fit a signed 64-bit number, and the low part does
        // not fit in 32 bits alone; a narrowing on the way to the file would show.
        command->setCommandId(0xFFFF'FFFF'0000'0001ULL);
        command->setCommandType(CloudServiceCommand::kCommandPut);
        command->setApplicationType("file");
        command->setRetryCnt(3);
        command->setInputParameter(input);
        command->setOutputParameter(output);
        command->setCommandErr(cloudServiceError(CloudServiceErrorCode::kNotFound));
        command->setCommandRes(CloudServiceResult::kNotFound);
        command->setUserInfo(11);
        command->setUserInfoObj(ns::Value::dictionary({{"kind", "photo"}, {"n", 2}}));
        command->setPostOrPut(1);
        command->setExecuteMode(CloudServiceCommand::kExecuteModeBatch);
        command->setUploadedSize(1048576);
        command->setLocalpath("/var/app/Documents/tmp/do_not_delete_command/x.cmd");
        command->setCommandRestringWhenErr("<Error/>");
        // The last execute time, the cache flag and the progress are not archived. They get values
        // unlike a new command's, so that the tests can see them dropped.
        command->setLastExecuteTime(ns::Date(1700000000));
        command->setIsCanUseCache(false);
        command->setProgress(0.5f);
        return command;
    }

    testsupport::TempDir home_;
};

// Writes the full command, reads it into a new object and compares what the archive must carry,
// then what it must leave behind.
TEST_F(CommandTest, ArchiveRoundTripKeepsArchivedFieldsAndDropsTheOthers) {
    const auto original = fullCommand();
    const string path = original->write2File(false);
    const auto back = CloudServiceCommand::read2Cmd(path);
    ASSERT_NE(back, nullptr);

    EXPECT_EQ(back->commandId(), 0xFFFF'FFFF'0000'0001ULL);
    EXPECT_EQ(back->commandType(), CloudServiceCommand::kCommandPut);
    EXPECT_EQ(back->applicationType(), "file");
    EXPECT_EQ(back->retryCnt(), 3);
    // The plain numbers here and below pin the stored values: the error made from kNotFound has
    // code 12, the result kNotFound is 9. Command files keep numbers, so a renumbered constant has
    // to fail here.
    EXPECT_EQ(back->commandErr(), cloudServiceError(12));
    EXPECT_EQ(back->commandErr()->domain, "CloudServiceErrorDomain");
    EXPECT_EQ(back->commandRes(), 9);
    EXPECT_EQ(back->userInfo(), 11);
    EXPECT_EQ(back->userInfoObj(), ns::Value::dictionary({{"kind", "photo"}, {"n", 2}}));
    EXPECT_EQ(back->postOrPut(), 1);
    EXPECT_EQ(back->executeMode(), 3);
    EXPECT_EQ(back->uploadedSize(), 1048576);
    EXPECT_EQ(back->localpath(), "/var/app/Documents/tmp/do_not_delete_command/x.cmd");
    EXPECT_EQ(back->commandRestringWhenErr(), "<Error/>");
    // Not archived: back to what a new command has.
    EXPECT_EQ(back->lastExecuteTime(), nullopt);
    EXPECT_EQ(back->task(), nullptr);
    EXPECT_TRUE(back->isCanUseCache());
    EXPECT_EQ(back->progress(), 0.0f);

    const auto in = back->inputParameter();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->authString(), "secret");
    EXPECT_EQ(in->pathName(), "/FOLDER/a");
    EXPECT_EQ(in->localFileName(), "/var/app/Documents/tmp/image/p.jpg");
    EXPECT_EQ(in->remoteFileName(), "/FILE/a/p.jpg");
    ASSERT_NE(in->memoryData(), nullptr);
    EXPECT_EQ(*in->memoryData(), (ns::Data{0, 1, 2, 255}));
    ASSERT_NE(in->fileInfo(), nullptr);
    ASSERT_EQ(in->fileInfo()->size(), 2u);
    // The records are new objects after reading, so they are compared by content and not by
    // pointer.
    EXPECT_TRUE((*in->fileInfo())[0]->compareFileInformation(*record("one")));
    EXPECT_TRUE((*in->fileInfo())[1]->compareFileInformation(*record("two")));
    EXPECT_EQ(in->displayName(), "p.jpg");
    ASSERT_NE(in->cmdOption(), nullptr);
    EXPECT_EQ(*in->cmdOption(), (Options{{"timestamp", "1700000000000"}, {"author", ""}}));

    // Empty containers come back empty, unset ones unset.
    const auto out = back->outputParameter();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->memoryData(), nullptr);
    EXPECT_TRUE(out->memoryData()->empty());
    ASSERT_NE(out->cmdOption(), nullptr);
    EXPECT_TRUE(out->cmdOption()->empty());
    // The output parameter never had a listing or texts, and these must come back null or unset,
    // unlike the empty data and options above.
    EXPECT_EQ(out->fileInfo(), nullptr);
    EXPECT_EQ(out->authString(), nullopt);
    EXPECT_EQ(out->remoteFileName(), nullopt);
}

// Archives a new command to show that reading does not invent values, and that the root object is
// found only under the key "Data".
TEST_F(CommandTest, UnsetFieldsStayUnsetAndTheRootKeyIsData) {
    CloudServiceCommand empty;
    const auto bytes = ns::KeyedArchiver::archivedData(empty);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(*bytes, "Other"), nullptr);
    const auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(*bytes, "Data");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->applicationType(), nullopt);
    EXPECT_EQ(back->inputParameter(), nullptr);
    EXPECT_EQ(back->outputParameter(), nullptr);
    EXPECT_EQ(back->commandErr(), nullopt);
    EXPECT_TRUE(back->userInfoObj().isNull());
    EXPECT_EQ(back->localpath(), nullopt);

    // An empty text is kept apart from an unset one.
    auto parameter = std::make_shared<CommandParameter>();
    parameter->setPathName("");
    const auto p = ns::KeyedUnarchiver::unarchiveObjectOfClass<CommandParameter>(
        *ns::KeyedArchiver::archivedData(*parameter));
    ASSERT_NE(p, nullptr);
    // The getter returns an optional, so "" and nullopt are different answers, and the archive has
    // to preserve which one was set.
    EXPECT_EQ(p->pathName(), "");
    EXPECT_EQ(p->authString(), nullopt);
}

// The argument of write2File() chooses the folder: true gives the one for queued commands, false
// the one for cached ones. This command has no memory data, hence "m0" in the names.
TEST_F(CommandTest, CommandFilesGoToTheirCategoryFolders) {
    // A random part, then the memory data bytes the command carries.
    const std::regex name("[0-9a-f]{32}-m0\\.cmd");
    CloudServiceCommand command;

    const fs::path queued = command.write2File(true);
    EXPECT_EQ(queued.parent_path(), fs::path(tmp()) / "do_not_delete_command");
    EXPECT_TRUE(std::regex_match(queued.filename().string(), name));
    EXPECT_TRUE(fs::is_regular_file(queued));

    const fs::path cached = command.write2File(false);
    EXPECT_EQ(cached.parent_path(), fs::path(tmp()) / "cmd");
    EXPECT_TRUE(std::regex_match(cached.filename().string(), name));
    // Each write takes a new random name, so storing the same command twice leaves two files and
    // overwrites none.
    EXPECT_NE(command.write2File(false), cached.string());
    // Command files may hold account data.
    EXPECT_EQ(fs::status(queued).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// On a full disk the command file writers answer that nothing was written, and leave nothing:
// no half file, and an offline record written before stays as it was.
TEST_F(CommandTest, CommandFilesThatCannotBeWrittenAreNotAnswered) {
    auto command = fullCommand();
    const auto record = command->write2FileFromOffLine(string("/FILE/a/kept.txt"));
    ASSERT_TRUE(record);
    // Both writes succeed first, so the two command folders and their files exist before the disk
    // fills up and are part of the count.
    ASSERT_NE(command->write2File(false), "");
    ASSERT_NE(command->write2File(true), "");
    const auto recordBytes = ns::FileManager::readFile(*record);
    // Counts regular files in the whole tree below Documents and ignores folders, so a folder made
    // by a failed write does not matter but a leftover temporary file does.
    auto countFiles = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home_.path() / "Documents"))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    };
    const std::size_t filesBefore = countFiles();

    testsupport::SmallFileSystem disk(home_.path() / "Documents");
    disk.fill();
    // All four answers are taken while the disk is full and checked after the release. They cover
    // both command folders, a record that already exists and one that does not.
    const string cached = command->write2File(false);
    const string queued = command->write2File(true);
    const auto rewritten = command->write2FileFromOffLine(string("/FILE/a/kept.txt"));
    const auto fresh = command->write2FileFromOffLine(string("/FILE/b/new.txt"));
    disk.release();

    EXPECT_EQ(cached, "");
    EXPECT_EQ(queued, "");
    EXPECT_EQ(rewritten, nullopt);
    EXPECT_EQ(fresh, nullopt);
    EXPECT_EQ(countFiles(), filesBefore);
    // The old record must be unchanged byte for byte, so a rewrite may not truncate it before the
    // new content is safely on disk.
    EXPECT_EQ(ns::FileManager::readFile(*record), recordBytes);
}

// Whatever is wrong with a file, the reader answers null: a missing file, an empty one, one that
// is no archive, an archive of another class, a folder and an empty path.
TEST_F(CommandTest, UnreadableCommandFilesReadAsNull) {
    const fs::path dir = home_.path() / "files";
    fs::create_directories(dir);
    std::ofstream(dir / "empty.cmd").close();
    std::ofstream(dir / "garbage.cmd") << "not an archive";
    // A keyed archive of another class under "Data".
    auto parameter = std::make_shared<CommandParameter>();
    // This is a valid archive, so only the check of the stored class can refuse it.
    ASSERT_TRUE(ns::KeyedArchiver::archiveRootObject(*parameter, (dir / "other.cmd").string()));

    for (const char* file : {"missing.cmd", "empty.cmd", "garbage.cmd", "other.cmd"}) {
        EXPECT_EQ(CloudServiceCommand::read2Cmd((dir / file).string()), nullptr) << file;
    }
    EXPECT_EQ(CloudServiceCommand::read2Cmd(dir.string()), nullptr);
    EXPECT_EQ(CloudServiceCommand::read2Cmd(""), nullptr);
}

TEST_F(CommandTest, ACommandFileThatGrowsWhileReadIsReadAsItWasAtTheOpen) {
    auto command = fullCommand();
    const string path = command->write2File(true);
    ASSERT_FALSE(path.empty());
    const auto atOpen = fs::file_size(path);
    // Something appends to the file once it is open: the read takes what was there, no more.
    ns::FileManager::setReadOpenedHookForTesting([&](const string& opened) {
        // The hook fires for whatever file is opened, so it acts on the command file alone,
        // recognised by its name.
        if (fs::path(opened).filename() == fs::path(path).filename()) {
            ASSERT_TRUE(ns::FileManager::appendToFile(path, ns::Data(8 << 20, ' ')));
        }
    });
    // The counter keeps running over the whole process, so just the difference around this one
    // read says something.
    const auto before = ns::FileManager::bytesReadForTesting();
    const auto read = CloudServiceCommand::read2Cmd(path);
    // Cleared before the checks, because a failed ASSERT leaves the test at once and the hook
    // refers to local variables.
    ns::FileManager::setReadOpenedHookForTesting({});
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->inputParameter()->remoteFileName(), command->inputParameter()->remoteFileName());
    EXPECT_EQ(ns::FileManager::bytesReadForTesting() - before, atOpen);
    // Shows that the hook really ran: the file must have grown by at least 8 MiB, or the byte
    // count above would prove nothing.
    EXPECT_GT(fs::file_size(path), atOpen + (8 << 20) - 1);
}

// The stored path names a container that no longer exists. The rewrite has to keep the part after
// Documents/tmp, put it under the current store and so update the file that was written at the
// start.
TEST_F(CommandTest, LocalPathRewriteFollowsTheMovedContainer) {
    auto command = fullCommand();
    const fs::path current = command->write2File(true);
    // The path was stored under a container that has since moved.
    command->setLocalpath("/old/container/Documents/tmp/do_not_delete_command/" +
                          current.filename().string());
    command->setCommandRes(CloudServiceResult::kSuccess);
    command->write2FileLocalPath();

    const auto back = CloudServiceCommand::read2Cmd(current.string());
    ASSERT_NE(back, nullptr);
    // The file was first written with kNotFound, so reading kSuccess shows that it was rewritten
    // in place.
    EXPECT_EQ(back->commandRes(), CloudServiceResult::kSuccess);
    EXPECT_FALSE(fs::exists("/old/container"));

    // No local path: nothing is written anywhere.
    CloudServiceCommand unqueued;
    unqueued.setLocalpath("");
    unqueued.write2FileLocalPath();
    const fs::path queue = fs::path(tmp()) / "do_not_delete_command";
    // Still the one file from the beginning: the rewrite made no second one, and the command with
    // an empty path added none.
    EXPECT_EQ(std::distance(fs::directory_iterator(queue), fs::directory_iterator()), 1);
}

// The text up to and including the marker Documents/tmp is replaced by the current store:
// "/old/app/Documents/tmp/image/a.jpg" becomes the store's path plus "/image/a.jpg". Paths without
// the marker stay as they are, and an unset name stays unset.
TEST_F(CommandTest, RealLocalFileNameIsReRootedInTheCurrentTemporaryStore) {
    struct Case {
        std::optional<string> stored;
        std::optional<string> expected;
    };
    const string t = tmp();
    const Case cases[] = {
        {"/old/app/Documents/tmp/image/a.jpg", t + "/image/a.jpg"},
        {t + "/do_not_delete_bin/b.bin", t + "/do_not_delete_bin/b.bin"},
        // Only the first occurrence of the marker counts.
        {"/x/Documents/tmp/y/Documents/tmp/z", t + "/y/Documents/tmp/z"},
        {"/home/user/pictures/a.jpg", "/home/user/pictures/a.jpg"},
        {"/FILE/a.txt", "/FILE/a.txt"},
        // A stored path may not climb out of the store.
        {"/x/Documents/tmp/../../etc/passwd", ""},
        {nullopt, nullopt},
    };
    for (const auto& c : cases) {
        CommandParameter parameter;
        parameter.setLocalFileName(c.stored);
        EXPECT_EQ(parameter.realLocalFileName(), c.expected) << c.stored.value_or("(unset)");
        EXPECT_EQ(parameter.localFileName(), c.stored);
    }
}

TEST_F(CommandTest, InputOptionsIgnoreEmptyValuesAndKeys) {
    CloudServiceCommand command;
    command.setInputOptionValue("", "overwrite");
    command.setInputOptionValue(nullopt, "overwrite");
    // Ignored values do not even create the input parameter; the first accepted value below
    // creates it together with its dictionary.
    EXPECT_EQ(command.inputParameter(), nullptr);

    command.setInputOptionValue("YES", "overwrite");
    ASSERT_NE(command.inputParameter(), nullptr);
    ASSERT_NE(command.inputParameter()->cmdOption(), nullptr);
    // An empty or unset value does not clear an option either, so overwrite keeps its "YES".
    command.setInputOptionValue("", "overwrite");
    command.setInputOptionValue(nullopt, "overwrite");
    command.setInputOptionValue("1", "");
    command.setInputOptionValue("1", nullopt);
    command.setInputOptionValue("", "author");
    command.setInputOptionObject(ns::Value(), "owner");
    command.setInputOptionObject(ns::Value(7), "");
    // The object form stores the value as text, so 7 becomes "7". It ignores a null value, but
    // unlike the text form it does keep an empty string, as ownername shows.
    command.setInputOptionObject(ns::Value(7), "accessFlag");
    command.setInputOptionObject(ns::Value(""), "ownername");
    EXPECT_EQ(*command.inputParameter()->cmdOption(),
              (Options{{"overwrite", "YES"}, {"accessFlag", "7"}, {"ownername", ""}}));

    // An existing parameter and dictionary are used, not replaced.
    auto shared = std::make_shared<Options>();
    command.inputParameter()->setCmdOption(shared);
    command.setInputOptionValue("2.0", "x-qvr-api-version");
    EXPECT_EQ((*shared)["x-qvr-api-version"], "2.0");
}

// Copying a command copies its own fields but refers to the same parameters. Copying a parameter
// goes one level further: its texts become its own, while the data, listing and options stay
// shared.
TEST_F(CommandTest, CopiesShareParametersAndContainersButNotTexts) {
    const auto original = fullCommand();
    const auto copy = original->copy();
    EXPECT_EQ(copy->commandId(), original->commandId());
    EXPECT_EQ(copy->commandType(), original->commandType());
    EXPECT_EQ(copy->applicationType(), "file");
    EXPECT_EQ(copy->retryCnt(), 3);
    EXPECT_EQ(copy->commandErr(), original->commandErr());
    EXPECT_EQ(copy->commandRes(), original->commandRes());
    EXPECT_EQ(copy->userInfo(), 11);
    EXPECT_EQ(copy->userInfoObj(), original->userInfoObj());
    EXPECT_EQ(copy->postOrPut(), 1);
    EXPECT_EQ(copy->executeMode(), 3);
    EXPECT_EQ(copy->uploadedSize(), 1048576);
    EXPECT_EQ(copy->localpath(), original->localpath());
    EXPECT_EQ(copy->commandRestringWhenErr(), "<Error/>");
    // The execute time and the cache flag are not copied. The original has both set to other
    // values, so the copy shows what a new command has.
    EXPECT_EQ(copy->lastExecuteTime(), nullopt);
    EXPECT_TRUE(copy->isCanUseCache());
    // The command's copy refers to the same parameter objects.
    EXPECT_EQ(copy->inputParameter(), original->inputParameter());
    EXPECT_EQ(copy->outputParameter(), original->outputParameter());
    // A change made through the original is seen through the copy, so whoever alters a parameter
    // alters it for all copies of the command.
    original->inputParameter()->setRemoteFileName("/FILE/b");
    EXPECT_EQ(copy->inputParameter()->remoteFileName(), "/FILE/b");
    // Plain fields belong to the copy alone: the original keeps its 9.
    copy->setCommandRes(1);
    EXPECT_EQ(original->commandRes(), 9);

    // A parameter's copy has its own texts and shares the containers.
    const auto parameter = original->inputParameter();
    const auto twin = parameter->copy();
    EXPECT_NE(twin, parameter);
    EXPECT_EQ(twin->authString(), "secret");
    EXPECT_EQ(twin->localFileName(), parameter->localFileName());
    parameter->setPathName("/FOLDER/changed");
    EXPECT_EQ(twin->pathName(), "/FOLDER/a");
    EXPECT_EQ(twin->memoryData(), parameter->memoryData());
    EXPECT_EQ(twin->fileInfo(), parameter->fileInfo());
    EXPECT_EQ(twin->cmdOption(), parameter->cmdOption());
    (*parameter->cmdOption())["dateType"] = "2";
    EXPECT_EQ(twin->cmdOption()->at("dateType"), "2");
}

// Several parameters may share one listing, so a parameter that is destroyed may let go of it but
// must not empty it. This is tried with a parameter on its own and with one owned by a command.
TEST_F(CommandTest, DroppingAParameterLeavesASharedListingIntact) {
    auto listing = std::make_shared<CommandParameter::FileInfoList>(
        CommandParameter::FileInfoList{record("a"), record("b"), record("c")});
    std::shared_ptr<CommandParameter> twin;
    {
        auto parameter = std::make_shared<CommandParameter>();
        parameter->setFileInfo(listing);
        // The copy shares the listing with a parameter that is destroyed at the end of this block.
        twin = parameter->copy();
    }
    ASSERT_NE(twin->fileInfo(), nullptr);
    EXPECT_EQ(twin->fileInfo()->size(), 3u);
    EXPECT_EQ(listing->size(), 3u);
    {
        auto command = std::make_shared<CloudServiceCommand>();
        command->setOutputParameter(twin);
        // Leaves the command as the last owner, so the end of this block destroys the command, the
        // parameter and its hold on the listing together.
        twin.reset();
    }
    EXPECT_EQ(listing->size(), 3u);
    EXPECT_EQ((*listing)[2]->displayName(), "c");
}

// The description may end up in logs: it shows the class, the remote path and the names of
// options, but neither the auth string nor the value of userPass.
TEST_F(CommandTest, DescriptionHidesSecrets) {
    const auto command = fullCommand();
    command->setInputOptionValue("pa55word", "userPass");
    const string text = command->description();
    EXPECT_NE(text.find("CloudServiceCommand"), string::npos);
    EXPECT_NE(text.find("/FILE/a/p.jpg"), string::npos);
    EXPECT_NE(text.find("userPass"), string::npos);
    EXPECT_EQ(text.find("secret"), string::npos);
    EXPECT_EQ(text.find("pa55word"), string::npos);
}

}  // namespace

namespace {

// A listing command: fullCommand's fields, its output holding `count` records like a folder's.
std::shared_ptr<CloudServiceCommand> listingCommand(std::shared_ptr<CloudServiceCommand> command, std::size_t count) {
    auto records = std::make_shared<CommandParameter::FileInfoList>();
    for (std::size_t i = 0; i < count; ++i) {
        auto entry = record("file-" + std::to_string(i) + ".txt");
        // The letter changes with the index and repeats after 26 records, so neighbouring records
        // differ while the names and paths carry the full number.
        entry->setUk("/FILE/" + std::string(23, 'a' + static_cast<char>(i % 26)));
        entry->setFullPath("/Projects/file-" + std::to_string(i) + ".txt");
        entry->setLastModifiedTime("Mon, 01 Jan 2024 00:00:00 GMT");
        entry->setOwner("u-owner");
        entry->setOwnername("Owner Name");
        // Each tenth record, beginning with the first, is a folder, so both file types pass
        // through the format.
        entry->setFileType(i % 10 == 0 ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile);
        records->push_back(entry);
    }
    // Fills the command that was passed in and returns the same object. Its output parameter must
    // already be set, as fullCommand() does.
    command->outputParameter()->setFileInfo(records);
    return command;
}

// Stores one listing of 1000 records in both formats under two offline names and reads both with
// the same function, which has to recognise the format from the file.
TEST_F(CommandTest, ListingFileReadsBackLikeTheArchiveAndIsSmall) {
    const auto command = listingCommand(fullCommand(), 1000);
    const auto bytes = command->listingFileBytes();
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(CloudServiceCommand::writeListingFileFromOffLine(string("/CMDFolder/compact"), *bytes));
    ASSERT_TRUE(command->write2FileFromOffLine(string("/CMDFolder/archive")));
    const auto compact = CloudServiceCommand::read2CmdFromOffLine(string("/CMDFolder/compact"));
    const auto archive = CloudServiceCommand::read2CmdFromOffLine(string("/CMDFolder/archive"));
    ASSERT_NE(compact, nullptr);
    ASSERT_NE(archive, nullptr);

    // Both kinds of file give the same command: the archive written before this format still reads.
    for (const auto& back : {compact, archive}) {
        EXPECT_EQ(back->commandId(), command->commandId());
        EXPECT_EQ(back->commandType(), command->commandType());
        EXPECT_EQ(back->commandErr(), command->commandErr());
        EXPECT_EQ(back->userInfoObj(), command->userInfoObj());
        EXPECT_EQ(back->localpath(), command->localpath());
        ASSERT_NE(back->inputParameter(), nullptr);
        EXPECT_EQ(back->inputParameter()->remoteFileName(), "/FILE/a/p.jpg");
        EXPECT_EQ(back->inputParameter()->fileInfo()->size(), 2u);
        const auto records = back->outputParameter()->fileInfo();
        ASSERT_NE(records, nullptr);
        ASSERT_EQ(records->size(), 1000u);
        for (std::size_t i = 0; i < records->size(); ++i) {
            ASSERT_TRUE((*records)[i]->compareFileInformation(*(*command->outputParameter()->fileInfo())[i])) << i;
            // Records read from the offline store are marked as offline, whichever format they
            // came from.
            ASSERT_TRUE((*records)[i]->isOffLineMode());
        }
        ASSERT_NE(back->outputParameter()->memoryData(), nullptr);
        EXPECT_TRUE(back->outputParameter()->memoryData()->empty());
    }
    // The file is a small fraction of the archive's size.
    const auto fileOf = [](const char* name) {
        return ns::FileManager::fileSize(*PathLocalStore::getOffLineLocalPath(string(name), string("cmd")));
    };
    const auto compactSize = fileOf("/CMDFolder/compact");
    const auto archiveSize = fileOf("/CMDFolder/archive");
    ASSERT_TRUE(compactSize && archiveSize);
    // The compact file has to be smaller than an eighth of the archive, and below 200 bytes for
    // each record on average, or 200000 bytes in total.
    EXPECT_LT(*compactSize * 8, *archiveSize) << *compactSize << " against " << *archiveSize;
    EXPECT_LT(*compactSize, 1000u * 200u);
}

// Alters valid listing bytes in several ways and expects null for each, both from the bytes
// directly and through the offline store. The reader must refuse a file as a whole, not return the
// part it could read.
TEST_F(CommandTest, DamagedListingFileReadsAsNull) {
    const auto bytes = *listingCommand(fullCommand(), 3)->listingFileBytes();
    // The unaltered bytes have to be readable, or the refusals below would prove nothing.
    ASSERT_NE(CloudServiceCommand::readListingFile(bytes), nullptr);
    std::vector<string> damaged;
    // The cuts begin right after the magic, so each shortened file is still recognised as a
    // listing and has to be refused for its content. Steps of 7 bytes let the cuts fall at varied
    // places within the fields.
    for (std::size_t cut = CloudServiceCommand::kListingFileMagic.size(); cut < bytes.size(); cut += 7)
        damaged.push_back(bytes.substr(0, cut));
    // Bytes after the end of a complete listing count as damage too.
    damaged.push_back(bytes + "more");
    string hugeCount(CloudServiceCommand::kListingFileMagic);
    hugeCount += string("\x01", 1) + "x" + string(9, '\xff') + string("\x01", 1);
    damaged.push_back(hugeCount);
    // A record whose texts a server listing could not hold (bytes that are not UTF-8, a NUL),
    // with every length intact: the file is refused as the server's listing would be.
    for (const auto& [from, to] : {std::pair<string, string>{"Owner Name", "Owner\xffName"},
                                   std::pair<string, string>{"u-owner", string("u\0owner", 7)}}) {
        string bad = bytes;
        // Searches from the end, so the last place where the text occurs in the file is the one
        // altered.
        const auto at = bad.rfind(from);
        ASSERT_NE(at, string::npos);
        bad.replace(at, from.size(), to);
        damaged.push_back(bad);
    }
    for (const string& file : damaged) {
        EXPECT_EQ(CloudServiceCommand::readListingFile(file), nullptr) << file.size();
        // Writing succeeds because the writer stores the bytes as given; the check is made when
        // the file is read.
        ASSERT_TRUE(CloudServiceCommand::writeListingFileFromOffLine(string("/CMDFolder/bad"), file));
        EXPECT_EQ(CloudServiceCommand::read2CmdFromOffLine(string("/CMDFolder/bad")), nullptr);
    }
    // A command without an output listing has no listing file.
    EXPECT_EQ(CloudServiceCommand().listingFileBytes(), nullopt);
}

}  // namespace
