#include "platform/media/AudioSession.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/PulseAudioLink.h"

namespace media {

AudioSession::AudioSession() = default;
AudioSession::~AudioSession() = default;

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(AudioSessionCategory category) {
    std::lock_guard lock(mutex_);
    startWantedRouteMonitor();
    category_ = category;
    return true;
}

AudioSessionCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

bool AudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    if (active) startWantedRouteMonitor();
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void AudioSession::postRouteChange(std::int64_t reason, const std::vector<std::string>& previousOutputPortTypes) {
    ns::Value::Array outputs;
    for (const auto& type : previousOutputPortTypes) outputs.push_back(ns::Value(type));
    ns::Value::Dictionary info;
    info[kRouteChangeReasonKey] = ns::Value(reason);
    info[kRouteChangePreviousOutputsKey] = ns::Value(std::move(outputs));
    ns::NotificationCenter::defaultCenter().post(AudioSessionRouteChangeNotification, this, ns::Value(std::move(info)));
}

void AudioSession::startRouteMonitor() {
    std::lock_guard lock(mutex_);
    monitorWanted_ = true;
}

void AudioSession::startWantedRouteMonitor() {
    if (!monitorWanted_ || monitor_) return;
    monitor_ = pulse::SinkWatch::start([this](std::int64_t reason, const std::string& previousPortType) {
        // From PulseAudio's thread to the main thread, where the host posts its notices.
        ns::dispatch::mainAsync([this, reason, previousPortType] { postRouteChange(reason, {previousPortType}); });
    });
}

void AudioSession::stopRouteMonitor() {
    std::unique_ptr<pulse::SinkWatch> monitor;
    {
        std::lock_guard lock(mutex_);
        monitorWanted_ = false;
        monitor = std::move(monitor_);
    }
}

void AudioSession::setPermissionAnswer(PermissionAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
    asked_ = RecordPermission::Undetermined;
}

PermissionAnswer AudioSession::permissionAnswer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

void AudioSession::setPermissionPrompt(PermissionPrompt prompt) {
    std::lock_guard lock(mutex_);
    prompt_ = std::move(prompt);
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(mutex_);
    switch (answer_) {
        case PermissionAnswer::Allow: return RecordPermission::Granted;
        case PermissionAnswer::Deny:
        case PermissionAnswer::Restricted: return RecordPermission::Denied;
        case PermissionAnswer::Ask: return asked_;
    }
    return RecordPermission::Denied;
}

void AudioSession::requestRecordPermission(PermissionBlock block) {
    const RecordPermission now = recordPermission();
    if (now != RecordPermission::Undetermined) {
        if (block) block(now == RecordPermission::Granted);
        return;
    }
    PermissionPrompt prompt;
    {
        std::lock_guard lock(mutex_);
        prompt = prompt_;
    }
    if (!prompt) {
        if (block) block(false);
        return;
    }
    prompt([this, block](bool granted) {
        {
            std::lock_guard lock(mutex_);
            if (answer_ == PermissionAnswer::Ask) asked_ = granted ? RecordPermission::Granted : RecordPermission::Denied;
        }
        if (block) block(granted);
    });
}

void AudioSession::reset() {
    stopRouteMonitor();
    std::lock_guard lock(mutex_);
    category_ = AudioSessionCategory::SoloAmbient;
    active_ = false;
    answer_ = PermissionAnswer::Allow;
    asked_ = RecordPermission::Undetermined;
    prompt_ = {};
}

const char* categoryName(AudioSessionCategory category) {
    switch (category) {
        case AudioSessionCategory::SoloAmbient: return "SoloAmbient";
        case AudioSessionCategory::PlayAndRecord: return "PlayAndRecord";
        case AudioSessionCategory::Playback: return "Playback";
    }
    return "";
}

}  // namespace media
