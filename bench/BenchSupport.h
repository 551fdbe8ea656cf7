// Helpers shared by the storage benchmarks: the process's resident size from /proc and the
// pseudo-random input files they send and fetch.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "tools/emulator/Server.h"

namespace benchsupport {

constexpr std::uint64_t kMiB = 1048576;

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline std::int64_t statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
    }
    return 0;
}

// Makes the peak resident size start again from the current one.
inline void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A size in MiB from the environment variable `name`, or `fallbackMiB`, in bytes.
inline std::uint64_t sizeFromEnvironment(const char* name, std::uint64_t fallbackMiB) {
    const char* text = std::getenv(name);
    const long mib = text ? std::atol(text) : 0;
    return (mib > 0 ? static_cast<std::uint64_t>(mib) : fallbackMiB) * kMiB;
}

// Writes `bytes` (a whole number of MiB) of pseudo-random content, the same for the same seed.
inline void writePseudoRandomFile(const std::string& path, std::uint64_t bytes, std::uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::string block(kMiB, '\0');
    std::uint32_t x = seed;
    for (std::uint64_t written = 0; written < bytes; written += kMiB) {
        for (auto& c : block) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Options of an emulator for a benchmark: its data folder, no request log kept, HTTPS with the
// given test certificates when tls is set.
inline emu::Options serverOptions(const std::string& dataDir, const emu::TestCertificates& certs, bool tls) {
    emu::Options options;
    options.dataDir = dataDir;
    options.keepRequestLog = false;
    options.https = tls;
    if (tls) {
        options.certFile = certs.certFile;
        options.keyFile = certs.keyFile;
    }
    return options;
}

// The client side of a benchmark: this thread is the main thread, the home folder is given, the
// network counts as reachable and the test CA is trusted.
inline void prepareClient(const std::string& home, const std::string& caFile) {
    ns::RunLoop::setMainThread();
    ns::FileManager::setHomeDirectory(home);
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    ns::net::HttpRequest::setDefaultCaFile(caFile);
}

// The name of a benchmark variant over HTTP or HTTPS: "ranged-https", "plain-http", ...
inline std::string variant(const char* kind, bool tls) {
    return std::string(kind) + (tls ? "-https" : "-http");
}

}  // namespace benchsupport
