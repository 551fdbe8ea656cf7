#pragma once
// PdfImageViewController: the server page-image viewer. A PDF of the storage server shown page by
// page as JPEGs the server renders; it is the paging page viewer (ImageViewController) with its
// own data sources and delegate: it downloads the page the user looks at first, then every other
// page in two background passes (forward and backward from that page, after 2.0 s), derives a
// thumbnail and a low-quality image from each page (one worker at a time, the page nearest the
// current one first), keeps the user's annotations in the device slot "PDFEditorInfo" and uploads
// them, which makes the server write an annotated PDF beside the file.
//
// Page state (pageInfoDict, guarded by pageInfoLock_, together with the imagePageInfo of the
// frame's edit rows in the slide viewer, whose rows are its pages): no entry (never asked for, or failed), "" (a download runs: the page is
// claimed), a local path (downloaded), or "error_access_failed" (the slide viewer only).
//
// Files: a page lives either in the storage client's GET cache ("CacheFile", isUseCache) or in
// the viewer's own category "pdf_image", with "_thumb.png" and "_low.jpg" beside it. Closing
// deletes the "pdf_image" folder and, with the cache, the derived files of page 0's folder.
//
// Threads: opening, the data-source answers to the main thread, dialog callbacks, saving and
// uploading run on the main thread; every startDownloadFromPage() puts four jobs on the global
// queue, which keep the screen alive while they run and hand their reference back to the main
// queue. Every wait (2.0 s, 0.25 s, 0.01 s) goes through the platform clock; dialogs raised on
// download threads are shown on the main thread by AlertView.
//
// Lifetimes: held by std::shared_ptr; callbacks capture it weakly.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/ImageViewController.h"
#include "Classes/viewers/pageimage/TilingView.h"
#include "platform/uikit/controls/TextField.h"

class CloudResponse;

class PdfImageViewController : public ImageViewController,
                               public ImageViewControllerDataSource,
                               public FullImageDataSource,
                               public ImageThumbViewDataSource,
                               public TilingViewDataSource,
                               public ImageViewControllerDelegate,
                               public ui::TextFieldDelegate {
public:
    static constexpr const char* kNotificationImageDidDownloadAtIndex = "NotificationImageDidDownloadAtIndex";
    static constexpr const char* kCategoryPdfImage = "pdf_image";
    static constexpr const char* kIndexPDF2JPGView = "indexPDF2JPGView";
    static constexpr const char* kPDFEditorInfo = "PDFEditorInfo";
    static constexpr const char* kTextFieldSaveName = "TEXTFIELD_SAVE_NAME";
    static constexpr double kPassDelay = 2.0;
    static constexpr double kImageChangingPoll = 0.25;
    static constexpr double kWorkerPoll = 0.01;
    static constexpr double kPixelLimit = 8'700'000.0;
    // What the page strip keeps of its thumbnails as drawn, at the most (about 650 of 80 points);
    // past it the one used longest ago goes, to be read again from its file when the strip asks
    // for it again.
    static constexpr std::uint64_t kThumbsBytes = 16ull << 20;
    static constexpr std::size_t kMaxNameLength = 200;
    // Dialog tags.
    static constexpr int kTagSaved = 9892;
    static constexpr int kTagNameField = 9893;
    static constexpr int kTagNameAgain = 9894;
    static constexpr int kTagDeleteXml = 9895;
    static constexpr int kTagExitSave = 9896;
    static constexpr int kTagSaveSheet = 9897;
    static constexpr int kTagNameOK = 9898;
    static constexpr int kTagReplace = 9899;

    // initWithIsUseCache:
    static std::shared_ptr<PdfImageViewController> initWithIsUseCache(bool isUseCache);
    explicit PdfImageViewController(bool isUseCache);
    ~PdfImageViewController() override;

    std::string className() const override { return "PdfImageViewController"; }

    // ---------------------------------------------------------------- the screen
    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Says once, when the screen is up, that annotations read in part are not edited here.
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    // ---------------------------------------------------------------- downloads
    void startDownloadFromPage(std::int64_t index) override;
    void resetCurrentPageDialogCount() override;
    // One page; YES tells a background pass to stop. The count is not consulted.
    virtual bool downloadPage(std::int64_t index, std::int64_t autoRetryCount);
    void downloadTaskFromStartPage(std::int64_t start, std::int64_t pageCount, bool forward);
    bool isDownloadCompleted();
    bool isReadOnlyFile();
    // The server path of a page's image: "/PDF/FILE/...?pageno=N" (N from 1).
    virtual std::string getDownloadFilePath(std::int64_t index);
    virtual std::shared_ptr<PdfInfoModel> getPdfInfoModelFromPageIndex(std::int64_t index);
    // Whether a page that has its image must be fetched again (the slide viewer's cached copy
    // was evicted); a PDF's pages never are.
    virtual bool isNeedDownloadAgain(std::int64_t index) { return (void)index, false; }
    // The state of a page (row value preferred); nullopt for no entry.
    std::optional<std::string> pageState(std::int64_t index);
    void setPageState(std::int64_t index, const std::optional<std::string>& state);

    // ---------------------------------------------------------------- closing
    void imageViewControllerGoBack(ImageViewController& viewer, ui::BarButtonItem& button) override;
    // Whether closing asks to save the slide list first: the edit rows differ from the rows as
    // loaded or last saved (+Slides).
    virtual bool canShowSlideExitDialog();
    void forceGoBack();

    // ---------------------------------------------------------------- busy overlay
    std::shared_ptr<ui::View> showActivitorInSubView(const std::shared_ptr<ui::View>& view);
    void hideActivitorInSubView(const std::shared_ptr<ui::View>& overlay);

    // ---------------------------------------------------------------- data sources
    using ImageViewController::imageAtIndex;
    using ImageViewController::titleForImageAtIndex;
    std::uint64_t imageCountForImageViewController(ImageViewController& viewer) override;
    PageObject imageAtIndex(std::uint64_t index, ImageViewController& viewer) override;
    std::optional<std::string> titleForImageAtIndex(std::uint64_t index,
                                                    ImageViewController& viewer) override;
    std::int64_t viewerCurrentPageIndex() override { return currentPageIndex(); }
    PageObject imageScrollView(ImageScrollView& view, std::uint64_t index) override;
    std::uint64_t thumbCountForImageThumbView(ImageThumbView& view) override;
    PageObject thumbAtIndex(std::uint64_t index, ImageThumbView& view) override;
    // The bytes of the thumbnails kept now, and how many are kept (tests).
    std::uint64_t keptThumbBytes();
    std::size_t keptThumbCount();
    // Another budget than kThumbsBytes for the screens opened from now on (nullopt: kThumbsBytes).
    static void setThumbsBudgetForTesting(std::optional<std::uint64_t> bytes);
    ui::ImagePtr tilingView(TilingView& view, double tileForScale, std::int64_t row,
                            std::int64_t col) override;

    // ---------------------------------------------------------------- page files (+Files)
    // The page-image path rule, shared with the data layer's download of page 1.
    static std::string imageFileForPage(std::int64_t page, const std::string& fileName,
                                        const std::string& categoryFolderName);
    virtual std::string imageFileForPage(std::int64_t page);
    virtual std::string imageFileForPage2(std::int64_t page);
    std::string thumbFilePathAtIndex(std::int64_t index);
    std::string lowQualityFilePathAtIndex(std::int64_t index);
    std::string tileFilePathForImageAtIndex(std::int64_t index, double scale, std::int64_t row,
                                            std::int64_t col);
    static ui::ImagePtr tileForImage(const ui::ImagePtr& image, std::int64_t row, std::int64_t col,
                                     cg::Size tileSize);
    bool saveTile(const ui::ImagePtr& tile, std::int64_t index, double scale, std::int64_t row,
                  std::int64_t col);
    bool saveThumb(const ui::ImagePtr& thumb, std::int64_t index);
    bool saveLowQuality(const ui::ImagePtr& image, std::int64_t index);
    // The low-quality size of an image on a screen S points wide.
    static cg::Size lowQualitySizeOfImageSize(cg::Size size, double screenWidth);

    virtual void generateAllForImage(const ui::ImagePtr& image, std::int64_t index);
    void generateAllInBackgroundForImage(const ui::ImagePtr& image, std::int64_t index);
    void generateTilesForImage(const ui::ImagePtr& image, std::int64_t index);
    void generateThumbForImage(const ui::ImagePtr& image, std::int64_t index);
    void generateLowQualityForImage(const ui::ImagePtr& image, std::int64_t index);
    void generateTilesForImageFile(const std::string& path, std::int64_t index);
    void generateThumbForImageFile(const std::string& path, std::int64_t index);
    void generateLowQualityForImageFile(const std::string& path, std::int64_t index);
    std::int64_t findNearestWaitingWorker();
    std::int64_t distanceFromCurrentPage(std::int64_t index);

    // ---------------------------------------------------------------- annotations (+Annotation)
    std::vector<std::shared_ptr<PSXMLDataObject>> createUploadXmlDataArrayFromXmlFile();
    bool canSavePSInfo();
    bool canShowPSExitDialog();
    // Says that the annotations are too large to edit; true when they were read only in part.
    bool refusedAsReadInPart();
    bool canPressPSEdit() override;
    void showDialogDeleteXmlFile() override;
    void savePSInfo() override;
    void showSaveNameDialog();
    void showDialogSaved();
    void uploadPDFInfo(bool replace);
    void alertViewTag(int tag, std::int64_t buttonIndex,
                      const std::map<std::string, std::shared_ptr<ui::TextField>>& option);
    void actionSheetTag(int tag, std::int64_t buttonIndex);
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    // The device slot: [uk, document] or nothing (missing, unreadable, not two strings).
    static std::optional<std::pair<std::string, std::string>> readSlot();
    static bool writeSlot(const std::string& uk, const std::string& document);
    static std::string slotPath();

    // ---------------------------------------------------------------- slide lists (+Slides)
    // The slide modes pick pages of this PDF into the edit rows and save them as a slide list
    // (mode 1: a new list at slideFileName; mode 3: appended to slideFileInfoForSave; mode 2:
    // handed to the slide viewer); the slide viewer edits an open list and saves it over itself
    // or under a new name. Main thread.
    static constexpr const char* kNotificationGoToSlideSave2 = "NotificationGoToSlideSave2";
    static constexpr const char* kNotificationGoToSlideSave3 = "NotificationGoToSlideSave3";
    // The key of the rows handed over by kNotificationGoToSlideSave2; the rows themselves
    // (SlideListModel::Rows) ride as the notification's payload, as the slide selector sends its own.
    static constexpr const char* kSlideAddArray = "SlideAddArray";
    static constexpr const char* kSlideListExtension = "slist";
    static constexpr std::int64_t kUploadTypeSlideList = 11;
    static constexpr int kTagSlideName = 9891;
    // One upload of a slide-list document: its clear server path and the upload's record fields.
    struct SlideListUpload {
        std::string target;
        std::string document;
        std::optional<std::string> displayName;
        bool newFlag = false;
        std::optional<std::string> timestamp;
        std::string editpermission = "1";
    };

    // The edit row of the current page of this file, or nullptr.
    std::shared_ptr<PdfInfoModel> getcurrentPagePdfInfoModel() override;
    // The slide-use button: takes the current page out of the edit rows, or appends it.
    void goToSlideUse(ui::Button& button) override;
    // 0 for no edit rows, else the largest slideNum + 1.
    std::int64_t getLastSlideNum();
    // The slide save button and the exit question's YES.
    void goToSlideSave(ui::BarButtonItem& button) override;
    void goToSlideFileUpdateConfirm();
    void showSaveSlideNameDialog();
    void doSaveOtherSlideName(const std::optional<std::string>& text);
    // Saves the edit rows: over the open list (no name), under the name beside it, or to the
    // slide mode's target.
    void goToSlideSaveExecute(const std::optional<std::string>& name);
    void goToSlideSave2(ui::BarButtonItem* button);
    // Copies of the selected edit rows in slideNum order, numbered from 0.
    std::vector<std::shared_ptr<PdfInfoModel>> arrayForSlideSave2();
    // The slide-list documents of the edit rows: by themselves, and after the rows of the list
    // being added to (slide mode 3, the settings' initialContentOfCurrentFile).
    std::string createUploadSlideXmlData();
    std::string createUploadSlideXmlData3();

    // ---------------------------------------------------------------- accessors
    bool isUseCache() const { return isUseCache_.load(); }
    bool downloadCompleted() const { return downloadCompleted_.load(); }
    bool downloadCancelled() const { return downloadCancelled_.load(); }
    bool isShowNetworkErrorDialog() const { return isShowNetworkErrorDialog_.load(); }
    bool isLoadFromLocalFile() const { return isLoadFromLocalFile_; }
    // The annotation document was read only in part (too large, or holding what the page list
    // cannot): shown, never edited, never written back.
    bool annotationsReadInPart() const { return annotationsReadInPart_; }
    bool isFolderNeedRefresh() const { return isFolderNeedRefresh_; }
    std::int64_t pageCount() const { return pageCount_; }
    const std::shared_ptr<fileInformation>& fileInfo() const { return fileInfo_; }
    void setFileInfo(std::shared_ptr<fileInformation> info) { fileInfo_ = std::move(info); }
    const std::string& savedPDFFileName() const { return savedPDFFileName_; }
    const std::string& uploadSucessString() const { return uploadSucessString_; }
    std::vector<std::int64_t> waitingWorkers();
    // The page indexes whose derived images were made, in order (tests follow the worker order).
    std::vector<std::int64_t> generatedPages();

protected:
    // Shows a download error under the dialog rule (waits while the pages move).
    void showDownloadDialog(std::int64_t index, const std::string& title,
                            const std::optional<std::string>& message);
    // The lock of the page states, which also guards the edit rows against the download threads.
    std::recursive_mutex& pageInfoLock() { return pageInfoLock_; }
    // The page file beside which a page's thumbnail and low-quality image lie.
    virtual std::string pageFileOfDerivedImages(std::int64_t index) { return imageFileForPage(index); }
    // A slide that cannot be had: its state becomes "error_access_failed" and its page redraws.
    void markPageFailed(std::int64_t index);
    // The image read from a file; nullptr when missing or undecodable.
    static ui::ImagePtr imageFromFile(const std::string& path);
    // The page's thumbnail as drawn, which the strip shows from then on.
    void keepThumb(const ui::ImagePtr& thumb, std::int64_t index);
    // A derived file's image for a page under the answer rule.
    PageObject answerForPage(std::uint64_t index,
                             std::string (PdfImageViewController::*fileOf)(std::int64_t));
    bool isInSlideMode() const { return isSlideMode1() || isSlideMode2() || isSlideMode3(); }
    virtual bool isSlideViewer() const { return false; }
    // Runs a job on the global queue, keeping the screen alive and handing it back to the main queue.
    void runJob(std::function<void(PdfImageViewController& self)> job);
    void saveOnDevice(bool close);
    // The slide viewer's page count follows its rows, and it downloads again after adding some.
    void setPageCount(std::int64_t count) { pageCount_ = count; }
    void setDownloadCompleted(bool completed) { downloadCompleted_.store(completed); }
    void nameConfirmed(const std::shared_ptr<ui::TextField>& field);
    // An alert titled `title` with one name field (tag, the file's name, this screen as its
    // delegate), OK (onOK with the field) and Cancel.
    void showNameDialog(const std::string& title, int tag,
                        std::function<void(PdfImageViewController& self, const std::shared_ptr<ui::TextField>& field)> onOK);
    // The slide save button is enabled exactly while the rows differ from those saved, the file is
    // not read-only and the user may change it.
    void applySlideSaveButtonRule();
    // "/SHAREFILE<fullPath>" or "/FILE<fullPath>" of this file: the source path of its slides.
    std::string slideSourcePath() const;
    void uploadSlideList(const SlideListUpload& upload);
    // After "exists": the file at the target looked up and the document saved over it.
    void replaceSlideList(const SlideListUpload& upload);
    void slideListSaved();

private:
    PdfInfoModel* pageRow(std::int64_t index);  // the edit row that is page index, if any
    std::atomic<bool> downloadCompleted_{false};
    std::atomic<bool> isShowNetworkErrorDialog_{false};
    std::atomic<bool> isImageChanging_{false};
    std::atomic<bool> isUseCache_{false};
    std::atomic<bool> downloadCancelled_{false};
    // The application's end stops the page downloads (none may run on into exit()).
    ns::ObserverToken terminateObserver_;
    bool isLoadFromLocalFile_ = false;
    bool annotationsReadInPart_ = false;
    bool toldReadInPart_ = false;
    bool isFolderNeedRefresh_ = false;
    std::shared_ptr<fileInformation> fileInfo_;
    std::atomic<std::int64_t> pageCount_{0};
    std::recursive_mutex pageInfoLock_;
    std::map<std::int64_t, std::string> pageInfoDict_;

    // The pages' thumbnails as drawn (or read once from an earlier opening's files), and the
    // pages whose thumbnail file was asked to be read.
    // Kept within thumbsBudget_ bytes, the most recently used last in thumbsUsed_.
    std::mutex thumbsLock_;
    struct KeptThumb {
        ui::ImagePtr image;
        std::uint64_t bytes = 0;
        std::list<std::int64_t>::iterator used;
    };
    std::map<std::int64_t, KeptThumb> thumbs_;
    std::list<std::int64_t> thumbsUsed_;
    std::uint64_t thumbsBytes_ = 0;
    std::uint64_t thumbsBudget_ = kThumbsBytes;
    std::set<std::int64_t> thumbReads_;

    std::mutex generateAllMutex_;
    std::condition_variable generateAllCondition_;
    std::int64_t generateAllWorkerCount_ = 0;
    std::vector<std::int64_t> waitingWorkers_;
    std::int64_t nearestWaitingWorker_ = -1;
    std::vector<std::int64_t> generatedPages_;

    std::string savedPDFFileName_;
    std::string uploadSucessString_;
};
