/*
 * Turns the words of a command line into a filled HostOptions, or into a message for the user.
 * parseHostOptions puts the default settings path in place first, then walks the words once from
 * left to right, storing each accepted value as it goes. Values with rules of their own go to
 * ViewOpening, PushRelayClient or DeviceOptions, whose complaint becomes the error text. The first
 * fault ends the parse and drops what was gathered. Rules that tie two options together are
 * checked after the walk, so the order of options does not matter to them.
 */
#include "app/HostOptions.h"

#include <cmath>
#include <cstdlib>

#include "app/PushRelayClient.h"
#include "app/ViewOpening.h"
#include "platform/foundation/FileManager.h"

namespace host {

// Works on values passed in and does not read the environment itself. With "/cfg" as the first
// value the result is "/cfg/cloud-client/settings.conf", whatever the second one holds.
std::string defaultSettingsPath(const std::optional<std::string>& xdgConfigHome,
                                const std::optional<std::string>& home) {
    std::string base;
    // A relative value counts as unset and falls through to the home folder: "cfg" with home
    // "/home/u" gives "/home/u/.config/cloud-client/settings.conf". The empty test must come
    // before the look at the first character.
    if (xdgConfigHome && !xdgConfigHome->empty() && (*xdgConfigHome)[0] == '/') {
        base = *xdgConfigHome;
    } else if (home && !home->empty()) {
        base = *home + "/.config";
    } else {
        // Neither value is usable, so the path is relative to the folder the program was started
        // in.
        base = ".";
    }
    return base + "/cloud-client/settings.conf";
}

// DeviceOptions adds the text for its own options at the end; the synopsis above names them too,
// so a new one has to be added in both places.
std::string usageText() {
    return "usage: cloud-client [--headless] [--snapshot FILE.png] [--after SECONDS]\n"
           "                    [--window-snapshot FILE.png] [--settings FILE] [--input FILE]\n"
           "                    [--open FILE] [--push-relay URL] [--notifications allow|deny]\n"
           "                    [--outbox DIR] [--view PATH] [--location WHERE]\n"
           "                    [--camera-permission WORD] [--photos-permission WORD]\n"
           "                    [--microphone-permission WORD] [--location-permission WORD]\n"
           "                    [--microphone FILE] [--expect-main-window]\n"
           "                    [--photos DIR] [--camera-folder DIR]\n"
           "  --headless             run without a display\n"
           "  --snapshot FILE        write what the window shows after --after seconds, then end\n"
           "  --after SECONDS        when to take the snapshot: seconds after the input\n"
           "                         has been played (default 1)\n"
           "  --expect-main-window   the snapshot waits (up to 120 s more) for the signed-in\n"
           "                         main window; without it the program ends with status 3\n"
           "  --window-snapshot FILE the desktop window's own pixels instead (not headless)\n"
           "  --settings FILE        the settings file (server and proxy)\n"
           "  --input FILE           play input events from a file after start\n"
           "  --open FILE            hand a document to the application after start\n"
           "  --push-relay URL       fetch push payloads from this loopback relay (the emulator)\n"
           "  --notifications WORD   allow (default) or deny the notification permission\n"
           "  --outbox DIR           where files handed to other applications are copied\n"
           "                         (default $XDG_DATA_HOME/cloud-client/outbox)\n"
           "  --view PATH            once signed in, open the server file PATH in its viewer\n"
           "                         (/FILE/... or /SHAREFILE/..., a file key or a tree path,\n"
           "                         e.g. /SHAREFILE/Projects/overview.html)\n"
           "  --microphone FILE      record from this sound file (WAV, CAF, AIFF ...), played in\n"
           "                         a loop, instead of the desktop's microphone\n" +
           DeviceOptions::usageText();
}

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments,
                               const std::optional<std::string>& xdgConfigHome,
                               const std::optional<std::string>& home) {
    HostOptions o;
    // Set before the loop so that a later --settings simply overwrites it.
    o.settingsPath = defaultSettingsPath(xdgConfigHome, home);
    auto fail = [](std::string why) { return ParsedOptions{std::nullopt, std::move(why)}; };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Refers to the option word itself, not to position i, so it still names the option in
        // messages after value() has moved i on.
        const std::string& a = arguments[i];
        // Consumes the next word by advancing i, so the loop does not see it as an option; call it
        // once per option. A missing word and an empty one both give nullopt, and i then stays
        // put.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return std::nullopt;
            return arguments[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--expect-main-window") {
            o.expectMainWindow = true;
        } else if (a == "--help" || a == "-h") {
            // Only sets the flag: parsing goes on, and a bad argument after --help still makes the
            // whole parse fail.
            o.help = true;
        } else if (a == "--snapshot" || a == "--window-snapshot" || a == "--settings" || a == "--input" ||
                   a == "--after" || a == "--open" || a == "--push-relay" ||
                   a == "--notifications" || a == "--outbox" || a == "--view") {
            // One shared fetch keeps the missing-value message the same for the whole group. An
            // option added here needs its name in the condition above as well as a line below that
            // stores the value. When an option is repeated, the last value wins.
            auto v = value();
            if (!v) return fail(a + " needs a value");
            if (a == "--snapshot") o.snapshotPath = *v;
            if (a == "--window-snapshot") o.windowSnapshotPath = *v;
            if (a == "--settings") o.settingsPath = *v;
            if (a == "--input") o.inputScriptPath = *v;
            if (a == "--open") o.openPath = *v;
            // A folder used all the run long: absolute, as the home is.
            if (a == "--outbox") o.outboxPath = ns::FileManager::absolutePath(*v);
            if (a == "--view") {
                // checkPath returns an optional message, while checkRelayURL below returns a plain
                // string that is empty when the address is accepted; hence the two different
                // tests.
                if (auto why = ViewOpening::checkPath(*v)) return fail(*why);
                o.viewPath = *v;
            }
            if (a == "--push-relay") {
                if (auto why = PushRelayClient::checkRelayURL(*v); !why.empty()) return fail(why);
                o.pushRelayURL = *v;
            }
            if (a == "--notifications") {
                if (*v != "allow" && *v != "deny") return fail("--notifications takes allow or deny");
                o.allowNotifications = *v == "allow";
            }
            if (a == "--after") {
                char* end = nullptr;
                double seconds = std::strtod(v->c_str(), &end);
                // Four refusals: nothing was read ("soon"), something follows the number ("5s"
                // stops at the s), the number is infinite or not a number ("inf", "1e999"), or it
                // is negative. 0 is allowed.
                if (end == v->c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0)
                    return fail("--after takes a number of seconds, not \"" + *v + "\"");
                o.snapshotAfterSeconds = seconds;
            }
        } else if (a == "--microphone") {
            auto v = value();
            if (!v) return fail(a + " needs a value");
            o.microphonePath = *v;
        } else if (DeviceOptions::takes(a)) {
            // The device options share this path because takes() has already claimed the word;
            // DeviceOptions both checks and stores the value.
            auto v = value();
            if (!v) return fail(a + " needs a value");
            if (auto why = o.devices.take(a, *v)) return fail(*why);
        } else {
            return fail("unknown argument \"" + a + "\"");
        }
    }
    // Checked after the loop because --snapshot may follow --expect-main-window. Either kind of
    // snapshot satisfies it, --window-snapshot included.
    if (o.expectMainWindow && !o.wantsSnapshot()) return fail("--expect-main-window goes with --snapshot");
    // HeadlessHost schedules the snapshot without a window callback, so this pair would otherwise
    // end in a failed snapshot after the whole run.
    if (o.headless && o.windowSnapshotPath) return fail("--window-snapshot needs the desktop window, not --headless");
    return ParsedOptions{o, {}};
}

}  // namespace host
