#pragma once
// ns::writeRecord: how a file of the home (a settings file, an index, the upload queue's files,
// the command and listing files, the offline log, the other small files the client keeps) is
// saved. Its folder is opened as FileManager::readRecord() opens it, no part of its path below
// the home followed through a link; the parts that are missing are made (0700), and a part that
// is a file or a link is set aside in its own folder and said (DamagedFiles, with
// kMessageFolderSetAsideOnSave: what is written is kept), then made anew: a link to a folder
// outside the home is never written through. The bytes go into a side file of that opened folder
// (made without following a link, `mode` exactly), every write checked, flushed to disk, then
// renamed over the record and the folder flushed: a reader sees the old record or the new one
// whole. On any failure the side file is removed, the old record stays, and the answer is false
// with the reason in *error. FileManager's atomic-write hook runs before the rename.
//
// ns::replaceRecord: the same without the two waits for the disk (as ns::replaceFile is to an
// atomic FileManager::writeFile): a killed process leaves the old file or the new one whole, a
// crash of the system may lose it.
//
// ns::writeCacheFile: a file of a cache, made or fetched again when it is missing (the download
// cache's and the offline store's command files and listings): written as replaceRecord writes,
// but a part of its folder's path that is a file or a link is left as it is and the write refused
// (false, ENOTDIR or ELOOP; nothing set aside, nothing said): the cache goes without the file.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/foundation/FileManager.h"

namespace ns {

// The text said when a save sets aside a part of its folder's path that is no folder.
inline constexpr const char* kMessageFolderSetAsideOnSave = "message_folder_set_aside_on_save";

[[nodiscard]] bool writeRecord(const std::string& path, std::string_view bytes, mode_t mode, Error* error = nullptr);
[[nodiscard]] bool writeRecord(const std::string& path, const Data& data, mode_t mode, Error* error = nullptr);
[[nodiscard]] bool replaceRecord(const std::string& path, std::string_view bytes, mode_t mode,
                                 Error* error = nullptr);
[[nodiscard]] bool replaceRecord(const std::string& path, const Data& data, mode_t mode, Error* error = nullptr);
[[nodiscard]] bool writeCacheFile(const std::string& path, std::string_view bytes, mode_t mode,
                                  Error* error = nullptr);
[[nodiscard]] bool writeCacheFile(const std::string& path, const Data& data, mode_t mode, Error* error = nullptr);

}  // namespace ns
