#pragma once
// Small text helpers shared by the emulator's sources.

#include <string>
#include <string_view>

#include "tools/emulator/Server.h"

namespace emu {

bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWith(std::string_view text, std::string_view prefix);
std::string trim(std::string_view text);

// Index of the first header of that name (any case), or -1.
long findHeader(const HeaderList& headers, std::string_view name);

}  // namespace emu
