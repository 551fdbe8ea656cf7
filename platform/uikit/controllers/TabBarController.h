#pragma once
// A container that shows one of several controllers at a time, chosen by a tab bar along its
// bottom edge (which may be hidden). The selected controller's view fills the area above the
// tab bar (all of it when the bar is hidden).
//
// Switching tabs while the tab bar controller is on screen calls, in the platform's order:
// new.viewWillAppear, old.viewWillDisappear, old.viewDidDisappear, new.viewDidAppear.
// The delegate is asked (shouldSelect) and told (didSelect) only for the user's taps on the
// tab bar, not for selections made in code. Selecting the tab that is already selected
// changes nothing (a tap on it still tells the delegate).

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/uikit/controllers/TabBar.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& tabBarController, ViewController& controller) {
        (void)tabBarController;
        (void)controller;
        return true;
    }
    virtual void didSelectViewController(TabBarController& tabBarController, ViewController& controller) {
        (void)tabBarController;
        (void)controller;
    }
};

class TabBarController : public ViewController, public TabBarDelegate {
public:
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    // The selected controller stays selected when it is in the new list; otherwise the first is.
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                            bool animated = false);

    // NotFound when there are no controllers.
    std::size_t selectedIndex() const { return selected_; }
    // Out of range: nothing happens.
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    // The bar (loads the view).
    std::shared_ptr<TabBar> tabBar();

    std::weak_ptr<TabBarControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    // TabBarDelegate: a tap on the bar.
    void didSelectItem(TabBar& tabBar, TabBarItem& item) override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
    void layoutContentViews() override;

private:
    friend class ViewController;
    // Shows the controller at `index` in place of the one shown now (with appearance calls
    // when on screen).
    void show(std::size_t index);
    void refreshTabBar();
    cg::Rect contentFrame() const;

    std::vector<std::shared_ptr<ViewController>> controllers_;
    std::size_t selected_ = NotFound;
    std::shared_ptr<TabBar> tabBar_;
    std::weak_ptr<ViewController> shown_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
