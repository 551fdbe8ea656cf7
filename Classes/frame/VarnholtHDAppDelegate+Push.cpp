// The application delegate's push notifications: permission, the device token, registration of
// the token with the storage server, the stored unregistration that is replayed while no one is
// signed in, and the alert of a file notification.
#include <cstdio>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/KeyChainSave.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Device.h"

namespace {

constexpr const char* kNewChatFormat = "NEW_CHAT_NOTIFICATION_FORMAT";
constexpr const char* kNewFileFormat = "NEW_FILE_NOTIFICATION_FORMAT";
constexpr const char* kFileModifyFormat = "FILE_MODIFY_NOTIFICATION_FORMAT";
// A file notification fills its format with exactly this many arguments.
constexpr std::size_t kFileNotificationArgumentCount = 3;

double systemVersionNumber() {
    return ns::doubleValue(ui::Device::current().systemVersion());
}

// Runs the block at once on the main thread, else queues it there.
void onMain(std::function<void()> block) {
    if (ns::RunLoop::isMainThread()) {
        block();
    } else {
        ns::dispatch::mainAsync(std::move(block));
    }
}

const ns::Value* entry(const ns::Value& dictionary, const char* key) {
    const auto* dict = dictionary.asDictionary();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

bool signedInNow() {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return false;
    const auto state = manager->loginStatus();
    return state == CalendarDataManager::kSignedInOnline || state == CalendarDataManager::kSignedInOffline;
}

bool notificationsAllowed() {
    auto record = commonAppDelegate::configDefine();
    return record && record->enableNotification() != 0;
}

}  // namespace

// The user-notification centre holds its delegate weakly; this one lives as long as the
// application delegate and forwards the centre's questions to it.
class VarnholtHDAppDelegate::PushCenterDelegate : public ui::UserNotificationCenterDelegate {
public:
    explicit PushCenterDelegate(VarnholtHDAppDelegate& owner) : owner_(owner) {}
    void willPresentNotification(ui::UserNotificationCenter& center, const ui::UserNotification& notification,
                                 std::function<void(unsigned options)> completion) override {
        (void)center;
        owner_.willPresentNotification(notification, completion);
    }
    void didReceiveNotificationResponse(ui::UserNotificationCenter& center,
                                        const ui::UserNotificationResponse& response,
                                        std::function<void()> completion) override {
        (void)center;
        owner_.didReceiveNotificationResponse(response, completion);
    }

private:
    VarnholtHDAppDelegate& owner_;
};

void VarnholtHDAppDelegate::addPushAndDocumentObservers() {
    if (!pushAndDocumentObservers_.empty()) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    pushAndDocumentObservers_.emplace_back(
        center, center.addObserver(Settings::kStatusWillRefresh,
                                   [this](const ns::Notification&) { refreshNotificationStatus(); }));
    pushAndDocumentObservers_.emplace_back(
        center, center.addObserver(RestStorageServiceAdaptor::kNotificationPushUnregistInfo,
                                   [this](const ns::Notification& n) { savePushUnregistInfo(n.userInfo); }));
    pushAndDocumentObservers_.emplace_back(
        center, center.addObserver(CalendarDataManager::kLoginStatusChanged,
                                   [this](const ns::Notification&) { loginStatusChanged(); }));
}

// ------------------------------------------------------------------------------------------------
// Permission and token

void VarnholtHDAppDelegate::registPushNotification(ui::Application& application) {
    constexpr unsigned kTypes = ui::UserNotificationOption::Alert | ui::UserNotificationOption::Sound |
                                ui::UserNotificationOption::Badge;
    if (systemVersionNumber() > 9.9) {
        if (!pushCenterDelegate_) pushCenterDelegate_ = std::make_shared<PushCenterDelegate>(*this);
        auto& center = ui::UserNotificationCenter::current();
        center.setDelegate(pushCenterDelegate_);
        auto app = ui::Application::sharedApplicationPtr();
        center.requestAuthorization(kTypes, [app](bool granted, std::optional<ns::Error>) {
            // Refused: no token, no registration.
            if (!granted) return;
            onMain([app] {
                if (app) app->registerForRemoteNotifications();
            });
        });
        (void)application;
        return;
    }
    application.registerUserNotificationSettings(
        {ui::UserNotificationType::Alert | ui::UserNotificationType::Sound | ui::UserNotificationType::Badge, {}});
}

void VarnholtHDAppDelegate::didRegisterUserNotificationSettings(ui::Application& application,
                                                                const ui::UserNotificationSettings& settings) {
    (void)settings;
    onMain([&application] { application.registerForRemoteNotifications(); });
}

std::string VarnholtHDAppDelegate::pushTokenText(const ns::Data& deviceToken) {
    // Older systems describe the token as "<xxxxxxxx xxxxxxxx ...>"; with the brackets and
    // blanks removed that is this same text, so one form serves every version.
    std::string text;
    text.reserve(deviceToken.size() * 2);
    for (std::uint8_t byte : deviceToken) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

void VarnholtHDAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application,
                                                                             const ns::Data& deviceToken) {
    (void)application;
    const std::string text = pushTokenText(deviceToken);
    if (text.empty()) return;
    removeObjectCommonStandardUserDefaultsKey(StorageServiceLogic::kPushTokenDefaultsKey);
    setCommonStandardUserDefaultsObject(ns::Value(text), StorageServiceLogic::kPushTokenDefaultsKey);
}

void VarnholtHDAppDelegate::didFailToRegisterForRemoteNotificationsWithError(ui::Application& application,
                                                                             const ns::Error& error) {
    (void)application;
    (void)error;
}

std::optional<std::string> VarnholtHDAppDelegate::storedPushToken() {
    auto token = ns::UserDefaults::standardUserDefaults()->stringForKey(StorageServiceLogic::kPushTokenDefaultsKey);
    if (token && token->empty()) return std::nullopt;
    return token;
}

// ------------------------------------------------------------------------------------------------
// Registration with the server

std::int64_t VarnholtHDAppDelegate::registerStoredPushToken() {
    return StorageServiceLogic::registerToken(storedPushToken());
}

void VarnholtHDAppDelegate::savePushUnregistInfo(const ns::Value& userInfo) {
    // The headers carry the sign-in's authorization: they live in the keychain only.
    if (!userInfo.asDictionary()) return;
    KeyChainSave::saveKey(KeyChainSave::kPushUnregistInfoKey, userInfo);
}

std::int64_t VarnholtHDAppDelegate::sendPushUnregistInfo() {
    const ns::Value stored = KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey);
    const auto* dict = stored.asDictionary();
    if (!dict || dict->empty()) return 0;
    std::map<std::string, std::string> request;
    for (const auto& [key, value] : *dict) {
        if (const std::string* text = value.asString()) request[key] = *text;
    }
    // The stored address goes nowhere but to a web server.
    auto url = request.find("Url");
    if (url == request.end() ||
        !(url->second.starts_with("https://") || url->second.starts_with("http://"))) {
        return 0;
    }
    return StorageServiceLogic::deleteTokenFromXMLFile(request);
}

void VarnholtHDAppDelegate::unregistPushNotificationAtSignOut() {
    StorageServiceLogic::deleteToken(storedPushToken());
    onMain([] { ui::Application::sharedApplication().unregisterForRemoteNotifications(); });
}

void VarnholtHDAppDelegate::refreshNotificationStatus() {
    // Each branch may send a request: never on the main thread.
    if (ns::RunLoop::isMainThread()) {
        ns::dispatch::globalAsync([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->refreshNotificationStatus();
        });
        return;
    }
    if (!isLoginView() && notificationsAllowed()) {
        auto token = storedPushToken();
        if (token && !isLoginView()) StorageServiceLogic::registerToken(token);
        return;
    }
    // The stored removal is for a device no one is signed in on. A policy change that arrives
    // with the sign-in form's answer is handled here after the form has already registered the
    // token and stored its removal, while the form is still up: sending that removal would
    // take the new session's token off the server, and no notice would reach it.
    if (signedInNow()) return;
    sendPushUnregistInfo();
}

// ------------------------------------------------------------------------------------------------
// Payloads

void VarnholtHDAppDelegate::didReceiveRemoteNotification(ui::Application& application,
                                                         const ns::Value& userInfo) {
    (void)application;
    handleRemoteNotif(userInfo);
}

void VarnholtHDAppDelegate::willPresentNotification(const ui::UserNotification& notification,
                                                    const std::function<void(unsigned options)>& completion) {
    if (notification.fromPush) handleRemoteNotif(notification.userInfo);
    if (completion) {
        completion(ui::UserNotificationOption::Alert | ui::UserNotificationOption::Sound |
                   ui::UserNotificationOption::Badge);
    }
}

void VarnholtHDAppDelegate::didReceiveNotificationResponse(const ui::UserNotificationResponse& response,
                                                           const std::function<void()>& completion) {
    (void)response;
    if (completion) completion();
}

void VarnholtHDAppDelegate::handleRemoteNotif(const ns::Value& payload) {
    const ns::Value* aps = entry(payload, "aps");
    if (!aps) return;
    const ns::Value* alert = entry(*aps, "alert");
    const ns::Value* locKeyValue = alert ? entry(*alert, "loc-key") : nullptr;
    const ns::Value* locArgsValue = alert ? entry(*alert, "loc-args") : nullptr;
    const std::string locKey = locKeyValue && locKeyValue->asString() ? *locKeyValue->asString() : "";
    // Chat messages are not shown inside the application.
    if (locKey == kNewChatFormat) return;

    std::optional<std::string> text;
    const auto* locArgs = locArgsValue ? locArgsValue->asArray() : nullptr;
    if (locArgs && locArgs->size() == kFileNotificationArgumentCount) {
        const char* formatKey = locKey == kNewFileFormat ? kNewFileFormat : kFileModifyFormat;
        // The arguments come from the sender: they fill the format, they never become one.
        text = ns::formatValues(ns::localizedString(formatKey), *locArgs);
    }
    showPushAlert(text);
}

void VarnholtHDAppDelegate::showPushAlert(const std::optional<std::string>& text) {
    AlertView::alertWithTitle(ns::localizedString("word_push_alert_title"), text, std::vector<std::string>{},
                              std::vector<AlertView::Block>{}, ns::localizedString("alert_ok_space"), nullptr);
}
