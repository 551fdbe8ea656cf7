// cloud-client: the application in a desktop window (or headless), with its settings file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationDelegateFactory.h"
#include "app/DesktopOutbox.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "app/HostAudio.h"
#include "app/HostOptions.h"
#include "app/HostSession.h"
#include "app/PushRelayClient.h"
#include "app/TimeChangeWatch.h"
#include "app/SdlWindowHost.h"
#include "app/SingleInstance.h"
#include "app/DocumentHandover.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SettingsFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/uikit/controllers/ApplicationMain.h"

namespace {

// How long the end of the application waits for the background work it told to stop.
constexpr double kBackgroundWorkEndSeconds = 5;

std::optional<std::string> environment(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = host::parseHostOptions(arguments, environment("XDG_CONFIG_HOME"), environment("HOME"));
    if (!parsed.options) {
        std::fprintf(stderr, "cloud-client: %s\n%s", parsed.error.c_str(), host::usageText().c_str());
        return 2;
    }
    const host::HostOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(host::usageText().c_str(), stdout);
        return 0;
    }
    ns::RunLoop::setMainThread();
    // The device stand-ins: the location source, the answers to permission requests, the photo
    // library and the camera.
    if (auto deviceError = options.devices.apply()) {
        std::fprintf(stderr, "cloud-client: %s\n", deviceError->c_str());
        if (!options.headless) host::SdlWindowHost::showStartFailure(*deviceError);
        return 2;
    }

    // One client per data folder: a second start hands its document to the running one.
    const std::string dataFolder = ns::FileManager::homeDirectory();
    bool alreadyRunning = false;
    std::string lockError;
    auto instance = host::SingleInstance::acquire(dataFolder, alreadyRunning, lockError);
    if (!instance) {
        if (!alreadyRunning) {
            // A home that cannot be written (read-only, full): said on the error stream and, on
            // the desktop, in a window.
            std::fprintf(stderr, "cloud-client: %s\n", lockError.c_str());
            if (!options.headless) host::SdlWindowHost::showStartFailure(lockError);
            return 1;
        }
        if (!options.openPath) {
            std::fprintf(stderr, "cloud-client: already runs for the data folder %s\n", dataFolder.c_str());
            return 1;
        }
        if (!host::SingleInstance::handOver(dataFolder, *options.openPath, lockError)) {
            std::fprintf(stderr, "cloud-client: already runs for the data folder %s, but %s\n", dataFolder.c_str(),
                         lockError.c_str());
            return 1;
        }
        std::printf("cloud-client: already runs for the data folder %s; %s handed over to it\n", dataFolder.c_str(),
                    options.openPath->c_str());
        return 0;
    }
    if (!instance->listen(
            [](const std::string& path) {
                std::string error;
                if (!host::handOverDocument(path, error))
                    std::fprintf(stderr, "cloud-client: cannot open %s: %s\n", path.c_str(), error.c_str());
            },
            lockError))
        std::fprintf(stderr, "cloud-client: %s; documents cannot be handed over to this client\n", lockError.c_str());

    // The settings screen's stand-in: the settings file, loaded now and followed while running.
    auto specifiers = ns::SettingsFile::readBundle(ns::SettingsFile::bundleRootPlistPath());
    if (!specifiers) {
        std::fprintf(stderr, "cloud-client: cannot read the settings bundle %s\n",
                     ns::SettingsFile::bundleRootPlistPath().c_str());
        return 1;
    }
    auto settings =
        ns::SettingsFile::create(options.settingsPath, *specifiers, ns::UserDefaults::standardUserDefaults());
    std::string error;
    if (!settings->load(&error)) {
        std::fprintf(stderr, "cloud-client: %s\n", error.c_str());
        if (!options.headless) host::SdlWindowHost::showStartFailure(error);
        return 1;
    }
    for (const auto& problem : settings->problems())
        std::fprintf(stderr, "cloud-client: %s, %s (skipped)\n", options.settingsPath.c_str(), problem.c_str());
    if (!settings->startWatching())
        std::fprintf(stderr, "cloud-client: cannot follow %s; changes show at the next start\n",
                     options.settingsPath.c_str());

    // The certificate authorities to trust instead of the system's (the demo's emulator signs its
    // own test certificate); unset: the system's.
    if (auto caFile = environment("CC_CA_FILE"); caFile && !caFile->empty())
        ns::net::HttpRequest::setDefaultCaFile(*caFile);

    // The recorder's microphone and its permission, and the desktop's audio route.
    if (auto audioError = host::applyAudioOptions(options)) {
        std::fprintf(stderr, "cloud-client: %s\n", audioError->c_str());
        return 2;
    }

    // The desktop's push service: the permission answer, the device token and the relay.
    host::PushRelayClient push(options.pushRelayURL, options.allowNotifications);
    // Files handed to other applications land in the outbox (and, with a display, in xdg-open).
    auto outbox = std::make_shared<host::DesktopOutbox>(
        options.outboxPath.value_or(
            host::DesktopOutbox::defaultOutbox(environment("XDG_DATA_HOME"), environment("HOME"))),
        host::DesktopOutbox::hasDisplay()
            ? host::DesktopOutbox::findOnPath("xdg-open", environment("PATH")).value_or("")
            : std::string());
    outbox->registerApplications();
    ui::DesktopHandover::setCurrent(outbox);
    // Mail from the composer is written into the outbox, so mail can always be sent.
    ui::MailComposeViewController::setCanSendMail(true);
    host::HostSession session(options);
    // Local midnight and clock jumps reach the screens as a significant time change.
    host::TimeChangeWatch timeChanges;
    timeChanges.start();
    int status = 0;
    // The host outlives the drain below, which serves the main run loop: blocks the host posted
    // there (the input script's marks) still run then.
    std::optional<host::HeadlessHost> headless;
    std::optional<host::SdlWindowHost> window;
    if (options.headless) {
        headless.emplace(session);
        status = ui::applicationMain(host::makeApplicationDelegate(), *headless);
    } else {
        window.emplace(session);
        if (!window->open(error)) {
            std::fprintf(stderr, "cloud-client: %s\n", error.c_str());
            return 1;
        }
        status = ui::applicationMain(host::makeApplicationDelegate(), *window);
    }
    // The application's end has told its background work to stop (viewers' downloads, running
    // conversions); what still runs on the global queue may not run on into the destruction of
    // the objects it uses.
    const bool backgroundWorkEnded = ns::dispatch::drainGlobalQueues(kBackgroundWorkEndSeconds);
    window.reset();
    headless.reset();
    timeChanges.stop();
    instance.reset();  // no more hand-overs once the application has ended
    host::releaseApplicationDelegate();
    ui::DesktopHandover::setCurrent(nullptr);
    settings->stopWatching();
    ns::UserDefaults::standardUserDefaults()->synchronize();
    if (!backgroundWorkEnded) {
        // A worker still runs: leave without destroying what it may be using.
        std::fprintf(stderr, "cloud-client: background work still running at exit; left without cleaning up\n");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
