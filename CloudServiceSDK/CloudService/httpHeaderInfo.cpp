#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"

#include <mutex>
#include <utility>

struct httpHeaderInfo::State {
    mutable std::mutex mutex;
    Text authoriztion;
    Text date;
    Text host;
    Text deviceId;
    Text theNewDeviceId = std::string();
    std::shared_ptr<AccountInformation> acountInfo = std::make_shared<AccountInformation>();

    Text get(const Text State::*field) const {
        std::lock_guard lock(mutex);
        return this->*field;
    }
    void set(Text State::*field, Text v) {
        std::lock_guard lock(mutex);
        this->*field = std::move(v);
    }
};

namespace {

void takeDeviceId(httpHeaderInfo::Text* target, std::mutex& mutex, const ns::Notification& n) {
    if (!n.objectValue.isString()) return;
    std::lock_guard lock(mutex);
    *target = n.objectValue.stringValue();
}

}  // namespace

httpHeaderInfo::httpHeaderInfo() : state_(std::make_shared<State>()) {
    std::weak_ptr<State> weak = state_;
    auto& center = ns::NotificationCenter::defaultCenter();
    observer_ = ns::ObserverToken(
        center, center.addObserver(kNotificationDeviceIdUpdated, [weak](const ns::Notification& n) {
            // A post that races with the destructor finds the state gone and does nothing.
            if (auto state = weak.lock()) takeDeviceId(&state->theNewDeviceId, state->mutex, n);
        }));
}

httpHeaderInfo::~httpHeaderInfo() = default;

void httpHeaderInfo::onNotificationDeviceIdUpdated(const ns::Notification& notification) {
    takeDeviceId(&state_->theNewDeviceId, state_->mutex, notification);
}

httpHeaderInfo::Text httpHeaderInfo::authoriztion() const {
    return state_->get(&State::authoriztion);
}
void httpHeaderInfo::setAuthoriztion(Text v) {
    state_->set(&State::authoriztion, std::move(v));
}
httpHeaderInfo::Text httpHeaderInfo::date() const {
    return state_->get(&State::date);
}
void httpHeaderInfo::setDate(Text v) {
    state_->set(&State::date, std::move(v));
}
httpHeaderInfo::Text httpHeaderInfo::host() const {
    return state_->get(&State::host);
}
void httpHeaderInfo::setHost(Text v) {
    state_->set(&State::host, std::move(v));
}
httpHeaderInfo::Text httpHeaderInfo::deviceId() const {
    return state_->get(&State::deviceId);
}
void httpHeaderInfo::setDeviceId(Text v) {
    state_->set(&State::deviceId, std::move(v));
}
httpHeaderInfo::Text httpHeaderInfo::theNewDeviceId() const {
    return state_->get(&State::theNewDeviceId);
}
void httpHeaderInfo::setTheNewDeviceId(Text v) {
    state_->set(&State::theNewDeviceId, std::move(v));
}

std::shared_ptr<AccountInformation> httpHeaderInfo::acountInfo() const {
    std::lock_guard lock(state_->mutex);
    return state_->acountInfo;
}

void httpHeaderInfo::setAcountInfo(std::shared_ptr<AccountInformation> info) {
    if (!info) info = std::make_shared<AccountInformation>();
    std::lock_guard lock(state_->mutex);
    state_->acountInfo = std::move(info);
}
