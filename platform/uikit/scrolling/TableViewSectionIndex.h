#pragma once
// The section index strip of a table view: a thin column of titles at the right edge of the
// table's visible area. A tap or a drag on it reports the title under the finger (index and
// title) through the action the table sets; the table decides where to scroll.
//
// The titles are spread evenly over the strip's height (at most one line of 11 pt bold text
// each, centred vertically as a block). The strip keeps its touches: its own pan recognizes a
// drag on it before the table's scroll pan does.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

namespace ui {

class PanGestureRecognizer;

class TableViewSectionIndex : public View {
public:
    using Action = std::function<void(long index, const std::string& title)>;

    explicit TableViewSectionIndex(const cg::Rect& frame);
    ~TableViewSectionIndex() override;

    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(const std::vector<std::string>& titles);
    // nullopt: the tint colour.
    void setTitleColor(const std::optional<Color>& color);
    void setAction(Action action) { action_ = std::move(action); }

    // The index of the title at a height (its own coordinates), clamped to the titles;
    // nullopt without titles.
    std::optional<long> indexAtPoint(cg::Point point) const;
    // Where a title is drawn (its own coordinates).
    cg::Rect rectForTitle(long index) const;

    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void tintColorDidChange() override { setNeedsDisplay(); }

private:
    void report(cg::Point point);

    std::vector<std::string> titles_;
    std::optional<Color> titleColor_;
    Action action_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::optional<long> lastReported_;
};

}  // namespace ui
