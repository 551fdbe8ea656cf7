/*
 * Packs files into zip archives and unpacks archives below a folder through minizip. Writing runs
 * from CreateZipFile2 through addFileToZip to CloseZipFile2, which completes the archive. Reading
 * runs from UnzipOpenFile, which notes the archive's identity and size, to UnzipFileTo, which
 * hands one Unpack state to unpackCurrentEntry for entry after entry so that the byte caps count
 * over the whole walk. Each entry passes name decoding, path splitting, folder opening, the
 * overwrite check and a copy loop. Below the destination, folders and files are opened relative to
 * a parent descriptor, not by full path.
 */
#include "Classes/viewers/Kolbrand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextEncoding.h"

namespace {

// General purpose bit 11: the entry's name and comment are UTF-8.
constexpr uLong kUtf8NameFlag = 0x800;
constexpr int kDefaultMemLevel = 8;

zipFile asZip(void* handle) { return static_cast<zipFile>(handle); }
unzFile asUnz(void* handle) { return static_cast<unzFile>(handle); }

// Zip dates carry no calendar of their own, so both conversions here use the Gregorian one,
// whatever calendar the user has set.
ns::Calendar gregorianCalendar() {
    return ns::Calendar(Path::CalendarIdentifierGregorianNSGC().value_or(std::string(ns::Calendar::Gregorian)));
}

// The entry name as UTF-8: by the UTF-8 flag, else Shift-JIS first, then UTF-8. nullopt for
// a name that is neither, holds a NUL byte or is empty.
std::optional<std::string> decodeEntryName(const std::string& raw, uLong flags) {
    if (raw.empty() || raw.find('\0') != std::string::npos) return std::nullopt;
    std::optional<std::string> name;
    if (flags & kUtf8NameFlag) {
        if (ns::isValidUTF8(raw)) name = raw;
    } else {
        name = ns::decodeShiftJIS(raw);
        if (!name && ns::isValidUTF8(raw)) name = raw;
    }
    // Checked again after decoding, because the name later goes through c_str(), where a NUL would
    // cut it short, and name.back() needs at least one character.
    if (!name || name->empty() || name->find('\0') != std::string::npos) return std::nullopt;
    return name;
}

// The components of a name below the destination; nullopt for an absolute name or one that
// climbs out (a ".." component). "." and empty components are dropped.
std::optional<std::vector<std::string>> safeComponents(const std::string& name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes name.size() so that the part after the last slash is handled too.
    // "a/./b//c.txt" gives a, b, c.txt, while "docs/" gives docs and an empty last part, which is
    // dropped.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(start, slash - start);
        // One ".." refuses the whole name, even where the path would stay inside: "a/../b" is not
        // reduced to "b".
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

// Kolbrand::Unpack holds one, so it is not file-local.
namespace kolbrand {

// A file descriptor closed when it goes.
class Fd {
public:
    // A negative number means no descriptor, so the result of a failed open can be wrapped
    // directly and tested with valid().
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    // The source gives up its number, otherwise both objects would close the same descriptor.
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace kolbrand

namespace {

using kolbrand::Fd;

// Opens, making it when missing, the real folder `name` inside the folder `parent`; invalid
// when something else (a file, a symbolic link) stands there.
Fd openOrMakeFolder(int parent, const std::string& name) {
    // O_NOFOLLOW makes a symbolic link fail here, and O_DIRECTORY does the same for a plain file.
    // Only a missing name leads on to making the folder.
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST is accepted because something else may have made the name since the first open.
        // The second open then decides whether it is a real folder.
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return Fd(fd);
}

// One write may take only part of the data: if 1000 of 4096 bytes go out, the loop continues with
// the remaining 3096. An interrupted call is repeated.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The state of one UnzipFileTo walk.
struct Kolbrand::Unpack {
    std::string folder;
    bool overWrite = false;
    Fd root;  // the destination, opened at the first entry that writes
    // Counts the bytes of all entries in the walk, not of the current one, so many small files
    // reach the caps just as one large file does.
    std::uint64_t written = 0;
    bool capPassed = false;
    std::vector<char> buffer = std::vector<char>(kBufferSize);
};

Kolbrand::Kolbrand() = default;

Kolbrand::~Kolbrand() {
    // Closing writes the central directory, so an archive left open by its user is still completed
    // here, though the result is lost.
    if (zipFile_) CloseZipFile2();
    if (unzFile_) UnzipCloseFile();
    delegate.reset();
}

// ------------------------------------------------------------------------------------------ writing

bool Kolbrand::CreateZipFile2(const std::string& path) {
    // A second call finishes the archive in progress before the handle is replaced; otherwise that
    // handle would leak and its archive would lack a central directory.
    if (zipFile_) CloseZipFile2();
    zipFile_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    return zipFile_ != nullptr;
}

bool Kolbrand::CreateZipFile2(const std::string& path, const std::string& password) {
    password_ = password;
    return CreateZipFile2(path);
}

bool Kolbrand::addFileToZip(const std::string& file, const std::string& newname) {
    if (!zipFile_) return false;
    // Starts zeroed, so the date fields stay 0 when the file's attributes cannot be read.
    zip_fileinfo info{};
    if (auto attributes = ns::FileManager::attributesOfItem(file)) {
        using Unit = ns::CalendarUnit;
        const auto parts = ns::Calendar::currentCalendar().components(
            Unit::Second | Unit::Minute | Unit::Hour | Unit::Day | Unit::Month | Unit::Year,
            attributes->modificationDate);
        info.tmz_date.tm_sec = static_cast<uInt>(parts.second.value_or(0));
        info.tmz_date.tm_min = static_cast<uInt>(parts.minute.value_or(0));
        info.tmz_date.tm_hour = static_cast<uInt>(parts.hour.value_or(0));
        info.tmz_date.tm_mday = static_cast<uInt>(parts.day.value_or(0));
        // minizip counts months from 0 and takes the full year.
        info.tmz_date.tm_mon = static_cast<uInt>(parts.month.value_or(1) - 1);
        info.tmz_date.tm_year = static_cast<uInt>(parts.year.value_or(0));
    }
    // The content is read before the entry is opened, so that a file that cannot be read leaves
    // no empty entry behind.
    // The system's minizip is built without the classic encryption: it would flag the entry as
    // encrypted and write it in the clear, an entry no one can read. Refused instead.
    if (!password_.empty() && !kHasClassicEncryption) return false;
    auto content = ns::FileManager::readFile(file);
    if (!content) return false;
    // The classic zip size fields hold 32 bits and 0xffffffff is their marker for a zip64 size, so
    // from that size on the entry needs the zip64 form.
    const bool zip64 = content->size() >= 0xffffffffULL;
    const char* password = password_.empty() ? nullptr : password_.c_str();
    uLong crc = 0;
    if (password) {
        // Classic encryption puts part of the checksum into the header ahead of the data, so the
        // CRC over the whole content must be known before the entry is opened.
        crc = ::crc32(0L, Z_NULL, 0);
        const Bytef* bytes = reinterpret_cast<const Bytef*>(content->data());
        std::size_t left = content->size();
        while (left > 0) {
            // zlib takes a 32-bit length, so the content goes in pieces of at most 1 GiB: 2.5 GiB
            // makes two full pieces and one of half a GiB.
            const uInt piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            crc = ::crc32(crc, bytes, piece);
            bytes += piece;
            left -= piece;
        }
    }
    // The negative window size asks for raw deflate data without a zlib header, which is what zip
    // entries hold.
    if (zipOpenNewFileInZip4_64(asZip(zipFile_), newname.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, kDefaultMemLevel, Z_DEFAULT_STRATEGY, password,
                                crc, 0, kUtf8NameFlag, zip64 ? 1 : 0) != ZIP_OK)
        return false;
    const char* bytes = reinterpret_cast<const char*>(content->data());
    std::size_t left = content->size();
    bool ok = true;
    // The body runs at least once, so an empty file passes through with a single write of length
    // 0.
    do {
        const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30));
        if (zipWriteInFileInZip(asZip(zipFile_), bytes, piece) != ZIP_OK) {
            ok = false;
            break;
        }
        bytes += piece;
        left -= piece;
    } while (left > 0);
    // The entry is closed even after a failed write, so that it does not stay open in the archive.
    // The result needs both steps to succeed.
    const bool closed = zipCloseFileInZip(asZip(zipFile_)) == ZIP_OK;
    return ok && closed;
}

bool Kolbrand::CloseZipFile2() {
    // Cleared before the handle is tested, so the password does not outlast this call even when no
    // archive is open.
    password_.clear();
    if (!zipFile_) return false;
    const bool ok = zipClose(asZip(zipFile_), nullptr) == ZIP_OK;
    zipFile_ = nullptr;
    return ok;
}

// ------------------------------------------------------------------------------------------ reading

bool Kolbrand::UnzipOpenFile(const std::string& path) {
    if (unzFile_) UnzipCloseFile();
    unzFile_ = unzOpen64(path.c_str());
    if (!unzFile_) return false;
    struct stat st {};
    // Device and inode identify the archive under whatever path an entry may reach it, and the
    // size is the base of the unpack ratio.
    if (::stat(path.c_str(), &st) == 0) {
        readDevice_ = static_cast<std::uint64_t>(st.st_dev);
        readInode_ = static_cast<std::uint64_t>(st.st_ino);
        readSize_ = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
}

bool Kolbrand::UnzipOpenFile(const std::string& path, const std::string& password) {
    password_ = password;
    return UnzipOpenFile(path);
}

bool Kolbrand::UnzipCloseFile() {
    password_.clear();
    if (!unzFile_) return true;
    const bool ok = unzClose(asUnz(unzFile_)) == UNZ_OK;
    unzFile_ = nullptr;
    // Zeroed so that a later archive is not measured against the identity or size of this one.
    readDevice_ = readInode_ = readSize_ = 0;
    return ok;
}

bool Kolbrand::UnzipFileTo(const std::string& folder, bool overWrite) {
    if (!unzFile_) return false;
    Unpack state;
    state.folder = folder;
    state.overWrite = overWrite;
    // This only reports. For an archive without entries the walk goes on to unpackCurrentEntry,
    // where opening fails, so the delegate gets a second message and the answer is false.
    if (unzGoToFirstFile(asUnz(unzFile_)) != UNZ_OK) OutputErrorMessage(kMessageNoFirstEntry);
    std::uint64_t entries = 0;
    while (true) {
        // Counted before the entry is touched, and skipped entries count too: with a limit of
        // 10000 the walk ends at entry 10001.
        if (++entries > maxEntries_) return false;
        if (!unpackCurrentEntry(state)) return false;
        if (unzGoToNextFile(asUnz(unzFile_)) != UNZ_OK) break;
    }
    return true;
}

// One entry of the walk: false ends the walk with NO.
bool Kolbrand::unpackCurrentEntry(Unpack& state) {
    unzFile archive = asUnz(unzFile_);
    if (unzOpenCurrentFilePassword(archive, password_.empty() ? nullptr : password_.c_str()) != UNZ_OK) {
        OutputErrorMessage(kMessageOpenEntry);
        return false;
    }
    // Closes the entry on every way out of this method, including the early returns for skipped
    // names and passed caps.
    struct EntryCloser {
        unzFile archive;
        ~EntryCloser() { unzCloseCurrentFile(archive); }
    } closer{archive};

    unz_file_info64 info{};
    // The first call learns the name's length, the second fetches the name.
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        OutputErrorMessage(kMessageEntryInfo);
        return false;
    }
    // The extra byte leaves room for the terminating NUL: a 12-byte name gets 13 bytes and is cut
    // back to 12 afterwards.
    std::string raw(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(archive, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        OutputErrorMessage(kMessageEntryInfo);
        return false;
    }
    raw.resize(info.size_filename);

    auto decoded = decodeEntryName(raw, info.flag);
    // Answering true skips only this entry; the walk goes on with the next.
    if (!decoded) return true;  // skipped
    std::string name = std::move(*decoded);
    for (char& c : name)
        if (c == '\\') c = '/';
    // A folder entry ends in a separator. Taken from the decoded name: a Shift-JIS name may end
    // in a trail byte 0x5C ("\") that is part of its last character.
    const bool isFolder = name.back() == '/';
    auto parts = safeComponents(name);
    if (!parts || parts->empty()) return true;  // outside the destination, or nothing to make

    // Opened once and kept for the walk. An archive whose names are all skipped leaves no
    // destination folder behind.
    if (!state.root.valid()) {
        ns::FileManager::createDirectory(state.folder, true);
        state.root = Fd(::open(state.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!state.root.valid()) return true;
    }
    // The folders that hold the entry, made only as real folders.
    const std::size_t folderCount = isFolder ? parts->size() : parts->size() - 1;
    // A duplicate, because the loop closes each folder as it steps down and the root must stay
    // open for later entries.
    Fd dir(::dup(state.root.get()));
    // Built alongside the descriptors only for the overwrite question; the file itself is opened
    // through dir.
    std::string fullPath = state.folder;
    for (std::size_t i = 0; i < folderCount && dir.valid(); ++i) {
        // The new folder is opened before the assignment closes its parent, so dir.get() is still
        // valid during the call.
        dir = openOrMakeFolder(dir.get(), (*parts)[i]);
        fullPath += "/" + (*parts)[i];
    }
    if (!dir.valid() || isFolder) return true;
    const std::string& leaf = parts->back();
    fullPath += "/" + leaf;

    struct stat existing {};
    // Looks at the name itself and not at a link's target. It has to come before the open below,
    // whose O_TRUNC would already have emptied the archive or a file the delegate wants kept.
    if (::fstatat(dir.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // The archive being read is never written.
        if (static_cast<std::uint64_t>(existing.st_dev) == readDevice_ &&
            static_cast<std::uint64_t>(existing.st_ino) == readInode_)
            return true;
        if (!state.overWrite && !OverWrite(fullPath)) return true;
    }
    Fd out(::openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid()) return true;  // skipped without a message
    while (true) {
        const int n = unzReadCurrentFile(archive, state.buffer.data(), static_cast<unsigned>(state.buffer.size()));
        if (n == 0) break;
        if (n < 0) {
            OutputErrorMessage(kMessageReadError);
            break;
        }
        // Tested before the write, so the total may reach the cap exactly but the piece that would
        // pass it is not written.
        if (state.written + static_cast<std::uint64_t>(n) > maxUnpackedBytes_) return false;
        state.written += static_cast<std::uint64_t>(n);
        // Small archives may unpack freely up to 16 MiB. Beyond that, an archive of 2,000,000
        // bytes is stopped once the total reaches 200,000,100, where the whole-number quotient
        // first exceeds its size.
        if (state.written > kRatioAllowance && state.written / kMaxUnpackRatio > readSize_) return false;
        if (!writeAll(out.get(), state.buffer.data(), static_cast<std::size_t>(n))) break;
    }
    // The file carries the entry's date (a Gregorian wall time in the current time zone).
    ns::DateComponents when;
    when.year = info.tmu_date.tm_year;
    // minizip counts months from 0, the calendar from 1: a stored 11 becomes December.
    when.month = static_cast<std::int64_t>(info.tmu_date.tm_mon) + 1;
    when.day = info.tmu_date.tm_mday;
    when.hour = info.tmu_date.tm_hour;
    when.minute = info.tmu_date.tm_min;
    when.second = info.tmu_date.tm_sec;
    // Set after the last write, since writing would move the modification time again. A date the
    // calendar cannot form leaves the time of writing in place.
    if (auto date = gregorianCalendar().dateFromComponents(when)) {
        const double seconds = date->secondsSince1970;
        timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time as it is; only the second element, the modification time, is
        // changed.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(seconds);
        times[1].tv_nsec = 0;
        ::futimens(out.get(), times);
    }
    return true;
}

// ------------------------------------------------------------------------------------------ delegate

void Kolbrand::OutputErrorMessage(const std::string& text) {
    if (delegate) delegate->ErrorMessage(text);
}

bool Kolbrand::OverWrite(const std::string& path) {
    if (!delegate) return true;
    return delegate->OverWriteOperation(path);
}

ns::Date Kolbrand::Date1980() {
    ns::DateComponents parts;
    parts.year = 1980;
    parts.month = 1;
    parts.day = 1;
    parts.hour = 0;
    parts.minute = 0;
    parts.second = 0;
    // The fallback is the same moment in UTC: ten years with two leap days are 3652 days, times
    // 86400 seconds.
    return gregorianCalendar().dateFromComponents(parts).value_or(ns::Date(315532800.0));
}

// ------------------------------------------------------------------------------------------ one-call operations

bool Kolbrand::decodezipFromPath(const std::string& zipPath, const std::string& toPath) {
    // A fresh object has no delegate and no password, so messages go nowhere and protected entries
    // do not open.
    Kolbrand zip;
    if (!zip.UnzipOpenFile(zipPath)) return false;
    const bool result = zip.UnzipFileTo(toPath, true);
    zip.UnzipCloseFile();
    return result;
}

bool Kolbrand::encodezipFromPath(const std::string& folder, const std::string& zipPath, bool isFolder) {
    std::vector<std::string> subpaths;
    bool folderIsDirectory = false;
    // Anything but an existing folder leaves the list empty, and the loop below then adds nothing.
    if (ns::FileManager::fileExists(folder, &folderIsDirectory) && folderIsDirectory)
        subpaths = ns::FileManager::subpathsOfDirectory(folder).value_or(std::vector<std::string>{});
    std::string prefix;
    if (isFolder) {
        // Trailing slashes must go first, or the part after the last slash would be empty:
        // "/tmp/form/" gives the prefix "form".
        std::string trimmed = folder;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        const auto slash = trimmed.rfind('/');
        prefix = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    }
    Kolbrand zip;
    zip.CreateZipFile2(zipPath);
    for (const auto& sub : subpaths) {
        const std::string path = folder + "/" + sub;
        bool isDirectory = false;
        // Folders get no entry of their own. Their names live on in the file names, from which
        // unpackCurrentEntry makes them again, so empty folders are not carried over.
        if (!ns::FileManager::fileExists(path, &isDirectory) || isDirectory) continue;
        // With the prefix "form", the file "data/ehtml.xml" is stored as "form/data/ehtml.xml",
        // otherwise under its path below the folder.
        zip.addFileToZip(path, isFolder ? prefix + "/" + sub : sub);
    }
    zip.CloseZipFile2();
    return true;
}
