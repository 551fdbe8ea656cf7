#pragma once
// The emulator's late upload answers: every POST or PUT chunk of a chunked upload is answered
// only after this many seconds (0, the default: at once), so that a person sees queued uploads
// and their percentages in the client's upload-queue tab (storage-emulator --upload-delay) and
// tests can keep an upload in flight. The wait holds the server thread that answers the chunk.
//
// One setting for the whole process (every emulator it runs); any thread. Tests that set it put
// it back to 0.

namespace emu {

void setUploadChunkDelay(double seconds);  // negative: 0
double uploadChunkDelay();

}  // namespace emu
