#pragma once
// A signed-in storage facade against the emulator on loopback: the data layer's objects, the
// emulator with the user ann of ACME, the account signed in, and helpers to seed the user's tree
// and to read the requests the emulator received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "tests/data/DataLayerTestSupport.h"

namespace datatest {

class FacadeServerTest : public DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        startServer();
        makeManager();
        setAccount();
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        StorageServiceLogic::takeRecordedQuestions();
        NeighbourServices::clearRecordedAlerts();
        server_->server().clearRequests();
    }
    void TearDown() override {
        StorageServiceLogic::takeRecordedQuestions();
        DataLayerTest::TearDown();
    }

    emu::UserRef ann() const { return {"ACME", "ann"}; }
    emu::FolderTree& tree() { return server_->tree(); }
    // The requests received whose path begins with the prefix.
    std::vector<emu::Request> requestsTo(const std::string& prefix) {
        std::vector<emu::Request> out;
        for (auto& request : server_->server().requests()) {
            if (request.path.rfind(prefix, 0) == 0) out.push_back(request);
        }
        return out;
    }
    // The titles of the alerts shown so far.
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (const auto& alert : NeighbourServices::recordedAlerts())
            titles.push_back(alert.title.value_or(""));
        return titles;
    }
};

}  // namespace datatest
