#pragma once
// ui::ProgressView: a thin bar filled to `progress` (0...1; values outside are clamped).
// The default style draws a grey track under the tint-coloured fill; the bar style leaves
// the track clear. A new progress view is 2 points high.

#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"

namespace ui {

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
public:
    static constexpr double kHeight = 2;

    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    explicit ProgressView(const cg::Rect& frame);
    ~ProgressView() override;

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style);
    float progress() const { return progress_; }
    void setProgress(float progress, bool animated = false);

    std::optional<Color> progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const std::optional<Color>& color);
    std::optional<Color> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(const std::optional<Color>& color);
    ImagePtr progressImage() const { return progressImage_; }
    void setProgressImage(ImagePtr image);
    ImagePtr trackImage() const { return trackImage_; }
    void setTrackImage(ImagePtr image);

    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    ProgressViewStyle style_ = ProgressViewStyle::Default;
    float progress_ = 0;
    std::optional<Color> progressTint_;
    std::optional<Color> trackTint_;
    ImagePtr progressImage_;
    ImagePtr trackImage_;
};

}  // namespace ui
