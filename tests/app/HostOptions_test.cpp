// The command line of cloud-client.
#include "app/HostOptions.h"

#include <gtest/gtest.h>

namespace {

using host::parseHostOptions;
using Args = std::vector<std::string>;

TEST(HostOptionsTest, DefaultsAndEveryOption) {
    auto plain = parseHostOptions({}, std::nullopt, std::string("/home/u"));
    ASSERT_TRUE(plain.options);
    EXPECT_FALSE(plain.options->headless);
    EXPECT_FALSE(plain.options->wantsSnapshot());
    EXPECT_EQ(plain.options->settingsPath, "/home/u/.config/cloud-client/settings.conf");
    EXPECT_EQ(plain.options->snapshotAfterSeconds, 1.0);

    auto all = parseHostOptions({"--headless", "--snapshot", "s.png", "--after", "2.5", "--settings", "my.conf",
                                 "--input", "in.txt"},
                                std::string("/xdg"), std::string("/home/u"));
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_TRUE(all.options->headless);
    EXPECT_EQ(all.options->snapshotPath, "s.png");
    EXPECT_EQ(all.options->snapshotAfterSeconds, 2.5);
    EXPECT_EQ(all.options->settingsPath, "my.conf");
    EXPECT_EQ(all.options->inputScriptPath, "in.txt");

    auto window = parseHostOptions({"--window-snapshot", "w.png"}, std::string("/xdg"), std::nullopt);
    ASSERT_TRUE(window.options);
    EXPECT_EQ(window.options->windowSnapshotPath, "w.png");
    EXPECT_TRUE(window.options->wantsSnapshot());
    EXPECT_EQ(window.options->settingsPath, "/xdg/cloud-client/settings.conf");

    for (const std::string path : {"/SHAREFILE/Projects/overview.html", "/FILE/0123456789abcdefghijklm"}) {
        auto view = parseHostOptions({"--view", path}, std::nullopt, std::string("/home/u"));
        ASSERT_TRUE(view.options) << view.error;
        EXPECT_EQ(view.options->viewPath, path);
    }
    EXPECT_NE(host::usageText().find("--view PATH"), std::string::npos);
}

TEST(HostOptionsTest, TheSettingsFolderFollowsTheEnvironment) {
    EXPECT_EQ(host::defaultSettingsPath(std::string("/cfg"), std::string("/h")), "/cfg/cloud-client/settings.conf");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    EXPECT_EQ(host::defaultSettingsPath(std::string("rel"), std::string("/h")), "/h/.config/cloud-client/settings.conf");
    EXPECT_EQ(host::defaultSettingsPath(std::nullopt, std::nullopt), "./cloud-client/settings.conf");
}

TEST(HostOptionsTest, BadCommandLinesAreRefusedWithAReason) {
    struct Case {
        Args args;
        std::string error;
    } cases[] = {
        {{"--snapshot"}, "--snapshot needs a value"},
        {{"--settings", ""}, "--settings needs a value"},
        {{"--after", "soon"}, "--after takes a number of seconds, not \"soon\""},
        {{"--after", "-1"}, "--after takes a number of seconds, not \"-1\""},
        {{"--after", "inf"}, "--after takes a number of seconds, not \"inf\""},
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--headless", "--window-snapshot", "w.png"}, "--window-snapshot needs the desktop window, not --headless"},
        {{"--view", "Projects/a.html"}, "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"Projects/a.html\""},
        {{"--view", "/SHAREFILE/"}, "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"/SHAREFILE/\""},
        {{"--view", "/FOLDER/x"}, "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"/FOLDER/x\""},
    };
    for (const auto& c : cases) {
        auto parsed = parseHostOptions(c.args, std::nullopt, std::string("/h"));
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
