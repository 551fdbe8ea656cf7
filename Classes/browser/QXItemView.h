#pragma once
// QXItemView: one cover of the cover-flow strip (QXSpindralView): an opaque image view of the
// cover's picture with its reflection, always the cover's own rectangle, and the cover's index
// with its offsets from the strip's middle. The strip places the cover's layer in 3-D.
//
// Main thread only; held by the strip (std::shared_ptr).

#include <cstdint>
#include <memory>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/ImageView.h"

class QXItemView : public ui::View {
public:
    static constexpr double kCoverSpacing = 231;

    // initWithFrame: an opaque cover without background colour, with its image view.
    static std::shared_ptr<QXItemView> create(const cg::Rect& frame);
    explicit QXItemView(const cg::Rect& frame);

    std::int64_t number() const { return number_; }
    // The index; the horizontal position follows it (index x the cover spacing).
    void setNumber(std::int64_t number);
    double horizontalPosition() const { return horizontalPosition_; }
    void setHorizontalPosition(double v) { horizontalPosition_ = v; }
    double verticalPosition() const { return verticalPosition_; }
    void setVerticalPosition(double v) { verticalPosition_ = v; }
    double originalImageHeight() const { return originalImageHeight_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    // Shows the image (with its reflection below it): the cover takes the image's size, and its
    // vertical offset centres the part above the reflection on the strip's middle.
    void setImage(const ui::ImagePtr& image, double originalImageHeight, double reflectionFraction);
    // The image view keeps the cover's rectangle.
    void setFrame(const cg::Rect& frame) override;

    // The size that fits the image into the box keeping its proportions (not used by the strip).
    static cg::Size calculateNewSize(cg::Size original, cg::Size boundingBox);

private:
    void makeImageView();
    std::int64_t number_ = 0;
    double horizontalPosition_ = 0;
    double verticalPosition_ = 0;
    double originalImageHeight_ = 0;
    std::shared_ptr<ui::ImageView> imageView_;
};
