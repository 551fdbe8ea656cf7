#pragma once
// SlideImageViewController: a slide list shown as one paged document and edited. Page i is edit
// row i (arrayPdfInfoModelEdit): a slide of a PDF page shows the server-rendered image of that
// page, a slide of a picture the picture itself; every image comes through the page-image
// viewer's download pipeline and files. The user marks slides for removal, moves a slide to
// another number, reads where a slide comes from, adds PDF pages and pictures through the file
// browser's slide picker and saves the list (the page-image viewer's slide save). Its bar has
// no annotation button.
//
// Files: a slide's page path is localPathOfCacheFile + "_p" + i + ".jpg"; the file that really
// holds its image is found by its server path: in the storage client's local-file map without
// the cache folder, in the GET cache's history with it (where a cached copy may be evicted, and
// the slide is then fetched again).
//
// Threads: editing runs on the main thread. The picker's notifications may come on any thread;
// what they change is handed to the main queue. Downloads and image workers are the base's.
//
// Lifetimes: held by std::shared_ptr; observers and callbacks hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class AlertController;
class Button;
}  // namespace ui

class SlideImageViewController : public PdfImageViewController {
public:
    static constexpr int kTagSlideNumber = 101019;
    static constexpr const char* kNotificationGoToSlideSave4 = "NotificationGoToSlideSave4";
    // The marks around a personal-tree slide's source description for the page views.
    static constexpr const char* kInfoMark = "\x10";
    static constexpr const char* kFullWidthColon = "\xEF\xBC\x9A";

    static std::shared_ptr<SlideImageViewController> initWithIsUseCache(bool isUseCache);
    explicit SlideImageViewController(bool isUseCache);
    ~SlideImageViewController() override;

    std::string className() const override { return "SlideImageViewController"; }

    // The base path of the slides' page files (set by the opener before the view loads).
    const std::string& localPathOfCacheFile() const { return localPathOfCacheFile_; }
    void setLocalPathOfCacheFile(std::string path) { localPathOfCacheFile_ = std::move(path); }
    bool isNeedRefreshForAdd() const { return isNeedRefreshForAdd_; }
    // The unedited rows from the session's slide-list text.
    void initSlideData();
    // The server path of a row's image: a picture's own path; a PDF page's "/PDF/FILE/..." or
    // "/SHAREPDF/SHAREFILE/..." path with "?pageno=" and the page counted from 1.
    static std::optional<std::string> remotePathOfRow(const PdfInfoModel& row);

    // ---------------------------------------------------------------- the screen
    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::vector<std::shared_ptr<ui::BarButtonItem>> createRightItems() override;
    void refreshSlideStatus() override;
    void imageViewControllerGoBack(ImageViewController& viewer, ui::BarButtonItem& button) override;

    // ---------------------------------------------------------------- pages and files
    std::optional<std::string> titleForImageAtIndex(std::uint64_t index, ImageViewController& viewer) override;
    std::shared_ptr<PdfInfoModel> getPdfInfoModelFromPageIndex(std::int64_t index) override;
    std::string getDownloadFilePath(std::int64_t index) override;
    std::string imageFileForPage(std::int64_t page) override;
    std::string imageFileForPage2(std::int64_t page) override;
    PageObject imageScrollView(ImageScrollView& view, std::uint64_t index) override;
    bool isNeedDownloadAgain(std::int64_t index) override;
    // A slide whose cached copy went is fetched again when its page is asked for.
    void startDownloadFromPage(std::int64_t index) override;
    // The rows differ from the list as loaded or last saved.

    // ---------------------------------------------------------------- editing
    std::optional<std::string> gotSlideInfoFromPageNo(std::int64_t pageNo) override;
    void goToSlideDelete(ui::Button& button);
    void goToSlideChange(ui::Button& button);
    void changeSlideNumber(const std::string& text);
    void goToSlideInfo(ui::Button& button);
    void goToSlideAdd(ui::Button& button);
    // "NotificationGoToSlideSave2": the rows handed over are appended.
    void addSlideArray(const ns::Notification& note);
    // "NotificationGoToSlideSave4" (and the viewer's appearing): pages added are shown.
    void NotificationGoToSlideSave4(const ns::Notification* note);
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;

    // The four slide buttons (tests and snapshots).
    const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<ui::Button>& changeButton() const { return changeButton_; }
    const std::shared_ptr<ui::Button>& infoButton() const { return infoButton_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }

protected:
    bool isSlideViewer() const override { return true; }
    // The thumbnail and the low-quality image lie beside the file that holds the slide's image.
    std::string pageFileOfDerivedImages(std::int64_t index) override { return imageFileForPage2(index); }

private:
    // The location text of a row: the localized root name and the path below it, and for a PDF
    // page a line with the localized word for page and the page number.
    static std::string slideInfoText(const PdfInfoModel& row);
    bool mayEdit();
    std::shared_ptr<ui::Button> makeSlideButton(const char* image, const char* selectedImage,
                                                const char* disabledImage,
                                                void (SlideImageViewController::*action)(ui::Button&),
                                                const char* selector);
    void observeSlideNotifications();
    void appendSlides(std::vector<std::shared_ptr<PdfInfoModel>> rows);
    std::optional<std::string> remotePathOfPage(std::int64_t index);
    // The GET cache's copy of a server path (escaped as the storage client records it).
    static std::optional<std::string> cachedFileOf(const std::string& remote);
    void clearRenameDialog();

    std::string localPathOfCacheFile_;
    bool isNeedRefreshForAdd_ = false;
    std::shared_ptr<ui::Button> deleteButton_;
    std::shared_ptr<ui::Button> changeButton_;
    std::shared_ptr<ui::Button> infoButton_;
    std::shared_ptr<ui::Button> addButton_;
    ns::ObserverToken slideSave2Observer_;
    ns::ObserverToken slideSave4Observer_;
};
