// Requests that run on the worker thread that starts them (setRunsOnCallingThread): the same
// answers and errors as through the network thread, their callbacks on that thread, cancel from
// elsewhere, the thread's run loop served while it waits, and the main thread never taking part.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "tests/platform/net/NetTestSupport.h"
#include "tests/support/PortHold.h"
#include "tools/emulator/Server.h"

namespace {

using nettest::EmulatorFixture;
using nettest::readFile;
using ns::net::HttpRequest;

class HttpOwnThreadTest : public EmulatorFixture {
  protected:
    // Runs body on a thread of its own that runs its transfers, and waits for it.
    static void onWorker(const std::function<void()>& body) {
        std::thread worker([&] {
            HttpRequest::setCallingThreadRunsTransfers(true);
            body();
        });
        worker.join();
    }
};

// What a finished request gave, to compare the two ways of running it.
struct Outcome {
    int status = 0;
    std::int64_t errorCode = 0;
    std::string body;
    std::string effectiveUrl;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << o.status << " error " << o.errorCode << " body \"" << o.body << "\" at " << o.effectiveUrl;
}

TEST_F(HttpOwnThreadTest, SameAnswersAndErrorsAsThroughTheNetworkThread) {
    emu::Options otherOptions;
    otherOptions.dataDir = (temp() / "other").string();
    emu::Server other(otherOptions);
    other.addRoute("", "/landing", [](const emu::Request&) { return emu::Response::text(200, "elsewhere"); });
    other.start();
    const auto redirect = [](std::string location) {
        return [location](const emu::Request&) {
            emu::Response r = emu::Response::text(302, "moved");
            r.setHeader("Location", location);
            return r;
        };
    };
    server().addRoute("GET", "/ok", [](const emu::Request&) { return emu::Response::text(200, "a small answer"); });
    server().addRoute("GET", "/gone", [](const emu::Request&) { return emu::Response::text(404, "<Code>No</Code>"); });
    server().addRoute("", "/to-other", redirect(other.baseUrl() + "/landing"));
    server().addRoute("", "/to-relative", redirect("/ok"));
    server().setFault("/stall", emu::Fault{.stall = true});
    // A port nobody listens on, held so that no other program takes it meanwhile.
    const testsupport::PortHold closed;
    ASSERT_TRUE(closed.held());
    const std::string closedUrl = "http://127.0.0.1:" + std::to_string(closed.port()) + "/ok";

    struct Case {
        std::string name;
        std::string url;
        std::function<void(HttpRequest&)> configure;
        Outcome expected;
    };
    const auto none = [](HttpRequest&) {};
    const std::string downloadFile = (temp() / "download").string();
    const Case cases[] = {
        {"data", url("/ok"), none, {200, 0, "a small answer", url("/ok")}},
        {"error status", url("/gone"), none, {404, 0, "<Code>No</Code>", url("/gone")}},
        {"time-out", url("/stall"), [](HttpRequest& r) { r.setTimeoutSeconds(0.3); },
         {0, ns::net::kRequestTimedOutError, "", url("/stall")}},
        {"answer past the memory bound", url("/ok"), [](HttpRequest& r) { r.setMaxMemoryBodySize(4); },
         {200, ns::net::kConnectionFailureError, "", url("/ok")}},
        {"redirection elsewhere refused", url("/to-other"),
         [](HttpRequest& r) { r.setRedirectPolicy(HttpRequest::RedirectPolicy::SameOrigin); },
         {302, 0, "", url("/to-other")}},
        {"redirection at home followed", url("/to-relative"),
         [](HttpRequest& r) { r.setRedirectPolicy(HttpRequest::RedirectPolicy::SameOrigin); },
         {200, 0, "a small answer", url("/ok")}},
        {"into a file", url("/ok"), [&](HttpRequest& r) { r.setDownloadDestination(downloadFile); },
         {200, 0, "a small answer", url("/ok")}},
        {"nobody listening", closedUrl, none, {0, ns::net::kConnectionFailureError, "", closedUrl}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcomes[2];
        bool ranOnWorker[2] = {true, false};
        for (int own = 0; own < 2; ++own) {
            std::filesystem::remove(downloadFile);
            onWorker([&] {
                auto request = HttpRequest::create(c.url);
                request->setRunsOnCallingThread(own == 1);
                c.configure(*request);
                request->sendSynchronously(0.05);
                ranOnWorker[own] = request->runsOnCallingThread();
                Outcome& o = outcomes[own];
                o.status = request->responseStatusCode();
                o.errorCode = request->error() ? request->error()->code : 0;
                o.body = c.name == "into a file" ? readFile(downloadFile) : request->responseString();
                if (o.status == 302) o.body.clear();  // refused: what the 3xx said does not matter
                o.effectiveUrl = request->effectiveUrl();
            });
        }
        EXPECT_FALSE(ranOnWorker[0]);
        EXPECT_TRUE(ranOnWorker[1]);
        EXPECT_EQ(outcomes[0], c.expected);
        EXPECT_EQ(outcomes[1], c.expected);
    }
    EXPECT_TRUE(other.requests().empty());  // nothing went to the other origin either way
}

TEST_F(HttpOwnThreadTest, CallbacksComeOnTheWorkerAndTheMainThreadIsNeverUsed) {
    server().addRoute("GET", "/ok", [](const emu::Request&) { return emu::Response::text(200, "answer"); });
    onWorker([&] {
        const auto worker = std::this_thread::get_id();
        auto request = HttpRequest::create(url("/ok"));
        request->setRunsOnCallingThread(true);
        std::atomic<int> progressElsewhere{0}, progressHere{0};
        std::thread::id completedOn;
        request->setDownloadProgressCallback([&](const HttpRequest::Progress& p) {
            (std::this_thread::get_id() == worker ? progressHere : progressElsewhere)++;
            EXPECT_LE(p.bytesDone, 6);
        });
        request->setCompletionCallback([&](HttpRequest&) { completedOn = std::this_thread::get_id(); });
        EXPECT_FALSE(request->runsOnCallingThread());  // not before it starts
        ASSERT_TRUE(request->start());
        EXPECT_TRUE(request->runsOnCallingThread());
        EXPECT_FALSE(request->isFinished());  // it moves only while its thread waits in it
        while (!request->drive(10)) {
        }
        EXPECT_EQ(request->responseString(), "answer");
        EXPECT_GT(progressHere.load(), 0);
        EXPECT_EQ(progressElsewhere.load(), 0);
        EXPECT_EQ(completedOn, worker);
    });

    // On a thread that has not said it runs its transfers the choice is ignored: the network
    // thread runs them. The main thread (the test's) runs them while it has said so, for the
    // span of a CallingThreadRunsTransfers, and no longer after it.
    const auto sendFromHere = [&](bool expectedHere) {
        auto request = HttpRequest::create(url("/ok"));
        request->setRunsOnCallingThread(true);
        request->sendSynchronously(0.05);
        EXPECT_EQ(request->runsOnCallingThread(), expectedHere);
        EXPECT_EQ(request->responseString(), "answer");
    };
    std::thread plainWorker(sendFromHere, false);
    plainWorker.join();
    sendFromHere(false);
    {
        const ns::net::CallingThreadRunsTransfers here;
        sendFromHere(true);
        {
            const ns::net::CallingThreadRunsTransfers notHere(false);
            sendFromHere(true);  // `false` keeps the thread's choice
        }
        EXPECT_TRUE(HttpRequest::callingThreadRunsTransfers());
    }
    EXPECT_FALSE(HttpRequest::callingThreadRunsTransfers());
    sendFromHere(false);
}

TEST_F(HttpOwnThreadTest, CancelFromAnotherThreadEndsTheTransfer) {
    server().setFault("/stall", emu::Fault{.stall = true});
    std::shared_ptr<HttpRequest> request = HttpRequest::create(url("/stall"));
    request->setRunsOnCallingThread(true);
    std::atomic<bool> completionSawCancel{false};
    request->setCompletionCallback([&](HttpRequest& r) { completionSawCancel = r.isCancelled(); });
    std::thread canceller([&] {
        // Once the server holds the request, nothing but the cancel ends it (60 s time-out).
        if (server().waitForRequests(1, 60)) request->cancel();
    });
    onWorker([&] { request->sendSynchronously(5); });  // a long slice: the cancel must wake the wait
    canceller.join();
    ASSERT_TRUE(request->isFinished());
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, ns::net::kRequestCancelledError);
    EXPECT_TRUE(request->isCancelled());
    EXPECT_TRUE(completionSawCancel);
}

// A block queued on the worker's run loop while its request is under way runs during the wait:
// here it is what ends the request, which would otherwise be held for its whole time-out.
TEST_F(HttpOwnThreadTest, TheWaitingThreadStillServesItsRunLoop) {
    server().setFault("/stall", emu::Fault{.stall = true});
    std::atomic<ns::RunLoop*> workerLoop{nullptr};
    std::shared_ptr<HttpRequest> request = HttpRequest::create(url("/stall"));
    request->setRunsOnCallingThread(true);
    request->setTimeoutSeconds(60);
    std::atomic<bool> blockRanOnWorker{false};
    std::thread poster([&] {
        if (!server().waitForRequests(1, 60)) return;
        workerLoop.load()->perform([&] {
            blockRanOnWorker = !request->isFinished();
            request->cancel();
        });
    });
    onWorker([&] {
        workerLoop = &ns::RunLoop::current();
        request->sendSynchronously(30);
    });
    poster.join();
    EXPECT_TRUE(blockRanOnWorker);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, ns::net::kRequestCancelledError);
}

// A thread whose run loop has a host's wake-up hook (a window's event wait) keeps it: the hook
// is still told of work queued during the wait, and it is in place again afterwards.
TEST_F(HttpOwnThreadTest, TheHostsWakeUpHookIsKeptThroughTheWait) {
    server().addRoute("GET", "/slow", [](const emu::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return emu::Response::text(200, "late");
    });
    std::atomic<ns::RunLoop*> workerLoop{nullptr};
    std::atomic<int> wakeUps{0};
    std::thread poster([&] {
        if (!server().waitForRequests(1, 60)) return;
        workerLoop.load()->perform([] {});
    });
    onWorker([&] {
        ns::RunLoop& loop = ns::RunLoop::current();
        workerLoop = &loop;
        loop.setWakeUpHook([&] { ++wakeUps; });
        auto request = HttpRequest::create(url("/slow"));
        request->setRunsOnCallingThread(true);
        request->sendSynchronously(5);
        EXPECT_TRUE(request->runsOnCallingThread());
        EXPECT_EQ(request->responseString(), "late");
        poster.join();
        EXPECT_EQ(wakeUps.load(), 1);  // the block queued while the request waited
        loop.perform([] {});
        EXPECT_EQ(wakeUps.load(), 2);  // and the hook is back
        loop.setWakeUpHook({});
    });
}

}  // namespace
