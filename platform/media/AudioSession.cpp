/*
 * Keeps the process's audio category and active flag, and turns changes of the default sink into
 * route-change notifications. Asking for the monitor only sets a flag; the next setCategory() or
 * setActive(true) opens the watch, whose callback goes through the main queue to
 * postRouteChange(). One mutex guards this state.
 */
#include "platform/media/AudioSession.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/PulseAudioLink.h"

namespace media {

// Defined here because the header only declares SinkWatch, and unique_ptr needs the complete type
// to delete it.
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

// Takes no lock, so an observer may call back into the session.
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

// Relies on the caller's lock, since std::mutex cannot be taken twice. If start() gives no watch,
// monitor_ stays empty and the next use tries again.
void AudioSession::startWantedRouteMonitor() {
    if (!monitorWanted_ || monitor_) return;
    monitor_ = pulse::SinkWatch::start([this](std::int64_t reason, const std::string& previousPortType) {
        // From PulseAudio's thread to the main thread, where the host posts its notices.
        ns::dispatch::mainAsync([this, reason, previousPortType] { postRouteChange(reason, {previousPortType}); });
    });
}

void AudioSession::stopRouteMonitor() {
    // Declared outside the locked block, so the watch is destroyed after mutex_ is released and
    // its teardown holds up no other caller.
    std::unique_ptr<pulse::SinkWatch> monitor;
    {
        std::lock_guard lock(mutex_);
        monitorWanted_ = false;
        monitor = std::move(monitor_);
    }
}

void AudioSession::reset() {
    // Must come before the lock below, because it takes mutex_ itself.
    stopRouteMonitor();
    std::lock_guard lock(mutex_);
    category_ = AudioSessionCategory::SoloAmbient;
    active_ = false;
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
