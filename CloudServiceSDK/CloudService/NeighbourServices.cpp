#include "CloudServiceSDK/CloudService/NeighbourServices.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    NeighbourServices::AlertHook alertHook;
    std::vector<NeighbourServices::Alert> recorded;
    NeighbourServices::CanUseTrashHook canUseTrashHook;
    bool canUseTrash = false;
    NeighbourServices::DisplayNameDictionaryHook displayNameHook;
    std::map<std::string, std::string> displayNames;
    NeighbourServices::DescriptionHook descriptionHook;
};

State& state() {
    static State s;
    return s;
}

void showAlert(NeighbourServices::Alert alert) {
    State& s = state();
    NeighbourServices::AlertHook hook;
    {
        std::lock_guard lock(s.mutex);
        if (!s.alertHook) {
            s.recorded.push_back(std::move(alert));
            return;
        }
        hook = s.alertHook;
    }
    hook(alert);
}

std::string defaultDescription(std::string_view className, const void* address,
                               const std::vector<std::pair<std::string, std::string>>& properties,
                               int style) {
    char head[64];
    std::snprintf(head, sizeof head, ": 0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    const char* separator = style == 1 ? ";\n" : "; ";
    std::string out = "<";
    out += className;
    out += head;
    out += separator;
    for (const auto& [name, value] : properties) {
        out += name;
        out += " = ";
        out += value;
        out += separator;
    }
    out += ">";
    return out;
}

}  // namespace

void NeighbourServices::alertWithTitleMessage(const std::optional<std::string>& title,
                                              const std::optional<std::string>& message) {
    showAlert(Alert{title, message});
}

void NeighbourServices::alertWithTitle(const std::optional<std::string>& title) {
    showAlert(Alert{title, std::nullopt});
}

void NeighbourServices::alertWithMessage(const std::optional<std::string>& message) {
    showAlert(Alert{std::nullopt, message});
}

std::vector<NeighbourServices::Alert> NeighbourServices::recordedAlerts() {
    std::lock_guard lock(state().mutex);
    return state().recorded;
}

void NeighbourServices::clearRecordedAlerts() {
    std::lock_guard lock(state().mutex);
    state().recorded.clear();
}

void NeighbourServices::setAlertHook(AlertHook hook) {
    std::lock_guard lock(state().mutex);
    state().alertHook = std::move(hook);
}

bool NeighbourServices::canUseTrashByAppDelegate() {
    CanUseTrashHook hook;
    {
        std::lock_guard lock(state().mutex);
        if (!state().canUseTrashHook) return state().canUseTrash;
        hook = state().canUseTrashHook;
    }
    return hook();
}

void NeighbourServices::setCanUseTrash(bool canUse) {
    std::lock_guard lock(state().mutex);
    state().canUseTrash = canUse;
}

void NeighbourServices::setCanUseTrashHook(CanUseTrashHook hook) {
    std::lock_guard lock(state().mutex);
    state().canUseTrashHook = std::move(hook);
}

std::map<std::string, std::string> NeighbourServices::displaynameShowDic() {
    DisplayNameDictionaryHook hook;
    {
        std::lock_guard lock(state().mutex);
        if (!state().displayNameHook) return state().displayNames;
        hook = state().displayNameHook;
    }
    return hook();
}

void NeighbourServices::setDisplaynameShowDic(std::map<std::string, std::string> dictionary) {
    std::lock_guard lock(state().mutex);
    state().displayNames = std::move(dictionary);
}

void NeighbourServices::setDisplaynameShowDicHook(DisplayNameDictionaryHook hook) {
    std::lock_guard lock(state().mutex);
    state().displayNameHook = std::move(hook);
}

std::string NeighbourServices::reflectDescription(
    std::string_view className, const void* address,
    const std::vector<std::pair<std::string, std::string>>& properties, int style) {
    DescriptionHook hook;
    {
        std::lock_guard lock(state().mutex);
        hook = state().descriptionHook;
    }
    if (hook) return hook(className, address, properties, style);
    return defaultDescription(className, address, properties, style);
}

void NeighbourServices::setDescriptionHook(DescriptionHook hook) {
    std::lock_guard lock(state().mutex);
    state().descriptionHook = std::move(hook);
}

void NeighbourServices::reset() {
    std::lock_guard lock(state().mutex);
    State& s = state();
    s.alertHook = nullptr;
    s.recorded.clear();
    s.canUseTrashHook = nullptr;
    s.canUseTrash = false;
    s.displayNameHook = nullptr;
    s.displayNames.clear();
    s.descriptionHook = nullptr;
}
