#pragma once
// The demo's memo binders and chat rooms, so that the binder and chat screens show something:
// binders in the demo user's memo tree (one whose name holds a blank, one in Japanese, one with
// memos in several months and in the year before), chat rooms in the company's shared tree (one at
// the top, one two levels deep, one in a trash) with their members (one of them switched off,
// "flg" "0"), and messages from demo and alice carrying an attachment of each kind (a shared
// file, a shared folder, a picture in the room's "Attachment_Folder") and one longer than 256
// characters, and two whose attachment is gone (a deleted shared folder, a deleted file). Names are
// made as the client makes them; the rooms' "Attachment_Folder" is made by the first copy or
// upload into it when missing.
//
// The screens show the current month: at every start the dated memos and messages go into the
// current month and the month before (and, for the history, a month of the year before: memos of
// "Weekly plans" and messages of "/Projects"), each folder filled only when it is missing or
// empty.
#include <ctime>
#include <string>

#include "tools/emulator/FolderTree.h"

namespace emu {

// Answers how many month folders were filled (memos and chat together).
int seedDemoMemosAndChat(FolderTree& tree, const std::string& companyCode, std::time_t now);

// A message from alice (no attachment) written at `at` into the room's month folder of `at`, named
// and filled as the client writes one; `tagSeed` tells apart messages of the same second.
// Answers the message file's path ("/SHAREFILE/<room>/.CHAT./yyyy/MM/<name>").
std::string addDemoChatMessageFromAlice(FolderTree& tree, const std::string& companyCode, const std::string& room,
                                       const std::string& text, std::time_t at, const std::string& tagSeed);

// The percent-encoding of memo and chat names: every byte outside ASCII and the ASCII characters
// "!#$%&'()*+,/:;=?@[] " become "%XX" (upper-case hexadecimal digits).
std::string memoNameEncoded(const std::string& text);

}  // namespace emu
