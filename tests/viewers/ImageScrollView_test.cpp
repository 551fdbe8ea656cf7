// The zoomable page view: its named scales and zoom steps, the zoom record carried between
// pages, its display states on the manual clock, touches driven with synthetic fingers, and the
// annotation commands the viewer sends to its current page.

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/data/AppConfig.h"
#include "Classes/viewers/pageimage/ImageScrollView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "Classes/viewers/pageimage/PSUnitUndoRedo.h"
#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/viewers/PageViewTestSupport.h"

namespace {

using ui::TestInput;

// A plain white picture of the given size, for a test whose expected numbers depend on a page size
// that the folder's pictures do not have.
ui::ImagePtr blank(cg::Size size) {
    return ui::Image::render(size, 1, true, [size](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::white());
        ctx.fillRect(cg::Rect(cg::Point{0, 0}, size));
    });
}

// Members are built in the order they are declared and destroyed in reverse. The manual clock
// therefore stands before the app, folder, viewer and views exist, and outlives them. Keep it
// first when adding members.
class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestInput::wait(1.0);  // no earlier tap counts towards a double tap
        viewer = std::make_shared<StandInViewer>(folder, 8);
        // The fits expected in the tests are worked out against these 1024 x 768 bounds; makePage
        // gives every page the same frame.
        root = std::make_shared<ui::View>(cg::Rect(0, 0, 1024, 768));
        root->setBackgroundColor(ui::Color::black());  // the paging view behind the pages
        page = makePage(3);
        // Matches the index of the page made above. The full picture is asked for only while the
        // two agree, so a test that changes either gets no canvas.
        viewer->currentPage = 3;
    }
    // The order matters: the views are let go first, then the clock runs past the one-second
    // delay, then the worker queues are emptied, and last the main thread takes what is still
    // queued for it.
    void TearDown() override {
        root.reset();
        page.reset();
        TestInput::wait(2.0);  // nothing left pending for the next test
        // A whole picture asked for meanwhile is read from this fixture's folder: done before it goes.
        ns::dispatch::drainGlobalQueues();
        testsupport::serveQueued();
    }
    // Adds a further page over those already in the root view, wired to the same viewer. A test
    // that makes several removes them itself or leaves them to TearDown.
    std::shared_ptr<ImageScrollView> makePage(std::uint64_t index) {
        auto view = ImageScrollView::make();
        view->setFrame(root->bounds());
        view->setIndex(index);
        view->setActionDelegate(viewer);
        view->setFullImageDataSource(viewer);
        view->setPsDelegate(std::static_pointer_cast<PhotoShopDelegate>(viewer));
        root->addSubview(view);
        return view;
    }
    // The third argument of displayImage. The index counts from zero: the thumbnail test passes 0
    // and reads "1" on the label.
    static ns::Value pageIndex(std::uint64_t i) {
        return ns::Value::dictionary({{"pageindex", ns::Value(static_cast<unsigned long long>(i))}});
    }
    // Shows the full image of the page (the preview first, then the second passes).
    void showFull(const ZoomInfo& record = {{"scaleName", "allFitScale"}}) {
        // The folder holds four pictures, so the page index is taken modulo 4 to stay inside it.
        page->displayImage(folder.preview(page->index() % 4), record, pageIndex(page->index()));
        // Steps just past the one second after which the current page asks for its full picture.
        // The picture itself comes from a worker, so the next line has to serve the main queue
        // until the canvas is there.
        TestInput::wait(1.05);
        // A fatal assertion needs a function that returns void, and it ends only showFull, not the
        // test that called it.
        ASSERT_TRUE(testsupport::serveUntil([this] { return page->canvas() != nullptr; }));
        // Runs the layout pass now, so that the content is centred before a test reads positions
        // or sends touches.
        page->setNeedsLayout();
        root->layoutIfNeeded();
    }

    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    ScopedAnnotationApp app;
    // Pages 0 and 2 portrait, 1 landscape, 3 portrait 1000 x 1300 (lp 1.69...).
    PageImageFolder folder{{{600, 800}, {800, 600}, {1200, 1600}, {1000, 1300}}};
    std::shared_ptr<StandInViewer> viewer;
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ImageScrollView> page;
};

// ---------------------------------------------------------------- scales

TEST_F(PageViewTest, NamedScalesForImageAndBounds) {
    // How the columns hang together: hFit and vFit are bounds over image along each axis, allFit
    // is the smaller of them, min is allFit but at most 1, and max is twice the largest of hFit,
    // vFit and 1. For 1500 x 1000 in 1024 x 768 both fits are below 1, so max is 2 x 1 = 2.0.
    struct Case {
        cg::Size image, bounds;
        float allFit, hFit, vFit, min, max, minimumZoom;
    };
    const Case cases[] = {
        // portrait page, landscape bounds: the height fits
        {{600, 800}, {1024, 768}, 0.96f, 1024.f / 600, 0.96f, 0.96f, 2 * 1024.f / 600, 0.96f},
        // landscape page, portrait bounds: the width fits
        {{800, 600}, {768, 1024}, 0.96f, 0.96f, 1024.f / 600, 0.96f, 2 * 1024.f / 600, 0.96f},
        // a small page is never enlarged by the minimum: the actual size is smaller than the fits
        {{200, 100}, {1024, 768}, 5.12f, 5.12f, 7.68f, 1.0f, 15.36f, 1.0f},
        {{100, 200}, {768, 1024}, 5.12f, 7.68f, 5.12f, 1.0f, 15.36f, 1.0f},
        // the minimum zoom is cut to four decimals, never above the true fit
        {{1500, 1000}, {1024, 768}, 1024.f / 1500, 1024.f / 1500, 0.768f, 1024.f / 1500, 2.0f, 0.6826f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << " in " << c.bounds);
        page->configureForImageSize(c.image, c.bounds);
        EXPECT_FLOAT_EQ(*page->scaleNamed("allFitScale"), c.allFit);
        EXPECT_FLOAT_EQ(*page->scaleNamed("hFitScale"), c.hFit);
        EXPECT_FLOAT_EQ(*page->scaleNamed("vFitScale"), c.vFit);
        EXPECT_FLOAT_EQ(*page->scaleNamed("acturalSizeScale"), 1.0f);
        EXPECT_FLOAT_EQ(*page->scaleNamed("minScale"), c.min);
        EXPECT_FLOAT_EQ(*page->scaleNamed("maxScale"), c.max);
        // The middle is the geometric mean, the same factor away from both ends. For 600 x 800 it
        // is the root of 0.96 x 3.4133, about 1.81.
        EXPECT_FLOAT_EQ(*page->scaleNamed("midScale"), std::sqrt(c.min * c.max));
        EXPECT_FLOAT_EQ(static_cast<float>(page->minimumZoomScale()), c.minimumZoom);
        // Cut, not rounded: 1024 / 1500 is 0.68267 and becomes 0.6826. Rounded to 0.6827 it would
        // lie above the fit, and the page at its smallest would be a little wider than the bounds.
        EXPECT_LE(page->minimumZoomScale(), c.min);
        EXPECT_FLOAT_EQ(static_cast<float>(page->maximumZoomScale()), c.max);
        // Out-of-range scales are clamped to the named limits. The lower one is the uncut
        // minScale, not the four-decimal minimumZoomScale.
        EXPECT_FLOAT_EQ(page->legalizedZoomScale(100), c.max);
        EXPECT_FLOAT_EQ(page->legalizedZoomScale(0), c.min);
    }
}

// The steps are the distinct named scales in rising order. For this page they are 0.5908, 1.0,
// 1.024, about 1.1 and 2.048, and going past either end comes out at the other.
TEST_F(PageViewTest, ZoomStepsGoUpAndDownAndWrapAround) {
    showFull();  // 1000 x 1300 in 1024 x 768
    const float fit = 768.f / 1300, hFit = 1024.f / 1000, mx = 2 * hFit, mid = std::sqrt(fit * mx);
    struct Case {
        float at, bigger, smaller;
    };
    // The last row shows why the tolerance is needed: at 1.005 a plain comparison would give 1.0
    // as the next smaller step, a change one can hardly see. Counted as standing on 1.0, it goes
    // down to the fit.
    const Case cases[] = {
        {fit, 1.0f, mx},      // the fits coincide with the minimum: passed over; down wraps to the top
        {1.0f, hFit, fit},    // 1.0 and the width fit 1.024 are more than 0.01 apart
        {hFit, mid, 1.0f},
        {mx, fit, mid},       // up from the top wraps to the smallest
        {1.005f, hFit, fit},  // within 0.01 of a step counts as on it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        page->setZoomScale(c.at);
        EXPECT_FLOAT_EQ(page->biggerZoomScale(), c.bigger);
        EXPECT_FLOAT_EQ(page->smallerZoomScale(), c.smaller);
    }
}

TEST_F(PageViewTest, ScaleNamesNearAndFarFromNamedValues) {
    page->configureForImageSize({600, 800}, {1024, 768});  // allFit = vFit = min = 0.96
    // The tolerance is tried from both sides: 0.951 is 0.009 away from 0.96 and still takes its
    // name, while 0.949 is 0.011 away and is written out with six decimals.
    const std::pair<float, std::string> cases[] = {
        {0.96f, "allFitScale"},   // equal values: the first name in the table's order
        {0.951f, "allFitScale"},  // within 0.01
        {0.949f, "0.949000"},
        {1.009f, "acturalSizeScale"},
        {1024.f / 600 + 0.005f, "hFitScale"},
        {1.2345f, "1.234500"},  // far from every named value: the scale as text
    };
    for (const auto& [scale, name] : cases) EXPECT_EQ(page->scaleNameFromZoomScale(scale), name) << scale;
}

// ---------------------------------------------------------------- the zoom record

TEST_F(PageViewTest, RecordTextsReadBack) {
    // Values that a short fixed format would spoil: a very small one, thirds with no finite
    // decimal form, a negative and one with many digits. Each has to come back equal after the
    // trip through text.
    const cg::Point points[] = {{0, 0}, {12.5, 1e-7}, {1.0 / 3, 2.0 / 3}, {-4, 123456.789}};
    for (cg::Point p : points) {
        const std::string t = ImageScrollView::zoomInfoPointText(p);
        EXPECT_EQ(cg::pointFromString(t), p) << t;
        const std::string s = ImageScrollView::zoomInfoSizeText({p.x, p.y});
        EXPECT_EQ(cg::sizeFromString(s), (cg::Size{p.x, p.y})) << s;
    }
    // The text is also kept short: 0.1 must not be written with seventeen digits, nor 250 with a
    // decimal part.
    EXPECT_EQ(ImageScrollView::zoomInfoPointText({0.1, 250}), "{0.1, 250}");
    // Text that cannot be read as a point gives the origin, so a damaged record leads to a usable
    // offset.
    EXPECT_EQ(cg::pointFromString("garbage"), (cg::Point{0, 0}));
}

TEST_F(PageViewTest, ZoomingPostsTheRecord) {
    ZoomInfo posted;
    auto& center = ns::NotificationCenter::defaultCenter();
    // The callback writes into the local record by reference. The token is declared after that
    // record and so is destroyed before it.
    ns::ObserverToken token(center, center.addObserver(ImageScrollView::kZoomInfoUpdatedNotification,
                                                       [&](const ns::Notification& n) {
                                                           posted = ImageScrollView::zoomInfoFromValue(n.objectValue);
                                                       }));
    showFull();
    page->setZoomScale(1.2345);
    page->setContentOffset({100, 200});
    // The record is a snapshot, so it is refreshed after both the zoom and the offset are set. The
    // size it carries is the zoomed one: 1000 x 1.2345 = 1234.5 points wide.
    page->updateZoomInfo();
    EXPECT_EQ(posted.at("scaleName"), "1.234500");
    EXPECT_EQ(cg::pointFromString(posted.at("contentOffset")), (cg::Point{100, 200}));
    EXPECT_NEAR(cg::sizeFromString(posted.at("contentSize")).width, 1000 * 1.2345, 1e-3);
    EXPECT_EQ(posted, page->zoomInfo());

    page->setZoomScale(1024.0 / 1000, true);  // an animated zoom posts when it ends
    // Half a second lets the animation finish. The scale it ends on is the width fit 1.024, so the
    // record carries that name instead of a number.
    TestInput::wait(0.5);
    EXPECT_EQ(posted.at("scaleName"), "hFitScale");
}

TEST_F(PageViewTest, RecordsReadBackOnAnotherPage) {
    // Recorded on another page; page 3 is 1000 x 1300, its preview 500 x 650.
    const float hFitFull = 1024.f / 1000, hFitPreview = 1024.f / 500;
    struct Case {
        const char* what;
        ZoomInfo record;
        float previewZoom, fullZoom;
    };
    // A free zoom is checked by its width: "{800, 1066.67}" gives 800 / 500 = 1.6 on the preview
    // and 0.8 on the full picture, 800 points both times. The capped record asks for 1740.8
    // points, more than the 1024 of the bounds, and gets the width fit.
    const Case cases[] = {
        {"a width fit is relative to this page", {{"scaleName", "hFitScale"}}, hFitPreview, hFitFull},
        {"a whole-page fit likewise", {{"scaleName", "allFitScale"}}, 768.f / 650, 768.f / 1300},
        {"a free zoom keeps its absolute scale and its on-screen width",
         {{"scaleName", "0.800000"}, {"contentSize", "{800, 1066.67}"}}, 800.f / 500, 0.8f},
        {"a free zoom wider than the width fit is capped",
         {{"scaleName", "1.700000"}, {"contentSize", "{1740.8, 2321.07}"}}, hFitPreview, hFitFull},
        // The preview's actual size (1.0) lies below its fits: the minimum never enlarges.
        {"an empty record opens at the minimum", {}, 1.0f, 768.f / 1300},
    };
    // The same page serves all cases in turn, so a record also has to replace the zoom left by the
    // one before it; the empty record opens at the minimum although the page was last at its width
    // fit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->displayImage(folder.preview(3), c.record, pageIndex(3));
        EXPECT_NEAR(page->zoomScale(), c.previewZoom, 1e-4);
        TestInput::wait(1.05);
        ASSERT_TRUE(testsupport::serveUntil([this] { return page->canvas() != nullptr; }));
        // The expected zoom is cut to four decimals like the minimum zoom: 768 / 1300 = 0.59077
        // becomes 0.5907. The other expected values have no more than four decimals and pass
        // through unchanged.
        EXPECT_NEAR(page->zoomScale(), std::trunc(c.fullZoom * 10000) / 10000, 1e-6);
    }
}

TEST_F(PageViewTest, FrameChangeKeepsTheMiddlePoint) {
    showFull();
    page->setZoomScale(2.0);
    page->setNeedsLayout();
    root->layoutIfNeeded();
    // At zoom 2 the content is 2000 x 2600, and the middle of the view lies at (700 + 512, 900 +
    // 384), which is the image point (606, 642). In portrait the offset has to become (828, 772)
    // to keep that point in the middle.
    page->setContentOffset({700, 900});
    page->updateZoomInfo();
    const cg::Point before = page->convertPointToView(page->bounds().center(), page->canvas().get());

    page->setFrame({0, 0, 768, 1024});  // turned to portrait
    const cg::Point after = page->convertPointToView(page->bounds().center(), page->canvas().get());
    EXPECT_NEAR(after.x, before.x, 0.5);
    EXPECT_NEAR(after.y, before.y, 0.5);
    // The new bounds also move the limits. The largest scale drops from 2.048 to 2.0, because both
    // portrait fits are below 1, so the zoom of 2.0 is just still allowed and stays as it was.
    EXPECT_DOUBLE_EQ(page->zoomScale(), 2.0);
    EXPECT_FLOAT_EQ(*page->scaleNamed("hFitScale"), 768.f / 1000);

    // At the whole-page fit the page is centred instead: no offset along a fitting axis.
    page->setZoomScale(768.0 / 1300);
    page->updateZoomInfo();
    page->setFrame({0, 0, 1024, 768});
    // In landscape the fitted page is no larger than the bounds along either axis, so there is
    // nothing to scroll. The centring comes from the position of the content view, not from the
    // offset.
    EXPECT_NEAR(page->contentOffset().x, 0, 1e-5);
    EXPECT_NEAR(page->contentOffset().y, 0, 1e-5);
}

TEST_F(PageViewTest, CentringMovesTheContentOnlyByAPointOrMore) {
    page->displayImage(blank({200, 100}), {});
    page->setNeedsLayout();
    root->layoutIfNeeded();
    auto content = page->imageView();
    // The page is shown at its actual size, so the margins are (1024 - 200) / 2 = 412 and (768 -
    // 100) / 2 = 334.
    EXPECT_EQ(content->frame().origin, (cg::Point{412, 334}));
    // What counts is the straight distance, not the shift along each axis. In the second case both
    // shifts, 0.7 and 0.8, are below one point, but together they make 1.06 and the content is
    // moved back.
    const std::pair<cg::Point, cg::Point> cases[] = {
        {{412.6, 334.6}, {412.6, 334.6}},  // 0.85 points away: left
        {{412.7, 334.8}, {412, 334}},      // 1.06 points away: centred again
        {{400, 334}, {412, 334}},
    };
    for (const auto& [placed, expected] : cases) {
        content->setFrame(cg::Rect(placed, content->frame().size));
        page->setNeedsLayout();
        root->layoutIfNeeded();
        EXPECT_EQ(content->frame().origin, expected) << placed;
    }
}

// ---------------------------------------------------------------- display states

TEST_F(PageViewTest, LoadingPreviewThenFullAfterOneSecondWhileCurrent) {
    // An empty picture puts the page into its loading state: a running indicator, no scrolling,
    // and both zoom limits at 1 so that a pinch has no room.
    page->displayImage({}, {{"scaleName", "allFitScale"}}, pageIndex(3));
    ASSERT_NE(page->activityIndicatorView(), nullptr);
    EXPECT_TRUE(page->activityIndicatorView()->isAnimating());
    EXPECT_FALSE(page->hasImage());
    EXPECT_FALSE(page->isScrollEnabled());
    EXPECT_EQ(page->minimumZoomScale(), 1.0);
    EXPECT_EQ(page->maximumZoomScale(), 1.0);
    snapshotView(*root, "page-view-loading");

    auto preview = folder.preview(3);
    page->displayImage(preview, {{"scaleName", "allFitScale"}}, pageIndex(3));
    auto plain = std::dynamic_pointer_cast<ui::ImageView>(page->imageView());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->image(), preview);
    EXPECT_TRUE(page->hasImage());
    EXPECT_TRUE(page->isScrollEnabled());
    EXPECT_EQ(page->imageSize(), (cg::Size{500, 650}));
    TestInput::wait(0.5);
    snapshotView(*root, "page-view-preview");
    // Brings the time since the preview to 0.95 s, just short of the delay; the 0.1 s further down
    // steps over it.
    TestInput::wait(0.45);
    EXPECT_TRUE(viewer->fullImageReads.empty());

    // Page 3 carries a selected line that the canvas shows unselected.
    auto line = std::make_shared<PSStraightLineView>();
    line->setStartPoint({100, 100});
    line->setEndPoint({800, 1000});
    line->setLineWidth(8);
    line->setIsSelected(true);
    // The line goes in before the second is up because the canvas takes over the page's items when
    // it is built. It then clears their selection and makes itself their delegate, as checked
    // below.
    viewer->getXmlDataImageArrayFromIndex(3, {})->items.push_back(line);

    TestInput::wait(0.1);
    ASSERT_TRUE(testsupport::serveUntil([this] { return page->canvas() != nullptr; }));
    EXPECT_EQ(viewer->fullImageReads, (std::vector<std::uint64_t>{3}));
    auto canvas = page->canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->image()->size(), (cg::Size{1000, 1300}));
    EXPECT_EQ(canvas->bounds(), (cg::Rect{0, 0, 1000, 1300}));
    EXPECT_EQ(canvas->psLayer(), viewer->layer);
    // The canvas works on the viewer's own list, not on a copy. That is why later tests can read
    // what was drawn or deleted from itemLists.
    EXPECT_EQ(canvas->psImageArray(), viewer->itemLists[3]);
    EXPECT_FALSE(line->isSelected());
    EXPECT_EQ(line->delegate(), std::static_pointer_cast<PSDrawBaseViewDelegate>(canvas));
    EXPECT_EQ(page->imageSize(), (cg::Size{1000, 1300}));
    EXPECT_NEAR(page->zoomScale(), 0.5907, 1e-4);  // the fit, cut to four decimals
    // Lets the cross dissolve to the canvas end, so that the snapshot shows the full picture
    // alone.
    TestInput::wait(0.5);
    snapshotView(*root, "page-view-full");
}

TEST_F(PageViewTest, FullImageOnlyForTheCurrentPageStillShown) {
    struct Case {
        const char* what;
        std::int64_t current;
        bool pagedAway;
        bool full;
    };
    // Each later row breaks one condition only: the second has another current page, the third has
    // the right one but leaves the view tree 0.6 s into the delay.
    const Case cases[] = {
        {"the current page", 3, false, true},
        {"a page beside the current one", 4, false, false},
        {"a page paged away from within the second", 3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The viewer is shared by the cases, so the reads of the previous one must not count here.
        viewer->fullImageReads.clear();
        viewer->currentPage = c.current;
        auto view = makePage(3);
        view->displayImage(folder.preview(3), {{"scaleName", "allFitScale"}}, pageIndex(3));
        TestInput::wait(0.6);
        if (c.pagedAway) view->removeFromSuperview();
        // Now 1.6 s after the preview. A case that expects no read has nothing to wait for, so the
        // clock alone must have gone past the delay before the count is checked.
        TestInput::wait(1.0);
        // The read is asked (or not) on the main thread; its picture comes from a worker.
        if (c.full) {
            ASSERT_TRUE(testsupport::serveUntil([&] { return view->canvas() != nullptr; }));
        }
        EXPECT_EQ(viewer->fullImageReads.size(), c.full ? 1u : 0u);
        EXPECT_EQ(view->canvas() != nullptr, c.full);
        view->removeFromSuperview();
    }
}

TEST_F(PageViewTest, WithoutTheAnnotationEditorTheFullImageIsPlain) {
    // Set before the page is shown, because it decides which kind of view will hold the full
    // picture.
    commonAppDelegate::config()->setHasPhotoShop(false);
    page->displayImage(folder.preview(3), {{"scaleName", "allFitScale"}}, pageIndex(3));
    TestInput::wait(1.05);
    // There is no canvas to wait for here. The change of the image size from 500 x 650 to 1000 x
    // 1300 tells that the full picture has arrived.
    ASSERT_TRUE(testsupport::serveUntil([this] { return page->imageSize() == cg::Size{1000, 1300}; }));
    EXPECT_EQ(page->canvas(), nullptr);
    auto plain = std::dynamic_pointer_cast<ui::ImageView>(page->imageView());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->image()->size(), (cg::Size{1000, 1300}));
    EXPECT_EQ(page->imageSize(), (cg::Size{1000, 1300}));
}

TEST_F(PageViewTest, FailureMarkerShowsThreeLinesAndNeverTurnsFull) {
    viewer->slideInfo = "Quarterly review, slide 4";
    // Starts from the loading state so that an indicator exists; the failure then has to stop it.
    page->displayImage({}, {}, pageIndex(3));
    page->displayImage(PageObject::marker(), {{"scaleName", "allFitScale"}}, pageIndex(3));
    auto label = std::dynamic_pointer_cast<ui::Label>(page->viewWithTag(ImageScrollView::kPageErrorLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), ns::localizedString("pdfpicker_err_page_not_found") + "\n" +
                                 ns::localizedString("pdfpicker_ttl_slide_info") + "\nQuarterly review, slide 4");
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->center(), page->bounds().center());
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_FALSE(page->activityIndicatorView()->isAnimating());
    EXPECT_FALSE(page->hasImage());
    EXPECT_FALSE(page->isScrollEnabled());
    TestInput::wait(0.5);
    snapshotView(*root, "page-view-failure");
    // In all 2.5 s after the marker, on the current page and with a full image source set. The
    // marker alone is what holds the read back.
    TestInput::wait(2.0);
    EXPECT_TRUE(viewer->fullImageReads.empty());
    EXPECT_EQ(page->canvas(), nullptr);

    // The next image hides the message.
    page->displayImage(folder.preview(3), {}, pageIndex(3));
    EXPECT_TRUE(label->isHidden());
}

TEST_F(PageViewTest, ThumbnailNeitherZoomsNorScrollsAndShowsItsNumber) {
    auto thumb = ImageScrollView::make(cg::Rect(10, 10, 60, 80));
    thumb->setIsThumb(true);
    thumb->setActionDelegate(viewer);
    thumb->setFullImageDataSource(viewer);
    root->addSubview(thumb);
    // Makes the thumbnail's page the current one, so that the absence of a read further down is
    // due to its being a thumbnail.
    viewer->currentPage = 0;

    thumb->displayImage({}, {{"scaleName", "allFitScale"}}, pageIndex(0));
    ASSERT_NE(thumb->activityBackground(), nullptr);
    EXPECT_EQ(thumb->activityBackground()->backgroundColor(), ui::Color::white(1.0, 0.2));
    ASSERT_NE(thumb->indexPageView(), nullptr);
    EXPECT_EQ(thumb->indexPageView()->text(), "1");
    // A strip 14 points high along the bottom edge: 80 - 14 = 66, over the full width of 60.
    EXPECT_EQ(thumb->indexPageView()->frame(), (cg::Rect{0, 66, 60, 14}));
    EXPECT_EQ(thumb->indexPageView()->textColor(), ui::Color::orange());

    thumb->displayImage(folder.thumb(0), {{"scaleName", "allFitScale"}}, pageIndex(0));
    // The last subview is drawn on top. The picture is added after the number label, so the label
    // has to be brought to the front again; the same is checked later for the error picture.
    EXPECT_EQ(thumb->subviews().back(), thumb->indexPageView());
    EXPECT_FALSE(thumb->isScrollEnabled());
    // Without a view to zoom, the pinch below has nothing to scale.
    EXPECT_EQ(thumb->zoomingView(), nullptr);
    EXPECT_FALSE(thumb->showsHorizontalScrollIndicator());
    TestInput::pinch(thumb, 20, 60);
    TestInput::drag(thumb, {{30, 40}, {10, 10}}, 0.2);
    EXPECT_EQ(thumb->zoomScale(), 1.0);
    EXPECT_EQ(thumb->contentOffset(), (cg::Point{0, 0}));
    TestInput::wait(1.5);
    EXPECT_TRUE(viewer->fullImageReads.empty());  // a thumbnail never asks for the full page
    EXPECT_EQ(thumb->subviews().back(), thumb->indexPageView());

    thumb->displayImage(PageObject::marker(), {{"scaleName", "allFitScale"}}, pageIndex(0));
    // A failed thumbnail gets a picture over its whole area instead of the text message of a
    // full-size page.
    auto picture = thumb->viewWithTag(ImageScrollView::kThumbErrorTag);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->frame(), thumb->bounds());
    EXPECT_EQ(thumb->subviews().back(), thumb->indexPageView());
    EXPECT_NE(std::dynamic_pointer_cast<ui::ImageView>(picture)->image(), nullptr);
}

// The flag is up while old and new content overlap. The two checks at 0.33 s and 0.38 s enclose
// the end of the dissolve, so a change of its duration has to be followed here.
TEST_F(PageViewTest, NonreusableExactlyDuringTheCrossDissolve) {
    page->displayImage({}, {}, pageIndex(3));
    EXPECT_FALSE(page->nonreusable());
    page->displayImage(folder.preview(3), {}, pageIndex(3));
    EXPECT_TRUE(page->nonreusable());
    EXPECT_EQ(page->activityIndicatorView(), nullptr);
    TestInput::wait(0.33);
    EXPECT_TRUE(page->nonreusable());
    TestInput::wait(0.05);
    EXPECT_FALSE(page->nonreusable());
    // The waits add up to 1.03 s, just over the delay. The page has been free for reuse in between
    // and is held back a second time.
    TestInput::wait(0.65);  // the full image is asked for at 1.0 s and comes with a dissolve of its own
    ASSERT_TRUE(testsupport::serveUntil([this] { return page->canvas() != nullptr; }));
    EXPECT_TRUE(page->nonreusable());
    TestInput::wait(0.4);
    EXPECT_FALSE(page->nonreusable());
    EXPECT_EQ(page->canvas()->superview(), page);

    // While the pages move, the content comes at once.
    viewer->moving = true;
    auto other = makePage(3);
    other->displayImage({}, {}, pageIndex(3));
    other->displayImage(folder.preview(3), {}, pageIndex(3));
    EXPECT_FALSE(other->nonreusable());
    EXPECT_EQ(other->activityIndicatorView(), nullptr);
    EXPECT_EQ(other->imageView()->superview(), other);
    TestInput::wait(1.05);
    ASSERT_TRUE(testsupport::serveUntil([&] { return other->canvas() != nullptr; }));
    EXPECT_FALSE(other->nonreusable());
    EXPECT_EQ(other->canvas()->superview(), other);
}

// ---------------------------------------------------------------- touches

TEST_F(PageViewTest, DragToolTapsZoomAndAreReported) {
    showFull();
    viewer->status = UIImageViewForPSEdit::Drag;
    const double fit = page->zoomScale();
    // The fit and the minimum are the same step, so the next one up is the actual size, 1.0.
    TestInput::doubleTap(page, {512, 384});
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->taps, (std::vector<std::string>{"double"}));
    EXPECT_NEAR(page->zoomScale(), 1.0, 1e-6);  // one named step up from the fit
    EXPECT_GT(page->zoomScale(), fit);

    // Keeps the coming tap clear of the last one, so that the two are not taken together as one
    // gesture.
    TestInput::wait(1.0);
    TestInput::tapWithFingers(page, 2);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->taps, (std::vector<std::string>{"double", "two"}));
    // The goal is minScale itself, 768 / 1300 = 0.59077, and not the cut minimum zoom 0.5907; the
    // tolerance of 1e-6 tells them apart.
    EXPECT_NEAR(page->zoomScale(), *page->scaleNamed("minScale"), 1e-6);  // back to the smallest

    TestInput::wait(1.0);
    TestInput::tap(root, {300, 200});
    // A single tap is held back until no second one can follow. It is still unreported after 0.3 s
    // and has arrived by 0.4 s.
    TestInput::wait(0.3);
    EXPECT_EQ(viewer->taps.size(), 2u);
    TestInput::wait(0.1);
    ASSERT_EQ(viewer->taps.size(), 3u);
    EXPECT_EQ(viewer->taps.back(), "single");
    // The tap was made in root coordinates, but the viewer gets the point in the page's own, which
    // include the scroll offset.
    EXPECT_EQ(viewer->tapPoints.back(), page->convertPointFromView({300, 200}, root.get()));
}

TEST_F(PageViewTest, DrawingToolTakesOneFingerOnlyAndReportsNoTap) {
    showFull();
    viewer->status = UIImageViewForPSEdit::Line;
    page->setScrollEnabled(false);  // what the viewer does for a drawing tool
    auto items = viewer->itemLists[3];

    // One stroke gives one item and one undo unit, however many points it passes through, and none
    // of it is reported as a tap.
    TestInput::drag(page, {{200, 200}, {300, 260}, {400, 300}}, 0.3);
    TestInput::wait(1.0);
    EXPECT_TRUE(viewer->taps.empty());
    ASSERT_EQ(items->items.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<PSStraightLineView>(items->items[0]), nullptr);
    EXPECT_EQ(page->canvas()->psUndoRedoArray().size(), 1u);
    EXPECT_TRUE(page->isAllowPSTouch());

    // Chosen again for the second gesture, since finishing a drawing can put the tool back to
    // Select, as the next test shows.
    viewer->status = UIImageViewForPSEdit::Line;
    auto fingers = TestInput::touchesDown(page, {{500, 300}, {560, 300}});
    TestInput::touchesMove(fingers, page, {{520, 340}, {580, 340}});
    TestInput::touchesUp(fingers);
    TestInput::wait(1.0);
    EXPECT_EQ(items->items.size(), 1u);  // two fingers never reach the canvas

    // Outside annotation mode the same drag is no drawing.
    viewer->editing = false;
    TestInput::drag(page, {{200, 500}, {300, 560}}, 0.3);
    TestInput::wait(1.0);
    EXPECT_EQ(items->items.size(), 1u);
}

TEST_F(PageViewTest, ZoomEndingDuringADrawingGestureEndsItOnTheCanvas) {
    showFull();
    viewer->status = UIImageViewForPSEdit::Line;
    page->setScrollEnabled(false);
    auto items = viewer->itemLists[3];
    // The finger is kept down across the zoom. The line is already in the page's list while it is
    // being drawn, but its undo unit comes only when the gesture is finished.
    auto finger = TestInput::touchDown(page, {200, 200});
    TestInput::wait(0.2);
    TestInput::touchMove(finger, page, {320, 260});
    ASSERT_FALSE(page->canvas()->savedtouches().empty());
    ASSERT_EQ(items->items.size(), 1u);

    // When the animated zoom ends, the page finishes the stroke on the canvas although the finger
    // has not been lifted: the saved touches are cleared, the undo unit is pushed and the tool
    // returns to Select.
    page->setZoomScale(page->zoomScale() * 1.5, true);
    TestInput::wait(0.5);
    EXPECT_TRUE(page->canvas()->savedtouches().empty());
    EXPECT_EQ(page->canvas()->psUndoRedoArray().size(), 1u);  // the line was finished and kept
    EXPECT_EQ(viewer->status, UIImageViewForPSEdit::Select);
    // The synthetic finger is still down and would otherwise stay so after the test.
    TestInput::touchCancel(finger);
}

// ---------------------------------------------------------------- annotation commands

class PageCommandsTest : public PageViewTest {
protected:
    void SetUp() override {
        // The base set-up comes first, because showFull needs the page and viewer it makes, and
        // the canvas exists only after showFull.
        PageViewTest::SetUp();
        showFull();
        canvas = page->canvas();
        items = viewer->itemLists[3];
        // The lines are put into the list directly, so they leave no undo unit and the counts in
        // the tests start at zero. Their delegate is set by hand, because the canvas already took
        // over its items when it was built.
        for (int i = 0; i < 3; ++i) {
            auto line = std::make_shared<PSStraightLineView>();
            line->setStartPoint({100.0 + 100 * i, 100});
            line->setEndPoint({150.0 + 100 * i, 400});
            line->setLineWidth(5);
            line->setDelegate(std::static_pointer_cast<PSDrawBaseViewDelegate>(canvas));
            items->items.push_back(line);
        }
    }
    // The text is not put into the page's list; committing it is what the tests are about.
    std::shared_ptr<PSTextShowLayer> newText() {
        auto text = std::make_shared<PSTextShowLayer>();
        text->setStartPt({300, 600});
        text->setDelegate(std::static_pointer_cast<PSDrawBaseViewDelegate>(canvas));
        return text;
    }
    std::shared_ptr<UIImageViewForPSEdit> canvas;
    std::shared_ptr<PSItemArray> items;
};

TEST_F(PageCommandsTest, DeletingPushesOneUndoUnitPerItem) {
    items->items[0]->setIsSelected(true);
    items->items[2]->setIsSelected(true);
    auto kept = items->items[1];
    page->deleteSelectedViewForPS();
    ASSERT_EQ(items->items.size(), 1u);
    EXPECT_EQ(items->items[0], kept);
    ASSERT_EQ(canvas->psUndoRedoArray().size(), 2u);
    for (const auto& unit : canvas->psUndoRedoArray()) EXPECT_EQ(unit->cmdType(), PSUnitUndoRedo::kDeleted);

    // Each undo takes back one unit and so returns one line: two of them bring the list from 1 to
    // 3, and one redo takes it to 2 again.
    page->undoStepForPS();
    page->undoStepForPS();
    EXPECT_EQ(items->items.size(), 3u);
    page->undoStepForPS();  // nothing left to undo
    EXPECT_EQ(items->items.size(), 3u);
    page->redoStepForPS();
    EXPECT_EQ(items->items.size(), 2u);

    // Lines brought back by undo may still be selected. Without this call the next delete could
    // remove them.
    page->unselectedPSInfoForPS();
    page->deleteSelectedViewForPS();  // nothing selected: nothing removed, no unit
    EXPECT_EQ(items->items.size(), 2u);
    // Undone units stay in the array for redo, so it still holds two after two undos and one redo.
    EXPECT_EQ(canvas->psUndoRedoArray().size(), 2u);
}

TEST_F(PageCommandsTest, CommittingTextAddsOrRemovesTheItem) {
    // Image height over view height, the inverse of the whole-page fit, about 1.693. It turns a
    // size chosen on screen into image units: 20 becomes 33.85, of which the font size keeps the
    // whole part.
    const double lp = 1300.0 / 768;
    auto text = newText();
    viewer->layer->setCurrentEditingTextShowView(text);
    viewer->textSize = 20;
    viewer->color = ui::Color::blue();
    viewer->textBack = ui::Color::yellow();
    page->showCurrentEditingTextShowViewInImageScroll("Check the totals");
    ASSERT_EQ(items->items.size(), 4u);
    EXPECT_EQ(items->items.back(), text);
    ASSERT_EQ(canvas->psUndoRedoArray().size(), 1u);
    EXPECT_EQ(canvas->psUndoRedoArray()[0]->cmdType(), PSUnitUndoRedo::kAdded);
    EXPECT_EQ(text->text(), "Check the totals");
    EXPECT_EQ(text->textFontSize(), std::trunc(20 * lp));  // 33, not 33.85
    EXPECT_EQ(text->textColor(), ui::Color::blue());
    EXPECT_EQ(text->backColor(), ui::Color::yellow());
    EXPECT_TRUE(text->isSelected());
    EXPECT_EQ(viewer->status, UIImageViewForPSEdit::Select);
    EXPECT_EQ(viewer->layer->currentEditingTextShowView(), nullptr);

    // Edited again: no second add unit.
    viewer->layer->setCurrentEditingTextShowView(text);
    // The page tells a new text from an edited one: the item is in the list already, so its text
    // changes in place and the undo array stays at one unit.
    page->showCurrentEditingTextShowViewInImageScroll("Check the sums");
    EXPECT_EQ(canvas->psUndoRedoArray().size(), 1u);
    EXPECT_EQ(text->text(), "Check the sums");

    // Emptied: removed with one delete unit.
    viewer->layer->setCurrentEditingTextShowView(text);
    page->showCurrentEditingTextShowViewInImageScroll("");
    EXPECT_EQ(items->items.size(), 3u);
    ASSERT_EQ(canvas->psUndoRedoArray().size(), 2u);
    EXPECT_EQ(canvas->psUndoRedoArray()[1]->cmdType(), PSUnitUndoRedo::kDeleted);

    // A new item left empty never enters the page.
    viewer->layer->setCurrentEditingTextShowView(newText());
    // No text at all is treated like the empty string above, but this item was not yet in the
    // list, so there is nothing to delete and no unit to push. The editing slot is cleared all the
    // same.
    page->showCurrentEditingTextShowViewInImageScroll(std::nullopt);
    EXPECT_EQ(items->items.size(), 3u);
    EXPECT_EQ(canvas->psUndoRedoArray().size(), 2u);
    EXPECT_EQ(viewer->layer->currentEditingTextShowView(), nullptr);
}

TEST_F(PageCommandsTest, RecolouringScalesTheWidthOfTheSelection) {
    items->items[1]->setIsSelected(true);
    page->updateCurrentColorAndWidth(ui::Color::green(), 3);
    auto changed = std::dynamic_pointer_cast<PSStraightLineView>(items->items[1]);
    auto untouched = std::dynamic_pointer_cast<PSStraightLineView>(items->items[0]);
    // The width is scaled by the same factor as the font size but not cut to a whole number: 3
    // gives about 5.08. The line that was not selected keeps its 5.
    EXPECT_DOUBLE_EQ(changed->lineWidth(), 3 * 1300.0 / 768);
    EXPECT_EQ(changed->drawColor(), ui::Color::green());
    EXPECT_DOUBLE_EQ(untouched->lineWidth(), 5);
}

TEST_F(PageCommandsTest, LineWidthAppliesUnlessOnlyTextsAreSelected) {
    auto text = newText();
    text->setText("note");
    // Lands at index 3, behind the three lines from the set-up; the selections below count on
    // that.
    items->items.push_back(text);
    struct Case {
        const char* what;
        std::vector<std::size_t> selected;
        bool answer;
    };
    const Case cases[] = {
        {"nothing selected", {}, true},
        {"a text alone", {3}, false},
        {"a text and a line", {0, 3}, true},
        {"lines alone", {0, 1}, true},
    };
    for (const auto& c : cases) {
        // Clears the selection of the previous case, which would otherwise add to this one.
        page->unselectedPSInfoForPS();
        for (std::size_t i : c.selected) items->items[i]->setIsSelected(true);
        EXPECT_EQ(page->canShowLineWidthSelectedImage(), c.answer) << c.what;
    }
    page->unselectedPSInfoForPS();
    for (const auto& item : items->items) EXPECT_FALSE(item->isSelected());
}

}  // namespace
