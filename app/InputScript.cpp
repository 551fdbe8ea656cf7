/*
 * Reads an input script, one command a line, into the list of HostEvents that a host plays in
 * order. The whole text is parsed before anything is played, and the first bad line discards the
 * events gathered so far, so a caller gets either a full list or an error with a line number.
 * Pointer positions go through the viewport during parsing and are stored as window coordinates.
 * Waits, awaits and shots become events too; carrying them out is left to the player.
 */
#include "app/InputScript.h"

#include <cctype>
#include <sstream>

namespace host {
namespace {

// The words of a line's rest without the blanks around them (and a CR of a file written on
// Windows).
std::string trimmedScriptWords(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t at = 0;
    while (at < text.size() && blank(text[at])) ++at;
    // Text made of blanks alone was emptied by the first loop, so this returns an empty string,
    // which the callers refuse.
    return text.substr(at);
}

}  // namespace

InputScript parseInputScript(const std::string& text, const Viewport& viewport) {
    InputScript out;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Captures the line counter by reference, so the message names the line being read at the time
    // of the call. It returns a fresh InputScript, without the events already collected.
    auto fail = [&](const std::string& why) {
        InputScript bad;
        bad.error = "line " + std::to_string(number) + ": " + why;
        return bad;
    };
    while (std::getline(lines, line)) {
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++number;
        // A new stream for each line: a failed read or leftover words cannot reach the next
        // command.
        std::istringstream words(line);
        std::string command;
        // The failed read catches blank lines, and also guarantees that command[0] exists. A #
        // opens a comment only at the start of the first word.
        if (!(words >> command) || command[0] == '#') continue;
        // Reads the next two numbers from the line, so it must run before any later word is taken.
        // A missing or non-numeric coordinate gives nullopt.
        auto point = [&]() -> std::optional<cg::Point> {
            double x = 0, y = 0;
            if (!(words >> x >> y)) return std::nullopt;
            return viewport.toWindow({x, y});
        };
        if (command == "tap" || command == "down" || command == "move") {
            auto p = point();
            if (!p) return fail(command + " needs X and Y");
            if (command == "move") {
                out.events.push_back(HostEvent::pointer(HostEvent::Kind::PointerMove, p->x, p->y));
                continue;
            }
            // The optional third word marks the press as a pinch. "tap 10 20 pinch" becomes a
            // PointerDown with the flag set and a PointerUp at the same place; "down" leaves the
            // pointer pressed until an "up".
            std::string extra;
            bool pinch = (words >> extra) && extra == "pinch";
            out.events.push_back(HostEvent::pointer(HostEvent::Kind::PointerDown, p->x, p->y, pinch));
            if (command == "tap") out.events.push_back(HostEvent::pointer(HostEvent::Kind::PointerUp, p->x, p->y));
        } else if (command == "up") {
            out.events.push_back(HostEvent::pointer(HostEvent::Kind::PointerUp, 0, 0));
        } else if (command == "wheel") {
            auto p = point();
            double stepsY = 0, stepsX = 0;
            if (!p || !(words >> stepsY)) return fail("wheel needs X, Y and steps");
            // The sideways step may be left out and then stays 0. The script gives the vertical
            // steps first, but HostEvent::wheel takes the horizontal ones first.
            words >> stepsX;
            out.events.push_back(HostEvent::wheel(p->x, p->y, stepsX, stepsY));
        } else if (command == "wait") {
            double seconds = -1;
            // The range is written as a negated "inside" test, so a value that compares false with
            // everything would be refused too.
            if (!(words >> seconds) || !(seconds >= 0 && seconds <= 600)) return fail("wait needs seconds from 0 to 600");
            HostEvent pause{HostEvent::Kind::Wait};
            pause.seconds = seconds;
            out.events.push_back(pause);
        } else if (command == "await") {
            HostEvent await{HostEvent::Kind::Await};
            await.seconds = kAwaitSeconds;
            // Kept for the time-out message, which is written during play, long after the line
            // number here has moved on.
            await.line = number;
            std::string what;
            words >> what;
            // A time-out is told from a state by its first character, so "await 5 idle" waits up
            // to 5 seconds and "await idle" takes the default. "-3" is read as a state name and
            // refused further down. The cast is needed because isdigit is undefined for negative
            // char values.
            if (!what.empty() && (std::isdigit(static_cast<unsigned char>(what[0])) || what[0] == '.')) {
                double seconds = -1;
                std::istringstream given(what);
                // eof() makes sure that the whole word was the number: "5s" leaves the s unread
                // and fails. Unlike wait, 0 is refused.
                if (!(given >> seconds) || !given.eof() || !(seconds > 0 && seconds <= 600))
                    return fail("await's time-out must be seconds above 0 up to 600");
                await.seconds = seconds;
                what.clear();
                words >> what;
            }
            if (what == "signed-in") {
                await.awaited = HostEvent::Awaited::SignedIn;
            } else if (what == "idle") {
                await.awaited = HostEvent::Awaited::Idle;
            } else if (what == "text") {
                await.awaited = HostEvent::Awaited::Text;
                std::string rest;
                // Takes the rest of the line rather than one word, so the awaited text may contain
                // spaces.
                std::getline(words, rest);
                await.text = trimmedScriptWords(rest);
                if (await.text.empty()) return fail("await text needs the text");
            } else {
                return fail("await needs signed-in, idle or text TEXT");
            }
            // Text has already used up its line; after the other states a further word is an
            // error, so "await idle now" fails rather than quietly dropping "now".
            if (await.awaited != HostEvent::Awaited::Text && (words >> what)) return fail("await: unexpected \"" + what + "\"");
            out.events.push_back(await);
        } else if (command == "shot" || command == "window-shot") {
            std::string path;
            // File names may contain spaces: "shot my screen.png" writes to "my screen.png".
            // Whether the file can be written only shows when the event is played.
            std::getline(words, path);
            path = trimmedScriptWords(path);
            if (path.empty()) return fail(command + " needs a file name");
            HostEvent shot{command == "shot" ? HostEvent::Kind::Shot : HostEvent::Kind::WindowShot};
            shot.text = path;
            out.events.push_back(shot);
        } else if (command == "minimise" || command == "restore" || command == "blur" || command == "focus") {
            HostEvent change{command == "minimise"  ? HostEvent::Kind::Minimised
                             : command == "restore" ? HostEvent::Kind::Restored
                             : command == "blur"    ? HostEvent::Kind::FocusLost
                                                    : HostEvent::Kind::FocusGained};
            out.events.push_back(change);
        } else if (command == "close") {
            out.events.push_back(HostEvent{HostEvent::Kind::Quit});
        } else if (command == "text") {
            // Works on the raw line, because reading by words would lose the spacing. The first
            // "text" is the command itself, since only blanks can precede it. One separating space
            // is dropped and the rest is typed as it stands: "text  hi", with two spaces, types "
            // hi".
            auto at = line.find("text") + 4;
            if (at < line.size() && line[at] == ' ') ++at;
            out.events.push_back(HostEvent::typed(line.substr(at)));
        } else if (command == "key") {
            std::string name;
            words >> name;
            // None doubles as the mark for an unknown name, so a missing name is reported the same
            // way. Names are case-sensitive.
            HostKey key = name == "backspace" ? HostKey::Backspace
                          : name == "return"  ? HostKey::Return
                          : name == "copy"    ? HostKey::Copy
                          : name == "cut"     ? HostKey::Cut
                          : name == "paste"   ? HostKey::Paste
                          : name == "selectall" ? HostKey::SelectAll
                          : name == "tab"       ? HostKey::Tab
                          : name == "backtab"   ? HostKey::BackTab
                          : name == "left"      ? HostKey::Left
                          : name == "right"     ? HostKey::Right
                          : name == "up"        ? HostKey::Up
                          : name == "down"      ? HostKey::Down
                          : name == "home"      ? HostKey::Home
                          : name == "end"       ? HostKey::End
                          : name == "delete"    ? HostKey::Delete
                          : name == "escape"    ? HostKey::Escape
                                                : HostKey::None;
            if (key == HostKey::None) return fail("unknown key \"" + name + "\"");
            out.events.push_back(HostEvent::pressed(key));
        } else {
            return fail("unknown command \"" + command + "\"");
        }
    }
    // A script of blank lines and comments ends here with no events and no error.
    return out;
}

}  // namespace host
