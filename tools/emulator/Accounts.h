#pragma once
// The accounts file of the emulator:
//
//   {"companies": [{"code": "DEMO", "name": "Demo Company",
//                   "users": [{"id": "demo", "password": "...", "name": "Demo User"}]}]}
//
// "code", "id" and "password" are required; "name"s are optional. Company codes and user ids
// are matched exactly. A user may also carry "disabled", "suspended", "mustChangePassword"
// (booleans), "devices" (the device ids sign-in accepts; missing or empty: any) and "policy"
// (policy headers of that account alone, header name to text, e.g.
// {"x-qvr-use-save-password": "1"} lets the client keep the password).

#include <string>
#include <vector>

#include "tools/emulator/Server.h"

namespace emu {

// Throws std::runtime_error when the file cannot be read or is not in the form above.
std::vector<Account> loadAccounts(const std::string& file);

}  // namespace emu
