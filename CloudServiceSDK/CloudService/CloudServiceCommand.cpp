#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/LockedField.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/security/Random.h"

namespace {

using Text = CloudServiceCommand::Text;

// Registered when the library is loaded, so that command files decode without further set-up.
const bool registered = [] {
    CloudServiceCommand::registerArchiveClass();
    CommandParameter::registerArchiveClass();
    return true;
}();

// Command files may carry account data: readable by the user alone.
constexpr mode_t kCommandFileMode = 0600;

constexpr const char* kErrorDomainKey = "domain";
constexpr const char* kErrorCodeKey = "code";
constexpr const char* kErrorUserInfoKey = "userInfo";

constexpr const char* kBriefCasePrefix = "/BRIEFCASE/";
constexpr const char* kFilePrefix = "/FILE/";
constexpr const char* kCloudServiceCommandShareFilePrefix = "/SHAREFILE/";

void encodeText(ns::KeyedArchiver& coder, const Text& text, const char* key) {
    if (text) coder.encodeString(*text, key);
}

Text decodeText(const ns::KeyedUnarchiver& coder, const char* key) {
    if (!coder.containsValueForKey(key)) return std::nullopt;
    const ns::Value value = coder.decodeValue(key);
    if (value.isNull()) return std::nullopt;
    return value.stringValue();
}

ns::Value errorValue(const ns::Error& error) {
    return ns::Value::dictionary(
        {{kErrorDomainKey, error.domain}, {kErrorCodeKey, error.code}, {kErrorUserInfoKey, error.userInfo}});
}

std::optional<ns::Error> errorFromValue(const ns::Value& value) {
    if (!value.isDictionary() || !value[kErrorDomainKey].isString()) return std::nullopt;
    ns::Error error;
    error.domain = value[kErrorDomainKey].stringValue();
    error.code = value[kErrorCodeKey].integerValue();
    error.userInfo = value[kErrorUserInfoKey];
    return error;
}

// The content file of a server path, with the briefcase variant when asked.
std::optional<std::string> contentFilePath(const Text& serverPath, bool isBriefCaseFile) {
    return PathLocalStore::getOffLineLocalPath(
        isBriefCaseFile ? CloudServiceCommand::briefCasePath(serverPath) : serverPath);
}

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Writes one piece of a copy to the target: "wb+" (create or truncate) for the first piece, "ab+"
// (append) for the others; a new target is readable by the user alone. False when the target
// cannot be opened, written or closed.
bool writePiece(const std::string& target, const std::uint8_t* bytes, std::size_t count, bool first) {
    std::FILE* file = PathLocalStore::openFile(target, !first);
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, count, file) == count;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Opens the content file and reads its filler. nullptr when the file is missing, cannot be read
// or is shorter than the filler (a damaged copy).
FilePtr openContentFile(const std::string& path) {
    bool isDirectory = false;
    if (!ns::FileManager::fileExists(path, &isDirectory) || isDirectory) return nullptr;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return nullptr;
    std::uint8_t header[CloudServiceCommand::kOffLineHeaderSize];
    const std::size_t read = std::fread(header, 1, sizeof header, file.get());
    if (std::ferror(file.get()) || read < sizeof header) return nullptr;
    return file;
}

}  // namespace

CloudServiceCommand::CloudServiceCommand() {
    (void)registered;
}

CloudServiceCommand::~CloudServiceCommand() = default;

void CloudServiceCommand::registerArchiveClass() {
    ns::KeyedUnarchiver::registerClass<CloudServiceCommand>(kClassName);
}

#define CC_COMMAND_FIELD(Type, getter, setter, member) \
    CC_LOCKED_FIELD(CloudServiceCommand, Type, getter, setter, member)

CC_COMMAND_FIELD(Text, applicationType, setApplicationType, applicationType_)
CC_COMMAND_FIELD(std::shared_ptr<CommandParameter>, inputParameter, setInputParameter, inputParameter_)
CC_COMMAND_FIELD(std::shared_ptr<CommandParameter>, outputParameter, setOutputParameter, outputParameter_)
CC_COMMAND_FIELD(std::optional<ns::Error>, commandErr, setCommandErr, commandErr_)
CC_COMMAND_FIELD(ns::Value, userInfoObj, setUserInfoObj, userInfoObj_)
CC_COMMAND_FIELD(Text, localpath, setLocalpath, localpath_)
CC_COMMAND_FIELD(Text, commandRestringWhenErr, setCommandRestringWhenErr, commandRestringWhenErr_)
CC_COMMAND_FIELD(Text, handOverSource, setHandOverSource, handOverSource_)
CC_COMMAND_FIELD(std::optional<ns::Date>, lastExecuteTime, setLastExecuteTime, lastExecuteTime_)
CC_COMMAND_FIELD(std::shared_ptr<TaskInfo>, task, setTask, task_)

#undef CC_COMMAND_FIELD

std::optional<QueueAccount> CloudServiceCommand::queuedBy() const {
    std::lock_guard<std::mutex> lock(lock_);
    return queuedBy_;
}

void CloudServiceCommand::setQueuedBy(std::optional<QueueAccount> v) {
    std::lock_guard<std::mutex> lock(lock_);
    queuedBy_ = std::move(v);
    queuedByDamaged_ = false;
}

RecordedAccount CloudServiceCommand::recordedQueuedBy() const {
    std::lock_guard<std::mutex> lock(lock_);
    return RecordedAccount{queuedBy_, queuedByDamaged_};
}

// --- Options ----------------------------------------------------------------------------------

void CloudServiceCommand::setInputOptionValue(const Text& value, const Text& key) {
    if (isEmptyString(value) || isEmptyString(key)) return;
    std::lock_guard<std::mutex> lock(lock_);
    if (!inputParameter_) inputParameter_ = std::make_shared<CommandParameter>();
    auto options = inputParameter_->cmdOption();
    if (!options) {
        options = std::make_shared<CommandParameter::OptionDictionary>();
        inputParameter_->setCmdOption(options);
    }
    (*options)[*key] = *value;
}

void CloudServiceCommand::setInputOptionObject(const ns::Value& object, const Text& key) {
    if (object.isNull() || isEmptyString(key)) return;
    std::lock_guard<std::mutex> lock(lock_);
    if (!inputParameter_) inputParameter_ = std::make_shared<CommandParameter>();
    auto options = inputParameter_->cmdOption();
    if (!options) {
        options = std::make_shared<CommandParameter::OptionDictionary>();
        inputParameter_->setCmdOption(options);
    }
    (*options)[*key] = object.stringValue();
}

// --- Command files ------------------------------------------------------------------------------

std::string CloudServiceCommand::write2File(bool forQueue) const {
    const std::string name = commandFileStem(*this) + "." + kCommandFileExtension;
    const std::string path = PathLocalStore::fullPathOfTempFile(
        name, std::string(forQueue ? kQueueCategory : kCacheCategory), true);
    if (path.empty()) return {};
    // In its folder opened inside the home, never through a link. The queue's: a folder on the way
    // that has become a file or a link is set aside and made anew, and the file is flushed (a
    // queued upload outlives a crash of the system). The download cache's: refused there (the
    // download goes uncached), and not flushed (an entry whose file is lost is fetched again).
    const auto archive = ns::KeyedArchiver::archivedData(*this, ns::kArchiveRootKey);
    if (!archive) return {};
    const bool written = forQueue ? ns::writeRecord(path, *archive, kCommandFileMode)
                                  : ns::writeCacheFile(path, *archive, kCommandFileMode);
    return written ? path : std::string();
}

bool CloudServiceCommand::write2FileLocalPath() const {
    const Text stored = localpath();
    if (isEmptyString(stored)) return false;
    // The file lives in the current temporary store, also when the container has moved since
    // the path was stored, and only ever in the upload queue's folder: a stored path that leads
    // anywhere else is not written.
    const std::string path = PathLocalStore::reRootedQueueCommandFile(*stored);
    if (path.empty()) return false;
    const auto archive = ns::KeyedArchiver::archivedData(*this, ns::kArchiveRootKey);
    return archive && ns::writeRecord(path, *archive, kCommandFileMode);
}

std::string CloudServiceCommand::commandFileStem(const CloudServiceCommand& command) {
    const auto in = command.inputParameter();
    const auto data = in ? in->memoryData() : nullptr;
    return PathLocalStore::randomName() + "-m" + std::to_string(data ? data->size() : 0);
}

std::optional<std::uint64_t> CloudServiceCommand::carriedNamedBy(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    const std::size_t mark = stem.rfind("-m");
    if (mark == std::string::npos || mark + 2 >= stem.size() || stem.size() - mark - 2 > 19) return std::nullopt;
    std::uint64_t bytes = 0;
    for (const char c : std::string_view(stem).substr(mark + 2)) {
        if (c < '0' || c > '9') return std::nullopt;
        bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return bytes;
}

std::uint64_t CloudServiceCommand::largestCommandFile(const std::string& path, std::optional<std::uint64_t> carried) {
    const std::uint64_t bytes = carriedNamedBy(path).value_or(carried.value_or(0));
    if (bytes >= ns::PropertyList::kMaxDocumentBytes / 2) return ns::PropertyList::kMaxDocumentBytes;
    return std::min<std::uint64_t>(largestCommandFileFor(bytes), ns::PropertyList::kMaxDocumentBytes);
}

namespace {

std::shared_ptr<CloudServiceCommand> commandOfFileWithin(const std::string& path, std::uint64_t bound) {
    // Opened as the queue's moves open files: a command file that is a link (or lies behind one)
    // is not read, whatever it leads to; the caller takes it for one that cannot be read.
    if (path.empty()) return nullptr;
    const auto bytes = PathLocalStore::readFileFollowingNoLink(path, bound);
    if (!bytes || bytes->empty()) return nullptr;
    return ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(*bytes, ns::kArchiveRootKey);
}

}  // namespace

std::shared_ptr<CloudServiceCommand> CloudServiceCommand::read2Cmd(const std::string& path,
                                                                  std::optional<std::uint64_t> carried) {
    return commandOfFileWithin(path, largestCommandFile(path, carried));
}

std::shared_ptr<CloudServiceCommand> CloudServiceCommand::read2CmdOfCache(const std::string& path) {
    return commandOfFileWithin(path, ns::PropertyList::kMaxDocumentBytes);
}

// --- Offline copies ---------------------------------------------------------------------------

Text CloudServiceCommand::briefCasePath(const Text& serverPath) {
    if (!serverPath) return serverPath;
    for (const char* prefix : {kFilePrefix, kCloudServiceCommandShareFilePrefix}) {
        if (ns::hasPrefix(*serverPath, prefix)) {
            return std::string(kBriefCasePrefix) + serverPath->substr(std::string_view(prefix).size());
        }
    }
    return serverPath;
}

ns::Data CloudServiceCommand::offLineHeaderFiller() {
    // Nobody reads the filler; a short pattern made from a random number, repeated. The numbers
    // come from a generator of the thread's own, seeded once: every stored file takes one.
    thread_local std::minstd_rand numbers(ns::randomUniform(0x7fffffff) + 1);
    const auto n = static_cast<std::uint32_t>(numbers() % 1000);
    const std::string pattern =
        "VH" + std::to_string(n) + "-" + std::to_string(n * 7 % 1000) + "-" + std::to_string(999 - n) + ";";
    ns::Data filler;
    filler.reserve(kOffLineHeaderSize + pattern.size());
    while (filler.size() < kOffLineHeaderSize) filler.insert(filler.end(), pattern.begin(), pattern.end());
    filler.resize(kOffLineHeaderSize);
    return filler;
}

Text CloudServiceCommand::write2FileFromOffLine(const Text& serverPath, ns::Error* error) {
    if (auto output = outputParameter()) {
        if (auto records = output->fileInfo()) {
            for (const auto& record : *records) {
                if (record) record->setIsOffLineMode(true);
            }
        }
    }
    const auto path = PathLocalStore::getOffLineLocalPath(serverPath, std::string(kCommandFileExtension));
    if (!path) {
        if (error) *error = ns::Error{"NSPOSIXErrorDomain", EINVAL, ns::Value()};
        return std::nullopt;
    }
    // The offline store's command records are a cache of the server: a record that is missing or
    // unreadable makes its file count as not held, and the next download or update check fetches
    // it again. So the record replaces the old one atomically (a killed process leaves the old
    // record or the new one, never half of one) but is not flushed to disk: two flushes per file
    // cost more than the download of a small file. The held file itself is renamed into place
    // before its record is written, so a record never names bytes that are not there.
    const auto archive = ns::KeyedArchiver::archivedData(*this, ns::kArchiveRootKey);
    if (!archive) {
        if (error) *error = ns::Error{"NSPOSIXErrorDomain", EINVAL, ns::Value()};
        return std::nullopt;
    }
    // Written in its folder opened inside the home: a missing folder is made, and one that has
    // become a file or a link fails the record (never written through). A write that fails (that,
    // or a full or read-only disk) leaves the old record, if any, as it was.
    if (ns::writeCacheFile(*path, *archive, kCommandFileMode, error)) return path;
    return std::nullopt;
}

std::shared_ptr<CloudServiceCommand> CloudServiceCommand::read2CmdFromOffLine(const Text& serverPath) {
    const auto path = PathLocalStore::getOffLineLocalPath(serverPath, std::string(kCommandFileExtension));
    if (!path) return nullptr;
    bool isDirectory = false;
    if (!ns::FileManager::fileExists(*path, &isDirectory) || isDirectory) return nullptr;
    const auto bytes = ns::FileManager::readFile(*path);
    if (!bytes || bytes->empty()) return nullptr;
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // A listing file of the offline listing cache, or a keyed archive (every other command file,
    // and the cache's files as older versions wrote them).
    if (view.substr(0, kListingFileMagic.size()) == kListingFileMagic) return readListingFile(view);
    return ns::KeyedUnarchiver::unarchiveObjectOfClass<CloudServiceCommand>(*bytes, ns::kArchiveRootKey);
}

std::optional<ns::Data> CloudServiceCommand::read2CmdFromOffLineFile(const Text& serverPath,
                                                                     bool isBriefCaseFile) {
    const auto path = contentFilePath(serverPath, isBriefCaseFile);
    if (!path) return std::nullopt;
    bool isDirectory = false;
    if (!ns::FileManager::fileExists(*path, &isDirectory) || isDirectory) return std::nullopt;
    auto content = ns::FileManager::readFile(*path);
    if (!content || content->size() < kOffLineHeaderSize) return std::nullopt;
    content->erase(content->begin(), content->begin() + kOffLineHeaderSize);
    return content;
}

std::int64_t CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath(const Text& serverPath,
                                                                       const std::string& localFilePath,
                                                                       std::uint64_t& readingIndex,
                                                                       const std::atomic<bool>* isFinish,
                                                                       bool isBriefCaseFile) {
    const auto path = contentFilePath(serverPath, isBriefCaseFile);
    if (!path) return 0;
    FilePtr input = openContentFile(*path);
    if (!input) return 0;
    readingIndex = kOffLineHeaderSize;

    std::vector<std::uint8_t> piece(kOffLineCopyPieceSize);
    bool first = true;
    for (;;) {
        const std::size_t read = std::fread(piece.data(), 1, piece.size(), input.get());
        if (read > 0) {
            readingIndex += read;
            if (!writePiece(localFilePath, piece.data(), read, first)) return 0;
            first = false;
            if (isFinish && isFinish->load()) return 0;
            continue;
        }
        if (std::ferror(input.get())) return 0;
        // An empty file is copied as an empty file.
        if (first && !writePiece(localFilePath, piece.data(), 0, true)) return 0;
        return 1;
    }
}

std::int64_t CloudServiceCommand::read2CmdFromOffLineFile2(const Text& serverPath,
                                                           const std::string& localFilePath) {
    const auto path = PathLocalStore::getOffLineLocalPath(serverPath);
    if (!path || !openContentFile(*path)) return 0;

    std::vector<std::uint8_t> piece(kOffLineCopyPieceSize);
    std::uint64_t offset = kOffLineHeaderSize;
    bool first = true;
    for (;;) {
        FilePtr input(std::fopen(path->c_str(), "rb"));
        if (!input) return 0;
        if (fseeko(input.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        const std::size_t read = std::fread(piece.data(), 1, piece.size(), input.get());
        if (std::ferror(input.get())) return 0;
        input.reset();
        if (read == 0) return !first || writePiece(localFilePath, piece.data(), 0, true) ? 1 : 0;
        offset += kOffLineCopyPieceSize;
        if (!writePiece(localFilePath, piece.data(), read, first)) return 0;
        first = false;
    }
}

void CloudServiceCommand::deleteFileForOffLine(const Text& serverPath) {
    if (const auto content = PathLocalStore::getOffLineLocalPath(serverPath)) {
        if (ns::FileManager::fileExists(*content)) ns::FileManager::removeItem(*content);
    }
    if (const auto command =
            PathLocalStore::getOffLineLocalPath(serverPath, std::string(kCommandFileExtension))) {
        if (ns::FileManager::fileExists(*command)) ns::FileManager::removeItem(*command);
    }
}

// --- Copying, description, archive ---------------------------------------------------------------

std::shared_ptr<CloudServiceCommand> CloudServiceCommand::copyWithZone() const {
    auto copy = std::make_shared<CloudServiceCommand>();
    copy->setCommandId(commandId());
    copy->setCommandType(commandType());
    copy->setRetryCnt(retryCnt());
    copy->setCommandRes(commandRes());
    copy->setUserInfo(userInfo());
    copy->setPostOrPut(postOrPut());
    copy->setExecuteMode(executeMode());
    copy->setUploadedSize(uploadedSize());
    std::lock_guard<std::mutex> lock(lock_);
    copy->applicationType_ = applicationType_;
    copy->inputParameter_ = inputParameter_;
    copy->outputParameter_ = outputParameter_;
    copy->commandErr_ = commandErr_;
    copy->userInfoObj_ = userInfoObj_;
    copy->localpath_ = localpath_;
    copy->commandRestringWhenErr_ = commandRestringWhenErr_;
    copy->handOverSource_ = handOverSource_;
    copy->queuedBy_ = queuedBy_;
    copy->queuedByDamaged_ = queuedByDamaged_;
    return copy;
}

std::string CloudServiceCommand::description() const {
    auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
    auto parameter = [](const std::shared_ptr<CommandParameter>& p) {
        return p ? p->description() : std::string("(null)");
    };
    const auto input = inputParameter();
    const auto output = outputParameter();
    const auto error = commandErr();
    const auto date = lastExecuteTime();
    const std::vector<std::pair<std::string, std::string>> properties = {
        {"commandId", std::to_string(commandId())},
        {"commandType", std::to_string(commandType())},
        {"applicationType", text(applicationType())},
        {"retryCnt", std::to_string(retryCnt())},
        {"inputParameter", parameter(input)},
        {"outputParameter", parameter(output)},
        {"commandErr", error ? error->domain + " " + std::to_string(error->code) : std::string("(null)")},
        {"commandRes", std::to_string(commandRes())},
        {"userInfo", std::to_string(userInfo())},
        {"userInfoObj", userInfoObj().description()},
        {"postOrPut", std::to_string(postOrPut())},
        {"executeMode", std::to_string(executeMode())},
        {"lastExecuteTime", date ? std::to_string(date->secondsSince1970) : std::string("(null)")},
        {"task", task() ? std::string("<TaskInfo>") : std::string("(null)")},
        {"isCanUseCache", isCanUseCache() ? "1" : "0"},
        {"uploadedSize", std::to_string(uploadedSize())},
        {"localpath", text(localpath())},
        {"commandRestringWhenErr", text(commandRestringWhenErr())},
        {"progress", std::to_string(progress())},
    };
    return NeighbourServices::reflectDescription(kClassName, this, properties, 1);
}

void CloudServiceCommand::encodeWithCoder(ns::KeyedArchiver& coder) const {
    Text applicationType, localpath, commandRestringWhenErr, handOverSource;
    std::shared_ptr<CommandParameter> input, output;
    std::optional<ns::Error> error;
    ns::Value userInfoObj;
    std::optional<QueueAccount> queuedBy;
    {
        std::lock_guard<std::mutex> lock(lock_);
        applicationType = applicationType_;
        input = inputParameter_;
        output = outputParameter_;
        error = commandErr_;
        userInfoObj = userInfoObj_;
        localpath = localpath_;
        commandRestringWhenErr = commandRestringWhenErr_;
        handOverSource = handOverSource_;
        queuedBy = queuedBy_;
    }
    coder.encodeInt64(static_cast<std::int64_t>(commandId()), kKeyCommandId);
    coder.encodeInt64(commandType(), kKeyCommandType);
    encodeText(coder, applicationType, kKeyApplicationType);
    coder.encodeInt64(retryCnt(), kKeyRetryCnt);
    if (input) coder.encodeObject(*input, kKeyInputParameter);
    if (output) coder.encodeObject(*output, kKeyOutputParameter);
    if (error) coder.encodeValue(errorValue(*error), kKeyCommandErr);
    coder.encodeInt64(commandRes(), kKeyCommandRes);
    coder.encodeInt64(userInfo(), kKeyUserInfo);
    if (!userInfoObj.isNull()) coder.encodeValue(userInfoObj, kKeyUserInfoObj);
    coder.encodeInt64(postOrPut(), kKeyPostOrPut);
    coder.encodeInt64(executeMode(), kKeyExecuteMode);
    coder.encodeInt64(uploadedSize(), kKeyUploadedSize);
    encodeText(coder, localpath, kKeyLocalpath);
    encodeText(coder, commandRestringWhenErr, kKeyCommandRestringWhenErr);
    encodeText(coder, handOverSource, kKeyHandOverSource);
    if (queuedBy) coder.encodeValue(queuedBy->toValue(), kKeyQueuedBy);
}

void CloudServiceCommand::initWithCoder(const ns::KeyedUnarchiver& coder) {
    setCommandId(static_cast<std::uint64_t>(coder.decodeInt64(kKeyCommandId)));
    setCommandType(coder.decodeInt64(kKeyCommandType));
    setRetryCnt(coder.decodeInt64(kKeyRetryCnt));
    setCommandRes(coder.decodeInt64(kKeyCommandRes));
    setUserInfo(coder.decodeInt64(kKeyUserInfo));
    setPostOrPut(coder.decodeInt64(kKeyPostOrPut));
    setExecuteMode(coder.decodeInt64(kKeyExecuteMode));
    setUploadedSize(coder.decodeInt64(kKeyUploadedSize));
    setIsCanUseCache(true);
    setProgress(0);

    Text applicationType = decodeText(coder, kKeyApplicationType);
    auto input = coder.decodeObjectOfClass<CommandParameter>(kKeyInputParameter);
    auto output = coder.decodeObjectOfClass<CommandParameter>(kKeyOutputParameter);
    std::optional<ns::Error> error = errorFromValue(coder.decodeValue(kKeyCommandErr));
    ns::Value userInfoObj = coder.decodeValue(kKeyUserInfoObj);
    Text localpath = decodeText(coder, kKeyLocalpath);
    Text commandRestringWhenErr = decodeText(coder, kKeyCommandRestringWhenErr);
    Text handOverSource = decodeText(coder, kKeyHandOverSource);
    const bool namesAccount = coder.containsValueForKey(kKeyQueuedBy);
    std::optional<QueueAccount> queuedBy =
        namesAccount ? QueueAccount::fromValue(coder.decodeValue(kKeyQueuedBy)) : std::nullopt;
    const bool accountDamaged = namesAccount && !queuedBy;

    std::lock_guard<std::mutex> lock(lock_);
    applicationType_ = std::move(applicationType);
    inputParameter_ = std::move(input);
    outputParameter_ = std::move(output);
    commandErr_ = std::move(error);
    userInfoObj_ = std::move(userInfoObj);
    localpath_ = std::move(localpath);
    commandRestringWhenErr_ = std::move(commandRestringWhenErr);
    handOverSource_ = std::move(handOverSource);
    queuedBy_ = std::move(queuedBy);
    queuedByDamaged_ = accountDamaged;
    lastExecuteTime_.reset();
    task_.reset();
}
