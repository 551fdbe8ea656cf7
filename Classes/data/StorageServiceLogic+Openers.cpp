// The viewer openers of the facade: each makes its screen through the OpenerScreens registry,
// hands it what it needs, and presents it over everything shown; beside them the read-only test,
// the lock question, the opening of memo text files and the questions with several buttons.
#include <mutex>
#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PreviewController.h"

namespace {

using Kind = OpenerScreenKind;
using Style = ui::ModalPresentationStyle;

// Option flags travel as strings, and isOn accepts exactly this one: a flag set to "true" or "0"
// counts as off, just like a missing one.
constexpr const char* kFlagOn = "1";
// A record whose key begins with this prefix gets its owner's name as the author in editorRequest,
// even when the caller does not ask for an author.
constexpr const char* kSharedFilePrefix = "/SHAREFILE/";

// Questions waiting for an answer and the hook that takes them over. Both fields are read and
// written only under the lock, since a question may be asked on one thread while the hook is set
// on another.
struct SyncQuestions {
    std::mutex lock;
    // While this is empty, askSyncQuestion records questions instead of passing them on.
    StorageServiceLogic::SyncQuestionHook hook;
    // Each question is kept with its answer callback, so whoever takes the list can still answer
    // it and let the waiting operation go on.
    std::vector<std::pair<StorageServiceLogic::SyncQuestion, StorageServiceLogic::QuestionAnswer>> recorded;
};

// The function-local static is built on first use, and the language makes that first use
// thread-safe, so the state needs no set-up call.
SyncQuestions& syncQuestions() {
    static SyncQuestions instance;
    return instance;
}

// Null when there is no app delegate; callers check the result before presenting.
std::shared_ptr<ui::ViewController> splitView() {
    auto delegate = commonAppDelegate::object();
    return delegate ? delegate->openerSplitViewController() : nullptr;
}

std::shared_ptr<ui::ViewController> rightTabBar() {
    auto delegate = commonAppDelegate::object();
    return delegate ? delegate->openerRightTabBarController() : nullptr;
}

// Presents from the split view controller in a block run later on the main thread.
void presentLater(const std::shared_ptr<ui::ViewController>& screen, std::function<void()> completion = {}) {
    // The screen is already made and is kept alive by the capture, but the host is looked up only
    // when the block runs. If there is no host by then, nothing is presented and the completion
    // does not run either.
    VHCommon::runInMainThread([screen, completion = std::move(completion)] {
        if (auto host = splitView())
            StorageServiceLogic::presentViewControllerMust(host, screen, true, completion);
    });
}

// Makes the screen and sets its style at once, because the style has to be in place before the
// screen is presented. Openers that wrap the screen in a navigation controller, or need more than
// the controller, call the registry themselves.
std::shared_ptr<ui::ViewController> made(Kind kind, const OpenerScreenRequest& request, Style style) {
    auto screen = OpenerScreens::make(kind, request).controller;
    screen->setModalPresentationStyle(style);
    return screen;
}

void storeRemotePath(const std::shared_ptr<fileInformation>& info) {
    if (auto settings = commonAppDelegate::settings())
        settings->setRemotePathOfCurrentFile(Path::filePathFromPath(Path::uniformPathOfFileInfo(info)));
}

// The base fields of every viewer's request: the record opened and whether it is an offline
// copy.
OpenerScreenRequest requestFor(const std::shared_ptr<fileInformation>& info) {
    // The record must not be null here; every opener returns early on a null record before
    // building its request.
    OpenerScreenRequest request;
    request.fileInfo = info;
    request.isOffline = info->isOffLineMode();
    return request;
}

// The base fields and the names of the document viewers: display name, key path, time stamp.
OpenerScreenRequest documentRequestFor(const std::shared_ptr<fileInformation>& info) {
    OpenerScreenRequest request = requestFor(info);
    request.displayName = info->displayName();
    request.remoteFileUrl = info->uk();
    request.timestamp = info->timestamp();
    return request;
}

// The five properties of the memo, binder and chat editors.
OpenerScreenRequest editorRequest(const std::shared_ptr<fileInformation>& info, std::optional<std::string> name,
                                  bool readOnly, bool authorAlways) {
    // The offline state is not filled in here, so a caller that cares about it has to fold it into
    // readOnly, as openBinderMemoViewer does.
    OpenerScreenRequest request;
    request.fileInfo = info;
    request.displayName = std::move(name);
    request.remoteFileUrl = info->uk();
    request.isReadOnly = readOnly;
    request.timestamp = info->timestamp();
    // A missing key is treated as an empty string and so as not shared. With authorAlways false,
    // the key "/SHAREFILE/a/b" gets an author and "/a/b" does not.
    const bool shared = info->uk().value_or("").starts_with(kSharedFilePrefix);
    if (authorAlways || shared) request.author = info->ownername();
    return request;
}

std::optional<std::string> nameToShow(const std::shared_ptr<fileInformation>& info) {
    // Held in a named local because displayNameShow takes a pointer to it, and the address of a
    // temporary cannot be taken.
    const auto dictionary = NeighbourServices::displaynameShowDic();
    return info->displayNameShow(&dictionary);
}

std::optional<std::string> currentWorkFile() {
    auto settings = commonAppDelegate::settings();
    return settings ? settings->localPathOfCurrentFile() : std::nullopt;
}

}  // namespace

bool StorageServiceLogic::OpenFileOptions::isOn(const std::string& key) const {
    auto at = flags.find(key);
    return at != flags.end() && at->second == kFlagOn;
}

// Unlike isOn, this hands back whatever is stored, including "0" or an empty string; nullopt means
// only that the key is absent.
std::optional<std::string> StorageServiceLogic::OpenFileOptions::value(const std::string& key) const {
    auto at = flags.find(key);
    if (at == flags.end()) return std::nullopt;
    return at->second;
}

// ----------------------------------------------------------------------------- questions

void StorageServiceLogic::setSyncQuestionHook(SyncQuestionHook hook) {
    // Setting a hook does not replay the questions recorded before it; those stay until
    // takeRecordedSyncQuestions collects them. Setting an empty hook switches back to recording.
    std::lock_guard guard(syncQuestions().lock);
    syncQuestions().hook = std::move(hook);
}

std::vector<std::pair<StorageServiceLogic::SyncQuestion, StorageServiceLogic::QuestionAnswer>>
StorageServiceLogic::takeRecordedSyncQuestions() {
    std::lock_guard guard(syncQuestions().lock);
    // The list is handed over and emptied in one step under the lock, so no question is given out
    // twice or lost between the two. The caller then owns the answer callbacks.
    return std::exchange(syncQuestions().recorded, {});
}

// Returns without waiting for the user: the result arrives through the answer callback, whose
// argument is the index of the chosen button. Code that depends on the choice therefore belongs in
// the callback, not after the call.
void StorageServiceLogic::askSyncQuestion(const SyncQuestion& question, QuestionAnswer answer) {
    SyncQuestionHook hook;
    {
        // The hook is copied under the lock and called after its release. The mutex is not
        // recursive, so a hook that asked another question or replaced itself while the lock was
        // held would deadlock.
        std::lock_guard guard(syncQuestions().lock);
        hook = syncQuestions().hook;
        if (!hook) {
            syncQuestions().recorded.emplace_back(question, std::move(answer));
            return;
        }
    }
    hook(question, std::move(answer));
}

// ----------------------------------------------------------------------------- presenting

void StorageServiceLogic::presentViewControllerMust(const std::shared_ptr<ui::ViewController>& host,
                                                    const std::shared_ptr<ui::ViewController>& present,
                                                    bool animated, std::function<void()> completion) {
    // With either controller missing nothing is presented, and the completion is not called.
    if (!host || !present) return;
    auto top = host;
    // Follows the chain of presented screens to its end, because a controller that already
    // presents one cannot present a second. If the host shows A and A shows B, the new screen is
    // presented from B.
    while (auto presented = top->presentedViewController()) {
        // A controller that reports itself as its own presented screen would otherwise keep this
        // loop running forever.
        if (presented == top) break;
        top = presented;
    }
    top->presentViewController(present, animated, std::move(completion));
}

// Gives the readable part of a binder name that carries a fixed-length prefix. A missing name, or
// one shorter than the prefix, comes back unchanged; otherwise the decoded name is preferred, and
// when decoding gives nothing the prefix is simply cut off. Lengths are counted in UTF-16 units,
// and a name exactly as long as the prefix can end up empty.
std::optional<std::string> StorageServiceLogic::binderDisplayName(const std::optional<std::string>& name) {
    if (!name || ns::utf16Length(*name) < kCustomDisplayNamePrefixLength) return name;
    if (auto decoded = getCustomDisplayName(name)) return decoded;
    return ns::substringFromIndex(*name, kCustomDisplayNamePrefixLength);
}

// The memo editor shows the display name as it stands, without binderDisplayName, and is the one
// editor here that gets the author for every record, shared or not.
void StorageServiceLogic::openMemoViewer(const std::shared_ptr<fileInformation>& info,
                                         const std::optional<std::string>& /*content*/, bool readonly,
                                         const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    storeRemotePath(info);
    presentLater(made(Kind::MemoEditViewController, editorRequest(info, info->displayName(), readonly, true),
                      Style::FullScreen));
}

// Presents from the split view controller itself, without the walk to the topmost screen that
// presentLater makes through presentViewControllerMust.
void StorageServiceLogic::openBinderMemoViewer(const std::shared_ptr<fileInformation>& info, bool offline,
                                               bool readonly) {
    if (!info) return;
    storeRemotePath(info);
    // An offline copy is opened read-only whatever the caller passes in readonly, since the
    // request has no other sign of the offline state.
    auto screen = made(Kind::NewMemoEditViewController,
                       editorRequest(info, binderDisplayName(info->displayName()), offline || readonly, false),
                       Style::FullScreen);
    VHCommon::runInMainThread([screen] {
        if (auto host = splitView()) host->presentViewController(screen, true);
    });
}

// Builds the same editor as openBinderMemoViewer but presents it from the right tab bar
// controller, and takes readonly as given without an offline argument.
void StorageServiceLogic::openBinderMemoViewerContent(
    const std::shared_ptr<fileInformation>& info, const std::optional<std::string>& /*content*/, bool readonly,
    const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    storeRemotePath(info);
    auto screen = made(Kind::NewMemoEditViewController,
                       editorRequest(info, binderDisplayName(info->displayName()), readonly, false),
                       Style::FullScreen);
    VHCommon::runInMainThread([screen] {
        if (auto host = rightTabBar()) host->presentViewController(screen, true);
    });
}

// Presents within the call instead of in a block handed to runInMainThread, so it has to be called
// on the main thread.
void StorageServiceLogic::openChatMemoViewer(const std::shared_ptr<fileInformation>& info,
                                             const std::optional<std::string>& /*content*/, bool readonly,
                                             const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    storeRemotePath(info);
    auto screen = made(Kind::ChatEditViewController,
                       editorRequest(info, binderDisplayName(info->displayName()), readonly, false),
                       Style::FormSheet);
    if (auto host = rightTabBar()) host->presentViewController(screen, true);
}

void StorageServiceLogic::openPicViewer(const std::shared_ptr<fileInformation>& info,
                                        const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = requestFor(info);
    // The record's place in the picture list; a record that is not in it pages alone.
    std::int64_t index = -1;
    auto manager = commonAppDelegate::calDataManger();
    if (manager) {
        const auto pictures = manager->picArray();
        const auto key = info->uk();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            // A record matches as the same object or by an equal key. The key must exist,
            // otherwise two records without keys would pass for the same picture. With pictures A,
            // B and C, a fresh record carrying B's key gives index 1.
            if (pictures[i] && (pictures[i] == info || (key && pictures[i]->uk() == key))) {
                index = static_cast<std::int64_t>(i);
                break;
            }
        }
        if (index < 0) {
            // Replaces the manager's whole list, so the viewer and the index 0 below agree on a
            // list holding just this picture.
            manager->setPicArray({info});
            index = 0;
        }
    }
    // The index is still negative only when there is no data manager; the request then falls back
    // to 0.
    request.picIndex = index < 0 ? 0 : index;
    presentLater(made(Kind::PicViewController, request, Style::FullScreen));
}

void StorageServiceLogic::openRecordViewer(const std::shared_ptr<fileInformation>& info,
                                           const std::string& recordFilePath,
                                           const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = requestFor(info);
    request.displayName = nameToShow(info);
    request.recordFilePath = recordFilePath;
    presentLater(made(Kind::avTouchViewController, request, Style::FormSheet));
}

void StorageServiceLogic::openPdfViewer(const std::shared_ptr<fileInformation>& info,
                                        const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = requestFor(info);
    request.displayName = nameToShow(info);
    presentLater(made(Kind::PDFExampleViewController, request, Style::FullScreen));
}

void StorageServiceLogic::openPdfImageViewer(const std::shared_ptr<fileInformation>& info, bool isUseCache,
                                             const std::shared_ptr<ui::NavigationController>& /*navigationController*/,
                                             const std::shared_ptr<OpenFileOptions>& option) {
    if (!info) return;
    auto settings = commonAppDelegate::settings();
    // Stored before the screen is made, so the settings already name this record when the registry
    // builds the viewer.
    if (settings) settings->setCurrentFileInfo(info);
    // Marks the record itself and not just the request, so the change outlasts this call for
    // everyone who holds the same record.
    if (option && option->isOn("willOpenCalendarLogFile")) info->setIsReadOnly(true);

    OpenerScreenRequest request;
    request.fileInfo = info;
    request.isUseCache = isUseCache;
    Kind kind = Kind::PdfImageViewController;
    // A slide file takes a different screen and needs a cache path; the slide mode flags and slide
    // file values are read only in the other branch.
    if (option && option->isOn("isOpenSlideFile")) {
        kind = Kind::SlideImageViewController;
        const std::string work = currentWorkFile().value_or("");
        const auto at = work.find("_p");
        // Without the mark the cache path stays unset. With the work file "/tmp/deck_p3.png",
        // upToMark is "/tmp/deck": with the cache in use that is the path itself, otherwise its
        // last component gives way to the record's name, so "talk.ppt" gives "/tmp/talk.ppt".
        if (at != std::string::npos) {
            const std::string upToMark = work.substr(0, at);
            if (isUseCache) {
                request.localPathOfCacheFile = upToMark;
            } else {
                // A server name that is not one safe name is replaced by the key's last component.
                std::string name = info->displayName().value_or("");
                if (!Path::isSafeName(name)) name = ns::lastPathComponent(info->uk().value_or(""));
                request.localPathOfCacheFile = ns::appendingPathComponent(ns::deletingLastPathComponent(upToMark), name);
            }
        }
    } else if (option) {
        request.isSlideMode1 = option->isOn("isSlideMode1");
        request.isSlideMode2 = option->isOn("isSlideMode2");
        request.isSlideMode3 = option->isOn("isSlideMode3");
        // An empty name is treated like a missing one, so the request's field stays unset.
        if (auto name = option->value("slideFileName"); name && !name->empty()) request.slideFileName = name;
        if (option->slideFileInfoForSave) request.slideFileInfoForSave = option->slideFileInfoForSave;
    }
    presentLater(made(kind, request, Style::FullScreen));
}

void StorageServiceLogic::openMoviePlayer(const std::shared_ptr<fileInformation>& info,
                                          const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = requestFor(info);
    // A file URL: the path percent-encoded, so that a "%" or "#" in a file name stays itself.
    request.playerURL = "file://" + ns::percentEncode(currentWorkFile().value_or(""), ns::CharacterSet::URLPathAllowed());
    // Calls the registry directly instead of made, because the playback function that comes with
    // the controller is needed too.
    OpenerScreen screen = OpenerScreens::make(Kind::VHAVPlayerViewController, request);
    screen.controller->setModalPresentationStyle(Style::FullScreen);
    // Playback is passed as the completion of the presentation, so it starts once the player is on
    // screen and not at all if there was no host to present it. The function may be empty, hence
    // the test.
    presentLater(screen.controller, [play = screen.startPlayback] {
        if (play) play();
    });
}

void StorageServiceLogic::openWebViewer(const std::shared_ptr<fileInformation>& info, bool isEHTML,
                                        const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = documentRequestFor(info);
    request.isEHTML = isEHTML;
    // Decided once, when the viewer is opened: a lock or a read-only choice that changes later
    // does not alter this request.
    request.isReadOnly = isFileReadOnly(info);
    auto viewer = OpenerScreens::make(Kind::DocViewController, request).controller;
    auto navigation = std::make_shared<ui::NavigationController>(viewer);
    // The style goes on the navigation controller, since that is what gets presented; set on the
    // viewer inside it, it would not affect the presentation.
    navigation->setModalPresentationStyle(Style::FullScreen);
    presentLater(navigation);
}

void StorageServiceLogic::openWebViewerOverKeptConversion(
    const std::shared_ptr<fileInformation>& info, const std::string& keptPdf,
    const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = documentRequestFor(info);
    request.isReadOnly = isFileReadOnly(info);
    // The path of the kept PDF is what sets this request apart from the one in openWebViewer;
    // isEHTML is left at its default.
    request.keptConversion = keptPdf;
    auto viewer = OpenerScreens::make(Kind::DocViewController, request).controller;
    auto navigation = std::make_shared<ui::NavigationController>(viewer);
    navigation->setModalPresentationStyle(Style::FullScreen);
    presentLater(navigation);
}

// The request carries no read-only state, unlike those of the two web viewer openers.
void StorageServiceLogic::openPDFKitViewer(const std::shared_ptr<fileInformation>& info, bool /*isEHTML*/,
                                           const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    if (!info) return;
    OpenerScreenRequest request = documentRequestFor(info);
    auto viewer = OpenerScreens::make(Kind::PDFViewController, request).controller;
    auto navigation = std::make_shared<ui::NavigationController>(viewer);
    navigation->setModalPresentationStyle(Style::FullScreen);
    presentLater(navigation);
}

// The record is not used: what the preview shows comes from the split view controller, which acts
// as its data source. It is presented within the call, so this too belongs on the main thread.
void StorageServiceLogic::openWebViewer2(const std::shared_ptr<fileInformation>& /*info*/, bool /*isEHTML*/,
                                         const std::shared_ptr<ui::NavigationController>& /*navigationController*/) {
    auto host = splitView();
    if (!host) return;
    auto preview = std::make_shared<ui::PreviewController>();
    // The cast yields null when the host does not implement the interface; the preview then has no
    // data source, and likewise no delegate below.
    preview->setDataSource(std::dynamic_pointer_cast<ui::PreviewControllerDataSource>(host));
    preview->setDelegate(std::dynamic_pointer_cast<ui::PreviewControllerDelegate>(host));
    preview->setModalPresentationStyle(Style::FullScreen);
    presentViewControllerMust(host, preview, true, {});
}

// ----------------------------------------------------------------------------- read-only and locks

bool StorageServiceLogic::isLockedByOtherUser(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return false;
    const auto holder = info->lockUserId();
    // No holder, or an empty one, means the file is not locked.
    if (!holder || holder->empty()) return false;
    auto record = commonAppDelegate::configDefine();
    const auto user = record ? record->userName() : std::nullopt;
    // When the user's own name is unknown, any lock counts as someone else's, which errs towards
    // read-only. With holder "kim", user "kim" gives false, while user "lee" or no user gives
    // true.
    return !user || *holder != *user;
}

// Any one reason is enough: the state of the record itself, a lock held by another user, or the
// user's earlier choice to open this file read-only. The record's own state is tested first, and a
// null record is not read-only.
bool StorageServiceLogic::isFileReadOnly(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return false;
    if (info->isOffLineMode() || Path::isBackupFolder(info) || info->isReadOnly() || info->accessType() == 3)
        return true;
    if (isLockedByOtherUser(info)) return true;
    auto settings = commonAppDelegate::settings();
    // This is the record askLockQuestion stored when the user agreed to open read-only. It is
    // compared through compareFileInformation, not by pointer, so a different object for the same
    // file can match as well.
    auto chosen = settings ? settings->readOnlyInfo() : nullptr;
    return chosen && chosen->compareFileInformation(*info);
}

namespace {

// The lock question; the answer: true to open read-only, false when cancelled.
void askLockQuestion(const std::shared_ptr<fileInformation>& info, std::function<void(bool)> answered) {
    // An earlier choice is cleared before asking; otherwise cancelling this question would leave
    // the old choice in force.
    if (auto settings = commonAppDelegate::settings()) settings->setReadOnlyInfo(nullptr);
    StorageServiceLogic::SyncQuestion question;
    question.title = ns::format(ns::localizedString("custom_question_locking_readonly_open"),
                                info->lockUserName().value_or(""));
    // The order matters: the callback below takes index 0 as open and every other index as cancel.
    question.buttons = {ns::localizedString("button_open"), ns::localizedString("alert_cancel")};
    // The record is captured by shared pointer because the answer may come long after this
    // function has returned.
    StorageServiceLogic::askSyncQuestion(question, [info, answered = std::move(answered)](std::int64_t index) {
        if (index == 0) {
            // Stored before answered runs, so an opener called from there already finds the file
            // read-only through isFileReadOnly.
            if (auto settings = commonAppDelegate::settings()) settings->setReadOnlyInfo(info);
        }
        answered(index == 0);
    });
}

}  // namespace

// The callback's argument tells the caller whether to give up: true only when the user cancelled
// the question. For a null record, a file not locked by another user or a hidden dialog it is
// called with false before this function returns; otherwise it waits for the answer.
void StorageServiceLogic::needReturnWhenOtherLocked(const std::shared_ptr<fileInformation>& info,
                                                    const OpenFileOptions* option,
                                                    const std::function<void(bool)>& completionOtherLocked) {
    if (!info || !isLockedByOtherUser(info) || (option && option->isOn("isHiddenDialogWhenOpenLockedFile"))) {
        if (completionOtherLocked) completionOtherLocked(false);
        return;
    }
    // The callback is captured by copy, since the caller's reference may be gone when the answer
    // arrives. The value is turned round: open means there is no need to return.
    askLockQuestion(info, [completionOtherLocked](bool open) {
        if (completionOtherLocked) completionOtherLocked(!open);
    });
}

namespace {

// Loads the memo's text, leaves it in the settings and opens the editor. The work happens in the
// download's callback, so the record is captured to keep it alive until then.
void openMemoText(const std::shared_ptr<fileInformation>& info, bool readOnly) {
    StorageServiceLogic::downloadFileToMemory(info, [info, readOnly](std::shared_ptr<const ns::Data> data) {
        // Missing data is taken as an empty text. Only data that cannot be turned into a string
        // gives no text, and then the opening ends without a message.
        const auto text = data ? stringFromTextData(*data) : std::optional<std::string>(std::string());
        if (!text) return;
        // A text exactly at the limit still opens. The count is in UTF-16 units, so a character
        // outside the basic plane, such as most emoji, counts as two.
        if (ns::utf16Length(*text) > StorageServiceLogic::kMemoTextLimit) {
            StorageServiceLogic::showAlert({"alert", std::string("message_max_text_count")});
            return;
        }
        // Has to come before the viewer is opened: openBinderMemoViewer takes no text, so the
        // settings are the way the content is passed along.
        if (auto settings = commonAppDelegate::settings()) settings->setInitialContentOfCurrentFile(*text);
        StorageServiceLogic::openBinderMemoViewer(info, info->isOffLineMode(), readOnly);
    });
}

}  // namespace

void StorageServiceLogic::openMemoFile(const std::shared_ptr<fileInformation>& info, bool readonly,
                                       const std::shared_ptr<FvrtDelegate>& /*fvrtdelegate*/,
                                       const OpenFileOptions* option,
                                       const std::optional<std::string>& /*picFileFilter*/) {
    if (!info) return;
    // A caller that already wants read-only is not asked about locks, because the answer could
    // only lead to the same result.
    if (readonly) {
        openMemoText(info, true);
        return;
    }
    if (isLockedByOtherUser(info)) {
        // Hiding the dialog does not lift the lock: the memo opens read-only without asking.
        if (option && option->isOn("isHiddenDialogWhenOpenLockedFile")) {
            openMemoText(info, true);
            return;
        }
        // On cancel nothing is downloaded and no screen appears.
        askLockQuestion(info, [info](bool open) {
            if (open) openMemoText(info, true);
        });
        return;
    }
    auto settings = commonAppDelegate::settings();
    auto chosen = settings ? settings->readOnlyInfo() : nullptr;
    // Even without a lock the memo opens read-only if the settings still hold this file as the one
    // chosen for read-only opening. Without settings, or with no file chosen, it opens for editing
    // unless it is an offline copy, which openBinderMemoViewer makes read-only.
    openMemoText(info, chosen && chosen->compareFileInformation(*info));
}
