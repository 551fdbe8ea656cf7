// The common controls: grouped panels and their lines, the segmented control's values and
// re-taps, the image label's layout, the check-box label, the label and button factories, the
// activity box and the text metrics helpers; a sheet of them rendered and checked by pixels.
#include <gtest/gtest.h>

#include "Classes/frame/ImageLabel.h"
#include "Classes/frame/OptionLabel.h"
#include "Classes/frame/TextFieldCannotLongTouch.h"
#include "Classes/frame/VHActivityLabel.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHSegmentedControl.h"
#include "Classes/frame/VHTableView.h"
#include "Classes/frame/VHViewUtils.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/ProgressView.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::TestInput;

class ControlsTest : public FrameTest {
protected:
    // A view of the root screen to put controls on.
    std::shared_ptr<ui::View> stage() { return root->view(); }
};

// The drawing callback is empty because the layout tests read nothing but the image's size.
ui::ImagePtr solidImage(double w, double h) {
    return ui::Image::render({w, h}, 1, true, [](cg::Context&) {});
}

TEST_F(ControlsTest, BackViewPlacesItsLinesAndChangesTheirNumber) {
    // A count of zero or less gives no panel at all, so a caller has to check the result before
    // using it.
    EXPECT_EQ(VHBackView::createNewVHBackView(0), nullptr);
    EXPECT_EQ(VHBackView::createNewVHBackView(-2), nullptr);

    auto panel = VHBackView::createNewVHBackView(3);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->lineNumber(), 3);
    // Three rows need four line views: one above each row and one that closes the bottom. They
    // carry the tags 5000 to 5003, and viewWithTag finds them by these.
    EXPECT_EQ(panel->subviews().size(), 4u);
    // The height is three rows of 40 plus 1 for the closing line, so the row height is (121 - 1) /
    // 3 = 40 and the lines lie at 0, 40, 80 and 120. The panel's origin of 10, 20 doesn't show up
    // in them, as their frames are in the panel's own coordinates.
    panel->setFrame({10, 20, 300, 121});
    for (int i = 0; i <= 3; ++i) {
        auto line = panel->viewWithTag(5000 + i);
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->frame(), (cg::Rect{0, 40.0 * i, 300, 1})) << i;
    }

    // Neither the present count nor zero may touch the line views; zero is ignored here, while the
    // factory answers it with null.
    panel->changeNumber(3);
    panel->changeNumber(0);
    EXPECT_EQ(panel->subviews().size(), 4u);
    // Growing from 3 to 5 adds the lines tagged 5004 and 5005, which makes six views.
    panel->changeNumber(5);
    EXPECT_EQ(panel->subviews().size(), 6u);
    EXPECT_TRUE(panel->viewWithTag(5005));
    panel->changeNumber(2);
    EXPECT_EQ(panel->lineNumber(), 2);
    for (int tag = 5000; tag <= 5002; ++tag) EXPECT_TRUE(panel->viewWithTag(tag)) << tag;
    for (int tag = 5003; tag <= 5005; ++tag) EXPECT_FALSE(panel->viewWithTag(tag)) << tag;
}

// With two segments the control reports 0 for the first and 2 for the second, never 1. With three
// segments the value is the plain index, as the end of the test shows.
TEST_F(ControlsTest, TwoSegmentsSpeakOfZeroAndTwoAndReTapsAreReported) {
    auto control = std::make_shared<VHSegmentedControl>(std::vector<std::string>{"List", "Icons"});
    control->setFrame({20, 20, 200, 32});
    stage()->addSubview(control);
    std::vector<std::pair<std::int64_t, std::int64_t>> events;  // (old, new)
    // The handler reads both indexes while the event is being sent, so each pair records what a
    // listener would see at that moment.
    control->addTarget(
        this,
        [&](ui::Control&, ui::Event*) { events.emplace_back(control->oldSelectedSegmentIndex(), control->selectedSegmentIndex()); },
        ui::ControlEvent::ValueChanged);

    // Both 2 and 1 select the second segment and read back as 2. The pass with 1 finds it already
    // selected, yet setting the value still sends exactly one event.
    for (std::int64_t value : {2, 1}) {
        events.clear();
        control->setSelectedSegmentIndex(value);
        EXPECT_EQ(control->selectedSegmentIndex(), 2);
        EXPECT_EQ(events.size(), 1u);  // also when nothing changed
    }

    // Setting the value sends an event of its own, so the list is cleared afterwards and the next
    // check counts the tap alone.
    control->setSelectedSegmentIndex(0);
    events.clear();
    // The control is 200 wide, so its two segments meet at 100; x = 150 hits the second and x = 50
    // the first.
    TestInput::tap(control, {150, 16});  // to the second segment
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::pair<std::int64_t, std::int64_t>{0, 2}));
    events.clear();
    TestInput::tap(control, {150, 16});  // the selected one again
    ASSERT_EQ(events.size(), 1u);
    // On a re-tap the old index equals the new one, which is how a listener can tell it from a
    // change.
    EXPECT_EQ(events[0], (std::pair<std::int64_t, std::int64_t>{2, 2}));
    // A disabled control reports no tap, not even a re-tap.
    control->setEnabled(false);
    events.clear();
    TestInput::tap(control, {150, 16});
    // This tap aims at the unselected first segment. If it got through, the value below would be 0
    // instead of 2.
    TestInput::tap(control, {50, 16});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(control->selectedSegmentIndex(), 2);

    auto three = std::make_shared<VHSegmentedControl>(std::vector<std::string>{"a", "b", "c"});
    three->setSelectedSegmentIndex(1);
    EXPECT_EQ(three->selectedSegmentIndex(), 1);
}

TEST_F(ControlsTest, ImageLabelFitsItsImageIntoTheSquareBox) {
    auto label = ImageLabel::create(cg::Rect{0, 0, 100, 40});
    // The square box takes the control's height less a margin of 2 above and below: 40 - 4 = 36.
    EXPECT_EQ(label->imageSideLength(), 36);
    label->setImage(solidImage(20, 20));
    // An image smaller than the box keeps its size and is centred: 2 + (36 - 20) / 2 = 10 on both
    // axes.
    EXPECT_EQ(label->imageView()->frame(), (cg::Rect{10, 10, 20, 20}));
    label->setImage(solidImage(72, 36));
    // A larger image is scaled down with its proportions kept: 72 by 36 is halved to 36 by 18,
    // which fills the width from x = 2 and is centred in height at 2 + (36 - 18) / 2 = 11.
    EXPECT_EQ(label->imageView()->frame(), (cg::Rect{2, 11, 36, 18}));
    // The text starts after the margin, the box and a gap, 2 + 36 + 2 = 40, and ends 2 before the
    // right edge, so 100 - 40 - 2 = 58 are left for it.
    EXPECT_EQ(label->scrollLabel()->frame(), (cg::Rect{40, 2, 58, 36}));

    // With no width there is no room for the box even though the height is 40. The side length has
    // to stop at 0, and the image gets an empty frame rather than a negative one.
    auto empty = ImageLabel::create(cg::Rect{0, 0, 0, 40});
    empty->setImage(solidImage(20, 20));
    EXPECT_EQ(empty->imageSideLength(), 0);
    EXPECT_EQ(empty->imageView()->frame(), (cg::Rect{0, 0, 0, 0}));

    // A text longer than the control scrolls.
    label->setText("A rather long option text that does not fit");
    // The visible part is 58 wide, as checked above, so any wider content has to scroll.
    EXPECT_GT(label->scrollLabel()->contentSize().width, 58);
    EXPECT_EQ(label->text(), "A rather long option text that does not fit");

    auto two = Image2Label::create(cg::Rect{0, 0, 100, 40});
    two->setTitleText("Title");
    // A side length of 20 moves both texts to 2 + 20 + 2 = 24 and leaves them 100 - 24 - 2 = 74.
    // The 36 between the top and bottom margins are split into two rows of 18, the title at 2 and
    // the text at 20.
    two->setImageSideLength(20);
    EXPECT_EQ(two->titleLabel()->frame(), (cg::Rect{24, 2, 74, 18}));
    EXPECT_EQ(two->scrollLabel()->frame(), (cg::Rect{24, 20, 74, 18}));
}

// Keeps the reported values in order, so a test can see a missing, doubled or misplaced notice and
// not just the final state.
class RecordingOptionDelegate : public OptionLabelDelegate {
public:
    void optionLabelValueChanged(OptionLabel&, bool selected) override { values.push_back(selected); }
    void optionLabelclickButtonRight() override { ++rightClicks; }
    std::vector<bool> values;
    int rightClicks = 0;
};

TEST_F(ControlsTest, OptionLabelTogglesOnTapAndTellsItsDelegateOfEveryChange) {
    auto option = OptionLabel::create();
    option->setFrame({20, 100, 300, 40});
    option->imageLabel()->setText("Keep me signed in");
    auto listener = std::make_shared<RecordingOptionDelegate>();
    option->setDelegate(listener);
    stage()->addSubview(option);
    // Compares the image objects themselves, so the shown state is known without looking at
    // pixels.
    EXPECT_EQ(option->imageLabel()->image(), option->imageNonSelected());

    TestInput::tap(option);
    EXPECT_TRUE(option->selected());
    EXPECT_EQ(option->imageLabel()->image(), option->imageSelected());
    option->setSelected(true);  // unchanged: not told
    option->setSelected(false);
    TestInput::tap(option);
    // The first tap reports true, setting true again reports nothing, setting false reports false,
    // and the last tap reports true.
    EXPECT_EQ(listener->values, (std::vector<bool>{true, false, true}));

    // Called twice on purpose: one tap on the button must still count as a single right click.
    option->setButtonRightAfterFrameSet();
    option->setButtonRightAfterFrameSet();
    ASSERT_TRUE(option->buttonRight());
    // The button is placed from the option's frame, so that must be set first: its side is 40 - 4
    // = 36, and it sits flush right at 300 - 36 = 264.
    EXPECT_EQ(option->buttonRight()->frame(), (cg::Rect{264, 2, 36, 36}));
    TestInput::tap(option->buttonRight());
    EXPECT_EQ(listener->rightClicks, 1);
    // The button lies on top of the option, but a tap on it must not toggle the option as well, so
    // there are still three values.
    EXPECT_EQ(listener->values.size(), 3u);
}

TEST_F(ControlsTest, FactoriesGiveTheKitsLook) {
    auto gray = VHLabel::createNewVHLabelGraySmall();
    EXPECT_EQ(gray->frame(), (cg::Rect{0, 0, 0, 0}));
    // Zero lines means no limit, so the label can wrap as far as its text needs.
    EXPECT_EQ(gray->numberOfLines(), 0);
    EXPECT_EQ(gray->font().pointSize(), 14);
    EXPECT_EQ(gray->textColor().resolved(ui::UserInterfaceStyle::Dark),
              ui::Color::rgba(165 / 255.0f, 167 / 255.0f, 173 / 255.0f, 1));
    auto big = VHLabel::createNewVHLabelBlackBig();
    big->setText("Two words");
    big->setMinBoundAfterTextSet(500);
    // The expected size is measured with the label's own font, so the check doesn't depend on
    // fixed glyph sizes.
    const cg::Size one = VHViewUtils::exeTextWidth("Two words", big->font(), ui::LineBreakMode::WordWrapping);
    // The text is narrower than the 500 allowed, so the label shrinks to the measured width; its
    // height is the text's plus a padding of 12.
    EXPECT_EQ(big->bounds(), (cg::Rect{0, 0, one.width, one.height + 12}));
    big->setDefaultBoundAfterTextSet(40);  // wraps at 40
    // At a width of 40 the two words can't share a line, so at least two line heights plus the
    // padding are needed. The 0.5 leaves room for rounding.
    EXPECT_GT(big->bounds().height(), one.height * 2 + 12 - 0.5);
    EXPECT_EQ(big->textHeight(), big->bounds().height() - 12);

    auto button = VHButton::createNewVHButtonDefault();
    EXPECT_EQ(button->buttonType(), ui::ButtonType::System);
    EXPECT_EQ(button->frame(), (cg::Rect{0, 0, 200, 40}));
    EXPECT_EQ(button->layer()->cornerRadius(), 5);
    EXPECT_EQ(button->layer()->borderWidth(), 1);
    EXPECT_EQ(*button->titleColorForState(ui::ControlStates::Normal), ui::Color::rgba(0, 140 / 255.0f, 1, 1));
    EXPECT_EQ(VHButton::createNewVHButtonRed()->layer()->borderColor(), ui::Color::red());
    auto page = VHButton::createNewVHButtonPageSelect();
    EXPECT_EQ(page->buttonType(), ui::ButtonType::Custom);
    // Asserted rather than expected because the next line dereferences the image.
    ASSERT_TRUE(page->backgroundImageForState(ui::ControlStates::Disabled));
    EXPECT_TRUE(page->backgroundImageForState(ui::ControlStates::Disabled)->hasAppearanceVariants());
    EXPECT_EQ(*page->titleColorForState(ui::ControlStates::Disabled), ui::Color::white());

    EXPECT_EQ(appTintColor(), ui::Color::rgba(55 / 255.0f, 135 / 255.0f, 247 / 255.0f, 1));
    EXPECT_EQ(VHTableView::createNewVHTableViewDefault()->style(), ui::TableViewStyle::Plain);

    // The field refuses each of these editing actions, whatever its content or selection would
    // otherwise permit.
    TextFieldCannotLongTouch field;
    for (const char* action : {"copy:", "paste:", "cut:", "select:", "selectAll:"}) {
        EXPECT_FALSE(field.canPerformAction(action, nullptr)) << action;
    }

    auto upper = std::make_shared<ui::View>(cg::Rect{0, 20, 10, 30});
    // The upper view ends at 20 + 30 = 50, and the gap of 10 gives 60.
    EXPECT_EQ(VHViewUtils::exeFrameYFromUpView(*upper, 10), 60);
}

TEST_F(ControlsTest, ActivityBoxCentresItsTitleOnTheTablet) {
    auto box = VHActivityLabel::initNewVHActivityLabel();
    EXPECT_EQ(box->frame().size, (cg::Size{206, 60}));
    EXPECT_TRUE(box->activityIndicator()->isAnimating());
    box->setText("Loading");
    const cg::Rect title = box->labTitle()->frame();
    // The indicator, 40 wide plus a gap of 2, is centred together with the title as one group.
    // With a title 60 wide, the group starts at (206 - 60 - 42) / 2 = 52 and the title at 94.
    EXPECT_DOUBLE_EQ(title.origin.x, (206 - title.width() - 42) / 2 + 42);
    EXPECT_EQ(title.height(), 40);
    EXPECT_EQ(box->activityIndicator()->frame(), (cg::Rect{title.origin.x - 42, 20, 40, 40}));
    EXPECT_EQ(box->progressView()->frame().width(), 186);
    box->setProgress(0.25f);
    EXPECT_FLOAT_EQ(box->progress(), 0.25f);
}

TEST_F(ControlsTest, ASheetOfControlsRendersInBothLooks) {
    auto sheet = std::make_shared<ui::View>(cg::Rect{0, 0, 420, 300});
    // The first three numbers are the light colour and the fifth to seventh the dark one; the
    // backdrop pixels below are checked against both.
    sheet->setBackgroundColor(VHCommonUI::createiOS13UIColor(235, 235, 241, 1, 0, 0, 0, 1));
    auto panel = VHBackView::createNewVHBackView(2);
    // Two rows in a height of 89 are (89 - 1) / 2 = 44 each, so on the sheet the lines lie at y =
    // 10, 54 and 98.
    panel->setFrame({10, 10, 400, 89});
    sheet->addSubview(panel);
    auto option = OptionLabel::create(cg::Rect{12, 12, 396, 40});
    option->imageLabel()->setText("Option one");
    option->setSelected(true);
    sheet->addSubview(option);
    auto button = VHButton::createNewVHButtonDefault();
    button->setTitle("Default", ui::ControlStates::Normal);
    button->setFrame({10, 110, 120, 40});
    sheet->addSubview(button);
    auto red = VHButton::createNewVHButtonRed();
    red->setTitle("Delete", ui::ControlStates::Normal);
    red->setFrame({150, 110, 120, 40});
    sheet->addSubview(red);
    auto page = VHButton::createNewVHButtonPageSelect();
    page->setTitle("3", ui::ControlStates::Normal);
    // Disabled so that the page button is drawn with its own background and title colour for that
    // state.
    page->setEnabled(false);
    page->setFrame({290, 110, 60, 30});
    sheet->addSubview(page);
    auto segments = std::make_shared<VHSegmentedControl>(std::vector<std::string>{"Day", "Week"});
    segments->setFrame({10, 170, 200, 32});
    // With two segments, 2 stands for the second one.
    segments->setSelectedSegmentIndex(2);
    sheet->addSubview(segments);
    auto box = VHActivityLabel::initNewVHActivityLabel();
    box->setText("Uploading");
    box->setProgress(0.5f);
    box->setFrame({210, 220, 206, 60});
    sheet->addSubview(box);
    stage()->addSubview(sheet);

    auto light = snapshot(*sheet, "frame-controls.png");
    ASSERT_TRUE(light);
    // This point is below the option, which ends at y = 52, and below the middle line at 54, so
    // only the panel's fill can be there.
    EXPECT_TRUE(near(light->pixelAt(200, 60), 255, 255, 255)) << light->pixelAt(200, 60);  // panel
    EXPECT_TRUE(near(light->pixelAt(200, 10), 188, 187, 193)) << light->pixelAt(200, 10);  // top line
    // This point is right of the segments, which end at x = 210, and above the activity box, which
    // starts at y = 220, so the backdrop shows.
    EXPECT_TRUE(near(light->pixelAt(300, 180), 235, 235, 241)) << light->pixelAt(300, 180);  // backdrop
    // The button spans y = 110 to 150, so the middle of its left edge is border, well away from
    // the rounded corners.
    EXPECT_TRUE(near(light->pixelAt(10, 130), 0, 140, 255, 40)) << light->pixelAt(10, 130);  // blue border
    EXPECT_TRUE(near(light->pixelAt(32, 38), 0, 122, 255, 30)) << light->pixelAt(32, 38);  // check mark on

    // The same views are drawn a second time without being rebuilt, so their colours have to
    // follow the appearance at drawing time.
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    auto dark = snapshot(*sheet, "frame-controls-dark.png");
    EXPECT_TRUE(near(dark->pixelAt(200, 60), 28, 28, 30)) << dark->pixelAt(200, 60);
    EXPECT_TRUE(near(dark->pixelAt(300, 180), 0, 0, 0)) << dark->pixelAt(300, 180);
}

TEST(VHCommonUIColours, PairsResolveByAppearanceAndTheCalendarColoursAreFixed) {
    const ui::Color c = VHCommonUI::createiOS13UIColor(235, 235, 241, 0.5, 1, 2, 3, 1);
    EXPECT_EQ(c.resolved(ui::UserInterfaceStyle::Light), ui::Color::rgba(235 / 255.0f, 235 / 255.0f, 241 / 255.0f, 0.5));
    // The alpha of 0.5 passed with the light colour holds for the dark one too; the final argument
    // of 1 doesn't show in the result.
    EXPECT_EQ(c.resolved(ui::UserInterfaceStyle::Dark), ui::Color::rgba(1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 0.5));
    EXPECT_EQ(VHCommonUI::getTodayCellBgColor(), ui::Color::rgba(213 / 255.0f, 170 / 255.0f, 116 / 255.0f, 0.5));
    EXPECT_FALSE(VHCommonUI::getSplitLineColor().isDynamic());
    EXPECT_EQ(VHCommonUI::testDarkModeColors().size(), 25u);
    EXPECT_EQ(VHCommonUI::createDarkModeImage(""), nullptr);
    EXPECT_EQ(VHCommonUI::createDarkModeImage("no_such_image"), nullptr);

    auto big = ui::Image::render({400, 100}, 1, true, [](cg::Context&) {});
    // The width is brought down to 200 and the height follows in proportion: 400 by 100 becomes
    // 200 by 50.
    auto small = VHCommonUI::rescaleImage(big, 200);
    EXPECT_EQ(small->size(), (cg::Size{200, 50}));
    // An image already narrower than the limit isn't enlarged; the very same object comes back.
    EXPECT_EQ(VHCommonUI::rescaleImage(small, 300), small);
    // Unlike rescaleImage, this takes both sides as given and doesn't keep the proportions.
    EXPECT_EQ(VHCommonUI::resizeImage(big, 10, 30)->size(), (cg::Size{10, 30}));
    EXPECT_FALSE(VHCommonUI::isIphoneXOverScreenSize());
}

}  // namespace
}  // namespace frametest
