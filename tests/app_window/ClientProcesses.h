#pragma once
// The programs a window test runs as a person would: the storage emulator with the demo data and
// cloud-client, each a child process of the test with its output in a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace windowtest {

namespace fs = std::filesystem;

// A loopback port nothing listens on now.
inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

inline std::string readWholeText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildOptions {
    // The sanitizers write their reports to files named after this (the sanitizer adds
    // ".<pid>"), so that a report of a child killed at the end still reaches the test.
    std::optional<fs::path> sanitizerLogs;
    // Off for the desktop window's runs (see CloudClientWindow_test.cpp).
    bool leakCheck = true;
    // A program that does not end by then is a failure, not a hung test.
    unsigned alarmSeconds = 180;
};

// Starts args[0] with `env` added and its output in `output`.
// Everything the child needs is made before the fork: between the fork and the exec the child
// only makes calls that take no lock (a forked copy of a process with other threads must not
// allocate: a lock another thread held at the fork is never released in the copy).
inline pid_t startChild(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                        const fs::path& output, const ChildOptions& options = {}) {
    std::vector<std::pair<std::string, std::string>> changes = env;
    auto amend = [&](const std::string& name, const std::string& more) {
        for (auto& [changed, value] : changes) {
            if (changed == name) {
                value += more;
                return;
            }
        }
        const char* given = std::getenv(name.c_str());
        changes.emplace_back(name, std::string(given ? given : "") + more);
    };
    if (options.sanitizerLogs) {
        for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            amend(variable, ":log_path=" + options.sanitizerLogs->string());
        }
    }
    if (!options.leakCheck) amend("ASAN_OPTIONS", ":detect_leaks=0");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& change : changes) replaced = replaced || entry.starts_with(change.first + "=");
        if (!replaced) environment.push_back(entry);
    }
    for (const auto& [name, value] : changes) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outputPath = output.string();
    const unsigned alarmSeconds = options.alarmSeconds;

    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(alarmSeconds);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Waits for the child (bounded by its own alarm, see startChild); its exit status, or -1 when a
// signal ended it.
inline int exitStatusOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The storage emulator with the demo data over HTTPS on a free port (`extra` arguments after
// the common ones), its data and output in `dir`, and the client's settings file for it
// (dir/settings.conf). `ca` exists once it serves.
struct DemoEmulator {
    pid_t pid = -1;
    int port = 0;
    fs::path ca;
};

inline DemoEmulator startDemoEmulator(const fs::path& emulator, const fs::path& dir,
                                      const std::vector<std::string>& extra, const ChildOptions& options = {}) {
    DemoEmulator started;
    started.port = freeLoopbackPort();
    std::vector<std::string> args{emulator.string(), "--data", (dir / "data").string(), "--seed-demo", "--https",
                                  "--port", std::to_string(started.port)};
    args.insert(args.end(), extra.begin(), extra.end());
    started.pid = startChild(args, {}, dir / "emulator.txt", options);
    started.ca = dir / "data" / "tls" / "ca.pem";
    for (int i = 0; i < 1200 && !(fs::exists(started.ca) &&
                                  readWholeText(dir / "emulator.txt").find("Stop with") != std::string::npos);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream(dir / "settings.conf") << "ServerIP_key = 127.0.0.1\nServerPort_key = " << started.port
                                          << "\nLoginServerIP_key = 127.0.0.1\nLoginServerPort_key = " << started.port
                                          << "\n";
    return started;
}

}  // namespace windowtest
