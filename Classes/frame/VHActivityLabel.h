#pragma once
// VHActivityLabel: the dark rounded activity box with a title, a progress bar and a spinner
// (206 x 60 on a tablet, 160 x 60 on a phone). Main thread only.

#include <memory>
#include <string>

#include "platform/uikit/View.h"

namespace ui {
class Label;
class ProgressView;
class ActivityIndicatorView;
}

class VHActivityLabel : public ui::View {
public:
    VHActivityLabel() = default;
    // Builds the box; the spinner is already spinning.
    static std::shared_ptr<VHActivityLabel> initNewVHActivityLabel();

    void setText(const std::string& text);
    void setProgress(float progress);
    float progress() const;

    const std::shared_ptr<ui::Label>& labTitle() const { return labTitle_; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

private:
    void build(bool tablet);

    std::shared_ptr<ui::Label> labTitle_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
};
