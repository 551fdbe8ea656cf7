#pragma once
// Shared pieces of the REST adaptor's integration tests: an emulator on a free loopback port
// (HTTPS with a test CA made once per test program, or HTTP), a configuration pointing at it, a
// home folder of the test's own (documents, user defaults), the network marked reachable, and a
// recorder of notifications.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace resttest {

// Records the notifications of the given names, in posting order.
class NotificationRecorder {
public:
    struct Entry {
        std::string name;
        const void* object = nullptr;
        ns::Value userInfo;
    };

    explicit NotificationRecorder(const std::vector<std::string>& names) {
        auto& center = ns::NotificationCenter::defaultCenter();
        for (const auto& name : names) {
            tokens_.emplace_back(center, center.addObserver(name, [this](const ns::Notification& n) {
                std::lock_guard lock(mutex_);
                entries_.push_back({n.name, n.object, n.userInfo});
            }));
        }
    }
    // Every notification (empty name).
    NotificationRecorder() : NotificationRecorder(std::vector<std::string>{""}) {}

    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<Entry> named(const std::string& name) const {
        std::vector<Entry> out;
        for (auto& e : entries()) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<ns::ObserverToken> tokens_;
};

// The test CA and server certificate, made once per test program.
inline const emu::TestCertificates& testCertificates() {
    static testsupport::TempDir dir;
    static const emu::TestCertificates certs = emu::makeTestCertificates(dir.str());
    return certs;
}

class RestFixture : public ::testing::Test {
protected:
    // HTTPS unless a test fixture says otherwise.
    virtual bool useHttps() const { return true; }

    void SetUp() override {
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        requestCancelFlag.store(false);

        emu::Options options;
        options.dataDir = (home_.path() / "emu").string();
        std::filesystem::create_directories(options.dataDir);
        if (useHttps()) {
            options.https = true;
            options.certFile = testCertificates().certFile;
            options.keyFile = testCertificates().keyFile;
            ns::net::HttpRequest::setDefaultCaFile(testCertificates().caFile);
        }
        server_ = std::make_unique<emu::Server>(options);
        server_->start();

        config_ = std::make_shared<StorageServiceConfig>();
        config_->setConnectUrl(server_->baseUrl());
        config_->setUseHttps(useHttps());
        config_->setSslValidate(true);
        config_->setMaxDownloadSize(StorageServiceConfig::kDefaultTransferChunkSize);
        config_->setMaxUploadSize(StorageServiceConfig::kDefaultTransferChunkSize);
        adaptor_ = std::make_shared<RestStorageServiceAdaptor>(config_);
    }

    void TearDown() override {
        adaptor_.reset();
        server_.reset();
        ns::net::HttpRequest::setDefaultCaFile("");
        ns::net::Reachability::setOverride(std::nullopt);
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
        requestCancelFlag.store(false);
    }

    emu::Server& server() { return *server_; }
    StorageServiceConfig& config() { return *config_; }
    RestStorageServiceAdaptor& adaptor() { return *adaptor_; }
    const std::filesystem::path& home() const { return home_.path(); }

    // A finished GET of the storage path with the common headers.
    std::shared_ptr<ns::net::HttpRequest> fetch(const std::string& path) {
        auto request = adaptor_->newRequest(adaptor_->storageUrl(path));
        adaptor_->makeHeader(*request, std::string("file"));
        EXPECT_EQ(RestStorageServiceAdaptor::waitForRequest(*request, RestStorageServiceAdaptor::kShortSlice),
                  RestStorageServiceAdaptor::WaitResult::Finished);
        return request;
    }

private:
    testsupport::TempDir home_;
    std::unique_ptr<emu::Server> server_;
    std::shared_ptr<StorageServiceConfig> config_;
    std::shared_ptr<RestStorageServiceAdaptor> adaptor_;
};

// An XML answer of the version check.
inline emu::Response versionAnswer() {
    return emu::Response::text(200, "<?xml version=\"1.0\"?><Version>1</Version>", "text/xml; charset=utf-8");
}

// An emulator with accounts, sign-in and the folder trees, in a folder of the test's home, with
// the user defaults' server and login addresses pointing at it. The company "ACME" has the users
// given (id, password; the display name is the id with a capital first letter); by default the
// one user "ann" with the password "pw-1".
class TreeServer {
public:
    TreeServer(const std::filesystem::path& home, const emu::Options& base,
               std::vector<std::pair<std::string, std::string>> users = {{"ann", "pw-1"}}) {
        const auto accounts = home / "accounts.json";
        {
            std::ofstream out(accounts);
            out << R"({"companies": [{"code": "ACME", "users": [)";
            for (std::size_t i = 0; i < users.size(); ++i) {
                out << (i ? "," : "") << R"({"id": ")" << users[i].first << R"(", "password": ")"
                    << users[i].second << R"(", "name": ")" << displayName(users[i].first) << R"("})";
            }
            out << "]}]}";
        }
        emu::Options options = base;
        options.port = 0;
        options.accountsFile = accounts.string();
        options.dataDir = (home / "tree").string();
        std::filesystem::create_directories(options.dataDir);
        server_ = std::make_unique<emu::Server>(options);
        service_ = std::make_unique<emu::StorageService>(*server_, emu::Brand::loadDefault());
        endpoint_ = std::make_unique<emu::StorageEndpoint>(*server_, *service_);
        server_->start();

        auto defaults = ns::UserDefaults::standardUserDefaults();
        const std::string port = std::to_string(server_->port());
        for (const char* key :
             {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey}) {
            defaults->setObject(ns::Value("127.0.0.1"), key);
        }
        for (const char* key :
             {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey}) {
            defaults->setObject(ns::Value(port), key);
        }
    }
    ~TreeServer() {
        endpoint_.reset();
        server_.reset();
        service_.reset();
    }
    TreeServer(const TreeServer&) = delete;
    TreeServer& operator=(const TreeServer&) = delete;

    // Signs the adaptor in as ACME/<user>; answers the sign-in's result code.
    static std::int64_t signIn(StorageServiceAdaptor& adaptor, const std::string& user,
                               const std::string& password) {
        auto in = std::make_shared<StorageServiceAdaptor::Options>(StorageServiceAdaptor::Options{
            {"companyCode", "ACME"}, {"userName", user}, {"userPass", password}, {"deviceID", "dev-1"}});
        return adaptor.login(std::nullopt, nullptr, in);
    }

    // The display name of a user: the id with a capital first letter ("ann" -> "Ann").
    static std::string displayName(std::string id) {
        if (!id.empty() && id[0] >= 'a' && id[0] <= 'z') id[0] = static_cast<char>(id[0] - 'a' + 'A');
        return id;
    }

    emu::Server& server() { return *server_; }
    emu::StorageService& service() { return *service_; }
    emu::StorageEndpoint& endpoint() { return *endpoint_; }
    emu::FolderTree& tree() { return endpoint_->tree(); }

private:
    std::unique_ptr<emu::Server> server_;
    std::unique_ptr<emu::StorageService> service_;
    std::unique_ptr<emu::StorageEndpoint> endpoint_;
};

}  // namespace resttest
