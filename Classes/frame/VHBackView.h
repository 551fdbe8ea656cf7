#pragma once
// VHBackView: a grouped panel (light white / dark 28,28,30) with lineNumber rows divided by
// lineNumber + 1 separator lines (VHBackViewLine, 188,187,193, tags 5000 ... 5000 + n). The
// first line lies on the top edge and the last on the bottom edge; setFrame places them.
//
// Main thread only, except that changeNumber holds the panel's own lock while it adds or
// removes lines.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/uikit/View.h"

class VHBackViewLine : public ui::View {
public:
    VHBackViewLine() = default;
    explicit VHBackViewLine(const cg::Rect& frame) : ui::View(frame) {}
    static std::shared_ptr<VHBackViewLine> createNewVHBackViewLine();
};

class VHBackView : public ui::View {
public:
    static constexpr int kFirstLineTag = 5000;

    VHBackView() = default;
    explicit VHBackView(const cg::Rect& frame) : ui::View(frame) {}

    // nullptr when rows is below 1.
    static std::shared_ptr<VHBackView> createNewVHBackView(std::int64_t rows);

    void setFrame(const cg::Rect& frame) override;
    // Adds or removes lines for n rows (nothing for n < 1 or the current count); does not place
    // them: the caller sets the frame again.
    void changeNumber(std::int64_t n);
    std::int64_t lineNumber() const { return lineNumber_; }
    void setLineNumber(std::int64_t n) { lineNumber_ = n; }

private:
    std::int64_t lineNumber_ = 0;
    std::recursive_mutex lock_;
};
