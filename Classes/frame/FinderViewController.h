#pragma once
// FinderViewController: placeholder of the file browser screen (a later issue replaces it with the
// real one). The folder screens of the right column (folders, album, memo, recorder) derive from
// it. Besides the tab hooks it answers what the main window's menu asks of a folder screen: the
// current folder and whether a folder may be made, deleted or pasted into there, and the three
// folder operations, all recorded. The answers are plain fields a test may set.
//
// It already carries the browser's offline button (offlineBtn, with the brand's offline
// functions only): following the server's offline policy, it presents the application
// delegate's offline settings screen over the main window.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/TabScreenViewController.h"

namespace ui {
class Control;
class SegmentedControl;
}  // namespace ui

class FinderViewController : public TabScreenPlaceholder {
public:
    std::string className() const override { return "FinderViewController"; }
    void loadView() override;
    void doManualWillAppear() override;

    // The offline button: a momentary one-segment control at the bottom right, made with the view
    // when the brand has the offline functions (none otherwise).
    std::shared_ptr<ui::SegmentedControl> offlineBtn() const { return offlineBtn_; }
    // Applies the server's offline policy to the button: hidden while offline use is switched
    // off, else shown, enabled while either tree may be kept offline.
    void reSetOfflineBtn() override;
    // The offline button's action: presents the offline settings screen over the main window,
    // animated (nothing without the screen or the main window).
    virtual void offLineSet(ui::Control& sender);

    // The thumbnail downloads of the screen are dropped (another tab was chosen).
    virtual void removeALLThumbnailManagerArray() { record("removeALLThumbnailManagerArray"); }

    // The folder shown (its key path), none before the first listing.
    std::optional<std::string> currentDirInfo() const { return currentDir; }
    virtual bool canMakeDir(const std::optional<std::string>& dir) const { return (void)dir, makeDirAllowed; }
    virtual bool canDeleteDir(const std::optional<std::string>& dir) const {
        return (void)dir, deleteDirAllowed;
    }
    virtual bool canPasteInDir(const std::optional<std::string>& dir) const {
        return (void)dir, pasteAllowed;
    }
    virtual bool canShowPasteInDir(const std::optional<std::string>& dir) const {
        return (void)dir, pasteShown;
    }
    virtual void toMakeDir() { record("toMakeDir"); }
    virtual void toDeleteDir() { record("toDeleteDir"); }
    virtual void doPaste() { record("doPaste:"); }
    // The tool bar at the foot of the screen (the anchor of open-in menus); none here.
    virtual std::shared_ptr<ui::View> bottomToolBar() const { return nullptr; }

    std::optional<std::string> currentDir;
    bool makeDirAllowed = false;
    bool deleteDirAllowed = false;
    bool pasteAllowed = false;
    bool pasteShown = false;

private:
    // reSetOfflineBtn's work, unrecorded (the screen's own calls).
    void applyOfflinePolicy();
    std::shared_ptr<ui::SegmentedControl> offlineBtn_;
};
