// Table view cells on their own: the layout of the standard styles, accessories, editing, the
// delete confirmation, reuse, and what the cell draws (backgrounds and separators) by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "platform/uikit/scrolling/TableViewHeaderFooterView.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"

namespace {

using cg::Pixel;
using cg::Rect;
using ui::Color;
using ui::TableViewCell;
using ui::TableViewCellAccessoryType;
using ui::TableViewCellEditingStyle;
using ui::TableViewCellStyle;

// Channels run red, green, blue, alpha: a view coloured rgba(0, 0, 1) is expected as {0, 0, 255,
// 255}. Most checks compare exactly, so a sampled point has to lie clear of text and of blended
// edges.
const Pixel kWhite{255, 255, 255, 255};
const Pixel kSelectionGrey{209, 209, 214, 255};

// The helpers and tests lean on root, wait() and settle() from the base fixture. Geometry is
// checked after a layout pass; looks are checked by drawing the view into its own image.
class TableCellTest : public uitest::ScrollingTest {
protected:
    // Returns a cell that is already in root and laid out, so its frames can be read at once;
    // later changes need their own layout. Pixel tests pass an empty text to keep glyphs away from
    // the sampled points.
    std::shared_ptr<TableViewCell> makeCell(TableViewCellStyle style, double width = 320,
                                            const std::string& text = "Title",
                                            const std::string& detail = "Detail") {
        auto cell = std::make_shared<TableViewCell>(style, "cell");
        // The height of 44 is what later numbers rest on: the middle is at y 22 and the bottom
        // pixel row is 43.
        cell->setFrame({0, 0, width, 44});
        cell->textLabel()->setText(text);
        // The Default style has no detail label, so the pointer is tested before use and the
        // detail argument is dropped.
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(detail);
        root->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }

    // The cell drawn alone on a black canvas (so that white and clear differ).
    static std::unique_ptr<cg::Context> render(ui::View& view) {
        // At scale 1.0 one point is one pixel, so pixelAt() takes the same coordinates as the
        // layout.
        auto ctx = cg::Context::makeImage(view.bounds().size, 1.0);
        ctx->setFillColor(Color::black());
        ctx->fillRect(view.bounds());
        ui::renderView(view, *ctx);
        return ctx;
    }

    // A view's frame is relative to its superview, so frames of labels inside the content view
    // can't be compared with the cell's edges. Converting the bounds gives cell coordinates: with
    // the content moved to 38, a label 15 points into it comes out at 53.
    static Rect inCell(const TableViewCell& cell, const std::shared_ptr<ui::View>& view) {
        return view->convertRectToView(view->bounds(), &cell);
    }
};

TEST_F(TableCellTest, StandardStylesLayOutTheirLabels) {
    struct Case {
        TableViewCellStyle style;
        double width;
        // The side margin goes with the width: 15 points at 320, 16 at 768.
        double margin;
    };
    for (const Case& c :
         {Case{TableViewCellStyle::Default, 320, 15}, Case{TableViewCellStyle::Value1, 320, 15},
          Case{TableViewCellStyle::Value2, 320, 15}, Case{TableViewCellStyle::Subtitle, 320, 15},
          Case{TableViewCellStyle::Default, 768, 16}, Case{TableViewCellStyle::Value1, 768, 16}}) {
        SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(c.style) << " width " << c.width);
        auto cell = makeCell(c.style, c.width);
        ASSERT_EQ(cell->contentView()->superview().get(), cell.get());
        EXPECT_EQ(cell->contentView()->frame(), Rect(0, 0, c.width, 44));
        Rect text = inCell(*cell, cell->textLabel());
        // This is the label's edge, not the ink's. It holds for Value2 too, whose right-aligned
        // text may begin further in.
        EXPECT_EQ(text.minX(), c.margin);
        EXPECT_GT(text.height(), 0);
        switch (c.style) {
            case TableViewCellStyle::Default:
                EXPECT_EQ(cell->detailTextLabel(), nullptr);
                EXPECT_EQ(text.maxX(), c.width - c.margin);
                // Half a point of tolerance leaves room for a label placed on whole points.
                EXPECT_NEAR(text.midY(), 22, 0.5);
                EXPECT_EQ(cell->textLabel()->font().pointSize(), 17);
                break;
            case TableViewCellStyle::Value1: {
                Rect detail = inCell(*cell, cell->detailTextLabel());
                EXPECT_EQ(detail.maxX(), c.width - c.margin);
                EXPECT_GT(detail.minX(), text.maxX());
                // The detail is only as wide as its measured text, rounded up, and ends at the
                // right margin; the title has to stay to the left of it.
                EXPECT_NEAR(detail.width(),
                            std::ceil(ui::sizeWithFont("Detail", ui::Font::systemFont(17)).width), 1);
                EXPECT_EQ(cell->detailTextLabel()->textColor(), Color::rgb255(142, 142, 147));
                break;
            }
            case TableViewCellStyle::Value2: {
                Rect detail = inCell(*cell, cell->detailTextLabel());
                // The title column has a fixed width here, whatever the text: it runs from 15 to
                // 106, and the detail starts beyond that.
                EXPECT_EQ(text.width(), 91);
                EXPECT_EQ(cell->textLabel()->textAlignment(), ui::TextAlignment::Right);
                EXPECT_TRUE(cell->textLabel()->font().isBold());
                EXPECT_EQ(cell->textLabel()->font().pointSize(), 12);
                EXPECT_EQ(cell->textLabel()->textColor(), cell->tintColor());
                EXPECT_GT(detail.minX(), text.maxX());
                EXPECT_EQ(detail.maxX(), c.width - c.margin);
                break;
            }
            case TableViewCellStyle::Subtitle: {
                Rect detail = inCell(*cell, cell->detailTextLabel());
                EXPECT_EQ(detail.minX(), c.margin);
                // The lines touch, so they form one block. The centring check then compares the
                // space above it, text.minY(), with the space below it, 44 - detail.maxY().
                EXPECT_EQ(detail.minY(), text.maxY());
                EXPECT_EQ(cell->detailTextLabel()->font().pointSize(), 12);
                // The two lines are centred together.
                EXPECT_NEAR(text.minY(), 44 - detail.maxY(), 1);
                break;
            }
        }
    }
}

TEST_F(TableCellTest, ImageAndIndentationPushTheTextRight) {
    auto cell = makeCell(TableViewCellStyle::Subtitle);
    // The image view exists from the start and is merely hidden while it has no image, so it can
    // be used without a null check.
    EXPECT_TRUE(cell->imageView()->isHidden());
    auto bitmap = std::make_shared<cg::Bitmap>(30, 30, cg::PixelFormat::ARGB32);
    cell->imageView()->setImage(ui::Image::withBitmap(bitmap));
    // The image is set on the image view, not through the cell, so the cell is marked by hand;
    // layoutIfNeeded() acts only on a pending layout.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->imageView()->isHidden());
    // The image keeps its own size and is centred: (44 - 30) / 2 = 7. It ends at 45, and the text
    // follows 15 points later, at 60.
    EXPECT_EQ(inCell(*cell, cell->imageView()), Rect(15, 7, 30, 30));
    EXPECT_EQ(inCell(*cell, cell->textLabel()).minX(), 60);
    EXPECT_EQ(inCell(*cell, cell->detailTextLabel()).minX(), 60);

    // Two levels move image and text alike by 20 points: 15 becomes 35 and 60 becomes 80. There is
    // no setNeedsLayout() here, so the setter has to ask for the layout itself.
    cell->setIndentationLevel(2);
    cell->layoutIfNeeded();
    EXPECT_EQ(inCell(*cell, cell->imageView()).minX(), 35);
    EXPECT_EQ(inCell(*cell, cell->textLabel()).minX(), 80);
}

TEST_F(TableCellTest, AccessoriesSitAtTheRightEdgeAndNarrowTheContent) {
    struct Case {
        TableViewCellAccessoryType type;
        // The combined accessory is 42 wide: the 22 of the circle, the 8 of the chevron and 12
        // between them.
        cg::Size size;
    };
    for (const Case& c : {Case{TableViewCellAccessoryType::DisclosureIndicator, {8, 13}},
                          Case{TableViewCellAccessoryType::Checkmark, {14, 11}},
                          Case{TableViewCellAccessoryType::DetailButton, {22, 22}},
                          Case{TableViewCellAccessoryType::DetailDisclosureButton, {42, 22}}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto cell = makeCell(TableViewCellStyle::Value1);
        cell->setAccessoryType(c.type);
        cell->layoutIfNeeded();
        // The accessory is found as the last subview. Asserting its size first makes sure the
        // checks below measure the accessory and not some other view.
        ASSERT_EQ(cell->subviews().back()->frame().size, c.size);
        Rect accessory = cell->subviews().back()->frame();
        // The right margin stays 15, so 320 - 15 = 305. A checkmark then starts at 305 - 14 = 291,
        // where the content view ends, and the detail ends 10 points before that, at 281.
        EXPECT_EQ(accessory.maxX(), 305);
        EXPECT_NEAR(accessory.midY(), 22, 0.5);
        EXPECT_EQ(cell->contentView()->frame().maxX(), accessory.minX());
        // The detail stops short of the accessory.
        EXPECT_EQ(inCell(*cell, cell->detailTextLabel()).maxX(), accessory.minX() - 10);
    }

    // An accessory view replaces the type; taking it away brings the type back.
    auto cell = makeCell(TableViewCellStyle::Default);
    cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    auto custom = std::make_shared<ui::View>(Rect{0, 0, 50, 20});
    cell->setAccessoryView(custom);
    cell->layoutIfNeeded();
    EXPECT_EQ(custom->superview().get(), cell.get());
    // The cell keeps the custom view's size but sets its origin: x is 255 and y is (44 - 20) / 2 =
    // 12.
    EXPECT_EQ(custom->frame(), Rect(320 - 15 - 50, 12, 50, 20));
    cell->setAccessoryView(nullptr);
    cell->layoutIfNeeded();
    EXPECT_EQ(custom->superview(), nullptr);
    // The type set earlier survives the custom view: 14 by 11 is the checkmark's size again.
    EXPECT_EQ(cell->subviews().back()->frame().size, (cg::Size{14, 11}));
}

TEST_F(TableCellTest, DetailButtonTapCallsTheAccessoryAction) {
    auto cell = makeCell(TableViewCellStyle::Default);
    cell->setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
    int taps = 0;
    cell->setAccessoryButtonAction([&] { ++taps; });
    cell->layoutIfNeeded();
    // The accessory spans 263 to 305. The first tap lands at 274, the middle of the 22-point
    // circle, and the second at 302, inside the chevron, which covers the last 8 points.
    Rect accessory = cell->subviews().back()->frame();
    // On the "i" circle: the action; on the chevron next to it: nothing.
    ui::TestInput::tap(cell, {accessory.minX() + 11, accessory.midY()});
    EXPECT_EQ(taps, 1);
    ui::TestInput::tap(cell, {accessory.maxX() - 3, accessory.midY()});
    EXPECT_EQ(taps, 1);
    // Neither tap on the accessory may select the cell.
    EXPECT_FALSE(cell->isSelected());
}

TEST_F(TableCellTest, EditingShowsTheControlAndTheEditingAccessory) {
    auto cell = makeCell(TableViewCellStyle::Default);
    cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    // Both accessory types are stored side by side; the editing state decides which one is shown.
    cell->setEditingAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setEditingStyle(TableViewCellEditingStyle::Delete);
    int controlTaps = 0;
    cell->setEditingControlAction([&] { ++controlTaps; });

    // Without animation the new frames must be in place on return, as no layout is requested
    // before they are read.
    cell->setEditing(true, false);
    EXPECT_TRUE(cell->isEditing());
    EXPECT_EQ(cell->contentView()->frame().minX(), 38);
    EXPECT_EQ(inCell(*cell, cell->textLabel()).minX(), 38 + 15);
    // The order of subviews matters to this test: while editing the control comes last, which
    // leaves the accessory second from the end.
    EXPECT_EQ(cell->subviews().back()->frame(), Rect(0, 0, 38, 44));  // the editing control
    // The editing accessory (a chevron) instead of the checkmark.
    auto accessory = cell->subviews()[cell->subviews().size() - 2];
    EXPECT_EQ(accessory->frame().size, (cg::Size{8, 13}));
    EXPECT_EQ(cell->contentView()->frame().maxX(), accessory->frame().minX());

    ui::TestInput::tap(cell, {19, 22});
    EXPECT_EQ(controlTaps, 1);

    // The control's red circle with its white bar.
    auto ctx = render(*cell);
    // Both points are on the control's centre line, x 19. At y 14 the sample is inside the circle
    // but above the bar; at y 22 it is on the bar.
    EXPECT_EQ(ctx->pixelAt(19, 14), (Pixel{255, 59, 48, 255}));
    EXPECT_EQ(ctx->pixelAt(19, 22), kWhite);
    // The separator starts where the indented content does.
    EXPECT_EQ(ctx->pixelAt(30, 43), kWhite);
    // The samples at 30 and 45 lie on either side of 38, where the content begins.
    EXPECT_EQ(ctx->pixelAt(45, 43), (Pixel{200, 199, 204, 255}));

    // Editing style None: no control and no indent.
    cell->setEditingStyle(TableViewCellEditingStyle::None);
    // The cell is still in editing mode here; the style alone takes the indent away.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame().minX(), 0);

    // Animated: the content slides back over time, then the checkmark returns.
    cell->setEditingStyle(TableViewCellEditingStyle::Delete);
    // This layout puts the content back at 38 first, otherwise the animated change below would
    // have no distance to cover.
    cell->layoutIfNeeded();
    cell->setEditing(false, true);
    EXPECT_EQ(cell->contentView()->frame().minX(), 0);  // the model is final at once
    wait(0.1);
    // A layer's position and a view's center are the same point, so they compare directly. The
    // content is moving left, so part-way through, the presented x is still larger than the final
    // one.
    EXPECT_GT(cell->contentView()->layer()->presentation().position.x, cell->contentView()->center().x);
    settle();
    EXPECT_EQ(cell->subviews().back()->frame().size, (cg::Size{14, 11}));
}

TEST_F(TableCellTest, DeleteConfirmationSlidesTheContentAndRunsItsAction) {
    auto cell = makeCell(TableViewCellStyle::Value1);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->layoutIfNeeded();
    // Kept from before the slide, with minX at 305 - 8 = 297, as the reference for how far the
    // accessory moves.
    const Rect accessoryBefore = cell->subviews().back()->frame();
    int confirmed = 0;
    cell->showDeleteConfirmation(
        "Delete", [&] { ++confirmed; }, false);
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    // Holding the button here keeps it alive after the cell lets go of it, so it can still be
    // examined and triggered at the end.
    auto button = cell->deleteConfirmationButton();
    // The button is as wide as its title, rounded up, plus 30 points. Content and accessory must
    // move left by exactly this width.
    const double width = std::ceil(ui::sizeWithFont("Delete", ui::Font::systemFont(17)).width) + 30;
    EXPECT_EQ(button->frame(), Rect(320 - width, 0, width, 44));
    EXPECT_EQ(button->backgroundColor(), Color::rgb255(255, 59, 48));
    EXPECT_EQ(button->currentTitleColor(), Color::white());
    EXPECT_EQ(cell->contentView()->frame().minX(), -width);
    // The accessory moves with the content.
    EXPECT_EQ(cell->subviews()[cell->subviews().size() - 2]->frame().minX(), accessoryBefore.minX() - width);

    // A tap on the content does not confirm; one on the button does.
    ui::TestInput::tap(cell, {40, 22});
    EXPECT_EQ(confirmed, 0);
    ui::TestInput::tap(cell, {320 - width / 2, 22});
    EXPECT_EQ(confirmed, 1);

    // Hidden with animation: gone from the model at once, from the view once it slid out.
    cell->hideDeleteConfirmation(true);
    EXPECT_FALSE(cell->isShowingDeleteConfirmation());
    EXPECT_EQ(cell->contentView()->frame().minX(), 0);
    // The state and the view end at different times: the cell already reports no confirmation, yet
    // the button stays a subview until it has slid out.
    EXPECT_EQ(button->superview().get(), cell.get());
    settle();
    EXPECT_EQ(button->superview(), nullptr);
    // Its action no longer runs.
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // The event is sent straight to the detached button, so the count stays at 1 only if hiding
    // also dropped the action.
    EXPECT_EQ(confirmed, 1);
}

TEST_F(TableCellTest, PrepareForReuseEndsEveryState) {
    auto cell = makeCell(TableViewCellStyle::Default);
    cell->setEditingStyle(TableViewCellEditingStyle::Delete);
    cell->setSelected(true);
    cell->setHighlighted(true);
    cell->setEditing(true);
    cell->showDeleteConfirmation(
        "Delete", [] {}, false);
    // The checks follow without wait() or settle(), so the reset can't be left to an animation.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->isEditing());
    EXPECT_FALSE(cell->isShowingDeleteConfirmation());
    cell->layoutIfNeeded();
    // The full width from 0 rules out both leftovers: the 38-point editing indent and the shift to
    // the left for the delete button.
    EXPECT_EQ(cell->contentView()->frame(), Rect(0, 0, 320, 44));
    // Nothing of the old state is drawn.
    auto ctx = render(*cell);
    // x 5 is where the editing control was drawn and x 316 where the delete button was.
    EXPECT_EQ(ctx->pixelAt(5, 22), kWhite);
    EXPECT_EQ(ctx->pixelAt(316, 22), kWhite);
}

TEST_F(TableCellTest, SelectionAndHighlightBackgrounds) {
    auto cell = makeCell(TableViewCellStyle::Default, 320, "");
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), kWhite);

    // Highlight and selection are switched on one at a time, to show that each brings the grey by
    // itself.
    cell->setHighlighted(true);
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), kSelectionGrey);
    cell->setHighlighted(false);
    cell->setSelected(true);
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), kSelectionGrey);

    // Deselected with animation: half-way it is between grey and white, then white.
    cell->setSelected(false, true);
    wait(0.12);
    Pixel mid = render(*cell)->pixelAt(100, 20);
    // Blue above 214 means the grey has begun to fade; red below 255 means white isn't reached
    // yet. The exact mix depends on timing, so only the bounds are checked.
    EXPECT_GT(mid.b, kSelectionGrey.b);
    EXPECT_LT(mid.r, 255);
    settle();
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), kWhite);

    // The None style shows nothing.
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setSelected(true);
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), kWhite);

    // A selected background view replaces the grey; a background view the white.
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    // The view is given no frame; the cell has to size it, or the sample at (100, 20) wouldn't be
    // blue.
    auto blue = std::make_shared<ui::View>();
    blue->setBackgroundColor(Color::rgba(0, 0, 1));
    cell->setSelectedBackgroundView(blue);
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), (Pixel{0, 0, 255, 255}));
    // Deselecting first takes the blue view out of play, so the sample shows the ordinary
    // background.
    cell->setSelected(false);
    auto green = std::make_shared<ui::View>();
    green->setBackgroundColor(Color::rgba(0, 1, 0));
    cell->setBackgroundView(green);
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), (Pixel{0, 255, 0, 255}));
    // A clear cell colour lets what is behind show.
    cell->setBackgroundView(nullptr);
    cell->setBackgroundColor(Color::clear());
    // Black is the canvas that render() fills in before drawing the cell.
    EXPECT_EQ(render(*cell)->pixelAt(100, 20), (Pixel{0, 0, 0, 255}));
}

TEST_F(TableCellTest, SeparatorsFollowThePlacement) {
    const Pixel line{200, 199, 204, 255};
    struct Case {
        ui::TableViewStyle style;
        bool first, last;
        bool topLine;      // full width at the top
        bool bottomInset;  // inset line at the bottom
        bool bottomFull;   // full-width line at the bottom
        bool roundedTop, roundedBottom;
    };
    using S = ui::TableViewStyle;
    // A row inside a grouped section draws just its inset bottom line; the first adds a line on
    // top and the last closes the section at full width. A plain row keeps the inset line even as
    // the last one. Inset grouped sections have rounded outer corners instead of edge lines.
    const Case cases[] = {
        {S::Plain, true, true, false, true, false, false, false},
        {S::Grouped, false, false, false, true, false, false, false},
        {S::Grouped, true, false, true, true, false, false, false},
        {S::Grouped, false, true, false, false, true, false, false},
        {S::InsetGrouped, true, false, false, true, false, true, false},
        {S::InsetGrouped, false, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << static_cast<int>(c.style) << " first " << c.first << " last " << c.last);
        auto cell = makeCell(TableViewCellStyle::Default, 320, "");
        ui::TableViewCellPlacement placement;
        placement.style = c.style;
        placement.firstInSection = c.first;
        placement.lastInSection = c.last;
        placement.separatorColor = Color::rgb255(200, 199, 204);
        // The sides are top, left, bottom, right. With 15 on the left, x 5 falls outside an inset
        // line and x 100 on it, so the two samples tell inset from full width.
        placement.separatorInset = {0, 15, 0, 0};
        cell->setPlacement(placement);
        auto ctx = render(*cell);
        // Comparing the match with a flag checks both directions: the line must be there when
        // expected and absent otherwise.
        EXPECT_EQ(ctx->pixelAt(100, 43) == line, c.bottomInset || c.bottomFull);
        EXPECT_EQ(ctx->pixelAt(5, 43) == line, c.bottomFull);
        EXPECT_EQ(ctx->pixelAt(100, 0) == line, c.topLine);
        EXPECT_EQ(ctx->pixelAt(5, 0) == line, c.topLine);
        // One pixel high: the row above is the cell's white.
        EXPECT_EQ(ctx->pixelAt(100, 42), kWhite);
        // Rounded corners leave the canvas showing.
        EXPECT_EQ(ctx->pixelAt(1, 1) == Pixel({0, 0, 0, 255}), c.roundedTop);
        // Row 42 is used, not 43, to stay off the separator's row; x 318 is close enough to the
        // edge to fall in the cut corner.
        EXPECT_EQ(ctx->pixelAt(318, 42) == Pixel({0, 0, 0, 255}), c.roundedBottom);
    }

    // The cell's own inset wins; the None style draws no line.
    auto cell = makeCell(TableViewCellStyle::Default, 320, "");
    ui::TableViewCellPlacement placement;
    placement.separatorColor = Color::rgb255(200, 199, 204);
    placement.separatorInset = {0, 15, 0, 0};
    cell->setPlacement(placement);
    // The line now runs from 60 to 320 - 20 = 300. At x 50 the placement's inset of 15 would have
    // drawn it, so white there proves that the cell's inset won.
    cell->setSeparatorInset(ui::EdgeInsets{0, 60, 0, 20});
    auto ctx = render(*cell);
    EXPECT_EQ(ctx->pixelAt(50, 43), kWhite);
    EXPECT_EQ(ctx->pixelAt(61, 43), line);
    EXPECT_EQ(ctx->pixelAt(305, 43), kWhite);
    placement.separatorStyle = ui::TableViewCellSeparatorStyle::None;
    cell->setPlacement(placement);
    // x 100 is within the cell's own inset range, so it is the None style that removes the line.
    EXPECT_EQ(render(*cell)->pixelAt(100, 43), kWhite);
}

TEST_F(TableCellTest, SectionTitleViewsTakeTheLookOfTheirTable) {
    using S = ui::TableViewStyle;
    struct Case {
        S style;
        bool header;
        double height;
        double left;
        double pointSize;
        bool bold;
        std::string shown;
    };
    const std::string title = "Shared folders";
    // Only grouped headers are shown in capitals; the plain header and the grouped footer keep the
    // text as written.
    const Case cases[] = {
        {S::Plain, true, 28, 15, 17, true, title},
        {S::Grouped, true, 38, 15, 13, false, "SHARED FOLDERS"},
        {S::InsetGrouped, true, 38, 20, 13, false, "SHARED FOLDERS"},
        {S::Grouped, false, 40, 15, 13, false, title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(c.style) << " header " << c.header);
        auto view = std::make_shared<ui::TableViewHeaderFooterView>("title");
        view->textLabel()->setText(title);
        view->setTableStyle(c.style, c.header);
        view->setFrame({0, 0, 320, c.height});
        root->addSubview(view);
        view->layoutIfNeeded();
        EXPECT_EQ(view->textLabel()->text(), title) << "the model text stays as set";
        // Capitals are applied to what is displayed, not to the label's text, so the two are
        // checked apart.
        EXPECT_EQ(view->displayedText(), c.shown);
        EXPECT_EQ(view->textLabel()->font().pointSize(), c.pointSize);
        EXPECT_EQ(view->textLabel()->font().isBold(), c.bold);
        Rect text = view->textLabel()->convertRectToView(view->textLabel()->bounds(), view.get());
        EXPECT_EQ(text.minX(), c.left);
        auto ctx = render(*view);
        if (c.style == S::Plain) {
            EXPECT_EQ(view->textLabel()->textColor(), Color::black());
            EXPECT_NEAR(text.midY(), c.height / 2, 0.5);
            // The point (300, 2) is far right of the short title and near the top edge, so it
            // samples the band and not the ink.
            EXPECT_EQ(ctx->pixelAt(300, 2), (Pixel{247, 247, 247, 255}));
        } else {
            EXPECT_EQ(view->textLabel()->textColor(), Color::rgb255(109, 109, 114));
            // No band of its own: the table's background shows.
            EXPECT_EQ(ctx->pixelAt(300, 2), (Pixel{0, 0, 0, 255}));
            if (c.header) {
                // A grouped header's title stands 7 points above the bottom, here at 31, next to
                // the rows that follow; a footer's hangs 7 points below the top, next to the rows
                // before it.
                EXPECT_EQ(text.maxY(), c.height - 7);
            } else {
                EXPECT_EQ(text.minY(), 7);
            }
        }
    }

    // A long grouped footer wraps onto more lines and asks for the height they need.
    auto footer = std::make_shared<ui::TableViewHeaderFooterView>();
    footer->textLabel()->setText(
        "Files you share stay in the shared folder until the owner removes them from it.");
    footer->setTableStyle(S::Grouped, false);
    const double oneLine = std::ceil(ui::Font::systemFont(13).lineHeight());
    // 14 is the 7 points above and below the text. At 320 the text needs at least two lines, while
    // at 1024 the same text has to stay under that height.
    EXPECT_GE(footer->sizeThatFits({320, 0}).height, 2 * oneLine + 14);
    EXPECT_LT(footer->sizeThatFits({1024, 0}).height, 2 * oneLine + 14);

    // A background view replaces the plain band.
    auto plain = std::make_shared<ui::TableViewHeaderFooterView>();
    plain->setFrame({0, 0, 320, 28});
    auto red = std::make_shared<ui::View>();
    red->setBackgroundColor(Color::rgba(1, 0, 0));
    plain->setBackgroundView(red);
    root->addSubview(plain);
    EXPECT_EQ(render(*plain)->pixelAt(300, 2), (Pixel{255, 0, 0, 255}));
    // The first subview is drawn first, so the background view must be at the front of the list to
    // lie behind the label.
    EXPECT_EQ(plain->subviews().front(), red);
}

}  // namespace
