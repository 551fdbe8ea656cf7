#pragma once
// Shared pieces of the REST adaptor's integration tests: an emulator on a free loopback port
// (HTTPS with a test CA made once per test program, or HTTP), a configuration pointing at it, a
// home folder of the test's own (documents, user defaults), the network marked reachable, and a
// recorder of notifications.

#include <gtest/gtest.h>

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
#include "tools/emulator/Server.h"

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

}  // namespace resttest
