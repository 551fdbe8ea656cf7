#pragma once
// TabStatusBar: the status toolbar along the bottom of a content tab and its information area,
// one implementation for every tab that shows it (the file browser, the binder tab, the chat
// room tab). At the right end of the toolbar sits the information area: a button holding the
// notice icon (unread while the server's latest notice has not been opened) and two labels,
// the user's name and the storage use. Of the labels only the text shown while the upload queue
// is being stopped is ever visible, but both texts set the width of the area. A tap on the area
// opens the notice (TodayInfoView) in a popover from the holding screen.
//
// A tab makes one with attach() (into a toolbar it built, as the browser does beside its path
// bar) or build() (a new toolbar added to the tab's view), keeps it for its life and forwards
// its own updateStatusBar / layoutInformationArea / notice calls to it. The bar observes
// "NOTIFICATION_NOTIFICATION_CHANGED" from any sender until it is destroyed; with
// followStorageSizes() also "STORAGE_SIZE_CHANGE".
//
// Threading: every operation runs on the main thread, except the two notification handlers,
// which run on the posting thread (often a request's thread): they store the notice text (and
// save the settings record) or parse the sizes there and change the views on the main thread
// only. The bar holds the presenting screen and the tab's views weakly or as its own subviews;
// it never keeps the tab alive.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class Button;
class ImageView;
class Label;
class View;
class ViewController;
}  // namespace ui

class TabStatusBar : public std::enable_shared_from_this<TabStatusBar> {
public:
    static constexpr double kToolbarHeight = 44;
    static constexpr double kIconSide = 40;
    static constexpr const char* kNoticeRead = "ic_menu_notifications_read";
    static constexpr const char* kNoticeUnread = "ic_menu_notifications_unread";
    static constexpr const char* kNoticeChanged = "NOTIFICATION_NOTIFICATION_CHANGED";
    static constexpr const char* kStorageSizeChange = "STORAGE_SIZE_CHANGE";

    // The information area built into `toolbar` (its icon "ic_menu_notifications_read", the two
    // labels: clear, system 15, right-aligned, flexible width), the notice observed. The area
    // opens the notice from `presenter`. Nothing is laid out yet.
    static std::shared_ptr<TabStatusBar> attach(const std::shared_ptr<ui::View>& toolbar,
                                                std::weak_ptr<ui::ViewController> presenter);
    // A new toolbar at `frame` added to `parent`, with the area built into it as attach() does.
    static std::shared_ptr<TabStatusBar> build(const std::shared_ptr<ui::View>& parent, const cg::Rect& frame,
                                               std::weak_ptr<ui::ViewController> presenter);
    ~TabStatusBar();
    TabStatusBar(const TabStatusBar&) = delete;
    TabStatusBar& operator=(const TabStatusBar&) = delete;

    // Also takes the storage sizes the server sends ("STORAGE_SIZE_CHANGE", "used/total" byte
    // counts): stored in the settings record, then the texts and the area follow.
    void followStorageSizes();
    // Run at the end of every layoutInformationArea (the browser fits its path bar beside the area).
    void setAfterLayout(std::function<void()> afterLayout) { afterLayout_ = std::move(afterLayout); }

    // The two texts: the stopping text or "used / total  " of the settings record (nothing while
    // either is unknown), the user-name format of the full name; the space label visible only
    // with the stopping text.
    void updateStatusBar();
    // The width of the wider of the two texts in their font (hidden texts count), 0 without any.
    double informationAreaMaxLabelWidth() const;
    // The area flush with the right end of the toolbar, M + h - 2 wide; the icon at its right
    // end; the label rows (only when M > 0); the space label centred; the labels hidden.
    void layoutInformationArea();
    // The notice icon: unread only with a notice text not yet viewed.
    void startAnimatingNotification();
    void refreshAnimatingNotification();
    void stopAnimatingNotification();
    // Opens the notice, marked read, as a 667 x 665 popover on the area, arrow down.
    void informationAreaClicked();
    // The handler of "NOTIFICATION_NOTIFICATION_CHANGED" (any thread): a notification with a
    // user-info dictionary stores its "Information" and marks it unread; the icon follows on
    // the main thread.
    void onNotificationChanged(const ns::Notification& notification);
    // Whether the icon shows unread now (a notice text, not viewed, and the views exist).
    bool noticeUnread() const;
    // "used/total" of two byte counts; none for any other text.
    static std::optional<std::pair<std::string, std::string>> parseStorageSizes(const ns::Value& value);

    const std::shared_ptr<ui::View>& bottomToolBar() const { return bottomToolBar_; }
    const std::shared_ptr<ui::Button>& informationArea() const { return informationArea_; }
    const std::shared_ptr<ui::ImageView>& notificationIconView() const { return notificationIconView_; }
    const std::shared_ptr<ui::Label>& userNameLabel() const { return userNameLabel_; }
    const std::shared_ptr<ui::Label>& spaceLabel() const { return spaceLabel_; }

private:
    TabStatusBar() = default;
    void buildArea(const std::shared_ptr<ui::View>& toolbar);
    void onStorageSizes(const std::string& used, const std::string& total);
    // Runs `work` on the main queue while the bar lives.
    void onMain(std::function<void(TabStatusBar&)> work);

    std::weak_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::View> bottomToolBar_;
    std::shared_ptr<ui::Button> informationArea_;
    std::shared_ptr<ui::ImageView> notificationIconView_;
    std::shared_ptr<ui::Label> userNameLabel_;
    std::shared_ptr<ui::Label> spaceLabel_;
    std::function<void()> afterLayout_;
    ns::ObserverToken noticeObserver_;
    ns::ObserverToken storageObserver_;
};
