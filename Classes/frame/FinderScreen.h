#pragma once
// FinderScreen: what the frame (and the data layer, through the frame) asks of a file browser
// screen, and the placeholder that answers it until the browser's library installs the real
// screen. The browser (Classes/browser) derives from this class and overrides every hook, so the
// frame reaches it without knowing its class. The folder screens of the right column (folders,
// album, memo, recorder) say which tab they are through tabKind(), and so through rightTabKind(),
// which the main window asks in place of testing their classes. The placeholders of those four
// tabs are FinderScreen instances made with their kind.
//
// As a placeholder it answers what the main window's menu asks of a folder screen: the current
// folder and whether a folder may be made, deleted or pasted into there, and the three folder
// operations, all recorded. The answers are plain fields a test may set.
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

class CloudServiceCommand;
class fileInformation;

namespace ui {
class Control;
class SegmentedControl;
}  // namespace ui

class FinderScreen : public TabScreenPlaceholder {
public:
    // Which file-list tab a screen is (the browser's subclasses answer theirs).
    enum class TabKind { None, Album, Memo, Recorder, Folder };
    explicit FinderScreen(TabKind tabKind = TabKind::None) : tabKind_(tabKind) {}
    virtual TabKind tabKind() const { return tabKind_; }
    // The right tab of tabKind() (AppConfig::kRightTabPhotos, ...), -1 for TabKind::None.
    std::int64_t rightTabKind() const override;

    std::string className() const override { return "FinderScreen"; }
    void loadView() override;
    void doManualWillAppear() override;

    // The offline button: a momentary one-segment control at the bottom right, made with the view
    // when the brand has the offline functions (none otherwise).
    virtual std::shared_ptr<ui::SegmentedControl> offlineBtn() const { return offlineBtn_; }
    // Applies the server's offline policy to the button: hidden while offline use is switched
    // off, else shown, enabled while either tree may be kept offline.
    void reSetOfflineBtn() override;
    // The offline button's action: presents the offline settings screen over the main window,
    // animated (nothing without the screen or the main window).
    virtual void offLineSet(ui::Control& sender);

    // The thumbnail downloads of the screen are dropped (another tab was chosen).
    virtual void removeALLThumbnailManagerArray() { record("removeALLThumbnailManagerArray"); }
    // Whether the screen takes finished thumbnail downloads, and their hand-over (main thread).
    virtual bool savesThumbnails() const { return false; }
    virtual void saveThumbnailImage(const std::shared_ptr<CloudServiceCommand>& command) { (void)command; }

    // The folder shown, none at the first layer.
    virtual std::shared_ptr<fileInformation> currentDirInfo() const { return currentDir; }
    using Dir = std::shared_ptr<fileInformation>;
    virtual bool canMakeDir(const Dir& dir) { return (void)dir, makeDirAllowed; }
    virtual bool canDeleteDir(const Dir& dir) { return (void)dir, deleteDirAllowed; }
    virtual bool canPasteInDir(const Dir& dir) { return (void)dir, pasteAllowed; }
    virtual bool canShowPasteInDir(const Dir& dir) { return (void)dir, pasteShown; }
    virtual void toMakeDir() { record("toMakeDir"); }
    virtual void toDeleteDir() { record("toDeleteDir"); }
    virtual void doPaste() { record("doPaste:"); }
    // The tool bar at the foot of the screen (the anchor of open-in menus); none here.
    virtual std::shared_ptr<ui::View> bottomToolBar() const { return nullptr; }

    std::shared_ptr<fileInformation> currentDir;
    bool makeDirAllowed = false;
    bool deleteDirAllowed = false;
    bool pasteAllowed = false;
    bool pasteShown = false;

private:
    TabKind tabKind_;
    // reSetOfflineBtn's work, unrecorded (the screen's own calls).
    void applyOfflinePolicy();
    std::shared_ptr<ui::SegmentedControl> offlineBtn_;
};
