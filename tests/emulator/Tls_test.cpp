#include <gtest/gtest.h>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Server.h"

namespace {

class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        certificates = emu::makeTestCertificates((dir / "tls").string());
        emu::Options options;
        options.https = true;
        options.certFile = certificates.certFile;
        options.keyFile = certificates.keyFile;
        server = std::make_unique<emu::Server>(options);
        server->addRoute("GET", "/t", [](const emu::Request& r) {
            return emu::Response::text(200, r.tls ? "secure" : "plain");
        });
        server->start();
    }

    testsupport::TempDir dir;
    emu::TestCertificates certificates;
    std::unique_ptr<emu::Server> server;
};

TEST_F(TlsTest, ServesClientsThatTrustTheTestCa) {
    EXPECT_EQ(server->baseUrl(), "https://127.0.0.1:" + std::to_string(server->port()));
    emutest::RawClient client(server->port(), certificates.caFile);
    ASSERT_TRUE(client.handshake());
    client.send("GET /t HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    auto first = client.read();
    client.send("GET /t HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    auto second = client.read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "secure");
    EXPECT_EQ(second->body, "secure");
    EXPECT_TRUE(client.closedByPeer());
    ASSERT_EQ(server->requests().size(), 2u);
    EXPECT_TRUE(server->requests()[0].tls);
}

TEST_F(TlsTest, ClientsTrustingAnotherCaRefuseTheServer) {
    auto other = emu::makeTestCertificates((dir / "other").string(), "Some Other CA");
    emutest::RawClient client(server->port(), other.caFile);
    EXPECT_FALSE(client.handshake());
    EXPECT_TRUE(server->requests().empty());
}

TEST(TlsSetup, MissingCertificateFailsAtStart) {
    emu::Options options;
    options.https = true;
    emu::Server server(options);
    EXPECT_THROW(server.start(), std::runtime_error);
}

}  // namespace
