#pragma once
// OfflineSettingsScreen: the offline settings screen as the frame sees it. The offline library
// (above the frame) implements it (OffLineSetViewController) and installs a factory; the
// application delegate makes the one instance at launch and keeps it as offLineSetView.
//
// Threading: as each member says.

#include <functional>
#include <memory>
#include <string>

class VHViewController;

class OfflineSettingsScreen {
public:
    virtual ~OfflineSettingsScreen() = default;
    // The screen's controller (presented as a form sheet over the main window).
    virtual std::shared_ptr<VHViewController> offlineSettingsController() = 0;
    // Starts one update check on a new background thread (any thread).
    virtual void startUpdateALLDataThread() = 0;
    // Redraws the row of a folder switched off elsewhere (any thread; the table change runs on
    // the main thread).
    virtual void exeSwitchOff(const std::string& folderPath) = 0;
    // The application ends: a running update check is cancelled and every background thread of
    // the screen is waited for (on the main thread serving the main run loop meanwhile).
    virtual void cancelAndJoinWork() {}

    // The factory the offline library installs; null until then.
    static void setFactory(std::function<std::shared_ptr<OfflineSettingsScreen>()> factory);
    static std::shared_ptr<OfflineSettingsScreen> make();
};
