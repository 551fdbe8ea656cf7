#include "CloudServiceSDK/CloudService/CloudService.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/RunLoop.h"


namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;
using Text = CloudService::Text;
using OptionsPtr = StorageServiceAdaptor::OptionsPtr;

// The queue file names the user's uploads: readable by the user alone, like the command files.
constexpr mode_t kQueueFileMode = 0600;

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

void CloudService::appendCommandLocked(const Command& command) {
    auto entry = std::make_shared<TaskInfo>();
    // A new command file in the queue's folder; the stored copy knows its own path, so the path
    // is chosen first and the command archived once.
    const std::string path = PathLocalStore::fullPathOfTempFile(
        PathLocalStore::randomName() + "." + CloudServiceCommand::kCommandFileExtension,
        std::string(CloudServiceCommand::kQueueCategory), true);
    command->setLocalpath(path);
    command->write2FileLocalPath();
    entry->setFileName(path);
    auto in = input(command);
    entry->setDisplayName(in ? in->displayName() : std::nullopt);
    std::uint64_t size = 0;
    if (in && !isEmptyString(in->localFileName())) {
        size = PathLocalStore::sizeOfFile(in->usableLocalFileName().value_or(""));
    } else if (in) {
        if (auto data = in->memoryData()) size = data->size();
    }
    entry->setFilesize(size);
    entry->setProgress(0);
    batchQueue_->push_back(std::move(entry));
}

void CloudService::addCommand(const Command& command) {
    if (!command) return;
    std::lock_guard guard(*batchLock_);
    appendCommandLocked(command);
    saveQueueLocked();
}

void CloudService::addCommands(const std::vector<Command>& commands) {
    std::lock_guard guard(*batchLock_);
    for (const auto& command : commands) {
        if (command) appendCommandLocked(command);
    }
    saveQueueLocked();
}

CloudService::Command CloudService::popCommand(bool& done) {
    done = true;
    std::lock_guard guard(*batchLock_);
    if (batchQueue_->empty()) return nullptr;
    const auto head = batchQueue_->front();
    const std::string path = head->realFileName();
    if (auto command = path.empty() ? nullptr : CloudServiceCommand::read2Cmd(path)) {
        command->setTask(head);
        return command;
    }

    // The head's command file is gone or damaged: drop the entry, and with it the moved files
    // that no queued command uses any longer.
    PathLocalStore::deleteFile(path);
    std::set<std::string> inUse;
    for (const auto& entry : *batchQueue_) {
        auto command = CloudServiceCommand::read2Cmd(entry->realFileName());
        auto in = command ? command->inputParameter() : nullptr;
        if (!in || isEmptyString(in->localFileName())) continue;
        const std::string local = in->usableLocalFileName().value_or("");
        inUse.insert(std::filesystem::path(local).lexically_normal().string());
    }
    const std::string moved = movedFilesFolder();
    if (auto names = PathLocalStore::contentsOfDirectoryAtPath(moved)) {
        for (const auto& name : *names) {
            const std::string file = (std::filesystem::path(moved) / name).lexically_normal().string();
            if (!inUse.count(file)) PathLocalStore::deleteFile(file);
        }
    }
    batchQueue_->pop_front();
    saveQueueLocked();
    done = false;
    return nullptr;
}

void CloudService::delCommand() {
    std::lock_guard guard(*batchLock_);
    if (batchQueue_->empty()) return;
    const std::string path = batchQueue_->front()->realFileName();
    batchQueue_->pop_front();
    // The queue first: a process ended in between leaves a stray file, never an entry without one.
    saveQueueLocked();
    PathLocalStore::deleteFile(path);
}

void CloudService::requeueCommand(const Command& command) {
    if (!command) return;
    std::lock_guard guard(*batchLock_);
    std::string oldPath;
    if (!batchQueue_->empty()) {
        oldPath = batchQueue_->front()->realFileName();
        batchQueue_->pop_front();
    }
    appendCommandLocked(command);
    // One save: the saved queue holds the command either at the head or at the end, never nowhere.
    saveQueueLocked();
    PathLocalStore::deleteFile(oldPath);
}

void CloudService::cancelCommand(const std::shared_ptr<TaskInfo>& entry) {
    batch_->stopBatch();
    std::lock_guard guard(*batchLock_);
    if (!entry) {
        batchQueue_->clear();
    } else {
        auto it = std::find(batchQueue_->begin(), batchQueue_->end(), entry);
        if (it != batchQueue_->end()) {
            batchQueue_->erase(it);
            const std::string path = entry->realFileName();
            if (auto command = path.empty() ? nullptr : CloudServiceCommand::read2Cmd(path)) {
                auto in = command->inputParameter();
                const Text local = in ? in->usableLocalFileName() : std::nullopt;
                // Only the queue's own copies go; a file the user keeps elsewhere stays.
                if (!isEmptyString(local) && isDeletableWorkFile(*local)) PathLocalStore::deleteFile(*local);
            }
            PathLocalStore::deleteFile(path);
        }
    }
    saveQueueLocked();
}

std::size_t CloudService::getBatchCount() const {
    std::lock_guard guard(*batchLock_);
    return batchQueue_->size();
}

void CloudService::runBatchWorker() {
    batch_->setBatchServiceIfUnset(weak_from_this());
    batch_->runBatch();
}

void CloudService::startBatch() {
    if (forceStopFlag_.load() || !CurrentNetworkStatus::reachable() || getBatchCount() == 0) return;
    runBatchWorker();
}

void CloudService::forceStartBatch() {
    forceStopFlag_.store(false);
    startBatch();
    ns::NotificationCenter::defaultCenter().post(kBatchStartedNotification, this);
}

void CloudService::stopBatch() {
    forceStopFlag_.store(true);
    batch_->stopBatch();
    ns::NotificationCenter::defaultCenter().post(kBatchStoppedNotification, this);
}

void CloudService::readBatchQueueAndCommandHistory() {
    {
        std::lock_guard guard(*batchLock_);
        // A missing queue file changes nothing; one that cannot be decoded gives an empty queue.
        if (PathLocalStore::fileExistsAtPath(commandDataFilePath_)) {
            BatchQueue restored;
            readFrom(commandDataFilePath_, [&](const ns::KeyedUnarchiver& coder) {
                if (coder.failed()) return;
                for (auto& entry : coder.decodeArrayOfObjectsOfClass<TaskInfo>(ns::kArchiveRootKey)) {
                    if (entry) restored.push_back(std::move(entry));
                }
            });
            *batchQueue_ = std::move(restored);
        }
        std::lock_guard history(historyBuffer_->lock());
        readFrom(cacheDataFilePath_,
                 [&](const ns::KeyedUnarchiver& coder) { historyBuffer_->unarchiveFrom(&coder); });
    }
    runBatchWorker();
}

void CloudService::writeBatchQueueAndCommandHistory() {
    std::lock_guard guard(*batchLock_);
    {
        std::lock_guard history(historyBuffer_->lock());
        writeTo(cacheDataFilePath_, [&](ns::KeyedArchiver& coder) { historyBuffer_->archiveTo(&coder); });
    }
    saveQueueLocked();
}

void CloudService::saveQueueLocked() {
    const std::vector<std::shared_ptr<TaskInfo>> entries(batchQueue_->begin(), batchQueue_->end());
    writeTo(commandDataFilePath_,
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

void CloudService::writeTo(const std::string& path, const std::function<void(ns::KeyedArchiver&)>& process) {
    if (path.empty()) return;
    ns::KeyedArchiver coder;
    process(coder);
    auto data = coder.finishEncoding();
    if (!data) return;
    PathLocalStore::createIfNotExistDir(std::filesystem::path(path).parent_path().string());
    ns::FileManager::writeFile(path, *data, true, kQueueFileMode);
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
