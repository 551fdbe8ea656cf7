#pragma once
// Two controllers side by side: the primary column on the left, the secondary filling the
// rest. The display mode decides whether the primary shows:
//  - AllVisible: primary at x 0 with primaryColumnWidth(), secondary to its right;
//  - PrimaryHidden: the secondary fills the view, the primary is off screen;
//  - PrimaryOverlay: the secondary fills the view, the primary lies over its left edge;
//  - Automatic: AllVisible in landscape, PrimaryHidden in portrait.
// The primary column is 320 points wide unless a fraction is preferred, kept between the
// minimum and maximum widths (negative values mean "automatic": no bound).
//
// Columns that come on or go off screen while the split view is on screen hear the appearance
// calls; the delegate hears of the new display mode first.

#include <memory>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class SplitViewController;

enum class SplitViewControllerDisplayMode {
    Automatic = 0,
    PrimaryHidden = 1,
    AllVisible = 2,
    PrimaryOverlay = 3
};

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void willChangeToDisplayMode(SplitViewController& split, SplitViewControllerDisplayMode mode) {
        (void)split;
        (void)mode;
    }
};

class SplitViewController : public ViewController {
public:
    static constexpr double kDefaultPrimaryColumnWidth = 320;
    static constexpr double AutomaticDimension = -1;

    SplitViewController();
    ~SplitViewController() override;

    // [primary, secondary]; a list of one has no secondary, extra entries are ignored.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers);
    std::shared_ptr<ViewController> primaryViewController() const;
    std::shared_ptr<ViewController> secondaryViewController() const;
    // Replaces the secondary controller.
    void showDetailViewController(const std::shared_ptr<ViewController>& controller);

    SplitViewControllerDisplayMode preferredDisplayMode() const { return preferredDisplayMode_; }
    void setPreferredDisplayMode(SplitViewControllerDisplayMode mode);
    // Never Automatic.
    SplitViewControllerDisplayMode displayMode() const;

    bool presentsWithGesture() const { return presentsWithGesture_; }
    void setPresentsWithGesture(bool on) { presentsWithGesture_ = on; }
    double preferredPrimaryColumnWidthFraction() const { return fraction_; }
    void setPreferredPrimaryColumnWidthFraction(double fraction);
    double minimumPrimaryColumnWidth() const { return minimumWidth_; }
    void setMinimumPrimaryColumnWidth(double width);
    double maximumPrimaryColumnWidth() const { return maximumWidth_; }
    void setMaximumPrimaryColumnWidth(double width);
    double primaryColumnWidth() const;

    std::weak_ptr<SplitViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SplitViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
    void layoutContentViews() override;

private:
    bool primaryShown(SplitViewControllerDisplayMode mode) const;
    // Brings the columns' views in or out to match the display mode, with appearance calls.
    void syncColumns();
    void layoutColumns();

    std::vector<std::shared_ptr<ViewController>> controllers_;
    SplitViewControllerDisplayMode preferredDisplayMode_ = SplitViewControllerDisplayMode::Automatic;
    SplitViewControllerDisplayMode lastMode_ = SplitViewControllerDisplayMode::Automatic;
    bool presentsWithGesture_ = true;
    double fraction_ = AutomaticDimension;
    double minimumWidth_ = AutomaticDimension;
    double maximumWidth_ = AutomaticDimension;
    std::weak_ptr<SplitViewControllerDelegate> delegate_;
    bool syncing_ = false;
};

}  // namespace ui
