#pragma once
// Test doubles of the offline mode for the frame's tests, which do not link the offline library:
// an engine, an access log and a settings screen that record what the frame asks of them,
// installed through the same factories the offline library installs (OfflineEngineHooks,
// OfflineSettingsScreen::setFactory) for the life of a ScopedOfflineDoubles.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/VHViewController.h"
#include "tests/data/OfflineEngineDoubles.h"

namespace frametest {

using offlinedoubles::CallLog;
using offlinedoubles::RecordingOfflineEngine;
using offlinedoubles::RecordingOfflineLog;

class RecordingOfflineScreen : public OfflineSettingsScreen, public CallLog {
public:
    std::shared_ptr<VHViewController> offlineSettingsController() override { return controller; }
    void startUpdateALLDataThread() override { add("startUpdateALLDataThread"); }
    void exeSwitchOff(const std::string& folderPath) override { add("exeSwitchOff:" + folderPath); }
    void cancelAndJoinWork() override { add("cancelAndJoinWork"); }

    const std::shared_ptr<VHViewController> controller = std::make_shared<VHViewController>();
};

// Installs the factories of the three doubles; every object they make is kept for the test.
// Leaves no factory installed when it goes.
class ScopedOfflineDoubles {
public:
    ScopedOfflineDoubles() {
        OfflineEngineHooks hooks;
        hooks.makeEngine = [made = made_]() -> std::shared_ptr<OfflineEngine> {
            auto engine = std::make_shared<RecordingOfflineEngine>();
            std::lock_guard<std::mutex> guard(made->lock);
            made->engines.push_back(engine);
            return engine;
        };
        hooks.makeLog = [made = made_]() -> std::shared_ptr<OfflineAccessLog> {
            auto log = std::make_shared<RecordingOfflineLog>();
            std::lock_guard<std::mutex> guard(made->lock);
            made->logs.push_back(log);
            return log;
        };
        OfflineEngineHooks::install(std::move(hooks));
        OfflineSettingsScreen::setFactory([made = made_]() -> std::shared_ptr<OfflineSettingsScreen> {
            auto screen = std::make_shared<RecordingOfflineScreen>();
            std::lock_guard<std::mutex> guard(made->lock);
            made->screens.push_back(screen);
            return screen;
        });
    }
    ~ScopedOfflineDoubles() {
        OfflineEngineHooks::install({});
        OfflineSettingsScreen::setFactory({});
    }
    ScopedOfflineDoubles(const ScopedOfflineDoubles&) = delete;
    ScopedOfflineDoubles& operator=(const ScopedOfflineDoubles&) = delete;

    std::size_t screensMade() const {
        std::lock_guard<std::mutex> guard(made_->lock);
        return made_->screens.size();
    }
    std::shared_ptr<RecordingOfflineScreen> lastScreen() const {
        std::lock_guard<std::mutex> guard(made_->lock);
        return made_->screens.empty() ? nullptr : made_->screens.back();
    }

private:
    struct Made {
        std::mutex lock;
        std::vector<std::shared_ptr<RecordingOfflineEngine>> engines;
        std::vector<std::shared_ptr<RecordingOfflineLog>> logs;
        std::vector<std::shared_ptr<RecordingOfflineScreen>> screens;
    };
    std::shared_ptr<Made> made_ = std::make_shared<Made>();
};

}  // namespace frametest
