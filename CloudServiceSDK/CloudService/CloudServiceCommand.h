#pragma once
// CloudServiceCommand: one server operation of the application. It carries the kind of
// operation, how it is run, an input and an output parameter, and after the run a result code
// (CloudServiceResultCodes.h) and an error. Commands are made by CommandFactory, run by the
// command engine, and read back by the caller; queued uploads, GET cache entries and offline
// copies keep whole commands on disk as command files.
//
// A command is used by one thread at a time. Its texts and object fields are read and written
// under the command's lock, its numbers are atomics; the parameters' containers are not
// guarded (see CommandParameter).
//
// Command file: a keyed archive whose root key "Data" holds the command with the keys
// "commandId", "commandType", "applicationType", "retryCnt", "inputParameter",
// "outputParameter", "commandErr", "commandRes", "userInfo", "userInfoObj", "postOrPut",
// "executeMode", "uploadedSize", "localpath", "commandRestringWhenErr", "handOverSource" and
// "queuedBy" (unset values are absent; files written before "handOverSource" or "queuedBy"
// existed read as without them).
// lastExecuteTime, task, isCanUseCache and progress are not archived: a command read back has no
// task and no date, progress 0 and isCanUseCache YES. Registered with ns::KeyedUnarchiver as
// "CloudServiceCommand" when the first command is made (and by registerArchiveClass()).
//
// Offline copies: for a server path P the content file is D/OffLineData<P> (100 bytes of filler,
// then the server file's bytes) and the command file D/OffLineData<P>.cmd. So that the two never
// meet, a folder or content name that ends in ".cmd" (or ".cmd" and "_"s) is stored with one "_"
// added (PathLocalStore::getOffLineLocalPath): the content of "/FILE/x.cmd" is "FILE/x.cmd_",
// the command file of "/FILE/x" stays "FILE/x.cmd". The briefcase variant reads a P that begins
// with "/FILE/" or "/SHAREFILE/" from "/BRIEFCASE/" + the rest of P.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/ProgressDelegate.h"
#include "CloudServiceSDK/CloudService/QueueAccount.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

// The upload queue's entry of a queued command (upload queue and batch thread).
class TaskInfo;

class CloudServiceCommand : public ns::Archivable,
                            public ProgressDelegate,
                            public std::enable_shared_from_this<CloudServiceCommand> {
public:
    using Text = std::optional<std::string>;

    static constexpr const char* kClassName = "CloudServiceCommand";

    // --- Command kinds (commandType), named after the engine operation that runs them ---
    static constexpr std::int64_t kCommandConnect = 1;
    static constexpr std::int64_t kCommandLogin = 2;
    static constexpr std::int64_t kCommandLogout = 3;
    static constexpr std::int64_t kCommandCd = 4;
    static constexpr std::int64_t kCommandLs = 5;
    static constexpr std::int64_t kCommandMkdir = 6;
    static constexpr std::int64_t kCommandPut = 7;
    static constexpr std::int64_t kCommandGet = 8;
    static constexpr std::int64_t kCommandRm = 9;
    static constexpr std::int64_t kCommandCp = 10;
    static constexpr std::int64_t kCommandMv = 11;
    static constexpr std::int64_t kCommandChmod = 12;
    static constexpr std::int64_t kCommandChangePassword = 13;
    static constexpr std::int64_t kCommandPublish = 14;
    static constexpr std::int64_t kCommandSearch = 15;
    static constexpr std::int64_t kCommandNetPrint = 16;
    static constexpr std::int64_t kCommandChangeFolderName = 17;
    static constexpr std::int64_t kCommandUpdateTime = 18;
    static constexpr std::int64_t kCommandRegist = 19;
    static constexpr std::int64_t kCommandUnregist = 20;
    static constexpr std::int64_t kCommandFirst = kCommandConnect;
    static constexpr std::int64_t kCommandLast = kCommandUnregist;

    // --- Execute modes (argument of the engine's doCommand, kept in executeMode) ---
    // At once on the calling thread.
    static constexpr std::int64_t kExecuteModeSync = 1;
    // On the engine's operation queue.
    static constexpr std::int64_t kExecuteModeAsync = 2;
    // Through the persisted upload queue (any value other than 1 and 2 does the same).
    static constexpr std::int64_t kExecuteModeBatch = 3;

    // --- Archive keys ---
    static constexpr const char* kKeyCommandId = "commandId";
    static constexpr const char* kKeyCommandType = "commandType";
    static constexpr const char* kKeyApplicationType = "applicationType";
    static constexpr const char* kKeyRetryCnt = "retryCnt";
    static constexpr const char* kKeyInputParameter = "inputParameter";
    static constexpr const char* kKeyOutputParameter = "outputParameter";
    static constexpr const char* kKeyCommandErr = "commandErr";
    static constexpr const char* kKeyCommandRes = "commandRes";
    static constexpr const char* kKeyUserInfo = "userInfo";
    static constexpr const char* kKeyUserInfoObj = "userInfoObj";
    static constexpr const char* kKeyPostOrPut = "postOrPut";
    static constexpr const char* kKeyExecuteMode = "executeMode";
    static constexpr const char* kKeyUploadedSize = "uploadedSize";
    static constexpr const char* kKeyLocalpath = "localpath";
    static constexpr const char* kKeyCommandRestringWhenErr = "commandRestringWhenErr";
    static constexpr const char* kKeyHandOverSource = "handOverSource";
    static constexpr const char* kKeyQueuedBy = "queuedBy";

    // --- Command files ---
    static constexpr const char* kCommandFileExtension = "cmd";
    // Category of the temporary store for the upload queue's command files.
    static constexpr const char* kQueueCategory = "do_not_delete_command";
    // Category of the GET cache's command files.
    static constexpr const char* kCacheCategory = "cmd";

    // --- Offline copies ---
    // Bytes of filler in front of the content of an offline content file.
    static constexpr std::size_t kOffLineHeaderSize = 100;
    // Bytes read and written per piece by the piecewise copies.
    static constexpr std::size_t kOffLineCopyPieceSize = 262144;
    // The local file names of downloads whose target is an offline content file contain one of
    // these (the download writes the filler only into such files).
    static constexpr const char* kOffLineContentMarkers[] = {"OffLineData/FILE", "OffLineData/SHAREFILE",
                                                             "OffLineData/BRIEFCASE"};

    // isCanUseCache YES, every other field unset or 0.
    CloudServiceCommand();
    ~CloudServiceCommand() override;
    CloudServiceCommand(const CloudServiceCommand&) = delete;
    CloudServiceCommand& operator=(const CloudServiceCommand&) = delete;

    static void registerArchiveClass();

    // --- Archived fields ---
    std::uint64_t commandId() const { return commandId_.load(); }
    void setCommandId(std::uint64_t v) { commandId_.store(v); }
    std::int64_t commandType() const { return commandType_.load(); }
    void setCommandType(std::int64_t v) { commandType_.store(v); }
    // Value of the request header "x-qvr-app-type": "file", "folder" or a record kind's word.
    Text applicationType() const;
    void setApplicationType(Text v);
    // Kept in the archive; no operation reads it.
    std::int64_t retryCnt() const { return retryCnt_.load(); }
    void setRetryCnt(std::int64_t v) { retryCnt_.store(v); }
    std::shared_ptr<CommandParameter> inputParameter() const;
    void setInputParameter(std::shared_ptr<CommandParameter> v);
    std::shared_ptr<CommandParameter> outputParameter() const;
    void setOutputParameter(std::shared_ptr<CommandParameter> v);
    // Error of the last run: kCloudServiceErrorDomain, the transport's or the XML reader's.
    std::optional<ns::Error> commandErr() const;
    void setCommandErr(std::optional<ns::Error> v);
    // Result code; 0 until an operation sets it.
    std::int64_t commandRes() const { return commandRes_.load(); }
    void setCommandRes(std::int64_t v) { commandRes_.store(v); }
    // The caller's tag (the upload kind of uploads).
    std::int64_t userInfo() const { return userInfo_.load(); }
    void setUserInfo(std::int64_t v) { userInfo_.store(v); }
    // The caller's object, passed through (null when unset).
    ns::Value userInfoObj() const;
    void setUserInfoObj(ns::Value v);
    // Uploads: nonzero sends new content with POST, 0 with PUT.
    std::int64_t postOrPut() const { return postOrPut_.load(); }
    void setPostOrPut(std::int64_t v) { postOrPut_.store(v); }
    std::int64_t executeMode() const { return executeMode_.load(); }
    void setExecuteMode(std::int64_t v) { executeMode_.store(v); }
    // Bytes of the upload that the server holds (the resume offset).
    std::int64_t uploadedSize() const { return uploadedSize_.load(); }
    void setUploadedSize(std::int64_t v) { uploadedSize_.store(v); }
    // The command's own archive file while it is queued.
    Text localpath() const;
    void setLocalpath(Text v);
    // Answer text kept when an upload fails.
    Text commandRestringWhenErr() const;
    void setCommandRestringWhenErr(Text v);
    // Where the upload's file was when a screen handed it over to the queue (the queue moves it
    // from there into a copy of its own): what a start finishes the move from when a process
    // ended before the file was moved.
    Text handOverSource() const;
    void setHandOverSource(Text v);
    // The account that queued the upload (the upload queue sets it when it takes the command).
    std::optional<QueueAccount> queuedBy() const;
    void setQueuedBy(std::optional<QueueAccount> v);
    // What the command file said of that account when it was read: none, one, or a value that
    // could not be read (damaged). setQueuedBy makes it what was set.
    RecordedAccount recordedQueuedBy() const;

    // --- Fields that are not archived ---
    // Date of the GET cache entry of the server path, sent as the download's validator.
    std::optional<ns::Date> lastExecuteTime() const;
    void setLastExecuteTime(std::optional<ns::Date> v);
    std::shared_ptr<TaskInfo> task() const;
    void setTask(std::shared_ptr<TaskInfo> v);
    // A download may use the GET cache.
    bool isCanUseCache() const { return isCanUseCache_.load(); }
    void setIsCanUseCache(bool v) { isCanUseCache_.store(v); }
    // Download progress, 0.0 to 1.0 (the command is the download's progress receiver).
    float progress() const { return progress_.load(); }
    void setProgress(float v) override { progress_.store(v); }

    // --- Options ---
    // Sets the input option, making the input parameter and its dictionary when missing.
    // Nothing happens for an unset or empty value or key.
    void setInputOptionValue(const Text& value, const Text& key);
    // The same for any value, stored as its text (ns::Value::stringValue); nothing happens for a
    // null value or an unset or empty key.
    void setInputOptionObject(const ns::Value& object, const Text& key);

    // --- Command files ---
    // Archives the command under "Data" to a new file <random name>.cmd in the temporary store's
    // category "do_not_delete_command" (forQueue) or "cmd", created when missing, and answers its
    // full path. The file is written atomically; "" when it could not be written (nothing is
    // left of it then).
    [[nodiscard]] std::string write2File(bool forQueue) const;
    // Rewrites the command's own archive at localpath (atomically); nothing when localpath is
    // unset or empty, or does not name a command file of the upload queue's folder
    // (PathLocalStore::reRootedQueueCommandFile). True when the archive was written whole (the
    // old one stays when it was not).
    bool write2FileLocalPath() const;
    // The command archived in the file; nullptr when the file is missing, empty, no regular file,
    // a link (below the temporary store: or behind a folder that is one), unreadable, or larger
    // than largestCommandFile(path, carried) (refused unread). `carried` is the bytes its queue
    // entry says the upload carries, for a file whose name does not tell it (one of an older
    // version); without either, the file holds the command's own fields alone.
    static std::shared_ptr<CloudServiceCommand> read2Cmd(const std::string& path,
                                                         std::optional<std::uint64_t> carried = std::nullopt);
    // A command file of the download cache: it may carry a whole listing or a memory download,
    // so it is held to the property list's bound alone.
    static std::shared_ptr<CloudServiceCommand> read2CmdOfCache(const std::string& path);
    // The most a command's own fields (paths, names, options) take in its file: far more than
    // any command's.
    static constexpr std::uint64_t kMaxCommandFileOwnBytes = 4u << 20;
    // The most a command file carrying `carried` bytes of memory data may hold (they are
    // written in base64, with line breaks).
    static constexpr std::uint64_t largestCommandFileFor(std::uint64_t carried) {
        return kMaxCommandFileOwnBytes + 2 * carried;
    }
    // A new command file's name (without its extension): a random part, then the bytes of memory
    // data the command carries ("<random>-m<bytes>"), so that whoever reads the file knows its
    // bound from its name, with or without a queue entry.
    static std::string commandFileStem(const CloudServiceCommand& command);
    // The memory data bytes a command file's name says it carries; nullopt for a name without
    // them (a file an older version wrote).
    static std::optional<std::uint64_t> carriedNamedBy(const std::string& path);
    // The most the command file at path may hold: by what its name says it carries, else by
    // `carried` (its entry's), else its own fields alone; never past the property list's bound.
    static std::uint64_t largestCommandFile(const std::string& path, std::optional<std::uint64_t> carried);

    // --- Offline copies ---
    // Marks every record of the output listing as coming from the offline store, then writes the
    // command file of the server path (creating its folder), atomically. The file's path, or
    // nullopt when the path is refused, the folder cannot be made or the write failed (the old
    // file, if any, then stays as it was); `error` then tells why (NSPOSIXErrorDomain, the errno).
    Text write2FileFromOffLine(const Text& serverPath, ns::Error* error = nullptr);
    // The command of the server path's command file; nullptr when it is missing or empty. Reads
    // the keyed archive and the listing file alike.
    static std::shared_ptr<CloudServiceCommand> read2CmdFromOffLine(const Text& serverPath);

    // --- Offline listing files (CloudServiceCommand+ListingFile.cpp) ---
    // The offline listing cache keeps a folder's listing command in a listing file: the magic
    // line kListingFileMagic, a varint length and the keyed archive of the command with an empty
    // output listing, a varint count, then per record a varint length and the record's compact
    // encoding (fileInformation::appendCompactRecord). A listing of 100,000 entries takes a
    // few MB instead of the hundreds an archive of every record takes.
    static constexpr std::string_view kListingFileMagic = "VHLISTING1\n";
    // Marks every record of the output listing as coming from the offline store (as
    // write2FileFromOffLine does) and answers the listing file's bytes; nullopt when the command
    // has no output listing or cannot be archived.
    std::optional<std::string> listingFileBytes();
    // Writes bytes as the command file of the server path (atomically, creating its folder); the
    // file's path, or nullopt when the path is refused or the file could not be written.
    static Text writeListingFileFromOffLine(const Text& serverPath, std::string_view bytes);
    // The command of a listing file's bytes; nullptr when they are not one whole listing file.
    static std::shared_ptr<CloudServiceCommand> readListingFile(std::string_view bytes);
    // The content of the offline copy without its filler; nullopt when the content file is
    // missing or shorter than the filler. With isBriefCaseFile the briefcase variant is read.
    static std::optional<ns::Data> read2CmdFromOffLineFile(const Text& serverPath, bool isBriefCaseFile);
    // Copies the content of the offline copy into the local file, 256 KiB at a time: the first
    // piece creates or truncates the target, later pieces append. readingIndex is set to 100 and
    // advances by every piece read (the caller shows it as progress). After each piece a set
    // isFinish (from any thread; may be nullptr) ends the copy with 0, the pieces written so far
    // staying in the target. 1 when the whole content was copied; 0 when the content file is
    // missing, holds nothing or cannot be read, when the target cannot be opened or written, or
    // when stopped. A content file of exactly 100 bytes (an empty file) makes an empty target.
    static std::int64_t read2CmdFromOffLineFileLocalFilePath(const Text& serverPath,
                                                             const std::string& localFilePath,
                                                             std::uint64_t& readingIndex,
                                                             const std::atomic<bool>* isFinish,
                                                             bool isBriefCaseFile);
    // The same copy without briefcase variant, progress or stop flag, reading every piece at its
    // offset.
    static std::int64_t read2CmdFromOffLineFile2(const Text& serverPath, const std::string& localFilePath);
    // Deletes the content file and then the command file of the server path; failures ignored.
    static void deleteFileForOffLine(const Text& serverPath);
    // The server path that a briefcase file is kept under: "/FILE/x" and "/SHAREFILE/x" become
    // "/BRIEFCASE/x"; any other path is answered unchanged.
    static Text briefCasePath(const Text& serverPath);
    // Exactly 100 bytes of filler for the front of a new content file.
    static ns::Data offLineHeaderFiller();

    // A new command with every archived field of this one that shares its two parameters.
    std::shared_ptr<CloudServiceCommand> copyWithZone() const;
    std::shared_ptr<CloudServiceCommand> copy() const { return copyWithZone(); }

    // Diagnostic text (NeighbourServices::reflectDescription, style 1).
    std::string description() const;

    // --- ns::Archivable ---
    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;

private:
    mutable std::mutex lock_;
    std::atomic<std::uint64_t> commandId_{0};
    std::atomic<std::int64_t> commandType_{0};
    Text applicationType_;
    std::atomic<std::int64_t> retryCnt_{0};
    std::shared_ptr<CommandParameter> inputParameter_;
    std::shared_ptr<CommandParameter> outputParameter_;
    std::optional<ns::Error> commandErr_;
    std::atomic<std::int64_t> commandRes_{0};
    std::atomic<std::int64_t> userInfo_{0};
    ns::Value userInfoObj_;
    std::atomic<std::int64_t> postOrPut_{0};
    std::atomic<std::int64_t> executeMode_{0};
    std::optional<ns::Date> lastExecuteTime_;
    std::shared_ptr<TaskInfo> task_;
    std::atomic<bool> isCanUseCache_{true};
    std::atomic<std::int64_t> uploadedSize_{0};
    Text localpath_;
    Text commandRestringWhenErr_;
    Text handOverSource_;
    std::optional<QueueAccount> queuedBy_;
    bool queuedByDamaged_ = false;
    std::atomic<float> progress_{0};
};
