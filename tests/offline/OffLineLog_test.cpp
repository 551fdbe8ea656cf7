// The offline access log: the record text, the company-id fallback, the limits, the queue file and
// the one-by-one upload against the emulator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/offline/OffLineLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "tests/offline/OfflineTestSupport.h"

namespace {

// The system clock, except that sleeps return at once: they are counted and may run a hook (the
// log pauses 1 s after every record).
class NoSleepClock final : public ns::Clock {
public:
    // A fixed time of zero means none is set, so fix(0) goes back to the system clock.
    double now() const override { return fixedNow_ > 0 ? fixedNow_ : system_.now(); }
    // The hook runs on the sleeping thread before the sleep returns, which lets a test change the
    // surroundings between two records.
    void sleepFor(double seconds) override {
        slept_ += seconds;
        if (onSleep) onSleep();
    }
    // Timed waits still take real time; only sleepFor() is cut short.
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                   const std::function<bool()>& pred) override {
        return system_.waitUntil(cv, lock, deadline, pred);
    }
    double slept() const { return slept_; }
    // Only while no request runs: deadlines are taken from now().
    void fix(double t) { fixedNow_ = t; }
    std::function<void()> onSleep;

private:
    ns::SystemClock system_;
    double slept_ = 0;
    double fixedNow_ = 0;
};

// Sun, 13 Dec 2026 21:57:51 +0900.
constexpr double kSampleTime = 1797166671.0;

// Reads the file itself and not a log's memory, so a test can compare the two. A missing or
// unreadable file also gives an empty list, so a test that needs the file to exist must check that
// separately. An item that is not a text becomes a marker, so that it spoils a comparison and is
// not lost.
std::vector<std::string> readQueueFile() {
    std::vector<std::string> out;
    const auto value = ns::PropertyList::readFile(OffLineLog::queueFilePath());
    if (!value || !value->asArray()) return out;
    for (const auto& item : *value->asArray()) out.push_back(item.asString() ? *item.asString() : "<not a text>");
    return out;
}

// Call it before freshLog(), as the log takes its queue from the file. The folder is created first
// because a new test device may not have it. A failed assertion here ends only this helper; the
// test goes on but is marked as failed.
void writeQueueFile(const std::vector<std::string>& records) {
    ns::Value::Array array(records.begin(), records.end());
    const std::string path = OffLineLog::queueFilePath();
    ASSERT_TRUE(ns::FileManager::createDirectory(path.substr(0, path.rfind('/')), true));
    ASSERT_TRUE(ns::PropertyList::writeFile(ns::Value(array), path));
}

class OffLineLogTest : public offlinetest::OfflineServerTest {
protected:
    void SetUp() override {
        offlinetest::OfflineServerTest::SetUp();
        clock_ = std::make_shared<NoSleepClock>();
        // The clock is in force while this object lives. It is put in place after the base has set
        // up and is released before the base tears down.
        scopedClock_ = std::make_unique<ns::ScopedClock>(clock_);
        record()->setKigyoID(std::string("K-ACME"));
        record()->setUserKey(std::string("U-ann"));
        // Without an authorization text, the company id in a record can only be the one set above.
        record()->setAuthorization(std::nullopt);
    }
    void TearDown() override {
        scopedClock_.reset();
        offlinetest::OfflineServerTest::TearDown();
    }
    std::shared_ptr<ConfigInfo> record() { return commonAppDelegate::configDefine(); }
    // A log over the queue file as it is now.
    static std::unique_ptr<OffLineLog> freshLog() { return std::make_unique<OffLineLog>(); }
    // The records the emulator stored, in order of arrival. A refused request is not among them,
    // though requestsTo() counts it.
    std::vector<std::string> serverRecords() {
        std::vector<std::string> out;
        for (const auto& r : server_->endpoint().offlineLog().records()) out.push_back(r.text);
        return out;
    }
    // The time text is kSampleTime in Japan time, so a record the log makes with the clock fixed
    // there equals this one in full.
    static std::string sampleRecord(const std::string& path) {
        return OffLineLog::createJsonOfflineLogKK("K-ACME", "U-ann", "localfile", "read", path,
                                                  "Sun, 13 Dec 2026 21:57:51 +0900");
    }

    std::shared_ptr<NoSleepClock> clock_;
    std::unique_ptr<ns::ScopedClock> scopedClock_;
};

TEST_F(OffLineLogTest, RecordTextIsExactAndEscapesAsJson) {
    // The spaces after colons and commas are part of the expected text, so output from an ordinary
    // JSON writer with other spacing would not match.
    EXPECT_EQ(sampleRecord("Offline/My Folder/a \"b\".pdf"),
              "{\"KK\": \"K-ACME\", \"UK\": \"U-ann\", \"Type\": \"localfile\", \"Act\": \"read\", "
              "\"FP\": \"Offline/My Folder/a \\\"b\\\".pdf\", \"LAT\": \"Sun, 13 Dec 2026 21:57:51 +0900\"}");

    struct Case {
        std::string path;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"a\\b", "a\\\\b"},
        {"tab\there", "tab\\there"},
        {"line\nfeed\r", "line\\nfeed\\r"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x1f\b\f", "\\u0001\\u001f\\b\\f"},
        {"/slash/日本語", "/slash/日本語"},
    };
    for (const auto& c : cases) {
        const std::string text = sampleRecord(c.path);
        // The closing quote and comma are part of the search, so a value with anything added at
        // its end is not found.
        EXPECT_NE(text.find("\"FP\": \"" + c.written + "\", "), std::string::npos) << text;
        // With false as the last argument a bad text gives a discarded value and no exception, so
        // the failure can show the text. Parsing then has to give back the path that went in.
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        EXPECT_EQ(parsed.at("FP").get<std::string>(), c.path);
    }
}

TEST_F(OffLineLogTest, AddedRecordCarriesTheIdsThePathAndTheJapanTimeAndIsWrittenToTheQueueFile) {
    auto log = freshLog();
    // Fixed only while the record is made, so that its LAT field can be compared as text.
    clock_->fix(kSampleTime);
    log->createJsonAndSaveOfflineLogFP("Offline/Briefcase/x.pdf");
    clock_->fix(0);
    const std::vector<std::string> expected = {sampleRecord("Offline/Briefcase/x.pdf")};
    EXPECT_EQ(log->logNeedUploadArray(), expected);
    EXPECT_EQ(readQueueFile(), expected);
    // Another log (the next launch) reads it back.
    EXPECT_EQ(freshLog()->logNeedUploadArray(), expected);

    log->deleteOfflineLogFile();
    EXPECT_TRUE(log->logNeedUploadArray().empty());
    // Emptying the queue leaves a file with an empty list. readQueueFile() would be just as empty
    // with no file there, hence this check.
    ASSERT_TRUE(ns::FileManager::fileExists(OffLineLog::queueFilePath()));
    EXPECT_TRUE(readQueueFile().empty());
}

TEST_F(OffLineLogTest, CompanyIdFallsBackToTheThirdAuthorizationField) {
    struct Case {
        std::optional<std::string> kigyoID;
        std::optional<std::string> authorization;
        std::optional<std::string> kk;  // none: no record
    };
    // The authorization is split at its colons. "a:b:c:d" gives "c" when the company id is empty
    // or not set. "a:b:c" has only three fields and is not accepted, and in "a:b::d" the third
    // field is empty, so neither makes a record. A company id that is set wins over the
    // authorization.
    const std::vector<Case> cases = {
        {"K1", "a:b:c:d", "K1"},
        {"", "a:b:c:d", "c"},
        {std::nullopt, "a:b:c:d:e", "c"},
        {"", "a:b:c", std::nullopt},
        {"", "a:b::d", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        record()->setKigyoID(c.kigyoID);
        record()->setAuthorization(c.authorization);
        OffLineLog log;
        // The new log starts with the record the previous case left in the file, so the queue is
        // emptied first.
        log.deleteOfflineLogFile();
        log.createJsonAndSaveOfflineLogFP("p");
        const auto queued = log.logNeedUploadArray();
        if (!c.kk) {
            EXPECT_TRUE(queued.empty()) << c.authorization.value_or("(none)");
            continue;
        }
        ASSERT_EQ(queued.size(), 1u) << c.authorization.value_or("(none)");
        EXPECT_EQ(nlohmann::json::parse(queued[0]).at("KK").get<std::string>(), *c.kk);
    }
}

TEST_F(OffLineLogTest, NothingIsAddedWithoutUserKeyOrPathOrOnANearlyFullDisk) {
    OffLineLog log;
    log.createJsonAndSaveOfflineLogFP("");
    // With 10000 as the second number, 99 stops the record and 101 in the next setting lets it
    // through, so the limit lies between them.
    StorageServiceLogic::setDocumentsFileSystemSourceForTesting([] { return ns::FileSystemAttributes{99, 10000}; });
    log.createJsonAndSaveOfflineLogFP("p");
    EXPECT_TRUE(log.logNeedUploadArray().empty());
    StorageServiceLogic::setDocumentsFileSystemSourceForTesting([] { return ns::FileSystemAttributes{101, 10000}; });
    log.createJsonAndSaveOfflineLogFP("p");
    EXPECT_EQ(log.logNeedUploadArray().size(), 1u);
    log.deleteOfflineLogFile();
    // The disk setting that lets records through is still in force, so only the empty user key can
    // be what stops this one.
    record()->setUserKey(std::string());
    log.createJsonAndSaveOfflineLogFP("p");
    EXPECT_TRUE(log.logNeedUploadArray().empty());
    EXPECT_TRUE(readQueueFile().empty());
}

TEST_F(OffLineLogTest, QueueHoldsAtMostFifteenHundredRecords) {
    // Starting one below the limit from the file leaves just two records to add. The copies are
    // identical, and each one counts towards the limit.
    writeQueueFile(std::vector<std::string>(OffLineLog::kMaxRecords - 1, sampleRecord("old")));
    auto log = freshLog();
    ASSERT_EQ(log->logNeedUploadArray().size(), OffLineLog::kMaxRecords - 1);
    log->createJsonAndSaveOfflineLogFP("the 1500th");
    // The queue is full by now. The new record is turned away and the oldest is not pushed out, so
    // "the 1500th" stays last.
    log->createJsonAndSaveOfflineLogFP("the 1501st");
    const auto queued = log->logNeedUploadArray();
    ASSERT_EQ(queued.size(), OffLineLog::kMaxRecords);
    EXPECT_NE(queued.back().find("the 1500th"), std::string::npos);
    EXPECT_EQ(readQueueFile().size(), OffLineLog::kMaxRecords);
}

TEST_F(OffLineLogTest, DamagedQueueFileGivesAnEmptyQueue) {
    const std::string path = OffLineLog::queueFilePath();
    ASSERT_TRUE(ns::FileManager::createDirectory(path.substr(0, path.rfind('/')), true));
    // The list breaks off inside its first text, as a write cut short would leave it.
    ASSERT_TRUE(ns::FileManager::writeFile(path, std::string_view("<plist><array><string>cut"), true));
    EXPECT_TRUE(freshLog()->logNeedUploadArray().empty());
}

TEST_F(OffLineLogTest, UploadSendsOneRecordPerRequestAndDropsIdenticalCopies) {
    const std::string r = sampleRecord("same"), s = sampleRecord("other");
    // One request for r settles both copies, so three queued records make two requests.
    writeQueueFile({r, r, s});
    auto log = freshLog();
    log->uploadLogic();
    EXPECT_EQ(serverRecords(), (std::vector<std::string>{r, s}));
    EXPECT_TRUE(log->logNeedUploadArray().empty());
    EXPECT_TRUE(readQueueFile().empty());
    // Two requests with a pause of 1 s after each: the removed copy adds no pause.
    EXPECT_DOUBLE_EQ(clock_->slept(), 2.0);
    for (const auto& post : requestsTo("/OFFLINE_LOG")) EXPECT_EQ(post.header("x-qvr-app-type"), "offlinelog");
}

TEST_F(OffLineLogTest, RecordRefusedAsNotAcceptableIsDroppedLikeAStoredOne) {
    writeQueueFile({sampleRecord("refused")});
    // Only the first request gets the 406.
    server_->server().setFault("/OFFLINE_LOG", emu::Fault{.status = 406, .times = 1});
    auto log = freshLog();
    log->uploadLogic();
    // The request did go out and the server stored nothing, yet the record leaves the queue, so it
    // is not sent again.
    EXPECT_EQ(requestsTo("/OFFLINE_LOG").size(), 1u);
    EXPECT_TRUE(serverRecords().empty());
    EXPECT_TRUE(log->logNeedUploadArray().empty());
}

TEST_F(OffLineLogTest, FailedRecordsGoBackToTheEndAndTheCallStopsWhenOnlyTheyRemain) {
    const std::string a = sampleRecord("a"), b = sampleRecord("b"), c = sampleRecord("c");
    writeQueueFile({a, b, c});
    // The first two requests fail and the third succeeds. The queue goes from a, b, c to b, c, a,
    // then to c, a, b, and after c is stored to a, b. Both of those have already failed in this
    // call, so it ends there.
    server_->server().setFault("/OFFLINE_LOG", emu::Fault{.status = 500, .times = 2});
    auto log = freshLog();
    log->uploadLogic();
    // Three requests for three records: a failed record is not tried a second time within one
    // call, which would otherwise go on for as long as the server keeps failing.
    EXPECT_EQ(requestsTo("/OFFLINE_LOG").size(), 3u);
    EXPECT_EQ(serverRecords(), std::vector<std::string>{c});
    EXPECT_EQ(log->logNeedUploadArray(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(readQueueFile(), (std::vector<std::string>{a, b}));

    // The next call sends them.
    log->uploadLogic();
    // The fault covered two requests and is used up, so a and b arrive now, after c.
    EXPECT_EQ(serverRecords(), (std::vector<std::string>{c, a, b}));
    EXPECT_TRUE(log->logNeedUploadArray().empty());
}

TEST_F(OffLineLogTest, FailedRecordKeepsEveryIdenticalCopy) {
    const std::string r = sampleRecord("twice");
    writeQueueFile({r, r});
    // With a server error both copies must come back, whereas a stored record takes its copies
    // with it.
    server_->server().setFault("/OFFLINE_LOG", emu::Fault{.status = 500});
    auto log = freshLog();
    log->uploadLogic();
    // Sent once, both accesses kept for the next call.
    EXPECT_EQ(requestsTo("/OFFLINE_LOG").size(), 1u);
    EXPECT_EQ(log->logNeedUploadArray(), (std::vector<std::string>{r, r}));
}

TEST_F(OffLineLogTest, UploadStopsOnTheSignInScreenAndWithoutNetwork) {
    const std::string a = sampleRecord("a"), b = sampleRecord("b");
    writeQueueFile({a, b});
    auto log = freshLog();
    // The sign-in screen comes up while the first record is being sent.
    clock_->onSleep = [this] { delegate_->setIsLoginView(true); };
    // The pause, and with it the hook, comes after the first request. So a is already stored when
    // the sign-in screen shows, and b is left in the queue unsent.
    log->uploadLogic();
    // Otherwise the next pause would bring the sign-in screen up again.
    clock_->onSleep = nullptr;
    EXPECT_EQ(serverRecords(), std::vector<std::string>{a});
    EXPECT_EQ(log->logNeedUploadArray(), std::vector<std::string>{b});

    // The sign-in screen is taken away, so that only the missing network can hold back the second
    // call.
    delegate_->setIsLoginView(false);
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    log->uploadLogic();
    // Put back before the checks, so that a failing check cannot leave the override in place for
    // later tests.
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    EXPECT_EQ(serverRecords().size(), 1u);
    EXPECT_EQ(log->logNeedUploadArray(), std::vector<std::string>{b});
}

TEST_F(OffLineLogTest, DataManagerKeepsTheLogAndThePolicyEmptiesIt) {
    // The cast gives access to the log's own methods and is null if the manager keeps another kind
    // of object.
    auto log = std::dynamic_pointer_cast<OffLineLog>(manager_->offlineLog());
    ASSERT_TRUE(log);
    record()->setDisableOffLineLog(false);
    log->createJsonAndSaveOfflineLogFP("kept");
    auto& center = ns::NotificationCenter::defaultCenter();
    // The value travels as text: "0" leaves the records alone, while "1" sets the flag in the
    // settings and empties both the queue in memory and its file.
    center.post("NOTIFICATION_DISABLE_OFFLINELOG", nullptr, ns::Value::dictionary({{"disableOffLineLog", "0"}}));
    EXPECT_EQ(log->logNeedUploadArray().size(), 1u);
    center.post("NOTIFICATION_DISABLE_OFFLINELOG", nullptr, ns::Value::dictionary({{"disableOffLineLog", "1"}}));
    EXPECT_TRUE(record()->disableOffLineLog());
    EXPECT_TRUE(log->logNeedUploadArray().empty());
    EXPECT_TRUE(readQueueFile().empty());
}

}  // namespace
