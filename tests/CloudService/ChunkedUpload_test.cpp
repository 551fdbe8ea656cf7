// The chunked resumable upload against the emulator on loopback: the status query, the chunk
// requests and their headers, resume at the server's offset, the 416 resume waits on a manual
// clock, the answers, cancel through the upload queue's stop flag and memory uploads.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/security/Digest.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/CloudService/RestTestSupport.h"

namespace {

namespace R = CloudServiceResult;
namespace fs = std::filesystem;
using downloadtest::kMiB;
using downloadtest::makeBytes;

// Finds the first "key=" in the query and returns the text up to the next '&', without
// percent-decoding: "md5=ab&size=3" with key "size" gives "3". The search is a plain substring
// match, so a key must not also be the ending of another parameter's name. A missing key and an
// empty value both give "".
std::string queryValue(const std::string& query, const std::string& key) {
    const std::string needle = key + "=";
    std::size_t at = query.find(needle);
    if (at == std::string::npos) return "";
    at += needle.size();
    // Without a later '&', find returns npos; npos - at is still at least as long as the rest of
    // the query, so substr simply runs to the end.
    return query.substr(at, query.find('&', at) - at);
}

// The storage server's side of uploads: partial contents held by target and MD5, the status
// answer "<offset>", appends at the held offset, 416 with the held offset for any other start,
// and the file committed when whole.
class UploadRoute {
public:
    // The handlers capture this, so the route has to live as long as the server may still call
    // them. POST and PUT share one handler because the command's postOrPut changes the method, not
    // how the bytes are stored.
    explicit UploadRoute(emu::Server& server) {
        server.addRoute("GET", "/", [this](const emu::Request& r) { return status(r); });
        server.addRoute("POST", "/", [this](const emu::Request& r) { return chunk(r); });
        server.addRoute("PUT", "/", [this](const emu::Request& r) { return chunk(r); });
    }
    // Presets partial content as if an earlier upload had been broken off. The MD5 must be that of
    // the whole content, not of the held bytes, since that is what the upload puts in its query.
    void hold(const std::string& path, const std::string& md5, std::string bytes) {
        std::lock_guard lock(mutex_);
        // The key has to be built exactly as in status() and chunk(), path then '|' then MD5;
        // otherwise the status query finds nothing and reports offset 0.
        held_[path + "|" + md5] = std::move(bytes);
    }
    std::string committed(const std::string& path) {
        std::lock_guard lock(mutex_);
        return committed_.count(path) ? committed_[path] : "<none>";
    }
    // After the first chunk arrives, another client adds these bytes to the held content.
    void afterFirstChunkAppend(std::string bytes) {
        std::lock_guard lock(mutex_);
        // An empty string is the off state that chunk() tests for, so the append happens once and
        // is then cleared.
        appendAfterFirst_ = std::move(bytes);
    }
    // The chunk with this write-range start waits until release().
    void blockChunkAt(std::int64_t start) {
        std::lock_guard lock(mutex_);
        blockAt_ = start;
    }
    // Resets the blocked start to -1, which no chunk can have: the start is parsed from the text
    // before the first '-', so it never carries a minus sign. Harmless when nothing waits, which
    // lets TearDown call it after each test.
    void release() {
        std::lock_guard lock(mutex_);
        blockAt_ = -1;
        cv_.notify_all();
    }

private:
    // The offset is the number of bytes held for this path and MD5. A committed file has left
    // held_, so a query for it starts again at 0.
    emu::Response status(const emu::Request& r) {
        std::lock_guard lock(mutex_);
        auto it = held_.find(r.path + "|" + queryValue(r.query, "md5"));
        const std::size_t offset = it == held_.end() ? 0 : it->second.size();
        return emu::Response::text(200, "<Status><offset>" + std::to_string(offset) + "</offset></Status>");
    }

    // Handles one chunk under the lock, so comparing the offset, appending and committing form one
    // step for other requests. The lock is given up only inside the wait for a blocked chunk.
    emu::Response chunk(const emu::Request& r) {
        std::unique_lock lock(mutex_);
        // A request without the range header counts as starting at 0. Empty content is sent that
        // way, since it has no last byte to name.
        const std::string range = r.header("x-qvr-file-write-range").value_or("0-");
        const std::int64_t start = std::stoll(range.substr(0, range.find('-')));
        // The wait releases mutex_, so release() can get in while a chunk is held back. The
        // predicate is checked first, so a chunk that is not blocked passes straight through.
        cv_.wait(lock, [&] { return blockAt_ != start; });
        const std::string key = r.path + "|" + queryValue(r.query, "md5");
        // operator[] creates an empty entry for a new upload, whose size 0 then accepts a chunk
        // that starts at 0. An entry left empty by a refused chunk looks the same to status() as
        // no entry.
        std::string& held = held_[key];
        // Chunks must join on exactly. With 1048576 bytes held, a start of 0 or 2097152 is refused
        // and the answer names 1048576 as the place to go on.
        if (start != static_cast<std::int64_t>(held.size())) {
            emu::Response answer = emu::Response::text(416, "");
            answer.setHeader("X-Qvr-Offset-In-Database", std::to_string(held.size()));
            return answer;
        }
        held += r.body;
        if (!appendAfterFirst_.empty()) {
            held += appendAfterFirst_;
            appendAfterFirst_.clear();
        }
        const std::string size = queryValue(r.query, "size");
        // A request without a size is taken as the whole file and committed at once. With
        // size=3145728 the file is committed only when the third 1 MiB chunk brings the held bytes
        // to that number.
        if (size.empty() || held.size() == std::stoull(size)) {
            committed_[r.path] = held;
            // held refers into this map entry, so the copy into committed_ has to be made before
            // the erase.
            held_.erase(key);
        }
        return emu::Response::text(200, "");
    }

    // Guards all the fields below: tests set and read them while the server's handlers may be
    // running on other threads.
    std::mutex mutex_;
    std::condition_variable cv_;
    // Partial contents by "path|md5", so two different contents for one path do not mix;
    // committed_ is keyed by the path alone, and a later upload replaces the earlier one.
    std::map<std::string, std::string> held_;
    std::map<std::string, std::string> committed_;
    std::string appendAfterFirst_;
    std::int64_t blockAt_ = -1;
};

// Runs uploads through the real adaptor and engine against UploadRoute over plain HTTP. Resume
// waits are slept on a manual clock, so tests read them from totalSlept() instead of spending the
// time.
class ChunkedUploadTest : public resttest::RestFixture {
protected:
    bool useHttps() const override { return false; }

    // The base fixture comes first because the route and the connect URL both need its server. The
    // clock, the neighbour services and the resume wait are shared by the whole process, so they
    // are put back to a known state here.
    void SetUp() override {
        RestFixture::SetUp();
        ns::setClock(clock_);
        NeighbourServices::reset();
        // The wait grows over repeated 416 answers and is static, so a value left by an earlier
        // test would change the slept seconds that the tests add up.
        RestStorageServiceAdaptor::resetResumeWait();
        route_ = std::make_unique<UploadRoute>(server());
        auto cfg = std::make_shared<StorageServiceConfig>();
        cfg->setConnectUrl(server().baseUrl());
        // This limit sets the chunk size: 3 MiB of content goes out as 0-1048575, 1048576-2097151
        // and 2097152-3145727.
        cfg->setMaxUploadSize(kMiB);
        cfg->setMaxDownloadSize(kMiB);
        storage_ = std::make_shared<RestStorageServiceAdaptor>(cfg);
        engine_ = std::make_shared<CloudService>(storage_);
        // Uploads run only in this state; in the idle state the command ends with kNotRun and no
        // request is sent.
        engine_->setStatus(CloudService::kStatusSignedIn);
    }
    // Releases a chunk that may still be blocked before anything is torn down, so no handler is
    // left waiting. The manual clock is taken away last, after the engine and the adaptor that
    // sleep on it.
    void TearDown() override {
        route_->release();
        engine_.reset();
        storage_.reset();
        NeighbourServices::reset();
        RestFixture::TearDown();
        ns::setClock(nullptr);
    }

    // Builds the part common to file and memory uploads; the caller adds either a local file name
    // or memory data. A post of 0 sends the chunks with PUT, 1 with POST.
    std::shared_ptr<CloudServiceCommand> uploadCommand(const std::string& remote, const std::string& appType,
                                                       std::int64_t post = 1) {
        auto command = std::make_shared<CloudServiceCommand>();
        command->setCommandType(7);
        command->setApplicationType(appType);
        command->setPostOrPut(post);
        auto in = std::make_shared<CommandParameter>();
        in->setRemoteFileName(remote);
        // The dictionary is set even though it is empty, because tests write options straight
        // through cmdOption() and would otherwise dereference null.
        in->setCmdOption(std::make_shared<CommandParameter::OptionDictionary>());
        command->setInputParameter(in);
        return command;
    }
    // Writes the content to one fixed file under the test's home and remembers its path, so a test
    // can check afterwards whether the upload kept or removed it. A second call in the same test
    // overwrites that file.
    std::shared_ptr<CloudServiceCommand> fileCommand(const std::string& remote, const std::string& bytes) {
        localFile_ = (home() / "Documents" / "up.bin").string();
        downloadtest::writeFile(localFile_, bytes);
        auto command = uploadCommand(remote, "file");
        command->inputParameter()->setLocalFileName(localFile_);
        return command;
    }
    std::shared_ptr<CloudServiceCommand> memoryCommand(const std::string& remote, const std::string& bytes,
                                                       const std::string& appType = "file") {
        auto command = uploadCommand(remote, appType);
        command->inputParameter()->setMemoryData(std::make_shared<ns::Data>(bytes.begin(), bytes.end()));
        return command;
    }

    // Copies the recorded requests of one method in the order the server lists them, which lets
    // tests compare the sequence of chunk ranges.
    std::vector<emu::Request> requestsOf(const std::string& method) {
        std::vector<emu::Request> out;
        for (auto& r : server().requests()) {
            if (r.method == method) out.push_back(r);
        }
        return out;
    }

    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    std::unique_ptr<UploadRoute> route_;
    std::shared_ptr<RestStorageServiceAdaptor> storage_;
    std::shared_ptr<CloudService> engine_;
    // Set by fileCommand() and empty in tests that upload from memory.
    std::string localFile_;
};

// The server already holds the first of 3 MiB, so the status query answers 1048576 and two chunks
// remain. The same run checks the names, values and order of the headers built from the command's
// options.
TEST_F(ChunkedUploadTest, FileUploadResumesAtServerOffsetWithChunkHeadersInOrder) {
    const std::string content = makeBytes(3 * kMiB, 7);
    const std::string md5 = ns::md5Hex(content);
    route_->hold("/FILE/dir/a.bin", md5, content.substr(0, kMiB));
    auto command = fileCommand("/FILE/dir/a.bin", content);
    auto task = std::make_shared<TaskInfo>();
    command->setTask(task);
    auto& options = *command->inputParameter()->cmdOption();
    // Both uptype and x-qvr-uptype are given with different values to show which one wins: the
    // chunks carry 6. The values with ':', '/' and '=' show that names are percent-encoded.
    options = {{"ownername", "o:n"},
               {"creationdate", "cd"},
               {"owner", "ow"},
               {"author", "au"},
               {"authorname", "a/n"},
               {"timestamp", "17"},
               {"uptype", "5"},
               {"x-qvr-uptype", "6"},
               {"x-qvr-lock-userid", "lu"},
               {"x-qvr-lock-username", "l=n"},
               {"x-qvr-lock-flg", "1"},
               {"modifydate", "md"},
               {"editpermission", "1"},
               {"x-qvr-api-version", "2.0"}};

    ChunkedUpload::putByFile(*engine_, command);

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    // The uploaded size is the confirmed offset, so it includes the 1 MiB the server held before
    // this upload began, not just the two chunks sent.
    EXPECT_EQ(command->uploadedSize(), static_cast<std::int64_t>(3 * kMiB));
    EXPECT_TRUE(route_->committed("/FILE/dir/a.bin") == content);
    EXPECT_FALSE(std::filesystem::exists(localFile_)) << "a confirmed upload removes its local copy";
    // The upload itself takes the progress no further than 0.95, even when the last chunk has been
    // confirmed.
    EXPECT_FLOAT_EQ(task->progress(), 0.95f);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);

    const auto gets = requestsOf("GET");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].target, "/FILE/dir/a.bin?md5=" + md5);
    // The status query asks for a fixed range and names the app type folder, although the
    // command's own type is file; the chunks further down carry file.
    EXPECT_EQ(gets[0].header("range"), "bytes=0-10239");
    EXPECT_EQ(gets[0].header("x-qvr-app-type"), "folder");

    const auto posts = requestsOf("POST");
    ASSERT_EQ(posts.size(), 2u);
    // Both ends of a write range are inclusive, so the second chunk ends at 1048576 + 1048576 - 1
    // = 2097151.
    const std::vector<std::string> ranges = {"1048576-2097151", "2097152-3145727"};
    for (std::size_t i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(posts[i].target, "/FILE/dir/a.bin?md5=" + md5 + "&size=3145728");
        EXPECT_EQ(posts[i].header("x-qvr-file-write-range"), ranges[i]);
        EXPECT_EQ(posts[i].body.size(), kMiB);
    }
    // Keeps just the x-qvr- headers, as the HTTP layer adds others of its own. A vector of pairs,
    // not a map, so that order and duplicates count in the comparison.
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& [name, value] : posts[0].headers) {
        if (name.rfind("x-qvr-", 0) == 0) sent.emplace_back(name, value);
    }
    // The order is the upload's own and differs from that of the options above: uptype and the
    // write range come first, the app type last.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"x-qvr-uptype", "6"},         {"x-qvr-file-write-range", "1048576-2097151"},
        {"x-qvr-ownername", "o%3An"},  {"x-qvr-creationdate", "cd"},
        {"x-qvr-owner", "ow"},         {"x-qvr-author", "au"},
        {"x-qvr-authorname", "a%2Fn"}, {"x-qvr-timestamp", "17"},
        {"x-qvr-lock-userid", "lu"},   {"x-qvr-lock-username", "l%3Dn"},
        {"x-qvr-lock-flg", "1"},       {"x-qvr-modifydate", "md"},
        {"x-qvr-editpermission", "1"}, {"x-qvr-api-version", "2.0"},
        {"x-qvr-app-type", "file"}};
    EXPECT_EQ(sent, expected);
}

// Shows what is sent when options are absent. Without options a /MEMOCAT/ path posts uptype 1 and
// permission 0; permission "2" on a /FILE/ path turns into uptype 2 with no permission header; a
// PUT carries no uptype, while its permission "0" is sent as it is.
TEST_F(ChunkedUploadTest, DefaultHeadersByPathAndOptions) {
    struct Case {
        const char* path;
        const char* editPermission;  // nullptr: no option
        std::int64_t post;
        const char* upType;          // nullptr: none sent
        const char* permissionSent;  // nullptr: none sent
    };
    const Case cases[] = {
        {"/MEMOCAT/m.txt", nullptr, 1, "1", "0"},
        {"/FILE/x.txt", "2", 1, "2", nullptr},
        {"/FILE/y.txt", "0", 0, nullptr, "0"},
    };
    for (const Case& c : cases) {
        // Requests pile up on the server across the loop, so they are cleared for the count of one
        // chunk per case to hold.
        server().clearRequests();
        auto command = memoryCommand(c.path, "abc");
        command->setPostOrPut(c.post);
        if (c.editPermission) (*command->inputParameter()->cmdOption())["editpermission"] = c.editPermission;
        ChunkedUpload::putByMemory(*engine_, command);
        EXPECT_EQ(command->commandRes(), R::kSuccess) << c.path;
        const auto chunks = requestsOf(c.post ? "POST" : "PUT");
        ASSERT_EQ(chunks.size(), 1u) << c.path;
        EXPECT_EQ(chunks[0].header("x-qvr-uptype"),
                  c.upType ? std::optional<std::string>(c.upType) : std::nullopt)
            << c.path;
        EXPECT_EQ(chunks[0].header("x-qvr-editpermission"),
                  c.permissionSent ? std::optional<std::string>(c.permissionSent) : std::nullopt)
            << c.path;
        // The command sets no modifydate, so the value must come from the upload itself; only its
        // presence is checked.
        EXPECT_TRUE(chunks[0].header("x-qvr-modifydate").has_value()) << c.path;
    }
}

// Nine refusals in a row make the waits grow, and the tenth chunk reaches the route and succeeds.
TEST_F(ChunkedUploadTest, ResumeWaitsGrowOnRepeated416AndStartOverAfterOtherAnswers) {
    emu::Fault conflict;
    conflict.status = 416;
    // Offset 0 is what the route really holds, so each retry sends the whole content again from
    // the start and the last one fits.
    conflict.headers = {{"X-Qvr-Offset-In-Database", "0"}};
    conflict.method = "POST";
    conflict.times = 9;
    server().setFault("/FILE/w.txt", conflict);
    auto command = memoryCommand("/FILE/w.txt", "hello");

    ChunkedUpload::putByMemory(*engine_, command);

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(requestsOf("POST").size(), 10u);
    // The first wait is 6 seconds, the second 60, and from there it doubles up to a ceiling of
    // 1920, which the last three waits share: 7626 seconds in all.
    EXPECT_DOUBLE_EQ(clock_->totalSlept(), 6 + 60 + 120 + 240 + 480 + 960 + 1920 + 1920 + 1920);
    // The successful chunk puts the static wait back to its starting value, so the next conflict
    // begins at 6 seconds again.
    EXPECT_EQ(RestStorageServiceAdaptor::resumeWaitSeconds(), RestStorageServiceAdaptor::kInitialResumeWait);
    EXPECT_EQ(route_->committed("/FILE/w.txt"), "hello");
}

// The first chunk is accepted and the route then adds the second MiB by itself, holding 2097152
// bytes. The upload still sends 1048576-2097151, is refused with 416, waits once and goes on at
// 2097152.
TEST_F(ChunkedUploadTest, A416AfterASuccessContinuesFromTheServersOffset) {
    const std::string content = makeBytes(3 * kMiB, 3);
    route_->afterFirstChunkAppend(content.substr(kMiB, kMiB));
    auto command = fileCommand("/FILE/b.bin", content);

    ChunkedUpload::putByFile(*engine_, command);

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    std::vector<std::string> ranges;
    for (auto& r : requestsOf("POST")) ranges.push_back(r.header("x-qvr-file-write-range").value_or(""));
    // The middle range is the refused request; its bytes are not sent a second time.
    EXPECT_EQ(ranges, (std::vector<std::string>{"0-1048575", "1048576-2097151", "2097152-3145727"}));
    EXPECT_DOUBLE_EQ(clock_->totalSlept(), 6);
    EXPECT_TRUE(route_->committed("/FILE/b.bin") == content);
}

// Gives the first chunk one answer per row and checks the result code, the alert, the uploaded
// size and the wait. The content is the three bytes "abc", which decides which 416 offsets are
// possible.
TEST_F(ChunkedUploadTest, ChunkAnswers) {
    struct Case {
        int status;
        std::string body;
        emu::HeaderList headers;
        std::int64_t result;
        std::optional<std::string> alertTitle;
        // Sets the cmdType option to makeFolder. The result for a full storage stays the same, but
        // the user gets no alert.
        bool makeFolder = false;
        std::int64_t uploaded = 0;  // the command's uploadedSize afterwards
        double waited = 0;          // the resume wait slept on the clock
    };
    // A 409 that describes a lock has the same result code as an unknown conflict, but its body is
    // kept in the command so that the caller can read it.
    const std::string lock = "<LockFileResult><user>u</user></LockFileResult>";
    const Case cases[] = {
        {406, "", {}, R::kNotAcceptable, std::nullopt},
        {409, lock, {}, R::kRenameConflict, std::nullopt},
        {409, "<Error><Code>ResourceChanged</Code></Error>", {}, R::kResourceChanged, std::nullopt},
        {409,
         "<Error><Code>FileStatusError_isCopySource</Code></Error>",
         {},
         R::kCopySourceBusy,
         std::nullopt},
        {409, "<Error><Code>FileStatusError_isCopyDest</Code></Error>", {}, R::kCopyDestBusy, std::nullopt},
        {409, "<Error><Code>Other</Code></Error>", {}, R::kRenameConflict, std::nullopt},
        {413, "", {}, R::kTooLarge, ns::localizedString("message_upload_size_too_big")},
        {507, "", {}, R::kStorageFull, ns::localizedString("message_space_not_enough")},
        {507, "", {}, R::kStorageFull, std::nullopt, true},
        {410, "", {}, R::kGone, std::nullopt},
        {500, "", {}, R::kServerError, std::nullopt},
        {503, "", {}, R::kFailure, std::nullopt},
        {418, "", {}, R::kFailure, std::nullopt},
        // Offsets the content cannot have are refused at once, without the wait.
        {416, "", {{"X-Qvr-Offset-In-Database", "4"}}, R::kFailure, std::nullopt},
        {416, "", {{"X-Qvr-Offset-In-Database", "-1"}}, R::kFailure, std::nullopt},
        // The server already holds the whole content: done, nothing sent again.
        {416, "", {{"X-Qvr-Offset-In-Database", "3"}}, R::kSuccess, std::nullopt, false, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        NeighbourServices::clearRecordedAlerts();
        emu::Fault fault;
        fault.status = c.status;
        fault.body = c.body;
        fault.headers = c.headers;
        // Limited to POST so that the status query still reaches the route, which holds nothing
        // and answers offset 0.
        fault.method = "POST";
        server().setFault("/FILE/t.txt", fault);
        auto command = memoryCommand("/FILE/t.txt", "abc");
        if (c.makeFolder) (*command->inputParameter()->cmdOption())["cmdType"] = "makeFolder";
        server().clearRequests();
        RestStorageServiceAdaptor::resetResumeWait();
        // totalSlept() keeps adding up over the whole test, so each row looks at the difference.
        // With the wait reset just before, a row that waits once sleeps exactly 6 seconds.
        const double slept = clock_->totalSlept();

        ChunkedUpload::putByMemory(*engine_, command);

        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_EQ(command->uploadedSize(), c.uploaded);
        EXPECT_DOUBLE_EQ(clock_->totalSlept() - slept, c.waited);
        EXPECT_EQ(requestsOf("POST").size(), 1u) << "a chunk is never sent twice";
        if (c.body == lock) {
            EXPECT_EQ(command->commandRestringWhenErr(), lock);
        }
        const auto alerts = NeighbourServices::recordedAlerts();
        if (c.alertTitle) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].title, c.alertTitle);
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
}

// The offset of a 416 is the integer value of "X-Qvr-Offset-In-Database": a header that is
// missing or holds no number means the server holds nothing, and the upload starts over after
// the wait.
TEST_F(ChunkedUploadTest, A416ResumesAtTheIntegerValueOfItsOffsetHeader) {
    struct Case {
        std::optional<std::string> header;  // nullopt: no header
        const char* resumedRange;           // the write range of the chunk after the 416
    };
    // " 2xyz" reads as 2 and "+3" as 3, so the next chunk of the five-byte "hello" starts there
    // and still ends at 4. The other rows read as 0.
    const Case cases[] = {
        {std::nullopt, "0-4"}, {"", "0-4"}, {"abc", "0-4"}, {" 2xyz", "2-4"}, {"+3", "3-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or("(no header)"));
        server().clearRequests();
        RestStorageServiceAdaptor::resetResumeWait();
        emu::Fault conflict;
        conflict.status = 416;
        if (c.header) conflict.headers = {{"X-Qvr-Offset-In-Database", *c.header}};
        conflict.method = "POST";
        // Only the first chunk gets the made-up answer; what follows is answered by the route from
        // what it really holds.
        conflict.times = 1;
        server().setFault("/FILE/h.txt", conflict);
        const double slept = clock_->totalSlept();
        auto command = memoryCommand("/FILE/h.txt", "hello");

        ChunkedUpload::putByMemory(*engine_, command);

        EXPECT_EQ(command->commandRes(), R::kSuccess);
        const auto posts = requestsOf("POST");
        // At least two, because the route holds nothing. For " 2xyz" the chunk 2-4 is refused with
        // the true offset 0, and a third request sends 0-4. That row also waits twice, which is
        // why the slept time below is a lower bound.
        ASSERT_GE(posts.size(), 2u);
        EXPECT_EQ(posts[0].header("x-qvr-file-write-range"), "0-4");
        EXPECT_EQ(posts[1].header("x-qvr-file-write-range"), c.resumedRange);
        EXPECT_GE(clock_->totalSlept() - slept, 6) << "the resume wait comes first";
        EXPECT_EQ(route_->committed("/FILE/h.txt"), "hello");
    }
}

// The local copy is deleted only after the server has confirmed the whole content, so a failure
// leaves it for another attempt. The upload stops at the first refused chunk, hence one alert for
// a file of two chunks.
TEST_F(ChunkedUploadTest, FailedFileUploadKeepsTheLocalFile) {
    emu::Fault full;
    full.status = 507;
    full.method = "POST";
    server().setFault("/FILE/f.bin", full);
    auto command = fileCommand("/FILE/f.bin", makeBytes(2 * kMiB));

    ChunkedUpload::putByFile(*engine_, command);

    EXPECT_EQ(command->commandRes(), R::kStorageFull);
    EXPECT_TRUE(std::filesystem::exists(localFile_));
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
}

// The content is 100 bytes, so 5000, -1 and 101 lie outside it and fail before any chunk is sent.
// Error statuses on the query end the upload as well, and the 401 with its code also raises an
// alert.
TEST_F(ChunkedUploadTest, StatusQueryAnswersAndOffsetsOutsideTheContent) {
    struct Case {
        int status;  // 0: the route's own answer with body
        std::string body;
        std::int64_t result;
        bool deviceAlert;
    };
    const Case cases[] = {
        {200, "<offset>5000</offset>", R::kFailure, false},
        {200, "<offset>-1</offset>", R::kFailure, false},
        {200, "<offset> 101</offset>", R::kFailure, false},
        {401, "<Error><Code>PE001</Code></Error>", R::kNotAuthorized, true},
        {404, "", R::kFailure, false},
        {500, "", R::kFailure, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " " + std::to_string(c.status));
        server().clearRequests();
        NeighbourServices::clearRecordedAlerts();
        emu::Fault fault;
        fault.status = c.status;
        fault.body = c.body;
        fault.method = "GET";
        server().setFault("/FILE/s.txt", fault);
        auto command = memoryCommand("/FILE/s.txt", std::string(100, 'x'));

        ChunkedUpload::putByMemory(*engine_, command);

        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_TRUE(requestsOf("POST").empty()) << "nothing is sent to an offset the content cannot have";
        EXPECT_EQ(NeighbourServices::recordedAlerts().size(), c.deviceAlert ? 1u : 0u);
    }

    // A status answer without the element starts at 0.
    server().clearFaults();
    // An answer for one query only. The chunk starts at 0, which matches the route's empty store,
    // so the content is committed in one request.
    server().setFault("/FILE/s.txt",
                      emu::Fault{.status = 200, .body = "<Status/>", .times = 1, .method = "GET"});
    auto command = memoryCommand("/FILE/s.txt", "xyz");
    ChunkedUpload::putByMemory(*engine_, command);
    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(route_->committed("/FILE/s.txt"), "xyz");
}

// The status answer's offset is the integer value of the element's text: leading blanks, a sign
// and the leading digits count, and a text without them means 0.
TEST_F(ChunkedUploadTest, StatusOffsetIsTheIntegerValueOfItsText) {
    // The content is 100 bytes, so ranges end at 99. A null range marks the row where the offset
    // equals the length, 100: success without a single chunk.
    const std::pair<const char*, const char*> cases[] = {
        {"<offset>12abc</offset>", "12-99"}, {"<offset> +7 </offset>", "7-99"},
        {"<offset>abc</offset>", "0-99"},    {"<offset></offset>", "0-99"},
        {"<offset>100</offset>", nullptr},
    };
    for (const auto& [body, firstRange] : cases) {
        SCOPED_TRACE(body);
        server().clearRequests();
        server().clearFaults();
        server().setFault("/FILE/o.txt",
                          emu::Fault{.status = 200, .body = body, .times = 1, .method = "GET"});
        auto command = memoryCommand("/FILE/o.txt", std::string(100, 'x'));

        ChunkedUpload::putByMemory(*engine_, command);

        const auto posts = requestsOf("POST");
        if (!firstRange) {
            // The server holds everything already.
            EXPECT_EQ(command->commandRes(), R::kSuccess);
            EXPECT_TRUE(posts.empty());
            continue;
        }
        ASSERT_FALSE(posts.empty());
        // Only the first range is checked. For offsets 12 and 7 the route holds nothing and
        // refuses the chunk, so further requests follow from its real offset.
        EXPECT_EQ(posts[0].header("x-qvr-file-write-range"), firstRange);
    }
}

// A command read back from a command file sends only files of the temporary store's work folders:
// a stored path that leads anywhere else is a missing file, and that file is neither sent nor
// deleted.
TEST_F(ChunkedUploadTest, ReadBackUploadSendsOnlyFilesOfTheTemporaryWorkFolders) {
    const std::string tmp = PathLocalStore::temporaryDirectory();
    struct Case {
        std::string local;
        std::int64_t result;
    };
    // The rows cover a file outside the store, two store folders that are not work folders, a path
    // that starts in a work folder but climbs out through "..", and two work folders that are
    // allowed.
    const Case cases[] = {
        {(home() / "secret.txt").string(), R::kLocalFileMissing},
        {tmp + "/do_not_delete_config/ConfigInfo.xml", R::kLocalFileMissing},
        {tmp + "/do_not_delete_command/x.cmd", R::kLocalFileMissing},
        {tmp + "/do_not_delete_moved/../../secret.txt", R::kLocalFileMissing},
        {tmp + "/do_not_delete_moved/photo.jpg", R::kSuccess},
        {tmp + "/do_not_delete_bin/picked.bin", R::kSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        server().clearRequests();
        // The file is created where the path really leads, while the command keeps the text with
        // its ".." parts. So the refused file does exist, and the result cannot come from a file
        // that is simply absent.
        const fs::path file = fs::path(c.local).lexically_normal();
        fs::create_directories(file.parent_path());
        downloadtest::writeFile(file.string(), "private");
        auto command = uploadCommand("/FILE/r/" + file.filename().string(), "file");
        command->inputParameter()->setLocalFileName(c.local);
        // Going through the command file is what brings the limit into force: fileCommand()
        // uploads from Documents/up.bin, outside the work folders, and succeeds because that
        // command was never read back.
        auto readBack = CloudServiceCommand::read2Cmd(command->write2File(true));
        ASSERT_NE(readBack, nullptr);

        ChunkedUpload::putByFile(*engine_, readBack);

        EXPECT_EQ(readBack->commandRes(), c.result);
        if (c.result == R::kLocalFileMissing) {
            // The path is checked before the status query, so not even the file's MD5 goes out.
            EXPECT_TRUE(server().requests().empty());
            EXPECT_TRUE(fs::exists(file));
        } else {
            EXPECT_EQ(route_->committed("/FILE/r/" + file.filename().string()), "private");
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

// A missing file ends the upload before the status query, so the server sees nothing.
TEST_F(ChunkedUploadTest, MissingLocalFileGives29) {
    auto command = uploadCommand("/FILE/m.bin", "file");
    command->inputParameter()->setLocalFileName((home() / "nothing.bin").string());
    ChunkedUpload::putByFile(*engine_, command);
    EXPECT_EQ(command->commandRes(), R::kLocalFileMissing);
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(ChunkedUploadTest, NotRunOutsideTheSignedInState) {
    engine_->setStatus(CloudService::kStatusIdle);
    auto command = memoryCommand("/FILE/n.txt", "abc");
    ChunkedUpload::putByMemory(*engine_, command);
    EXPECT_EQ(command->commandRes(), R::kNotRun);
    EXPECT_TRUE(server().requests().empty());
}

// Blocks the second chunk on the server and sets the stop flag while it is under way. The command
// must end as cancelled with 1 MiB confirmed, in memory and in its command file, and a later
// attempt must complete it.
TEST_F(ChunkedUploadTest, StopFlagEndsTheChunkInFlightOffTheMainThreadAndKeepsTheConfirmedOffset) {
    const std::string content = makeBytes(3 * kMiB, 5);
    auto command = fileCommand("/FILE/c.bin", content);
    // The command is stored and told its own path so that the upload can write the confirmed
    // offset back to that file, which is read again below.
    const std::string commandFile = command->write2File(true);
    command->setLocalpath(commandFile);
    route_->blockChunkAt(static_cast<std::int64_t>(kMiB));

    // The flag is honoured only off the main thread, so the upload needs a thread of its own.
    std::thread worker([&] { ChunkedUpload::putByFile(*engine_, command); });
    ASSERT_TRUE(server().waitForRequests(3, 60));  // status query, first chunk, second chunk
    engine_->batch()->stopFlag().store(true);
    // Joined before the blocked chunk is released: the upload has to break off the request by
    // itself, not wait for its answer.
    worker.join();
    // Once released, the handler may still append the second chunk. The next attempt can therefore
    // find 1 or 2 MiB held, which is why only its final content is checked.
    route_->release();

    EXPECT_EQ(command->commandRes(), R::kCancelled);
    EXPECT_EQ(command->uploadedSize(), static_cast<std::int64_t>(kMiB));
    EXPECT_FALSE(engine_->batch()->stopFlag().load()) << "the upload that sees the flag takes it";
    EXPECT_TRUE(std::filesystem::exists(localFile_));
    auto stored = CloudServiceCommand::read2Cmd(commandFile);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->uploadedSize(), static_cast<std::int64_t>(kMiB));

    // The next attempt asks the server and sends only the rest.
    server().clearRequests();
    ChunkedUpload::putByFile(*engine_, command);
    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_TRUE(route_->committed("/FILE/c.bin") == content);
}

// On the main thread the flag is neither obeyed nor taken: the upload succeeds and the flag stays
// set for the upload it was meant for.
TEST_F(ChunkedUploadTest, StopFlagIsIgnoredOnTheMainThread) {
    engine_->batch()->stopFlag().store(true);
    auto command = memoryCommand("/FILE/main.txt", "abc");
    ChunkedUpload::putByMemory(*engine_, command);
    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_TRUE(engine_->batch()->stopFlag().load());
}

// Shows how type, kind and size pick the form of a memory upload. Type file asks for the status
// and sends chunks; kind 10 skips the query and sends all 3 MiB in one request despite the 1 MiB
// limit; type memo skips the query and the MD5.
TEST_F(ChunkedUploadTest, MemoryUploadShapes) {
    const std::string big = makeBytes(3 * kMiB, 9);
    struct Case {
        const char* name;
        std::string bytes;
        const char* appType;
        std::int64_t kind;
        std::size_t statusQueries;
        std::vector<std::string> ranges;  // "" for a chunk without the header
        bool md5Query;
    };
    const Case cases[] = {
        {"file in chunks", big, "file", 0, 1, {"0-1048575", "1048576-2097151", "2097152-3145727"}, true},
        {"kind 10 in one request", big, "file", 10, 0, {"0-3145727"}, true},
        {"empty content", "", "file", 0, 1, {""}, true},
        {"other application type", "abc", "memo", 0, 0, {"0-2"}, false},
    };
    // Gives each case its own path, so content committed by an earlier row cannot satisfy the
    // check of a later one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        const std::string path = "/FILE/mem" + std::to_string(n++) + ".bin";
        auto command = memoryCommand(path, c.bytes, c.appType);
        command->setUserInfo(c.kind);

        ChunkedUpload::putByMemory(*engine_, command);

        EXPECT_EQ(command->commandRes(), R::kSuccess);
        EXPECT_EQ(requestsOf("GET").size(), c.statusQueries);
        std::vector<std::string> ranges;
        for (auto& r : requestsOf("POST")) {
            ranges.push_back(r.header("x-qvr-file-write-range").value_or(""));
            EXPECT_EQ(r.query.find("md5=") != std::string::npos, c.md5Query);
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(command->uploadedSize(), static_cast<std::int64_t>(c.bytes.size()));
        if (c.md5Query) {
            EXPECT_TRUE(route_->committed(path) == c.bytes);
        }
    }
}

TEST_F(ChunkedUploadTest, FileMD5ReadsInPiecesAndFailsForMissingFiles) {
    // Two full pieces and 17 more bytes, so the digest has to carry over piece borders and take in
    // a short last piece.
    const std::string bytes = makeBytes(ChunkedUpload::kMD5PieceSize * 2 + 17);
    const auto path = home() / "md5.bin";
    downloadtest::writeFile(path, bytes);
    EXPECT_EQ(ChunkedUpload::fileMD5(path.string()), ns::md5Hex(bytes));
    EXPECT_EQ(ChunkedUpload::fileMD5((home() / "none").string()), std::nullopt);
}

}  // namespace
