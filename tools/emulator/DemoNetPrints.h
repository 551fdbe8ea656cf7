#pragma once
// The demo user's net-print registrations, as the registration list shows them: a printable
// PDF of eleven pages (its third page image answers 404), one the service refused with a
// negative code and one it cannot print with a positive code. Made by --seed-demo at each start
// (registrations live in memory).
#include <memory>
#include <string>

#include "tools/emulator/FolderTree.h"

namespace emu {

// Answers how many registrations were added.
int seedDemoNetPrints(FolderTree& tree, const UserRef& user, std::int64_t nowSeconds);

// A printable registration "large-pages.pdf" (key "demo-large-pages") of the given number of
// pages, every page image answered with the bytes given (a PNG or a JPEG, told by its signature):
// how a client's grid of many large pages is tried. Answers false, adding nothing, when the
// bytes are neither or the number is below 1; an existing registration of that key is replaced.
bool seedLargePagesNetPrint(FolderTree& tree, const UserRef& user, std::int64_t nowSeconds,
                            std::shared_ptr<const std::string> pageImage, int pages);

}  // namespace emu
