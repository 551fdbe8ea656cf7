/*
 * Shows one document full screen and cleans up its local files on closing. loadView() picks the
 * route: a form page from its unpacked folder, a CSV as a text page, an office document as the
 * pages of its converted PDF, and other files straight in a web view. Slow work runs on workers
 * that hold copies and a weak pointer and report back on the main queue, where officeState_,
 * isCanceling_ and fileHandled_ decide whether a late result is shown or dropped. Closing goes
 * through cancelAction() and then viewDidDisappear(), which deletes local files unless
 * keepsLocalCopy() says otherwise.
 */
#include "Classes/viewers/DocViewController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <set>
#include <thread>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/viewers/Kolbrand.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/PDFView.h"
#include "platform/uikit/web/WebReadAccess.h"
#include "platform/xml/XmlText.h"

namespace {

// The overlay of the application delegate's main window over a view; nullptr where there is no
// main window (tests of the viewer alone).
std::shared_ptr<ui::View> showOverlay(const std::shared_ptr<ui::View>& over, const std::string& key) {
    if (!appDelegate || !appDelegate->varnholtSplitViewController) return nullptr;
    // Without a view of its own the overlay covers the split view. openForm() relies on this, as
    // it runs before the viewer's view is loaded.
    auto host = over ? over : appDelegate->varnholtSplitViewController->view();
    if (!host) return nullptr;
    return appDelegate->varnholtSplitViewController->showActivitorInSubView(host, ns::localizedString(key), false);
}

void hideOverlay(const std::shared_ptr<ui::View>& overlay) {
    VarnholtHDSplitViewController::hideActivitorInSubView(overlay);
}

std::string lowercased(std::string text) {
    // The bytes go through unsigned char because std::tolower is undefined for negative values,
    // which UTF-8 bytes above 127 are where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool docIsRealFolder(const std::string& path) {
    struct stat st {};
    // lstat() looks at the link itself, so a symbolic link to a folder answers false. openForm()
    // therefore moves a real directory into place and not a link that came out of the package.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void setCommonSettings(bool on) {
    if (auto delegate = commonAppDelegate::object()) delegate->setCommonSettings(on);
}

void allowRotation(bool on) {
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(on);
}

}  // namespace

// ------------------------------------------------------------------------------------------ making

DocViewController::DocViewController() = default;

DocViewController::~DocViewController() {
    // The worker shares ownership of the converter and the cancellation, so it may outlive the
    // viewer. Cancelling tells it to remove a newly converted PDF that nobody will show.
    if (conversion_) conversion_->cancel();
    if (webView_) {
        webView_->setNavigationDelegate({});
        webView_->setUIDelegate({});
        if (auto form = std::dynamic_pointer_cast<EHTMLWebView>(webView_)) form->setEhtmlDelegate({});
    }
}

std::shared_ptr<DocViewController> DocViewController::initWithDisplayName(const std::string& displayName,
                                                                          const std::string& fileuk,
                                                                          const std::string& filetimestamp,
                                                                          bool isEHTML, bool isReadOnly,
                                                                          bool isOffline) {
    auto viewer = std::make_shared<DocViewController>();
    viewer->displayName_ = displayName;
    viewer->fileuk_ = fileuk;
    viewer->filetimestamp_ = filetimestamp;
    viewer->isEHTML_ = isEHTML;
    viewer->isReadOnly_ = isReadOnly;
    viewer->isOffline_ = isOffline;
    // The path is taken once, here, from the settings' current file. It has to be known before
    // openForm(), which derives the form folder from it, and a later change of the current file
    // does not reach this viewer.
    if (auto settings = commonAppDelegate::settings()) viewer->localPath_ = settings->localPathOfCurrentFile().value_or("");
    // Returns after the package is unpacked, so loadView() finds ehtmlUrlPath_ already set. If
    // unpacking failed it stays empty and the viewer shows an empty web view.
    if (isEHTML) viewer->openForm();
    return viewer;
}

std::string DocViewController::ehtmlCurrentFileName() const { return ns::deletingPathExtension(displayName_); }

std::optional<std::string> DocViewController::ehtmlExeFilePath(const std::string& folder) const {
    const std::string name = ehtmlCurrentFileName();
    // The order decides which page starts the form. For "Report.zip" it tries Report.html,
    // Report.htm, index.html and index.htm, and the first that exists wins.
    for (const std::string& candidate : {name + ".html", name + ".htm", std::string("index.html"), std::string("index.htm")}) {
        const std::string path = ns::appendingPathComponent(folder, candidate);
        if (Path::fileExistsAtPath(path)) return path;
    }
    return std::nullopt;
}

// Names the folder a form is unpacked into: package "/store/a/x.zip" shown as "Report.zip" gives
// "/store/a/Report". openForm() and cancelAction() delete this folder whole, so a name that is
// empty, "." or "..", or holds a slash or NUL, gives nullopt. So does a package outside the
// temporary store.
std::optional<std::string> DocViewController::formFolderFor(const std::string& packagePath,
                                                            const std::string& displayName) {
    const std::string name = ns::deletingPathExtension(displayName);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    if (packagePath.empty() || !ns::isAbsolutePath(packagePath)) return std::nullopt;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(ns::deletingLastPathComponent(packagePath)).lexically_normal();
    const fs::path store = fs::path(Path::temporaryDirectory()).lexically_normal();
    // The folder must be the temporary store or lie below it.
    auto storeIt = store.begin();
    auto folderIt = folder.begin();
    // Compared part by part and not as text: with a store of "/tmp/store", the folder
    // "/tmp/store/a" passes, while "/tmp/store2" fails because "store2" is not "store".
    for (; storeIt != store.end(); ++storeIt, ++folderIt) {
        if (storeIt->empty()) continue;  // the trailing "" of a path ending in "/"
        if (folderIt == folder.end() || *folderIt != *storeIt) return std::nullopt;
    }
    for (auto it = folder.begin(); it != folder.end(); ++it)
        if (*it == "..") return std::nullopt;
    return ns::appendingPathComponent(folder.string(), name);
}

// Runs work on a thread of its own while the caller's run loop keeps turning, so the overlay can
// draw during unpacking or deleting. Other events are handled meanwhile, so callers must expect
// their callbacks to run before this returns. The worker is joined before the return, which keeps
// its references to busy and loop valid.
void DocViewController::runWhileWaiting(std::atomic<bool>& busy, const std::function<void()>& work) {
    busy.store(true);
    ns::RunLoop& loop = ns::RunLoop::current();
    std::thread worker([&busy, &loop, work] {
        work();
        // Cleared after the work and before the wake-up, so the woken loop sees that it can stop.
        // Should the wake-up come before the loop sleeps, the kWaitSlice limit still ends the
        // wait.
        busy.store(false);
        loop.wakeUp();
    });
    while (busy.load()) loop.runOnce(kWaitSlice);
    worker.join();
}

void DocViewController::openForm() {
    formFolder_ = formFolderFor(localPath_, displayName_);
    if (!formFolder_) return;
    const std::string package = localPath_;
    const std::string parent = ns::deletingLastPathComponent(package);
    const std::string folder = *formFolder_;
    const std::string name = ns::lastPathComponent(folder);
    auto overlay = showOverlay(nullptr, "word_proc_loading");
    std::atomic<bool>& result = zipResult_;
    runWhileWaiting(isZipDeal_, [package, parent, folder, name, &result] {
        // Into a staging folder of its own, so that entries outside N/ never land beside the
        // package; then N/ replaces the form folder.
        const std::string staging = ns::appendingPathComponent(parent, ".unpack-" + Path::randomName());
        ns::FileManager::createDirectory(staging, true, 0700);
        const bool unpacked = Kolbrand::decodezipFromPath(package, staging);
        const std::string top = ns::appendingPathComponent(staging, name);
        // The old form folder goes once the package has delivered a real folder of the expected
        // name; without one the old folder stays. It is removed before the move, so files left
        // from an earlier opening do not mix with the new ones.
        if (docIsRealFolder(top)) {
            ns::FileManager::removeItem(folder);
            ns::FileManager::moveItem(top, folder);
        }
        ns::FileManager::removeItem(staging);
        result.store(unpacked);
    });
    hideOverlay(overlay);
    // The result was stored before busy was cleared, so it is settled here. A failed unpacking
    // leaves no page to open, even if part of the folder came out.
    if (zipResult_.load()) ehtmlUrlPath_ = ehtmlExeFilePath(folder);
}

// ------------------------------------------------------------------------------------------ the view

void DocViewController::loadView() {
    VHViewController::loadView();
    isCanceling_ = false;
    isEnterPhoto_ = false;
    setTitle(displayName_);
    // The viewer owns the button and the button owns its handler, so a strong pointer in the
    // handler would form a cycle and keep the viewer alive after closing.
    std::weak_ptr<DocViewController> weakSelf = std::static_pointer_cast<DocViewController>(sharedController());
    cancelItem_ = std::make_shared<ui::BarButtonItem>(ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
                                                      [weakSelf](ui::BarButtonItem&) {
                                                          if (auto self = weakSelf.lock()) self->cancelAction();
                                                      });
    rightItem_ = std::make_shared<ui::BarButtonItem>(kRightItemTitle, ui::BarButtonItemStyle::Plain);
    navigationItem()->setTitle(displayName_);
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    navigationItem()->setRightBarButtonItem(rightItem_);
    updateButtonTitleWidth();

    // Must come before the path tests: useKeptConversion() has emptied localPath_, so the code
    // below would stop at an empty web view.
    if (!isEHTML_ && !keptPDF_.empty()) {
        openKeptConversion();
        return;
    }
    const std::string path = isEHTML_ ? ehtmlUrlPath_.value_or("") : localPath_;
    // An office document shows as the pages of its PDF: the web engine (a hundred libraries and
    // more to load) is brought in only for a page of its own, when the document cannot be shown.
    if (!isEHTML_ && !path.empty() && isOfficeDocument(path)) {
        openOfficeDocument();
        return;
    }
    makeWebView();
    if (path.empty()) return;
    if (lowercased(ns::pathExtension(path)) == "csv") {
        // The engine reads a file without a declared charset as Latin-1: the text is shown as a
        // page of the viewer's own, always UTF-8.
        auto text = readCSVAsUTF8(path);
        // Neither UTF-8 nor Shift_JIS: the raw bytes are shown as they are, and an unreadable file
        // gives an empty page.
        if (!text) {
            auto raw = ns::FileManager::readFile(path);
            text = raw ? std::string(reinterpret_cast<const char*>(raw->data()), raw->size()) : std::string();
        }
        ownPage_ = OwnPage::PlainText;
        webView_->loadHTMLString(plainTextPage(*text), "");
        return;
    }
    // A form may read its whole folder, because its page loads the data file and pictures beside
    // it. Other documents get access to their own file alone.
    const std::string access = isEHTML_ && formFolder_ ? ui::WebReadAccess::fileURLFromPath(*formFolder_ + "/")
                                                       : ui::WebReadAccess::fileURLFromPath(path);
    webView_->loadFileURL(ui::WebReadAccess::fileURLFromPath(path), access);
}

void DocViewController::makeWebView() {
    const cg::Rect bounds = view()->bounds();
    if (isEHTML_) {
        auto form = std::make_shared<EHTMLWebView>(bounds);
        // The shared_ptr made here points at the delegate base of this object but shares the
        // controller's ownership count. A shared_ptr made from the bare pointer would start a
        // second count and delete the viewer twice.
        form->setEhtmlDelegate(std::shared_ptr<EHTMLWebViewDelegate>(sharedController(), static_cast<EHTMLWebViewDelegate*>(this)));
        form->loadHTMLString("", "");
        webView_ = form;
    } else {
        webView_ = std::make_shared<ui::WebView>(bounds);
    }
    webView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    webView_->setUIDelegate(std::shared_ptr<ui::WebUIDelegate>(sharedController(), static_cast<ui::WebUIDelegate*>(this)));
    webView_->setNavigationDelegate(
        std::shared_ptr<ui::WebNavigationDelegate>(sharedController(), static_cast<ui::WebNavigationDelegate*>(this)));
    // Under the bar, or the whole screen while the bar is hidden (see SingleTap).
    auto navigation = navigationController();
    const bool full = navigation && navigation->isNavigationBarHidden();
    const double width = view()->bounds().width();
    // Both frames end at kWebViewY + kWebViewHeight; hiding the bar moves just the top edge.
    webView_->setFrame(full ? cg::Rect{0, 0, width, kWebViewY + kWebViewHeight} : cg::Rect{0, kWebViewY, width, kWebViewHeight});
    view()->addSubview(webView_);
}

void DocViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    // Rotation is allowed while the viewer is up; cancelAction() and saveAction() take it back.
    allowRotation(true);
    setEdgesForExtendedLayout(ui::RectEdge::All);
}

bool DocViewController::prefersStatusBarHidden() const {
    auto navigation = navigationController();
    return navigation && navigation->isNavigationBarHidden();
}

void DocViewController::SingleTap() {
    auto navigation = navigationController();
    const std::shared_ptr<ui::View> shown = webView_ ? std::shared_ptr<ui::View>(webView_) : pdfView_;
    if (!navigation || !shown) return;
    // The bar is hidden now, so this tap shows it, and the other way round.
    const bool show = navigation->isNavigationBarHidden();
    navigation->setNavigationBarHidden(!show, true);
    // The frame's height selects one of two screen heights: 704 gives 768, and 960 gives 1024. The
    // bottom edge then stays put in both states, since with the bar shown the view starts at
    // kWebViewY and is that much shorter.
    const double height = shown->frame().height() > 800 ? 1024 : 768;
    const double width = shown->frame().width();
    auto web = webView_;
    auto pdf = pdfView_;
    ui::View::animate(0.3, [web, pdf, show, width, height] {
        const cg::Rect frame = show ? cg::Rect{0, kWebViewY, width, height - kWebViewY} : cg::Rect{0, 0, width, height};
        // Both views are moved, because a web view may lie hidden behind the PDF pages and would
        // otherwise keep a stale frame.
        if (web) web->setFrame(frame);
        if (pdf) pdf->setFrame(frame);
    });
}

// ------------------------------------------------------------------------------------------ pages

bool DocViewController::isOfficeDocument(const std::string& path) {
    static const std::set<std::string> kinds = {
        "doc", "docx", "docm", "dot", "dotx", "dotm", "rtf", "odt", "ott", "pages",       // word processing
        "xls", "xlsx", "xlsm", "xlsb", "xlt", "xltx", "xltm", "ods", "ots", "numbers",    // spreadsheets
        "ppt", "pptx", "pptm", "pps", "ppsx", "ppsm", "pot", "potx", "odp", "otp", "key", // presentations
    };
    // Compared in lower case and without the dot, so "Plan.DOCX" is looked up as "docx". CSV is
    // not in the set: loadView() shows it as text without a conversion.
    return kinds.count(lowercased(ns::pathExtension(path))) > 0;
}

bool DocViewController::isCannotShowError(const ns::Error& error) {
    // The engine's policy errors: a MIME type it cannot show (100), and a load it turned into a
    // download that the web view refused (102, "frame load interrupted by policy change").
    return error.domain == "WebKitPolicyError" && (error.code == 100 || error.code == 102);
}

std::string DocViewController::cannotShowPage(const std::string& displayName, const char* messageKey) {
    // The name and the message are escaped because they are put into markup: a document called
    // "a<b.doc" must appear under that name and not open a tag.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + ns::xmlEscapedText(displayName) +
           "</title></head><body style=\"margin:0;background:#dde3ea;font-family:sans-serif;color:#333\">"
           "<div style=\"margin:160px auto 0;max-width:640px;padding:32px;background:#fff;border-radius:12px;"
           "text-align:center\"><div style=\"font-size:26px;font-weight:bold;word-break:break-all\">" +
           ns::xmlEscapedText(displayName) + "</div><p style=\"font-size:20px;line-height:1.5\">" +
           ns::xmlEscapedText(ns::localizedString(messageKey)) + "</p></div></body></html>";
}

std::string DocViewController::plainTextPage(const std::string& text) {
    // Escaped so that a cell holding "<b>" shows those characters; pre-wrap keeps the file's line
    // breaks and still folds long rows.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:16px;background:#fff\">"
           "<pre style=\"font:18px monospace;white-space:pre-wrap;color:#000\">" +
           ns::xmlEscapedText(text) + "</pre></body></html>";
}

std::optional<std::string> DocViewController::readCSVAsUTF8(const std::string& path) {
    auto data = ns::FileManager::readFile(path);
    if (!data) return std::nullopt;
    const std::string bytes(reinterpret_cast<const char*>(data->data()), data->size());
    // UTF-8 is tried first, which also lets plain ASCII through untouched. Shift_JIS text usually
    // fails the test: the bytes 0x83 0x41 (ア) cannot be UTF-8, as 0x83 cannot begin a character.
    if (ns::isValidUTF8(bytes)) return bytes;
    auto text = ns::decodeShiftJIS(bytes);
    if (!text) return std::nullopt;
    // Kept as UTF-8 for the next opening; a file that cannot be written stays as it was and is
    // decoded again then (the text shown is the same).
    if (!ns::FileManager::writeFile(path, *text, true))
        std::fprintf(stderr, "cloud-client: %s was not kept as UTF-8\n", path.c_str());
    return text;
}

void DocViewController::showCannotShowPage(const char* messageKey) {
    // Office documents arrive here without a web view, so one is made. Before the view is loaded
    // there is nothing to put it in, and the call does nothing.
    if (!webView_ && isViewLoaded()) makeWebView();
    if (!webView_) return;
    // Set before the load, so that a failure of this page does not make
    // didFailProvisionalNavigation() show it again in a loop.
    ownPage_ = OwnPage::CannotShow;
    webView_->loadHTMLString(cannotShowPage(displayName_, messageKey), "");
}

// ------------------------------------------------------------------------------------------ office documents

OfficeConverter::CacheKey DocViewController::conversionKey() const {
    return conversionKeyFor(fileuk_, filetimestamp_, serverFileSize_);
}

OfficeConverter::CacheKey DocViewController::conversionKeyFor(const std::string& fileuk, const std::string& timestamp,
                                                              std::int64_t size) {
    // The server and the account: a result converted for one user is never shown to another.
    const std::string nul(1, '\0');
    std::string owner;
    if (auto client = commonAppDelegate::cloudSrv()) {
        auto storage = client->storage();
        auto config = storage ? storage->config() : nullptr;
        if (config) owner = config->connectUrl().value_or("");
    }
    // The NUL between the parts keeps different accounts apart: company "ab" with user "c" and
    // company "a" with user "bc" would otherwise both end in "abc". Missing values count as empty.
    if (auto record = commonAppDelegate::configDefine())
        owner += nul + record->companyCode().value_or("") + nul + record->userName().value_or("");
    return {owner, fileuk, timestamp, size};
}

void DocViewController::openOfficeDocument() {
    converter_ = OfficeConverter::shared();
    const OfficeConverter::CacheKey key = conversionKey();
    // A version converted before is looked up (its digest read, its PDF checked in a process of
    // its own) on the worker too: the main thread never waits for either.
    // Pages shown already (a kept conversion) stay while the content is looked up: no overlay.
    const bool showing = officeState_ == OfficeState::ShowingPDF;
    // conversionFinished() accepts a result in this state alone, so it is set before the worker
    // starts, even while kept pages remain on screen.
    officeState_ = OfficeState::Converting;
    if (!showing) conversionOverlay_ = showOverlay(view(), "word_proc_loading");
    conversion_ = std::make_shared<OfficeConverter::Cancellation>();
    std::weak_ptr<DocViewController> weakSelf = std::static_pointer_cast<DocViewController>(sharedController());
    // The worker gets copies and no bare this: the viewer may be gone before the conversion ends,
    // and the weak pointer then drops the result.
    ns::dispatch::globalAsync([converter = converter_, cancellation = conversion_, input = localPath_, key, weakSelf] {
        const OfficeConverter::Result result = converter->convert(input, key, cancellation);
        // A viewer closed meanwhile leaves nothing behind.
        if (cancellation->isCancelled() && result.outcome == OfficeConverter::Outcome::Converted)
            ns::FileManager::removeItem(result.pdfPath);
        ns::dispatch::mainAsync([weakSelf, result] {
            if (auto self = weakSelf.lock()) self->conversionFinished(result);
        });
    });
}

// Takes the worker's result on the main queue. A closing viewer is handled first, then a result
// that is already on screen, then a new PDF; what is left is a damaged cache entry, which is
// retried, or a failure, which is told on a page.
void DocViewController::conversionFinished(const OfficeConverter::Result& result) {
    if (officeState_ != OfficeState::Converting) return;
    hideOverlay(conversionOverlay_);
    conversionOverlay_.reset();
    conversion_.reset();
    if (isCanceling_ || fileHandled_) {
        // Finished as the viewer closed: kept only where closing keeps the file it came from.
        if (result.outcome == OfficeConverter::Outcome::Converted && (fileuk_.empty() || !keepsLocalCopy()))
            ns::FileManager::removeItem(result.pdfPath);
        officeState_ = OfficeState::Failed;
        return;
    }
    // The content's result is the one shown (a kept conversion of the same content): it stays.
    if (result.succeeded() && pdfView_ && result.pdfPath == convertedPDF_) {
        officeState_ = OfficeState::ShowingPDF;
        return;
    }
    if (result.succeeded() && showPDF(result.pdfPath)) return;
    // The PDF could not be opened. It is removed before the retry below, so that the same damaged
    // file is not picked up again. A PDF converted just now is not retried, which keeps a document
    // that converts badly from looping.
    if (result.succeeded()) ns::FileManager::removeItem(result.pdfPath);
    // A damaged cached result (of a large file, looked up on the worker): converted anew.
    if (result.outcome == OfficeConverter::Outcome::FromCache) return openOfficeDocument();
    std::fprintf(stderr, "cloud-client: %s was not converted for showing: %s\n", displayName_.c_str(),
                 result.detail.empty() ? "no readable PDF" : result.detail.c_str());
    officeState_ = OfficeState::Failed;
    showCannotShowPage(result.outcome == OfficeConverter::Outcome::NoRoom ? "message_device_storage_full"
                                                                           : "message_document_cannot_be_shown");
}

// Call it before the view loads, since loadView() chooses the route by keptPDF_. The path taken
// from the settings is dropped so that viewDidDisappear() does not delete a file that is not this
// document's; fetchedBehindKeptConversion() fills it in again.
void DocViewController::useKeptConversion(const std::string& pdf, bool isBriefCaseFile) {
    keptPDF_ = pdf;
    isBriefCaseFile_ = isBriefCaseFile;
    localPath_.clear();
}

void DocViewController::openKeptConversion() {
    converter_ = OfficeConverter::shared();
    // Pages that cannot be opened now (the kept file went since the opener found it) wait for the
    // fetch and a conversion under the usual overlay.
    if (!showPDF(keptPDF_)) {
        officeState_ = OfficeState::Converting;
        conversionOverlay_ = showOverlay(view(), "word_proc_loading");
    }
    fetchingBehindKept_ = true;
    // The document into a work file of the temporary store, as the opener fetches it, but on a
    // worker and without the opener's overlay or alerts.
    const std::string extension = ns::pathExtension(displayName_);
    // A fresh key gives the work file a name of its own, and the document's extension is carried
    // over: "Plan.docx" ends in ".docx", and a name without an extension gets no dot.
    const std::string work = Path::fullPathOfTempFile(
        StorageServiceLogic::createNewPathUKValue() + (extension.empty() ? "" : "." + extension), std::nullopt);
    if (auto client = commonAppDelegate::cloudSrv()) {
        client->setDicLocalFileUK1Value(work, work);
        client->setDicLocalFileUK2Value(work, fileuk_);
    }
    std::weak_ptr<DocViewController> weakSelf = std::static_pointer_cast<DocViewController>(sharedController());
    ns::dispatch::globalAsync([weakSelf, work, uk = fileuk_, timestamp = filetimestamp_, size = serverFileSize_,
                               briefcase = isBriefCaseFile_] {
        auto response = StorageServiceLogic::downloadFileToFile(work, uk, size, timestamp, false, true, briefcase, nullptr);
        const bool fetched = response && response->res() == CloudServiceResult::kSuccess;
        // The response may name another place for the file than the work path; that place, when
        // given, is the one handed on.
        const auto moved = fetched ? response->localFileMoved() : std::nullopt;
        const std::string path = moved && !moved->empty() ? *moved : work;
        if (!fetched) ns::FileManager::removeItem(work);
        ns::dispatch::mainAsync([weakSelf, fetched, path] {
            auto self = weakSelf.lock();
            if (self) {
                self->fetchedBehindKeptConversion(fetched, path);
            } else if (fetched) {
                // The viewer went meanwhile: the fetched copy goes as the viewer's own would.
                Path::deleteFile(path);
            }
        });
    });
}

void DocViewController::fetchedBehindKeptConversion(bool fetched, const std::string& path) {
    fetchingBehindKept_ = false;
    if (!fetched) {
        std::fprintf(stderr, "cloud-client: %s could not be fetched behind its kept pages\n", displayName_.c_str());
        // Converting without a conversion_ means that the kept pages could not be opened and the
        // overlay is waiting for this fetch. If the kept pages are showing, they stay and the
        // failure is just logged.
        if (officeState_ == OfficeState::Converting && !conversion_) {
            // Nothing shows and nothing came: said as a document that cannot be shown.
            hideOverlay(conversionOverlay_);
            conversionOverlay_.reset();
            officeState_ = OfficeState::Failed;
            showCannotShowPage();
        }
        return;
    }
    // The viewer closed while the fetch ran. localPath_ was still empty when viewDidDisappear()
    // ran, so the copy has to be deleted here.
    if (isCanceling_ || fileHandled_) {
        Path::deleteFile(path);
        return;
    }
    localPath_ = path;
    hideOverlay(conversionOverlay_);
    conversionOverlay_.reset();
    // ShowingPDF is left alone because openOfficeDocument() reads it to look up the content
    // without an overlay over the kept pages.
    if (officeState_ != OfficeState::ShowingPDF) officeState_ = OfficeState::None;
    openOfficeDocument();
}

bool DocViewController::showPDF(const std::string& path) {
    // Opened and checked before anything on screen changes: a missing, unreadable or empty PDF
    // returns false and leaves the present pages in place.
    auto document = cg::PDFDocument::openFile(path);
    if (!document || document->numberOfPages() < 1) return false;
    if (pdfView_) {
        // Pages of another result in the place of those shown.
        pdfView_->removeFromSuperview();
        pdfView_.reset();
    }
    const cg::Rect frame = webView_ ? webView_->frame() : cg::Rect{0, kWebViewY, view()->bounds().width(), kWebViewHeight};
    auto pdf = std::make_shared<ui::PDFView>(frame);
    pdf->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    pdf->setDocument(std::move(document));
    view()->addSubview(pdf);
    // Hidden and not removed: the web view still gives the frame for later pages, and
    // cancelAction() still stops and detaches it.
    if (webView_) webView_->setHidden(true);
    pdfView_ = pdf;
    convertedPDF_ = path;
    officeState_ = OfficeState::ShowingPDF;
    return true;
}

void DocViewController::stopConversion() {
    // conversion_ stays set after the cancel; conversionFinished() clears it when the worker
    // reports.
    if (conversion_) conversion_->cancel();
    hideOverlay(conversionOverlay_);
    conversionOverlay_.reset();
}

bool DocViewController::keepsLocalCopy() const {
    auto config = commonAppDelegate::configDefine();
    // Local files stay when the configuration is there, caching is on and the document was not
    // opened offline. With cacheOn 1 and an offline document the answer is false, and
    // viewDidDisappear() deletes the copy.
    return config && config->cacheOn() != 0 && !isOffline_;
}

// ------------------------------------------------------------------------------------------ navigation

void DocViewController::didStartProvisionalNavigation(ui::WebView& webView, ui::WebNavigationId navigation) {
    (void)webView;
    (void)navigation;
    setCommonSettings(true);
}

void DocViewController::didFinishNavigation(ui::WebView& webView, ui::WebNavigationId navigation) {
    (void)webView;
    (void)navigation;
    setCommonSettings(false);
}

void DocViewController::didFailProvisionalNavigation(ui::WebView& webView, ui::WebNavigationId navigation,
                                                     const ns::Error& error) {
    (void)navigation;
    // Switched off here as after a finished load, so that a failed one does not leave the setting
    // on.
    setCommonSettings(false);
    // The page appears for the viewer's current web view, while it is not closing, and for a load
    // that was not one of its own pages.
    if (&webView == webView_.get() && !isCanceling_ && ownPage_ == OwnPage::None && isCannotShowError(error))
        showCannotShowPage();
}

void DocViewController::didFailNavigation(ui::WebView& webView, ui::WebNavigationId navigation,
                                          const ns::Error& error) {
    didFailProvisionalNavigation(webView, navigation, error);
}

// ------------------------------------------------------------------------------------------ closing

void DocViewController::cancelAction() {
    // Set before anything is stopped: stopLoading() runs with the delegate still attached, and a
    // failure it reports must not bring up the cannot-show page. Late conversion and fetch results
    // read the flag too.
    isCanceling_ = true;
    stopConversion();
    if (webView_) {
        webView_->stopLoading();
        webView_->setNavigationDelegate({});
        webView_->setUIDelegate({});
    }
    if (isEHTML_) {
        auto overlay = showOverlay(view(), "word_proc_unloading");
        if (formFolder_) {
            const std::string folder = *formFolder_;
            // The folder is deleted on a worker while the overlay shows, and the path is copied so
            // that the worker does not touch the viewer's members.
            runWhileWaiting(isZipDelete_, [folder] { Path::deleteFile(folder); });
        }
        hideOverlay(overlay);
        ui::WebView::removeAllWebsiteData();
        teardownWebView();
    }
    allowRotation(false);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    SafeModalViewControllerPresenter::dismiss(presentedScreen(), true);
}

std::shared_ptr<ui::ViewController> DocViewController::presentedScreen() {
    // The navigation controller holds the viewer, so it is the screen to dismiss; a viewer without
    // one is dismissed itself.
    if (auto navigation = navigationController()) return navigation;
    return sharedController();
}

void DocViewController::teardownWebView() {
    if (!webView_) return;
    // The local pointer keeps the web view alive to the end of the teardown. The delegates are
    // detached before the blank pages load, so those loads do not call back into the viewer.
    auto web = webView_;
    web->loadHTMLString("", "");
    web->stopLoading();
    web->setNavigationDelegate({});
    web->setUIDelegate({});
    if (auto form = std::dynamic_pointer_cast<EHTMLWebView>(web)) form->setEhtmlDelegate({});
    web->evaluateJavaScript("document.open();document.close();");
    web->loadHTMLString("<html><head></head><body></body></html>", "");
    web->loadRequest("about:blank");
    web->removeFromSuperview();
    webView_.reset();
}

void DocViewController::viewDidDisappear(bool animated) {
    VHViewController::viewDidDisappear(animated);
    // Shown from a kept conversion, the local copy may still be on its way (it goes when it comes).
    if (isEnterPhoto_ || fileHandled_ || (localPath_.empty() && keptPDF_.empty())) return;
    stopConversion();
    // A PDF converted without a key path cannot be found again: it goes in any case.
    if (!convertedPDF_.empty() && fileuk_.empty()) ns::FileManager::removeItem(convertedPDF_);
    if (keepsLocalCopy()) return;
    // Set before the files go, so that a conversion or fetch ending later sees it and removes its
    // own result. With cacheOn 0 both the document and its PDF are deleted here.
    fileHandled_ = true;
    if (!localPath_.empty()) Path::deleteFile(localPath_);
    if (!convertedPDF_.empty()) ns::FileManager::removeItem(convertedPDF_);
}

void DocViewController::didReceiveMemoryWarning() {
    // The alert waits for the end of the dismissal, so it is not raised over a screen that is
    // going away. Its handler captures nothing, because the viewer may be gone by then.
    SafeModalViewControllerPresenter::dismiss(presentedScreen(), true, [] {
        AlertView::alertWithTitle(ns::localizedString("word_memory_not_enough"),
                                  ns::localizedString("message_please_run_this_app_again"));
    });
}
