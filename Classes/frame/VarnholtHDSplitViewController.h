#pragma once
// VarnholtHDSplitViewController: the main window, root controller of the application window and
// the frame of every screen after sign-in. Two columns, each a VHTabBarController with a custom
// VHTabBarView along its top:
//  - left (320 wide, bar tag 0): calendar, phone book, settings;
//  - right (bar tag 1): up to eight content tabs in the brand's rightTabOrder (kinds 0-7; an
//    entry outside 0-7 is skipped), with the survey button (brand switch isAngetAppSupport) and
//    the top-right menu button on its bar (both tagged 8889).
// It carries the nested activity overlay (showActivitor / hideActivitor, progress timer of
// 0.25 s, cancel), the tab rebuild after the server's feature switches
// (updateSplitViewLeftView / updateSplitViewRightView), the hooks through which sign-in and
// sign-out reset the tabs, the hiding and showing of the left column (hideAndShow, kept in the
// settings record's leftRightMode), and the presentation rule that stacks a modal screen on the
// notice popover or a composer shown over the window.
//
// Every tab screen is created once with the window and never replaced; tabs come and go only by
// hiding their bar buttons, so a tab's index is always its screen's position in the column.
//
// Made with create() (or makeMainWindowController(), which also restores the column state of the
// last run), which reads the brand configuration and the settings record through the facade.
// Main thread only, except the connect request of loadView, which runs on a global queue and
// touches no view. Held by std::shared_ptr; the bars and buttons hold it weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHTabBarView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/PreviewController.h"
#include "platform/uikit/controllers/SplitViewController.h"

class VHTabBarController;
class VHActivityLabel;
class TabScreenViewController;
class FinderScreen;
namespace ui {
class Button;
}

class VarnholtHDSplitViewController : public ui::SplitViewController,
                                      public VHTabBarViewDelegate,
                                      public ui::PreviewControllerDataSource,
                                      public ui::PreviewControllerDelegate {
public:
    // The document preview of the file openers: one item, the session's current work file.
    std::int64_t numberOfPreviewItemsInPreviewController(ui::PreviewController& controller) override;
    std::string previewItemAtIndex(ui::PreviewController& controller, std::int64_t index) override;

    // Tag of the views on the right bar that the bar's layout leaves alone.
    static constexpr int kBarButtonTag = VHTabBarView::kForeignViewTag;
    static constexpr double kLeftColumnWidth = 320;
    static constexpr double kScreenWidth = 1024;
    static constexpr double kScreenHeight = 768;
    static constexpr double kProgressInterval = 0.25;
    static constexpr double kFilledBarPause = 0.35;
    static constexpr double kShowDelay = 0.1;
    // The shown overlay takes the touches at once but dims the screen only this much later: a
    // wait that ends sooner (a quick listing) does not flash the whole window.
    static constexpr double kOverlayRevealDelay = 0.3;
    static constexpr const char* kSurveyTitle = "アンケート";

    // One row of the top-right menu: its string-table key, its text and whether it can be tapped.
    struct MenuRow {
        std::string key;
        std::string title;
        bool enabled = true;
    };

    // Builds both columns and their bars from the facade's configuration (see the class note).
    // With `columnsAfterFirstFrame` (the launch behind the full-screen sign-in splash, which
    // hides the main window) the controllers, screens and bars exist at once, but the columns'
    // views (the selected tabs' screens) are loaded and placed after the first frame
    // (ui::performAfterFirstFrame), so that they do not delay the sign-in screen.
    static std::shared_ptr<VarnholtHDSplitViewController> create(bool columnsAfterFirstFrame = false);
    // The controller made last by create() while it lives (the application's main window).
    static std::shared_ptr<VarnholtHDSplitViewController> current();

    VarnholtHDSplitViewController();
    ~VarnholtHDSplitViewController() override;
    // Loads the columns' views, puts the bars on them and makes them the split view's columns;
    // once (create() calls it, at once or after the first frame).
    void attachColumns();

    // ------------------------------------------------------------ columns and bars
    const std::shared_ptr<VHTabBarController>& tabVCLeft() const { return tabVCLeft_; }
    const std::shared_ptr<VHTabBarController>& tabVCRight() const { return tabVCRight_; }
    const std::shared_ptr<VHTabBarView>& leftTabBar() const { return leftTabBar_; }
    const std::shared_ptr<VHTabBarView>& rightTabBar() const { return rightTabBar_; }
    // Made by loadView; the survey button is nullptr when the brand has no survey application.
    const std::shared_ptr<ui::Button>& ankeitBtn() const { return ankeitBtn_; }
    const std::shared_ptr<ui::Button>& rightTopBtn() const { return rightTopBtn_; }
    // The folder screen, made whether or not the order shows it (the application delegate keeps it).
    // The folder tab's screen: the browser installed through setFolderScreenFactory, else the
    // placeholder.
    const std::shared_ptr<FinderScreen>& shareViewController() const { return shareViewController_; }
    // Makes the folder tab's screen of every main window made afterwards (an empty function: the
    // placeholder). Set by the browser's module before the application starts.
    static void setFolderScreenFactory(std::function<std::shared_ptr<FinderScreen>()> factory);
    // Makes the screen of another right-tab kind (AppConfig::kRightTabPhotos, kRightTabMemo,
    // kRightTabRecorder, kRightTabSending, kRightTabBinder, kRightTabChatRooms) for every main
    // window made afterwards; an empty function puts the kind's placeholder back. The folder
    // tab keeps setFolderScreenFactory; the information tab is the frame's own (a factory given
    // for either, or for a kind outside 0-7, is ignored). A factory that answers nullptr also
    // gets the placeholder. The screen answers rightTabKind() with its kind: the window finds
    // its folder and binder tabs by it. Set by the modules' install() before start.
    using TabScreenFactory = std::function<std::shared_ptr<TabScreenViewController>()>;
    static void setRightTabScreenFactory(std::int64_t kind, TabScreenFactory factory);
    // The right screen at a tab index, and the selected one (nullptr when none).
    std::shared_ptr<TabScreenViewController> rightScreen(std::size_t index) const;
    std::shared_ptr<TabScreenViewController> selectedRightScreen() const;
    std::shared_ptr<TabScreenViewController> selectedLeftScreen() const;

    bool loginCompleted() const { return loginCompleted_; }
    void setLoginCompleted(bool v) { loginCompleted_ = v; }
    const std::shared_ptr<ui::View>& myRootView() const { return myRootView_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated,
                               std::function<void()> completion = {}) override;

    // ------------------------------------------------------------ tab bar delegate
    bool canClickVHTabBarView(std::int64_t tag, std::int64_t index) override;
    void clickVHTabBarView(std::int64_t tag, std::int64_t index) override;

    // ------------------------------------------------------------ session hooks
    void doManualLogin();
    void doAutoLogin();
    void doAutoLoginOffLine();
    void reSetWhenLogout();
    void changeToRightIndex(std::int64_t index);
    void changeToRightShareViewController();
    // The index of the first right tab whose screen is the folder tab's (rightTabKind
    // kRightTabSharedFiles); none when the order shows no such tab.
    std::optional<std::size_t> shareTabIndex() const;
    void refreshBinderManualWillAppear();
    // The data manager's generation and policy changes: nothing to do in the window.
    // The memo interface the server answered (its version or its new-memo header, which may come
    // only once it answers after a session went on offline): the right tabs follow it, the
    // Binder's among them.
    void changeMemoViewController() { updateSplitViewRightView(); }
    void logicChatViewController() {}

    // ------------------------------------------------------------ top-right menu
    // The rows for the selected right screen, in menu order.
    std::vector<MenuRow> menuRows() const;
    // Shows the menu as a popover under the menu button.
    void rightTopBtnClicked();
    // A menu row was chosen; a title that matches no row is ignored.
    void didSelectRowWithMenuTitle(const std::string& title);

    // ------------------------------------------------------------ feature switches (tab rebuild)
    void updateSplitViewLeftView();
    void updateSplitViewRightView();
    // Whether the right tab at position p of rightTabOrder is switched off.
    bool getConfigDefineFlag(std::int64_t position) const;

    // ------------------------------------------------------------ left column
    bool hideFlag() const;
    // Toggles the left column.
    void hideAndShow();
    // Hides the left column (launch calls it without animation). Both store the data manager's
    // layout metrics of the new layout (FinderViewStyle, BinderViewStyle) before the right screens
    // get refreshStyle; alerts requested meanwhile are dropped.
    void shiftToLeft(bool animated);
    // Shows the left column, animated.
    void shiftToRight();
    void viewChangeToLeft();
    void viewChangeToRight();
    void viewChangeToLeftWhenStop();
    void viewChangeToRightWhenStop() {}
    // The end of the column animation: applies the state hideFlag holds now.
    void animationDidStop();

    // ------------------------------------------------------------ activity overlay
    void showActivitor();
    void showActivitor(const std::string& text);
    // showActivitor() 0.1 s later on the main run loop.
    void showActivitorDelay();
    void showActivitorWithCancelButton();
    void showActivitorWithCancelButton(const std::string& text);
    void showActivitorLoadingWithCancelButton();
    void hideActivitor();
    void forceHideActivitor();
    void setActivitor(float progress);
    // The progress timer (0.25 s, on the main run loop) and its tick.
    void startTimer();
    void stopTimer();
    void changePercent();
    bool timerRunning() const { return refreshTimer_ != 0; }
    // The close button: cancels the waits that have a cancel of their own (OverlayWait), else
    // raises the storage client's cancel flag; and takes the overlay down.
    void doCancel();
    // An uncounted overlay inside any view; its owner removes it with hideActivitorInSubView.
    // One progress box is on screen at a time: while the main overlay is up (its box carries the
    // close button that ends the wait) every such overlay stays hidden, and shows again once the
    // main overlay is down, whichever of the two came first.
    std::shared_ptr<ui::View> showActivitorInSubView(const std::shared_ptr<ui::View>& view,
                                                     const std::string& text, bool isHaveClose);
    static void hideActivitorInSubView(const std::shared_ptr<ui::View>& overlay);

    const std::shared_ptr<ui::View>& activityBack() const { return activityBack_; }
    // What the overlay shows (the dimming, the box, the close button); transparent during the
    // reveal delay.
    const std::shared_ptr<ui::View>& activityDim() const { return activityDim_; }
    const std::shared_ptr<VHActivityLabel>& activityLabel() const { return activityLabel_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::optional<std::string>& activityTitle() const { return activityTitle_; }
    std::int64_t activityCount() const { return activityCount_; }
    bool showActivityCloseButton() const { return showActivityCloseButton_; }
    void setShowActivityCloseButton(bool v) { showActivityCloseButton_ = v; }

private:
    std::shared_ptr<VHTabBarViewDelegate> sharedDelegate();
    void build();
    void buildActivityOverlay();
    void buildBarButtons();
    void placeBarButtons();
    void sendManualWillAppearToSelected();
    void applyColumnState(bool hidden);
    void startConnectRequest();
    // Hides the overlays inside views while the main overlay is up, shows those still placed
    // once it is down.
    void placeSubViewOverlays();

    bool columnsAttached_ = false;
    std::shared_ptr<VHTabBarController> tabVCLeft_;
    std::shared_ptr<VHTabBarController> tabVCRight_;
    std::shared_ptr<VHTabBarView> leftTabBar_;
    std::shared_ptr<VHTabBarView> rightTabBar_;
    std::shared_ptr<ui::Button> ankeitBtn_;
    std::shared_ptr<ui::Button> rightTopBtn_;
    static std::function<std::shared_ptr<FinderScreen>()>& folderScreenFactory();
    // The installed factories by kind (kinds that take none are never stored).
    static std::map<std::int64_t, TabScreenFactory>& rightTabScreenFactories();
    // The screen of a right-tab kind: the folder screen, the information screen, the installed
    // screen or the kind's placeholder.
    std::shared_ptr<ui::ViewController> makeRightTabScreen(std::int64_t kind) const;
    std::shared_ptr<FinderScreen> shareViewController_;
    // Positions of rightTabOrder that made a tab, to the tab index (-1: skipped entry).
    std::vector<std::int64_t> rightTabIndexOfPosition_;
    std::shared_ptr<ui::View> myRootView_;
    bool loginCompleted_ = false;

    std::shared_ptr<ui::View> activityBack_;
    std::shared_ptr<ui::View> activityDim_;
    ns::RunLoop::TimerId revealTimer_ = 0;
    std::shared_ptr<VHActivityLabel> activityLabel_;
    std::shared_ptr<ui::Button> closeButton_;
    std::optional<std::string> activityTitle_;
    bool showActivityCloseButton_ = false;
    std::int64_t activityCount_ = 0;
    ns::RunLoop::TimerId refreshTimer_ = 0;
    // The overlays inside views shown so far (their owners remove them).
    std::vector<std::weak_ptr<ui::View>> subViewOverlays_;
};

// Builds the main window controller for the facade's present state (brand configuration and
// settings record) and restores the left column as the last run left it: hidden, without
// animation, when the brand shows the right panel only at first or leftRightMode is 0.
std::shared_ptr<VarnholtHDSplitViewController> makeMainWindowController();
