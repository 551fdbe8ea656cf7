#include "platform/graphics/Appearance.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace ui {

namespace {

std::atomic<UserInterfaceStyle> gSystemStyle{UserInterfaceStyle::Light};

thread_local UserInterfaceStyle tScopedStyle = UserInterfaceStyle::Unspecified;
thread_local bool tScopedSet = false;

struct Observers {
    std::mutex mutex;
    int nextToken = 1;
    std::map<int, std::function<void(UserInterfaceStyle)>> map;
};

Observers& observers() {
    static Observers* o = new Observers;  // never destroyed: observers may be removed during exit
    return *o;
}

UserInterfaceStyle concrete(UserInterfaceStyle s) {
    return s == UserInterfaceStyle::Dark ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
}

}  // namespace

UserInterfaceStyle systemUserInterfaceStyle() {
    return gSystemStyle.load();
}

void setSystemUserInterfaceStyle(UserInterfaceStyle style) {
    style = concrete(style);
    if (gSystemStyle.exchange(style) == style) return;
    std::vector<std::function<void(UserInterfaceStyle)>> toCall;
    {
        std::lock_guard lock(observers().mutex);
        for (auto& [token, fn] : observers().map) toCall.push_back(fn);
    }
    for (auto& fn : toCall) fn(style);
}

UserInterfaceStyle currentUserInterfaceStyle() {
    return tScopedSet ? tScopedStyle : gSystemStyle.load();
}

ScopedUserInterfaceStyle::ScopedUserInterfaceStyle(UserInterfaceStyle style)
    : previous_(tScopedStyle), previousSet_(tScopedSet) {
    if (style != UserInterfaceStyle::Unspecified) {
        tScopedStyle = style;
        tScopedSet = true;
    }
}

ScopedUserInterfaceStyle::~ScopedUserInterfaceStyle() {
    tScopedStyle = previous_;
    tScopedSet = previousSet_;
}

int addUserInterfaceStyleObserver(std::function<void(UserInterfaceStyle)> observer) {
    std::lock_guard lock(observers().mutex);
    int token = observers().nextToken++;
    observers().map.emplace(token, std::move(observer));
    return token;
}

void removeUserInterfaceStyleObserver(int token) {
    std::lock_guard lock(observers().mutex);
    observers().map.erase(token);
}

}  // namespace ui
