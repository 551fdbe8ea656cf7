// The cover-flow strip on its own, driven by synthetic fingers on a manual clock: the 3-D
// placement of the covers as numbers, the window of seven reused covers, drags and their gain,
// taps on side and middle covers and on the background, the 0.7 s long tap and what cancels it;
// and the image helpers (exact-size stretching, the faded reflection, centred cropping).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "Classes/browser/QXSpindralView.h"
#include "Classes/browser/SpindralExtras.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/browser/PictureTestSupport.h"
#include "tests/support/LargestAllocation.h"

namespace {

constexpr double kTop = 108;  // the strip's frame origin beside the left column
constexpr double kWidth = 702;
constexpr double kHeight = 616;

ui::ImagePtr solid(double w, double h, ui::Color colour) {
    return ui::Image::render({w, h}, 1.0, false, [&](cg::Context& ctx) {
        ctx.setFillColor(colour);
        ctx.fillRect({0, 0, w, h});
    });
}

// Answers every request with a square picture of its own colour, at once or when told.
class Recorder : public QXSpindralViewDataSource, public QXSpindralViewDelegate {
public:
    void spindralViewRequestImageForIndex(QXSpindralView& strip, std::int64_t index) override {
        requests.push_back(index);
        if (answerAtOnce) strip.setImage(solid(740, 740, colourOf(index)), index);
    }
    ui::ImagePtr defaultImage() override { return solid(370, 370, ui::Color::rgba(0.8, 0.8, 0.8, 1)); }
    void spindralViewSelectionDidChange(QXSpindralView&, std::int64_t index) override {
        events.push_back("selection " + std::to_string(index));
    }
    void spindralViewClickItem(QXSpindralView&, std::int64_t index) override {
        events.push_back("click " + std::to_string(index));
    }
    void spindralViewDidLongTapItem(QXSpindralView&, std::int64_t index) override {
        events.push_back("long " + std::to_string(index));
    }
    static ui::Color colourOf(std::int64_t i) {
        return ui::Color::rgba(0.1 + 0.08 * double(i % 10), 0.3, 0.9 - 0.08 * double(i % 10), 1);
    }
    bool answerAtOnce = true;
    std::vector<std::int64_t> requests;
    std::vector<std::string> events;
};

class StripTest : public ::testing::Test {
public:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ui::ApplicationDriver::reset();
        clock_ = std::make_shared<ns::ManualClock>(1'000'000.0);
        scopedClock_ = std::make_unique<ns::ScopedClock>(clock_);
        root_ = std::make_shared<ui::ViewController>();
        window_ = std::make_shared<ui::Window>(cg::Rect{0, 0, 1024, 768});
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        recorder_ = std::make_shared<Recorder>();
    }
    void TearDown() override {
        strip_.reset();
        window_.reset();
        root_.reset();
        ui::ApplicationDriver::reset();
        scopedClock_.reset();
    }
    std::shared_ptr<QXSpindralView> makeStrip(std::int64_t count) {
        if (strip_) strip_->removeFromSuperview();
        strip_ = QXSpindralView::create({0, kTop, kWidth, kHeight});
        strip_->setDataSource(recorder_);
        strip_->setViewDelegate(recorder_);
        strip_->setDefaultImage(recorder_->defaultImage());
        root_->view()->addSubview(strip_);
        strip_->setNumberOfImages(count);
        return strip_;
    }
    std::set<std::int64_t> onscreen() const {
        std::set<std::int64_t> out;
        for (const auto& [i, cover] : strip_->onscreenCovers()) {
            EXPECT_EQ(cover->number(), i);
            out.insert(i);
        }
        return out;
    }
    // The middle of a cover's picture (above its reflection), in the strip's coordinates.
    cg::Point pointOnCover(std::int64_t index) const {
        const auto& cover = strip_->onscreenCovers().at(index);
        const cg::Point inCover{cover->bounds().width() / 2, cover->originalImageHeight() / 2};
        return cover->imageView()->layer()->convertPointToLayer(inCover, strip_->layer().get());
    }
    void snapshot(const std::string& name) { browsertest::snapshotOf(*window_, name); }

    std::shared_ptr<ns::ManualClock> clock_;
    std::unique_ptr<ns::ScopedClock> scopedClock_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<Recorder> recorder_;
    std::shared_ptr<QXSpindralView> strip_;
};

TEST_F(StripTest, CoversArePlacedInThreeDimensionsAroundTheSelection) {
    makeStrip(12);
    strip_->setSelectedCover(5);
    strip_->centerOnSelectedCover(false);
    ASSERT_EQ(onscreen(), (std::set<std::int64_t>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(strip_->scrollView()->contentOffset(), (cg::Point{5 * 231.0, 0}));
    EXPECT_EQ(strip_->scrollView()->contentSize(), (cg::Size{12 * 231.0 + kWidth, kHeight}));
    EXPECT_DOUBLE_EQ(strip_->scrollView()->layer()->sublayerTransform().m34, -1.0 / 900);
    EXPECT_EQ(strip_->scrollView()->frame(), (cg::Rect{0, kTop, kWidth, kHeight})) << "covers the strip exactly";

    const auto left = cg::Transform3D::identity().rotated(1.4, 0, 1, 0);
    const auto right = cg::Transform3D::identity().rotated(1.4, 0, -1, 0);
    // A 740-point picture with its reflection: its upper part centred on the middle height.
    const double y = kHeight / 2 + 740 * 0.85 * 0.5;
    struct Row {
        std::int64_t index;
        double x;
        double z;
        cg::Transform3D transform;
    };
    for (const Row& row : {Row{2, 351 + 2 * 231 - 990, -2590, left}, Row{4, 351 + 4 * 231 - 990, -2590, left},
                           Row{5, 351 + 5 * 231, -910, cg::Transform3D::identity()},
                           Row{6, 351 + 6 * 231 + 990, -2590, right}, Row{8, 351 + 8 * 231 + 990, -2590, right}}) {
        const auto& layer = strip_->onscreenCovers().at(row.index)->layer();
        EXPECT_DOUBLE_EQ(layer->position().x, row.x) << row.index;
        EXPECT_DOUBLE_EQ(layer->position().y, y) << row.index;
        EXPECT_DOUBLE_EQ(layer->zPosition(), row.z) << row.index;
        EXPECT_EQ(layer->transform(), row.transform) << row.index;
        EXPECT_EQ(layer->bounds().size, (cg::Size{740, 740 + 629})) << "the picture and 0.85 of it below";
    }
    // Seen through the perspective: the selected cover at about half size in the middle, the
    // neighbours squeezed near the edges.
    const auto& middle = strip_->onscreenCovers().at(5)->imageView()->layer();
    const cg::Rect shown = middle->convertRectToLayer(middle->bounds(), strip_->layer().get());
    EXPECT_NEAR(shown.width(), 740 * 900.0 / 1810, 2);
    EXPECT_NEAR(shown.midX(), kWidth / 2, 1);
    EXPECT_NEAR(pointOnCover(5).y, kTop + kHeight / 2, 1) << "the picture's middle on the strip's middle";
    EXPECT_LT(pointOnCover(4).x, 80);
    EXPECT_GT(pointOnCover(6).x, kWidth - 80);
    snapshot("coverflow-strip.png");
}

TEST_F(StripTest, TheWindowReusesCoversAndAsksOnlyForNewOnes) {
    makeStrip(30);
    EXPECT_EQ(onscreen(), (std::set<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(recorder_->requests, (std::vector<std::int64_t>{0, 1, 2, 3}));
    std::set<const QXItemView*> views;
    auto collect = [&] {
        for (const auto& [i, cover] : strip_->onscreenCovers()) views.insert(cover.get());
    };
    collect();
    struct Step {
        std::int64_t select;
        std::set<std::int64_t> window;
    };
    // One step, three steps, a jump of ten (the whole window anew) and back down.
    for (const Step& step : {Step{1, {0, 1, 2, 3, 4}}, Step{4, {1, 2, 3, 4, 5, 6, 7}}, Step{14, {11, 12, 13, 14, 15, 16, 17}},
                             Step{13, {10, 11, 12, 13, 14, 15, 16}}, Step{29, {26, 27, 28, 29}}}) {
        recorder_->requests.clear();
        strip_->setSelectedCover(step.select);
        EXPECT_EQ(onscreen(), step.window) << step.select;
        EXPECT_EQ(strip_->selectedIndex(), step.select);
        EXPECT_EQ(strip_->lowerVisibleCover(), *step.window.begin());
        EXPECT_EQ(strip_->upperVisibleCover(), *step.window.rbegin());
        // Every cover shows the picture of its own index.
        for (const auto& [i, cover] : strip_->onscreenCovers())
            EXPECT_EQ(cover->imageView()->image()->bitmap()->pixelAt(10, 10),
                      solid(1, 1, Recorder::colourOf(i))->bitmap()->pixelAt(0, 0))
                << "cover " << i;
        collect();
    }
    EXPECT_LE(views.size(), 7u) << "never more than seven cover views";
    // Images are kept per index: coming back asks for nothing.
    recorder_->requests.clear();
    strip_->setSelectedCover(13);
    strip_->setSelectedCover(13);
    EXPECT_TRUE(recorder_->requests.empty());
    EXPECT_TRUE(recorder_->events.empty()) << "selecting from code reports nothing";
}

// The covers' images are kept within a byte budget (a smaller one here): stepping through many
// covers keeps no more, every cover in the window still shows its own picture, and a cover whose
// image went asks for it again when it comes back.
TEST_F(StripTest, TheCoversImagesAreKeptWithinTheirBudget) {
    makeStrip(40);
    ASSERT_EQ(onscreen(), (std::set<std::int64_t>{0, 1, 2, 3}));
    const std::uint64_t oneCover = strip_->keptCoverImageBytes() / 4;
    ASSERT_GT(oneCover, 740u * 740u * 4u) << "a cover with its reflection";
    struct Case {
        const char* what;
        std::uint64_t covers;
    } cases[] = {{"the window and two more", 9}, {"the window alone", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeStrip(40);
        strip_->setCoverImagesBudgetForTesting(c.covers * oneCover);
        recorder_->requests.clear();
        for (std::int64_t selected = 0; selected < 40; ++selected) {
            strip_->setSelectedCover(selected);
            EXPECT_LE(strip_->keptCoverImageBytes(), c.covers * oneCover) << selected;
            for (const auto& [i, cover] : strip_->onscreenCovers())
                EXPECT_EQ(cover->imageView()->image()->bitmap()->pixelAt(10, 10),
                          solid(1, 1, Recorder::colourOf(i))->bitmap()->pixelAt(0, 0))
                    << "cover " << i << " at " << selected;
        }
        EXPECT_TRUE(strip_->hasImageForIndex(39));
        EXPECT_FALSE(strip_->hasImageForIndex(0)) << "far from the selection, let go";
        recorder_->requests.clear();
        strip_->setSelectedCover(0);
        EXPECT_NE(std::find(recorder_->requests.begin(), recorder_->requests.end(), 0), recorder_->requests.end())
            << "asked again";
        EXPECT_TRUE(strip_->hasImageForIndex(0));
        EXPECT_LE(strip_->keptCoverImageBytes(), c.covers * oneCover);
    }
}

TEST_F(StripTest, ImagesArriveLateOrNotAtAll) {
    recorder_->answerAtOnce = false;
    makeStrip(10);
    const auto& cover = strip_->onscreenCovers().at(0);
    EXPECT_EQ(cover->bounds().size, (cg::Size{370, 370 + 314})) << "the placeholder with its reflection";
    strip_->setImage(nullptr, 0);
    EXPECT_EQ(cover->bounds().size, (cg::Size{370, 370 + 314}));
    EXPECT_FALSE(strip_->hasImageForIndex(0));
    strip_->setImage(solid(656, 984, ui::Color::rgba(1, 0, 0, 1)), 0);
    EXPECT_EQ(cover->bounds().size, (cg::Size{656, 984 + 836}));
    EXPECT_DOUBLE_EQ(cover->layer()->position().y, kHeight / 2 + 984 * 0.85 / 2);
    // An image for a cover outside the window is kept and shown when the cover comes.
    strip_->setImage(solid(984, 656, ui::Color::rgba(0, 1, 0, 1)), 8);
    recorder_->requests.clear();
    strip_->setSelectedCover(6);
    EXPECT_EQ(strip_->onscreenCovers().at(8)->bounds().size, (cg::Size{984, 656 + 557}));
    EXPECT_EQ(std::count(recorder_->requests.begin(), recorder_->requests.end(), 8), 0);
    // Covers without a picture ask again when they come back into the window; cover 0 has its.
    recorder_->requests.clear();
    strip_->setSelectedCover(9);
    strip_->setSelectedCover(0);
    for (std::int64_t i : {1, 2, 3}) EXPECT_EQ(std::count(recorder_->requests.begin(), recorder_->requests.end(), i), 1) << i;
    EXPECT_EQ(std::count(recorder_->requests.begin(), recorder_->requests.end(), 0), 0);
}

TEST_F(StripTest, DragsMoveTheRowTwiceAsFarAndStopAtTheEnds) {
    makeStrip(10);
    const cg::Point start = pointOnCover(0);
    // 116 points to the left: 232 points of content, one cover on.
    auto touch = ui::TestInput::touchDown(strip_, start);
    ui::TestInput::touchMove(touch, strip_, {start.x - 116, start.y});
    EXPECT_EQ(strip_->selectedIndex(), 1);
    EXPECT_DOUBLE_EQ(strip_->scrollView()->contentOffset().x, 232);
    ui::TestInput::touchMove(touch, strip_, {start.x - 350, start.y});
    EXPECT_EQ(strip_->selectedIndex(), 3);
    // Far past the last cover, then back before the first.
    ui::TestInput::touchMove(touch, strip_, {start.x - 5000, start.y});
    EXPECT_EQ(strip_->selectedIndex(), 9);
    ui::TestInput::touchMove(touch, strip_, {start.x + 3000, start.y});
    EXPECT_EQ(strip_->selectedIndex(), 0);
    ui::TestInput::touchMove(touch, strip_, {start.x - 600, start.y});
    ui::TestInput::touchUp(touch);
    ui::TestInput::wait(1.0);
    EXPECT_EQ(strip_->selectedIndex(), 5);
    EXPECT_EQ(strip_->scrollView()->contentOffset(), (cg::Point{5 * 231.0, 0})) << "centred at the end";
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"selection 5"})) << "one report, at the end";

    // A row of one cover: the content moves, the selection stays.
    recorder_->events.clear();
    makeStrip(1);
    const cg::Point only = pointOnCover(0);
    ui::TestInput::drag(strip_, {only, {only.x - 300, only.y}, {only.x + 300, only.y}}, 0);
    EXPECT_EQ(strip_->selectedIndex(), 0);
    EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(StripTest, TapsOnTheMiddleOnASideCoverAndBesideTheCovers) {
    struct Case {
        const char* what;
        std::int64_t count;
        std::function<cg::Point(StripTest&)> where;
        std::vector<std::string> events;
        std::int64_t selected;
    };
    const std::vector<Case> cases{
        {"middle cover", 10, [](StripTest& t) { return t.pointOnCover(4); }, {"click 4"}, 4},
        {"right cover", 10, [](StripTest& t) { return t.pointOnCover(5); }, {"selection 5"}, 5},
        {"left cover", 10, [](StripTest& t) { return t.pointOnCover(3); }, {"selection 3"}, 3},
        {"background", 10, [](StripTest&) { return cg::Point{200, kTop + 20}; }, {"click 4"}, 4},
        {"empty strip", 0, [](StripTest&) { return cg::Point{351, kTop + 300}; }, {"click 0"}, 0},
    };
    for (const Case& c : cases) {
        recorder_->events.clear();
        makeStrip(c.count);
        if (c.count > 0) strip_->setSelectedCover(4);
        strip_->centerOnSelectedCover(false);
        ui::TestInput::tap(strip_, c.where(*this));
        ui::TestInput::wait(1.0);
        EXPECT_EQ(recorder_->events, c.events) << c.what;
        EXPECT_EQ(strip_->selectedIndex(), c.selected) << c.what;
        EXPECT_EQ(strip_->scrollView()->contentOffset().x, double(c.selected) * 231) << c.what;
        EXPECT_FALSE(strip_->longTapPending()) << c.what;
    }
}

TEST_F(StripTest, ALongTapAndWhatCancelsIt) {
    makeStrip(10);
    strip_->setSelectedCover(4);
    strip_->centerOnSelectedCover(false);
    // Held still on a side cover: the long tap names the middle cover; the touch-up then selects
    // the side cover, and no click follows.
    auto touch = ui::TestInput::touchDown(strip_, pointOnCover(5));
    ui::TestInput::wait(0.69);
    EXPECT_TRUE(recorder_->events.empty()) << "not before 0.7 s";
    ui::TestInput::wait(0.02);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"long 4"}));
    ui::TestInput::touchUp(touch);
    ui::TestInput::wait(1.0);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"long 4", "selection 5"}));

    // A finger on the background that moves still gets its long tap.
    recorder_->events.clear();
    touch = ui::TestInput::touchDown(strip_, {200, kTop + 20});
    ui::TestInput::touchMove(touch, strip_, {260, kTop + 60});
    ui::TestInput::wait(0.75);
    ui::TestInput::touchUp(touch);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"long 5"}));

    // Dragging a cover more than 15 points cancels it, so does lifting before 0.7 s.
    recorder_->events.clear();
    const cg::Point onMiddle = pointOnCover(5);
    touch = ui::TestInput::touchDown(strip_, onMiddle);
    ui::TestInput::touchMove(touch, strip_, {onMiddle.x, onMiddle.y + 16});
    ui::TestInput::wait(0.75);
    ui::TestInput::touchUp(touch);
    EXPECT_EQ(recorder_->events, std::vector<std::string>{});
    touch = ui::TestInput::touchDown(strip_, onMiddle);
    ui::TestInput::wait(0.3);
    ui::TestInput::touchUp(touch);
    ui::TestInput::wait(1.0);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"click 5"}));
}

TEST(SpindralExtras, RescaleReflectAndCrop) {
    const auto picture = solid(10, 20, ui::Color::rgba(1, 0, 0, 1));
    EXPECT_EQ(SpindralExtras::rescaleImageToSize(picture, {10, 20}), picture) << "the same object";
    const auto stretched = SpindralExtras::rescaleImageToSize(picture, {740, 740});
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->size(), (cg::Size{740, 740}));
    EXPECT_EQ(stretched->bitmap()->pixelAt(739, 739), (cg::Pixel{255, 0, 0, 255}));

    const auto tall = solid(40, 100, ui::Color::rgba(0, 0, 1, 1));
    const auto reflected = SpindralExtras::addImageReflection(tall, 0.85);
    ASSERT_TRUE(reflected);
    ASSERT_EQ(reflected->size(), (cg::Size{40, 185}));
    const auto& bitmap = reflected->bitmap();
    EXPECT_EQ(bitmap->pixelAt(20, 99).a, 255) << "the picture itself";
    const int nearest = bitmap->pixelAt(20, 100).a;
    const int middle = bitmap->pixelAt(20, 142).a;
    const int farthest = bitmap->pixelAt(20, 184).a;
    EXPECT_NEAR(nearest, 128, 8) << "half opaque next to the picture";
    EXPECT_GT(nearest, middle);
    EXPECT_GT(middle, farthest);
    EXPECT_LE(farthest, 6) << "gone at the far end";

    // The reflection is the picture upside down: a top band shows at the bottom of the mirror.
    const auto banded = ui::Image::render({10, 20}, 1.0, false, [](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::rgba(0, 1, 0, 1));
        ctx.fillRect({0, 0, 10, 5});
        ctx.setFillColor(ui::Color::rgba(1, 0, 0, 1));
        ctx.fillRect({0, 5, 10, 15});
    });
    const auto mirrored = SpindralExtras::addImageReflection(banded, 1.0);
    const cg::Pixel nearBottom = mirrored->bitmap()->pixelAt(5, 37);
    EXPECT_GT(nearBottom.g, nearBottom.r) << "the green top band lies at the mirror's far end";
    const cg::Pixel nearTop = mirrored->bitmap()->pixelAt(5, 21);
    EXPECT_GT(nearTop.r, nearTop.g);

    EXPECT_EQ(SpindralExtras::calculateNewSizeForCroppingBox(tall, {80, 80}), (cg::Size{80, 200}));
    const auto cropped = SpindralExtras::cropCenterAndScaleImageToSize(banded, {10, 10});
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), (cg::Size{10, 10}));
    EXPECT_EQ(cropped->bitmap()->pixelAt(5, 0), (cg::Pixel{255, 0, 0, 255})) << "the centre, not the green top";
    // A picture of an extreme shape covers the box without a covering picture of its own shape
    // (16,384 x 2 covering 80 x 80 would be 655,360 x 80).
    const auto line = ui::Image::render({16384, 2}, 1.0, false, [](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::rgba(1, 0, 0, 1));
        ctx.fillRect({0, 0, 16384, 2});
    });
    ASSERT_TRUE(line);
    {
        testsupport::LargestAllocation watch;
        const auto covered = SpindralExtras::cropCenterAndScaleImageToSize(line, {80, 80});
        ASSERT_TRUE(covered);
        EXPECT_EQ(covered->size(), (cg::Size{80, 80}));
        if (watch.available()) {
            EXPECT_LT(watch.bytes(), std::size_t{1} << 20);
        }
    }
    EXPECT_EQ(QXItemView::calculateNewSize({400, 200}, {100, 100}), (cg::Size{100, 50}));
    EXPECT_FALSE(SpindralExtras::addImageReflection(nullptr, 0.85));
}

}  // namespace
