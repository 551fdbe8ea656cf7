// The folder on screen is the current folder, whichever way a listing ends: in each display a
// folder is opened beside the one shown and its listing is cancelled while late, fails, or is
// answered after a later tap's; then the path bar names the folder shown and New Folder and Paste
// go into it. Driven through the browser's own screens against the emulator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Classes/browser/ShareViewController.h"
#include "Classes/browser/QXSpindralView.h"
#include "Classes/browser/VHLauncherButton.h"
#include "Classes/browser/VHLauncherView.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"

namespace browsertest {
namespace {

using ns::labels::text;

enum class Ending { kCancelledWhileLate, kFailed, kAnsweredAfterTheNext };

struct ShownFolderCase {
    const char* name;
    std::int64_t display;
    Ending ending;
};
void PrintTo(const ShownFolderCase& c, std::ostream* os) { *os << c.name; }

class ShownFolderTest : public BrowserServerTest, public ::testing::WithParamInterface<ShownFolderCase> {
protected:
    void SetUp() override {
        // One server thread is held by the late listing while the next one is answered.
        serverThreads_ = 3;
        BrowserServerTest::SetUp();
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        tree().addFolder(demo(), "/SHAREFOLDER/Projects/Late");
        tree().addFolder(demo(), "/SHAREFOLDER/Projects/Next");
        tree().addFolder(demo(), "/SHAREFOLDER/Projects/Plans");
        tree().addFile(demo(), "/FILE/clip.txt", "clipboard");
        browser = std::make_shared<ShareViewController>();
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
    }
    void TearDown() override {
        emuServer_->setRequestListener(nullptr);
        releaseLateAnswer();
        manager_->setCopyingSourceFileInfo(nullptr);
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }

    void chooseDisplay(std::int64_t display) {
        browser->styleSeg()->setSelectedSegmentIndex(display);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turnRunLoop();
    }
    // A finger on the entry named so in the display shown: in the columns, in the column of its
    // layer; in the other displays, in the folder shown.
    void tapEntry(std::int64_t layer, const std::string& name) {
        const std::int64_t row = rowOf(*browser, layer, name);
        ASSERT_GE(row, 0) << name;
        switch (browser->displayStyle()) {
            case FinderViewController::kStyleColumns: {
                const auto& table = browser->folderTable().at(static_cast<std::size_t>(layer));
                browser->columnView()->scrollRectToVisible(table->frame(), false);
                const cg::Rect r = table->rectForRowAtIndexPath({0, row});
                ui::TestInput::tap(table, {r.midX(), r.midY()});
                break;
            }
            case FinderViewController::kStyleList: {
                ASSERT_EQ(browser->currentLayer(), layer);
                const cg::Rect r = browser->listView()->rectForRowAtIndexPath({0, row});
                ui::TestInput::tap(browser->listView(), {r.midX(), r.midY()});
                break;
            }
            case FinderViewController::kStyleIconGrid:
                ASSERT_EQ(browser->currentLayer(), layer);
                ui::TestInput::tap(browser->launcherView()->buttons().at(static_cast<std::size_t>(row)));
                break;
            default: {
                ASSERT_EQ(browser->currentLayer(), layer);
                auto strip = browser->coverFlowView();
                strip->setSelectedCover(row);
                strip->centerOnSelectedCover(false);
                const auto& cover = strip->onscreenCovers().at(static_cast<std::size_t>(row));
                const cg::Point inCover{cover->bounds().width() / 2, cover->originalImageHeight() / 2};
                ui::TestInput::tap(strip, cover->imageView()->layer()->convertPointToLayer(inCover, strip->layer().get()));
                break;
            }
        }
        turnRunLoop();
    }
    // The toolbar's back arrow.
    void back() {
        browser->actionSeg()->setSelectedSegmentIndex(0);
        browser->actionSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turnRunLoop();
    }
    // The late listing's answer waits until the test lets it go.
    void holdLateAnswerUntilReleased() {
        std::unique_lock lock(lateMutex_);
        lateChanged_.wait_for(lock, std::chrono::seconds(60), [this] { return lateReleased_; });
    }
    void releaseLateAnswer() {
        {
            std::lock_guard lock(lateMutex_);
            lateReleased_ = true;
        }
        lateChanged_.notify_all();
    }
    // The folder that the display shows: its layer's entries by name.
    std::vector<std::string> shownNames() const {
        return names(browser->fileInfoTable().at(static_cast<std::size_t>(browser->currentLayer())));
    }
    std::string currentKey() const {
        auto dir = browser->currentDirInfo();
        return dir ? dir->uk().value_or("") : std::string("(none)");
    }
    bool exists(const std::string& path) { return tree().find(demo(), path).has_value(); }
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }

    std::shared_ptr<ShareViewController> browser;
    std::mutex lateMutex_;
    std::condition_variable lateChanged_;
    bool lateReleased_ = false;
};

TEST_P(ShownFolderTest, NewFolderAndPasteGoIntoTheFolderShownAndThePathBarNamesIt) {
    const ShownFolderCase& c = GetParam();
    // A file on the clipboard, copied from My Folder through the long-touch menu.
    browser->updateFileDataForSelectLayer(0, 0, false, false);
    const std::int64_t clipRow = rowOf(*browser, 1, "clip.txt");
    ASSERT_GE(clipRow, 0);
    browser->setLongTouchedInfo(browser->fileInfoTable()[1][static_cast<std::size_t>(clipRow)]);
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    ASSERT_TRUE(manager_->copyingSourceFileInfo());
    browser->updateFileDataForSelectLayer(0, 1, false, false);  // back at the Shared Folder's root

    chooseDisplay(c.display);
    const bool columns = c.display == FinderViewController::kStyleColumns;
    // Shared Folder → Projects → Plans, as a person opens them in this display.
    if (columns) tapEntry(0, ns::localizedString("folder_name_sharefolder2"));
    tapEntry(1, "Projects");
    tapEntry(2, "Plans");
    ASSERT_EQ(currentKey(), "/SHAREFOLDER/Projects/Plans");
    const std::string plansBar = browser->pathInfoLabel()->text();
    // The columns show Projects beside Plans; the other displays go back to it first.
    if (!columns) back();
    ASSERT_EQ(browser->currentLayer(), columns ? 3 : 2);

    // Then Late, beside Plans: its listing ends as the case says.
    std::string shownKey = "/SHAREFOLDER/Projects";
    std::atomic<bool> nextTapped{false};
    switch (c.ending) {
        case Ending::kCancelledWhileLate:
            emuServer_->setFault("/SHAREFOLDER/Projects/Late", {.stall = true, .times = 1});
            recorder_->cancelOnOverlay = true;
            break;
        case Ending::kFailed:
            endpoint().forceListing("/SHAREFOLDER/Projects/Late", 500);
            break;
        case Ending::kAnsweredAfterTheNext:
            // While Late's listing is under way the person taps Next, whose listing is answered
            // and shown first; Late's answer comes after it.
            shownKey = "/SHAREFOLDER/Projects/Next";
            emuServer_->setRequestListener([this, &nextTapped](const emu::Request& request) {
                if (request.method != "GET" || request.path != "/SHAREFOLDER/Projects/Late") return;
                ns::RunLoop::main().perform([this, &nextTapped] {
                    tapEntry(2, "Next");
                    nextTapped.store(true);
                    releaseLateAnswer();
                });
                holdLateAnswerUntilReleased();
            });
            break;
    }
    tapEntry(2, "Late");
    recorder_->cancelOnOverlay = false;
    requestCancelFlag.store(false);
    emuServer_->setRequestListener(nullptr);
    emuServer_->clearFaults();
    endpoint().clearForcedListings();
    if (c.ending == Ending::kAnsweredAfterTheNext) {
        ASSERT_TRUE(nextTapped.load());
    }
    takeAlerts();
    NeighbourServices::clearRecordedAlerts();

    // The display shows the folder; it is the current one and the path bar names it.
    const std::vector<std::string> shown = shownNames();
    if (c.ending == Ending::kAnsweredAfterTheNext) {
        EXPECT_TRUE(shown.empty()) << "Next is empty; the display shows " << ::testing::PrintToString(shown);
    } else {
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
                  (std::vector<std::string>{"Late", "Next", "Plans"}))
            << "Projects is shown";
    }
    EXPECT_EQ(currentKey(), shownKey);
    if (columns) {
        EXPECT_EQ(browser->fileInfoTable().size(), static_cast<std::size_t>(browser->currentLayer()) + 1)
            << "no column past the folder shown";
        const std::string name = shownKey.substr(shownKey.rfind('/') + 1);
        EXPECT_EQ(browser->selectPath()[static_cast<std::size_t>(browser->currentLayer()) - 1],
                  rowOf(*browser, browser->currentLayer() - 1, name))
            << "the column before it marks the folder shown";
    }
    const std::string bar = browser->pathInfoLabel()->text();
    EXPECT_NE(bar, plansBar);
    EXPECT_TRUE(bar.ends_with(shownKey.substr(shownKey.rfind('/') + 1))) << bar;
    snapshot(std::string("shown-folder-") + c.name + ".png");

    // New Folder, through its dialog: made in the folder shown, and listed there.
    clearRequests();
    browser->toMakeDir();
    turnRunLoop();
    auto field = ui::ScreenInspector::alertTextField(0);
    ASSERT_TRUE(field) << ui::ScreenInspector::describeScreen();
    field->setText("Made");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
    turnRunLoop();
    EXPECT_TRUE(exists(shownKey + "/Made")) << ::testing::PrintToString(NeighbourServices::recordedAlerts().size());
    EXPECT_FALSE(exists("/SHAREFOLDER/Projects/Plans/Made"));
    EXPECT_EQ(currentKey(), shownKey);
    EXPECT_GE(rowOf(*browser, browser->currentLayer(), "Made"), 0) << "the folder shown lists it";

    // Paste, answering the shared tree's question: the file lands in the folder shown.
    browser->doPaste();
    turnRunLoop();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("button_paste_other_allow"))) << ui::ScreenInspector::describeScreen();
    turnRunLoop();
    const std::string fileKey = "/SHAREFILE/" + shownKey.substr(std::string("/SHAREFOLDER/").size()) + "/clip.txt";
    EXPECT_TRUE(exists(fileKey)) << fileKey;
    EXPECT_FALSE(exists("/SHAREFILE/Projects/Plans/clip.txt"));
    EXPECT_EQ(currentKey(), shownKey);
    EXPECT_GE(rowOf(*browser, browser->currentLayer(), "clip.txt"), 0);
}

// The person's own steps: Shared Folder → Projects, then Sales beside it, listed late and
// cancelled. The columns show the Shared Folder's root; the path bar names it, and the menu
// offers neither New Folder nor Paste there (nothing goes into Projects unseen).
TEST_F(ShownFolderTest, ACancelledSiblingLeavesTheSharedRootCurrentAndOffersNoFolderActionsThere) {
    browser->updateFileDataForSelectLayer(0, 0, false, false);
    browser->setLongTouchedInfo(browser->fileInfoTable()[1][static_cast<std::size_t>(rowOf(*browser, 1, "clip.txt"))]);
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    chooseDisplay(FinderViewController::kStyleColumns);
    tapEntry(0, ns::localizedString("folder_name_sharefolder2"));
    tapEntry(1, "Projects");
    ASSERT_TRUE(browser->canMakeDir(browser->currentDirInfo()));
    ASSERT_TRUE(browser->canPasteInDir(browser->currentDirInfo()));
    emuServer_->setFault("/SHAREFOLDER/Sales", {.stall = true, .times = 1});
    recorder_->cancelOnOverlay = true;
    tapEntry(1, "Sales");
    recorder_->cancelOnOverlay = false;
    requestCancelFlag.store(false);
    EXPECT_EQ(browser->fileInfoTable().size(), 2u);
    EXPECT_EQ(currentKey(), "UK_SHAREFOLDER");
    EXPECT_EQ(browser->pathInfoLabel()->text(), ns::localizedString("folder_name_sharefolder2"));
    EXPECT_FALSE(browser->canMakeDir(browser->currentDirInfo()));
    EXPECT_FALSE(browser->canPasteInDir(browser->currentDirInfo()));
    snapshot("shown-folder-shared-root-after-cancel.png");
}

// A New Folder the server holds, stopped with the overlay's Cancel, reads its folder again; that
// read, held and stopped too, leaves the screen on the folder it showed (its list, the path bar
// and the menu's folder actions, in each display), never on the one before it. The late answer
// then says the folder was made, and the folder listed again shows it where it was asked.
TEST_F(ShownFolderTest, AStoppedReadAfterAStoppedNewFolderLeavesTheScreenOnItsFolder) {
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the waits
    ASSERT_TRUE(longWait.set());
    const std::int64_t kDisplays[] = {FinderViewController::kStyleColumns, FinderViewController::kStyleList,
                                      FinderViewController::kStyleIconGrid};
    int round = 0;
    for (const std::int64_t display : kDisplays) {
        SCOPED_TRACE(display);
        const std::string name = "Made" + std::to_string(++round);
        browser->updateFileDataForSelectLayer(0, 1, false, false);  // the Shared Folder's root
        chooseDisplay(display);
        if (display == FinderViewController::kStyleColumns) tapEntry(0, ns::localizedString("folder_name_sharefolder2"));
        tapEntry(1, "Projects");
        tapEntry(2, "Plans");
        ASSERT_EQ(currentKey(), "/SHAREFOLDER/Projects/Plans");
        const std::string bar = browser->pathInfoLabel()->text();
        const std::vector<std::string> listed = shownNames();
        const std::size_t layers = browser->fileInfoTable().size();
        ASSERT_TRUE(browser->canMakeDir(browser->currentDirInfo()));
        takeAlerts();
        clearRequests();  // the Cancel is pressed once this round's make has reached the server
        int overlaysAtCancel = 0;
        const auto held = datatest::cancelHeldWrite(
            *emuServer_, "POST", "/SHAREFOLDER/Projects/Plans/",
            [&] {
                browser->toMakeDir();
                turnRunLoop();
                auto field = ui::ScreenInspector::alertTextField(0);
                ASSERT_TRUE(field) << ui::ScreenInspector::describeScreen();
                field->setText(name);
                ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
            },
            [&] {
                // The read after the stop is stopped too: its overlay's Cancel pressed at once.
                overlaysAtCancel = recorder_->overlayShown;
                recorder_->cancelOnOverlay = true;
            });
        ASSERT_EQ(held.cancels, 1);
        turnRunLoop();
        recorder_->cancelOnOverlay = false;
        requestCancelFlag.store(false);
        EXPECT_GT(recorder_->overlayShown, overlaysAtCancel) << "the folder was not read again";

        EXPECT_EQ(currentKey(), "/SHAREFOLDER/Projects/Plans");
        EXPECT_EQ(browser->pathInfoLabel()->text(), bar);
        EXPECT_EQ(shownNames(), listed);
        EXPECT_EQ(browser->fileInfoTable().size(), layers);
        EXPECT_TRUE(browser->canMakeDir(browser->currentDirInfo()));

        // The server makes it late: said, and the folder read again lists it there.
        ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
        ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
        turnRunLoop();
        EXPECT_EQ(currentKey(), "/SHAREFOLDER/Projects/Plans");
        EXPECT_GE(rowOf(*browser, browser->currentLayer(), name), 0) << ::testing::PrintToString(shownNames());
        EXPECT_TRUE(exists("/SHAREFOLDER/Projects/Plans/" + name));
        EXPECT_FALSE(exists("/SHAREFOLDER/Projects/" + name));
        emuServer_->clearFaults();
    }
}

constexpr std::int64_t kGrid = FinderViewController::kStyleIconGrid;
constexpr std::int64_t kList = FinderViewController::kStyleList;
constexpr std::int64_t kColumns = FinderViewController::kStyleColumns;
constexpr std::int64_t kCovers = FinderViewController::kStyleCoverFlow;

INSTANTIATE_TEST_SUITE_P(
    EachDisplayAndEnding, ShownFolderTest,
    ::testing::Values(ShownFolderCase{"columns-cancelled", kColumns, Ending::kCancelledWhileLate},
                      ShownFolderCase{"columns-failed", kColumns, Ending::kFailed},
                      ShownFolderCase{"columns-answered-after-the-next", kColumns, Ending::kAnsweredAfterTheNext},
                      ShownFolderCase{"list-cancelled", kList, Ending::kCancelledWhileLate},
                      ShownFolderCase{"list-failed", kList, Ending::kFailed},
                      ShownFolderCase{"list-answered-after-the-next", kList, Ending::kAnsweredAfterTheNext},
                      ShownFolderCase{"grid-cancelled", kGrid, Ending::kCancelledWhileLate},
                      ShownFolderCase{"grid-failed", kGrid, Ending::kFailed},
                      ShownFolderCase{"grid-answered-after-the-next", kGrid, Ending::kAnsweredAfterTheNext},
                      ShownFolderCase{"covers-cancelled", kCovers, Ending::kCancelledWhileLate},
                      ShownFolderCase{"covers-failed", kCovers, Ending::kFailed},
                      ShownFolderCase{"covers-answered-after-the-next", kCovers, Ending::kAnsweredAfterTheNext}),
    [](const ::testing::TestParamInfo<ShownFolderCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

}  // namespace
}  // namespace browsertest
