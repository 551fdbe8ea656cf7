#include "platform/graphics/PictureDecoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/foundation/OffPoolWait.h"
#include "platform/foundation/ProgramFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/MetadataFields.h"
#include "platform/graphics/PictureSegments.h"

extern char** environ;

namespace cg {

namespace {

using picdecode::DecodeRequest;

// One helper process, the client's end of its socket, the address space it may take, the most
// bytes of a picture its socket's messages carry (picdecode::inlineBytesOf), and whether it has
// been sent a request (false: a ready helper, started ahead, that has read nothing).
struct DecoderHelper {
    pid_t pid = -1;
    int socket = -1;
    std::uint64_t memoryBytes = 0;
    std::size_t inlineBytes = 0;
    bool served = false;
};

// Starts helpers from one thread that lives as long as the process: the helper's parent-death
// signal follows the thread that started it, and a decode may run on a thread that ends soon.
class DecoderLauncher {
public:
    DecoderLauncher() {
        std::thread([this] { serve(); }).detach();
    }
    // Runs `start` on the launcher's thread and waits for it.
    void run(const std::function<void()>& start) {
        std::unique_lock guard(lock_);
        const std::uint64_t ticket = ++asked_;
        jobs_.push_back(start);
        changed_.notify_all();
        changed_.wait(guard, [&] { return done_ >= ticket; });
    }
    // Runs `job` on the launcher's thread in turn, without waiting for it.
    void post(std::function<void()> job) {
        std::lock_guard guard(lock_);
        ++asked_;
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }

private:
    void serve() {
        std::unique_lock guard(lock_);
        for (;;) {
            changed_.wait(guard, [&] { return !jobs_.empty(); });
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            guard.unlock();
            job();
            guard.lock();
            ++done_;
            changed_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t asked_ = 0;
    std::uint64_t done_ = 0;
};

// A helper alive (idle or at work; -1 while it is being started) and its share of the memory.
struct AliveHelper {
    pid_t pid = -1;
    std::uint64_t memoryBytes = 0;
};

// A caller waiting for a helper, and its helper's share.
struct HelperWaiter {
    std::uint64_t ticket = 0;
    std::uint64_t memoryBytes = 0;
};

struct DecoderPool {
    pid_t owner = ::getpid();
    std::mutex lock;
    std::condition_variable freed;
    std::vector<DecoderHelper> idle;
    std::vector<AliveHelper> alive;
    // The address space of the helpers alive and being started, added (their limits).
    std::uint64_t reservedMemory = 0;
    // Callers waiting for a helper, in the order they came (the front one is served first).
    std::deque<HelperWaiter> waiting;
    std::uint64_t lastTicket = 0;
    std::uint64_t lastRequestId = 0;
    std::optional<PictureDecoder::Limits> testLimits;
    bool plantedFaults = false;
    std::function<void()> wokenWaiterHook;
    // The shares of the ready helpers being started ahead (reserved, in `alive` with pid -1), and
    // the count of endIdleHelpers: a ready helper whose start began before the last of them is
    // ended instead of kept.
    std::vector<std::uint64_t> readyStarting;
    std::uint64_t idleGeneration = 0;
    DecoderLauncher launcher;
};

std::atomic<bool> decodingInProcess{
#ifdef CC_PICTURE_DECODE_IN_PROCESS
    true
#else
    false
#endif
};
std::atomic<int> endedByCpu{0}, endedByWall{0}, endedCrashed{0}, endedNonsense{0}, helpersStarted{0};
// Ready helpers started ahead (not in helpersStarted, which counts the starts a request waited for).
std::atomic<int> readyHelpersStarted{0};
// Metadata writes whose answer the client's check refused (the helper lied).
std::atomic<int> writesLied{0};
// The fault the next metadata write carries, from whichever thread it is asked (tests).
std::atomic<std::uint32_t> nextWriteFault{0};
// The fault every metadata read carries while set, from whichever thread it is asked, as it reaches
// its helper (tests).
std::atomic<std::uint32_t> metadataReadFault{0};
std::atomic<int> lastWriterProcessId{0};
std::atomic<int> endedKilled{0}, refusedBusy{0}, requestsDropped{0};
// Whether the requests of this thread are still wanted (PictureDecoder::WantedWhile).
thread_local std::function<bool()> requestsWanted;
std::atomic<int> requestsInline{0}, requestsInMemfd{0}, answersInline{0}, answersInMemfd{0};
thread_local picdecode::PlantedFault nextPlantedFault = picdecode::PlantedFault::None;

// The pool of this process: a copy made by fork() starts a pool of its own (its parent's helpers
// and launcher thread are not its). Never destroyed: the launcher's thread waits on it to the end.
DecoderPool& decoderPool() {
    static std::mutex made;
    static DecoderPool* pool = nullptr;
    std::lock_guard guard(made);
    if (pool == nullptr || pool->owner != ::getpid()) pool = new DecoderPool;
    return *pool;
}

PictureDecoder::Limits currentLimits(DecoderPool& pool) {
    std::lock_guard guard(pool.lock);
    return pool.testLimits.value_or(PictureDecoder::Limits{});
}

void closeDecoderDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Kills the helper (it may have ended already) and reaps it; the pool's lock is held. Answers how
// it ended (waitpid's status; 0 when it was not alive).
int endHelperLocked(DecoderPool& pool, DecoderHelper& helper) {
    int status = 0;
    if (helper.pid > 0) {
        ::kill(helper.pid, SIGKILL);
        while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::erase_if(pool.alive, [pid = helper.pid](const AliveHelper& alive) { return alive.pid == pid; });
        pool.reservedMemory -= std::min(pool.reservedMemory, helper.memoryBytes);
        pool.freed.notify_all();
    }
    closeDecoderDescriptor(helper.socket);
    helper.pid = -1;
    return status;
}

int endHelper(DecoderPool& pool, DecoderHelper& helper) {
    std::lock_guard guard(pool.lock);
    return endHelperLocked(pool, helper);
}

// A new helper of `memoryBytes` address space, started on the launcher's thread (the calling one
// when `onLauncher`: a ready helper's start); nullopt with the reason when it cannot be. Its share
// is reserved by the caller.
std::optional<DecoderHelper> startHelper(DecoderPool& pool, std::uint64_t memoryBytes, std::string& error,
                                         bool onLauncher = false) {
    const std::string program = PictureDecoder::decoderPath();
    if (program.empty()) {
        error = "no path";
        return std::nullopt;
    }
    bool faults = false;
    {
        std::lock_guard guard(pool.lock);
        faults = pool.plantedFaults;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // Room for a small picture in a message each way (a socket that takes less carries less: see
    // inlineBytesOf).
    picdecode::widenSendBuffer(ends[0]);
    picdecode::widenSendBuffer(ends[1]);
    const std::size_t inlineBytes = picdecode::inlineBytesOf(ends[0]);
    const std::string memory = std::to_string(memoryBytes);
    const std::string parent = std::to_string(::getpid());
    std::vector<std::string> words{program, "--serve", memory, parent};
    if (faults) words.emplace_back("--test-faults");
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    pid_t child = -1;
    int spawned = 0;
    const auto spawn = [&] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // dup2 onto 3 clears close-on-exec (also when the end is 3 already).
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    };
    if (onLauncher)
        spawn();
    else
        pool.launcher.run(spawn);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        error = std::strerror(spawned);
        return std::nullopt;
    }
    ++(onLauncher ? readyHelpersStarted : helpersStarted);
    {
        std::lock_guard guard(pool.lock);
        pool.alive.push_back(AliveHelper{child, memoryBytes});
    }
    return DecoderHelper{child, ends[0], memoryBytes, inlineBytes};
}

// Starts a ready helper of `memoryBytes` ahead of the request that will want it, in the place of
// one the client ended after its answer (see PictureDecoder.h): on the launcher's thread, without
// waiting for it, when none of its class is ready or being started, no caller waits, and a slot
// and its share are free without ending any helper. The pool's lock is held.
void startReadyHelperLocked(DecoderPool& pool, std::uint64_t memoryBytes) {
    if (std::count(pool.readyStarting.begin(), pool.readyStarting.end(), memoryBytes) > 0 || !pool.waiting.empty())
        return;
    for (const DecoderHelper& idle : pool.idle)
        if (idle.memoryBytes == memoryBytes && !idle.served) return;
    const std::uint64_t budget = pool.testLimits.value_or(PictureDecoder::Limits{}).helpersMemoryBytes;
    if (pool.alive.size() >= static_cast<std::size_t>(PictureDecoder::kMostHelpers) ||
        pool.reservedMemory + memoryBytes > budget)
        return;
    pool.alive.push_back(AliveHelper{-1, memoryBytes});
    pool.reservedMemory += memoryBytes;
    pool.readyStarting.push_back(memoryBytes);
    const std::uint64_t generation = pool.idleGeneration;
    pool.launcher.post([&pool, memoryBytes, generation] {
        std::string error;
        std::optional<DecoderHelper> helper = startHelper(pool, memoryBytes, error, true);
        std::lock_guard guard(pool.lock);
        pool.readyStarting.erase(std::find(pool.readyStarting.begin(), pool.readyStarting.end(), memoryBytes));
        const auto place = std::find_if(pool.alive.begin(), pool.alive.end(), [memoryBytes](const AliveHelper& alive) {
            return alive.pid == -1 && alive.memoryBytes == memoryBytes;
        });
        if (place != pool.alive.end()) pool.alive.erase(place);
        if (!helper) {
            pool.reservedMemory -= std::min(pool.reservedMemory, memoryBytes);
        } else if (generation != pool.idleGeneration) {
            // The idle helpers were ended meanwhile (a memory warning, other limits): so is this one.
            endHelperLocked(pool, *helper);
        } else {
            pool.idle.push_back(*helper);
        }
        pool.freed.notify_all();
    });
}

// Processor time the process has used, in seconds; nullopt once it is gone.
std::optional<double> helperProcessorSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const char* at = std::strrchr(text, ')');
    if (at == nullptr) return std::nullopt;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return std::nullopt;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return static_cast<double>(user + system) / static_cast<double>(ticks > 0 ? ticks : 100);
}

// A sealed memfd holding `bytes`; -1 when it cannot be made.
int sealedBytes(const ns::Data& bytes) {
    return picdecode::sealedMemfd("cc-picture-bytes", bytes.data(), bytes.size());
}

// A descriptor closed when it goes.
struct OwnedDecoderDescriptor {
    int fd = -1;
    OwnedDecoderDescriptor() = default;
    OwnedDecoderDescriptor(const OwnedDecoderDescriptor&) = delete;
    OwnedDecoderDescriptor& operator=(const OwnedDecoderDescriptor&) = delete;
    ~OwnedDecoderDescriptor() { closeDecoderDescriptor(fd); }
};

// Sends the request with its bytes after it in the message (`bytesFd` below 0), or with the
// memfd `bytesFd` beside it; whether it went.
bool sendDecodeRequest(const DecoderHelper& helper, const DecodeRequest& request, const ns::Data& bytes, int bytesFd) {
    const bool sent = bytesFd >= 0
                          ? picdecode::sendMessage(helper.socket, &request, sizeof request, bytesFd)
                          : picdecode::sendMessage(helper.socket, &request, sizeof request, bytes.data(), bytes.size(), -1);
    const int error = errno;
    if (sent) ++(bytesFd >= 0 ? requestsInMemfd : requestsInline);
    errno = error;
    return sent;
}

enum class DecoderWaitEnd { Answered, Cpu, Wall, Gone };

// Waits for the helper's answer while measuring its processor and wall time.
DecoderWaitEnd waitForDecoderAnswer(const DecoderHelper& helper, double cpuLimit, double wallLimit) {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<double> cpuAtStart = helperProcessorSeconds(helper.pid);
    if (!cpuAtStart) return DecoderWaitEnd::Gone;
    for (;;) {
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited > wallLimit) return DecoderWaitEnd::Wall;
        const double slice = std::min(0.02, wallLimit - waited);
        pollfd watched{helper.socket, POLLIN, 0};
        const int ready = ::poll(&watched, 1, std::max(1, static_cast<int>(std::ceil(slice * 1000))));
        if (ready > 0) {
            // An answer is read before the helper's time is; a helper that ended shows as gone on read.
            return DecoderWaitEnd::Answered;
        }
        if (ready < 0 && errno != EINTR) return DecoderWaitEnd::Gone;
        const auto cpu = helperProcessorSeconds(helper.pid);
        if (!cpu) return DecoderWaitEnd::Gone;
        if (*cpu - *cpuAtStart > cpuLimit) return DecoderWaitEnd::Cpu;
    }
}

struct DecoderAnswerRead {
    bool sane = false;   // false: the helper ended or answered nonsense
    bool ended = false;  // the helper's end of the socket is closed: it ended
    std::optional<PictureDecoder::Decoded> decoded;
};

// Whether the answer to `request` carries bytes (metadata fields, a written picture), not pixels.
bool carriesPayload(const DecodeRequest& request) {
    return request.operation == picdecode::Operation::Metadata ||
           request.operation == picdecode::Operation::WriteMetadata;
}

// The bytes of a metadata answer's memfd, exactly `count`; nullopt when it holds another number.
std::optional<ns::Data> readPayloadBytes(int fd, std::uint32_t count) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != count)
        return std::nullopt;
    ns::Data bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Memory of malloc's, freed when it goes unless released.
using DecoderMallocBytes = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

DecoderAnswerRead receiveAnswer(const DecoderHelper& helper, const DecodeRequest& request) {
    DecoderAnswerRead result;
    // The message's length first, so that pixels in it are received straight into memory of their
    // size, which the bitmap then keeps. More than an answer and a message's bound is not received
    // whole: it shows as cut.
    const long messageLength = picdecode::nextMessageLength(helper.socket, MSG_DONTWAIT);
    if (messageLength <= 0) {
        result.ended = true;
        return result;
    }
    constexpr std::size_t kAnswerBytes = sizeof(picdecode::DecodeAnswer);
    const auto whole = static_cast<std::size_t>(messageLength);
    const std::size_t followingBytes =
        whole > kAnswerBytes && whole - kAnswerBytes <= picdecode::kMaxInlineBytes ? whole - kAnswerBytes : 0;
    DecoderMallocBytes following(nullptr, &std::free);
    if (followingBytes > 0) following.reset(static_cast<std::uint8_t*>(std::malloc(followingBytes)));
    alignas(picdecode::DecodeAnswer) char buffer[kAnswerBytes];
    auto message = picdecode::receiveMessage(helper.socket, buffer, sizeof buffer, following.get(),
                                             following ? followingBytes : 0, MSG_DONTWAIT);
    std::vector<int>& received = message.descriptors;
    const long got = message.got;
    const auto closeAll = [&received] {
        for (int& fd : received) closeDecoderDescriptor(fd);
    };
    if (followingBytes > 0 && !following && got > 0) {
        // The client's own memory ran short: the answer is taken off the socket and the picture
        // refused, the helper kept.
        closeAll();
        result.sane = true;
        return result;
    }
    if (got <= 0 || message.cut) {
        closeAll();
        result.ended = got <= 0;
        return result;
    }
    const auto checked = picdecode::readAnswer(buffer, static_cast<std::size_t>(got), request,
                                               static_cast<int>(received.size()));
    if (!checked) {
        closeAll();
        return result;
    }
    result.sane = true;
    if (!checked->decoded) return result;
    PictureDecoder::Decoded decoded;
    decoded.width = checked->width;
    decoded.height = checked->height;
    decoded.exifOrientation = checked->exifOrientation;
    if (checked->inlined) {
        // Exactly the pixels' or the fields' bytes followed the answer (readAnswer).
        ++answersInline;
        if (carriesPayload(request)) {
            decoded.payload = ns::Data(following.get(), following.get() + checked->payloadBytes);
        } else {
            std::uint8_t* pixels = following.get();
            decoded.bitmap = Bitmap::adopting(checked->width, checked->height, checked->format, pixels,
                                              checked->stride, [pixels] { std::free(pixels); });
            if (!decoded.bitmap) return result;
            following.release();
        }
        result.decoded = std::move(decoded);
        return result;
    }
    ++answersInMemfd;
    if (carriesPayload(request)) {
        decoded.payload = readPayloadBytes(received.front(), checked->payloadBytes);
        closeAll();
        if (!decoded.payload) {
            result.sane = false;
            return result;
        }
        result.decoded = std::move(decoded);
        return result;
    }
    if (received.empty()) {
        result.decoded = decoded;
        return result;
    }
    int pixels = received.front();
    struct stat status {};
    const int seals = ::fcntl(pixels, F_GET_SEALS);
    if (::fstat(pixels, &status) != 0 || !S_ISREG(status.st_mode) ||
        !picdecode::pixelMemoryFits(*checked, static_cast<std::uint64_t>(status.st_size), seals)) {
        closeAll();
        result.sane = false;
        return result;
    }
    const auto length = static_cast<std::size_t>(checked->pixelBytes);
    // Private: the client's bitmap may be drawn on without the helper's memory changing; the seals
    // keep the helper from cutting short what is mapped.
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, pixels, 0);
    closeAll();
    if (mapped == MAP_FAILED) return result;  // the client's own memory ran short: refused, helper kept
    decoded.bitmap = Bitmap::adopting(checked->width, checked->height, checked->format,
                                      static_cast<std::uint8_t*>(mapped), checked->stride,
                                      [mapped, length] { ::munmap(mapped, length); });
    if (!decoded.bitmap) {
        ::munmap(mapped, length);
        return result;
    }
    result.decoded = std::move(decoded);
    return result;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'T' ...); '?' when it cannot be read.
char helperProcessState(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return '?';
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return '?';
    text[got] = '\0';
    const char* at = std::strrchr(text, ')');
    return at != nullptr && at[1] == ' ' && at[2] != '\0' ? at[2] : '?';
}

// Whether an idle helper can take a request: alive and not stopped, its socket open, nothing it
// said unasked (an idle helper says nothing).
bool idleHelperFitForWork(const DecoderHelper& helper) {
    pollfd watched{helper.socket, POLLIN, 0};
    if (::poll(&watched, 1, 0) != 0) return false;
    const char state = helperProcessState(helper.pid);
    return state == 'S' || state == 'R' || state == 'D';
}

// The memory of the helpers of `memoryBytes` at work (alive, being started, not idle).
std::uint64_t memoryAtWorkLocked(const DecoderPool& pool, std::uint64_t memoryBytes) {
    std::uint64_t atWork = 0;
    for (const AliveHelper& alive : pool.alive)
        if (alive.memoryBytes == memoryBytes) atWork += alive.memoryBytes;
    for (const DecoderHelper& idle : pool.idle)
        if (idle.memoryBytes == memoryBytes) atWork -= std::min(atWork, idle.memoryBytes);
    return atWork;
}

// Whether a caller behind the first may go ahead of it now (see PictureDecoder.h): no earlier
// caller of its class waits, the first waits for helpers of its own class, and this caller's
// helper fits beside those at work (a slot and its share, without ending idle helpers) and
// leaves the first room once the helpers of the first's class are done.
bool mayGoAheadLocked(const DecoderPool& pool, std::uint64_t ticket, std::uint64_t memoryBytes, std::uint64_t budget) {
    const HelperWaiter& first = pool.waiting.front();
    for (const HelperWaiter& waiter : pool.waiting) {
        if (waiter.ticket == ticket) break;
        if (waiter.memoryBytes == memoryBytes) return false;
    }
    const std::uint64_t firstsClassAtWork = memoryAtWorkLocked(pool, first.memoryBytes);
    if (firstsClassAtWork == 0) return false;
    // A slot left for the first besides this caller's.
    if (pool.alive.size() + 2 > static_cast<std::size_t>(PictureDecoder::kMostHelpers)) return false;
    std::uint64_t idleMemory = 0;
    for (const DecoderHelper& idle : pool.idle) idleMemory += idle.memoryBytes;
    const std::uint64_t atWork = pool.reservedMemory - std::min(pool.reservedMemory, idleMemory);
    if (atWork + memoryBytes > budget || pool.reservedMemory + memoryBytes > budget) return false;
    return atWork - std::min(atWork, firstsClassAtWork) + memoryBytes + first.memoryBytes <= budget;
}

enum class HelperTaken { Taken, NotStarted, Busy, Dropped };

// Takes an idle helper of `memoryBytes` or starts one for the caller, the queue serving what fits
// (see PictureDecoder.h); waits while kMostHelpers are at work or the helpers' memory together
// would pass its bound, at most until `deadline` (Busy), and while the request is still wanted
// (Dropped). NotStarted with the reason in `error` when no helper can be started. `fresh` asks for a
// helper started for this request (the idle ones of its class are ended instead of taken).
HelperTaken takeHelper(DecoderPool& pool, std::uint64_t memoryBytes, std::chrono::steady_clock::time_point deadline,
                       std::optional<DecoderHelper>& taken, std::string& error, bool fresh) {
    std::unique_lock guard(pool.lock);
    const std::uint64_t ticket = ++pool.lastTicket;
    pool.waiting.push_back(HelperWaiter{ticket, memoryBytes});
    const auto leaveQueue = [&] {
        std::erase_if(pool.waiting, [ticket](const HelperWaiter& waiter) { return waiter.ticket == ticket; });
        pool.freed.notify_all();
    };
    const std::uint64_t budget = pool.testLimits.value_or(PictureDecoder::Limits{}).helpersMemoryBytes;
    // The pool's other blocks are not held back while this thread waits (left at the first wait).
    std::optional<ns::dispatch::OffPoolWait> offPool;
    for (;;) {
        const bool first = pool.waiting.front().ticket == ticket;
        if (first || mayGoAheadLocked(pool, ticket, memoryBytes, budget)) {
            // A fresh helper is asked for: a ready one of this class (it has read nothing), fit for
            // work; an unfit one is replaced.
            for (std::size_t k = pool.idle.size(); fresh && k-- > 0;) {
                if (pool.idle[k].memoryBytes != memoryBytes || pool.idle[k].served) continue;
                DecoderHelper helper = pool.idle[k];
                pool.idle.erase(pool.idle.begin() + static_cast<std::ptrdiff_t>(k));
                if (idleHelperFitForWork(helper)) {
                    leaveQueue();
                    taken = helper;
                    return HelperTaken::Taken;
                }
                endHelperLocked(pool, helper);
                break;
            }
            // An idle helper of this class, fit for work; an unfit one is replaced.
            for (std::size_t k = pool.idle.size(); k-- > 0;) {
                if (pool.idle[k].memoryBytes != memoryBytes) continue;
                DecoderHelper helper = pool.idle[k];
                pool.idle.erase(pool.idle.begin() + static_cast<std::ptrdiff_t>(k));
                // A fresh helper is asked for: the idle ones of its class go.
                if (!fresh && idleHelperFitForWork(helper)) {
                    leaveQueue();
                    taken = helper;
                    return HelperTaken::Taken;
                }
                endHelperLocked(pool, helper);
            }
            const bool roomForOne = pool.alive.size() < static_cast<std::size_t>(PictureDecoder::kMostHelpers);
            // A fresh helper asked for while a ready one of its class is being started waits for
            // that one (started earlier than one of its own would be) rather than take a second
            // share.
            const bool readyComing =
                fresh && std::count(pool.readyStarting.begin(), pool.readyStarting.end(), memoryBytes) > 0;
            if (readyComing) {
                // Woken below when it is there, or when its start failed.
            } else if (roomForOne && pool.reservedMemory + memoryBytes <= budget) {
                // Counted at once, so that callers at the same time start no more than the bounds.
                pool.alive.push_back(AliveHelper{-1, memoryBytes});
                pool.reservedMemory += memoryBytes;
                leaveQueue();
                guard.unlock();
                taken = startHelper(pool, memoryBytes, error);
                guard.lock();
                const auto place = std::find_if(pool.alive.begin(), pool.alive.end(), [memoryBytes](const AliveHelper& alive) {
                    return alive.pid == -1 && alive.memoryBytes == memoryBytes;
                });
                if (place != pool.alive.end()) pool.alive.erase(place);
                if (!taken) pool.reservedMemory -= std::min(pool.reservedMemory, memoryBytes);
                pool.freed.notify_all();
                return taken ? HelperTaken::Taken : HelperTaken::NotStarted;
            }
            // Idle helpers of the other class make room for the first caller.
            if (first && !readyComing && !pool.idle.empty()) {
                DecoderHelper helper = pool.idle.back();
                pool.idle.pop_back();
                endHelperLocked(pool, helper);
                continue;
            }
        }
        // Counted as the caller leaves the queue, under the pool's lock: whoever sees the queue
        // without it sees its count too.
        if (requestsWanted && !requestsWanted()) {
            ++requestsDropped;
            leaveQueue();
            return HelperTaken::Dropped;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ++refusedBusy;
            leaveQueue();
            return HelperTaken::Busy;
        }
        if (!offPool) offPool.emplace();
        // Woken by every change of the pool; a request no longer wanted is looked at a few times a
        // second.
        pool.freed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(100)));
        if (pool.wokenWaiterHook) {
            const auto hook = pool.wokenWaiterHook;
            guard.unlock();
            hook();
            guard.lock();
        }
    }
}

void returnIdleHelper(DecoderPool& pool, DecoderHelper helper) {
    std::lock_guard guard(pool.lock);
    pool.idle.push_back(helper);
    pool.freed.notify_all();
}

struct DecodeOutcome {
    std::optional<PictureDecoder::Decoded> decoded;
    bool started = true;
    std::string startError;
};

// Whether a helper that ended while at work was killed from outside (a SIGKILL the client did not
// send: the system's or a person's), not ended by its picture (a crash, an abort, its own limits).
bool killedFromOutside(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// How a request uses its helper: one started for it (that has read nothing else), and whether the
// helper is ended after its answer instead of kept for the next picture.
struct HelperUse {
    bool fresh = false;
    bool endAfter = false;
};

DecodeOutcome decodeWithHelper(DecodeRequest request, const ns::Data& bytes, HelperUse use) {
    DecoderPool& pool = decoderPool();
    const PictureDecoder::Limits limits = currentLimits(pool);
    const bool thumbnail = request.maxPixels <= PictureDecoder::kThumbnailPixels;
    const double cpuLimit = thumbnail ? limits.thumbnailCpuSeconds : limits.pictureCpuSeconds;
    const double wallLimit = thumbnail ? limits.thumbnailWallSeconds : limits.pictureWallSeconds;
    const double waitLimit = thumbnail ? limits.thumbnailWaitSeconds : limits.pictureWaitSeconds;
    const auto waitDeadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(std::max(0.0, waitLimit)));
    const std::uint64_t memoryBytes =
        std::min({thumbnail ? std::min(limits.thumbnailMemoryBytes, limits.memoryBytes) : limits.memoryBytes,
                  limits.helpersMemoryBytes});
    DecodeOutcome outcome;
    // The bytes' memfd, made when a helper's messages do not carry them, once for every attempt.
    OwnedDecoderDescriptor bytesFd;
    // A helper whose socket refused the request (it ended while idle and was taken before it
    // showed so), or that was killed from outside while at work, is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard guard(pool.lock);
            request.requestId = ++pool.lastRequestId;
        }
        std::optional<DecoderHelper> helper;
        switch (takeHelper(pool, memoryBytes, waitDeadline, helper, outcome.startError, use.fresh)) {
            case HelperTaken::Taken: break;
            case HelperTaken::NotStarted: outcome.started = false; return outcome;
            case HelperTaken::Busy:
                std::fprintf(stderr, "cloud-client: a picture was not shown: no decoder was free in time\n");
                return outcome;
            case HelperTaken::Dropped: return outcome;
        }
        if (requestsWanted && !requestsWanted()) {
            ++requestsDropped;
            returnIdleHelper(pool, *helper);
            return outcome;
        }
        helper->served = true;
        if (attempt == 0 && request.operation == picdecode::Operation::Metadata && metadataReadFault.load() != 0)
            request.fault = static_cast<picdecode::PlantedFault>(metadataReadFault.load());
        // In the message when the bytes fit it and the kernel takes it, else in a memfd.
        const bool inlined = bytes.size() <= helper->inlineBytes;
        bool sent = inlined && sendDecodeRequest(*helper, request, bytes, -1);
        if (!sent && (!inlined || picdecode::resendInMemfd(errno))) {
            if (bytesFd.fd < 0) bytesFd.fd = sealedBytes(bytes);
            if (bytesFd.fd < 0) {
                // The client's own memory ran short: refused, the helper kept.
                returnIdleHelper(pool, *helper);
                return outcome;
            }
            sent = sendDecodeRequest(*helper, request, bytes, bytesFd.fd);
        }
        if (!sent) {
            endHelper(pool, *helper);
            continue;
        }
        const DecoderWaitEnd end = waitForDecoderAnswer(*helper, cpuLimit, wallLimit);
        DecoderAnswerRead answer;
        if (end == DecoderWaitEnd::Answered) {
            answer = receiveAnswer(*helper, request);
            if (answer.sane) {
                if (request.operation == picdecode::Operation::WriteMetadata) lastWriterProcessId.store(helper->pid);
                if (use.endAfter) {
                    // Ended for what it read, not for how it answered: one is started in its place,
                    // so that the next request of its class finds a helper ready.
                    std::lock_guard guard(pool.lock);
                    endHelperLocked(pool, *helper);
                    startReadyHelperLocked(pool, memoryBytes);
                } else {
                    returnIdleHelper(pool, *helper);
                }
                outcome.decoded = std::move(answer.decoded);
                return outcome;
            }
        }
        // Past a limit, crashed, or nonsense: the helper goes and the picture is refused.
        const char* why = "answered nonsense";
        const bool gone = end == DecoderWaitEnd::Gone || (end == DecoderWaitEnd::Answered && answer.ended);
        const int status = endHelper(pool, *helper);
        if (gone && attempt == 0 && killedFromOutside(status)) {
            // Not the picture's doing: once more, in a fresh helper (a fault planted for the
            // test of this goes with the first attempt only).
            ++endedKilled;
            request.fault = picdecode::PlantedFault::None;
            continue;
        }
        if (end == DecoderWaitEnd::Cpu) {
            ++endedByCpu;
            why = "passed its processor time limit";
        } else if (end == DecoderWaitEnd::Wall) {
            ++endedByWall;
            why = "passed its time limit";
        } else if (gone) {
            ++endedCrashed;
            why = "ended";
        } else {
            ++endedNonsense;
        }
        std::fprintf(stderr, "cloud-client: a picture was not shown: its decoder %s\n", why);
        return outcome;
    }
    return outcome;
}

// A decode asked on the main thread waits there without turning the main run loop, so no screen
// code runs (and no other decode begins) inside it. Screens ask off the main thread: a debug build
// says once on stderr that one did not.
void noteDecodeOnMainThread() {
#ifndef NDEBUG
    static std::atomic<bool> said{false};
    if (ns::RunLoop::isMainThread() && !said.exchange(true))
        std::fprintf(stderr, "cloud-client: a picture was decoded on the main thread (the window waited for it)\n");
#endif
}

// The picture `bytes` decoded as `request` asks, the helper used as `use` says, carrying `fault`.
std::optional<PictureDecoder::Decoded> decodeInHelper(picdecode::DecodeRequest request, const ns::Data& bytes,
                                                      HelperUse use, picdecode::PlantedFault fault) {
    if (bytes.empty() || bytes.size() > picdecode::kMaxRequestBytes) return std::nullopt;
    DecoderPool& pool = decoderPool();
    const PictureDecoder::Limits limits = currentLimits(pool);
    const bool thumbnail = request.maxPixels <= PictureDecoder::kThumbnailPixels;
    request.magic = picdecode::kRequestMagic;
    request.version = picdecode::kProtocolVersion;
    request.byteCount = bytes.size();
    request.fault = fault;
    // The helper's own backstop, a second past the client's measure.
    request.cpuSeconds = static_cast<std::uint32_t>(
        std::ceil(thumbnail ? limits.thumbnailCpuSeconds : limits.pictureCpuSeconds) + 1);
    if (!picdecode::readRequest(&request, sizeof request)) return std::nullopt;
    noteDecodeOnMainThread();
    DecodeOutcome outcome = decodeWithHelper(request, bytes, use);
    if (!outcome.started) {
        const std::string path = PictureDecoder::decoderPath();
        ns::ProgramFiles::reportMissing(
            "picture decoder", "Pictures cannot be shown: the picture decoder cloud-client-picdecode (" + path +
                                   ") could not be started (" + outcome.startError +
                                   "); it belongs beside cloud-client or in ../lib/cloud-client, and "
                                   "CC_PICTURE_DECODER names another file.");
        return std::nullopt;
    }
    return std::move(outcome.decoded);
}

// The metadata fields of `bytes` as a fresh helper reads them (one that has read nothing else: a
// ready one or one started for them), ended with its answer (a ready one takes its place); nullopt
// when it answers none or refuses.
std::optional<metafields::Fields> fieldsInFreshHelper(const ns::Data& bytes) {
    picdecode::DecodeRequest request;
    request.operation = picdecode::Operation::Metadata;
    request.maxSide = 1;
    request.maxPixels = 1;
    const auto answer = decodeInHelper(request, bytes, HelperUse{true, true}, picdecode::PlantedFault::None);
    if (!answer || !answer->payload) return std::nullopt;
    return metafields::decodeFields(answer->payload->data(), answer->payload->size());
}

const MetadataItem* metadataFieldOf(const std::optional<metafields::Fields>& fields, const char* key) {
    if (!fields) return nullptr;
    for (const MetadataItem& item : fields->items)
        if (item.key == key) return &item;
    return nullptr;
}

// Why the fields read back from a written picture are not the sent picture's with `changes` made:
// the comment (its title and text) as sent, a position where one was set, every other field the
// client reads (the orientation, the dates, the other comment) as the sent picture had it.
const char* writtenFieldsRefusal(const std::optional<metafields::Fields>& sent,
                                 const std::optional<metafields::Fields>& written, const MetadataChanges& changes) {
    if (!written) return "holds no metadata";
    for (const metafields::FieldKey& field : metafields::kMetadataFieldKeys) {
        const std::string key = field.key;
        const MetadataItem* before = metadataFieldOf(sent, field.key);
        const MetadataItem* after = metadataFieldOf(written, field.key);
        if (key == "Exif.Photo.UserComment" && changes.userComment) {
            const std::string expected = std::string("ASCII\0\0\0", 8) + *changes.userComment;
            if (!after || after->raw != ns::Data(expected.begin(), expected.end())) return "holds another comment";
            continue;
        }
        const bool latitude = key == "Exif.GPSInfo.GPSLatitudeRef" || key == "Exif.GPSInfo.GPSLatitude";
        const bool longitude = key == "Exif.GPSInfo.GPSLongitudeRef" || key == "Exif.GPSInfo.GPSLongitude";
        if ((latitude && changes.latitude) || (longitude && changes.longitude)) {
            if (!after) return "holds no position";
            continue;
        }
        if (!before && !after) continue;
        if (!before || !after || before->typeName != after->typeName || before->raw != after->raw)
            return "changed a field it was not asked to";
    }
    return nullptr;
}

// The sent picture's metadata fields read in a fresh helper on a thread of its own while the write
// runs (the writer's share and a read's fit the helpers' budget together), so that the check after
// the write waits for the written picture's read only. The read is dropped while it waits for a
// helper once the write is over without a picture to check (and when the asker no longer wants
// it); the thread is joined when this goes. Without a thread to be had, the fields are read on the
// asking thread when they are asked for.
class SentFieldsReader {
public:
    explicit SentFieldsReader(const ns::Data& sent) : sent_(sent) {
        try {
            thread_ = std::thread([this, asker = requestsWanted] {
                requestsWanted = [this, asker] { return !unwanted_.load() && (!asker || asker()); };
                fields_ = fieldsInFreshHelper(sent_);
                requestsWanted = nullptr;
            });
        } catch (const std::system_error&) {
        }
    }
    ~SentFieldsReader() {
        unwanted_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    SentFieldsReader(const SentFieldsReader&) = delete;
    SentFieldsReader& operator=(const SentFieldsReader&) = delete;
    // The fields, once read.
    const std::optional<metafields::Fields>& fields() {
        if (thread_.joinable())
            thread_.join();
        else if (!readHere_)
            fields_ = fieldsInFreshHelper(sent_);
        readHere_ = true;
        return fields_;
    }

private:
    const ns::Data& sent_;
    std::atomic<bool> unwanted_{false};
    bool readHere_ = false;
    std::optional<metafields::Fields> fields_;
    std::thread thread_;
};

// Why the picture a metadata write answered is not the picture `sent` with `changes` written into
// it (a helper a hostile picture took over answers what it likes); nullptr when it is. Of the same
// kind, no larger than the sent one with the changes twice over and a segment's room, its picture
// parts (PictureSegments.h) the sent one's byte for byte (only metadata segments changed), and its
// fields, read in a fresh helper (not the one that wrote, nor the one that read `sent`'s fields
// for `sentFields`), the sent ones with the changes made.
const char* writtenPictureRefusal(const ns::Data& sent, const ns::Data& changesBytes, const ns::Data& written,
                                  SentFieldsReader& sentFields) {
    if (codec::looksLikeJPEG(sent) != codec::looksLikeJPEG(written) ||
        codec::looksLikePNG(sent) != codec::looksLikePNG(written))
        return "is not of the kind sent";
    const std::uint64_t bound = sent.size() + 2ull * changesBytes.size() + PictureDecoder::kWrittenMetadataRoomBytes;
    if (written.size() > bound) return "is larger than the change allows";
    if (!segments::samePictureParts(sent, written)) return "is not the picture sent";
    const auto changes = metafields::decodeChanges(changesBytes.data(), changesBytes.size());
    if (!changes) return "answers changes that do not read";
    // The sent fields' read (begun beside the write) is taken first: the helper it ended has its
    // ready one started in its place before the written fields ask for a fresh helper, which then
    // takes that one. Asked while the sent read was still at work (a busy machine), the written
    // fields' read found no ready helper and started one of its own, and the ready writer's start
    // could be passed over for good while it waited.
    const auto& sentFieldsRead = sentFields.fields();
    const auto writtenFields = fieldsInFreshHelper(written);
    return writtenFieldsRefusal(sentFieldsRead, writtenFields, *changes);
}

}  // namespace

std::optional<PictureDecoder::Decoded> PictureDecoder::decode(picdecode::DecodeRequest request, const ns::Data& bytes) {
    const picdecode::PlantedFault fault = nextPlantedFault;
    nextPlantedFault = picdecode::PlantedFault::None;
    return decodeInHelper(request, bytes, HelperUse{}, fault);
}

std::optional<ns::Data> PictureDecoder::readMetadata(const ns::Data& bytes) {
    picdecode::DecodeRequest request;
    request.operation = picdecode::Operation::Metadata;
    // No pixels: a thumbnail's limits.
    request.maxSide = 1;
    request.maxPixels = 1;
    auto answer = decode(request, bytes);
    if (!answer || !answer->payload) return std::nullopt;
    return std::move(answer->payload);
}

std::optional<ns::Data> PictureDecoder::writeMetadata(const ns::Data& bytes, const ns::Data& changes,
                                                      std::uint32_t maxSide, std::uint64_t maxPixels) {
    if (bytes.empty() || changes.empty() || changes.size() > picdecode::kMaxChangesBytes ||
        bytes.size() > picdecode::kMaxRequestBytes - changes.size())
        return std::nullopt;
    picdecode::DecodeRequest request;
    request.operation = picdecode::Operation::WriteMetadata;
    request.maxSide = maxSide;
    request.maxPixels = maxPixels;
    request.changesBytes = static_cast<std::uint32_t>(changes.size());
    ns::Data carried;
    carried.reserve(bytes.size() + changes.size());
    carried.insert(carried.end(), bytes.begin(), bytes.end());
    carried.insert(carried.end(), changes.begin(), changes.end());
    const auto fault = static_cast<picdecode::PlantedFault>(nextWriteFault.exchange(0));
    SentFieldsReader sentFields(bytes);
    // The helper that wrote goes with its answer: what it read may have taken it over.
    auto answer = decodeInHelper(request, carried, HelperUse{false, true}, fault);
    if (!answer || !answer->payload) return std::nullopt;
    if (const char* why = writtenPictureRefusal(bytes, changes, *answer->payload, sentFields)) {
        ++writesLied;
        std::fprintf(stderr, "cloud-client: a picture's metadata was not saved: what its decoder answered %s\n", why);
        return std::nullopt;
    }
    return std::move(answer->payload);
}

bool PictureDecoder::inProcess() { return decodingInProcess.load(); }

void PictureDecoder::setInProcess(bool inProcess) { decodingInProcess.store(inProcess); }

std::string PictureDecoder::decoderPath() {
    if (auto found = ns::ProgramFiles::locate("CC_PICTURE_DECODER", kDecoderPlaces)) return *found;
    const std::string folder = ns::ProgramFiles::executableFolder();
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / "cloud-client-picdecode").string();
}

std::vector<int> PictureDecoder::helperProcessIds() {
    DecoderPool& pool = decoderPool();
    std::lock_guard guard(pool.lock);
    std::vector<int> ids;
    for (const AliveHelper& alive : pool.alive)
        if (alive.pid > 0) ids.push_back(alive.pid);
    return ids;
}

PictureDecoder::WantedWhile::WantedWhile(std::function<bool()> wanted) : outer_(std::move(requestsWanted)) {
    requestsWanted = [outer = outer_, wanted = std::move(wanted)] { return (!outer || outer()) && (!wanted || wanted()); };
}

PictureDecoder::WantedWhile::~WantedWhile() { requestsWanted = std::move(outer_); }

void PictureDecoder::endIdleHelpers() {
    DecoderPool& pool = decoderPool();
    std::vector<DecoderHelper> idle;
    {
        std::lock_guard guard(pool.lock);
        idle.swap(pool.idle);
        ++pool.idleGeneration;
    }
    for (auto& helper : idle) endHelper(pool, helper);
}

void PictureDecoder::setForTesting(std::optional<Limits> limits, bool plantedFaults) {
    DecoderPool& pool = decoderPool();
    {
        std::lock_guard guard(pool.lock);
        pool.testLimits = limits;
        pool.plantedFaults = plantedFaults;
    }
    endIdleHelpers();
}

void PictureDecoder::plantFaultForTesting(picdecode::PlantedFault fault) { nextPlantedFault = fault; }

void PictureDecoder::plantMetadataReadFaultForTesting(picdecode::PlantedFault fault) {
    metadataReadFault.store(static_cast<std::uint32_t>(fault));
}

void PictureDecoder::plantWriteFaultForTesting(picdecode::PlantedFault fault) {
    nextWriteFault.store(static_cast<std::uint32_t>(fault));
}

int PictureDecoder::waitingForTesting() {
    DecoderPool& pool = decoderPool();
    std::lock_guard guard(pool.lock);
    return static_cast<int>(pool.waiting.size());
}

void PictureDecoder::setWokenWaiterHookForTesting(std::function<void()> hook) {
    DecoderPool& pool = decoderPool();
    std::lock_guard guard(pool.lock);
    pool.wokenWaiterHook = std::move(hook);
    pool.freed.notify_all();
}

PictureDecoder::Ends PictureDecoder::endsForTesting() {
    return Ends{endedByCpu.load(),   endedByWall.load(),   endedCrashed.load(),   endedNonsense.load(),
                helpersStarted.load(), endedKilled.load(), refusedBusy.load(), requestsDropped.load(),
                writesLied.load()};
}

int PictureDecoder::lastWriterProcessIdForTesting() { return lastWriterProcessId.load(); }

std::vector<int> PictureDecoder::readyHelperProcessIdsForTesting() {
    DecoderPool& pool = decoderPool();
    std::lock_guard guard(pool.lock);
    std::vector<int> ids;
    for (const DecoderHelper& idle : pool.idle)
        if (!idle.served) ids.push_back(idle.pid);
    return ids;
}

bool PictureDecoder::readyHelperStartingForTesting() {
    DecoderPool& pool = decoderPool();
    std::lock_guard guard(pool.lock);
    return !pool.readyStarting.empty();
}

int PictureDecoder::readyHelpersStartedForTesting() { return readyHelpersStarted.load(); }

PictureDecoder::Carried PictureDecoder::carriedForTesting() {
    return Carried{requestsInline.load(), requestsInMemfd.load(), answersInline.load(), answersInMemfd.load()};
}

}  // namespace cg
