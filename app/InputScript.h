#pragma once
// A file of input events played after launch (--input): how a test clicks and types into the
// program the way a user would. One command a line, screen points (1024 x 768), '#' comments:
//
//   tap X Y                  finger down and up
//   down X Y [pinch]         finger down (with the pinch key: two fingers)
//   move X Y
//   up
//   wheel X Y STEPS [STEPSX] wheel steps, positive: up (or left)
//   text SOME TEXT           the rest of the line, typed
//   key backspace|return|copy|cut|paste|selectall|tab|backtab|left|right|up|down|home|end|
//       delete|escape
//   minimise | restore       the window is minimised / restored
//   blur | focus             the window loses / regains the focus
//   close                    the user closes the window
//   wait SECONDS             pause the script (0 to 600 s); a step that must meet a given
//                            screen awaits it instead:
//   await [SECONDS] WHAT     pause until the state shows, looked for every quarter second once
//                            the events before it are handled; WHAT is one of
//                              signed-in   signed in, the main window shown, nothing over it
//                              idle        no request under way, the main thread waiting for
//                                          nothing, no animation or transition running
//                              text TEXT   a visible label or text field shows TEXT (the rest
//                                          of the line; part of its text is enough)
//                            Not there within SECONDS (default 120, at most 600): the program
//                            says which line waited for what, writes --snapshot (if given) as
//                            the screen is, and ends with status 4.
//   shot FILE.png            write what the screen shows now (the events before it handled)
//   window-shot FILE.png     the same from the desktop window's own pixels (headless: as shot)
//
// Plain values; no threads.

#include <optional>
#include <string>
#include <vector>

#include "app/HostInput.h"
#include "app/Viewport.h"

namespace host {

struct InputScript {
    std::vector<HostEvent> events;  // in window pixels of the viewport given
    std::string error;              // "line N: ..." when the script is bad (events then empty)
};

InputScript parseInputScript(const std::string& text, const Viewport& viewport);

// The default time-out of an await step.
inline constexpr double kAwaitSeconds = 120;

}  // namespace host
