#pragma once
// InformationViewController: the account information screen, a content tab of the right column.
// It shows who is signed in and what the server allows, without letting the user change anything:
// company code, user id and name, storage use, device id (selectable, to copy it), whether the
// server lets the client keep a cache, whether automatic sign-out is in force, the application's
// version text and, in brands with net print, the two entries of the outside net-print service.
// The two switches are indicators and stay disabled.
//
// It also takes the storage sizes the server sends with its answers ("STORAGE_SIZE_CHANGE") into
// the settings record, and follows the cache policy ("USE_CACHE_CHANGE") and a sign-in by hand
// with another account ("LOGIN_UPDATE").
//
// Threading: main thread, except the storage and cache observers, which are called on the storage
// client's request threads: the storage observer writes the record there and hands the label to
// the main thread; the cache observer changes the switch on the main thread. Blocks queued for the
// main thread hold the screen weakly. Ownership: held by std::shared_ptr like every controller.

#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/TabScreenViewController.h"

class VHBackView;
class VHLabel;
namespace ui {
class Button;
class Label;
class ScrollView;
class Switch;
class TextView;
}  // namespace ui
namespace ns {
struct Notification;
}

class InformationViewController : public TabScreenViewController {
public:
    // Posted on the main thread after a sign-in by hand.
    static constexpr const char* kLoginUpdate = "LOGIN_UPDATE";
    static constexpr const char* kStorageSizeChange = "STORAGE_SIZE_CHANGE";
    static constexpr const char* kUseCacheChange = "USE_CACHE_CHANGE";
    // The notice page of the outside net-print service (a fixed address of that service).
    static constexpr const char* kNetPrintNoticeURL = "https://netprint.example.com/notice/";
    static constexpr double kLeftColumnStyleWidth = 702;
    static constexpr double kFullStyleWidth = 1024;

    InformationViewController() = default;
    ~InformationViewController() override;

    std::string className() const override { return "InformationViewController"; }
    // The information tab (AppConfig::kRightTabInformation).
    std::int64_t rightTabKind() const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void doManualWillAppear() override;
    void doManualWillDisAppear() override { record("doManualWillDisAppear"); }
    // The left column was hidden or shown: lays the screen out again.
    void refreshStyle() override;
    void startAnimatingNotification() override { record("startAnimatingNotification"); }

    // Fills the values from the settings record and the idle sign-out timer.
    void refreshData();
    // Visibility of the rows and the layout for the current display width.
    void refreshView();
    // "LOGIN_UPDATE": refreshes when the signed-in account differs from the one shown.
    void updateTextField();
    // "STORAGE_SIZE_CHANGE" (any thread).
    void onStorageSizeChange(const ns::Notification& notification);
    // "USE_CACHE_CHANGE" (any thread).
    void updateUseCache(const ns::Notification& notification);
    void viewNetPrintNotify();
    void viewNetPrint();
    // Ends the selection in the device id text.
    void handleTap();

    // "%@ / %@" of the two sizes with the shared size formatter.
    static std::string storageText(const std::string& used, const std::string& total);
    // The width of the screen: findViewWidth of the data manager's file-browser layout (702 with
    // the left column, 1024 without); before a layout is stored, the width of the column state.
    static double findViewWidth();

    // ---- controls (read by tests)
    const std::shared_ptr<ui::ScrollView>& mainScroll() const { return mainScroll_; }
    const std::shared_ptr<VHLabel>& accountLabel() const { return accountLabel_; }
    const std::shared_ptr<VHBackView>& backView1() const { return backView1_; }
    const std::shared_ptr<VHLabel>& companyCodeLabel() const { return companyCodeLabel_; }
    const std::shared_ptr<VHLabel>& companyCodeLabelContent() const { return companyCodeLabelContent_; }
    const std::shared_ptr<VHLabel>& userIDLabelContent() const { return userIDLabelContent_; }
    const std::shared_ptr<VHLabel>& userNameLabelContent() const { return userNameLabelContent_; }
    const std::shared_ptr<VHLabel>& spaceLabel() const { return spaceLabel_; }
    const std::shared_ptr<VHLabel>& spaceLabelContent() const { return spaceLabelContent_; }
    const std::shared_ptr<VHLabel>& deviceIDLabel() const { return deviceIDLabel_; }
    const std::shared_ptr<ui::TextView>& deviceIDLabelContent() const { return deviceIDLabelContent_; }
    const std::shared_ptr<VHBackView>& backView2() const { return backView2_; }
    const std::shared_ptr<ui::Switch>& cacheSwitch() const { return cacheSwitch_; }
    const std::shared_ptr<VHBackView>& backView3() const { return backView3_; }
    const std::shared_ptr<ui::Switch>& autoSignOutSwitch() const { return autoSignOutSwitch_; }
    const std::shared_ptr<VHBackView>& backView4() const { return backView4_; }
    const std::shared_ptr<VHLabel>& versionLabelContent() const { return versionLabelContent_; }
    const std::shared_ptr<VHLabel>& netprintLabel() const { return netprintLabel_; }
    const std::shared_ptr<ui::Button>& netprintMessageBtn() const { return netprintMessageBtn_; }
    const std::shared_ptr<ui::Button>& netprintListBtn() const { return netprintListBtn_; }

private:
    // A label of the account panel and its content label.
    std::shared_ptr<VHLabel> makeRowLabel(const std::string& key);
    std::shared_ptr<VHLabel> makeContentLabel();
    std::shared_ptr<ui::Switch> makeIndicatorRow(const std::string& key, std::shared_ptr<VHBackView>& panel,
                                                 std::shared_ptr<VHLabel>& label);
    std::shared_ptr<ui::Button> makeNetPrintRow(const std::string& key, std::shared_ptr<VHBackView>& panel);
    // The automatic sign-out policy of the idle sign-out timer.
    static bool autoSignOutInForce();
    void setStorageContent(const std::string& text);

    // Expires with the screen; blocks queued for the main thread check it before running.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    // The width of the screen's view when it was built (the contents end 20 before it).
    double builtViewWidth_ = 0;

    std::shared_ptr<ui::ScrollView> mainScroll_;
    std::shared_ptr<VHLabel> accountLabel_;
    std::shared_ptr<VHBackView> backView1_;
    std::shared_ptr<VHLabel> companyCodeLabel_, companyCodeLabelContent_;
    std::shared_ptr<VHLabel> userIDLabel_, userIDLabelContent_;
    std::shared_ptr<VHLabel> userNameLabel_, userNameLabelContent_;
    std::shared_ptr<VHLabel> spaceLabel_, spaceLabelContent_;
    std::shared_ptr<VHLabel> deviceIDLabel_;
    std::shared_ptr<ui::TextView> deviceIDLabelContent_;
    std::shared_ptr<VHBackView> backView2_;
    std::shared_ptr<VHLabel> cacheLabel_;
    std::shared_ptr<ui::Switch> cacheSwitch_;
    std::shared_ptr<VHBackView> backView3_;
    std::shared_ptr<VHLabel> autoSignOutLabel_;
    std::shared_ptr<ui::Switch> autoSignOutSwitch_;
    std::shared_ptr<VHLabel> versionLabel_;
    std::shared_ptr<VHBackView> backView4_;
    std::shared_ptr<VHLabel> versionLabelContent_;
    std::shared_ptr<VHLabel> netprintLabel_;
    std::shared_ptr<VHBackView> backView5_;
    std::shared_ptr<ui::Button> netprintMessageBtn_;
    std::shared_ptr<VHBackView> backView6_;
    std::shared_ptr<ui::Button> netprintListBtn_;
};
