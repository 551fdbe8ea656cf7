// TLS validation and proxies, against the emulator on loopback.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/HttpRequest.h"
#include "tests/platform/net/NetTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Server.h"

namespace {

using ns::net::HttpRequest;

class HttpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(temp_.path() / "server");
        std::filesystem::create_directories(temp_.path() / "other");
        certs_ = emu::makeTestCertificates((temp_.path() / "server").string());
        otherCa_ = emu::makeTestCertificates((temp_.path() / "other").string(), "Some Other CA").caFile;
        emu::Options options;
        options.https = true;
        options.certFile = certs_.certFile;
        options.keyFile = certs_.keyFile;
        options.dataDir = temp_.str();
        server_ = std::make_unique<emu::Server>(options);
        server_->addRoute("GET", "/Version", [](const emu::Request& r) {
            return emu::Response::text(200, r.tls ? "secure" : "plain");
        });
        server_->start();
    }
    void TearDown() override { HttpRequest::setDefaultCaFile(""); }

    std::string url() const { return server_->baseUrl() + "/Version"; }

    testsupport::TempDir temp_;
    emu::TestCertificates certs_;
    std::string otherCa_;
    std::unique_ptr<emu::Server> server_;
};

TEST_F(HttpsTest, ValidationAcceptsTheTrustedCaOnly) {
    ASSERT_EQ(server_->baseUrl().rfind("https://", 0), 0u);

    auto trusted = HttpRequest::create(url());
    trusted->setCaFile(certs_.caFile);
    trusted->sendSynchronously(0.05);
    ASSERT_FALSE(trusted->error()) << trusted->error()->userInfo.description();
    EXPECT_EQ(trusted->responseString(), "secure");

    // Unknown to the system's store and to another CA: refused, never silently accepted.
    for (const std::string& ca : {std::string(), otherCa_}) {
        SCOPED_TRACE(ca.empty() ? "system store" : "other CA");
        auto refused = HttpRequest::create(url());
        if (!ca.empty()) refused->setCaFile(ca);
        EXPECT_TRUE(refused->validatesSecureCertificate());
        refused->sendSynchronously(0.05);
        ASSERT_TRUE(refused->error());
        EXPECT_EQ(refused->error()->code, ns::net::kConnectionFailureError);
        EXPECT_EQ(refused->responseStatusCode(), 0);
    }
    EXPECT_EQ(server_->requests().size(), 1u);  // nothing reached the server without trust

    // Validation switched off explicitly for one request.
    auto unchecked = HttpRequest::create(url());
    unchecked->setValidatesSecureCertificate(false);
    unchecked->sendSynchronously(0.05);
    ASSERT_FALSE(unchecked->error());
    EXPECT_EQ(unchecked->responseString(), "secure");

    // The process-wide CA file serves every request that names none.
    HttpRequest::setDefaultCaFile(certs_.caFile);
    auto byDefault = HttpRequest::create(url());
    byDefault->sendSynchronously(0.05);
    ASSERT_FALSE(byDefault->error());
    EXPECT_EQ(byDefault->responseString(), "secure");
    // ... and a request's own CA file takes precedence.
    auto own = HttpRequest::create(url());
    own->setCaFile(otherCa_);
    own->sendSynchronously(0.05);
    EXPECT_TRUE(own->error());
}

class ProxyTest : public nettest::EmulatorFixture {};

TEST_F(ProxyTest, RequestGoesThroughTheGivenProxyWithCredentials) {
    server().addRoute("", "http://example.invalid/",
                      [](const emu::Request&) { return emu::Response::text(200, "via proxy"); });
    auto req = HttpRequest::create("http://example.invalid/x?a=1");
    req->setProxy("127.0.0.1", server().port());
    req->setProxyCredentials("proxyuser", "s3cret");
    req->addRequestHeader("x-qvr-app-type", "file");
    req->sendSynchronously(0.05);
    ASSERT_FALSE(req->error()) << req->error()->userInfo.description();

    ASSERT_TRUE(server().waitForRequests(1, 60));
    emu::Request logged = server().requests().at(0);
    EXPECT_EQ(logged.target, "http://example.invalid/x?a=1");  // absolute form, as to a proxy
    EXPECT_EQ(logged.header("Host").value_or(""), "example.invalid");
    // "proxyuser:s3cret" in Base64.
    EXPECT_EQ(logged.header("Proxy-Authorization").value_or(""), "Basic cHJveHl1c2VyOnMzY3JldA==");
    EXPECT_FALSE(logged.header("Proxy-Connection"));
    EXPECT_EQ(logged.header("x-qvr-app-type").value_or(""), "file");
    EXPECT_EQ(req->responseString(), "via proxy");
}

TEST_F(ProxyTest, EnvironmentProxyIsUsedButNeverForLoopback) {
    server().addRoute("", "http://example.invalid/",
                      [](const emu::Request&) { return emu::Response::text(200, "via env proxy"); });
    server().addRoute("GET", "/direct",
                      [](const emu::Request&) { return emu::Response::text(200, "direct"); });
    std::string proxy = "http://127.0.0.1:" + std::to_string(server().port());
    const char* old = std::getenv("http_proxy");
    std::string saved = old ? old : "";
    setenv("http_proxy", proxy.c_str(), 1);

    auto viaEnv = HttpRequest::create("http://example.invalid/env");
    viaEnv->sendSynchronously(0.05);
    auto direct = HttpRequest::create(url("/direct"));
    direct->sendSynchronously(0.05);

    if (old) {
        setenv("http_proxy", saved.c_str(), 1);
    } else {
        unsetenv("http_proxy");
    }
    EXPECT_EQ(viaEnv->responseString(), "via env proxy");
    EXPECT_EQ(direct->responseString(), "direct");
    ASSERT_TRUE(server().waitForRequests(2, 60));
    EXPECT_EQ(server().requests().at(0).target, "http://example.invalid/env");
    EXPECT_EQ(server().requests().at(1).target, "/direct");  // not the absolute form
}

}  // namespace
