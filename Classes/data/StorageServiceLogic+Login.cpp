// The facade's sign-in sequence: connect, sign in with the account of the settings record,
// change the password, sign out; and the class-wide last error code and signing-in flag.
#include <atomic>
#include <functional>
#include <mutex>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/QueueAccount.h"
#include "CloudServiceSDK/CloudService/ServerAddresses.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// How long a sign-in as another account waits for the queue's worker to end its upload: 30 s of
// real time in turns, the main run loop served between them.
constexpr double kQueueStopWaitTurnSeconds = 0.02;
constexpr int kQueueStopWaitTurns = 1500;

namespace Key = CommandOptionKey;

std::function<void(int)>& queueStopWaitTurnHook() {
    static std::function<void(int)> hook;
    return hook;
}

StorageServiceLogic::OtherServerQuestion& otherServerQuestion() {
    static StorageServiceLogic::OtherServerQuestion question;
    return question;
}

// The uploads of `from` given to `to`, the account signed in, while it still is; said as the
// kept uploads of a sign-in are, or said not given.
void giveUploadsOfOtherServer(const std::weak_ptr<CloudService>& weak, const QueueAccount& from, const QueueAccount& to,
                              bool sayTheSent) {
    auto engine = weak.lock();
    // Sent only while that account is still the one signed in.
    if (!engine || !sameAccount(engine->sendingAccount(), to)) return;
    const auto names = engine->entriesOfAccount(from).mine;
    if (!engine->giveEntriesTo(from, to)) {
        NeighbourServices::alertWithTitleMessage(ns::localizedString("title_upload_queue"),
                                                 ns::localizedString("message_uploads_not_given_to_server"));
    } else if (sayTheSent && !names.empty()) {
        NeighbourServices::alertWithTitleMessage(
            ns::localizedString("title_upload_queue"),
            ns::localizedFormat("message_upload_kept_uploads_sent", static_cast<std::int64_t>(names.size()),
                                CloudService::joinedNames(StorageServiceLogic::uploadNamesAsKnown(names))));
    }
    StorageServiceLogic::startBatch(false);
}

// The uploads of the same person queued for another server. Where the two servers differ only by
// how their hosts are written (a name and its address, two names of one machine), the hosts are
// resolved on a global queue: addresses that meet make them the same server, and the uploads go
// with this account, said. Otherwise (truly another server, or a lookup that failed or passed its
// time) the person is asked, one server at a time.
void askAboutUploadsOfOtherServers(const QueueAccount& account) {
    auto client = commonAppDelegate::cloudSrv();
    const auto ask = otherServerQuestion();
    if (!client || !ask) return;
    for (const auto& [waitingFor, count] : client->samePersonElsewhere(account)) {
        const std::string question =
            ns::localizedFormat("message_uploads_wait_for_other_server", static_cast<std::int64_t>(count),
                                waitingFor.company + " / " + waitingFor.user, waitingFor.server, account.server);
        std::weak_ptr<CloudService> weak = client;
        ns::dispatch::globalAsync([ask, question, weak, from = waitingFor, to = account] {
            const bool sameServer =
                ServerAddresses::compare(from.server, to.server) == ServerAddresses::Sameness::same;
            ns::dispatch::mainAsync([ask, question, weak, from, to, sameServer] {
                if (sameServer) {
                    giveUploadsOfOtherServer(weak, from, to, true);
                    return;
                }
                ask(question, [weak, from, to](bool sendHere) {
                    if (sendHere) giveUploadsOfOtherServer(weak, from, to, false);
                });
            });
        });
    }
}

std::atomic<std::int64_t> gLastErrorCode{0};
std::atomic<bool> gIsLogining{false};

// The sign-in lock: recursive, because a caller on the main thread keeps its run loop turning
// while it waits, and a task run there may start another sign-in.
std::recursive_mutex& signInLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The detailed code of a refused command: its error object's code, else 13 (no connection).
std::int64_t detailCode(const CloudServiceCommand& command) {
    if (auto error = command.commandErr()) return error->code;
    return CloudServiceResult::kNoServerConnection;
}

std::optional<std::string> outputOption(const CloudServiceCommand& command, const char* key) {
    auto output = command.outputParameter();
    auto options = output ? output->cmdOption() : nullptr;
    if (!options) return std::nullopt;
    auto it = options->find(key);
    if (it == options->end()) return std::nullopt;
    return it->second;
}

void ensureInputOptions(CloudServiceCommand& command) {
    auto input = command.inputParameter();
    if (!input) {
        input = std::make_shared<CommandParameter>();
        command.setInputParameter(input);
    }
    if (!input->cmdOption()) input->setCmdOption(std::make_shared<CommandParameter::OptionDictionary>());
}

// After a sign-in as account: the queue sends its uploads. When the queue was sending for
// another account or for nobody (a sign-out came between), the person hears what waited.
void sendQueueOfSignedInAccount(const QueueAccount& account) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return;
    // What this account makes from now on names it by its tag: the tag's account is kept now,
    // while the disk takes it (a Save on a full disk then still names its account).
    (void)PersonalItems::rememberAccount(account);
    StorageServiceLogic::adoptItemsOfEarlierVersionAtSignIn(account);
    const bool changed = !sameAccount(client->sendingAccount(), account);
    client->setSendingAccount(account);
    if (changed) {
        const auto entries = client->entriesByAccount();
        const std::string title = ns::localizedString("title_upload_queue");
        if (!entries.sendingAccount.empty()) {
            NeighbourServices::alertWithTitleMessage(
                title, ns::localizedFormat("message_upload_kept_uploads_sent",
                                           static_cast<std::int64_t>(entries.sendingAccount.size()),
                                           CloudService::joinedNames(
                                               StorageServiceLogic::uploadNamesAsKnown(entries.sendingAccount))));
        }
        if (!entries.otherAccounts.empty()) {
            NeighbourServices::alertWithTitleMessage(
                title, ns::localizedFormat("message_upload_other_account_waiting",
                                           static_cast<std::int64_t>(entries.otherAccounts.size())));
        }
    }
    if (changed) askAboutUploadsOfOtherServers(account);
    StorageServiceLogic::startBatch(false);
}

}  // namespace

void StorageServiceLogic::setOtherServerQuestion(OtherServerQuestion question) {
    otherServerQuestion() = std::move(question);
}

void StorageServiceLogic::setQueueStopWaitTurnHookForTesting(std::function<void(int)> hook) {
    queueStopWaitTurnHook() = std::move(hook);
}

QueueAccount StorageServiceLogic::queueAccountOfSettings() {
    QueueAccount account;
    if (auto record = commonAppDelegate::configDefine()) {
        account.company = trimBlanks(record->companyCode()).value_or("");
        account.user = trimBlanks(record->userName()).value_or("");
    }
    // The sign-in server and the storage server the uploads go to, as the settings set them.
    auto defaults = ns::UserDefaults::standardUserDefaults();
    auto address = [&defaults](const char* host, const char* port) {
        return defaults->stringForKey(host).value_or("") + ":" + defaults->stringForKey(port).value_or("");
    };
    account.server = address(StorageServiceConfig::kLoginServerIPKey, StorageServiceConfig::kLoginServerPortKey) +
                     " " + address(StorageServiceConfig::kServerIPKey, StorageServiceConfig::kServerPortKey);
    return account;
}

std::int64_t StorageServiceLogic::getLastErrorCode() {
    return gLastErrorCode.load();
}

bool StorageServiceLogic::isLogining() {
    return gIsLogining.load();
}

void StorageServiceLogic::setisLogining(bool logining) {
    gIsLogining.store(logining);
}

bool StorageServiceLogic::commonConnected() {
    std::lock_guard lock(signInLock());
    auto command = CommandFactory::makeConnectCommand();
    return runCommand(command) == CloudServiceResult::kSuccess;
}

std::int64_t StorageServiceLogic::commonLogin(bool isAutoLogin) {
    std::lock_guard lock(signInLock());
    auto connect = CommandFactory::makeConnectCommand();
    if (const std::int64_t result = runCommand(connect); result != CloudServiceResult::kSuccess)
        return result;

    auto record = commonAppDelegate::configDefine();
    if (!record) return CloudServiceResult::kNotRun;
    const auto companyCode = trimBlanks(record->companyCode());
    const auto userName = trimBlanks(record->userName());
    // Another account's uploads are never sent in this account's session: the queue stops first.
    const QueueAccount signingIn = queueAccountOfSettings();
    if (auto client = commonAppDelegate::cloudSrv(); client && !sameAccount(client->sendingAccount(), signingIn)) {
        // A session of another account still live ends first: the server's "already signed in"
        // would else answer with that session, and what this account sends would go into the
        // other's tree.
        const bool otherSessionLive = client->sendingAccount().has_value() &&
                                      (client->status() == CloudService::kStatusSignedIn ||
                                       client->status() == CloudService::kStatusBusy);
        client->setSendingAccount(std::nullopt);
        // A worker still in an upload of the account before ends before this sign-in goes out:
        // a piece it sent after would carry the new account's session. The stop ends its transfer;
        // the main thread's run loop is served meanwhile (the worker may need it).
        if (auto batch = client->batch()) {
            for (int turn = 0; turn < kQueueStopWaitTurns && !batch->waitUntilWorkerEnds(kQueueStopWaitTurnSeconds); ++turn) {
                if (ns::RunLoop::isMainThread()) ns::RunLoop::main().runOnce(0);
                if (const auto& hook = queueStopWaitTurnHook()) hook(turn);
            }
        }
        if (otherSessionLive) {
            (void)commonLogout();
            auto reconnect = CommandFactory::makeConnectCommand();
            if (const std::int64_t result = runCommand(reconnect); result != CloudServiceResult::kSuccess) return result;
        }
    }

    auto login = CommandFactory::makeLoginCommand(std::nullopt);
    ensureInputOptions(*login);
    login->setInputOptionValue(companyCode, std::string(Key::kCompanyCode));
    login->setInputOptionValue(userName, std::string(Key::kUserName));
    login->setInputOptionValue(record->userPass(), std::string(Key::kUserPass));
    login->setInputOptionValue(record->deviceID(), std::string(Key::kDeviceID));
    login->setInputOptionValue(std::string(isAutoLogin ? "1" : "0"), std::string("isAutoLogin"));

    const std::int64_t result = runCommand(login);
    if (result != CloudServiceResult::kSuccess) {
        gLastErrorCode.store(detailCode(*login));
        return result;
    }
    sendQueueOfSignedInAccount(signingIn);
    if (outputOption(*login, Key::kOutIsAlreadyLogin) == std::string(Key::kFlagOn)) return result;

    record->setLastLoginTime(rfc1123String(ns::Date::now()));
    record->setInformation(outputOption(*login, Key::kOutInformation));
    record->setSpaceSize(outputOption(*login, Key::kOutSpaceSize));
    record->setUsedSpaceSize(outputOption(*login, Key::kOutUsedSpaceSize));
    record->setFullName(outputOption(*login, Key::kOutUserName));
    record->setUserKey(outputOption(*login, Key::kOutUserKey));
    record->setKigyoID(outputOption(*login, Key::kOutKigyoID));
    record->setAuthorization(outputOption(*login, Key::kOutAuthorization));
    record->setCompanyCode(companyCode);
    record->setUserName(userName);
    keepSetting(*record);  // a failed save is said; the sign-in stands
    return result;
}

std::int64_t StorageServiceLogic::commonChangePassword(bool isLoginSuccess) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return CloudServiceResult::kNotRun;
    auto command = CommandFactory::makeChangePasswordCommand(std::nullopt);
    ensureInputOptions(*command);
    command->setInputOptionValue(record->companyCode(), std::string(Key::kCompanyCode));
    command->setInputOptionValue(record->userName(), std::string(Key::kUserName));
    command->setInputOptionValue(record->oldPass(), std::string(Key::kOldPass));
    command->setInputOptionValue(record->theNewPass(), std::string(Key::kTheNewPass));
    if (auto config = commonAppDelegate::config()) {
        command->setInputOptionValue(config->currentServerVersion(), std::string(Key::kCurrentServerVersion));
    }
    if (isLoginSuccess)
        command->setInputOptionValue(std::string(Key::kFlagOn), std::string(Key::kIsLoginSuccess));

    const std::int64_t result = runCommand(command);
    if (result != CloudServiceResult::kSuccess) gLastErrorCode.store(detailCode(*command));
    return result;
}

std::int64_t StorageServiceLogic::commonLogout() {
    return runCommand(CommandFactory::makeLogoutCommand());
}
