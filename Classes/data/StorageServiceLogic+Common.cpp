// The facade's common pattern: running a command on the storage client, the alert table of the
// file operations by result code, and the controls of the upload queue.
#include <utility>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Localization.h"

namespace {

using AlertKeys = StorageServiceLogic::AlertKeys;
using FileOperation = StorageServiceLogic::FileOperation;

constexpr const char* kWarning = "warning";
constexpr const char* kAlert = "alert";
// The detail code the status mapping attaches to a not-found answer.
constexpr std::int64_t kNotFoundDetailCode = 12;

// Without a message key, showAlert takes its title-only branch, so this key's text is the whole
// alert.
AlertKeys titleOnly(const char* key) {
    return AlertKeys{key, std::nullopt};
}
// Here the key names the message, and the title is always the general "warning"; alert() below
// works the same way with its own title.
AlertKeys warning(const char* key) {
    return AlertKeys{kWarning, std::string(key)};
}
AlertKeys alert(const char* key) {
    return AlertKeys{kAlert, std::string(key)};
}

// The "any other" row of each column (Publish shows nothing there).
std::optional<AlertKeys> otherRow(FileOperation operation) {
    // The switch has no default, so a compiler that checks enum switches can point out an
    // operation added later without a row. The return after it covers values outside the enum.
    switch (operation) {
        case FileOperation::MakeFolder:
            return warning("download_file_failed");
        case FileOperation::DeleteFile:
            return warning("delete_file_failed");
        case FileOperation::Copy:
        case FileOperation::Chmod:
        case FileOperation::Move:
            return warning("share_file_failed");
        case FileOperation::Publish:
            return std::nullopt;
        case FileOperation::FolderInfoOnLine:
            return warning("get_folder_failed");
    }
    return std::nullopt;
}

// The cells of the table that differ from the "any other" row.
std::optional<AlertKeys> tableCell(FileOperation operation, std::int64_t code, bool movingToTrash) {
    using Op = FileOperation;
    // In this switch, break and an empty return mean different things: break goes on to the
    // operation's general row at the end, while std::nullopt shows no alert at all. With code 8,
    // Move breaks and gets the "share_file_failed" warning, whereas Publish returns and stays
    // silent.
    switch (code) {
        case 5:
            switch (operation) {
                case Op::MakeFolder:
                    return titleOnly("message_have_file");
                case Op::Copy:
                case Op::Move:
                case Op::Publish:
                    return std::nullopt;  // overwrite question / nothing
                default:
                    break;
            }
            break;
        case 6:
            if (operation == Op::Publish || operation == Op::FolderInfoOnLine) return std::nullopt;
            break;
        case 8:
            switch (operation) {
                case Op::MakeFolder:
                    return titleOnly("message_capacity_lack");
                case Op::Copy:
                    return alert("message_space_max_please_delete_file_or_add_space");
                case Op::Publish:
                    return std::nullopt;
                default:
                    break;
            }
            break;
        // DeleteFile and Copy name the missing item, and three operations stay silent. MakeFolder
        // and a Chmod without the not-found detail go on to the general row.
        case 9:
            switch (operation) {
                case Op::DeleteFile:
                    return alert("file_not_exist");
                case Op::Copy:
                    return alert("message_item_no_longer_located");
                case Op::Chmod:
                    break;      // with detail code 12 already answered "file_not_exist"
                case Op::Move:  // the move's own handling of a gone item
                case Op::Publish:
                case Op::FolderInfoOnLine:
                    return std::nullopt;
                default:
                    break;
            }
            break;
        // This 12 is a result code. kNotFoundDetailCode has the same number but is compared with
        // the command's error detail, so the two must not be merged.
        case 12:
            if (operation == Op::Copy) return alert("file_not_exist");
            if (operation == Op::Publish) return std::nullopt;
            break;
        case 14:
            if (operation == Op::Publish) return std::nullopt;
            if (operation == Op::FolderInfoOnLine) return warning("get_folder_failed");
            // Reached by the five operations other than Publish and FolderInfoOnLine, which share
            // this one title.
            return titleOnly("message_upload_failed_name_may_be_changed");
        case 16:
            if (operation == Op::Publish || operation == Op::FolderInfoOnLine) return std::nullopt;
            break;
        case 22:
            if (operation == Op::Move) return titleOnly("message_sharefolder_gone");
            if (operation == Op::Publish) return std::nullopt;
            break;
        // The text depends on what was being attempted, and this is the one code for which
        // movingToTrash matters: Move reports either a failed move to the trash or a failed
        // rename. MakeFolder and FolderInfoOnLine use the general row.
        case 23:
            switch (operation) {
                case Op::DeleteFile:
                    return titleOnly("message_copying_can_not_delete");
                case Op::Copy:
                    return titleOnly("FileCopyDestErrorMessage");
                case Op::Chmod:
                    return titleOnly("message_copying_can_not_change_authority");
                case Op::Move:
                    return titleOnly(movingToTrash ? "message_copying_cannot_be_moved_to_trash"
                                                   : "message_copying_can_not_rename");
                case Op::Publish:
                    return titleOnly("FileCopySourceErrorMessage");
                default:
                    break;
            }
            break;
        case 24:
            // These two get their general row, "download_file_failed" or "get_folder_failed"; the
            // rest, Publish included, get the title below.
            if (operation == Op::MakeFolder || operation == Op::FolderInfoOnLine) break;
            return titleOnly("FileCopyDestErrorMessage");
        // Codes 26 and 27 give the same title for every operation that reaches the table, even
        // Publish, which is silent for most other codes.
        case 26:
            return titleOnly("message_error_bad_requst_400");
        case 27:
            return titleOnly("message_network_error_ex_css");
        // A listing whose answer this device could not write (its file of the temporary folder).
        case CloudServiceResult::kDeviceStorageFull:
            // Keeps the listing's failure as the title and puts the local cause in the message,
            // where the general row would give just a warning.
            if (operation == Op::FolderInfoOnLine)
                return AlertKeys{"get_folder_failed", std::string("message_device_storage_full")};
            break;
        case CloudServiceResult::kLocalWriteFailed:
            if (operation == Op::FolderInfoOnLine)
                return AlertKeys{"get_folder_failed", std::string("message_local_write_failed")};
            break;
        default:
            break;
    }
    return otherRow(operation);
}

}  // namespace

// Hands the command to the client and reads its result as soon as doCommand returns, so callers
// take the value as the final outcome. With no client or no command it returns 0 and nothing is
// run.
std::int64_t StorageServiceLogic::runCommand(const std::shared_ptr<CloudServiceCommand>& command) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client || !command) return 0;
    client->doCommand(1, command);
    return command->commandRes();
}

// A missing configuration counts as no sign-in, as does a login time that is absent or empty.
bool StorageServiceLogic::noSignInRecorded() {
    auto record = commonAppDelegate::configDefine();
    if (!record) return true;
    auto time = record->lastLoginTime();
    return !time || time->empty();
}

// Picks the alert by going from the special cases to the table, and the order decides which text
// wins. Success and cancellation come first, so neither ever leads to an alert.
std::optional<StorageServiceLogic::AlertKeys> StorageServiceLogic::fileOperationAlert(
    FileOperation operation, std::int64_t code, std::optional<std::int64_t> errorCode, bool movingToTrash) {
    if (code == CloudServiceResult::kSuccess || code == CloudServiceResult::kCancelled) return std::nullopt;
    // Placed before the network test, so a failed listing with no recorded sign-in asks for a
    // login even when the network is unreachable.
    if (operation == FileOperation::FolderInfoOnLine && noSignInRecorded()) {
        return AlertKeys{"word_login", std::string("message_can_not_login_please_check")};
    }
    // An absent errorCode compares unequal and skips this branch. Chmod with code 9 and detail 12
    // gives "file_not_exist"; code 9 without the detail falls through to the "share_file_failed"
    // warning. Code 23 is left out so that the table can answer with its copying message, and 24
    // keeps the title it has in the table.
    if (operation == FileOperation::Chmod && errorCode == kNotFoundDetailCode && code != 23) {
        return code == 24 ? titleOnly("FileCopyDestErrorMessage") : alert("file_not_exist");
    }
    // Answered here for all operations at once, so the table has no row for it and even Publish
    // reports a lost network.
    if (code == CloudServiceResult::kNetworkUnreachable) {
        return AlertKeys{kNetworkErrorTitle, std::string(kNetworkErrorMessage)};
    }
    return tableCell(operation, code, movingToTrash);
}

// Keys are turned into text here, at the last moment; the functions that choose an alert deal in
// keys alone and show nothing themselves.
void StorageServiceLogic::showAlert(const AlertKeys& alert) {
    if (alert.messageKey) {
        NeighbourServices::alertWithTitleMessage(ns::localizedString(alert.titleKey),
                                                 ns::localizedString(*alert.messageKey));
    } else {
        NeighbourServices::alertWithTitle(ns::localizedString(alert.titleKey));
    }
}

void StorageServiceLogic::showResultAlert(FileOperation operation,
                                          const std::shared_ptr<CloudServiceCommand>& command,
                                          bool movingToTrash) {
    if (!command) return;
    // Stays empty when the command carries no error object, which turns off the detail-code branch
    // of fileOperationAlert.
    std::optional<std::int64_t> errorCode;
    if (auto error = command->commandErr()) errorCode = error->code;
    if (auto keys = fileOperationAlert(operation, command->commandRes(), errorCode, movingToTrash))
        showAlert(*keys);
}

// Returns 1 in every case, also when there is no client and nothing was started, so the value says
// nothing about the queue.
std::int64_t StorageServiceLogic::startBatch(bool force) {
    if (auto client = commonAppDelegate::cloudSrv()) {
        if (force) {
            client->forceStartBatch();
        } else {
            client->startBatch();
        }
    }
    return 1;
}

// As with startBatch, the 1 is returned whether or not a client was there to stop.
std::int64_t StorageServiceLogic::forceStopBatch() {
    if (auto client = commonAppDelegate::cloudSrv()) client->stopBatch();
    return 1;
}

// Without a client the answer is false, the same as for a queue that was not stopped by force.
bool StorageServiceLogic::isForceStop() {
    auto client = commonAppDelegate::cloudSrv();
    return client && client->forceStopFlag();
}

// Passes the entry on unchecked, and does nothing when there is no client.
void StorageServiceLogic::cancelCommand(const std::shared_ptr<TaskInfo>& entry) {
    if (auto client = commonAppDelegate::cloudSrv()) client->cancelCommand(entry);
}
