#pragma once
// HelpView: a web page, normally the brand's help pages, full screen under a tool bar that holds
// a cancel button and the page's title between two flexible spaces. The help action of the
// application delegate presents it when the system cannot open the help address itself.
//
// The caller makes it, sets displayName and url, and presents it full screen. loadView builds
// the bar (at y 20, 44 high, stretching with the width) and the web view below it, and loads
// the address: one without "://" gets "https://" in front (a help page is never fetched in
// clear), a file address or an address with a scheme is loaded as it stands. While the screen
// is up the application follows the device's rotation (the brand configuration's
// isAllowScreenOrientation); cancelling turns that off again, keeps the screen below from
// reloading its list once, and dismisses the screen through SafeModalViewControllerPresenter.
//
// Links to addresses the web view does not load (mail, telephone, other applications) leave
// through the application's open-URL service; the page's own links stay in the view.
//
// Where the frame is built without the web engine's library (CC_HAVE_WEB_VIEW is 0) the screen
// has no web view: the bar stands over an empty page.
//
// Made anew for each showing. Main thread only; held by std::shared_ptr like every controller.
// The web view holds the screen weakly as its navigation delegate.

#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/web/WebNavigationDelegate.h"

namespace ui {
class BarButtonItem;
class Toolbar;
class WebView;
}  // namespace ui

class HelpView : public VHViewController, public ui::WebNavigationDelegate {
public:
    static constexpr double kToolbarY = 20;
    static constexpr double kToolbarHeight = 44;
    // What an address without a scheme gets in front of it.
    static constexpr const char* kDefaultScheme = "https://";

    HelpView();
    ~HelpView() override;

    std::string className() const override { return "HelpView"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    // The cancel button: rotation off, one list refresh below suppressed, dismissed animated.
    void cancelAction();

    // The address the page is loaded from: `url` itself when it names a scheme ("://"),
    // otherwise kDefaultScheme followed by it.
    static std::string addressForLoading(const std::string& url);

    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    // The bar's items: cancel, flexible space, title, flexible space (empty before loadView).
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& titleItem() const { return titleItem_; }
    // nullptr before loadView and where the frame has no web engine.
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(const std::string& name) { displayName_ = name; }
    const std::string& url() const { return url_; }
    void setUrl(const std::string& url) { url_ = url; }
    // The address loadView asked the web view for ("" before loadView or for an empty url).
    const std::string& loadedAddress() const { return loadedAddress_; }

    // A link to a scheme the web view does not load is handed to the open-URL service and
    // cancelled here; every other navigation goes ahead.
    void decidePolicyForNavigationAction(ui::WebView& webView, const ui::WebNavigationAction& action,
                                         std::function<void(ui::WebNavigationActionPolicy)> decisionHandler) override;

private:
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> titleItem_;
    std::shared_ptr<ui::WebView> webView_;
    std::string displayName_;
    std::string url_;
    std::string loadedAddress_;
};
