#pragma once
// The application objects of the data layer for a test: a home folder and brand settings of the
// test's own, an installed application delegate with the brand configuration (HTTP), the session
// settings, the network marked reachable, the storage client's hooks back at their recording
// defaults, and on request the emulator on loopback with the user defaults pointing at it and the
// data manager built over it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "Classes/data/AppDelegateShared.h"
#include "tests/support/SourcePaths.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/security/ProtectedStore.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/data/BrandTestSupport.h"

namespace datatest {

class DataLayerTest : public HomeAndBrandTest {
protected:
    void SetUp() override {
        HomeAndBrandTest::SetUp();
        useSampleBrandSettings("1.0.0");
        ns::RunLoop::setMainThread();
        ns::ProtectedStore::resetDefaultStore();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);
        NeighbourServices::reset();
        delegate_ = std::make_shared<AppDelegateShared>();
        commonAppDelegate::setObject(delegate_);
        config_ = makeConfig();
        config_->setUseHttps(false);
        delegate_->setConfig(config_);
        settings_ = std::make_shared<Settings>();
        delegate_->setSettings(settings_);
        // An ample disk unless a test says otherwise: what a test checks must not hang on how
        // full the machine's disk happens to be (the access log, the offline downloads and the
        // briefcase all refuse to write on a nearly full one).
        StorageServiceLogic::setDocumentsFileSystemSourceForTesting(
            [] { return ns::FileSystemAttributes{std::uint64_t{64} << 30, std::uint64_t{256} << 30}; });
    }
    void TearDown() override {
        StorageServiceLogic::setDocumentsFileSystemSourceForTesting({});
        manager_.reset();
        settings_.reset();
        commonAppDelegate::setObject(nullptr);
        delegate_.reset();
        server_.reset();
        NeighbourServices::reset();
        ns::net::Reachability::setOverride(std::nullopt);
        ns::ProtectedStore::resetDefaultStore();
        HomeAndBrandTest::TearDown();
    }

    // The brand configuration of the test (a fixture may answer some questions otherwise).
    virtual std::shared_ptr<OemConfig> makeConfig() { return std::make_shared<OemConfig>(); }

    // The shared sample brand settings (which the emulator needs too) with this bundle version.
    void useSampleBrandSettings(const std::string& bundleVersion) {
        std::ifstream in(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
        std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string from = R"("bundleVersion": "1.0.0")";
        const auto at = json.find(from);
        ASSERT_NE(at, std::string::npos);
        json.replace(at, from.size(), R"("bundleVersion": ")" + bundleVersion + "\"");
        useBrandSettings(json);
    }

    // Starts the emulator (company "ACME", user "ann" with password "pw-1").
    void startServer() { server_ = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{}); }
    // Builds the data manager (after startServer: over the emulator) and installs it.
    void makeManager() {
        manager_ = CalendarDataManager::create();
        delegate_->setCalDataManger(manager_);
    }
    // The account of the emulator's user in the settings record.
    void setAccount(const std::string& companyCode = "ACME", const std::string& password = "pw-1") {
        auto record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setCompanyCode(companyCode);
        record->setUserName(std::string("ann"));
        record->setUserPass(password);
        record->setDeviceID(std::string("dev-1"));
    }

    std::shared_ptr<AppDelegateShared> delegate_;
    std::shared_ptr<OemConfig> config_;
    std::shared_ptr<Settings> settings_;
    std::unique_ptr<resttest::TreeServer> server_;
    std::shared_ptr<CalendarDataManager> manager_;
};

}  // namespace datatest
