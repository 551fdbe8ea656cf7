#pragma once
// The signed-in data layer of the benchmarks of the facade and the screens: a home folder of its
// own (removed at the end), the sample brand settings, an application delegate with the brand
// configuration (HTTP) and the session settings, the emulator on loopback in this process (users
// ann and bob of ACME, the groupware records over its folder tree; one server thread that polls
// before it sleeps and keeps no request log, as benchsupport::serverOptions sets it), and the data
// manager signed in as ann. This thread is the main thread.
//
// The floors of the benchmarks fetch from the same server with libcurl: url() and authorization()
// give them what the client sends.
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/ProtectedStore.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace benchsupport {

// Points the data layer at the loopback server on `port`, installs `delegate` with the brand's
// configuration (plain HTTP), fresh settings and a calendar data manager, and signs ann in.
// True when she is signed in.
inline bool signInAsAnn(int port, const std::shared_ptr<AppDelegateShared>& delegate, std::shared_ptr<OemConfig>& config,
                        std::shared_ptr<Settings>& settings, std::shared_ptr<CalendarDataManager>& manager) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey})
        defaults->setObject(ns::Value("127.0.0.1"), key);
    for (const char* key : {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey})
        defaults->setObject(ns::Value(std::to_string(port)), key);

    commonAppDelegate::setObject(delegate);
    config = std::make_shared<OemConfig>();
    config->setUseHttps(false);
    delegate->setConfig(config);
    settings = std::make_shared<Settings>();
    delegate->setSettings(settings);
    manager = CalendarDataManager::create();
    delegate->setCalDataManger(manager);
    auto record = commonAppDelegate::configDefine();
    if (!record) return false;
    record->setCompanyCode(std::string("ACME"));
    record->setUserName(std::string("ann"));
    record->setUserPass(std::string("pw-1"));
    record->setDeviceID(std::string("dev-1"));
    return StorageServiceLogic::commonLogin(false) == 1;
}

class SignedInDataLayer {
public:
    // host: the application delegate to install (a plain one when none is given).
    explicit SignedInDataLayer(std::shared_ptr<AppDelegateShared> host = nullptr) {
        if (dir_.empty()) return;
        const auto home = dir_ / "home";
        const auto data = dir_ / "emu";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(data);
        std::ofstream(dir_ / "accounts.json")
            << R"({"companies": [{"code": "ACME", "users": [{"id": "ann", "password": "pw-1", "name": "Ann"},)"
            << R"({"id": "bob", "password": "pw-2", "name": "Bob"}]}]})";

        prepareClient(home.string(), "");
        ns::UserDefaults::resetStandardUserDefaults();
        ns::ProtectedStore::resetDefaultStore();
        ::setenv(BrandSettings::kEnvironmentVariable,
                 (std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json").c_str(), 1);
        if (!BrandSettings::reload()->loaded()) return;

        emu::Options options = serverOptions(data.string(), emu::TestCertificates{}, false);
        options.port = 0;
        options.accountsFile = (dir_ / "accounts.json").string();
        server_ = std::make_unique<emu::Server>(options);
        service_ = std::make_unique<emu::StorageService>(*server_, emu::Brand::loadDefault());
        endpoint_ = std::make_unique<emu::StorageEndpoint>(*server_, *service_);
        records_ = std::make_unique<emu::GroupwareRecords>(*server_, *service_, endpoint_->tree());
        server_->start();
        delegate = host ? std::move(host) : std::make_shared<AppDelegateShared>();
        signedIn_ = signInAsAnn(server_->port(), delegate, config, settings, manager);
    }
    ~SignedInDataLayer() {
        manager.reset();
        settings.reset();
        commonAppDelegate::setObject(nullptr);
        delegate.reset();
        records_.reset();
        endpoint_.reset();
        server_.reset();
        service_.reset();
        ::unsetenv(BrandSettings::kEnvironmentVariable);
    }
    SignedInDataLayer(const SignedInDataLayer&) = delete;
    SignedInDataLayer& operator=(const SignedInDataLayer&) = delete;

    // Signed in as ann; false when anything on the way failed.
    bool ready() const { return signedIn_; }
    emu::GroupwareRecords& records() { return *records_; }
    emu::FolderTree& tree() { return endpoint_->tree(); }
    // The server's address of a path ("/SCHEDULE/2026/12/15").
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    // ann's "Authorization" value, as the client sends it after the sign-in.
    std::string authorization() const {
        auto account = service_->account("ACME", "ann");
        return account ? account->ids.authorization() : std::string();
    }

    std::shared_ptr<AppDelegateShared> delegate;
    std::shared_ptr<OemConfig> config;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<CalendarDataManager> manager;

private:
    TempFolder folder_{"datalayer-bench"};
    std::filesystem::path dir_ = folder_.path();
    std::unique_ptr<emu::Server> server_;
    std::unique_ptr<emu::StorageService> service_;
    std::unique_ptr<emu::StorageEndpoint> endpoint_;
    std::unique_ptr<emu::GroupwareRecords> records_;
    bool signedIn_ = false;
};

// One reused libcurl handle that GETs a path of the server with ann's Authorization into memory:
// the transfer part of the floors.
class CurlGetter {
public:
    explicit CurlGetter(const std::string& authorization) : curl_(curl_easy_init()) {
        headers_ = curl_slist_append(headers_, ("Authorization: " + authorization).c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlGetter::write);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    }
    ~CurlGetter() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    CurlGetter(const CurlGetter&) = delete;
    CurlGetter& operator=(const CurlGetter&) = delete;

    // The answer's body; false unless the transfer worked and the status was 200.
    bool get(const std::string& url) {
        body_.clear();
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        long status = 0;
        if (curl_easy_perform(curl_) != CURLE_OK) return false;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status == 200;
    }
    const std::string& body() const { return body_; }

private:
    static size_t write(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string body_;
};

}  // namespace benchsupport
