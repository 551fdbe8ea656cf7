// The facade's file operations: delete, copy, move, permission change and web link, with the
// overwrite question asked when the destination already holds an item of the same name, and the
// frame's hooks for that question and for the activity overlay.
#include <mutex>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"

namespace {

namespace K = CommandOptionKey;
using OptionDictionary = StorageServiceLogic::OptionDictionary;

// The result of a copy or a move that sends the caller into sameNameHandling instead of the usual
// alerts.
constexpr std::int64_t kSameName = 5;
// Returned once the overwrite question has been handed on: the operation is not settled yet, and
// its outcome comes with the kCopyOverCompleted notification.
constexpr std::int64_t kQuestionPending = 28;
// Stands for an item that is no longer there. It comes from a request, and also from
// sameNameHandling when the look-up does not find the name.
constexpr std::int64_t kGone = 9;

// The frame's callbacks and the questions that found no hook, all guarded by the one lock. The
// callbacks are copied out under the lock and run after its release, because the mutex is not
// recursive and a callback may call back into these setters.
struct Hooks {
    std::mutex lock;
    std::function<void()> showActivity;
    std::function<void()> hideActivity;
    StorageServiceLogic::QuestionHook question;
    std::vector<std::pair<StorageServiceLogic::Question, StorageServiceLogic::QuestionAnswer>> recorded;
};

// A local static is built on first use, and the language makes that first use safe between
// threads.
Hooks& hooks() {
    static Hooks instance;
    return instance;
}

// The pointer leads into the caller's dictionary and is good only while that entry stays there. A
// missing dictionary and a missing key both give null.
const std::string* findOption(const OptionDictionary* option, const char* key) {
    if (!option) return nullptr;
    auto at = option->find(key);
    return at == option->end() ? nullptr : &at->second;
}

// Only the exact kFlagOn text switches an option on; any other value counts the same as a missing
// key.
bool optionIsOn(const OptionDictionary* option, const char* key) {
    const std::string* value = findOption(option, key);
    return value && *value == K::kFlagOn;
}

void formattedAlert(const char* titleKey, const char* formatKey, const std::vector<ns::Value>& arguments) {
    NeighbourServices::alertWithTitleMessage(ns::localizedString(titleKey),
                                             ns::formatValues(ns::localizedString(formatKey), arguments));
}

// The source's folder as the path bar shows it.
std::string displayFolderOf(const std::shared_ptr<fileInformation>& source) {
    std::string path = source->fullPath().value_or("");
    const std::string uk = source->uk().value_or("");
    // The uk tells which tree the item belongs to, and the full path is put under that tree's
    // folder root. With a uk of "/FILE/..." and a full path of "a/x.txt" the path becomes
    // "/FOLDER/a/x.txt", and cutting the last component leaves "/FOLDER/a". With any other uk the
    // full path is used as it is.
    if (ns::hasPrefix(uk, "/FILE/")) {
        path = ns::appendingPathComponent("/FOLDER/", path);
    } else if (ns::hasPrefix(uk, "/SHAREFILE/")) {
        path = ns::appendingPathComponent("/SHAREFOLDER/", path);
    }
    path = ns::deletingLastPathComponent(path);
    auto config = commonAppDelegate::config();
    // Held in a local because titlePathFromFileInfo gets a pointer to its content, which has to
    // live until that call returns.
    const auto changes = config ? config->dictionaryForCurrentPathShowToChange() : std::nullopt;
    const std::map<std::string, std::string> info = {{"uk", path},
                                                     {"isOffLineMode", source->isOffLineMode() ? "1" : "0"}};
    return StorageServiceLogic::titlePathFromFileInfo(info, Path::TABID_FOLDER, changes ? &*changes : nullptr)
        .value_or("");
}

// Without a source the same alert is shown with both of its places left empty, so the person still
// hears of the failure.
void itemNoLongerLocated(const std::shared_ptr<fileInformation>& source) {
    if (!source) {
        formattedAlert("alert", "message_item_no_longer_located", {ns::Value(""), ns::Value("")});
        return;
    }
    formattedAlert("alert", "message_item_no_longer_located",
                   {ns::Value(displayFolderOf(source)), ns::Value(source->displayNameShow().value_or(""))});
}

// The folder that holds a destination, in the folder form a listing takes ("/FILE/a/x" lies in
// "/FOLDER/a", "/SHAREFILE/t/x" in "/SHAREFOLDER/t").
std::string containingFolder(const std::string& destination) {
    // The last component has to go before the conversion, since what remains names the folder.
    // When no folder form can be made the result is an empty string.
    return Path::folderPathFromPath(ns::deletingLastPathComponent(destination)).value_or("");
}

// Passes the question to the hook, or records it with its answer callback when no hook is set. The
// test and the recording happen under one lock, so a question goes to exactly one of the two, even
// while another thread is setting a hook.
void askQuestion(const StorageServiceLogic::Question& question, StorageServiceLogic::QuestionAnswer answer) {
    StorageServiceLogic::QuestionHook hook;
    {
        std::lock_guard guard(hooks().lock);
        hook = hooks().question;
        if (!hook) {
            hooks().recorded.emplace_back(question, std::move(answer));
            return;
        }
    }
    // Runs after the lock is released: the hook may answer at once, and that answer can lead to
    // further requests, alerts and questions.
    hook(question, std::move(answer));
}

// Result 5 of a copy or a move: look the name up in the folder and either refuse (9 or 5 with an
// alert) or ask whether to overwrite (28).
std::int64_t sameNameHandling(const std::shared_ptr<CloudServiceCommand>& command,
                              const std::shared_ptr<fileInformation>& source, const std::string& folder,
                              bool lookUp, bool alertWhenMissing, bool dialog409) {
    // Stays null when no look-up is wanted. dialog409 skips both refusals below and goes straight
    // to the question, whatever the look-up found. Without it, a call with lookUp and
    // alertWhenMissing both false returns 9 and says nothing.
    std::shared_ptr<fileInformation> found;
    if (lookUp) {
        // Sends a listing request of its own and waits for it. On success getFolderFileList also
        // sets each entry's canEdit from its owner, which the permission test below relies on.
        const auto list = StorageServiceLogic::getFolderFileList(folder, nullptr);
        // The look-up goes by the source's display name and ignores case; without a source or a
        // display name nothing is found.
        found = StorageServiceLogic::fileWithName(source ? source->displayName() : std::nullopt, list);
    }
    const ns::Value sourceName(source ? source->displayName().value_or("") : std::string());
    if (!found && !dialog409) {
        if (alertWhenMissing) formattedAlert("alert", "custom_copy_failed_may_be_rename", {sourceName});
        return kGone;
    }
    // Either sign is enough: canEdit is 1 when the entry's owner is the signed-in user, and
    // editpermission is read from the entry itself. An entry that was not found may not be edited.
    const bool mayEdit = found && (found->canEdit() == 1 || found->editpermission() == 1);
    if (!mayEdit && !dialog409) {
        formattedAlert("alert", "custom_file_no_permission_can_not_update", {sourceName});
        return kSameName;
    }
    // The answer may come long after this function has returned, so the callback shares ownership
    // of the answering object and holds the command and the source in its context.
    auto answering = std::make_shared<StorageServiceLogic::OverwriteAnswer>();
    StorageServiceLogic::OverwriteContext context{command, source};
    askQuestion(
        {ns::localizedString("message_question_file_exist_update"), std::nullopt,
         ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
        [answering, context](std::int64_t buttonIndex) { answering->alertViewTag(0, buttonIndex, context); });
    // Returned without waiting for the answer. If the hook answers within its own call, the
    // completion notification has already been posted by now.
    return kQuestionPending;
}

}  // namespace

// Both callbacks are replaced under one lock, so no other thread finds the new one of the pair
// beside the old one. Passing empty functions turns the overlay calls into no-ops.
void StorageServiceLogic::setActivityHooks(std::function<void()> show, std::function<void()> hide) {
    std::lock_guard guard(hooks().lock);
    hooks().showActivity = std::move(show);
    hooks().hideActivity = std::move(hide);
}

// Copies the callback under the lock and calls the copy, so replacing the hooks meanwhile does not
// destroy the function that is running.
void StorageServiceLogic::showActivitor() {
    std::function<void()> show;
    {
        std::lock_guard guard(hooks().lock);
        show = hooks().showActivity;
    }
    if (show) show();
}

void StorageServiceLogic::hideActivitor() {
    std::function<void()> hide;
    {
        std::lock_guard guard(hooks().lock);
        hide = hooks().hideActivity;
    }
    if (hide) hide();
}

// Applies to questions asked from now on. Those already recorded are not passed to the new hook;
// they wait for takeRecordedQuestions.
void StorageServiceLogic::setQuestionHook(QuestionHook hook) {
    std::lock_guard guard(hooks().lock);
    hooks().question = std::move(hook);
}

// Leaves an empty list behind, so each recorded question is handed out once. The caller then holds
// the answer callbacks and has to call them for the operation to go on.
std::vector<std::pair<StorageServiceLogic::Question, StorageServiceLogic::QuestionAnswer>>
StorageServiceLogic::takeRecordedQuestions() {
    std::lock_guard guard(hooks().lock);
    return std::exchange(hooks().recorded, {});
}

// Button 0 sends the stored command again with the overwrite option set. Any other button, or a
// context without a command, leaves the result at kCancelled. All these ways end in the
// kCopyOverCompleted notification, so a listener hears of a refusal too.
void StorageServiceLogic::OverwriteAnswer::alertViewTag(std::int64_t /*tag*/, std::int64_t buttonIndex,
                                                        const OverwriteContext& option) {
    std::int64_t result = CloudServiceResult::kCancelled;
    std::shared_ptr<OverlayWait> stopped;
    if (buttonIndex == 0 && option.cmd) {
        // The same command object is reused, so the destination and the options set for the first
        // attempt still hold and only the overwrite option is added.
        option.cmd->setInputOptionValue(K::kOverwriteYes, K::kOverwrite);
        if (option.cmd->commandType() == CloudServiceCommand::kCommandMv) {
            option.cmd->setInputOptionValue("0", K::kHeaderUpType);
        }
        // Under a wait of its own, as the first request was: the overlay's Cancel ends the wait,
        // and the overwrite's transfer goes on by itself, so that its answer tells whether the
        // server made it.
        auto wait = OverlayWait::start();
        wait->cancel()->setKeepsStoppedWrites(true);
        {
            // The block ends the scope before the wait is finished, so the cancel token covers
            // this one request and no later one.
            RequestCancelScope scope(wait->cancel());
            result = runCommand(option.cmd);
        }
        // A false answer means the wait was stopped before the command came back. The wait is then
        // kept, because whoever handles the notification needs it to follow the transfer.
        if (!wait->finish()) stopped = std::move(wait);
        // The name is taken again: nothing more to ask, the caller just refreshes.
        if (stopped || result == kSameName) result = CloudServiceResult::kCancelled;
    }
    // Shared by copies and moves, so an overwriting move is reported with the copy's alerts.
    // Nothing is shown for a stopped wait, whose outcome is not reported here.
    if (!stopped) copyOverDeal(result, option.srcFileInfo);
    ns::Notification done;
    done.name = kCopyOverCompleted;
    done.objectValue = ns::Value(result);
    // The payload is there only when the wait was stopped; a listener has to test for it before
    // use. The number alone does not tell a stopped overwrite from a declined one, since both
    // carry kCancelled.
    if (stopped) done.payload = stopped;
    ns::NotificationCenter::defaultCenter().post(done);
}

// Same as the longer form with no options to pass on.
std::int64_t StorageServiceLogic::deleteFile(const std::optional<std::string>& path) {
    return deleteFile(path, nullptr);
}

std::int64_t StorageServiceLogic::deleteFile(const std::optional<std::string>& path,
                                             const OptionDictionary* option) {
    auto command = CommandFactory::makeRmCommand(std::nullopt, path);
    command->setApplicationType(std::string());
    if (option) {
        // The options are copied into a dictionary that the command shares, so the caller's own
        // may change or go away afterwards.
        if (auto in = command->inputParameter())
            in->setCmdOption(std::make_shared<OptionDictionary>(*option));
    }
    runCommand(command);
    showResultAlert(FileOperation::DeleteFile, command);
    return command->commandRes();
}

std::int64_t StorageServiceLogic::copyFile(const std::optional<std::string>& destination,
                                           const std::shared_ptr<fileInformation>& srcFileInfo,
                                           const std::shared_ptr<fileInformation>& duplicatedFileInfo,
                                           std::int64_t accessFlag, const OptionDictionary* option) {
    // Option values are strings, so the flag travels as decimal text.
    auto flags =
        std::make_shared<OptionDictionary>(OptionDictionary{{K::kAccessFlag, std::to_string(accessFlag)}});
    auto command =
        CommandFactory::makeCpCommand(srcFileInfo ? srcFileInfo->uk() : std::nullopt, destination, flags);
    command->setApplicationType(std::string("file"));
    // The copy takes its owner and author from duplicatedFileInfo when there is one, and otherwise
    // from the signed-in user's record. With neither, the four options stay unset.
    if (duplicatedFileInfo) {
        command->setInputOptionValue(duplicatedFileInfo->ownername(), K::kOwnerName);
        command->setInputOptionValue(duplicatedFileInfo->owner(), K::kOwner);
        command->setInputOptionValue(duplicatedFileInfo->authorname(), K::kAuthorName);
        command->setInputOptionValue(duplicatedFileInfo->author(), K::kAuthor);
    } else if (auto record = commonAppDelegate::configDefine()) {
        command->setInputOptionValue(record->fullName(), K::kOwnerName);
        command->setInputOptionValue(record->userName(), K::kOwner);
        command->setInputOptionValue(record->fullName(), K::kAuthorName);
        command->setInputOptionValue(record->userName(), K::kAuthor);
    }
    command->setInputOptionValue(rfc1123String(ns::Date::now()), K::kCreationDate);
    // Only these keys are taken over from the caller as they are. Others, such as
    // "isChatUploadPic" and "dialog409", steer this method and are not sent under their own names.
    for (const char* key : {K::kHeaderUserId, K::kHeaderUserName, K::kHeaderOwner, K::kHeaderOwnerName}) {
        if (const std::string* value = findOption(option, key)) command->setInputOptionValue(*value, key);
    }
    if (optionIsOn(option, "isChatUploadPic")) command->setInputOptionValue("0", K::kHeaderUpType);

    const std::int64_t result = runCommand(command);
    // Result 5 must not reach copyOverDeal, because it may still turn into a question; every other
    // result is reported at once and is final.
    if (result != kSameName) {
        copyOverDeal(result, srcFileInfo);
        return result;
    }
    // The request's destination names the copy: the name is looked up in its folder.
    return sameNameHandling(command, srcFileInfo, containingFolder(destination.value_or("")), true, true,
                            optionIsOn(option, "dialog409"));
}

// Result 9 gets the alert that names the item and its folder. For the other results the alert
// table decides, and it may hold nothing to show.
void StorageServiceLogic::copyOverDeal(std::int64_t result,
                                       const std::shared_ptr<fileInformation>& srcFileInfo) {
    if (result == kGone) {
        itemNoLongerLocated(srcFileInfo);
        return;
    }
    if (auto alert = fileOperationAlert(FileOperation::Copy, result)) showAlert(*alert);
}

// Reports through the common result alert and returns the result stored in the command, so the
// alert and the caller go by the same command.
std::int64_t StorageServiceLogic::chmodFile(const std::optional<std::string>& path, std::int64_t accessFlag) {
    auto flags =
        std::make_shared<OptionDictionary>(OptionDictionary{{K::kAccessFlag, std::to_string(accessFlag)}});
    auto command = CommandFactory::makeChmodCommand(path, flags);
    command->setApplicationType(std::string("file"));
    runCommand(command);
    showResultAlert(FileOperation::Chmod, command);
    return command->commandRes();
}

// Without a source path nothing is sent: the person is told and the method returns 0. Otherwise it
// returns the request's result, or for result 5 whatever sameNameHandling makes of it.
std::int64_t StorageServiceLogic::moveFile(const std::optional<std::string>& destination,
                                           const std::optional<std::string>& sourceFilePath,
                                           const OptionDictionary* option,
                                           const std::shared_ptr<fileInformation>& srcFileInfo) {
    if (!sourceFilePath) {
        showAlert({"warning", std::string("share_file_failed")});
        return 0;
    }
    auto command = CommandFactory::makeMvCommand(sourceFilePath, destination);
    command->setApplicationType(std::string("file"));
    // A move sets the author only; unlike a copy it sends no owner option from the user's record.
    if (auto record = commonAppDelegate::configDefine()) {
        command->setInputOptionValue(record->fullName(), K::kAuthorName);
        command->setInputOptionValue(record->userName(), K::kAuthor);
    }
    if (destination && ns::hasPrefix(*destination, "/MEMOFILE/.MEMO.")) {
        command->setInputOptionValue("2.0", K::kApiVersion);
    }
    // Copies just the listed headers into the request, after the defaults above. The "is..."
    // options and "dialog409" are read below and only choose how results are handled.
    for (const char* key :
         {K::kHeaderUpType, K::kHeaderFolderRenameSrc, K::kHeaderModifyDate, K::kHeaderAuthor,
          K::kHeaderAuthorName, K::kHeaderEditPermission, K::kHeaderUserId, K::kHeaderUserName}) {
        if (const std::string* value = findOption(option, key)) command->setInputOptionValue(*value, key);
    }

    const bool toTrash = optionIsOn(option, "isMoveToTrash");
    const std::int64_t result = runCommand(command);
    switch (result) {
        case CloudServiceResult::kSuccess:
        case CloudServiceResult::kCancelled:
            return result;
        case kSameName: {
            std::string folder = destination.value_or("");
            // For a file the destination names the file itself, so its folder is looked up:
            // "/FILE/a/x" gives "/FOLDER/a". For a folder, or without source information, the
            // destination is used as the folder to list.
            if (srcFileInfo && srcFileInfo->isFile()) folder = containingFolder(folder);
            // A memo update does without both the look-up and the missing-file alert. Unless
            // "dialog409" is on, it therefore gets 9 back silently and its caller decides what to
            // do.
            const bool updateMemo = optionIsOn(option, "isGoRunUpdateNewMemo");
            return sameNameHandling(command, srcFileInfo, folder, !updateMemo, !updateMemo,
                                    optionIsOn(option, "dialog409"));
        }
        case kGone:
            // Moves to the trash and moves for a paste name the item and its folder; other moves
            // get the general text.
            if (toTrash || optionIsOn(option, "isMoveForPaste")) {
                itemNoLongerLocated(srcFileInfo);
            } else {
                showAlert({"alert", std::string("file_not_exist")});
            }
            return result;
        default:
            // A memo's update whose rename failed keeps the memo where it is and sends the text
            // there (the memo store): nothing failed that the person must hear of.
            if (!optionIsOn(option, "isGoRunUpdateNewMemo")) showResultAlert(FileOperation::Move, command, toTrash);
            return result;
    }
}

// Fills resDictionary only when the request succeeds and its answer has a body. Entries already in
// it stay unless the answer brings the same key, and a failure shows an alert and leaves it
// untouched.
std::int64_t StorageServiceLogic::publishFile(const std::optional<std::string>& path, std::int64_t period,
                                              std::int64_t times, std::int64_t needPassword,
                                              std::map<std::string, std::string>& resDictionary) {
    auto command = CommandFactory::makePublishCommand(std::nullopt, path);
    command->setApplicationType(std::string());
    command->setInputOptionValue(std::to_string(period), K::kPeriod);
    command->setInputOptionValue(std::to_string(times), K::kTimes);
    command->setInputOptionValue(std::to_string(needPassword), K::kNeedPassword);
    const std::int64_t result = runCommand(command);
    if (result == CloudServiceResult::kSuccess) {
        auto out = command->outputParameter();
        auto body = out ? out->memoryData() : nullptr;
        // A success with an empty body still returns success, so a caller should not take the
        // result alone as proof that the dictionary was filled.
        if (body && !body->empty()) {
            for (auto& [key, value] : parsePublishXMLData(std::string(body->begin(), body->end()))) {
                resDictionary[key] = value;
            }
            // Written after the parsed values, so the period asked for replaces any "period" in
            // the answer.
            resDictionary["period"] = std::to_string(period);
        }
        return result;
    }
    showResultAlert(FileOperation::Publish, command);
    return result;
}
