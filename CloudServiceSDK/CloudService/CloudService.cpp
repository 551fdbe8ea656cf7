#include "CloudServiceSDK/CloudService/CloudService.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/FileSync.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/RunLoop.h"


namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;
using Text = CloudService::Text;
using OptionsPtr = StorageServiceAdaptor::OptionsPtr;

// The queue file names the user's uploads: readable by the user alone, like the command files.
constexpr mode_t kQueueFileMode = 0600;

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The file system's own clock (a file's times come from it), in nanoseconds.
std::int64_t fileSystemNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}


const bool kTaskInfoRegistered = [] {
    TaskInfo::registerArchiveClass();
    return true;
}();

// Null-safe reads of a command's parameters.
std::shared_ptr<CommandParameter> input(const CloudService::Command& command) {
    return command->inputParameter();
}

Text inputPathName(const CloudService::Command& command) {
    auto in = input(command);
    return in ? in->pathName() : std::nullopt;
}

Text inputRemoteFileName(const CloudService::Command& command) {
    auto in = input(command);
    return in ? in->remoteFileName() : std::nullopt;
}

Text inputRealLocalFileName(const CloudService::Command& command) {
    auto in = input(command);
    return in ? in->realLocalFileName() : std::nullopt;
}

Text inputAuthString(const CloudService::Command& command) {
    auto in = input(command);
    return in ? in->authString() : std::nullopt;
}

OptionsPtr inputOptions(const CloudService::Command& command) {
    auto in = input(command);
    return in ? in->cmdOption() : nullptr;
}

Text inputOption(const CloudService::Command& command, const char* key) {
    auto options = inputOptions(command);
    if (!options) return std::nullopt;
    auto it = options->find(key);
    if (it == options->end()) return std::nullopt;
    return it->second;
}

// The input option "accessFlag" as a 32-bit integer; 0 without it.
std::int64_t accessFlag(const CloudService::Command& command) {
    return ns::intValue(inputOption(command, K::kAccessFlag).value_or(""));
}

OptionsPtr outputOptions(const CloudService::Command& command) {
    auto out = command->outputParameter();
    return out ? out->cmdOption() : nullptr;
}

// The output options, made (with the output parameter) when missing.
OptionsPtr ensureOutputOptions(const CloudService::Command& command) {
    auto out = command->outputParameter();
    if (!out) {
        out = std::make_shared<CommandParameter>();
        command->setOutputParameter(out);
    }
    auto options = out->cmdOption();
    if (!options) {
        options = std::make_shared<StorageServiceAdaptor::Options>();
        out->setCmdOption(options);
    }
    return options;
}

bool postOrPut(const CloudService::Command& command) {
    return command->postOrPut() != 0;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Making the engine

CloudService::CloudService(std::shared_ptr<StorageServiceAdaptor> storage)
    : storage_(std::move(storage)),
      status_(storage_ ? kStatusIdle : kStatusNoAdaptor),
      didStartSelector_(&CloudServiceDelegate::requestStarted),
      didFinishSelector_(&CloudServiceDelegate::requestFinished),
      didBatchFinishSelector_(&CloudServiceDelegate::requestBatchFinished),
      didFailSelector_(&CloudServiceDelegate::requestFailed),
      batchLock_(std::make_shared<std::recursive_mutex>()),
      batchQueue_(std::make_shared<BatchQueue>()),
      batch_(std::make_shared<BatchThread>()),
      batchResult_(std::make_shared<BatchResultList>()),
      historyBuffer_(std::make_shared<HistoryBuffer>()),
      asyncQueue_(std::make_unique<ns::OperationQueue>(kMaxConcurrentCommands)) {
    requestCancelFlag.store(false);
    // The adaptor's uploads watch this engine's queue, not another engine's.
    if (storage_) storage_->setBatchStopFlag(batch_->sharedStopFlag());
    cacheDataFilePath_ =
        PathLocalStore::fullPathOfTempFile(kCacheDataFileName, PathLocalStore::kCategoryCmdCache);
    commandDataFilePath_ =
        PathLocalStore::fullPathOfTempFile(kCommandDataFileName, PathLocalStore::kCategoryCommand);
    runStarted_ = fileSystemNow();
}

CloudService::CloudService() : CloudService(nullptr) {}

CloudService::~CloudService() {
    // The queue goes first (it is the last member) and waits for the commands that are running.
    asyncQueue_.reset();
}

std::shared_ptr<CloudService> CloudService::copyWithZone() const {
    auto copy = std::make_shared<CloudService>();
    copy->batchQueue_ = batchQueue_;
    copy->batchResult_ = batchResult_;
    copy->batchLock_ = batchLock_;
    copy->batch_ = batch_;
    copy->runStarted_ = runStarted_;
    return copy;
}

// ------------------------------------------------------------------------------------------------
// Running commands

void CloudService::doCommand(std::int64_t mode, const Command& command) {
    if (!command) return;
    command->setExecuteMode(mode);
    if (mode == CloudServiceCommand::kExecuteModeSync) {
        doCommand(command);
    } else if (mode == CloudServiceCommand::kExecuteModeAsync) {
        asyncQueue_->addOperation([self = shared_from_this(), command] { self->doCommand(command); });
    } else {
        addCommand(command);
    }
}

void CloudService::doCommand(const Command& command) {
    if (!command) return;
    if (!CurrentNetworkStatus::reachable()) {
        command->setCommandErr(cloudServiceError(CloudServiceErrorCode::kNetworkUnreachable));
        command->setCommandRes(R::kNetworkUnreachable);
        return;
    }
    startBatch();

    switch (command->commandType()) {
        case CloudServiceCommand::kCommandConnect:
            connect(command);
            break;
        case CloudServiceCommand::kCommandLogin:
            login(command);
            break;
        case CloudServiceCommand::kCommandLogout:
            logout(command);
            break;
        case CloudServiceCommand::kCommandCd:
            cd(command);
            break;
        case CloudServiceCommand::kCommandLs:
            ls(command);
            break;
        case CloudServiceCommand::kCommandMkdir:
            mkdir(command);
            break;
        case CloudServiceCommand::kCommandPut:
            put(command);
            break;
        case CloudServiceCommand::kCommandGet:
            get(command);
            break;
        case CloudServiceCommand::kCommandRm:
            rm(command);
            break;
        case CloudServiceCommand::kCommandCp:
            cp(command);
            break;
        case CloudServiceCommand::kCommandMv:
            mv(command);
            break;
        case CloudServiceCommand::kCommandChmod:
            chmod(command);
            break;
        case CloudServiceCommand::kCommandChangePassword:
            changePassword(command);
            break;
        case CloudServiceCommand::kCommandPublish:
            publish(command);
            break;
        case CloudServiceCommand::kCommandSearch:
            search(command);
            break;
        case CloudServiceCommand::kCommandNetPrint:
            netPrint(command);
            break;
        case CloudServiceCommand::kCommandChangeFolderName:
            changeFolderName(command);
            break;
        case CloudServiceCommand::kCommandUpdateTime:
            updateTime(command);
            break;
        case CloudServiceCommand::kCommandRegist:
            regist(command);
            break;
        case CloudServiceCommand::kCommandUnregist:
            unregist(command);
            break;
        default:
            break;  // an unknown kind runs nothing
    }

    if (command->executeMode() != CloudServiceCommand::kExecuteModeSync) reportFinished(command);
    commandDidRun(command);
}

void CloudService::reportFinished(const Command& command) {
    std::weak_ptr<CloudServiceDelegate> weakDelegate;
    CommandSelector selector = nullptr;
    {
        std::lock_guard guard(lock_);
        weakDelegate = delegate_;
        selector = didFinishSelector_;
    }
    if (!selector || weakDelegate.expired()) return;
    // The delegate is taken on the main thread, so that its last reference is never dropped here.
    ns::performOnMain(
        [weakDelegate, selector, command] {
            if (auto delegate = weakDelegate.lock()) ((*delegate).*selector)(command);
        },
        true);
}

void CloudService::finishCommand(const Command& command, std::int64_t result) const {
    command->setCommandErr(storage_->storageDetailErr());
    command->setCommandRes(result);
}

bool CloudService::beginServerCommand() {
    std::int32_t current = status_.load();
    while (current == kStatusSignedIn || current == kStatusBusy) {
        if (status_.compare_exchange_weak(current, kStatusBusy)) return true;
    }
    return false;
}

void CloudService::endServerCommand() {
    std::int32_t busy = kStatusBusy;
    status_.compare_exchange_strong(busy, kStatusSignedIn);
}

template <class Body>
void CloudService::runServerCommand(const Command& command, Body&& body) {
    if (!storage_ || !beginServerCommand()) return;
    std::int64_t result = R::kFailure;
    try {
        result = body(*storage_);
    } catch (...) {
        endServerCommand();
        throw;
    }
    endServerCommand();
    finishCommand(command, result);
}

// ------------------------------------------------------------------------------------------------
// Sign-in and the commands outside the signed-in state

void CloudService::connect(const Command& command) {
    const std::int32_t current = status_.load();
    if (current == kStatusNoAdaptor || !storage_) return;
    if (current == kStatusConnected || current == kStatusSignedIn || current == kStatusBusy ||
        current == kStatusLoginFailed) {
        command->setCommandRes(R::kSuccess);
        return;
    }
    status_.store(kStatusConnecting);
    const std::int64_t result = storage_->connect();
    status_.store(result == R::kSuccess ? kStatusConnected : kStatusConnectFailed);
    finishCommand(command, result);
}

void CloudService::login(const Command& command) {
    const std::int32_t current = status_.load();
    if (current == kStatusNoAdaptor || current == kStatusConnectFailed || !storage_) return;
    if (current == kStatusSignedIn || current == kStatusBusy) {
        command->setCommandRes(R::kSuccess);
        (*ensureOutputOptions(command))[K::kOutIsAlreadyLogin] = K::kFlagOn;
        return;
    }
    status_.store(kStatusSigningIn);
    const std::int64_t result =
        storage_->login(inputAuthString(command), outputOptions(command), inputOptions(command));
    status_.store(result == R::kSuccess ? kStatusSignedIn : kStatusLoginFailed);
    finishCommand(command, result);
}

void CloudService::logout(const Command& command) {
    const std::int32_t current = status_.load();
    if (current == kStatusNoAdaptor || current == kStatusConnectFailed || !storage_) return;
    status_.store(kStatusIdle);
    command->setCommandRes(storage_->logout());
}

void CloudService::changePassword(const Command& command) {
    const std::int32_t previous = status_.load();
    if (previous == kStatusNoAdaptor || previous == kStatusConnectFailed || !storage_) return;
    const bool afterSignIn = inputOption(command, K::kIsLoginSuccess) == std::string(K::kFlagOn);
    if (afterSignIn) status_.store(kStatusBusy);
    const std::int64_t result =
        storage_->changePassword(inputAuthString(command), outputOptions(command), inputOptions(command));
    if (afterSignIn) {
        // A refused change leaves the state as it was before: the commands after it may run only
        // once the password has been changed.
        std::int32_t busy = kStatusBusy;
        status_.compare_exchange_strong(busy, result == R::kSuccess ? kStatusSignedIn : previous);
    }
    finishCommand(command, result);
}

void CloudService::regist(const Command& command) {
    const std::int32_t current = status_.load();
    if (current == kStatusNoAdaptor || current == kStatusConnectFailed || !storage_) return;
    finishCommand(command, storage_->regist(inputAuthString(command), inputOptions(command)));
}

void CloudService::unregist(const Command& command) {
    const std::int32_t current = status_.load();
    if (current == kStatusNoAdaptor || current == kStatusConnectFailed || !storage_) return;
    finishCommand(command, storage_->unregist(inputAuthString(command), inputOptions(command)));
}

// ------------------------------------------------------------------------------------------------
// Commands of the signed-in state

void CloudService::cd(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) { return s.cd(inputPathName(command)); });
}

void CloudService::ls(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        auto out = command->outputParameter();
        return s.ls(inputPathName(command), out ? out->fileInfo() : nullptr, inputOptions(command));
    });
}

void CloudService::mkdir(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) { return s.mkdir(inputPathName(command)); });
}

void CloudService::rm(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        return s.rm(inputRemoteFileName(command), command->applicationType(), inputOptions(command));
    });
}

void CloudService::cp(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        const bool overwrite = inputOption(command, K::kOverwrite) == std::string(K::kOverwriteYes);
        return s.cpOverwriteFlag(inputRemoteFileName(command), inputRealLocalFileName(command),
                                 command->applicationType(), postOrPut(command), accessFlag(command),
                                 overwrite, inputOptions(command));
    });
}

void CloudService::mv(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        return s.mvOption(inputRemoteFileName(command), inputRealLocalFileName(command),
                          command->applicationType(), postOrPut(command), inputOptions(command));
    });
}

void CloudService::chmod(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        return s.chmod(inputRemoteFileName(command), command->applicationType(), postOrPut(command),
                       accessFlag(command));
    });
}

void CloudService::publish(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        auto out = command->outputParameter();
        return s.publish(inputRemoteFileName(command), command->applicationType(), inputOptions(command),
                         out ? out->memoryData() : nullptr);
    });
}

void CloudService::search(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        auto out = command->outputParameter();
        return s.search(inputPathName(command), out ? out->fileInfo() : nullptr, inputOptions(command));
    });
}

void CloudService::netPrint(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        Text message;
        Text message2;
        const std::int64_t result = s.netPrint(inputPathName(command), inputOption(command, K::kPassword),
                                               inputOption(command, K::kDay), message, message2);
        if (message && !message->empty()) (*ensureOutputOptions(command))[K::kOutOutputMessage] = *message;
        if (message2 && !message2->empty())
            (*ensureOutputOptions(command))[K::kOutOutputMessage2] = *message2;
        return result;
    });
}

void CloudService::changeFolderName(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        return s.change(inputRemoteFileName(command), inputRealLocalFileName(command),
                        command->applicationType(), postOrPut(command), inputOptions(command));
    });
}

void CloudService::updateTime(const Command& command) {
    runServerCommand(command, [&](StorageServiceAdaptor& s) {
        return s.update(inputRemoteFileName(command), command->applicationType(), postOrPut(command),
                        inputOptions(command));
    });
}

// ------------------------------------------------------------------------------------------------
// Uploads

void CloudService::put(const Command& command) {
    auto in = input(command);
    if (in && !isEmptyString(in->localFileName())) {
        putByFile(command);
        return;
    }
    putByMemory(command);
    if (command->commandRes() != R::kGone) return;

    // The server no longer has the file the memory upload replaces: send it once more as a new
    // item at the path the caller gave for that case.
    if (!in) return;
    auto options = in->cmdOption();
    auto read = [&](const char* key) -> Text {
        if (!options) return std::nullopt;
        auto it = options->find(key);
        return it == options->end() ? Text() : Text(it->second);
    };
    in->setRemoteFileName(read(K::kForPostRemoteFileName));
    if (options) {
        const std::pair<const char*, const char*> moves[] = {{K::kCreationDate, K::kForPostCreationDate},
                                                             {K::kOwner, K::kForPostOwner},
                                                             {K::kOwnerName, K::kForPostOwnerName}};
        for (const auto& [key, source] : moves) {
            if (auto value = read(source)) {
                (*options)[key] = *value;
            } else {
                options->erase(key);
            }
        }
        options->erase(K::kTimestamp);
    }
    command->setPostOrPut(1);
    putByMemory(command);
}

void CloudService::putByMemory(const Command& command) {
    ChunkedUpload::putByMemory(*this, command);
}

void CloudService::putByFile(const Command& command) {
    ChunkedUpload::putByFile(*this, command);
}

ns::Date CloudService::accessTime(const Command& command) {
    const Text timestamp = command ? inputOption(command, K::kTimestamp) : std::nullopt;
    if (isEmptyString(timestamp)) return ns::Date::now();
    return ns::Date(ns::doubleValue(*timestamp) / 1000.0);
}

CloudService::Text CloudService::getPDFFileCountUseCaChe() {
    return std::nullopt;
}

// ------------------------------------------------------------------------------------------------
// Delegate and error

std::shared_ptr<CloudServiceDelegate> CloudService::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void CloudService::setDelegate(std::weak_ptr<CloudServiceDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

CloudService::CommandSelector CloudService::didStartSelector() const {
    std::lock_guard guard(lock_);
    return didStartSelector_;
}

void CloudService::setDidStartSelector(CommandSelector selector) {
    std::lock_guard guard(lock_);
    didStartSelector_ = selector;
}

CloudService::CommandSelector CloudService::didFinishSelector() const {
    std::lock_guard guard(lock_);
    return didFinishSelector_;
}

void CloudService::setDidFinishSelector(CommandSelector selector) {
    std::lock_guard guard(lock_);
    didFinishSelector_ = selector;
}

CloudService::BatchSelector CloudService::didBatchFinishSelector() const {
    std::lock_guard guard(lock_);
    return didBatchFinishSelector_;
}

void CloudService::setDidBatchFinishSelector(BatchSelector selector) {
    std::lock_guard guard(lock_);
    didBatchFinishSelector_ = selector;
}

CloudService::CommandSelector CloudService::didFailSelector() const {
    std::lock_guard guard(lock_);
    return didFailSelector_;
}

void CloudService::setDidFailSelector(CommandSelector selector) {
    std::lock_guard guard(lock_);
    didFailSelector_ = selector;
}

void CloudService::failWithError(const ns::Error& error) {
    std::lock_guard guard(lock_);
    error_ = error;
}

std::optional<ns::Error> CloudService::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

// ------------------------------------------------------------------------------------------------
// Local work files

void CloudService::setDicLocalFileUK1Value(const Text& value, const Text& key) {
    if (isEmptyString(value) || isEmptyString(key)) return;
    std::lock_guard guard(lock_);
    dicLocalFileUK1_[*key] = *value;
}

void CloudService::setDicLocalFileUK2Value(const Text& value, const Text& key) {
    if (isEmptyString(value) || isEmptyString(key)) return;
    std::lock_guard guard(lock_);
    dicLocalFileUK2_[*key] = *value;
}

CloudService::Text CloudService::dicLocalFileUK1Value(const std::string& key) const {
    std::lock_guard guard(lock_);
    auto it = dicLocalFileUK1_.find(key);
    return it == dicLocalFileUK1_.end() ? Text() : Text(it->second);
}

CloudService::Text CloudService::dicLocalFileUK2Value(const std::string& key) const {
    std::lock_guard guard(lock_);
    auto it = dicLocalFileUK2_.find(key);
    return it == dicLocalFileUK2_.end() ? Text() : Text(it->second);
}

CloudService::LocalFileMap CloudService::dicLocalFileUK1() const {
    std::lock_guard guard(lock_);
    return dicLocalFileUK1_;
}

CloudService::LocalFileMap CloudService::dicLocalFileUK2() const {
    std::lock_guard guard(lock_);
    return dicLocalFileUK2_;
}

// ------------------------------------------------------------------------------------------------
// Network changes

void CloudService::registerForNetworkReachabilityNotifications() {
    auto& center = ns::NotificationCenter::defaultCenter();
    // An engine held by a shared_ptr is reached through a weak reference, so that a change posted
    // while it goes away finds nothing; one that is not is reached directly (the observer is
    // removed by its destructor).
    std::weak_ptr<CloudService> weakSelf = weak_from_this();
    CloudService* direct = weakSelf.expired() ? this : nullptr;
    auto id = center.addObserver(ns::net::kReachabilityChangedNotification,
                                 [weakSelf, direct](const ns::Notification& notification) {
                                     if (direct) {
                                         direct->reachabilityChanged(notification);
                                     } else if (auto self = weakSelf.lock()) {
                                         self->reachabilityChanged(notification);
                                     }
                                 });
    std::shared_ptr<ns::net::Reachability> monitor;
    {
        std::lock_guard guard(lock_);
        reachabilityObserver_ = ns::ObserverToken(center, id);
        hostReach_ = ns::net::Reachability::withHostName(reachabilityHostName_);
        monitor = hostReach_;
    }
    monitor->startNotifier();
}

void CloudService::setReachabilityHostName(std::string host) {
    std::lock_guard guard(lock_);
    reachabilityHostName_ = std::move(host);
}

std::shared_ptr<ns::net::Reachability> CloudService::hostReach() const {
    std::lock_guard guard(lock_);
    return hostReach_;
}

void CloudService::reachabilityChanged(const ns::Notification&) {}

void CloudService::unsubscribeFromNetworkReachabilityNotifications() {}

void CloudService::convertToDefaultUploadSet(const Command&) {}

// ------------------------------------------------------------------------------------------------
// Upload queue
//
// The command files of the queue's folder say by their extension what they are, so that a start
// after a process was ended at any moment can tell a save cut short from an upload that ended:
//   <name>.cmd         the command of an entry (one no saved entry names is an upload that ended
//                      and whose file was not removed yet);
//   <name>.pending     a save's command file written before the queue names it (renamed to .cmd
//                      once the saved queue does): one no entry names is a save cut short; a
//                      hand-over's names where the file was (handOverSource) as well, so that a
//                      start finishes a move that a process did not live to make;
//   <name>.done        the command of an entry taken off the queue (finished or deleted), renamed
//                      so before the queue is saved without it: never sent again, even when the
//                      queue file has to be rebuilt from the command files;
//   <name>.unreadable  a command file that could not be read, kept aside;
//   <name>.setaside    one whose upload's file was then kept in the not-sent folder: kept as it
//                      is, never read again.

namespace {

namespace fs = std::filesystem;

constexpr const char* kPendingExtension = ".pending";
constexpr const char* kDoneExtension = ".done";
constexpr const char* kUnreadableExtension = ".unreadable";
constexpr const char* kSetAsideExtension = ".setaside";

constexpr const char* kTitleUploadQueue = "title_upload_queue";
constexpr const char* kMessageQueueRebuilt = "message_upload_queue_rebuilt";
constexpr const char* kMessageQueueUnreadable = "message_upload_queue_unreadable";
constexpr const char* kMessageUnreadableCopiesKept = "message_upload_unreadable_copies_kept";
constexpr const char* kMessageUnreadableKeptAs = "message_upload_unreadable_set_aside";
constexpr const char* kMessageSaveCompleted = "message_upload_save_completed";
constexpr const char* kMessageNotQueued = "message_upload_not_queued";
constexpr const char* kMessageStoppedServerFailed = "message_upload_stopped_server_failed";
constexpr const char* kMessageSizeChanged = "message_upload_size_changed";
constexpr const char* kMessageEntryUnreadable = "message_upload_entry_unreadable";
constexpr const char* kMessageSaveLost = "message_upload_save_lost";
constexpr const char* kMessageSaveWaitsForNextStart = "message_upload_save_waits_for_next_start";
constexpr const char* kMessageNotQueuedKept = "message_upload_not_queued_kept";
constexpr const char* kMessageSetAside = "message_upload_set_aside";
constexpr const char* kMessageAccountUnknown = "message_upload_account_unknown_set_aside";
constexpr const char* kMessageSetAsideFailed = "message_upload_set_aside_failed";
constexpr const char* kReasonFolderIsLink = "reason_upload_folder_is_link";
constexpr const char* kReasonFolderIsFile = "reason_upload_folder_is_file";
constexpr const char* kReasonNoRoom = "reason_upload_no_room";
constexpr const char* kNotSentFolderName = "Uploads not sent";

std::string commandExtension() {
    return std::string(".") + CloudServiceCommand::kCommandFileExtension;
}

// The same file name with another extension ("" for "").
std::string withExtension(const std::string& path, const std::string& extension) {
    if (path.empty()) return {};
    fs::path p(path);
    p.replace_extension(extension);
    return p.string();
}

bool exists(const std::string& path) {
    return !path.empty() && PathLocalStore::fileExistsAtPath(path);
}

bool renameFile(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

std::string normalPath(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

// The local file a command uploads; "" for an upload from memory.
std::string localFileOf(const CloudService::Command& command) {
    auto in = command ? command->inputParameter() : nullptr;
    if (!in || isEmptyString(in->localFileName())) return {};
    return in->usableLocalFileName().value_or("");
}

// The bytes a command uploads: its local file's size or its memory data's length.
std::uint64_t uploadSize(const CloudService::Command& command) {
    auto in = command ? command->inputParameter() : nullptr;
    if (!in) return 0;
    if (!isEmptyString(in->localFileName())) return PathLocalStore::sizeOfFile(localFileOf(command));
    if (auto data = in->memoryData()) return data->size();
    return 0;
}

// A new entry for a command whose file lies at path.
std::shared_ptr<TaskInfo> entryFor(const CloudService::Command& command, const std::string& path) {
    auto entry = std::make_shared<TaskInfo>();
    entry->setFileName(path);
    auto in = command->inputParameter();
    entry->setDisplayName(in ? in->displayName() : std::nullopt);
    entry->setFilesize(uploadSize(command));
    entry->setProgress(0);
    entry->setQueuedBy(command->queuedBy());
    return entry;
}

// The command file of the queue's folder an entry names by its file name, for an entry that has
// no path of the queue's (its command file is a link); "" for a name of no command file.
std::string queueCommandFileNamedBy(const std::shared_ptr<TaskInfo>& entry, const std::string& folder) {
    const std::string name = fs::path(entry ? entry->fileName().value_or("") : "").filename().string();
    if (!PathLocalStore::isSafeName(name) || fs::path(name).extension() != commandExtension()) return {};
    return (fs::path(folder) / name).string();
}

std::string displayNameOf(const std::shared_ptr<TaskInfo>& entry) {
    return entry ? entry->displayName().value_or("") : std::string();
}

// The last change of a file's name or state (a rename into a folder is one); nullopt when gone.
std::optional<std::int64_t> changeTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return nanoseconds(st.st_ctim);
}

std::int64_t modificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return nanoseconds(st.st_mtim);
}

// Files of the folder with the extension, oldest first (then by name).
std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::pair<std::int64_t, std::string>> found;
    if (auto names = PathLocalStore::contentsOfDirectoryAtPath(folder)) {
        for (const auto& name : *names) {
            if (fs::path(name).extension() != extension) continue;
            const std::string path = (fs::path(folder) / name).string();
            found.emplace_back(modificationTime(path), path);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [time, path] : found) out.push_back(std::move(path));
    return out;
}

// A move of the queue's: between folders of the temporary store, they are opened without
// following a link (a folder swapped for one meanwhile is refused, not gone through); a file the
// screen hands over from elsewhere moves by its path.
bool queueMoveFollowingNoLink(const std::string& from, const std::string& to) {
    if (PathLocalStore::pathBelowTempStore(from) && PathLocalStore::pathBelowTempStore(to)) {
        return PathLocalStore::moveInsideTempStore(from, to);
    }
    return PathLocalStore::move(from, to);
}

bool queueSourceIsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A hand-over cut short before its move: the file goes from where it was handed over into the
// copy its command file names. True when the copy is there (now or already) or the command has
// no local file. The file at the source is taken only while the copy is missing (once the move
// was made, a file there is a new one of the screen's), and only from the temporary store's work
// folders, where the screens keep what they hand over: a damaged or altered command file never
// takes a file from elsewhere.
bool finishQueueHandOver(const CloudService::Command& command) {
    auto in = command ? command->inputParameter() : nullptr;
    if (!in || isEmptyString(in->localFileName())) return true;
    // A copy outside the store's work folders (by its text or through a link) is never made.
    const std::string target = localFileOf(command);
    if (target.empty()) return false;
    if (exists(target)) return true;
    const std::string source = PathLocalStore::reRootedWorkFile(command->handOverSource().value_or(""));
    // Moved between the opened folders, no link followed: a folder swapped for a link after the
    // checks above is refused, not gone through.
    if (!queueSourceIsRegularFile(source) || !PathLocalStore::moveInsideTempStore(source, target)) return false;
    ns::syncToDisk(target);
    ns::syncToDisk(fs::path(target).parent_path().string());
    ns::syncToDisk(fs::path(source).parent_path().string());
    return true;
}

void tellPerson(const std::string& message) {
    NeighbourServices::alertWithTitleMessage(ns::localizedString(kTitleUploadQueue), message);
}

// The most a queue file of the folder can hold: an entry (a command file's path and name, a
// display name, two numbers) stays well within kLargestQueueEntry, and there is at most one for
// each file of the folder.
constexpr std::uint64_t kLargestQueueEntry = 64 * 1024;
std::uint64_t largestQueueFileFor(const std::string& folder) {
    std::uint64_t files = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++files;
    return (files + 1) * kLargestQueueEntry;
}

// Why a file could not be put into the not-sent folder, as the person reads it: what stands
// where the folder should be (a link, a file), else the error met (no room, or the system's
// text for it).
std::string notSentFolderProblem(const std::string& folder, int error) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return ns::localizedFormat(kReasonFolderIsLink, folder);
        if (!S_ISDIR(st.st_mode)) return ns::localizedFormat(kReasonFolderIsFile, folder);
    }
    if (error == ENOSPC || error == EDQUOT) return ns::localizedString(kReasonNoRoom);
    return std::strerror(error != 0 ? error : EIO);
}

bool keepInNotSentFolder(const std::string& shown, const std::string& local, const std::shared_ptr<ns::Data>& memory,
                         std::string& name, std::string& problem);

// Keeps what an upload would have sent in the not-sent folder, under its display name (made to
// fit the name limit, its extension kept): its local copy moved there, or its bytes in memory
// written there. True when it is kept (or there is nothing to keep); name answers the name it
// was kept under, problem why it could not be kept.
bool keepUnsentUpload(const CloudService::Command& command, std::string& name, std::string& problem) {
    auto in = command ? command->inputParameter() : nullptr;
    if (!in) return true;
    std::string shown = fs::path(in->displayName().value_or("")).filename().string();
    if (!PathLocalStore::isSafeName(shown)) shown = fs::path(in->remoteFileName().value_or("")).filename().string();
    if (!PathLocalStore::isSafeName(shown)) shown = "upload";
    return keepInNotSentFolder(shown, localFileOf(command), in->memoryData(), name, problem);
}

// The step of keepUnsentUpload that keeps a local file (or else bytes in memory) under shown.
bool keepInNotSentFolder(const std::string& shown, const std::string& local, const std::shared_ptr<ns::Data>& memory,
                         std::string& name, std::string& problem) {
    const bool hasFile = !local.empty() && queueSourceIsRegularFile(local);
    if (!hasFile && !memory) return true;
    const std::string folder = CloudService::notSentFolder();
    PathLocalStore::createIfNotExistDir(folder);
    errno = 0;
    const std::string target = PathLocalStore::unusedPathIn(folder, shown);
    // Between folders opened without following a link: a swap meanwhile takes nothing out.
    const bool kept = !target.empty() && (hasFile ? PathLocalStore::moveInsideDocuments(local, target)
                                                  : PathLocalStore::writeNewFileInsideDocuments(target, *memory));
    if (!kept) {
        problem = notSentFolderProblem(folder, errno);
        return false;
    }
    ns::syncToDisk(target);
    ns::syncToDisk(folder);
    name = fs::path(target).filename().string();
    return true;
}

}  // namespace

std::vector<std::string> CloudService::salvagedCommandNames(const ns::Data& bytes) {
    // A plain scan, in one pass and without recursion: a damaged file may hold anything (a long
    // run of zeros where a power cut left it).
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string key = std::string("<key>") + TaskInfo::kKeyFileName + "</key>";
    constexpr std::string_view kOpen = "<string>";
    constexpr std::string_view kClose = "</string>";
    std::vector<std::string> names;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
        at += key.size();
        std::size_t value = at;
        while (value < text.size() && (text[value] == ' ' || text[value] == '\t' || text[value] == '\n' ||
                                       text[value] == '\r' || text[value] == '\f' || text[value] == '\v'))
            ++value;
        if (text.substr(value, kOpen.size()) != kOpen) continue;
        value += kOpen.size();
        const std::size_t end = text.find('<', value);
        if (end == std::string_view::npos) break;
        if (text.substr(end, kClose.size()) != kClose) continue;
        const std::string name = fs::path(std::string(text.substr(value, end - value))).filename().string();
        if (PathLocalStore::isSafeName(name) && fs::path(name).extension() == commandExtension()) {
            names.push_back(name);
        }
        at = end + kClose.size();
    }
    return names;
}

void CloudService::finishHandOversCutShort() {
    const std::string folder = fs::path(PathLocalStore::fullPathOfTempFile(
                                            kCommandDataFileName, PathLocalStore::kCategoryCommand, false))
                                   .parent_path()
                                   .string();
    for (const auto& pending : filesWithExtension(folder, kPendingExtension)) {
        if (auto command = CloudServiceCommand::read2Cmd(pending)) finishQueueHandOver(command);
    }
}

void CloudService::clearTemporaryStoreAtStart(const std::vector<std::string>& keptWorkFiles) {
    finishHandOversCutShort();
    // A saved file that cannot be kept now stays where it is, spared by the clean-up, and the
    // next start tries again; the person is told that it waits.
    const std::vector<std::string> left = PathLocalStore::keepSavedWorkFiles();
    std::vector<std::string> spared = left;
    for (const auto& path : keptWorkFiles) {
        struct stat info {};
        if (PathLocalStore::pathBelowTempStore(path) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size > 0) {
            spared.push_back(path);
        }
    }
    PathLocalStore::deleteAllTempFiles(true, spared);
    std::vector<std::string> names;
    for (const auto& path : left) {
        if (PathLocalStore::isDirectory(path)) continue;
        names.push_back(PathLocalStore::savedName(path));
    }
    if (!names.empty()) tellPerson(ns::localizedFormat(kMessageSaveWaitsForNextStart, joinedNames(names)));
}

std::vector<std::string> CloudService::queueSavesKeptAtStart(const std::string& category,
                                                             const SavedFileUpload& makeCommand) {
    std::vector<std::string> queued;
    std::vector<std::string> accountUnknown;
    bool knowsAccounts = false;
    {
        std::lock_guard guard(*batchLock_);
        knowsAccounts = queueOwner_.has_value();
    }
    for (const auto& path : PathLocalStore::savedWorkFilesKept(category)) {
        const Command command = makeCommand ? makeCommand(path, PathLocalStore::savedName(path)) : nullptr;
        if (!command) continue;
        // Queued as the account its mark names, never as another: a mark of no account (made
        // before marks named theirs) is sent to nobody, its file kept in the not-sent folder.
        const auto account = PersonalItems::accountOfSavedFile(path);
        if (!account && knowsAccounts) {
            std::string keptAs;
            std::string problem;
            if (keepInNotSentFolder(PathLocalStore::savedName(path), path, nullptr, keptAs, problem))
                accountUnknown.push_back(keptAs);
            continue;
        }
        command->setQueuedBy(account);
        // Not queued now (a full disk): it stays kept, and the next start tries again.
        if (!handOverFile(command, path, kMessageSaveWaitsForNextStart)) continue;
        auto in = command->inputParameter();
        queued.push_back(in ? in->displayName().value_or("") : std::string());
    }
    if (!queued.empty()) tellPerson(ns::localizedFormat(kMessageSaveCompleted, joinedNames(queued)));
    if (!accountUnknown.empty())
        tellPerson(ns::localizedFormat(kMessageAccountUnknown, notSentFolder(), joinedNames(accountUnknown)));
    return queued;
}

std::string CloudService::commandFolder() const {
    return fs::path(commandDataFilePath_).parent_path().string();
}

bool CloudService::writePendingCommandLocked(const Command& command, std::string& pendingPath, bool flushed) {
    const std::string path = PathLocalStore::fullPathOfTempFile(
        CloudServiceCommand::commandFileStem(*command) + commandExtension(), std::string(CloudServiceCommand::kQueueCategory),
        true);
    if (path.empty()) return false;
    // The stored copy knows the path it will have once the queue names it, and its account.
    command->setLocalpath(path);
    stampOwnerLocked(command);
    pendingPath = withExtension(path, kPendingExtension);
    const auto data = ns::KeyedArchiver::archivedData(*command, ns::kArchiveRootKey);
    // In the queue's folder opened inside the home, as the queue's file is written.
    if (data && (flushed ? ns::writeRecord(pendingPath, *data, kQueueFileMode)
                         : ns::replaceRecord(pendingPath, *data, kQueueFileMode))) {
        return true;
    }
    PathLocalStore::deleteFile(pendingPath);
    pendingPath.clear();
    return false;
}

void CloudService::commitPendingLocked(const std::vector<std::string>& pendingPaths) {
    for (const auto& pending : pendingPaths) renameFile(pending, withExtension(pending, commandExtension()));
    if (!pendingPaths.empty()) ns::syncToDisk(commandFolder());
}

bool CloudService::addCommand(const Command& command) {
    if (!command) return true;
    return addCommands({command});
}

bool CloudService::addCommands(const std::vector<Command>& commands) {
    bool ok = true;
    {
        std::lock_guard guard(*batchLock_);
        const std::size_t before = batchQueue_->size();
        std::vector<std::string> pending;
        for (const auto& command : commands) {
            if (!command) continue;
            std::string path;
            if (!writePendingCommandLocked(command, path)) {
                ok = false;
                break;
            }
            pending.push_back(path);
            batchQueue_->push_back(entryFor(command, command->localpath().value_or("")));
        }
        if (ok) ok = saveQueueLocked();
        if (ok) {
            commitPendingLocked(pending);
        } else {
            batchQueue_->resize(before);
            for (const auto& path : pending) PathLocalStore::deleteFile(path);
        }
    }
    if (!ok) {
        std::vector<std::string> names;
        for (const auto& command : commands) {
            auto in = command ? command->inputParameter() : nullptr;
            // A memo's display name is its whole text: its first line, cut, is said.
            if (in) names.push_back(nameShownInAlert(in->displayName().value_or("")));
        }
        tellPerson(ns::localizedFormat(kMessageNotQueued, joinedNames(names)));
    }
    return ok;
}

bool CloudService::addCommandMovingFile(const Command& command, const std::string& source) {
    // A file marked saved stays marked when it cannot be queued: the next start queues it.
    const bool marked = !PathLocalStore::savedName(source).empty();
    return handOverFile(command, source, marked ? kMessageNotQueuedKept : kMessageNotQueued);
}

bool CloudService::handOverFile(const Command& command, const std::string& source, const char* failureMessage) {
    auto in = command ? command->inputParameter() : nullptr;
    // Nothing to hand over: the caller says so.
    if (!in || !exists(source) || PathLocalStore::isDirectory(source)) return false;
    const std::string target = PathLocalStore::randomFileNameBasedOn(source);
    std::string pending;
    bool ok = !target.empty();
    if (ok) {
        // The person's Save reaches the disk first: the command file (not queued yet) names the
        // copy and where the file is now, so that a start after a process ended anywhere below
        // finishes the move (the file may lie in a work folder that the start clears).
        // It is in place at once, and on the disk with the file below.
        std::lock_guard guard(*batchLock_);
        in->setLocalFileName(target);
        command->setHandOverSource(source);
        ok = writePendingCommandLocked(command, pending, false);
    }
    // The command file and the file itself (with its name: a screen may have just renamed it)
    // reach the disk before the file is moved (outside the lock: a long recording takes a while).
    ok = ok && ns::syncToDisk(pending) && ns::syncToDisk(commandFolder()) && ns::syncToDisk(source) &&
         ns::syncToDisk(fs::path(source).parent_path().string());
    bool moved = false;
    bool keepPending = false;
    if (ok) {
        std::lock_guard guard(*batchLock_);
        ok = moved = queueMoveFollowingNoLink(source, target);
        if (ok) {
            // A copy across file systems is flushed as well; then both folders' names.
            ok = ns::syncToDisk(target) && ns::syncToDisk(fs::path(target).parent_path().string());
            ns::syncToDisk(fs::path(source).parent_path().string());
        }
        if (ok) {
            batchQueue_->push_back(entryFor(command, command->localpath().value_or("")));
            ok = saveQueueLocked();
            if (!ok) batchQueue_->pop_back();
        }
        if (ok) {
            commitPendingLocked({pending});
        } else if (moved && !queueMoveFollowingNoLink(target, source)) {
            // The file stays in the copy that its command file names: the next start queues it.
            keepPending = true;
        }
    }
    if (!ok) {
        if (!keepPending && !pending.empty()) PathLocalStore::deleteFile(pending);
        in->setLocalFileName(source);
        command->setHandOverSource(std::nullopt);
        tellPerson(ns::localizedFormat(failureMessage, nameShownInAlert(in->displayName().value_or(""))));
    }
    return ok;
}

bool CloudService::rewriteQueuedCommand(const Command& command) {
    if (!command) return false;
    std::lock_guard guard(*batchLock_);
    // An entry deleted meanwhile keeps no file.
    if (const auto task = command->task();
        task && std::find(batchQueue_->begin(), batchQueue_->end(), task) == batchQueue_->end()) {
        return false;
    }
    return command->write2FileLocalPath();
}

CloudService::Command CloudService::popCommand(bool& done) {
    done = true;
    std::shared_ptr<TaskInfo> unreadable;
    std::string unreadableCopiesKeptIn;
    std::vector<std::string> unreadableKeptAs;
    std::shared_ptr<TaskInfo> held;
    {
        std::lock_guard guard(*batchLock_);
        const auto it = std::find_if(batchQueue_->begin(), batchQueue_->end(),
                                     [this](const auto& entry) { return !entry->held() && sendsEntryLocked(*entry); });
        if (it == batchQueue_->end()) return nullptr;
        const auto head = *it;
        const std::string path = head->realFileName();
        // A save ended after the queue named it and before its file took its name.
        if (!exists(path)) renameFile(withExtension(path, kPendingExtension), path);
        if (auto command = path.empty() ? nullptr : CloudServiceCommand::read2Cmd(path, head->filesize())) {
            // The file to upload is no longer the one that was queued (cut short by a power cut,
            // or changed): it is not sent, the entry stays, held, and the person is told.
            const std::string local = localFileOf(command);
            if (local.empty() || !exists(local) || PathLocalStore::sizeOfFile(local) == head->filesize()) {
                command->setTask(head);
                return command;
            }
            head->setHeld(true);
            saveQueueLocked();
            held = head;
        } else {
            // The head's command file is gone or cannot be read: the entry goes (the queue first),
            // its file is kept aside as the start keeps one (so that no later sweep takes the copy
            // it may name), its upload's file is kept in the not-sent folder under its name, and
            // the moved copies that nothing uses any longer go.
            batchQueue_->erase(it);
            saveQueueLocked();
            const std::string file = path.empty() ? queueCommandFileNamedBy(head, commandFolder()) : path;
            const std::string aside = withExtension(file, kUnreadableExtension);
            renameFile(file, aside);
            if (!sweepMovedFilesLocked(true, {{aside, head}}, &unreadableKeptAs))
                unreadableCopiesKeptIn = movedFilesFolder();
            unreadable = head;
        }
    }
    // Said outside the queue's lock.
    done = false;
    if (held) {
        tellPerson(ns::localizedFormat(kMessageSizeChanged, nameShownInAlert(displayNameOf(held))));
    } else {
        std::string message = ns::localizedFormat(kMessageEntryUnreadable, nameShownInAlert(displayNameOf(unreadable)));
        if (!unreadableKeptAs.empty()) {
            message += " " + ns::localizedFormat(kMessageUnreadableKeptAs, notSentFolder(), joinedNames(unreadableKeptAs));
        }
        if (!unreadableCopiesKeptIn.empty()) {
            message += " " + ns::localizedFormat(kMessageUnreadableCopiesKept, unreadableCopiesKeptIn);
        }
        tellPerson(message);
    }
    return nullptr;
}

bool CloudService::dropEntryLocked(const std::shared_ptr<TaskInfo>& entry, bool deleteLocalCopy) {
    const auto it = std::find(batchQueue_->begin(), batchQueue_->end(), entry);
    if (it == batchQueue_->end()) return true;
    const std::string path = entry->realFileName();
    std::string local;
    if (deleteLocalCopy) {
        if (auto command = path.empty() ? nullptr : CloudServiceCommand::read2Cmd(path, entry->filesize()))
            local = localFileOf(command);
    }
    // Marked done first: whatever happens next, it is never sent again.
    const std::string done = withExtension(path, kDoneExtension);
    renameFile(path, done);
    batchQueue_->erase(it);
    // The queue before the files: a process ended in between leaves files the next start
    // removes, never an entry without them. A failed save keeps the marked file for that start.
    if (!saveQueueLocked()) return false;
    // Only the queue's own copies go; a file the user keeps elsewhere stays.
    if (!local.empty() && isDeletableWorkFile(local)) PathLocalStore::deleteFile(local);
    PathLocalStore::deleteFile(done);
    return true;
}

bool CloudService::delCommand() {
    std::lock_guard guard(*batchLock_);
    if (batchQueue_->empty()) return true;
    return dropEntryLocked(batchQueue_->front(), false);
}

bool CloudService::delCommand(const std::shared_ptr<TaskInfo>& entry) {
    std::lock_guard guard(*batchLock_);
    return entry ? dropEntryLocked(entry, false) : true;
}

bool CloudService::requeueCommand(const Command& command) {
    if (!command) return true;
    std::lock_guard guard(*batchLock_);
    auto it = batchQueue_->end();
    if (const auto task = command->task()) it = std::find(batchQueue_->begin(), batchQueue_->end(), task);
    if (it == batchQueue_->end() && !command->task() && !batchQueue_->empty()) it = batchQueue_->begin();
    if (it == batchQueue_->end()) return true;
    const auto old = *it;
    // The command as it is now replaces its own file (atomically), so that there is never a
    // second file for one upload; the entry goes to the end with progress 0 and the size that
    // was queued.
    command->setLocalpath(old->fileName());
    const bool written = command->write2FileLocalPath();
    auto entry = std::make_shared<TaskInfo>();
    entry->setFileName(old->fileName());
    entry->setDisplayName(old->displayName());
    entry->setFilesize(old->filesize());
    entry->setProgress(0);
    entry->setQueuedBy(old->queuedBy());
    batchQueue_->erase(it);
    batchQueue_->push_back(entry);
    return saveQueueLocked() && written;
}

bool CloudService::cancelCommand(const std::shared_ptr<TaskInfo>& entry) {
    batch_->stopBatch();
    std::lock_guard guard(*batchLock_);
    if (!entry) {
        batchQueue_->clear();
        return saveQueueLocked();
    }
    return dropEntryLocked(entry, true);
}

bool CloudService::cancelCommandsOf(const QueueAccount& account) {
    batch_->stopBatch();
    std::lock_guard guard(*batchLock_);
    std::vector<std::shared_ptr<TaskInfo>> theirs;
    for (const auto& entry : *batchQueue_) {
        if (const auto owner = entry ? entry->queuedBy() : std::nullopt; owner && owner->sameAccount(account))
            theirs.push_back(entry);
    }
    bool saved = true;
    for (const auto& entry : theirs) saved = dropEntryLocked(entry, true) && saved;
    return saved;
}

bool CloudService::uploadIsOnServer(const Command& upload) {
    auto in = upload ? upload->inputParameter() : nullptr;
    const Text remote = in ? in->remoteFileName() : std::nullopt;
    if (isEmptyString(remote)) return false;
    // What the upload sends: its size and digest.
    std::uint64_t size = 0;
    std::optional<std::string> digest;
    if (const std::string local = localFileOf(upload); !local.empty()) {
        if (!exists(local)) return false;
        size = PathLocalStore::sizeOfFile(local);
        digest = ChunkedUpload::fileMD5(local);
    } else if (auto data = in->memoryData()) {
        size = data->size();
        digest = MD5DigestString(*data);
    }
    if (!digest) return false;
    // The server's file of that name, into a work file of its own.
    const std::string work = PathLocalStore::randomFileNameBasedOnInCacheFolder(*remote);
    if (work.empty()) return false;
    PathLocalStore::createIfNotExistDir(fs::path(work).parent_path().string());
    auto get = CommandFactory::makeGetCommand(work, remote, nullptr);
    get->setApplicationType(std::string("file"));
    get->setIsCanUseCache(false);
    doCommand(CloudServiceCommand::kExecuteModeSync, get);
    const bool same = get->commandRes() == R::kSuccess && exists(work) && PathLocalStore::sizeOfFile(work) == size &&
                      ChunkedUpload::fileMD5(work) == digest;
    PathLocalStore::deleteFile(fs::path(work).parent_path().string());
    return same;
}

std::size_t CloudService::getBatchCount() const {
    std::lock_guard guard(*batchLock_);
    return batchQueue_->size();
}

std::size_t CloudService::getRunnableCount() const {
    std::lock_guard guard(*batchLock_);
    return static_cast<std::size_t>(std::count_if(batchQueue_->begin(), batchQueue_->end(), [this](const auto& entry) {
        return !entry->held() && sendsEntryLocked(*entry);
    }));
}

bool CloudService::sendsEntryLocked(const TaskInfo& entry) const {
    return sameAccount(entry.queuedBy(), sendingAccount_);
}

void CloudService::stampOwnerLocked(const Command& command) const {
    if (!command || command->queuedBy()) return;
    command->setQueuedBy(sendingAccount_ ? sendingAccount_ : queueOwner_);
}

void CloudService::setSendingAccount(std::optional<QueueAccount> account) {
    {
        std::lock_guard guard(*batchLock_);
        if (account) queueOwner_ = account;
        if (sameAccount(account, sendingAccount_)) return;
        sendingAccount_ = std::move(account);
    }
    // After the change: a worker that took an entry of the account before sees the stop.
    batch_->stopBatch();
}

std::optional<QueueAccount> CloudService::sendingAccount() const {
    std::lock_guard guard(*batchLock_);
    return sendingAccount_;
}

void CloudService::setQueueOwner(std::optional<QueueAccount> account) {
    std::lock_guard guard(*batchLock_);
    queueOwner_ = std::move(account);
}

std::optional<QueueAccount> CloudService::accountOfNewItems() const {
    std::lock_guard guard(*batchLock_);
    return sendingAccount_ ? sendingAccount_ : queueOwner_;
}

bool CloudService::giveEntriesTo(const QueueAccount& from, const QueueAccount& to) {
    batch_->stopBatch();
    std::lock_guard guard(*batchLock_);
    bool written = true;
    for (const auto& entry : *batchQueue_) {
        const auto owner = entry->queuedBy();
        if (!owner || !owner->sameAccount(from)) continue;
        const std::string path = entry->realFileName();
        auto command = path.empty() ? nullptr : CloudServiceCommand::read2Cmd(path, entry->filesize());
        if (!command) {
            written = false;
            continue;
        }
        // The command file first: a process ended before the queue is saved leaves records that
        // disagree, which the start keeps aside rather than send to either.
        command->setQueuedBy(to);
        command->setLocalpath(entry->fileName());
        if (!command->write2FileLocalPath()) {
            written = false;
            continue;
        }
        entry->setQueuedBy(to);
    }
    return saveQueueLocked() && written;
}

CloudService::EntriesOfAccount CloudService::entriesOfAccount(const QueueAccount& account) const {
    std::lock_guard guard(*batchLock_);
    EntriesOfAccount out;
    for (const auto& entry : *batchQueue_) {
        if (const auto owner = entry->queuedBy(); owner && owner->sameAccount(account)) out.mine.push_back(displayNameOf(entry));
        else ++out.others;
    }
    return out;
}

void CloudService::sayUploadStoppedByServer(const Command& command) const {
    auto in = command ? command->inputParameter() : nullptr;
    std::string name = in && in->displayName() ? *in->displayName() : std::string();
    if (name.empty() && in && in->remoteFileName()) name = ns::lastPathComponent(*in->remoteFileName());
    tellPerson(ns::localizedFormat(kMessageStoppedServerFailed, nameShownInAlert(name)));
}

CloudService::EntriesByAccount CloudService::entriesByAccount() const {
    std::lock_guard guard(*batchLock_);
    EntriesByAccount out;
    for (const auto& entry : *batchQueue_) {
        (sendsEntryLocked(*entry) ? out.sendingAccount : out.otherAccounts).push_back(displayNameOf(entry));
    }
    return out;
}

void CloudService::runBatchWorker(const std::function<bool()>& mayStart) {
    batch_->setBatchServiceIfUnset(weak_from_this());
    batch_->runBatch(mayStart);
}

namespace {

std::function<void()>& startDecidedHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void CloudService::setStartDecidedHookForTesting(std::function<void()> hook) { startDecidedHook() = std::move(hook); }

void CloudService::startBatch() {
    if (forceStopFlag_.load() || !CurrentNetworkStatus::reachable() || getRunnableCount() == 0) return;
    if (const auto& hook = startDecidedHook()) hook();
    // Asked again as the worker is started: a stop of the queue that came after the question
    // above (the person's, while the worker begins its next command) is not undone by this start.
    runBatchWorker([this] { return !forceStopFlag_.load(); });
}

void CloudService::forceStartBatch() {
    forceStopFlag_.store(false);
    {
        // The person's start looks at held entries again.
        std::lock_guard guard(*batchLock_);
        bool released = false;
        for (const auto& entry : *batchQueue_) {
            if (entry->held()) {
                entry->setHeld(false);
                released = true;
            }
        }
        if (released) saveQueueLocked();
    }
    startBatch();
    ns::NotificationCenter::defaultCenter().post(kBatchStartedNotification, this);
}

void CloudService::stopBatch() {
    forceStopFlag_.store(true);
    batch_->stopBatch();
    ns::NotificationCenter::defaultCenter().post(kBatchStoppedNotification, this);
}

namespace {

// The upload of each command file kept aside as unreadable is kept in the not-sent folder: the
// copy of `unnamed` whose name its bytes still hold (a file cut short keeps it), else the one
// copy of the size its entry was queued with (entries, by the kept-aside file's path); under the
// entry's display name when known, else the copy's own. A command file whose copy cannot be told
// (garbage, no regular file, a link: its bytes are not read through a link) may have any copy:
// all that are left go there under their own names, but for the `recent` ones (put there in this
// run: while there are such, that command file stays as it is). Each command file whose upload is
// kept becomes <name>.setaside, never read again. The copies kept leave `unnamed`; false when a
// command file stays (what is left is then protected).
bool keepUploadsOfUnreadableCommandsLocked(const std::string& folder,
                                           const std::map<std::string, std::shared_ptr<TaskInfo>>& entries,
                                           std::vector<std::string>& unnamed, const std::set<std::string>& recent,
                                           std::vector<std::string>* keptAs) {
    std::vector<std::pair<std::string, std::string>> identified;  // command file, its copy
    std::vector<std::string> unidentified;
    // A file upload's command file is small (only an upload from memory, which has no copy,
    // holds more): one larger than this is not scanned.
    constexpr std::uint64_t kMostScannedBytes = 1 << 20;
    for (const auto& path : filesWithExtension(folder, kUnreadableExtension)) {
        const auto bytes = PathLocalStore::readFileFollowingNoLink(path, kMostScannedBytes);
        const std::string_view text =
            bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string_view();
        const auto entry = entries.find(path);
        std::vector<std::string> byName, bySize;
        for (const auto& file : unnamed) {
            if (!text.empty() && text.find(fs::path(file).filename().string()) != std::string_view::npos)
                byName.push_back(file);
            if (entry != entries.end() && entry->second && entry->second->filesize() > 0 &&
                PathLocalStore::sizeOfFile(file) == entry->second->filesize())
                bySize.push_back(file);
        }
        if (byName.size() == 1) {
            identified.emplace_back(path, byName[0]);
        } else if (byName.empty() && bySize.size() == 1) {
            identified.emplace_back(path, bySize[0]);
        } else {
            unidentified.push_back(path);
        }
    }
    bool allKept = true;
    auto keep = [&](const std::string& command, const std::vector<std::string>& copies, bool byDisplayName) {
        bool kept = true;
        const auto entry = entries.find(command);
        for (const auto& copy : copies) {
            const auto at = std::find(unnamed.begin(), unnamed.end(), copy);
            if (at == unnamed.end()) continue;
            std::string name = fs::path(copy).filename().string();
            const std::string display =
                byDisplayName && entry != entries.end() ? fs::path(displayNameOf(entry->second)).filename().string() : "";
            if (PathLocalStore::isSafeName(display)) {
                name = display;
                // The copy's extension when the display name has none.
                if (fs::path(display).extension().empty()) name += fs::path(copy).extension().string();
            }
            std::string keptName;
            std::string problem;
            if (!keepInNotSentFolder(name, copy, nullptr, keptName, problem)) {
                kept = false;
                continue;
            }
            if (keptAs) keptAs->push_back(keptName);
            unnamed.erase(at);
        }
        if (kept) renameFile(command, withExtension(command, kSetAsideExtension));
        allKept = allKept && kept;
    };
    for (const auto& [command, copy] : identified) keep(command, {copy}, true);
    if (unidentified.empty()) return allKept;
    std::vector<std::string> older;
    for (const auto& file : unnamed) {
        if (!recent.count(file)) older.push_back(file);
    }
    if (older.size() < unnamed.size()) return false;
    for (const auto& command : unidentified) keep(command, older, false);
    return allKept;
}

}  // namespace

bool CloudService::sweepMovedFilesLocked(bool onlyOlderThanThisRun,
                                         const std::map<std::string, std::shared_ptr<TaskInfo>>& unreadableEntries,
                                         std::vector<std::string>* keptAs) {
    // Every command file that may still be sent names its copy: the queued ones and the saves
    // not yet queued. While one of them cannot be read, the copy it names cannot be told from
    // the others: none goes. One kept aside as unreadable has its upload kept in the not-sent
    // folder first (below); should that fail, none goes either.
    std::set<std::string> inUse;
    const std::string folder = commandFolder();
    std::map<std::string, std::uint64_t> carriedByFile;  // what the entries say their files carry
    for (const auto& entry : *batchQueue_) {
        if (entry) carriedByFile[normalPath(entry->realFileName())] = entry->filesize();
    }
    for (const char* extension : {".cmd", kPendingExtension}) {
        for (const auto& path : filesWithExtension(folder, extension)) {
            const auto carried = carriedByFile.find(normalPath(path));
            const auto command = CloudServiceCommand::read2Cmd(
                path, carried == carriedByFile.end() ? std::nullopt : std::optional<std::uint64_t>(carried->second));
            if (!command) return false;
            const std::string local = localFileOf(command);
            if (!local.empty()) inUse.insert(normalPath(local));
        }
    }
    // The copies no command names; a file put there in this run may be on its way into the queue.
    std::vector<std::string> unnamed;
    std::set<std::string> recent;
    const std::string moved = movedFilesFolder();
    if (auto names = PathLocalStore::contentsOfDirectoryAtPath(moved)) {
        for (const auto& name : *names) {
            const std::string file = normalPath((fs::path(moved) / name).string());
            if (inUse.count(file)) continue;
            unnamed.push_back(file);
            if (onlyOlderThanThisRun) {
                const auto changed = changeTime(file);
                if (!changed || *changed >= runStarted_) recent.insert(file);
            }
        }
    }
    if (!keepUploadsOfUnreadableCommandsLocked(folder, unreadableEntries, unnamed, recent, keptAs)) return false;
    for (const auto& file : unnamed) {
        if (!recent.count(file)) PathLocalStore::deleteFile(file);
    }
    return true;
}

CloudService::QueueSettlement CloudService::settleQueueLocked() {
    QueueSettlement report;
    const std::string folder = commandFolder();

    // 1. The saved queue; a damaged one is kept aside, and what it still shows is kept.
    BatchQueue entries;
    bool fillFromFiles = false;  // entries whose size and name come from their command files
    bool queueFileMissing = false;
    if (PathLocalStore::fileExistsAtPath(commandDataFilePath_)) {
        // What is not a regular file, and a file far larger than its entries can be, is damaged:
        // it is refused unread (the queue is then rebuilt from the command files).
        const auto data = ns::FileManager::readFile(commandDataFilePath_, largestQueueFileFor(folder));
        bool decoded = false;
        if (data) {
            if (auto coder = ns::KeyedUnarchiver::forReadingWithData(*data); coder && !coder->failed()) {
                auto list = coder->decodeArrayOfObjectsOfClass<TaskInfo>(ns::kArchiveRootKey);
                if (!coder->failed()) {
                    decoded = true;
                    for (auto& entry : list) {
                        if (entry) entries.push_back(std::move(entry));
                    }
                }
            }
        }
        if (!decoded) {
            report.rebuilt = true;
            fillFromFiles = true;
            // Aside before anything reads it further: whatever becomes of this start, the next
            // one never meets the same damaged file in the queue's place. Its copies are kept to
            // the same few as any record's.
            if (const auto aside = ns::DamagedFiles::setAside(commandDataFilePath_)) report.damagedQueueFile = *aside;
            for (const auto& name : data ? salvagedCommandNames(*data) : std::vector<std::string>()) {
                auto entry = std::make_shared<TaskInfo>();
                entry->setFileName((fs::path(folder) / name).string());
                entries.push_back(std::move(entry));
            }
        }
    } else {
        queueFileMissing = true;
        entries = *batchQueue_;
    }

    // 2. The entries whose command file is there; one whose file is marked done has ended.
    BatchQueue kept;
    std::set<std::string> named;
    // The entries of the command files kept aside below, by the kept-aside file's path.
    std::map<std::string, std::shared_ptr<TaskInfo>> unreadableEntries;
    // A command file that cannot be read (damaged, empty, no regular file, a link) is kept aside
    // under another name, counted and named (its entry's display name, when known).
    auto readOrSetAside = [&](const std::string& path, const std::shared_ptr<TaskInfo>& entry) {
        // An entry of a whole queue says what its command file carries: a file far larger is
        // refused unread.
        auto command = CloudServiceCommand::read2Cmd(
            path, entry && !fillFromFiles ? std::optional<std::uint64_t>(entry->filesize()) : std::nullopt);
        if (!command) {
            renameFile(path, withExtension(path, kUnreadableExtension));
            ++report.unreadable;
            report.unreadableNames.push_back(displayNameOf(entry));
            if (entry) unreadableEntries[withExtension(path, kUnreadableExtension)] = entry;
        }
        return command;
    };
    // The account an upload goes to is the one its records agree on (the entry's, when the queue
    // file named one, and its command file's); the settings' account never stands in. One whose
    // account is not known (damaged, or the records disagree; none at all, in an engine that
    // knows accounts) is sent to nobody: its file is kept in the not-sent folder, its command
    // file removed, and the person told. Should the keeping fail, the command file stays (no
    // entry names it) for the next start.
    // False when the upload was set aside; account answers the one it goes to.
    auto accountOrSetAside = [&](const RecordedAccount& entryRecord, const Command& command,
                                 const std::string& commandFile, std::optional<QueueAccount>& account) {
        const RecordedAccount fileRecord = command->recordedQueuedBy();
        account = agreedAccount(entryRecord, fileRecord);
        const bool unknown = entryRecord.damaged || fileRecord.damaged ||
                             (entryRecord.account && fileRecord.account && !account) || (!account && queueOwner_);
        if (!unknown) return true;
        account.reset();
        std::string keptAs;
        std::string problem;
        auto in = command->inputParameter();
        const std::string name = in ? in->displayName().value_or("") : std::string();
        if (!keepUnsentUpload(command, keptAs, problem)) {
            report.setAsideLater.push_back({name, problem});
            return false;
        }
        report.accountUnknown.push_back(keptAs.empty() ? name : keptAs);
        PathLocalStore::deleteFile(commandFile);
        return false;
    };
    for (const auto& entry : entries) {
        std::string path = entry->realFileName();
        // A command file that is a link has no path of the queue's: by its name in the folder it
        // is refused below and kept aside with its entry's name, like any file that cannot be read.
        if (const std::string name = fs::path(entry->fileName().value_or("")).filename().string();
            path.empty() && PathLocalStore::isSafeName(name) && fs::path(name).extension() == commandExtension()) {
            path = (fs::path(folder) / name).string();
        }
        if (path.empty() || !named.insert(fs::path(path).filename().string()).second) continue;
        if (!exists(path)) renameFile(withExtension(path, kPendingExtension), path);
        if (!exists(path)) {
            if (!exists(withExtension(path, kDoneExtension))) {
                ++report.unreadable;
                report.unreadableNames.push_back(displayNameOf(entry));
            }
            continue;
        }
        // Each entry's command file is read: one that cannot be read is no entry of the queue.
        auto command = readOrSetAside(path, entry);
        if (!command) continue;
        const RecordedAccount entryRecord = fillFromFiles ? RecordedAccount{} : entry->recordedQueuedBy();
        std::optional<QueueAccount> account;
        if (!accountOrSetAside(entryRecord, command, path, account)) continue;
        if (fillFromFiles) {
            const auto filled = entryFor(command, path);
            entry->setDisplayName(filled->displayName());
            entry->setFilesize(filled->filesize());
            ++report.recovered;
        }
        entry->setQueuedBy(account);
        kept.push_back(entry);
    }

    // 3. Command files no entry names: with a whole queue, uploads that ended (finished, retried
    // or deleted) whose file was not removed yet; without one, the rest of the queue.
    const bool rebuildFromFiles = report.rebuilt || queueFileMissing;
    for (const auto& path : filesWithExtension(folder, commandExtension())) {
        if (named.count(fs::path(path).filename().string())) continue;
        if (!rebuildFromFiles) {
            // An ended upload's file is marked done before the queue leaves it out, so a whole
            // queue that does not name a command file is older than the file (a copy of the home
            // restored or synced). What it would send may be a save of the person's, or an
            // upload they took off the list: it is neither sent nor deleted, but kept where the
            // person can find it, and said. Should that fail, the file stays for the next start.
            auto command = readOrSetAside(path, nullptr);
            if (!command) continue;
            std::string keptAs;
            std::string problem;
            if (!keepUnsentUpload(command, keptAs, problem)) {
                auto in = command->inputParameter();
                report.setAsideLater.push_back({in ? in->displayName().value_or("") : std::string(), problem});
                continue;
            }
            if (!keptAs.empty()) report.setAside.push_back(keptAs);
            PathLocalStore::deleteFile(path);
            continue;
        }
        auto command = readOrSetAside(path, nullptr);
        if (!command) continue;
        std::optional<QueueAccount> account;
        if (!accountOrSetAside(RecordedAccount{}, command, path, account)) continue;
        auto rebuilt = entryFor(command, path);
        rebuilt->setQueuedBy(account);
        kept.push_back(std::move(rebuilt));
        report.rebuilt = true;
        ++report.recovered;
    }

    // 4. Saves cut short: the person pressed Save, and what the file holds is theirs. A hand-over
    // whose file was not moved yet is moved now; one whose file is neither in its place nor where
    // it was handed over from cannot be sent: it goes, and is said.
    std::vector<std::string> completed;
    for (const auto& pending : filesWithExtension(folder, kPendingExtension)) {
        // What cannot be read (or is larger than its name says it may be) is kept aside and said.
        auto command = readOrSetAside(pending, nullptr);
        if (!command) continue;
        if (!finishQueueHandOver(command)) {
            auto in = command->inputParameter();
            report.savesLost.push_back(in ? in->displayName().value_or("") : std::string());
            PathLocalStore::deleteFile(pending);
            continue;
        }
        std::optional<QueueAccount> account;
        if (!accountOrSetAside(RecordedAccount{}, command, pending, account)) continue;
        auto entry = entryFor(command, withExtension(pending, commandExtension()));
        entry->setQueuedBy(account);
        report.savesCompleted.push_back(displayNameOf(entry));
        kept.push_back(std::move(entry));
        completed.push_back(pending);
    }

    // 5. Ended entries' files, and the side files of writes a process did not live to finish.
    for (const auto& path : filesWithExtension(folder, kDoneExtension)) PathLocalStore::deleteFile(path);
    if (auto names = PathLocalStore::contentsOfDirectoryAtPath(folder)) {
        for (const auto& name : *names) {
            if (name.starts_with(".") && name.find(".tmp.") != std::string::npos) {
                PathLocalStore::deleteFile((fs::path(folder) / name).string());
            }
        }
    }

    *batchQueue_ = std::move(kept);
    if (saveQueueLocked()) commitPendingLocked(completed);

    // 6. Moved copies that no command names. The uploads of command files kept aside as
    // unreadable are kept in the not-sent folder first; should that fail, no copy goes (the one
    // such a file names cannot be told from the others): they stay, and the person is told.
    if (!sweepMovedFilesLocked(false, unreadableEntries, &report.unreadableKeptAs))
        report.copiesKeptIn = movedFilesFolder();
    return report;
}

CloudService::QueueSettlement CloudService::readBatchQueueAndCommandHistory() {
    QueueSettlement report;
    {
        std::lock_guard guard(*batchLock_);
        report = settleQueueLocked();
        std::lock_guard history(historyBuffer_->lock());
        readFrom(cacheDataFilePath_,
                 [&](const ns::KeyedUnarchiver& coder) { historyBuffer_->unarchiveFrom(&coder); });
    }
    // The uploads whose command files could not be read, by name, and where their files stay.
    std::string unreadable;
    if (report.unreadable > 0) {
        unreadable = ns::localizedFormat(kMessageQueueUnreadable, static_cast<std::int64_t>(report.unreadable),
                                         joinedNames(report.unreadableNames));
        if (!report.unreadableNames.empty() && !report.copiesKeptIn.empty()) {
            unreadable += " " + ns::localizedFormat(kMessageUnreadableCopiesKept, report.copiesKeptIn);
        }
    }
    // Also those kept aside by an earlier run: said where their files are now.
    if (!report.unreadableKeptAs.empty()) {
        if (!unreadable.empty()) unreadable += " ";
        unreadable += ns::localizedFormat(kMessageUnreadableKeptAs, notSentFolder(), joinedNames(report.unreadableKeptAs));
    }
    if (report.rebuilt) {
        std::string message = ns::localizedFormat(kMessageQueueRebuilt, static_cast<std::int64_t>(report.recovered));
        if (!unreadable.empty()) message += "\n" + unreadable;
        tellPerson(message);
    } else if (!unreadable.empty()) {
        tellPerson(unreadable);
    }
    if (!report.savesCompleted.empty()) {
        tellPerson(ns::localizedFormat(kMessageSaveCompleted, joinedNames(report.savesCompleted)));
    }
    if (!report.savesLost.empty()) {
        tellPerson(ns::localizedFormat(kMessageSaveLost, joinedNames(report.savesLost)));
    }
    if (!report.setAside.empty()) {
        tellPerson(ns::localizedFormat(kMessageSetAside, notSentFolder(), joinedNames(report.setAside)));
    }
    if (!report.accountUnknown.empty()) {
        tellPerson(ns::localizedFormat(kMessageAccountUnknown, notSentFolder(), joinedNames(report.accountUnknown)));
    }
    if (!report.setAsideLater.empty()) {
        std::vector<std::string> notKept;
        for (const auto& upload : report.setAsideLater) {
            notKept.push_back((upload.name.empty() ? std::string("?") : upload.name) + " (" + upload.problem + ")");
        }
        tellPerson(ns::localizedFormat(kMessageSetAsideFailed, notSentFolder(), joinedNames(notKept)));
    }
    runBatchWorker();
    return report;
}

bool CloudService::writeBatchQueueAndCommandHistory() {
    std::lock_guard guard(*batchLock_);
    bool cache = false;
    {
        std::lock_guard history(historyBuffer_->lock());
        cache = writeTo(cacheDataFilePath_, [&](ns::KeyedArchiver& coder) { historyBuffer_->archiveTo(&coder); });
    }
    return saveQueueLocked() && cache;
}

bool CloudService::saveQueueLocked() {
    const std::vector<std::shared_ptr<TaskInfo>> entries(batchQueue_->begin(), batchQueue_->end());
    return writeTo(commandDataFilePath_,
                   [&](ns::KeyedArchiver& coder) { coder.encodeArrayOfObjects(entries, ns::kArchiveRootKey); });
}

void CloudService::readFrom(const std::string& path,
                            const std::function<void(const ns::KeyedUnarchiver&)>& process) {
    if (path.empty() || !PathLocalStore::fileExistsAtPath(path)) return;
    auto data = ns::FileManager::readFile(path);
    if (!data) return;
    auto coder = ns::KeyedUnarchiver::forReadingWithData(*data);
    if (!coder) return;
    process(*coder);
}

bool CloudService::writeTo(const std::string& path, const std::function<void(ns::KeyedArchiver&)>& process) {
    if (path.empty()) return false;
    ns::KeyedArchiver coder;
    process(coder);
    auto data = coder.finishEncoding();
    if (!data) return false;
    // Its folder made inside the home (one that has become a file or a link set aside, said and
    // made anew): the queue is never written through a link to somewhere else.
    return ns::writeRecord(path, *data, kQueueFileMode);
}

std::string CloudService::joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ", ";
        out += name.empty() ? std::string("?") : name;
    }
    return out;
}

std::string CloudService::notSentFolder() {
    return (fs::path(PathLocalStore::documentDirectory()) / kNotSentFolderName).string();
}

std::string CloudService::movedFilesFolder() {
    return PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategoryMoved), false);
}

bool CloudService::isDeletableWorkFile(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(path).lexically_normal();
    const fs::path root = fs::path(PathLocalStore::temporaryDirectory()).lexically_normal();
    if (!file.is_absolute()) return false;
    const fs::path relative = file.lexically_relative(root);
    // <category>/<file> at least, and nothing that climbs out of the store.
    if (relative.empty() || std::distance(relative.begin(), relative.end()) < 2) return false;
    for (const auto& part : relative) {
        if (part == ".." || part == ".") return false;
    }
    const std::string category = relative.begin()->string();
    return category == PathLocalStore::kCategoryMoved ||
           !ns::hasPrefix(category, PathLocalStore::kDoNotDeletePrefix);
}
