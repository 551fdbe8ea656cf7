#pragma once
// The command line of cloud-client, parsed into what the host does.
//
//   cloud-client [--headless] [--snapshot FILE.png] [--after SECONDS] [--settings FILE]
//                [--window-snapshot FILE.png] [--input FILE] [--open FILE]
//                [--push-relay URL] [--notifications allow|deny] [--outbox DIR] [--view PATH]
//                [--location WHERE] [--camera-permission WORD] [--photos-permission WORD]
//                [--microphone-permission WORD] [--location-permission WORD]
//                [--microphone FILE] [--expect-main-window] [--help]
//
// --headless runs without a display; --snapshot writes what the window shows (the view tree
// rendered at 1024 x 768) once SECONDS (default 1) have passed on the platform clock, then
// ends the program; --window-snapshot writes the pixels of the real desktop window instead
// (not with --headless); --settings names the settings file (default: settings.conf in
// $XDG_CONFIG_HOME/cloud-client, else ~/.config/cloud-client); --input plays a file of input
// events after launch (see InputScript.h), through the desktop window's event queue or, when
// headless, straight to the application; --open hands FILE to the application after launch as
// another program would (a copy in its inbox, see DocumentHandover.h); --push-relay and
// --notifications set up the desktop's push service (PushRelayClient.h); --outbox names the folder
// that files handed to other applications are copied into (DesktopOutbox.h); --view opens a server
// file in its viewer once the client is signed in (ViewOpening.h).
// --location and the permission options feed the device stand-ins (DeviceOptions.h).
// --microphone FILE makes a sound file the recorder's microphone and --microphone-permission
// answers its permission request (HostAudio.h).
// --expect-main-window makes the snapshot a check (the demo's check in CI): the snapshot waits
// until the client is signed in with its main window shown, at most kMainWindowWaitSeconds more,
// and the program ends with status 3 when the main window never came.
//
// Plain values; no threads.

#include <optional>
#include <string>
#include <vector>

#include "app/DeviceOptions.h"

namespace host {

struct HostOptions {
    bool headless = false;
    bool help = false;
    std::optional<std::string> snapshotPath;
    std::optional<std::string> windowSnapshotPath;
    double snapshotAfterSeconds = 1.0;
    std::string settingsPath;
    std::optional<std::string> inputScriptPath;
    std::optional<std::string> openPath;
    // The push relay to poll (a loopback http:// address) and the answer to the permission request.
    std::optional<std::string> pushRelayURL;
    bool allowNotifications = true;
    // The outbox folder; none: the default (DesktopOutbox::defaultOutbox).
    std::optional<std::string> outboxPath;
    // The server file to open in its viewer once signed in ("/FILE/..." or "/SHAREFILE/...").
    std::optional<std::string> viewPath;
    // The location source and the answers to permission requests.
    DeviceOptions devices;
    // The voice recorder's microphone: a sound file played as the microphone (none: the
    // desktop's default source), and the answer to the microphone permission request (ask,
    // allow, deny, restricted; none: allow).
    std::optional<std::string> microphonePath;
    std::optional<std::string> microphonePermission;

    // The snapshot waits for the signed-in main window and fails without it.
    bool expectMainWindow = false;
    static constexpr double kMainWindowWaitSeconds = 120.0;

    bool wantsSnapshot() const { return snapshotPath || windowSnapshotPath; }
};

struct ParsedOptions {
    std::optional<HostOptions> options;  // nullopt on a bad command line
    std::string error;                   // what was wrong, for the user
};

// `arguments` without the program name; the two environment values (nullopt: unset) give the
// default settings file.
ParsedOptions parseHostOptions(const std::vector<std::string>& arguments,
                               const std::optional<std::string>& xdgConfigHome,
                               const std::optional<std::string>& home);

// The default settings file for these two environment values.
std::string defaultSettingsPath(const std::optional<std::string>& xdgConfigHome,
                                const std::optional<std::string>& home);

std::string usageText();

}  // namespace host
