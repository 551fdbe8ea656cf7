#pragma once
// Work folders of a running emulator below a folder of the data folder that several emulators
// may share (".spool/", ".uploads/", a company's ".staging/"): each is "<pid>-<n>", marked live
// by a lock (flock) that its emulator holds on it for as long as it uses it. The lock goes with
// the process, however it ends, so that whatever a killed emulator left is found by the lock
// alone: no process id is asked (another PID namespace sharing the data folder has ids of its
// own). Links are never followed: a base that is a link is refused, and an entry of it that is a
// link is neither entered nor removed.
//
//   LiveFolder spool(dataDir + "/.spool");   // swept first, then made and held
//   write(spool.path() + "/body-1");          // ... removed when `spool` goes

#include <string>

namespace emu {

// Removes every folder below base that no running emulator holds; nothing when base is missing.
// Throws std::runtime_error when base is a link or not a folder.
void sweepEndedFolders(const std::string& base);

class LiveFolder {
public:
    // Sweeps base (made when missing, with its parents), then makes a new folder of this process
    // below it and holds it. Throws std::runtime_error when the disk refuses or base is a link.
    explicit LiveFolder(const std::string& base);
    ~LiveFolder();  // removes the folder and lets it go
    LiveFolder(const LiveFolder&) = delete;
    LiveFolder& operator=(const LiveFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace emu
