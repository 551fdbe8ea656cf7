// The folder tab's virtual root: which of its five entries the brand's and the server's switches
// give, in the fixed order whatever the sort type, with only the offline folder marked offline;
// whether a selection lies in the shared tree; and where the browser's right-hand buttons start
// beside the search button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/SourcePaths.h"

namespace browsertest {
namespace {

// Adds one ShareViewController to the server fixture. The tests call it directly, and only the
// last one asks for its view and puts that view into a hierarchy.
class ShareTabTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        // Made after the base set-up and released before the base tear-down, so the tab lives
        // entirely inside the base fixture's lifetime.
        tab = std::make_shared<ShareViewController>();
    }
    void TearDown() override {
        tab.reset();
        BrowserServerTest::TearDown();
    }
    // Collects the keys in layer order. An entry without a key becomes an empty text, so it still
    // takes its place in the list and breaks the comparison.
    static std::vector<std::string> keys(const FinderViewController::Layer& layer) {
        std::vector<std::string> out;
        for (const auto& e : layer) out.push_back(e->uk().value_or(""));
        return out;
    }
    // One text serves as all three arguments, because the selection cases tell the entries apart
    // by name alone.
    static FinderViewController::Entry entry(const std::string& uk) {
        return FinderViewController::makeRootFolderEntry(uk, uk, uk);
    }

    std::shared_ptr<ShareViewController> tab;
};

TEST_F(ShareTabTest, TheSwitchesGiveTheRootEntriesInTheirFixedOrderForEverySortType) {
    // The two offline switches work against each other: the offline entry is expected only with
    // the engine on and the server's switch not set.
    struct Case {
        bool shortcuts;
        const char* serverVersion;
        bool offlineEngine;
        bool offlineSwitchedOff;
        std::vector<std::string> keys;
    };
    // Row two has the engine on but switched off, so it gives the same two keys as row one. Going
    // from 2.2.0 to 2.7.0 adds UK_SLIDEFOLDER. The last row turns everything on and must stay
    // last, because the path checks after the loop read the table it leaves behind.
    const Case cases[] = {
        {false, "2.2.0", false, false, {"UK_MYFOLDER", "UK_SHAREFOLDER"}},
        {false, "2.2.0", true, true, {"UK_MYFOLDER", "UK_SHAREFOLDER"}},
        {true, "2.2.0", false, false, {"UK_MYFOLDER", "UK_SHAREFOLDER", "UK_FVRTFOLDER"}},
        {false, "2.7.0", false, false, {"UK_MYFOLDER", "UK_SHAREFOLDER", "UK_SLIDEFOLDER"}},
        {false, "2.2.0", true, false, {"UK_MYFOLDER", "UK_SHAREFOLDER", "UK_OFFLINEFOLDER"}},
        {true, "2.7.0", true, false,
         {"UK_MYFOLDER", "UK_SHAREFOLDER", "UK_FVRTFOLDER", "UK_SLIDEFOLDER", "UK_OFFLINEFOLDER"}},
    };
    // A brand whose slide lists follow the server's version.
    std::ifstream sample(std::filesystem::path(CC_RESOURCES_DIR) / "brand-settings.slides.sample.json");
    useBrandSettings(std::string(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()));
    auto storage = commonAppDelegate::cloudSrv()->storage()->config();
    for (const Case& c : cases) {
        // Every case writes all four switches, so nothing carries over from the case before it.
        config_->setHasShortCut(c.shortcuts);
        config_->setCurrentServerVersion(std::string(c.serverVersion));
        config_->setEnableNewOfflineFunction(c.offlineEngine);
        storage->setDisableOffline(c.offlineSwitchedOff ? 1 : 0);
        for (std::int64_t sortType : {0, 1, 2, 3, 4, 5, 10, 11, 99}) {
            commonAppDelegate::configDefine()->setSortType(sortType);
            // The table is rebuilt after the switches and the sort type are set; without this call
            // it would still hold the previous combination.
            tab->resetFileData();
            SCOPED_TRACE(::testing::PrintToString(c.keys) + " sort " + std::to_string(sortType));
            ASSERT_EQ(tab->fileInfoTable().size(), 1u);
            const auto& root = tab->fileInfoTable()[0];
            EXPECT_EQ(keys(root), c.keys);
            for (const auto& e : root) {
                // Checked in both directions: the offline entry must carry the mark and each other
                // entry must not.
                EXPECT_EQ(e->isOffLineMode(), e->uk() == std::optional<std::string>("UK_OFFLINEFOLDER"));
                EXPECT_TRUE(e->isFolder());
            }
            // A reset leaves layer 0 with nothing selected, which the path shows as a single -1,
            // and therefore no current folder.
            EXPECT_EQ(tab->selectPath(), (std::vector<std::int64_t>{-1}));
            EXPECT_EQ(tab->currentLayer(), 0);
            EXPECT_EQ(tab->currPage(), 0);
            EXPECT_FALSE(tab->currentDirInfo());
        }
    }
    // The full paths and names of the five.
    const auto& root = tab->fileInfoTable()[0];
    // Pairs of full path and text key, in root order. The first two entries use their key as the
    // path, while the other three have a path of their own.
    const std::pair<const char*, const char*> named[] = {
        {"UK_MYFOLDER", "folder_name_myfolder2"},         {"UK_SHAREFOLDER", "folder_name_sharefolder2"},
        {"/FOLDER/.Favorite.", "folder_name_favoritefolder2"}, {"/FOLDER/.MySlide.", "pdfpicker_root_myslide"},
        {"/OFFLINEFOLDER", "folder_name_offlinefolder2"}};
    ASSERT_EQ(root.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(root[i]->fullPath(), std::optional<std::string>(named[i].first));
        EXPECT_EQ(root[i]->displayName(), std::optional<std::string>(ns::localizedString(named[i].second)));
    }
}

TEST_F(ShareTabTest, IsShareOnlyForTheSharedFolderOrTheSharedPartOfTheOfflineFolder) {
    // Row 1 is the shared folder in both tables, and row 2 of the root is the offline folder whose
    // content is the second table.
    const FinderViewController::Layer root{entry("UK_MYFOLDER"), entry("UK_SHAREFOLDER"), entry("UK_OFFLINEFOLDER")};
    const FinderViewController::Layer offline{entry("UK_MYFOLDER"), entry("UK_SHAREFOLDER")};
    struct Case {
        std::vector<FinderViewController::Layer> table;
        std::vector<std::int64_t> selection;
        bool share;
    };
    // Only the whole path decides: {2, 1} is the shared part of the offline folder and counts,
    // while {0, 1} has the same second row below the user's own folder and does not. Rows 7 and 5
    // lie past the end of their tables and must simply give false.
    const Case cases[] = {
        {{root}, {-1}, false},
        {{root}, {7}, false},
        {{root}, {0}, false},
        {{root}, {1}, true},
        {{root}, {2}, false},
        {{root, offline}, {2, 1}, true},
        {{root, offline}, {2, 0}, false},
        {{root, offline}, {2, -1}, false},
        {{root, offline}, {2, 5}, false},
        {{root, offline}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        tab->setFileInfoTable(c.table, c.selection);
        EXPECT_EQ(tab->isShare(), c.share) << ::testing::PrintToString(c.selection);
    }
}

TEST_F(ShareTabTest, TheRightHandButtonsStartBesideTheSearchButton) {
    manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
    // Before the screen is built there is no search button.
    EXPECT_EQ(tab->rightButtonArrayLeft(), 702);
    // Asking for the view builds the screen and with it the search button, so the position without
    // a button has to be read before this line.
    root_->view()->addSubview(tab->view());
    ASSERT_TRUE(tab->searchButton());
    // With the button present the start moves 43 to the left, from 702 to 659.
    EXPECT_EQ(tab->rightButtonArrayLeft(), 702 - 43);
}

}  // namespace
}  // namespace browsertest
