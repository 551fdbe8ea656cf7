#pragma once
// The groupware records against the emulator: the data layer's objects, the emulator with its
// in-memory events, contacts, groups, log and calls, the data manager over it and the user signed
// in; the activity overlay counted; helpers to pick the requests of a path.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "platform/foundation/RunLoop.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tools/emulator/GroupwareRecords.h"

namespace datatest {

// An application delegate that counts the activity overlay's shows and hides, and the calls that
// came on a thread other than the main one.
class OverlayCountingDelegate : public AppDelegateShared {
public:
    void showActivitor() override { ++shown, countThread(); }
    void showActivitorWithCancelButton() override { ++shown, ++shownWithCancel, countThread(); }
    void hideActivitor() override { ++hidden, countThread(); }
    int shown = 0;
    int shownWithCancel = 0;  // of `shown`
    int hidden = 0;
    std::atomic<int> offMainThread{0};

private:
    void countThread() {
        if (!ns::RunLoop::isMainThread()) ++offMainThread;
    }
};

class GroupwareTest : public DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        overlay_ = std::make_shared<OverlayCountingDelegate>();
        overlay_->setConfig(config_);
        overlay_->setSettings(settings_);
        delegate_ = overlay_;
        commonAppDelegate::setObject(delegate_);
        NeighbourServices::clearRecordedAlerts();
    }
    void TearDown() override {
        records_.reset();
        overlay_.reset();
        DataLayerTest::TearDown();
    }

    // Emulator, data manager, account and sign-in; the sign-in's requests are forgotten.
    void signIn() {
        startServer();
        records_ = std::make_unique<emu::GroupwareRecords>(server_->server(), server_->service());
        makeManager();
        setAccount();
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        server_->server().clearRequests();
    }

    std::vector<emu::Request> requestsTo(const std::string& prefix) const {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests()) {
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        }
        return out;
    }

    // Makes the next answers of the path prefix fail with that status.
    void failNext(const std::string& prefix, int status, int times = 1) {
        emu::Fault fault;
        fault.status = status;
        fault.times = times;
        server_->server().setFault(prefix, fault);
    }

    std::shared_ptr<OverlayCountingDelegate> overlay_;
    std::unique_ptr<emu::GroupwareRecords> records_;
};

}  // namespace datatest
