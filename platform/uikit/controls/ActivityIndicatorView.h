#pragma once
// ui::ActivityIndicatorView: the spinning wheel. Made stopped; with hidesWhenStopped (the
// default) it is hidden while stopped and shown by startAnimating. The wheel's phase follows
// the platform clock, so every snapshot shows where it has turned to; a turning wheel that was
// drawn asks to be drawn again when its next spoke leads (a timer of the main run loop), so that
// a window shows it turn. A wheel that is not drawn (hidden, off screen) asks for nothing.

#include <cstdint>

#include "platform/uikit/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray, Medium, Large };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    // A medium grey indicator in the frame.
    explicit ActivityIndicatorView(const cg::Rect& frame);
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle style() const { return style_; }
    // Also resizes the view to the style's size (37 points for the large ones, else 20).
    void setStyle(ActivityIndicatorViewStyle style);
    // The spokes' colour (white or grey by style when unset).
    Color color() const;
    void setColor(const std::optional<Color>& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    static double sizeForStyle(ActivityIndicatorViewStyle style);
    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double started_ = 0;
    std::uint64_t nextSpokeTimer_ = 0;  // the main run loop's timer of the next redraw
};

}  // namespace ui
