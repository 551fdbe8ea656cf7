#pragma once
// Atomic replacement of a cache file without waiting for the disk.
//
// FileManager::writeFile(..., atomically = true) writes a side file in the same folder, flushes it
// (fsync), renames it over the target and flushes the folder: the new content survives a power
// cut. That is right for the settings, the protected store and the upload queue, whose loss costs
// the user something. A cache file that is fetched again when it is missing or unreadable needs
// only the first half of that promise: writeCacheFile writes the same side file and renames it
// over the target, so a reader, or a process killed at any moment, sees the old or the new
// content whole, but it flushes nothing. After a power cut (not a kill) the file may hold the
// old content, the new one, or nothing; the reader of such a cache must then take it as absent.
// The two flushes cost several milliseconds each on a slow disk, per file written.
//
// Defined in FileManager.cpp (same side file and the same test hook as writeFile).
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace ns {

// `mode` sets the permission bits of the written file, else a new file gets 0666 less the umask.
bool writeCacheFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt,
                    Error* error = nullptr);

}  // namespace ns
