#pragma once
// ui::ImageView: shows an image, scaled into its bounds by the view's contentMode
// (ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top ... BottomRight).
//
// Made with an image, the view takes the image's size. It shows highlightedImage while
// highlighted (when there is one), and the frames of animationImages while animating: each
// frame for animationDuration / frames seconds of the platform clock, repeated
// animationRepeatCount times (0: until stopped). Template images are drawn in the tint colour.
// Like the platform's, an image view takes no touches by default.

#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const cg::Rect& frame);
    explicit ImageView(ImagePtr image, ImagePtr highlightedImage = nullptr);
    ~ImageView() override;

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    const ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<ImagePtr> images);
    // 0 means 1/30 s per frame.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds < 0 ? 0 : seconds; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count < 0 ? 0 : count; }
    void startAnimating();
    void stopAnimating();
    // False again once a finite number of repeats has run out.
    bool isAnimating() const;

    // The image drawn now: the animation frame, the highlighted image, or the image.
    ImagePtr displayedImage() const;

    // Where an image of `imageSize` goes in `bounds` under `mode`.
    static cg::Rect imageRect(ViewContentMode mode, cg::Size imageSize, const cg::Rect& bounds);

    // The image's size (the current size without an image).
    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    double frameDuration() const;
    void stopTimer();

    ImagePtr image_;
    ImagePtr highlightedImage_;
    bool highlighted_ = false;
    std::vector<ImagePtr> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
    ns::RunLoop::TimerId timer_ = 0;
};

}  // namespace ui
