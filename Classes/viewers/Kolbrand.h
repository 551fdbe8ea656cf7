#pragma once
// Kolbrand: the small zip archive class of the viewers. It writes an archive from files on disk
// and unpacks an archive into a folder, over minizip and zlib; two one-call operations pack a
// whole folder (encodezipFromPath) and unpack a whole package (decodezipFromPath). The
// document and form viewer unpacks electronic-form packages with it and packs the form folder
// back into its package.
//
// Names: entries written here carry the UTF-8 bytes of the name and the UTF-8 flag (general
// purpose bit 11). A name read back is decoded as UTF-8 when that flag is set, otherwise as
// Shift-JIS (CP932) first and, only when that fails, as UTF-8. A name that is neither, that
// holds a NUL byte or that decodes to nothing is skipped.
//
// Unpacking never writes outside the destination folder: "\" counts as "/", absolute names and
// names with a ".." component are skipped, folders are made only as real folders (a symbolic
// link in the way fails the entry), output files are opened without following symbolic links,
// and the archive being read is never written. An unpack stops with false when it would write
// more than kMaxUnpackedBytes or walk more than kMaxEntries entries, or, past kRatioAllowance
// bytes, more than kMaxUnpackRatio times the archive's own size (a zip bomb: a package of 2 MB
// stops after 200 MB, not after 1 GiB); files written before a failure stay.
//
// Passwords: the password variants use the classic zip encryption ("ZipCrypto"), which
// protects nothing against anyone who wants the content; no caller of this system sets one.
// The minizip of this platform is built without it (kHasClassicEncryption): there a file is not
// added under a password (addFileToZip answers false) and a passworded entry does not open
// (UnzipFileTo reports "Error occurs" and answers false).
//
// One object is used by one thread at a time; it holds no lock. The delegate is held strongly
// (nothing in the system sets it); its messages are the exact texts listed at OutputErrorMessage.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

// The optional receiver of a Kolbrand's messages and overwrite questions.
class KolbrandDelegate {
public:
    virtual ~KolbrandDelegate() = default;
    virtual void ErrorMessage(const std::string& message) { (void)message; }
    // Whether the existing file at `path` is to be replaced.
    virtual bool OverWriteOperation(const std::string& path) {
        (void)path;
        return true;
    }
};

class Kolbrand {
public:
    static constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{1} << 30;  // 1 GiB
    static constexpr std::uint64_t kMaxEntries = 10000;
    // Unpacked bytes per byte of the archive, checked once kRatioAllowance bytes are written
    // (documents and pictures pack 2 to 20 times; deflate's own bound is about 1000).
    static constexpr std::uint64_t kMaxUnpackRatio = 100;
    static constexpr std::uint64_t kRatioAllowance = std::uint64_t{16} << 20;  // 16 MiB
    // The transfer buffer of unpacking.
    static constexpr std::size_t kBufferSize = 4096;
    // Whether the zip library encrypts and decrypts entries (Debian's minizip 1.1 does not).
    static constexpr bool kHasClassicEncryption = false;

    // The messages given to the delegate.
    static constexpr const char* kMessageNoFirstEntry = "Failed";
    static constexpr const char* kMessageOpenEntry = "Error occurs";
    static constexpr const char* kMessageEntryInfo = "Error occurs while getting file info";
    static constexpr const char* kMessageReadError = "Failed to reading zip file";

    Kolbrand();
    ~Kolbrand();
    Kolbrand(const Kolbrand&) = delete;
    Kolbrand& operator=(const Kolbrand&) = delete;

    // ---------------------------------------------------------------- writing
    // A new archive at `path` (an existing file there is replaced).
    bool CreateZipFile2(const std::string& path);
    bool CreateZipFile2(const std::string& path, const std::string& password);
    // The whole content of `file` as one deflated entry named `newname`, dated with the file's
    // modification date in the current calendar and time zone.
    bool addFileToZip(const std::string& file, const std::string& newname);
    // Writes the central directory and closes the archive; false when none is open.
    bool CloseZipFile2();

    // ---------------------------------------------------------------- reading
    bool UnzipOpenFile(const std::string& path);
    bool UnzipOpenFile(const std::string& path, const std::string& password);
    // Writes every entry below `folder` (see the header comment); false when the archive has no
    // entry, an entry cannot be opened or read, or a cap is passed.
    bool UnzipFileTo(const std::string& folder, bool overWrite);
    // True when none was open or closing succeeded.
    bool UnzipCloseFile();

    // ---------------------------------------------------------------- delegate
    // Hands the text to the delegate (nothing without one).
    void OutputErrorMessage(const std::string& text);
    // The delegate's answer whether to replace the file; true without a delegate.
    bool OverWrite(const std::string& path);
    std::shared_ptr<KolbrandDelegate> delegate;

    // 1 January 1980, 00:00, in the Gregorian calendar of the current time zone.
    static ns::Date Date1980();

    // The caps of unpacking (tests lower them).
    void setUnpackLimits(std::uint64_t maxBytes, std::uint64_t maxEntries) {
        maxUnpackedBytes_ = maxBytes;
        maxEntries_ = maxEntries;
    }

    // ---------------------------------------------------------------- one-call operations
    // Unpacks the archive at `zipPath` into `toPath`, replacing files; false when the archive
    // cannot be opened or unpacking fails.
    static bool decodezipFromPath(const std::string& zipPath, const std::string& toPath);
    // Packs every file below `folder` (in file-system order, folders not stored) into a new
    // archive at `zipPath`; with `isFolder` each entry name starts with the folder's own name
    // and "/". Answers true whatever happened: the archive may be missing, empty or partial.
    static bool encodezipFromPath(const std::string& folder, const std::string& zipPath, bool isFolder);

private:
    struct Unpack;
    bool unpackCurrentEntry(Unpack& state);

    void* zipFile_ = nullptr;
    void* unzFile_ = nullptr;
    std::string password_;
    // The archive being read, to be never written (device and inode).
    std::uint64_t readDevice_ = 0;
    std::uint64_t readInode_ = 0;
    std::uint64_t readSize_ = 0;
    std::uint64_t maxUnpackedBytes_ = kMaxUnpackedBytes;
    std::uint64_t maxEntries_ = kMaxEntries;
};
