#include "Classes/viewers/OfficeConverter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/security/Digest.h"
#include "platform/uikit/controllers/Application.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSourceName = "source";
constexpr const char* kOutputLog = "converter-output.txt";
constexpr std::size_t kMaxDetail = 400;

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> inSearchPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        const std::string folder = rest.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The launcher of a LibreOffice program: "oosplash" beside the real soffice when it is there (the
// program soffice itself starts, without the launcher script), else the program as given.
std::string launcherFor(const std::string& program) {
    std::error_code error;
    const fs::path real = fs::canonical(program, error);
    if (!error) {
        const fs::path splash = real.parent_path() / "oosplash";
        if (real.filename() == "soffice" && isExecutableFile(splash.string())) return splash.string();
    }
    return program;
}

// The extension the source link is given: the input's own when it is a short plain word, so that
// LibreOffice picks the right import filter; otherwise none (it then looks at the content).
std::string safeExtension(const std::string& input) {
    std::string extension = ns::pathExtension(input);
    if (extension.empty() || extension.size() > 8) return {};
    for (char& c : extension) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

std::string fileURL(const std::string& absolutePath) {
    return "file://" + ns::percentEncode(absolutePath, ns::CharacterSet::URLPathAllowed());
}

bool beginsWithPDFMagic(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char head[5] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got == 5 && std::memcmp(head, "%PDF-", 5) == 0;
}

// The bytes of the file from `offset`, at most `count`; "" when it cannot be read.
std::string bytesAt(int fd, off_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), count, offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// Whether the file ends as a whole PDF ends: "startxref", the offset of its cross-reference (a
// table "xref" or a stream "<n> <g> obj") inside the file, then "%%EOF" and nothing but white
// space. A PDF cut short (a full disk, a converter that died) has none of these at its end; the
// PDF library would still rebuild some of it and show it as if whole.
bool endsWithCrossReference(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const off_t size = st.st_size;
    constexpr off_t kTail = 1024;
    const off_t tailStart = size > kTail ? size - kTail : 0;
    const std::string tail = bytesAt(fd, tailStart, static_cast<std::size_t>(size - tailStart));
    bool whole = false;
    const std::size_t eof = tail.rfind("%%EOF");
    const std::size_t startxref = eof == std::string::npos ? std::string::npos : tail.rfind("startxref", eof);
    if (eof != std::string::npos && startxref != std::string::npos &&
        tail.find_first_not_of(" \t\r\n\f", eof + 5) == std::string::npos) {
        static const std::regex kOffset("^startxref[ \t\r\n\f]+([0-9]{1,15})[ \t\r\n\f]+$");
        std::smatch match;
        const std::string between = tail.substr(startxref, eof - startxref);
        if (std::regex_match(between, match, kOffset)) {
            const long long offset = std::stoll(match[1].str());
            if (offset > 0 && offset < size) {
                static const std::regex kSection("^(xref[ \t\r\n\f]|[0-9]+[ \t\r\n\f]+[0-9]+[ \t\r\n\f]+obj)");
                whole = std::regex_search(bytesAt(fd, static_cast<off_t>(offset), 32), kSection);
            }
        }
    }
    ::close(fd);
    return whole;
}

// Whether the file system that holds `path` still has room for a converter's result: a
// conversion that failed there with less than this left most likely failed for the disk.
constexpr std::uint64_t kRoomForAResult = 1024 * 1024;
bool hasRoomFor(const std::string& path) {
    const auto disk = ns::FileManager::attributesOfFileSystem(path);
    return !disk || disk->freeSize >= kRoomForAResult;
}

// A PDF that can be shown as whole: it begins and ends as one (see above), and the PDF library
// opens it (in the checker's process first, see PDFOpenCheck.h) and finds a page.
bool wholePDF(const std::string& path) {
    if (!beginsWithPDFMagic(path) || !endsWithCrossReference(path)) return false;
    const auto document = cg::PDFDocument::openFile(path);
    return document && document->numberOfPages() > 0;
}

std::string readDetail(const std::string& path) {
    auto data = ns::FileManager::readFile(path);
    if (!data) return {};
    std::string text(reinterpret_cast<const char*>(data->data()), std::min<std::size_t>(data->size(), 4096));
    // The lines that say what failed; the launcher's noise about Java is left out.
    std::string detail;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line.find("javaldx") == std::string::npos) detail += (detail.empty() ? "" : " ") + line;
        start = end + 1;
    }
    if (detail.size() > kMaxDetail) detail.resize(kMaxDetail);
    return detail;
}

// The environment of the child: a small one of its own, without the proxies and the display of
// ours; the language settings are kept (they choose fonts and formats).
std::vector<std::string> childEnvironment(const std::string& home, const std::string& temporary) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home, "TMPDIR=" + temporary,
                                    "SAL_USE_VCLPLUGIN=svp", "SAL_ENABLE_FILE_LOCKING=1"};
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

std::mutex gSharedMutex;
std::shared_ptr<OfficeConverter> gShared;

}  // namespace

// ------------------------------------------------------------------------------------------ cancellation

void OfficeConverter::Cancellation::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

bool OfficeConverter::Cancellation::isCancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

// ------------------------------------------------------------------------------------------ the child

struct OfficeConverter::ChildEnd {
    bool started = false;
    bool exited = false;  // by itself (status below), not killed by us
    int status = 0;
    bool timedOut = false;
    bool cancelled = false;
    std::string startError;
};

// Ends the guardian's whole process group, the guardian with it.
[[noreturn]] void killOwnGroup() {
    ::kill(0, SIGKILL);
    ::_exit(128 + SIGKILL);
}

// In the child of fork(): only calls that are safe after forking a process with threads. The
// guardian runs no signal handler: it keeps the signals it acts on blocked and takes them one by
// one (sigwaitinfo), so nothing of it runs at an unforeseen moment in this copy of a threaded
// client (whose other threads may have held locks at the fork).
[[noreturn]] void runGuardian(pid_t client, char* const* args, char* const* envp, const char* outputFile,
                              std::uint64_t memoryLimit, unsigned seconds) {
    ::setpgid(0, 0);
    // The worker's end, the client's death, the time limit, and a request to stop.
    sigset_t awaited;
    sigemptyset(&awaited);
    for (const int signal : {SIGCHLD, SIGUSR1, SIGALRM, SIGTERM}) sigaddset(&awaited, signal);
    ::sigprocmask(SIG_SETMASK, &awaited, nullptr);
    // The group dies with the client (killed or not) ...
    ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
    if (::getppid() != client) killOwnGroup();
    const pid_t worker = ::fork();
    if (worker == 0) {
        // ... each of its processes is bounded in memory and processor time (the program and
        // whatever it starts; the guardian only waits) ...
        const rlimit memory{memoryLimit, memoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit cpu{seconds, seconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &plain, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
        ::close_range(3, ~0U, 0);
        ::execve(args[0], args, envp);
        ::_exit(127);
    }
    if (worker < 0) ::_exit(127);
    // ... and the whole group ends at the time limit even when the client cannot kill it.
    ::alarm(seconds + 5);
    for (;;) {
        siginfo_t info{};
        const int signal = ::sigwaitinfo(&awaited, &info);
        if (signal < 0) continue;  // interrupted
        if (signal != SIGCHLD) killOwnGroup();
        int status = 0;
        if (::waitpid(worker, &status, WNOHANG) == worker)
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

// Starts argv[0] (never through a shell) under a guardian process that leads a process group of
// its own: the guardian sets the limits, starts the program with stdin from /dev/null and its
// output into `outputFile`, ends with the program's status, and takes its whole group with it
// when the client dies or the time limit passes (the limits hold for every process the program
// starts). The client waits for it on the platform clock until `deadline` (on its monotonic
// time); past the deadline, or when cancelled, the whole group is killed.
OfficeConverter::ChildEnd OfficeConverter::runChild(const std::vector<std::string>& argv,
                                                     const std::vector<std::string>& env, const std::string& outputFile,
                                                     double deadline, const ChildLimits& limits,
                                                     Cancellation& cancellation) {
    ChildEnd end;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (!isExecutableFile(argv[0])) {
        end.startError = std::string("could not start ") + argv[0] + ": " + std::strerror(ENOENT);
        return end;
    }
    const unsigned seconds = static_cast<unsigned>(std::clamp(std::ceil(limits.seconds), 1.0, 86400.0));
    const pid_t client = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) runGuardian(client, args.data(), envp.data(), outputFile.c_str(), limits.memoryBytes, seconds);
    if (child < 0) {
        end.startError = std::string("could not start ") + argv[0] + ": " + std::strerror(errno);
        return end;
    }
    // The group exists before it is killed (the guardian makes it too; whichever comes first).
    ::setpgid(child, child);
    end.started = true;
    std::mutex& mutex = cancellation.mutex_;
    std::condition_variable& changed = cancellation.changed_;
    const bool& cancelledFlag = cancellation.cancelled_;

    // The child's end is seen without reaping it (WNOWAIT), so that its process group id stays
    // ours until the group has been killed.
    bool ended = false;
    std::thread watcher([child, &mutex, &changed, &ended] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ns::Clock& clock = ns::clock();
        clock.waitUntil(changed, lock, clock.dateAtMonotonic(deadline), [&] { return ended || cancelledFlag; });
        end.timedOut = !ended && !cancelledFlag;
        end.cancelled = !ended && cancelledFlag;
    }
    // Whatever is left of the group goes (after a normal end: helpers that outlived the launcher).
    ::kill(-child, SIGKILL);
    watcher.join();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!end.timedOut && !end.cancelled) {
        end.exited = true;
        end.status = status;
    }
    return end;
}

// ------------------------------------------------------------------------------------------ making

OfficeConverter::OfficeConverter() : OfficeConverter(Options{}) {}

OfficeConverter::OfficeConverter(Options options) : options_(std::move(options)) {
    terminateObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationWillTerminateNotification,
        [running = running_](const ns::Notification&) { endConversions(*running); });
}

OfficeConverter::~OfficeConverter() {
    ns::NotificationCenter::defaultCenter().removeObserver(terminateObserver_);
}

// ------------------------------------------------------------------------------------------ the application's end

// Holds a conversion's Cancellation in the list of running ones while it runs.
class OfficeConverter::RunningEntry {
public:
    RunningEntry(Running& running, Cancellation& cancellation) : running_(running), cancellation_(cancellation) {
        std::lock_guard<std::mutex> lock(running_.mutex);
        if (running_.ended) cancellation_.cancel();
        running_.cancellations.push_back(&cancellation_);
    }
    ~RunningEntry() {
        std::lock_guard<std::mutex> lock(running_.mutex);
        auto& list = running_.cancellations;
        list.erase(std::remove(list.begin(), list.end(), &cancellation_), list.end());
    }
    RunningEntry(const RunningEntry&) = delete;
    RunningEntry& operator=(const RunningEntry&) = delete;

private:
    Running& running_;
    Cancellation& cancellation_;
};

void OfficeConverter::endConversions(Running& running) {
    std::lock_guard<std::mutex> lock(running.mutex);
    running.ended = true;
    for (Cancellation* cancellation : running.cancellations) cancellation->cancel();
}

std::shared_ptr<OfficeConverter> OfficeConverter::shared() {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    if (!gShared) gShared = std::make_shared<OfficeConverter>();
    return gShared;
}

void OfficeConverter::setShared(std::shared_ptr<OfficeConverter> converter) {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    gShared = std::move(converter);
}

std::optional<std::string> OfficeConverter::program() const {
    if (!options_.program.empty()) {
        if (!isExecutableFile(options_.program)) return std::nullopt;
        return launcherFor(options_.program);
    }
    for (const char* name : {"soffice", "libreoffice"}) {
        if (auto found = inSearchPath(name)) return launcherFor(*found);
    }
    for (const char* place : {"/usr/lib/libreoffice/program/soffice", "/opt/libreoffice/program/soffice"}) {
        if (isExecutableFile(place)) return launcherFor(place);
    }
    return std::nullopt;
}

std::string OfficeConverter::cacheFolder() const {
    return options_.cacheFolder.empty() ? Path::fullPathOfTempFile("", kCacheCategory) : options_.cacheFolder;
}

std::string OfficeConverter::uncachedFolder() const {
    return options_.cacheFolder.empty() ? Path::fullPathOfTempFile("", kUncachedCategory) : options_.cacheFolder;
}

std::string OfficeConverter::profileFolder() const {
    return options_.profileFolder.empty() ? Path::fullPathOfTempFile("", kProfileCategory) : options_.profileFolder;
}

// ------------------------------------------------------------------------------------------ cache

std::optional<std::string> OfficeConverter::cachedPathFor(const std::string& input, const CacheKey& key) const {
    if (key.path.empty()) return std::nullopt;
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto content = ns::md5HexOfFile(input);
    if (!content) return std::nullopt;
    // NULs between the parts keep ("ab", "c") and ("a", "bc") apart.
    const std::string nul(1, '\0');
    const std::string version = key.owner + nul + key.path + nul + key.timestamp + nul +
                                std::to_string(static_cast<std::uint64_t>(st.st_size)) + nul + *content;
    return ns::appendingPathComponent(cacheFolder(), ns::md5Hex(version) + ".pdf");
}

namespace {

// Finding a result counts as a use: its access time, which the bound of the cache goes by, is set.
void markCachedResultUsed(const std::string& path) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A cached result at `path` that can be shown; finding it counts as a use: its access time, which
// the bound of the cache goes by, is set. Its modification time stays: the PDF check's verdict on
// the file is kept by path, size and modification time, so a reopened result is not checked again.
// One that is not a whole PDF (a result of an earlier version cut short) is removed, so that the
// version is converted again.
bool usableCachedPDF(const std::string& path) {
    if (!ns::FileManager::fileExists(path)) return false;
    if (!wholePDF(path)) {
        ns::FileManager::removeItem(path);
        return false;
    }
    markCachedResultUsed(path);
    return true;
}

}  // namespace

std::optional<std::string> OfficeConverter::cachedPDF(const std::string& input, const CacheKey& key) const {
    const auto path = cachedPathFor(input, key);
    if (!path || !usableCachedPDF(*path)) return std::nullopt;
    return path;
}

void OfficeConverter::removeCachedPDF(const std::string& input, const CacheKey& key) const {
    if (const auto path = cachedPathFor(input, key)) ns::FileManager::removeItem(*path);
}

std::optional<std::string> OfficeConverter::versionNotePathFor(const CacheKey& key) const {
    if (key.path.empty() || key.timestamp.empty() || key.size < 0) return std::nullopt;
    const std::string nul(1, '\0');
    const std::string version = key.owner + nul + key.path + nul + key.timestamp + nul + std::to_string(key.size);
    return ns::appendingPathComponent(cacheFolder(), ns::md5Hex(version) + ".version");
}

namespace {

// A result's file name as the cache makes it: 32 lowercase hexadecimal digits and ".pdf". A note
// holding anything else (a damaged note, a path) names no result.
bool isCachedResultName(std::string_view name) {
    constexpr std::string_view kExtension = ".pdf";
    if (name.size() != 32 + kExtension.size() || !name.ends_with(kExtension)) return false;
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The result's file name a note holds; none for a note that is no small regular file or holds
// anything else.
std::optional<std::string> notedResultName(const std::string& note) {
    struct stat st {};
    if (::lstat(note.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64) return std::nullopt;
    const auto bytes = ns::FileManager::readFile(note);
    if (!bytes) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!isCachedResultName(name)) return std::nullopt;
    return name;
}

}  // namespace

void OfficeConverter::noteVersion(const std::string& input, const CacheKey& key, const std::string& pdf) const {
    const auto note = versionNotePathFor(key);
    if (!note) return;
    // Only the content of the version the server named: a download that came with another size
    // than the listing's is another version, found by its content alone.
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0 || static_cast<std::int64_t>(st.st_size) != key.size) return;
    const std::string name = ns::lastPathComponent(pdf);
    if (!isCachedResultName(name)) return;
    // Written whole or not at all; a note that could not be written leaves the next opening to
    // fetch the content first, as without notes: its answer is let go.
    static_cast<void>(ns::FileManager::writeFile(*note, name, true));
}

std::optional<std::string> OfficeConverter::keptPDF(const CacheKey& key) const {
    const auto note = versionNotePathFor(key);
    const auto name = note ? notedResultName(*note) : std::nullopt;
    if (!name) return std::nullopt;
    const std::string path = ns::appendingPathComponent(cacheFolder(), *name);
    // Its ends only: the opener asks on the main thread before anything shows, and the viewer
    // opens the file (checked in a process of its own) when it shows it.
    if (!beginsWithPDFMagic(path) || !endsWithCrossReference(path)) return std::nullopt;
    markCachedResultUsed(path);
    return path;
}

void OfficeConverter::trimCache(const std::string& kept) const {
    struct Entry {
        struct timespec used;
        std::uint64_t size;
        std::string path;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code error;
    std::vector<std::string> notes;
    for (const auto& item : fs::directory_iterator(cacheFolder(), error)) {
        const std::string path = item.path().string();
        if (item.path().extension() == ".version") notes.push_back(path);
        struct stat st {};
        if (item.path().extension() != ".pdf" || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({st.st_atim, static_cast<std::uint64_t>(st.st_size), path});
        total += static_cast<std::uint64_t>(st.st_size);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
    });
    std::size_t count = entries.size();
    for (const Entry& entry : entries) {
        if (total <= options_.cacheLimitBytes && count <= options_.cacheLimitFiles) break;
        if (entry.path == kept) continue;
        if (ns::FileManager::removeItem(entry.path)) {
            total -= entry.size;
            --count;
        }
    }
    // A note whose result went names nothing: it goes too, so that notes never outnumber results.
    for (const std::string& note : notes) {
        const auto name = notedResultName(note);
        if (!name || !ns::FileManager::fileExists(ns::appendingPathComponent(cacheFolder(), *name)))
            ns::FileManager::removeItem(note);
    }
}

// ------------------------------------------------------------------------------------------ converting

OfficeConverter::Result OfficeConverter::convert(const std::string& input, const CacheKey& key,
                                                 const std::shared_ptr<Cancellation>& cancellation) {
    const auto named = cachedPathFor(input, key);
    if (named && usableCachedPDF(*named)) {
        noteVersion(input, key, *named);
        return {Outcome::FromCache, *named, {}};
    }
    const std::string folder = named ? cacheFolder() : uncachedFolder();
    ns::FileManager::createDirectory(folder, true, 0700);
    const std::string output = named ? *named : ns::appendingPathComponent(folder, Path::randomName() + ".pdf");
    std::lock_guard<std::mutex> serial(conversionMutex_);
    // Another conversion of the same version may have finished while this one waited.
    if (named && usableCachedPDF(*named)) {
        noteVersion(input, key, *named);
        return {Outcome::FromCache, *named, {}};
    }
    Result result = run(input, "pdf", output, cancellation);
    if (named && result.outcome == Outcome::Converted) {
        noteVersion(input, key, result.pdfPath);
        trimCache(result.pdfPath);
    }
    return result;
}

OfficeConverter::Result OfficeConverter::convertTo(const std::string& input, const std::string& format,
                                                   const std::string& output,
                                                   const std::shared_ptr<Cancellation>& cancellation) {
    std::lock_guard<std::mutex> serial(conversionMutex_);
    return run(input, format, output, cancellation);
}

std::vector<std::string> OfficeConverter::commandFor(const std::string& launcher, const std::string& format,
                                                     const std::string& outFolder, const std::string& source) const {
    std::vector<std::string> command;
    static const std::optional<std::string> unshare = [] () -> std::optional<std::string> {
        for (const char* place : {"/usr/bin/unshare", "/bin/unshare"}) {
            if (isExecutableFile(place)) return std::string(place);
        }
        return std::nullopt;
    }();
    // Whether a network namespace can be made here (containers often forbid user namespaces).
    static const bool canIsolate = [] {
        if (!unshare) return false;
        std::vector<std::string> argv = {*unshare, "--net", "--map-root-user", "--", "/bin/true"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        char* noEnvironment[] = {nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, args[0], nullptr, nullptr, args.data(), noEnvironment) != 0) return false;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    if (options_.isolateNetwork && canIsolate) command = {*unshare, "--net", "--map-root-user", "--"};
    const std::vector<std::string> office = {
        launcher, "-env:UserInstallation=" + fileURL(profileFolder()), "--headless", "--invisible", "--nologo",
        "--norestore", "--nolockcheck", "--nodefault", "--nofirststartwizard", "--convert-to", format,
        "--outdir", outFolder, source};
    command.insert(command.end(), office.begin(), office.end());
    return command;
}

bool OfficeConverter::seedProfile(const std::string& launcher, double deadline, ns::Error* error) {
    const std::string user = ns::appendingPathComponent(profileFolder(), "user");
    const std::string registry = ns::appendingPathComponent(user, "registrymodifications.xcu");
    if (ns::FileManager::fileExists(registry)) return true;
    ns::FileManager::createDirectory(user, true, 0700);
    // The installed version ("LibreOffice 7.4.7.2 ..." -> "7.4"), recorded as the last one run,
    // so that a start does not take itself for the first after an upgrade.
    std::string version;
    {
        const std::string out = ns::appendingPathComponent(profileFolder(), "version.txt");
        Cancellation never;
        const ChildEnd end = runChild({launcher, "--version"}, childEnvironment(profileFolder(), profileFolder()), out,
                                      deadline, limits(), never);
        if (end.exited) {
            auto data = ns::FileManager::readFile(out);
            const std::string text = data ? std::string(reinterpret_cast<const char*>(data->data()), data->size()) : "";
            std::smatch match;
            static const std::regex pattern("LibreOffice ([0-9]+\\.[0-9]+)");
            if (std::regex_search(text, match, pattern)) version = match[1];
        }
        ns::FileManager::removeItem(out);
    }
    auto item = [](const std::string& path, const std::string& name, const std::string& value) {
        return "<item oor:path=\"" + path + "\"><prop oor:name=\"" + name + "\" oor:op=\"fuse\"><value>" + value +
               "</value></prop></item>\n";
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    xml += item("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3");
    xml += item("/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true");
    xml += item("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true");
    xml += item("/org.openoffice.Office.Common/History", "PickListSize", "0");
    xml += item("/org.openoffice.Office.Common/Misc", "FirstRun", "false");
    xml += item("/org.openoffice.Office.Calc/Content/Update", "Link", "2");
    xml += item("/org.openoffice.Office.Writer/Content/Update", "Link", "2");
    xml += item("/org.openoffice.Inet/Settings", "ooInetProxyType", "0");
    if (!version.empty()) xml += item("/org.openoffice.Setup/Product", "ooSetupLastVersion", version);
    xml += "</oor:items>\n";
    return ns::FileManager::writeFile(registry, xml, true, mode_t(0600), error);
}

OfficeConverter::Result OfficeConverter::run(const std::string& input, const std::string& format,
                                             const std::string& output,
                                             const std::shared_ptr<Cancellation>& cancellation) {
    // One deadline for the profile's seeding and the conversion, on the monotonic clock: a wall
    // clock set forward between the two waits does not end the second at once.
    const double deadline = ns::clock().monotonicNow() + options_.timeLimit;
    const auto launcher = program();
    if (!launcher) return {Outcome::NoConverter, {}, "LibreOffice (soffice) is not installed"};
    if (input.empty() || input[0] != '/' || !ns::FileManager::fileExists(input))
        return {Outcome::Failed, {}, "no such file: " + input};
    Cancellation local;
    Cancellation& cancel = cancellation ? *cancellation : local;
    const RunningEntry entry(*running_, cancel);
    if (cancel.isCancelled()) return {Outcome::Cancelled, {}, "cancelled"};

    ns::FileManager::createDirectory(profileFolder(), true, 0700);
    // Without its settings (macros off, no links followed) the converter does not run.
    ns::Error seedError;
    if (!seedProfile(*launcher, deadline, &seedError))
        return {ns::isNoRoomError(static_cast<int>(seedError.code)) ? Outcome::NoRoom : Outcome::Failed, {},
                "the converter's settings could not be written: " + seedError.localizedDescription()};
    // A killed converter leaves its profile's lock behind; no other converter of ours runs now.
    ns::FileManager::removeItem(ns::appendingPathComponent(profileFolder(), ".lock"));

    const std::string work = ns::appendingPathComponent(ns::deletingLastPathComponent(output),
                                                        ".convert-" + Path::randomName());
    ns::FileManager::createDirectory(work, true, 0700);
    const std::string extension = safeExtension(input);
    const std::string source =
        ns::appendingPathComponent(work, extension.empty() ? std::string(kSourceName) : std::string(kSourceName) + "." + extension);
    std::error_code error;
    fs::create_hard_link(input, source, error);
    if (error) fs::copy_file(input, source, error);
    const std::string outFolder = ns::appendingPathComponent(work, "out");
    ns::FileManager::createDirectory(outFolder, true, 0700);

    ++conversionsStarted_;
    const ChildEnd end = runChild(commandFor(*launcher, format, outFolder, source), childEnvironment(profileFolder(), work),
                                  ns::appendingPathComponent(work, kOutputLog), deadline, limits(), cancel);
    Result result;
    const std::string made = ns::appendingPathComponent(
        outFolder, std::string(kSourceName) + "." + format.substr(0, format.find(':')));
    if (!end.started) {
        result = {Outcome::NoConverter, {}, end.startError};
    } else if (end.timedOut) {
        result = {Outcome::TimedOut, {}, "stopped after " + std::to_string(static_cast<int>(options_.timeLimit)) + " s"};
    } else if (end.cancelled) {
        result = {Outcome::Cancelled, {}, "cancelled"};
    } else if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0 || !ns::FileManager::fileExists(made) ||
               (format == "pdf" && !wholePDF(made))) {
        // Only the converter's success and a whole file count: a file it left when it failed, or
        // one cut short (a full disk), would otherwise be kept and shown as this version.
        const std::string said = readDetail(ns::appendingPathComponent(work, kOutputLog));
        std::string why = "no file was made";
        if (!WIFEXITED(end.status)) {
            why = "the converter ended by signal " + std::to_string(WTERMSIG(end.status));
        } else if (WEXITSTATUS(end.status) != 0) {
            why = "the converter failed (exit status " + std::to_string(WEXITSTATUS(end.status)) + ")";
        } else if (ns::FileManager::fileExists(made)) {
            why = "the converter's result is not a whole PDF";
        }
        result = {Outcome::Failed, {}, said.empty() ? why : why + ": " + said};
        // The converter does not say why it could not write; a disk left with no room says it.
        if (!hasRoomFor(outFolder)) result = {Outcome::NoRoom, {}, "the disk is full: " + result.detail};
    } else {
        // A damaged file of an earlier conversion may lie in the way.
        ns::FileManager::removeItem(output);
        if (ns::FileManager::moveItem(made, output)) {
            ::chmod(output.c_str(), 0600);
            result = {Outcome::Converted, output, {}};
        } else {
            result = {hasRoomFor(output) ? Outcome::Failed : Outcome::NoRoom, {},
                      "could not keep the result at " + output};
        }
    }
    ns::FileManager::removeItem(work);
    return result;
}
