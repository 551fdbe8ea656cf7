// The page thumbnail strip: its fixed thumbnail size, its place above or without the tool bar
// (also on a notched screen), the centred short row, reuse while scrolling, the selection frame
// and its scrolling, taps, and the download notifications posted from worker threads.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "Classes/viewers/pageimage/ImageThumbView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/viewers/PageViewTestSupport.h"

namespace {

using ui::TestInput;

// Drives one strip at a time inside a real window, so taps, scrolling and coordinate conversion
// pass through the view tree. The usual order is makeStrip, then the thumbnails the case needs,
// then layOut, because the first layout fixes the thumbnail size.
class ThumbStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestInput::wait(1.0);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->setBackgroundColor(ui::Color::darkGray());
        window->setHidden(false);  // shown, so that touches reach it
    }
    // Runs before the members are destroyed, so the last wait still happens under the fixture's
    // own clock, after the window and the strip have been let go.
    void TearDown() override {
        ui::Screen::main().reset();
        window.reset();
        strip.reset();
        TestInput::wait(1.0);
    }
    void makeStrip(std::size_t pages) {
        viewer = std::make_shared<StandInViewer>(folder, pages);
        strip = ImageThumbView::make();
        strip->setDataSource(viewer);
        strip->setDelegate(viewer);
        window->addSubview(strip);
    }
    // The wait gives work started by the tiling time to finish, and the window is laid out last,
    // so frames read afterwards are settled.
    void layOut() {
        strip->updateLayout();
        strip->tileThumbs();
        TestInput::wait(0.5);
        window->layoutIfNeeded();
    }
    // Searches by page index, because a reused thumbnail may stand anywhere in the list. Gives
    // null when that page has no thumbnail on the strip.
    std::shared_ptr<ImageScrollView> visibleThumb(std::uint64_t index) const {
        for (const auto& thumb : strip->visibleThumbs()) {
            if (thumb->index() == index) return thumb;
        }
        return nullptr;
    }
    // Joins the worker before returning: the post itself is then complete, and whatever the strip
    // left for the main thread has not run yet. The download test relies on this to look at the
    // state in between.
    static void post(const char* name, std::uint32_t index) {
        std::thread worker([name, index] {
            ns::Notification note;
            note.name = name;
            note.objectValue = ns::Value(static_cast<long long>(index));
            ns::NotificationCenter::defaultCenter().post(note);
        });
        worker.join();
    }

    // Declared first, so it is constructed before the other members and destroyed after them; they
    // all live under the manual clock.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    ScopedAnnotationApp app;
    // Thumbnails: 60 x 80 (portrait), 80 x 60 (landscape), 60 x 80, 62 x 80.
    PageImageFolder folder{{{300, 400}, {400, 300}, {1200, 1600}, {1000, 1300}}};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StandInViewer> viewer;
    std::shared_ptr<ImageThumbView> strip;
};

TEST_F(ThumbStripTest, ThumbnailSizeIsFixedAtTheFirstLayout) {
    // The longer side becomes 80 and the other follows in proportion: 400 x 300 is scaled by
    // 80/400 = 0.2 to 80 x 60, and 1600 x 400 by 0.05 to 80 x 20. A zero side gives an empty size.
    EXPECT_EQ(ImageThumbView::thumbSizeOfImageSize({400, 300}), (cg::Size{80, 60}));
    EXPECT_EQ(ImageThumbView::thumbSizeOfImageSize({300, 400}), (cg::Size{60, 80}));
    EXPECT_EQ(ImageThumbView::thumbSizeOfImageSize({1600, 400}), (cg::Size{80, 20}));
    EXPECT_EQ(ImageThumbView::thumbSizeOfImageSize({0, 400}), (cg::Size{0, 0}));

    struct Case {
        const char* what;
        PageObject first;
        cg::Size thumb;
        double stripHeight;
    };
    // The strip is 12 points higher than its thumbnails: 60 + 12 = 72, 80 + 12 = 92. A missing or
    // failed thumbnail 0 falls back to an 80-point square, and that fallback stays fixed just like
    // a real size.
    const Case cases[] = {
        {"landscape thumbnail 0", folder.thumb(1), {80, 60}, 72},
        {"portrait thumbnail 0", folder.thumb(0), {60, 80}, 92},
        {"no thumbnail 0 yet", PageObject{}, {80, 80}, 92},
        {"thumbnail 0 failed", PageObject::marker(), {80, 80}, 92},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeStrip(5);
        // Must be in place before the layout below, which takes the size from thumbnail 0.
        viewer->thumbs[0] = c.first;
        layOut();
        EXPECT_EQ(strip->thumbWidth(), c.thumb.width);
        EXPECT_EQ(strip->thumbHeight(), c.thumb.height);
        EXPECT_EQ(strip->frame().size.height, c.stripHeight);
        // A later thumbnail 0 of another shape changes nothing.
        viewer->thumbs[0] = folder.thumb(3);
        // Page 3 gives 62 x 80, which differs from the size in each of the cases, so a size worked
        // out again at this second layout would be noticed.
        layOut();
        EXPECT_EQ(strip->thumbWidth(), c.thumb.width);
        EXPECT_EQ(strip->thumbHeight(), c.thumb.height);
        // A gap of 6 stands before each thumbnail, so index 2 begins at 3 gaps and 2 widths: 18 +
        // 2 * 80 = 178 for the 80-point ones.
        EXPECT_EQ(strip->frameForThumbAtIndex(2), (cg::Rect{18 + 2 * c.thumb.width, 6, c.thumb.width, c.thumb.height}));
        strip->removeFromSuperview();
    }
}

TEST_F(ThumbStripTest, PlaceOnTheScreenWithAndWithoutTheToolBar) {
    struct Case {
        const char* what;
        cg::Size portraitScreen;
        ui::InterfaceOrientation orientation;
        bool toolBarHidden;
        cg::Rect frame;
    };
    using O = ui::InterfaceOrientation;
    // Without the tool bar the strip ends at the screen's bottom (768 - 92 = 676), except on the
    // notched portrait screen, where it stays 34 points clear: 812 - 34 - 92 = 686. The tool bar
    // lifts it by 48 on the tablet (676 to 628) and by 82 on the notched screen in both
    // orientations (686 to 604, 283 to 201).
    const Case cases[] = {
        {"tablet, no tool bar", {768, 1024}, O::LandscapeRight, true, {0, 676, 1024, 92}},
        {"tablet, above the tool bar", {768, 1024}, O::LandscapeRight, false, {0, 628, 1024, 92}},
        {"tablet portrait", {768, 1024}, O::Portrait, true, {0, 932, 768, 92}},
        {"notched portrait", {375, 812}, O::Portrait, true, {0, 686, 375, 92}},
        {"notched portrait, tool bar", {375, 812}, O::Portrait, false, {0, 604, 375, 92}},
        {"notched landscape", {375, 812}, O::LandscapeRight, true, {0, 283, 812, 92}},
        {"notched landscape, tool bar", {375, 812}, O::LandscapeRight, false, {0, 201, 812, 92}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Screen::main().setPortraitSize(c.portraitScreen);
        ui::Screen::main().setInterfaceOrientation(c.orientation);
        // The window was sized in SetUp for the earlier screen, so it must take the new bounds
        // before the strip is laid out in it.
        window->setFrame(ui::Screen::main().bounds());
        makeStrip(40);
        viewer->toolBarHidden = c.toolBarHidden;
        layOut();
        EXPECT_EQ(strip->convertRectToView(strip->bounds(), nullptr), c.frame);
        EXPECT_EQ(strip->backgroundView()->frame(), strip->bounds());
        EXPECT_EQ(strip->scrollView()->frame(), strip->bounds());  // a long row fills the strip
        // Forty slots of 66 and a closing gap give 2646 points, wider than each of these screens,
        // which is why the row is not centred here.
        EXPECT_EQ(strip->scrollView()->contentSize(), (cg::Size{(60 + 6) * 40 + 6, 92}));
        strip->removeFromSuperview();
    }
}

TEST_F(ThumbStripTest, ShortRowIsCentred) {
    makeStrip(3);
    viewer->thumbs[0] = PageObject{};  // 80-point thumbnails
    layOut();
    // The content is 3 * 86 + 6 = 264 wide, and (1024 - 264) / 2 = 380 centres it. The scroll view
    // itself shrinks and moves; the strip keeps the full width.
    EXPECT_EQ(strip->scrollView()->frame(), (cg::Rect{380, 0, 264, 92}));
    ASSERT_EQ(strip->visibleThumbs().size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        auto thumb = visibleThumb(i);
        ASSERT_NE(thumb, nullptr);
        // On screen: 6 points before each thumbnail, from the row's centred start.
        EXPECT_EQ(thumb->convertRectToView(thumb->bounds(), nullptr),
                  (cg::Rect{380 + 6 + 86.0 * static_cast<double>(i), 682, 80, 80}));
    }
    // Page 0 is selected from the start. The frame reaches 3 points beyond the thumbnail on each
    // side: from 6 to 3, and from 80 to 86 in size.
    EXPECT_EQ(strip->indicatorView()->frame(), (cg::Rect{3, 3, 86, 86}));
    snapshotView(*window, "thumb-strip-short");
}

TEST_F(ThumbStripTest, ThumbnailsAreReusedWhileALongRowScrolls) {
    makeStrip(300);
    viewer->thumbs[0] = PageObject{};  // 80-point thumbnails, slots of 86
    layOut();
    ASSERT_EQ(strip->visibleThumbs().size(), 12u);  // slots 0..11 in 1024 points
    // Holds the distinct view objects seen, whatever page they show, so its size tells how many
    // were made for the 300 pages.
    std::set<ImageScrollView*> made;
    // A step of 173 is two slots and one point, so the row's alignment to the screen edge shifts
    // by one point each time, and the 144 steps pass through all 86 alignments.
    for (double x = 0; x <= 300 * 86 + 6 - 1024; x += 173) {
        strip->scrollView()->setContentOffset({x, 0});
        for (const auto& thumb : strip->visibleThumbs()) made.insert(thumb.get());
        // Expected slots from the first and last visible point: at x = 0 they are 0 to 11, at x =
        // 1557 they are 18 to 30. So 12 or 13 thumbnails are in view, depending on the alignment.
        const auto first = static_cast<std::uint64_t>(std::floor(x / 86));
        const auto last = static_cast<std::uint64_t>(std::floor((x + 1023) / 86));
        ASSERT_EQ(strip->visibleThumbs().size(), last - first + 1) << x;
        for (std::uint64_t i = first; i <= last; ++i) {
            auto thumb = visibleThumb(i);
            ASSERT_NE(thumb, nullptr) << i;
            // A reused thumbnail must take over the place and the page number of its new index,
            // not keep those of the old one.
            EXPECT_EQ(thumb->frame(), strip->frameForThumbAtIndex(i));
            EXPECT_TRUE(thumb->isThumb());
            EXPECT_EQ(thumb->indexPageView()->text(), std::to_string(i + 1));
        }
        TestInput::wait(0.4);  // the image transitions end, so every thumbnail may be reused
    }
    // With at most 13 in view, 26 allows for two screenfuls.
    EXPECT_LE(made.size(), 26u);
    EXPECT_EQ(viewer->stripActions.back(), "DidScroll");
}

TEST_F(ThumbStripTest, SelectionScrollsJustEnoughOrCentres) {
    makeStrip(200);
    viewer->thumbs[0] = PageObject{};
    layOut();
    // Thumbnail 11 is partly visible (its frame 949..1035 against 0..1024): 11 points suffice.
    strip->setSelectedIndex(11);
    TestInput::wait(0.5);
    EXPECT_EQ(strip->indicatorView()->frame(), strip->indicatorFrameForThumbAtIndex(11));
    EXPECT_DOUBLE_EQ(strip->scrollView()->contentOffset().x, 11);

    // Thumbnail 100 is far away: it ends in the middle.
    strip->setSelectedIndex(100);
    TestInput::wait(0.5);
    // The frame of thumbnail 100 runs from 8603 to 8689, so its middle is 8646 and the offset 8646
    // - 512 = 8134.
    const cg::Rect frame = strip->indicatorFrameForThumbAtIndex(100);
    EXPECT_DOUBLE_EQ(strip->scrollView()->contentOffset().x, frame.midX() - 512);
    auto thumb = visibleThumb(100);
    ASSERT_NE(thumb, nullptr);
    EXPECT_NEAR(thumb->convertRectToView(thumb->bounds(), nullptr).midX(), 512, 1e-9);
    snapshotView(*window, "thumb-strip-selected");
}

TEST_F(ThumbStripTest, TapsAreReported) {
    makeStrip(20);
    layOut();
    auto second = visibleThumb(2);
    ASSERT_NE(second, nullptr);
    TestInput::tap(second);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->thumbTaps, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(strip->selectedIndex(), 2u);
    EXPECT_EQ(viewer->stripActions.back(), "gotSingleTap");

    // The pause keeps the next tap from counting as the second half of a double tap.
    TestInput::wait(1.0);
    TestInput::tap(second);  // the selected thumbnail still reports
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->thumbTaps, (std::vector<std::uint64_t>{2, 2}));

    TestInput::wait(1.0);
    auto fifth = visibleThumb(5);
    TestInput::doubleTap(fifth);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->stripActions.back(), "gotDoubleTap");
    TestInput::wait(1.0);
    TestInput::tapWithFingers(fifth, 2);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->stripActions.back(), "gotTwoFingerTap");
    // Double and two-finger taps are passed on as actions, but they neither move the selection nor
    // count as thumbnail taps.
    EXPECT_EQ(strip->selectedIndex(), 2u);
    EXPECT_EQ(viewer->thumbTaps.size(), 2u);
}

TEST_F(ThumbStripTest, DownloadNotificationsFromWorkerThreads) {
    makeStrip(10);
    {
        std::lock_guard<std::mutex> lock(viewer->thumbMutex);
        viewer->thumbs[3] = PageObject{};  // not downloaded yet
    }
    layOut();
    auto thumb = visibleThumb(3);
    ASSERT_NE(thumb, nullptr);
    EXPECT_FALSE(thumb->hasImage());
    // Reads the image afresh at each call, so the later checks see what the thumbnail shows at
    // that moment.
    auto image = [&] { return std::dynamic_pointer_cast<ui::ImageView>(thumb->imageView())->image(); };

    // Both are 60 x 80, so the comparisons below must tell them apart by object, not by size.
    const ui::ImagePtr first = folder.thumb(0), second = folder.thumb(2);
    {
        std::lock_guard<std::mutex> lock(viewer->thumbMutex);
        viewer->thumbs[3] = first;
    }
    // The notification carries just the page index; the strip fetches the image from its data
    // source, so the new thumbnail has to be stored before the post.
    post(ImageThumbView::kImageDidDownloadNotification, 3);
    EXPECT_FALSE(thumb->hasImage());  // handed to the main thread
    TestInput::wait(0.5);
    ASSERT_TRUE(thumb->hasImage());
    EXPECT_EQ(image(), first);

    {
        std::lock_guard<std::mutex> lock(viewer->thumbMutex);
        viewer->thumbs[3] = second;
    }
    post(ImageThumbView::kImageDidDownloadNotification, 3);  // it has an image: left alone
    TestInput::wait(0.5);
    EXPECT_EQ(image(), first);
    // The second image has been in the data source since before the previous post. What replaces
    // the shown one is the name of this notification.
    post(ImageThumbView::kImageDidDownloadNotification2, 3);  // a replaced page image
    TestInput::wait(0.5);
    EXPECT_EQ(image(), second);
    EXPECT_EQ(thumb->indexPageView()->text(), "4");
    snapshotView(*window, "thumb-strip-downloaded");
}

}  // namespace
