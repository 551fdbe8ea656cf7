#pragma once
// ui::TableViewCell: one row of a table view. It draws itself: background (white, or the
// backgroundView), the selected background while selected or highlighted (grey for the Gray,
// Blue and Default selection styles; nothing for None; or the selectedBackgroundView), the
// separator at its bottom edge as its placement says, and the accessory at its right edge.
//
// Layout of the standard styles, inside contentView (which is the cell's bounds less the
// accessory and, while editing, the editing control):
//   Default   imageView at the left, textLabel after it (17 pt), no detailTextLabel;
//   Value1    textLabel left (17 pt), detailTextLabel right-aligned at the right (17 pt, grey);
//   Value2    textLabel right-aligned in a 91 pt column (12 pt bold, tint colour), detail after it;
//   Subtitle  textLabel (17 pt) over detailTextLabel (12 pt).
// The labels and the image view are made when the cell is made and are subviews of contentView
// (the image view only shows while it has an image). Margins: 15 points left and right (16 on a
// cell wider than 320 + the indentation: indentationLevel * indentationWidth (default 10)).
//
// Accessories (right edge, vertically centred): DisclosureIndicator a grey chevron, Checkmark a
// tick in the tint colour, DetailButton an "i" circle in the tint colour, DetailDisclosureButton
// both; accessoryView replaces the accessory type when set. A tap on a detail button calls the
// action the table set (setAccessoryButtonAction), never a selection.
//
// Editing (set by the table): an editing control at the left (a red circle with a white bar for
// the Delete editing style, a green one with a plus for Insert) moves the content right by 38
// points; the editingAccessoryType/View replaces the accessory while editing. The delete
// confirmation (a red button at the right edge with the table's title, content moved left by its
// width) shows on a swipe or on a tap of the editing control; the table owns those decisions and
// calls showDeleteConfirmation / hideDeleteConfirmation.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/TableViewTypes.h"

namespace ui {

class Label;
class ImageView;
class Button;

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           const std::string& reuseIdentifier = {});
    // A cell with a frame (used for cells made outside tables); style Default.
    explicit TableViewCell(const cg::Rect& frame, const std::string& reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called by the table just before dequeue hands the cell out again: ends highlight,
    // selection, editing and the delete confirmation, without animation. Subclasses call it.
    virtual void prepareForReuse();

    // ---------------------------------------------------------------- content
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // nullptr for the Default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const std::shared_ptr<View>& view);

    // ---------------------------------------------------------------- accessory
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(const std::shared_ptr<View>& view);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> editingAccessoryView() const { return editingAccessoryView_; }
    void setEditingAccessoryView(const std::shared_ptr<View>& view);

    // ---------------------------------------------------------------- state
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool on) { showsReorderControl_ = on; }
    bool shouldIndentWhileEditing() const { return shouldIndentWhileEditing_; }
    void setShouldIndentWhileEditing(bool on);
    long indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(long level);
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width);
    // nullopt: the table's inset.
    std::optional<EdgeInsets> separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const std::optional<EdgeInsets>& inset);

    // ---------------------------------------------------------------- set by the table view
    const TableViewCellPlacement& placement() const { return placement_; }
    void setPlacement(const TableViewCellPlacement& placement);
    // The editing style shown by the editing control while editing (None: no control).
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(TableViewCellEditingStyle style);
    // Called when the editing control is tapped.
    void setEditingControlAction(std::function<void()> action) { editingControlAction_ = std::move(action); }
    // Called when a detail button of the accessory is tapped.
    void setAccessoryButtonAction(std::function<void()> action) {
        accessoryButtonAction_ = std::move(action);
    }
    // Shows the red confirmation button with `title`; `onConfirm` runs when it is tapped.
    void showDeleteConfirmation(const std::string& title, std::function<void()> onConfirm,
                                bool animated = true);
    void hideDeleteConfirmation(bool animated = true);
    bool isShowingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    // The confirmation button while shown (for tests and for the table's hit testing).
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return deleteButton_; }

    // ---------------------------------------------------------------- view
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    cg::Size sizeThatFits(cg::Size size) const override;

    std::shared_ptr<View> hitTest(cg::Point point, Event* event) override;
    void didMoveToSuperview() override;
    void tintColorDidChange() override;

private:
    void build();
    // Puts the cell's own subviews in place, in drawing order (once the cell is held by a
    // shared_ptr; subviews cannot be added from the constructor).
    void syncSubviews();
    // Rebuilds the accessory shown for the current type/view and editing state.
    void updateAccessory();
    void updateSelectionBackground(bool animated);
    bool showsEditingControl() const;
    // Left and right margin of the standard layouts.
    double horizontalMargin() const;
    void layoutLabels(const cg::Rect& content);
    // Redoes the layout, animated over `duration` when `animated`.
    void relayout(bool animated, double duration);

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> editingAccessoryView_;
    std::shared_ptr<View> accessoryHolder_;  // the drawn accessory (type) or the accessory view
    std::shared_ptr<View> editingControl_;
    std::shared_ptr<Button> deleteButton_;
    std::shared_ptr<Button> leavingDeleteButton_;      // sliding out after hideDeleteConfirmation
    std::shared_ptr<View> defaultSelectedBackground_;  // the grey of the Gray/Blue/Default styles
    std::shared_ptr<View> separatorView_;              // draws the separator lines above backgrounds
    std::function<void()> deleteAction_;
    std::optional<Color> appliedLabelTint_;  // the tint given to a Value2 textLabel
    bool accessoryDirty_ = true;
    bool selectionShown_ = false;
    std::function<void()> editingControlAction_;
    std::function<void()> accessoryButtonAction_;
    TableViewCellPlacement placement_;
    std::optional<EdgeInsets> separatorInset_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    long indentationLevel_ = 0;
    double indentationWidth_ = 10.0;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsReorderControl_ = false;
    bool shouldIndentWhileEditing_ = true;
};

}  // namespace ui
