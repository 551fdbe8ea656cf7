// The offline update check of OffLineSetViewController: the job list kept in line with the
// top-level folders of the two roots (new folders, renamed folders, folders gone), the trees of
// the switched-on jobs and the briefcase compared with the server, the once-per-activation
// prompt, and the update actions that restart the downloads of a root.
//
// Every check runs on a thread of its own; a new check cancels a running one and waits for it.
// The check waits for the main thread (the prompt, the table reload) and never holds offlinelock
// while it does.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TextField.h"

namespace {

namespace Result = CloudServiceResult;

constexpr const char* kUpdateCheckMyFolderRoot = "/FOLDER";
constexpr const char* kUpdateCheckShareFolderRoot = "/SHAREFOLDER";
constexpr const char* kMyFolderPrefix = "/FOLDER/";
constexpr const char* kUpdateCheckShareFolderPrefix = "/SHAREFOLDER/";
// How long the activity overlay may stay up while the job list is refreshed.
constexpr double kRefreshOverlaySeconds = 30.0;
// The pause between two looks at a running check that is asked to stop.
constexpr double kCancelPollInterval = 0.1;
// The pause between the job-list refresh and the comparison.
constexpr double kPauseBeforeComparing = 1.0;

bool updateCheckStartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The text, or the rest of it after `from` when it equals `from` or continues it below a "/":
// nullopt when it is neither.
std::optional<std::string> restBelow(const std::string& text, const std::string& from) {
    if (text == from) return std::string();
    if (updateCheckStartsWith(text, from + "/")) return text.substr(from.size());
    return std::nullopt;
}

std::string escaped(const std::string& path) {
    return Path::urlPathFromPath(path).value_or(path);
}

std::string rootPrefix(std::int64_t folderType) {
    return folderType == JobObject::kFolderTypeMyFolder ? kMyFolderPrefix : kUpdateCheckShareFolderPrefix;
}

std::shared_ptr<StorageServiceConfig> updateCheckStorageConfig() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

bool isHiddenOfflineRealTime() {
    auto config = commonAppDelegate::config();
    return config && config->isHiddenOfflineRealTime();
}

// The records of a listing command's output (empty for none).
CommandParameter::FileInfoList outputRecords(const std::shared_ptr<CloudServiceCommand>& command) {
    auto output = command ? command->outputParameter() : nullptr;
    auto list = output ? output->fileInfo() : nullptr;
    return list ? *list : CommandParameter::FileInfoList{};
}

// Removes from the My Folder root listing the records that never become jobs of their own: the
// favourites, every trash and the slide folder.
void dropSpecialMyFolderRecords(const std::shared_ptr<CloudServiceCommand>& command) {
    auto output = command ? command->outputParameter() : nullptr;
    auto list = output ? output->fileInfo() : nullptr;
    if (!list) return;
    auto records = *list;
    std::erase_if(records, [](const std::shared_ptr<fileInformation>& record) {
        const std::string uk = record ? record->uk().value_or("") : "";
        return uk == "/FOLDER/.Favorite." || contains(uk, ".Trash.") || contains(uk, "/FOLDER/.MySlide.");
    });
    output->setFileInfo(std::make_shared<CommandParameter::FileInfoList>(std::move(records)));
}

}  // namespace

// ---------------------------------------------------------------------------- worker threads

OffLineSetViewController::WorkerThreads::~WorkerThreads() {
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        if (!worker.thread.joinable()) continue;
        if (worker.thread.get_id() == std::this_thread::get_id()) {
            worker.thread.detach();
        } else {
            worker.thread.join();
        }
    }
}

void OffLineSetViewController::WorkerThreads::start(std::function<void()> body, const std::string& name) {
    (void)name;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::vector<Worker> finished;
    std::lock_guard<std::mutex> guard(lock_);
    // Threads that have ended are joined here, so the list only holds live ones.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    workers_.push_back(Worker{std::thread([body = std::move(body), done] {
                                  body();
                                  done->store(true);
                                  ns::RunLoop::main().wakeUp();
                              }),
                              done});
}

void OffLineSetViewController::WorkerThreads::joinAll() {
    for (;;) {
        std::vector<Worker> workers;
        {
            std::lock_guard<std::mutex> guard(lock_);
            workers.swap(workers_);
        }
        if (workers.empty()) return;
        for (auto& worker : workers) {
            if (!worker.thread.joinable()) continue;
            if (worker.thread.get_id() == std::this_thread::get_id()) {
                worker.thread.detach();
                continue;
            }
            // A worker may be waiting for the main thread: keep serving it until it ends.
            if (ns::RunLoop::isMainThread()) {
                while (!worker.done->load()) ns::RunLoop::current().runOnce(0.01);
            }
            worker.thread.join();
        }
    }
}

void OffLineSetViewController::waitForBackgroundWork() {
    workers_.joinAll();
}

void OffLineSetViewController::cancelAndJoinWork() {
    isOfflineCheckingCancel.store(true);
    workers_.joinAll();
}

// ---------------------------------------------------------------------------- the check

void OffLineSetViewController::startUpdateALLDataThread() {
    auto self = sharedSelf();
    workers_.start([self] { self->updateALLData(); }, "updateALLData");
}

void OffLineSetViewController::updateALLData() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    if (!storage || storage->connect() != Result::kSuccess) return;
    if (!CurrentNetworkStatus::reachable()) return;
    auto delegate = commonAppDelegate::object();
    if (!delegate->activeDate()) return;
    if (isOfflineDownloading.load()) return;
    auto engine = OffLineBatchThread::current();
    if (!engine || engine->isBriefCaseDownloading()) return;
    // Only one check at a time may be waiting for its predecessor.
    if (isOfflineCheckingCancel2.exchange(true)) return;

    updateALLDataCancel();
    isOfflineCheckingCancel2.store(false);
    isOfflineCheckingCancel.store(false);
    isOfflineChecking.store(true);

    // The settings screen closes when it is the screen presented over the main window.
    ns::performOnMain(
        [] {
            auto window = commonAppDelegate::rootViewWindow();
            auto root = window ? window->rootViewController() : nullptr;
            auto presented = root ? root->presentedViewController() : nullptr;
            if (presented && std::dynamic_pointer_cast<OffLineSetViewController>(presented)) {
                presented->dismissViewController(true);
            }
        },
        false);

    refreshNewFolderList();
    deleteBriefCaseFileShareFolderOFF();
    const bool couldShowDialog = isCanShowDialog.load();
    ns::sleepFor(kPauseBeforeComparing);
    const ns::Date comparisonStart = ns::Date::now();

    // The trees of the jobs.
    const auto jobs = engine->targetListCopy();
    bool complete = true;
    for (const auto& job : jobs) {
        const std::string folderPath = job->folderPath();
        job->dataNew2->clearMap();
        OffLineTextList updates;
        OffLineTextList deletes;
        if (!job->isDel.load()) {
            if (!getElementFromPathForUpdate(folderPath, *job->data, *job->dataNew2, *job, updates, deletes)) {
                complete = false;
                break;
            }
            if (isOfflineCheckingCancel.load()) break;
        }
        job->data->updateFiles.replace(updates.snapshot());
        job->data->deleteFiles.replace(deletes.snapshot());
    }
    // The facade's offline icons show the new marks.
    engine->publishToStore();
    bool changed = std::any_of(jobs.begin(), jobs.end(), [](const std::shared_ptr<JobObject>& job) {
        return !job->data->updateFiles.empty() || !job->data->deleteFiles.empty();
    });

    // The briefcase: the server's record of every held file.
    BriefCaseList::Items online;
    for (const auto& held : engine->arrayBriefCase()->snapshot()) {
        std::shared_ptr<fileInformation> server;
        const std::int64_t result = StorageServiceLogic::getObjectRealFile(held->uk(), server);
        if (result != Result::kSuccess || !server) {
            auto gone = std::make_shared<fileInformation>();
            gone->setFullPath(held->fullPath());
            online.push_back(gone);
            changed = true;
            continue;
        }
        toBriefCaseFullPath(*server);
        if (server->fullPath() != held->fullPath()) {
            server->setFullPath(held->fullPath());
            server->setTimestamp(std::nullopt);
            changed = true;
        }
        if (server->timestamp() == held->timestamp()) {
            if (!(server->fullPath() == held->fullPath() && held->isBriefCaseFileDownloaded())) changed = true;
        } else {
            changed = true;
        }
        online.push_back(server);
    }
    {
        auto onlineList = engine->arrayBriefCaseOnline();
        std::lock_guard<std::mutex> guard(onlineList->lock());
        onlineList->items().clear();
        if (StorageServiceLogic::enableALLBriefCase()) onlineList->items() = std::move(online);
    }

    // The prompt, once per activation.
    auto config = updateCheckStorageConfig();
    const auto activeDate = delegate->activeDate();
    if (complete && changed && config && config->disableOffline() == 0 && !engine->targetListCopy().empty() &&
        activeDate && comparisonStart > *activeDate) {
        delegate->setActiveDate(std::nullopt);
        if (couldShowDialog && !isOfflineCheckingCancel.load()) {
            auto self = sharedSelf();
            ns::performOnMain([self] { self->HaveUpdateArea(); }, true);
        }
    }
    auto self = sharedSelf();
    ns::performOnMain([self] { self->reloadTable(); }, true);
    isOfflineCheckingCancel.store(false);
    isOfflineChecking.store(false);
    OffLineBatchThread::releaseFreedMemory();
}

void OffLineSetViewController::updateALLDataCancel() {
    isOfflineCheckingCancel.store(true);
    if (ns::RunLoop::isMainThread()) return;
    // The running check clears the request and then isOfflineChecking at its end.
    while (isOfflineChecking.load()) ns::sleepFor(kCancelPollInterval);
}

void OffLineSetViewController::setIsOfflineDownloading(bool value) {
    isOfflineDownloading.store(value);
    if (value) updateALLDataCancel();
}

// ---------------------------------------------------------------------------- the job list

bool OffLineSetViewController::refreshNewFolderList() {
    auto engine = OffLineBatchThread::current();
    if (!engine) return false;

    // The overlay is shown once and taken down exactly once: at the deadline or at the end. Its
    // Cancel ends the two listings and the check; the job list then stays as it was.
    std::shared_ptr<OverlayWait> wait;
    if (!isHiddenOfflineRealTime()) wait = OverlayWait::startSoon();
    // On the monotonic clock: a wall clock set forward does not hide the overlay early.
    const double deadline = ns::clock().monotonicNow() + kRefreshOverlaySeconds;
    bool overlayHidden = false;
    auto hideOverlay = [&] {
        if (overlayHidden || !wait) return;
        overlayHidden = true;
        ns::performOnMain([wait] { wait->finish(); }, false);
    };
    auto checkpoint = [&] {
        if (ns::clock().monotonicNow() > deadline) hideOverlay();
    };
    auto cancelled = [&] {
        if (!wait || !wait->cancelled()) return false;
        isOfflineCheckingCancel.store(true);
        return true;
    };
    struct AtExit {
        std::function<void()> run;
        ~AtExit() { run(); }
    } atExit{hideOverlay};

    auto isListed = [](const std::shared_ptr<CloudServiceCommand>& command) {
        const std::int64_t result = command ? command->commandRes() : Result::kNotRun;
        return result == Result::kSuccess || result == Result::kNotFound;
    };

    std::shared_ptr<CloudServiceCommand> myFolderCommand;
    std::shared_ptr<CloudServiceCommand> shareFolderCommand;
    {
        RequestCancelScope scope(wait ? wait->cancel() : nullptr);
        myFolderCommand = StorageServiceLogic::getFolderInfo(std::string(kUpdateCheckMyFolderRoot), true, false);
        if (cancelled() || !isListed(myFolderCommand)) return false;
        dropSpecialMyFolderRecords(myFolderCommand);
        checkpoint();

        if (isOfflineCheckingCancel.load()) return false;
        shareFolderCommand = StorageServiceLogic::getFolderInfo(std::string(kUpdateCheckShareFolderRoot), true, true);
        if (cancelled() || !isListed(shareFolderCommand)) return false;
        checkpoint();
    }

    if (isOfflineCheckingCancel.load()) return false;
    StorageServiceLogic::FileInfoList myFolders;
    StorageServiceLogic::FileInfoList shareFolders;
    StorageServiceLogic::getFolderInfoFromCmd(myFolderCommand, myFolders);
    StorageServiceLogic::getFolderInfoFromCmd(shareFolderCommand, shareFolders);
    checkpoint();
    if (isOfflineCheckingCancel.load()) return false;

    const auto oldList = engine->targetListCopy();
    OffLineBatchThread::JobList newList;
    // What a kept job takes over (its new name with its held data, its switch state) is applied
    // after the jobs whose folder is gone have lost their data: a folder renamed onto the name of
    // a deleted one moves its listings to keys that the deleted job's clean-up would remove.
    struct KeptJob {
        std::shared_ptr<JobObject> job;
        std::string name;            // the folder's name on the server now
        std::function<void()> rest;  // what else the job takes over once it has its name
    };
    std::vector<KeptJob> keptJobs;
    auto config = updateCheckStorageConfig();
    const bool shareGranted = config && config->disableOfflineShareFolder() != 0;

    for (const auto& folder : myFolders) {
        if (!folder || !folder->isFolder()) continue;
        const std::string uk = folder->uk().value_or("");
        if (uk == "/FOLDER/.MEMO." || contains(uk, "/.CHAT.")) continue;
        const std::string name = folder->displayName().value_or("");
        auto found = std::find_if(oldList.begin(), oldList.end(), [&](const std::shared_ptr<JobObject>& job) {
            auto info = job->infoJobMyFolder();
            return info && info->folderid() == folder->folderid();
        });
        if (found != oldList.end()) {
            const auto job = *found;
            job->setInfoJobMyFolder(folder);
            newList.push_back(job);
            keptJobs.push_back({job, name, [&checkpoint] { checkpoint(); }});
        } else {
            auto job = JobObject::create();
            job->setFolderName(name);
            job->folderType.store(JobObject::kFolderTypeMyFolder);
            job->status.store(kOfflineJobInit);
            job->isDel.store(true);
            job->setInfoJobMyFolder(folder);
            newList.push_back(job);
        }
    }

    for (const auto& folder : shareFolders) {
        if (!folder || !folder->isFolder()) continue;
        const std::string name = folder->displayName().value_or("");
        const std::int64_t flag = folder->offlineflg();
        auto found = std::find_if(oldList.begin(), oldList.end(), [&](const std::shared_ptr<JobObject>& job) {
            auto info = job->infoJob();
            return info && info->folderid() == folder->folderid();
        });
        if (found != oldList.end()) {
            const auto job = *found;
            job->setInfoJob(folder);
            newList.push_back(job);
            keptJobs.push_back({job, name, [job, flag, shareGranted, engine, &checkpoint] {
                const bool wasOff = job->isDel.load();
                if (flag == 2) {
                    job->isDel.store(false);
                } else if (flag == 0) {
                    job->isDel.store(true);
                }
                if (!shareGranted) job->isDel.store(true);
                checkpoint();
                if (flag == 0 && wasOff != job->isDel.load()) {
                    job->isDownloading.store(false);
                    engine->clearJobDataAndSaveOEOff(job);
                }
            }});
        } else {
            auto job = JobObject::create();
            job->setFolderName(name);
            job->folderType.store(JobObject::kFolderTypeShareFolder);
            job->status.store(kOfflineJobInit);
            job->setInfoJob(folder);
            job->isDel.store(!(flag == 2 && shareGranted));
            newList.push_back(job);
        }
    }

    // Jobs whose folder is gone are switched off and lose their data; then the kept jobs move in.
    for (const auto& job : oldList) {
        if (std::find(newList.begin(), newList.end(), job) != newList.end()) continue;
        job->isDel.store(true);
        job->isDownloading.store(false);
        engine->clearJobDataAndSaveOEOff(job);
        checkpoint();
    }
    // A rename moves its listings onto the new name's keys, so none may run while another job
    // still holds listings under that name: a chain (A renamed to B while B is renamed to C) is
    // applied from its end, whatever the order of the server's list, and a cycle (A and B
    // swapped) parks one job under a name no folder can have first.
    std::vector<KeptJob*> pending;
    for (auto& kept : keptJobs) pending.push_back(&kept);
    auto waitsFor = [&](const KeptJob& kept) {
        return std::any_of(pending.begin(), pending.end(), [&](const KeptJob* other) {
            const std::string held = other->job->folderName();
            return other != &kept && held != other->name && held == kept.name &&
                   other->job->folderType.load() == kept.job->folderType.load();
        });
    };
    std::size_t parked = 0;
    while (!pending.empty()) {
        auto ready = std::find_if(pending.begin(), pending.end(), [&](const KeptJob* kept) { return !waitsFor(*kept); });
        if (ready == pending.end()) {
            const std::string temporary = "\x01" + std::to_string(parked++);
            changeJobObjectName(pending.front()->job, temporary);
            pending.front()->job->setFolderName(temporary);
            continue;
        }
        KeptJob& kept = **ready;
        pending.erase(ready);
        changeJobObjectName(kept.job, kept.name);
        kept.job->setFolderName(kept.name);
        kept.rest();
    }

    {
        std::lock_guard<std::mutex> guard(engine->offlinelock);
        engine->targetList = newList;
        engine->cmdMyFolder = myFolderCommand;
        engine->cmdShareFolder = shareFolderCommand;
        myFolderCommand->write2FileFromOffLine(std::string(kUpdateCheckMyFolderRoot));
        shareFolderCommand->write2FileFromOffLine(std::string(kUpdateCheckShareFolderRoot));
        engine->saveJobToDisk();
    }
    engine->publishToStore();
    return true;
}

void OffLineSetViewController::changeJobObjectName(const std::shared_ptr<JobObject>& job,
                                                   const std::string& newJobName) {
    if (!job) return;
    const std::string oldName = job->folderName();
    if (oldName == newJobName) return;
    const std::string prefix = rootPrefix(job->folderType.load());
    // Keys and path names are compared in their escaped form, uk and fullPath in plain form.
    const std::string oldKey = prefix + escaped(oldName);
    const std::string newKey = prefix + escaped(newJobName);
    const std::string oldFullPath = "/" + oldName;
    const std::string newFullPath = "/" + newJobName;
    const std::string oldUk = prefix + oldName;
    const std::string newUk = prefix + newJobName;
    auto engine = OffLineBatchThread::current();

    std::vector<std::string> moved;
    for (const auto& key : job->data->mapKeys()) {
        const auto rest = restBelow(key, oldKey);
        if (!rest) continue;
        auto command = job->data->mapEntry(key);
        const std::string movedKey = newKey + *rest;
        if (command) {
            for (const auto& parameter : {command->outputParameter(), command->inputParameter()}) {
                if (!parameter) continue;
                const std::string pathName = parameter->pathName().value_or("");
                if (pathName.empty()) continue;
                if (auto below = restBelow(pathName, oldKey)) parameter->setPathName(newKey + *below);
            }
            for (const auto& record : outputRecords(command)) {
                if (!record) continue;
                if (auto below = restBelow(record->fullPath().value_or(""), oldFullPath)) {
                    record->setFullPath(newFullPath + *below);
                }
                if (auto below = restBelow(record->uk().value_or(""), oldUk)) record->setUk(newUk + *below);
            }
        }
        job->data->setMapEntry(movedKey, command);
        if (engine) engine->cmdConfig->updateCMDToLocal(command, key, movedKey);
        moved.push_back(key);
    }
    for (const auto& key : moved) job->data->eraseMapEntry(key);
}

// ---------------------------------------------------------------------------- the prompt

void OffLineSetViewController::HaveUpdateArea() {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager || !manager->offlineThread()) return;
    auto record = commonAppDelegate::configDefine();
    if (!record || !record->offlineNotifyDifference()) return;
    if (!isCanShowDialog.load()) return;
    if (record->isShowRenameDialog()) {
        if (auto dialog = record->renameDialog().lock()) {
            const auto& fields = dialog->textFields();
            if (!fields.empty() && fields.front() && fields.front()->isFirstResponder()) {
                fields.front()->resignFirstResponder();
            }
        }
    }
    isCanShowDialog.store(false);
    std::weak_ptr<OffLineSetViewController> weak = weakSelf();
    auto alert = AlertView::alertWithTitle(
        ns::localizedString("message_question_check_over_sync"), std::nullopt, ns::localizedString("alert_yes"),
        [weak] {
            if (auto self = weak.lock()) self->alertViewTag(0, 0);
        },
        ns::localizedString("word_after"),
        [weak] {
            if (auto self = weak.lock()) self->alertViewTag(0, -1);
        });
    // With alerts held back nothing is on screen, so a later check may ask again.
    if (!alert) isCanShowDialog.store(true);
}

void OffLineSetViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag == kBriefCaseDeleteTag) {
        if (buttonIndex == 0) {
            StorageServiceLogic::deleteALLBriefCase();
            if (auto engine = OffLineBatchThread::current()) engine->publishToStore();
            reloadTable();
        }
        return;
    }
    isCanShowDialog.store(true);
    if (buttonIndex == 0) {
        clickALLUpdate();
        doUpdateALLBriefCaseFile2();
    }
}

// ---------------------------------------------------------------------------- update actions

void OffLineSetViewController::clickMyFolderUpdate() {
    auto self = sharedSelf();
    workers_.start([self] { self->clickMyFolderUpdateInOtherThread(); }, "clickMyFolderUpdate");
}

void OffLineSetViewController::clickShareFolderUpdate() {
    auto self = sharedSelf();
    workers_.start([self] { self->clickShareFolderUpdateInOtherThread(); }, "clickShareFolderUpdate");
}

void OffLineSetViewController::clickALLUpdate() {
    auto self = sharedSelf();
    workers_.start([self] { self->clickALLUpdateInOtherThread(); }, "clickALLUpdate");
}

void OffLineSetViewController::clickMyFolderUpdateInOtherThread() {
    updateRootInOtherThread(JobObject::kFolderTypeMyFolder);
}

void OffLineSetViewController::clickShareFolderUpdateInOtherThread() {
    updateRootInOtherThread(JobObject::kFolderTypeShareFolder);
}

void OffLineSetViewController::clickALLUpdateInOtherThread() {
    clickMyFolderUpdateInOtherThread();
    clickShareFolderUpdateInOtherThread();
}

void OffLineSetViewController::updateRootInOtherThread(std::int64_t folderType) {
    auto config = updateCheckStorageConfig();
    if (!config) return;
    const std::int64_t grant = folderType == JobObject::kFolderTypeMyFolder ? config->disableOfflineMyFolder()
                                                                            : config->disableOfflineShareFolder();
    if (grant == 0) return;
    auto engine = OffLineBatchThread::current();
    if (!engine) return;
    const char* action = folderType == JobObject::kFolderTypeMyFolder ? "clickMyFolderUpdateInOtherThread"
                                                                      : "clickShareFolderUpdateInOtherThread";

    std::lock_guard<std::mutex> guard(lockSetUpdate_);
    const std::string prefix = rootPrefix(folderType);
    bool first = true;
    for (const auto& job : engine->targetListCopy()) {
        if (job->isDel.load() || job->folderType.load() != folderType) continue;
        const std::string name = job->folderName();
        ns::Value userInfo = ns::Value::dictionary({{"filepath", name}, {"uk", prefix + name}});
        if (first) {
            first = false;
            // The root is reachable when its first folder lists; otherwise nothing restarts.
            auto command = StorageServiceLogic::getFolderInfo(escaped(prefix + name), true, false);
            const std::int64_t result = command ? command->commandRes() : Result::kNotRun;
            if (result != Result::kSuccess) {
                engine->reportDownloadFailure(std::to_string(result), action, __LINE__);
                return;
            }
        }
        ns::NotificationCenter::defaultCenter().post(JobObject::kStartDownloadNotification, this, userInfo);
    }
}
