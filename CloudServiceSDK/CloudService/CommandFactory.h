#pragma once
// CommandFactory: makes every command of the application, one constructor per command kind,
// each filling the fields of the input and output parameter that its kind reads or writes.
// Callers then set what is particular to them (applicationType, postOrPut, userInfo,
// displayName, further input options) and hand the command to the engine.
//
// "Output options" below means the output parameter's cmdOption is a new empty dictionary, ready
// for the answer; "output list" that its fileInfo is a new empty list. Texts are stored as given;
// data buffers and option dictionaries are shared with the caller, not copied.
//
// Ids come from one process-wide counter whose first value is 1, read and increased in one
// atomic step, so commands made at the same moment on two threads get different ids. Every
// member may run on any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"

class CommandFactory {
public:
    using Text = std::optional<std::string>;
    using OptionDictionary = CommandParameter::OptionDictionary;

    // Server path of the department user list: company id, then department key.
    static constexpr const char* kUserListPathFormat = "/Varnholt/KemServlet/Manager/Organize/%@/%@";

    CommandFactory() = delete;

    // The counter's value; the counter then goes up by one.
    static std::uint64_t getCommandId();

    // A new command of the kind: a new id, commandErr unset, commandRes 0, isCanUseCache YES and
    // a new empty parameter as input and another as output. Every constructor starts with it; kind
    // 4 (change folder) is made with it alone.
    static std::shared_ptr<CloudServiceCommand> initCommand(std::int64_t kind);

    // Kind 1; nothing set.
    static std::shared_ptr<CloudServiceCommand> makeConnectCommand();
    // Kind 2; input authString; output options.
    static std::shared_ptr<CloudServiceCommand> makeLoginCommand(const Text& authString);
    // Kind 3; nothing set.
    static std::shared_ptr<CloudServiceCommand> makeLogoutCommand();
    // Kind 5; input pathName; output list.
    static std::shared_ptr<CloudServiceCommand> makeLsCommand(const Text& folderPath);
    // Kind 6; input pathName.
    static std::shared_ptr<CloudServiceCommand> makeMakeDirCommand(const Text& folderPath);
    // Kind 7; input localFileName (or unset), remoteFileName, memoryData (or none).
    static std::shared_ptr<CloudServiceCommand> makePutCommand(const Text& localFile, const Text& remoteFile,
                                                               std::shared_ptr<ns::Data> uploadData);
    // Kind 8; input localFileName and remoteFileName; output memoryData := the buffer.
    static std::shared_ptr<CloudServiceCommand> makeGetCommand(const Text& localFile, const Text& remoteFile,
                                                               std::shared_ptr<ns::Data> downloadData);
    // Kind 8 for the department user list: input remoteFileName := the list's path built from the
    // company id (the account's KigyoID) and the department key, each kept one path segment
    // (characters outside the unreserved set, and segments of dots only, percent-encoded; plain
    // ids and keys pass unchanged); localFileName unset; output memoryData := the buffer.
    static std::shared_ptr<CloudServiceCommand> makeGetUserListCommand(
        const Text& kigyoId, const Text& busyoKey, std::shared_ptr<ns::Data> downloadData);
    // Kind 9; input localFileName (callers pass nullopt) and remoteFileName.
    static std::shared_ptr<CloudServiceCommand> makeRmCommand(const Text& localFile, const Text& remoteFile);
    // Kind 10; input localFileName := source, remoteFileName := destination, cmdOption := the
    // dictionary itself (nullptr: no input options).
    static std::shared_ptr<CloudServiceCommand> makeCpCommand(const Text& sourceFile, const Text& remoteFile,
                                                              std::shared_ptr<OptionDictionary> optionFlags);
    // Kind 11; input localFileName := source, remoteFileName := destination.
    static std::shared_ptr<CloudServiceCommand> makeMvCommand(const Text& sourceFile, const Text& remoteFile);
    // Kind 12; input remoteFileName, cmdOption := the dictionary itself.
    static std::shared_ptr<CloudServiceCommand> makeChmodCommand(
        const Text& remoteFile, std::shared_ptr<OptionDictionary> optionFlags);
    // Kind 13; input authString; output options.
    static std::shared_ptr<CloudServiceCommand> makeChangePasswordCommand(const Text& password);
    // Kind 14; input localFileName (callers pass nullopt) and remoteFileName; output memoryData :=
    // new empty data that receives the answer.
    static std::shared_ptr<CloudServiceCommand> makePublishCommand(const Text& localFile,
                                                                   const Text& remoteFile);
    // Kind 15; input pathName (the search path with its query); output list.
    static std::shared_ptr<CloudServiceCommand> makeSearchCommand(const Text& searchPath);
    // Kind 16; input pathName, cmdOption := new dictionary with "password" and "day" (a key is
    // left out when its value is unset); output options.
    static std::shared_ptr<CloudServiceCommand> makeNetPrintCommand(const Text& remoteFile,
                                                                    const Text& password, const Text& day);
    // Kind 17; input localFileName := old path, remoteFileName := new path; output options.
    static std::shared_ptr<CloudServiceCommand> makeChangeFolderName(const Text& oldPath,
                                                                     const Text& newPath);
    // Kind 18; input remoteFileName; output options.
    static std::shared_ptr<CloudServiceCommand> makeupdateFolderTimeStateCommand(const Text& folderPath);
    // Kind 19; input authString := the push token; output options.
    static std::shared_ptr<CloudServiceCommand> makeRegTokenCommand(const Text& token);
    // Kind 20; input authString := the push token; output options.
    static std::shared_ptr<CloudServiceCommand> makeDeleteTokenCommand(const Text& token);
};
