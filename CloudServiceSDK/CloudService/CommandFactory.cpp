#include "CloudServiceSDK/CloudService/CommandFactory.h"

#include <atomic>
#include <utility>

#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/StringFormat.h"

namespace {

using Command = std::shared_ptr<CloudServiceCommand>;
using Text = CommandFactory::Text;

std::atomic<std::uint64_t> commandIdCounter{1};

// A value of the server's listing placed into a request path stays one path segment: characters
// other than the unreserved ones are escaped, and so are segments made of dots only.
ns::Value pathSegmentValue(const Text& text) {
    if (!text) return ns::Value();
    static const ns::CharacterSet unreserved =
        ns::CharacterSet::fromString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    if (!text->empty() && text->find_first_not_of('.') == std::string::npos) {
        std::string escaped;
        for (std::size_t i = 0; i < text->size(); ++i) escaped += "%2E";
        return ns::Value(escaped);
    }
    return ns::Value(ns::percentEncode(*text, unreserved));
}

void setOutputOptions(const Command& command) {
    command->outputParameter()->setCmdOption(std::make_shared<CommandParameter::OptionDictionary>());
}

void setOutputList(const Command& command) {
    command->outputParameter()->setFileInfo(std::make_shared<CommandParameter::FileInfoList>());
}

Command makeWithLocalAndRemote(std::int64_t kind, const Text& localFile, const Text& remoteFile) {
    Command command = CommandFactory::initCommand(kind);
    command->inputParameter()->setLocalFileName(localFile);
    command->inputParameter()->setRemoteFileName(remoteFile);
    return command;
}

Command makeWithAuthString(std::int64_t kind, const Text& authString) {
    Command command = CommandFactory::initCommand(kind);
    command->inputParameter()->setAuthString(authString);
    setOutputOptions(command);
    return command;
}

}  // namespace

std::uint64_t CommandFactory::getCommandId() {
    return commandIdCounter.fetch_add(1);
}

Command CommandFactory::initCommand(std::int64_t kind) {
    auto command = std::make_shared<CloudServiceCommand>();
    command->setCommandId(getCommandId());
    command->setCommandType(kind);
    command->setCommandErr(std::nullopt);
    command->setCommandRes(0);
    command->setInputParameter(std::make_shared<CommandParameter>());
    command->setOutputParameter(std::make_shared<CommandParameter>());
    return command;
}

Command CommandFactory::makeConnectCommand() {
    return initCommand(CloudServiceCommand::kCommandConnect);
}

Command CommandFactory::makeLoginCommand(const Text& authString) {
    return makeWithAuthString(CloudServiceCommand::kCommandLogin, authString);
}

Command CommandFactory::makeLogoutCommand() {
    return initCommand(CloudServiceCommand::kCommandLogout);
}

Command CommandFactory::makeLsCommand(const Text& folderPath) {
    Command command = initCommand(CloudServiceCommand::kCommandLs);
    command->inputParameter()->setPathName(folderPath);
    setOutputList(command);
    return command;
}

Command CommandFactory::makeMakeDirCommand(const Text& folderPath) {
    Command command = initCommand(CloudServiceCommand::kCommandMkdir);
    command->inputParameter()->setPathName(folderPath);
    return command;
}

Command CommandFactory::makePutCommand(const Text& localFile, const Text& remoteFile,
                                       std::shared_ptr<ns::Data> uploadData) {
    Command command = makeWithLocalAndRemote(CloudServiceCommand::kCommandPut, localFile, remoteFile);
    command->inputParameter()->setMemoryData(std::move(uploadData));
    return command;
}

Command CommandFactory::makeGetCommand(const Text& localFile, const Text& remoteFile,
                                       std::shared_ptr<ns::Data> downloadData) {
    Command command = makeWithLocalAndRemote(CloudServiceCommand::kCommandGet, localFile, remoteFile);
    command->outputParameter()->setMemoryData(std::move(downloadData));
    return command;
}

Command CommandFactory::makeGetUserListCommand(const Text& kigyoId, const Text& busyoKey,
                                               std::shared_ptr<ns::Data> downloadData) {
    const std::string path =
        ns::format(kUserListPathFormat, pathSegmentValue(kigyoId), pathSegmentValue(busyoKey));
    return makeGetCommand(std::nullopt, path, std::move(downloadData));
}

Command CommandFactory::makeRmCommand(const Text& localFile, const Text& remoteFile) {
    return makeWithLocalAndRemote(CloudServiceCommand::kCommandRm, localFile, remoteFile);
}

Command CommandFactory::makeCpCommand(const Text& sourceFile, const Text& remoteFile,
                                      std::shared_ptr<OptionDictionary> optionFlags) {
    Command command = makeWithLocalAndRemote(CloudServiceCommand::kCommandCp, sourceFile, remoteFile);
    command->inputParameter()->setCmdOption(std::move(optionFlags));
    return command;
}

Command CommandFactory::makeMvCommand(const Text& sourceFile, const Text& remoteFile) {
    return makeWithLocalAndRemote(CloudServiceCommand::kCommandMv, sourceFile, remoteFile);
}

Command CommandFactory::makeChmodCommand(const Text& remoteFile,
                                         std::shared_ptr<OptionDictionary> optionFlags) {
    Command command = initCommand(CloudServiceCommand::kCommandChmod);
    command->inputParameter()->setRemoteFileName(remoteFile);
    command->inputParameter()->setCmdOption(std::move(optionFlags));
    return command;
}

Command CommandFactory::makeChangePasswordCommand(const Text& password) {
    return makeWithAuthString(CloudServiceCommand::kCommandChangePassword, password);
}

Command CommandFactory::makePublishCommand(const Text& localFile, const Text& remoteFile) {
    Command command = makeWithLocalAndRemote(CloudServiceCommand::kCommandPublish, localFile, remoteFile);
    command->outputParameter()->setMemoryData(std::make_shared<ns::Data>());
    return command;
}

Command CommandFactory::makeSearchCommand(const Text& searchPath) {
    Command command = initCommand(CloudServiceCommand::kCommandSearch);
    command->inputParameter()->setPathName(searchPath);
    setOutputList(command);
    return command;
}

Command CommandFactory::makeNetPrintCommand(const Text& remoteFile, const Text& password, const Text& day) {
    Command command = initCommand(CloudServiceCommand::kCommandNetPrint);
    command->inputParameter()->setPathName(remoteFile);
    auto options = std::make_shared<OptionDictionary>();
    if (password) (*options)[CommandOptionKey::kPassword] = *password;
    if (day) (*options)[CommandOptionKey::kDay] = *day;
    command->inputParameter()->setCmdOption(std::move(options));
    setOutputOptions(command);
    return command;
}

Command CommandFactory::makeChangeFolderName(const Text& oldPath, const Text& newPath) {
    Command command = makeWithLocalAndRemote(CloudServiceCommand::kCommandChangeFolderName, oldPath, newPath);
    setOutputOptions(command);
    return command;
}

Command CommandFactory::makeupdateFolderTimeStateCommand(const Text& folderPath) {
    Command command = initCommand(CloudServiceCommand::kCommandUpdateTime);
    command->inputParameter()->setRemoteFileName(folderPath);
    setOutputOptions(command);
    return command;
}

Command CommandFactory::makeRegTokenCommand(const Text& token) {
    return makeWithAuthString(CloudServiceCommand::kCommandRegist, token);
}

Command CommandFactory::makeDeleteTokenCommand(const Text& token) {
    return makeWithAuthString(CloudServiceCommand::kCommandUnregist, token);
}
