// HttpRequest against the emulator on loopback: what goes on the wire, what comes back,
// bodies from and to files, failures.
#include "platform/net/HttpRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/net/Gzip.h"
#include "tests/platform/net/NetTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/FileRoutes.h"
#include "tools/emulator/Server.h"

namespace {

using nettest::EmulatorFixture;
using nettest::readFile;
using nettest::withoutHost;
using nettest::writeFile;
using ns::net::HttpRequest;

// Drives HttpRequest through real transfers against an emulator server on loopback and checks both
// ends of the connection. A typical test registers a route or a fault on server(), builds a
// request for url(path), configures it and lets sendSynchronously run it to its end before reading
// status, headers, body and error. What went on the wire is read from the server's log, where
// waitForRequests(n) comes before requests().at(n - 1) so that the entry exists. The log and the
// folder temp() are shared by the transfers of one test body, so log indexes and file contents
// depend on what ran earlier in that test.
class HttpRequestTest : public EmulatorFixture {};

// Six additions leave five headers: the second spelling of Authorization takes over the third
// place instead of going to the end, and the ordered comparison with the log would show the
// difference.
TEST_F(HttpRequestTest, RequestHeadersArriveInOrderAndCaseWithNothingAdded) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return emu::Response::text(200, "ok"); });
    auto req = HttpRequest::create(url("/Version"));
    req->addRequestHeader("Date", "Tue, 14 Nov 2023 22:13:20 GMT");
    // An empty value is still a header to be sent. The expected list holds it with an empty
    // string, so leaving it out on the wire fails the test.
    req->addRequestHeader("x-qvr-app-type", "");
    req->addRequestHeader("Authorization", "(null):(null):(null):(null)");
    req->addRequestHeader("X-Device-Id", "");
    req->addRequestHeader("range", "0-1048576");
    // Same name in another case: replaced in place, with the new spelling.
    req->addRequestHeader("AUTHORIZATION", "J:V:K:U");
    req->sendSynchronously(0.05);

    ASSERT_FALSE(req->error()) << req->error()->localizedDescription();
    EXPECT_EQ(req->responseStatusCode(), 200);
    // An ASSERT, because at(0) on an empty log would throw instead of giving a readable failure.
    ASSERT_TRUE(server().waitForRequests(1, 60));
    emu::Request logged = server().requests().at(0);
    emu::HeaderList expected = {{"Date", "Tue, 14 Nov 2023 22:13:20 GMT"},
                                {"x-qvr-app-type", ""},
                                {"AUTHORIZATION", "J:V:K:U"},
                                {"X-Device-Id", ""},
                                {"range", "0-1048576"}};
    // No Accept, Expect, User-Agent or anything else of the library's own.
    EXPECT_EQ(withoutHost(logged.headers), expected);
    // Host is checked apart from the list because its value depends on the port of the running
    // server.
    EXPECT_EQ(logged.header("Host").value_or(""), "127.0.0.1:" + std::to_string(server().port()));

    // Read back as a list and as a dictionary.
    EXPECT_EQ(req->requestHeaders().size(), 5u);
    ns::Value dict = req->requestHeadersDictionary();
    EXPECT_EQ(dict["range"].stringValue(), "0-1048576");
    EXPECT_EQ(dict["AUTHORIZATION"].stringValue(), "J:V:K:U");
    // The dictionary is keyed by the exact spelling added last, so the old one finds nothing,
    // while requestHeader looks a name up without regard to case.
    EXPECT_FALSE(dict.contains("Authorization"));
    EXPECT_EQ(req->requestHeader("authorization").value_or(""), "J:V:K:U");
}

// A value from outside that holds a line break must not smuggle extra header lines onto the
// wire, and a name that is not an HTTP token is refused.
TEST_F(HttpRequestTest, HeaderLinesCannotBeInjected) {
    server().addRoute("GET", "/h", [](const emu::Request&) { return emu::Response::text(200, "ok"); });
    auto req = HttpRequest::create(url("/h"));
    // One good header goes in before the bad ones. The log comparison at the end then shows both
    // that the refused lines left no trace and that refusing them did not disturb an accepted one.
    EXPECT_TRUE(req->addRequestHeader("x-qvr-author", "kept"));
    // Three bad values come first (CR LF, a bare LF, a NUL), then three bad names (a space, a
    // colon, nothing at all). The NUL case needs the explicit length 3: built from the plain
    // literal, the string would end at "a" and be a valid value.
    const struct {
        std::string name, value;
    } refused[] = {{"x-qvr-authorname", "a\r\nX-Evil: 1"},
                   {"x-qvr-authorname", "a\nX-Evil: 1"},
                   {"x-qvr-authorname", std::string("a\0b", 3)},
                   {"X Evil", "1"},
                   {"X-Evil:", "1"},
                   {"", "1"}};
    for (const auto& r : refused) EXPECT_FALSE(req->addRequestHeader(r.name, r.value)) << r.name;
    // The request is still sent after six refusals: a bad line is reported by the return value of
    // addRequestHeader and does not fail the request itself.
    req->sendSynchronously(0.05);
    ASSERT_TRUE(server().waitForRequests(1, 60));
    emu::HeaderList expected = {{"x-qvr-author", "kept"}};
    EXPECT_EQ(withoutHost(server().requests().at(0).headers), expected);
}

TEST_F(HttpRequestTest, ResponseHeadersKeepOrderAndCase) {
    server().addRoute("GET", "/policy", [](const emu::Request&) {
        emu::Response r = emu::Response::text(200, "<Contents/>", "text/xml; charset=utf-8");
        // Inserted ahead of whatever Response::text has set, so that these four are the first
        // headers to come back and can be compared as a block.
        r.headers.insert(r.headers.begin(), {{"X-Qvr-Disableoffline", "1"},
                                             {"x-qvr-disableOffline", "0"},
                                             {"x-qvr-access-time", "20231114221320"},
                                             {"X-Qvr-Informationseq", ""}});
        return r;
    });
    auto req = HttpRequest::create(url("/policy"));
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error());

    std::vector<std::string> names;
    for (const auto& h : req->responseHeaders()) names.push_back(h.first);
    // The min keeps the end iterator inside the vector when fewer than four headers arrive; the
    // comparison below then fails normally instead of reading past the end.
    std::vector<std::string> firstFour(names.begin(), names.begin() + std::min<size_t>(4, names.size()));
    EXPECT_EQ(firstFour, (std::vector<std::string>{"X-Qvr-Disableoffline", "x-qvr-disableOffline",
                                                   "x-qvr-access-time", "X-Qvr-Informationseq"}));
    EXPECT_EQ(req->responseHeader("X-QVR-ACCESS-TIME").value_or(""), "20231114221320");
    // Compared as an optional, because value_or("") would make an absent header look the same as
    // one that is present and empty.
    EXPECT_EQ(req->responseHeader("x-qvr-informationseq"), std::optional<std::string>(""));
    ns::Value dict = req->responseHeadersDictionary();
    // Two spellings of one name stay two keys.
    EXPECT_EQ(dict["X-Qvr-Disableoffline"].stringValue(), "1");
    EXPECT_EQ(dict["x-qvr-disableOffline"].stringValue(), "0");
    EXPECT_EQ(req->responseString(), "<Contents/>");
}

TEST_F(HttpRequestTest, MethodsAndBodiesOnTheWire) {
    // The empty method makes the route answer whatever method a case sends, MKCOL included.
    server().addRoute("", "/m", [](const emu::Request&) { return emu::Response::text(200, "hello"); });
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::string wantMethod;
        std::optional<std::string> wantLength;  // Content-Length sent
        std::string wantResponse;
    };
    // For the length, nullopt demands that no Content-Length was sent, which is not the same as
    // "0". A POST without a body has to announce "0", while GET, HEAD, DELETE and MKCOL without
    // one stay silent. With a body it is the byte count: "x=1&y=2" gives 7.
    const std::vector<Case> cases = {
        {"GET", std::nullopt, "GET", std::nullopt, "hello"},
        {"HEAD", std::nullopt, "HEAD", std::nullopt, ""},
        {"DELETE", std::nullopt, "DELETE", std::nullopt, "hello"},
        {"PUT", std::string("abc"), "PUT", "3", "hello"},
        {"POST", std::nullopt, "POST", "0", "hello"},
        {"POST", std::string("x=1&y=2"), "POST", "7", "hello"},
        {"MKCOL", std::nullopt, "MKCOL", std::nullopt, "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + (c.body ? " with body" : ""));
        // Each case reads entry 0 of the log. Without the clearing, the wait below would be
        // satisfied at once by the previous case's request, and that one would be checked again.
        server().clearRequests();
        auto req = HttpRequest::create(url("/m"));
        req->setMethod(c.method);
        if (c.body) req->setBody(*c.body);
        req->sendSynchronously(0.05);
        ASSERT_FALSE(req->error()) << req->error()->localizedDescription();
        EXPECT_EQ(req->responseStatusCode(), 200);
        std::string got(req->responseData().begin(), req->responseData().end());
        EXPECT_EQ(got, c.wantResponse);
        ASSERT_TRUE(server().waitForRequests(1, 60));
        emu::Request logged = server().requests().at(0);
        EXPECT_EQ(logged.method, c.wantMethod);
        EXPECT_EQ(logged.body, c.body.value_or(""));
        EXPECT_EQ(logged.header("Content-Length"), c.wantLength);
        // Content-Length is the one header that a body may bring along: no Expect handshake before
        // it, no guessed content type, and no chunked coding in place of the length.
        EXPECT_FALSE(logged.header("Expect"));
        EXPECT_FALSE(logged.header("Content-Type"));
        EXPECT_FALSE(logged.header("Transfer-Encoding"));
    }
}

TEST_F(HttpRequestTest, RangedGetAndPutOfAFileRange) {
    std::string content;
    // The pattern runs a, h, o, v, c and so on, and repeats only after 26 bytes because 7 and 26
    // have no common factor. A range that is off by 1 to 25 bytes therefore differs at every
    // position.
    for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
    std::string served = (temp() / "served.bin").string();
    writeFile(served, content);
    // The path works as a prefix here: a request for /FILE/abc is answered by this route.
    server().addRoute("GET", "/FILE/",
                      [served](const emu::Request& r) { return emu::serveFileRange(r, served); });
    server().addRoute("PUT", "/FILE/", [](const emu::Request&) { return emu::Response::text(200, ""); });

    auto get = HttpRequest::create(url("/FILE/abc"));
    // Both ends of an HTTP byte range are included, so 1000-1999 is 1000 bytes, the same as
    // substr(1000, 1000). contentLength reports the size of this part, not the 300000 of the file.
    get->addRequestHeader("range", "bytes=1000-1999");
    get->sendSynchronously(0.05);
    ASSERT_FALSE(get->error());
    EXPECT_EQ(get->responseStatusCode(), 206);
    EXPECT_EQ(std::string(get->responseData().begin(), get->responseData().end()),
              content.substr(1000, 1000));
    EXPECT_EQ(get->contentLength(), 1000);

    auto put = HttpRequest::create(url("/FILE/abc?md5=x&size=300000"));
    put->setMethod("PUT");
    // Offset first, then length: 70000 bytes from 5000 on, which are bytes 5000 to 74999 of the
    // file. bytesSent counts only these.
    put->setBodyFromFile(served, 5000, 70000);
    put->sendSynchronously(0.05);
    ASSERT_FALSE(put->error());
    ASSERT_TRUE(server().waitForRequests(2, 60));
    emu::Request logged = server().requests().at(1);
    EXPECT_EQ(logged.target, "/FILE/abc?md5=x&size=300000");
    EXPECT_EQ(logged.body, content.substr(5000, 70000));
    EXPECT_EQ(put->bytesSent(), 70000);

    // To the end of the file; a range past the end fails before anything is sent.
    auto tail = HttpRequest::create(url("/FILE/tail"));
    tail->setMethod("PUT");
    // With no length given, the body is what remains after the offset: 300000 - 299990 = 10 bytes.
    tail->setBodyFromFile(served, 299990);
    tail->sendSynchronously(0.05);
    ASSERT_TRUE(server().waitForRequests(3, 60));
    EXPECT_EQ(server().requests().at(2).body, content.substr(299990));

    auto bad = HttpRequest::create(url("/FILE/bad"));
    bad->setMethod("PUT");
    // Eleven bytes from 299990 would end at 300001, one past the file. The failure is reported as
    // a file error, and the status stays 0 because no answer was received.
    bad->setBodyFromFile(served, 299990, 11);
    bad->sendSynchronously(0.05);
    ASSERT_TRUE(bad->error());
    EXPECT_EQ(bad->error()->code, ns::net::kFileManagementError);
    EXPECT_EQ(bad->responseStatusCode(), 0);
}

TEST_F(HttpRequestTest, BodyIsAppendedToTheDownloadFile) {
    server().addRoute("GET", "/part", [](const emu::Request&) { return emu::Response::text(200, "second"); });
    server().addRoute("GET", "/missing", [](const emu::Request&) {
        return emu::Response::text(404, "<Error><Code>NoSuchKey</Code></Error>");
    });
    server().addRoute("GET", "/empty", [](const emu::Request&) { return emu::Response::text(200, ""); });
    std::string path = (temp() / "download.part").string();
    // The file starts with content of its own, so that appending ("first-second") and overwriting
    // ("second") give different results.
    writeFile(path, "first-");

    auto req = HttpRequest::create(url("/part"));
    req->setDownloadDestination(path);
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error());
    EXPECT_EQ(readFile(path), "first-second");
    // The body goes to one place only: with a destination set, a successful answer leaves nothing
    // in memory.
    EXPECT_TRUE(req->responseData().empty());

    // An error answer's body goes to memory when asked, and the file stays as it was.
    auto notFound = HttpRequest::create(url("/missing"));
    // The same path as before is used on purpose. The error XML appended to a partly downloaded
    // file would spoil it, so the file must read the same before and after this request.
    notFound->setDownloadDestination(path);
    notFound->setErrorBodyToMemory(true);
    notFound->sendSynchronously(0.05);
    EXPECT_EQ(notFound->responseStatusCode(), 404);
    EXPECT_EQ(notFound->responseString(), "<Error><Code>NoSuchKey</Code></Error>");
    EXPECT_EQ(readFile(path), "first-second");

    // An empty successful answer still creates the file.
    std::string fresh = (temp() / "fresh.bin").string();
    auto empty = HttpRequest::create(url("/empty"));
    // No body bytes arrive for this request, so the file cannot depend on a first piece of data to
    // be created.
    empty->setDownloadDestination(fresh);
    empty->sendSynchronously(0.05);
    ASSERT_FALSE(empty->error());
    EXPECT_TRUE(std::filesystem::exists(fresh));

    // A file that cannot be opened fails the request with a file error, which names the file's
    // own failure (its errno) for the caller to tell a full disk from the network.
    auto unwritable = HttpRequest::create(url("/part"));
    // The parent folder does not exist, so opening the file gives ENOENT, although the route
    // itself would answer 200.
    unwritable->setDownloadDestination((temp() / "no-such-dir" / "x").string());
    unwritable->sendSynchronously(0.05);
    ASSERT_TRUE(unwritable->error());
    EXPECT_EQ(unwritable->error()->code, ns::net::kFileManagementError);
    EXPECT_EQ(unwritable->error()->userInfo[ns::net::kFileErrnoKey].integerValue(), ENOENT);
}

// An answer that a full disk cannot take fails the request with the file's ENOSPC, whether the
// write fails as the body comes or only when the file's buffered rest is written at the end.
TEST_F(HttpRequestTest, AnAnswerAFullDiskCannotTakeFailsWithTheFilesErrno) {
    // 512 * 1024 is 524288 bytes, more than a usual stream buffer holds, so a write fails while
    // the body is still coming. The five bytes of "small" can wait in the buffer until the flush
    // at the end.
    const std::string big(512 * 1024, 'b');
    server().addRoute("GET", "/big", [&](const emu::Request&) { return emu::Response::text(200, big); });
    server().addRoute("GET", "/small", [](const emu::Request&) { return emu::Response::text(200, "small"); });
    testsupport::SmallFileSystem disk(temp() / "small");
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here (mounting needs the right to)";
    disk.fill();
    for (const char* target : {"/big", "/small"}) {
        SCOPED_TRACE(target);
        const std::string path = (temp() / "small" / "answer").string();
        // The empty destination exists before the request starts, so what fails is the storing of
        // data and not the creation of the file.
        writeFile(path, "");
        auto request = HttpRequest::create(url(target));
        request->setDownloadDestination(path);
        request->sendSynchronously(0.05);
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code, ns::net::kFileManagementError);
        EXPECT_EQ(request->error()->userInfo[ns::net::kFileErrnoKey].integerValue(), ENOSPC);
    }
}

TEST_F(HttpRequestTest, CancelFromAnotherThreadEndsTheTransfer) {
    server().setFault("/stall", emu::Fault{.stall = true});
    auto req = HttpRequest::create(url("/stall"));
    std::atomic<bool> completionCalled{false};
    // Stores isCancelled() rather than a plain true, so the check below proves two things: the
    // callback ran, and the request already counted as cancelled when it did.
    req->setCompletionCallback([&](HttpRequest& r) { completionCalled = r.isCancelled(); });
    std::thread canceller([&] {
        // Once the server holds the request, nothing but the cancel can end it (60 s time-out).
        if (server().waitForRequests(1, 60)) req->cancel();
    });
    req->sendSynchronously(0.25);
    // The join has to come before the first ASSERT. A failing ASSERT returns from the test body,
    // and destroying a std::thread that is still joinable ends the whole program.
    canceller.join();

    ASSERT_TRUE(req->isFinished());
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->domain, ns::net::kHttpErrorDomain);
    EXPECT_EQ(req->error()->code, ns::net::kRequestCancelledError);
    EXPECT_TRUE(req->isCancelled());
    EXPECT_TRUE(completionCalled);
    EXPECT_EQ(req->responseStatusCode(), 0);

    // A cancel before the start finishes the request at once; it cannot be started afterwards.
    auto early = HttpRequest::create(url("/stall"));
    early->cancel();
    EXPECT_TRUE(early->isFinished());
    EXPECT_TRUE(early->isCancelled());
    EXPECT_FALSE(early->start());
    // The target stalls, so a transfer that did begin here would hold the test until its time-out.
    early->sendSynchronously(0.25);  // returns at once

    // A cancel after the end leaves the result alone.
    server().addRoute("GET", "/ok", [](const emu::Request&) { return emu::Response::text(200, "ok"); });
    auto done = HttpRequest::create(url("/ok"));
    done->sendSynchronously(0.05);
    done->cancel();
    EXPECT_FALSE(done->error());
    EXPECT_FALSE(done->isCancelled());
    EXPECT_EQ(done->responseStatusCode(), 200);
}

TEST_F(HttpRequestTest, StalledAnswerTimesOut) {
    server().setFault("/slow", emu::Fault{.stall = true});
    auto req = HttpRequest::create(url("/slow"));
    // The server never answers this path, so the time without progress runs from the start and
    // reaches 0.3 s.
    req->setTimeoutSeconds(0.3);
    req->sendSynchronously(0.05);
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->code, ns::net::kRequestTimedOutError);
    EXPECT_EQ(req->error()->localizedDescription(), "The request timed out");
    EXPECT_EQ(req->responseStatusCode(), 0);
    // A time-out and a cancel both end with an error and status 0; the error code and this flag
    // are what tell them apart.
    EXPECT_FALSE(req->isCancelled());
}

TEST_F(HttpRequestTest, TimeOutCountsFromTheLastProgress) {
    // A body that trickles in (delayed answer shorter than the time-out) is no time-out.
    server().addRoute("GET", "/late", [](const emu::Request&) { return emu::Response::text(200, "late"); });
    server().setFault("/late", emu::Fault{.delaySeconds = 0.1});
    auto req = HttpRequest::create(url("/late"));
    // The answer is silent for 0.1 s against a limit of 1.5 s, which leaves a wide margin for a
    // slow machine.
    req->setTimeoutSeconds(1.5);
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error()) << req->error()->localizedDescription();
    EXPECT_EQ(req->responseString(), "late");
}

// A body that keeps moving never trips the time-out of no progress; the bound of the whole transfer
// ends it (with the same error) however steadily it comes.
TEST_F(HttpRequestTest, TotalTimeOutEndsABodyThatKeepsTrickling) {
    server().addRoute("GET", "/trickle",
                      [](const emu::Request&) { return emu::Response::text(200, std::string(100000, 't')); });
    emu::Fault trickle;
    trickle.trickleSeconds = 0.02;  // 100,000 bytes: more than half an hour
    server().setFault("/trickle", trickle);
    auto req = HttpRequest::create(url("/trickle"));
    req->setTimeoutSeconds(30);
    // Each byte that arrives restarts the 30 s limit, so that one cannot end this transfer. With
    // 0.02 s between bytes, about 25 of them get through before the 0.5 s for the whole transfer
    // are over.
    req->setTotalTimeoutSeconds(0.5);
    EXPECT_DOUBLE_EQ(req->totalTimeoutSeconds(), 0.5);
    req->sendSynchronously(0.05);
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->localizedDescription(), ns::net::kRequestTimedOutText);
    // The headers were in before the time ran out, so the status reads 200 although the request
    // failed. A caller has to look at error() before relying on the status.
    EXPECT_EQ(req->responseStatusCode(), 200);
    EXPECT_LT(req->responseData().size(), 100000u);
}

TEST_F(HttpRequestTest, NoAnswerGivesStatusZeroAndAConnectionError) {
    server().setFault("/drop", emu::Fault{.dropConnection = true});
    auto dropped = HttpRequest::create(url("/drop"));
    dropped->sendSynchronously(0.05);
    ASSERT_TRUE(dropped->error());
    EXPECT_EQ(dropped->responseStatusCode(), 0);
    EXPECT_EQ(dropped->error()->code, ns::net::kConnectionFailureError);
    // The text is compared as well as the code, so that a closed connection is not presented to
    // the user as a time-out.
    EXPECT_NE(dropped->error()->localizedDescription(), ns::net::kRequestTimedOutText);

    // Cut in the middle of the body: the error is set, whatever status came first.
    server().addRoute("GET", "/cut",
                      [](const emu::Request&) { return emu::Response::text(200, std::string(5000, 'z')); });
    // The connection closes after 100 of 5000 bytes. The short body has to count as a connection
    // failure and not as a complete answer of 100 bytes.
    server().setFault("/cut", emu::Fault{.dropAfterBodyBytes = 100});
    auto cut = HttpRequest::create(url("/cut"));
    cut->sendSynchronously(0.05);
    ASSERT_TRUE(cut->error());
    EXPECT_EQ(cut->error()->code, ns::net::kConnectionFailureError);

    // Nobody listening.
    std::string deadUrl;
    {
        // This server exists only to get a loopback port that nobody uses any more. Its URL is
        // copied out while it runs, and the end of the block destroys it, so the request below
        // finds no listener.
        emu::Options options;
        options.dataDir = temp().string();
        emu::Server other(options);
        other.start();
        deadUrl = other.baseUrl() + "/x";
    }
    auto refused = HttpRequest::create(deadUrl);
    refused->sendSynchronously(0.05);
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->responseStatusCode(), 0);
    EXPECT_EQ(refused->error()->code, ns::net::kConnectionFailureError);

    // A scheme other than HTTP gets an error code of its own, so that a wrong URL is not taken for
    // a network failure.
    auto badUrl = HttpRequest::create("ftp://127.0.0.1/x");
    badUrl->sendSynchronously(0.05);
    ASSERT_TRUE(badUrl->error());
    EXPECT_EQ(badUrl->error()->code, ns::net::kUnableToCreateRequestError);
}

TEST_F(HttpRequestTest, GzipAnswersAreInflatedOnlyWhenAllowed) {
    const std::string text(20000, 'q');
    std::string packed = ns::net::gzipCompress(text).value();
    server().addRoute("GET", "/gz", [packed](const emu::Request& r) {
        emu::Response resp = emu::Response::text(200, "");
        // The handler answers according to what the request offers, so the body that comes back
        // also shows whether Accept-Encoding was sent.
        if (r.header("Accept-Encoding").value_or("").find("gzip") != std::string::npos) {
            resp.body = packed;
            resp.setHeader("Content-Encoding", "gzip");
        } else {
            resp.body = "plain";
        }
        return resp;
    });

    auto req = HttpRequest::create(url("/gz"));
    req->setAllowCompressedResponse(true);
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error());
    EXPECT_EQ(req->responseString(), text);
    // The body has been inflated, yet the header still says gzip as it came from the server. Code
    // that reads this header must not inflate the body a second time.
    EXPECT_EQ(req->responseHeader("Content-Encoding").value_or(""), "gzip");

    auto plain = HttpRequest::create(url("/gz"));
    plain->sendSynchronously(0.05);
    EXPECT_EQ(plain->responseString(), "plain");
    ASSERT_TRUE(server().waitForRequests(2, 60));
    // Entry 1 is the second request, the one that did not allow compression; it must not offer any
    // coding at all.
    EXPECT_FALSE(server().requests().at(1).header("Accept-Encoding"));
}

TEST_F(HttpRequestTest, GzipRequestBody) {
    server().addRoute("POST", "/up", [](const emu::Request&) { return emu::Response::text(200, ""); });
    // 8 + 10000 + 9 = 10017 bytes, nearly all of them the same character, so the packed form is
    // certain to be shorter.
    const std::string body = "<Upload>" + std::string(10000, 'x') + "</Upload>";
    auto req = HttpRequest::create(url("/up"));
    req->setMethod("POST");
    req->addRequestHeader("x-qvr-uptype", "2");
    req->setBody(body);
    req->setCompressRequestBody(true);
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error());
    ASSERT_TRUE(server().waitForRequests(1, 60));
    emu::Request logged = server().requests().at(0);
    EXPECT_EQ(logged.header("Content-Encoding").value_or(""), "gzip");
    EXPECT_LT(logged.body.size(), body.size());
    // A body that does not inflate turns into an empty string here and fails the comparison.
    EXPECT_EQ(ns::net::gzipInflate(logged.body).value_or(""), body);
}

TEST_F(HttpRequestTest, ProgressReachesTheTotalInBothDirections) {
    const std::string big(300000, 'p');
    server().addRoute("GET", "/big", [big](const emu::Request&) { return emu::Response::text(200, big); });
    server().addRoute("PUT", "/big", [](const emu::Request&) { return emu::Response::text(200, ""); });

    // Guards the two vectors while the callbacks fill them. The checks read them without the lock,
    // which relies on no callback coming once sendSynchronously has returned.
    std::mutex m;
    std::vector<HttpRequest::Progress> downs;
    auto get = HttpRequest::create(url("/big"));
    // The second of two chunks of a 600,000-byte file.
    get->setProgressOffset(300000);
    get->setProgressTotalSize(600000);
    get->setDownloadProgressCallback([&](const HttpRequest::Progress& p) {
        std::lock_guard<std::mutex> g(m);
        downs.push_back(p);
    });
    get->sendSynchronously(0.05);
    ASSERT_FALSE(get->error());
    ASSERT_FALSE(downs.empty());
    // The byte counts are this request's own 300000, while the fraction is of the whole file:
    // (300000 + done) / 600000. It therefore begins at 0.5 or above and ends at 600000 / 600000 =
    // 1.0.
    EXPECT_EQ(downs.back().bytesDone, 300000);
    EXPECT_EQ(downs.back().bytesTotal, 300000);
    EXPECT_DOUBLE_EQ(downs.back().fraction, 1.0);
    EXPECT_GE(downs.front().fraction, 0.5);
    // Two reports with the same count are accepted; the check fails only when a later one is lower
    // than the one before it.
    EXPECT_TRUE(std::is_sorted(downs.begin(), downs.end(),
                               [](const auto& a, const auto& b) { return a.bytesDone < b.bytesDone; }));

    std::vector<HttpRequest::Progress> ups;
    auto put = HttpRequest::create(url("/big"));
    put->setMethod("PUT");
    put->setBody(big);
    put->setUploadProgressCallback([&](const HttpRequest::Progress& p) {
        std::lock_guard<std::mutex> g(m);
        ups.push_back(p);
    });
    put->sendSynchronously(0.05);
    ASSERT_FALSE(put->error());
    ASSERT_FALSE(ups.empty());
    EXPECT_EQ(ups.back().bytesDone, 300000);
    EXPECT_EQ(ups.back().bytesTotal, 300000);
    EXPECT_DOUBLE_EQ(ups.back().fraction, 1.0);  // no whole-file total: this request's own
}

TEST_F(HttpRequestTest, ContentLengthFromTheFallbackHeader) {
    // A chunked answer has no Content-Length; the thumbnail length header stands in.
    server().addRoute("GET", "/thumb", [](const emu::Request&) {
        emu::Response r;
        r.status = 200;
        r.headers = {{"Transfer-Encoding", "chunked"}, {"X-Qvr-Thumbnail-Length", "10"}};
        // The chunked coding is written out by hand: a chunk of 6 bytes, one of 4, and the chunk
        // of size 0 that ends the body. 6 + 4 = 10 matches the thumbnail length header.
        r.body = "6\r\nabcdef\r\n4\r\nghij\r\n0\r\n\r\n";
        return r;
    });
    std::vector<HttpRequest::Progress> downs;
    auto req = HttpRequest::create(url("/thumb"));
    req->setContentLengthFallbackHeader("X-Qvr-Thumbnail-Length");
    req->setDownloadProgressCallback([&](const HttpRequest::Progress& p) { downs.push_back(p); });
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error()) << req->error()->localizedDescription();
    EXPECT_EQ(req->responseString(), "abcdefghij");
    EXPECT_EQ(req->contentLength(), 10);
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs.back().bytesTotal, 10);
    EXPECT_DOUBLE_EQ(downs.back().fraction, 1.0);

    auto without = HttpRequest::create(url("/thumb"));
    without->sendSynchronously(0.05);
    // The same answer without a fallback name has an unknown length, given as -1 because 0 is a
    // valid length.
    EXPECT_EQ(without->contentLength(), -1);
}

TEST_F(HttpRequestTest, RedirectKeepsOnlyTheFinalAnswer) {
    std::string target = url("/new");
    server().addRoute("GET", "/old", [target](const emu::Request&) {
        emu::Response r = emu::Response::text(302, "");
        r.setHeader("Location", target);
        // A mark on the intermediate answer: if the headers of both answers were collected
        // together, it would turn up in the final result.
        r.setHeader("X-From-Old", "1");
        return r;
    });
    server().addRoute("GET", "/new", [](const emu::Request&) { return emu::Response::text(200, "new"); });

    auto req = HttpRequest::create(url("/old"));
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error());
    EXPECT_EQ(req->responseStatusCode(), 200);
    EXPECT_EQ(req->effectiveUrl(), target);
    EXPECT_FALSE(req->responseHeader("X-From-Old"));
    EXPECT_EQ(req->responseString(), "new");

    auto stay = HttpRequest::create(url("/old"));
    // With following switched off, the 302 is itself the final answer, so its own headers are the
    // ones kept.
    stay->setFollowRedirects(false);
    stay->sendSynchronously(0.05);
    EXPECT_EQ(stay->responseStatusCode(), 302);
    EXPECT_EQ(stay->responseHeader("x-from-old").value_or(""), "1");
}

// Two loopback servers: a redirection to the other one (another port), or to another scheme on
// the same port, is not followed under the same-origin rule, and nothing reaches the other place.
TEST_F(HttpRequestTest, SameOriginRedirectsOnly) {
    emu::Options otherOptions;
    // A folder of its own keeps this server's data apart from that of the fixture's server.
    otherOptions.dataDir = (temp() / "other").string();
    emu::Server other(otherOptions);
    other.addRoute("", "/landing", [](const emu::Request&) { return emu::Response::text(200, "elsewhere"); });
    other.start();

    auto redirect = [](std::string location) {
        // The location is captured by value because the handler is called long after redirect()
        // has returned and its parameter is gone.
        return [location](const emu::Request&) {
            emu::Response r = emu::Response::text(302, "moved");
            r.setHeader("Location", location);
            return r;
        };
    };
    server().addRoute("", "/to-other", redirect(other.baseUrl() + "/landing"));
    // Host and port are the same, so only the scheme differs. The port speaks plain HTTP, so
    // following this redirection would end in a connection error instead of the expected 302.
    server().addRoute("", "/to-https",
                      redirect("https://127.0.0.1:" + std::to_string(server().port()) + "/new"));
    server().addRoute("", "/to-relative", redirect("/new"));
    // Two hops in one request: first an absolute URL on the same origin, then a bare path that has
    // to be resolved before origins can be compared.
    server().addRoute("", "/twice", redirect(url("/to-relative")));
    server().addRoute("", "/new", [](const emu::Request&) { return emu::Response::text(200, "new"); });

    using Policy = HttpRequest::RedirectPolicy;
    // otherRequests is the number of requests that the second server must see, and it also picks
    // the branch at the end of the loop: status 200 with 0 means the answer came from /new here,
    // with 1 that it came from /landing there. That last branch does not use effectivePath, so its
    // case leaves it empty.
    struct Case {
        std::string path;
        std::string method;
        Policy policy;
        int status;
        std::string effectivePath;
        std::size_t otherRequests;
    };
    const Case cases[] = {
        {"/to-other", "GET", Policy::SameOrigin, 302, "/to-other", 0},
        {"/to-other", "PUT", Policy::SameOrigin, 302, "/to-other", 0},
        {"/to-https", "GET", Policy::SameOrigin, 302, "/to-https", 0},
        {"/to-relative", "GET", Policy::SameOrigin, 200, "/new", 0},
        {"/twice", "DELETE", Policy::SameOrigin, 200, "/new", 0},
        // What the rule prevents: followed everywhere, the password goes along.
        {"/to-other", "GET", Policy::FollowAll, 200, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.method);
        // The second server lives through all cases, so its log is emptied to count this case
        // alone.
        other.clearRequests();
        auto req = HttpRequest::create(url(c.path));
        req->setMethod(c.method);
        req->setRedirectPolicy(c.policy);
        // The password travels in a header with a name of its own, and the last case shows that it
        // is sent on to another origin when redirections are followed there.
        req->addRequestHeader("UserPassWord", "pw");
        req->sendSynchronously(0.05);
        ASSERT_FALSE(req->error()) << req->error()->localizedDescription();
        EXPECT_EQ(req->responseStatusCode(), c.status);
        EXPECT_EQ(other.requests().size(), c.otherRequests);
        // A redirection that is not followed is no error: the request ends normally with the 302,
        // Location stays readable, and the effective URL is still the one asked for.
        if (c.status == 302) {
            EXPECT_TRUE(req->responseHeader("Location"));
            EXPECT_EQ(req->effectiveUrl(), url(c.effectivePath));
        } else if (c.otherRequests == 0) {
            EXPECT_EQ(req->responseString(), "new");
            EXPECT_EQ(req->effectiveUrl(), url(c.effectivePath));
        } else {
            EXPECT_EQ(req->responseString(), "elsewhere");
            EXPECT_EQ(other.requests().at(0).header("UserPassWord").value_or(""), "pw");
        }
    }
}

TEST_F(HttpRequestTest, ResponseTextUsesTheNamedOrTheDefaultCharset) {
    server().addRoute("GET", "/latin", [](const emu::Request&) {
        // The byte E9 is an accented e in ISO-8859-1 and becomes the two bytes C3 A9 in UTF-8, the
        // form in which responseString returns text.
        return emu::Response::text(200, "caf\xE9", "text/plain; charset=ISO-8859-1");
    });
    server().addRoute("GET", "/bare", [](const emu::Request&) {
        emu::Response r = emu::Response::text(200, "caf\xE9");
        // Clearing the headers removes the content type, so no charset is named and the request's
        // default encoding decides.
        r.headers.clear();
        return r;
    });
    auto latin = HttpRequest::create(url("/latin"));
    latin->sendSynchronously(0.05);
    EXPECT_EQ(latin->responseString(), "caf\xC3\xA9");

    auto bare = HttpRequest::create(url("/bare"));
    bare->setDefaultResponseEncoding("ISO-8859-1");
    bare->sendSynchronously(0.05);
    EXPECT_EQ(bare->responseString(), "caf\xC3\xA9");

    auto strict = HttpRequest::create(url("/bare"));  // default UTF-8: the byte E9 is not text
    strict->sendSynchronously(0.05);
    // Bytes that do not decode give an empty string, not a partial one. The four raw bytes are
    // still in responseData, so an empty string does not prove an empty body.
    EXPECT_EQ(strict->responseString(), "");
    EXPECT_EQ(strict->responseData().size(), 4u);
}

TEST_F(HttpRequestTest, TwentyConcurrentTransfers) {
    server().addRoute("GET", "/n/",
                      [](const emu::Request& r) { return emu::Response::text(200, r.path.substr(3)); });
    // The delay keeps the early transfers open while the later ones start, so that they really
    // overlap.
    server().setFault("/n/", emu::Fault{.delaySeconds = 0.05});
    std::vector<std::shared_ptr<HttpRequest>> reqs;
    std::atomic<int> completions{0};
    for (int i = 0; i < 20; ++i) {
        auto r = HttpRequest::create(url("/n/" + std::to_string(i)));
        r->setCompletionCallback([&](HttpRequest&) { ++completions; });
        // start() does not wait for the answer, unlike sendSynchronously, so all twenty are under
        // way before the first result is looked at.
        ASSERT_TRUE(r->start());
        reqs.push_back(r);
    }
    auto& loop = ns::RunLoop::current();
    double deadline = ns::now() + 20;
    // Runs the current run loop until every request is finished or the 20 s are over; the return
    // value tells which of the two happened.
    bool allDone = loop.runUntil(
        [&] { return std::all_of(reqs.begin(), reqs.end(), [](auto& r) { return r->isFinished(); }); },
        deadline);
    ASSERT_TRUE(allDone);
    // The count has to be exact: a callback that ran twice would give 21, a lost one 19.
    EXPECT_EQ(completions.load(), 20);
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(reqs[i]->error()) << i << ": " << reqs[i]->error()->localizedDescription();
        EXPECT_EQ(reqs[i]->responseString(), std::to_string(i));
    }
}

}  // namespace
