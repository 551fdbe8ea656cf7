// What one client does never stops the emulator answering everyone else: a body is read only
// after its route and the sign-in took its head, goes to disk as it arrives, and what one user
// holds is bounded; idle connections end and never take the last descriptor; pictures are
// decoded on a lane of their own; a large copy writes its files, and the index is saved, without
// holding the tree. Each case runs an attack and awaits another user's answer meanwhile (a
// generous wait that fails the case by name; no duration is asserted).
#include <gtest/gtest.h>

#include <chrono>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/emulator/RawClient.h"
#include "tests/support/SourcePaths.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/StorageEndpoint.h"

namespace {

using emutest::RawClient;
using emutest::RawResponse;

const emu::UserRef kAttacker{"DEMO", "demo"};
const emu::UserRef kOther{"DEMO", "alice"};
// Long enough for a loaded machine; a server that does not answer fails the case by name.
constexpr double kGenerousWait = 60.0;

// Waits for a condition, checking it as it may change; false when the wait ran out.
template <class Condition>
bool waitUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kGenerousWait);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

struct UpWorld {
    // prepare: what the data folder holds before the emulator is made on it.
    explicit UpWorld(emu::Options options = {}, const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        if (prepare) prepare(dir.path());
        std::ofstream(dir / "accounts.json") << R"({"companies": [{"code": "DEMO", "users": [
            {"id": "demo", "password": "p1", "name": "Demo User"},
            {"id": "alice", "password": "p2", "name": "Alice Example"}]}]})";
        options.dataDir = dir.str();
        server = std::make_unique<emu::Server>(options);
        service = std::make_unique<emu::StorageService>(
            *server, emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json"));
        storage = std::make_unique<emu::StorageEndpoint>(*server, *service);
        storage->tree().addFile(kOther, "/FILE/mine.txt", "alice's own");
    }
    ~UpWorld() {
        storage->thumbnails().release();
        server->stop();
    }

    std::string authorization(const emu::UserRef& user) const {
        return service->account(user.companyCode, user.userId)->ids.authorization();
    }

    // A request on a connection of its own; nothing when no answer came within the wait.
    std::optional<RawResponse> ask(const emu::UserRef* user, const std::string& method, const std::string& target,
                                   std::vector<std::pair<std::string, std::string>> headers = {},
                                   const std::string& body = "") const {
        RawClient client(server->port());
        std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (user) text += "Authorization: " + authorization(*user) + "\r\n";
        for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
        if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        client.send(text + "\r\n" + body);
        return client.read(true, kGenerousWait);
    }

    // The other user's listing of her own folder, answered whole.
    bool otherIsAnswered() const {
        const auto answer = ask(&kOther, "GET", "/FOLDER");
        return answer && answer->status == 200 && answer->body.find("mine.txt") != std::string::npos;
    }

    testsupport::TempDir dir;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::StorageEndpoint> storage;
};

// A body is read only after its route and the sign-in took the head: a head announcing 250 MB
// without a session is answered 401 before a byte of it is sent. A signed-in user's bodies in
// flight and unfinished uploads are bounded (503 and 507 past them), the other user's upload goes on.
TEST(UpForEveryoneTest, BodiesAreTakenOnlyAfterTheHeadAndOneUserHoldsABoundedAmount) {
    UpWorld world;
    world.service->hooks().bodies->setLimits(512 * 1024, 8u << 20);
    world.storage->uploads().setHeldLimit(1u << 20);
    world.server->start();

    std::vector<std::unique_ptr<RawClient>> attack;
    for (int i = 0; i < 8; ++i) {
        attack.push_back(std::make_unique<RawClient>(world.server->port()));
        attack.back()->send("POST /FILE/big-" + std::to_string(i) +
                            ".bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 250000000\r\n\r\n");
        const auto refused = attack.back()->read(true, kGenerousWait);
        ASSERT_TRUE(refused) << "an unsigned 250 MB upload was not answered at its head";
        EXPECT_EQ(refused->status, 401);
    }
    EXPECT_TRUE(world.otherIsAnswered()) << "the other user was not answered while unsigned bodies came";

    // Signed in: a body in flight holds the budget until it is answered.
    RawClient inFlight(world.server->port());
    const std::string whole(400000, 'a');
    inFlight.send("POST /FILE/a.bin?md5=" + emu::md5Hex(whole) + "&size=400000 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Authorization: " + world.authorization(kAttacker) + "\r\nContent-Length: 400000\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return world.service->hooks().bodies->held("DEMO\ndemo") > 0; }))
        << "the first body in flight was never admitted";
    const auto second = world.ask(&kAttacker, "POST", "/FILE/b.bin?md5=" + emu::md5Hex("y") + "&size=9999999",
                                  {{"x-qvr-file-write-range", "0-399999"}}, std::string(400000, 'b'));
    ASSERT_TRUE(second) << "the second body in flight was not answered";
    EXPECT_EQ(second->status, 503) << second->body;
    // Its body sent and answered, the first gives its share back.
    inFlight.send(whole);
    const auto first = inFlight.read(true, kGenerousWait);
    ASSERT_TRUE(first) << "the first body in flight was not answered";
    EXPECT_EQ(first->status, 200) << first->body;
    ASSERT_TRUE(waitUntil([&] { return world.service->hooks().bodies->held("DEMO\ndemo") == 0; }));

    // Unfinished uploads past the user's bound: refused; the other user's upload is taken.
    const std::string piece(512 * 1024, 'p');
    const std::string range = "0-" + std::to_string(piece.size() - 1);
    std::vector<int> statuses;
    for (const char* name : {"c", "d", "e"}) {
        const auto answer = world.ask(&kAttacker, "POST",
                                      std::string("/FILE/") + name + ".bin?md5=" + emu::md5Hex(name) + "&size=9999999",
                                      {{"x-qvr-file-write-range", range}}, piece);
        ASSERT_TRUE(answer) << "an upload piece was not answered";
        statuses.push_back(answer->status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 507}));
    const auto others = world.ask(&kOther, "POST", "/FILE/o.bin?md5=" + emu::md5Hex(piece) + "&size=" +
                                                       std::to_string(piece.size()),
                                  {{"x-qvr-file-write-range", range}}, piece);
    ASSERT_TRUE(others) << "the other user's upload was not answered";
    EXPECT_EQ(others->status, 200) << others->body;
    EXPECT_EQ(world.storage->tree().content(kOther, "/FILE/o.bin"), piece);
    // The partials are kept on disk with their bytes.
    const auto partials = world.storage->uploads().partials();
    ASSERT_EQ(partials.size(), 2u);
    EXPECT_EQ(partials.front().bytes, piece);
}

// The biggest spool file below the data folder's ".spool/", in bytes.
std::uintmax_t largestSpooled(const testsupport::TempDir& dir) {
    std::uintmax_t largest = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / ".spool", ec)) {
        std::error_code sizeEc;
        if (entry.is_regular_file(sizeEc)) largest = std::max(largest, entry.file_size(sizeEc));
    }
    return largest;
}

// An upload's body goes to disk as it arrives, never held whole in memory: half of it sent, that
// half is in a spool file while the other user is answered; the rest sent, the upload is whole.
// A route that reads bodies in memory gets a long one read back whole.
TEST(UpForEveryoneTest, UploadBodiesGoToDiskAsTheyArrive) {
    UpWorld world;
    world.server->addRoute("POST", "/echo-length", [](const emu::Request& request) {
        return emu::Response::text(200, std::to_string(request.body.size()) + (request.spooled ? " spooled" : ""));
    });
    world.server->start();

    std::string content(8u << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    const std::size_t half = content.size() / 2;
    RawClient upload(world.server->port());
    upload.send("POST /FILE/whole.bin?md5=" + emu::md5Hex(content) + "&size=" + std::to_string(content.size()) +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + world.authorization(kAttacker) +
                "\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content.substr(0, half));
    EXPECT_TRUE(waitUntil([&] { return largestSpooled(world.dir) >= half; }))
        << "the first half of the body was not on disk while the rest was awaited";
    EXPECT_TRUE(world.otherIsAnswered()) << "the other user was not answered while an upload body came";
    upload.send(content.substr(half));
    const auto answer = upload.read(true, kGenerousWait);
    ASSERT_TRUE(answer) << "the upload was not answered";
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_TRUE(world.storage->tree().content(kAttacker, "/FILE/whole.bin") == content);

    const auto echoed = world.ask(nullptr, "POST", "/echo-length", {}, content.substr(0, 300000));
    ASSERT_TRUE(echoed) << "the in-memory route was not answered";
    EXPECT_EQ(echoed->body, "300000");
    // Answered, the request's spool file goes (the log keeps the bodies of its requests).
    world.server->clearRequests();
    EXPECT_TRUE(waitUntil([&] { return largestSpooled(world.dir) == 0; })) << "a spool file outlived its request";
}

// An upload that keeps coming is never cut, however long it takes in all: each piece renews the
// body's time limit (here the head's, 1 s). Each piece is sent once the one before is on disk, for
// well past the limit in all.
TEST(UpForEveryoneTest, AnUploadThatKeepsComingOutlastsItsTimeLimit) {
    emu::Options options;
    options.headTimeoutSeconds = 1;
    UpWorld world(options);
    world.server->start();
    constexpr std::size_t kPiece = 64 * 1024, kPieces = 40;
    std::string content(kPiece * kPieces, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 11 + i / 997) % 26);
    RawClient upload(world.server->port());
    upload.send("POST /FILE/slow.bin?md5=" + emu::md5Hex(content) + "&size=" + std::to_string(content.size()) +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + world.authorization(kAttacker) +
                "\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n");
    const auto began = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    for (std::size_t k = 0; k + 1 < kPieces; ++k) {
        upload.send(content.substr(sent, kPiece));
        sent += kPiece;
        ASSERT_TRUE(waitUntil([&] { return largestSpooled(world.dir) >= sent; })) << "piece " << k << " did not arrive";
        // Spread over about three limits: the pieces come, the whole takes longer than the limit.
        const auto due = began + std::chrono::milliseconds(75 * static_cast<int>(k + 1));
        std::this_thread::sleep_until(due);
    }
    ASSERT_GT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << "the upload did not outlast the limit";
    upload.send(content.substr(sent));
    const auto answer = upload.read(true, kGenerousWait);
    ASSERT_TRUE(answer) << "an upload that kept coming was cut";
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_TRUE(world.storage->tree().content(kAttacker, "/FILE/slow.bin") == content);
}

// Idle connections of one client end after the head's time limit, and at the descriptor limit
// the one that waited longest gives way: the other user is answered.
TEST(UpForEveryoneTest, IdleConnectionsEndAndNeverTakeTheLastDescriptor) {
    emu::Options options;
    options.maxConnections = 16;
    options.headTimeoutSeconds = 600;
    UpWorld world(options);
    world.server->start();

    // The process's descriptors: what it has open now and 170 more; 110 idle connections.
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = std::min<rlim_t>(before.rlim_max, static_cast<rlim_t>(open + 170));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    bool answered = false;
    std::string failure;
    std::vector<int> idle;
    try {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(world.server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 110; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            idle.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
        }
        answered = world.otherIsAnswered();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    for (int fd : idle) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(idle.size(), 110u);
    EXPECT_TRUE(answered) << "the other user was not answered while idle connections held the descriptors " << failure;
}

TEST(UpForEveryoneTest, AConnectionThatSendsNoHeadEnds) {
    emu::Options options;
    options.headTimeoutSeconds = 0.2;
    UpWorld world(options);
    world.server->start();
    RawClient idle(world.server->port());
    idle.send("GET /FOLDER HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // the head never ends
    EXPECT_TRUE(idle.closedByPeer(kGenerousWait)) << "a connection without a whole head was kept";
    EXPECT_TRUE(world.otherIsAnswered());
}

// Thumbnails are made on the slow lane: with every lane thread held in a thumbnail, the other
// user is answered.
TEST(UpForEveryoneTest, ThumbnailsHeldOnTheirLaneLeaveTheOthersAnswered) {
    UpWorld world;
    world.storage->tree().addFile(kAttacker, "/FILE/p.gif", "GIF89a");
    auto& gate = world.storage->thumbnails();
    gate.hold();
    world.server->start();
    std::vector<std::future<std::optional<RawResponse>>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::async(std::launch::async, [&] { return world.ask(&kAttacker, "GET", "/FILE/p.gif?thumbnail=64x64"); }));
    ASSERT_TRUE(gate.waitForWaiting(2, kGenerousWait)) << "the thumbnails did not reach the gate";
    EXPECT_TRUE(world.otherIsAnswered()) << "the other user was not answered while thumbnails were held";
    gate.release();
    for (auto& answer : held) {
        const auto got = answer.get();
        ASSERT_TRUE(got) << "a thumbnail was not answered once released";
        EXPECT_EQ(got->status, 200);
    }
}

// A large copy writes its files without holding the tree: halted after its first file, the
// other user is answered; let go, the copy is whole.
TEST(UpForEveryoneTest, ALargeCopyLeavesTheOthersAnswered) {
    UpWorld world;
    for (int i = 0; i < 20; ++i)
        world.storage->tree().addFile(kAttacker, "/FILE/big/f" + std::to_string(i) + ".txt", std::string(1000, 'a' + i % 26));
    std::mutex lock;
    std::condition_variable changed;
    bool halted = false;
    bool go = false;
    world.storage->tree().setCopyPauseForTesting([&] {
        std::unique_lock held(lock);
        halted = true;
        changed.notify_all();
        changed.wait(held, [&] { return go; });
    });
    world.server->start();
    auto copy = std::async(std::launch::async, [&] {
        return world.ask(&kAttacker, "PUT", "/FOLDER/big-copy", {{"x-qvr-copy-src", "/FOLDER/big"}});
    });
    {
        std::unique_lock held(lock);
        ASSERT_TRUE(changed.wait_for(held, std::chrono::duration<double>(kGenerousWait), [&] { return halted; }))
            << "the copy never wrote its first file";
    }
    const bool answered = world.otherIsAnswered();
    {
        std::lock_guard held(lock);
        go = true;
    }
    changed.notify_all();
    EXPECT_TRUE(answered) << "the other user was not answered during a large copy";
    const auto done = copy.get();
    ASSERT_TRUE(done) << "the copy was not answered";
    EXPECT_EQ(done->status, 200) << done->body;
    EXPECT_EQ(world.storage->tree().listing(kAttacker, "/FOLDER/big-copy").size(), 20u);
    EXPECT_EQ(world.storage->tree().content(kAttacker, "/FILE/big-copy/f3.txt"), std::string(1000, 'd'));
}

// The index of the trees is saved outside the tree's lock: while its saving is held, a large copy
// is answered and so is the other user; let go, the copy's ids are in the index.
TEST(UpForEveryoneTest, SavingTheIndexKeepsNobodyWaiting) {
    UpWorld world;
    for (int i = 0; i < 200; ++i)
        world.storage->tree().addFile(kAttacker, "/FILE/big/f" + std::to_string(i) + ".txt", "x");
    world.storage->tree().flushIndex();
    std::mutex lock;
    std::condition_variable changed;
    bool halted = false;
    bool go = false;
    world.storage->tree().setSavePauseForTesting([&] {
        std::unique_lock held(lock);
        halted = true;
        changed.notify_all();
        changed.wait(held, [&] { return go; });
    });
    world.server->start();
    const auto copy = world.ask(&kAttacker, "PUT", "/FOLDER/big-copy", {{"x-qvr-copy-src", "/FOLDER/big"}});
    {
        std::unique_lock held(lock);
        EXPECT_TRUE(changed.wait_for(held, std::chrono::duration<double>(kGenerousWait), [&] { return halted; }))
            << "the copy's index was never saved";
    }
    const bool answered = world.otherIsAnswered();
    {
        std::lock_guard held(lock);
        go = true;
    }
    changed.notify_all();
    ASSERT_TRUE(copy) << "the copy was not answered while its index was being saved";
    EXPECT_EQ(copy->status, 200) << copy->body;
    EXPECT_TRUE(answered) << "the other user was not answered while the index was being saved";
    world.storage->tree().setSavePauseForTesting({});
    world.storage->tree().flushIndex();
    const auto node = world.storage->tree().find(kAttacker, "/FILE/big-copy/f7.txt");
    ASSERT_TRUE(node);
    std::ifstream index(world.dir.path() / "companies/DEMO/objects.json");
    const std::string saved((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find(node->id), std::string::npos);
}

// Work folders of emulators (the spool, the partial uploads, a company's copies) go at a start
// when no running emulator holds them, wherever that emulator runs (here one of another PID
// namespace, whose process number means nothing here, holds its folder); a link named like one is
// neither followed nor removed. A second emulator started on the same data folder leaves the
// first one's spool: the first still takes a spooled upload.
TEST(UpForEveryoneTest, WorkFoldersGoOnlyWhenNoEmulatorHoldsThem) {
    testsupport::TempDir outside;
    std::ofstream(outside / "keep.txt") << "outside";
    const std::vector<std::string> bases = {".spool", ".uploads", "companies/DEMO/.staging"};
    std::vector<int> held;
    UpWorld world({}, [&](const std::filesystem::path& data) {
        for (const auto& base : bases) {
            for (const char* name : {"4194400-1", "4194401-1"}) {
                std::filesystem::create_directories(data / base / name);
                std::ofstream(data / base / name / "body-1") << "left";
            }
            const int fd = ::open((data / base / "4194401-1").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            held.push_back(fd);
            std::filesystem::create_directory_symlink(outside.path(), data / base / "4194402-1");
        }
    });
    world.server->start();
    for (const auto& base : bases) {
        const auto folder = world.dir.path() / base;
        EXPECT_FALSE(std::filesystem::exists(folder / "4194400-1")) << base << ": a folder nobody holds was kept";
        EXPECT_TRUE(std::filesystem::exists(folder / "4194401-1" / "body-1")) << base << ": a held folder was removed";
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "4194402-1")) << base << ": a link was removed";
    }
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt")) << "a link was followed";
    for (int fd : held) ::close(fd);

    emu::Options options;
    options.dataDir = world.dir.str();
    emu::Server second(options);
    second.start();
    const std::string content(300000, 's');
    const auto answer = world.ask(&kAttacker, "POST",
                                  "/FILE/after.bin?md5=" + emu::md5Hex(content) + "&size=" + std::to_string(content.size()),
                                  {{"x-qvr-file-write-range", "0-299999"}}, content);
    ASSERT_TRUE(answer) << "the first emulator did not answer once a second one started";
    EXPECT_EQ(answer->status, 200) << answer->body;
}

// A spool folder that is a link is refused: the emulator does not start, and nothing is written
// where the link points.
TEST(UpForEveryoneTest, ASpoolFolderThatIsALinkIsRefused) {
    testsupport::TempDir outside;
    UpWorld world({}, [&](const std::filesystem::path& data) {
        std::filesystem::create_directory_symlink(outside.path(), data / ".spool");
    });
    EXPECT_THROW(world.server->start(), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// A body that stops coming ends within its limit (the head's limit here, short, renewed by each
// piece): its connection closes, its spool file goes and its share of the budget is given back,
// and the other user's upload, refused while the budget was taken, is taken.
TEST(UpForEveryoneTest, AStalledBodyEndsWithinItsLimitAndGivesItsShareBack) {
    emu::Options options;
    options.headTimeoutSeconds = 2;
    UpWorld world(options);
    world.service->hooks().bodies->setLimits(8u << 20, 2u << 20);
    world.server->start();
    struct Row {
        const char* what;
        std::string head;  // after the request line
        std::string sent;  // the part of the body sent before it stalls
    };
    const std::string piece(200000, 'q');
    const std::vector<Row> rows = {
        {"a body of announced length", "Content-Length: 2000000\r\n", piece},
        {"a chunked body", "Transfer-Encoding: chunked\r\n", "30d40\r\n" + piece + "\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RawClient stalled(world.server->port());
        stalled.send("POST /FILE/stalled.bin?md5=" + emu::md5Hex("z") + "&size=2000000 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Authorization: " + world.authorization(kAttacker) + "\r\n" + row.head + "\r\n" + row.sent);
        EXPECT_TRUE(stalled.closedByPeer(kGenerousWait)) << "a stalled body was kept";
        EXPECT_TRUE(waitUntil([&] { return world.service->hooks().bodies->held("DEMO\ndemo") == 0; }))
            << "a stalled body kept its share of the budget";
        world.server->clearRequests();  // the log keeps the bodies of the requests answered before
        EXPECT_TRUE(waitUntil([&] { return largestSpooled(world.dir) == 0; })) << "a stalled body kept its spool file";
        const std::string content(1500000, 'o');
        const auto others = world.ask(&kOther, "POST", "/FILE/o.bin?md5=" + emu::md5Hex(content) + "&size=1500000",
                                      {{"x-qvr-file-write-range", "0-1499999"}}, content);
        ASSERT_TRUE(others) << "the other user's upload was not answered";
        EXPECT_EQ(others->status, 200) << others->body;
    }
}

// A chunked body holds of the budget what it has sent so far (a step ahead), not the server's
// whole bound at once; sent whole, it is taken and gives its share back.
TEST(UpForEveryoneTest, AChunkedBodyHoldsWhatItHasSent) {
    UpWorld world;
    world.server->start();
    const std::string content(300000, 'c');
    RawClient upload(world.server->port());
    upload.send("POST /FILE/chunked.bin?md5=" + emu::md5Hex(content) + "&size=300000 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                "Authorization: " + world.authorization(kAttacker) + "\r\nx-qvr-file-write-range: 0-299999\r\n"
                "Transfer-Encoding: chunked\r\n\r\n249f0\r\n" + content.substr(0, 150000) + "\r\n");
    auto& bodies = *world.service->hooks().bodies;
    ASSERT_TRUE(waitUntil([&] { return bodies.held("DEMO\ndemo") > 0; })) << "the chunked body was not admitted";
    EXPECT_LE(bodies.held("DEMO\ndemo"), 2u << 20) << "a chunked body held more than it sent";
    upload.send("249f0\r\n" + content.substr(150000) + "\r\n0\r\n\r\n");
    const auto answer = upload.read(true, kGenerousWait);
    ASSERT_TRUE(answer) << "the chunked upload was not answered";
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(world.storage->tree().content(kAttacker, "/FILE/chunked.bin"), content);
    EXPECT_TRUE(waitUntil([&] { return bodies.held("DEMO\ndemo") == 0; }));
}

// Connections reading bodies count for the connection cap: with every connection taken by bodies
// that trickle (signed in) or by bodies refused at their head and being dropped (unsigned), the
// other user is answered.
TEST(UpForEveryoneTest, BodyReadersGiveWayAtTheConnectionCap) {
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed-in bodies that trickle" : "unsigned bodies refused at their head");
        emu::Options options;
        options.maxConnections = 8;
        options.headTimeoutSeconds = 600;
        UpWorld world(options);
        world.server->start();
        std::vector<std::unique_ptr<RawClient>> readers;
        for (int i = 0; i < 8; ++i) {
            readers.push_back(std::make_unique<RawClient>(world.server->port()));
            std::string head = "POST /FILE/t" + std::to_string(i) + ".bin?md5=" + emu::md5Hex("t") +
                               "&size=9999999 HTTP/1.1\r\nHost: 127.0.0.1\r\nx-qvr-file-write-range: 0-999999\r\n";
            if (signedIn) head += "Authorization: " + world.authorization(kAttacker) + "\r\n";
            readers.back()->send(head + "Content-Length: 1000000\r\n\r\n" + std::string(1000, 't'));
            if (!signedIn) {
                const auto refused = readers.back()->read(true, kGenerousWait);
                ASSERT_TRUE(refused) << "an unsigned body was not refused at its head";
                EXPECT_EQ(refused->status, 401);
            }
        }
        if (signedIn) {
            ASSERT_TRUE(waitUntil([&] { return world.service->hooks().bodies->held("DEMO\ndemo") == 8000000u; }))
                << "not every body was being read";
        }
        EXPECT_TRUE(world.otherIsAnswered()) << "the other user was not answered while bodies took every connection";
    }
}

// Every route bounds its body at its head, before sign-in is asked and before a byte of it is
// read: an unsigned request announcing a body too long for its route (any body, for the root page
// and paths no route takes) is answered at once, its body never sent; a chunked body is bounded
// as it comes.
TEST(UpForEveryoneTest, EveryRouteBoundsItsBodyAtItsHead) {
    struct Row {
        std::string method;
        std::string target;
        bool signedIn;
        std::string body;  // the head's body fields and what of the body is sent
        int status;
    };
    const std::string huge = "Content-Length: 200000000\r\n\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n10\r\n";
    const std::vector<Row> rows = {
        {"GET", "/no/such/path", false, huge, 413},
        {"GET", "/", false, "Content-Length: 10\r\n\r\n", 413},
        {"GET", "/", true, "Content-Length: 10\r\n\r\n", 413},
        {"POST", "/no/such/path", false, huge, 413},
        {"GET", "/WEBLINK/abc", false, huge, 413},
        {"GET", "/netprint-pages/abc/1.jpg", false, huge, 413},
        {"GET", "/Web/NetPrint/licence.html", false, huge, 413},
        {"GET", "/Version", false, huge, 413},
        {"POST", "/FILE/big.bin", false, "Content-Length: 300000000\r\n\r\n", 413},
        {"POST", "/SCHEDULE/2026/01/01/AM", true, "Transfer-Encoding: chunked\r\n\r\n200000\r\n", 413},
        // A chunked body announces no length: a route that takes no body refuses it at its head.
        {"GET", "/WEBLINK/abc", false, chunked, 413},
        {"GET", "/netprint-pages/abc/1.jpg", false, chunked, 413},
        {"GET", "/Version", false, chunked, 413},
        {"GET", "/", false, chunked, 413},
        {"POST", "/no/such/path", false, chunked, 413},
        {"GET", "/", false, "", 200},
    };
    // The storage routes as the tests install them, then with the program's root page too (which
    // bounds the paths no route takes).
    for (const bool rootPage : {false, true}) {
        UpWorld world;
        emu::GroupwareRecords records(*world.server, *world.service, world.storage->tree());
        if (rootPage) emu::installRootPage(*world.server, "root\n");
        world.server->start();
        for (const auto& row : rows) {
            const bool rootRow = row.target == "/" || row.target == "/no/such/path";
            if (rootRow != rootPage) continue;
            SCOPED_TRACE(row.method + " " + row.target + (row.signedIn ? " signed in" : " unsigned"));
            RawClient client(world.server->port());
            std::string text = row.method + " " + row.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            if (row.signedIn) text += "Authorization: " + world.authorization(kAttacker) + "\r\n";
            client.send(text + (row.body.empty() ? "\r\n" : row.body));
            const auto answer = client.read(true, kGenerousWait);
            ASSERT_TRUE(answer) << "not answered at its head";
            EXPECT_EQ(answer->status, row.status) << answer->body;
        }
        EXPECT_EQ(largestSpooled(world.dir), 0u) << "a refused body was spooled";
        EXPECT_TRUE(world.otherIsAnswered());
    }
}

// The budget of bodies in flight is given back, per user and in all, when a hold goes.
TEST(UpForEveryoneTest, TheBodyBudgetIsGivenBackWhenItsHoldsGo) {
    auto budget = std::make_shared<emu::BodyBudget>(100, 150);
    {
        const auto first = budget->reserve("a", 100);
        ASSERT_TRUE(first);
        EXPECT_FALSE(budget->reserve("b", 60)) << "everyone's budget let more in than it has";
        EXPECT_EQ(budget->held("a"), 100u);
    }
    EXPECT_EQ(budget->held("a"), 0u);
    const auto again = budget->reserve("b", 100);
    EXPECT_TRUE(again) << "everyone's budget was not given back";
    EXPECT_TRUE(budget->reserve("a", 50)) << "a user's budget was not given back";
}

}  // namespace
