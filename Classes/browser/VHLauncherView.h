#pragma once
// VHLauncherView: the browser's icon grid, columnCount x rowCount cells (VHLauncherButton), each
// centred in one of the equal parts of the grid. It knows nothing of entries: it asks its delegate
// for each cell's picture and name, and reports taps and long presses (0.8 s) by cell index;
// cells that show nothing ignore both. Main thread only; the delegate is not owned.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"

class VHLauncherButton;
namespace ui {
class GestureRecognizer;
}

class VHLauncherViewDelegate {
public:
    virtual ~VHLauncherViewDelegate() = default;
    // The cell's picture and whether it is a thumbnail; none for an empty cell.
    struct CellImage {
        ui::ImagePtr image;
        bool isThumnail = false;
    };
    virtual std::optional<CellImage> getImageFromCellIndex(std::int64_t index) = 0;
    virtual std::string getNameFromCellIndex(std::int64_t index) = 0;
    virtual void didSelectIndexShort(std::int64_t index) = 0;
    virtual void didSelectIndexLongth(std::int64_t index) = 0;
};

class VHLauncherView : public ui::View {
public:
    static constexpr double kLongPressDuration = 0.8;

    // A grid with no cells.
    explicit VHLauncherView(const cg::Rect& frame);
    // The grid with its cells (none for a count below 1), empty frame.
    static std::shared_ptr<VHLauncherView> create(std::int64_t columnCount, std::int64_t rowCount);

    void setFrame(const cg::Rect& frame) override;
    void reloadData();
    // Asks the delegate again for one cell (a thumbnail that came for it); nothing for an index
    // out of the grid.
    void reloadCell(std::int64_t index);

    // Raw pointer: the delegate (the browser) owns this view and outlives it.
    void setDelegate(VHLauncherViewDelegate* delegate) { delegate_ = delegate; }
    VHLauncherViewDelegate* delegate() const { return delegate_; }
    std::int64_t columnCount() const { return columnCount_; }
    std::int64_t rowCount() const { return rowCount_; }
    const std::vector<std::shared_ptr<VHLauncherButton>>& buttons() const { return buttons_; }

    void clickShort(VHLauncherButton& button);
    void clickLong(ui::GestureRecognizer& recognizer);

private:
    std::int64_t columnCount_ = 0;
    std::int64_t rowCount_ = 0;
    std::vector<std::shared_ptr<VHLauncherButton>> buttons_;
    VHLauncherViewDelegate* delegate_ = nullptr;
};
