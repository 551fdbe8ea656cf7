#include "platform/uikit/controllers/DevicePermissions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/ScreenInspector.h"

namespace ui {

namespace {

using Handler = std::function<void(AuthorizationStatus)>;

constexpr std::size_t kResources = 4;

struct ResourceState {
    PermissionSetting setting = PermissionSetting::Ask;
    AuthorizationStatus status = AuthorizationStatus::NotDetermined;
    std::vector<Handler> waiting;  // requests that wait for the prompt's answer
    bool prompting = false;
};

struct Store {
    std::mutex mutex;
    std::array<ResourceState, kResources> resources;
    unsigned generation = 0;  // a reset makes prompts still on screen answer nobody
    std::string answersFile;  // where the prompt's answers are remembered ("" nowhere)
};

Store& store() {
    static Store s;
    return s;
}

std::size_t indexOf(DeviceResource r) { return static_cast<std::size_t>(r); }

AuthorizationStatus statusFor(PermissionSetting setting) {
    switch (setting) {
        case PermissionSetting::Allow: return AuthorizationStatus::Authorized;
        case PermissionSetting::Deny: return AuthorizationStatus::Denied;
        case PermissionSetting::Restricted: return AuthorizationStatus::Restricted;
        case PermissionSetting::Limited: return AuthorizationStatus::Limited;
        case PermissionSetting::Ask: break;
    }
    return AuthorizationStatus::NotDetermined;
}

constexpr std::array<const char*, kResources> kRememberedNames{"camera", "microphone", "photos", "location"};

// The remembered answers: one line "name=allow" or "name=deny" per resource answered.
void writeRememberedAnswers(const Store& s) {
    if (s.answersFile.empty()) return;
    std::string text;
    for (std::size_t i = 0; i < kResources; ++i) {
        const ResourceState& r = s.resources[i];
        if (r.setting != PermissionSetting::Ask) continue;
        if (r.status == AuthorizationStatus::Authorized) text += std::string(kRememberedNames[i]) + "=allow\n";
        if (r.status == AuthorizationStatus::Denied) text += std::string(kRememberedNames[i]) + "=deny\n";
    }
    // In its folder opened inside the home, never through a link.
    if (!ns::writeRecord(s.answersFile, std::string_view(text), mode_t(0600)))
        std::fprintf(stderr, "cloud-client: cannot remember the permission answers in %s\n", s.answersFile.c_str());
}

void answer(std::vector<Handler> handlers, AuthorizationStatus status) {
    for (auto& h : handlers)
        if (h) ns::dispatch::globalAsync([h = std::move(h), status] { h(status); });
}

// The user's answer to the prompt (keep: the answer holds for the run).
void settle(DeviceResource resource, unsigned generation, AuthorizationStatus status, bool keep) {
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(store().mutex);
        if (generation != store().generation) return;
        ResourceState& s = store().resources[indexOf(resource)];
        if (keep && s.status == AuthorizationStatus::NotDetermined) {
            s.status = status;
            writeRememberedAnswers(store());
        }
        if (s.status != AuthorizationStatus::NotDetermined) status = s.status;
        handlers = std::move(s.waiting);
        s.waiting.clear();
        s.prompting = false;
    }
    answer(std::move(handlers), status);
}

std::string promptTitleKey(DeviceResource resource) {
    switch (resource) {
        case DeviceResource::Camera: return "permission_prompt_title_camera";
        case DeviceResource::Microphone: return "permission_prompt_title_microphone";
        case DeviceResource::PhotoLibrary: return "permission_prompt_title_photos";
        case DeviceResource::Location: return "permission_prompt_title_location";
    }
    return {};
}

// On the main thread: the prompt over the top of the main window.
void showPrompt(DeviceResource resource, unsigned generation) {
    auto presenter = ScreenInspector::topViewController();
    if (!presenter) {
        // Nobody to ask: this request is refused, the next one asks again.
        settle(resource, generation, AuthorizationStatus::Denied, false);
        return;
    }
    auto alert = AlertController::alertControllerWithTitle(ns::localizedString(promptTitleKey(resource)),
                                                           ns::localizedString(DevicePermissions::promptMessageKey(resource)),
                                                           AlertControllerStyle::Alert);
    alert->addAction(AlertAction::actionWithTitle(
        ns::localizedString("permission_dont_allow"), AlertActionStyle::Cancel,
        [resource, generation] { settle(resource, generation, AuthorizationStatus::Denied, true); }));
    alert->addAction(AlertAction::actionWithTitle(
        ns::localizedString("permission_allow"), AlertActionStyle::Default,
        [resource, generation] { settle(resource, generation, AuthorizationStatus::Authorized, true); }));
    presenter->presentViewControllerAfterCurrent(alert, true);
}

}  // namespace

void DevicePermissions::setSetting(DeviceResource resource, PermissionSetting setting) {
    std::lock_guard lock(store().mutex);
    ResourceState& s = store().resources[indexOf(resource)];
    s.setting = setting;
    s.status = statusFor(setting);
}

void DevicePermissions::reset() {
    std::lock_guard lock(store().mutex);
    store().resources = {};
    store().answersFile.clear();
    ++store().generation;
}

void DevicePermissions::rememberAnswersIn(const std::string& path) {
    constexpr std::uint64_t kMostBytes = 4096;
    const auto bytes = ns::FileManager::readFile(path, kMostBytes);
    std::lock_guard lock(store().mutex);
    store().answersFile = path;
    if (!bytes) return;
    std::string text(bytes->begin(), bytes->end());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const std::string word = line.substr(equals + 1);
        for (std::size_t i = 0; i < kResources; ++i) {
            ResourceState& r = store().resources[i];
            if (name != kRememberedNames[i] || r.setting != PermissionSetting::Ask) continue;
            if (word == "allow") r.status = AuthorizationStatus::Authorized;
            if (word == "deny") r.status = AuthorizationStatus::Denied;
        }
    }
}

AuthorizationStatus DevicePermissions::status(DeviceResource resource) {
    std::lock_guard lock(store().mutex);
    return store().resources[indexOf(resource)].status;
}

void DevicePermissions::request(DeviceResource resource, std::function<void(AuthorizationStatus)> handler) {
    unsigned generation = 0;
    {
        std::lock_guard lock(store().mutex);
        ResourceState& s = store().resources[indexOf(resource)];
        if (s.status != AuthorizationStatus::NotDetermined) {
            answer({std::move(handler)}, s.status);
            return;
        }
        s.waiting.push_back(std::move(handler));
        if (s.prompting) return;
        s.prompting = true;
        generation = store().generation;
    }
    ns::dispatch::mainAsync([resource, generation] { showPrompt(resource, generation); });
}

std::optional<PermissionSetting> DevicePermissions::parseSetting(const std::string& word) {
    if (word == "ask") return PermissionSetting::Ask;
    if (word == "allow") return PermissionSetting::Allow;
    if (word == "deny") return PermissionSetting::Deny;
    if (word == "restricted") return PermissionSetting::Restricted;
    return std::nullopt;
}

std::string DevicePermissions::promptMessageKey(DeviceResource resource) {
    switch (resource) {
        case DeviceResource::Camera: return "permission_prompt_message_camera";
        case DeviceResource::Microphone: return "permission_prompt_message_microphone";
        case DeviceResource::PhotoLibrary: return "permission_prompt_message_photos";
        case DeviceResource::Location: return "permission_prompt_message_location";
    }
    return {};
}

AuthorizationStatus PhotoLibraryAuthorization::authorizationStatus() {
    return DevicePermissions::status(DeviceResource::PhotoLibrary);
}

void PhotoLibraryAuthorization::requestAuthorization(std::function<void(AuthorizationStatus)> handler) {
    DevicePermissions::request(DeviceResource::PhotoLibrary, std::move(handler));
}

namespace {
DeviceResource resourceOf(CaptureMediaType type) {
    return type == CaptureMediaType::Video ? DeviceResource::Camera : DeviceResource::Microphone;
}
}  // namespace

AuthorizationStatus CaptureDeviceAuthorization::authorizationStatusForMediaType(CaptureMediaType type) {
    return DevicePermissions::status(resourceOf(type));
}

void CaptureDeviceAuthorization::requestAccessForMediaType(CaptureMediaType type,
                                                           std::function<void(bool granted)> handler) {
    DevicePermissions::request(resourceOf(type), [handler = std::move(handler)](AuthorizationStatus status) {
        if (handler) handler(status == AuthorizationStatus::Authorized);
    });
}

}  // namespace ui
