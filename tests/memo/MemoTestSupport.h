#pragma once
// The memo library against the emulator on loopback: the data layer signed in as ann of ACME
// (tests/data/FacadeServerTest.h), an application delegate that counts the overlay's shows and
// hides, and helpers for the memo and chat trees.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "tests/data/FacadeServerTest.h"

namespace memotest {

class CountingDelegate : public AppDelegateShared {
public:
    void showActivitor() override { ++shows; }
    void showActivitorWithCancelButton() override { ++shows; }
    void hideActivitor() override { ++hides; }
    std::atomic<int> shows{0};
    std::atomic<int> hides{0};
};

class MemoServerTest : public datatest::FacadeServerTest {
protected:
    void SetUp() override {
        FacadeServerTest::SetUp();
        counting_ = std::make_shared<CountingDelegate>();
        counting_->setConfig(delegate_->config());
        counting_->setSettings(delegate_->settings());
        counting_->setCalDataManger(delegate_->calDataManger());
        counting_->setConfigDefine(delegate_->configDefine());
        counting_->setCloudSrv(delegate_->cloudSrv());
        commonAppDelegate::setObject(counting_);
    }
    void TearDown() override {
        commonAppDelegate::setObject(delegate_);
        counting_.reset();
        FacadeServerTest::TearDown();
    }

    // The alerts shown so far as (title, message) texts, and the texts of keys.
    static std::vector<std::pair<std::string, std::string>> alerts() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& alert : NeighbourServices::recordedAlerts())
            out.emplace_back(alert.title.value_or(""), alert.message.value_or(""));
        return out;
    }
    static std::pair<std::string, std::string> alertOf(const std::string& title, const std::string& message = "") {
        return {ns::localizedString(title), message.empty() ? "" : ns::localizedString(message)};
    }
    std::vector<emu::Request> requests(const std::string& method) {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests())
            if (r.method == method) out.push_back(r);
        return out;
    }
    std::optional<std::string> currentBinder() { return manager_->currentBinderName(); }
    static std::string month() { return Path::partialCurrentMouthPathFromDate(); }

    std::shared_ptr<CountingDelegate> counting_;
};

}  // namespace memotest
