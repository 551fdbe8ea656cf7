#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

using ns::net::Reachability;

class ReachabilityTest : public ::testing::Test {
  protected:
    void SetUp() override { ns::RunLoop::setMainThread(); }
    void TearDown() override {
        Reachability::setOverride(std::nullopt);
        Reachability::setPollInterval(5);
    }
};

TEST_F(ReachabilityTest, LoopbackTargetsAreReachable) {
    for (const char* host :
         {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "::1", "[::1]", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(Reachability::withHostName(host)->currentReachabilityStatus(),
                  Reachability::ReachableViaWiFi);
    }
    EXPECT_EQ(Reachability::withHostName("")->currentReachabilityStatus(), Reachability::NotReachable);
}

TEST_F(ReachabilityTest, OverrideAnswersForEveryMonitorAndPostsTheChange) {
    auto host = Reachability::withHostName("127.0.0.1");
    auto internet = Reachability::forInternetConnection();
    auto quiet = Reachability::forLocalWiFi();  // no notifier: answers, but posts nothing
    ASSERT_TRUE(host->startNotifier());
    ASSERT_TRUE(internet->startNotifier());

    struct Seen {
        const void* object;
        int status;
    };
    std::vector<Seen> seen;
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken token(
        center, center.addObserver(ns::net::kReachabilityChangedNotification, [&](const ns::Notification& n) {
            auto monitor = std::any_cast<std::shared_ptr<Reachability>>(n.payload);
            EXPECT_EQ(monitor.get(), n.object);
            seen.push_back({n.object, monitor->currentReachabilityStatus()});
        }));
    auto objects = [&] {
        std::vector<const void*> out;
        for (const auto& s : seen) out.push_back(s.object);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<const void*> both = {host.get(), internet.get()};
    std::sort(both.begin(), both.end());

    Reachability::setOverride(Reachability::NotReachable);
    EXPECT_EQ(objects(), both);
    for (const auto& s : seen) EXPECT_EQ(s.status, Reachability::NotReachable);
    EXPECT_FALSE(host->isReachable());  // even a loopback target
    EXPECT_FALSE(quiet->isReachable());

    seen.clear();
    Reachability::setOverride(Reachability::ReachableViaWWAN);
    EXPECT_EQ(objects(), both);
    EXPECT_TRUE(internet->isReachableViaWWAN());
    EXPECT_TRUE(quiet->isReachableViaWWAN());

    seen.clear();
    Reachability::setOverride(std::nullopt);
    EXPECT_EQ(objects(), both);
    EXPECT_EQ(host->currentReachabilityStatus(), Reachability::ReachableViaWiFi);

    seen.clear();
    host->stopNotifier();
    EXPECT_FALSE(host->isNotifierRunning());
    Reachability::setOverride(Reachability::NotReachable);
    EXPECT_EQ(objects(), std::vector<const void*>{internet.get()});
}

TEST_F(ReachabilityTest, NotifierWaitsOnThePlatformClockAndStopsAtOnce) {
    // On a clock that never moves the notifier would wait forever; stopping (and dropping a
    // monitor whose notifier runs) must still end its thread without delay.
    ns::ScopedClock frozen(std::make_shared<ns::ManualClock>(1'700'000'000.0, false));
    Reachability::setPollInterval(2);
    auto host = Reachability::withHostName("localhost");
    ASSERT_TRUE(host->startNotifier());
    EXPECT_TRUE(host->startNotifier());  // already running
    EXPECT_EQ(host->currentReachabilityStatus(), Reachability::ReachableViaWiFi);
    host->stopNotifier();
    EXPECT_FALSE(host->isNotifierRunning());

    auto dropped = Reachability::forInternetConnection();
    ASSERT_TRUE(dropped->startNotifier());
    dropped.reset();  // joins its notifier

    // Polls that find no change post nothing.
    auto clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
    ns::ScopedClock manual(clock);
    int posts = 0;
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken token(center, center.addObserver(ns::net::kReachabilityChangedNotification,
                                                       [&](const ns::Notification&) { ++posts; }));
    auto steady = Reachability::withHostName("127.0.0.1");
    ASSERT_TRUE(steady->startNotifier());
    for (int i = 0; i < 5; ++i) {
        clock->advance(2.5);
        ns::RunLoop::current().runOnce(0);
    }
    steady->stopNotifier();
    ns::RunLoop::current().runOnce(0);
    EXPECT_EQ(posts, 0);
}

}  // namespace
