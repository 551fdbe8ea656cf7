/*
 * Runs a page viewer over a list of slide rows, each one an image or one page of a PDF, that the
 * user can mark for deletion, reorder and extend. Rows come from the stored slide data. A row's
 * remote path then leads to its local image file, either through the service's file table or
 * through the download history. Edits change the editable row list under the page info lock, and
 * the redraws and the save button follow from that. Adding slides takes two steps: one
 * notification appends the rows and raises a flag, and a second one, or the next appearance of the
 * screen, brings page count, title and tiles up to date.
 */
#include "Classes/viewers/pageimage/SlideImageViewController.h"

#include <algorithm>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/slides/PdfInfoModel.h"
#include "Classes/slides/SlideListModel.h"
#include "Classes/slides/SlideSelectScreen.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"

namespace {

constexpr double kSlideButtonSize = 28;
// Counted from the current page: with page index 2 showing, redraws are posted for 2, 3, 4 and 5.
constexpr std::int64_t kPagesRedrawnAfterAdding = 4;
// The slide picker's insert type.
constexpr std::int32_t kFileInsertSlide = 2;

// The page index travels as a long long in the notification's object value, so an observer has to
// read it back as that type.
void postRedraw(std::int64_t index) {
    ns::Notification note;
    note.name = ImageThumbView::kImageDidDownloadNotification2;
    note.objectValue = ns::Value(static_cast<long long>(index));
    ns::NotificationCenter::defaultCenter().post(note);
}

// The path below a root prefix joined to its localized name; nullopt when the prefix differs.
std::optional<std::string> belowRoot(const std::string& path, const std::string& prefix, const char* nameKey) {
    // With the prefix "/FILE/", "/FILE/a/b.pdf" becomes the localized folder name joined to
    // "a/b.pdf". The prefix must end in a slash, or the remainder would start with one.
    if (!path.starts_with(prefix)) return std::nullopt;
    return ns::appendingPathComponent(ns::localizedString(nameKey), path.substr(prefix.size()));
}

}  // namespace

// The controller has to be owned by a shared_ptr, because the observers and deferred blocks below
// take weak references to it.
std::shared_ptr<SlideImageViewController> SlideImageViewController::initWithIsUseCache(bool isUseCache) {
    return std::make_shared<SlideImageViewController>(isUseCache);
}

SlideImageViewController::SlideImageViewController(bool isUseCache) : PdfImageViewController(isUseCache) {}

SlideImageViewController::~SlideImageViewController() = default;

// Fills the original list, not the editable one. loadView takes its first page count from here, so
// this has to run before the view loads.
void SlideImageViewController::initSlideData() { arrayPdfInfoModelOriginal() = SlideListModel::getSlideDataFromXML(); }

// An image row is fetched by its own path. A PDF row is fetched page by page from a parallel tree:
// "/FILE/u/a.pdf" with indexPageNo 0 gives "/PDF/FILE/u/a.pdf?pageno=1". A path under neither root
// keeps its folder and only gets the page query. The result is also the key for finding the local
// file, so download and lookup must both use this method.
std::optional<std::string> SlideImageViewController::remotePathOfRow(const PdfInfoModel& row) {
    if (!row.fullPathPDF) return std::nullopt;
    const std::string& path = *row.fullPathPDF;
    if (row.isImagePIC) return path;
    std::string pdf = path;
    if (path.starts_with("/FILE/")) {
        // 6 is the length of "/FILE/", and 11 below is the length of "/SHAREFILE/". Each must
        // change together with its prefix.
        pdf = ns::appendingPathComponent("/PDF/FILE", path.substr(6));
    } else if (path.starts_with("/SHAREFILE/")) {
        pdf = ns::appendingPathComponent("/SHAREPDF/SHAREFILE", path.substr(11));
    }
    return pdf + "?pageno=" + std::to_string(row.indexPageNo + 1);
}

std::optional<std::string> SlideImageViewController::remotePathOfPage(std::int64_t index) {
    auto row = getPdfInfoModelFromPageIndex(index);
    return row ? remotePathOfRow(*row) : std::nullopt;
}

// ---------------------------------------------------------------- the screen

void SlideImageViewController::loadView() {
    PdfImageViewController::loadView();
    setPageCount(static_cast<std::int64_t>(arrayPdfInfoModelOriginal().size()));
    observeSlideNotifications();
}

void SlideImageViewController::observeSlideNotifications() {
    auto& center = ns::NotificationCenter::defaultCenter();
    // The observers hold the controller weakly, so a pending notification does not keep a closed
    // screen alive. The weak reference is locked only once the block runs on the main thread.
    std::weak_ptr<SlideImageViewController> weak =
        std::static_pointer_cast<SlideImageViewController>(sharedController());
    // The picker may post on its own thread: the rows change on the main thread only.
    slideSave2Observer_ = ns::ObserverToken(
        center, center.addObserver(kNotificationGoToSlideSave2, [weak](const ns::Notification& note) {
            VHCommon::runConfirmInMainThread([weak, note] {
                if (auto self = weak.lock()) self->addSlideArray(note);
            });
        }));
    slideSave4Observer_ = ns::ObserverToken(
        center, center.addObserver(kNotificationGoToSlideSave4, [weak](const ns::Notification& note) {
            VHCommon::runConfirmInMainThread([weak, note] {
                if (auto self = weak.lock()) self->NotificationGoToSlideSave4(&note);
            });
        }));
}

// A missing file info does not block editing; only the read-only state or the red icon state does.
bool SlideImageViewController::mayEdit() {
    return !isReadOnlyFile() && !(fileInfo() && fileInfo()->isRedIconFileForPS());
}

void SlideImageViewController::viewWillAppear(bool animated) {
    PdfImageViewController::viewWillAppear(animated);
    const bool editable = mayEdit();
    // The bar items and buttons exist only after createRightItems has run, hence the null checks.
    // The info button is left out because reading the slide info changes nothing.
    for (const auto* item : {&barButtonItemSlidedelete_, &barButtonItemSlidechange_, &barButtonItemSlideAdd_}) {
        if (*item) (*item)->setEnabled(editable);
    }
    for (const auto* button : {&deleteButton_, &changeButton_, &addButton_}) {
        if (*button) (*button)->setEnabled(editable);
    }
    // Catches up on slides that were appended while another screen was in front. Without a raised
    // refresh flag the call does nothing.
    NotificationGoToSlideSave4(nullptr);
}

// A null image name leaves that state without an image of its own. The action is a member pointer
// called through a weak reference, so a button that outlives the controller does nothing when
// pressed.
std::shared_ptr<ui::Button> SlideImageViewController::makeSlideButton(
    const char* image, const char* selectedImage, const char* disabledImage,
    void (SlideImageViewController::*action)(ui::Button&), const char* selector) {
    auto button = std::make_shared<ui::Button>(cg::Rect(0, 0, kSlideButtonSize, kSlideButtonSize));
    button->setImage(ui::Image::named(image), ui::ControlStates::Normal);
    if (selectedImage) button->setImage(ui::Image::named(selectedImage), ui::ControlStates::Selected);
    if (disabledImage) button->setImage(ui::Image::named(disabledImage), ui::ControlStates::Disabled);
    button->addTarget(
        this, ns::weakly(this, [action](SlideImageViewController& self, ui::Control& control, ui::Event*) {
            if (auto* pressed = dynamic_cast<ui::Button*>(&control)) (self.*action)(*pressed);
        }),
        ui::ControlEvent::TouchUpInside, selector);
    return button;
}

std::vector<std::shared_ptr<ui::BarButtonItem>> SlideImageViewController::createRightItems() {
    // The delete button stands for the whole set: all four buttons and their bar items are made
    // together on the first call, and later calls return the same objects, keeping their enabled
    // and selected states.
    if (!deleteButton_) {
        deleteButton_ = makeSlideButton("icon_delete_slide", "icon_delete_slide_sel", "icon_delete_slide_dis",
                                        &SlideImageViewController::goToSlideDelete, "goToSlideDelete:");
        changeButton_ = makeSlideButton("icon_change_slidenum", nullptr, "icon_change_slidenum_dis",
                                        &SlideImageViewController::goToSlideChange, "goToSlideChange:");
        infoButton_ = makeSlideButton("icon_detail_info", nullptr, nullptr, &SlideImageViewController::goToSlideInfo,
                                      "goToSlideInfo:");
        addButton_ = makeSlideButton("chat_file_add", nullptr, "icon_open_attachment",
                                     &SlideImageViewController::goToSlideAdd, "goToSlideAdd:");
        barButtonItemSlidedelete_ = std::make_shared<ui::BarButtonItem>(deleteButton_);
        barButtonItemSlidechange_ = std::make_shared<ui::BarButtonItem>(changeButton_);
        barButtonItemSlideInfo_ = std::make_shared<ui::BarButtonItem>(infoButton_);
        barButtonItemSlideAdd_ = std::make_shared<ui::BarButtonItem>(addButton_);
    }
    return {barButtonItemSlideSave(),   barButtonItemPageInfo(),    barButtonItemFixBar(),  barButtonItemSlidedelete_,
            barButtonItemSlidechange_, barButtonItemSlideInfo_, barButtonItemSlideAdd_};
}

void SlideImageViewController::refreshSlideStatus() {
    if (!deleteButton_) return;
    auto row = getPdfInfoModelFromPageIndex(currentPageIndex());
    // The button's state is the reverse of the row's: it looks selected when the row is
    // deselected, that is, marked for deletion. Without a row it is shown unselected.
    deleteButton_->setSelected(row && !row->isSelected);
}

void SlideImageViewController::imageViewControllerGoBack(ImageViewController& /*viewer*/,
                                                         ui::BarButtonItem& /*button*/) {
    // The question is asked only when there is something to save and the file may be edited;
    // otherwise the viewer closes at once. Yes starts the save through the save button's own
    // action, No closes without saving, and Cancel has no handler, so the viewer stays open.
    if (!(canShowSlideExitDialog() && mayEdit())) {
        forceGoBack();
        return;
    }
    AlertView::alertWithTitle(
        ns::localizedString("pdfpicker_cfm_save_b4_close"), std::nullopt,
        std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
        std::vector<AlertView::Block>{ns::weakly(this,
                                                 [](SlideImageViewController& self) {
                                                     if (auto item = self.barButtonItemSlideSave()) {
                                                         self.goToSlideSave(*item);
                                                     }
                                                 }),
                                      ns::weakly(this, [](SlideImageViewController& self) { self.forceGoBack(); })},
        ns::localizedString("alert_cancel"), nullptr);
}

// ---------------------------------------------------------------- pages and files

std::optional<std::string> SlideImageViewController::titleForImageAtIndex(std::uint64_t /*index*/,
                                                                          ImageViewController& /*viewer*/) {
    return std::nullopt;
}

// Returns nullptr for an index outside the editable list. The lock covers only the lookup: the
// caller gets the shared row itself, which stays alive even if the list changes afterwards, and
// changes made to it show in the list.
std::shared_ptr<PdfInfoModel> SlideImageViewController::getPdfInfoModelFromPageIndex(std::int64_t index) {
    std::lock_guard<std::recursive_mutex> lock(pageInfoLock());
    const auto& rows = arrayPdfInfoModelEdit();
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    return rows[static_cast<std::size_t>(index)];
}

std::string SlideImageViewController::getDownloadFilePath(std::int64_t index) {
    return remotePathOfPage(index).value_or("");
}

// The name goes by position, so page 3 gives the base path plus "_p3.jpg". imageFileForPage2 goes
// by the row's remote path instead and therefore follows a row when it is moved.
std::string SlideImageViewController::imageFileForPage(std::int64_t page) {
    std::lock_guard<std::recursive_mutex> lock(pageInfoLock());
    if (page < 0 || static_cast<std::size_t>(page) >= arrayPdfInfoModelEdit().size()) return "";
    if (localPathOfCacheFile_.empty()) return "";
    return localPathOfCacheFile_ + "_p" + std::to_string(page) + ".jpg";
}

std::optional<std::string> SlideImageViewController::cachedFileOf(const std::string& remote) {
    auto service = commonAppDelegate::cloudSrv();
    auto history = service ? service->historyBuffer() : nullptr;
    if (!history) return std::nullopt;
    // The storage client records the URL it asked for: the path escaped as every download is.
    const auto url = Path::urlPathFromPath(remote);
    // A linear search in which the first entry with the same escaped URL wins. Comparing the
    // unescaped path would miss names with spaces or other escaped characters.
    for (const auto& entry : history->cmdCacheArray()) {
        if (entry && entry->url() == url) return entry->attachFileName();
    }
    return std::nullopt;
}

// Two sources for the same question: without the cache, the service's table is asked with the
// unescaped remote path; with it, the download history is searched. An empty string means there is
// no file yet.
std::string SlideImageViewController::imageFileForPage2(std::int64_t page) {
    const auto remote = remotePathOfPage(page);
    if (!remote) return "";
    if (!isUseCache()) {
        auto service = commonAppDelegate::cloudSrv();
        return service ? service->dicLocalFileUK2Value(*remote).value_or("") : std::string();
    }
    return cachedFileOf(*remote).value_or("");
}

PageObject SlideImageViewController::imageScrollView(ImageScrollView& /*view*/, std::uint64_t index) {
    if (index >= static_cast<std::uint64_t>(pageCount())) return {};
    // A page whose state is not set yields an empty page object, so its file is not looked up or
    // read.
    if (!pageState(static_cast<std::int64_t>(index))) return {};
    return PageObject(imageFromFile(imageFileForPage2(static_cast<std::int64_t>(index))));
}

// Can be true only in cache mode, when the page has a remote path but the history holds no file
// for it. Without the cache the answer is false even if the file is absent.
bool SlideImageViewController::isNeedDownloadAgain(std::int64_t index) {
    const auto remote = remotePathOfPage(index);
    if (!remote || !isUseCache()) return false;
    return !cachedFileOf(*remote).has_value();
}

void SlideImageViewController::startDownloadFromPage(std::int64_t index) {
    // A finished download is reopened when this page's file is not in the history. This has to
    // come before the base class call, so that the base class starts with the flag already
    // lowered.
    if (downloadCompleted() && isNeedDownloadAgain(index)) setDownloadCompleted(false);
    PdfImageViewController::startDownloadFromPage(index);
}

// ---------------------------------------------------------------- editing

std::string SlideImageViewController::slideInfoText(const PdfInfoModel& row) {
    const std::string path = row.fullPathPDF.value_or("");
    // Both roots are tried, and a path under neither is shown unchanged.
    std::string text = belowRoot(path, "/FILE/", "folder_name_myfolder2")
                           .value_or(belowRoot(path, "/SHAREFILE/", "folder_name_sharefolder2").value_or(path));
    if (!row.isImagePIC) {
        // Page numbers are shown from one: indexPageNo 4 appears as page 5. The cast matches the
        // %ld in the format.
        text = ns::format("%@\n%@%ld", text, ns::localizedString("word_page"),
                          static_cast<long>(row.indexPageNo + 1));
    }
    return text;
}

std::optional<std::string> SlideImageViewController::gotSlideInfoFromPageNo(std::int64_t pageNo) {
    auto row = getPdfInfoModelFromPageIndex(pageNo);
    if (!row) return std::nullopt;
    const std::string text = slideInfoText(*row);
    // Only rows under "/FILE/" carry the owner, in brackets before the text and with the info mark
    // at both ends. Others return the plain text; a missing owner leaves the name empty.
    if (!row->fullPathPDF.value_or("").starts_with("/FILE/")) return text;
    return std::string("[") + kInfoMark + row->OwnerName.value_or("") + "]" + kFullWidthColon + text + kInfoMark;
}

void SlideImageViewController::goToSlideDelete(ui::Button& button) {
    if (auto row = getPdfInfoModelFromPageIndex(currentPageIndex())) {
        // The row stays in the list and only its flag flips, so a second press takes the deletion
        // back and no page index shifts.
        row->isSelected = !row->isSelected;
        button.setSelected(!row->isSelected);
    }
    applySlideSaveButtonRule();
}

// Undoes what goToSlideChange stored in the shared configuration. Both dialog actions must call
// it, or the record would go on reporting an open dialog and keep the alert referenced.
void SlideImageViewController::clearRenameDialog() {
    if (auto record = commonAppDelegate::configDefine()) {
        record->setIsShowRenameDialog(false);
        record->setRenameDialog({});
    }
}

void SlideImageViewController::goToSlideChange(ui::Button& /*button*/) {
    auto alert = ui::AlertController::alertControllerWithTitle(ns::localizedString("pdfpicker_ttl_change_slide_num"),
                                                               ns::localizedString("pdfpicker_change_to_num"),
                                                               ui::AlertControllerStyle::Alert);
    // As the field's delegate, the controller checks each edit in
    // textFieldShouldChangeCharactersInRange; the tag set below separates this field from the
    // slide name field.
    auto delegate = ns::weakSelf<ui::TextFieldDelegate>(this);
    alert->addTextField([&](ui::TextField& field) {
        field.setPlaceholder(ns::localizedString("pdfpicker_change_to_num2"));
        field.setTag(kTagSlideNumber);
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field.setKeyboardType(ui::KeyboardType::NumberPad);
        field.setDelegate(delegate);
    });
    // The OK action holds the field weakly. If the field is gone, the text reads as empty, which
    // changeSlideNumber refuses.
    std::weak_ptr<ui::TextField> weakField = alert->textFields().front();
    alert->addAction(ui::AlertAction::actionWithTitle(
        ns::localizedString("alert_ok"), ui::AlertActionStyle::Default,
        std::function<void()>(ns::weakly(this, [weakField](SlideImageViewController& self) {
            self.clearRenameDialog();
            auto field = weakField.lock();
            self.changeSlideNumber(field ? field->text() : std::string());
        }))));
    alert->addAction(ui::AlertAction::actionWithTitle(
        ns::localizedString("alert_cancel"), ui::AlertActionStyle::Cancel,
        std::function<void()>(ns::weakly(this, [](SlideImageViewController& self) { self.clearRenameDialog(); }))));
    if (auto record = commonAppDelegate::configDefine()) {
        record->setIsShowRenameDialog(true);
        record->setRenameDialog(alert);
    }
    VHCommonUI::showAlertController(alert);
}

// Moves the current page to the one-based number in the text. With rows A B C D, current index 1
// and "4", the target is 3: B is taken out, leaving A C D, and put back at 3, giving A C D B.
// Slide numbers 1 to 3 are then rewritten.
void SlideImageViewController::changeSlideNumber(const std::string& text) {
    std::unique_lock<std::recursive_mutex> lock(pageInfoLock());
    auto& rows = arrayPdfInfoModelEdit();
    const auto count = static_cast<std::int64_t>(rows.size());
    const std::int64_t current = currentPageIndex();
    const std::int64_t target = ns::integerValue(text) - 1;
    // The number is checked again although the field filters typing, since the list may have
    // changed while the dialog was open. Page count and row count are both tested because they
    // differ between appending slides and the refresh. Text that is not a number reads as 0,
    // giving target -1, which is refused.
    if (text.empty() || current < 0 || current >= count || target < 0 || target + 1 > pageCount() ||
        target >= count || target == current) {
        return;
    }
    // Copies the shared pointer, so the row survives the erase.
    auto moved = rows[static_cast<std::size_t>(current)];
    rows.erase(rows.begin() + current);
    // The target needs no correction after the erase in either direction, because it names the
    // final position. The largest one, count - 1, equals the shortened list's size and inserts at
    // the end.
    rows.insert(rows.begin() + target, moved);
    const std::int64_t from = std::min(current, target);
    const std::int64_t to = std::max(current, target);
    // Only rows between the old and new positions have shifted, so numbers outside that range
    // still hold.
    for (std::int64_t i = from; i <= to; ++i) rows[static_cast<std::size_t>(i)]->slideNum = i;
    // Released before the save button rule and the notifications, so that observers do not run
    // while the list is locked.
    lock.unlock();
    applySlideSaveButtonRule();
    for (std::int64_t i = from; i <= to; ++i) postRedraw(i);
}

void SlideImageViewController::goToSlideInfo(ui::Button& /*button*/) {
    auto row = getPdfInfoModelFromPageIndex(currentPageIndex());
    if (!row) return;
    AlertView::alertWithTitle(ns::localizedString("pdfpicker_ttl_slide_info"), slideInfoText(*row));
}

void SlideImageViewController::goToSlideAdd(ui::Button& /*button*/) {
    auto picker = SlideSelectScreen::make(kFileInsertSlide);
    // On the phone the picker is pushed onto the navigation stack; on other devices it is
    // presented as a sheet in a later turn of the main queue. That block owns the picker until
    // then but holds the controller weakly, so closing the viewer first cancels the presentation.
    if (commonAppDelegate::isIPhone()) {
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
        return;
    }
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    std::weak_ptr<SlideImageViewController> weak =
        std::static_pointer_cast<SlideImageViewController>(sharedController());
    ns::dispatch::mainAsync([weak, picker] {
        if (auto self = weak.lock()) self->presentViewController(picker, true);
    });
}

void SlideImageViewController::addSlideArray(const ns::Notification& note) {
    // The pointer form of any_cast gives nullptr for a payload of another type instead of
    // throwing, so such a notification is ignored.
    const auto* rows = std::any_cast<SlideListModel::Rows>(&note.payload);
    if (!rows || rows->empty()) return;
    appendSlides(*rows);
}

// Numbers continue from the end of the list: with 5 rows present, two new ones get 5 and 6, and
// null entries use up no number. The row objects are shared with the sender, not cloned. The page
// count stays as it was until NotificationGoToSlideSave4 sees the flag raised here.
void SlideImageViewController::appendSlides(std::vector<std::shared_ptr<PdfInfoModel>> rows) {
    std::lock_guard<std::recursive_mutex> lock(pageInfoLock());
    auto& edit = arrayPdfInfoModelEdit();
    auto next = static_cast<std::int64_t>(edit.size());
    for (auto& row : rows) {
        if (!row) continue;
        row->slideNum = next++;
        edit.push_back(row);
    }
    isNeedRefreshForAdd_ = true;
}

void SlideImageViewController::NotificationGoToSlideSave4(const ns::Notification* /*note*/) {
    // Reached both from the notification and from viewWillAppear. Whichever comes first clears the
    // flag, so one batch of added slides is refreshed once.
    if (!isNeedRefreshForAdd_) return;
    isNeedRefreshForAdd_ = false;
    // From here on the count follows the editable list, no longer the original one used in
    // loadView.
    setPageCount(static_cast<std::int64_t>(arrayPdfInfoModelEdit().size()));
    // The added pages were not part of the finished download, so the completed state no longer
    // holds.
    setDownloadCompleted(false);
    if (auto item = barButtonItemPageInfo()) item->setTitle(pageNumberInfo());
    const std::int64_t current = currentPageIndex();
    for (std::int64_t i = current; i < current + kPagesRedrawnAfterAdding; ++i) postRedraw(i);
    std::weak_ptr<SlideImageViewController> weak =
        std::static_pointer_cast<SlideImageViewController>(sharedController());
    // Layout and tiling wait for a later turn of the main queue, so when called from
    // viewWillAppear they run after it has returned. The layout is updated before the pages and
    // thumbnails are tiled.
    ns::dispatch::mainAsync([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (!self->isSlideMode2()) self->applySlideSaveButtonRule();
        self->updateLayout();
        self->tilePages();
        if (auto strip = self->imageThumbView()) strip->tileThumbs();
    });
}

bool SlideImageViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                       const std::string& replacement) {
    if (field.tag() == kTagSlideName) return true;
    const std::string old = field.text();
    // Ranges count UTF-16 units, as the text field reports them. With "12", range start 1, length
    // 1 and replacement "5", the result tested below is "15".
    const std::size_t from = std::min(range.location, ns::utf16Length(old));
    const std::string changed =
        ns::substringToIndex(old, from) + replacement + ns::substringFromIndex(old, from + range.length);
    // An empty field is allowed so that the user can clear it and type anew; changeSlideNumber
    // ignores empty text.
    if (changed.empty()) return true;
    // The field offers the number keypad: on a desktop keyboard anything else is refused.
    if (!std::all_of(changed.begin(), changed.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const std::int64_t value = ns::integerValue(changed);
    // Checks the number as it would read after the edit, so a lone "0" is refused, and with 12
    // pages "1" may grow to "12" but not to "13". The second limit keeps the target inside the row
    // list when the page count differs from it.
    return value >= 1 && value <= pageCount() && value - 1 < static_cast<std::int64_t>(arrayPdfInfoModelEdit().size());
}
