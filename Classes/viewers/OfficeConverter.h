#pragma once
// OfficeConverter: turns word-processor, spreadsheet and presentation files into PDF with
// LibreOffice headless, for the document viewer, which shows the PDF's pages.
//
// One conversion is one child process, started under a guardian (never through a shell), the
// input handed over as a file argument (a hard link or copy named "source.<extension>" in a work folder
// of its own, so that no name from outside reaches the command line), with:
//  - a private profile folder (-env:UserInstallation), seeded before its first start with macros
//    disabled at the highest security level, links to other files never updated, no recent
//    documents list and the installed version recorded (so each start skips the first-run work);
//  - no network: where the system lets us make a namespace of our own (unshare --net), the child
//    runs in one without interfaces; the profile's settings above hold either way;
//  - a small environment of its own (no proxies, no display), stdin from /dev/null, its output
//    into the work folder;
//  - a time limit (60 s by default, on the platform clock), after which the child's whole process
//    group is killed; the same limit in processor and real seconds held by the child's guardian
//    itself, with a memory limit (address space, 2 GiB by default) on each of its processes, and
//    the whole group killed when the client dies (a parent-death signal), so that no converter
//    outlives the client or holds on to the profile for the next one.
// LibreOffice answers 0 also when it could not load or export a file, so success is a PDF file
// in the work folder that begins with "%PDF".
//
// Results are cached by the version of the document they were made from (CacheKey): the user it
// was converted for, the file's key path, the server's timestamp of the version, and the content
// itself (its size and MD5). The PDF lies under the MD5 of all of these in the temporary store's
// category "do_not_delete_officePdf", which the clean-up at launch spares, so that an opening of
// the same version in a later launch finds it there without a conversion; the application removes
// the category at sign-out and when the server turns caching off (converteddocuments::removeAll). The cache is bounded (Options::cacheLimitBytes and cacheLimitFiles):
// after each new result the least recently used ones go. removeCachedPDF deletes one (the viewer's
// deletion rule). A conversion without a key path is not cached: it gets a random name in the
// category "office_pdf", emptied at every launch.
//
// So that a document converted before shows before its content is fetched again, each result of a
// version the server named whole (a timestamp and a size, the downloaded file of that size) is
// also noted under the server's version alone: a small ".version" file, named by the MD5 of user,
// key path, timestamp and size, holding the result's file name. keptPDF answers that result from
// the listing's fields; the viewer shows it at once and checks the content when it has it (a server
// may give a changed file the timestamp of the one before: convert() then makes the other result).
//
// Threads: convert() blocks and is meant for a worker thread; conversions of one converter run
// one at a time (they share the profile). cachedPDF, removeCachedPDF and the rest may run on any
// thread. A Cancellation stops a running conversion early (the child is killed) from any thread.
// When the application ends (its will-terminate notification) every converter cancels its running
// and waiting conversions and refuses later ones, so that no conversion outlives the client.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/ConvertedDocuments.h"
#include "platform/foundation/Error.h"

class OfficeConverter {
public:
    // The temporary store's categories of the cached results, of results without a key and of
    // the private profile.
    static constexpr const char* kCacheCategory = converteddocuments::kCategory;
    static constexpr const char* kUncachedCategory = "office_pdf";
    static constexpr const char* kProfileCategory = "office_profile";
    static constexpr double kDefaultTimeLimit = 60;
    static constexpr std::uint64_t kDefaultMemoryLimit = std::uint64_t{2} << 30;  // 2 GiB
    static constexpr std::uint64_t kDefaultCacheLimitBytes = std::uint64_t{256} << 20;  // 256 MiB
    static constexpr std::size_t kDefaultCacheLimitFiles = 100;

    struct Options {
        // LibreOffice's launcher ("soffice", or the "oosplash" beside it); empty: looked up in
        // PATH and LibreOffice's usual place.
        std::string program;
        // Seconds of the platform clock before the child is killed.
        double timeLimit = kDefaultTimeLimit;
        // Where results and the profile live; empty: the temporary store's categories above (a
        // cache folder given here holds the results without a key too).
        std::string cacheFolder;
        std::string profileFolder;
        // Run the child in a network namespace of its own when the system allows it.
        bool isolateNetwork = true;
        // The address space each process of the child may take (a spreadsheet of a kilobyte can
        // make LibreOffice grow past gigabytes); it fails its allocations past this.
        std::uint64_t memoryLimit = kDefaultMemoryLimit;
        // The most the cached results may hold together, in bytes and in files; the least
        // recently used go first (a single result larger than the limit is kept alone).
        std::uint64_t cacheLimitBytes = kDefaultCacheLimitBytes;
        std::size_t cacheLimitFiles = kDefaultCacheLimitFiles;
    };

    // The version of a document a cached result belongs to (with the content of the file given
    // beside it). A key without a path is no key: nothing is cached.
    struct CacheKey {
        // Who it was converted for: the server and the account, in any form that tells users
        // apart (a result is never found for another user).
        std::string owner;
        // The file's key path and the server's timestamp of the version.
        std::string path;
        std::string timestamp;
        // The server's size of the version, or -1 when it is not known.
        std::int64_t size = -1;
    };

    enum class Outcome {
        Converted,    // converted now
        FromCache,    // found in the cache
        NoConverter,  // LibreOffice is not installed (or the program cannot be started)
        Failed,       // the converter ran but made no PDF (a damaged or unknown file)
        NoRoom,       // no whole PDF, and the disk that takes the results is full (or read-only)
        TimedOut,     // killed at the time limit
        Cancelled,    // stopped by its Cancellation
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        // The PDF, for Converted and FromCache.
        std::string pdfPath;
        // What went wrong, in words (the converter's own messages where it gave some).
        std::string detail;
        bool succeeded() const { return outcome == Outcome::Converted || outcome == Outcome::FromCache; }
    };

    // Stops a conversion: cancel() kills the child of the conversion it was given to.
    class Cancellation {
    public:
        void cancel();
        bool isCancelled() const;

    private:
        friend class OfficeConverter;
        mutable std::mutex mutex_;
        std::condition_variable changed_;
        bool cancelled_ = false;
    };

    OfficeConverter();
    explicit OfficeConverter(Options options);
    ~OfficeConverter();
    OfficeConverter(const OfficeConverter&) = delete;
    OfficeConverter& operator=(const OfficeConverter&) = delete;

    // The converter the viewers use (default options unless a test set another).
    static std::shared_ptr<OfficeConverter> shared();
    static void setShared(std::shared_ptr<OfficeConverter> converter);

    // The launcher that would run, or none when LibreOffice is not installed.
    std::optional<std::string> program() const;
    bool isAvailable() const { return program().has_value(); }

    // The cached PDF of this version of the file `input` (read for its digest), when there is
    // one; finding it counts as a use.
    std::optional<std::string> cachedPDF(const std::string& input, const CacheKey& key) const;
    void removeCachedPDF(const std::string& input, const CacheKey& key) const;
    // The result noted for this version of the server's (its timestamp and size, see the header
    // comment) before its content is at hand, when it is still there; finding it counts as a use.
    // Quick enough for the main thread: it reads the note and the result's two ends, and leaves
    // the opening of the PDF (checked in a process of its own) to whoever shows it.
    std::optional<std::string> keptPDF(const CacheKey& key) const;

    // Converts `input` into a PDF, or answers the cached one (see the header comment). Blocks.
    Result convert(const std::string& input, const CacheKey& key,
                   const std::shared_ptr<Cancellation>& cancellation = nullptr);
    // Converts `input` into `format` (LibreOffice's --convert-to argument, e.g. "xlsx" or
    // "docx:MS Word 2007 XML") as the file `output`; nothing is cached. Blocks.
    Result convertTo(const std::string& input, const std::string& format, const std::string& output,
                     const std::shared_ptr<Cancellation>& cancellation = nullptr);

    // Conversions started by this converter (processes run), for the record.
    std::int64_t conversionsStarted() const { return conversionsStarted_.load(); }

private:
    struct ChildEnd;
    // What the child's processes may take: address space each, and processor and real seconds.
    struct ChildLimits {
        std::uint64_t memoryBytes;
        double seconds;
    };
    ChildLimits limits() const { return {options_.memoryLimit, options_.timeLimit}; }
    // Runs argv[0] (see the .cpp), waiting on the platform clock until `deadline`, a point of its
    // monotonic time (ns::Clock::monotonicNow), so that one deadline holds across several waits
    // whatever the wall clock does between them.
    static ChildEnd runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const std::string& outputFile, double deadline, const ChildLimits& limits,
                             Cancellation& cancellation);
    std::string cacheFolder() const;
    std::string uncachedFolder() const;
    std::string profileFolder() const;
    // Where the result of this version lies; none without a key path or when the file cannot be read.
    std::optional<std::string> cachedPathFor(const std::string& input, const CacheKey& key) const;
    // The note of the result of the server's version (see the header comment); none without a
    // key path, a timestamp or a size.
    std::optional<std::string> versionNotePathFor(const CacheKey& key) const;
    // Notes `pdf` as the result of the key's version when `input` has the version's size.
    void noteVersion(const std::string& input, const CacheKey& key, const std::string& pdf) const;
    // Removes the least recently used results past the limits, and notes whose result went;
    // `kept` stays.
    void trimCache(const std::string& kept) const;
    // Writes the profile's settings once; false (why in *error) when they cannot be written.
    bool seedProfile(const std::string& launcher, double deadline, ns::Error* error);
    std::vector<std::string> commandFor(const std::string& launcher, const std::string& format,
                                        const std::string& outFolder, const std::string& source) const;
    Result run(const std::string& input, const std::string& format, const std::string& output,
               const std::shared_ptr<Cancellation>& cancellation);

    // The conversions under way (their Cancellations) and whether the application has ended;
    // shared with the will-terminate observer, which may run while the converter goes.
    struct Running {
        std::mutex mutex;
        std::vector<Cancellation*> cancellations;
        bool ended = false;
    };
    class RunningEntry;
    // Cancels the running conversion and those waiting for it, and refuses (Cancelled) every
    // later one: the application is ending. Any thread.
    static void endConversions(Running& running);

    Options options_;
    std::shared_ptr<Running> running_ = std::make_shared<Running>();
    std::uint64_t terminateObserver_ = 0;
    std::mutex conversionMutex_;  // one conversion at a time: they share the profile
    std::atomic<std::int64_t> conversionsStarted_{0};
};
