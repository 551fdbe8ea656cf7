/*
 * Lays out and drives a page-curl screen whose pages come from a subclass. The constructor makes
 * the page, scroll and picker views, loadView puts them under a toolbar, and viewWillAppear gives
 * them their sizes and only then connects the page view and loads it. That order matters, because
 * the pages are sized from the scroll view's final frame. The toolbar's page button leads through
 * gotoPageAction to a dialog of page numbers, and the dialog's answer comes back in
 * tessaradialogButtonTouchUpInside, which turns the page. The application-wide rotation flag goes
 * on when the screen appears and off when it is cancelled.
 */
#include "Classes/viewers/pagecurl/FolvetViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

// Writes the shared configuration, so the setting outlasts this controller; cancelAction has to
// turn it off again. Without a configuration nothing happens.
void folvetAllowRotation(bool on) {
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(on);
}

}  // namespace

// The views are made here and not in loadView because
// PDFExampleViewController::initWithDisplayName sets the page view's mode before any screen is
// loaded.
FolvetViewController::FolvetViewController() {
    folvetView_ = FolvetView::initWithFrame(cg::Rect{});
    // Portrait either way up shows single pages; landscape, or an orientation not known, spreads.
    folvetView_->setMode(ui::isPortrait(ui::Application::sharedApplication().statusBarOrientation()) ? 0 : 1);
    scrollView_ = std::make_shared<ui::ScrollView>();
    pagePickerView_ = std::make_shared<ui::PickerView>();
}

// The dialog is shown on its own, apart from this controller's view, so one still open has to be
// closed here or it would outlive the screen it answers to.
FolvetViewController::~FolvetViewController() {
    if (pickerDialogIOS7_) pickerDialogIOS7_->close();
}

std::string FolvetViewController::pageNumberText(std::int64_t pageNumber) {
    return ns::localizedFormat("custom_page_number", pageNumber);
}

// ---------------------------------------------------------------- screen

void FolvetViewController::loadView() {
    VHViewController::loadView();
    toolbar_ = std::make_shared<ui::Toolbar>();
    // The button handlers hold the controller weakly. It owns the toolbar and its items, so strong
    // captures would keep them all alive in a circle.
    cancelItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](FolvetViewController& self, ui::BarButtonItem&) { self.cancelAction(); }));
    pageMoveItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_page_move"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](FolvetViewController& self, ui::BarButtonItem&) { self.gotoPageAction(); }));
    auto space = ui::BarButtonItem::flexibleSpace();
    // A disabled button serves as a plain text field for the page number; the flexible spaces
    // before it push it to the right end of the bar.
    buttonTitle_ = std::make_shared<ui::BarButtonItem>("", ui::BarButtonItemStyle::Plain);
    buttonTitle_->setEnabled(false);
    toolbar_->setItems({cancelItem_, pageMoveItem_, space, space, buttonTitle_});

    fileName_ = std::make_shared<ui::Label>();
    fileName_->setBackgroundColor(ui::Color::clear());
    fileName_->setTextAlignment(ui::TextAlignment::Center);
    fileName_->setFont(ui::Font::systemFont(kFileNameFontSize));
    fileName_->setAdjustsFontSizeToFitWidth(true);
    // A factor above 1 allows no shrinking: the name keeps its size and is cut at its end.
    fileName_->setMinimumScaleFactor(10.0);
    fileName_->setLineBreakMode(ui::LineBreakMode::TruncatingTail);
    toolbar_->addSubview(fileName_);
    view()->addSubview(toolbar_);

    scrollView_->setDelegate(ns::weakSelf<ui::ScrollViewDelegate>(this));
    scrollView_->addSubview(folvetView_);
    view()->addSubview(scrollView_);
    pagePickerView_->setDelegate(ns::weakSelf<ui::PickerViewDelegate>(this));
    pagePickerView_->setDataSource(ns::weakSelf<ui::PickerViewDataSource>(this));
    pagePickerView_->setShowsSelectionIndicator(true);
}

void FolvetViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    folvetAllowRotation(true);
    const cg::Size size = view()->bounds().size;
    toolbar_->setFrame({0, 0, size.width, kToolbarHeight});
    toolbar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    const cg::Rect bar = toolbar_->frame();
    fileName_->setFrame({bar.origin.x + kFileNameX, bar.origin.y, kFileNameWidth, bar.size.height});

    // The scroll view takes what the toolbar leaves. In a view of 1024 by 768 it is 1024 by 735,
    // the pages below are 2048 by 1470, and zoom 0.5 brings them back to 1024 by 735.
    scrollView_->setFrame({0, kToolbarHeight, size.width, size.height - kToolbarHeight});
    scrollView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    const cg::Size scrollSize = scrollView_->frame().size;
    const cg::Rect pages{0, 0, 2 * scrollSize.width, 2 * scrollSize.height};
    folvetView_->setFrame(pages);
    folvetView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    scrollView_->setContentSize(pages.size);
    scrollView_->setMinimumZoomScale(kMinimumZoom);
    scrollView_->setMaximumZoomScale(kMaximumZoom);
    // Set after both limits, since a scroll view holds its zoom scale within the limits it has at
    // that moment.
    scrollView_->setZoomScale(scrollView_->minimumZoomScale());

    folvetView_->layoutIfNeeded();
    // Connected at each appearance, not once in loadView: PDFExampleViewController clears both
    // links when it disappears, and without this a screen that came back would have no pages.
    folvetView_->setDataSource(ns::weakSelf<FolvetViewDataSource>(this));
    folvetView_->setDelegate(ns::weakSelf<FolvetViewDelegate>(this));
    folvetView_->reloadData();
}

// The shared flags are changed before the dismissal starts, so whatever appears next already finds
// them set.
void FolvetViewController::cancelAction() {
    folvetAllowRotation(false);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    auto self = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    SafeModalViewControllerPresenter::dismiss(self, true);
}

// ---------------------------------------------------------------- page-curl view

std::uint64_t FolvetViewController::numberOfPagesInFolvetView(FolvetView& /*view*/) {
    return 0;
}

void FolvetViewController::renderPageAtIndex(std::uint64_t /*index*/, cg::Context& /*context*/) {}

void FolvetViewController::folvetViewEnableScrollAndZoom(FolvetView& /*view*/, bool enable) {
    // With enable false both zoom limits become 1.0, which leaves no range to pinch in; with true
    // the range is 0.5 to 1.0 again.
    scrollView_->setScrollEnabled(enable);
    scrollView_->setMinimumZoomScale(enable ? kMinimumZoom : kMaximumZoom);
    scrollView_->setMaximumZoomScale(kMaximumZoom);
}

std::shared_ptr<ui::View> FolvetViewController::viewForZoomingInScrollView(ui::ScrollView& /*scrollView*/) {
    return folvetView_;
}

// ---------------------------------------------------------------- picker

int FolvetViewController::numberOfComponentsInPickerView(ui::PickerView& /*pickerView*/) {
    return 1;
}

int FolvetViewController::numberOfRowsInComponent(ui::PickerView& /*pickerView*/, int /*component*/) {
    return static_cast<int>(folvetView_->numberOfPages());
}

std::string FolvetViewController::titleForRow(ui::PickerView& /*pickerView*/, int row, int /*component*/) {
    // Rows count from 0 and pages from 1, so row 0 reads as page 1.
    return pageNumberText(row + 1);
}

// Builds a new dialog at each call, with one row per page in page order. The answer relies on that
// order, because it turns the chosen row straight back into a page number.
void FolvetViewController::gotoPageAction() {
    auto dialog = std::make_shared<PickerDialogIOS7>();
    if (auto content = dialog->containerView()) content->setBackgroundColor(ui::Color::white());
    dialog->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
    dialog->setDelegate(ns::weakSelf<TessaraAlertViewDelegate>(this));
    dialog->setTitle(ns::localizedString("button_page_move"));
    std::vector<std::string> rows;
    const std::uint64_t count = folvetView_->numberOfPages();
    for (std::uint64_t page = 1; page <= count; ++page) rows.push_back(pageNumberText(static_cast<std::int64_t>(page)));
    dialog->setDataArray(std::move(rows));
    std::uint64_t row = folvetView_->currentPageIndex();
    // Keeps the preselected row inside the list: with 5 pages, index 5 becomes row 4, and with no
    // pages the row is 0.
    if (row >= count) row = count > 0 ? count - 1 : 0;
    dialog->setSelectedRow(static_cast<int>(row));
    dialog->setTag(kPageDialogTag);
    // Kept in the member so that the destructor can close the dialog and the button handler can
    // read its picker.
    pickerDialogIOS7_ = dialog;
    dialog->show(ui::Application::sharedApplication().statusBarOrientation());
}

// Button 0 is the OK title given first in gotoPageAction; any other button just closes. The local
// reference keeps the dialog alive once the member is cleared, so its picker can still be read
// after close(). Row 4 turns to page 5.
void FolvetViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    auto picker = pickerDialogIOS7_;
    pickerDialogIOS7_.reset();
    dialog.close();
    if (buttonIndex == 0 && dialog.tag() == kPageDialogTag && picker) {
        folvetView_->gotoPage(picker->pickerView()->selectedRowInComponent(0) + 1);
    }
}
