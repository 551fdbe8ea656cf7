#pragma once
// CommandParameter: the input or the output of a command (CloudServiceCommand). Which fields a
// command kind reads or fills is set by CommandFactory.
//
// Texts are std::optional<std::string>: nullopt is "not set" and is not archived. The three
// containers (memoryData, fileInfo, cmdOption) are shared objects: a copy of the parameter, and
// the caller that handed one in, refer to the same object, so a change made through one is seen
// through the other. The texts and the container pointers are read and written under the
// parameter's lock; the containers' contents are not guarded and must not be changed while the
// command runs.
//
// A parameter never empties its listing when it goes away: the listing may be shared with a copy
// or with the caller that read it, and it lives as long as one of them holds it.
//
// Keyed archive: the object keys "authString", "pathName", "localFileName", "remoteFileName",
// "memoryData", "fileInfo" (each record archived as a fileInformation), "displayName" and
// "cmdOption"; unset values are absent. Registered with ns::KeyedUnarchiver as
// "CommandParameter" when the first parameter is made (and by registerArchiveClass()).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

class CommandParameter : public ns::Archivable {
public:
    using Text = std::optional<std::string>;
    using OptionDictionary = std::map<std::string, std::string>;
    using FileInfoList = std::vector<std::shared_ptr<fileInformation>>;

    static constexpr const char* kClassName = "CommandParameter";

    // Archive keys.
    static constexpr const char* kKeyAuthString = "authString";
    static constexpr const char* kKeyPathName = "pathName";
    static constexpr const char* kKeyLocalFileName = "localFileName";
    static constexpr const char* kKeyRemoteFileName = "remoteFileName";
    static constexpr const char* kKeyMemoryData = "memoryData";
    static constexpr const char* kKeyFileInfo = "fileInfo";
    static constexpr const char* kKeyDisplayName = "displayName";
    static constexpr const char* kKeyCmdOption = "cmdOption";

    // Every field unset.
    CommandParameter();
    ~CommandParameter() override;
    CommandParameter(const CommandParameter&) = delete;
    CommandParameter& operator=(const CommandParameter&) = delete;

    static void registerArchiveClass();

    // --- Texts ---
    // Sign-in text of a login, password text of a password change, push token of a token
    // registration or removal.
    Text authString() const;
    void setAuthString(Text v);
    // Folder path of a listing or make-folder, search path, file path of a net-print registration.
    Text pathName() const;
    void setPathName(Text v);
    // Local file (upload source, download target); the source server path of a copy or move; the
    // old folder path of a folder rename.
    Text localFileName() const;
    void setLocalFileName(Text v);
    // Server path of the command's object; the destination of a copy or move; the new path of a
    // folder rename.
    Text remoteFileName() const;
    void setRemoteFileName(Text v);
    // Name shown for the command in the upload queue.
    Text displayName() const;
    void setDisplayName(Text v);

    // --- Shared containers (nullptr when unset) ---
    // Data to upload, or the buffer that receives a download or an answer.
    std::shared_ptr<ns::Data> memoryData() const;
    void setMemoryData(std::shared_ptr<ns::Data> v);
    // Records of a listing or search.
    std::shared_ptr<FileInfoList> fileInfo() const;
    void setFileInfo(std::shared_ptr<FileInfoList> v);
    // Options (CommandOptionKeys.h).
    std::shared_ptr<OptionDictionary> cmdOption() const;
    void setCmdOption(std::shared_ptr<OptionDictionary> v);

    // localFileName moved into the current temporary store: a path that contains
    // "/Documents/tmp/" is re-rooted there (PathLocalStore::reRootedTempPath), any other comes
    // back unchanged. nullopt when localFileName is unset. The operations that read, write or
    // delete a command's local file go through usableLocalFileName(), which builds on this.
    Text realLocalFileName() const;
    // The local file that the engine may read, write or delete for this parameter (uploads and
    // downloads go through it). For a parameter made in this process, realLocalFileName(). For
    // one read back from a stored command file (isReadBack()), the stored path is trusted only
    // inside the temporary store's work folders (PathLocalStore::reRootedWorkFile): any other
    // path answers "", which an upload ends as a missing file, so that an altered or damaged
    // command file can never make the client send, overwrite or delete a file elsewhere.
    Text usableLocalFileName() const;
    // True for a parameter decoded from an archive, and for copies of one.
    bool isReadBack() const { return readBack_.load(); }

    // A new parameter with the same texts that shares memoryData, fileInfo and cmdOption.
    std::shared_ptr<CommandParameter> copyWithZone() const;
    std::shared_ptr<CommandParameter> copy() const { return copyWithZone(); }

    // Diagnostic text (NeighbourServices::reflectDescription, style 1).
    std::string description() const;

    // --- ns::Archivable ---
    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;

private:
    mutable std::mutex lock_;
    Text authString_;
    Text pathName_;
    Text localFileName_;
    Text remoteFileName_;
    std::shared_ptr<ns::Data> memoryData_;
    std::shared_ptr<FileInfoList> fileInfo_;
    Text displayName_;
    std::shared_ptr<OptionDictionary> cmdOption_;
    std::atomic<bool> readBack_{false};
};
