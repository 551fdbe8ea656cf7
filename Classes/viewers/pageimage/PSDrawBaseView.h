#pragma once
// PSDrawBaseView: the common base of the annotation items (line, rectangle, curve, text).
//
// An item is not a view: it keeps its own geometry in the page image's point space (origin top
// left, y down) and draws itself into the context the page's drawing layer hands it. The base
// owns the selection state, the selection box with its handle squares, the hit test that turns
// a touch into a press status, the state of one editing gesture (move, stretch along one axis,
// or scale-and-rotate about a corner) and its preview, the move limit, the rubber-band
// rectangle and the value readers of the annotation XML.
//
// Press status: -1 none; 0..8 the grid points of the selection box (k = 3 * row + col);
// 9 the body. A coordinate equal to kUnset (100,000,000) is not set in the current gesture.
//
// Threads: main thread only. Items have no lock of their own; the page's item list serialises
// access (PSItemArray). The delegate (the page canvas) is held weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace cg {
class Context;
}

// The page canvas, as the items see it.
class PSDrawBaseViewDelegate {
public:
    virtual ~PSDrawBaseViewDelegate() = default;
    // The drawing space's bounds.
    virtual cg::Rect getViewBounds() = 0;
    // The size proportion p (handle sizes, tolerances): min(width, height) / 600 on the canvas.
    virtual double getSizeProportion() = 0;
    // Redraw the page layer.
    virtual void setViewNeedDisplay() = 0;
};

class PSDrawBaseView {
public:
    static constexpr double kUnset = 100'000'000.0;  // U

    PSDrawBaseView();
    virtual ~PSDrawBaseView() = default;
    PSDrawBaseView(const PSDrawBaseView&) = delete;
    PSDrawBaseView& operator=(const PSDrawBaseView&) = delete;

    // Draws the selection box and the handles of a selected item; the kinds call it first.
    virtual void drawInContext(cg::Context& context);
    // The part of the page that drawing the item into `context` now can touch; nothing when the
    // item cannot tell, and then it is always drawn. A selected item or one in a gesture (its
    // box, handles and preview) answers nothing; so does any kind that does not say otherwise.
    std::optional<cg::Rect> paintedArea(const cg::Context& context) const;
    // Whether the item lies inside a rubber-band rectangle; the base answers false.
    virtual bool viewIsInRect(const cg::Rect& rect) const;
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    // The selection box; the base answers the zero rectangle.
    virtual cg::Rect getCurrentSelectRect() const;
    // Hit test: the press status at q of a selected item, -1 for an unselected one.
    virtual std::int32_t getPSSelectViewPressStatus(cg::Point q) const;
    // The gesture's steps; the press status is already in currentPressStatus().
    virtual void setPSSelectViewPressStatusUseStartPoint(cg::Point q);
    virtual void setPSSelectViewPressStatusUseMovePoint(cg::Point q);
    // The base only clears the gesture state; the kinds first apply the gesture to their points.
    virtual void setPSSelectViewPressStatusUseEndPoint(cg::Point q);
    // Appends the item's element of the annotation XML; the base appends nothing, nor does
    // anything happen for a missing text.
    virtual void writeXMLString(std::string* xml) const;
    // Applies a new colour and width to a selected item; the base does nothing.
    virtual void updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width);

    // ---------------------------------------------------------------- value readers of the XML
    // Four numbers alpha, red, green, blue (0..255) after spaces are removed; nothing otherwise.
    static std::optional<ui::Color> parsecolorFromXmlString(const std::optional<std::string>& text);
    // The leading integer after spaces are removed; 0 for a missing or empty text.
    static double parseweightFromXmlString(const std::optional<std::string>& text);
    static std::string parseTextFromXmlString(const std::optional<std::string>& text);
    // The leading integer in 64 bits.
    static std::int64_t parseIntegerFromXmlString(const std::optional<std::string>& text);
    // "x,y" (leading integers after spaces are removed); (0, 0) unless there are two parts.
    static cg::Point parsePointFromXmlString(const std::optional<std::string>& text);
    static cg::Point parsePointNSValueFromXmlString(const std::optional<std::string>& text) {
        return parsePointFromXmlString(text);
    }

    // The rubber-band rectangle widened by ten page sizes where it reaches the page margins.
    cg::Rect getBorderRect(const cg::Rect& rect) const;
    // The delegate's bounds inset by min(width, height) / 40 on every side.
    cg::Rect getMoveNeedInRect() const;
    // The gesture's point transform (the same for every shape kind); q unchanged when the
    // value the press status needs is not set.
    cg::Point exePoint(cg::Point q) const;
    // Whether the value that the current press status needs for its transform is set.
    bool gestureValueIsSet() const;

    // The handle squares drawn: all nine, or only the middle row (a text item).
    virtual bool drawsOnlyMiddleHandleRow() const { return false; }
    // The shift of a move gesture drawn so far (basePointMoveEnd - basePointMoveStart).
    cg::Point moveShift() const;
    // The corner of `box` that stays during a corner gesture of `status` (0, 2, 6 or 8).
    static cg::Point fixedCorner(const cg::Rect& box, std::int32_t status);
    static bool isCornerStatus(std::int32_t status) {
        return status == 0 || status == 2 || status == 6 || status == 8;
    }

    // ---------------------------------------------------------------- accessors
    std::int32_t currentPressStatus() const { return currentPressStatus_; }
    void setCurrentPressStatus(std::int32_t status) { currentPressStatus_ = status; }
    std::shared_ptr<PSDrawBaseViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PSDrawBaseViewDelegate> delegate) { delegate_ = std::move(delegate); }
    double baseLineY() const { return baseLineY_; }
    double baseLineH() const { return baseLineH_; }
    double baseLineHBei() const { return baseLineHBei_; }
    double baseLineX() const { return baseLineX_; }
    double baseLineW() const { return baseLineW_; }
    double baseLineWBei() const { return baseLineWBei_; }
    double baseDisOld() const { return baseDisOld_; }
    double baseDisScale() const { return baseDisScale_; }
    double baseAngleOld() const { return baseAngleOld_; }
    double baseAngleRotate() const { return baseAngleRotate_; }
    cg::Point basePointCenter() const { return basePointCenter_; }
    cg::Point basePointStart() const { return basePointStart_; }
    cg::Point basePointMoved() const { return basePointMoved_; }
    cg::Point basePointMoveStart() const { return basePointMoveStart_; }
    cg::Point basePointMoveEnd() const { return basePointMoveEnd_; }
    cg::Point max_float_point() const { return maxFloatPoint_; }

protected:
    // paintedArea of an unselected item between gestures; the base answers nothing.
    virtual std::optional<cg::Rect> restingPaintedArea(const cg::Context& context) const;
    // The size proportion from the delegate (1 without one) and its bounds (zero without one).
    double sizeProportion() const;
    cg::Rect delegateBounds() const;
    void askRedraw() const;
    void resetGestureValues();

private:
    bool isSelected_ = false;
    std::int32_t currentPressStatus_ = -1;
    std::weak_ptr<PSDrawBaseViewDelegate> delegate_;
    double baseLineY_ = 0;
    double baseLineH_ = 0;
    double baseLineHBei_ = 0;
    double baseLineX_ = 0;
    double baseLineW_ = 0;
    double baseLineWBei_ = 0;
    double baseDisOld_ = 0;
    double baseDisScale_ = 0;
    double baseAngleOld_ = 0;
    double baseAngleRotate_ = 0;
    cg::Point basePointCenter_;
    cg::Point basePointStart_;
    cg::Point basePointMoved_;
    cg::Point basePointMoveStart_;
    cg::Point basePointMoveEnd_;
    cg::Point maxFloatPoint_{kUnset, kUnset};
};

// The containment rule of the items: on or right of the left edge, on or below the top edge,
// strictly left of the right edge and strictly above the bottom edge.
bool psRectContainsPoint(const cg::Rect& rect, cg::Point p);
// Truncation toward zero for the XML, limited to 64 bits (NaN gives 0).
std::int64_t psTruncate(double value);

