#pragma once
// The request log file of the standalone emulator: one JSON object per line.

#include <string>

#include "tools/emulator/Server.h"

namespace emu {

// {"time": "...Z", "tls": false, "method": "GET", "target": "/x?y", "headers": [["Name", "value"], ...],
//  "bodyLength": 0}. Values of headers that carry passwords or credentials are replaced by "***";
// the body itself is not written. No trailing newline.
std::string requestLogLine(const Request& request);

}  // namespace emu
