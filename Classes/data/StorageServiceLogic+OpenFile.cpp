// The file-opening dispatcher: the gates that may stop an opening (an upload of the file still
// running, a copy into it, the lock of another user), the offline access record, and the choice of
// viewer by the file's kind with what that viewer needs fetched first.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicOpening.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "Classes/data/CloudResponse.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/NavigationController.h"

namespace {

using Options = fileopening::Options;
using OpenFileOptions = StorageServiceLogic::OpenFileOptions;
using NavigationPtr = std::shared_ptr<ui::NavigationController>;

constexpr std::int64_t kKindPicture = 2;
constexpr std::int64_t kKindMedia = 3;
constexpr std::int64_t kKindText = 5;
constexpr std::int64_t kKindAudio = 6;
constexpr std::int64_t kKindPdf = 8;
constexpr std::int64_t kKindXbd = 9;
constexpr std::int64_t kKindXdw = 10;
constexpr std::int64_t kKindShortcut = 21;
constexpr std::int64_t kKindHtml = 22;
constexpr std::int64_t kKindEhtml = 23;
constexpr std::int64_t kKindSlideList = 27;
constexpr std::int64_t kKindOther = 0;

struct SlideReader {
    std::mutex lock;
    StorageServiceLogic::SlideListReader reader;
};

SlideReader& slideReader() {
    static SlideReader instance;
    return instance;
}

std::string lowerExtension(const std::optional<std::string>& name) {
    return ns::lowercase(ns::pathExtension(name.value_or("")));
}

void alertTitle(const char* key) {
    StorageServiceLogic::showAlert({key, std::nullopt});
}

// A tap that opens no screen says so, rather than nothing happening.
void alertCannotOpen() {
    StorageServiceLogic::showAlert({"title_error", std::string("message_format_unknown")});
}

// UTF-16 units of valid UTF-8 (what stringFromTextData gives): one per byte that starts a
// character, one more per four-byte character. Eight bytes at a time: a memo is read whole on
// every opening, and most of it is not ASCII. Each byte's count (0, 1 or 2) is summed in its own
// lane of a word, and the lanes are added up once per 127 words (before a lane could pass 255):
// no bit count per word, which the baseline instruction set does not have (a library call each).
std::size_t openingUtf16UnitsOfValidUtf8(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
    constexpr std::size_t kWordsPerSum = 127;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i + 8 <= text.size()) {
        std::uint64_t lanes = 0;
        for (std::size_t words = 0; words < kWordsPerSum && i + 8 <= text.size(); ++words, i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            // Per byte, in its top bit: 10xxxxxx (continues a character) and 1111xxxx (starts a
            // four-byte one). The shifts move each byte's lower bits under its own top bit.
            const std::uint64_t continuation = w & ~(w << 1) & kHighBits;
            const std::uint64_t fourByteLead = w & (w << 1) & (w << 2) & (w << 3) & kHighBits;
            lanes += (kLowBits - (continuation >> 7)) + (fourByteLead >> 7);
        }
        // Byte lanes into four 16-bit lanes, then their sum into the top 16 bits.
        const std::uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
        units += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        units += ((b & 0xC0) != 0x80 ? 1 : 0) + (b >= 0xF0 ? 1 : 0);
    }
    return units;
}

// The text rules: decoded text of at most 100,000 UTF-16 units opens in the editor of its kind.
// `text` is valid UTF-8 (decoded by stringFromTextData).
void openText(const std::shared_ptr<fileInformation>& info, std::optional<std::string> text, bool readonly,
              const NavigationPtr& navigationController) {
    // A UTF-16 unit takes at least one byte: a text of no more bytes than the limit is within it.
    if (text->size() > StorageServiceLogic::kMemoTextLimit &&
        openingUtf16UnitsOfValidUtf8(*text) > StorageServiceLogic::kMemoTextLimit) {
        StorageServiceLogic::showAlert({"alert", std::string("message_max_text_count")});
        return;
    }
    // The editors read the text from the settings (initialContentOfCurrentFile): it moves there
    // whole, without a copy, and the openers are handed it only when there are no settings.
    std::optional<std::string> content;
    if (auto settings = commonAppDelegate::settings()) {
        settings->setInitialContentOfCurrentFile(std::move(text));
    } else {
        content = std::move(text);
    }
    if (info->isBinder()) {
        StorageServiceLogic::openBinderMemoViewerContent(info, content, readonly, navigationController);
    } else if (info->uk().value_or("").starts_with("/CHATPLAIN/")) {
        StorageServiceLogic::openChatMemoViewer(info, content, readonly, navigationController);
    } else {
        StorageServiceLogic::openMemoViewer(info, content, readonly, navigationController);
    }
}

void fetchThen(const std::shared_ptr<fileInformation>& info, const std::function<void(bool)>& then) {
    StorageServiceLogic::downloadFileToFile(info, nullptr, then);
}

void openPdf(const std::shared_ptr<fileInformation>& info, const Options& option,
             const NavigationPtr& navigationController) {
    auto record = commonAppDelegate::configDefine();
    auto settings = commonAppDelegate::settings();
    if (record && record->enablePDFViewer() && !info->isOffLineMode()) {
        if (settings) {
            settings->setIsNotUseCacheForPDFFirst(false);
            // The page count must be this file's: a count left by an earlier PDF decides nothing.
            settings->setPdfImageViewerPageCount(-1);
        }
        const StorageServiceLogic::OptionDictionary firstPage{{"indexPDF2JPGView", "0"}};
        StorageServiceLogic::downloadFileToFile(info, &firstPage, [=](bool moved) {
            if (settings && settings->pdfImageViewerPageCount() == -1) {
                settings->setIsNotUseCacheForPDFFirst(true);
                fetchThen(info, [=](bool movedAgain) {
                    StorageServiceLogic::openPdfImageViewer(info, movedAgain, navigationController, option);
                });
                return;
            }
            StorageServiceLogic::openPdfImageViewer(info, moved, navigationController, option);
        });
        return;
    }
    if (record && record->useCustomizedPdfViewer()) {
        fetchThen(info, [=](bool) { StorageServiceLogic::openPdfViewer(info, navigationController); });
        return;
    }
    fetchThen(info, [=](bool) { StorageServiceLogic::openWebViewer(info, false, navigationController); });
}

void openSlideList(const std::shared_ptr<fileInformation>& info, const Options& option,
                   const NavigationPtr& navigationController) {
    auto config = commonAppDelegate::config();
    if (info->isOffLineMode()) {
        alertCannotOpen();
        return;
    }
    // Said with what it needs: a bare "cannot be shown" left the person guessing.
    if (!config || !config->isSupportServer2_7()) {
        StorageServiceLogic::showAlert({"title_error", std::string("message_slide_list_needs_slide_server")});
        return;
    }
    std::optional<std::string> text;
    StorageServiceLogic::downloadFileToMemory(info, [&text](std::shared_ptr<const ns::Data> data) {
        text = data ? stringFromTextData(*data) : std::optional<std::string>(std::string());
    });
    if (!text) return;
    if (auto settings = commonAppDelegate::settings()) settings->setInitialContentOfCurrentFile(*text);
    StorageServiceLogic::SlideListReader reader;
    {
        std::lock_guard guard(slideReader().lock);
        reader = slideReader().reader;
    }
    const auto firstRow = reader ? reader(*text) : std::nullopt;
    // A list without a readable first row has no page to show.
    if (!firstRow) {
        alertCannotOpen();
        return;
    }
    const StorageServiceLogic::OptionDictionary slideOptions{
        {"x-qvr-by-key", "0"},
        {"isOpenSlideFirstPage", "1"},
        {"SlideInfoUK", info->uk().value_or("")},
        {"SlideNum", ns::format("%ld", static_cast<long>(firstRow->second))},
        {"NotAddRangeHeader", "1"},
        {"indexSlide2JPGView", "0"},
    };
    const StorageServiceLogic::SlidePageModel model = firstRow->first;
    StorageServiceLogic::downloadFileToFile(
        info, &slideOptions,
        [=](bool moved) {
            auto slideOption = std::make_shared<OpenFileOptions>(*option);
            slideOption->set("isOpenSlideFile", "1");
            StorageServiceLogic::openPdfImageViewer(info, moved, navigationController, slideOption);
        },
        &model);
}

void openPicture(const std::shared_ptr<fileInformation>& info, const Options& option,
                 const NavigationPtr& navigationController) {
    const bool alone = option->isOn("willOpenCalendarLogFile") || option->isOn("willOpenFvrtFile") ||
                       option->isOn("willOpenChatTempFile");
    if (alone) {
        if (auto manager = commonAppDelegate::calDataManger()) manager->setPicArray({info});
    }
    StorageServiceLogic::openPicViewer(info, navigationController);
}

// The dispatch table, in its order.
void dispatchByKind(const std::shared_ptr<fileInformation>& info, const Options& option, bool readonly,
                    const NavigationPtr& navigationController) {
    const std::int64_t kind = info->fileExt();
    const auto displayName = info->displayName();
    const std::string extension = lowerExtension(displayName);
    if (kind == kKindXbd || kind == kKindXdw) {
        fileopening::openWithOtherApp(info, false);
        return;
    }
    if (kind == kKindText) {
        StorageServiceLogic::downloadFileToMemory(info, [=](std::shared_ptr<const ns::Data> data) {
            auto text = data ? stringFromTextData(*data) : std::optional<std::string>(std::string());
            if (text) openText(info, std::move(text), readonly, navigationController);
        });
        return;
    }
    if (kind == kKindAudio && displayName.value_or("").ends_with(".caf")) {
        auto response = StorageServiceLogic::downloadFileToFile(info, nullptr, [](bool) {});
        if (response && response->res() == CloudServiceResult::kSuccess) {
            auto settings = commonAppDelegate::settings();
            StorageServiceLogic::openRecordViewer(
                info, settings ? settings->localPathOfCurrentFile().value_or("") : std::string(),
                navigationController);
        }
        return;
    }
    const bool mediaName = extension == "mp3" || extension == "wav" || extension == "m4a" || extension == "qt";
    if (kind == kKindAudio || kind == kKindMedia || mediaName) {
        fetchThen(info, [=](bool) { StorageServiceLogic::openMoviePlayer(info, navigationController); });
        return;
    }
    if (kind == kKindPdf) {
        openPdf(info, option, navigationController);
        return;
    }
    if (kind == kKindSlideList) {
        openSlideList(info, option, navigationController);
        return;
    }
    if (kind == kKindEhtml || kind == kKindHtml) {
        const bool isEHTML = kind == kKindEhtml;
        fetchThen(info, [=](bool) { StorageServiceLogic::openWebViewer(info, isEHTML, navigationController); });
        return;
    }
    if (kind == kKindPicture) {
        openPicture(info, option, navigationController);
        return;
    }
    if (kind == kKindShortcut) {
        fileopening::openShortcut(info, option, navigationController);
        return;
    }
    if (kind == kKindOther) {
        if (extension == "tif" || extension == "tiff")
            fetchThen(info, [=](bool) { StorageServiceLogic::openWebViewer(info, false, navigationController); });
        else
            alertCannotOpen();
        return;
    }
    // A document converted for showing before (an office file) shows at once from its kept
    // conversion; the viewer fetches the document behind it. An offline copy is read as before.
    if (!info->isOffLineMode()) {
        if (auto kept = OpenerScreens::keptConversion(*info)) {
            StorageServiceLogic::openWebViewerOverKeptConversion(info, *kept, navigationController);
            return;
        }
    }
    fetchThen(info, [=](bool) { StorageServiceLogic::openWebViewer(info, false, navigationController); });
}

}  // namespace

void StorageServiceLogic::setSlideListReader(SlideListReader reader) {
    std::lock_guard guard(slideReader().lock);
    slideReader().reader = std::move(reader);
}

void StorageServiceLogic::openFile(const std::shared_ptr<fileInformation>& info, std::shared_ptr<OpenFileOptions> option,
                                   bool readonly, const std::shared_ptr<ui::NavigationController>& navigationController) {
    fileopening::openFile(info, std::move(option), readonly, navigationController, false);
}

std::shared_ptr<ui::View> fileopening::topView(const std::shared_ptr<ui::NavigationController>& navigationController) {
    auto top = navigationController ? navigationController->topViewController() : nullptr;
    return top ? top->view() : nullptr;
}

void fileopening::openFile(const std::shared_ptr<fileInformation>& info, Options option, bool readonly,
                           const std::shared_ptr<ui::NavigationController>& navigationController, bool accessLogged) {
    if (!info) return;
    if (!option) option = std::make_shared<OpenFileOptions>();

    // An upload of this device's copy still runs. A binder memo whose earlier Save waits on the
    // queue opens with the text that Save keeps, so that an edit goes on top of it.
    const std::string key = info->uk().value_or("");
    const std::string escapedKey = Path::urlPathFromPath(key).value_or(key);
    if ((commonAppDelegate::isUploading(key) || commonAppDelegate::isUploading(escapedKey)) && !info->isOffLineMode()) {
        if (info->isBinder()) {
            if (auto waiting = StorageServiceLogic::waitingUploadData(escapedKey)) {
                if (auto text = stringFromTextData(*waiting)) {
                    openText(info, std::move(text), readonly, navigationController);
                    return;
                }
            }
        }
        alertTitle("message_file_updating_please_try_again");
        return;
    }

    // A copy on the server into this file.
    if (info->actionType() == std::optional<std::string>("COPY")) {
        const auto copyState = info->actionFileType();
        if (copyState == std::optional<std::string>("1")) return;
        if (copyState == std::optional<std::string>("0") && !readonly) {
            StorageServiceLogic::SyncQuestion question;
            question.message = ns::localizedString("message_question_readonly_open_for_copying");
            question.buttons = {ns::localizedString("button_open"), ns::localizedString("alert_cancel")};
            StorageServiceLogic::askSyncQuestion(
                question, [info, option, navigationController, accessLogged](std::int64_t index) {
                    if (index == 0) fileopening::openFile(info, option, true, navigationController, accessLogged);
                });
            return;
        }
    }

    // The offline access record, written before the lock question whatever its answer.
    const std::int64_t kind = info->fileExt();
    if (!accessLogged && info->isFile() && info->isOffLineMode() && kind != kKindShortcut && kind != kKindPicture) {
        StorageServiceLogic::addOfflineAccessLog(info);
    }
    accessLogged = true;

    // The lock of another user: one question per opening.
    if (StorageServiceLogic::isLockedByOtherUser(info) && !option->isOn("AlertShowedLockingReadonlyOpen")) {
        StorageServiceLogic::SyncQuestion question;
        question.title = ns::format(ns::localizedString("custom_question_locking_readonly_open"),
                                    info->lockUserName().value_or(""));
        question.buttons = {ns::localizedString("button_open"), ns::localizedString("alert_cancel")};
        StorageServiceLogic::askSyncQuestion(question, [info, option, navigationController](std::int64_t index) {
            if (index != 0) return;
            auto reopen = std::make_shared<OpenFileOptions>(*option);
            reopen->set("AlertShowedLockingReadonlyOpen", "1");
            fileopening::openFile(info, reopen, true, navigationController, true);
        });
        return;
    }

    dispatchByKind(info, option, readonly, navigationController);
}
