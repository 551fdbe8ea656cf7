// The demo's binders, rooms and dated memos and messages, and names past the file system's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "tests/support/Dates.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/DemoMemoChat.h"
#include "tools/emulator/FolderTree.h"

namespace {

const emu::UserRef kDemo{"DEMO", "demo"};

std::string monthOf(std::time_t at, int back) { return testsupport::monthFolderBefore(at, back); }

TEST(DemoMemoChat, FillsThisMonthAndTheOneBeforeOnceAndKeepsLongNames) {
    testsupport::TempDir dir;
    const std::time_t now = std::time(nullptr);
    {
        emu::FolderTree tree(dir.str());
        EXPECT_GT(emu::seedDemoMemosAndChat(tree, "DEMO", now), 0);
        // A second start finds the folders filled.
        EXPECT_EQ(emu::seedDemoMemosAndChat(tree, "DEMO", now), 0);
        for (const char* binder : {"Site notes", "議事録", "Weekly plans"}) {
            auto months = tree.children(kDemo, std::string("/FOLDER/.MEMO./") + binder + "/" + monthOf(now, 0));
            ASSERT_TRUE(months) << binder;
            EXPECT_FALSE(months->empty()) << binder;
        }
        EXPECT_TRUE(tree.find(kDemo, "/FOLDER/.MEMO./Weekly plans/" + monthOf(now, 13)));
        // The chat history of the main room reaches into the year before.
        auto older = tree.children(kDemo, "/SHAREFOLDER/Projects/.CHAT./" + monthOf(now, 13));
        ASSERT_TRUE(older);
        EXPECT_EQ(older->size(), 2u);
        std::vector<std::string> rooms;
        for (const auto& room : tree.chatRooms(kDemo)) rooms.push_back(room.fullPath);
        EXPECT_EQ(rooms, (std::vector<std::string>{"/Engineering/Site team", "/Projects", "/Sales/.Trash./Spring campaign"}));
        const auto members = tree.acl("DEMO", "/Projects");
        ASSERT_TRUE(members);
        EXPECT_EQ(members->back().flg, "0");
    }
    // After a restart the messages, long names included, list and read as before.
    emu::FolderTree again(dir.str());
    const auto messages = again.children(kDemo, "/SHAREFOLDER/Projects/.CHAT./" + monthOf(now, 1));
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 8u);
    // Two messages name attachments that are gone, for the list's two alerts.
    EXPECT_FALSE(again.find(kDemo, "/SHAREFOLDER/Projects/Old drawings"));
    EXPECT_FALSE(again.find(kDemo, "/SHAREFILE/Projects/budget-draft.txt"));
    std::size_t longest = 0;
    for (const auto& m : *messages) {
        EXPECT_EQ(m.name.rfind("chat", 0), 0u) << m.name;
        EXPECT_TRUE(again.content(kDemo, "/SHAREFILE" + m.fullPath)) << m.name;
        longest = std::max(longest, m.name.size());
    }
    EXPECT_GT(longest, 255u);
}

TEST(DemoMemoChat, NamesAreEncodedAsTheClientEncodesThem) {
    EXPECT_EQ(emu::memoNameEncoded("a b/c-~\n議"), "a%20b%2Fc-~\n%E8%AD%B0");
}

}  // namespace
