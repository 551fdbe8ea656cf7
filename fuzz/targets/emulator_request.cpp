// The emulator's reading of requests (the server peer of every integration test and of the demo):
// raw bytes sent to it on loopback, as a hostile or broken client would. Whatever arrives, the
// server answers with a status line or closes, keeps serving the next client, writes nothing
// outside its data folder, and logs each request on one line with its push tokens masked.
//
// The text "@AUTH@" in the input is replaced by the demo user's authorization, so that inputs
// reach the routes behind it (files, records, push tokens, the push relay).
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzTarget.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/PushRelay.h"
#include "tools/emulator/RequestLog.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace fs = std::filesystem;

struct Emulator {
    std::string root;  // holds the data folder and nothing else
    std::string dataDir;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::StorageEndpoint> storage;
    std::unique_ptr<emu::PushRelay> push;
    std::unique_ptr<emu::GroupwareRecords> records;
    std::string authorization;
    std::mutex logLock;
    std::vector<std::string> logLines;
};

Emulator& emulator() {
    static Emulator* instance = [] {
        auto* e = new Emulator();
        e->root = fuzz::sandboxHome() + "/emulator";
        e->dataDir = e->root + "/data";
        fs::create_directories(e->dataDir);
        emu::Options options;
        options.dataDir = e->dataDir;
        options.accountsFile = std::string(CC_RESOURCES_DIR) + "/../tools/emulator/demo/accounts.json";
        options.keepRequestLog = false;
        options.threads = 1;
        e->server = std::make_unique<emu::Server>(options);
        e->service = std::make_unique<emu::StorageService>(
            *e->server, emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json"));
        e->storage = std::make_unique<emu::StorageEndpoint>(*e->server, *e->service);
        e->push = std::make_unique<emu::PushRelay>(*e->server, *e->storage);
        e->records = std::make_unique<emu::GroupwareRecords>(*e->server, *e->service, e->storage->tree());
        e->server->setRequestListener([e](const emu::Request& request) {
            std::string line = emu::requestLogLine(request);
            std::lock_guard lock(e->logLock);
            e->logLines.push_back(std::move(line));
        });
        e->server->start();
        if (auto account = e->service->account("DEMO", "demo")) e->authorization = account->ids.authorization();
        return e;
    }();
    return *instance;
}

// Sends the bytes on a fresh connection, ends the sending side, and reads until the server closes
// (or `seconds` pass without a byte). Empty when nothing came back.
std::string exchange(std::uint16_t port, const std::string& bytes, long seconds = 2) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    FUZZ_CHECK(fd >= 0, "no socket");
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[16384];
        while (answer.size() < (8u << 20)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

bool startsWithStatusLine(const std::string& answer) {
    if (answer.size() < 12 || answer.compare(0, 9, "HTTP/1.1 ") != 0) return false;
    for (int i = 9; i < 12; ++i) {
        if (answer[static_cast<std::size_t>(i)] < '0' || answer[static_cast<std::size_t>(i)] > '9') return false;
    }
    return true;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

CC_FUZZ_TARGET(emulator_request) {
    fuzz::setUpSandbox();
    Emulator& e = emulator();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = bytes.find("@AUTH@"); at != std::string::npos; at = bytes.find("@AUTH@", at)) {
        bytes.replace(at, 6, e.authorization);
        at += e.authorization.size();
    }
    {
        std::lock_guard lock(e.logLock);
        e.logLines.clear();
    }
    const std::string answer = exchange(e.server->port(), bytes);
    FUZZ_CHECK(answer.empty() || startsWithStatusLine(answer), "an answer without a status line: " + fuzz::shown(answer));

    // The server still serves. A probe that gets nothing within two seconds is sent once more with
    // a longer wait: on a loaded machine the server's thread may simply not have run yet, while a
    // server that stopped answers neither.
    const std::string probeRequest = "GET /fuzz-probe HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    std::string probe = exchange(e.server->port(), probeRequest);
    if (!startsWithStatusLine(probe)) probe = exchange(e.server->port(), probeRequest, 15);
    FUZZ_CHECK(startsWithStatusLine(probe), "the server stopped answering");

    FUZZ_CHECK(entriesOf(e.root) == std::set<std::string>{"data"}, "the server wrote beside its data folder");
    std::lock_guard lock(e.logLock);
    for (const auto& line : e.logLines) {
        FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                   "a request logged on more than one line: " + fuzz::shown(line));
        const auto logged = nlohmann::json::parse(line, nullptr, false);
        FUZZ_CHECK(!logged.is_discarded() && logged.is_object(), "a log line that is no JSON object: " + fuzz::shown(line));
        const auto headers = logged.find("headers");
        FUZZ_CHECK(headers != logged.end() && headers->is_array(), "a log line without its headers");
        for (const auto& header : *headers) {
            FUZZ_CHECK(header.is_array() && header.size() == 2 && header[0].is_string() && header[1].is_string(),
                       "a logged header that is no name and value");
            if (lowered(header[0].get<std::string>()) == "authorization" && !e.authorization.empty()) {
                FUZZ_CHECK(header[1].get<std::string>().find(e.authorization) == std::string::npos,
                           "an authorization logged in clear");
            }
        }
    }
    return 0;
}
