#pragma once
// DocViewController: one downloaded file in a web view, full screen under its own navigation bar
// (cancel on the left, the file's name as title, a blank item on the right). The storage facade's
// openWebViewer presents it in a navigation controller of its own; the viewer reads the file at
// the settings' current local path, captured when it is made.
//
// Two kinds of file:
//  - documents the web engine draws itself (HTML, text, pictures, PDF). A CSV is read as UTF-8,
//    else as Shift-JIS and then rewritten as UTF-8 (atomically), and shown as a plain-text page
//    of the viewer's own. Any file whose load the engine refuses because it cannot show its
//    content gets a small page naming the file and saying it cannot be shown here
//    ("message_document_cannot_be_shown").
//  - word-processor, spreadsheet and presentation files, which the engine cannot draw: the
//    OfficeConverter turns them into a PDF on a worker thread (under the "word_proc_loading"
//    overlay) and the PDF's pages are shown in a PDF view under the bar; no web view is made
//    for them (the web engine is loaded only for a page it draws). A version converted before
//    for the same user (same key path, timestamp and content; kept across launches) is looked up
//    on the conversion's thread and shows as soon as it is found, without a conversion. Where
//    LibreOffice is missing, fails or runs out of time, the message page above is shown (in a web
//    view made for it).
//    A version whose conversion the opener found before fetching the document (the version the
//    listing names, useKeptConversion) shows at once, without either overlay; the document is
//    then fetched on a worker behind the shown pages and its content looked up as above: the same
//    result leaves the pages as they are, another one (a server that gave changed content the
//    same timestamp and size) replaces them. A fetch that fails leaves the kept pages.
//  - electronic forms (isEHTML): a zip package holding one folder of web pages. The initializer
//    unpacks it on a worker thread (the main run loop turns in 0.05 s slices under the
//    "word_proc_loading" overlay) into a fresh staging folder beside the package, moves the
//    staging folder's N/ to P/N (P: the package's folder, N: the display name without its
//    extension) and shows the start page (N.html, N.htm, index.html, index.htm). The page may
//    read its form folder and nothing beyond. N must be one safe path component inside the
//    temporary store, else nothing is unpacked (an empty page) and closing deletes nothing.
//    Forms are view-only: page alerts are completed at once and nothing calls saveAction.
//
// Closing (cancelAction): the web view stops and loses its delegates; for a form the form
// folder is deleted on a worker thread under "word_proc_unloading", the web views' own website
// data is cleared and the web view torn down; rotation is turned off, the screen below keeps its
// list once, and the viewer dismisses itself. On disappearing the local file is deleted unless
// the cache is on and the file is not from the offline store (or while the camera covers it);
// with it goes the PDF converted from it. Closing while a conversion runs stops the converter.
//
// Main thread only. Held by std::shared_ptr; the web view holds it weakly as its delegates.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "Classes/media/QMTImagePickerController.h"
#include "Classes/viewers/EHTMLWebView.h"
#include "Classes/viewers/OfficeConverter.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "platform/uikit/web/WebNavigationDelegate.h"
#include "platform/uikit/web/WebUIDelegate.h"

namespace ui {
class BarButtonItem;
class View;
}  // namespace ui

class DocViewController : public VHViewController,
                          public ui::WebNavigationDelegate,
                          public ui::WebUIDelegate,
                          public EHTMLWebViewDelegate,
                          public QMTImagePickerControllerDelegate,
                          public ui::ImagePickerControllerDelegate {
public:
    // The web view's frame under the bar.
    static constexpr double kWebViewY = 64;
    static constexpr double kWebViewHeight = 704;
    static constexpr double kWaitSlice = 0.05;
    static constexpr const char* kRightItemTitle = "      ";
    static constexpr const char* kFormDataFile = "/data/ehtml.xml";
    // The upload type of a form package and the facade's answer "too large".
    static constexpr std::int64_t kFormUploadType = 9;
    static constexpr std::int64_t kUploadTooLarge = 10;

    // Stores the values and, for a form, unpacks it before answering.
    static std::shared_ptr<DocViewController> initWithDisplayName(const std::string& displayName,
                                                                  const std::string& fileuk,
                                                                  const std::string& filetimestamp, bool isEHTML,
                                                                  bool isReadOnly, bool isOffline);
    DocViewController();
    // What an office document's converted PDF is cached under: the signed-in user, the key path,
    // the server's timestamp and size of the version.
    static OfficeConverter::CacheKey conversionKeyFor(const std::string& fileuk, const std::string& timestamp,
                                                      std::int64_t size);
    // The server's size of the file (-1 when not known), part of its conversion's key.
    void setServerFileSize(std::int64_t size) { serverFileSize_ = size; }
    // Shows `pdf`, the conversion of this version kept from before, and fetches the document
    // behind it (see the header comment); the settings' current local path is not this file's.
    void useKeptConversion(const std::string& pdf, bool isBriefCaseFile);
    ~DocViewController() override;

    std::string className() const override { return "DocViewController"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    bool prefersStatusBarHidden() const override;

    // The cancel button.
    void cancelAction();
    // Does nothing (the bar's items keep their own widths).
    void updateButtonTitleWidth() {}
    // Hides or shows the navigation bar and moves the web view with it; no gesture calls it.
    void SingleTap();
    bool shouldRecognizeSimultaneously() const { return true; }

    // The display name without its extension.
    std::string ehtmlCurrentFileName() const;
    // The start page in a form folder, or none.
    std::optional<std::string> ehtmlExeFilePath(const std::string& folder) const;

    // ---------------------------------------------------------------- form data (view-only design)
    void writeToLocalXML(const std::string& text) override;
    void writeToLocalImages(const ui::ImagePtr& image) override;
    // The bounds of a picked picture (a library file, outside input).
    static constexpr ui::ImageDecodeLimits kPickedPhotoLimits{12000, 64u * 1000u * 1000u};
    // The photo picker as a popover under the bar, one item taken at its first tap; the
    // picture picked goes into the form (writeToLocalImages).
    void openLocalImagesLoad() override;
    // The camera (photos and movies it offers, 640 x 480, photo mode) over the viewer; the local
    // package is kept while it covers the viewer. Without a camera, or with its access refused,
    // an alert says so.
    void openLocalCamera() override;
    // Moves the package to a random name and queues it for upload over the server file.
    void saveAction();

    // ---------------------------------------------------------------- the photo picker
    // The picked picture is read from its exported file and decoded off the main thread (bounded:
    // kPickedPhotoLimits), then put into the form; the exported files are deleted (a video is
    // not put anywhere).
    void qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) override;
    void qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) override;
    void qmtImagePickerControllerWillFinish(AssetTablePicker& grid) override;

    // ---------------------------------------------------------------- the camera
    // A photo goes into the form; a movie's copy is deleted (a form takes pictures only).
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // ---------------------------------------------------------------- web view delegates
    void didStartProvisionalNavigation(ui::WebView& webView, ui::WebNavigationId navigation) override;
    void didFinishNavigation(ui::WebView& webView, ui::WebNavigationId navigation) override;
    void didFailProvisionalNavigation(ui::WebView& webView, ui::WebNavigationId navigation,
                                      const ns::Error& error) override;
    void didFailNavigation(ui::WebView& webView, ui::WebNavigationId navigation, const ns::Error& error) override;

    // ---------------------------------------------------------------- rules, for tests
    // The form folder P/N for a package path and display name, when N is one safe component and
    // P lies inside the temporary store; otherwise none.
    static std::optional<std::string> formFolderFor(const std::string& packagePath, const std::string& displayName);
    // Word-processor, spreadsheet and presentation files (by extension).
    static bool isOfficeDocument(const std::string& path);
    // Whether a failed load means the engine cannot show the file's content.
    static bool isCannotShowError(const ns::Error& error);
    // The page that says the file cannot be shown, and the plain-text page of a text.
    // (The reason below the name: messageKey's text, by default that the kind cannot be shown.)
    static std::string cannotShowPage(const std::string& displayName,
                                      const char* messageKey = "message_document_cannot_be_shown");
    static std::string plainTextPage(const std::string& text);
    // Reads a CSV file as UTF-8, else as Shift-JIS (then written back as UTF-8, atomically);
    // none when it is neither.
    static std::optional<std::string> readCSVAsUTF8(const std::string& path);

    // ---------------------------------------------------------------- state
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& fileuk() const { return fileuk_; }
    const std::string& filetimestamp() const { return filetimestamp_; }
    bool isEHTML() const { return isEHTML_; }
    bool isReadOnly() const { return isReadOnly_; }
    bool isOffline() const { return isOffline_; }
    bool isCanceling() const { return isCanceling_; }
    bool isEnterPhoto() const { return isEnterPhoto_; }
    void setIsEnterPhoto(bool on) { isEnterPhoto_ = on; }
    bool zipResult() const { return zipResult_.load(); }
    const std::optional<std::string>& ehtmlUrlPath() const { return ehtmlUrlPath_; }
    // The file shown (the current local path when the viewer was made).
    const std::string& localPath() const { return localPath_; }
    const std::optional<std::string>& formFolder() const { return formFolder_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& rightItem() const { return rightItem_; }
    // The photo picker while it is shown.
    const std::shared_ptr<QMTImagePickerController>& photoPicker() const { return photoPicker_; }
    // What the viewer put into its web view itself: the message page, the text page, or nothing.
    enum class OwnPage { None, CannotShow, PlainText };
    OwnPage ownPage() const { return ownPage_; }

    // ---------------------------------------------------------------- office documents
    // Where the viewer is with a word-processor, spreadsheet or presentation file.
    enum class OfficeState { None, Converting, ShowingPDF, Failed };
    OfficeState officeState() const { return officeState_; }
    // The PDF shown (in the temporary store) and the view that shows it.
    const std::string& convertedPDF() const { return convertedPDF_; }
    const std::shared_ptr<ui::View>& pdfView() const { return pdfView_; }
    // While the document is fetched behind a kept conversion.
    bool isFetchingBehindKeptConversion() const { return fetchingBehindKept_; }

private:
    // What the viewer dismisses: its navigation controller, or itself when it has none.
    std::shared_ptr<ui::ViewController> presentedScreen();
    void openForm();
    // Runs `work` on a worker thread while the main run loop turns in slices until it is done.
    static void runWhileWaiting(std::atomic<bool>& busy, const std::function<void()>& work);
    void showCannotShowPage(const char* messageKey = "message_document_cannot_be_shown");
    // The web view under the bar, with this viewer as its delegates.
    void makeWebView();
    void teardownWebView();
    // Shows the cached PDF of an office document, or starts its conversion (under its overlay
    // unless pages show already).
    void openOfficeDocument();
    // Shows the kept conversion and starts the fetch behind it.
    void openKeptConversion();
    void fetchedBehindKeptConversion(bool fetched, const std::string& path);
    OfficeConverter::CacheKey conversionKey() const;
    void conversionFinished(const OfficeConverter::Result& result);
    // Puts the PDF's pages in the web view's place; false when the file is no readable PDF.
    bool showPDF(const std::string& path);
    void stopConversion();
    // Whether closing keeps the local copy (the cache is on and the file is online).
    bool keepsLocalCopy() const;
    std::optional<std::string> formDataFile() const;
    void repackForm();

    std::shared_ptr<ui::WebView> webView_;
    std::string displayName_;
    bool isEHTML_ = false;
    std::string filetimestamp_;
    std::string fileuk_;
    bool isReadOnly_ = false;
    std::optional<std::string> ehtmlUrlPath_;
    std::atomic<bool> isZipDeal_{false};
    std::atomic<bool> zipResult_{false};
    std::atomic<bool> isZipDelete_{false};
    bool isOffline_ = false;
    bool isCanceling_ = false;
    bool isEnterPhoto_ = false;
    std::shared_ptr<QMTImagePickerController> photoPicker_;

    std::string localPath_;
    std::optional<std::string> formFolder_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> rightItem_;
    OwnPage ownPage_ = OwnPage::None;
    bool fileHandled_ = false;

    std::shared_ptr<OfficeConverter> converter_;
    std::shared_ptr<OfficeConverter::Cancellation> conversion_;
    std::shared_ptr<ui::View> conversionOverlay_;
    std::shared_ptr<ui::View> pdfView_;
    std::string convertedPDF_;
    OfficeState officeState_ = OfficeState::None;
    std::int64_t serverFileSize_ = -1;
    std::string keptPDF_;
    bool isBriefCaseFile_ = false;
    bool fetchingBehindKept_ = false;
};
