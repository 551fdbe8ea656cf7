// The slide viewer against the emulator: a slide list opened as a tap on it opens it (the
// dispatcher fetches the first slide and presents the viewer), its slides fetched from their
// PDFs and pictures, moved by number, marked and unmarked, described, added by the slide
// picker's notifications, fetched again when their cached copy went, failed when their source
// is gone, and locked for a read-only list.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "Classes/data/OemConfig.h"
#include "Classes/slides/SlideListModel.h"
#include "Classes/slides/SlideSelectScreen.h"
#include "Classes/slides/SlidesModule.h"
#include "Classes/viewers/pageimage/SlideImageViewController.h"
#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/support/SourcePaths.h"
#include "tests/viewers/PdfImageViewerTestSupport.h"
#include "tests/viewers/SlideViewerReading.h"
#include "tools/emulator/PdfPages.h"

namespace {

using namespace pdfimagetest;

// The brand of a build that has slide lists: it answers by the server version, here yes.
class SlidesBrandConfig : public OemConfig {
public:
    bool isSupportServer2_7() const override { return true; }
};

// Which element listText writes for a slide depends on page alone: zero gives a Picture element,
// any other number a PDF element with that page in it.
struct Slide {
    std::string path;
    int page = 0;  // from 1; 0 for a picture
};

// A list's text: the slides numbered 1, 2, ... in the order given, each PDF slide in an entry of
// its own and every source owned by "Ann".
std::string listText(const std::vector<Slide>& slides) {
    std::string text = R"(<?xml version="1.0" encoding="utf-8"?><SlideListInfo>)";
    for (std::size_t i = 0; i < slides.size(); ++i) {
        // Slide numbers start at 1 in the list's text, while the viewer's rows count them from 0.
        // The first slide is written as 1 here and the tests read it back as slideNum 0.
        const std::string number = std::to_string(i + 1);
        if (slides[i].page == 0) {
            // CDATA lets a path with blanks, ampersands or Japanese characters stand as it is. A
            // path containing the closing mark of a CDATA section would end it early, so test
            // names must not have one.
            text += "<Picture><FullPath><![CDATA[" + slides[i].path + "]]></FullPath><OwnerName><![CDATA[Ann]]>" +
                    "</OwnerName><SlideNum>" + number + "</SlideNum><RegistUsr>ann</RegistUsr></Picture>";
        } else {
            text += "<PDF><FullPath><![CDATA[" + slides[i].path + "]]></FullPath><OwnerName><![CDATA[Ann]]>" +
                    "</OwnerName><Slide><SlideNum>" + number + "</SlideNum><PDFPageNo>" +
                    std::to_string(slides[i].page) + "</PDFPageNo><RegistUsr>ann</RegistUsr></Slide></PDF>";
        }
    }
    return text + "</SlideListInfo>";
}

// Six tall pages of widths 400, 430, ... 550 points, so each page's image tells which it is.
std::vector<pdffixtures::Page> sixPages() {
    std::vector<pdffixtures::Page> pages;
    // Page n is 400 + 30 * (n - 1) points wide. The tests turn that into pixels at 150 dpi: page 3
    // is 460 points, and 460 * 150 / 72 is about 958. Neighbouring pages differ by about 62
    // pixels, far more than the tolerance of 2 used in the comparisons, so a page shown in the
    // wrong place is noticed.
    for (int i = 0; i < 6; ++i) pages.push_back({400.0 + 30 * i, 842, 0});
    return pages;
}

class SlideViewerTest : public PdfImageViewerTest {
protected:
    std::shared_ptr<OemConfig> makeConfig() override { return std::make_shared<SlidesBrandConfig>(); }

    void SetUp() override {
        PdfImageViewerTest::SetUp();
        SlidesModule::install();
        // Without the cache a slide can only come by a request, which the tests count. The setting
        // lives in the application's shared configuration, so it is set for each test here. The
        // test that needs the cache turns it on before it opens its list.
        useCache(false);
        auto& center = ns::NotificationCenter::defaultCenter();
        redrawObserver_ = ns::ObserverToken(
            center, center.addObserver(ImageThumbView::kImageDidDownloadNotification2, [this](const ns::Notification& n) {
                // The lock keeps this handler and takeRedrawn apart, so a notification posted from
                // a thread other than the test's cannot touch the vector while it is being
                // emptied.
                std::lock_guard guard(redrawLock_);
                redrawn_.push_back(n.objectValue.integerValue());
            }));
    }
    void TearDown() override {
        // The handler captures this fixture, so it is taken off the notification center before the
        // base class takes the rest down. Otherwise a late notification could still write into
        // redrawn_.
        redrawObserver_.reset();
        PdfImageViewerTest::TearDown();
    }

    static void useCache(bool on) { commonAppDelegate::cloudSrv()->storage()->config()->setUseCache(on ? 1 : 0); }

    // Draws a plain filled picture of the given size, stores it as PNG under Ann's /FILE/t/ folder
    // and returns that path for use in a Slide. Tests compare a picture's page width exactly with
    // the width given here, while PDF pages get a tolerance because their width is computed from
    // points.
    std::string addPicture(const std::string& name, double width, double height) {
        auto image = ui::Image::render({width, height}, 1, true, [&](cg::Context& ctx) {
            ctx.setFillColor(0.2, 0.5, 0.3, 1);
            ctx.fillRect(cg::Rect(0, 0, width, height));
        });
        const auto png = image->pngData();
        const std::string uk = "/FILE/t/" + name;
        tree().addFile(ann(), uk, std::string(png->begin(), png->end()));
        return uk;
    }
    // Stores the list as a file and returns its record, which is what a tap hands to openFile. A
    // test that needs two lists gives them different names, so the second does not take the place
    // of the first.
    std::shared_ptr<fileInformation> addList(const std::string& name, const std::vector<Slide>& slides) {
        tree().addFile(ann(), "/FILE/t/" + name, listText(slides));
        return recordOf("/FILE/t/" + name);
    }

    // Opens the list as a tap does; the bar is kept up so that its buttons can be tapped.
    std::shared_ptr<SlideImageViewController> openList(const std::shared_ptr<fileInformation>& info) {
        StorageServiceLogic::openFile(info, nullptr, false, nullptr);
        settle();
        // The cast gives null when nothing is presented or when it is another kind of controller.
        // Callers therefore assert the result before they use it.
        auto viewer = std::dynamic_pointer_cast<SlideImageViewController>(host_->split->presentedViewController());
        if (viewer) viewer->fixBar(*viewer->barButtonItemFixBar());
        return viewer;
    }
    // Closes the viewer without going through the back button, so tests that end with unsaved
    // changes need not answer the question about saving. The caller's pointer is cleared too, so
    // that it does not keep the viewer alive. Draining the global queues lets background work
    // finish, and the second settle runs what that work left for the main thread.
    void closeViewer(std::shared_ptr<SlideImageViewController>& viewer) {
        viewer->forceGoBack();
        viewer.reset();
        settle();
        ns::dispatch::drainGlobalQueues();
        settle();
    }
    // The back button closes the viewer without a question.
    void expectLeavingClosesAtOnce(std::shared_ptr<SlideImageViewController>& viewer) {
        viewer->imageViewControllerGoBack(*viewer, *viewer->barButtonItemBack());
        settle();
        EXPECT_EQ(alertTitle(), "");
        EXPECT_EQ(host_->split->presentedViewController(), nullptr);
        // The pointer is the caller's own, passed by reference. It is null from here on, so this
        // check has to be the last use a test makes of its viewer.
        viewer.reset();
        ns::dispatch::drainGlobalQueues();
        settle();
    }
    // Serves the main thread until allPagesHere holds and returns false if it never did. The
    // queues are drained and settled even then, so background work still under way cannot change
    // the request log or the redraw list while the test reads them.
    bool waitForPages(SlideImageViewController& viewer) {
        const bool all = serveMainUntil([&] { return allPagesHere(viewer); });
        ns::dispatch::drainGlobalQueues();
        settle();
        return all;
    }
    std::vector<std::int64_t> takeRedrawn() {
        // Taking the numbers also empties the list, so each call returns only what was redrawn
        // since the previous call. A test calls it once and ignores the result to drop the redraws
        // caused by loading.
        std::lock_guard guard(redrawLock_);
        return std::exchange(redrawn_, {});
    }
    static double pageWidth(SlideImageViewController& viewer, std::uint64_t index) {
        return slidetest::pageWidth(viewer, index);
    }
    static std::vector<std::int64_t> slideNums(SlideImageViewController& viewer) { return slidetest::slideNums(viewer); }
    // The GETs of a path with the slide header and without a range.
    int slideGets(const std::string& path) {
        int count = 0;
        for (const auto& request : server_->server().requests()) {
            // The path is compared without its query, so the pages of one PDF are counted
            // together: slides on pages 3, 1 and 6 of src.pdf give 3.
            if (request.method != "GET" || request.path != path) continue;
            // The headers are checked while counting, so a request with the wrong ones fails the
            // test even when the count is right. A missing key header reads as an empty string
            // here and fails as well.
            EXPECT_EQ(request.header("x-qvr-by-key").value_or(""), "0") << request.target;
            EXPECT_FALSE(request.header("Range")) << request.target;
            ++count;
        }
        return count;
    }

    std::mutex redrawLock_;
    // Slide indexes from 0, in the order their notifications arrived. Access it only with
    // redrawLock_ held.
    std::vector<std::int64_t> redrawn_;
    // Declared last and therefore destroyed first, while the lock and the vector used by its
    // handler still exist.
    ns::ObserverToken redrawObserver_;
};

// ----------------------------------------------------------------------------- opening

TEST_F(SlideViewerTest, OpeningFetchesEverySlideFromItsSourceOnce) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    const std::string photo = addPicture("photo.png", 300, 200);
    // The pages are out of order and a picture stands between them, so a viewer that used the
    // slide's position as the page number, or mixed up its sources, would show wrong widths below.
    auto viewer = openList(addList("deck.slist", {{pdf, 3}, {photo, 0}, {pdf, 1}, {pdf, 6}}));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->pageCount(), 4);
    EXPECT_EQ(viewer->titleForImageAtIndex(0, *viewer), std::nullopt);
    EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/4");
    ASSERT_TRUE(waitForPages(*viewer));

    // The first slide came with the opening; every slide by its source's path, once.
    EXPECT_EQ(pageRequests("/PDF/FILE/t/src.pdf"), (std::map<int, int>{{1, 1}, {3, 1}, {6, 1}}));
    EXPECT_EQ(slideGets("/PDF/FILE/t/src.pdf"), 3);
    EXPECT_EQ(slideGets("/FILE/t/photo.png"), 1);
    for (const auto& request : server_->server().requests()) {
        if (request.path == "/PDF/FILE/t/src.pdf" || request.path == "/FILE/t/photo.png") {
            // With the cache off there is no earlier copy to compare with, so the request must ask
            // for the content outright. A conditional one could be answered without any.
            EXPECT_FALSE(request.header("If-Modified-Since")) << request.target;
        }
    }
    // Each page shows its slide: page 3 (460 pt at 150 dpi), the picture, page 1, page 6.
    EXPECT_NEAR(pageWidth(*viewer, 0), 460 * 150 / 72.0, 2);
    EXPECT_EQ(pageWidth(*viewer, 1), 300);
    EXPECT_NEAR(pageWidth(*viewer, 2), 400 * 150 / 72.0, 2);
    EXPECT_NEAR(pageWidth(*viewer, 3), 550 * 150 / 72.0, 2);
    for (std::uint64_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(viewer->imageAtIndex(i, *viewer).isImage()) << i;
        EXPECT_TRUE(viewer->thumbAtIndex(i, *viewer->imageThumbView()).isImage()) << i;
    }
    // The save button waits for a change; the slide buttons may be used.
    EXPECT_FALSE(viewer->barButtonItemSlideSave()->isEnabled());
    EXPECT_TRUE(viewer->deleteButton()->isEnabled());
    EXPECT_TRUE(viewer->addButton()->isEnabled());
    snapshot(*splitWindow_, "slide-viewer.png");
    closeViewer(viewer);
}

TEST_F(SlideViewerTest, AListWhoseFirstSourceIsGoneOpensWithItsFirstPageFailed) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    // One missing source of each kind, since a PDF page and a picture are requested by different
    // paths. Neither file is ever added to the tree.
    const Slide gone[] = {{"/FILE/t/gone.pdf", 1}, {"/FILE/t/gone.png", 0}};
    for (const auto& first : gone) {
        SCOPED_TRACE(first.path);
        auto viewer = openList(addList(first.page ? "gone.slist" : "gone2.slist", {first, {pdf, 2}}));
        ASSERT_TRUE(viewer);
        // This holds right after opening, without waiting for pages, because the first slide is
        // fetched as part of opening the list. Its failure must be recorded by then and must not
        // keep the viewer from being presented.
        EXPECT_EQ(viewer->pageState(0), std::optional<std::string>(PageObject::kFailureMarker));
        // The state stays empty until a slide has an outcome, good or bad. The wait therefore ends
        // on a failure too, and it is the width below (430 points, about 896 pixels) that proves
        // the second slide arrived.
        ASSERT_TRUE(serveMainUntil([&] { return viewer->pageState(1).value_or("") != ""; }));
        EXPECT_TRUE(viewer->imageAtIndex(0, *viewer).isFailureMarker());
        EXPECT_NEAR(pageWidth(*viewer, 1), 430 * 150 / 72.0, 2);
        // A failed slide is not asked for again, and no dialog interrupts the others.
        EXPECT_FALSE(viewer->downloadPage(0, 3));
        EXPECT_EQ(alertTitle(), "");
        closeViewer(viewer);
    }
}

// As a person meets the strip: the bars come back with a tap on the page, and a tap on a
// thumbnail (each a press and a lift through the window) moves to that slide.
TEST_F(SlideViewerTest, ATapOnAThumbnailMovesToItsSlide) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    const std::string picture = addPicture("p.png", 300, 200);
    auto info = addList("deck.slist", {{pdf, 1}, {pdf, 2}, {picture, 0}, {pdf, 4}, {pdf, 5}});
    // The list is opened here without openList, because that helper fixes the bar in place and
    // this test needs it to hide and come back.
    StorageServiceLogic::openFile(info, nullptr, false, nullptr);
    settle();
    auto viewer = std::dynamic_pointer_cast<SlideImageViewController>(host_->split->presentedViewController());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitForPages(*viewer));
    auto window = viewer->view()->window();
    ASSERT_TRUE(window);
    // Converting to a null view gives window coordinates, which are what the taps below are aimed
    // with.
    auto onScreen = [&](ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    // Targets are indexes from 0: forward to the picture, on to the last slide, then back to the
    // first. The bar is hidden again in each round, so every move starts from a bare page.
    for (const std::uint64_t target : {2u, 4u, 0u}) {
        SCOPED_TRACE(target);
        viewer->hideNavigationBar();
        ui::TestInput::wait(1);
        const cg::Rect page = onScreen(*viewer->pagingScrollView());
        ui::TestInput::tap(window, {page.midX(), page.midY()});
        ui::TestInput::wait(1);
        ASSERT_EQ(viewer->navBarShowStatus(), 0);
        auto strip = viewer->imageThumbView();
        std::shared_ptr<ImageScrollView> thumb;
        // Only thumbnails now on screen are searched, as only those can be tapped. They are looked
        // up anew in each round because the strip may have scrolled since the last one.
        for (const auto& t : strip->visibleThumbs()) {
            if (t->index() == target) thumb = t;
        }
        ASSERT_TRUE(thumb);
        const cg::Rect r = onScreen(*thumb);
        ui::TestInput::tap(window, {r.midX(), r.midY()});
        ui::TestInput::wait(1);
        EXPECT_EQ(viewer->currentPageIndex(), static_cast<std::int64_t>(target));
        EXPECT_EQ(strip->selectedIndex(), target);
        EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), std::to_string(target + 1) + "/5");
    }
    closeViewer(viewer);
}

// ----------------------------------------------------------------------------- editing

TEST_F(SlideViewerTest, MovingTheFifthOfSixSlidesToNumberTwo) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    auto viewer = openList(addList("deck.slist", {{pdf, 1}, {pdf, 2}, {pdf, 3}, {pdf, 4}, {pdf, 5}, {pdf, 6}}));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitForPages(*viewer));
    // Index 4 is the fifth slide. The number dialog acts on the current slide, so both the scroll
    // position and the current index are set before the button is tapped.
    viewer->gotoPageAtIndex(4, false);
    viewer->setCurrentPageIndex(4);
    takeRedrawn();

    ui::TestInput::tap(viewer->changeButton());
    settle();
    const auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("pdfpicker_ttl_change_slide_num"));
    EXPECT_EQ(alert->message, ns::localizedString("pdfpicker_change_to_num"));
    ASSERT_EQ(alert->textFields.size(), 1u);
    EXPECT_EQ(alert->textFields[0].placeholder, ns::localizedString("pdfpicker_change_to_num2"));
    auto field = ui::ScreenInspector::alertTextField(0);
    EXPECT_EQ(field->tag(), SlideImageViewController::kTagSlideNumber);
    EXPECT_EQ(field->keyboardType(), ui::KeyboardType::NumberPad);
    // The dialog is the settings record's rename dialog while it shows.
    auto record = commonAppDelegate::configDefine();
    EXPECT_TRUE(record->isShowRenameDialog());
    EXPECT_EQ(record->renameDialog().lock(), ui::ScreenInspector::visibleAlert());
    snapshot(*splitWindow_, "slide-viewer-number-dialog.png");

    // 0 and 7 cannot be typed into a list of six; 2 can.
    ASSERT_TRUE(ui::TestInput::typeInto(field, "0"));
    ASSERT_TRUE(ui::TestInput::typeText("7"));
    EXPECT_EQ(field->text(), "");
    ASSERT_TRUE(ui::TestInput::typeText("2"));
    EXPECT_EQ(field->text(), "2");
    dismissAlert(ns::localizedString("alert_ok"));
    EXPECT_FALSE(record->isShowRenameDialog());
    // The record does not own the dialog, so the reference has to be locked to be read. It yields
    // null once the dialog has been dismissed.
    EXPECT_FALSE(record->renameDialog().lock());

    // Page 5 is now number 2; numbers 2 to 5 are renumbered and redrawn; the list may be saved.
    std::vector<std::int64_t> pages;
    // indexPageNo counts the source's pages from 0, so adding 1 gives the page number used in the
    // list's text. Taking the row at index 4 out and putting it in at index 1 pushes pages 2, 3
    // and 4 one place back.
    for (const auto& row : viewer->arrayPdfInfoModelEdit()) pages.push_back(row->indexPageNo + 1);
    EXPECT_EQ(pages, (std::vector<std::int64_t>{1, 5, 2, 3, 4, 6}));
    EXPECT_EQ(slideNums(*viewer), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    // These are indexes, so 1 to 4 stand for numbers 2 to 5. The slides before the new place and
    // after the old one keep their numbers and are not redrawn.
    EXPECT_EQ(takeRedrawn(), (std::vector<std::int64_t>{1, 2, 3, 4}));
    for (std::uint64_t i = 0; i < 6; ++i) {
        // The images must move together with their rows. At index 1 the row names page 5, so the
        // expected width is (400 + 30 * 4) * 150 / 72, about 1083 pixels.
        EXPECT_NEAR(pageWidth(*viewer, i), (400 + 30 * (pages[i] - 1)) * 150 / 72.0, 2) << i;
    }
    EXPECT_TRUE(viewer->barButtonItemSlideSave()->isEnabled());

    // Cancel moves nothing; the same number as the current one moves nothing either.
    ui::TestInput::tap(viewer->changeButton());
    settle();
    dismissAlert(ns::localizedString("alert_cancel"));
    EXPECT_FALSE(record->isShowRenameDialog());
    // The current index is still 4 after the move, so 5 is the number the current slide already
    // has.
    viewer->changeSlideNumber("5");
    EXPECT_TRUE(takeRedrawn().empty());
    closeViewer(viewer);
}

TEST_F(SlideViewerTest, TheNumberFieldTakesOnlyNumbersOfSlides) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    auto viewer = openList(addList("deck.slist", {{pdf, 1}, {pdf, 2}, {pdf, 3}}));
    ASSERT_TRUE(viewer);
    // One edit of the number field: the text it holds, the text typed, and whether the viewer lets
    // the edit through. The list has three slides, so 1 to 3 are the numbers that can be accepted.
    struct Case {
        int tag;
        const char* before;
        const char* typed;
        bool accepted;
    } cases[] = {
        {SlideImageViewController::kTagSlideNumber, "", "1", true},
        {SlideImageViewController::kTagSlideNumber, "", "3", true},
        {SlideImageViewController::kTagSlideNumber, "", "0", false},
        {SlideImageViewController::kTagSlideNumber, "", "4", false},
        {SlideImageViewController::kTagSlideNumber, "1", "0", false},
        {SlideImageViewController::kTagSlideNumber, "3", "", true},  // emptied
        // The number keypad offers digits only; a desktop keyboard's letters are refused.
        {SlideImageViewController::kTagSlideNumber, "", "2a", false},
        {SlideImageViewController::kTagSlideNumber, "2", "a", false},
        {SlideImageViewController::kTagSlideNumber, "", " 2", false},
        {SlideImageViewController::kTagSlideNumber, "", "+2", false},
        // The save-as name field of the list takes anything.
        {SlideImageViewController::kTagSlideName, "deck", "99 x", true},
    };
    for (const auto& c : cases) {
        auto field = std::make_shared<ui::TextField>(cg::Rect(0, 0, 200, 30));
        field->setTag(c.tag);
        field->setText(c.before);
        const std::size_t length = std::string(c.before).size();
        // Typed text goes in at the end as a range of length zero, while empty typed text replaces
        // everything in the field. With "1" in the field, typing "0" would make 10, which is
        // beyond three slides and is refused. Lengths in bytes are right here because the samples
        // are plain ASCII.
        const ns::Range range = c.typed[0] ? ns::Range{length, 0} : ns::Range{0, length};
        EXPECT_EQ(viewer->textFieldShouldChangeCharactersInRange(*field, range, c.typed), c.accepted)
            << c.before << " + " << c.typed;
    }
    closeViewer(viewer);
}

TEST_F(SlideViewerTest, MarkingASlideAndUnmarkingItDrivesTheSaveButtonAndTheExitQuestion) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    auto viewer = openList(addList("deck.slist", {{pdf, 1}, {pdf, 2}}));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitForPages(*viewer));
    auto row = viewer->arrayPdfInfoModelEdit()[0];

    ui::TestInput::tap(viewer->deleteButton());
    // The row's flag and the button's are opposites. A row starts out selected, meaning it stays
    // in the list, and marking it for deletion clears that flag while the delete button becomes
    // selected.
    EXPECT_FALSE(row->isSelected);
    EXPECT_TRUE(viewer->deleteButton()->isSelected());
    EXPECT_TRUE(viewer->barButtonItemSlideSave()->isEnabled());
    // The marked slide stays visible until the list is saved.
    EXPECT_EQ(viewer->pageCount(), 2);
    // Another page shows its own mark, and back.
    viewer->setCurrentPageIndex(1);
    EXPECT_FALSE(viewer->deleteButton()->isSelected());
    viewer->setCurrentPageIndex(0);
    EXPECT_TRUE(viewer->deleteButton()->isSelected());

    // Leaving asks first; cancel keeps the viewer.
    viewer->imageViewControllerGoBack(*viewer, *viewer->barButtonItemBack());
    settle();
    ASSERT_TRUE(ui::ScreenInspector::currentAlert());
    EXPECT_EQ(ui::ScreenInspector::currentAlert()->buttonTitles(),
              (std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no"),
                                        ns::localizedString("alert_cancel")}));
    EXPECT_EQ(alertTitle(), ns::localizedString("pdfpicker_cfm_save_b4_close"));
    dismissAlert(ns::localizedString("alert_cancel"));
    EXPECT_EQ(host_->split->presentedViewController(), viewer);

    ui::TestInput::tap(viewer->deleteButton());
    EXPECT_TRUE(row->isSelected);
    EXPECT_FALSE(viewer->deleteButton()->isSelected());
    // The save button follows the net change, not the number of edits. Marking and unmarking the
    // same slide leaves the list as it was opened, so there is nothing to save.
    EXPECT_FALSE(viewer->barButtonItemSlideSave()->isEnabled());
    // Nothing changed: leaving closes at once.
    expectLeavingClosesAtOnce(viewer);
}

TEST_F(SlideViewerTest, AReadOnlyListHasItsEditingButtonsDisabled) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    auto info = addList("deck.slist", {{pdf, 1}, {pdf, 2}});
    // The flag has to be on the record before the list is opened, as this is the record the viewer
    // is opened with.
    info->setIsReadOnly(true);
    auto viewer = openList(info);
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->deleteButton()->isEnabled());
    EXPECT_FALSE(viewer->changeButton()->isEnabled());
    EXPECT_FALSE(viewer->addButton()->isEnabled());
    EXPECT_TRUE(viewer->infoButton()->isEnabled());
    ui::TestInput::tap(viewer->deleteButton());
    EXPECT_TRUE(viewer->arrayPdfInfoModelEdit()[0]->isSelected);
    // Even a change made otherwise leaves the save button off and closes without asking.
    viewer->changeSlideNumber("2");
    // The call itself did move the slide: the row for page 1 (index 0) now stands second. So the
    // two checks that follow are made on a list that really has changed.
    EXPECT_EQ(viewer->arrayPdfInfoModelEdit()[1]->indexPageNo, 0);
    EXPECT_FALSE(viewer->barButtonItemSlideSave()->isEnabled());
    expectLeavingClosesAtOnce(viewer);
}

// ----------------------------------------------------------------------------- information

TEST_F(SlideViewerTest, TheInformationAndTheSourceDescriptionOfASlide) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    auto viewer = openList(addList("deck.slist", {{pdf, 6}}));
    ASSERT_TRUE(viewer);
    const std::string mine = ns::localizedString("folder_name_myfolder2");
    const std::string shared = ns::localizedString("folder_name_sharefolder2");
    const std::string page = ns::localizedString("word_page");
    // Builds a row directly in the model, so the paths in the cases need no files behind them.
    // Only the text made from a row is tested here, not its image.
    auto row = [](const char* path, bool picture, std::int64_t pageNo, std::optional<std::string> owner) {
        auto r = std::make_shared<PdfInfoModel>();
        r->fullPathPDF = path;
        r->isImagePIC = picture;
        r->indexPageNo = pageNo;
        r->OwnerName = std::move(owner);
        r->isSelected = true;
        return r;
    };
    // A path under /FILE/ is shown with the name of the user's own folder, one under /SHAREFILE/
    // with that of the shared folder, and any other path unchanged. PDF slides add a line with the
    // page counted from 1, so indexPageNo 6 reads as 7. Pictures have no such line.
    struct Case {
        std::shared_ptr<PdfInfoModel> row;
        std::string info;
        // Differs from info only for paths under /FILE/, where the owner goes in front in
        // brackets, left empty if there is none, and control characters enclose the text. In the
        // first case the literal is split after the escape because a hex escape takes in every hex
        // digit that follows, and the A of Ann is one.
        std::string description;
    } cases[] = {
        {row("/FILE/plans/site.pdf", false, 6, "Ann"), mine + "/plans/site.pdf\n" + page + "7",
         "[\x10" "Ann]\xEF\xBC\x9A" + mine + "/plans/site.pdf\n" + page + "7\x10"},
        {row("/FILE/pics/a b.png", true, 0, std::nullopt), mine + "/pics/a b.png",
         "[\x10]\xEF\xBC\x9A" + mine + "/pics/a b.png\x10"},
        {row("/SHAREFILE/Projects/x.pdf", false, 0, "Bob"), shared + "/Projects/x.pdf\n" + page + "1",
         shared + "/Projects/x.pdf\n" + page + "1"},
        {row("/ELSEWHERE/y.png", true, 0, "Bob"), "/ELSEWHERE/y.png", "/ELSEWHERE/y.png"},
    };
    for (const auto& c : cases) {
        // The accessor returns a reference, so this replaces the viewer's whole list with one row.
        // The current page is then index 0, and that is the row the information button describes.
        viewer->arrayPdfInfoModelEdit() = {c.row};
        EXPECT_EQ(viewer->gotSlideInfoFromPageNo(0), std::optional<std::string>(c.description));
        ui::TestInput::tap(viewer->infoButton());
        settle();
        const auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, ns::localizedString("pdfpicker_ttl_slide_info"));
        EXPECT_EQ(alert->message, c.info);
        dismissAlert();
    }
    // The list holds a single row at this point, so 1 is just past its end and -1 before its
    // start. Both must give no text.
    EXPECT_EQ(viewer->gotSlideInfoFromPageNo(1), std::nullopt);
    EXPECT_EQ(viewer->gotSlideInfoFromPageNo(-1), std::nullopt);
    closeViewer(viewer);
}

// ----------------------------------------------------------------------------- adding

TEST_F(SlideViewerTest, SlidesHandedOverByThePickerAreNumberedShownAndFetched) {
    const std::string pdf = addPdf("src.pdf", sixPages());
    const std::string photo = addPicture("photo.png", 300, 200);
    const std::string photo2 = addPicture("photo2.png", 200, 300);
    auto viewer = openList(addList("deck.slist", {{pdf, 1}, {pdf, 2}, {pdf, 3}}));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitForPages(*viewer));

    // The add button opens the slide picker as a page sheet.
    const int made = SlideSelectScreen::madeCount();
    ui::TestInput::tap(viewer->addButton());
    settle();
    EXPECT_EQ(SlideSelectScreen::madeCount(), made + 1);
    auto picker = viewer->presentedViewController();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::PageSheet);

    // The picker hands two pictures over from its own thread, closes, and says so.
    std::thread poster([&] {
        ns::Notification note;
        note.name = SlideImageViewController::kNotificationGoToSlideSave2;
        note.payload = SlideListModel::Rows{SlideListModel::pictureRow(photo, std::string("Ann"), 0, std::string("ann")),
                                            SlideListModel::pictureRow(photo2, std::string("Ann"), 0, std::string("ann"))};
        ns::NotificationCenter::defaultCenter().post(note);
    });
    // The thread uses the two paths by reference, and the rows must have been posted before the
    // picker closes, so it is joined here. The settle further down then runs whatever the handover
    // left for the main thread.
    poster.join();
    picker->dismissViewController(false);
    settle();
    ns::NotificationCenter::defaultCenter().post(SlideImageViewController::kNotificationGoToSlideSave4);
    settle();

    // The three slides already there keep numbers 0 to 2. The two pictures are added behind them
    // in the order they were handed over, as the widths 300 and 200 confirm below.
    EXPECT_EQ(slideNums(*viewer), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(viewer->pageCount(), 5);
    EXPECT_FALSE(viewer->isNeedRefreshForAdd());
    EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/5");
    EXPECT_TRUE(viewer->barButtonItemSlideSave()->isEnabled());
    // The new slides are fetched (the passes go round the whole list).
    viewer->startDownloadFromPage(0);
    ASSERT_TRUE(waitForPages(*viewer));
    EXPECT_EQ(slideGets("/FILE/t/photo.png"), 1);
    EXPECT_EQ(slideGets("/FILE/t/photo2.png"), 1);
    EXPECT_EQ(pageWidth(*viewer, 3), 300);
    EXPECT_EQ(pageWidth(*viewer, 4), 200);
    closeViewer(viewer);
}

// ----------------------------------------------------------------------------- the cache

TEST_F(SlideViewerTest, AnEvictedCachedSlideIsFetchedAgainWhenItsPageIsReached) {
    // A source name with blanks and Japanese characters: the cache records its escaped URL.
    const std::string pdf = addPdf("会議 資料.pdf", sixPages());
    // This has to come before the list is opened, because SetUp turned the cache off and the first
    // slide is already fetched during opening.
    useCache(true);
    auto viewer = openList(addList("deck.slist", {{pdf, 1}, {pdf, 2}, {pdf, 3}}));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->isUseCache());
    ASSERT_TRUE(waitForPages(*viewer));
    for (std::int64_t i = 0; i < 3; ++i) {
        const std::string file = viewer->imageFileForPage2(i);
        EXPECT_TRUE(!file.empty() && ns::FileManager::fileExists(file)) << i << " " << file;
        EXPECT_FALSE(viewer->isNeedDownloadAgain(i)) << i;
    }
    // Index 3 is past the end of a list of three, and the answer there is simply no.
    EXPECT_FALSE(viewer->isNeedDownloadAgain(3));
    const std::string serverPath = "/PDF/FILE/t/会議 資料.pdf";
    const std::string requested = Path::urlPathFromPath(serverPath).value_or("");
    // This fixes the starting count, so the 2 expected for page 3 at the end means exactly one
    // more request. The log is searched by the escaped path, since that is how the blank and the
    // Japanese characters were sent.
    ASSERT_EQ(pageRequests(requested)[3], 1);

    // The copy of slide 3 leaves the cache.
    auto history = commonAppDelegate::cloudSrv()->historyBuffer();
    // The page number is added before the path is escaped, to build the name under which the cache
    // keeps this page. It counts from 1, so pageno=3 is the slide the viewer calls index 2.
    auto entry = history->searchByRemoteFileName(Path::urlPathFromPath(serverPath + "?pageno=3"));
    ASSERT_TRUE(entry);
    history->removeCmdCacheAndAttachedFiles(entry);
    EXPECT_TRUE(viewer->isNeedDownloadAgain(2));
    EXPECT_EQ(viewer->imageFileForPage2(2), "");

    viewer->startDownloadFromPage(2);
    // Both conditions are needed: the cache must have its copy again, and the page must have an
    // image from it. Either one alone could hold while the fetch is still being finished.
    ASSERT_TRUE(serveMainUntil([&] { return !viewer->isNeedDownloadAgain(2) && pageWidth(*viewer, 2) > 0; }));
    ns::dispatch::drainGlobalQueues();
    settle();
    EXPECT_EQ(pageRequests(requested)[3], 2);
    EXPECT_NEAR(pageWidth(*viewer, 2), 460 * 150 / 72.0, 2);
    // Only the evicted slide is asked for again. The first one still has its cached copy and stays
    // at one request.
    EXPECT_EQ(pageRequests(requested)[1], 1);
    closeViewer(viewer);
}

// ----------------------------------------------------------------------------- the demo

TEST(SlideDemoData, TheDemoSlideListNamesPagesOfTheHandbookAndAPicture) {
    // The demo files are read straight from disk, so this test needs neither the fixture nor a
    // running emulator.
    const std::string shared = std::string(CC_EMULATOR_DEMO_DIR) + "/companies/DEMO/shared";
    const auto rows = SlideListModel::getSlideDataFromXML(readBytes(shared + "/Projects/site-review.slist"));
    ASSERT_EQ(rows.size(), 5u);
    const auto pages = emu::pdfpages::pageCount(shared + "/Projects/site-handbook.pdf");
    ASSERT_TRUE(pages);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->slideNum, static_cast<std::int64_t>(i));
        const std::string path = rows[i]->fullPathPDF.value_or("");
        ASSERT_TRUE(path.starts_with("/SHAREFILE/"));
        // The prefix /SHAREFILE/ is 11 characters long. Cutting it off turns
        // /SHAREFILE/Projects/site-handbook.pdf into Projects/site-handbook.pdf, which is found
        // below the shared folder. The assertion above makes sure the path is long enough for the
        // cut.
        const std::string disk = shared + "/" + path.substr(11);
        if (rows[i]->isImagePIC) {
            EXPECT_TRUE(ui::Image::fromFile(disk));
        } else {
            EXPECT_EQ(path, "/SHAREFILE/Projects/site-handbook.pdf");
            // indexPageNo counts from 0, so the last valid value is one less than the page count
            // and the comparison has to be strict.
            EXPECT_LT(rows[i]->indexPageNo, *pages);
        }
    }
    EXPECT_TRUE(rows[2]->isImagePIC);
}

}  // namespace
