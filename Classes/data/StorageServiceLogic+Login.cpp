// The facade's sign-in sequence: connect, sign in with the account of the settings record,
// change the password, sign out; and the class-wide last error code and signing-in flag.
#include <algorithm>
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
#include "platform/foundation/NotificationCenter.h"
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

// The items of `from` (of every kind) given to `to`, the account signed in, while it still is; a
// give that left some `from`'s is said. True when all went.
bool giveItemsOfOtherServer(const std::shared_ptr<CloudService>& engine, const QueueAccount& from, const QueueAccount& to) {
    if (PersonalItems::giveTo(engine.get(), from, to)) return true;
    NeighbourServices::alertWithTitleMessage(ns::localizedString("title_upload_queue"),
                                             ns::localizedString("message_uploads_not_given_to_server"));
    return false;
}

// What a sign-in says of the queue it found: the uploads of this account it sends now, by name,
// and how many of other accounts wait.
void sayUploadsKeptForSignIn(const std::vector<std::string>& mine, std::size_t ofOthers) {
    const std::string title = ns::localizedString("title_upload_queue");
    if (!mine.empty()) {
        NeighbourServices::alertWithTitleMessage(
            title, ns::localizedFormat("message_upload_kept_uploads_sent", static_cast<std::int64_t>(mine.size()),
                                       CloudService::joinedNames(StorageServiceLogic::uploadNamesAsKnown(mine))));
    }
    if (ofOthers > 0) {
        NeighbourServices::alertWithTitleMessage(
            title, ns::localizedFormat("message_upload_other_account_waiting", static_cast<std::int64_t>(ofOthers)));
    }
}

// What the sign-in of `to` found of the same person under other servers' texts, once each server
// was compared with `to`'s by its hosts' addresses (sameServer, one a server). Those of the same
// machines are given to `to` unasked (every kind of item), and their uploads said with `to`'s own
// in one message; of truly another server (or one whose lookup failed or passed its time) the
// person is asked, one server at a time, and their uploads are not counted as another account's.
// Nothing is given or said once `to` is no longer the account signed in.
void settleItemsOfOtherServers(const std::weak_ptr<CloudService>& weak, const QueueAccount& to,
                               const std::vector<std::pair<QueueAccount, std::size_t>>& elsewhere,
                               const std::vector<bool>& sameServer, std::vector<std::string> mine, std::size_t ofOthers) {
    auto engine = weak.lock();
    if (!engine || !sameAccount(engine->sendingAccount(), to)) return;
    const auto ask = otherServerQuestion();
    std::vector<std::pair<QueueAccount, std::size_t>> asked;
    for (std::size_t i = 0; i < elsewhere.size(); ++i) {
        const QueueAccount& from = elsewhere[i].first;
        auto waiting = engine->entriesOfAccount(from).mine;
        if (!sameServer[i]) {
            if (ask) asked.push_back(elsewhere[i]);
            else ofOthers += waiting.size();
            continue;
        }
        (void)giveItemsOfOtherServer(engine, from, to);
        // The uploads given (a rewrite refused leaves some `from`'s, said above).
        for (const auto& left : engine->entriesOfAccount(from).mine)
            if (const auto it = std::find(waiting.begin(), waiting.end(), left); it != waiting.end()) waiting.erase(it);
        mine.insert(mine.end(), waiting.begin(), waiting.end());
    }
    sayUploadsKeptForSignIn(mine, ofOthers);
    for (const auto& waiting : asked) {
        const QueueAccount& from = waiting.first;
        const std::string question =
            ns::localizedFormat("message_uploads_wait_for_other_server", static_cast<std::int64_t>(waiting.second),
                                from.company + " / " + from.user, from.server, to.server);
        ask(question, [weak, from, to](bool sendHere) {
            auto engine = weak.lock();
            // Given only while that account is still the one signed in.
            if (!sendHere || !engine || !sameAccount(engine->sendingAccount(), to)) return;
            (void)giveItemsOfOtherServer(engine, from, to);
            StorageServiceLogic::startBatch(false);
        });
    }
    StorageServiceLogic::startBatch(false);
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
        // What waited is said once it is known whose it is: the items of the same person under
        // another text of a server are compared with this one first (its hosts resolved on a
        // global queue), and those of the same machines are this account's.
        const auto elsewhere = PersonalItems::samePersonElsewhere(client.get(), account);
        const auto entries = client->entriesOfAccount(account);
        std::size_t ofOthers = entries.others;
        for (const auto& [from, count] : elsewhere) ofOthers -= std::min(ofOthers, client->entriesOfAccount(from).mine.size());
        if (elsewhere.empty()) {
            sayUploadsKeptForSignIn(entries.mine, ofOthers);
        } else {
            std::weak_ptr<CloudService> weak = client;
            ns::dispatch::globalAsync([weak, account, elsewhere, mine = entries.mine, ofOthers] {
                std::vector<bool> sameServer;
                for (const auto& [from, count] : elsewhere)
                    sameServer.push_back(ServerAddresses::compare(from.server, account.server) ==
                                         ServerAddresses::Sameness::same);
                ns::dispatch::mainAsync([weak, account, elsewhere, sameServer, mine, ofOthers] {
                    settleItemsOfOtherServers(weak, account, elsewhere, sameServer, mine, ofOthers);
                });
            });
        }
        // After what the sign-in said of the queue (its alerts are queued to the main thread first).
        ns::dispatch::mainAsync(
            [] { ns::NotificationCenter::defaultCenter().post(StorageServiceLogic::kNotificationAccountSignedIn); });
    }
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
