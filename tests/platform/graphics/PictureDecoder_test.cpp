// The picture decoder's process: pictures decode through it as they did in the client; a helper
// that crashes, spins, takes memory without end, stalls or answers nonsense is ended and its
// picture refused while the next picture decodes in a fresh helper; a hostile picture that passes
// the checks in front is ended by the processor limit; a helper never outlives its client; the
// client's reader of the helper's answers takes nothing that does not fit the request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/PictureDecodeProtocol.h"
#include "platform/graphics/PictureDecoder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ExifFixtures.h"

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
        // An allocation past the address-space limit fails at once; the helper then ends as a
        // library would.
        {PlantedFault::Memory, &PictureDecoder::Ends::crashed, kBeyondReach, kBeyondReach},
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
    std::vector<std::string> environment =
        testsupport::childEnvironment({"CC_TEST_SIGKILL_REPORT_FD=" + std::to_string(report[1])});
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=PictureDecoder.SigkillClientRole";
    char* arguments[] = {self, filter, nullptr};
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        ::close(report[0]);
        ::execve(self, arguments, envp.data());
        ::_exit(127);
    }
    ::close(report[1]);
    int helper = -1;
    const ssize_t got = ::read(report[0], &helper, sizeof helper);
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
    ::waitpid(client, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof helper));
    ASSERT_GT(helper, 0) << "the client decoded through a helper";
    EXPECT_TRUE(spinning) << "the helper was at work when its client was killed";
    EXPECT_TRUE(waitUntilGone(helper, 60)) << "helper " << helper << " outlived its client";
    if (!decoderHelperGone(helper)) ::kill(helper, SIGKILL);
}

TEST(PictureDecoder, TheMainRunLoopTurnsWhileTheHelperWorks) {
    PictureDecoder::Limits limits;
    limits.thumbnailWallSeconds = 0.5;
    DecoderLimitsForTest scoped(limits, true);
    bool served = false;
    ns::RunLoop::main().perform([&served] { served = true; });
    PictureDecoder::plantFaultForTesting(PlantedFault::Stall);
    EXPECT_FALSE(ui::thumbnailFromData(testsupport::pngBytes(16, 16)));
    EXPECT_TRUE(served);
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

// ---------------------------------------------------------------- the protocol's readers

cg::picdecode::DecodeRequest thumbnailRequest() {
    cg::picdecode::DecodeRequest request;
    request.operation = cg::picdecode::Operation::Image;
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
    good.exifOrientation = 6;
    const auto checked = cg::picdecode::readAnswer(&good, sizeof good, request, 1);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->pixelBytes, 400u * 50u);
    EXPECT_TRUE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50, F_SEAL_SHRINK | F_SEAL_GROW));
    EXPECT_FALSE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50 - 1, F_SEAL_SHRINK | F_SEAL_GROW));
    EXPECT_FALSE(cg::picdecode::pixelMemoryFits(*checked, 400 * 50, F_SEAL_GROW | F_SEAL_WRITE))
        << "a memfd that may shrink under the mapping";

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
        {"a negative size", [](auto& a) { a.height = -5; }, 1},
        {"pixels without their memory", [](auto&) {}, 0},
        {"two memories", [](auto&) {}, 2},
        {"a refusal with memory", [](auto& a) { a.status = cg::picdecode::AnswerStatus::NotDecoded; }, 1},
        {"another status", [](auto& a) { a.status = static_cast<cg::picdecode::AnswerStatus>(7); }, 1},
        {"another magic", [](auto& a) { a.magic = 0; }, 1},
    };
    for (const auto& c : cases) {
        auto answer = good;
        c.spoil(answer);
        EXPECT_FALSE(cg::picdecode::readAnswer(&answer, sizeof answer, request, c.descriptors)) << c.what;
    }
    EXPECT_FALSE(cg::picdecode::readAnswer(&good, sizeof good - 1, request, 1)) << "a cut answer";
}

}  // namespace
