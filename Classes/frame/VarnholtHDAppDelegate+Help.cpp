// The application delegate's help and survey actions and its handlers without visible effect.
#include <algorithm>
#include <cctype>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/HelpView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Utf8.h"
#include "platform/uikit/controllers/Application.h"

namespace {

// A blank (a space or line break of any kind) or a control character: no URL holds one.
bool holdsBlank(const std::string& text) {
    const auto& blanks = ns::CharacterSet::whitespacesAndNewlines();
    for (std::size_t i = 0; i < text.size();) {
        const char32_t point = ns::utf8::decode(text, i);
        if (point < 0x20 || point == 0x7f || blanks.contains(point)) return true;
    }
    return false;
}

// "scheme:" with a scheme of a letter followed by letters, digits, "+", "-" or ".".
bool namesScheme(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(address[0]))) return false;
    return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// A text the system can be asked to open: it names a scheme and holds no blank.
bool isValidURL(const std::string& address) {
    return namesScheme(address) && !holdsBlank(address);
}

// A value inside the query: everything that could end or split it is percent-encoded.
std::string queryComponent(const std::string& value) {
    static const ns::CharacterSet allowed = ns::CharacterSet::URLQueryAllowed().removing("&=+;?/#");
    return ns::percentEncode(value, allowed);
}

}  // namespace

std::optional<std::string> VarnholtHDAppDelegate::surveyAddress(const std::string& schemeAndHost,
                                                                const std::string& companyCode,
                                                                const std::string& userId) {
    // A blank in a value made the address invalid before the values were encoded; it still
    // does, so that such an account gets the same answer as ever.
    if (holdsBlank(companyCode) || holdsBlank(userId) || !isValidURL(schemeAndHost)) return std::nullopt;
    return schemeAndHost + kSurveyPath + "?kigyoCode=" + queryComponent(companyCode) +
           "&userid=" + queryComponent(userId);
}

void VarnholtHDAppDelegate::helpBtnClicked() {
    auto config = commonAppDelegate::config();
    const std::string help = config ? config->helpUrl() : std::string();
    auto& application = ui::Application::sharedApplication();
    if (isValidURL(help) && application.canOpenURL(help)) {
        application.openURL(help);
        return;
    }
    auto helpView = std::make_shared<HelpView>();
    helpView->setDisplayName(ns::format(kHelpTitleFormat, ns::localizedString("button_help")));
    helpView->setUrl(help);
    helpView->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    if (varnholtSplitViewController) varnholtSplitViewController->presentViewController(helpView, true);
}

void VarnholtHDAppDelegate::goAnkeit() {
    auto config = commonAppDelegate::config();
    auto record = commonAppDelegate::configDefine();
    const auto address =
        surveyAddress(config ? config->surveyAppURL() : std::string(AppConfig::kDefaultSurveyAppURL),
                      record ? record->companyCode().value_or("") : std::string(),
                      record ? record->userName().value_or("") : std::string());
    auto& application = ui::Application::sharedApplication();
    if (address && application.canOpenURL(*address)) {
        application.openURL(*address);
        return;
    }
    AlertView::alertWithTitle(std::string(kSurveyInstallMessage));
}

void VarnholtHDAppDelegate::showPublishResult(const ns::Notification& notification) {
    (void)notification;
}
