#pragma once
// ui::SegmentedControl: a row of segments (each a title or an image), one of which is selected.
//
// A tap on an enabled segment selects it and sends ValueChanged when the selection changed; a
// momentary control shows no lasting selection, so every tap on a segment sends ValueChanged
// (selectedSegmentIndex still answers the segment tapped). Setting the selection from code
// sends nothing. Disabled segments (setEnabledForSegmentAtIndex) ignore taps.
//
// Widths: segments given a width keep it; the others share the rest equally, or in proportion
// to their content with apportionsSegmentWidthsByContent. Titles are drawn in the tint colour
// (white on the selected segment) unless title text attributes for the state say otherwise;
// images are drawn as templates in the same colours unless they are AlwaysOriginal.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/TitleTextAttributes.h"

namespace ui {

class SegmentedControl : public Control {
public:
    static constexpr std::int64_t NoSegment = -1;
    static constexpr double kHeight = 32;

    SegmentedControl();
    explicit SegmentedControl(const std::vector<std::string>& titles);
    explicit SegmentedControl(const std::vector<ImagePtr>& images);
    ~SegmentedControl() override;

    // ---------------------------------------------------------------- segments
    std::size_t numberOfSegments() const { return segments_.size(); }
    // index is clamped to the number of segments.
    void insertSegmentWithTitle(const std::string& title, std::size_t index, bool animated = false);
    void insertSegmentWithImage(ImagePtr image, std::size_t index, bool animated = false);
    void removeSegmentAtIndex(std::size_t index, bool animated = false);
    void removeAllSegments();

    // Out-of-range indexes are ignored (setters) or answer nothing (getters).
    void setTitle(const std::optional<std::string>& title, std::size_t index);
    std::optional<std::string> titleForSegmentAtIndex(std::size_t index) const;
    void setImage(ImagePtr image, std::size_t index);
    ImagePtr imageForSegmentAtIndex(std::size_t index) const;
    // 0: automatic.
    void setWidth(double width, std::size_t index);
    double widthForSegmentAtIndex(std::size_t index) const;
    void setContentOffset(cg::Size offset, std::size_t index);
    cg::Size contentOffsetForSegmentAtIndex(std::size_t index) const;
    void setEnabledForSegmentAtIndex(bool enabled, std::size_t index);
    bool isEnabledForSegmentAtIndex(std::size_t index) const;

    // ---------------------------------------------------------------- selection
    virtual std::int64_t selectedSegmentIndex() const { return selected_; }
    // NoSegment, or an index below numberOfSegments (others are ignored).
    virtual void setSelectedSegmentIndex(std::int64_t index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on);
    bool apportionsSegmentWidthsByContent() const { return apportions_; }
    void setApportionsSegmentWidthsByContent(bool on);

    // ---------------------------------------------------------------- look
    void setTitleTextAttributes(const std::optional<TitleTextAttributes>& attributes, ControlState state);
    // The exact state's, else the Normal state's.
    std::optional<TitleTextAttributes> titleTextAttributesForState(ControlState state) const;
    std::optional<Color> selectedSegmentTintColor() const { return selectedTint_; }
    void setSelectedSegmentTintColor(const std::optional<Color>& color);

    // The segment under a point (own coordinates), or NoSegment.
    std::int64_t segmentIndexAtPoint(cg::Point point) const;
    // The frame of each segment in the bounds.
    std::vector<cg::Rect> segmentFrames() const;
    // The segment drawn highlighted now (under the finger), or NoSegment.
    std::int64_t highlightedSegmentIndex() const { return highlightedSegment_; }

    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

    bool beginTracking(Touch& touch, Event* event) override;
    bool continueTracking(Touch& touch, Event* event) override;
    void endTracking(Touch* touch, Event* event) override;
    void cancelTracking(Event* event) override;
    bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const override;

private:
    struct Segment {
        std::optional<std::string> title;
        ImagePtr image;
        double width = 0;
        cg::Size offset;
        bool enabled = true;
    };
    void insert(Segment s, std::size_t index);
    Font titleFont(ControlState state) const;
    double contentWidth(const Segment& s) const;
    void changed();

    std::vector<Segment> segments_;
    std::int64_t selected_ = NoSegment;
    std::int64_t highlightedSegment_ = NoSegment;
    bool momentary_ = false;
    bool apportions_ = false;
    std::map<ControlState, std::optional<TitleTextAttributes>> titleAttributes_;
    std::optional<Color> selectedTint_;
};

}  // namespace ui
