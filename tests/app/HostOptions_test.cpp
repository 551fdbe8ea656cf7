// The command line of cloud-client.
#include "app/HostOptions.h"

#include <gtest/gtest.h>

namespace {

using host::parseHostOptions;
using Args = std::vector<std::string>;

// The parser gets the arguments, the XDG configuration folder and the home folder as plain values,
// so these checks do not depend on the environment they run in. A result holds either options or
// an error text, which is why each result is asserted before its options are read.
TEST(HostOptionsTest, DefaultsAndEveryOption) {
    auto plain = parseHostOptions({}, std::nullopt, std::string("/home/u"));
    ASSERT_TRUE(plain.options);
    EXPECT_FALSE(plain.options->headless);
    EXPECT_FALSE(plain.options->wantsSnapshot());
    EXPECT_EQ(plain.options->settingsPath, "/home/u/.config/cloud-client/settings.conf");
    // Exact comparison is sound for 1.0 here and 2.5 below, since a double holds both without
    // rounding.
    EXPECT_EQ(plain.options->snapshotAfterSeconds, 1.0);

    // An explicit --settings wins over both folders: /xdg and /home/u are given, yet the path
    // stays my.conf, just as typed. --expect-main-window is accepted only because --snapshot is
    // there too.
    auto all = parseHostOptions({"--headless", "--snapshot", "s.png", "--after", "2.5", "--settings", "my.conf",
                                 "--input", "in.txt", "--expect-main-window"},
                                std::string("/xdg"), std::string("/home/u"));
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_TRUE(all.options->headless);
    EXPECT_TRUE(all.options->expectMainWindow);
    // The first result is looked at again to show that the flag is off unless its option is given.
    EXPECT_FALSE(plain.options->expectMainWindow);
    EXPECT_EQ(all.options->snapshotPath, "s.png");
    EXPECT_EQ(all.options->snapshotAfterSeconds, 2.5);
    EXPECT_EQ(all.options->settingsPath, "my.conf");
    EXPECT_EQ(all.options->inputScriptPath, "in.txt");

    // A window snapshot alone is enough for wantsSnapshot(). With no home folder the settings path
    // is built from the XDG folder, without the .config step that the home folder gets.
    auto window = parseHostOptions({"--window-snapshot", "w.png"}, std::string("/xdg"), std::nullopt);
    ASSERT_TRUE(window.options);
    EXPECT_EQ(window.options->windowSnapshotPath, "w.png");
    EXPECT_TRUE(window.options->wantsSnapshot());
    EXPECT_EQ(window.options->settingsPath, "/xdg/cloud-client/settings.conf");

    // Both server roots are accepted. Each literal is turned into a string so that it can serve as
    // an argument and be compared with the parsed path.
    for (const std::string path : {"/SHAREFILE/Projects/overview.html", "/FILE/0123456789abcdefghijklm"}) {
        auto view = parseHostOptions({"--view", path}, std::nullopt, std::string("/home/u"));
        ASSERT_TRUE(view.options) << view.error;
        EXPECT_EQ(view.options->viewPath, path);
    }
    // An option must also appear in the help text; find() gives npos when it is absent.
    EXPECT_NE(host::usageText().find("--view PATH"), std::string::npos);
}

TEST(HostOptionsTest, TheSettingsFolderFollowsTheEnvironment) {
    // An absolute XDG folder comes first even when a home folder is known.
    EXPECT_EQ(host::defaultSettingsPath(std::string("/cfg"), std::string("/h")), "/cfg/cloud-client/settings.conf");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    EXPECT_EQ(host::defaultSettingsPath(std::string("rel"), std::string("/h")), "/h/.config/cloud-client/settings.conf");
    // With neither folder known, the path falls back to the current directory, again without
    // .config.
    EXPECT_EQ(host::defaultSettingsPath(std::nullopt, std::nullopt), "./cloud-client/settings.conf");
}

TEST(HostOptionsTest, BadCommandLinesAreRefusedWithAReason) {
    // Each row pairs a command line with the whole message expected. An empty value counts as a
    // missing one, and "-1" after --after is read as its value, not as another option. "inf" is
    // refused although number parsers often accept it, and a bare /SHAREFILE/ is refused because
    // no file follows the prefix.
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
        {{"--headless", "--expect-main-window"}, "--expect-main-window goes with --snapshot"},
        {{"--headless", "--window-snapshot", "w.png"}, "--window-snapshot needs the desktop window, not --headless"},
        {{"--view", "Projects/a.html"}, "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"Projects/a.html\""},
        {{"--view", "/SHAREFILE/"}, "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"/SHAREFILE/\""},
        {{"--view", "/FOLDER/x"}, "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"/FOLDER/x\""},
    };
    for (const auto& c : cases) {
        auto parsed = parseHostOptions(c.args, std::nullopt, std::string("/h"));
        // The expected message is printed on failure, as it tells which row went wrong.
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The device stand-ins' options: the location source and the answers to permission requests.
TEST(HostOptionsTest, TheLocationAndThePermissionAnswersAreTakenOrRefused) {
    // The latitude starts with a minus sign, so the word after --location must be taken as its
    // value and not as an option.
    auto all = parseHostOptions({"--location", "-35.5,139.75", "--camera-permission", "allow", "--photos-permission",
                                 "deny", "--microphone-permission", "restricted", "--location-permission", "ask"},
                                std::nullopt, std::string("/h"));
    ASSERT_TRUE(all.options) << all.error;
    const auto& devices = all.options->devices;
    ASSERT_TRUE(devices.location);
    EXPECT_EQ(devices.location->kind, location::LocationSource::Kind::Fix);
    // The inner parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(devices.location->fix, (location::Coordinate{-35.5, 139.75}));
    // at() throws for a resource that has no entry, so a dropped answer fails the test instead of
    // passing as some default.
    EXPECT_EQ(devices.permissions.at(ui::DeviceResource::Camera), ui::PermissionSetting::Allow);
    EXPECT_EQ(devices.permissions.at(ui::DeviceResource::PhotoLibrary), ui::PermissionSetting::Deny);
    EXPECT_EQ(devices.permissions.at(ui::DeviceResource::Microphone), ui::PermissionSetting::Restricted);
    EXPECT_EQ(devices.permissions.at(ui::DeviceResource::Location), ui::PermissionSetting::Ask);
    // Besides the three words, "90,-180" shows that the limits of both ranges are themselves
    // valid.
    for (const auto& [word, kind] : {std::pair{"off", location::LocationSource::Kind::ServicesOff},
                                     std::pair{"unknown", location::LocationSource::Kind::Unknown},
                                     std::pair{"silent", location::LocationSource::Kind::Silent},
                                     std::pair{"90,-180", location::LocationSource::Kind::Fix}}) {
        auto parsed = parseHostOptions({"--location", word}, std::nullopt, std::string("/h"));
        ASSERT_TRUE(parsed.options) << word;
        EXPECT_EQ(parsed.options->devices.location->kind, kind) << word;
    }
    EXPECT_NE(host::usageText().find("--location-permission"), std::string::npos);

    // Every refusal of a given value shares this text and ends with that value in quotes.
    const std::string where = "--location takes LAT,LON (degrees, -90...90 and -180...180), off, unknown or silent, not ";
    // The rows go just past each limit (91 and 180.5), leave out the longitude, and give a word
    // for a number. "nan" needs its own row because it compares false with both limits, so a plain
    // "too small or too large" test would let it through. "OFF" shows that the words are
    // case-sensitive.
    struct Case {
        Args args;
        std::string error;
    } cases[] = {
        {{"--location", "91,0"}, where + "\"91,0\""},
        {{"--location", "0,180.5"}, where + "\"0,180.5\""},
        {{"--location", "35.5"}, where + "\"35.5\""},
        {{"--location", "35.5,east"}, where + "\"35.5,east\""},
        {{"--location", "nan,0"}, where + "\"nan,0\""},
        {{"--location", "OFF"}, where + "\"OFF\""},
        {{"--location"}, "--location needs a value"},
        {{"--camera-permission", "yes"}, "--camera-permission takes ask, allow, deny or restricted, not \"yes\""},
        {{"--location-permission", "limited"},
         "--location-permission takes ask, allow, deny or restricted, not \"limited\""},
    };
    for (const auto& c : cases) {
        auto parsed = parseHostOptions(c.args, std::nullopt, std::string("/h"));
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
