/*
 * Checks how the emulator reads its account file and looks accounts up. Files are written to a
 * temporary folder and loaded either by a server, which finds accounts.json in its data folder, or
 * directly through loadAccounts(). Companies and their users become one flat list, searched by
 * company code and user id together. A malformed or missing file must throw, so that the emulator
 * does not start with half a list.
 */
#include "tools/emulator/Accounts.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"
#include "tools/emulator/Server.h"

namespace {

// The stream is a temporary, closed at the end of the statement, so the text is on disk before
// anything loads it. An existing file is replaced.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(Accounts, LoadsFromTheDataFolderAndFindsExactMatches) {
    testsupport::TempDir dir;
    write(dir / "accounts.json", R"({"companies": [
        {"code": "DEMO", "users": [{"id": "demo", "password": "pw1", "name": "Demo User"},
                                    {"id": "bob", "password": "pw2", "suspended": true,
                                     "mustChangePassword": true, "devices": ["d1", "d2"]}]},
        {"code": "ACME", "users": [{"id": "demo", "password": "pw3"}]},
        {"code": "EMPTY"}]})");
    emu::Options options;
    options.dataDir = dir.str();
    emu::Server server(options);

    // Counts users, not companies: two for DEMO, one for ACME and none for EMPTY, which is
    // accepted without a user list.
    ASSERT_EQ(server.accounts().size(), 3u);
    const emu::Account* demo = server.findAccount("DEMO", "demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->password, "pw1");
    EXPECT_EQ(demo->userName, "Demo User");
    ASSERT_NE(server.findAccount("ACME", "demo"), nullptr);
    // The same user id exists in two companies, so the password shows which account was found.
    EXPECT_EQ(server.findAccount("ACME", "demo")->password, "pw3");
    // The name is optional and becomes an empty text; the flags and the device list likewise
    // default to false and empty.
    EXPECT_EQ(server.findAccount("DEMO", "bob")->userName, "");
    EXPECT_FALSE(demo->disabled || demo->suspended || demo->mustChangePassword);
    EXPECT_TRUE(demo->allowedDevices.empty());
    const emu::Account* bob = server.findAccount("DEMO", "bob");
    EXPECT_TRUE(bob->suspended && bob->mustChangePassword && !bob->disabled);
    EXPECT_EQ(bob->allowedDevices, (std::vector<std::string>{"d1", "d2"}));
    // Company codes are matched with case, so "demo" does not find "DEMO".
    EXPECT_EQ(server.findAccount("demo", "demo"), nullptr);
    EXPECT_EQ(server.findAccount("DEMO", "nobody"), nullptr);
}

TEST(Accounts, RejectsBrokenFiles) {
    testsupport::TempDir dir;
    // Each entry breaks one rule and is otherwise well formed, so a case that stops throwing
    // points at the rule that was lost.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "{companies"},
        {"no companies", R"({"users": []})"},
        {"company without code", R"({"companies": [{"users": []}]})"},
        {"user without password", R"({"companies": [{"code": "C", "users": [{"id": "u"}]}]})"},
        {"flag not a boolean", R"({"companies": [{"code": "C", "users": [{"id": "u", "password": "a",
                                                                           "disabled": "yes"}]}]})"},
        {"devices not texts", R"({"companies": [{"code": "C", "users": [{"id": "u", "password": "a",
                                                                          "devices": [1]}]}]})"},
        {"user listed twice", R"({"companies": [{"code": "C", "users": [{"id": "u", "password": "a"},
                                                                          {"id": "u", "password": "b"}]}]})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        write(dir / "accounts.json", text);
        EXPECT_THROW(emu::loadAccounts((dir / "accounts.json").string()), std::runtime_error);
    }
    emu::Options options;
    options.accountsFile = (dir / "missing.json").string();
    // Braces are needed: with parentheses the statement would declare a variable named options
    // instead of constructing a server from it.
    EXPECT_THROW(emu::Server{options}, std::runtime_error);
}

TEST(Accounts, TheShippedDemoAccountLoads) {
    // The source file name may be relative to the build folder (ccache), so go from the resources.
    auto file = std::filesystem::path(CC_RESOURCES_DIR) / "../tools/emulator/demo/accounts.json";
    auto accounts = emu::loadAccounts(file.string());
    bool found = false;
    for (const auto& account : accounts)
        found = found || (account.companyCode == "DEMO" && account.userId == "demo");
    // Looks for this one pair only, so accounts can be added to the shipped file without touching
    // the test.
    EXPECT_TRUE(found);
}

}  // namespace
