#pragma once
// The demo user's net-print registrations, as the registration list shows them: a printable
// PDF of eleven pages (its third page image answers 404), one the service refused with a
// negative code and one it cannot print with a positive code. Made by --seed-demo at each start
// (registrations live in memory).
#include "tools/emulator/FolderTree.h"

namespace emu {

// Answers how many registrations were added.
int seedDemoNetPrints(FolderTree& tree, const UserRef& user, std::int64_t nowSeconds);

}  // namespace emu
