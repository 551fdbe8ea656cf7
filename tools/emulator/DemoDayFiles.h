#pragma once
// The demo user's files of the current day, as the calendar's day lists show them: a picture in
// "Photos/yyyy/mm/dd/", a memo text in "Memo/yyyy/mm/dd/" and a short recording in
// "Recorder/yyyy/mm/dd/" of the personal tree. Made by --seed-demo at each start when a folder
// is missing; a folder that is there is left as it is.
#include <string>

#include "tools/emulator/FolderTree.h"

namespace emu {

// day: "yyyy/mm/dd". Answers how many folders were made (0 to 3). The memo folder gets two memos,
// one of them locked by alice.
int seedDemoDayFiles(FolderTree& tree, const UserRef& user, const std::string& day);

// The files' contents: a 64 x 48 PNG picture and a three-second voice-like CAF recording in the
// voice recorder's format (linear PCM, 8000 Hz, mono, 16-bit signed little-endian).
std::string demoPicturePng();
std::string demoRecordingCaf();
// The same voice-like sound as a mono 16-bit WAV file (cloud-client --microphone in the demo).
std::string demoVoiceWav(int rate, double seconds);

}  // namespace emu
