// The paging page viewer's annotation mode and slide hooks: the right bar buttons by brand,
// policy and slide mode, the switch in and out of annotation mode (tool bar and strip, on each
// screen), the answers to the tool bar, canvases and text panel (forwarded to the page in view,
// ignored without one), the page item lists and the annotation document, the slide-use button,
// and the slide record kept in the row lists.
#include <gtest/gtest.h>

#include "Classes/slides/PdfInfoModel.h"
#include "Classes/viewers/pageimage/PSAnnotationXml.h"
#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "Classes/viewers/pageimage/PSTextEditorView.h"
#include "Classes/viewers/pageimage/PhotoShopLayer.h"
#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "tests/viewers/PageViewerTestSupport.h"

namespace {

using ui::InterfaceOrientation;
using ui::TestInput;
using Items = std::vector<std::shared_ptr<ui::BarButtonItem>>;

// Adds to the viewer fixture what annotation tests need: empty page data, a viewer already in
// annotation mode, and a ready-made line to put in a page's item list.
class PageViewerAnnotationTest : public PageViewerFixture {
protected:
    // Each page gets its own object, so an item added to one page does not turn up on another.
    static std::vector<std::shared_ptr<PSXMLDataObject>> pages(std::size_t count) {
        std::vector<std::shared_ptr<PSXMLDataObject>> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(std::make_shared<PSXMLDataObject>());
        return out;
    }
    // Three pages in annotation mode; page 0 in view with its canvas up (1 s after its preview).
    std::shared_ptr<ImageScrollView> openThreePagesAnnotating() {
        open(3);
        // The page data has to be there before the mode is entered, because the canvas takes over
        // page 0's item list when it comes up.
        viewer->setPsXmlDataArray(pages(3));
        auto page = visiblePage(0);
        if (!page) return nullptr;
        viewer->forceGoToPhotoEdit();
        // Just past the one second after which the canvas appears.
        TestInput::wait(1.1);
        settle();  // the full page is read off the main thread
        // Null means no canvas came up. Callers assert on it before going on, since the tests that
        // follow would otherwise look at a plain page.
        return page->canvas() ? page : nullptr;
    }
    static std::shared_ptr<PSStraightLineView> line(cg::Point from, cg::Point to) {
        auto item = std::make_shared<PSStraightLineView>();
        item->setStartPoint(from);
        item->setEndPoint(to);
        item->setLineWidth(6);
        return item;
    }
};

TEST_F(PageViewerAnnotationTest, RightButtonsByBrandPolicyAndSlideMode) {
    enum Mode { None, Mode1, Mode2, Mode3 };
    struct Case {
        const char* what;
        bool hasPhotoShop;
        bool disablePDFNote;
        Mode mode;
        const char* expected;  // rightmost first: s save, p page number, a annotation, f fix, u slide use
    };
    // Brand and policy must both allow annotation for the a to appear, and each slide mode leaves
    // it out even when they do. Save and slide use come in the slide modes alone.
    const Case cases[] = {
        {"annotation offered", true, false, None, "paf"},
        {"policy forbids annotation", true, true, None, "pf"},
        {"brand without annotation", false, false, None, "pf"},
        {"slide mode 1", true, false, Mode1, "spfu"},
        {"slide mode 2", true, false, Mode2, "spfu"},
        {"slide mode 3, annotation never offered", true, false, Mode3, "spfu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brand, policy and slide mode are all set before the view loads, because the bar is read
        // right after loading without any refresh.
        config->setHasPhotoShop(c.hasPhotoShop);
        policy->setDisablePDFNote(c.disablePDFNote);
        auto v = std::make_shared<TestPageViewer>(folder, 4);
        v->setIsSlideMode1(c.mode == Mode1);
        v->setIsSlideMode2(c.mode == Mode2);
        v->setIsSlideMode3(c.mode == Mode3);
        v->loadViewIfNeeded();
        std::string shown;
        // Letters are added in the order of the items, so the one comparison below checks both
        // which buttons are there and where they stand.
        for (const auto& item : v->navigationBar()->topItem()->rightBarButtonItems()) {
            if (item == v->barButtonItemSlideSave()) shown += 's';
            if (item == v->barButtonItemPageInfo()) shown += 'p';
            if (item == v->barButtonItemPhotoEditBar()) shown += 'a';
            if (item == v->barButtonItemFixBar()) shown += 'f';
            if (item == v->barButtonItemSlideUse()) shown += 'u';
        }
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(v->navigationBar()->topItem()->leftBarButtonItem(), v->barButtonItemBack());
        EXPECT_FALSE(v->barButtonItemSlideSave()->isEnabled());
        // Slide mode 2 has a title of its own for the save button; the other modes, and no mode,
        // share the usual one.
        EXPECT_EQ(v->barButtonItemSlideSave()->title(),
                  ns::localizedString(c.mode == Mode2 ? "word_over" : "button_save"));
        EXPECT_EQ(v->slideUseButton()->frame().size, (cg::Size{28, 28}));
        // The button shows whether the slide is used through its selected state, so it needs an
        // image for both states.
        ASSERT_NE(v->slideUseButton()->imageForState(ui::ControlStates::Normal), nullptr);
        ASSERT_NE(v->slideUseButton()->imageForState(ui::ControlStates::Selected), nullptr);
    }
}

TEST_F(PageViewerAnnotationTest, AnnotationModeShowsTheToolBarAndPutsTheStripBack) {
    struct Case {
        const char* what;
        cg::Size portraitScreen;
        InterfaceOrientation orientation;
        // How far the strip moves up to make room for the tool bar, in points.
        double lift;
    };
    const Case cases[] = {
        {"tablet", {768, 1024}, InterfaceOrientation::LandscapeRight, 48},
        {"notched portrait", {375, 812}, InterfaceOrientation::Portrait, 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Screen::main().setPortraitSize(c.portraitScreen);
        ui::Screen::main().setInterfaceOrientation(c.orientation);
        open(8);
        auto strip = viewer->imageThumbView();
        auto bar = viewer->psEditBarView();
        auto button = viewer->barButtonItemPhotoEditBar();
        // Taken before the mode is entered; the strip must come back to exactly this frame on
        // leaving.
        const cg::Rect stripAtRest = strip->frame();
        EXPECT_TRUE(viewer->isPsEditBarViewHidden());

        tapItem(button);
        EXPECT_TRUE(viewer->isPSEditing());
        EXPECT_FALSE(bar->isHidden());
        EXPECT_FALSE(viewer->isPsEditBarViewHidden());
        EXPECT_EQ(strip->frame(), (cg::Rect{stripAtRest.minX(), stripAtRest.minY() - c.lift, stripAtRest.size.width,
                                            stripAtRest.size.height}));
        EXPECT_EQ(button->style(), ui::BarButtonItemStyle::Done);
        EXPECT_EQ(button->tintColor(), ui::Color::white());
        TestInput::wait(0.5);
        if (c.lift == 48) snapshotView(*window, "page-viewer-annotation");

        // The bars hide and come back above the tool bar.
        TestInput::wait(5.6);
        ASSERT_EQ(viewer->navBarShowStatus(), 1);
        viewer->toggleNavigationBarShowStatus();
        TestInput::wait(0.5);
        // Coming back, the strip must return to its lifted place above the tool bar, not to the
        // place at rest.
        EXPECT_EQ(strip->frame().minY(), stripAtRest.minY() - c.lift);

        // The same button leads out of the mode, and its style and tint go back with it.
        tapItem(button);
        EXPECT_FALSE(viewer->isPSEditing());
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(strip->frame(), stripAtRest);
        EXPECT_EQ(button->style(), ui::BarButtonItemStyle::Plain);
        EXPECT_EQ(button->tintColor(), ImageViewController::buttonBlue());
        // Clears the presented screens, the window and the application state, so the next case
        // opens its viewer on a different screen from a fresh start.
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::settle();
        window.reset();
        ui::ApplicationDriver::reset();
    }
    // A brand without annotation never reports the tool bar to the strip, and never shows it
    // over the strip: notes mode is not entered there.
    config->setHasPhotoShop(false);
    // The viewer is made after the brand is changed, as the cases above use a brand that offers
    // annotation.
    auto plain = make(4);
    plain->forceGoToPhotoEdit();
    EXPECT_TRUE(plain->isPsEditBarViewHidden());
    EXPECT_FALSE(plain->isPSEditing());
    EXPECT_TRUE(plain->psEditBarView()->isHidden());
}

TEST_F(PageViewerAnnotationTest, AnnotationButtonAsksAboutOtherDataOnlyUntilAnsweredYes) {
    struct Case {
        const char* what;
        bool canPress;
        bool answeredYesBefore;
        bool switches;
        int questions;
    };
    // A question and the switch exclude each other here: while the question is open the viewer
    // stays out of the mode, and an earlier yes skips the question and switches at once.
    const Case cases[] = {
        {"nothing of another file", true, false, true, 0},
        {"another file's data, not asked yet", false, false, false, 1},
        {"another file's data, yes given before", false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = make(4);
        v->canPress = c.canPress;
        v->setIsFirstShowDialogDeleteXmlFile(c.answeredYesBefore);
        // Calls the button's action directly, so no window or bar is needed for this choice.
        v->goToPhotoEdit(*v->barButtonItemPhotoEditBar());
        EXPECT_EQ(v->isPSEditing(), c.switches);
        EXPECT_EQ(v->deleteQuestions, c.questions);
    }
}

TEST_F(PageViewerAnnotationTest, CommandsGoToThePageInViewAndAreIgnoredWithoutOne) {
    // The full page opens on an annotation canvas 1 s after the preview, with page 0's list.
    auto page = openThreePagesAnnotating();
    ASSERT_NE(page, nullptr);
    auto items = viewer->psXmlDataArray()[0]->psImageArray();
    // The canvas and the viewer's data share one list object. That lets the test put an item on
    // the page by pushing it into the list, and read the result of each command from it.
    EXPECT_EQ(page->canvas()->psImageArray(), items);
    auto drawn = line({50, 50}, {400, 300});
    items->items.push_back(drawn);
    // The commands below act on the selected item, so without this they would find nothing to
    // change or delete.
    drawn->setIsSelected(true);

    auto bar = viewer->psEditBarView();
    bar->setPsDrawColor(ui::Color::blue());
    bar->setPsDrawLineWidth(9);
    // The tool bar holds the colour; the item takes it when this command is given, not when the
    // bar is set.
    viewer->changeSelectedImageColorAndWidthPS();
    EXPECT_EQ(drawn->drawColor(), ui::Color::blue());
    EXPECT_TRUE(viewer->canShowLineWidthSelected());
    viewer->deleteCurrentSelectedView();
    EXPECT_TRUE(items->items.empty());
    // Pushing the line into the list was not an editing step, so the step undone is the deletion:
    // the list goes from 0 items to 1, and redo brings it back to 0.
    viewer->undoStep();
    EXPECT_EQ(items->items.size(), 1u);
    viewer->redoStep();
    EXPECT_TRUE(items->items.empty());
    items->items.push_back(drawn);
    drawn->setIsSelected(true);
    viewer->unselectedPSInfo();
    EXPECT_FALSE(drawn->isSelected());

    // A drawing tool stops the scrolling of the pages and of the page; moving on starts it again.
    viewer->setCurrentPSEditStatusTo(PSEditBarView::LineButton);
    // The status is the button's number on the tool bar.
    EXPECT_EQ(viewer->getCurrentPSEditStatus(), 4);
    EXPECT_FALSE(viewer->pagingScrollView()->isScrollEnabled());
    EXPECT_FALSE(page->isScrollEnabled());
    viewer->scrollCanMove();
    EXPECT_TRUE(viewer->pagingScrollView()->isScrollEnabled());
    EXPECT_TRUE(page->isScrollEnabled());
    viewer->scrollCannotMove();
    // Going to the page already in view is enough to let it scroll again after scrollCannotMove.
    viewer->gotoPageAtIndex(0, false);
    EXPECT_TRUE(page->isScrollEnabled());
    // The count is one past the last button, so it is out of range and the line tool, 4, stays
    // chosen.
    viewer->setCurrentPSEditStatusTo(PSEditBarView::kButtonCount);  // not a button: nothing
    EXPECT_EQ(viewer->getCurrentPSEditStatus(), 4);

    // Leaving annotation mode deselects and saves nothing.
    drawn->setIsSelected(true);
    // The call switches the mode over. The viewer is in annotation mode here, so this leaves it.
    viewer->forceGoToPhotoEdit();
    EXPECT_FALSE(drawn->isSelected());
    EXPECT_EQ(items->items.size(), 1u);

    // Without a page view of the current page every command does nothing.
    viewer->setCurrentPageIndex(2);
    ASSERT_EQ(viewer->currentPageView(), nullptr);
    // Selected again on purpose: if a command still reached page 0, the line would be deleted or
    // deselected and the checks below would show it.
    drawn->setIsSelected(true);
    viewer->deleteCurrentSelectedView();
    viewer->unselectedPSInfo();
    viewer->changeSelectedImageColorAndWidthPS();
    viewer->undoStep();
    viewer->showCurrentEditingTextShowView("note");
    EXPECT_EQ(items->items.size(), 1u);
    EXPECT_TRUE(drawn->isSelected());
    // Without a page the answer is yes, the same as for a selected line.
    EXPECT_TRUE(viewer->canShowLineWidthSelected());
}

// With the bars hidden in annotation mode, the button that leaves the mode is hidden too: a tap
// on the page (no stroke) brings the bars back; a stroke draws and leaves them as they are.
TEST_F(PageViewerAnnotationTest, ATapOnThePageInAnnotationModeBringsTheBarsBack) {
    auto page = openThreePagesAnnotating();
    ASSERT_NE(page, nullptr);
    // With a drawing tool chosen the page does not scroll, so the drag below becomes a stroke.
    viewer->setCurrentPSEditStatusTo(PSEditBarView::LineButton);
    auto items = viewer->psXmlDataArray()[0]->psImageArray();
    // In the page's own coordinates, as the drag and the tap are both sent to the page.
    const cg::Point middle{page->bounds().midX(), page->bounds().midY()};

    TestInput::wait(5.6);
    ASSERT_EQ(viewer->navBarShowStatus(), 1) << "the bars hid";
    // Three points make one stroke of 120 by 80 points, and one stroke is one item in the list.
    TestInput::drag(page, {middle, {middle.x + 60, middle.y + 40}, {middle.x + 120, middle.y + 80}}, 0.2);
    TestInput::wait(0.5);
    EXPECT_EQ(items->items.size(), 1u) << "a stroke draws";
    EXPECT_EQ(viewer->navBarShowStatus(), 1);

    // Starts where the stroke started, with the same tool, so the missing movement is the
    // difference that turns it into a tap.
    TestInput::tap(page, middle);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->navBarShowStatus(), 0) << "a tap shows the bars with the button out of the mode";
    EXPECT_EQ(items->items.size(), 1u) << "the tap drew nothing";
    snapshotView(*window, "page-viewer-annotation-tap-shows-bars");
}

// The text tool as a person uses it in the window: a tap on the page opens one text panel; a tap
// in its text field, typing and one press of OK (all through the window's hit testing) close it
// and put the text on the page.
TEST_F(PageViewerAnnotationTest, OneOkClosesTheTextPanelAndPutsTheText) {
    auto page = openThreePagesAnnotating();
    ASSERT_NE(page, nullptr);
    viewer->setCurrentPSEditStatusTo(PSEditBarView::TextButton);
    auto items = viewer->psXmlDataArray()[0]->psImageArray();
    // The check at the end compares with this count, so it does not depend on what the list holds
    // at the start.
    const std::size_t before = items->items.size();
    // Collects each text panel directly under the viewer's view, so a tap that opened two of them
    // would be caught, not just a missing one.
    auto panels = [this] {
        std::vector<std::shared_ptr<PSTextEditorView>> out;
        for (const auto& sub : viewer->view()->subviews()) {
            if (auto panel = std::dynamic_pointer_cast<PSTextEditorView>(sub)) out.push_back(panel);
        }
        return out;
    };
    // Taps the window at the middle of the view instead of tapping the view itself, so anything
    // lying over the view would take the touch, as it would for a person.
    auto pressAt = [this](const std::shared_ptr<ui::View>& view) {
        const cg::Rect r = onScreen(*view);
        TestInput::tap(window, {r.midX(), r.midY()});
        TestInput::wait(0.3);
    };
    TestInput::tap(window, {onScreen(*page).midX(), onScreen(*page).midY()});
    TestInput::wait(0.5);
    ASSERT_EQ(panels().size(), 1u) << "one tap, one panel";
    // Held here by a shared pointer, so the panel can still be asked for its superview after it
    // has closed.
    auto panel = panels().front();
    pressAt(panel->contentTxtView());
    ASSERT_TRUE(panel->isTextViewEditing());
    ASSERT_TRUE(TestInput::typeText("Hi"));
    snapshotView(*window, "page-viewer-text-panel-editing");
    pressAt(panel->savebtn());
    EXPECT_TRUE(panels().empty()) << "one OK closes the panel";
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(items->items.size(), before + 1) << "the text is on the page";
}

TEST_F(PageViewerAnnotationTest, SettingsComeFromTheToolBar) {
    auto v = make(3);
    auto bar = v->psEditBarView();
    bar->setPsDrawColor(ui::Color::green());
    bar->setPsDrawLineWidth(7);
    bar->setPsDrawTextSize(32);
    bar->setPsDrawTextType(1);
    bar->setPsDrawTextBackColor(ui::Color::rgba(1, 1, 0, 0.4));
    // The viewer keeps no second copy that could differ: what is set on the bar comes back through
    // both families of getters, the canvas ones and those for the text panel.
    EXPECT_EQ(v->getPsDrawColor(), ui::Color::green());
    EXPECT_EQ(v->getPsDrawLineWidth(), 7);
    EXPECT_EQ(v->getPSDrawTextSize(), 32);
    EXPECT_EQ(v->getPSDrawTextType(), 1);
    EXPECT_EQ(v->getPSDrawTextBackColor(), ui::Color::rgba(1, 1, 0, 0.4));
    EXPECT_EQ(v->getPSDrawTextSizeForTextEditor(), 32);
    EXPECT_EQ(v->getPSDrawTextTypeForTextEditor(), 1);
    EXPECT_EQ(v->getPSDrawColorForTextEditor(), ui::Color::green());
    // The text panel sees the background opaque, and choosing a colour keeps its transparency.
    EXPECT_EQ(v->getPSDrawTextBackColorForTextEditor(), ui::Color::rgba(1, 1, 0, 1));
    v->setPSDrawTextBackColorForTextEditor(ui::Color::rgba(0, 0, 1, 1));
    // The panel hands over an opaque blue, and the bar stores it with the 0.4 of the earlier
    // yellow. Taking the colour as given would make the text background cover the page.
    EXPECT_EQ(bar->psDrawTextBackColor(), ui::Color::rgba(0, 0, 1, 0.4));
    v->setPSDrawTextSizeForTextEditor(40);
    v->setPSDrawTextTypeForTextEditor(0);
    v->setPSDrawColorForTextEditor(ui::Color::red());
    EXPECT_EQ(bar->psDrawTextSize(), 40);
    EXPECT_EQ(bar->psDrawTextType(), 0);
    EXPECT_EQ(bar->psDrawColor(), ui::Color::red());
    // The swatch on the bar must follow a colour chosen in the text panel as well, or the bar
    // would show another colour than the one drawn with.
    EXPECT_EQ(bar->viewWithTag(PSEditBarView::kColorSwatchTag)->backgroundColor(), ui::Color::red());

    // The viewer is its own delegate. The cast to the delegate type makes both sides pointers to
    // the same base part of the object, which may lie at another address than the viewer itself.
    EXPECT_EQ(v->getPSTextEditorViewDelegate().get(), static_cast<PSTextEditorViewDelegate*>(v.get()));
    auto layer = v->getSimpleOnePSLayer();
    ASSERT_NE(layer, nullptr);
    // The layer is handed out again, not made anew, so callers share one.
    EXPECT_EQ(v->getSimpleOnePSLayer(), layer);
    EXPECT_FALSE(v->isViewFixedPSDelegate());
    v->fixBar(*v->barButtonItemFixBar());
    EXPECT_TRUE(v->isViewFixedPSDelegate());
}

TEST_F(PageViewerAnnotationTest, PageItemListsAreTheVeryArrays) {
    auto v = make(3);
    EXPECT_EQ(v->getXmlDataImageArrayFromIndex(0, {100, 100}), nullptr);  // no annotation data
    v->setPsXmlDataArray(pages(3));
    struct Case {
        std::int64_t index;
        bool answered;
    };
    // With three pages the valid indexes are 0 to 2; one before and one after are answered with
    // null.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.index);
        auto list = v->getXmlDataImageArrayFromIndex(c.index, {612.5, 792});
        EXPECT_EQ(list != nullptr, c.answered);
        if (!list) continue;
        const auto& entry = v->psXmlDataArray()[static_cast<std::size_t>(c.index)];
        // The same list object, not an equal one: what a canvas adds to it is in the page data at
        // once, with nothing to copy back.
        EXPECT_EQ(list, entry->psImageArray());
        // Asking for the list also stores the given size in the page's entry, fraction included.
        EXPECT_EQ(entry->imgSize(), (cg::Size{612.5, 792}));
    }
}

TEST_F(PageViewerAnnotationTest, DocumentHoldsOnlyPagesWithItems) {
    auto v = make(4);
    const std::string empty = "<?xml version=\"1.0\" encoding=\"utf-8\"?><pdf></pdf>";
    EXPECT_EQ(v->createUploadXmlDataFromXmlDataArray(), empty);
    v->setPsXmlDataArray(pages(4));
    EXPECT_EQ(v->createUploadXmlDataFromXmlDataArray(), empty);

    auto first = line({10, 20}, {30, 40});
    auto box = std::make_shared<PSStraightRectView>();
    auto third = line({5, 5}, {6, 6});
    // Pages 0 and 2 get items, page 1 gets nothing and page 3 a size alone, so the document must
    // skip a page in the middle and one at the end.
    v->psXmlDataArray()[0]->psImageArray()->items = {first, box};
    v->psXmlDataArray()[0]->setImgSize({1190.7, 842.9});
    v->psXmlDataArray()[2]->psImageArray()->items = {third};
    v->psXmlDataArray()[2]->setImgSize({595, 842});
    v->psXmlDataArray()[3]->setImgSize({300, 300});  // no items: no trace
    // The items write their own text and append it to the string. The expected document is built
    // from that, so this test is about the page elements around the items and their order.
    std::string items0;
    first->writeXMLString(&items0);
    box->writeXMLString(&items0);
    std::string items2;
    third->writeXMLString(&items2);
    const std::string text = v->createUploadXmlDataFromXmlDataArray();
    // Page numbers start at 1, so index 2 becomes pageno 3. Sizes lose their fraction without
    // rounding: 1190.7 gives 1190 and 842.9 gives 842, not 843.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?><pdf><page pageno=\"1\" width=\"1190\" height=\"842\">" +
                        items0 + "</page><page pageno=\"3\" width=\"595\" height=\"842\">" + items2 + "</page></pdf>");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // It reads back to the same pages.
    auto back = PSAnnotationXml::createUploadXmlDataArrayFromXmlText(text, 4);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0]->psImageArray()->items.size(), 2u);
    EXPECT_TRUE(back[1]->psImageArray()->items.empty());
    EXPECT_EQ(back[2]->psImageArray()->items.size(), 1u);

    struct Case {
        std::optional<std::string> text;
        bool null;
    };
    // Absent text, empty text and the document written for no items count as null. The same empty
    // element without the XML header does not, so the header matters to the answer.
    for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{empty, true}, Case{text, false},
                          Case{"<pdf></pdf>", false}}) {
        EXPECT_EQ(ImageViewController::isNullContentInXML(c.text), c.null) << c.text.value_or("(none)");
    }
}

TEST_F(PageViewerAnnotationTest, SlideUseButtonFollowsTheCurrentRow) {
    open(4);
    auto button = viewer->slideUseButton();
    EXPECT_FALSE(button->isSelected());
    auto row = std::make_shared<PdfInfoModel>();
    row->isSelected = true;
    // The button is not checked here: setting the row by itself is no refresh, which comes with
    // the page change below or with refreshSlideStatus.
    viewer->currentRow = row;
    viewer->setCurrentPageIndex(1);  // a page change refreshes it
    EXPECT_TRUE(button->isSelected());
    row->isSelected = false;
    viewer->refreshSlideStatus();
    EXPECT_FALSE(button->isSelected());
    // The row is marked as selected again before it is taken away, so the button turning off can
    // come from the missing row alone.
    row->isSelected = true;
    viewer->currentRow = nullptr;
    viewer->refreshSlideStatus();
    EXPECT_FALSE(button->isSelected());
}

// ---------------------------------------------------------------- the slide record

TEST(PdfInfoModelTest, ArchiveRestoresEveryField) {
    // Makes the class known to the archiver; done before the row is archived and read back.
    PdfInfoModel::registerForArchiving();
    PdfInfoModel row;
    row.isImagePIC = true;
    row.fullPathPDF = "/SHAREFILE/Projects/p.jpg";
    row.slideNum = 7;
    row.indexPageNo = 0;
    // Holds characters with a meaning in markup, which must come back unchanged.
    row.registerUser = "demo & co <sales>";
    row.isSelected = true;
    row.imagePathSlide = 3;
    // One text is absent and the next is present but empty. The archive has to keep the two apart,
    // and likewise a page number of 0 must come back as 0.
    row.imagePageInfo = std::nullopt;
    row.OwnerName = "";
    auto data = ns::KeyedArchiver::archivedData(row);
    ASSERT_TRUE(data);
    auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<PdfInfoModel>(*data);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isImagePIC);
    EXPECT_EQ(back->fullPathPDF, row.fullPathPDF);
    EXPECT_EQ(back->slideNum, 7);
    EXPECT_EQ(back->indexPageNo, 0);
    EXPECT_EQ(back->registerUser, row.registerUser);
    EXPECT_TRUE(back->isSelected);
    EXPECT_EQ(back->imagePathSlide, 3);
    EXPECT_EQ(back->imagePageInfo, std::nullopt);  // absent stays absent
    EXPECT_EQ(back->OwnerName, std::optional<std::string>(""));
    // The comparison leaves out the owner, the row position and the page state, which is why those
    // were checked one by one above.
    EXPECT_TRUE(PdfInfoModel::isSamePdfInfoModel(back, std::make_shared<PdfInfoModel>(row)));
}

TEST(PdfInfoModelTest, SameRowsAndCopies) {
    auto base = std::make_shared<PdfInfoModel>();
    base->fullPathPDF = "/FILE/a.pdf";
    base->slideNum = 2;
    base->indexPageNo = 4;
    base->registerUser = "demo";
    base->isSelected = true;
    base->OwnerName = "ann";
    struct Case {
        const char* what;
        std::function<void(PdfInfoModel&)> change;
        bool same;
    };
    // Each case changes a fresh copy. The unequal ones alter a single field, so a field dropped
    // from the comparison fails under its own name.
    const Case cases[] = {
        {"a copy", [](PdfInfoModel&) {}, true},
        {"owner, row position and page state are not compared",
         [](PdfInfoModel& m) {
             m.OwnerName = "bob";
             m.imagePathSlide = 9;
             m.imagePageInfo = "1";
         },
         true},
        {"picture flag", [](PdfInfoModel& m) { m.isImagePIC = true; }, false},
        {"path", [](PdfInfoModel& m) { m.fullPathPDF = "/FILE/b.pdf"; }, false},
        {"absent path", [](PdfInfoModel& m) { m.fullPathPDF.reset(); }, false},
        {"slide number", [](PdfInfoModel& m) { m.slideNum = 3; }, false},
        {"page", [](PdfInfoModel& m) { m.indexPageNo = 5; }, false},
        {"user", [](PdfInfoModel& m) { m.registerUser = "other"; }, false},
        {"selection", [](PdfInfoModel& m) { m.isSelected = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same base serves all the cases, so the copy must be a separate object: a change that
        // reached the base would spoil the later ones.
        auto copy = PdfInfoModel::deepCopySelf(base);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, base);
        c.change(*copy);
        EXPECT_EQ(PdfInfoModel::isSamePdfInfoModel(base, copy), c.same);
    }
    // Two absent texts are equal; nothing is the same as nothing else.
    auto bare1 = std::make_shared<PdfInfoModel>();
    auto bare2 = std::make_shared<PdfInfoModel>();
    EXPECT_TRUE(PdfInfoModel::isSamePdfInfoModel(bare1, bare2));
    EXPECT_FALSE(PdfInfoModel::isSamePdfInfoModel(bare1, nullptr));
    // Two absent rows are not the same row, unlike two rows whose texts are absent.
    EXPECT_FALSE(PdfInfoModel::isSamePdfInfoModel(nullptr, nullptr));
    EXPECT_EQ(PdfInfoModel::deepCopySelf(nullptr), nullptr);

    // The edit list: copies in order, numbered by position.
    auto second = PdfInfoModel::deepCopySelf(base);
    // A position far from its place in the list, so that the renumbering to 1 can be seen; the
    // page number 8 must survive it.
    second->imagePathSlide = 40;
    second->indexPageNo = 8;
    auto edit = PdfInfoModel::createArrayPdfInfoModelEdit({base, second});
    ASSERT_EQ(edit.size(), 2u);
    // The list holds copies, so editing it leaves the given rows alone. The last check shows this
    // from the other side: the second row keeps its 40.
    EXPECT_NE(edit[0], base);
    EXPECT_EQ(edit[0]->imagePathSlide, 0);
    EXPECT_EQ(edit[1]->imagePathSlide, 1);
    EXPECT_EQ(edit[1]->indexPageNo, 8);
    EXPECT_EQ(second->imagePathSlide, 40);  // the given rows are untouched
}

}  // namespace
