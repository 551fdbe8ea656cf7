/*
 * Draws and lays out one table row: background, selection fill, separator lines, content,
 * accessory, editing control and sliding delete button. Setters store state and either request a
 * layout or go through updateAccessory, updateSelectionBackground or relayout. layoutSubviews then
 * recomputes the frames from that state, so most geometry is decided in that one place.
 * syncSubviews keeps the cell's own views in drawing order and does nothing until a shared_ptr
 * owns the cell, so it is called again from several later entry points. Button handlers and
 * animation completions reach the cell through weak pointers, so they never keep it alive.
 */
#include "platform/uikit/scrolling/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace ui {

namespace {

// Both the width of the control's frame and the distance the content moves right while editing, so
// the two cannot drift apart.
constexpr double kEditingControlWidth = 38.0;
constexpr double kEditingControlDiameter = 22.0;
constexpr double kValue2Column = 91.0;
constexpr double kAccessoryGap = 10.0;  // between the content's text and the accessory
// Added once to the measured title width, so it is the padding of both sides together.
constexpr double kDeleteButtonPadding = 30.0;
constexpr double kInsetGroupedRadius = 10.0;
constexpr double kCellAnimationDuration = 0.3;
constexpr double kDeselectDuration = 0.25;

Color selectionGrey() {
    return Color::rgb255(209, 209, 214);
}
Color chevronGrey() {
    return Color::rgb255(199, 199, 204);
}
Color detailGrey() {
    return Color::rgb255(142, 142, 147);
}
Color deleteRed() {
    return Color::rgb255(255, 59, 48);
}
Color defaultSeparatorColor() {
    return Color::rgb255(200, 199, 204);
}

// The outline of a cell: a plain rectangle, or for the first / last row of an inset grouped
// section one with its top / bottom corners rounded.
void addCellShape(cg::Context& context, const cg::Rect& r, bool roundTop, bool roundBottom) {
    // Capping at half the width and height keeps two arcs on the same side from overlapping. A row
    // 12 points high with all corners rounded gets a radius of 6, not 10, and an empty rectangle
    // falls through to the plain case.
    const double rad = std::min({kInsetGroupedRadius, r.width() / 2, r.height() / 2});
    if ((!roundTop && !roundBottom) || rad <= 0) {
        context.addRect(r);
        return;
    }
    const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    // A square corner is a radius of 0: the straight edges then run right into the corner and the
    // matching arc is skipped.
    const double rt = roundTop ? rad : 0, rb = roundBottom ? rad : 0;
    context.moveTo(x0 + rt, y0);
    context.addLineTo(x1 - rt, y0);
    if (rt > 0) context.addArcToPoint(x1, y0, x1, y0 + rt, rt);
    context.addLineTo(x1, y1 - rb);
    if (rb > 0) context.addArcToPoint(x1, y1, x1 - rb, y1, rb);
    context.addLineTo(x0 + rb, y1);
    if (rb > 0) context.addArcToPoint(x0, y1, x0, y1 - rb, rb);
    context.addLineTo(x0, y0 + rt);
    if (rt > 0) context.addArcToPoint(x0, y0, x0 + rt, y0, rt);
    context.closePath();
}

bool roundsTop(const TableViewCellPlacement& p) {
    return p.style == TableViewStyle::InsetGrouped && p.firstInSection;
}
bool roundsBottom(const TableViewCellPlacement& p) {
    return p.style == TableViewStyle::InsetGrouped && p.lastInSection;
}

// The grey shown behind a selected or highlighted cell.
class SelectionFillView : public View {
public:
    SelectionFillView() { setUserInteractionEnabled(false); }
    void setShape(bool top, bool bottom) {
        // layoutSubviews calls this on every pass, so an unchanged shape must not cause a redraw.
        if (top == top_ && bottom == bottom_) return;
        top_ = top;
        bottom_ = bottom;
        setNeedsDisplay();
    }
    void drawRect(cg::Context& context, const cg::Rect&) override {
        context.save();
        context.setFillColor(selectionGrey());
        context.beginPath();
        addCellShape(context, bounds(), top_, bottom_);
        context.fillPath();
        context.restore();
    }

private:
    bool top_ = false;
    bool bottom_ = false;
};

// The separator lines. They are one device pixel high (0.5 point at scale 2, 1 point at scale
// 1), filled on the pixel grid so that they render crisply at any scale.
class SeparatorView : public View {
public:
    SeparatorView() { setUserInteractionEnabled(false); }
    void configure(const TableViewCellPlacement& placement, const EdgeInsets& inset) {
        const auto& p = placement_;
        // Compares only what drawRect uses. The placement carries a separator inset of its own,
        // but the one that counts is the `inset` argument, which layoutSubviews has already
        // resolved and shifted for editing.
        if (p.style == placement.style && p.firstInSection == placement.firstInSection &&
            p.lastInSection == placement.lastInSection && p.separatorStyle == placement.separatorStyle &&
            p.separatorColor == placement.separatorColor && inset_ == inset) {
            return;
        }
        placement_ = placement;
        inset_ = inset;
        setNeedsDisplay();
    }
    void drawRect(cg::Context& context, const cg::Rect&) override {
        if (placement_.separatorStyle == TableViewCellSeparatorStyle::None) return;
        const cg::Rect b = bounds();
        // A scale of zero or less falls back to 1, which keeps the division below valid.
        const double scale = context.scale() > 0 ? context.scale() : 1.0;
        const double t = 1.0 / scale;
        Color color =
            placement_.separatorColor.isClear() ? defaultSeparatorColor() : placement_.separatorColor;
        context.save();
        context.setFillColor(color);
        const bool grouped = placement_.style == TableViewStyle::Grouped;
        const bool inset = placement_.style == TableViewStyle::InsetGrouped;
        // The grouped section's own edges: a full-width line above its first row and under its last.
        if (grouped && placement_.firstInSection) context.fillRect({b.minX(), b.minY(), b.width(), t});
        if (grouped && placement_.lastInSection) {
            context.fillRect({b.minX(), b.maxY() - t, b.width(), t});
        } else if (!(inset && placement_.lastInSection)) {
            // Reached by every row of the remaining styles and by grouped rows that are not last
            // in their section. The last inset grouped row draws no line, as its bottom edge is
            // the rounded end of the section. Insets wider than the row leave x1 <= x0, and
            // nothing is drawn.
            const double x0 = b.minX() + inset_.left, x1 = b.maxX() - inset_.right;
            if (x1 > x0) context.fillRect({x0, b.maxY() - t, x1 - x0, t});
        }
        context.restore();
    }

private:
    TableViewCellPlacement placement_;
    EdgeInsets inset_;
};

// The chevron and the checkmark.
class AccessoryGlyphView : public View {
public:
    // The type is fixed for the life of the view, and the size set here is what the cell's layout
    // reads back to place it. A different accessory type means a new view, made by
    // updateAccessory.
    explicit AccessoryGlyphView(TableViewCellAccessoryType type) : type_(type) {
        setUserInteractionEnabled(false);
        if (type == TableViewCellAccessoryType::Checkmark) {
            setFrame({0, 0, 14, 11});
        } else {
            setFrame({0, 0, 8, 13});
        }
    }
    TableViewCellAccessoryType type() const { return type_; }
    // The checkmark reads the tint while drawing, so a new tint shows only after a redraw.
    void tintColorDidChange() override { setNeedsDisplay(); }
    void drawRect(cg::Context& context, const cg::Rect&) override {
        const cg::Rect b = bounds();
        context.save();
        context.setLineWidth(2);
        context.setLineCap(cg::LineCap::Round);
        context.setLineJoin(cg::LineJoin::Round);
        context.beginPath();
        if (type_ == TableViewCellAccessoryType::Checkmark) {
            context.setStrokeColor(tintColor());
            context.moveTo(b.minX() + 1, b.minY() + b.height() * 0.55);
            context.addLineTo(b.minX() + b.width() * 0.36, b.maxY() - 1);
            context.addLineTo(b.maxX() - 1, b.minY() + 1);
        } else {
            context.setStrokeColor(chevronGrey());
            context.moveTo(b.minX() + 1.5, b.minY() + 1.5);
            context.addLineTo(b.maxX() - 1.5, b.midY());
            context.addLineTo(b.minX() + 1.5, b.maxY() - 1.5);
        }
        context.strokePath();
        context.restore();
    }

private:
    TableViewCellAccessoryType type_;
};

// The round control at the left of an editing cell.
class EditingControl : public Button {
public:
    EditingControl() : Button(ButtonType::Custom) {}
    void setEditingStyle(TableViewCellEditingStyle style) {
        if (style_ == style) return;
        style_ = style;
        setNeedsDisplay();
    }
    void drawRect(cg::Context& context, const cg::Rect&) override {
        const cg::Rect b = bounds();
        const double d = kEditingControlDiameter;
        // The circle is centred in the frame: at 38 points wide it spans x from 8 to 30, and the
        // whole frame around it still belongs to the button.
        const cg::Rect c{b.midX() - d / 2, b.midY() - d / 2, d, d};
        context.save();
        // Anything other than Insert is drawn as the red Delete control. The None style does not
        // get this far, because showsEditingControl is false for it.
        context.setFillColor(style_ == TableViewCellEditingStyle::Insert ? Color::rgb255(52, 199, 89)
                                                                         : deleteRed());
        context.fillEllipseInRect(c);
        context.setFillColor(Color::white());
        const double arm = 6.5, half = 1.0;
        context.fillRect({c.midX() - arm, c.midY() - half, 2 * arm, 2 * half});
        if (style_ == TableViewCellEditingStyle::Insert)
            context.fillRect({c.midX() - half, c.midY() - arm, 2 * half, 2 * arm});
        context.restore();
    }

private:
    TableViewCellEditingStyle style_ = TableViewCellEditingStyle::Delete;
};

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(cg::Rect{0, 0, 320, kTableViewDefaultRowHeight}),
      style_(style),
      reuseIdentifier_(reuseIdentifier) {
    build();
}

TableViewCell::TableViewCell(const cg::Rect& frame, const std::string& reuseIdentifier)
    : View(frame), style_(TableViewCellStyle::Default), reuseIdentifier_(reuseIdentifier) {
    build();
}

TableViewCell::~TableViewCell() = default;

// Runs from the constructors, before a shared_ptr owns the cell. The labels and the image can be
// added to contentView_, which already has an owner, while the cell's direct subviews wait for
// syncSubviews. detailTextLabel_ stays null for the Default style only, and layoutLabels relies on
// that when it dereferences it for the other styles.
void TableViewCell::build() {
    contentView_ = std::make_shared<View>(bounds());
    textLabel_ = std::make_shared<Label>();
    imageView_ = std::make_shared<ImageView>();
    imageView_->setHidden(true);
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    switch (style_) {
        case TableViewCellStyle::Default:
            break;
        case TableViewCellStyle::Value1:
            detailTextLabel_ = std::make_shared<Label>();
            detailTextLabel_->setTextColor(detailGrey());
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            textLabel_->setFont(Font::boldSystemFont(12));
            textLabel_->setTextAlignment(TextAlignment::Right);
            detailTextLabel_ = std::make_shared<Label>();
            detailTextLabel_->setFont(Font::systemFont(15));
            break;
        case TableViewCellStyle::Subtitle:
            detailTextLabel_ = std::make_shared<Label>();
            detailTextLabel_->setFont(Font::systemFont(12));
            break;
    }
    if (detailTextLabel_) contentView_->addSubview(detailTextLabel_);
    // These two are made once and never replaced, which is what makes the static_casts in
    // layoutSubviews valid.
    defaultSelectedBackground_ = std::make_shared<SelectionFillView>();
    separatorView_ = std::make_shared<SeparatorView>();
}

// Resets state only: the texts, image, accessory settings and indentation keep their values from
// the last use, so whoever fills the cell has to set them again. The two-argument setters are
// virtual, so subclass overrides run too.
void TableViewCell::prepareForReuse() {
    hideDeleteConfirmation(false);
    setHighlighted(false, false);
    setSelected(false, false);
    setEditing(false, false);
}

// ---------------------------------------------------------------- subviews

void TableViewCell::syncSubviews() {
    // Before a shared_ptr owns the cell this is a no-op. didMoveToSuperview, hitTest and
    // layoutSubviews call it again later, so views set early still get in.
    if (weak_from_this().expired()) return;
    // Back to front: backgrounds, separators, content; then accessory, editing control and
    // the delete confirmation in front of anything else added to the cell.
    std::vector<std::shared_ptr<View>> back;
    if (backgroundView_) back.push_back(backgroundView_);
    if (selectionShown_) {
        back.push_back(selectedBackgroundView_ ? selectedBackgroundView_ : defaultSelectedBackground_);
    }
    back.push_back(separatorView_);
    back.push_back(contentView_);
    // Position i must hold back[i]. subviews() is read afresh each time round because an insertion
    // changes it, and when the order is already right nothing is touched, so frequent calls are
    // cheap.
    for (std::size_t i = 0; i < back.size(); ++i) {
        if (i >= subviews().size() || subviews()[i] != back[i]) insertSubview(back[i], i);
    }
    std::vector<std::shared_ptr<View>> front;
    if (accessoryHolder_) front.push_back(accessoryHolder_);
    if (editingControl_ && showsEditingControl()) front.push_back(editingControl_);
    if (leavingDeleteButton_) front.push_back(leavingDeleteButton_);
    if (deleteButton_) front.push_back(deleteButton_);
    const auto& subs = subviews();
    // The front views must be exactly the tail of the subview list. With accessory and delete
    // button wanted and a list of separator, content, accessory, X, the last entry is X and not
    // the button, so both are added again in order and end up in front of X.
    bool inPlace = subs.size() >= front.size();
    for (std::size_t i = 0; inPlace && i < front.size(); ++i) {
        inPlace = subs[subs.size() - front.size() + i] == front[i];
    }
    if (!inPlace) {
        for (const auto& v : front) addSubview(v);
    }
}

void TableViewCell::didMoveToSuperview() {
    syncSubviews();
    setNeedsLayout();
}

std::shared_ptr<View> TableViewCell::hitTest(cg::Point point, Event* event) {
    // Brings the hierarchy and frames up to date first, so that a touch is tested against the
    // state the setters have left and not against an older layout.
    syncSubviews();
    layoutIfNeeded();
    return View::hitTest(point, event);
}

void TableViewCell::setBackgroundView(const std::shared_ptr<View>& view) {
    if (view == backgroundView_) return;
    // The view may have been given to another parent since, and then it is no longer this cell's
    // to remove.
    if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    syncSubviews();
    setNeedsLayout();
    // drawRect paints the white fill only when there is no background view, so a change here
    // alters the cell's own drawing too.
    setNeedsDisplay();
}

void TableViewCell::setSelectedBackgroundView(const std::shared_ptr<View>& view) {
    if (view == selectedBackgroundView_) return;
    // Whichever fill was in use has to go, custom or default. If the selection is showing,
    // syncSubviews then puts the new one in its place.
    auto old = selectedBackgroundView_ ? selectedBackgroundView_ : defaultSelectedBackground_;
    if (old->superview().get() == this) old->removeFromSuperview();
    selectedBackgroundView_ = view;
    syncSubviews();
    setNeedsLayout();
}

// ---------------------------------------------------------------- accessory

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    if (type == accessoryType_) return;
    accessoryType_ = type;
    accessoryDirty_ = true;
    updateAccessory();
}

void TableViewCell::setAccessoryView(const std::shared_ptr<View>& view) {
    if (view == accessoryView_) return;
    accessoryView_ = view;
    accessoryDirty_ = true;
    updateAccessory();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type) {
    if (type == editingAccessoryType_) return;
    editingAccessoryType_ = type;
    accessoryDirty_ = true;
    updateAccessory();
}

void TableViewCell::setEditingAccessoryView(const std::shared_ptr<View>& view) {
    if (view == editingAccessoryView_) return;
    editingAccessoryView_ = view;
    accessoryDirty_ = true;
    updateAccessory();
}

// Discards the current accessory and builds the one for the present state. The setters and
// setEditing raise accessoryDirty_ before calling; layoutSubviews calls on every pass, and the
// flag turns that into a no-op. It starts out true, so the first call does build.
void TableViewCell::updateAccessory() {
    if (!accessoryDirty_) return;
    accessoryDirty_ = false;
    if (accessoryHolder_ && accessoryHolder_->superview().get() == this)
        accessoryHolder_->removeFromSuperview();
    accessoryHolder_.reset();
    // The editing pair replaces the normal pair completely, with no fallback: a cell with a
    // chevron and no editing accessory shows none while editing. Within a pair, a view wins over a
    // type.
    std::shared_ptr<View> view = editing_ ? editingAccessoryView_ : accessoryView_;
    TableViewCellAccessoryType type = editing_ ? editingAccessoryType_ : accessoryType_;
    if (view) {
        accessoryHolder_ = view;
    } else if (type != TableViewCellAccessoryType::None) {
        auto makeDetailButton = [this] {
            auto button = Button::make(ButtonType::DetailDisclosure);
            button->setFrame({0, 0, 22, 22});
            // The cell owns the button through accessoryHolder_, so a strong reference in the
            // handler would form a cycle and neither would be freed.
            std::weak_ptr<Responder> weak = weak_from_this();
            button->addTarget(
                this,
                [weak](Control&, Event*) {
                    auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
                    if (self && self->accessoryButtonAction_) {
                        // Calls a copy, so the action may replace or clear accessoryButtonAction_
                        // without destroying the function that is running. `self` holds the cell
                        // until it returns.
                        auto action = self->accessoryButtonAction_;
                        action();
                    }
                },
                ControlEvent::TouchUpInside);
            return button;
        };
        switch (type) {
            case TableViewCellAccessoryType::DisclosureIndicator:
            case TableViewCellAccessoryType::Checkmark:
                accessoryHolder_ = std::make_shared<AccessoryGlyphView>(type);
                break;
            case TableViewCellAccessoryType::DetailButton:
                accessoryHolder_ = makeDetailButton();
                break;
            case TableViewCellAccessoryType::DetailDisclosureButton: {
                // The detail button, then the chevron 12 points after it.
                auto holder = std::make_shared<View>(cg::Rect{0, 0, 22 + 12 + 8, 22});
                auto button = makeDetailButton();
                auto chevron =
                    std::make_shared<AccessoryGlyphView>(TableViewCellAccessoryType::DisclosureIndicator);
                // Centres the 13 point chevron in the 22 point holder, at y = 4.5. It ends at 34 +
                // 8 = 42, the holder's full width.
                chevron->setFrame({34, (22 - 13) / 2.0, 8, 13});
                holder->addSubview(button);
                holder->addSubview(chevron);
                accessoryHolder_ = holder;
                break;
            }
            case TableViewCellAccessoryType::None:
                break;
        }
    }
    syncSubviews();
    setNeedsLayout();
}

// ---------------------------------------------------------------- state

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    if (style == selectionStyle_) return;
    selectionStyle_ = style;
    updateSelectionBackground(false);
}

// selected_ and highlighted_ are separate flags and the fill shows while either is set, so ending
// a highlight on a selected cell changes nothing visible.
void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    updateSelectionBackground(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    updateSelectionBackground(animated);
}

void TableViewCell::updateSelectionBackground(bool animated) {
    const bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    auto view = selectedBackgroundView_ ? selectedBackgroundView_ : defaultSelectedBackground_;
    if (show) {
        // An earlier fade may have left the view at alpha 0, so it is made opaque before it is
        // shown again.
        view->setAlpha(1.0);
        selectionShown_ = true;
        syncSubviews();
        setNeedsLayout();
        return;
    }
    if (!selectionShown_) return;
    // Cleared before the fade starts, because the completion reads this flag to learn whether the
    // selection came back meanwhile.
    selectionShown_ = false;
    // A view that is not in this cell has nothing to fade, so it is dropped at once.
    if (!animated || view->superview().get() != this) {
        view->removeFromSuperview();
        return;
    }
    std::weak_ptr<View> weakView = view;
    std::weak_ptr<Responder> weakCell = weak_from_this();
    // The first block captures locals by reference, so it depends on View::animate running it
    // before returning. The completion runs later and therefore holds only weak pointers.
    View::animate(
        kDeselectDuration, [&] { view->setAlpha(0.0); },
        [weakView, weakCell](bool) {
            auto v = weakView.lock();
            auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock());
            if (!v || !cell) return;
            // Shown again in the meantime: leave it.
            if (cell->selectionShown_) return;
            if (v->superview().get() == cell.get()) v->removeFromSuperview();
            // Restores the alpha for the next use, as the same view object is shown again.
            v->setAlpha(1.0);
        });
}

void TableViewCell::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    editing_ = editing;
    // The confirmation does not outlive editing. Entering editing leaves a visible one alone.
    if (!editing && deleteButton_) hideDeleteConfirmation(animated);
    // editing_ has changed by now, so updateAccessory picks the other pair of accessory settings.
    // The rebuild comes before relayout because the content's width depends on the accessory.
    accessoryDirty_ = true;
    updateAccessory();
    relayout(animated, kCellAnimationDuration);
}

void TableViewCell::setShouldIndentWhileEditing(bool on) {
    shouldIndentWhileEditing_ = on;
    setNeedsLayout();
}

void TableViewCell::setIndentationLevel(long level) {
    indentationLevel_ = level;
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
    indentationWidth_ = width;
    setNeedsLayout();
}

void TableViewCell::setSeparatorInset(const std::optional<EdgeInsets>& inset) {
    separatorInset_ = inset;
    setNeedsLayout();
}

// The layout pass hands the placement on to the selection fill and the separator view. The redraw
// is for the cell's own white shape, whose rounded corners depend on it.
void TableViewCell::setPlacement(const TableViewCellPlacement& placement) {
    placement_ = placement;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style) {
    if (style == editingStyle_) return;
    editingStyle_ = style;
    // syncSubviews inserts and orders views but removes none, so a control the new style no longer
    // wants is taken out here.
    if (!showsEditingControl() && editingControl_ && editingControl_->superview().get() == this) {
        editingControl_->removeFromSuperview();
    }
    setNeedsLayout();
}

bool TableViewCell::showsEditingControl() const {
    return editing_ && editingStyle_ != TableViewCellEditingStyle::None;
}

// appliedLabelTint_ remembers the colour layoutLabels last gave the title. If the label's colour
// still equals it, nobody has changed it and it may follow the new tint. Before the first Value2
// layout it is empty and nothing happens.
void TableViewCell::tintColorDidChange() {
    // A Value2 title follows the tint unless it was given another colour.
    if (style_ == TableViewCellStyle::Value2 && appliedLabelTint_ &&
        textLabel_->textColor() == *appliedLabelTint_) {
        appliedLabelTint_ = tintColor();
        textLabel_->setTextColor(*appliedLabelTint_);
    }
}

// ---------------------------------------------------------------- delete confirmation

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onConfirm,
                                           bool animated) {
    // Stored before the check below, so a second call while the button is up replaces the action
    // as well as the title. The button's handler looks deleteAction_ up when tapped and needs no
    // new target.
    deleteAction_ = std::move(onConfirm);
    if (deleteButton_) {
        deleteButton_->setTitle(title, ControlStates::Normal);
        // The button's width comes from its title, so a new title moves the content too.
        relayout(false, 0);
        return;
    }
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setBackgroundColor(deleteRed());
    button->setTitle(title, ControlStates::Normal);
    button->setTitleColor(Color::white(), ControlStates::Normal);
    button->titleLabel()->setFont(Font::systemFont(17));
    std::weak_ptr<Responder> weak = weak_from_this();
    button->addTarget(
        this,
        [weak](Control&, Event*) {
            auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
            if (!self || !self->deleteAction_) return;
            // Copied because the action may well hide the confirmation, and hideDeleteConfirmation
            // clears deleteAction_, which would destroy the function in mid-call.
            auto action = self->deleteAction_;
            action();
        },
        ControlEvent::TouchUpInside);
    const cg::Rect b = bounds();
    // It slides in from the right edge.
    button->setFrame({b.maxX(), b.minY(), 0, b.height()});
    deleteButton_ = button;
    // The content moves to a negative x while the button shows, and without clipping it would draw
    // outside the cell on the left.
    setClipsToBounds(true);
    syncSubviews();
    relayout(animated, kCellAnimationDuration);
}

void TableViewCell::hideDeleteConfirmation(bool animated) {
    if (!deleteButton_) return;
    // Emptying deleteButton_ first makes isShowingDeleteConfirmation false at once and lets the
    // layout below compute a slide of 0. The local pointer keeps the button alive while it leaves.
    auto button = std::move(deleteButton_);
    deleteButton_.reset();
    deleteAction_ = nullptr;
    if (!animated || weak_from_this().expired()) {
        button->removeFromSuperview();
        relayout(false, 0);
        return;
    }
    // Only one button can be on its way out; an earlier one still sliding is removed at once.
    if (leavingDeleteButton_) leavingDeleteButton_->removeFromSuperview();
    // Held here so that syncSubviews keeps the departing button in front, although layout no
    // longer positions it.
    leavingDeleteButton_ = button;
    std::weak_ptr<Responder> weak = weak_from_this();
    const cg::Rect b = bounds();
    View::animate(
        kCellAnimationDuration,
        [&] {
            // Laying out inside the block makes the content's return part of the same animation.
            // The button is moved by hand just after, keeping its width so that it slides out and
            // does not shrink.
            setNeedsLayout();
            layoutIfNeeded();
            cg::Rect f = button->frame();
            button->setFrame({b.maxX(), f.minY(), f.width(), f.height()});
        },
        [weak, button](bool) {
            button->removeFromSuperview();
            auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
            // A later hide may have stored another button here, which this completion must leave
            // alone.
            if (self && self->leavingDeleteButton_ == button) self->leavingDeleteButton_.reset();
        });
}

// ---------------------------------------------------------------- layout

void TableViewCell::relayout(bool animated, double duration) {
    // The layout has to be forced inside the animation block: frames changed there are animated,
    // while a pass left for later would make them jump.
    setNeedsLayout();
    if (animated && !weak_from_this().expired()) {
        View::animate(duration, [&] { layoutIfNeeded(); });
    } else {
        layoutIfNeeded();
    }
}

// The step comes just above 320: a cell 320 points wide gets 15, one 375 wide gets 16.
double TableViewCell::horizontalMargin() const {
    return bounds().width() > 320 ? 16.0 : 15.0;
}

void TableViewCell::layoutSubviews() {
    // These two go first because the steps below read accessoryHolder_ and expect the subviews to
    // be in place. After that the order is right edge, left edge, then content, which takes what
    // remains.
    syncSubviews();
    updateAccessory();
    const cg::Rect b = bounds();
    const double margin = horizontalMargin();

    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    defaultSelectedBackground_->setFrame(b);
    static_cast<SelectionFillView&>(*defaultSelectedBackground_)
        .setShape(roundsTop(placement_), roundsBottom(placement_));
    separatorView_->setFrame(b);

    // The delete confirmation: full height at the right edge, the rest slid left by its width.
    double slide = 0;
    if (deleteButton_) {
        auto title = deleteButton_->currentTitle().value_or("");
        // A title 47.2 points wide gives 48 + 30 = 78, so in a 320 point cell the button starts at
        // x = 242.
        double w =
            std::ceil(sizeWithFont(title, deleteButton_->titleLabel()->font()).width) + kDeleteButtonPadding;
        deleteButton_->setFrame({b.maxX() - w, b.minY(), w, b.height()});
        slide = w;
    }

    // Editing control at the left.
    double editShift = 0;
    if (showsEditingControl()) {
        // Made the first time it is needed and then kept. Like the other buttons it reaches the
        // cell weakly and calls a copy of the action.
        if (!editingControl_) {
            auto control = std::make_shared<EditingControl>();
            std::weak_ptr<Responder> weak = weak_from_this();
            control->addTarget(
                this,
                [weak](Control&, Event*) {
                    auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
                    if (self && self->editingControlAction_) {
                        auto action = self->editingControlAction_;
                        action();
                    }
                },
                ControlEvent::TouchUpInside);
            editingControl_ = control;
        }
        static_cast<EditingControl&>(*editingControl_).setEditingStyle(editingStyle_);
        if (editingControl_->superview().get() != this) {
            // Placed just outside the left edge before it is added, so that when this pass runs
            // inside an animation the frame set below makes it slide in.
            editingControl_->setFrame({-kEditingControlWidth, b.minY(), kEditingControlWidth, b.height()});
            syncSubviews();
        }
        editingControl_->setFrame({b.minX(), b.minY(), kEditingControlWidth, b.height()});
        // Without indenting, the control lies over the left end of the content, which stays where
        // it is.
        if (shouldIndentWhileEditing_) editShift = kEditingControlWidth;
    }

    // Accessory at the right edge, vertically centred.
    double contentRight = b.maxX() - slide;
    if (accessoryHolder_) {
        cg::Rect f = accessoryHolder_->frame();
        // In a 320 point cell with no delete button, an 8 point chevron lands at 320 - 15 - 8 =
        // 297, and the content ends there. The accessory keeps its own size; only its position is
        // set.
        double x = b.maxX() - margin - f.width() - slide;
        accessoryHolder_->setFrame(
            {x, b.minY() + std::round((b.height() - f.height()) / 2), f.width(), f.height()});
        contentRight = x;
    }

    // The slide moves both edges, so without an accessory the content keeps its width: with a 78
    // point button it runs from -78 to 242, still 320 wide. The editing shift moves only the left
    // edge and narrows it. The width is held at zero or more when the accessory leaves no room.
    cg::Rect content{b.minX() + editShift - slide, b.minY(),
                     std::max(0.0, contentRight - (b.minX() + editShift - slide)), b.height()};
    contentView_->setFrame(content);
    layoutLabels(contentView_->bounds());

    // The inset separator starts where the content does while editing.
    EdgeInsets inset = separatorInset_ ? *separatorInset_ : placement_.separatorInset;
    // An inset of 15 becomes 15 + 38 = 53 while the content is indented. A cell's own inset takes
    // the place of the table's as a whole, not side by side.
    inset.left += editShift;
    static_cast<SeparatorView&>(*separatorView_).configure(placement_, inset);
}

void TableViewCell::layoutLabels(const cg::Rect& cb) {
    const double margin = horizontalMargin();
    const double left = cb.minX() + margin + static_cast<double>(indentationLevel_) * indentationWidth_;
    // The accessory already stands a full margin from the cell's edge, so text beside it needs
    // only the smaller gap.
    const double right = cb.maxX() - (accessoryHolder_ ? kAccessoryGap : margin);
    const double h = cb.height();
    auto lineHeight = [](const Label& label) {
        // An empty label may measure zero high; the font's line height then stands in, so its
        // frame keeps one line.
        double fitted = label.sizeThatFits({0, 0}).height;
        return fitted > 0 ? fitted : std::ceil(label.font().lineHeight());
    };
    auto textWidth = [](const Label& label) { return label.sizeThatFits({0, 0}).width; };

    if (style_ == TableViewCellStyle::Value2) {
        // Done once, on the first layout; from then on tintColorDidChange keeps the colour up to
        // date.
        if (!appliedLabelTint_) {
            appliedLabelTint_ = tintColor();
            textLabel_->setTextColor(*appliedLabelTint_);
        }
        imageView_->setHidden(true);
        const double th = lineHeight(*textLabel_), dh = lineHeight(*detailTextLabel_);
        textLabel_->setFrame({left, cb.minY() + std::round((h - th) / 2), kValue2Column, th});
        // With a 15 point margin and no indentation the title column spans 15 to 106 and the
        // detail starts at 112. This style never shows the image, even when one is set.
        const double dx = left + kValue2Column + 6;
        detailTextLabel_->setFrame({dx, cb.minY() + std::round((h - dh) / 2), std::max(0.0, right - dx), dh});
        return;
    }

    // The image at the left, the labels after it.
    double x = left;
    const bool hasImage = imageView_->image() != nullptr;
    imageView_->setHidden(!hasImage);
    if (hasImage) {
        cg::Size s = imageView_->image()->size();
        // Images are only scaled down, keeping their proportions: 60 x 60 in a 44 point row
        // becomes 44 x 44, and with a margin of 15 the text then starts at 15 + 44 + 15 = 74.
        // Smaller images keep their size.
        if (s.height > h && s.height > 0) s = {s.width * h / s.height, h};
        imageView_->setFrame({x, cb.minY() + std::round((h - s.height) / 2), s.width, s.height});
        x = imageView_->frame().maxX() + margin;
    }
    const double avail = std::max(0.0, right - x);

    switch (style_) {
        case TableViewCellStyle::Default: {
            const double th = lineHeight(*textLabel_);
            textLabel_->setFrame({x, cb.minY() + std::round((h - th) / 2), avail, th});
            break;
        }
        case TableViewCellStyle::Value1: {
            const double gap = 8;
            const double th = lineHeight(*textLabel_), dh = lineHeight(*detailTextLabel_);
            double tw = std::min(textWidth(*textLabel_), avail);
            double dw = std::min(textWidth(*detailTextLabel_), avail);
            if (tw + gap + dw > avail) {
                // Both are cut: the detail keeps at most half, the title the rest.
                dw = std::min(dw, std::max(0.0, std::max(avail / 2, avail - tw - gap)));
                tw = std::max(0.0, avail - dw - gap);
            }
            textLabel_->setFrame({x, cb.minY() + std::round((h - th) / 2), tw, th});
            detailTextLabel_->setFrame({right - dw, cb.minY() + std::round((h - dh) / 2), dw, dh});
            break;
        }
        case TableViewCellStyle::Subtitle: {
            const double th = lineHeight(*textLabel_);
            // An empty detail counts as zero high, so the title alone is centred. Otherwise both
            // are centred as one block: heights of 21 and 15 in a 44 point row put the title at y
            // = 4 and the detail at y = 25.
            const double dh = detailTextLabel_->text().empty() ? 0 : lineHeight(*detailTextLabel_);
            const double top = cb.minY() + std::round((h - th - dh) / 2);
            textLabel_->setFrame({x, top, avail, th});
            detailTextLabel_->setFrame({x, top + th, avail, dh});
            break;
        }
        case TableViewCellStyle::Value2:
            break;
    }
}

// Returns the given width unchanged; only the height is computed. Just a Subtitle cell with detail
// text can grow beyond the default row height, and the image, custom content and accessory are not
// considered.
cg::Size TableViewCell::sizeThatFits(cg::Size size) const {
    double height = kTableViewDefaultRowHeight;
    if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_ && !detailTextLabel_->text().empty()) {
        double text = textLabel_->sizeThatFits({0, 0}).height + detailTextLabel_->sizeThatFits({0, 0}).height;
        // 11 points of space above and below the text: lines of 21 and 15 give 36 + 22 = 58. The
        // default row height is the lower limit.
        height = std::max(height, std::ceil(text + 2 * 11));
    }
    return {size.width, height};
}

void TableViewCell::drawRect(cg::Context& context, const cg::Rect&) {
    // A colour set on the cell, or a background view, replaces the white.
    if (backgroundColor() || backgroundView_) return;
    context.save();
    context.setFillColor(Color::white());
    context.beginPath();
    // Uses the same outline as the selection fill, so the two cover the same area and the rounded
    // corners stay unpainted.
    addCellShape(context, bounds(), roundsTop(placement_), roundsBottom(placement_));
    context.fillPath();
    context.restore();
}

}  // namespace ui
