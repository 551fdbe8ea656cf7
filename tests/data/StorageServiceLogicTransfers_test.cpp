// Downloads, thumbnails, uploads and offline utilities of the facade: against the emulator for
// the request shapes (thumbnail queries, API versions, upload options as headers, the queue sent
// by the batch thread), and on local files for the offline copy, the offline thumbnails, the
// halving of large page images, the upright drawing of pictures and the validity texts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/data/FacadeServerTest.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/SmallFileSystem.h"

namespace {

using Options = StorageServiceLogic::OptionDictionary;
using Orientation = ui::ImageOrientation;

// The two colours lie 255 apart in both red and blue, so the tolerance of 40 that a scaled picture
// is compared with below cannot take one for the other.
const cg::Pixel kRed{255, 0, 0, 255};
const cg::Pixel kBlue{0, 0, 255, 255};

// A w x h picture, blue with a red top-left pixel, in the given orientation.
std::shared_ptr<const ui::Image> marked(int w, int h, Orientation orientation = Orientation::Up) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x == 0 && y == 0 ? kRed : kBlue);
    // The orientation is handed over beside the bitmap; the stored pixels are not turned, so red
    // is at (0, 0) of the bitmap for each orientation, and whoever draws the picture has to turn
    // it.
    return ui::Image::withBitmap(bitmap, 1.0, orientation);
}

// The process's peak resident size in KiB since the last reset (Linux: VmHWM, which writing "5" to
// clear_refs sets back to the current size); -1 where it cannot be read or reset.
long residentPeakKiBSinceReset(bool reset) {
    // With reset, the mark is first set back and then read, so the answer is the current size and
    // serves as the baseline. Without it, the answer is the highest size reached since that
    // moment.
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        // The flush pushes the write to the kernel before the status is read, and it is also what
        // makes a refused write show in the stream's state; unflushed, the failure would pass
        // unseen.
        if (!(clear << "5" << std::flush)) return -1;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is six characters long; stol skips the blanks after it and stops at the unit,
        // so "VmHWM:   5120 kB" gives 5120.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// A black RGB PNG of width x height, deflated row by row: a few hundred kilobytes claim and
// really hold tens of megapixels.
ns::Data blackPng(std::uint32_t width, std::uint32_t height) {
    // The eight fixed bytes that every PNG begins with; a decoder tells the format by them before
    // it looks at a chunk.
    ns::Data out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Appends one PNG chunk to out: body length, four-letter type, body, checksum. The length
    // counts the body alone, while the checksum covers type and body but not the length, which is
    // why the two are first joined in one buffer.
    auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& body) {
        const std::uint32_t n = static_cast<std::uint32_t>(body.size());
        // PNG numbers are big-endian, so the highest byte goes first: a body of 13 bytes is
        // written as 0, 0, 0, 13.
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        // Exactly four letters are taken; the string's closing zero must not get into the chunk.
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    };
    std::vector<std::uint8_t> header;
    for (const std::uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // After the depth and colour type come compression, filter method and interlacing, all 0. With
    // the eight bytes of width and height this makes the 13 bytes an IHDR must have.
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    chunk("IHDR", header);
    // The zeroed struct leaves zlib's allocator pointers null, which makes deflateInit use its own
    // allocators; uninitialised pointers would be called.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // One scanline: a leading filter byte (0, no filter) and three bytes a pixel, so 24,001 bytes
    // for a width of 8000. The same zeroed row is fed for each line, so the whole picture is never
    // held here. The cast widens the product before it is formed.
    std::vector<std::uint8_t> row(1 + 3 * static_cast<std::size_t>(width), 0);
    std::vector<std::uint8_t> deflated;
    std::vector<std::uint8_t> buffer(1 << 16);
    // The loop runs once more than there are rows: that last pass brings no input and asks for
    // Z_FINISH, which writes out what deflate still holds and the end of the stream. Without it
    // the data would be cut short.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // Deflate is called again as long as it filled the whole buffer, since more output may be
        // waiting. Room left over means that the row is used up or, in the last pass, that the
        // stream is complete.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // Just the part written in this call is appended: with 65,536 bytes of buffer and
            // 65,000 still free, that is 536 bytes.
            deflated.insert(deflated.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // All rows form one zlib stream, put here into a single IDAT; the order IHDR, IDAT, IEND is
    // required by the format.
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return out;
}

// A w x h picture of one colour, for the tests that look at sizes and not at what is drawn.
std::shared_ptr<const ui::Image> plain(int w, int h) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, kBlue);
    return ui::Image::withBitmap(bitmap);
}

// Joins the emulated server of the base class with helpers that place offline copies, pick out the
// recorded requests and wait for the batch thread. Its tests call the facade's static methods and
// then look at the answer, at the alerts and at what the server received.
class StorageServiceLogicTransfersTest : public datatest::FacadeServerTest {
protected:
    void TearDown() override {
        // The flag is global to the process: left set by one test, it would make a later test's
        // offline copy answer that it was cancelled.
        requestCancelFlag.store(false);
        // Blocks still waiting on the global queues are run to their end before the base takes its
        // part down; otherwise they could run into a torn-down server or into the next test.
        ns::dispatch::drainGlobalQueues();
        FacadeServerTest::TearDown();
    }
    std::shared_ptr<StorageServiceConfig> storageConfig() {
        // Hands out the configuration of the storage in use, not a private one, so what a test
        // sets here is what the facade reads in its next call.
        return commonAppDelegate::cloudSrv()->storage()->config();
    }
    // Writes an offline copy of the server path: the leading block, then the bytes.
    static void putOffLine(const std::string& serverPath, const ns::Data& bytes) {
        // The ASSERT macros need a function returning void. When one fails it ends this helper,
        // not the calling test, which goes on without the offline copy.
        const auto path = Path::getOffLineLocalPath(serverPath);
        ASSERT_TRUE(path);
        ASSERT_TRUE(ns::FileManager::createDirectory(ns::deletingLastPathComponent(*path), true));
        // The offline store keeps a block in front of the content, and its readers skip it. A file
        // written without the block would lose the beginning of its content when read back.
        ns::Data content = CloudServiceCommand::offLineHeaderFiller();
        content.insert(content.end(), bytes.begin(), bytes.end());
        ASSERT_TRUE(ns::FileManager::writeFile(*path, content, true));
    }
    // Copies the recorded GETs in the order the server lists them, so back() is the latest. Tests
    // that expect an exact count, or the first entry to be their own, clear the recorded requests
    // before the call.
    std::vector<emu::Request> gets() {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests()) {
            if (r.method == "GET") out.push_back(r);
        }
        return out;
    }
    // The uploads (PUT or POST with a body) the emulator received for the path.
    std::vector<emu::Request> uploadsTo(const std::string& path) {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests()) {
            // Requests without a body are left out, so a count of 1 means one real transfer even
            // when other requests went to the same path.
            if ((r.method == "PUT" || r.method == "POST") && r.path == path && r.bodyLength > 0) out.push_back(r);
        }
        return out;
    }
    // Turns the main run loop until the upload reached the emulator (the batch thread sends it).
    bool waitForUpload(const std::string& path) {
        // Answers false when 20 seconds pass without the upload. Arrival of the request is all it
        // waits for: a test that looks at the stored content has to wait for that as well.
        return ns::RunLoop::current().runUntil([&] { return !uploadsTo(path).empty(); }, ns::now() + 20.0);
    }
    // The key doubles as the full path, so the record stands for a file reached under its own
    // server path. The display name is given apart, which lets a test pair a good path with a bad
    // name.
    static std::shared_ptr<fileInformation> record(const std::string& uk, const std::string& name, std::uint64_t size) {
        auto info = std::make_shared<fileInformation>();
        info->setUk(uk);
        info->setFullPath(uk);
        info->setDisplayName(name);
        info->setFileSize(size);
        return info;
    }
};

// ---- offline utilities

TEST_F(StorageServiceLogicTransfersTest, RemainingTimeTextsByRange) {
    struct Case {
        std::int64_t seconds;
        std::string expected;
    };
    // Two neighbouring units are shown and the rest is dropped: 86400 + 7200 + 59 seconds read as
    // 1 day 2 hours, the 59 seconds unsaid. Zero still counts as time left (0 seconds); the text
    // for "none" begins at -1.
    const std::vector<Case> cases = {
        {90, ns::localizedFormat("custom_enabled_time_minute_second", 1L, 30L)},
        {3600, ns::localizedFormat("custom_enabled_time_hour_minute", 1L, 0L)},
        {86400 + 2 * 3600 + 59, ns::localizedFormat("custom_enabled_time_day_hour", 1L, 2L)},
        {59, ns::localizedFormat("custom_enabled_time_second", 59L)},
        {0, ns::localizedFormat("custom_enabled_time_second", 0L)},
        {-1, ns::localizedString("word_enabled_time_none")},
    };
    for (const auto& c : cases) EXPECT_EQ(StorageServiceLogic::remainingTimeText(c.seconds), c.expected) << c.seconds;
}

TEST_F(StorageServiceLogicTransfersTest, ValidityOfTheCachedDataFollowsTheStampAndTheExpiry) {
    // The clock is moved by hand, so no time passes between setting the stamp and asking for the
    // rest, and 90 seconds stay exactly 90.
    auto clock = std::make_shared<ns::ManualClock>(1'800'000'000.0, false);
    ns::ScopedClock scoped(clock);
    auto config = storageConfig();
    const ns::Date now(clock->now());

    // Without expiry the data never expire, whatever the stamp.
    config->setDisableUsecacheExpire(0);
    // The stamp is an hour in the past: it would count as expired if the expiry were on, which
    // shows that an expiry of 0 wins over the stamp.
    config->setDisapperTimeMyFolder(now.addingTimeInterval(-3600));
    EXPECT_FALSE(StorageServiceLogic::isTurnOffLineData());
    EXPECT_EQ(StorageServiceLogic::TimeOfOffLineDisapper(), ns::localizedString("word_enabled_time_max"));

    // 24 hours, 90 s left.
    config->setDisableUsecacheExpire(24);
    // The stamp is the moment at which the data expire under the configured 24 hours, not the
    // moment they were fetched.
    config->setDisapperTimeMyFolder(now.addingTimeInterval(90));
    EXPECT_FALSE(StorageServiceLogic::isTurnOffLineData());
    EXPECT_EQ(StorageServiceLogic::TimeOfOffLineDisapper(),
              ns::localizedFormat("custom_enabled_time_minute_second", 1L, 30L));
    // Another validity of 25 hours leaves one hour more; of 23 hours the data have expired.
    EXPECT_EQ(StorageServiceLogic::TimeOfOffLineDisapper(25),
              ns::localizedFormat("custom_enabled_time_hour_minute", 1L, 1L));
    // Another validity shifts the stamp by its difference to the configured 24 hours: 25 gives 90
    // + 3600 = 3690 seconds, shown as 1 hour 1 minute.
    EXPECT_FALSE(StorageServiceLogic::isTurnOffLineData(25));
    // With 23 hours the same sum gives 90 - 3600 = -3510 seconds, below zero and so expired.
    EXPECT_TRUE(StorageServiceLogic::isTurnOffLineData(23));
    EXPECT_EQ(StorageServiceLogic::TimeOfOffLineDisapper(23), ns::localizedString("word_enabled_time_none"));
    // 0 hours: without limit.
    EXPECT_FALSE(StorageServiceLogic::isTurnOffLineData(0));
    EXPECT_EQ(StorageServiceLogic::TimeOfOffLineDisapper(0), ns::localizedString("word_enabled_time_max"));

    // 91 seconds pass against the 90 that were left: the rest is -1, the first value past the
    // limit.
    clock->advance(91);
    EXPECT_TRUE(StorageServiceLogic::isTurnOffLineData());
    EXPECT_EQ(StorageServiceLogic::TimeOfOffLineDisapper(), ns::localizedString("word_enabled_time_none"));
}

TEST_F(StorageServiceLogicTransfersTest, FreeDiskspaceIsAShareAndInMiBOfWhatTheFileSystemSays) {
    struct Case {
        std::optional<ns::FileSystemAttributes> disk;
        float share;
        float mib;
    };
    // The attributes are free bytes, then total bytes. 1 GiB of 4 GiB is 0.25 and 1024 MiB. 3 <<
    // 19 bytes are 1.5 MiB, and of 2^40 bytes that is 3 / 2^21, written 0x1.8p-20. With a total of
    // 0 there is no share to form, so it is -1 while the MiB are a plain 0; without attributes
    // both are -1.
    const Case cases[] = {
        {ns::FileSystemAttributes{std::uint64_t{1} << 30, std::uint64_t{4} << 30}, 0.25f, 1024.0f},
        {ns::FileSystemAttributes{std::uint64_t{3} << 19, std::uint64_t{1} << 40}, 0x1.8p-20f, 1.5f},
        {ns::FileSystemAttributes{0, std::uint64_t{1} << 30}, 0.0f, 0.0f},
        {ns::FileSystemAttributes{0, 0}, -1.0f, 0.0f},
        {std::nullopt, -1.0f, -1.0f},
    };
    for (const auto& c : cases) {
        // The source refers to the current case instead of copying it, so it must not outlive the
        // table. The empty source set after the loop takes it away in time.
        StorageServiceLogic::setDocumentsFileSystemSourceForTesting([&] { return c.disk; });
        EXPECT_FLOAT_EQ(StorageServiceLogic::getFreeDiskspace(), c.share);
        EXPECT_FLOAT_EQ(StorageServiceLogic::getMBFreeDiskspace(), c.mib);
    }
    // Without a source, the documents' own file system is read.
    StorageServiceLogic::setDocumentsFileSystemSourceForTesting({});
    // The real disk's figures are unknown, so just the range is checked: a share from 0 to 1, and
    // no -1, which would mean that the file system could not be read.
    const float share = StorageServiceLogic::getFreeDiskspace();
    EXPECT_GE(share, 0.0f);
    EXPECT_LE(share, 1.0f);
    EXPECT_GE(StorageServiceLogic::getMBFreeDiskspace(), 0.0f);
}

// Each of the eight orientations is drawn from a 4 x 2 picture with one red corner. The size shows
// whether the sides were swapped, and the red corner whether turning and mirroring went the right
// way.
TEST_F(StorageServiceLogicTransfersTest, ScaleAndRotateDrawsUprightAtTheBounds) {
    struct Case {
        Orientation orientation;
        bool turned;
    };
    const std::vector<Case> cases = {
        {Orientation::Up, false},          {Orientation::Down, false},
        {Orientation::Left, true},         {Orientation::Right, true},
        {Orientation::UpMirrored, false},  {Orientation::DownMirrored, false},
        {Orientation::LeftMirrored, true}, {Orientation::RightMirrored, true},
    };
    for (const auto& c : cases) {
        auto image = marked(4, 2, c.orientation);
        auto out = StorageServiceLogic::scaleAndRotateImage(image, 40, 20);
        ASSERT_TRUE(out);
        // The bounds are given for the picture as stored, 40 x 20; an orientation that turns it by
        // a quarter swaps them, and the result is 20 x 40.
        const int w = c.turned ? 20 : 40;
        const int h = c.turned ? 40 : 20;
        EXPECT_EQ(out->pixelWidth(), w) << static_cast<int>(c.orientation);
        EXPECT_EQ(out->pixelHeight(), h) << static_cast<int>(c.orientation);
        EXPECT_EQ(out->orientation(), Orientation::Up);
        // The red pixel lies in the corner where the upright picture shows it.
        int cornerX = -1;
        // -1 stands for "no red corner found": the assertion after the search then stops the test
        // instead of letting it sample a meaningless place.
        int cornerY = -1;
        // The four corners of the source are searched for red, and its corner is carried over to
        // the result. The sample lies one pixel inside the edge: in a 40 x 20 result, left is 1
        // and right 38, top is 1 and bottom 18. At ten times the size the red pixel covers about
        // 10 x 10, so the sample falls well within it.
        for (int y : {0, image->pixelHeight() - 1})
            for (int x : {0, image->pixelWidth() - 1})
                if (image->pixelAt(x, y) == kRed) {
                    cornerX = x == 0 ? 1 : w - 2;
                    cornerY = y == 0 ? 1 : h - 2;
                }
        ASSERT_GE(cornerX, 0);
        // The tolerance allows for colours mixed by the scaling. The diagonally opposite corner
        // must be blue, so a result filled with red would not pass.
        EXPECT_TRUE(out->pixelAt(cornerX, cornerY).near(kRed, 40)) << static_cast<int>(c.orientation);
        EXPECT_TRUE(out->pixelAt(w - 1 - cornerX, h - 1 - cornerY).near(kBlue, 40));
    }
}

TEST_F(StorageServiceLogicTransfersTest, OfflineDownloadBypassesTheCacheAndRecordsOnlySuccess) {
    tree().addFile(ann(), "/FILE/off/a.txt", "offline body");
    const auto local = Path::getOffLineLocalPath("/FILE/off/a.txt");
    ASSERT_TRUE(local);
    // The target folder is made first, by the caller, as the download is given a complete path to
    // write to.
    ASSERT_TRUE(ns::FileManager::createDirectory(ns::deletingLastPathComponent(*local), true));
    OfflineFileMap fileMapData;
    // 12 is the length of "offline body". On success (1) the server path is entered in the map,
    // and the command and the bytes can be read back from the offline store.
    EXPECT_EQ(StorageServiceLogic::downloadFileToFileUseForOffLine(*local, "/FILE/off/a.txt", 12, std::nullopt, fileMapData), 1);
    EXPECT_TRUE(fileMapData.contains("/FILE/off/a.txt"));
    EXPECT_TRUE(CloudServiceCommand::read2CmdFromOffLine(std::string("/FILE/off/a.txt")));
    auto bytes = CloudServiceCommand::read2CmdFromOffLineFile(std::string("/FILE/off/a.txt"), false);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "offline body");
    const auto sent = gets();
    ASSERT_FALSE(sent.empty());
    // Without this header the request is unconditional, so the server has to send the body and
    // cannot answer that a cached copy is still good.
    EXPECT_FALSE(sent.back().header("If-Modified-Since"));

    // A missing file: no entry, no command file, no alert.
    const auto missing = Path::getOffLineLocalPath("/FILE/off/gone.txt");
    // The same map is passed again: result 9 (not found) must leave it without an entry for this
    // path, or the list of offline files would name one that does not exist.
    EXPECT_EQ(StorageServiceLogic::downloadFileToFileUseForOffLine(*missing, "/FILE/off/gone.txt", 3, std::nullopt, fileMapData), 9);
    EXPECT_FALSE(fileMapData.contains("/FILE/off/gone.txt"));
    EXPECT_FALSE(CloudServiceCommand::read2CmdFromOffLine(std::string("/FILE/off/gone.txt")));
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// ---- downloads

TEST_F(StorageServiceLogicTransfersTest, CoreDownloadIntoMemoryWithApiVersionsByRoot) {
    tree().addFile(ann(), "/FILE/docs/a.txt", "hello");
    std::shared_ptr<ns::Data> data;
    // Among the arguments, the fifth chooses the offline store as source, the sixth says that the
    // page viewer asks, and the seventh names a local file; none given, as here, brings the bytes
    // into memory.
    auto response = StorageServiceLogic::downloadFile(data, std::string("/FILE/docs/a.txt"), 5, std::nullopt, false,
                                                      false, std::nullopt, false, nullptr);
    EXPECT_EQ(response->res(), 1);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "hello");
    // A plain download leaves its command with the delegate; a failed one asked for by the page
    // viewer does not, as a later test shows.
    EXPECT_TRUE(delegate_->currentCmd());
    ASSERT_FALSE(gets().empty());
    EXPECT_FALSE(gets().back().header("x-qvr-api-version"));

    // The root of the path decides the version header: memo files ask for 2.0, chat for 2.1, and a
    // path under /FILE, as above, sends none.
    const std::map<std::string, std::string> versions = {{"/MEMOFILE/m/1", "2.0"}, {"/CHATPLAIN/c/1", "2.1"}};
    for (const auto& [path, version] : versions) {
        server_->server().clearRequests();
        // The answer is ignored, since just the request's header counts here. The sixth argument
        // keeps the download from raising an alert.
        StorageServiceLogic::downloadFile(data, path, 1, std::nullopt, false, true, std::nullopt, false, nullptr);
        ASSERT_FALSE(gets().empty()) << path;
        EXPECT_EQ(gets().back().header("x-qvr-api-version"), version) << path;
    }
}

TEST_F(StorageServiceLogicTransfersTest, FirstPdfPageBypassesTheCacheOnce) {
    std::shared_ptr<ns::Data> data;
    settings_->setIsNotUseCacheForPDFFirst(true);
    // Another page, or a file, leaves the switch on.
    StorageServiceLogic::downloadFile(data, std::string("/PDF/FILE/d/a.pdf?pageno=2"), 1, std::nullopt, false, true,
                                      std::nullopt, false, nullptr);
    StorageServiceLogic::downloadFile(data, std::string("/FILE/d/a.pdf"), 1, std::nullopt, false, true, std::nullopt,
                                      false, nullptr);
    EXPECT_TRUE(settings_->isNotUseCacheForPDFFirst());
    // The switch is spent by the first page, pageno=1, and the shared PDF root counts as well.
    // Page 2 and the whole file left it on, so the cache is bypassed for one opening alone.
    StorageServiceLogic::downloadFile(data, std::string("/SHAREPDF/SHAREFILE/d/a.pdf?pageno=1"), 1, std::nullopt, false,
                                      true, std::nullopt, false, nullptr);
    EXPECT_FALSE(settings_->isNotUseCacheForPDFFirst());
}

TEST_F(StorageServiceLogicTransfersTest, CoreDownloadAlertsAndThePageViewerSilence) {
    std::shared_ptr<ns::Data> data;
    // Not found: alert, unless the page viewer asks.
    auto response = StorageServiceLogic::downloadFile(data, std::string("/FILE/none.txt"), 1, std::nullopt, false,
                                                      false, std::nullopt, false, nullptr);
    EXPECT_EQ(response->res(), 9);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("alert")}));
    // Both the alerts and the current command are emptied, so that what the failed download above
    // left behind is not taken for the page viewer's.
    NeighbourServices::clearRecordedAlerts();
    delegate_->setCurrentCmd(nullptr);
    response = StorageServiceLogic::downloadFile(data, std::string("/FILE/none.txt"), 1, std::nullopt, false, true,
                                                 std::nullopt, false, nullptr);
    EXPECT_EQ(response->res(), 9);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
    EXPECT_FALSE(delegate_->currentCmd());
    // The first slide page that is missing shows nothing either.
    const Options slide = {{"isOpenSlideFirstPage", "1"}};
    StorageServiceLogic::downloadFile(data, std::string("/FILE/none.txt"), 1, std::nullopt, false, false, std::nullopt,
                                      false, &slide);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    // The offline source: 1 with bytes, 2 without, never an alert.
    putOffLine("/FILE/off/b.txt", {'o', 'k'});
    response = StorageServiceLogic::downloadFile(data, std::string("/FILE/off/b.txt"), 2, std::nullopt, true, false,
                                                 std::nullopt, false, nullptr);
    EXPECT_EQ(response->res(), 1);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "ok");
    // No offline copy exists under this path: the answer is 2, not the 9 that the server's "not
    // found" gives, and no alert is raised.
    response = StorageServiceLogic::downloadFile(data, std::string("/FILE/off/c.txt"), 2, std::nullopt, true, false,
                                                 std::nullopt, false, nullptr);
    EXPECT_EQ(response->res(), 2);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// A document larger than the room left on the device (256 KiB for 1 MiB) is said to be the
// device's storage, not a download that failed.
TEST_F(StorageServiceLogicTransfersTest, ADocumentTheDeviceHasNoRoomForIsSaidToBeTheStorage) {
    constexpr std::size_t kSize = 1024 * 1024;
    tree().addFile(ann(), "/FILE/docs/big.bin", std::string(kSize, 'b'));
    const std::string work = ns::appendingPathComponent(ns::FileManager::homeDirectory(), "work");
    testsupport::SmallFileSystem disk(work);
    // The state under test needs a disk that really runs out of room. Where none can be mounted it
    // cannot be brought about, so the test is skipped rather than failed.
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here (mounting needs the right to)";
    std::shared_ptr<ns::Data> data;
    // The seventh argument puts the download's file onto the small file system. 1 MiB does not fit
    // there, so writing fails although the server sends everything.
    auto response = StorageServiceLogic::downloadFile(data, std::string("/FILE/docs/big.bin"), kSize, std::nullopt,
                                                      false, false, ns::appendingPathComponent(work, "big.bin"), false,
                                                      nullptr);
    EXPECT_EQ(response->res(), CloudServiceResult::kDeviceStorageFull);
    // The whole list is compared, so a second, general "download failed" alert beside this one
    // would be noticed too.
    EXPECT_EQ(NeighbourServices::recordedAlerts(),
              (std::vector<NeighbourServices::Alert>{{ns::localizedString("download_file_failed"),
                                                      ns::localizedString("message_device_storage_full")}}));
}

TEST_F(StorageServiceLogicTransfersTest, DownloadAlertTable) {
    using Kind = StorageServiceLogic::DownloadKind;
    using Keys = StorageServiceLogic::AlertKeys;
    // A pair of keys: the title, then an optional message. Where the table gives nullopt for the
    // pair, no alert is shown; nullopt as the second key means a title without a message.
    const Keys network{"Network Error", std::string("Can't connect to network.")};
    const Keys photo{"warning", std::string("get_photo_failed")};
    const Keys device{"", std::string("message_device_failed")};
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 3, false, false, nullptr), network);
    // Result 4 is the cancelled one: the user stopped the download, so there is nothing to tell.
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Image, 4, false, false, nullptr), std::nullopt);
    // The third argument silences result 7; the next line has the same result without it, and
    // there the title asks to try again.
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 7, true, false, nullptr), std::nullopt);
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 7, false, false, nullptr),
              (Keys{"message_file_updating_please_try_again", std::nullopt}));
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 16, false, false, nullptr), device);
    // One result can read differently by kind: 16 is a device message for a file or a thumbnail,
    // but the photo warning for an image.
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Image, 16, false, false, nullptr), photo);
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Thumbnail, 16, false, false, nullptr), device);
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 23, false, false, nullptr),
              (Keys{"FileCopySourceErrorMessage", std::nullopt}));
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Thumbnail, 24, false, false, nullptr), photo);
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 1, false, false, nullptr), std::nullopt);
    // Result 1 is not enough for a picture: with the fourth argument false an Image still gets the
    // photo warning, while a Thumbnail with it true gets none. For Core, 1 alone keeps quiet.
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Image, 1, false, false, nullptr), photo);
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Thumbnail, 1, false, true, nullptr), std::nullopt);
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 2, false, false, nullptr),
              (Keys{"warning", std::string("download_file_failed")}));
    // What the device could not write is said as such.
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Image, 32, false, false, nullptr),
              (Keys{"get_photo_failed", std::string("message_device_storage_full")}));
    EXPECT_EQ(StorageServiceLogic::downloadAlert(Kind::Core, 33, false, false, nullptr),
              (Keys{"download_file_failed", std::string("message_local_write_failed")}));
}

TEST_F(StorageServiceLogicTransfersTest, WorkFileOpenerKeepsTheNameInsideTheStore) {
    tree().addFile(ann(), "/FILE/docs/report.txt", "report body");
    bool moved = false;
    int calls = 0;
    // 11 is the length of "report body". The completion runs before the call returns here, so its
    // count can be checked at once; its argument says whether the file was moved from its work
    // place.
    auto response = StorageServiceLogic::downloadFileToFile(record("/FILE/docs/report.txt", "report.txt", 11), nullptr,
                                                            [&](bool m) {
                                                                moved = m;
                                                                ++calls;
                                                            });
    EXPECT_EQ(response->res(), 1);
    EXPECT_EQ(calls, 1);
    // The GET cache took the body over: the current file is where it moved it.
    EXPECT_TRUE(moved);
    const auto path = settings_->localPathOfCurrentFile();
    ASSERT_TRUE(path);
    // After the move the settings must point to the new place, the one the response names; the
    // work file's own path no longer leads to the content.
    EXPECT_EQ(path, response->localFileMoved());
    EXPECT_EQ(ns::pathExtension(*path), "txt");
    ASSERT_EQ(commonAppDelegate::cloudSrv()->dicLocalFileUK2Value("/FILE/docs/report.txt").has_value(), true);
    // The service still maps the server path to the work file's first place, which shows in which
    // folder it was made: the store's folder for the extension "txt".
    const std::string workFile = *commonAppDelegate::cloudSrv()->dicLocalFileUK2Value("/FILE/docs/report.txt");
    EXPECT_EQ(ns::deletingLastPathComponent(workFile), Path::fullPathOfTempFile("", std::string("txt")));
    auto bytes = ns::FileManager::readFile(*path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "report body");

    // A name that would leave the store is refused without a request.
    server_->server().clearRequests();
    calls = 0;
    // The server path is the good one from before, so the refusal comes from the display name
    // alone. No request goes out and the completion is not called.
    response = StorageServiceLogic::downloadFileToFile(record("/FILE/docs/report.txt", "../../evil.txt", 11), nullptr,
                                                       [&](bool) { ++calls; });
    EXPECT_NE(response->res(), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(gets().empty());

    // A failed download deletes its work file and does not call the completion.
    response = StorageServiceLogic::downloadFileToFile(record("/FILE/docs/gone.txt", "gone.txt", 3), nullptr,
                                                       [&](bool) { ++calls; });
    EXPECT_EQ(response->res(), 9);
    EXPECT_EQ(calls, 0);
    // The listing covers both downloads: one work file was moved to the cache and the other
    // deleted, so a leftover from either would show.
    const auto left = ns::FileManager::contentsOfDirectory(Path::fullPathOfTempFile("", std::string("txt")));
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());  // the failed work file is gone; the report's was moved
}

TEST_F(StorageServiceLogicTransfersTest, PdfRecordOpensItsFirstPageImage) {
    tree().addFile(ann(), "/FILE/docs/a.pdf", "%PDF-1.4");
    tree().setPageCount(ann(), "/FILE/docs/a.pdf", 3);
    // The record must open through its page images, which depends on this setting; the single
    // request checked below is for page 1 and not for the PDF itself.
    commonAppDelegate::configDefine()->setEnablePDFViewer(true);
    auto info = record("/FILE/docs/a.pdf", "a.pdf", 8);
    info->setFileExt(8);
    int calls = 0;
    auto response = StorageServiceLogic::downloadFileToFile(info, nullptr, [&](bool) { ++calls; });
    EXPECT_EQ(response->res(), 1);
    // The completion runs once the page's picture is seen to, off the main thread.
    EXPECT_TRUE(testsupport::serveUntil([&] { return calls > 0; }));
    // Once the completion has run, its count is compared as well: a second call would open the
    // document twice.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_EQ(gets()[0].target, "/PDF/FILE/docs/a.pdf?pageno=1");
    // The work file lies beside the page-0 image and keeps its extension.
    const auto workFile = commonAppDelegate::cloudSrv()->dicLocalFileUK1Value(
        Path::fullPathOfTempFile("a.pdf", std::string("pdf_image")) + "_p0.jpg");
    ASSERT_TRUE(workFile);
    EXPECT_EQ(ns::pathExtension(*workFile), "jpg");
    // Beyond the name, the current file must really decode as a picture.
    EXPECT_TRUE(ui::Image::fromFile(settings_->localPathOfCurrentFile().value_or("")));
}

TEST_F(StorageServiceLogicTransfersTest, OfflineCopyCopiesWithoutTheLeadingBlock) {
    const ns::Data body(700'000, 'x');
    putOffLine("/FILE/off/big.bin", body);
    const std::string target = Path::fullPathOfTempFile("copy.bin", std::string("bin"));
    // The size passed in, 700,100, is larger than the body on purpose: the copy has to be 700,000
    // bytes, so neither that figure nor the leading block finds its way into it.
    auto response = StorageServiceLogic::downloadFileToFile(target, std::string("/FILE/off/big.bin"), 700'100,
                                                            std::nullopt, true, false, false, nullptr);
    EXPECT_EQ(response->res(), 1);
    EXPECT_EQ(ns::FileManager::fileSize(target), body.size());
    EXPECT_FALSE(delegate_->currentCmd());
}

TEST_F(StorageServiceLogicTransfersTest, CancelledOfflineCopyAnswersAtOnceAndLeavesNoFile) {
    putOffLine("/FILE/off/big.bin", ns::Data(2'000'000, 'y'));
    const std::string target = Path::fullPathOfTempFile("cancelled.bin", std::string("bin"));
    // The flag is set before the call, so the result does not depend on how fast the copy runs.
    requestCancelFlag.store(true);
    auto response = StorageServiceLogic::downloadFileToFile(target, std::string("/FILE/off/big.bin"), 2'000'100,
                                                            std::nullopt, true, false, false, nullptr);
    EXPECT_EQ(response->res(), 4);
    // The cancel is used up by the copy it stopped; a flag left standing would cancel the next one
    // too.
    EXPECT_FALSE(requestCancelFlag.load());
    // Work on the copy may still be under way when the call answers. After the queues are drained
    // the answer must still be 4, and the partly written file must be gone.
    ns::dispatch::drainGlobalQueues();
    EXPECT_EQ(response->res(), 4);
    EXPECT_FALSE(ns::FileManager::fileExists(target));
}

TEST_F(StorageServiceLogicTransfersTest, LargePageImagesAreHalved) {
    const std::string big = Path::fullPathOfTempFile("big_p0.jpg", std::string("pdf_image"));
    const std::string tall = Path::fullPathOfTempFile("tall_p0.jpg", std::string("pdf_image"));
    // Both pictures are 3000 high, so the height alone does not decide. 3000 x 3000 (9.0
    // megapixels) is halved to 1500 x 1500; 2900 x 3000 (8.7 megapixels) stays as it is.
    ASSERT_TRUE(ns::FileManager::writeFile(big, *plain(3000, 3000)->jpegData(0.5), true));
    ASSERT_TRUE(ns::FileManager::writeFile(tall, *plain(2900, 3000)->jpegData(0.5), true));
    // The answer says whether the file was changed: true means that a smaller picture now lies
    // under the same path.
    EXPECT_TRUE(StorageServiceLogic::halveLargePageImage(big));
    EXPECT_FALSE(StorageServiceLogic::halveLargePageImage(tall));
    EXPECT_EQ(ui::Image::fromFile(big)->size(), cg::Size(1500, 1500));
    EXPECT_EQ(ui::Image::fromFile(tall)->size(), cg::Size(2900, 3000));
}

TEST_F(StorageServiceLogicTransfersTest, ImageDownloadOnlineAndOffline) {
    tree().addFile(ann(), "/FILE/pics/a.jpg", "jpegbytes");
    auto response = StorageServiceLogic::downloadImage(std::string("/FILE/pics/a.jpg"), 9, std::nullopt, false);
    EXPECT_EQ(response->res(), 1);
    ASSERT_TRUE(response->imageData());
    // The content is no real JPEG, yet the result is 1: this download hands the bytes on as they
    // came and leaves decoding to its caller.
    EXPECT_EQ(std::string(response->imageData()->begin(), response->imageData()->end()), "jpegbytes");
    // A key path with a blank is escaped like those of the other downloads.
    tree().addFile(ann(), "/FILE/pics/b c.jpg", "spaced");
    response = StorageServiceLogic::downloadImage(std::string("/FILE/pics/b c.jpg"), 6, std::nullopt, false);
    EXPECT_EQ(response->res(), 1);
    EXPECT_EQ(gets().back().target, "/FILE/pics/b%20c.jpg");

    // An absent offline copy gives 9 here, whereas the general file download answers 2 for the
    // same state. A caller must not use one check for both.
    EXPECT_EQ(StorageServiceLogic::downloadImage(std::string("/FILE/off/none.jpg"), 1, std::nullopt, true)->res(), 9);
    putOffLine("/FILE/off/p.jpg", {'p', 'q'});
    response = StorageServiceLogic::downloadImage(std::string("/FILE/off/p.jpg"), 2, std::nullopt, true);
    EXPECT_EQ(response->res(), 1);
    EXPECT_EQ(*response->imageData(), (ns::Data{'p', 'q'}));
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// ---- thumbnails

TEST_F(StorageServiceLogicTransfersTest, ThumbnailNames) {
    EXPECT_EQ(StorageServiceLogic::offlineThumbnailURL("/FILE/a.jpg", 50), "/FILE/a.jpg?thumbnail=50x50");
    // The whole URL is escaped into one flat file name, slashes, dot and question mark included,
    // and ".jpg" is added after that, so two sizes of one picture get different files.
    EXPECT_EQ(StorageServiceLogic::offlineThumbnailPath("/FILE/a.jpg", 50), "%2FFILE%2Fa%2Ejpg%3Fthumbnail%3D50x50.jpg");
    // With no slash left, even a path holding ".." stays a single file name and cannot lead into
    // another folder.
    EXPECT_EQ(StorageServiceLogic::offlineThumbnailPath("/FILE/../x-y:z", 7).find('/'), std::string::npos);
}

TEST_F(StorageServiceLogicTransfersTest, OnlineThumbnailsAskForThePreparedSize) {
    tree().addFile(ann(), "/FILE/pics/a b.jpg", "jpegbytes");
    auto response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/pics/a b.jpg"), 400, std::nullopt,
                                                                false, false, false);
    EXPECT_EQ(response->res(), 1);
    EXPECT_TRUE(response->thumbnailImage());
    // One request suffices: the server prepares the size asked for in the query, and the picture
    // itself is not fetched. The blank is escaped in the path, while the query stays readable.
    ASSERT_EQ(gets().size(), 1u);
    EXPECT_EQ(gets()[0].target, "/FILE/pics/a%20b.jpg?thumbnail=400x400");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    // Asynchronous: 1 at once without image, the command waits in the data manager's list.
    server_->server().clearRequests();
    // The fifth argument makes the call asynchronous. Its 1 means "accepted", not "fetched", so a
    // caller has to look for the image and not just at the result.
    response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/pics/a b.jpg"), 50, std::nullopt, false,
                                                           true, false);
    EXPECT_EQ(response->res(), 1);
    EXPECT_FALSE(response->thumbnailImage());
    const auto todo = manager_->toDoArray();
    // The list is read before the run loop turns, while the command is still waiting in it.
    ASSERT_FALSE(todo.empty());
    EXPECT_EQ(todo.back()->userInfo(), CalendarDataManager::kThumbnailDownloadUserInfo);
    EXPECT_TRUE(ns::RunLoop::current().runUntil([&] { return !gets().empty(); }, ns::now() + 20.0));
    EXPECT_EQ(gets()[0].target, "/FILE/pics/a%20b.jpg?thumbnail=50x50");

    // A thumbnail answer far larger than any thumbnail asked for is not decoded (a few hundred
    // kilobytes that claim a huge picture would take hundreds of megabytes); the size asked for is.
    for (const auto& [side, decoded] : {std::pair{400, true}, std::pair{2048, true}, std::pair{2500, false}}) {
        SCOPED_TRACE(side);
        const std::string path = "/FILE/pics/large-" + std::to_string(side) + ".jpg";
        tree().addFile(ann(), path, "jpegbytes");
        server_->endpoint().thumbnails().shape(path, side, side);
        response = StorageServiceLogic::downloadThumbnailImage(path, 400, std::nullopt, false, false, false);
        // The transfer itself succeeded, so the result stays 1 even for the picture that is not
        // decoded; the lacking image is the one sign of it.
        EXPECT_EQ(response->res(), 1);
        EXPECT_EQ(static_cast<bool>(response->thumbnailImage()), decoded);
    }
    // The shaped answers are taken back so that later requests get the emulator's usual ones.
    server_->endpoint().thumbnails().clear();
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());

    // A missing file alerts "get_photo_failed" in the synchronous form.
    response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/pics/none.jpg"), 50, std::nullopt, false,
                                                           false, false);
    EXPECT_EQ(response->res(), 9);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("alert")}));
}

TEST_F(StorageServiceLogicTransfersTest, OfflineThumbnailIsDrawnIntoItsFile) {
    // The side bounds the longer edge and the proportions stay: 200 x 100 at 50 is scaled by a
    // quarter to 50 x 25, and the tall picture further down, 100 x 200, to 25 x 50.
    putOffLine("/FILE/off/wide.jpg", *plain(200, 100)->jpegData(0.8));
    auto response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/off/wide.jpg"), 50, std::nullopt,
                                                                true, false, false);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->res(), 1);
    ASSERT_TRUE(response->thumbnailImage());
    EXPECT_EQ(response->thumbnailImage()->size(), cg::Size(50, 25));
    const std::string name = StorageServiceLogic::offlineThumbnailPath("/FILE/off/wide.jpg", 50);
    // The drawn thumbnail is also stored under its escaped name in the image folder, and the
    // delegate learns the name under the thumbnail's URL, so that it can be found again without
    // drawing.
    EXPECT_EQ(response->thumbnailImagePath(), Path::fullPathOfTempFile(name, std::string("image")));
    auto stored = ui::Image::fromFile(*response->thumbnailImagePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), cg::Size(50, 25));
    EXPECT_EQ(delegate_->thumbnailImageName("/FILE/off/wide.jpg?thumbnail=50x50"), name);

    // A briefcase file is read from the briefcase store.
    putOffLine("/BRIEFCASE/tall.jpg", *plain(100, 200)->jpegData(0.8));
    // The path still says /FILE; the last argument alone sends the lookup to the /BRIEFCASE copy
    // of the same name.
    response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/tall.jpg"), 50, std::nullopt, true, false,
                                                           true);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->thumbnailImage()->size(), cg::Size(25, 50));

    // No source: no response; a source that is no image: result 0.
    EXPECT_FALSE(StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/off/none.jpg"), 50, std::nullopt, true,
                                                             false, false));
    // Two outcomes have to be told apart by the caller: no source at all gives a null response,
    // while a source that cannot be decoded gives a response with result 0. The response must be
    // checked before its result is read.
    putOffLine("/FILE/off/text.jpg", {'n', 'o'});
    response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/off/text.jpg"), 50, std::nullopt, true,
                                                           false, false);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->res(), 0);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// The offline copy is the whole picture: its thumbnail is decoded at the thumbnail's size (a JPEG
// at its smallest DCT scale that gives it) and a picture of any other format larger than a
// thumbnail is not decoded at all, so a few hundred kilobytes never take hundreds of megabytes.
TEST_F(StorageServiceLogicTransfersTest, OfflineThumbnailsDecodeOnlyAThumbnailsWorthOfPixels) {
    ns::Data photo;
    {
        // 24 megapixels, black: its JPEG is small, its decoded bitmap 96 MB.
        const cg::Bitmap black(6000, 4000, cg::PixelFormat::RGB24);
        // The bitmap ends with this block, so its memory is given up before the peak is measured;
        // only the small JPEG lives on.
        photo = *black.jpegData(0.8);
    }
    const ns::Data huge = blackPng(8000, 8000);  // 64 megapixels in a few hundred kilobytes
    // Guards the premise: if the PNG were large itself, it would not show that a small file can
    // claim a huge picture.
    ASSERT_LT(huge.size(), 1'000'000u);
    struct Case {
        const char* path;
        const ns::Data* bytes;
        std::optional<cg::Size> thumbnail;  // none: not decoded, result 0
    } cases[] = {
        {"/FILE/off/photo.jpg", &photo, cg::Size(150, 100)},
        {"/FILE/off/huge.png", &huge, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        putOffLine(c.path, *c.bytes);
        // The mark is set back after the offline copy was written, so the cost of preparing the
        // data is not counted as the decoder's.
        const long before = residentPeakKiBSinceReset(true);
        auto response = StorageServiceLogic::downloadThumbnailImage(std::string(c.path), 150, std::nullopt, true,
                                                                    false, false);
        const long after = residentPeakKiBSinceReset(false);
        ASSERT_TRUE(response);
        if (c.thumbnail) {
            EXPECT_EQ(response->res(), 1);
            ASSERT_TRUE(response->thumbnailImage());
            // 6000 x 4000 at a side of 150 is scaled by 1/40, which gives 150 x 100.
            EXPECT_EQ(response->thumbnailImage()->size(), *c.thumbnail);
        } else {
            EXPECT_EQ(response->res(), 0);
            EXPECT_FALSE(response->thumbnailImage());
        }
        // Where the peak cannot be read or reset, both readings or one of them is -1; the results
        // are still checked, the memory is not.
        if (before >= 0 && after >= 0) {
            // The limit is 49,152 KiB, or 48 MiB. A full decode of the photo, about 96 million
            // bytes, would be nearly twice that, and 64 megapixels at four bytes each more than
            // five times.
            EXPECT_LT(after - before, 48L * 1024) << "KiB taken by the decode";
        }
    }
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

// ---- uploads

TEST_F(StorageServiceLogicTransfersTest, FavouritesAndSlideListsAreSentAtOnceWithTheirUpType) {
    tree().addFolder(ann(), "/FOLDER/up");
    const ns::Data body{'f', 'v'};
    EXPECT_EQ(StorageServiceLogic::uploadFile(body, "/FILE/up/a.fvrt", std::string("/FILE/up/a.fvrt"), 7, std::string("a"),
                                              true, std::nullopt).code,
              1);
    // The requests are read right after the call, without turning the run loop: a favourites file
    // does not go through the queue.
    auto sent = uploadsTo("/FILE/up/a.fvrt");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("x-qvr-uptype"), "1");
    EXPECT_EQ(sent[0].header("x-qvr-owner"), "ann");

    // The setting changes the up type of a new favourites file from "1" to "0"; everything else
    // about the upload stays the same.
    config_->setIsForceUploadFvrt(true);
    server_->server().clearRequests();
    EXPECT_EQ(StorageServiceLogic::uploadFile(body, "/FILE/up/b.fvrt", std::string("/FILE/up/b.fvrt"), 7, std::string("b"),
                                              true, std::nullopt)
                  .outcome,
              StorageServiceLogic::UploadOutcome::sent);
    sent = uploadsTo("/FILE/up/b.fvrt");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("x-qvr-uptype"), "0");

    // A new slide list: no up type; saved again over the file: "0". Neither is "being uploaded".
    server_->server().clearRequests();
    EXPECT_EQ(StorageServiceLogic::uploadFile(body, "/FILE/up/s.slide", std::string("/FILE/up/s.slide"), 11,
                                              std::string("s"), true, std::nullopt).code,
              1);
    sent = uploadsTo("/FILE/up/s.slide");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("x-qvr-uptype"), "2");  // the storage client's own for a new file
    server_->server().clearRequests();
    // The sixth argument is now false, meaning that the file exists already; this is what turns
    // the up type from "2" into "0" for the same path.
    EXPECT_EQ(StorageServiceLogic::uploadFile(body, "/FILE/up/s.slide", std::string("/FILE/up/s.slide"), 11,
                                              std::string("s"), false, std::nullopt)
                  .outcome,
              StorageServiceLogic::UploadOutcome::sent);
    sent = uploadsTo("/FILE/up/s.slide");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("x-qvr-uptype"), "0");
    EXPECT_FALSE(commonAppDelegate::isUploading("/FILE/up/s.slide"));
}

// An update that leaves the edit right alone ("", as the memo editor and the picture viewer save
// an opened file) names no right, and the server keeps the file's; a right given is sent, and
// none at all sends the default "0".
TEST_F(StorageServiceLogicTransfersTest, AnUpdateLeavingTheEditRightAloneKeepsTheFilesRight) {
    tree().addFolder(ann(), "/FOLDER/up");
    struct Case {
        const char* name;
        std::optional<std::string> given;
        std::optional<std::string> sent;
        int kept;
    };
    // Each case gives the right passed in, the header expected (nullopt: no header at all) and the
    // right the file has afterwards. An empty string and no value differ: the first sends nothing
    // and keeps 1, the second sends "0" and takes the right away.
    for (const Case& c : {Case{"left alone", std::string(), std::nullopt, 1}, Case{"given", std::string("1"), "1", 1},
                          Case{"none", std::nullopt, "0", 0}}) {
        SCOPED_TRACE(c.name);
        emu::NodeAttributes editable;
        editable.editPermission = 1;
        // The file is put back with its old content and right 1 in each round, so the "0" of one
        // case cannot carry over, and the wait for "new" cannot be met by an earlier round.
        tree().addFile(ann(), "/FILE/up/plan.txt", "old plan", editable);
        server_->server().clearRequests();
        ASSERT_EQ(StorageServiceLogic::uploadFile({'n', 'e', 'w'}, "/FILE/up/plan.txt", std::string("/FILE/up/plan.txt"),
                                                  1, std::string("plan.txt"), false, std::nullopt, c.given).code,
                  1);
        StorageServiceLogic::startBatch(true);
        ASSERT_TRUE(waitForUpload("/FILE/up/plan.txt"));
        // The request is recorded when it arrives, which may be before the file is replaced;
        // waiting for the content makes the check of the right read the finished state.
        ASSERT_TRUE(ns::RunLoop::current().runUntil([&] { return tree().content(ann(), "/FILE/up/plan.txt") == "new"; },
                                                    ns::now() + 20.0));
        for (const auto& sent : uploadsTo("/FILE/up/plan.txt")) EXPECT_EQ(sent.header("x-qvr-editpermission"), c.sent);
        const auto node = tree().find(ann(), "/FILE/up/plan.txt");
        ASSERT_TRUE(node);
        // In the "given" case old and new right are both 1, so this line alone would not notice a
        // lost header; the header check above does.
        EXPECT_EQ(node->attributes.editPermission, c.kept);
    }
}

TEST_F(StorageServiceLogicTransfersTest, NewMemoInterfaceSendsChatAndMemoAtOnceWithTheirVersion) {
    const std::map<std::string, std::string> versions = {{"/CHATPLAIN/room/1.txt", "2.1"},
                                                         {"/MEMOFILE/memo/1.txt", "2.0"}};
    for (const auto& [path, version] : versions) {
        server_->server().clearRequests();
        static_cast<void>(
            StorageServiceLogic::uploadFileNewMemoApi({'h', 'i'}, path, path, 2, std::string("1.txt"), true, std::nullopt));
        // Sent before the call returns, every request with the version.
        const auto sent = requestsTo(path);
        // This guard is needed because the loop below would pass without checking anything if no
        // request had been sent.
        ASSERT_FALSE(sent.empty()) << path;
        for (const auto& r : sent) EXPECT_EQ(r.header("x-qvr-api-version"), version) << path;
    }
    // Elsewhere a memo of kind 2 is queued (answering 1) and carries 2.0.
    tree().addFolder(ann(), "/FOLDER/up");
    server_->server().clearRequests();
    // The batch is stopped first, so that the empty request list below proves queueing and not
    // merely that the thread had been slow.
    StorageServiceLogic::forceStopBatch();
    EXPECT_EQ(StorageServiceLogic::uploadFileNewMemoApi({'h', 'i'}, "/FILE/up/m.txt", std::string("/FILE/up/m.txt"), 2,
                                                        std::string("m.txt"), true, std::nullopt).code,
              1);
    EXPECT_TRUE(requestsTo("/FILE/up/m.txt").empty());
    StorageServiceLogic::startBatch(true);
    ASSERT_TRUE(waitForUpload("/FILE/up/m.txt"));
    EXPECT_EQ(uploadsTo("/FILE/up/m.txt")[0].header("x-qvr-api-version"), "2.0");
}

// A remote path that cannot be sent as meant (an empty part: it would name another place; not
// escaped: no request can carry it) is refused at once, whatever the upload: nothing is queued or
// sent. A sendable one of each kind goes.
TEST_F(StorageServiceLogicTransfersTest, AnUnsendablePathIsRefusedBeforeAnythingIsQueuedOrSent) {
    using Outcome = StorageServiceLogic::UploadOutcome;
    tree().addFolder(ann(), "/FOLDER/up");
    // With the batch stopped nothing leaves the queue, so the growth counted per case is exact;
    // entries taken out meanwhile would make the unsigned difference wrap.
    StorageServiceLogic::forceStopBatch();
    struct Case {
        const char* path;
        bool sendable;
    };
    // "/FILE/up/" has an empty last part and "/FILE//2026/12/a.txt" an empty middle one. The blank
    // and the line break are not escaped, while the same blank written as %20 can be sent.
    const Case cases[] = {{"/FILE/up/a.txt", true},
                          {"/FILE/up/a%20b.txt", true},
                          {"/FILE/up/", false},
                          {"/FILE//2026/12/a.txt", false},
                          {"", false},
                          {"/FILE/up/a b.txt", false},
                          {"/FILE/up/a\nb.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server_->server().clearRequests();
        const auto queuedBefore = commonAppDelegate::cloudSrv()->batchQueue()->size();
        const auto memory = StorageServiceLogic::uploadFile({'x'}, c.path, std::string(c.path), 2, std::string("a.txt"),
                                                            true, std::nullopt);
        const auto picture = StorageServiceLogic::uploadImage({'j'}, c.path, std::nullopt, nullptr);
        // The memo tree's uploads are sent at once.
        const std::string memoPath = *c.path ? std::string("/MEMOFILE") + c.path : std::string();
        const auto sentAtOnce = StorageServiceLogic::uploadFileNewMemoApi({'m'}, memoPath, memoPath, 2,
                                                                          std::string("a.txt"), true, std::nullopt);
        const std::size_t queued = commonAppDelegate::cloudSrv()->batchQueue()->size() - queuedBefore;
        if (c.sendable) {
            EXPECT_EQ(memory.outcome, Outcome::queued);
            EXPECT_EQ(picture.outcome, Outcome::queued);
            // Whether the server takes the memo is not the point, so any outcome but the refusal
            // of the path will do.
            EXPECT_NE(sentAtOnce.outcome, Outcome::badPath);
            // The two are the memory upload and the picture; the memo went straight to the server
            // and does not enter the queue.
            EXPECT_EQ(queued, 2u);
        } else {
            EXPECT_EQ(memory.outcome, Outcome::badPath);
            EXPECT_EQ(picture.outcome, Outcome::badPath);
            EXPECT_EQ(sentAtOnce.outcome, Outcome::badPath);
            EXPECT_FALSE(memory.done());
            EXPECT_EQ(queued, 0u);
            // The empty queue covers the two queued kinds; the empty request list covers the memo,
            // which would have gone out directly.
            EXPECT_TRUE(server_->server().requests().empty());
        }
    }
}

TEST_F(StorageServiceLogicTransfersTest, QueuedUploadsCarryTheirOptionsAndAreSentByTheBatchThread) {
    tree().addFolder(ann(), "/FOLDER/up");
    tree().addFile(ann(), "/FILE/up/pic.jpg", "old picture");
    auto client = commonAppDelegate::cloudSrv();
    StorageServiceLogic::forceStopBatch();

    // A picture saved again (kind 1, existing): queued, 1, and "being uploaded".
    EXPECT_EQ(StorageServiceLogic::uploadFile({'n', 'e', 'w'}, "/FILE/up/pic.jpg", std::string("/FILE/up/pic.jpg"), 1,
                                              std::string("pic.jpg"), false, std::nullopt).code,
              1);
    EXPECT_TRUE(commonAppDelegate::isUploading("/FILE/up/pic.jpg"));
    // A chat picture without creation date.
    const Options chat = {{"isChatUploadPic", "1"}};
    EXPECT_EQ(StorageServiceLogic::uploadImage({'j', 'p', 'g'}, "/FILE/up/chat.jpg", std::nullopt, &chat).code, 1);
    // A device file, new, without creation date.
    const std::string local = Path::fullPathOfTempFile("rec.m4a", std::string("do_not_delete_moved"));
    // The upload is given a path and not bytes, so the file has to exist before the call.
    ASSERT_TRUE(ns::FileManager::writeFile(local, std::string_view("audio"), true));
    EXPECT_EQ(StorageServiceLogic::uploadFileByFile(local, "/FILE/up/rec.m4a", 3, std::string("rec.m4a"), true,
                                                    std::nullopt, std::nullopt).code,
              1);
    EXPECT_TRUE(uploadsTo("/FILE/up/pic.jpg").empty());

    // The queued commands and their options.
    std::map<std::string, std::map<std::string, std::string>> queued;
    {
        // The batch lock guards the queue against the batch thread. The enclosing block releases
        // it before the batch is started further down, as the thread needs it to take its entries.
        std::lock_guard lock(client->batchLock());
        for (const auto& entry : *client->batchQueue()) {
            // A queue entry holds just the name of the file in which its command is kept; the
            // options have to be read back from there, as the batch thread will find them.
            auto command = CloudServiceCommand::read2Cmd(entry->fileName().value_or(""));
            ASSERT_TRUE(command);
            // The options are copied under the server path, so the checks below no longer depend
            // on the commands or on the order of the queue.
            queued[command->inputParameter()->remoteFileName().value_or("")] = *command->inputParameter()->cmdOption();
        }
    }
    // Three entries under three paths; this also ensures that the lookups below find an entry
    // instead of making an empty one.
    ASSERT_EQ(queued.size(), 3u);
    const auto& re = queued["/FILE/up/pic.jpg"];
    // A file saved again names its author but no owner, so the existing owner is not replaced; the
    // new recording further down does carry one.
    EXPECT_FALSE(re.contains("owner"));
    EXPECT_EQ(re.at("author"), "ann");
    EXPECT_EQ(re.at("for_post_remoteFileName"), "/FILE/up/pic.jpg");
    EXPECT_TRUE(re.contains("for_post_creationdate"));
    const auto& pic = queued["/FILE/up/chat.jpg"];
    EXPECT_EQ(pic.at("x-qvr-uptype"), "2");
    EXPECT_EQ(pic.at("x-qvr-api-version"), "2.1");
    // All three uploads were made without a creation date. For the chat picture that means none is
    // sent at all, whereas the recording gets one filled in.
    EXPECT_FALSE(pic.contains("creationdate"));
    EXPECT_FALSE(pic.contains("modifydate"));
    EXPECT_FALSE(pic.contains("for_post_creationdate"));
    const auto& rec = queued["/FILE/up/rec.m4a"];
    EXPECT_TRUE(rec.contains("creationdate"));
    EXPECT_TRUE(rec.contains("for_post_creationdate"));
    EXPECT_EQ(rec.at("owner"), "ann");

    // The batch thread sends them; the options arrive as headers.
    StorageServiceLogic::startBatch(true);
    ASSERT_TRUE(waitForUpload("/FILE/up/chat.jpg"));
    EXPECT_EQ(uploadsTo("/FILE/up/chat.jpg")[0].header("x-qvr-uptype"), "2");
    // The option that was absent in the queue must be absent on the wire too: a default header
    // added while sending would undo the chat picture's rule.
    EXPECT_FALSE(uploadsTo("/FILE/up/chat.jpg")[0].header("x-qvr-creationdate"));
    ASSERT_TRUE(waitForUpload("/FILE/up/pic.jpg"));
    ASSERT_TRUE(waitForUpload("/FILE/up/rec.m4a"));
    EXPECT_TRUE(uploadsTo("/FILE/up/rec.m4a")[0].header("x-qvr-creationdate"));
}

}  // namespace
