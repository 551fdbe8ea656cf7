#pragma once
// A small file system over one folder for a test that needs writes to fail as on a full disk:
// a tmpfs mounted over the folder (the folder's files are copied onto it, so what was there
// stays readable), filled to the last byte by fill() and given its room back by release(). Where
// the process may not mount, fill() makes every write fail the same way through the file size
// limit instead (EFBIG for ENOSPC): mounted() tells which. Mounted with a few inodes
// (SmallFileSystem(at, kFewInodes)), fillInodes() takes the last of them, leaving the room free:
// a new file then fails with ENOSPC while the files there still grow. makeReadOnly() mounts it
// read-only (EROFS) until release().
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace testsupport {

class SmallFileSystem {
public:
    // The mount options of a file system of a few inodes (the folder's own files, copied onto it,
    // must fit).
    static constexpr const char* kFewInodes = "size=4m,nr_inodes=64,mode=0700";
    static constexpr int kMostInodes = 4096;

    explicit SmallFileSystem(const std::filesystem::path& at, const char* options = "size=256k,mode=0700")
        : at_(at) {
        namespace fs = std::filesystem;
        fs::create_directories(at);
        std::map<fs::path, std::string> kept;
        for (const auto& entry : fs::recursive_directory_iterator(at)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            kept[fs::relative(entry.path(), at)] = bytes.str();
        }
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
        if (!mounted_) return;
        for (const auto& [relative, bytes] : kept) {
            fs::create_directories((at / relative).parent_path());
            std::ofstream(at / relative, std::ios::binary) << bytes;
        }
    }
    ~SmallFileSystem() {
        release();
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

    void fill() {
        if (mounted_) {
            std::ofstream filler(at_ / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
            std::ofstream(at_ / "filler2", std::ios::binary) << "f";  // the last partial block
        } else if (!limited_) {
            ::getrlimit(RLIMIT_FSIZE, &old_);
            oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit none = old_;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
            limited_ = true;
        }
    }
    // Takes every inode left (mounted only; false where the file system was not mounted): empty
    // files until one cannot be made.
    bool fillInodes() {
        if (!mounted_) return false;
        std::filesystem::create_directories(at_ / ".inodes");
        for (int i = 0; i < kMostInodes; ++i) {
            std::ofstream empty(at_ / ".inodes" / std::to_string(i));
            if (!empty) return true;
        }
        return false;  // not a file system of few inodes
    }
    // Makes the mounted file system read-only; false where it was not mounted (nothing changes:
    // a test then fills it instead).
    bool makeReadOnly() {
        if (!mounted_) return false;
        readOnly_ = ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
        return readOnly_;
    }
    void release() {
        if (readOnly_) {
            ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, nullptr);
            readOnly_ = false;
        }
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &old_);
            ::signal(SIGXFSZ, oldHandler_);
            limited_ = false;
        }
        if (mounted_) {
            std::error_code ignored;
            std::filesystem::remove(at_ / "filler", ignored);
            std::filesystem::remove(at_ / "filler2", ignored);
            std::filesystem::remove_all(at_ / ".inodes", ignored);
        }
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    bool limited_ = false;
    bool readOnly_ = false;
    struct rlimit old_ {};
    sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace testsupport
