/*
 * Supplies the default behaviour of a storage adaptor: most operations ignore their arguments and
 * report success, while mvOption() and loginAuthorization() throw. A few defaults are built on
 * others, so a concrete adaptor gets them by overriding the basic one: putFromFile() reads a range
 * and calls put(), and startGetInto() leads through startGet() to get(). The settings, error
 * details and stop flag are shared between threads, and their accessors copy or replace them under
 * lock_.
 */
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"

namespace {
// Answered by the defaults that do nothing; a caller sees success with its buffers and
// out-arguments untouched.
constexpr std::int64_t kOk = CloudServiceResult::kSuccess;
}  // namespace

StorageServiceAdaptor::StorageServiceAdaptor(std::shared_ptr<StorageServiceConfig> config)
    : config_(std::move(config)) {}

StorageServiceAdaptor::~StorageServiceAdaptor() = default;

std::int64_t StorageServiceAdaptor::connect() {
    return kOk;
}

std::int64_t StorageServiceAdaptor::login(const Text&, const OptionsPtr&, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::changePassword(const Text&, const OptionsPtr&, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::change(const Text&, const Text&, const Text&, bool, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::update(const Text&, const Text&, bool, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::cd(const Text&) {
    return kOk;
}

// fileInfo is left as it was, so the caller cannot tell this from a listing of an empty folder.
std::int64_t StorageServiceAdaptor::ls(const Text&, const FileInfoListPtr&, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::search(const Text&, const FileInfoListPtr&, const OptionsPtr&) {
    return kOk;
}

// Neither output text is written; both keep what the caller had in them.
std::int64_t StorageServiceAdaptor::netPrint(const Text&, const Text&, const Text&, Text&, Text&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::mkdir(const Text&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::put(const Text&, std::int64_t&, std::int64_t, const Text&, const DataPtr&,
                                        const Text&, bool, const ProgressReceiver&, const OptionsPtr&) {
    return kOk;
}

// Reads length bytes at offset uploadedDataLength and hands them to the virtual put(). With offset
// 4096 and length 1024, that is bytes 4096 to 5119. A read that fails returns before put() is
// called, leaving the offset unchanged.
std::int64_t StorageServiceAdaptor::putFromFile(const Text& path, std::int64_t& uploadedDataLength,
                                                std::int64_t fileTotalLength, const Text& fileMD5Info,
                                                const std::string& localFile, std::int64_t length,
                                                const Text& applicationType, bool postOrPut,
                                                const ProgressReceiver& progressDelegate,
                                                const OptionsPtr& option) {
    // The max keeps a negative length from becoming a huge size_t. For zero or less the file is
    // not opened at all, and put() receives an empty chunk.
    auto chunk = std::make_shared<ns::Data>(static_cast<std::size_t>(std::max<std::int64_t>(0, length)));
    if (length > 0) {
        std::ifstream file(localFile, std::ios::binary);
        // On a stream that failed to open, seekg leaves the failure set, so the one check below
        // covers both opening and seeking.
        file.seekg(uploadedDataLength);
        if (!file) return CloudServiceResult::kFailure;
        file.read(reinterpret_cast<char*>(chunk->data()), length);
        // A file that ends before the range does gives a short count; the partial chunk is not
        // sent.
        if (file.gcount() != length) return CloudServiceResult::kFailure;
    }
    // uploadedDataLength goes on by reference, so an offset that put() writes reaches the caller.
    return put(path, uploadedDataLength, fileTotalLength, fileMD5Info, chunk, applicationType, postOrPut,
               progressDelegate, option);
}

std::int64_t StorageServiceAdaptor::get(const Text&, const DataPtr&, const Text&, std::uint64_t,
                                        std::uint64_t, const ProgressReceiver&, std::int64_t, std::int64_t,
                                        const OptionsPtr&, const std::optional<ns::Date>&) {
    return kOk;
}

namespace {

// startGet() of an adaptor without a request of its own: get() when the caller waits.
class DeferredGet final : public StorageServiceAdaptor::PendingGet {
public:
    explicit DeferredGet(std::function<std::int64_t()> get) : get_(std::move(get)) {}
    // Runs the whole get() on the waiting thread. The answer is not remembered: a second wait()
    // would run get() again. If the object is dropped unwaited, get() never runs.
    std::int64_t wait() override { return get_(); }

private:
    std::function<std::int64_t()> get_;
};

}  // namespace

std::unique_ptr<StorageServiceAdaptor::PendingGet> StorageServiceAdaptor::startGet(
    const Text& path, const DataPtr& dataMemory, const Text& applicationType, std::uint64_t startPosition,
    std::uint64_t dataLength, const ProgressReceiver& progressDelegate, std::int64_t targetTotalSize,
    std::int64_t totalFinishedSize, const OptionsPtr& option, const std::optional<ns::Date>& lastGetDate) {
    // [=] copies the arguments, which the caller may have released by the time of wait(). The
    // buffer and options stay alive through their shared pointers, the progress receiver is held
    // only weakly, and the adaptor is a bare pointer: it must outlive the returned object.
    return std::make_unique<DeferredGet>([=, this] {
        return get(path, dataMemory, applicationType, startPosition, dataLength, progressDelegate, targetTotalSize,
                   totalFinishedSize, option, lastGetDate);
    });
}

std::unique_ptr<StorageServiceAdaptor::PendingGet> StorageServiceAdaptor::startGetInto(
    const PieceTarget&, const Text& path, const DataPtr& dataMemory, const Text& applicationType,
    std::uint64_t startPosition, std::uint64_t dataLength, const ProgressReceiver& progressDelegate,
    std::int64_t targetTotalSize, std::int64_t totalFinishedSize, const OptionsPtr& option,
    const std::optional<ns::Date>& lastGetDate) {
    // The target is dropped and its descriptor is not written to. With DeferredGet,
    // bytesIntoFile() stays 0, which tells the caller to store the piece from dataMemory itself.
    // The call is virtual, so an override of startGet() serves this one as well.
    return startGet(path, dataMemory, applicationType, startPosition, dataLength, progressDelegate,
                    targetTotalSize, totalFinishedSize, option, lastGetDate);
}

std::int64_t StorageServiceAdaptor::logout() {
    return kOk;
}

std::int64_t StorageServiceAdaptor::rm(const Text&, const Text&, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::cp(const Text&, const Text&, const Text&, bool, std::int64_t,
                                       const OptionsPtr&) {
    return kOk;
}

// Does not go through cp(): an adaptor that overrides one of the two still has this do-nothing
// default for the other.
std::int64_t StorageServiceAdaptor::cpOverwriteFlag(const Text&, const Text&, const Text&, bool, std::int64_t,
                                                    bool, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::chmod(const Text&, const Text&, bool, std::int64_t) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::mv(const Text&, const Text&, const Text&, bool) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::relogin() {
    return kOk;
}

// The reference for the server's byte count is not written, so after this success the caller reads
// back its own starting value.
std::int64_t StorageServiceAdaptor::getCurrentPutStatus(const Text&, std::int64_t, const Text&, const Text&,
                                                        bool, std::int64_t&, const OptionsPtr&) {
    return kOk;
}

// Throws where mv() answers success, so an adaptor lacking an override fails at the call instead
// of reporting a move that did not happen.
std::int64_t StorageServiceAdaptor::mvOption(const Text&, const Text&, const Text&, bool, const OptionsPtr&) {
    throw std::logic_error(
        "StorageServiceAdaptor::mvOption has no base behaviour; a concrete adaptor implements it");
}

std::int64_t StorageServiceAdaptor::loginAuthorization(const Text&) {
    throw std::logic_error(
        "StorageServiceAdaptor::loginAuthorization has no base behaviour; a concrete adaptor implements it");
}

// resData stays as it was: success here does not mean that a link came back.
std::int64_t StorageServiceAdaptor::publish(const Text&, const Text&, const OptionsPtr&, const DataPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::regist(const Text&, const OptionsPtr&) {
    return kOk;
}

std::int64_t StorageServiceAdaptor::unregist(const Text&, const OptionsPtr&) {
    return kOk;
}

// The returned pointer keeps the settings alive even if setConfig() replaces them meanwhile. lock_
// guards the pointer, not the fields of the settings object.
std::shared_ptr<StorageServiceConfig> StorageServiceAdaptor::config() const {
    std::lock_guard<std::mutex> lock(lock_);
    return config_;
}

// Code that already took config() goes on with the previous object; only later calls see the new
// one.
void StorageServiceAdaptor::setConfig(std::shared_ptr<StorageServiceConfig> config) {
    std::lock_guard<std::mutex> lock(lock_);
    config_ = std::move(config);
}

std::optional<ns::Error> StorageServiceAdaptor::storageDetailErr() const {
    std::lock_guard<std::mutex> lock(lock_);
    return storageDetailErr_;
}

// Passing nullopt clears the error; otherwise it stays until the next call here replaces it.
void StorageServiceAdaptor::setStorageDetailErr(std::optional<ns::Error> error) {
    std::lock_guard<std::mutex> lock(lock_);
    storageDetailErr_ = std::move(error);
}

StorageServiceAdaptor::Text StorageServiceAdaptor::errResponseString() const {
    std::lock_guard<std::mutex> lock(lock_);
    return errResponseString_;
}

void StorageServiceAdaptor::setErrResponseString(Text text) {
    std::lock_guard<std::mutex> lock(lock_);
    errResponseString_ = std::move(text);
}

// Once taken, the flag is read and set without lock_, being atomic. A pointer taken before
// setBatchStopFlag() still refers to the earlier flag, so a stop set on the new one is not seen
// through it.
std::shared_ptr<std::atomic<bool>> StorageServiceAdaptor::batchStopFlag() const {
    std::lock_guard<std::mutex> lock(lock_);
    return batchStopFlag_;
}

void StorageServiceAdaptor::setBatchStopFlag(std::shared_ptr<std::atomic<bool>> flag) {
    // A null flag is ignored. As the member starts with a flag of its own, batchStopFlag() never
    // returns null and callers may dereference it unchecked.
    if (!flag) return;
    std::lock_guard<std::mutex> lock(lock_);
    batchStopFlag_ = std::move(flag);
}
