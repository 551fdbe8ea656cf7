// Favourite shortcuts and the slide panel against the emulator: the shortcut files made from the
// long-touch menu (their upload path and exact text), the replace question, the fall-back when
// the favourites upload folder is gone, opening a shortcut's folder; slide lists made from a
// picture and appended to, PDFs handed to the viewer's slide modes, the panel's folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Classes/browser/ShareViewController.h"
#include "Classes/browser/SlidePanelView.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"
#include "Classes/slides/SlideListModel.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/slides/SlidesModule.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tools/emulator/Uploads.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// Counts the busy overlay. Showing raises the depth, and tests that end by expecting depth 0
// thereby check that every show was matched by a hide, on failure paths too.
class OverlayDelegate : public RecordingDelegate {
public:
    void showActivitor() override { ++overlayShown, ++overlayDepth; }
};

// A brand whose server has slide lists.
struct SlideBrand : OemConfig {
    // Answers true whatever the settings or the server say, so the slide tests need neither a
    // brand file nor a version.
    bool isSupportServer2_7() const override { return true; }
};

// A real browser in which only the hand-over to the viewers is replaced, so tests can see what
// would be opened without opening it.
class RecordingBrowser : public ShareViewController {
public:
    // The opener's edit of a file, recorded; a shortcut file goes to the real opener.
    void documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option) override {
        // Shortcut files keep the real path, because opening them is what the shortcut tests
        // check. A null entry fails the first condition and is recorded like any other file.
        if (entry && entry->fileExt() == fileInformation::kFileExtShortCut) {
            FinderViewController::documentEdit(entry, option);
            return;
        }
        // A call without options is stored with an empty dictionary, so tests can compare the
        // second member directly.
        edits.push_back({entry, option.value_or(ResultDictionary{})});
    }
    std::vector<std::pair<Entry, ResultDictionary>> edits;
};

// Runs a browser in a real window against the emulator, so menus, alerts and the slide panel can
// be found on screen and tapped.
class ShortcutsAndSlidePanelTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        // Replaced before the browser exists, so the overlay is counted from its first load
        // onwards.
        replaceDelegate(std::make_shared<OverlayDelegate>());
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));

        // Built before the browser loads anything. Plans stays empty and serves as a shortcut
        // target and as an upload folder; Trip holds the two pictures for the slide lists.
        tree().addFolder(demo(), "/FOLDER/Desk");
        tree().addFile(demo(), "/FILE/Desk/report.pdf", "%PDF-1.4 report");
        tree().addFolder(demo(), "/FOLDER/Desk/Plans");
        tree().addFolder(demo(), "/FOLDER/Desk/Trip");
        tree().addFile(demo(), "/FILE/Desk/Trip/beach.jpg", "jpeg");
        tree().addFile(demo(), "/FILE/Desk/Trip/hill.png", "png");
        browser = std::make_shared<RecordingBrowser>();
        window_->setRootViewController(browser);
        browser->view();
        // Lets the first load finish before the observers are added, so the counters see only what
        // the test itself causes.
        ui::ScreenInspector::settle();
        refreshes = 0;
        observer = ns::NotificationCenter::defaultCenter().addObserver(
            StorageServiceLogic::kFolderNeedRefresh, [this](const ns::Notification&) { ++refreshes; });
        resets = ns::NotificationCenter::defaultCenter().addObserver(
            UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset, [this](const ns::Notification&) { ++resetPosts; });
    }
    void TearDown() override {
        // The observers capture this fixture, so they must be gone before it is.
        ns::NotificationCenter::defaultCenter().removeObserver(observer);
        ns::NotificationCenter::defaultCenter().removeObserver(resets);
        // An open panel is closed and the run loop turned while the browser still exists, so work
        // left over from the panel does not meet a released browser.
        if (auto panel = browser->dialogSlidePanelView()) panel->close();
        turn();
        // The window gets its old root back first; otherwise it would still hold the browser after
        // the reset.
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }

    // Walks down from row 0 of the root, the user's own folder, looking up each name one layer
    // deeper. For Desk and Trip it selects in layers 0, 1 and 2 and ends at layer 3, the number of
    // folders plus one. A failed check ends only this helper, not the calling test.
    void open(const std::vector<std::string>& folders) {
        browser->updateFileDataForSelectLayer(0, 0, false, false);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const auto layer = static_cast<std::int64_t>(i + 1);
            browser->updateFileDataForSelectLayer(layer, rowOf(*browser, layer, folders[i]), false, false);
        }
        ASSERT_EQ(browser->currentLayer(), static_cast<std::int64_t>(folders.size() + 1));
    }
    // Looks in the current layer only, so the right folder has to be open. A missing name fails
    // the test and gives null instead of indexing with a negative row.
    Entry entry(const std::string& name) {
        const std::int64_t layer = browser->currentLayer();
        const auto row = rowOf(*browser, layer, name);
        EXPECT_GE(row, 0) << name;
        return row < 0 ? nullptr : browser->fileInfoTable()[static_cast<std::size_t>(layer)][static_cast<std::size_t>(row)];
    }
    static void turn() { turnRunLoop(); }
    void longTouchAndChoose(const std::string& name, const char* item) {
        ASSERT_TRUE(longTouchListRowAndChoose(*browser, name, item)) << ui::ScreenInspector::describeScreen();
    }
    // Keeps only POST and PUT, in the order they arrived, so listings and downloads do not disturb
    // the counts.
    std::vector<emu::Request> uploads() const {
        std::vector<emu::Request> out;
        for (const auto& request : emuServer_->requests())
            if (request.method == "POST" || request.method == "PUT") out.push_back(request);
        return out;
    }
    // Reads the emulator's tree directly and not through the client, so it shows what the server
    // really holds. The text (none) keeps a missing file apart from an empty one.
    std::string content(const std::string& path) { return tree().content(demo(), path).value_or("(none)"); }
    void snapshot(const std::string& name) {
        // Pictures are written only when the environment variable names a folder; an ordinary run
        // draws nothing.
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    // Switches the configuration to a brand with slide lists and keeps a reference in the fixture.
    // Each test that uses it puts config_ back at its end.
    void useSlideBrand() {
        auto brand = std::make_shared<SlideBrand>();
        recorder_->setConfig(brand);
        slideBrand = brand;
    }
    // The panel's row of that name (-1: none).
    static long panelRow(const SlidePanelView& panel, const std::string& name) {
        const auto rows = panel.dataArray();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->displayName().value_or("") == name) return static_cast<long>(i);
        return -1;
    }
    static std::vector<std::string> panelNames(const SlidePanelView& panel) {
        std::vector<std::string> out;
        for (const auto& e : panel.dataArray()) out.push_back(e->displayName().value_or(""));
        return out;
    }
    // The choice button of a row, tapped.
    static void choose(SlidePanelView& panel, long row) {
        // Goes through the button inside the cell, found by its tag, so the choice is made by the
        // button's own action and not by setting the index.
        auto cell = panel.tableview()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell);
        auto button = std::dynamic_pointer_cast<ui::Button>(cell->contentView()->viewWithTag(SlidePanelView::kChoiceButtonTag));
        ASSERT_TRUE(button);
        ui::TestInput::tap(button);
        turn();
    }
    // A tap on the row's name.
    static void tapRow(SlidePanelView& panel, const std::string& name) {
        const long row = panelRow(panel, name);
        ASSERT_GE(row, 0) << name;
        const auto r = panel.tableview()->rectForRowAtIndexPath({0, row});
        // The tap goes to the table, 60 to the right of the row's middle, and so reaches the row
        // and not its choice button: it opens a folder where the button would choose the row.
        ui::TestInput::tap(panel.tableview(), {r.midX() + 60, r.midY()});
        turn();
    }
    // The name dialog on screen: its text replaced, then OK.
    static void answerNameDialog(const std::string& typed) {
        auto field = ui::ScreenInspector::alertTextField(0);
        ASSERT_TRUE(field) << ui::ScreenInspector::describeScreen();
        // Sets the whole text, so nothing the dialog may have suggested remains in the name.
        field->setText(typed);
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
        turn();
    }

    std::shared_ptr<RecordingBrowser> browser;
    std::shared_ptr<SlideBrand> slideBrand;
    // Raised by each post asking for a folder refresh. The tests expect one for every shortcut
    // stored and none for a refused or declined one.
    int refreshes = 0;
    int resetPosts = 0;
    // Both ids are kept only because the tear-down needs them to remove the observers.
    ns::NotificationCenter::ObserverId observer{};
    ns::NotificationCenter::ObserverId resets{};
};

// The name is built from the prefix, the full display name, the type and the shortcut extension,
// which is why pdf appears twice. A folder has the word folder in place of the type.
const std::string kReportShortcut = "Shortcut to report.pdf.pdf.fvrt";

// ----------------------------------------------------------------------------- shortcuts

TEST_F(ShortcutsAndSlidePanelTest, ShortcutsToAFileAndAFolderGoToTheFavouritesFolderWithTheirLinks) {
    open({"Desk"});
    // Both shortcuts are made through the menu, one after the other, and the requests are read
    // only afterwards, so their order is checked too.
    longTouchAndChoose("report.pdf", "menu_file_shortcut_add");
    longTouchAndChoose("Plans", "menu_file_shortcut_add");
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 2u) << ui::ScreenInspector::describeScreen();
    // Request paths are percent-encoded, with %20 for each space, while the tree is asked with the
    // plain name.
    EXPECT_EQ(sent[0].path, "/FILE/.Favorite./Shortcut%20to%20report.pdf.pdf.fvrt");
    EXPECT_EQ(sent[1].path, "/FILE/.Favorite./Shortcut%20to%20Plans.folder.fvrt");
    const Entry report = entry("report.pdf");
    // A file's shortcut links to the folder that contains it and names the file itself in
    // resourceUrl, using the key from the listing.
    EXPECT_EQ(content("/FILE/.Favorite./" + kReportShortcut),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>1</linkType><linkFullPath><![CDATA["
              "/FOLDER/Desk]]></linkFullPath><owner>demo</owner><resourceUrl>" +
                  report->uk().value_or("") + "</resourceUrl></FavoriteInfo>");
    // A folder's shortcut has link type 0, links to the folder itself and has no resourceUrl.
    EXPECT_EQ(content("/FILE/.Favorite./Shortcut to Plans.folder.fvrt"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>0</linkType><linkFullPath><![CDATA["
              "/FOLDER/Desk/Plans]]></linkFullPath><owner>demo</owner></FavoriteInfo>");
    EXPECT_EQ(refreshes, 2);
    // Nothing shown but the two menus.
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{{"report.pdf", ""}, {"Plans", ""}}));
}

TEST_F(ShortcutsAndSlidePanelTest, AnExistingShortcutIsReplacedOnlyAfterYes) {
    open({"Desk"});
    // Placed directly in the tree under the name the browser will choose, so the first upload is
    // bound to collide.
    tree().addFile(demo(), "/FILE/.Favorite./" + kReportShortcut, "older");
    browser->setLongTouchedInfo(entry("report.pdf"));
    for (const char* answer : {"alert_no", "alert_yes"}) {
        SCOPED_TRACE(answer);
        // Cleared in each pass, so the requests read after the loop belong to the second pass, the
        // one answered with yes.
        clearRequests();
        browser->addShortCutFile(false, browser->longTouchedInfo());
        turn();
        auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, text("message_question_update_for_same_folder_name"));
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text(answer)));
        turn();
    }
    // Each ask is refused first (a new file may not replace); after "yes" it is sent again to
    // replace.
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("x-qvr-uptype"), std::optional<std::string>("1"));
    EXPECT_EQ(sent[1].header("x-qvr-uptype"), std::optional<std::string>("0"));
    // The old content is gone and the new record stands in its place.
    EXPECT_NE(content("/FILE/.Favorite./" + kReportShortcut).find("<linkType>1</linkType>"), std::string::npos);
    // One refresh over both passes shows that the declined replacement stored nothing.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ShortcutsAndSlidePanelTest, AGoneUploadFolderFallsBackOnceToTheDefaultFolder) {
    open({"Desk"});
    browser->setLongTouchedInfo(entry("report.pdf"));
    auto record = commonAppDelegate::configDefine();
    // A folder chosen by the user takes the place of the default favourites folder for this
    // upload.
    record->setUploadFolderOfFvrt(std::string("/FOLDER/Desk/Plans"));
    // Forces the answer for this one path only, so the second attempt in the default folder can
    // succeed.
    endpoint().uploads().force("/FILE/Desk/Plans/" + kReportShortcut, emu::ForcedUploadAnswer::Gone);
    browser->addShortCutFile(false, browser->longTouchedInfo());
    turn();
    EXPECT_NE(content("/FILE/.Favorite./" + kReportShortcut), "(none)");
    // The stale setting is removed as part of the fall-back, so later shortcuts go to the default
    // folder at once.
    EXPECT_FALSE(record->uploadFolderOfFvrt().has_value());
    EXPECT_EQ(resetPosts, 1);
    // Only the attempt that stored the file asks for a refresh.
    EXPECT_EQ(refreshes, 1);

    // The default folder gone as well: one try, then the alert; no loop.
    clearRequests();
    // Now the default folder answers the same way, and there is no other folder left to fall back
    // to.
    endpoint().uploads().force("/FILE/.Favorite./" + kReportShortcut, emu::ForcedUploadAnswer::Gone);
    browser->addShortCutFile(true, browser->longTouchedInfo());
    turn();
    const auto sent = uploads();
    EXPECT_FALSE(sent.empty());
    // The number of attempts is left open, but none may go to another folder.
    for (const auto& r : sent) EXPECT_EQ(r.path, "/FILE/.Favorite./Shortcut%20to%20report.pdf.pdf.fvrt");
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{{text("message_folder_all_deleted"), ""}}));
}

TEST_F(ShortcutsAndSlidePanelTest, OpeningAFolderShortcutLandsInItsFolder) {
    // The demo's own shortcut to Notes, opened from the favourites folder as a tap opens it.
    browser->updateFileDataForSelectLayer(0, 2, false, false);
    // Row 2 of the root is the favourites folder, after the user's own and the shared one, and
    // selecting it opens layer 1.
    ASSERT_EQ(browser->currentLayer(), 1);
    const Entry shortcut = entry("Notes.folder.fvrt");
    ASSERT_TRUE(shortcut);
    // The recording browser passes shortcut files on, so this runs the real opener: download,
    // parse and jump.
    browser->documentEdit(shortcut, std::nullopt);
    turn();
    ASSERT_TRUE(browser->currentDirInfo());
    EXPECT_EQ(browser->currentDirInfo()->displayName(), std::optional<std::string>("Notes"));
    // The selection now starts at row 0, the user's own tree, and no longer at row 2, the
    // favourites folder it was opened from.
    EXPECT_EQ(browser->selectPath().front(), 0);
    EXPECT_FALSE(commonAppDelegate::config()->isFvrtFolderOpen());

    // A shortcut whose folder has gone says so and stays where it is.
    auto gone = std::make_shared<FvrtFileInfo>();
    gone->linkFullPath = "/FOLDER/Nowhere";
    // Called with a record built by hand, which skips the download and tests only the jump to a
    // missing folder.
    browser->fvrtFileOpen(gone);
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{{text("message_folder_all_deleted"), ""}}));
    EXPECT_EQ(browser->currentDirInfo()->displayName(), std::optional<std::string>("Notes"));
    // Covers both openings: neither the successful one nor the failed one leaves the overlay up.
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

TEST_F(ShortcutsAndSlidePanelTest, HostileOrBrokenShortcutFilesEndInTheUnknownShortcutAlert) {
    // Both files are added before the favourites folder is opened, so its listing contains them.
    // The entity in the second names Desk, which exists, so expanding it would open that folder
    // and no alert would appear.
    tree().addFile(demo(), "/FILE/.Favorite./text.folder.fvrt", "just some text");
    tree().addFile(demo(), "/FILE/.Favorite./entity.folder.fvrt",
                   "<?xml version=\"1.0\"?><!DOCTYPE f [<!ENTITY p \"/FOLDER/Desk\">]><FavoriteInfo><linkType>0"
                   "</linkType><linkFullPath>&p;</linkFullPath></FavoriteInfo>");
    browser->updateFileDataForSelectLayer(0, 2, false, false);
    for (const char* name : {"text.folder.fvrt", "entity.folder.fvrt"}) {
        SCOPED_TRACE(name);
        const Entry shortcut = entry(name);
        ASSERT_TRUE(shortcut);
        browser->documentEdit(shortcut, std::nullopt);
        turn();
        // The opener's alert (it shows its own through the storage client's alerts).
        std::vector<std::pair<std::string, std::string>> shown;
        // Alerts can come from the storage client or from the screen. Both are gathered into one
        // list, which must hold exactly one alert; the recorded ones are then cleared so the next
        // file starts from nothing.
        for (const auto& alert : NeighbourServices::recordedAlerts())
            shown.emplace_back(alert.title.value_or(""), alert.message.value_or(""));
        NeighbourServices::clearRecordedAlerts();
        for (auto& alert : takeAlerts()) shown.push_back(alert);
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                             {text("title_error"), text("message_unknown_shortcut")}}));
        // The browser is still in the favourites folder, as the next pass needs.
        EXPECT_EQ(browser->currentLayer(), 1);
    }
}

TEST_F(ShortcutsAndSlidePanelTest, AShortcutJumpsFromTheFirstLayerRowOfItsTree) {
    // The slides field chooses the brand, because the row of the offline folder depends on whether
    // the slide folder is shown above it.
    struct Case {
        const char* path;
        bool slides;
        std::int64_t row;
    };
    // Without slide lists the root is own, shared, favourites, offline, so an offline path gives
    // row 3. With them the slide folder takes row 3 and offline moves to 4. Repeating the Sales
    // path without slides shows that the current configuration decides. A path in none of these
    // trees gives -1.
    for (const Case& c : {Case{"/FOLDER/Notes", false, 0}, Case{"/SHAREFOLDER/Projects", false, 1},
                          Case{"/OFFLINEFOLDER/FOLDER/Notes", false, 3}, Case{"/OFFLINEFOLDER/SHAREFOLDER/Sales", true, 4},
                          Case{"/OFFLINEFOLDER/SHAREFOLDER/Sales", false, 3}, Case{"/PDF/x", false, -1}}) {
        SCOPED_TRACE(c.path);
        if (c.slides) useSlideBrand();
        else recorder_->setConfig(config_);
        EXPECT_EQ(FinderViewController::firstLayerRowForShortcut(c.path), c.row);
    }
    recorder_->setConfig(config_);
}

TEST_F(ShortcutsAndSlidePanelTest, DeviceCopiesStayInTheOfflineFavouritesFolderAndAskBeforeReplacing) {
    const std::string folder = FinderViewController::deviceShortcutFolder();
    const ns::Data first{'a'};
    const ns::Data second{'b'};
    // The last argument allows replacing. Without it, a name already taken gives false and leaves
    // the first content alone; with it, the second content is written.
    EXPECT_TRUE(browser->createOfflineFvrtFile(std::string("x.folder.fvrt"), first, false));
    EXPECT_FALSE(browser->createOfflineFvrtFile(std::string("x.folder.fvrt"), second, false));
    EXPECT_EQ(ns::FileManager::readFile(folder + "/x.folder.fvrt"), std::optional<ns::Data>(first));
    EXPECT_TRUE(browser->createOfflineFvrtFile(std::string("x.folder.fvrt"), second, true));
    EXPECT_EQ(ns::FileManager::readFile(folder + "/x.folder.fvrt"), std::optional<ns::Data>(second));
    // These names contain path parts, or are nothing else. The call returns true for them too, so
    // true does not prove that a file was written; the checks on the disk below settle that.
    for (const char* hostile : {"../escape.fvrt", "a/b.fvrt", "..", "."}) {
        EXPECT_TRUE(browser->createOfflineFvrtFile(std::string(hostile), first, true));
    }
    // The first name would land in the parent of the shortcut folder, and the second would need a
    // subfolder a.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "escape.fvrt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "a"));

    // An offline record's shortcut is written on the device, even without the server.
    auto offline = std::make_shared<fileInformation>();
    // This flag is what sends the shortcut to the device folder and not to an upload.
    offline->setIsOffLineMode(true);
    offline->setFileType(fileInformation::kFileTypeFolder);
    offline->setDisplayName(std::string("Trip"));
    offline->setUk(std::string("/FOLDER/Desk/Trip"));
    emuServer_->clearRequests();
    browser->addShortCutFile(false, offline);
    const auto written = ns::FileManager::readFile(folder + "/Shortcut to Trip.folder.fvrt");
    ASSERT_TRUE(written);
    const auto info = FvrtFileInfo::createFileInfoFromNSData(&*written);
    // The link has its own type for an offline folder, and the record's key becomes the link path.
    EXPECT_EQ(info->linkType, FvrtFileInfo::kLinkOfflineFolder);
    EXPECT_EQ(info->linkFullPath, std::optional<std::string>("/FOLDER/Desk/Trip"));
    // The requests were cleared just before the call, so an upload of any kind would show here.
    EXPECT_TRUE(uploads().empty());
}

// ----------------------------------------------------------------------------- the slide panel

TEST_F(ShortcutsAndSlidePanelTest, APictureMakesANewSlideListAndAnotherIsAppended) {
    useSlideBrand();
    // Added to a slide folder that already has Archive and Project review.slist, so the expected
    // names mix both sources.
    tree().addFolder(demo(), "/FOLDER/.MySlide./Talks");
    tree().addFile(demo(), "/FILE/.MySlide./a-old.slist", "<SlideListInfo/>");
    open({"Desk", "Trip"});
    browser->setLongTouchedInfo(entry("beach.jpg"));
    browser->openSlidePanelView();
    turn();
    auto panel = browser->dialogSlidePanelView();
    ASSERT_TRUE(panel);
    // Folders first, then files, by name; the back button only below the root.
    EXPECT_EQ(panelNames(*panel),
              (std::vector<std::string>{"Archive", "Talks", "a-old.slist", "Project review.slist"}));
    EXPECT_TRUE(panel->btnBack()->isHidden());
    snapshot("slide-panel.png");

    // No row is chosen; adding a file asks for a name and puts the long-touched picture into a new
    // list.
    ui::TestInput::tap(panel->btnAddFile());
    turn();
    answerNameDialog("Trip");
    // The typed name gets the .slist ending, and the only picture is written as slide 1.
    EXPECT_EQ(content("/FILE/.MySlide./Trip.slist"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><SlideListInfo><Picture><FullPath><![CDATA[/FILE/Desk/Trip/"
              "beach.jpg]]></FullPath><OwnerName><![CDATA[" +
                  entry("beach.jpg")->ownername().value_or("") +
                  "]]></OwnerName><SlideNum>1</SlideNum><RegistUsr>demo</RegistUsr></Picture></SlideListInfo>");

    // The second picture goes to the end of the chosen list.
    browser->setLongTouchedInfo(entry("hill.png"));
    browser->openSlidePanelView();
    turn();
    panel = browser->dialogSlidePanelView();
    const long row = panelRow(*panel, "Trip.slist");
    ASSERT_GE(row, 0);
    choose(*panel, row);
    EXPECT_EQ(panel->selectIndex(), row);
    ASSERT_TRUE(panel->delegate());
    // Calls the delegate with button 0 directly, in place of a tap on the dialog's own button. The
    // row chosen above decides which list is extended.
    panel->delegate()->tessaradialogButtonTouchUpInside(*panel, 0);
    turn();
    // Read back through the model, so slide 1 here is the second slide, written as 2 in the file.
    const auto rows = SlideListModel::getSlideDataFromXML(content("/FILE/.MySlide./Trip.slist"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->fullPathPDF, std::optional<std::string>("/FILE/Desk/Trip/beach.jpg"));
    EXPECT_EQ(rows[1]->fullPathPDF, std::optional<std::string>("/FILE/Desk/Trip/hill.png"));
    EXPECT_EQ(rows[1]->slideNum, 1);
    // Nothing shown but the name dialog.
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {text("pdfpicker_menu_create_slidelist"), text("pdfpicker_msg_enter_slidelist_name")}}));
    EXPECT_EQ(recorder_->overlayDepth, 0);
    recorder_->setConfig(config_);
}

// A list the server would not replace (a lock or another writer's change, result 5): the picture
// is not in it, and the user is told so instead of the silence a success would get.
TEST_F(ShortcutsAndSlidePanelTest, AnAppendTheServerRefusesIsReportedAndLeavesTheList) {
    useSlideBrand();
    const std::string list =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SlideListInfo><Picture><FullPath><![CDATA[/FILE/Desk/Trip/"
        "beach.jpg]]></FullPath><OwnerName><![CDATA[]]></OwnerName><SlideNum>1</SlideNum><RegistUsr>demo</RegistUsr>"
        "</Picture></SlideListInfo>";
    // The list goes straight into the tree, so no upload from making it can mix with the append.
    tree().addFile(demo(), "/FILE/.MySlide./Trip.slist", list);
    open({"Desk", "Trip"});
    browser->setLongTouchedInfo(entry("hill.png"));
    browser->openSlidePanelView();
    turn();
    auto panel = browser->dialogSlidePanelView();
    ASSERT_TRUE(panel);
    const long row = panelRow(*panel, "Trip.slist");
    ASSERT_GE(row, 0);
    choose(*panel, row);
    // The append replaces the list at its key (the file's key path, as the panel lists it).
    const std::string key = panel->dataArray()[static_cast<std::size_t>(row)]->uk().value_or("");
    ASSERT_FALSE(key.empty());
    emu::Fault refused;
    refused.status = 409;
    // Only PUT is refused at this key. Reading the list from the same key still works, so the
    // failure comes at the replacement.
    refused.method = "PUT";
    emuServer_->setFault(key, refused);
    emuServer_->clearRequests();
    panel->delegate()->tessaradialogButtonTouchUpInside(*panel, 0);
    turn();
    // The stored text must stay identical, since a refused append may not leave a half-changed
    // list.
    EXPECT_EQ(content("/FILE/.MySlide./Trip.slist"), list);
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u) << "the refused replacement is not sent again as a new file";
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].path, key);
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{{text("warning"), text("get_folder_failed")}}));
    // The overlay has to come down on the refused path as well.
    EXPECT_EQ(recorder_->overlayDepth, 0);
    recorder_->setConfig(config_);
}

TEST_F(ShortcutsAndSlidePanelTest, APdfGoesToTheViewersSlideModeAndTheNameRulesHold) {
    useSlideBrand();
    tree().addFolder(demo(), "/FOLDER/.MySlide./Talks");
    // This list is needed twice: as a row to choose, and as the name that is already taken further
    // down.
    tree().addFile(demo(), "/FILE/.MySlide./Talks/Deck.slist", "<SlideListInfo/>");
    open({"Desk"});
    browser->setLongTouchedInfo(entry("report.pdf"));
    browser->openSlidePanelView();
    turn();
    auto panel = browser->dialogSlidePanelView();
    ASSERT_TRUE(panel);
    tapRow(*panel, "Talks");
    EXPECT_EQ(panelNames(*panel), (std::vector<std::string>{"Deck.slist"}));
    EXPECT_FALSE(panel->btnBack()->isHidden());
    choose(*panel, 0);
    ui::TestInput::tap(panel->btnBack());
    turn();
    // Going back drops the choice. The index counts rows of the folder shown, so keeping 0 would
    // point at a different entry in the parent.
    EXPECT_EQ(panel->selectIndex(), -1);
    EXPECT_TRUE(panel->btnBack()->isHidden());
    // Deck.slist exists only in Talks, so the panel has to be in that folder for the name to
    // collide.
    tapRow(*panel, "Talks");

    // A name taken keeps the panel open (".slist" added to the name typed).
    ui::TestInput::tap(panel->btnAddFile());
    turn();
    answerNameDialog("Deck");
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {text("pdfpicker_menu_create_slidelist"), text("pdfpicker_msg_enter_slidelist_name")},
                                {text("title_error"), text("message_same_folder_name_exist")}}));
    // The refused name must not reach the viewer.
    EXPECT_TRUE(browser->edits.empty());
    ui::TestInput::tap(panel->btnAddFile());
    turn();
    answerNameDialog("Week 12");
    ASSERT_EQ(browser->edits.size(), 1u);
    // A PDF is not written to a list here. The viewer gets the slide mode and the full path of the
    // new list, made from the folder shown, the typed name and the .slist ending.
    EXPECT_EQ(browser->edits[0].second, (FinderViewController::ResultDictionary{
                                            {"isSlideMode1", "1"}, {"slideFileName", "/FOLDER/.MySlide./Talks/Week 12.slist"}}));
    // Neither the refused nor the accepted name made the browser upload anything itself.
    EXPECT_TRUE(uploads().empty());
    recorder_->setConfig(config_);
}

TEST_F(ShortcutsAndSlidePanelTest, TheNewFolderButtonMakesAFolderInTheShownFolder) {
    useSlideBrand();
    open({"Desk"});
    browser->setLongTouchedInfo(entry("report.pdf"));
    browser->openSlidePanelView();
    turn();
    auto panel = browser->dialogSlidePanelView();
    ui::TestInput::tap(panel->btnAddFolder());
    turn();
    answerNameDialog("Spring");
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/.MySlide./Spring").has_value());
    // The panel reloads after the folder is made, and Spring takes its sorted place among the
    // folders, ahead of the list file.
    EXPECT_EQ(panelNames(*panel), (std::vector<std::string>{"Archive", "Spring", "Project review.slist"}));
    // The flag for an open name dialog must be down again once the dialog has been answered.
    EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());
    recorder_->setConfig(config_);
}

TEST_F(ShortcutsAndSlidePanelTest, ASlideListOpensAtTheFirstRowTheInstalledReaderFinds) {
    useSlideBrand();
    // Opening a list needs the reader that this call installs; the other panel tests do without
    // it.
    SlidesModule::install();
    tree().addFolder(demo(), "/FOLDER/.MySlide./Talks");
    // The PDF stands first in the file but is slide 2, and the picture after it is slide 1. A
    // reader that took file order would fetch the brochure.
    tree().addFile(demo(), "/FILE/.MySlide./Talks/Deck.slist",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><SlideListInfo><PDF><FullPath><![CDATA[/SHAREFILE/"
                   "Projects/brochure.pdf]]></FullPath><Slide><SlideNum>2</SlideNum><PDFPageNo>1</PDFPageNo><RegistUsr>"
                   "demo</RegistUsr></Slide></PDF><Picture><FullPath><![CDATA[/FILE/Desk/Trip/beach.jpg]]></FullPath>"
                   "<OwnerName><![CDATA[]]></OwnerName><SlideNum>1</SlideNum><RegistUsr>demo</RegistUsr></Picture>"
                   "</SlideListInfo>");
    open({".MySlide.", "Talks"});
    const Entry deck = entry("Deck.slist");
    ASSERT_TRUE(deck);
    clearRequests();
    // Names the base class explicitly, because the recording browser would only note a file that
    // is not a shortcut.
    browser->FinderViewController::documentEdit(deck, std::nullopt);
    turn();
    // Removed before the checks that follow, so a failed assertion there cannot leave the reader
    // installed for other tests.
    SlidesModule::uninstall();
    // The list is downloaded, then its first slide (the picture, slide 1) is fetched.
    bool asked = false;
    for (const auto& request : emuServer_->requests()) {
        if (request.method == "GET" && request.path.find("beach.jpg") != std::string::npos) asked = true;
    }
    // On failure this lists every request sent, to show what was fetched instead.
    EXPECT_TRUE(asked) << [&] {
        std::string all;
        for (const auto& request : emuServer_->requests()) all += request.method + " " + request.target + "\n";
        return all;
    }();
    // The slide viewer's slot made its screen (the stand-in here, as the viewers are not linked).
    const auto made = OpenerScreens::takeMade();
    // Exactly one screen, and the image kind, because the first slide is a picture and not a PDF
    // page.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, OpenerScreenKind::SlideImageViewController);
    recorder_->setConfig(config_);
}

}  // namespace
}  // namespace browsertest
