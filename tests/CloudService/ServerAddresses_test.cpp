// Two servers' texts compared by the addresses of their hosts: a name and its address, two names
// of one machine, names that resolve elsewhere or not at all, ports and parts that differ; a
// numeric host never looked up, nor any host on the main thread. Names other than the loopback's
// are answered by the test's own table, never by a lookup beyond this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "CloudServiceSDK/CloudService/ServerAddresses.h"
#include "platform/foundation/Clock.h"

namespace {

using Sameness = ServerAddresses::Sameness;

class ServerAddressesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerAddresses::setResolver([this](const std::string& host) -> std::optional<std::vector<std::string>> {
            std::lock_guard guard(lock_);
            looked_.push_back(host);
            const auto it = names_.find(host);
            if (it == names_.end()) return std::nullopt;
            return it->second;
        });
    }
    void TearDown() override { ServerAddresses::setResolver(nullptr); }

    // Off the main thread (the test's), as a sign-in's comparison runs.
    template <typename F>
    static auto offMain(F work) {
        decltype(work()) answer{};
        std::thread([&] { answer = work(); }).join();
        return answer;
    }
    std::vector<std::string> looked() {
        std::lock_guard guard(lock_);
        return looked_;
    }

    std::mutex lock_;
    std::vector<std::string> looked_;
    const std::map<std::string, std::vector<std::string>> names_ = {
        {"files.example", {"10.1.2.3", "2001:db8::5"}},
        {"storage.example", {"10.1.2.3"}},
        {"elsewhere.example", {"10.9.9.9"}},
        {"v6only.example", {"2001:0db8:0:0:0:0:0:5"}},
    };
};

TEST_F(ServerAddressesTest, HostsWrittenOtherwiseAreTheSameWhereTheirAddressesMeet) {
    struct Case {
        const char* first;
        const char* second;
        Sameness expected;
    };
    const Case cases[] = {
        {"files.example:8080 files.example:8443", "10.1.2.3:8080 10.1.2.3:8443", Sameness::same},
        {"files.example:8080 files.example:8443", "storage.example:8080 10.1.2.3:8443", Sameness::same},
        // One address of several, written in another form of the same address.
        {"v6only.example:80 v6only.example:80", "[2001:db8::5]:80 files.example", Sameness::same},
        {"files.example:8080 files.example:8443", "elsewhere.example:8080 files.example:8443", Sameness::different},
        // Ports and parts are never resolved away.
        {"files.example:8080 files.example:8443", "10.1.2.3:8081 10.1.2.3:8443", Sameness::different},
        {"files.example:8080 files.example:8443", "10.1.2.3:8080", Sameness::different},
        // A lookup that fails: not known, the person is asked.
        {"unknown.example:8080 files.example:8443", "10.1.2.3:8080 10.1.2.3:8443", Sameness::unknown},
        {"FILES.example:8080 files.example.:8443", "files.example:8080 files.example:8443", Sameness::same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_EQ(offMain([&] { return ServerAddresses::compare(c.first, c.second); }), c.expected);
    }
}

TEST_F(ServerAddressesTest, NumericHostsAndEqualTextsAreNeverLookedUpAndTheMainThreadLooksNothingUp) {
    EXPECT_EQ(offMain([] { return ServerAddresses::compare("10.1.2.3:1 10.1.2.3:2", "10.1.2.4:1 10.1.2.3:2"); }),
              Sameness::different);
    EXPECT_EQ(offMain([] { return ServerAddresses::compare("files.example:1 10.1.2.3:2", "files.example:1 10.1.2.3:2"); }),
              Sameness::same);
    EXPECT_EQ(offMain([] { return ServerAddresses::addressesOf("2001:0db8::0:5"); }),
              (std::optional<std::vector<std::string>>{{"2001:db8::5"}}));
    EXPECT_TRUE(looked().empty()) << looked().front();

    // On the main thread a name is not resolved: unknown at once, asked.
    EXPECT_EQ(ServerAddresses::addressesOf("files.example"), std::nullopt);
    EXPECT_EQ(ServerAddresses::compare("files.example:1 files.example:2", "10.1.2.3:1 10.1.2.3:2"), Sameness::unknown);
    EXPECT_TRUE(looked().empty()) << looked().front();
}

TEST_F(ServerAddressesTest, TheSystemsResolverAnswersForTheLoopbacksName) {
    // The lookup's bound on the system's clock: a test clock's time would not wait for it.
    ns::ScopedClock systemTime{std::make_shared<ns::SystemClock>()};
    ServerAddresses::setResolver(nullptr);
    const auto found = offMain([] { return ServerAddresses::addressesOf("localhost"); });
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::find(found->begin(), found->end(), "127.0.0.1") != found->end() ||
                std::find(found->begin(), found->end(), "::1") != found->end())
        << found->front();
}

}  // namespace
