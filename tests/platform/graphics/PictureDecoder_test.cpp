// The picture decoder's process: pictures decode through it as they did in the client; a helper
// that crashes, spins, takes memory without end, stalls or answers nonsense is ended and its
// picture refused while the next picture decodes in a fresh helper; a hostile picture that passes
// the checks in front is ended by the processor limit; a helper never outlives its client; the
// client's reader of the helper's answers takes nothing that does not fit the request.
#include <gtest/gtest.h>

#include <mutex>

#include <condition_variable>

#include <map>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <atomic>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/MetadataFields.h"
#include "platform/graphics/PictureDecodeProtocol.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/graphics/PictureSegments.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ExifFixtures.h"
#include "tools/emulator/PictureFiles.h"

namespace {

using cg::PictureDecoder;
using cg::picdecode::PlantedFault;

// Limits of the decoder for the life of the object (and planted faults honoured); the ordinary
// ones again afterwards.
class DecoderLimitsForTest {
public:
    DecoderLimitsForTest(PictureDecoder::Limits limits, bool faults) { PictureDecoder::setForTesting(limits, faults); }
    ~DecoderLimitsForTest() { PictureDecoder::setForTesting(std::nullopt, false); }
    DecoderLimitsForTest(const DecoderLimitsForTest&) = delete;
    DecoderLimitsForTest& operator=(const DecoderLimitsForTest&) = delete;
};

// Whether the process is gone (a zombie no parent reaped counts as gone: it runs nothing).
bool decoderHelperGone(int pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

bool waitUntilGone(int pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (decoderHelperGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return decoderHelperGone(pid);
}

// A progressive grey JPEG of side x side whose every scan is a 10-byte header without data: the
// decoder walks the whole picture once a scan. It passes every check in front (a few scans, a
// size the decoder takes) and decodes, slowly, to a grey picture.
ns::Data progressiveJpegOfEmptyScans(int side, int scans) {
    ns::Data b{0xff, 0xd8};
    const auto put = [&b](std::initializer_list<int> bytes) {
        for (int v : bytes) b.push_back(static_cast<std::uint8_t>(v));
    };
    // One quantisation table of ones.
    put({0xff, 0xdb, 0x00, 0x43, 0x00});
    for (int k = 0; k < 64; ++k) b.push_back(1);
    // The progressive frame: 8 bits, the size, one component sampled 1x1 with table 0.
    put({0xff, 0xc2, 0x00, 0x0b, 0x08, side >> 8, side & 0xff, side >> 8, side & 0xff, 0x01, 0x01, 0x11, 0x00});
    // A DC and an AC table of one code each.
    put({0xff, 0xc4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    put({0xff, 0xc4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    // The DC scan, then the AC scans over the whole band.
    put({0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
    for (int k = 1; k < scans; ++k) put({0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x00});
    put({0xff, 0xd9});
    return b;
}

TEST(PictureDecoder, PicturesDecodeInTheHelperAsTheyDidInTheClient) {
    ASSERT_FALSE(PictureDecoder::inProcess());
    const ns::Data png = testsupport::pngBytes(120, 80);
    const ns::Data jpeg = testsupport::jpegBytes(640, 480);
    const auto inClient = cg::Bitmap::decode(png);
    ASSERT_TRUE(inClient);
    const auto picture = ui::imageFromData(png, ui::kPictureDecodeLimits);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelWidth(), 120);
    ASSERT_EQ(picture->pixelHeight(), 80);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{119, 79}, std::pair{60, 40}})
        EXPECT_EQ(picture->bitmap()->pixelAt(x, y), inClient->pixelAt(x, y)) << x << "," << y;
    // A JPEG thumbnail at its smallest DCT scale that covers the side; the limits asked for hold.
    const auto thumbnail = ui::thumbnailFromData(jpeg, 100);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 160);
    EXPECT_EQ(thumbnail->pixelHeight(), 120);
    EXPECT_FALSE(ui::imageFromData(jpeg, ui::ImageDecodeLimits{600, 1'000'000}));
    EXPECT_FALSE(ui::imageFromData(ns::Data{'n', 'o', 'p', 'e'}, ui::kPictureDecodeLimits));
    // The helpers are reused: a second picture starts none.
    const int started = PictureDecoder::endsForTesting().started;
    EXPECT_TRUE(ui::imageFromData(png, ui::kThumbnailDecodeLimits));
    EXPECT_EQ(PictureDecoder::endsForTesting().started, started);
    EXPECT_FALSE(PictureDecoder::helperProcessIds().empty());
}

// A picture of many megabytes: the helper's memfd has its pages taken by a second thread from the
// end while the decoder writes from the top; every row is what the client decodes itself.
TEST(PictureDecoder, ALargePictureDecodesInTheHelperRowForRowAsInTheClient) {
    const ns::Data jpeg = testsupport::jpegBytes(2048, 1536);
    const auto inClient = cg::Bitmap::decode(jpeg);
    ASSERT_TRUE(inClient);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto picture = ui::imageFromData(jpeg, ui::kPictureDecodeLimits);
        ASSERT_TRUE(picture);
        const auto& bitmap = *picture->bitmap();
        ASSERT_EQ(bitmap.width(), inClient->width());
        ASSERT_EQ(bitmap.height(), inClient->height());
        ASSERT_EQ(bitmap.format(), inClient->format());
        const auto rowBytes = static_cast<std::size_t>(bitmap.width()) * 4;
        int differing = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            if (std::memcmp(bitmap.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.stride()),
                            inClient->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(inClient->stride()),
                            rowBytes) != 0)
                ++differing;
        EXPECT_EQ(differing, 0) << "rows that differ from the client's decode";
    }
}

// Each planted fault is ended by the limit it is there to show, and only by that one: every other
// limit of its case is set far beyond anything the fault can reach first on a slow or busy machine
// (a spinning helper gets little processor time under load, so its wall limit is left generous; a
// stalled one uses none). The test's own time-out bounds the wait.
TEST(PictureDecoder, AHelperThatFailsIsEndedAndItsPictureRefusedWhileTheNextPictureDecodes) {
    constexpr double kBeyondReach = 120;
    const ns::Data png = testsupport::pngBytes(64, 48);
    struct Case {
        PlantedFault fault;
        int PictureDecoder::Ends::*counter;
        double cpuSeconds;
        double wallSeconds;
    } cases[] = {
        {PlantedFault::Crash, &PictureDecoder::Ends::crashed, kBeyondReach, kBeyondReach},
        {PlantedFault::Spin, &PictureDecoder::Ends::cpu, 0.5, kBeyondReach},
        // An allocation past the address-space limit fails at once (no page is written first);
        // the helper then ends as a library would. Without that limit it writes memory until
        // the processor limit ends it, which a short one keeps to a few gigabytes.
        {PlantedFault::Memory, &PictureDecoder::Ends::crashed, 2, kBeyondReach},
        {PlantedFault::Stall, &PictureDecoder::Ends::wall, kBeyondReach, 1},
        {PlantedFault::Nonsense, &PictureDecoder::Ends::nonsense, kBeyondReach, kBeyondReach},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        PictureDecoder::Limits limits;
        limits.memoryBytes = 256ull << 20;
        limits.thumbnailCpuSeconds = c.cpuSeconds;
        limits.thumbnailWallSeconds = c.wallSeconds;
        DecoderLimitsForTest scoped(limits, true);
        ASSERT_TRUE(ui::thumbnailFromData(png));
        const auto before = PictureDecoder::endsForTesting();
        const auto helpersBefore = PictureDecoder::helperProcessIds();
        ASSERT_EQ(helpersBefore.size(), 1u);
        PictureDecoder::plantFaultForTesting(c.fault);
        EXPECT_FALSE(ui::thumbnailFromData(png));
        const auto after = PictureDecoder::endsForTesting();
        EXPECT_EQ(after.*c.counter, before.*c.counter + 1) << "ended by the limit the fault is there to show";
        EXPECT_EQ(after.cpu + after.wall + after.crashed + after.nonsense,
                  before.cpu + before.wall + before.crashed + before.nonsense + 1);
        EXPECT_TRUE(waitUntilGone(helpersBefore.front(), 60)) << "the failed helper is gone";
        // The next picture gets a fresh helper.
        const auto next = ui::thumbnailFromData(png);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->pixelWidth(), 64);
        EXPECT_EQ(PictureDecoder::endsForTesting().started, after.started + 1);
    }
}

TEST(PictureDecoder, AProgressiveJpegOfManyEmptyScansIsEndedByTheProcessorLimit) {
    const ns::Data small = progressiveJpegOfEmptyScans(64, 40);
    const auto grey = ui::imageFromData(small, ui::kPictureDecodeLimits);
    ASSERT_TRUE(grey) << "the crafted file decodes: it passes the checks in front";
    EXPECT_EQ(grey->pixelWidth(), 64);

    // 8192 x 8192 with 100 scans takes about 1.1 s of processor time in libjpeg (0.4 s with one
    // scan) and 1 MB of file: ended at half a second.
    PictureDecoder::Limits limits;
    limits.pictureCpuSeconds = 0.5;
    DecoderLimitsForTest scoped(limits, false);
    const ns::Data hostile = progressiveJpegOfEmptyScans(8192, 100);
    const auto before = PictureDecoder::endsForTesting();
    EXPECT_FALSE(ui::imageFromData(hostile, ui::kPictureDecodeLimits));
    EXPECT_EQ(PictureDecoder::endsForTesting().cpu, before.cpu + 1);
    EXPECT_TRUE(ui::imageFromData(small, ui::kPictureDecodeLimits));
}

// Processor seconds the process has used (utime + stime of /proc/<pid>/stat); -1 when gone.
double processorSecondsOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The client of the test below, in a process of its own (started by exec, so that no thread of
// the test program's is copied into it; ThreadSanitizer refuses threads after such a copy): decodes
// a picture (which starts its helper), says the helper's id on the descriptor it was given, then
// has the helper spin on the next picture (so that it reads nothing from its socket) under limits
// far beyond the test's wait: only the client's end can end it. Skipped when run on its own.
TEST(PictureDecoder, SigkillClientRole) {
    const char* reportFd = std::getenv("CC_TEST_SIGKILL_REPORT_FD");
    if (reportFd == nullptr) GTEST_SKIP() << "the client of AHelperNeverOutlivesAClientKilledWithSigkill";
    const int report = std::atoi(reportFd);
    PictureDecoder::Limits limits;
    limits.thumbnailCpuSeconds = 60;
    limits.thumbnailWallSeconds = 120;
    PictureDecoder::setForTesting(limits, true);
    const ns::Data png = testsupport::pngBytes(16, 16);
    const bool decoded = ui::thumbnailFromData(png) != nullptr;
    const auto helpers = PictureDecoder::helperProcessIds();
    const int helper = decoded && helpers.size() == 1 ? helpers.front() : -1;
    if (::write(report, &helper, sizeof helper) != sizeof helper) ::_exit(1);
    PictureDecoder::plantFaultForTesting(PlantedFault::Spin);
    (void)ui::thumbnailFromData(png);
    ::_exit(0);
}

TEST(PictureDecoder, AHelperNeverOutlivesAClientKilledWithSigkill) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The role runs whatever share of a sharded run this test fell into.
    const pid_t client = testsupport::startTestCopy("PictureDecoder.SigkillClientRole",
                                                    {"CC_TEST_SIGKILL_REPORT_FD=" + std::to_string(report[1])});
    ::close(report[1]);
    if (client <= 0) ::close(report[0]);
    ASSERT_GT(client, 0);
    int helper = -1;
    // The report, or the client's end, within the bound of any wait for a child.
    pollfd reported{report[0], POLLIN, 0};
    const bool readable =
        ::poll(&reported, 1, static_cast<int>(std::chrono::milliseconds(testsupport::kChildBound).count())) == 1;
    const ssize_t got = readable ? ::read(report[0], &helper, sizeof helper) : -1;
    ::close(report[0]);
    bool spinning = false;
    if (got == static_cast<ssize_t>(sizeof helper) && helper > 0) {
        const double before = processorSecondsOf(helper);
        for (int wait = 0; wait < 500 && !spinning; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            spinning = processorSecondsOf(helper) > before + 0.1;
        }
    }
    ::kill(client, SIGKILL);
    (void)testsupport::waitForChild(client);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof helper));
    ASSERT_GT(helper, 0) << "the client decoded through a helper";
    EXPECT_TRUE(spinning) << "the helper was at work when its client was killed";
    EXPECT_TRUE(waitUntilGone(helper, 60)) << "helper " << helper << " outlived its client";
    if (!decoderHelperGone(helper)) ::kill(helper, SIGKILL);
}

// A decode asked on the main thread does not turn the main run loop: a block queued before it
// (here one that asks a decode of its own, as a table configuring its cells did) runs after it,
// so decodes never nest. The helper stalls until its wall limit, long past the block's turn.
TEST(PictureDecoder, DecodesOnTheMainThreadNeverNest) {
    PictureDecoder::Limits limits;
    limits.thumbnailWallSeconds = 0.5;
    DecoderLimitsForTest scoped(limits, true);
    int depth = 0;
    int deepest = 0;
    int nestedDecoded = 0;
    const auto decodeCounted = [&](PlantedFault fault) {
        ++depth;
        deepest = std::max(deepest, depth);
        PictureDecoder::plantFaultForTesting(fault);
        const bool decoded = ui::thumbnailFromData(testsupport::pngBytes(16, 16)) != nullptr;
        --depth;
        return decoded;
    };
    bool queuedRan = false;
    ns::RunLoop::main().perform([&] {
        queuedRan = true;
        nestedDecoded += decodeCounted(PlantedFault::None) ? 1 : 0;
    });
    EXPECT_FALSE(decodeCounted(PlantedFault::Stall)) << "the stalled helper is ended at its wall limit";
    EXPECT_FALSE(queuedRan) << "the queued block did not run inside the decode";
    // The queued block's own decode gets the ordinary wall limit: a helper started on a busy
    // machine may take longer than the half second the stall was held to.
    PictureDecoder::setForTesting(PictureDecoder::Limits{}, true);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return queuedRan; }, ns::now() + 60.0));
    EXPECT_EQ(nestedDecoded, 1);
    EXPECT_EQ(deepest, 1);
}

TEST(PictureDecoder, WithoutAHelperNoPictureDecodes) {
    PictureDecoder::endIdleHelpers();
    const char* old = std::getenv("CC_PICTURE_DECODER");
    const std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("CC_PICTURE_DECODER", "/nonexistent/cloud-client-picdecode", 1);
    EXPECT_FALSE(ui::thumbnailFromData(testsupport::pngBytes(16, 16)));
    if (previous) ::setenv("CC_PICTURE_DECODER", previous->c_str(), 1);
    else ::unsetenv("CC_PICTURE_DECODER");
    EXPECT_TRUE(ui::thumbnailFromData(testsupport::pngBytes(16, 16)));
}

// The address-space limit of a live process (its soft limit); nullopt while it is unlimited
// (a helper just started, before it set its own) or gone.
std::optional<std::uint64_t> addressSpaceLimitOf(int pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max address space", 0) != 0) continue;
        unsigned long long soft = 0;
        if (std::sscanf(line.c_str() + 17, " %llu", &soft) == 1) return soft;
        return std::nullopt;
    }
    return std::nullopt;
}

// Waits until `done` holds (the pool's state changes on other threads); false past a generous
// time-out (the test then fails).
bool waitForCondition(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The client of the test below, in a process of its own: saves a comment (which leaves ready
// helpers in the place of the ones it ended), says a ready helper's id on the descriptor it was
// given, and waits to be killed. Skipped when run on its own.
TEST(PictureDecoder, ReadyHelperClientRole) {
    const char* reportFd = std::getenv("CC_TEST_READY_REPORT_FD");
    if (reportFd == nullptr) GTEST_SKIP() << "the client of AReadyHelperNeverOutlivesItsClient";
    const int report = std::atoi(reportFd);
    PictureDecoder::setForTesting(std::nullopt, false);
    cg::MetadataChanges changes;
    changes.userComment = "ready";
    const bool written = cg::writeOutsidePictureMetadata(testsupport::jpegBytes(64, 48), changes).has_value();
    const bool ready = written && waitForCondition([] {
        return !PictureDecoder::readyHelperStartingForTesting() &&
               !PictureDecoder::readyHelperProcessIdsForTesting().empty();
    });
    const int helper = ready ? PictureDecoder::readyHelperProcessIdsForTesting().front() : -1;
    if (::write(report, &helper, sizeof helper) != sizeof helper) ::_exit(1);
    for (;;) ::pause();
}

// A ready helper, started ahead on the launcher's thread, dies with its client as any helper.
TEST(PictureDecoder, AReadyHelperNeverOutlivesItsClient) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t client = testsupport::startTestCopy("PictureDecoder.ReadyHelperClientRole",
                                                    {"CC_TEST_READY_REPORT_FD=" + std::to_string(report[1])});
    ::close(report[1]);
    if (client <= 0) ::close(report[0]);
    ASSERT_GT(client, 0);
    int helper = -1;
    pollfd reported{report[0], POLLIN, 0};
    const bool readable =
        ::poll(&reported, 1, static_cast<int>(std::chrono::milliseconds(testsupport::kChildBound).count())) == 1;
    const ssize_t got = readable ? ::read(report[0], &helper, sizeof helper) : -1;
    ::close(report[0]);
    const bool aliveWithItsClient = helper > 0 && !decoderHelperGone(helper);
    ::kill(client, SIGKILL);
    (void)testsupport::waitForChild(client);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof helper));
    ASSERT_GT(helper, 0) << "the client had a ready helper";
    EXPECT_TRUE(aliveWithItsClient);
    EXPECT_TRUE(waitUntilGone(helper, 60)) << "ready helper " << helper << " outlived its client";
    if (!decoderHelperGone(helper)) ::kill(helper, SIGKILL);
}

// Four thumbnails asked at once, each stalling its helper until the wall limit: no more helpers
// start than the helpers' memory together allows, whatever their number; a whole picture then
// takes the whole of it, the idle thumbnails' helpers ended to make room.
TEST(PictureDecoder, TheHelpersMemoryIsBoundedTogether) {
    PictureDecoder::Limits limits;
    limits.memoryBytes = 512ull << 20;
    limits.thumbnailMemoryBytes = 256ull << 20;
    limits.helpersMemoryBytes = 512ull << 20;
    limits.thumbnailWallSeconds = 2;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data png = testsupport::pngBytes(24, 16);
    std::atomic<int> shown{0};
    std::vector<std::thread> callers;
    for (int k = 0; k < 4; ++k) {
        callers.emplace_back([&png, &shown] {
            PictureDecoder::plantFaultForTesting(PlantedFault::Stall);
            if (ui::thumbnailFromData(png)) ++shown;
        });
    }
    const auto helpersSetTheirLimits = [] {
        const auto helpers = PictureDecoder::helperProcessIds();
        for (const int pid : helpers)
            if (!addressSpaceLimitOf(pid)) return false;
        return !helpers.empty();
    };
    const bool twoAtWork = waitForCondition([&] {
        return PictureDecoder::waitingForTesting() == 2 && PictureDecoder::helperProcessIds().size() == 2 &&
               helpersSetTheirLimits();
    });
    std::uint64_t together = 0;
    for (const int pid : PictureDecoder::helperProcessIds()) together += addressSpaceLimitOf(pid).value_or(~0ull >> 2);
    for (auto& caller : callers) caller.join();
    ASSERT_TRUE(twoAtWork) << "two helpers at work, two callers waiting";
    EXPECT_EQ(together, limits.helpersMemoryBytes);
    EXPECT_EQ(shown.load(), 0) << "each stalled until its wall limit";
    ASSERT_TRUE(ui::thumbnailFromData(png));
    // A whole picture's helper takes the whole share: the thumbnails' idle helpers make room.
    const auto picture = ui::imageFromData(testsupport::pngBytes(4100, 10), ui::kPictureDecodeLimits);
    ASSERT_TRUE(picture);
    const auto helpers = PictureDecoder::helperProcessIds();
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_EQ(addressSpaceLimitOf(helpers.front()), limits.memoryBytes);
}

// A request is a thumbnail's up to exactly the thumbnail class's bound (its helper's share of the
// memory shows which class it got), a whole picture's past it.
TEST(PictureDecoder, ARequestAtTheThumbnailBoundGetsTheThumbnailsLimits) {
    PictureDecoder::Limits limits;
    limits.memoryBytes = 512ull << 20;
    limits.thumbnailMemoryBytes = 256ull << 20;
    limits.helpersMemoryBytes = 1024ull << 20;
    limits.thumbnailWallSeconds = 2;
    limits.pictureWallSeconds = 2;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data png = testsupport::pngBytes(24, 16);
    for (const auto& [pixels, share] : {std::pair{PictureDecoder::kThumbnailPixels, limits.thumbnailMemoryBytes},
                                        std::pair{PictureDecoder::kThumbnailPixels + 1, limits.memoryBytes}}) {
        SCOPED_TRACE(pixels);
        PictureDecoder::endIdleHelpers();
        std::thread caller([&png, pixels = pixels] {
            cg::picdecode::DecodeRequest request;
            request.operation = cg::picdecode::Operation::LibraryPicture;
            request.maxSide = 4096;
            request.maxPixels = pixels;
            PictureDecoder::plantFaultForTesting(PlantedFault::Stall);
            EXPECT_FALSE(PictureDecoder::decode(request, png));
        });
        EXPECT_TRUE(waitForCondition([] {
            const auto helpers = PictureDecoder::helperProcessIds();
            return helpers.size() == 1 && addressSpaceLimitOf(helpers.front());
        }));
        const auto helpers = PictureDecoder::helperProcessIds();
        if (helpers.size() == 1) {
            EXPECT_EQ(addressSpaceLimitOf(helpers.front()), share);
        }
        caller.join();
    }
}

// An idle helper that ended, or was stopped, is found so when taken: the picture goes to a fresh
// helper, not to the old one to be refused when it fails to answer.
TEST(PictureDecoder, AnIdleHelperFoundEndedOrStoppedIsReplacedBeforeTheRequest) {
    PictureDecoder::Limits limits;
    limits.thumbnailWallSeconds = 3;
    DecoderLimitsForTest scoped(limits, false);
    const ns::Data png = testsupport::pngBytes(16, 16);
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(ui::thumbnailFromData(png));
        const auto helpers = PictureDecoder::helperProcessIds();
        ASSERT_EQ(helpers.size(), 1u);
        const auto before = PictureDecoder::endsForTesting();
        ASSERT_EQ(::kill(helpers.front(), signal), 0);
        ASSERT_TRUE(waitForCondition([pid = helpers.front(), signal] {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            const char state = close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
            return signal == SIGSTOP ? state == 'T' : state == 'Z';
        }));
        const auto picture = ui::thumbnailFromData(png);
        ASSERT_TRUE(picture) << "the picture went to a fresh helper";
        EXPECT_EQ(picture->pixelWidth(), 16);
        const auto after = PictureDecoder::endsForTesting();
        EXPECT_EQ(after.started, before.started + 1);
        EXPECT_EQ(after.wall + after.crashed + after.cpu + after.nonsense,
                  before.wall + before.crashed + before.cpu + before.nonsense)
            << "no picture was given to the old helper";
        EXPECT_TRUE(waitUntilGone(helpers.front(), 30));
    }
}

// Faults of a helper that answers: an answer naming an earlier request (sent before the right
// one), pixels in memory that may shrink under the client's mapping, pixels in the message a row
// short of the size the answer gives. The helper is ended as one that answered nonsense, and the
// next picture gets its own answer from a fresh helper.
TEST(PictureDecoder, AnAnswerThatNamesAnotherRequestComesUnsealedOrCutShortEndsItsHelper) {
    DecoderLimitsForTest scoped(PictureDecoder::Limits{}, true);
    const ns::Data first = testsupport::pngBytes(16, 16);
    const ns::Data second = testsupport::pngBytes(40, 30);
    ASSERT_TRUE(ui::thumbnailFromData(first));
    for (const PlantedFault fault :
         {PlantedFault::StaleAnswer, PlantedFault::UnsealedPixels, PlantedFault::ShortInlinePixels}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const auto helpers = PictureDecoder::helperProcessIds();
        ASSERT_EQ(helpers.size(), 1u);
        const auto before = PictureDecoder::endsForTesting();
        PictureDecoder::plantFaultForTesting(fault);
        EXPECT_FALSE(ui::thumbnailFromData(first));
        EXPECT_EQ(PictureDecoder::endsForTesting().nonsense, before.nonsense + 1);
        EXPECT_TRUE(waitUntilGone(helpers.front(), 30)) << "ended, not reused";
        const auto next = ui::thumbnailFromData(second);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->pixelWidth(), 40) << "the next picture's own answer";
    }
}

// Pictures whose processor time adds up past one picture's limit all decode in the same helper:
// the client's limit and the helper's backstop count each picture's time, not the helper's life.
TEST(PictureDecoder, ManyPicturesInOneHelperAreEachLimitedByTheirOwnTime) {
    PictureDecoder::Limits limits;
    limits.thumbnailCpuSeconds = 1;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data png = testsupport::pngBytes(16, 16);
    ASSERT_TRUE(ui::thumbnailFromData(png));
    const auto before = PictureDecoder::endsForTesting();
    // Ten of 0.3 s each: three times the client's limit, past the helper's backstop (2 s).
    for (int k = 0; k < 10; ++k) {
        PictureDecoder::plantFaultForTesting(PlantedFault::Busy);
        EXPECT_TRUE(ui::thumbnailFromData(png)) << k;
    }
    const auto after = PictureDecoder::endsForTesting();
    EXPECT_EQ(after.started, before.started);
    EXPECT_EQ(after.cpu + after.crashed, before.cpu + before.crashed);
}

// ---------------------------------------------------------------- metadata from outside

using testsupport::pngWithChunk;
using testsupport::pngWithXmpProperties;

// The metadata of a picture from outside is read by a helper: one that crashes gives no metadata
// and the client goes on; the next read gets the fields.
TEST(PictureMetadata, MetadataIsReadInTheHelper) {
    DecoderLimitsForTest scoped(PictureDecoder::Limits{}, true);
    const ns::Data jpeg = testsupport::withExif(testsupport::jpegBytes(), {{"Exif.Photo.DateTimeOriginal", "2026:12:16 09:30:00"}});
    const auto before = PictureDecoder::endsForTesting();
    PictureDecoder::plantFaultForTesting(PlantedFault::Crash);
    EXPECT_FALSE(cg::ImageMetadata::read(jpeg));
    EXPECT_EQ(PictureDecoder::endsForTesting().crashed, before.crashed + 1);
    const auto read = cg::ImageMetadata::read(jpeg);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dateTaken(), "2026:12:16 09:30:00");
}

// A thousand entries over one block: the read fits a thumbnail helper's memory and only the
// fields the client uses come back (the orientation here), each within its bound.
TEST(PictureMetadata, ManyEntriesOverOneBlockGiveOnlyTheFieldsTheClientUses) {
    PictureDecoder::Limits limits;
    limits.thumbnailMemoryBytes = 256ull << 20;
    DecoderLimitsForTest scoped(limits, false);
    const ns::Data jpeg = testsupport::jpegWithEntriesOverOneBlock(50000);
    ASSERT_LT(jpeg.size(), 70000u);
    const auto before = PictureDecoder::endsForTesting();
    const auto metadata = cg::ImageMetadata::read(jpeg);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->orientation(), 6);
    ASSERT_EQ(metadata->items().size(), 1u) << "no copy and no text of the thousand other entries";
    const auto after = PictureDecoder::endsForTesting();
    EXPECT_EQ(after.crashed + after.cpu + after.wall, before.crashed + before.cpu + before.wall);
}

// An XMP packet of a hundred thousand properties (quadratic in the library) costs a helper its
// processor limit, not the client; the next picture's metadata reads.
TEST(PictureMetadata, AHugeXmpPacketIsEndedByTheHelpersProcessorLimit) {
    PictureDecoder::Limits limits;
    limits.thumbnailCpuSeconds = 1;
    limits.thumbnailWallSeconds = 600;
    // Room enough that the processor limit is the one that ends it.
    limits.memoryBytes = limits.thumbnailMemoryBytes = 1024ull << 20;
    DecoderLimitsForTest scoped(limits, false);
    const ns::Data png = pngWithXmpProperties(100000);
    const auto before = PictureDecoder::endsForTesting();
    bool served = false;
    ns::RunLoop::main().perform([&served] { served = true; });
    EXPECT_FALSE(cg::ImageMetadata::read(png));
    EXPECT_EQ(PictureDecoder::endsForTesting().cpu, before.cpu + 1);
    const auto next = cg::ImageMetadata::read(testsupport::withExif(testsupport::pngBytes(), {{"Exif.Image.Orientation", "8"}}));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->orientation(), 8);
}

// A turned picture comes upright from the helper: the client holds its pixels once.
TEST(PictureDecoder, ATurnedPictureComesUprightAndIsHeldOnce) {
    const ns::Data stored = testsupport::withExif(testsupport::jpegBytes(64, 48), {{"Exif.Image.Orientation", "6"}});
    const auto inClient = ui::Image::withBitmap(cg::Bitmap::decode(stored), 1.0, ui::ImageOrientation::Right);
    ASSERT_TRUE(inClient);
    for (const auto& picture : {ui::imageFromData(stored, ui::kPictureDecodeLimits), ui::thumbnailFromData(stored, 8)}) {
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth() * 4, picture->pixelHeight() * 3) << "stands upright";
        // The pixels themselves upright: the image holds no turned copy beside them.
        EXPECT_EQ(picture->orientation(), ui::ImageOrientation::Up);
        EXPECT_EQ(picture->bitmap()->width(), picture->pixelWidth());
    }
    const auto picture = ui::imageFromData(stored, ui::kPictureDecodeLimits);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{47, 0}, std::pair{0, 63}, std::pair{20, 30}})
        EXPECT_EQ(picture->bitmap()->pixelAt(x, y), inClient->pixelAt(x, y)) << x << "," << y;
}

// The bytes a message of the decoder's socket carries after its struct on this machine (the
// system bounds the socket's buffer).
std::size_t decoderInlineBytes() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    cg::picdecode::widenSendBuffer(ends[0]);
    const std::size_t bytes = cg::picdecode::inlineBytesOf(ends[0]);
    ::close(ends[0]);
    ::close(ends[1]);
    return bytes;
}

// A PNG of 40 x 30 whose bytes are exactly `size` (a chunk of its own fills it up); a plain one
// for 0.
ns::Data pngOfExactly(std::size_t size) {
    const ns::Data plain = testsupport::pngBytes(40, 30);
    if (size == 0) return plain;
    // A chunk is its body and 12 bytes of length, type and check.
    return pngWithChunk("ccPd", std::string(size - plain.size() - 12, 'p'), 40, 30);
}

// A picture's bytes go in the request's message up to the bound and in a memfd past it, and so do
// an answer's pixels, each way on its own: every picture decodes to what the client decodes itself.
TEST(PictureDecoder, PicturesGoInTheMessageUpToItsBoundAndInAMemfdPastIt) {
    const std::size_t bound = decoderInlineBytes();
    ASSERT_GT(bound, 64u << 10) << "the socket carries no small picture";
    ASSERT_LE(bound, cg::picdecode::kMaxInlineBytes);
    const int side = static_cast<int>(bound / 4 / 256);  // rows of 256 pixels, 4 bytes each
    const std::string bmp = emu::picturefiles::bmp(300, 300, [](int x, int y, int) {
        return static_cast<std::uint32_t>((x * 7) << 16 | (y * 5) << 8 | ((x + y) & 0xff));
    });
    struct Case {
        const char* what;
        ns::Data bytes;
        bool bytesInline;
        bool pixelsInline;
    } cases[] = {
        {"pixels exactly at the bound", testsupport::pngBytes(256, side), true, true},
        {"pixels a row past the bound", testsupport::pngBytes(256, side + 1), true, false},
        {"bytes exactly at the bound", pngOfExactly(cg::picdecode::kMaxInlineBytes == bound ? bound : 0), true, true},
        {"bytes past the bound, pixels within",
         pngWithChunk("ccPd", std::string(cg::picdecode::kMaxInlineBytes, 'p'), 40, 30), false, true},
        {"bytes and pixels past the bound", ns::Data(bmp.begin(), bmp.end()), false, false},
    };
    // The helper takes a picture of exactly the protocol's bound in the message (this machine's
    // socket carries that many).
    EXPECT_TRUE(cg::picdecode::kMaxInlineBytes != bound || cases[2].bytes.size() == bound);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.bytes.size() <= bound, c.bytesInline);
        PictureDecoder::setInProcess(true);
        const auto inClient = ui::imageFromData(c.bytes, ui::kPictureDecodeLimits);
        PictureDecoder::setInProcess(false);
        ASSERT_TRUE(inClient);
        const auto before = PictureDecoder::carriedForTesting();
        const auto picture = ui::imageFromData(c.bytes, ui::kPictureDecodeLimits);
        const auto after = PictureDecoder::carriedForTesting();
        ASSERT_TRUE(picture);
        EXPECT_EQ(after.requestsInline - before.requestsInline, c.bytesInline ? 1 : 0);
        EXPECT_EQ(after.requestsInMemfd - before.requestsInMemfd, c.bytesInline ? 0 : 1);
        EXPECT_EQ(after.answersInline - before.answersInline, c.pixelsInline ? 1 : 0);
        EXPECT_EQ(after.answersInMemfd - before.answersInMemfd, c.pixelsInline ? 0 : 1);
        const auto* bitmap = picture->bitmap().get();
        ASSERT_EQ(bitmap->width(), inClient->bitmap()->width());
        ASSERT_EQ(bitmap->height(), inClient->bitmap()->height());
        EXPECT_EQ(static_cast<std::size_t>(bitmap->stride()) * static_cast<std::size_t>(bitmap->height()) <= bound,
                  c.pixelsInline);
        const int w = bitmap->width(), h = bitmap->height();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{w / 2, h / 2}, std::pair{w - 1, h - 1}})
            EXPECT_EQ(bitmap->pixelAt(x, y), inClient->bitmap()->pixelAt(x, y)) << x << "," << y;
    }
}

// ---------------------------------------------------------------- the protocol's readers

cg::picdecode::DecodeRequest thumbnailRequest() {
    cg::picdecode::DecodeRequest request;
    request.operation = cg::picdecode::Operation::Image;
    request.requestId = 77;
    request.byteCount = 100;
    request.maxSide = 2048;
    request.maxPixels = 2048u * 2048u;
    request.cpuSeconds = 5;
    return request;
}

TEST(PictureDecodeProtocol, AnAnswerThatDoesNotFitTheRequestIsNonsense) {
    const auto request = thumbnailRequest();
    cg::picdecode::DecodeAnswer good;
    good.status = cg::picdecode::AnswerStatus::Decoded;
    good.format = static_cast<std::uint32_t>(cg::PixelFormat::RGB24);
    good.width = 100;
    good.height = 50;
    good.stride = 400;
    good.requestId = 77;
    const auto checked = cg::picdecode::readAnswer(&good, sizeof good, request, 1);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->pixelBytes, 400u * 50u);
    EXPECT_TRUE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50, F_SEAL_SHRINK | F_SEAL_GROW));
    EXPECT_FALSE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50 - 1, F_SEAL_SHRINK | F_SEAL_GROW));
    EXPECT_FALSE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50, F_SEAL_GROW | F_SEAL_WRITE))
        << "a memfd that may shrink under the mapping";
    EXPECT_FALSE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50, -1)) << "seals that cannot be read";

    struct Case {
        const char* what;
        void (*spoil)(cg::picdecode::DecodeAnswer&);
        int descriptors;
    } cases[] = {
        {"a size past the limits asked for", [](auto& a) { a.width = 4096; a.stride = 4096 * 4; }, 1},
        {"a stride shorter than a row", [](auto& a) { a.stride = 396; }, 1},
        {"a stride far past a row", [](auto& a) { a.stride = 1 << 20; }, 1},
        {"an unknown format", [](auto& a) { a.format = 9; }, 1},
        {"an orientation out of range", [](auto& a) { a.exifOrientation = 0; }, 1},
        {"pixels not upright", [](auto& a) { a.exifOrientation = 6; }, 1},
        {"another request's answer", [](auto& a) { a.requestId = 76; }, 1},
        {"a metadata length beside pixels", [](auto& a) { a.payloadBytes = 10; }, 1},
        {"a negative size", [](auto& a) { a.height = -5; }, 1},
        {"pixels without their memory", [](auto&) {}, 0},
        {"two memories", [](auto&) {}, 2},
        {"a refusal with memory", [](auto& a) { a.status = cg::picdecode::AnswerStatus::NotDecoded; }, 1},
        {"another status", [](auto& a) { a.status = static_cast<cg::picdecode::AnswerStatus>(7); }, 1},
        {"another magic", [](auto& a) { a.magic = 0; }, 1},
        {"another version of the protocol", [](auto& a) { a.version = cg::picdecode::kProtocolVersion - 1; }, 1},
        {"a later version of the protocol", [](auto& a) { a.version = cg::picdecode::kProtocolVersion + 1; }, 1},
    };
    for (const auto& c : cases) {
        auto answer = good;
        c.spoil(answer);
        EXPECT_FALSE(cg::picdecode::readAnswer(&answer, sizeof answer, request, c.descriptors)) << c.what;
    }
    EXPECT_FALSE(cg::picdecode::readAnswer(&good, sizeof good - 1, request, 1)) << "a cut answer";
    alignas(cg::picdecode::DecodeAnswer) char longer[sizeof good + 1] = {};
    std::memcpy(longer, &good, sizeof good);
    EXPECT_FALSE(cg::picdecode::readAnswer(longer, sizeof longer, request, 1)) << "an answer one byte longer";

    // A metadata answer: one memfd of a length within the bound, naming its request.
    auto metadataRequest = request;
    metadataRequest.operation = cg::picdecode::Operation::Metadata;
    cg::picdecode::DecodeAnswer fields;
    fields.status = cg::picdecode::AnswerStatus::Decoded;
    fields.requestId = 77;
    fields.payloadBytes = 100;
    ASSERT_TRUE(cg::picdecode::readAnswer(&fields, sizeof fields, metadataRequest, 1));
    EXPECT_EQ(cg::picdecode::readAnswer(&fields, sizeof fields, metadataRequest, 1)->payloadBytes, 100u);
    EXPECT_FALSE(cg::picdecode::readAnswer(&fields, sizeof fields, metadataRequest, 0));
    fields.payloadBytes = cg::picdecode::kMaxMetadataAnswerBytes + 1;
    EXPECT_FALSE(cg::picdecode::readAnswer(&fields, sizeof fields, metadataRequest, 1));
    fields.payloadBytes = 0;
    EXPECT_FALSE(cg::picdecode::readAnswer(&fields, sizeof fields, metadataRequest, 1));
}

// What follows a request's or an answer's struct in its message is exactly its picture's bytes,
// pixels or fields, within the bound, and then no memfd goes beside it; or nothing follows and
// one memfd goes beside it. Anything else is not a request, or is nonsense.
TEST(PictureDecodeProtocol, TheBytesAfterAStructAreExactlyItsOwnOrInAMemfd) {
    constexpr std::size_t bound = cg::picdecode::kMaxInlineBytes;
    struct Carriage {
        const char* what;
        std::uint64_t bytes;      // byteCount, or the answer's pixels (rows of 1024 bytes)
        std::size_t following;    // after the struct in the message
        int descriptors;
        bool fits;
    } carriages[] = {
        {"in the message", 20 * 1024, 20 * 1024, 0, true},
        {"in a memfd", 20 * 1024, 0, 1, true},
        {"exactly the bound in the message", bound, bound, 0, true},
        {"past the bound in a memfd", bound + 1024, 0, 1, true},
        {"past the bound in the message", bound + 1024, bound + 1024, 0, false},
        {"a byte short", 20 * 1024, 20 * 1024 - 1, 0, false},
        {"a byte over", 20 * 1024, 20 * 1024 + 1, 0, false},
        {"in the message and a memfd beside", 20 * 1024, 20 * 1024, 1, false},
        {"neither", 20 * 1024, 0, 0, false},
        {"a few bytes beside a memfd", 20 * 1024, 16, 1, false},
    };
    for (const auto& c : carriages) {
        SCOPED_TRACE(c.what);
        auto request = thumbnailRequest();
        request.byteCount = c.bytes;
        const auto received = cg::picdecode::readRequest(&request, sizeof request + c.following, c.descriptors);
        ASSERT_EQ(received.has_value(), c.fits);
        if (received) {
            EXPECT_EQ(received->inlined, c.following > 0);
        }

        cg::picdecode::DecodeAnswer answer;
        answer.status = cg::picdecode::AnswerStatus::Decoded;
        answer.format = static_cast<std::uint32_t>(cg::PixelFormat::ARGB32);
        answer.width = 256;
        answer.height = static_cast<std::int32_t>(c.bytes / 1024);
        answer.stride = 1024;
        answer.requestId = request.requestId;
        const auto checked = cg::picdecode::readAnswer(&answer, sizeof answer + c.following, request, c.descriptors);
        ASSERT_EQ(checked.has_value(), c.fits);
        if (checked) {
            EXPECT_EQ(checked->inlined, c.following > 0);
            EXPECT_EQ(checked->pixelBytes, c.bytes);
            // Pixels in the message are not memory to map.
            EXPECT_EQ(cg::picdecode::pixelMemoryFits(*checked, c.bytes, F_SEAL_SHRINK | F_SEAL_GROW), !checked->inlined);
        }

        auto metadataRequest = request;
        metadataRequest.operation = cg::picdecode::Operation::Metadata;
        cg::picdecode::DecodeAnswer fields;
        fields.status = cg::picdecode::AnswerStatus::Decoded;
        fields.requestId = request.requestId;
        fields.payloadBytes = static_cast<std::uint32_t>(c.bytes);
        const auto metadata =
            cg::picdecode::readAnswer(&fields, sizeof fields + c.following, metadataRequest, c.descriptors);
        ASSERT_EQ(metadata.has_value(), c.fits);
        if (metadata) {
            EXPECT_EQ(metadata->inlined, c.following > 0);
        }
    }
    // Answers that carry nothing carry nothing after them either.
    const auto request = thumbnailRequest();
    cg::picdecode::DecodeAnswer refusal;
    refusal.requestId = request.requestId;
    EXPECT_TRUE(cg::picdecode::readAnswer(&refusal, sizeof refusal, request, 0));
    EXPECT_FALSE(cg::picdecode::readAnswer(&refusal, sizeof refusal + 1, request, 0));
    auto sizeRequest = request;
    sizeRequest.operation = cg::picdecode::Operation::LibraryPictureSize;
    cg::picdecode::DecodeAnswer size;
    size.status = cg::picdecode::AnswerStatus::Decoded;
    size.width = 4000;
    size.height = 3000;
    size.requestId = request.requestId;
    EXPECT_TRUE(cg::picdecode::readAnswer(&size, sizeof size, sizeRequest, 0));
    EXPECT_FALSE(cg::picdecode::readAnswer(&size, sizeof size + 8, sizeRequest, 0));
}

// A case of bytes spoilt one way for a reader: what it is, and the spoiling.
struct BytesSpoiled {
    const char* what;
    void (*spoil)(ns::Data&);
};

// The client's reader of a metadata answer: what the helper's writer makes reads back; a length
// past the bytes behind it, a field past its bound, a key twice or unknown, bytes left over are
// not an answer.
TEST(PictureMetadata, TheFieldsReaderTakesOnlyAnswersWithinTheirBounds) {
    cg::metafields::Fields fields;
    fields.container = cg::ImageContainer::PNG;
    fields.bigEndian = true;
    fields.items.push_back({"Exif.Image.Orientation", "Short", "6", ns::Data{0, 6}});
    fields.items.push_back({"Exif.Photo.UserComment", "Undefined", "", ns::Data{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'x'}});
    fields.items.push_back({"Exif.Image.Make", "Ascii", "left out", ns::Data{'x'}});
    const ns::Data encoded = cg::metafields::encodeFields(fields);
    const auto back = cg::metafields::decodeFields(encoded.data(), encoded.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->container, cg::ImageContainer::PNG);
    EXPECT_TRUE(back->bigEndian);
    ASSERT_EQ(back->items.size(), 2u) << "a key the client does not use is left out";
    EXPECT_EQ(back->items[0].text, "6");
    EXPECT_EQ(back->items[1].raw, fields.items[1].raw);

    const BytesSpoiled cases[] = {
        {"a cut field", [](ns::Data& d) { d.pop_back(); }},
        {"a byte left over", [](ns::Data& d) { d.push_back(0); }},
        {"another magic", [](ns::Data& d) { d[0] = 'X'; }},
        {"an unknown container", [](ns::Data& d) { d[4] = 9; }},
        {"an unknown key", [](ns::Data& d) { d[8] = 200; }},
        {"a key twice", [](ns::Data& d) { d[8 + 10 + 5 + 1 + 2] = d[8]; }},
        {"a text past the small field's bound", [](ns::Data& d) { d[10] = 0; d[11] = 2; }},
        {"a raw length past the bytes", [](ns::Data& d) { d[14] = 0xff; d[15] = 0xff; d[16] = 0xff; d[17] = 0x7f; }},
        {"more fields than keys", [](ns::Data& d) { d[6] = 0xff; }},
    };
    for (const auto& c : cases) {
        ns::Data spoilt = encoded;
        c.spoil(spoilt);
        EXPECT_FALSE(cg::metafields::decodeFields(spoilt.data(), spoilt.size())) << c.what;
    }
    EXPECT_FALSE(cg::metafields::decodeFields(nullptr, 0));
}

// A request the helper does not serve is not read: a helper of another version of the protocol
// refuses the client's, and the client checks what it sends with the same reader. A metadata write
// carries its changes within its bytes; no other request carries any.
TEST(PictureDecodeProtocol, ARequestTheHelperDoesNotServeIsNotRead) {
    auto write = thumbnailRequest();
    write.operation = cg::picdecode::Operation::WriteMetadata;
    write.changesBytes = 40;
    ASSERT_TRUE(cg::picdecode::readRequest(&write, sizeof write));
    ASSERT_TRUE(cg::picdecode::readRequest(&write, sizeof write + write.byteCount, 0));
    const auto good = thumbnailRequest();
    ASSERT_TRUE(cg::picdecode::readRequest(&good, sizeof good));
    struct Case {
        const char* what;
        cg::picdecode::DecodeRequest request;
        void (*spoil)(cg::picdecode::DecodeRequest&);
    } cases[] = {
        {"another version of the protocol", good, [](auto& r) { r.version = cg::picdecode::kProtocolVersion - 1; }},
        {"a later version of the protocol", good, [](auto& r) { r.version = cg::picdecode::kProtocolVersion + 1; }},
        {"another magic", good, [](auto& r) { r.magic = cg::picdecode::kAnswerMagic; }},
        {"an unknown operation", good, [](auto& r) { r.operation = static_cast<cg::picdecode::Operation>(8); }},
        {"an unknown fault", good, [](auto& r) { r.fault = static_cast<cg::picdecode::PlantedFault>(99); }},
        {"no bytes", good, [](auto& r) { r.byteCount = 0; }},
        {"no processor time", good, [](auto& r) { r.cpuSeconds = 0; }},
        {"changes beside a decode", good, [](auto& r) { r.changesBytes = 10; }},
        {"the reserved field set", good, [](auto& r) { r.reserved = 1; }},
        {"a write without changes", write, [](auto& r) { r.changesBytes = 0; }},
        {"a write of changes alone", write, [](auto& r) { r.changesBytes = static_cast<std::uint32_t>(r.byteCount); }},
        {"changes past their bound", write,
         [](auto& r) { r.byteCount = 64u << 20; r.changesBytes = cg::picdecode::kMaxChangesBytes + 1; }},
    };
    for (const auto& c : cases) {
        auto request = c.request;
        c.spoil(request);
        EXPECT_FALSE(cg::picdecode::readRequest(&request, sizeof request)) << c.what;
        EXPECT_FALSE(cg::picdecode::readRequest(&request, sizeof request, 1)) << c.what;
    }

    // The written picture comes back as a payload within the request's bytes and a slack.
    cg::picdecode::DecodeAnswer written;
    written.status = cg::picdecode::AnswerStatus::Decoded;
    written.requestId = write.requestId;
    written.payloadBytes = static_cast<std::uint32_t>(cg::picdecode::writtenPictureBound(write));
    EXPECT_TRUE(cg::picdecode::readAnswer(&written, sizeof written, write, 1));
    written.payloadBytes += 1;
    EXPECT_FALSE(cg::picdecode::readAnswer(&written, sizeof written, write, 1)) << "a written picture past its bound";
    written.payloadBytes = 0;
    EXPECT_FALSE(cg::picdecode::readAnswer(&written, sizeof written, write, 1)) << "an empty written picture";
}

// A field's text and raw bytes are held to its key's bound even when the bytes are all there: a
// small field's text one byte past its bound, or a comment's raw bytes, is not an answer.
TEST(PictureMetadata, AFieldPastItsKeysBoundIsRefusedWithItsBytesThere) {
    const auto answerOf = [](std::uint8_t key, const std::string& type, const std::string& text, const ns::Data& raw) {
        ns::Data d{'C', 'C', 'M', 'F', 1, 0, 1, 0, key, static_cast<std::uint8_t>(type.size())};
        for (const std::size_t length : {text.size(), raw.size()})
            for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        d.insert(d.end(), type.begin(), type.end());
        d.insert(d.end(), text.begin(), text.end());
        d.insert(d.end(), raw.begin(), raw.end());
        return d;
    };
    constexpr std::uint8_t kOrientation = 2, kUserComment = 0;
    const std::size_t small = cg::metafields::kMaxSmallFieldBytes;
    struct Case {
        const char* what;
        ns::Data answer;
        bool taken;
    } cases[] = {
        {"a small field's text at its bound", answerOf(kOrientation, "Short", std::string(small, '6'), {0, 6}), true},
        {"a small field's text past its bound", answerOf(kOrientation, "Short", std::string(small + 1, '6'), {0, 6}), false},
        {"a small field's raw bytes past their bound", answerOf(kOrientation, "Short", "6", ns::Data(small + 1, 6)), false},
        {"a comment with a text", answerOf(kUserComment, "Undefined", "x", {'A'}), false},
        {"a type name past its bound",
         answerOf(kOrientation, std::string(cg::metafields::kMaxTypeNameBytes + 1, 'S'), "6", {0, 6}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cg::metafields::decodeFields(c.answer.data(), c.answer.size()).has_value(), c.taken) << c.what;
}

// A metadata write's changes read back as written; anything else is not changes.
TEST(PictureMetadata, TheChangesReaderTakesOnlyWhatTheWriterMakes) {
    cg::MetadataChanges changes;
    changes.userComment = std::string("<doc/>\0x", 8);
    changes.longitude = cg::GpsCoordinate{"E", {139, 1}, {41, 1}, {3012, 100}};
    const ns::Data encoded = cg::metafields::encodeChanges(changes);
    const auto back = cg::metafields::decodeChanges(encoded.data(), encoded.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->userComment, changes.userComment);
    EXPECT_FALSE(back->latitude);
    ASSERT_TRUE(back->longitude);
    EXPECT_EQ(back->longitude->reference, "E");
    EXPECT_EQ(back->longitude->seconds, (cg::URational{3012, 100}));
    const BytesSpoiled cases[] = {
        {"a cut position", [](ns::Data& d) { d.pop_back(); }},
        {"a byte left over", [](ns::Data& d) { d.push_back(0); }},
        {"another magic", [](ns::Data& d) { d[3] = 'F'; }},
        {"an unknown change", [](ns::Data& d) { d[4] |= 8; }},
        {"a comment longer than the bytes", [](ns::Data& d) { d[8] = 0x7f; }},
        {"a reference past its bound", [](ns::Data& d) { d[5 + 4 + 8] = 9; }},
    };
    for (const auto& c : cases) {
        ns::Data spoilt = encoded;
        c.spoil(spoilt);
        EXPECT_FALSE(cg::metafields::decodeChanges(spoilt.data(), spoilt.size())) << c.what;
    }
}

// ---------------------------------------------------------------- metadata written from outside

// A comment is written into a picture from outside by a helper (a whole picture's): the picture
// comes back with it and shows as before; a picture the writer cannot take is refused, a kind it
// never writes at once without a helper.
TEST(PictureMetadata, AMetadataWriteOfAPictureFromOutsideRunsInTheHelper) {
    DecoderLimitsForTest scoped(PictureDecoder::Limits{}, false);
    cg::MetadataChanges changes;
    changes.userComment = "written in the helper";
    // A camera's JPEG with bytes after its end marker (a second picture, a maker's block) keeps
    // them: the write is taken.
    ns::Data trailed = testsupport::jpegBytes(300, 200);
    trailed.insert(trailed.end(), 3000, 0x5a);
    for (const auto& picture : {testsupport::jpegBytes(300, 200), testsupport::pngBytes(40, 30), trailed}) {
        const auto written = cg::writeOutsidePictureMetadata(picture, changes);
        ASSERT_TRUE(written);
        // The helper that wrote is gone with its answer: what read the picture being written
        // serves no other picture (the answer's checks and the next picture go to others).
        const int writer = PictureDecoder::lastWriterProcessIdForTesting();
        EXPECT_GT(writer, 0);
        const auto metadata = cg::ImageMetadata::read(*written);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->userComment(), "written in the helper");
        const auto shown = ui::imageFromData(*written, ui::kPictureDecodeLimits);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixelWidth(), ui::imageFromData(picture, ui::kPictureDecodeLimits)->pixelWidth());
        const auto alive = PictureDecoder::helperProcessIds();
        EXPECT_EQ(std::count(alive.begin(), alive.end(), writer), 0) << "the writer was kept for the next picture";
        EXPECT_TRUE(cg::segments::samePictureParts(picture, *written)) << "only metadata segments changed";
    }
    const std::string gif = emu::picturefiles::gif(20, 10, 1, [](int, int, int) { return 0xFF0000u; });
    // Its header without the picture: no scan to decode.
    ns::Data damaged = testsupport::jpegBytes(300, 200);
    damaged.resize(160);
    struct Case {
        const char* what;
        ns::Data bytes;
        bool helper;
    } refused[] = {
        {"a GIF", ns::Data(gif.begin(), gif.end()), false},
        {"not a picture", ns::Data(2000, 'x'), false},
        {"a JPEG cut after its first segments", damaged, true},
    };
    for (const auto& c : refused) {
        const auto before = PictureDecoder::carriedForTesting();
        EXPECT_FALSE(cg::writeOutsidePictureMetadata(c.bytes, changes)) << c.what;
        const auto after = PictureDecoder::carriedForTesting();
        EXPECT_EQ(after.requestsInline + after.requestsInMemfd > before.requestsInline + before.requestsInMemfd, c.helper)
            << c.what;
    }
}

// The helpers a comment's Save ended (its writer, the fresh readers of its check) have ready ones
// started in their place: alive and counted with the helpers (their memory within the helpers'
// budget together), none a helper that served a picture. The next Save takes them (each ended with
// its answer) and starts no helper of its own; a ready helper that serves a thumbnail is no longer
// ready; the idle helpers' end takes the ready ones with it, one still starting too.
TEST(PictureMetadata, TheHelpersASaveEndedHaveReadyOnesStartedInTheirPlace) {
    DecoderLimitsForTest scoped(PictureDecoder::Limits{}, false);
    cg::MetadataChanges changes;
    changes.userComment = "ready";
    const ns::Data jpeg = testsupport::jpegBytes(300, 200);
    const auto settled = [] {
        return waitForCondition([] {
            return !PictureDecoder::readyHelperStartingForTesting() &&
                   PictureDecoder::readyHelperProcessIdsForTesting().size() == 2;
        });
    };
    const int readyBefore = PictureDecoder::readyHelpersStartedForTesting();
    ASSERT_TRUE(cg::writeOutsidePictureMetadata(jpeg, changes));
    const int writer = PictureDecoder::lastWriterProcessIdForTesting();
    ASSERT_TRUE(settled()) << "a ready writer and a ready reader";
    const auto ready = PictureDecoder::readyHelperProcessIdsForTesting();
    EXPECT_GE(PictureDecoder::readyHelpersStartedForTesting(), readyBefore + 2);
    const auto alive = PictureDecoder::helperProcessIds();
    std::uint64_t together = 0;
    for (const int pid : ready) {
        EXPECT_NE(pid, writer);
        EXPECT_FALSE(decoderHelperGone(pid));
        EXPECT_EQ(std::count(alive.begin(), alive.end(), pid), 1) << "counted with the helpers";
    }
    ASSERT_TRUE(waitForCondition([&] {
        for (const int pid : alive)
            if (!addressSpaceLimitOf(pid)) return false;
        return true;
    }));
    for (const int pid : alive) together += *addressSpaceLimitOf(pid);
    EXPECT_LE(together, PictureDecoder::kHelpersMemoryBytes);
    EXPECT_LE(alive.size(), static_cast<std::size_t>(PictureDecoder::kMostHelpers));

    const auto before = PictureDecoder::endsForTesting();
    const auto written = cg::writeOutsidePictureMetadata(jpeg, changes);
    ASSERT_TRUE(written);
    EXPECT_EQ(PictureDecoder::endsForTesting().started, before.started) << "the Save found its helpers ready";
    EXPECT_EQ(std::count(ready.begin(), ready.end(), PictureDecoder::lastWriterProcessIdForTesting()), 1);
    for (const int pid : ready) EXPECT_TRUE(waitUntilGone(pid, 60)) << "ended with its answer";
    ASSERT_TRUE(settled());

    const auto readyNow = PictureDecoder::readyHelperProcessIdsForTesting();
    ASSERT_TRUE(ui::thumbnailFromData(jpeg));
    const auto readyAfter = PictureDecoder::readyHelperProcessIdsForTesting();
    ASSERT_EQ(readyAfter.size(), 1u) << "the thumbnail took the ready reader";
    for (const int pid : readyNow) {
        if (pid == readyAfter.front()) continue;
        const auto still = PictureDecoder::helperProcessIds();
        EXPECT_EQ(std::count(still.begin(), still.end(), pid), 1) << "kept for the next thumbnail, no longer ready";
    }

    PictureDecoder::endIdleHelpers();
    EXPECT_TRUE(PictureDecoder::helperProcessIds().empty());
    ASSERT_TRUE(cg::writeOutsidePictureMetadata(jpeg, changes));
    PictureDecoder::endIdleHelpers();
    ASSERT_TRUE(waitForCondition([] { return !PictureDecoder::readyHelperStartingForTesting(); }));
    EXPECT_TRUE(PictureDecoder::helperProcessIds().empty()) << "a ready helper started meanwhile is ended too";
}

// A written picture's picture parts are the sent one's byte for byte: metadata segments may come,
// go or change; the tables, the frame, the scans and what follows the end may not, nor may a
// picture come before it. Each row changes one thing of a JPEG or a PNG.
TEST(PictureSegments, OnlyMetadataSegmentsMayChange) {
    const ns::Data jpeg = testsupport::jpegBytes(64, 48);
    const ns::Data png = testsupport::pngBytes(40, 30);
    ASSERT_TRUE(cg::segments::picturePartsOf(jpeg));
    ASSERT_TRUE(cg::segments::picturePartsOf(png));
    const auto withSegment = [](ns::Data bytes, std::uint8_t code, const std::string& body) {
        const std::size_t length = body.size() + 2;
        ns::Data segment = {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        segment.insert(segment.end(), body.begin(), body.end());
        bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
        return bytes;
    };
    const auto withChunk = [](ns::Data bytes, const char* type, const std::string& body) {
        ns::Data chunk = {0, 0, static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
        chunk.insert(chunk.end(), type, type + 4);
        chunk.insert(chunk.end(), body.begin(), body.end());
        chunk.insert(chunk.end(), 4, 0);
        bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // after IHDR
        return bytes;
    };
    const auto flipped = [](ns::Data bytes, std::size_t fromEnd) {
        bytes[bytes.size() - fromEnd] ^= 0x01;
        return bytes;
    };
    ns::Data trailed = jpeg;
    trailed.insert(trailed.end(), 100, 0x5a);
    ns::Data pngTrailed = png;
    pngTrailed.insert(pngTrailed.end(), 50, 0x5a);
    ns::Data twice = testsupport::jpegBytes(8, 8);
    twice.insert(twice.end(), jpeg.begin(), jpeg.end());
    struct Case {
        const char* what;
        const ns::Data& sent;
        ns::Data written;
        bool same;
    } cases[] = {
        {"the JPEG as it was", jpeg, jpeg, true},
        {"a comment segment put in", jpeg, withSegment(jpeg, 0xFE, "a comment"), true},
        {"an Exif segment put in", jpeg, withSegment(jpeg, 0xE1, std::string("Exif\0\0", 6) + "II*"), true},
        {"the metadata dropped", withSegment(jpeg, 0xE1, "Exif"), jpeg, true},
        {"a quantization table put in", jpeg, withSegment(jpeg, 0xDB, std::string(65, '\1')), false},
        {"a bit of the scan changed", jpeg, flipped(jpeg, 40), false},
        {"the bytes after the end kept", trailed, withSegment(trailed, 0xFE, "c"), true},
        {"the bytes after the end dropped", trailed, jpeg, false},
        {"bytes after the end put in", jpeg, trailed, false},
        {"another picture before it", jpeg, twice, false},
        {"the JPEG cut", jpeg, ns::Data(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)), false},
        {"a PNG for a JPEG", jpeg, png, false},
        {"the PNG as it was", png, png, true},
        {"a text chunk put in", png, withChunk(png, "tEXt", "Comment\0hello"), true},
        {"a palette put in", png, withChunk(png, "PLTE", "abc"), false},
        {"a bit of the image data changed", png, flipped(png, 14), false},
        {"the bytes after IEND dropped", pngTrailed, png, true},
        {"bytes after IEND put in", png, pngTrailed, false},
        {"the PNG cut", png, ns::Data(png.begin(), png.end() - 12), false},
    };
    for (const auto& c : cases) EXPECT_EQ(cg::segments::samePictureParts(c.sent, c.written), c.same) << c.what;
}

// A picture whose metadata the library takes minutes to read (an XMP packet of a hundred thousand
// properties) costs a helper its processor limit when its comment is written, not the client: the
// writer's, and the one that reads the sent picture's fields beside it when it got that far.
TEST(PictureMetadata, AMetadataBombOnWriteIsEndedByTheHelpersProcessorLimit) {
    PictureDecoder::Limits limits;
    limits.pictureCpuSeconds = 1;
    limits.pictureWallSeconds = 600;
    limits.thumbnailCpuSeconds = 1;
    limits.thumbnailWallSeconds = 600;
    DecoderLimitsForTest scoped(limits, false);
    const ns::Data png = pngWithXmpProperties(100000);
    const auto before = PictureDecoder::endsForTesting();
    cg::MetadataChanges changes;
    changes.userComment = "x";
    EXPECT_FALSE(cg::writeOutsidePictureMetadata(png, changes));
    EXPECT_GE(PictureDecoder::endsForTesting().cpu, before.cpu + 1);
    EXPECT_LE(PictureDecoder::endsForTesting().cpu, before.cpu + 2);
}

// ---------------------------------------------------------------- the queue of callers

// Each way a helper ends gives its share of the helpers' memory back: with room for one helper
// only, the next picture after each gets a helper (not refused as busy past its wait).
TEST(PictureDecoder, AnEndedHelpersShareIsGivenBack) {
    PictureDecoder::Limits limits;
    limits.thumbnailMemoryBytes = limits.helpersMemoryBytes = 256ull << 20;
    limits.thumbnailCpuSeconds = 1;
    limits.thumbnailWallSeconds = 3;
    // A caller that gets no helper is refused as busy past this (no helper is at work meanwhile).
    limits.thumbnailWaitSeconds = 10;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data png = testsupport::pngBytes(16, 16);
    for (const PlantedFault fault : {PlantedFault::Crash, PlantedFault::Nonsense, PlantedFault::Spin,
                                     PlantedFault::Stall, PlantedFault::Memory, PlantedFault::KilledWhenTaken}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const auto before = PictureDecoder::endsForTesting();
        PictureDecoder::plantFaultForTesting(fault);
        (void)ui::thumbnailFromData(png);
        const auto picture = ui::thumbnailFromData(png);
        EXPECT_TRUE(picture) << "the next picture got a helper";
        EXPECT_EQ(PictureDecoder::endsForTesting().busy, before.busy);
        EXPECT_LE(PictureDecoder::helperProcessIds().size(), 1u);
    }
}

// A helper killed from outside once it has the request (as between its answer to one picture and
// the next) has the request sent once more to a fresh helper: the picture shows. A helper that
// crashes on its picture is not given it again.
TEST(PictureDecoder, AHelperKilledAfterItWasTakenHasTheRequestSentOnceMore) {
    DecoderLimitsForTest scoped(PictureDecoder::Limits{}, true);
    const ns::Data png = testsupport::pngBytes(40, 30);
    ASSERT_TRUE(ui::thumbnailFromData(png));
    const auto before = PictureDecoder::endsForTesting();
    PictureDecoder::plantFaultForTesting(PlantedFault::KilledWhenTaken);
    const auto picture = ui::thumbnailFromData(png);
    ASSERT_TRUE(picture) << "sent once more, to a fresh helper";
    EXPECT_EQ(picture->pixelWidth(), 40);
    auto after = PictureDecoder::endsForTesting();
    EXPECT_EQ(after.killed, before.killed + 1);
    EXPECT_EQ(after.started, before.started + 1);
    EXPECT_EQ(after.crashed, before.crashed);
    PictureDecoder::plantFaultForTesting(PlantedFault::Crash);
    EXPECT_FALSE(ui::thumbnailFromData(png));
    const auto crashed = PictureDecoder::endsForTesting();
    EXPECT_EQ(crashed.crashed, after.crashed + 1);
    EXPECT_EQ(crashed.started, after.started) << "no fresh helper for a retry";
    EXPECT_EQ(crashed.killed, after.killed);
}

// Kills the helpers alive now (as from outside): a stalled one's request goes to a fresh helper
// without its fault and decodes.
void killHelpersNow() {
    for (const int pid : PictureDecoder::helperProcessIds()) ::kill(pid, SIGKILL);
}

// Runs `decode` on a thread of its own; joined when the object goes.
class DecodeOnAThread {
public:
    explicit DecodeOnAThread(std::function<bool()> decode)
        : thread_([this, decode = std::move(decode)] {
              shown_ = decode();
              done_ = true;
          }) {}
    ~DecodeOnAThread() { thread_.join(); }
    DecodeOnAThread(const DecodeOnAThread&) = delete;
    DecodeOnAThread& operator=(const DecodeOnAThread&) = delete;
    bool done() const { return done_; }
    bool shown() const { return shown_; }

private:
    std::atomic<bool> shown_{false}, done_{false};
    std::thread thread_;
};

// Helpers of both classes at work, in the helpers' memory of one whole picture and one thumbnail.
PictureDecoder::Limits wholeAndThumbnailLimits() {
    PictureDecoder::Limits limits;
    limits.memoryBytes = 512ull << 20;
    limits.thumbnailMemoryBytes = 256ull << 20;
    limits.helpersMemoryBytes = 768ull << 20;
    limits.thumbnailWallSeconds = limits.pictureWallSeconds = 600;
    limits.thumbnailWaitSeconds = limits.pictureWaitSeconds = 600;
    return limits;
}

// A thumbnail asked while a whole picture is at work and another waits for it goes ahead of the
// waiting one (its share fits beside the one at work); the whole pictures are then served in turn.
TEST(PictureDecoder, AThumbnailIsServedBesideTheWholePictureAtWork) {
    PictureDecoder::Limits limits = wholeAndThumbnailLimits();
    // A thumbnail held behind the waiting whole picture is refused as busy past this.
    limits.thumbnailWaitSeconds = 30;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data whole = testsupport::pngBytes(4100, 10);
    const ns::Data thumbnail = testsupport::pngBytes(16, 16);
    DecodeOnAThread atWork([&whole] {
        PictureDecoder::plantFaultForTesting(PlantedFault::Stall);
        return ui::imageFromData(whole, ui::kPictureDecodeLimits) != nullptr;
    });
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::helperProcessIds().size() == 1; }));
    DecodeOnAThread waiting([&whole] { return ui::imageFromData(whole, ui::kPictureDecodeLimits) != nullptr; });
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::waitingForTesting() == 1; }));
    const auto before = PictureDecoder::endsForTesting();
    EXPECT_TRUE(ui::thumbnailFromData(thumbnail)) << "served beside the whole picture at work";
    EXPECT_EQ(PictureDecoder::endsForTesting().busy, before.busy);
    EXPECT_FALSE(waiting.done()) << "the second whole picture still waits for the first";
    killHelpersNow();
    EXPECT_TRUE(waitForCondition([&] { return atWork.done() && waiting.done(); }));
    EXPECT_TRUE(atWork.shown());
    EXPECT_TRUE(waiting.shown());
}

// A thumbnail of `png` decoding on a thread of its own in a helper that stalls until it is killed,
// once that helper is alive (null if it never came); with the helpers' memory of one thumbnail,
// every other request then waits for it.
std::unique_ptr<DecodeOnAThread> thumbnailInAStalledHelper(const ns::Data& png) {
    auto atWork = std::make_unique<DecodeOnAThread>([&png] {
        PictureDecoder::plantFaultForTesting(PlantedFault::Stall);
        return ui::thumbnailFromData(png) != nullptr;
    });
    if (!waitForCondition([] { return PictureDecoder::helperProcessIds().size() == 1; })) return nullptr;
    return atWork;
}

// A caller waits for a helper at most its wait bound: past it the picture is refused as busy.
TEST(PictureDecoder, ACallersWaitForAHelperIsBounded) {
    PictureDecoder::Limits limits = wholeAndThumbnailLimits();
    limits.helpersMemoryBytes = limits.thumbnailMemoryBytes;
    limits.thumbnailWaitSeconds = 1;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data png = testsupport::pngBytes(16, 16);
    const auto atWork = thumbnailInAStalledHelper(png);
    ASSERT_TRUE(atWork);
    const auto before = PictureDecoder::endsForTesting();
    EXPECT_FALSE(ui::thumbnailFromData(png));
    EXPECT_EQ(PictureDecoder::endsForTesting().busy, before.busy + 1);
    killHelpersNow();
    EXPECT_TRUE(waitForCondition([&] { return atWork->done(); }));
}

// Callers of the global queue waiting for a helper, more than the pool has threads, leave its
// other blocks their threads; a request no longer wanted is dropped before it reaches a helper.
TEST(PictureDecoder, WaitingCallersHoldNoThreadOfTheGlobalQueueAndUnwantedOnesAreDropped) {
    PictureDecoder::Limits limits = wholeAndThumbnailLimits();
    limits.helpersMemoryBytes = limits.thumbnailMemoryBytes;
    DecoderLimitsForTest scoped(limits, true);
    const ns::Data png = testsupport::pngBytes(16, 16);
    const auto atWork = thumbnailInAStalledHelper(png);
    ASSERT_TRUE(atWork);
    constexpr int kCallers = 80;
    std::atomic<int> shown{0}, ended{0};
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    for (int k = 0; k < kCallers; ++k) {
        ns::dispatch::globalAsync([&png, &shown, &ended, wanted, k] {
            std::optional<PictureDecoder::WantedWhile> scope;
            if (k % 2 == 0) scope.emplace([wanted] { return wanted->load(); });
            if (ui::thumbnailFromData(png)) ++shown;
            ++ended;
        });
    }
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::waitingForTesting() == kCallers; }));
    std::atomic<bool> ran{false};
    ns::dispatch::globalAsync([&ran] { ran = true; });
    EXPECT_TRUE(waitForCondition([&ran] { return ran.load(); })) << "a block queued behind the waiting callers";
    const auto before = PictureDecoder::endsForTesting();
    wanted->store(false);
    EXPECT_TRUE(waitForCondition([] { return PictureDecoder::waitingForTesting() == kCallers / 2; }));
    EXPECT_EQ(PictureDecoder::endsForTesting().dropped, before.dropped + kCallers / 2);
    EXPECT_EQ(PictureDecoder::endsForTesting().started, before.started) << "dropped before a helper";
    killHelpersNow();
    EXPECT_TRUE(waitForCondition([&] { return ended.load() == kCallers && atWork->done(); }));
    EXPECT_EQ(shown.load(), kCallers / 2);
}

}  // namespace

namespace {

// A request that is no longer wanted by the time a helper is free for it (here at once: an idle
// helper waits) is not sent: dropped, the helper kept idle for the next, which it serves.
TEST(PictureDecoder, ARequestNotWantedWhenItsHelperIsTakenIsNotSent) {
    DecoderLimitsForTest scoped(wholeAndThumbnailLimits(), false);
    const ns::Data png = testsupport::pngBytes(16, 16);
    ASSERT_TRUE(ui::thumbnailFromData(png)) << "a helper left idle";
    const auto before = PictureDecoder::endsForTesting();
    const auto carried = PictureDecoder::carriedForTesting();
    {
        PictureDecoder::WantedWhile unwanted([] { return false; });
        EXPECT_FALSE(ui::thumbnailFromData(png));
    }
    const auto after = PictureDecoder::carriedForTesting();
    EXPECT_EQ(PictureDecoder::endsForTesting().dropped, before.dropped + 1);
    EXPECT_EQ(after.requestsInline + after.requestsInMemfd, carried.requestsInline + carried.requestsInMemfd)
        << "a request no one wanted was sent to the helper";
    EXPECT_TRUE(ui::thumbnailFromData(png)) << "the next request";
    EXPECT_EQ(PictureDecoder::endsForTesting().started, before.started) << "the idle helper was not kept";
}

}  // namespace

namespace {

// Which test thread a woken waiter runs on, for the woken-waiter hook.
thread_local int decoderWaiterTag = 0;

// Callers of one class are served in the order they came, also when they may go ahead of a first
// caller of the other class: with the earlier of two waiting thumbnails held where its wait woke,
// the later one (and the stalled thumbnail's retry behind it) does not take the one room that
// frees beside the whole picture at work.
TEST(PictureDecoder, ACallerGoesAheadOfNoEarlierCallerOfItsOwnClass) {
    DecoderLimitsForTest scoped(wholeAndThumbnailLimits(), true);
    const ns::Data whole = testsupport::pngBytes(4100, 10);
    const ns::Data thumbnail = testsupport::pngBytes(16, 16);
    std::mutex lock;
    std::condition_variable changed;
    bool earlierHeld = false, letGo = false;
    std::map<int, int> wakes;
    const auto wakesOf = [&](int tag) {
        std::lock_guard held(lock);
        return wakes[tag];
    };
    const auto decodeAs = [](const ns::Data& bytes, bool asThumbnail, int tag, bool stall) {
        return [&bytes, asThumbnail, tag, stall] {
            decoderWaiterTag = tag;
            if (stall) PictureDecoder::plantFaultForTesting(PlantedFault::Stall);
            return (asThumbnail ? ui::thumbnailFromData(bytes) : ui::imageFromData(bytes, ui::kPictureDecodeLimits)) != nullptr;
        };
    };
    std::unique_ptr<DecodeOnAThread> wholeAtWork, thumbnailAtWork, wholeWaiting, earlier, later;
    const auto allDone = [&] {
        for (const auto* t : {&wholeAtWork, &thumbnailAtWork, &wholeWaiting, &earlier, &later})
            if (*t && !(*t)->done()) return false;
        return true;
    };
    // Whatever happens, the held waiter is let go and every caller ends before the threads join.
    struct Finally {
        std::function<void()> run;
        ~Finally() { run(); }
    } finally{[&] {
        {
            std::lock_guard held(lock);
            letGo = true;
            changed.notify_all();
        }
        EXPECT_TRUE(waitForCondition([&] {
            if (!allDone()) killHelpersNow();
            return allDone();
        }));
        PictureDecoder::setWokenWaiterHookForTesting({});
    }};
    PictureDecoder::setWokenWaiterHookForTesting([&] {
        std::unique_lock held(lock);
        ++wakes[decoderWaiterTag];
        changed.notify_all();
        if (decoderWaiterTag != 1) return;
        earlierHeld = true;
        changed.wait(held, [&] { return letGo; });
    });
    // A whole picture and a thumbnail at work fill the helpers' memory; a whole picture waits
    // first, two thumbnails behind it.
    wholeAtWork = std::make_unique<DecodeOnAThread>(decodeAs(whole, false, 10, true));
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::helperProcessIds().size() == 1; }));
    const int wholesHelper = PictureDecoder::helperProcessIds().front();
    thumbnailAtWork = std::make_unique<DecodeOnAThread>(decodeAs(thumbnail, true, 11, true));
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::helperProcessIds().size() == 2; }));
    wholeWaiting = std::make_unique<DecodeOnAThread>(decodeAs(whole, false, 12, false));
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::waitingForTesting() == 1; }));
    earlier = std::make_unique<DecodeOnAThread>(decodeAs(thumbnail, true, 1, false));
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::waitingForTesting() == 2; }));
    later = std::make_unique<DecodeOnAThread>(decodeAs(thumbnail, true, 2, false));
    ASSERT_TRUE(waitForCondition([] { return PictureDecoder::waitingForTesting() == 3; }));
    {
        std::unique_lock held(lock);
        ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(60), [&] { return earlierHeld; }));
    }
    const auto started = PictureDecoder::endsForTesting().started;
    const auto startedAgain = [&] { return PictureDecoder::endsForTesting().started != started; };
    // Room for one thumbnail: the one at work is killed (its retry queues behind the later one).
    for (const int pid : PictureDecoder::helperProcessIds())
        if (pid != wholesHelper) ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitForCondition([&] { return wakesOf(11) >= 1 || startedAgain(); }));
    // Two wakes of the later thumbnail: between them it looked at the pool with the room free.
    const int laterWakes = wakesOf(2);
    ASSERT_TRUE(waitForCondition([&] { return wakesOf(2) >= laterWakes + 2 || startedAgain(); }));
    EXPECT_FALSE(startedAgain()) << "a later thumbnail took the room of the earlier one";
    EXPECT_FALSE(later->done());
    {
        std::lock_guard held(lock);
        letGo = true;
        changed.notify_all();
    }
    EXPECT_TRUE(waitForCondition([&] { return earlier->done(); })) << "the earlier thumbnail was not served";
    EXPECT_TRUE(earlier->shown());
}

}  // namespace
