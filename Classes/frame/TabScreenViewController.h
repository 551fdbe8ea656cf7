#pragma once
// TabScreenViewController: what the main window asks of the screens in its tabs. The main window
// calls these hooks when tabs are tapped, after sign-in, when the left column is hidden or shown
// and before sign-out; every tab screen derives from this class and overrides the hooks it
// answers (the bodies here do nothing, as for a screen that does not answer them).
//
// Until a subsystem's library installs the screen of a tab (through the main window's factory
// slots), the tab holds a placeholder: a plain page that shows the tab's title, answers every
// hook and records each call in hookLog(), so the frame can be checked and shown. A placeholder
// of a right tab says which tab it stands for through rightTabKind(), as the real screen does.
//
// Main thread only; held by std::shared_ptr like every controller.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"

namespace ui {
class Label;
}

class TabScreenViewController : public VHViewController {
public:
    TabScreenViewController() = default;

    // The screen comes on screen through its tab (or a sign-in), or leaves it.
    virtual void doManualWillAppear() {}
    virtual void doManualWillDisAppear() {}
    // The screen comes back through its tab within the same sign-in: by default what any
    // appearance does; a screen that keeps where the person was (the file browser's open folder)
    // shows it again instead of starting over.
    virtual void doManualWillAppearFromTab() { doManualWillAppear(); }
    // The layout metrics changed (the left column was hidden or shown).
    virtual void refreshStyle() {}
    // A sign-in finished: start the notice animations.
    virtual void startAnimatingNotification() {}
    // The application came back: the paste button and the search state follow the pasteboard
    // and the session; a screen that runs a timer of the day checks it again.
    virtual void showPasteBtn() {}
    virtual void updateSearchStatus() {}
    virtual void isTurnOffFromTime() {}
    // The offline policy changed: the offline button is drawn again.
    virtual void reSetOfflineBtn() {}

    std::string className() const override { return "TabScreenViewController"; }

    // Which right tab the screen is (AppConfig::kRightTab*), asked by the main window in place of
    // testing screen classes; -1 for a screen of no right tab. A screen installed for a right tab
    // answers that tab's kind.
    virtual std::int64_t rightTabKind() const { return -1; }

    // Every hook called so far, oldest first, by name (placeholders record; real screens need not).
    const std::vector<std::string>& hookLog() const { return hookLog_; }
    void clearHookLog() { hookLog_.clear(); }

protected:
    void record(const std::string& hook) { hookLog_.push_back(hook); }

private:
    std::vector<std::string> hookLog_;
};

// The base of the placeholders: a page with its tab's title in the middle, and every hook
// recorded. Made for a right tab it carries that tab's kind (AppConfig::kRightTab*).
class TabScreenPlaceholder : public TabScreenViewController {
public:
    explicit TabScreenPlaceholder(std::int64_t rightTabKind = -1) : rightTabKind_(rightTabKind) {}

    std::string className() const override { return "TabScreenPlaceholder"; }
    std::int64_t rightTabKind() const override { return rightTabKind_; }

    void loadView() override;
    void doManualWillAppear() override { record("doManualWillAppear"); }
    void doManualWillDisAppear() override { record("doManualWillDisAppear"); }
    // Records the hook and the styleType of the data manager's file-browser layout it finds
    // (-1 when none is stored), as a real screen reads it there; then runs refreshStyleAction.
    void refreshStyle() override;
    void startAnimatingNotification() override { record("startAnimatingNotification"); }

    // The page shows its tab's title (its class name until it is given one).
    void showTabTitle(const std::string& title);
    const std::string& placeholderName() const { return shownName_; }

    const std::vector<std::int64_t>& styleTypesSeen() const { return styleTypesSeen_; }
    // What the screen does besides in refreshStyle (tests: a real screen may, say, raise an alert).
    std::function<void()> refreshStyleAction;

private:
    std::int64_t rightTabKind_;
    std::vector<std::int64_t> styleTypesSeen_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::string shownName_;
};
