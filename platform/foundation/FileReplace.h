#pragma once
// ns::replaceFile: a whole file replaced as an atomic FileManager::writeFile() replaces it (a
// side file in the same folder renamed over the target: a reader sees the old or the new
// content, never a part, and a process killed at any moment leaves the old content or the new one
// whole), but without waiting for it to reach the disk, so after a crash of the system the file
// may hold either content or be lost, and its reader must then take it as absent. For files that
// are made or fetched again: the smaller pictures of a page, the offline store's command records
// and listing files; where the two waits for the disk (several milliseconds each on a slow disk)
// cost more than making the file. The settings, the protected store and the upload queue keep
// FileManager::writeFile's synced write. FileManager's atomic-write hook runs here too, before
// the rename.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/FileManager.h"

namespace ns {

// `mode` sets the permission bits of the written file (e.g. 0600), else a new file gets 0666
// less the umask.
bool replaceFile(const std::string& path, const Data& data, std::optional<mode_t> mode = std::nullopt,
                 Error* error = nullptr);
bool replaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt,
                 Error* error = nullptr);

}  // namespace ns
