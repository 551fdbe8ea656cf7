/*
 * Draws and lays out the title view above or below a table section, in a plain or a grouped look.
 * setTableStyle() stores the style and the header flag, and applyStyle() turns them into font,
 * colour, line limit and capitals on the title label. layoutSubviews() and sizeThatFits() branch
 * on the same two values, so a change to the spacing in one has to be matched in the other. The
 * background and content views are attached as subviews late, once a shared_ptr owns the view, and
 * are kept in back-to-front order from then on.
 */
#include "platform/uikit/scrolling/TableViewHeaderFooterView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Label.h"

namespace ui {

namespace {

constexpr double kPlainMargin = 15.0;
constexpr double kInsetGroupedMargin = 20.0;
// Grouped footers wrap at the width less this on both sides (what the table measures with).
constexpr double kGroupedFooterWrapMargin = 20.0;

// Upper-cases the ASCII letters; other characters (accents, CJK) are left as they are.
std::string upperCased(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The title label: it can show its text upper-cased while keeping the text as set.
class TitleLabel : public Label {
public:
    void setShowsUpperCase(bool on) {
        if (on == upper_) return;
        upper_ = on;
        setNeedsDisplay();
    }
    bool showsUpperCase() const { return upper_; }

    // Measures the capitals that will be drawn, since they usually run wider than the text as set
    // and may wrap sooner. A single-line label passes 0 instead of the offered width; a wrapping
    // one falls back to preferredMaxLayoutWidth() when no width is offered.
    cg::Size sizeThatFits(cg::Size size) const override {
        if (!upper_ || text().empty()) return Label::sizeThatFits(size);
        TextAttributes a = textAttributes();
        a.font = font();
        double limit = numberOfLines() != 1 ? (size.width > 0 ? size.width : preferredMaxLayoutWidth()) : 0;
        if (numberOfLines() == 1) a.lineBreakMode = LineBreakMode::Clipping;
        cg::Rect r = boundingRect(upperCased(text()), {limit, 0}, StringDrawingUsesLineFragmentOrigin, a);
        return {std::ceil(r.width()), std::ceil(r.height())};
    }

    void drawTextInRect(cg::Context& context, const cg::Rect& rect) override {
        if (!upper_) {
            Label::drawTextInRect(context, rect);
            return;
        }
        if (text().empty()) return;
        const std::string shown = upperCased(text());
        TextAttributes a = textAttributes();
        const double lineHeight = a.font.lineHeight();
        // Whole lines that fit, at least one: a 40-point rect with 16-point lines gives 2. The
        // small addend keeps a quotient such as 1.9999999 from losing a line to floating-point
        // error.
        int fitting =
            lineHeight > 0 ? std::max(1, static_cast<int>(std::floor(rect.height() / lineHeight + 1e-6))) : 1;
        a.maximumNumberOfLines = numberOfLines() == 0 ? fitting : std::min(numberOfLines(), fitting);
        cg::Rect r =
            boundingRect(shown, {rect.width(), rect.height()}, StringDrawingUsesLineFragmentOrigin, a);
        // Capped at the rect's height so that the centring offset below can't turn negative and
        // push the text above the rect.
        const double h = std::min(r.height(), rect.height());
        drawText(context, shown, {rect.minX(), rect.minY() + (rect.height() - h) / 2, rect.width(), h}, a);
    }

private:
    bool upper_ = false;
};

}  // namespace

TableViewHeaderFooterView::TableViewHeaderFooterView(const std::string& reuseIdentifier)
    : View(cg::Rect{0, 0, 320, 28}), reuseIdentifier_(reuseIdentifier) {
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    // Has to be a TitleLabel: applyStyle() and displayedText() downcast it with static_cast, which
    // checks nothing at run time. contentView_ itself can't be attached here, see
    // attachSubviews().
    textLabel_ = std::make_shared<TitleLabel>();
    contentView_->addSubview(textLabel_);
    // Gives the view the plain header look from the start and sets styled_, so a later
    // setTableStyle(Plain, true) returns early.
    applyStyle();
}

TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

void TableViewHeaderFooterView::prepareForReuse() {}

const std::shared_ptr<Label>& TableViewHeaderFooterView::detailTextLabel() {
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::systemFont(12));
        // The grouped grey is used for the detail text in every style; applyStyle() doesn't touch
        // this label afterwards.
        detailTextLabel_->setTextColor(textColor(TableViewStyle::Grouped));
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

void TableViewHeaderFooterView::setBackgroundView(const std::shared_ptr<View>& view) {
    if (view == backgroundView_) return;
    // A view that has since moved to another superview is left where it is. Passing null just
    // removes the old background, and attachSubviews() then expects the content view at index 0.
    if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    attachSubviews();
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewHeaderFooterView::setTableStyle(TableViewStyle style, bool isHeader) {
    if (styled_ && style == tableStyle_ && isHeader == isHeader_) return;
    tableStyle_ = style;
    isHeader_ = isHeader;
    applyStyle();
}

void TableViewHeaderFooterView::applyStyle() {
    styled_ = true;
    auto& label = static_cast<TitleLabel&>(*textLabel_);
    label.setFont(font(tableStyle_));
    label.setTextColor(textColor(tableStyle_));
    const bool grouped = tableStyle_ != TableViewStyle::Plain;
    label.setShowsUpperCase(grouped && isHeader_);
    // Only grouped footers wrap (0 means no line limit); plain titles and grouped headers stay on
    // one line, which is why layout can use the font's line height for them.
    label.setNumberOfLines(grouped && !isHeader_ ? 0 : 1);
    setNeedsLayout();
    setNeedsDisplay();
}

std::string TableViewHeaderFooterView::displayedText() const {
    const auto& label = static_cast<const TitleLabel&>(*textLabel_);
    return label.showsUpperCase() ? upperCased(label.text()) : label.text();
}

Font TableViewHeaderFooterView::font(TableViewStyle style) {
    return style == TableViewStyle::Plain ? Font::boldSystemFont(17) : Font::systemFont(13);
}

Color TableViewHeaderFooterView::textColor(TableViewStyle style) {
    return style == TableViewStyle::Plain ? Color::black() : Color::rgb255(109, 109, 114);
}

Color TableViewHeaderFooterView::plainBackgroundColor() {
    return Color::rgb255(247, 247, 247);
}

double TableViewHeaderFooterView::leftMargin(TableViewStyle style) {
    return style == TableViewStyle::InsetGrouped ? kInsetGroupedMargin : kPlainMargin;
}

void TableViewHeaderFooterView::attachSubviews() {
    // Until a shared_ptr owns this object, as during construction, weak_from_this() is expired and
    // nothing is attached. didMoveToSuperview() and layoutSubviews() call again later.
    if (weak_from_this().expired()) return;
    std::size_t index = 0;
    if (backgroundView_) {
        // Inserts only when the view isn't already in its place, so the repeated calls from layout
        // leave a correct hierarchy untouched.
        if (subviews().empty() || subviews()[0] != backgroundView_) insertSubview(backgroundView_, 0);
        index = 1;
    }
    if (subviews().size() <= index || subviews()[index] != contentView_) insertSubview(contentView_, index);
}

void TableViewHeaderFooterView::tintColorDidChange() {
    setNeedsDisplay();
}

void TableViewHeaderFooterView::didMoveToSuperview() {
    attachSubviews();
    setNeedsLayout();
}

void TableViewHeaderFooterView::layoutSubviews() {
    attachSubviews();
    const cg::Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    contentView_->setFrame(b);
    const double left = leftMargin(tableStyle_);
    const double width = std::max(0.0, b.width() - 2 * left);
    // A detail label without text takes no height, so the title is placed as if it were alone.
    const double detailHeight = detailTextLabel_ && !detailTextLabel_->text().empty()
                                    ? detailTextLabel_->sizeThatFits({width, 0}).height
                                    : 0;

    if (tableStyle_ == TableViewStyle::Plain) {
        const double th = std::ceil(textLabel_->font().lineHeight());
        // Centres title and detail as one block: a height of 28 with a 21-point line and no detail
        // gives 3.5, rounded to 4.
        const double top = std::round((b.height() - th - detailHeight) / 2);
        textLabel_->setFrame({left, top, width, th});
        if (detailTextLabel_) detailTextLabel_->setFrame({left, top + th, width, detailHeight});
    } else if (isHeader_) {
        // The title sits on the rows: its bottom kGroupedTitleGap above the first one.
        const double th = std::ceil(textLabel_->font().lineHeight());
        // Stacks upwards from the bottom edge: at a height of 50 with a 16-point line and no
        // detail, bottom is 43 and the title starts at 27.
        const double bottom = b.height() - kGroupedTitleGap;
        textLabel_->setFrame({left, bottom - detailHeight - th, width, th});
        if (detailTextLabel_) detailTextLabel_->setFrame({left, bottom - detailHeight, width, detailHeight});
    } else {
        // Same wrap width as in sizeThatFits(), so the title breaks into the same lines in both.
        // In a Grouped table 320 wide, the text starts at 15 and wraps at 280.
        const double wrap = std::max(0.0, b.width() - 2 * kGroupedFooterWrapMargin);
        const double th = textLabel_->sizeThatFits({wrap, 0}).height;
        textLabel_->setFrame({left, kGroupedTitleGap, wrap, th});
        if (detailTextLabel_) detailTextLabel_->setFrame({left, kGroupedTitleGap + th, wrap, detailHeight});
    }
}

cg::Size TableViewHeaderFooterView::sizeThatFits(cg::Size size) const {
    // Without a positive width the current bounds width is used; the offered height is ignored.
    const double w = size.width > 0 ? size.width : bounds().width();
    double text = 0;
    if (tableStyle_ != TableViewStyle::Plain && !isHeader_) {
        text = textLabel_->sizeThatFits({std::max(0.0, w - 2 * kGroupedFooterWrapMargin), 0}).height;
    } else {
        text = std::ceil(textLabel_->font().lineHeight());
    }
    if (detailTextLabel_ && !detailTextLabel_->text().empty()) {
        text += detailTextLabel_->sizeThatFits({std::max(0.0, w - 2 * leftMargin(tableStyle_)), 0}).height;
    }
    // Plain never goes below 28 points. Grouped adds the gap twice plus 2, so 16 points of text
    // give 32.
    double h = tableStyle_ == TableViewStyle::Plain ? std::max(28.0, text) : text + 2 * kGroupedTitleGap + 2;
    return {w, std::ceil(h)};
}

void TableViewHeaderFooterView::drawRect(cg::Context& context, const cg::Rect&) {
    // The plain style's grey band, unless a colour or a background view replaces it.
    if (tableStyle_ != TableViewStyle::Plain || backgroundColor() || backgroundView_) return;
    // Saving and restoring keeps the fill colour from leaking into later drawing on this context.
    context.save();
    context.setFillColor(plainBackgroundColor());
    context.fillRect(bounds());
    context.restore();
}

}  // namespace ui
