// Downloads of the facade: a file's bytes into memory, a file into a local work file (with the
// offline copy that keeps the caller's run loop turning), an image, thumbnails (from the server,
// at once or on the client's operation queue, and drawn from the offline copy into their own
// files), and the alert tables of the three download kinds.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicCommands.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Image.h"

namespace {

using AlertKeys = StorageServiceLogic::AlertKeys;
using DownloadKind = StorageServiceLogic::DownloadKind;
using OptionDictionary = StorageServiceLogic::OptionDictionary;

// These keys are looked up in the caller's option dictionary, except the first, which is an alert
// text key; their spelling must match what the callers put there.
constexpr const char* kFileUpdating = "message_file_updating_please_try_again";
constexpr const char* kIsOpenSlideFirstPage = "isOpenSlideFirstPage";
constexpr const char* kIndexPDF2JPGView = "indexPDF2JPGView";
constexpr const char* kIndexSlide2JPGView = "indexSlide2JPGView";
// A path counts as a page request only when it begins with one of these, so both trailing slashes
// matter: "/PDFS/x" is not taken for one.
constexpr const char* kPdfPagePrefixes[] = {"/PDF/", "/SHAREPDF/"};
// Slices in which a waiting thread turns its run loop.
constexpr double kRunLoopSlice = 0.05;

// No message key is set, so showDownloadAlert hands these keys to showAlert and not to
// alertWithMessage.
AlertKeys downloadsTitleOnly(const char* key) {
    return AlertKeys{key, std::nullopt};
}
AlertKeys titled(const char* title, const char* message) {
    return AlertKeys{title, std::string(message)};
}
// A message without title (shown with alertWithMessage).
AlertKeys messageOnly(const char* key) {
    // The empty title is the mark that showDownloadAlert tests; a real title here would send the
    // text down the other branch.
    return AlertKeys{"", std::string(key)};
}

// A null dictionary and a missing key both read as "not set". The value is compared as text, so
// "1" matches and "true" does not.
bool optionIs(const OptionDictionary* option, const char* key, const char* value) {
    if (!option) return false;
    auto it = option->find(key);
    return it != option->end() && it->second == value;
}

// Tests the unescaped path. "/PDF/FILE/a.pdf?pageno=1" matches, while "...?pageno=10" and
// "...?pageno=11" do not, because the page number has to be the very end of the path.
bool isFirstPdfPage(const std::string& path) {
    for (const char* prefix : kPdfPagePrefixes) {
        if (path.starts_with(prefix) && path.ends_with("pageno=1")) return true;
    }
    return false;
}

void postFolderNeedRefresh() {
    ns::Notification note;
    note.name = StorageServiceLogic::kFolderNeedRefresh;
    note.object = commonAppDelegate::object().get();
    ns::NotificationCenter::defaultCenter().post(note);
}

// The buffer is shared: the caller keeps its own pointer and reads the bytes from it once the
// command has run. Without a local file the download lives in memory only.
std::shared_ptr<CloudServiceCommand> makeDownload(const std::optional<std::string>& localFile,
                                                  const std::optional<std::string>& remotePath,
                                                  std::shared_ptr<ns::Data> buffer) {
    auto command = CommandFactory::makeGetCommand(localFile, remotePath, std::move(buffer));
    command->setApplicationType(std::string("file"));
    return command;
}

using storagecommands::inputOptions;

// Gives nullopt alike for a command without output, an output without options and a key that was
// not set, so callers need just one test.
std::optional<std::string> outputOption(const std::shared_ptr<CloudServiceCommand>& command, const char* key) {
    auto output = command->outputParameter();
    if (!output || !output->cmdOption()) return std::nullopt;
    auto options = output->cmdOption();
    auto it = options->find(key);
    if (it == options->end()) return std::nullopt;
    return it->second;
}

// The page-0 image of a display name in the page-image category, where the page-image viewer
// looks for it.
std::string pageImagePath(const std::string& displayName) {
    return Path::imageFileForPage(0, displayName, std::string(Path::kCategoryPdfImage));
}

// What an offline copy shares with its worker; the worker holds it as long as it runs, so a
// cancelled caller may return while the worker still writes into it.
struct OffLineCopy {
    // Set last by the worker, after the result is stored, so a thread that sees it true also reads
    // the final result.
    std::atomic<bool> finished{false};
    // Handed to the copying routine by address and looked at again by the worker at its end; it is
    // never set back to false, as each copy has its own struct.
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> result{CloudServiceResult::kNotRun};
    // Held while the worker ends and while a cancel is taken: whichever comes second removes
    // the copy, so a cancel never leaves a file however the two interleave.
    std::mutex ending;
};

}  // namespace

// Maps a result code to the alert keys, with nullopt meaning that nothing is shown. It shows
// nothing itself. Only Core looks at pageImagePath and option, and only the image kinds look at
// hasBytes, so callers may pass neutral values for the rest.
std::optional<AlertKeys> StorageServiceLogic::downloadAlert(DownloadKind kind, std::int64_t code,
                                                            bool pageImagePath, bool hasBytes,
                                                            const OptionDictionary* option) {
    const bool core = kind == DownloadKind::Core;
    // The answer for a code without a case of its own, and for a few cases below that suit just
    // one kind.
    const AlertKeys other = core ? titled("warning", "download_file_failed") : titled("warning", "get_photo_failed");
    switch (code) {
        case CloudServiceResult::kSuccess:
            // For an image or a thumbnail, success with no bytes is still a failure to the user:
            // kSuccess with hasBytes false falls through to "get_photo_failed".
            if (core || hasBytes) return std::nullopt;
            return titled("warning", "get_photo_failed");
        case CloudServiceResult::kNetworkUnreachable:
            return titled(kNetworkErrorTitle, kNetworkErrorMessage);
        // The user ended the download, so no kind reports it.
        case CloudServiceResult::kCancelled:
            return std::nullopt;
        case CloudServiceResult::kConflict:
            // Silent here because the fileInformation overload of downloadFileToFile shows the
            // updating alert and posts the refresh itself for page images; answering here too
            // would show it twice.
            if (core && pageImagePath) return std::nullopt;
            return downloadsTitleOnly(kFileUpdating);
        case CloudServiceResult::kNotFound:
            // A missing first slide page is no error: the fileInformation overload of
            // downloadFileToFile counts the same code as success when this option is "1".
            if (core && optionIs(option, kIsOpenSlideFirstPage, "1")) return std::nullopt;
            return titled("alert", "file_not_exist");
        case CloudServiceResult::kNotAuthorized:
            // Just the Image kind keeps the general photo text; Core and Thumbnail both get the
            // device message, which has no title.
            if (kind == DownloadKind::Image) return other;
            return messageOnly("message_device_failed");
        case CloudServiceResult::kCacheUnreadable:
            return messageOnly("message_cache_file_not_exist");
        // The answer came, and this device could not keep it: said as such, not as a failed download.
        case CloudServiceResult::kDeviceStorageFull:
            return titled(core ? "download_file_failed" : "get_photo_failed", "message_device_storage_full");
        case CloudServiceResult::kLocalWriteFailed:
            return titled(core ? "download_file_failed" : "get_photo_failed", "message_local_write_failed");
        // Codes 23 and 24 have texts that speak of copying a file, so the image kinds fall back to
        // their general alert. Codes 26 and 27 below read the same for every kind.
        case 23:
            return core ? downloadsTitleOnly("FileCopySourceErrorMessage") : other;
        case 24:
            return core ? downloadsTitleOnly("FileCopyDestErrorMessage") : other;
        case 26:
            return downloadsTitleOnly("message_error_bad_requst_400");
        case 27:
            return downloadsTitleOnly("message_network_error_ex_css");
        default:
            return other;
    }
}

namespace {

void showDownloadAlert(const AlertKeys& keys) {
    // Both conditions are needed: the message is dereferenced in this branch, and keys with a
    // title must go through showAlert.
    if (keys.titleKey.empty() && keys.messageKey) {
        NeighbourServices::alertWithMessage(ns::localizedString(*keys.messageKey));
    } else {
        StorageServiceLogic::showAlert(keys);
    }
}

// The alert of a download of an image kind and, for a file being updated, the refresh.
void showImageDownloadAlert(DownloadKind kind, std::int64_t result, bool hasBytes) {
    // The page path flag and the options are neutral values, since downloadAlert reads them for
    // Core alone. A conflict always has keys for the image kinds, so the refresh inside this block
    // is not lost.
    if (auto keys = StorageServiceLogic::downloadAlert(kind, result, false, hasBytes, nullptr)) {
        showDownloadAlert(*keys);
        if (result == CloudServiceResult::kConflict) postFolderNeedRefresh();
    }
}

}  // namespace

// Returns true only when the file was rewritten. An unreadable, undecodable or small enough
// picture gives false and leaves the file as it was.
bool StorageServiceLogic::halveLargePageImage(const std::string& path) {
    // The page's picture came from the server: decoded in the picture decoder's process.
    const auto bytes = ns::FileManager::readFile(path);
    auto image = bytes ? ui::imageFromData(*bytes, ui::kPictureDecodeLimits) : nullptr;
    if (!image) return false;
    const cg::Size size = image->size();
    // The limit is on the pixel count, not on a side. Halving both sides leaves a quarter of the
    // pixels: 4000 x 3000 becomes 2000 x 1500, from 12 to 3 million. It is done once, not repeated
    // until the limit is met.
    if (size.width * size.height <= kPageImagePixelLimit) return false;
    const cg::Size half{size.width / 2, size.height / 2};
    auto smaller = ui::Image::render(half, 1.0, false, [&](cg::Context& ctx) {
        image->draw(ctx, cg::Rect{cg::Point{0, 0}, half});
    });
    if (!smaller) return false;
    auto jpeg = smaller->jpegData(1.0);
    // Written over the same path, so a path already handed to the settings or the viewer stays
    // valid. The content is JPEG whatever the extension says, and mode 0600 leaves it to the
    // owner.
    return jpeg && ns::FileManager::writeFile(path, *jpeg, true, mode_t(0600));
}

// The core of the file downloads. `data` is an out parameter and is replaced in both branches:
// offline it holds the stored content or null, online it is the buffer shared with the command.
// With isPDFView the caller gets just the code, without an alert and without a change of the
// current command.
std::shared_ptr<CloudResponse> StorageServiceLogic::downloadFile(
    std::shared_ptr<ns::Data>& data, const std::optional<std::string>& filePath, std::int64_t targetFileSize,
    const std::optional<std::string>& timestamp, bool offlineFile, bool isPDFView,
    const std::optional<std::string>& localFile, bool isBriefCaseFile, const OptionDictionary* option) {
    auto response = std::make_shared<CloudResponse>();
    if (offlineFile) {
        auto bytes = CloudServiceCommand::read2CmdFromOffLineFile(filePath, isBriefCaseFile);
        data = bytes ? std::make_shared<ns::Data>(std::move(*bytes)) : nullptr;
        // An offline read has one failure code and no alert; telling the user is left to the
        // caller.
        response->setRes(data ? CloudServiceResult::kSuccess : CloudServiceResult::kFailure);
        return response;
    }
    // Has to be made before the command, which takes this very buffer. From here on `data` is not
    // null, though it may be empty after a failure.
    data = std::make_shared<ns::Data>();
    const std::string path = filePath.value_or("");
    auto command = makeDownload(localFile, Path::urlPathFromPath(filePath), data);
    auto options = inputOptions(command);
    // This replaces the whole dictionary, so it must come before the single keys are written:
    // size, timestamp and cache flag then win over equal keys of the caller.
    if (option) *options = *option;
    (*options)[CommandOptionKey::kTotalSize] = std::to_string(targetFileSize);
    if (timestamp && !timestamp->empty()) (*options)[CommandOptionKey::kTimestamp] = *timestamp;
    auto settings = commonAppDelegate::settings();
    // A one-time flag: it is cleared before the request runs, so only one first-page request
    // carries it, even if that request fails.
    if (isFirstPdfPage(path) && settings && settings->isNotUseCacheForPDFFirst()) {
        (*options)[CommandOptionKey::kIsNotUseCacheForPDFFirst] = "1";
        settings->setIsNotUseCacheForPDFFirst(false);
    }
    if (!isPDFView) commonAppDelegate::setCurrentCmd(command);
    // Two path families ask for an API version of their own; for other paths this function sets
    // none. It follows the copy of the caller's options, which would replace the dictionary.
    if (path.starts_with("/MEMOFILE/")) {
        command->setInputOptionValue(std::string("2.0"), std::string(CommandOptionKey::kApiVersion));
    } else if (path.starts_with("/CHATPLAIN/")) {
        command->setInputOptionValue(std::string("2.1"), std::string(CommandOptionKey::kApiVersion));
    }
    const std::int64_t result = runCommand(command);
    // Read before the result is judged, so the response carries the moved path on failure too.
    // When set, the file is there and not at the localFile that was passed in.
    if (auto moved = outputOption(command, CommandOptionKey::kOutLocalFileMoved); moved && !moved->empty()) {
        response->setLocalFileMoved(*moved);
    }
    response->setRes(result);
    // The PDF view ends here with any code; its caller has to look at the result itself.
    if (result == CloudServiceResult::kSuccess || isPDFView) return response;
    const bool pagePath = Path::isPdfPath(filePath);
    if (auto keys = downloadAlert(DownloadKind::Core, result, pagePath, !data->empty(), option)) {
        showDownloadAlert(*keys);
        if (result == CloudServiceResult::kConflict) {
            // Missing settings count as "do refresh". The check sits inside the alert block, so a
            // conflict on a page path, which has no alert here, posts no refresh either.
            if (!settings || !settings->isNotRefreshWhenOpenUpdatedFile()) {
                // The finished command is let go before the notification goes out, so observers of
                // the refresh do not find it as the current one.
                commonAppDelegate::setCurrentCmd(nullptr);
                postFolderNeedRefresh();
            }
        }
    }
    return response;
}

// Online this is downloadFile with a target file. Offline it blocks the caller until the copy ends
// or is cancelled, yet keeps its run loop turning, so events, the cancel button among them, are
// still handled meanwhile.
std::shared_ptr<CloudResponse> StorageServiceLogic::downloadFileToFile(
    const std::string& localFile, const std::optional<std::string>& filePath, std::int64_t targetFileSize,
    const std::optional<std::string>& timestamp, bool offlineFile, bool isPDFView, bool isBriefCaseFile,
    const OptionDictionary* option) {
    auto response = std::make_shared<CloudResponse>();
    if (!offlineFile) {
        // Needed for the signature only; the caller of this function gets the file and the
        // response, not this buffer.
        std::shared_ptr<ns::Data> data;
        auto core = downloadFile(data, filePath, targetFileSize, timestamp, false, isPDFView, localFile,
                                 isBriefCaseFile, option);
        response->copyself(*core);
        return response;
    }
    // The offline copy: a worker copies the content while this thread turns its run loop and
    // shows the progress on a placeholder command.
    auto placeholder = CommandFactory::makeGetCommand(std::nullopt, std::nullopt, nullptr);
    commonAppDelegate::setCurrentCmd(placeholder);
    auto copy = std::make_shared<OffLineCopy>();
    // Everything is captured by value. After a cancel this function may return while the worker
    // still runs, so a reference to a local or a parameter would dangle.
    ns::dispatch::globalQueue().async([copy, filePath, localFile, isBriefCaseFile] {
        // Reading starts behind the leading block of the offline file, so the copy holds the
        // content alone.
        std::uint64_t readingIndex = CloudServiceCommand::kOffLineHeaderSize;
        // Stored before the lock is taken and before `finished` is set; the waiting loop relies on
        // that order.
        copy->result.store(CloudServiceCommand::read2CmdFromOffLineFileLocalFilePath(filePath, localFile, readingIndex,
                                                                                    &copy->stop, isBriefCaseFile));
        std::lock_guard<std::mutex> ending(copy->ending);
        // Cancelled: the caller was told 4 and expects no file.
        if (copy->stop.load()) ns::FileManager::removeItem(localFile);
        copy->finished.store(true);
    });
    // The bytes copied so far: the size of the target (the read offset less the leading block).
    const auto showProgress = [&] {
        // An unknown or zero size shows no progress and also keeps the division below from
        // dividing by zero.
        if (targetFileSize <= 0) return;
        // Until the worker has created the file there are no attributes and the copied size counts
        // as 0, so the progress starts at the leading block divided by the target size.
        const auto attributes = ns::FileManager::attributesOfItem(localFile);
        const double copied = attributes ? static_cast<double>(attributes->size) : 0.0;
        placeholder->setProgress(static_cast<float>(
            (copied + static_cast<double>(CloudServiceCommand::kOffLineHeaderSize)) /
            static_cast<double>(targetFileSize)));
    };
    auto& loop = ns::RunLoop::current();
    // The cancel is looked at before the end of the copy: a cancel raised for this request (also
    // before it began, or while the worker finished a small file first) is taken by it, never
    // left raised for the next request the main thread waits for.
    for (;;) {
        // The exchange reads and clears the flag in one step, so a single cancel ends a single
        // request.
        if (requestCancelFlag.exchange(false)) {
            std::lock_guard<std::mutex> ending(copy->ending);
            copy->stop.store(true);
            // If the worker is already finished, it looked at `stop` while it was still false and
            // kept the file, so the removal falls to this side. If not, the worker still has to
            // take the lock, will then see `stop` and removes the file itself.
            if (copy->finished.load()) ns::FileManager::removeItem(localFile);
            break;
        }
        if (copy->finished.load()) break;
        showProgress();
        // Sleeps in the run loop and not in a plain wait, which would freeze the caller's events.
        // With slices of 0.05 s the two flags are looked at about 20 times a second.
        loop.runUntil(ns::Date::now().secondsSince1970 + kRunLoopSlice);
    }
    // The loop may end between two slices, so the last state is set once more and given one slice
    // to be drawn before the placeholder is dropped.
    showProgress();
    loop.runUntil(ns::Date::now().secondsSince1970 + kRunLoopSlice);
    commonAppDelegate::setCurrentCmd(nullptr);
    // The worker's result only when the copy ran to its end; it never writes into the response.
    response->setRes(copy->stop.load() ? CloudServiceResult::kCancelled : copy->result.load());
    return response;
}

namespace {

// One counter for the process, created on first use. The fileInformation overload of
// downloadFileToFile raises and lowers it on different threads, hence the atomic.
std::atomic<int>& pageImageOpenings() {
    static std::atomic<int> underWay{0};
    return underWay;
}

}  // namespace

// Counts page images that are downloaded but whose completion has not yet returned; zero means no
// halving or completion is pending.
int StorageServiceLogic::pageImageOpeningsUnderWay() { return pageImageOpenings().load(); }

// Opens a file for viewing: it picks the remote path and the local target, downloads into a work
// file beside that target and then calls successProcess with whether the file was moved. On
// failure successProcess is not called. For page images the function returns before the completion
// has run, so callers must not expect its effects yet.
std::shared_ptr<CloudResponse> StorageServiceLogic::downloadFileToFile(const std::shared_ptr<fileInformation>& info,
                                                                       const OptionDictionary* option,
                                                                       const std::function<void(bool)>& successProcess,
                                                                       const SlidePageModel* model) {
    auto response = std::make_shared<CloudResponse>();
    if (!info) {
        response->setRes(CloudServiceResult::kFailure);
        return response;
    }
    const std::string displayName = info->displayName().value_or("");
    // The display name comes from the server: it names a file of the temporary store and never
    // a path of its own.
    const bool safeName = !displayName.empty() && displayName.find('/') == std::string::npos &&
                          displayName != "." && displayName != "..";
    std::string localTarget = safeName ? Path::fullPathOfTempFile(displayName, std::nullopt) : "";
    std::optional<std::string> remotePath = info->uk();
    bool pageImage = false;
    auto config = commonAppDelegate::configDefine();
    // In this case the first page is fetched as an image in place of the whole file. Offline the
    // stored file is used, as a page image has to be asked of the server.
    if (info->fileExt() == 8 && config && config->enablePDFViewer() && !info->isOffLineMode()) {
        remotePath = Path::pdfPathFromFilePath(remotePath).value_or("") + "?pageno=1";
        localTarget = safeName ? pageImagePath(displayName) : "";
        pageImage = true;
    }
    const bool slideFirstPage = optionIs(option, kIsOpenSlideFirstPage, "1");
    if (slideFirstPage && model) {
        // Page numbers in the URL start at 1, the model's index at 0. "/FILE/a/b.pdf" with index 0
        // becomes "/PDF/FILE/a/b.pdf?pageno=1", and "/SHAREFILE/..." gets "/SHAREPDF" in front. A
        // path with another start is kept and just gets the page number.
        std::string pdf = model->fullPathPDF;
        if (pdf.starts_with("/FILE/")) {
            pdf = "/PDF" + pdf;
        } else if (pdf.starts_with("/SHAREFILE/")) {
            pdf = "/SHAREPDF" + pdf;
        }
        remotePath = pdf + ns::format("?pageno=%ld", static_cast<long>(model->indexPageNo + 1));
        localTarget = safeName ? pageImagePath(displayName) : "";
        pageImage = true;
    }
    // The order of these steps decides: the brief case path is built from whatever was chosen
    // above, and a picture model below replaces the remote path altogether. Neither changes the
    // local target.
    if (info->isBriefCaseFile()) {
        remotePath = briefCaseStorePath(remotePath.value_or(""));
    }
    if (model && model->isImagePIC) remotePath = model->fullPathPDF;
    // Empty when the display name was refused above. Checked before the activity indicator comes
    // up, so this early return has nothing to hide again.
    if (localTarget.empty()) {
        showDownloadAlert(titled("warning", "download_file_failed"));
        response->setRes(CloudServiceResult::kFailure);
        return response;
    }

    if (info->isOffLineMode()) {
        commonAppDelegate::showActivitorLoadingWithCancelButton();
    } else {
        commonAppDelegate::showActivitorWithCancelButton();
    }
    if (pageImage) commonAppDelegate::stopTimer();

    // The download gets a fresh name rather than the display name, so a failed attempt can be
    // deleted without touching a file that already stands at the target.
    std::string workName = createNewPathUKValue();
    // Page options go into the name: "abc" with page "3" becomes "abc_p3", and with the target's
    // extension "abc_p3.jpg".
    for (const char* pageOption : {kIndexPDF2JPGView, kIndexSlide2JPGView}) {
        if (!option) break;
        if (auto it = option->find(pageOption); it != option->end()) workName = ns::format("%@_p%@", workName, it->second);
    }
    const std::string extension = ns::pathExtension(localTarget);
    if (!extension.empty()) workName += "." + extension;
    const std::string workFile = ns::appendingPathComponent(ns::deletingLastPathComponent(localTarget), workName);
    // Tells the client, under the work file's name, which target and remote path belong to it;
    // done before the request starts, so the entries exist while it runs.
    if (auto client = commonAppDelegate::cloudSrv()) {
        client->setDicLocalFileUK1Value(workFile, localTarget);
        client->setDicLocalFileUK2Value(workFile, remotePath);
    }

    // isPDFView is false, so the ordinary alerts are shown further down and only the page-image
    // conflict is left to this function.
    auto result = downloadFileToFile(workFile, remotePath, static_cast<std::int64_t>(info->fileSize()),
                                     info->timestamp(), info->isOffLineMode(), false, info->isBriefCaseFile(), option);
    response->copyself(*result);
    // Placed before the result is looked at, so the indicator goes away on success, failure and
    // cancel alike.
    commonAppDelegate::hideActivitor();

    const std::int64_t code = response->res();
    // A missing first slide page goes on to the completion, but the response keeps kNotFound, so
    // the caller can still tell. No file need exist then; halveLargePageImage returns false when
    // it cannot read one.
    const bool success = code == CloudServiceResult::kSuccess || (code == CloudServiceResult::kNotFound && slideFirstPage);
    if (!success) {
        // A failed or cancelled download may leave a partial file under the work name.
        ns::FileManager::removeItem(workFile);
        if (pageImage && code == CloudServiceResult::kConflict) {
            showDownloadAlert(downloadsTitleOnly(kFileUpdating));
            postFolderNeedRefresh();
        }
        return response;
    }
    const auto moved = response->localFileMoved();
    const bool wasMoved = moved && !moved->empty();
    // From here on the moved path, if there is one, stands for the work file; both the settings
    // and the halving must use it.
    const std::string resultPath = wasMoved ? *moved : workFile;
    if (auto settings = commonAppDelegate::settings()) settings->setLocalPathOfCurrentFile(resultPath);
    if (pageImage) {
        // The page's picture came from the server: a large one is halved off the main thread
        // (decoded in the picture decoder's helper), and the completion runs once it is.
        pageImageOpenings().fetch_add(1);
        // Captures copies, since this function returns while the work is still queued.
        ns::dispatch::globalAsync([resultPath, successProcess, wasMoved] {
            // The return value does not matter: a picture that is small or cannot be decoded stays
            // as it is, and the completion runs all the same.
            halveLargePageImage(resultPath);
            ns::dispatch::mainAsync([successProcess, wasMoved] {
                if (successProcess) successProcess(wasMoved);
                // Lowered after the completion, so pageImageOpeningsUnderWay is still above zero
                // while successProcess runs.
                pageImageOpenings().fetch_sub(1);
            });
        });
        return response;
    }
    // Other files need no further work, so their completion runs on the calling thread before the
    // return.
    if (successProcess) successProcess(wasMoved);
    return response;
}

// Blocks until the bytes are there and calls successProcess on the same thread. It is not called
// for a null info, a failure or a cancel.
void StorageServiceLogic::downloadFileToMemory(
    const std::shared_ptr<fileInformation>& info,
    const std::function<void(std::shared_ptr<const ns::Data>)>& successProcess) {
    if (!info) return;
    commonAppDelegate::showActivitorWithCancelButton();
    std::shared_ptr<ns::Data> data;
    auto response = downloadFile(data, info->uk(), static_cast<std::int64_t>(info->fileSize()), info->timestamp(),
                                 info->isOffLineMode(), false, std::nullopt, info->isBriefCaseFile(), nullptr);
    commonAppDelegate::hideActivitor();
    if (response->res() == CloudServiceResult::kSuccess && successProcess) successProcess(data);
}

// Unlike the file downloads, the offline case reads the stored copy directly, without a command or
// an alert. The result may be null, so callers must check the pointer before the code.
std::shared_ptr<CloudResponse> StorageServiceLogic::downloadImage(const std::optional<std::string>& filePath,
                                                                  std::int64_t targetFileSize,
                                                                  const std::optional<std::string>& timestamp,
                                                                  bool offlineFile) {
    auto response = std::make_shared<CloudResponse>();
    if (offlineFile) {
        const auto source = Path::getOffLineLocalPath(filePath);
        if (!source || !ns::FileManager::fileExists(*source)) {
            response->setRes(CloudServiceResult::kNotFound);
            return response;
        }
        auto bytes = ns::FileManager::readFile(*source);
        // A copy that exists but cannot be read gives null, whereas a missing one gives a response
        // with kNotFound.
        if (!bytes) return nullptr;
        // Drops the leading block. A file shorter than that block gives empty data, as the min
        // keeps the start iterator from passing the end.
        const std::size_t skip = std::min(bytes->size(), CloudServiceCommand::kOffLineHeaderSize);
        response->setImageData(std::make_shared<const ns::Data>(bytes->begin() + static_cast<std::ptrdiff_t>(skip),
                                                                bytes->end()));
        response->setRes(CloudServiceResult::kSuccess);
        return response;
    }
    auto buffer = std::make_shared<ns::Data>();
    // Escaped like every other download: a blank or a non-ASCII name would make no valid request.
    auto command = makeDownload(std::nullopt, Path::urlPathFromPath(filePath), buffer);
    auto options = inputOptions(command);
    (*options)[CommandOptionKey::kTotalSize] = std::to_string(targetFileSize);
    if (timestamp && !timestamp->empty()) (*options)[CommandOptionKey::kTimestamp] = *timestamp;
    commonAppDelegate::setCurrentCmd(command);
    const std::int64_t result = runCommand(command);
    response->setRes(result);
    // A copy, because the command shares the buffer; the response's bytes are const and no longer
    // change with it.
    response->setImageData(std::make_shared<const ns::Data>(*buffer));
    // Success with an empty buffer comes here too, as downloadAlert treats it as a failed photo.
    if (result != CloudServiceResult::kSuccess || buffer->empty()) {
        showImageDownloadAlert(DownloadKind::Image, result, !buffer->empty());
    }
    return response;
}


// Builds "/FILE/a.jpg?thumbnail=120x120" from "/FILE/a.jpg" and 120. The path is taken as given,
// so a caller that sends the result as a request has to escape it first.
std::string StorageServiceLogic::offlineThumbnailURL(const std::string& filePath, std::int64_t size) {
    return ns::format("%@?thumbnail=%ldx%ld", filePath, static_cast<long>(size), static_cast<long>(size));
}

// Gives a file name, not a full path; downloadThumbnailImage places it in the image category. The
// size is part of the name, so thumbnails of one file in different sizes do not overwrite each
// other.
std::string StorageServiceLogic::offlineThumbnailPath(const std::string& filePath, std::int64_t size) {
    // Every separator of the URL is escaped: the name never leaves the thumbnail folder.
    const auto escaped = Path::urlPathFromPath(offlineThumbnailURL(filePath, size), std::string("/:?-=."));
    return escaped.value_or("") + ".jpg";
}

namespace {

std::shared_ptr<CloudServiceCommand> makeThumbnailDownload(const std::optional<std::string>& filePath,
                                                           std::int64_t sizeOption,
                                                           const std::optional<std::string>& timestamp,
                                                           const std::shared_ptr<ns::Data>& buffer) {
    // The path is escaped before the query is added; the other way round, the "?" and "=" of the
    // thumbnail query could be escaped as well.
    auto command = makeDownload(
        std::nullopt,
        StorageServiceLogic::offlineThumbnailURL(Path::urlPathFromPath(filePath).value_or(""), sizeOption), buffer);
    command->setUserInfo(CalendarDataManager::kThumbnailDownloadUserInfo);
    auto options = inputOptions(command);
    if (timestamp && !timestamp->empty()) (*options)[CommandOptionKey::kTimestamp] = *timestamp;
    (*options)[CommandOptionKey::kDownLoadOnce] = "1";
    return command;
}

}  // namespace

std::shared_ptr<CloudResponse> StorageServiceLogic::downloadThumbnailData(const std::optional<std::string>& filePath,
                                                                          std::int64_t sizeOption,
                                                                          const std::optional<std::string>& timestamp) {
    auto response = std::make_shared<CloudResponse>();
    auto buffer = std::make_shared<ns::Data>();
    auto command = makeThumbnailDownload(filePath, sizeOption, timestamp, buffer);
    commonAppDelegate::setCurrentCmd(command);
    const std::int64_t result = runCommand(command);
    response->setRes(result);
    // The bytes are moved out, so the buffer must not be read after this; the checks below ask the
    // response for them.
    response->setImageData(std::make_shared<const ns::Data>(std::move(*buffer)));
    if (result != CloudServiceResult::kSuccess || response->imageData()->empty()) {
        showImageDownloadAlert(DownloadKind::Thumbnail, result, !response->imageData()->empty());
    }
    return response;
}

// Three ways: queued on the client, fetched at once, or drawn from the offline copy. Offline, a
// missing copy gives null, and later failures give a response without an image, so both have to be
// handled.
std::shared_ptr<CloudResponse> StorageServiceLogic::downloadThumbnailImage(
    const std::optional<std::string>& filePath, std::int64_t sizeOption, const std::optional<std::string>& timestamp,
    bool offlineFile, bool isAsynchronousType, bool isBriefCaseFile) {
    auto response = std::make_shared<CloudResponse>();
    const std::string key = filePath.value_or("");
    if (!offlineFile) {
        if (isAsynchronousType) {
            // The buffer belongs to the command alone, since this function does not wait for the
            // bytes.
            auto command = makeThumbnailDownload(filePath, sizeOption, timestamp, std::make_shared<ns::Data>());
            auto client = commonAppDelegate::cloudSrv();
            // Entered with the manager before the client gets the command, so it is already known
            // there when the answer comes.
            if (auto manager = commonAppDelegate::calDataManger()) manager->addToDo(command);
            if (client) client->doCommand(2, command);
            // This code says nothing about the picture, which is not in this response; it arrives
            // later through the command.
            response->setRes(CloudServiceResult::kSuccess);
            return response;
        }
        response = downloadThumbnailData(filePath, sizeOption, timestamp);
        const auto& bytes = *response->imageData();
        // downloadThumbnailData sets the image data on every path, so the reference above is
        // valid; no bytes give no image and skip the decoder.
        response->setThumbnailImage(bytes.empty() ? nullptr : ui::thumbnailFromData(bytes));
        return response;
    }

    // Offline: drawn from the offline copy, without request or alert.
    const std::string sourceKey = isBriefCaseFile ? briefCaseStorePath(key) : key;
    const auto source = Path::getOffLineLocalPath(sourceKey);
    if (!source || !ns::FileManager::fileExists(*source)) return nullptr;
    auto bytes = ns::FileManager::readFile(*source);
    if (!bytes) return response;
    const std::size_t skip = std::min(bytes->size(), CloudServiceCommand::kOffLineHeaderSize);
    const ns::Data body(bytes->begin() + static_cast<std::ptrdiff_t>(skip), bytes->end());
    // The copy is the whole picture: decoded at the thumbnail's size, never whole.
    auto image = ui::thumbnailFromData(body, static_cast<std::uint32_t>(std::clamp<std::int64_t>(sizeOption, 1, ui::kThumbnailDecodeLimits.maxSide)));
    if (!image) return response;
    const cg::Size size = image->size();
    // Keeps the scaling below from dividing by zero.
    if (size.width <= 0 || size.height <= 0) return response;
    const double n = static_cast<double>(sizeOption);
    double width = 0;
    double height = 0;
    // The longer side becomes n and the other follows the ratio: with n = 120, 400 x 300 gives 120
    // x 90 and 300 x 400 gives 90 x 120. A square takes the second branch and gives 120 x 120.
    if (size.width > size.height) {
        width = n;
        height = size.height * n / size.width;
    } else {
        width = size.width * n / size.height;
        height = n;
    }
    auto thumbnail = scaleAndRotateImage(image, width, height);
    if (!thumbnail) return response;
    auto encoded = thumbnail->jpegData(1.0);
    // PNG is the fallback when no JPEG can be made; the file keeps its ".jpg" name even then.
    if (!encoded || encoded->empty()) encoded = thumbnail->pngData();
    // Named after the caller's key and not the brief case path the source was read from, so a
    // later lookup needs only the path and the size.
    const std::string name = offlineThumbnailPath(key, sizeOption);
    const std::string path = Path::fullPathOfTempFile(name, std::string(Path::kCategoryImage));
    // The image is set only after the file is written, so a response with an image from this
    // branch also has a valid path and kSuccess.
    if (!encoded || path.empty() || !ns::FileManager::writeFile(path, *encoded, true, mode_t(0600))) return response;
    if (commonAppDelegate::isIPad()) {
        // Registers the bare file name under the thumbnail URL, the unescaped form that includes
        // the size.
        commonAppDelegate::object()->setThumbnailImageName(offlineThumbnailURL(key, sizeOption), name);
    }
    response->setThumbnailImage(thumbnail);
    response->setThumbnailImagePath(path);
    response->setRes(CloudServiceResult::kSuccess);
    return response;
}
