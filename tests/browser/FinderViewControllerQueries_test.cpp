// The layer model without a server: the first layer of the album, memo and recorder tabs, the
// selection kept consistent, and the queries every other part of the browser asks.
#include <gtest/gtest.h>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

using Entry = std::shared_ptr<fileInformation>;
using Layer = FinderViewController::Layer;

// Builds an entry from its name: entry("A", true) gets the key "/FOLDER/A", entry("f.txt", false)
// the key "/FILE/f.txt". The full path is "/" plus the name even when a key is passed, so the
// offline roots below can still be found by "/Shared".
Entry entry(const std::string& name, bool isFolder, const std::string& uk = "") {
    auto e = std::make_shared<fileInformation>();
    e->setDisplayName(name);
    e->setUk(uk.empty() ? (isFolder ? "/FOLDER/" : "/FILE/") + name : uk);
    e->setFullPath("/" + name);
    e->setFileType(isFolder ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile);
    StorageServiceLogic::setFileType(e);
    return e;
}

class TabBrowser : public FinderViewController {
public:
    explicit TabBrowser(TabKind kind) : kind_(kind) {}
    TabKind tabKind() const override { return kind_; }
    using FinderViewController::hookLog;

private:
    TabKind kind_;
};

class QueriesTest : public datatest::DataLayerTest {
protected:
    // A browser with these layers and selections, re-derived as after a search.
    std::shared_ptr<TabBrowser> browserWith(std::vector<Layer> table, std::vector<std::int64_t> path) {
        // The path handed in is a proposal; refreshInternalData then corrects it, so the browser
        // returned may hold another one. With two layers, {0, 7, 3} comes back as {0, 1}.
        auto b = std::make_shared<TabBrowser>(FinderScreen::TabKind::Album);
        b->setHomeDirPath("/FOLDER/Photos");
        b->setFileInfoTable(std::move(table), std::move(path));
        b->refreshInternalData();
        return b;
    }
};

TEST_F(QueriesTest, FirstLayerOfTheTabsPutsTodayBeforeHome) {
    struct Case {
        FinderScreen::TabKind kind;
        std::string today, home, homeNameKey;
    };
    for (const Case& c : std::vector<Case>{{FinderScreen::TabKind::Album, "UK_TODAYALBUM", "UK_MYALBUM", "folder_name_myalbum2"},
                                           {FinderScreen::TabKind::Memo, "UK_TODAYMEMO", "UK_MYMEMO", "folder_name_mymemo2"},
                                           {FinderScreen::TabKind::Recorder, "UK_TODAYRECORDER", "UK_MYRECORDER",
                                            "folder_name_myrecorder3"}}) {
        TabBrowser b(c.kind);
        b.resetFileData();
        ASSERT_EQ(b.fileInfoTable().size(), 1u);
        const Layer& first = b.fileInfoTable()[0];
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0]->uk(), std::optional<std::string>(c.today));
        EXPECT_EQ(first[0]->displayName(), std::optional<std::string>(ns::localizedString("folder_name_current_upload")));
        EXPECT_EQ(first[1]->uk(), std::optional<std::string>(c.home));
        EXPECT_EQ(first[1]->displayName(), std::optional<std::string>(ns::localizedString(c.homeNameKey)));
        EXPECT_EQ(first[1]->fileExt(), 15);
        // One layer with the selection -1 means that no row is chosen, so there is no current
        // folder and the current layer is 0.
        EXPECT_EQ(b.selectPath(), (std::vector<std::int64_t>{-1}));
        EXPECT_FALSE(b.currentDirInfo());
        EXPECT_EQ(b.currentLayer(), 0);
        // The path bar, tool bar and search state follow the change of the current folder.
        EXPECT_EQ(b.hookLog(), (std::vector<std::string>{"updatePathBar", "updateToolBar", "updateSearchStatus"}));
    }
}

TEST_F(QueriesTest, CorrectSelectPathClampsEveryLayer) {
    struct Case {
        std::vector<std::size_t> sizes;
        std::vector<std::int64_t> before, after;
    };
    const std::vector<Case> cases = {
        {{3, 0}, {1, 2}, {1, -1}},        // empty layer: none
        {{3, 4}, {5, 9}, {2, 3}},         // past the end: the last row
        {{3, 4}, {-1, -1}, {0, -1}},      // none above a deeper layer: row 0; the last keeps none
        {{3}, {-1}, {-1}},
        {{2, 2, 2}, {1, 0, 1}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<Layer> table;
        for (std::size_t n : c.sizes) {
            Layer layer;
            for (std::size_t i = 0; i < n; ++i) layer.push_back(entry("e" + std::to_string(i), true));
            table.push_back(layer);
        }
        TabBrowser b(FinderScreen::TabKind::Album);
        b.setFileInfoTable(table, c.before);
        // Called directly, not through refreshInternalData, which would also add a selection for a
        // folder chosen in the last layer: the entries here are folders, and {1, 0, 1} would grow
        // by a -1.
        b.correctSelectPath();
        EXPECT_EQ(b.selectPath(), c.after);
    }
}

TEST_F(QueriesTest, RefreshInternalDataRederivesLayerFolderAndFile) {
    const Layer root = {entry("A", true), entry("B", true)};
    const Layer inA = {entry("sub", true), entry("f.txt", false)};
    // A selected folder in the last layer gets a selection of its own, not yet a layer.
    auto b = browserWith({root, inA}, {0, 0});
    // Row 0 of layer 1 is the folder "sub", so the path grows to three selections and the current
    // layer becomes 2, although the table has layers 0 and 1 alone.
    EXPECT_EQ(b->selectPath(), (std::vector<std::int64_t>{0, 0, -1}));
    EXPECT_EQ(b->currentLayer(), 2);
    EXPECT_EQ(b->currentDirInfo(), inA[0]);
    EXPECT_FALSE(b->currentFileInfo());
    // A selected file: its layer is current, its parent the folder.
    b = browserWith({root, inA}, {0, 7, 3});
    // Row 7 is past the two rows of layer 1 and is clamped to row 1, the file f.txt. As a file
    // opens no layer, the third selection is dropped.
    EXPECT_EQ(b->selectPath(), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(b->currentLayer(), 1);
    EXPECT_EQ(b->currentFileInfo(), inA[1]);
    EXPECT_EQ(b->currentDirInfo(), root[0]);
    // An empty last layer reads nothing.
    b = browserWith({root, {}}, {1, 0});
    EXPECT_EQ(b->selectPath(), (std::vector<std::int64_t>{1, -1}));
    EXPECT_FALSE(b->currentFileInfo());
}

TEST_F(QueriesTest, PathsFromTheSelections) {
    Layer root = {entry("2025", true)};
    Layer inYear;
    for (int i = 0; i < 30; ++i) inYear.push_back(entry("d" + std::to_string(i), true));
    Layer inDay = {entry("pic.jpg", false)};
    auto b = browserWith({root, inYear, inDay}, {0, 1, 0});
    EXPECT_EQ(b->getCurrentDir(0), std::nullopt);
    // Layer 0 holds the tab's roots; the home folder stands for it.
    EXPECT_EQ(b->getCurrentDir(1), std::optional<std::string>("/FOLDER/Photos/d1"));
    // The selection in layer 2 is the file pic.jpg, so the folder path stops at the slash after
    // d1; getCurrentPath(3) adds the file name.
    EXPECT_EQ(b->getCurrentDir(2), std::optional<std::string>("/FOLDER/Photos/d1/"));
    EXPECT_EQ(b->getCurrentPath(3), "/FOLDER/Photos/d1/pic.jpg");
    // The last selected layer's row counts from the page shown.
    b = browserWith({root, inYear}, {0, 1});
    b->setCurrPage(1);
    EXPECT_EQ(b->getCurrentPath(2), "/FOLDER/Photos/d1") << "a folder's own -1 is the last selection";
    // Set without a refresh, so that row 1 stays the last selection instead of being followed by
    // -1. It counts from page 1: d25 is row 24 + 1, a page holding 24 rows here.
    b->setFileInfoTable({root, inYear}, {0, 1});
    EXPECT_EQ(b->getCurrentPath(3), "/FOLDER/Photos/d25");
    // Layer 2 has one entry, so row 1 is past its end whatever the page, and the path stops at the
    // folder d0.
    b->setFileInfoTable({root, inYear, inDay}, {0, 0, 1});
    EXPECT_EQ(b->getCurrentPath(3), "/FOLDER/Photos/d0") << "a row past the layer names nothing";
}

// Keeps the first two parts of the path and ends it with one slash, whether or not the input had
// one. An empty path and an absent one come back unchanged.
TEST_F(QueriesTest, FolderPathCutToTwoLayers) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"/SHAREFOLDER/Team/a/b", "/SHAREFOLDER/Team/"},
        {"/SHAREFOLDER/Team", "/SHAREFOLDER/Team/"},
        {"/SHAREFOLDER/Team/", "/SHAREFOLDER/Team/"},
        {"/SHAREFOLDER", "/SHAREFOLDER/"},
        {"", ""},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FinderViewController::getFolderPathWith2Layer(in), out) << in.value_or("(none)");
}

TEST_F(QueriesTest, NameLookupsAndSameFileTests) {
    Layer offlineRoots = {entry("Briefcase", true, "UK_OFFLINE_BRIEFCASEFOLDER"), entry("Mine", true, "UK_OFFLINE_MYFOLDER"),
                          entry("Shared", true, "UK_OFFLINE_SHAREFOLDER")};
    // The bare names stand for the roots' keys, not for their titles. The key of row 0 ends in
    // "FOLDER" too, so a plain test of the ending would answer 0 here instead of 1.
    EXPECT_EQ(FinderViewController::indexForName(std::string("FOLDER"), offlineRoots), 1);
    EXPECT_EQ(FinderViewController::indexForName(std::string("SHAREFOLDER"), offlineRoots), 2);
    EXPECT_EQ(FinderViewController::indexForName(std::string("Briefcase"), offlineRoots), 0);
    EXPECT_EQ(FinderViewController::indexForName(std::string("None"), offlineRoots), -1);
    EXPECT_EQ(FinderViewController::getIndexByFullPath(std::string("/Shared"), offlineRoots), 2u);
    // The result is unsigned, so "not found" is the value with all bits set, while indexForName
    // answers -1. Compare with it before using the result as an index.
    EXPECT_EQ(FinderViewController::getIndexByFullPath(std::string("/x"), offlineRoots), ~std::uint64_t{0});

    Layer root = {entry("A", true), entry("top.txt", false)};
    Layer inA = {entry("B", true), entry("a.txt", false)};
    auto b = browserWith({root, inA}, {0, 1});
    EXPECT_TRUE(b->isSameFileInDirName(b->currentLayer(), std::string("a.txt")));
    EXPECT_FALSE(b->isSameFileInDirName(b->currentLayer(), std::string("top.txt")));
    EXPECT_TRUE(b->isSameFileInDirName(0, std::string("top.txt")));
    EXPECT_TRUE(b->isSameFileInDir(1, inA[1]));
    // The same name is not enough: this entry has another key, so the test by entry says no where
    // the one by name would say yes.
    EXPECT_FALSE(b->isSameFileInDir(1, entry("a.txt", false, "/FILE/elsewhere/a.txt")));
    // Layer 1 has rows 0 and 1, so row 2 is one past the end. A negative layer or row, such as the
    // "none" of a selection path, gives null as well.
    EXPECT_EQ(b->fileAtLayer(1, 2), nullptr);
    EXPECT_EQ(b->fileAtLayer(-1, 0), nullptr);
    EXPECT_EQ(b->fileAtLayer(0, -1), nullptr);
}

TEST_F(QueriesTest, ObserversGoWithTheBrowser) {
    auto& center = ns::NotificationCenter::defaultCenter();
    // The default centre is shared, so the count is compared with what was there before, not with
    // zero.
    const std::size_t before = center.observerCount();
    {
        auto b = std::make_shared<TabBrowser>(FinderScreen::TabKind::Album);
        // A new browser registers three observers, and the end of the inner scope must take them
        // away again. One left behind would be called for a browser that is gone.
        EXPECT_EQ(center.observerCount(), before + 3);
        center.post("updateToolBar");
        EXPECT_EQ(b->hookLog(), (std::vector<std::string>{"updateToolBar"}));
    }
    EXPECT_EQ(center.observerCount(), before);
    center.post("updateToolBar");  // nothing left to call
}

}  // namespace
