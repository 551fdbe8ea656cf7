// The page viewer's annotation mode: the answers to the tool bar, the page canvases and the
// text panel (from the tool bar's settings, or forwarded to the page in view), the switch in
// and out of the mode, the right bar buttons, the annotation document of all pages and the
// slide-use button's state.
#include "Classes/viewers/pageimage/ImageViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/slides/PdfInfoModel.h"
#include "Classes/viewers/pageimage/PSAnnotationXml.h"
#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "Classes/viewers/pageimage/PhotoShopLayer.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"

// ---------------------------------------------------------------- the mode

void ImageViewController::goToPhotoEdit(ui::BarButtonItem& /*button*/) {
    // Enters or leaves the mode directly if either condition holds; otherwise only the dialog is
    // opened here and the mode stays as it is.
    if (canPressPSEdit() || isFirstShowDialogDeleteXmlFile_) {
        forceGoToPhotoEdit();
        return;
    }
    showDialogDeleteXmlFile();
}

void ImageViewController::forceGoToPhotoEdit() {
    // A brand without annotation never shows the tool bar: the strip is laid out as if it were
    // hidden (isPsEditBarViewHidden), so a bar shown here would cover it. Notes kept on the device
    // are shown, not edited, there.
    auto config = commonAppDelegate::config();
    // The configuration is checked on entry only, so the mode can be left even when the
    // configuration is absent or no longer offers annotation.
    if (!isPSEditing_ && !(config && config->hasPhotoShop())) return;
    isPSEditing_ = !isPSEditing_;
    // The flag is already flipped, so this runs on leaving: the page in view drops its selection
    // before the tool bar disappears.
    if (!isPSEditing_) unselectedPSInfo();
    barButtonItemPhotoEditBar_->setStyle(isPSEditing_ ? ui::BarButtonItemStyle::Done : ui::BarButtonItemStyle::Plain);
    refreshPDFNoteItemForIOS7();
    // The strip moves up by this amount on entry and down by it on leaving: with an inset of 34
    // and a bar of 48, 82 points each way. The two moves cancel out only while the inset stays the
    // same.
    const double lift = kToolBarHeight + bottomInset();
    psEditBarView_->setHidden(!isPSEditing_);
    moveThumbStripBy(isPSEditing_ ? -lift : lift);
    // Switching the mode counts as a use of the bars and restarts their hiding delay.
    rescheduleHideNavigationBar();
}

// The shift is relative to the current frame, so each upward move needs its matching downward one.
// A negative dy moves up; without a strip nothing happens.
void ImageViewController::moveThumbStripBy(double dy) {
    if (!imageThumbView_) return;
    cg::Rect strip = imageThumbView_->frame();
    strip.origin.y += dy;
    imageThumbView_->setFrame(strip);
}

std::vector<std::shared_ptr<ui::BarButtonItem>> ImageViewController::createRightItems() {
    // The slide modes come before the configuration checks, so the annotation button is not
    // offered in them.
    if (isSlideMode1_ || isSlideMode2_ || isSlideMode3_) {
        return {barButtonItemSlideSave_, barButtonItemPageInfo_, barButtonItemFixBar_, barButtonItemSlideUse_};
    }
    auto config = commonAppDelegate::config();
    auto policy = commonAppDelegate::configDefine();
    // Annotation needs a configuration that has it and no policy that disables it. A missing
    // configuration means no button, while a missing policy forbids nothing.
    const bool offered = config && config->hasPhotoShop() && !(policy && policy->disablePDFNote());
    if (offered) return {barButtonItemPageInfo_, barButtonItemPhotoEditBar_, barButtonItemFixBar_};
    return {barButtonItemPageInfo_, barButtonItemFixBar_};
}

void ImageViewController::refreshSlideStatus() {
    if (!slideUseButton_) return;
    // Without a row for the current page the button is shown unselected.
    auto row = getcurrentPagePdfInfoModel();
    slideUseButton_->setSelected(row && row->isSelected);
}

std::optional<std::string> ImageViewController::slideFileName() const {
    // Returns a copy made under the lock, so the caller can use the name while another thread
    // replaces it. The setter takes the same mutex.
    std::lock_guard<std::mutex> lock(slideFileNameMutex_);
    return slideFileName_;
}

void ImageViewController::setSlideFileName(std::optional<std::string> name) {
    std::lock_guard<std::mutex> lock(slideFileNameMutex_);
    slideFileName_ = std::move(name);
}

// ---------------------------------------------------------------- the annotation document

void ImageViewController::setPsXmlDataArray(std::optional<std::vector<std::shared_ptr<PSXMLDataObject>>> pages) {
    // An absent document and one with zero pages both leave the vector empty; this flag is what
    // tells them apart.
    hasPsXmlDataArray_ = pages.has_value();
    psXmlDataArray_ = pages ? std::move(*pages) : std::vector<std::shared_ptr<PSXMLDataObject>>{};
}

std::shared_ptr<PSItemArray> ImageViewController::getXmlDataImageArrayFromIndex(std::int64_t index, cg::Size imgSize) {
    // Null is returned when there is no document, when the index lies outside it, and below when
    // the page's entry is empty. Callers must be ready for it.
    if (!hasPsXmlDataArray_ || index < 0 || static_cast<std::uint64_t>(index) >= psXmlDataArray_.size()) return nullptr;
    const auto& entry = psXmlDataArray_[static_cast<std::size_t>(index)];
    if (!entry) return nullptr;
    // This lookup also writes: the size stays stored in the page's entry after the call.
    entry->setImgSize(imgSize);
    return entry->psImageArray();
}

std::string ImageViewController::createUploadXmlDataFromXmlDataArray() const {
    // The flag is not consulted, so an absent document is written just like one without pages.
    return PSAnnotationXml::createUploadXmlDataFromXmlDataArray(psXmlDataArray_);
}

bool ImageViewController::isNullContentInXML(const std::optional<std::string>& text) {
    if (!text || text->empty()) return true;
    // The comparison is exact: the declaration followed directly by an empty pdf element. Even one
    // extra space makes the text count as content.
    return *text == std::string(PSAnnotationXml::kDeclaration) + "<pdf></pdf>";
}

// ---------------------------------------------------------------- PhotoShopDelegate

std::int32_t ImageViewController::getCurrentPSEditStatus() {
    // The answer is 1 while there is no tool bar. The getters for colour, width and text below
    // have no such fallback and need the bar to exist.
    return psEditBarView_ ? psEditBarView_->editStatus() : 1;
}

void ImageViewController::scrollCanMove() {
    pagingScrollView_->setScrollEnabled(true);
    if (auto page = currentPageView()) page->setScrollEnabled(true);
}

void ImageViewController::scrollCannotMove() {
    // Both levels have to stop, since the pager and the page inside it can each follow a finger.
    // scrollCanMove releases the same pair.
    pagingScrollView_->setScrollEnabled(false);
    if (auto page = currentPageView()) page->setScrollEnabled(false);
}

ui::Color ImageViewController::getPsDrawColor() {
    return psEditBarView_->psDrawColor();
}

double ImageViewController::getPsDrawLineWidth() {
    return psEditBarView_->psDrawLineWidth();
}

double ImageViewController::getPSDrawTextSize() {
    return psEditBarView_->psDrawTextSize();
}

std::int64_t ImageViewController::getPSDrawTextType() {
    return psEditBarView_->psDrawTextType();
}

ui::Color ImageViewController::getPSDrawTextBackColor() {
    return psEditBarView_->psDrawTextBackColor();
}

void ImageViewController::deleteCurrentSelectedView() {
    if (auto page = currentPageView()) page->deleteSelectedViewForPS();
}

void ImageViewController::setCurrentPSEditStatusTo(std::int32_t status) {
    // With five buttons, statuses 0 to 4 pass. The negative test comes before the cast, and an
    // empty slot is refused as well.
    const auto& buttons = psEditBarView_->btnArray();
    // Callers pass one of the bar's button indexes; anything else is ignored.
    if (status < 0 || static_cast<std::size_t>(status) >= buttons.size() || !buttons[status]) return;
    // Goes through the bar's own click handler instead of storing a number, so the bar makes the
    // change itself.
    psEditBarView_->clickEditBtn(*buttons[static_cast<std::size_t>(status)]);
}

std::shared_ptr<PSTextEditorViewDelegate> ImageViewController::getPSTextEditorViewDelegate() {
    // The pointer shares ownership with the controller's existing shared_ptr but points at its
    // delegate part. Whoever holds it keeps the controller alive; a shared_ptr made from this
    // alone would delete the controller a second time.
    return std::shared_ptr<PSTextEditorViewDelegate>(sharedController(), this);
}

void ImageViewController::undoStep() {
    if (auto page = currentPageView()) page->undoStepForPS();
}

void ImageViewController::redoStep() {
    if (auto page = currentPageView()) page->redoStepForPS();
}

void ImageViewController::unselectedPSInfo() {
    if (auto page = currentPageView()) page->unselectedPSInfoForPS();
}

void ImageViewController::changeSelectedImageColorAndWidthPS() {
    if (auto page = currentPageView()) {
        // Colour and width are sent together, so a change of one also applies the bar's current
        // value of the other.
        page->updateCurrentColorAndWidth(psEditBarView_->psDrawColor(), psEditBarView_->psDrawLineWidth());
    }
}

bool ImageViewController::canShowLineWidthSelected() {
    auto page = currentPageView();
    // Without a page in view the answer is yes.
    return page ? page->canShowLineWidthSelectedImage() : true;
}

std::shared_ptr<PhotoShopLayer> ImageViewController::getSimpleOnePSLayer() {
    // Created on first request and then handed to each caller, so whatever one of them sets on the
    // layer is seen by the next.
    if (!simpleOnePSLayer_) simpleOnePSLayer_ = PhotoShopLayer::layer();
    return simpleOnePSLayer_;
}

// ---------------------------------------------------------------- PSTextEditorViewDelegate

std::int64_t ImageViewController::getPSDrawTextTypeForTextEditor() {
    return psEditBarView_->psDrawTextType();
}

double ImageViewController::getPSDrawTextSizeForTextEditor() {
    return psEditBarView_->psDrawTextSize();
}

ui::Color ImageViewController::getPSDrawColorForTextEditor() {
    return psEditBarView_->psDrawColor();
}

ui::Color ImageViewController::getPSDrawTextBackColorForTextEditor() {
    // The text panel gets an opaque version of the colour; the bar keeps its own transparency.
    return psEditBarView_->psDrawTextBackColor().withAlphaComponent(1);
}

void ImageViewController::setPSDrawTextTypeForTextEditor(std::int64_t type) {
    psEditBarView_->setPsDrawTextType(type);
}

void ImageViewController::setPSDrawTextSizeForTextEditor(double size) {
    psEditBarView_->setPsDrawTextSize(size);
}

void ImageViewController::setPSDrawColorForTextEditor(const ui::Color& color) {
    psEditBarView_->setPsDrawColor(color);
    // The refresh follows the change so that the bar shows the new colour.
    psEditBarView_->refreshColorShowView();
}

void ImageViewController::setPSDrawTextBackColorForTextEditor(const ui::Color& color) {
    // Choosing a colour never changes the background's transparency.
    const double alpha = psEditBarView_->psDrawTextBackColor().alphaComponent();
    // The panel works with the opaque colour it was given, so its alpha is dropped. With a stored
    // alpha of 0.5, choosing red stores (1, 0, 0, 0.5), not a solid red.
    psEditBarView_->setPsDrawTextBackColor(
        ui::Color::rgba(color.redComponent(), color.greenComponent(), color.blueComponent(), alpha));
}

void ImageViewController::showCurrentEditingTextShowView(const std::string& text) {
    if (auto page = currentPageView()) page->showCurrentEditingTextShowViewInImageScroll(text);
}

ui::InterfaceOrientation ImageViewController::getPDFViewControllerInterfaceOrientation() {
    return ui::Application::sharedApplication().statusBarOrientation();
}
