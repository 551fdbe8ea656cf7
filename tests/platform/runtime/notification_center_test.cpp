#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ns::Notification;
using ns::NotificationCenter;

TEST(NotificationCenter, DeliversInRegistrationOrderByNameAndSender) {
    NotificationCenter center;
    std::vector<std::string> log;
    int senderA = 0, senderB = 0;
    center.addObserver("Changed", [&](const Notification&) { log.push_back("changed-1"); });
    center.addObserver("", [&](const Notification& n) { log.push_back("all:" + n.name); });
    center.addObserver("Changed", &senderA, [&](const Notification&) { log.push_back("changed-from-a"); });
    center.addObserver("Other", [&](const Notification&) { log.push_back("other"); });
    center.addObserver("Changed", [&](const Notification&) { log.push_back("changed-2"); });

    center.post("Changed", &senderA);
    EXPECT_EQ(log, (std::vector<std::string>{"changed-1", "all:Changed", "changed-from-a", "changed-2"}));
    log.clear();
    center.post("Changed", &senderB);
    EXPECT_EQ(log, (std::vector<std::string>{"changed-1", "all:Changed", "changed-2"}));
    log.clear();
    center.post("Unheard");
    EXPECT_EQ(log, (std::vector<std::string>{"all:Unheard"}));
    EXPECT_EQ(center.observerCount(), 5u);
}

TEST(NotificationCenter, CarriesObjectUserInfoAndPayloadOnThePostingThread) {
    NotificationCenter center;
    int sender = 0;
    Notification received;
    std::thread::id thread;
    center.addObserver("Done", [&](const Notification& n) {
        received = n;
        thread = std::this_thread::get_id();
    });
    Notification n;
    n.name = "Done";
    n.object = &sender;
    n.objectValue = ns::Value(3);
    n.userInfo = ns::Value::dictionary({{"path", "/a"}});
    n.payload = std::string("extra");
    std::thread poster([&] { center.post(n); });
    auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(thread, posterId);
    EXPECT_EQ(received.object, &sender);
    EXPECT_EQ(received.objectValue.integerValue(), 3);
    EXPECT_EQ(received.userInfo["path"].stringValue(), "/a");
    EXPECT_EQ(std::any_cast<std::string>(received.payload), "extra");

    center.post("Done", nullptr, ns::Value::dictionary({{"k", 1}}));
    EXPECT_EQ(received.object, nullptr);
    EXPECT_EQ(received.userInfo["k"].integerValue(), 1);
}

TEST(NotificationCenter, RemovalDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> log;
    NotificationCenter::ObserverId self = 0, later = 0;
    self = center.addObserver("N", [&](const Notification&) {
        log.push_back("self");
        center.removeObserver(self);
    });
    center.addObserver("N", [&](const Notification&) {
        log.push_back("remover");
        center.removeObserver(later);
    });
    later = center.addObserver("N", [&](const Notification&) { log.push_back("later"); });
    center.addObserver("N", [&](const Notification&) { log.push_back("last"); });

    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"self", "remover", "last"}));
    log.clear();
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"remover", "last"}));
    EXPECT_EQ(center.observerCount(), 2u);
}

TEST(NotificationCenter, RemovalFromAnotherThreadDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> log;
    NotificationCenter::ObserverId victim = 0;
    center.addObserver("N", [&](const Notification&) {
        log.push_back("first");
        // Another thread removes the next observer while this post is running.
        std::thread([&] { center.removeObserver(victim); }).join();
    });
    victim = center.addObserver("N", [&](const Notification&) { log.push_back("victim"); });
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(NotificationCenter, ObserversAddedDuringAPostWaitForTheNextOne) {
    NotificationCenter center;
    std::vector<std::string> log;
    bool added = false;
    center.addObserver("N", [&](const Notification&) {
        log.push_back("adder");
        if (!added) {
            added = true;
            center.addObserver("N", [&](const Notification&) { log.push_back("new"); });
        }
    });
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"adder"}));
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "new"}));
}

TEST(NotificationCenter, OwnerTagsAndTokens) {
    NotificationCenter center;
    int calls = 0;
    int ownerA = 0, ownerB = 0;
    center.addObserverFor(&ownerA, "N", nullptr, [&](const Notification&) { calls += 1; });
    center.addObserverFor(&ownerA, "M", nullptr, [&](const Notification&) { calls += 10; });
    center.addObserverFor(&ownerB, "N", nullptr, [&](const Notification&) { calls += 100; });
    {
        ns::ObserverToken token(center, center.addObserver("N", [&](const Notification&) { calls += 1000; }));
        ns::ObserverToken moved = std::move(token);
        center.post("N");
        EXPECT_EQ(calls, 1101);
    }
    EXPECT_EQ(center.observerCount(), 3u);
    center.removeObserversFor(&ownerA);
    center.removeObserversFor(nullptr);  // untagged observers are not "owned by nobody"
    calls = 0;
    center.post("N");
    center.post("M");
    EXPECT_EQ(calls, 100);
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, DefaultCenterIsShared) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    ns::ObserverToken token(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(
                                "RuntimeTestDefaultCenter", [&](const Notification&) { ++calls; }));
    NotificationCenter::defaultCenter().post("RuntimeTestDefaultCenter");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ConcurrentAddRemoveAndPost) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (!stop) center.post("N");
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto id = center.addObserver("N", [&](const Notification&) {
                    ++calls;
                    if (calls % 7 == 0) center.post("Nested");  // re-entrant post from a callback
                });
                center.removeObserver(id);
            }
        });
    }
    for (std::size_t t = 2; t < threads.size(); ++t) threads[t].join();
    stop = true;
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(center.observerCount(), 0u);
}

}  // namespace
