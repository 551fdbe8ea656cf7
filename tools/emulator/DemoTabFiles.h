#pragma once
// The demo user's memos and recordings of earlier days, so that the memo and recorder tabs (and
// the calendar's day lists) show dated entries besides today's: "Memo/yyyy/mm/dd/" and
// "Recorder/yyyy/mm/dd/" of the personal tree, one and eight days before today. Made by
// --seed-demo at each start when a day folder is missing; one that is there is left alone.
#include <string>
#include <vector>

#include "tools/emulator/FolderTree.h"

namespace emu {

// days: "yyyy/mm/dd" texts, each day getting a memo and a recording. Answers how many day
// folders were made.
int seedDemoTabFiles(FolderTree& tree, const UserRef& user, const std::vector<std::string>& days);

}  // namespace emu
