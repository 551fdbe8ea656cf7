// Opening, editing and mailing files: the automatic lock, lock-and-open with its conflicts and
// the read-only question, the hand-over to the facade's opener (the browser answers the
// shortcut callbacks), and the mail of one file through the composer.
#include <utility>
#include <algorithm>
#include <utility>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FileLockError.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/AlertViewSync.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/MailComposeViewController.h"

namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// A plain weak_ptr to the responder base is what weak_from_this() yields here, so the browser's
// own type is recovered by a dynamic cast. The result is null both when the browser is gone and
// when the responder is of another type, so callers need only one check.
std::shared_ptr<FinderViewController> browserOf(const std::weak_ptr<ui::Responder>& weak) {
    return std::dynamic_pointer_cast<FinderViewController>(weak.lock());
}

// The opener's shortcut callbacks, answered by the browser (held weakly).
class FvrtForwarder : public FvrtDelegate {
public:
    // Each callback locks the weak reference afresh, so an opener that outlives the browser
    // neither keeps it alive nor reaches a dead object.
    explicit FvrtForwarder(std::weak_ptr<ui::Responder> browser) : browser_(std::move(browser)) {}
    std::shared_ptr<fileInformation> createNewInfoForPic(const std::shared_ptr<fileInformation>& info) override {
        auto browser = browserOf(browser_);
        // Without a browser the opener gets its own record back unchanged, so it still has
        // something to work with.
        return browser ? browser->createNewInfoForPic(info) : info;
    }
    bool editableFvrt(const std::shared_ptr<fileInformation>& info) override {
        auto browser = browserOf(browser_);
        // A missing browser counts as not editable, which is the restrictive answer.
        return browser && browser->editableFvrt(info);
    }
    void fvrtFileOpen(const std::shared_ptr<FvrtFileInfo>& info) override {
        if (auto browser = browserOf(browser_)) browser->fvrtFileOpen(info);
    }

private:
    std::weak_ptr<ui::Responder> browser_;
};

// The composer's finish callback, answered by the browser (held weakly).
class MailForwarder : public ui::MailComposeViewControllerDelegate {
public:
    explicit MailForwarder(std::weak_ptr<ui::Responder> browser) : browser_(std::move(browser)) {}
    // The composer's answer goes through here and not straight to the browser, because the
    // composer can still be on screen after the browser has been released.
    void mailComposeControllerDidFinish(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                        const std::optional<ns::Error>& error) override {
        if (auto browser = browserOf(browser_)) {
            browser->mailComposeController(controller, result, error);
        } else {
            // Nobody else is left to close the composer in this case, so the forwarder dismisses
            // it itself; otherwise it would stay on screen.
            SafeModalViewControllerPresenter::dismiss(controller.sharedController(), true);
        }
    }

private:
    std::weak_ptr<ui::Responder> browser_;
};

// A display name as the attachment's file name: its last component, never a folder step.
std::string attachmentName(const std::optional<std::string>& displayName) {
    // A name such as "reports/plan.pdf" becomes "plan.pdf". A missing, empty or purely structural
    // name ("/", "." or "..") has no usable last component and falls back to "attachment".
    std::string name = ns::lastPathComponent(displayName.value_or(""));
    if (name.empty() || name == "/" || name == "." || name == "..") name = "attachment";
    return name;
}

// Whether a local path lies inside the folder (both made absolute, without "." or "..").
bool isInside(const std::string& path, const std::string& folder) {
    // Standardizing comes before comparing, so a path like "/tmp/../etc/x" is judged by where it
    // leads and not by how it is spelled.
    const std::string cleanPath = ns::standardizingPath(path);
    std::string cleanFolder = ns::standardizingPath(folder);
    // Taking back() of an empty string is undefined, and an empty folder has no inside anyway.
    if (cleanFolder.empty()) return false;
    // The closing slash makes the prefix test stop at a component boundary: with folder "/tmp",
    // "/tmp/a" is inside while "/tmpfiles/a" is not. The folder itself does not count as inside
    // either.
    if (cleanFolder.back() != '/') cleanFolder += '/';
    return ns::hasPrefix(cleanPath, cleanFolder);
}

}  // namespace

// The caller must keep the returned pointer, since sendFileByMail takes the delegate as a weak
// reference; dispatchActionSheet stores it in mailForwarder_ for that reason.
std::shared_ptr<ui::MailComposeViewControllerDelegate> FinderViewController::makeMailForwarder() {
    return std::make_shared<MailForwarder>(weak_from_this());
}

// ----------------------------------------------------------------------------- the automatic lock

bool FinderViewController::needsAutomaticLock(const Entry& entry) {
    if (!entry) return false;
    auto record = commonAppDelegate::configDefine();
    auto config = commonAppDelegate::config();
    return record && record->autoFileLockOn() != 0 && config && config->hasFileLock() &&
           ns::hasPrefix(entry->uk().value_or(""), "/SHAREFILE/") && !entry->isOffLineMode() &&
           entry->accessType() != fileInformation::kAccessReadOnly && entry->lockUserId().value_or("").empty();
}

// Single entry for opening a file with or without a lock. The request is counted and remembered
// before the work starts, so both are up to date even if the opening ends early, for example on a
// network error.
void FinderViewController::requestOpenFile(const Entry& file, bool lockFirst) {
    ++openRequestCount_;
    lastOpenRequest_ = OpenRequest{file, lockFirst};
    if (lockFirst) lockAndOpenFile(file, false);
    else documentEdit(file, std::nullopt);
}

// ----------------------------------------------------------------------------- lock and open

void FinderViewController::lockAndOpenFile(const Entry& entry, bool isOpenOtherApp) {
    // Takes the lock for an entry and then opens it, in this app or another. A shortcut is first
    // resolved to the file it links to, because the lock belongs to that file, yet the shortcut
    // entry itself is what gets opened afterwards. From the point where the refresh setting is
    // switched on, every way out must reach finishLockAndOpen or do the same cleanup.
    if (!entry) return;
    if (!CurrentNetworkStatus::reachable()) {
        AlertView::alertWithTitle(text("Network Error"), text("Can't connect to network."));
        return;
    }
    // The shortcut's target and the lock are waited for under the activity overlay, whose Cancel
    // ends them: a stopped shortcut read opens nothing; a stopped lock is said (it may or may not
    // have been taken) and the folder is read again.
    auto wait = OverlayWait::start();
    const bool shortcut = entry->fileExt() == fileInformation::kFileExtShortCut;
    // For a shortcut the target stays null until it is resolved. If it is never resolved, as with
    // a failed read or a link to something other than a shared file, no lock is requested and the
    // shortcut goes on to the opener as it is.
    Entry target = shortcut ? nullptr : entry;
    if (shortcut) {
        std::shared_ptr<ns::Data> data;
        std::shared_ptr<CloudResponse> response;
        {
            // The scope covers just this request, so the overlay's Cancel reaches it and nothing
            // that runs later.
            RequestCancelScope cancelScope(wait->cancel());
            response = StorageServiceLogic::downloadFile(data, entry->uk(), static_cast<std::int64_t>(entry->fileSize()),
                                                         entry->timestamp(), entry->isOffLineMode(), true, std::nullopt,
                                                         entry->isBriefCaseFile(), nullptr);
        }
        // Cancellation is tested before the response is looked at, so a stopped read is not taken
        // for a shortcut that could not be read.
        if (wait->cancelled()) {
            wait->finish();
            return;
        }
        if (response && response->res() == 1) {
            auto fvrt = FvrtFileInfo::createFileInfoFromNSData(data.get());
            // A shortcut needs at least one of the two, a path or a key, to lead anywhere. With
            // neither, the user is told and nothing is opened.
            if (!fvrt || (!fvrt->linkFullPath && !fvrt->uk)) {
                AlertView::alertWithTitle(text("title_error"), text("message_unknown_shortcut"));
                wait->finish();
                return;
            }
            // Locks are taken on shared files only, so the target is looked up just for file links
            // whose key starts with "/SHAREFILE/".
            if (fvrt->linkType == FvrtFileInfo::kLinkFile && ns::hasPrefix(fvrt->uk.value_or(""), "/SHAREFILE/")) {
                std::shared_ptr<fileInformation> record;
                std::int64_t found = 0;
                {
                    RequestCancelScope cancelScope(wait->cancel());
                    found = StorageServiceLogic::getObjectRealFile(fvrt->uk, record);
                }
                if (wait->cancelled()) {
                    wait->finish();
                    return;
                }
                if (found == 1 && record) {
                    auto settings = commonAppDelegate::configDefine();
                    const auto me = settings ? settings->userName() : std::nullopt;
                    // Edit rights on the fetched record follow ownership: 1 when the owner is the
                    // current user, otherwise 0. The test on me comes first, so an unknown user
                    // never matches a record without an owner.
                    record->setCanEdit(me && record->owner() == me ? 1 : 0);
                    if (record->accessType() == fileInformation::kAccessReadOnly) {
                        // A read-only target is opened without a lock, as a read-only file is.
                        wait->finish();
                        // finishLockAndOpen is not needed on this path: the refresh setting has
                        // not been switched on yet, and the only overlay shown so far has just
                        // been finished.
                        openAfterLock(entry, isOpenOtherApp, false);
                        return;
                    }
                    target = record;
                } else if (found == 9) {
                    AlertView::alertWithTitle(text("message_file_deleted_please_check"));
                    wait->finish();
                    return;
                } else if (record) {
                    // The look-up gave another result than 1 but still filled in a record, so the
                    // lock is tried on it and the server's answer to the lock decides.
                    target = record;
                } else if (!ns::hasSuffix(entry->displayName().value_or(""), ".folder.fvrt")) {
                    // No record at all means the target is gone, unless the name ends in
                    // ".folder.fvrt". Such a shortcut passes on without a target and so without a
                    // lock.
                    AlertView::alertWithTitle(text("message_file_deleted_please_check"));
                    wait->finish();
                    return;
                }
            }
        }
    }

    auto settings = commonAppDelegate::settings();
    // Switched on before the lock and the opening, and switched off again in finishLockAndOpen.
    // When a question is asked, it stays on until the user has answered.
    if (settings) settings->setIsNotRefreshWhenOpenUpdatedFile(true);
    // Starting at 1, the value for success, lets an entry without a lock target take the same
    // branch as a lock that was granted.
    std::int64_t result = 1;
    std::shared_ptr<FileLockError> error;
    if (target) {
        OverlayWrite::learnWritesOf(wait);
        RequestCancelScope cancelScope(wait->cancel());
        result = StorageServiceLogic::lockFile(target, true, error);
    }
    if (!OverlayWrite::finish(wait)) {
        // What became of the lock is said once the server's answer tells; nothing is opened.
        commonAppDelegate::showActivitor();  // the show finishLockAndOpen takes down
        finishLockAndOpen(true);
        return;
    }
    // The waiting overlay has ended with finish(), so another is shown for the opening and any
    // question. The hideActivitor in finishLockAndOpen is its counterpart.
    commonAppDelegate::showActivitorWithCancelButton();

    auto record = commonAppDelegate::configDefine();
    const auto me = record ? record->userName() : std::nullopt;
    // Result 5 is a conflict, but a lock held by the current user is as good as a new one, so the
    // file opens for editing. The check on me keeps a missing user name from matching a missing
    // lock owner.
    if (result == 1 || (result == 5 && error && me && error->lockingUserID() == me)) {
        openAfterLock(entry, isOpenOtherApp, false);
    } else if (result == 5 && error && error->type() == FileLockError::kTypeLocked) {
        // The three question branches return at once and leave the cleanup to the answer. Falling
        // through to finishLockAndOpen would hide the overlay and reset the settings while the
        // question is still open.
        askReadOnlyOpen(entry, isOpenOtherApp,
                        ns::format(text("custom_question_locking_readonly_open"), error->lockingUserName().value_or("")));
        return;
    } else if (result == 5 && error && error->type() == FileLockError::kTypeUpdating) {
        askReadOnlyOpen(entry, isOpenOtherApp,
                        ns::format(text("custom_question_updating_readonly_open"), error->lockingUserName().value_or("")));
        return;
    } else if (result == 5 && error) {
        // Another kind of conflict: nothing is shown.
    } else if (result == 23) {
        askReadOnlyOpen(entry, isOpenOtherApp,
                        ns::format(text("message_question_can_not_lock_for_copying_readonly_open"), std::string()));
        return;
    } else if (result == 27) {
        AlertView::alertWithTitle(text("message_network_error_ex_css"));
    } else if (result == 24) {
        AlertView::alertWithTitle(text("FileCopyDestErrorMessage"));
    } else if (result == 26) {
        AlertView::alertWithTitle(text("message_error_bad_requst_400"));
    } else {
        AlertView::alertWithTitle(text("message_failed_to_lock"));
    }
    // The refresh is queued here, so it runs after this method has unwound and not in the middle
    // of the opening.
    finishLockAndOpen(true);
}

// Shared last step for a granted lock and for an accepted read-only question. An own-app opening
// gets options only after such an answer, a shortcut bound for another app carries its flag as
// well, and any other file goes straight to the other-app hand-over, where the options play no
// part.
void FinderViewController::openAfterLock(const Entry& entry, bool isOpenOtherApp, bool readOnlyAnswer) {
    ResultDictionary option;
    if (readOnlyAnswer) option["isHiddenDialogWhenOpenLockedFile"] = "1";
    if (!isOpenOtherApp) {
        documentEdit(entry, readOnlyAnswer ? std::optional<ResultDictionary>(option) : std::nullopt);
    } else if (entry->fileExt() == fileInformation::kFileExtShortCut) {
        option["isFvrtFileOpenOtherApp"] = "1";
        documentEdit(entry, option);
    } else {
        auto host = mainSplitViewController();
        StorageServiceLogic::openWithOtherApp(entry, host ? host->view() : nullptr);
    }
}

// Undoes what lockAndOpenFile set up. With later, the refresh is posted to the main queue and runs
// once the refresh setting is off again; without it, the refresh runs at once while the setting is
// still on. The order of the calls therefore matters.
void FinderViewController::finishLockAndOpen(bool later) {
    commonAppDelegate::setCurrentCmd(nullptr);
    if (later) {
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        ns::dispatch::mainAsync([weak] {
            if (auto self = browserOf(weak)) self->refreshFolderAfterOpening();
        });
    } else {
        refreshFolderAfterOpening();
    }
    if (auto settings = commonAppDelegate::settings()) settings->setIsNotRefreshWhenOpenUpdatedFile(false);
    commonAppDelegate::hideActivitor();
}

void FinderViewController::askReadOnlyOpen(const Entry& entry, bool isOpenOtherApp, const std::string& question) {
    // The remembered read-only entry is cleared before asking, so after Cancel no entry from an
    // earlier question remains there.
    if (auto settings = commonAppDelegate::settings()) settings->setReadOnlyInfo(nullptr);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    AlertViewSync::createNewSyncAlertView(
        question, std::nullopt,
        [weak, entry, isOpenOtherApp](std::int64_t index) {
            auto self = browserOf(weak);
            // Index 0 is the first button in the list below, the one that opens. It records the
            // entry as read-only before the opening begins.
            if (index == 0) {
                if (auto settings = commonAppDelegate::settings()) settings->setReadOnlyInfo(entry);
                if (self) self->openAfterLock(entry, isOpenOtherApp, true);
            }
            if (self) {
                self->finishLockAndOpen(false);
            } else {
                // With the browser gone there is no folder to refresh, but the command, the
                // setting and the overlay belong to the whole app and must still be reset.
                commonAppDelegate::setCurrentCmd(nullptr);
                if (auto settings = commonAppDelegate::settings()) settings->setIsNotRefreshWhenOpenUpdatedFile(false);
                commonAppDelegate::hideActivitor();
            }
        },
        {text("button_open"), text("alert_cancel")});
}

// ----------------------------------------------------------------------------- opening

void FinderViewController::documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option) {
    if (!entry || Path::isTrashFile(entry)) return;
    refreshPicArray();
    const bool readonly = !editable(entry);
    // One forwarder is made on first use and kept by the browser, then shared by later openings.
    if (!fvrtForwarder_) fvrtForwarder_ = std::make_shared<FvrtForwarder>(weak_from_this());
    auto options = std::make_shared<StorageServiceLogic::OpenFileOptions>();
    if (option) options->flags = *option;
    options->fvrtdelegate = fvrtForwarder_;
    // Taking the list out leaves the member null, so a pending slide list goes to exactly one
    // opening and cannot leak into the next.
    options->slideFileInfoForSave = std::exchange(slideListForSave_, nullptr);
    if (isFileSelectViewController()) showOpeningOverlay();
    StorageServiceLogic::openFile(entry, options, readonly, nullptr);
    if (isFileSelectViewController()) hideOpeningOverlay();
}

// ----------------------------------------------------------------------------- mail

std::string FinderViewController::mailMimeType(const Entry& entry) {
    if (!entry) return "application/octet-stream";
    const std::string extension = ns::pathExtension(entry->displayName().value_or(""));
    switch (entry->fileExt()) {
        case 2:
            if (extension == "png") return "image/png";
            if (extension == "gif") return "image/gif";
            return "image/jpeg";
        case 3:
            return extension == "3gp" ? "video/3gpp" : "video/quicktime";
        case 5:
            return "text/plain";
        case 6:
            return "audio/x-caf";
        case 7:
            return "application/msword";
        case 8:
            return "application/pdf";
        case 11:
            return "application/msexcel";
        case 14:
            return "application/mspowerpoint";
        case 21:
            return "application/fvrt";
        case 22:
            return "application/html";
        case 23:
            return "application/ehtml";
        case 24:
            return "application/csv";
        default:
            return "application/octet-stream";
    }
}

// Downloads the file to a temporary path, reads it into memory and presents a composer with it
// attached. A download that does not end with result 1 stops here without a composer.
void FinderViewController::sendFileByMail(const Entry& entry,
                                          const std::weak_ptr<ui::MailComposeViewControllerDelegate>& target,
                                          const std::shared_ptr<ui::ViewController>& presenter) {
    if (!entry) return;
    std::string local = Path::fullPathOfTempFile("temp.mail", std::string("mail"));
    commonAppDelegate::showActivitorWithCancelButton();
    auto response = StorageServiceLogic::downloadFileToFile(local, entry->uk(), static_cast<std::int64_t>(entry->fileSize()),
                                                            entry->timestamp(), entry->isOffLineMode(), false,
                                                            entry->isBriefCaseFile(), nullptr);
    commonAppDelegate::hideActivitor();
    if (!response || response->res() != 1) return;
    // The engine may have moved the body elsewhere in the temporary store; never outside it.
    if (auto moved = response->localFileMoved(); moved && !moved->empty() && isInside(*moved, Path::temporaryDirectory()))
        local = *moved;

    // No composer may be available; the mail is then skipped, but the cleanup of the temporary
    // file below still runs.
    if (auto composer = ui::MailComposeViewController::make()) {
        composer->setMailComposeDelegate(target);
        composer->setSubject(text("word_file_send"));
        composer->setMessageBody(ns::format(text("custom_send"), entry->displayName().value_or("")), false);
        // The bytes are read now and handed to the composer, so the file may be deleted before the
        // user sends the mail. An unreadable file gives an empty attachment.
        const auto bytes = ns::FileManager::readFile(local);
        composer->addAttachmentData(bytes.value_or(ns::Data{}), mailMimeType(entry), attachmentName(entry->displayName()));
        std::weak_ptr<ui::ViewController> weakPresenter = presenter;
        VHCommon::runInMainThread([weakPresenter, composer] {
            // The presenter is held weakly until the main thread gets here; if it has gone by
            // then, the composer is dropped with the block.
            if (auto host = weakPresenter.lock()) SafeModalViewControllerPresenter::present(host, composer, true);
        });
    }
    auto record = commonAppDelegate::configDefine();
    // The downloaded copy is removed only when the settings exist and say that caching is off.
    // Without settings it stays.
    if (record && record->cacheOn() == 0) Path::deleteFile(local);
}

void FinderViewController::mailComposeController(ui::MailComposeViewController& controller,
                                                 ui::MailComposeResult result, const std::optional<ns::Error>& error) {
    (void)result;
    (void)error;
    // The composer closes the same way whether the mail was sent, saved, cancelled or failed.
    SafeModalViewControllerPresenter::dismiss(controller.sharedController(), true);
}
