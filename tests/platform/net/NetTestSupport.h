#pragma once
// Shared pieces of the network tests: an emulator on a free loopback port in a temporary
// folder, and small file helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Server.h"

namespace nettest {

inline emu::HeaderList withoutHost(emu::HeaderList headers) {
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [](const auto& h) {
                                     std::string n = h.first;
                                     std::transform(n.begin(), n.end(), n.begin(), ::tolower);
                                     return n == "host";
                                 }),
                  headers.end());
    return headers;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EmulatorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        emu::Options options;
        options.dataDir = temp_.str();
        server_ = std::make_unique<emu::Server>(options);
        server_->start();
    }
    void TearDown() override { server_.reset(); }

    emu::Server& server() { return *server_; }
    std::string url(const std::string& path) const { return server_->baseUrl() + path; }
    const std::filesystem::path& temp() const { return temp_.path(); }

  private:
    testsupport::TempDir temp_;
    std::unique_ptr<emu::Server> server_;
};

}  // namespace nettest
