/*
 * Draws a panel's row separators as thin subviews found again by tag, so no list of them is kept.
 * The factory adds one line more than there are rows and records the count; setFrame spreads the
 * lines over the height. A change of the count adds or removes lines at the high end of the tag
 * range.
 */
#include "Classes/frame/VHBackView.h"

#include "Classes/frame/VHCommon+UI.h"

std::shared_ptr<VHBackViewLine> VHBackViewLine::createNewVHBackViewLine() {
    auto line = std::make_shared<VHBackViewLine>(cg::Rect{0, 0, 0, 0});
    line->setBackgroundColor(ui::Color::rgba(188 / 255.0f, 187 / 255.0f, 193 / 255.0f, 1));
    return line;
}

std::shared_ptr<VHBackView> VHBackView::createNewVHBackView(std::int64_t rows) {
    if (rows < 1) return nullptr;
    auto panel = std::make_shared<VHBackView>(cg::Rect{0, 0, 0, 0});
    panel->setBackgroundColor(VHCommonUI::createiOS13UIColor(255, 255, 255, 1, 28, 28, 30, 1));
    for (std::int64_t i = 0; i <= rows; ++i) {
        auto line = VHBackViewLine::createNewVHBackViewLine();
        line->setTag(kFirstLineTag + static_cast<int>(i));
        panel->addSubview(line);
    }
    panel->setLineNumber(rows);
    return panel;
}

void VHBackView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Also keeps the division below from dividing by zero while no rows are recorded.
    if (lineNumber_ < 1) return;
    const double width = frame.size.width;
    const double height = frame.size.height;
    for (std::int64_t i = 0; i <= lineNumber_; ++i) {
        if (auto line = viewWithTag(kFirstLineTag + static_cast<int>(i))) {
            // The last line needs one point inside the panel, hence height - 1: three rows in a
            // height of 133 put the lines at 0, 44, 88 and 132.
            line->setFrame({0, static_cast<double>(i) * (height - 1) / static_cast<double>(lineNumber_), width, 1});
        }
    }
}

void VHBackView::changeNumber(std::int64_t n) {
    std::lock_guard guard(lock_);
    if (n < 1 || n == lineNumber_) return;
    if (n > lineNumber_) {
        // Going from 3 rows to 5 adds tags 5004 and 5005; going from 3 to 1 removes 5002 and 5003.
        // Tags stay contiguous, which setFrame relies on.
        for (std::int64_t i = lineNumber_ + 1; i <= n; ++i) {
            auto line = VHBackViewLine::createNewVHBackViewLine();
            line->setTag(kFirstLineTag + static_cast<int>(i));
            addSubview(line);
        }
    } else {
        for (std::int64_t i = n + 1; i <= lineNumber_; ++i) {
            if (auto line = viewWithTag(kFirstLineTag + static_cast<int>(i))) line->removeFromSuperview();
        }
    }
    lineNumber_ = n;
}
