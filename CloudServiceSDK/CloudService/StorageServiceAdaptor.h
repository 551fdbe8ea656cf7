#pragma once
// StorageServiceAdaptor: what the command engine talks to instead of the server. One operation
// per kind of server request, each answering a result code (CloudServiceResultCodes.h). The
// base class answers 1 and sends nothing; a concrete adaptor (RestStorageServiceAdaptor)
// overrides the operations that send requests. loginAuthorization() and mvOption() have no
// behaviour here: calling the base is a programming error and throws std::logic_error.
//
// Selectors that share their first label are told apart by their next differing label:
// login: / login:information:inputOption: become loginAuthorization / login,
// cp:...accessFlag:option: / cp:...accessFlag:overwriteFlag:option: become cp / cpOverwriteFlag,
// mv:...postOrPut: / mv:...postOrPut:option: become mv / mvOption.
//
// Arguments: texts that may be unset are std::optional<std::string>; option dictionaries,
// listings and data buffers are the command's shared objects and may be nullptr (an operation
// then neither reads nor fills them); the progress receiver is never owned. Out-arguments are
// references.
//
// config, storageDetailErr and errResponseString are read and written under the adaptor's lock,
// so any thread may read them while another operation runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/ProgressDelegate.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class StorageServiceAdaptor {
public:
    using Text = std::optional<std::string>;
    using Options = CommandParameter::OptionDictionary;
    using OptionsPtr = std::shared_ptr<Options>;
    using FileInfoListPtr = std::shared_ptr<CommandParameter::FileInfoList>;
    using DataPtr = std::shared_ptr<ns::Data>;
    using ProgressReceiver = std::weak_ptr<ProgressDelegate>;

    // initWithConfig: keeps the settings object as config.
    explicit StorageServiceAdaptor(std::shared_ptr<StorageServiceConfig> config);
    virtual ~StorageServiceAdaptor();
    StorageServiceAdaptor(const StorageServiceAdaptor&) = delete;
    StorageServiceAdaptor& operator=(const StorageServiceAdaptor&) = delete;

    // Checks that the storage endpoint answers.
    virtual std::int64_t connect();
    // Signs in: fills the output options (information) from the answer. The authorization text
    // is not read by the REST adaptor.
    virtual std::int64_t login(const Text& authorization, const OptionsPtr& information,
                               const OptionsPtr& inputOption);
    virtual std::int64_t changePassword(const Text& authorization, const OptionsPtr& information,
                                        const OptionsPtr& option);
    // Folder rename: path is the new path, sourceFile the old one.
    virtual std::int64_t change(const Text& path, const Text& sourceFile, const Text& applicationType,
                                bool postOrPut, const OptionsPtr& option);
    // Folder time update.
    virtual std::int64_t update(const Text& path, const Text& applicationType, bool postOrPut,
                                const OptionsPtr& option);
    // No request.
    virtual std::int64_t cd(const Text& path);
    // Appends the folder's records to fileInfo.
    virtual std::int64_t ls(const Text& path, const FileInfoListPtr& fileInfo, const OptionsPtr& option);
    // path holds the query; appends the found records to fileInfo.
    virtual std::int64_t search(const Text& path, const FileInfoListPtr& fileInfo, const OptionsPtr& option);
    // outputMessage and outputMessage2 receive the answer texts (unset before the call).
    virtual std::int64_t netPrint(const Text& path, const Text& password, const Text& day,
                                  Text& outputMessage, Text& outputMessage2);
    // No request: folders are made by uploads.
    virtual std::int64_t mkdir(const Text& path);
    // One upload chunk. uploadedDataLength is the chunk's offset on entry; on result 12 it holds
    // the offset the server has.
    virtual std::int64_t put(const Text& path, std::int64_t& uploadedDataLength, std::int64_t fileTotalLength,
                             const Text& fileMD5Info, const DataPtr& dataMemory, const Text& applicationType,
                             bool postOrPut, const ProgressReceiver& progressDelegate,
                             const OptionsPtr& option);
    // One upload chunk from a local file that holds the content from its first byte: length
    // bytes at the chunk's offset (uploadedDataLength on entry). Results as put(), and 2 when the
    // bytes cannot be read. Here the range is read into memory and given to put(); an adaptor
    // that can send it straight from the file overrides this.
    virtual std::int64_t putFromFile(const Text& path, std::int64_t& uploadedDataLength,
                                     std::int64_t fileTotalLength, const Text& fileMD5Info,
                                     const std::string& localFile, std::int64_t length,
                                     const Text& applicationType, bool postOrPut,
                                     const ProgressReceiver& progressDelegate, const OptionsPtr& option);
    // One ranged GET; the body is appended to dataMemory. lastGetDate is the date of the cached
    // copy (the validator), unset for none.
    virtual std::int64_t get(const Text& path, const DataPtr& dataMemory, const Text& applicationType,
                             std::uint64_t startPosition, std::uint64_t dataLength,
                             const ProgressReceiver& progressDelegate, std::int64_t targetTotalSize,
                             std::int64_t totalFinishedSize, const OptionsPtr& option,
                             const std::optional<ns::Date>& lastGetDate);
    // A ranged GET under way (startGet). wait() answers what get() answers and fills dataMemory
    // as get() does; once only. Dropped unwaited, its request is cancelled and its buffer
    // receives nothing.
    class PendingGet {
    public:
        virtual ~PendingGet() = default;
        virtual std::int64_t wait() = 0;
        // After wait(), for a get started by startGetInto(): the body bytes written into the
        // file (the rest of the answer, if any, is in dataMemory), and whether writing them failed.
        virtual std::int64_t bytesIntoFile() const { return 0; }
        virtual bool intoFileFailed() const { return false; }
        // After wait(): how a 2xx answer matched the byte range asked for. Asked: it is that range
        // (or cannot be told otherwise); Whole: the whole resource came instead (a 200 to a
        // ranged request: no later range may be asked for or appended); Other: another range
        // came (wait() answered a failure and kept none of it: the read must end).
        enum class AnswerRange { Asked, Whole, Other };
        virtual AnswerRange answerRange() const { return AnswerRange::Asked; }
    };
    // Where a piece of a file download may be written as it comes: an open file, and the byte of
    // it that the piece's first byte goes to.
    struct PieceTarget {
        int fd = -1;
        std::int64_t offset = 0;
    };
    // get() in two halves, so that a download can have its next piece's request under way while
    // it stores the current piece. Here (for an adaptor that overrides get() alone) nothing is
    // sent before wait(), which calls get() with the same arguments.
    virtual std::unique_ptr<PendingGet> startGet(const Text& path, const DataPtr& dataMemory,
                                                 const Text& applicationType, std::uint64_t startPosition,
                                                 std::uint64_t dataLength, const ProgressReceiver& progressDelegate,
                                                 std::int64_t targetTotalSize, std::int64_t totalFinishedSize,
                                                 const OptionsPtr& option,
                                                 const std::optional<ns::Date>& lastGetDate);
    // startGet() for a piece of a file download: an answer with the asked-for range is written
    // into `into` as it comes instead of into dataMemory (bytesIntoFile() after wait()). Here (for
    // an adaptor that cannot) it is startGet(), and the piece comes in dataMemory.
    virtual std::unique_ptr<PendingGet> startGetInto(const PieceTarget& into, const Text& path,
                                                     const DataPtr& dataMemory, const Text& applicationType,
                                                     std::uint64_t startPosition, std::uint64_t dataLength,
                                                     const ProgressReceiver& progressDelegate,
                                                     std::int64_t targetTotalSize, std::int64_t totalFinishedSize,
                                                     const OptionsPtr& option,
                                                     const std::optional<ns::Date>& lastGetDate);
    // No request.
    virtual std::int64_t logout();
    virtual std::int64_t rm(const Text& path, const Text& applicationType, const OptionsPtr& option);
    // Copy: path is the destination, sourceFile the source.
    virtual std::int64_t cp(const Text& path, const Text& sourceFile, const Text& applicationType,
                            bool postOrPut, std::int64_t accessFlag, const OptionsPtr& option);
    virtual std::int64_t cpOverwriteFlag(const Text& path, const Text& sourceFile,
                                         const Text& applicationType, bool postOrPut, std::int64_t accessFlag,
                                         bool overwriteFlag, const OptionsPtr& option);
    virtual std::int64_t chmod(const Text& path, const Text& applicationType, bool postOrPut,
                               std::int64_t accessFlag);
    virtual std::int64_t mv(const Text& path, const Text& sourceFile, const Text& applicationType,
                            bool postOrPut);
    // No request.
    virtual std::int64_t relogin();
    // Upload status query: uploadedDataSize receives the bytes the server holds.
    virtual std::int64_t getCurrentPutStatus(const Text& path, std::int64_t fileTotalLength,
                                             const Text& fileMD5Info, const Text& applicationType,
                                             bool postOrPut, std::int64_t& uploadedDataSize,
                                             const OptionsPtr& option);
    // Move: path is the destination, sourceFile the source. Abstract.
    virtual std::int64_t mvOption(const Text& path, const Text& sourceFile, const Text& applicationType,
                                  bool postOrPut, const OptionsPtr& option);
    // Abstract; nothing calls it.
    virtual std::int64_t loginAuthorization(const Text& authorization);
    // Web link; resData receives the answer.
    virtual std::int64_t publish(const Text& path, const Text& applicationType, const OptionsPtr& option,
                                 const DataPtr& resData);
    // Push token registration and removal.
    virtual std::int64_t regist(const Text& path, const OptionsPtr& inputOption);
    virtual std::int64_t unregist(const Text& path, const OptionsPtr& inputOption);

    // The settings object given to the constructor.
    std::shared_ptr<StorageServiceConfig> config() const;
    void setConfig(std::shared_ptr<StorageServiceConfig> config);
    // Detail error of the last operation that set one; operations never clear it.
    std::optional<ns::Error> storageDetailErr() const;
    void setStorageDetailErr(std::optional<ns::Error> error);
    // Error text of the last failed upload.
    Text errResponseString() const;
    void setErrResponseString(Text text);
    // The stop flag of the upload queue that runs this adaptor's uploads: the engine made over
    // the adaptor hands its queue's flag over; until then the adaptor has one of its own.
    std::shared_ptr<std::atomic<bool>> batchStopFlag() const;
    void setBatchStopFlag(std::shared_ptr<std::atomic<bool>> flag);

private:
    mutable std::mutex lock_;
    std::shared_ptr<std::atomic<bool>> batchStopFlag_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<StorageServiceConfig> config_;
    std::optional<ns::Error> storageDetailErr_;
    Text errResponseString_;
};
