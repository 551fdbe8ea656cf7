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
//   wait SECONDS             pause the script (0 to 600 s), e.g. for a sign-in to finish
//   shot FILE.png            write what the screen shows now (the events before it handled)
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

}  // namespace host
