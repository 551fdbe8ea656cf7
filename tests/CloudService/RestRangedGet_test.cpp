// The REST adaptor's ranged GET against the emulator: the request's URL and headers in their
// order, and how each kind of answer is judged (only 2xx is data; 416 after the first byte is
// the end of the file; error bodies never reach the buffer), time-out, cancel and progress.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/ProgressDelegate.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/CloudService/RestTestSupport.h"

namespace {

namespace R = CloudServiceResult;
using downloadtest::kMiB;
using Options = RestStorageServiceAdaptor::Options;

// Keeps the latest fraction and the number of reports. The members are atomic because a report may
// come from a thread other than the test's. The initial -1 lies outside the range of a fraction,
// so it cannot be mistaken for a report.
class RecordingProgress : public ProgressDelegate {
public:
    void setProgress(float progress) override {
        last.store(progress);
        ++calls;
    }
    std::atomic<float> last{-1};
    std::atomic<int> calls{0};
};

class RestRangedGetTest : public resttest::RestFixture {
protected:
    // The base SetUp has to come first, since the file route is built from the fixture's server()
    // and home(). That is also why files_ is a pointer and not a direct member.
    void SetUp() override {
        RestFixture::SetUp();
        files_ = std::make_unique<downloadtest::FileRoute>(server(), home() / "files", "/");
    }

    // One ranged GET of the path into buffer_, made on the test's (main) thread or, with
    // onWorker_, on a thread of its own as the offline engine and the queues make theirs.
    std::int64_t get(const std::string& path, std::uint64_t start = 0, Options options = {},
                     std::optional<ns::Date> lastGetDate = std::nullopt,
                     const std::weak_ptr<ProgressDelegate>& progress = {}, std::int64_t total = 0) {
        // Captures by reference and moves options away, so it may run only once per call; the two
        // branches below see to that. The piece length is fixed at kMiB, so a start of kMiB asks
        // for the second piece.
        const auto run = [&] {
            return adaptor().get(path, buffer_, std::string("file"), start, kMiB, progress, total,
                                 static_cast<std::int64_t>(start),
                                 std::make_shared<Options>(std::move(options)), lastGetDate);
        };
        if (!onWorker_) return run();
        // Stays in place if the worker never stores a verdict, so that cannot pass for a real
        // result.
        std::int64_t result = R::kNotRun;
        std::thread worker([&] {
            // Set inside the worker because the setting belongs to the calling thread; setting it
            // on the test's thread would not reach the worker.
            ns::net::HttpRequest::setCallingThreadRunsTransfers(true);  // as the offline batch thread
            result = run();
        });
        // The join must precede the return: the worker refers to locals of this call, and result
        // may be read only once it has finished.
        worker.join();
        return result;
    }
    // EXPECT does not end the test, so a missing request must still give something to return. The
    // default Request then makes the caller's checks fail instead of reading from an empty vector.
    emu::Request onlyRequest() {
        auto requests = server().requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? emu::Request{} : requests.back();
    }
    std::string bufferText() const { return std::string(buffer_->begin(), buffer_->end()); }
    // Each answer of judgedCases() as the GET judges it, and what it leaves in the buffer.
    void judgeEveryCase();

    std::unique_ptr<downloadtest::FileRoute> files_;
    std::shared_ptr<ns::Data> buffer_ = std::make_shared<ns::Data>();
    bool onWorker_ = false;
};

// One answer of the server and its expected outcome. start is the offset asked for, and appended
// tells whether the body must end up in the buffer.
struct JudgedCase {
    int status;
    std::string body;
    std::uint64_t start;
    std::int64_t result;
    bool appended;
};

// For most rows the status alone decides. A 409 is told apart by the Code in its body: copy
// source, copy destination or a plain conflict. A 416 depends on start: at kMiB it is success with
// nothing appended, at 0 a failure. 302 and 503 share the general kFailure, while 403, 404 and 500
// have results of their own.
const std::vector<JudgedCase>& judgedCases() {
    static const std::vector<JudgedCase> cases = {
        {200, "whole", 0, R::kSuccess, true},
        {206, "piece", kMiB, R::kSuccess, true},
        {304, "", 0, R::kNotModified, false},
        {404, "<Error><Code>NoSuchKey</Code></Error>", 0, R::kNotFound, false},
        {409, "<Error><Code>FileStatusError_isCopySource</Code></Error>", 0, R::kCopySourceBusy, false},
        {409, "<Error><Code>FileStatusError_isCopyDest</Code></Error>", 0, R::kCopyDestBusy, false},
        {409, "<Error><Code>Other</Code></Error>", 0, R::kConflict, false},
        {416, "<Error><Code>InvalidRange</Code></Error>", kMiB, R::kSuccess, false},
        {416, "<Error><Code>InvalidRange</Code></Error>", 0, R::kFailure, false},
        {302, "moved", 0, R::kFailure, false},
        {403, "<Error><Code>SuspendAccount</Code></Error>", 0, R::kForbidden, false},
        {500, "<Error><Code>Internal</Code></Error>", 0, R::kServerError, false},
        {503, "<Error><Code>Busy</Code></Error>", 0, R::kFailure, false},
    };
    return cases;
}

void RestRangedGetTest::judgeEveryCase() {
    for (const JudgedCase& c : judgedCases()) {
        SCOPED_TRACE(testing::Message() << c.status << " at " << c.start);
        // The handler captures its case by value, so it owns the status and body it sends and does
        // not depend on the loop variable.
        server().addRoute("GET", "/FILE/judged", [c](const emu::Request&) {
            return emu::Response::text(c.status, c.body, "text/xml");
        });
        // The buffer starts with known bytes so that both outcomes can be seen: the 206 case must
        // give "oldpiece", and the 404 case must leave "old" without any of the error XML.
        buffer_->assign({'o', 'l', 'd'});
        EXPECT_EQ(get("/FILE/judged", c.start), c.result);
        EXPECT_EQ(bufferText(), c.appended ? "old" + c.body : std::string("old"));
    }
}

TEST_F(RestRangedGetTest, HeadersComeInTheProtocolOrder) {
    files_->put("/FILE/a.bin", "abc");
    // The same moment as the timestamp option below, which is in milliseconds: 784111777 seconds
    // against 784111777000. The option goes out as x-qvr-timestamp, and this date as
    // If-Modified-Since.
    const ns::Date cached(784111777);
    ASSERT_EQ(get("/FILE/a.bin", 0,
                  {{"timestamp", "784111777000"},
                   {"x-qvr-request-type", "list"},
                   {"x-qvr-access-time", "42"},
                   {"x-qvr-by-key", "0"},
                   {"x-qvr-api-version", "2.0"},
                   {"x-qvr-pb-type", "3"}},
                  cached),
              R::kSuccess);
    const emu::Request request = onlyRequest();
    EXPECT_EQ(request.target, "/FILE/a.bin");

    // Headers outside this set are skipped, so only the relative order of these names is fixed.
    // The match is case-sensitive, which also pins spellings such as the lower-case "range".
    const std::set<std::string> watched = {"x-qvr-timestamp",
                                           "x-qvr-request-type",
                                           "x-qvr-last-access-time",
                                           "x-qvr-by-key",
                                           "Date",
                                           "x-qvr-app-type",
                                           "Authorization",
                                           "X-Device-Id",
                                           "x-qvr-api-version",
                                           "x-qvr-pb-type",
                                           "range",
                                           "If-Modified-Since"};
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
        if (watched.count(name)) names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "x-qvr-timestamp", "x-qvr-request-type", "x-qvr-last-access-time", "x-qvr-by-key",
                         "Date", "x-qvr-app-type", "Authorization", "X-Device-Id", "x-qvr-api-version",
                         "x-qvr-pb-type", "range", "If-Modified-Since"}));
    EXPECT_EQ(request.header("x-qvr-timestamp"), "784111777000");
    // The option x-qvr-access-time goes out under another name, x-qvr-last-access-time.
    EXPECT_EQ(request.header("x-qvr-last-access-time"), "42");
    EXPECT_EQ(request.header("x-qvr-app-type"), "file");
    // The range end is inclusive: 0 + 1048576 - 1 = 1048575.
    EXPECT_EQ(request.header("range"), "bytes=0-1048575");
    EXPECT_EQ(request.header("If-Modified-Since"), rfc1123String(cached));
    EXPECT_EQ(request.header("x-qvr-css-version"), std::nullopt);
}

// Which extra headers and which URL each kind of path gets.
TEST_F(RestRangedGetTest, PathKindsShapeTheRequest) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // Must be stored before the requests are made. The share-folder case below asks for
    // "/SHAREFOLDER/secret%20dir"; its decoded name matches this entry, so the request goes to
    // /SHAREFOLDER/F-77.
    defaults->setObject(ns::Value::dictionary({{"/secret dir", ns::Value("F-77")}}), "ACLFolder_key");
    const std::string token = BrandSettings::shared()->departmentListToken();
    const auto userList =
        CommandFactory::makeGetUserListCommand(std::string("K1"), std::string("a/b c"), nullptr);
    // The path is taken from the command itself, so the case covers what the command really passes
    // to the GET, including the slash and space in "a/b c" that must arrive as %2F and %20.
    const std::string userListPath = *userList->inputParameter()->remoteFileName();

    // In range and headers an empty optional means that the header must be absent, not that it
    // goes unchecked.
    struct Case {
        std::string path;
        std::uint64_t start;
        Options options;
        std::string target;
        std::optional<std::string> range;
        std::vector<std::pair<std::string, std::optional<std::string>>> headers;
    };
    // The first range is 2 * 1048576 = 2097152 up to 3145728 - 1. A rendered PDF page and the
    // NotAddRangeHeader option go without a range. In the share-folder case the caller's
    // x-qvr-by-key of "0" must give way to "1", because the name was replaced by a key.
    const Case cases[] = {
        {"/FILE/big.bin", 2 * kMiB, {}, "/FILE/big.bin", "bytes=2097152-3145727", {}},
        {"/FILE/a.bin", 0, {{"NotAddRangeHeader", "1"}}, "/FILE/a.bin", std::nullopt, {}},
        {"/PDF/FILE/doc.pdf?pageno=3", 0, {}, "/PDF/FILE/doc.pdf?pageno=3", std::nullopt, {}},
        {"/FILE/SHAREFOLDER/team/x.txt", 0, {}, "/SHAREFILE/team/x.txt", "bytes=0-1048575", {}},
        {"/SEARCH/?q=1", 0, {}, "/SEARCH/?q=1", "bytes=0-1048575", {{"x-qvr-css-version", "4.0.0"}}},
        {"/SHARESEARCH?q=1", 0, {}, "/SHARESEARCH?q=1", "bytes=0-1048575", {{"x-qvr-css-version", "4.0.0"}}},
        {"/SHAREFOLDER/secret%20dir",
         0,
         {{"x-qvr-by-key", "0"}},
         "/SHAREFOLDER/F-77",
         "bytes=0-1048575",
         {{"x-qvr-api-version", "1.0"}, {"x-qvr-by-key", "1"}}},
        {userListPath,
         0,
         {},
         "/Varnholt/KemServlet/Manager/Organize/K1/a%2Fb%20c",
         "bytes=0-1048575",
         {{"Authorization", token}, {"Organize-Type", "OJVWY-CDVJSV"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // onlyRequest() expects exactly one request, so those of earlier cases must go first. The
        // result of the GET is ignored, as only the request matters here.
        server().clearRequests();
        get(c.path, c.start, c.options);
        const emu::Request request = onlyRequest();
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("range"), c.range);
        for (const auto& [name, value] : c.headers) EXPECT_EQ(request.header(name), value) << name;
        // header() gives a single value and would not show a second Authorization. The count
        // proves that the user list's own token replaces the usual one instead of joining it.
        int authorizations = 0;
        for (const auto& header : request.headers) authorizations += header.first == "Authorization";
        EXPECT_EQ(authorizations, 1);
    }
}

TEST_F(RestRangedGetTest, FirstPageImageMayGoWithoutValidator) {
    files_->put("/PDF/FILE/doc.pdf", "jpeg");
    // Three requests with the same cached date: page 1 with the option, page 2 with it, and page 1
    // without it. Only the first may lack If-Modified-Since, so the option alone or the page
    // number alone is not enough.
    const ns::Date cached(1'600'000'000);
    get("/PDF/FILE/doc.pdf?pageno=1", 0, {{"isNotUseCacheForPDFFirst", "1"}}, cached);
    get("/PDF/FILE/doc.pdf?pageno=2", 0, {{"isNotUseCacheForPDFFirst", "1"}}, cached);
    get("/PDF/FILE/doc.pdf?pageno=1", 0, {}, cached);
    auto requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("If-Modified-Since"), std::nullopt);
    EXPECT_EQ(requests[1].header("If-Modified-Since"), rfc1123String(cached));
    EXPECT_EQ(requests[2].header("If-Modified-Since"), rfc1123String(cached));
}

// Each answer and what it gives; an answer that is not data leaves the buffer as it was.
TEST_F(RestRangedGetTest, AnswersAreJudgedByStatus) {
    judgeEveryCase();
}

TEST_F(RestRangedGetTest, DataAnswerPostsItsPolicyHeadersAndPageCount) {
    files_->put("/PDF/FILE/doc.pdf", "jpeg-1");
    files_->setExtraHeaders({{"x-qvr-pdf-page-count", "12"}, {"X-Qvr-Usecache", "1"}});
    // Has to exist before the GET, because the notifications are posted in the course of that
    // call.
    resttest::NotificationRecorder recorder({"NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", "USE_CACHE_CHANGE"});
    ASSERT_EQ(get("/PDF/FILE/doc.pdf?pageno=1"), R::kSuccess);
    EXPECT_EQ(bufferText(), "jpeg-1");
    auto pages = recorder.named("NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].userInfo["pageCount"].stringValue(), "12");
    EXPECT_EQ(recorder.named("USE_CACHE_CHANGE").size(), 1u);
}

TEST_F(RestRangedGetTest, StalledAnswerTimesOut) {
    // Keeps the test short: the stalled answer never completes, so the call returns only once this
    // limit has passed.
    adaptor().setRequestTimeoutSeconds(0.3);
    emu::Fault stall;
    stall.stall = true;
    server().setFault("/FILE/slow", stall);
    EXPECT_EQ(get("/FILE/slow"), R::kTimedOut);
    EXPECT_TRUE(buffer_->empty());
}

TEST_F(RestRangedGetTest, DroppedBodyIsNotData) {
    files_->put("/FILE/cut.bin", downloadtest::makeBytes(200000));
    emu::Fault cut;
    // The connection ends after 1000 of the 200000 bytes. Those 1000 must not reach the buffer, or
    // a caller would take a torn piece for data.
    cut.dropAfterBodyBytes = 1000;
    server().setFault("/FILE/cut.bin", cut);
    EXPECT_EQ(get("/FILE/cut.bin"), R::kFailure);
    EXPECT_TRUE(buffer_->empty());
}

// An empty buffer lends its storage to the answer: the pieces of a download land in the same
// memory one after the other.
TEST_F(RestRangedGetTest, EmptyBufferKeepsItsStorageForTheAnswer) {
    files_->put("/FILE/two.bin", downloadtest::makeBytes(2 * kMiB));
    buffer_->reserve(kMiB);
    // The address is taken after reserve(), when there is room for a full piece. An answer
    // collected elsewhere and swapped in would have the right bytes but fail the address check in
    // the loop.
    const std::uint8_t* storage = buffer_->data();
    for (std::uint64_t start : {std::uint64_t{0}, kMiB}) {
        buffer_->clear();
        ASSERT_EQ(get("/FILE/two.bin", start), R::kSuccess);
        EXPECT_EQ(bufferText(), downloadtest::makeBytes(2 * kMiB).substr(start, kMiB));
        EXPECT_EQ(buffer_->data(), storage);
    }
    // A buffer that holds bytes already gets the answer appended.
    ASSERT_EQ(get("/FILE/two.bin", kMiB), R::kSuccess);
    // The loop left the second piece of 1 MiB in the buffer, and this GET appends the same piece
    // again, which makes 2 MiB.
    EXPECT_EQ(buffer_->size(), 2 * kMiB);
}

TEST_F(RestRangedGetTest, CancelFlagEndsTheWaitUnlessOfflineGet) {
    files_->put("/FILE/a.bin", "abc");
    // Raised before the GET starts, so the wait finds it without any timing between threads.
    requestCancelFlag.store(true);
    EXPECT_EQ(get("/FILE/a.bin"), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());  // taken by the wait it ended
    EXPECT_TRUE(buffer_->empty());

    requestCancelFlag.store(true);
    EXPECT_EQ(get("/FILE/a.bin", 0, {{"isOfflineGet", "1"}}), R::kSuccess);
    EXPECT_TRUE(requestCancelFlag.load());  // left for the next wait
    EXPECT_EQ(bufferText(), "abc");
}

TEST_F(RestRangedGetTest, ProgressCoversTheWholeFile) {
    files_->put("/FILE/p.bin", downloadtest::makeBytes(3 * kMiB));
    auto progress = std::make_shared<RecordingProgress>();
    ASSERT_EQ(get("/FILE/p.bin", kMiB, {}, std::nullopt, progress, 3 * kMiB), R::kSuccess);
    EXPECT_GT(progress->calls.load(), 0);
    // The GET starts at 1 MiB and fetches 1 MiB of a 3 MiB file, so the last report is (1 + 1) /
    // 3. Counting only this answer's bytes would end at 1/3 or 1.
    EXPECT_FLOAT_EQ(progress->last.load(), 2.0f / 3.0f);

    // Without a total the answer's length is the whole.
    files_->put("/FILE/small.bin", downloadtest::makeBytes(4000));
    ASSERT_EQ(get("/FILE/small.bin", 0, {}, std::nullopt, progress, 0), R::kSuccess);
    EXPECT_FLOAT_EQ(progress->last.load(), 1.0f);
}

// From a worker thread that runs its transfers (the offline engine's batch thread) a first piece
// runs on that thread, not on the network thread: the same verdicts, time-out and cancel flag as
// from the main thread, its progress reported there.
TEST_F(RestRangedGetTest, OnAWorkerThreadTheRequestRunsThereAlike) {
    // From here on get() starts a thread for each call, so the same table of answers is judged on
    // the other path.
    onWorker_ = true;
    judgeEveryCase();

    // Collects the threads that report progress. The lock is needed because a report from an
    // unexpected thread, the very thing this is meant to catch, could arrive at the same time as
    // another.
    struct ThreadProgress : ProgressDelegate {
        void setProgress(float) override {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        std::mutex mutex;
        std::set<std::thread::id> threads;
    };
    files_->put("/FILE/p.bin", downloadtest::makeBytes(4000));
    auto progress = std::make_shared<ThreadProgress>();
    std::thread::id worker;
    // Made by hand and not through get(), because the test needs the id of the thread that makes
    // the call.
    std::thread probe([&] {
        ns::net::HttpRequest::setCallingThreadRunsTransfers(true);
        worker = std::this_thread::get_id();
        // The judged cases leave "old" in the buffer; without this the size below would be 4003
        // and not 4000.
        buffer_->clear();
        EXPECT_EQ(adaptor().get("/FILE/p.bin", buffer_, std::string("file"), 0, kMiB, progress, 4000, 0,
                                std::make_shared<Options>(), std::nullopt),
                  R::kSuccess);
    });
    probe.join();
    EXPECT_EQ(buffer_->size(), 4000u);
    // Fails if another thread reported as well, and also if there was no report at all.
    EXPECT_EQ(progress->threads, std::set<std::thread::id>{worker});

    // Lowered only now, so the short limit does not apply to the transfers above.
    adaptor().setRequestTimeoutSeconds(0.3);
    emu::Fault stall;
    stall.stall = true;
    server().setFault("/FILE/slow", stall);
    buffer_->clear();
    EXPECT_EQ(get("/FILE/slow"), R::kTimedOut);
    EXPECT_TRUE(buffer_->empty());

    files_->put("/FILE/a.bin", "abc");
    // Raised on the test's thread and taken by the wait on the worker, which shows that the flag
    // is shared between threads and not kept per thread.
    requestCancelFlag.store(true);
    EXPECT_EQ(get("/FILE/a.bin"), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(buffer_->empty());
}

}  // namespace
