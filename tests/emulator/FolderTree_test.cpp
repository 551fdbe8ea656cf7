#include "tools/emulator/FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const emu::UserRef kFolderTreeDemo{"DEMO", "demo"};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and folder below root, relative to it.
std::vector<std::string> everything(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        out.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FolderTree, IdsAndAttributesSurviveARestartAndFollowTheNodes) {
    testsupport::TempDir dir;
    std::string fileId;
    std::string folderId;
    {
        emu::FolderTree tree(dir.str());
        fileId = tree.addFile(kFolderTreeDemo, "/FILE/docs/a.txt", "alpha").id;
        folderId = tree.find(kFolderTreeDemo, "/FOLDER/docs")->id;
        ASSERT_EQ(tree.setEditPermission(kFolderTreeDemo, "/FILE/docs/a.txt", 0), emu::TreeError::None);
        ASSERT_TRUE(tree.setPageCount(kFolderTreeDemo, "/FILE/docs/a.txt", 4));
        ASSERT_EQ(tree.move(kFolderTreeDemo, "/FOLDER/docs", "/FOLDER/papers", false, std::nullopt),
                  emu::TreeError::None);
        ASSERT_EQ(tree.remove(kFolderTreeDemo, "/FILE/papers/a.txt", {}), emu::TreeError::None);
        tree.addFolder(kFolderTreeDemo, "/SHAREFOLDER/Hall");
        tree.setAcl("DEMO", "/Hall", {{"demo", "Demo", "1"}});
        tree.setChatRoom("DEMO", "/Hall");
        // A renamed room stays a room with its members.
        ASSERT_EQ(tree.move(kFolderTreeDemo, "/SHAREFOLDER/Hall", "/SHAREFOLDER/Room", false, std::nullopt),
                  emu::TreeError::None);
    }
    EXPECT_EQ(readAll(dir / "companies/DEMO/users/demo/MyFolder/.Trash./a.txt"), "alpha");

    emu::FolderTree again(dir.str());
    auto file = again.findById(kFolderTreeDemo, fileId);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fullPath, "/.Trash./a.txt");
    EXPECT_EQ(file->key, "/FILE/" + fileId);
    EXPECT_EQ(file->attributes.editPermission, 0);
    EXPECT_EQ(file->attributes.originalPath, "/papers/a.txt");
    EXPECT_EQ(file->pageCount, 4);
    EXPECT_EQ(again.find(kFolderTreeDemo, "/FOLDER/papers")->id, folderId);
    EXPECT_EQ(again.find(kFolderTreeDemo, "/FILE/" + fileId)->fullPath, "/.Trash./a.txt");
    EXPECT_FALSE(again.acl("DEMO", "/Hall"));
    ASSERT_TRUE(again.acl("DEMO", "/Room"));
    EXPECT_EQ(again.acl("DEMO", "/Room")->at(0).flg, "1");
    ASSERT_EQ(again.chatRooms(kFolderTreeDemo).size(), 1u);
    EXPECT_EQ(again.chatRooms(kFolderTreeDemo)[0].fullPath, "/Room");
    EXPECT_EQ(again.chatRooms(kFolderTreeDemo)[0].attributes.owner, "demo");  // made by demo's hook call
    EXPECT_EQ(again.chatRooms({"DEMO", "alice"}).size(), 0u);
}

TEST(FolderTree, FilesPutThereByHandGetIdsAndVanishedOnesLeaveTheIndex) {
    testsupport::TempDir dir;
    const fs::path shared = dir / "companies/DEMO/shared/Projects";
    fs::create_directories(shared);
    std::ofstream(shared / "plan.txt") << "plan";
    std::string id;
    {
        emu::FolderTree tree(dir.str());
        auto plan = tree.find(kFolderTreeDemo, "/SHAREFILE/Projects/plan.txt");
        ASSERT_TRUE(plan);
        id = plan->id;
        EXPECT_EQ(plan->key, "/SHAREFILE/" + id);
        EXPECT_EQ(tree.content(kFolderTreeDemo, plan->key), "plan");
        EXPECT_EQ(tree.listing(kFolderTreeDemo, "/SHAREFOLDER"),
                  (std::vector<std::string>{"/Projects/", "/Projects/.Trash./", "/Projects/plan.txt"}));
    }
    EXPECT_EQ(emu::FolderTree(dir.str()).find(kFolderTreeDemo, "/SHAREFILE/Projects/plan.txt")->id, id);
    EXPECT_NE(readAll(dir / "companies/DEMO/objects.json").find(id), std::string::npos);

    fs::remove(shared / "plan.txt");
    emu::FolderTree after(dir.str());
    EXPECT_FALSE(after.findById(kFolderTreeDemo, id));
    after.addFile(kFolderTreeDemo, "/SHAREFILE/Projects/new.txt", "n");  // writes the index again
    after.flushIndex();
    EXPECT_EQ(readAll(dir / "companies/DEMO/objects.json").find(id), std::string::npos);
}

TEST(FolderTree, OddNamesAndLinksStayInsideTheDataFolder) {
    testsupport::TempDir top;
    const fs::path data = top / "data";
    fs::create_directories(data);
    std::ofstream(top / "outside.txt") << "outside";
    emu::FolderTree tree(data.string());

    tree.addFile({"..", "../.."}, "/FILE/a.txt", "x");
    tree.addFile({"A/B", "c/d"}, "/FILE/b.txt", "y");
    std::vector<std::string> outside;
    for (const auto& path : everything(top.path())) {
        if (path != "data" && path.rfind("data/", 0) != 0) outside.push_back(path);
    }
    EXPECT_EQ(outside, std::vector<std::string>{"outside.txt"});
    EXPECT_EQ(tree.content({"..", "../.."}, "/FILE/a.txt"), "x");
    EXPECT_EQ(readAll(data / "companies/A%2FB/users/c%2Fd/MyFolder/b.txt"), "y");

    // A link in the tree is neither followed nor listed.
    tree.addFolder(kFolderTreeDemo, "/FOLDER/docs");
    fs::create_symlink(top / "outside.txt", data / "companies/DEMO/users/demo/MyFolder/docs/link.txt");
    fs::create_directory_symlink(top.path(), data / "companies/DEMO/users/demo/MyFolder/up");
    EXPECT_FALSE(tree.find(kFolderTreeDemo, "/FILE/docs/link.txt"));
    EXPECT_FALSE(tree.content(kFolderTreeDemo, "/FILE/up/outside.txt"));
    EXPECT_TRUE(tree.listing(kFolderTreeDemo, "/FOLDER/docs").empty());
    EXPECT_THROW(tree.addFile(kFolderTreeDemo, "/FILE/up/new.txt", "z"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(top / "new.txt"));

    for (const char* path : {"/FILE/../a.txt", "/FILE/./a.txt", "/OTHER/a.txt", "/FILES/a.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(tree.addFile(kFolderTreeDemo, path, "z"), std::invalid_argument);
        EXPECT_FALSE(tree.find(kFolderTreeDemo, path));
    }
    EXPECT_THROW(tree.addFile(kFolderTreeDemo, "/FILE", "z"), std::invalid_argument);  // the root is a folder
    // Copies and moves do not write through a link either.
    tree.addFile(kFolderTreeDemo, "/FILE/docs/real.txt", "real");
    EXPECT_EQ(
        tree.copy(kFolderTreeDemo, "/FILE/docs/real.txt", "/FILE/docs/link.txt", true, {}, std::nullopt),
        emu::TreeError::Exists);
    EXPECT_EQ(tree.move(kFolderTreeDemo, "/FILE/docs/real.txt", "/FILE/docs/link.txt", true, std::nullopt),
              emu::TreeError::Exists);
    EXPECT_EQ(tree.copy(kFolderTreeDemo, "/FILE/docs/real.txt", "/FILE/up/copy.txt", true, {}, std::nullopt),
              emu::TreeError::NotFound);
    EXPECT_EQ(readAll(top / "outside.txt"), "outside");
    EXPECT_FALSE(fs::exists(top / "copy.txt"));
    EXPECT_THROW(emu::FolderTree(""), std::invalid_argument);
}

}  // namespace

namespace {

std::int64_t millisecondsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A copy with an end climbs towards 100 as its time passes and is over at its end: the node
// answers as any other and is no longer busy. A copy without an end stays as it was set.
TEST(FolderTree, ACopyWithAnEndMovesOnAndIsOverAtItsEnd) {
    testsupport::TempDir dir;
    emu::FolderTree tree(dir.str());
    tree.addFile(kFolderTreeDemo, "/FILE/half.xlsx", "x");
    tree.addFile(kFolderTreeDemo, "/FILE/done.xlsx", "x");
    tree.addFile(kFolderTreeDemo, "/FILE/forever.xlsx", "x");
    const std::int64_t now = millisecondsNow();
    emu::CopyActivity half{.code = "FileStatusError_isCopyDest", .progress = "40"};
    half.startedAtMs = now - 50'000;
    half.endsAtMs = now + 50'000;
    ASSERT_TRUE(tree.setActivity(kFolderTreeDemo, "/FILE/half.xlsx", half));
    emu::CopyActivity done = half;
    done.endsAtMs = now - 1;
    ASSERT_TRUE(tree.setActivity(kFolderTreeDemo, "/FILE/done.xlsx", done));
    ASSERT_TRUE(tree.setActivity(kFolderTreeDemo, "/FILE/forever.xlsx", emu::CopyActivity{.progress = "40"}));

    // Half its time gone: 40 + half of the 60 left, give or take the moments the test takes.
    auto halfway = tree.find(kFolderTreeDemo, "/FILE/half.xlsx");
    ASSERT_TRUE(halfway && halfway->activity);
    const int shown = std::stoi(halfway->activity->progress);
    EXPECT_GE(shown, 70);
    EXPECT_LT(shown, 100);
    EXPECT_EQ(tree.setEditPermission(kFolderTreeDemo, "/FILE/half.xlsx", 0), emu::TreeError::Busy);

    auto over = tree.find(kFolderTreeDemo, "/FILE/done.xlsx");
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->activity);
    EXPECT_EQ(tree.setEditPermission(kFolderTreeDemo, "/FILE/done.xlsx", 0), emu::TreeError::None);

    EXPECT_EQ(tree.find(kFolderTreeDemo, "/FILE/forever.xlsx")->activity->progress, "40");
}

}  // namespace
