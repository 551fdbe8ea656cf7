/*
 * Shows the PDF at the settings' current local path and closes itself from a cancel button. The
 * factory only stores what it is given; the file is looked up when the view loads, so the settings
 * must point to it by then. Layout then keeps the PDF view as large as its parent, and closing
 * sets two pieces of application-wide state before dismissing.
 */
#include "Classes/viewers/PDFViewController.h"

#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/PDFView.h"

std::shared_ptr<PDFViewController> PDFViewController::initWithDisplayName(const std::string& displayName,
                                                                          const std::string& fileuk,
                                                                          const std::string& filetimestamp,
                                                                          bool isOffline) {
    auto viewer = std::make_shared<PDFViewController>();
    viewer->displayName_ = displayName;
    viewer->fileuk_ = fileuk;
    viewer->filetimestamp_ = filetimestamp;
    viewer->isOffline_ = isOffline;
    return viewer;
}

PDFViewController::~PDFViewController() = default;

void PDFViewController::viewDidLoad() {
    VHViewController::viewDidLoad();
    // The viewer owns this item, so a strong reference back from its action would keep both alive
    // for good.
    cancelItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](PDFViewController& self, ui::BarButtonItem&) { self.cancelAction(); }));
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    navigationItem()->setTitle(displayName_);

    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    // A starting size only: a screen 844 points high gives 844 - 64 = 780, until the first layout
    // replaces it.
    pdfView_ = std::make_shared<ui::PDFView>(cg::Rect{0, 0, screen.width(), screen.height() - kBarsHeight});
    view()->addSubview(pdfView_);
    auto settings = commonAppDelegate::settings();
    // Missing settings and a missing path both end as an empty string, which sets no document
    // below.
    const std::string path = settings ? settings->localPathOfCurrentFile().value_or("") : std::string();
    // A file that is not a readable PDF leaves the view empty.
    pdfView_->setDocument(path.empty() ? nullptr : cg::PDFDocument::openFile(path));
}

void PDFViewController::viewDidLayoutSubviews() {
    VHViewController::viewDidLayoutSubviews();
    // The view lies under the bars: the PDF view fills it, whatever its size becomes.
    if (pdfView_) pdfView_->setFrame(view()->bounds());
}

void PDFViewController::cancelAction() {
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(false);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    // Without a navigation controller around the viewer, sharedController() supplies the one to
    // dismiss.
    std::shared_ptr<ui::ViewController> shown = navigationController();
    if (!shown) shown = sharedController();
    SafeModalViewControllerPresenter::dismiss(shown, true);
}
