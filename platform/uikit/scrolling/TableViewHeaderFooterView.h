#pragma once
// ui::TableViewHeaderFooterView: the view a table shows above or below a section, either one
// the delegate gives or one the table makes for a section title.
//
// The table calls setTableStyle() before it shows the view; that decides the look:
//   Plain      header and footer: textLabel bold 17 pt black, 15 points from the left, centred
//              vertically, on a light grey background (RGB 247 247 247).
//   Grouped    header: textLabel 13 pt grey (RGB 109 109 114), shown upper-cased (the text
//              set on the label stays as set), 15 points from the left (20 for InsetGrouped),
//              its baseline area ending 7 points above the bottom edge (the first row).
//              footer: textLabel 13 pt grey, as many lines as it needs, starting 7 points below
//              the top edge (the last row). No background of its own.
// backgroundView, when set, is put behind everything and sized to the bounds; it replaces the
// style's background. detailTextLabel is made on first use and laid out under the textLabel.
// The labels are subviews of contentView, which fills the view.
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/TableViewTypes.h"

namespace ui {

class Label;

class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(const std::string& reuseIdentifier = {});
    ~TableViewHeaderFooterView() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called by the table before a dequeue hands the view out again. Subclasses call it.
    virtual void prepareForReuse();

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Made on first use.
    const std::shared_ptr<Label>& detailTextLabel();

    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);

    // Set by the table before the view is shown.
    void setTableStyle(TableViewStyle style, bool isHeader);
    TableViewStyle tableStyle() const { return tableStyle_; }
    bool isHeader() const { return isHeader_; }

    // The text as the view shows it (upper-cased for a grouped header).
    std::string displayedText() const;

    // The standard look's values, for the table's own layout.
    static Font font(TableViewStyle style);
    static Color textColor(TableViewStyle style);
    static Color plainBackgroundColor();
    // The left margin for the text in a table of `style`.
    static double leftMargin(TableViewStyle style);
    // The gap between a grouped title and the rows (above the first row, below the last).
    static constexpr double kGroupedTitleGap = 7.0;

    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    // Height for the text within `size.width` (width kept).
    cg::Size sizeThatFits(cg::Size size) const override;
    void tintColorDidChange() override;
    void didMoveToSuperview() override;

private:
    void attachSubviews();
    void applyStyle();

    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<View> backgroundView_;
    TableViewStyle tableStyle_ = TableViewStyle::Plain;
    bool isHeader_ = true;
    bool styled_ = false;
};

}  // namespace ui
