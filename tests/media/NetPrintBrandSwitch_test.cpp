// Net print is a brand switch: the brand settings' text "enableNetPrint" "1" turns it on, and the
// file menu and the information screen then offer it; absent or anything else leaves it off.
#include <gtest/gtest.h>

#include "Classes/data/AppConfig.h"
#include "tests/data/BrandTestSupport.h"

namespace {

class NetPrintBrandSwitchTest : public HomeAndBrandTest {};

TEST_F(NetPrintBrandSwitchTest, OnlyTheText1TurnsItOn) {
    struct Case {
        const char* entry;
        bool on;
    };
    for (const Case& c : {Case{R"(, "enableNetPrint": "1")", true}, Case{"", false},
                          Case{R"(, "enableNetPrint": "0")", false}, Case{R"(, "enableNetPrint": "yes")", false},
                          Case{R"(, "enableNetPrint": 1)", false}}) {
        useBrandSettings(std::string(R"({"bundleVersion": "1.0.0")") + c.entry + "}");
        AppConfig config;
        EXPECT_EQ(config.enableNetPrint(), c.on) << c.entry;
    }
}

}  // namespace
