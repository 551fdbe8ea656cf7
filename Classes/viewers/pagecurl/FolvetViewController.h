#pragma once
// FolvetViewController: the page-curl screen: a toolbar (cancel, "go to page", the file name,
// the page number) over a zooming scroll view that holds a FolvetView twice the scroll view's
// size, shown at zoom 0.5 so pages fill the screen and can be zoomed in to full detail. While a
// leaf is dragged the scroll view neither scrolls nor zooms out. "Go to page" opens a picker
// dialog of page numbers.
//
// It is the page-curl view's data source and delegate with an empty document (no pages);
// PDFExampleViewController shows a PDF file on top of it.
//
// Main thread only; held by std::shared_ptr. The views hold it weakly.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/viewers/pagecurl/FolvetView.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace ui {
class BarButtonItem;
class Label;
class Toolbar;
}  // namespace ui
class PickerDialogIOS7;

class FolvetViewController : public VHViewController,
                             public FolvetViewDataSource,
                             public FolvetViewDelegate,
                             public ui::ScrollViewDelegate,
                             public ui::PickerViewDataSource,
                             public ui::PickerViewDelegate,
                             public TessaraAlertViewDelegate {
public:
    static constexpr double kToolbarHeight = 33;
    static constexpr double kFileNameX = 200;
    static constexpr double kFileNameWidth = 650;
    static constexpr double kFileNameFontSize = 16;
    static constexpr double kMinimumZoom = 0.5;
    static constexpr double kMaximumZoom = 1.0;
    static constexpr int kPageDialogTag = 2;

    // The page-curl view (empty frame) with its mode from the status bar's orientation:
    // portrait (either way up) shows single pages, anything else spreads.
    FolvetViewController();
    ~FolvetViewController() override;

    std::string className() const override { return "FolvetViewController"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;

    void cancelAction();
    void gotoPageAction();

    // ---------------------------------------------------------------- page-curl view
    std::uint64_t numberOfPagesInFolvetView(FolvetView& view) override;
    void renderPageAtIndex(std::uint64_t index, cg::Context& context) override;
    void folvetViewEnableScrollAndZoom(FolvetView& view, bool enable) override;

    // ---------------------------------------------------------------- scroll and picker views
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    int numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    int numberOfRowsInComponent(ui::PickerView& pickerView, int component) override;
    std::string titleForRow(ui::PickerView& pickerView, int row, int component) override;

    // ---------------------------------------------------------------- the go-to-page dialog
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;
    // The localised "custom_page_number" text of a page number.
    static std::string pageNumberText(std::int64_t pageNumber);

    // ---------------------------------------------------------------- state
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonTitle() const { return buttonTitle_; }
    const std::shared_ptr<ui::Label>& fileName() const { return fileName_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<FolvetView>& folvetView() const { return folvetView_; }
    const std::shared_ptr<ui::PickerView>& pagePickerView() const { return pagePickerView_; }
    const std::shared_ptr<PickerDialogIOS7>& pickerDialogIOS7() const { return pickerDialogIOS7_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& pageMoveItem() const { return pageMoveItem_; }

protected:
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> buttonTitle_;
    std::shared_ptr<ui::Label> fileName_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<FolvetView> folvetView_;
    std::shared_ptr<ui::PickerView> pagePickerView_;
    std::shared_ptr<PickerDialogIOS7> pickerDialogIOS7_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> pageMoveItem_;
};
