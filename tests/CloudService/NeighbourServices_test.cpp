#include "CloudServiceSDK/CloudService/NeighbourServices.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class NeighbourServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { NeighbourServices::reset(); }
    void TearDown() override { NeighbourServices::reset(); }
};

using Alert = NeighbourServices::Alert;

TEST_F(NeighbourServicesTest, AlertsAreRecordedUntilAHookIsInstalled) {
    NeighbourServices::alertWithTitleMessage(std::string("t"), std::string("m"));
    NeighbourServices::alertWithTitle(std::string("only title"));
    NeighbourServices::alertWithMessage(std::string("only message"));
    NeighbourServices::alertWithTitleMessage(std::nullopt, std::nullopt);
    EXPECT_EQ(
        NeighbourServices::recordedAlerts(),
        (std::vector<Alert>{{"t", "m"}, {"only title", std::nullopt}, {std::nullopt, "only message"}, {}}));

    std::vector<Alert> shown;
    NeighbourServices::setAlertHook([&](const Alert& a) { shown.push_back(a); });
    NeighbourServices::alertWithTitle(std::string("x"));
    EXPECT_EQ(shown, (std::vector<Alert>{{"x", std::nullopt}}));
    EXPECT_EQ(NeighbourServices::recordedAlerts().size(), 4u);  // the hook took it

    NeighbourServices::setAlertHook(nullptr);
    NeighbourServices::clearRecordedAlerts();
    NeighbourServices::alertWithMessage(std::string("again"));
    EXPECT_EQ(NeighbourServices::recordedAlerts(), (std::vector<Alert>{{std::nullopt, "again"}}));
}

TEST_F(NeighbourServicesTest, AlertsFromManyThreadsAreAllRecorded) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) NeighbourServices::alertWithTitle(std::string("t"));
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(NeighbourServices::recordedAlerts().size(), 100u);
}

TEST_F(NeighbourServicesTest, TrashSwitchAndDisplayNames) {
    EXPECT_FALSE(NeighbourServices::canUseTrashByAppDelegate());
    NeighbourServices::setCanUseTrash(true);
    EXPECT_TRUE(NeighbourServices::canUseTrashByAppDelegate());
    NeighbourServices::setCanUseTrashHook([] { return false; });
    EXPECT_FALSE(NeighbourServices::canUseTrashByAppDelegate());

    EXPECT_TRUE(NeighbourServices::displaynameShowDic().empty());
    NeighbourServices::setDisplaynameShowDic({{"/FOLDER/x", "X"}});
    EXPECT_EQ(NeighbourServices::displaynameShowDic().at("/FOLDER/x"), "X");
    NeighbourServices::setDisplaynameShowDicHook([] {
        return std::map<std::string, std::string>{{"k", "v"}};
    });
    EXPECT_EQ(NeighbourServices::displaynameShowDic(), (std::map<std::string, std::string>{{"k", "v"}}));

    NeighbourServices::reset();
    EXPECT_FALSE(NeighbourServices::canUseTrashByAppDelegate());
    EXPECT_TRUE(NeighbourServices::displaynameShowDic().empty());
}

TEST_F(NeighbourServicesTest, DescriptionInBothStyles) {
    const void* address = reinterpret_cast<const void*>(0x1f2e);
    const std::vector<std::pair<std::string, std::string>> props{{"name", "a"}, {"size", "3"}};
    EXPECT_EQ(NeighbourServices::reflectDescription("fileInformation", address, props, 1),
              "<fileInformation: 0x1f2e;\nname = a;\nsize = 3;\n>");
    EXPECT_EQ(NeighbourServices::reflectDescription("fileInformation", address, props, 0),
              "<fileInformation: 0x1f2e; name = a; size = 3; >");
    NeighbourServices::setDescriptionHook([](std::string_view cls, const void*, const auto& p, int style) {
        return std::string(cls) + "/" + std::to_string(p.size()) + "/" + std::to_string(style);
    });
    EXPECT_EQ(NeighbourServices::reflectDescription("C", nullptr, props, 1), "C/2/1");
}

}  // namespace
