/*
 * Shows one web page under a bar with a cancel button and a title, and sorts the page's
 * navigations into those that stay in the web view and those the system opens. The title and
 * address are read in loadView, so both must be set before the view loads; a later setter call
 * changes just the stored string. Rotation is shared state in the application configuration:
 * viewWillAppear turns it on and cancelAction turns it off.
 */
#include "Classes/frame/HelpView.h"

#include <algorithm>
#include <cctype>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Toolbar.h"
#if CC_HAVE_WEB_VIEW
#include "platform/uikit/web/WebView.h"
#endif

namespace {

// The scheme of an address in lower case ("" when it has none).
std::string schemeOf(const std::string& address) {
    // "TEL:123" gives "tel", while "/a:b" gives "" because the part before the colon does not
    // start with a letter.
    const auto colon = address.find(':');
    // A colon at position 0 leaves no character for the scheme[0] test below.
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme = address.substr(0, colon);
    // The casts matter: the <cctype> functions are undefined for negative values, which non-ASCII
    // bytes become where char is signed.
    const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                       std::all_of(scheme.begin(), scheme.end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                       });
    if (!valid) return "";
    // loadsInWebView compares exact lower-case text, so "HTTPS" has to be folded first.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return scheme;
}

// Schemes the web view shows itself.
bool loadsInWebView(const std::string& scheme) {
    // An empty scheme gives false here, so the caller has to test for it separately.
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about" || scheme == "data";
}

}  // namespace

HelpView::HelpView() = default;
HelpView::~HelpView() = default;

std::string HelpView::addressForLoading(const std::string& url) {
    // Applying this twice changes nothing, because the result contains "://". loadView relies on
    // that when it writes the result back to url_.
    if (url.find("://") != std::string::npos) return url;
    return kDefaultScheme + url;
}

void HelpView::loadView() {
    VHViewController::loadView();
    const double width = view()->bounds().size.width;

    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, kToolbarY, width, kToolbarHeight});
    toolbar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    // The screen owns the button and the button owns its action, so a strong pointer in the action
    // would form a cycle and keep the screen alive.
    std::weak_ptr<HelpView> weakSelf = std::static_pointer_cast<HelpView>(sharedController());
    cancelItem_ = std::make_shared<ui::BarButtonItem>(ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
                                                      [weakSelf](ui::BarButtonItem&) {
                                                          if (auto self = weakSelf.lock()) self->cancelAction();
                                                      });
    titleItem_ = std::make_shared<ui::BarButtonItem>(displayName_, ui::BarButtonItemStyle::Plain);
    toolbar_->setItems({cancelItem_, ui::BarButtonItem::flexibleSpace(), titleItem_, ui::BarButtonItem::flexibleSpace()});
    view()->addSubview(toolbar_);

#if CC_HAVE_WEB_VIEW
    const double top = kToolbarY + kToolbarHeight;
    // The bar ends at 64; a view only 50 high would otherwise give the web view a height of -14.
    const double height = std::max(0.0, view()->bounds().size.height - top);
    webView_ = std::make_shared<ui::WebView>(cg::Rect{0, top, width, height});
    webView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    // This shared_ptr shares the controller's ownership but points at its delegate base, so no
    // second owner is created for the same object.
    webView_->setNavigationDelegate(
        std::shared_ptr<ui::WebNavigationDelegate>(sharedController(), static_cast<ui::WebNavigationDelegate*>(this)));
    view()->addSubview(webView_);
#endif

    // Nothing to show without an address.
    if (url_.empty()) return;
    url_ = addressForLoading(url_);
    loadedAddress_ = url_;
#if CC_HAVE_WEB_VIEW
    webView_->loadRequest(url_);
#endif
}

void HelpView::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(true);
}

void HelpView::cancelAction() {
    // Both flags are set before the dismissal starts, so they are in place when the screen below
    // comes back.
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(false);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    SafeModalViewControllerPresenter::dismiss(sharedController(), true);
}

void HelpView::decidePolicyForNavigationAction(ui::WebView& webView, const ui::WebNavigationAction& action,
                                               std::function<void(ui::WebNavigationActionPolicy)> decisionHandler) {
    (void)webView;
    const std::string scheme = schemeOf(action.url);
    // Only tapped links can leave the view. A redirect or script navigation to another scheme, and
    // a link without a scheme, fall through to Allow.
    if (action.navigationType == ui::WebNavigationType::LinkActivated && !scheme.empty() && !loadsInWebView(scheme)) {
        ui::Application::sharedApplication().openURL(action.url);
        // The handler must be answered once per navigation; the return keeps the Allow below from
        // answering again.
        decisionHandler(ui::WebNavigationActionPolicy::Cancel);
        return;
    }
    decisionHandler(ui::WebNavigationActionPolicy::Allow);
}
