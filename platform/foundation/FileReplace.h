#pragma once
// ns::replaceFile: a whole file replaced as an atomic FileManager::writeFile() replaces it (a
// side file in the same folder renamed over the target: a reader sees the old or the new
// content, never a part, and a failure leaves the old content), but without waiting for it to
// reach the disk, so after a crash of the system the file may be lost. For files that are made
// again from others and go when their screen closes (the smaller pictures of a page), where the
// two waits for the disk cost more than making the file. FileManager's atomic-write hook runs
// here too, before the rename.

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/foundation/FileManager.h"

namespace ns {

// `mode` sets the permission bits of the written file (e.g. 0600), else a new file gets 0666
// less the umask.
bool replaceFile(const std::string& path, const Data& data, std::optional<mode_t> mode = std::nullopt,
                 Error* error = nullptr);

}  // namespace ns
