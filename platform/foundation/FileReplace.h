#pragma once
// ns::replaceFile: a whole file replaced as an atomic FileManager::writeFile() replaces it (a
// side file in the same folder renamed over the target: a reader sees the old or the new
// content, never a part, and a process killed at any moment leaves the old content or the new one
// whole), but without waiting for it to reach the disk, so after a crash of the system the file
// may hold either content or be lost, and its reader must then take it as absent. For files that
// are made or fetched again: the smaller pictures of a page (the offline store's command records
// and listing files are written so by ns::writeCacheFile, in their folder opened inside the home);
// where the two waits for the disk (several milliseconds each on a slow disk) cost more than
// making the file. The settings, the protected store and the upload queue keep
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
[[nodiscard]] bool replaceFile(const std::string& path, const Data& data, std::optional<mode_t> mode = std::nullopt,
                 Error* error = nullptr);
[[nodiscard]] bool replaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt,
                 Error* error = nullptr);

// A file written piece by piece that takes its name only when the writer says it is whole. Its
// bytes go into a file without a name in the target's folder (O_TMPFILE), or into a side file in
// that folder where the file system has no such files; commit() then names it: a new name costs
// the folder one entry, and an existing file is replaced atomically (a side name, then a rename),
// so a reader sees the old file or the new one whole. Dropped (discard(), the destructor) or
// stopped by a kill before commit(), it leaves nothing under the name and, without the fallback's
// side file, nothing at all. Not flushed to disk, as replaceFile. One thread at a time.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Starts the file that is to be named `path`; `mode` as for replaceFile. False, with nothing
    // made, when the folder cannot take it.
    bool open(const std::string& path, std::optional<mode_t> mode = std::nullopt, Error* error = nullptr);
    // The descriptor to write to, open for writing only; -1 before open() and after commit().
    int fd() const { return fd_; }
    // Names the file (see above) and closes it. False, with nothing named, on any failure.
    [[nodiscard]] bool commit(Error* error = nullptr);
    // Drops what was written, if anything.
    void discard();

private:
    std::string path_;
    std::string side_;  // the fallback's side file; empty for a file without a name
    int fd_ = -1;
};

}  // namespace ns
