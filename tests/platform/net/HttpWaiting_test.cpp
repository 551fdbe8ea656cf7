// Waiting for a transfer the way the client does: the waiting thread runs its run loop in
// slices, keeps serving work from other threads, and is woken the moment the transfer ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "tests/platform/net/NetTestSupport.h"

namespace {

using ns::net::HttpRequest;

class HttpWaitingTest : public nettest::EmulatorFixture {
  protected:
    void SetUp() override {
        EmulatorFixture::SetUp();
        server().addRoute("GET", "/fast",
                          [](const emu::Request&) { return emu::Response::text(200, "fast"); });
    }
};

// Installs a manual clock that moves only when told. A run-loop slice then ends only when
// the loop is woken, so a wait that returns proves the wake-up. Should the wake-up be
// missing, a watchdog moves the clock after a few real seconds, and the test fails on the
// clock instead of hanging.
class FrozenClock {
  public:
    FrozenClock() : clock_(std::make_shared<ns::ManualClock>(1'700'000'000.0, false)), scoped_(clock_) {
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_);
            if (!cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
                for (int i = 0; i < 1000 && !done_; ++i) {
                    clock_->advance(3600);
                    cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
                }
            }
        });
    }
    ~FrozenClock() {
        {
            std::lock_guard<std::mutex> g(m_);
            done_ = true;
        }
        cv_.notify_all();
        watchdog_.join();
    }
    double now() const { return clock_->now(); }

  private:
    std::shared_ptr<ns::ManualClock> clock_;
    ns::ScopedClock scoped_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watchdog_;
};

TEST_F(HttpWaitingTest, SynchronousWaitOnTheMainThreadServesOtherThreadsWork) {
    // The server answers only after the main thread has run a perform from a worker, which
    // the worker makes (and blocks on) while the main thread waits for this very answer.
    std::mutex m;
    std::condition_variable cv;
    bool performed = false;
    server().addRoute("GET", "/needs-main", [&](const emu::Request&) {
        std::unique_lock<std::mutex> lock(m);
        bool ok = cv.wait_for(lock, std::chrono::seconds(5), [&] { return performed; });
        return emu::Response::text(ok ? 200 : 500,
                                   ok ? "after perform" : "main thread never served the perform");
    });
    std::atomic<bool> mainQueueRan{false};
    std::atomic<bool> ranOnMain{false};
    std::thread worker([&] {
        ASSERT_TRUE(server().waitForRequests(1, 60));
        ns::dispatch::mainAsync([&] { mainQueueRan = true; });
        ns::performOnMain(
            [&] {
                ranOnMain = ns::RunLoop::isMainThread();
                std::lock_guard<std::mutex> g(m);
                performed = true;
                cv.notify_all();
            },
            true);
    });
    auto req = HttpRequest::create(url("/needs-main"));
    req->sendSynchronously(0.25);
    worker.join();

    ASSERT_FALSE(req->error());
    EXPECT_EQ(req->responseStatusCode(), 200) << req->responseString();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(mainQueueRan);
}

TEST_F(HttpWaitingTest, TheEndOfATransferWakesTheWaitingLoop) {
    FrozenClock clock;
    const double before = clock.now();

    // sendSynchronously on the main thread.
    auto sync = HttpRequest::create(url("/fast"));
    sync->sendSynchronously(0.25);
    EXPECT_EQ(sync->responseString(), "fast");

    // The client's own loop: start, then poll while running slices.
    auto polled = HttpRequest::create(url("/fast"));
    ASSERT_TRUE(polled->start());
    while (!polled->isFinished()) ns::RunLoop::current().runOnce(0.25);
    EXPECT_EQ(polled->responseString(), "fast");

    // Both forms on a thread other than the main thread.
    std::string workerSync, workerPolled;
    std::thread worker([&] {
        auto a = HttpRequest::create(url("/fast"));
        a->sendSynchronously(0.05);
        workerSync = a->responseString();
        auto b = HttpRequest::create(url("/fast"));
        b->start();
        while (!b->isFinished()) ns::RunLoop::current().runOnce(0.05);
        workerPolled = b->responseString();
    });
    worker.join();
    EXPECT_EQ(workerSync, "fast");
    EXPECT_EQ(workerPolled, "fast");

    // No slice ran to its end: every wait was cut short by the transfer's end.
    EXPECT_EQ(clock.now(), before);
}

TEST_F(HttpWaitingTest, CompletionCallbackSeesTheResultsBeforeTheFinishedFlag) {
    auto req = HttpRequest::create(url("/fast"));
    std::atomic<bool> sawFinished{true};
    std::string body;
    int status = 0;
    req->setCompletionCallback([&](HttpRequest& r) {
        sawFinished = r.isFinished();
        status = r.responseStatusCode();
        body = r.responseString();
    });
    req->sendSynchronously(0.25);
    EXPECT_FALSE(sawFinished);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "fast");
}

TEST_F(HttpWaitingTest, AWaiterIsWokenWhenTheTransferIsAboutToEnd) {
    // The server holds its answer until told: the body has gone out whole by then, so the
    // transfer is finishing but not finished.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    server().addRoute("PUT", "/held", [&](const emu::Request& r) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
        return emu::Response::text(200, std::to_string(r.body.size()));
    });
    FrozenClock clock;
    const double before = clock.now();
    auto req = HttpRequest::create(url("/held"));
    req->setMethod("PUT");
    req->setBody(std::string(200000, 'x'));
    ASSERT_TRUE(req->start());
    while (!req->isFinishing()) ns::RunLoop::current().runOnce(0.25);
    // Woken by the body's end (no slice ran out), with the answer still to come: a brief wait
    // gives up.
    EXPECT_EQ(clock.now(), before);
    EXPECT_FALSE(req->isFinished());
    EXPECT_FALSE(req->waitBriefly(0.001));
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    while (!req->isFinished()) ns::RunLoop::current().runOnce(0.25);
    EXPECT_EQ(req->responseString(), "200000");

    // An answer of known length: finishing once its body is in; a brief wait then sees the end.
    auto get = HttpRequest::create(url("/fast"));
    EXPECT_FALSE(get->waitBriefly());  // not started: answers at once
    get->sendSynchronously(0.25);
    EXPECT_TRUE(get->isFinishing());
    EXPECT_TRUE(get->waitBriefly());
    EXPECT_EQ(clock.now(), before);
}

}  // namespace
