/*
 * Keeps one process-wide delay in an atomic, so threads set and read it without a lock.
 */
#include "tools/emulator/UploadDelay.h"

#include <atomic>

namespace emu {

namespace {
std::atomic<double> uploadChunkDelaySeconds{0};
}

void setUploadChunkDelay(double seconds) { uploadChunkDelaySeconds.store(seconds < 0 ? 0 : seconds); }

double uploadChunkDelay() { return uploadChunkDelaySeconds.load(); }

}  // namespace emu
