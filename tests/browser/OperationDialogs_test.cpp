// The operation dialogs against the emulator: rename (extension rules, same names, folders and
// their headers), hostile names, trash moves and restores, delete for good, the clipboard entry's
// own question, copy, cut and paste with the overwrite question answered both ways, the
// confidential owner options, making and deleting folders and back and forward between layers.
// Requests are read from the emulator's log, the dialogs from the screen inspector.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Classes/browser/ShareViewController.h"
#include "Classes/browser/SlideListDialog.h"
#include "Classes/browser/VHFolderListColumnViewCell.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/QueuedUploads.h"
#include "tests/data/ScopedRequestTime.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;
using Alerts = std::vector<std::pair<std::string, std::string>>;

using ns::labels::text;

// Counts the waiting overlay instead of showing it. overlayShown grows with each call, while
// overlayDepth tells whether the overlay is up now: the tests expect 0 once an operation has ended
// and 1 while a question about it is open.
class DialogsDelegate : public RecordingDelegate {
public:
    void showActivitor() override { ++overlayShown, ++overlayDepth; }
};

// The folder browser under test, with its hook log readable and the opening of a file for editing
// replaced by a record, so that the slide-list test can see what would have been opened.
class DialogsBrowser : public ShareViewController {
public:
    using FinderViewController::hookLog;
    // The opener's edit of a file (recorded, not opened).
    void documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option) override {
        // Absent options are stored as an empty dictionary, so a test can compare the options
        // without first asking whether there were any.
        edits.push_back({entry, option.value_or(ResultDictionary{})});
    }
    std::vector<std::pair<Entry, ResultDictionary>> edits;
};

// Gives each test a browser as the window's root and a small tree on the emulator. A test acts
// through the browser and then checks up to three places: the emulator's tree, the request log and
// the browser's own layer table, since each can be wrong while the others are right.
class OperationDialogsTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        // The delegate made by the base SetUp is replaced by one that counts the overlay. It takes
        // over the configuration, settings, window and data manager, and the old delegate's
        // configDefine and cloud service, so all of this has to be copied before recorder_ is
        // pointed at the new one.
        auto delegate = std::make_shared<DialogsDelegate>();
        delegate->setConfig(config_);
        delegate->setSettings(settings_);
        delegate->setWindow(window_);
        delegate->setCalDataManger(manager_);
        delegate->setConfigDefine(recorder_->configDefine());
        delegate->setCloudSrv(recorder_->cloudSrv());
        commonAppDelegate::setObject(delegate);
        // Both fixture pointers have to follow the exchange: the tests read the overlay counters
        // through recorder_, and the old object would no longer be told anything.
        recorder_ = delegate;
        delegate_ = delegate;
        config_->setCanUseTrash(true);

        // The column style is set before the browser is made and its view loaded, so that the view
        // is built for it.
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        browser = std::make_shared<DialogsBrowser>();
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();

        // Desk holds report.pdf, notes.txt and the folder Plans; Inbox2 holds a report.pdf of its
        // own. The two reports differ in content, so the overwrite tests can tell from the text
        // alone which one survived.
        tree().addFolder(demo(), "/FOLDER/Desk");
        tree().addFile(demo(), "/FILE/Desk/report.pdf", "%PDF-1.4 report");
        tree().addFile(demo(), "/FILE/Desk/notes.txt", "notes");
        tree().addFolder(demo(), "/FOLDER/Desk/Plans");
        tree().addFolder(demo(), "/FOLDER/Inbox2");
        tree().addFile(demo(), "/FILE/Inbox2/report.pdf", "older report");
        OpenerScreens::takeMade();  // screens an earlier test of this program made
    }
    void TearDown() override {
        // The clipboard belongs to the data manager and not to the browser, so an entry left on it
        // would outlast the browser.
        manager_->setCopyingSourceFileInfo(nullptr);
        // The window gets its former root back before the browser is released; otherwise the
        // window would go on holding the browser after reset().
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }

    // Selects the first root, then the named folder in layer 1, so the folder's content is layer
    // 2. The other tests rely on that number when they call entry(2, ...) or rowOf(*browser, 2,
    // ...). A failed ASSERT here leaves this helper alone; the test that called it goes on.
    void openMyFolder(const std::string& folder) {
        browser->updateFileDataForSelectLayer(0, 0, false, false);
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, folder), false, false);
        ASSERT_EQ(browser->currentLayer(), 2);
    }
    // An unknown name is reported as a failure and gives null, which keeps the row -1 from being
    // turned into a huge index.
    Entry entry(std::int64_t layer, const std::string& name) {
        const auto row = rowOf(*browser, layer, name);
        EXPECT_GE(row, 0) << name;
        return row < 0 ? nullptr : browser->fileInfoTable()[static_cast<std::size_t>(layer)][static_cast<std::size_t>(row)];
    }
    static void turn() { turnRunLoop(); }
    // A long press on the row of the current layer's list, then the sheet's item.
    void longTouchAndChoose(const std::string& name, const char* item) {
        // The press is aimed at a row of the list view, so the browser is switched to the list
        // style first. Setting the segment index is followed by sending the event by hand, as a
        // tap would.
        browser->styleSeg()->setSelectedSegmentIndex(FinderViewController::kStyleList);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turn();
        const auto row = rowOf(*browser, browser->currentLayer(), name);
        ASSERT_GE(row, 0) << name;
        const auto r = browser->listView()->rectForRowAtIndexPath({0, row});
        ui::TestInput::longPress(browser->listView(), {r.midX(), r.midY()}, 1.0);
        turn();
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text(item))) << ui::ScreenInspector::describeScreen();
        turn();
    }
    // The name dialog on screen: its text replaced, then OK.
    void answerNameDialog(const std::string& typed) {
        // Works on whichever alert is on screen, for a rename as well as for a new folder, because
        // both dialogs have one text field and the same OK title.
        auto field = ui::ScreenInspector::alertTextField(0);
        ASSERT_TRUE(field) << ui::ScreenInspector::describeScreen();
        field->setText(typed);
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
        turn();
    }
    // The rename of the entry through the dialog handler, as the name dialog's OK sends it.
    void rename(const Entry& target, const std::string& typed) {
        // Skips the long press and the sheet. The handler is given a tag, a button index and the
        // text field, but no entry, so the long-touched entry has to be set first. Use it for
        // entries that are not in the current list, such as a folder of an earlier column.
        browser->setLongTouchedInfo(target);
        auto field = std::make_shared<ui::TextField>();
        field->setText(typed);
        browser->alertViewTag(FinderViewController::kTagRename, 0,
                              FinderViewController::DialogFields{{"TEXTFIELD_RENAME", field}});
        turn();
    }
    // Gives the logged requests of one method in the order they came. The log grows until it is
    // cleared, so call clearRequests() right before the step to be checked.
    std::vector<emu::Request> requests(const std::string& method) const {
        std::vector<emu::Request> out;
        for (const auto& request : emuServer_->requests())
            if (request.method == method) out.push_back(request);
        return out;
    }
    // What was sent that changes the server, "METHOD target" each: a listing or a thumbnail the
    // folder opened before fetches meanwhile changes nothing and may come at any time.
    std::vector<std::string> changesSent() const {
        std::vector<std::string> out;
        for (const auto& request : emuServer_->requests())
            if (request.method != "GET" && request.method != "HEAD") out.push_back(request.method + " " + request.target);
        return out;
    }
    // Looks in the emulator's tree, not in what the browser shows; rowOf covers that side.
    bool exists(const std::string& path) { return tree().find(demo(), path).has_value(); }
    Entry clipboard() const { return manager_->copyingSourceFileInfo(); }
    void snapshot(const std::string& name) {
        // Writes a picture when UI_SNAPSHOT_DIR is set and does nothing otherwise, so an ordinary
        // run leaves no files.
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    // The alert on screen (not closed).
    static ui::AlertInfo shownAlert() {
        // With no alert on screen this reports a failure and hands back an empty one, so the
        // comparisons that follow fail by themselves instead of reading an absent value.
        auto alert = ui::ScreenInspector::currentAlert();
        EXPECT_TRUE(alert);
        return alert.value_or(ui::AlertInfo{});
    }

    // The alerts of the storage client and the name checks since the last call.
    static Alerts facadeAlerts() {
        // Reading empties the record, so two calls in a row give the alerts once. Tests call it
        // before a step to drop what came earlier, and after the step to see what it caused.
        Alerts out;
        for (const auto& alert : NeighbourServices::recordedAlerts())
            out.emplace_back(alert.title.value_or(""), alert.message.value_or(""));
        NeighbourServices::clearRecordedAlerts();
        return out;
    }
    // Collects both kinds of alerts for a failure message, and empties both records in doing so.
    // It is written after the assertions with <<, where it is evaluated when the assertion fails.
    std::string debugAlerts() {
        std::string out;
        for (const auto& [title, message] : facadeAlerts()) out += "\nstorage alert: " + title + " / " + message;
        for (const auto& [title, message] : takeAlerts()) out += "\nalert: " + title + " / " + message;
        return out;
    }

    // The main window (its folder tab the browser's while it is made) as the window's root.
    std::shared_ptr<VarnholtHDSplitViewController> showMainWindow() {
        // The factory is in place just while the main window is made, then taken away again, so
        // that a window made later does not get its folder tab from here.
        VarnholtHDSplitViewController::setFolderScreenFactory(
            []() -> std::shared_ptr<FinderScreen> { return std::make_shared<ShareViewController>(); });
        auto split = makeMainWindowController();
        VarnholtHDSplitViewController::setFolderScreenFactory({});
        window_->setRootViewController(split);
        ui::ScreenInspector::settle();
        return split;
    }
    // Its folder tab, selected.
    static std::shared_ptr<ShareViewController> folderTab(VarnholtHDSplitViewController& split) {
        // Finds the folder tab by its type rather than by a fixed position and selects it before
        // returning. Null means there is no such tab, which the callers check with ASSERT_TRUE.
        const auto& tabs = split.tabVCRight()->viewControllers();
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (auto folders = std::dynamic_pointer_cast<ShareViewController>(tabs[i])) {
                split.changeToRightIndex(static_cast<std::int64_t>(i));
                ui::ScreenInspector::settle();
                return folders;
            }
        }
        return nullptr;
    }

    std::shared_ptr<DialogsBrowser> browser;
};

// ----------------------------------------------------------------------------- rename

TEST_F(OperationDialogsTest, RenamingAFileThroughTheSheetMovesItAndEndsTheDialogRecord) {
    openMyFolder("Desk");
    // Opening the folder has sent listings of its own; clearing here leaves the log to the rename.
    clearRequests();
    longTouchAndChoose("report.pdf", "menu_file_rename");
    // The record that a name dialog is open is set while the dialog is on screen, and has to be
    // gone after the answer together with the reference to the dialog, as checked below.
    EXPECT_TRUE(commonAppDelegate::configDefine()->isShowRenameDialog());
    snapshot("operation-dialogs-rename.png");
    ui::ScreenInspector::clearAlertLog();
    answerNameDialog("summary");

    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].path, "/FILE/Desk/summary.pdf");
    // A file is renamed without naming its source folder in a header; a folder's rename does send
    // that header, as a later test shows.
    EXPECT_FALSE(moves[0].header("x-qvr-folder-rename-src"));
    EXPECT_TRUE(exists("/FILE/Desk/summary.pdf"));
    EXPECT_FALSE(exists("/FILE/Desk/report.pdf"));
    EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());
    EXPECT_FALSE(commonAppDelegate::configDefine()->renameDialog().lock());
    // The folder was reloaded with the new name selected.
    ASSERT_TRUE(browser->currentFileInfo());
    // The typed "summary" came back as summary.pdf and is the selected file, so the reload looked
    // for the new name and not for the old row.
    EXPECT_EQ(browser->currentFileInfo()->displayName(), "summary.pdf");
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

// What is typed keeps the file's kind: "summary" gets .pdf added, "summary.PDF" already has it
// whatever the letter case and stays as typed, and "summary.txt" ends in something else, so it
// becomes summary.txt.pdf.
TEST_F(OperationDialogsTest, RenamedFilesKeepTheirExtension) {
    struct Case {
        std::string typed, expected;
    };
    for (const Case& c : {Case{"summary", "summary.pdf"}, Case{"summary.PDF", "summary.PDF"},
                          Case{"summary.txt", "summary.txt.pdf"}}) {
        SCOPED_TRACE(c.typed);
        // Each round renames the file away, so it is put back first, and the result is removed at
        // the end to leave the folder the same for the next name.
        tree().addFile(demo(), "/FILE/Desk/report.pdf", "%PDF-1.4 report");
        openMyFolder("Desk");
        rename(entry(2, "report.pdf"), c.typed);
        EXPECT_TRUE(exists("/FILE/Desk/" + c.expected)) << debugAlerts();
        EXPECT_EQ(rowOf(*browser, 2, c.expected) >= 0, true);
        ASSERT_TRUE(tree().find(demo(), "/FILE/Desk/" + c.expected));
        tree().remove(demo(), "/FILE/Desk/" + c.expected, {});
    }
}

TEST_F(OperationDialogsTest, RenamingAFolderSendsItsSourceAndTakenNamesAreRefused) {
    openMyFolder("Desk");
    clearRequests();
    // The plus sign has to arrive as a plus sign and not as a space, which is why the new name
    // contains one.
    rename(entry(2, "Plans"), "Ideas+2026");
    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u) << debugAlerts();
    EXPECT_EQ(moves[0].header("x-qvr-folder-rename-src"), "/FOLDER/Desk/Plans");
    EXPECT_EQ(moves[0].header("x-qvr-uptype"), "2");
    EXPECT_TRUE(exists("/FOLDER/Desk/Ideas+2026"));

    // Names already in the layer: nothing is sent.
    clearRequests();
    rename(entry(2, "notes.txt"), "report");  // becomes report.txt: free
    EXPECT_TRUE(exists("/FILE/Desk/report.txt"));
    clearRequests();
    takeAlerts();
    // This and the rename before it set the scene: notes.txt becomes report.txt, then
    // report.pdf.txt. The log and the alerts are cleared afterwards so that the refusals below
    // stand alone.
    rename(entry(2, "report.txt"), "report.pdf");  // report.pdf.txt is free too
    clearRequests();
    takeAlerts();
    // A folder cannot take the name of a file in the same layer. In the next line the typed
    // "report.pdf" gets its .txt back and is then the name the file already has. The two refusals
    // have different messages.
    rename(entry(2, "Ideas+2026"), "report.pdf");
    rename(entry(2, "report.pdf.txt"), "report.pdf");
    EXPECT_TRUE(requests("PUT").empty());
    EXPECT_EQ(takeAlerts(), (Alerts{{text("menu_file_rename"), text("message_same_folder_name_exist")},
                                    {text("menu_file_rename"), text("message_can_not_rename_for_same_file_name")}}));
}

TEST_F(OperationDialogsTest, AFolderLongTouchedInAnEarlierColumnIsCheckedAndReloadedInItsOwnLayer) {
    // Deep makes the move visible: after the rename it must be found below the new folder name,
    // which shows that the content went along.
    tree().addFolder(demo(), "/FOLDER/Desk/Plans/Deep");
    openMyFolder("Desk");
    // Opening Plans makes layer 3 current while Plans itself is listed in layer 2. The name check
    // has to use layer 2, where notes.txt is, and the reload has to list layer 2 again, or the old
    // name would stay in the column.
    browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "Plans"), false, false);
    ASSERT_EQ(browser->currentLayer(), 3);
    // "notes.txt" lies in Plans' own layer, not in the current one (Plans' children).
    takeAlerts();
    clearRequests();
    rename(entry(2, "Plans"), "notes.txt");
    EXPECT_TRUE(requests("PUT").empty());
    EXPECT_EQ(takeAlerts(), (Alerts{{text("menu_file_rename"), text("message_same_folder_name_exist")}}));

    rename(entry(2, "Plans"), "Later");
    EXPECT_TRUE(exists("/FOLDER/Desk/Later/Deep")) << debugAlerts();
    EXPECT_GE(rowOf(*browser, 2, "Later"), 0);
    EXPECT_LT(rowOf(*browser, 2, "Plans"), 0);
}

// Tries names that mean a folder, contain a separator or carry control characters, each on a file
// rename, a folder rename and a new folder. They have to be refused before a request is made, so
// both the log and the tree are checked.
TEST_F(OperationDialogsTest, HostileNamesAreRefusedAndNothingChanges) {
    openMyFolder("Desk");
    const auto before = tree().children(demo(), "/FOLDER/Desk");
    // The last name is built with its length, 5, since a string made from the literal alone would
    // end at the zero character and be the harmless "nul".
    for (const std::string& name : {std::string(".."), std::string("."), std::string("a/b"), std::string("x\x01y"),
                                   std::string("tab\there"), std::string("nul\0x", 5)}) {
        SCOPED_TRACE(name);
        clearRequests();
        takeAlerts();
        rename(entry(2, "notes.txt"), name);
        rename(entry(2, "Plans"), name);
        // A new folder uses another tag and another field key than a rename, so the dialog's
        // answer is put together here and not by rename().
        auto field = std::make_shared<ui::TextField>();
        field->setText(name);
        browser->alertViewTag(FinderViewController::kTagMakeFolder, 0, FinderViewController::DialogFields{{"TEXTFIELD_MKDIR", field}});
        turn();
        EXPECT_EQ(changesSent(), std::vector<std::string>{});
        const auto alerts = facadeAlerts();
        // One alert for each of the three attempts; a missing one would mean that a name was
        // dropped without a word.
        ASSERT_EQ(alerts.size(), 3u);
        for (const auto& alert : alerts) EXPECT_EQ(alert.first, text("alert"));
    }
    EXPECT_EQ(tree().children(demo(), "/FOLDER/Desk")->size(), before->size());

    // A document handed over under a name that leaves its folder is not moved nor uploaded.
    const auto inbox = std::filesystem::path(Path::documentDirectory()) / "Inbox";
    std::filesystem::create_directories(inbox);
    const auto document = inbox / "x";
    { std::ofstream(document) << "handed over"; }
    auto handed = std::make_shared<fileInformation>();
    // The name is "../x" while the file itself is Inbox/x, so joining the name to a folder would
    // point outside that folder.
    handed->setDisplayName(std::string("../x"));
    handed->setUrl(document.string());
    handed->setCopyFromOtherApp(true);
    manager_->setCopyingSourceFileInfo(handed);
    manager_->setCopySourceFindViewIndex(-1);
    takeAlerts();
    browser->doPaste();
    turn();
    // After the refusal the document is still in its place and on the clipboard, so nothing of the
    // person's is lost.
    EXPECT_TRUE(std::filesystem::exists(document));
    EXPECT_EQ(clipboard(), handed);
    EXPECT_EQ(facadeAlerts(), (Alerts{{text("alert"), text("message_word_can_not_use_for_file_folder_name")}}));
    EXPECT_EQ(changesSent(), std::vector<std::string>{});
}

// ----------------------------------------------------------------------------- delete, trash, restore

TEST_F(OperationDialogsTest, DeletingAFileOffersTrashOrDeleteAndMovesItToTheTrash) {
    openMyFolder("Desk");
    clearRequests();
    longTouchAndChoose("report.pdf", "menu_file_delete");
    // With the trash available a file's delete offers three ways: move, delete for good, cancel. A
    // folder gets two buttons, as the next test shows.
    const auto question = shownAlert();
    EXPECT_EQ(question.title, text("confrim_title"));
    EXPECT_EQ(question.message, text("message_move_to_trash"));
    EXPECT_EQ(question.buttonTitles(),
              (std::vector<std::string>{text("button_move"), text("button_delete"), text("alert_cancel")}));
    snapshot("operation-dialogs-move-to-trash.png");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("button_move")));
    turn();

    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u) << debugAlerts();
    EXPECT_EQ(moves[0].path, "/FILE/.Trash./report.pdf");
    EXPECT_EQ(moves[0].header("x-qvr-uptype"), "2");
    EXPECT_FALSE(moves[0].header("x-qvr-folder-rename-src"));
    EXPECT_FALSE(moves[0].header("isMoveToTrash"));
    EXPECT_FALSE(exists("/FILE/Desk/report.pdf"));
    EXPECT_TRUE(exists("/FILE/.Trash./report.pdf"));
    EXPECT_LT(rowOf(*browser, 2, "report.pdf"), 0);
    EXPECT_EQ(recorder_->overlayDepth, 0);

    // The second button leads to the permanent-delete question.
    takeAlerts();
    // Choosing to delete does not delete yet: a second question names the file, and cancelling it
    // leaves notes.txt alone.
    longTouchAndChoose("notes.txt", "menu_file_delete");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("button_delete")));
    turn();
    EXPECT_EQ(shownAlert().message, ns::format(text("message_permanently_delete"), std::string("notes.txt")));
    EXPECT_EQ(shownAlert().buttonTitles(), (std::vector<std::string>{text("alert_cancel"), "OK"}));

    // A file of a shared folder goes to the user's own trash: the question says so.
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
    turn();
    takeAlerts();
    // This entry exists in no listing. The question depends on its key, which begins with
    // /SHAREFILE/, so a record with key, name and kind is enough.
    auto shared = std::make_shared<fileInformation>();
    shared->setUk(std::string("/SHAREFILE/Team/plan.txt"));
    shared->setDisplayName(std::string("plan.txt"));
    shared->setFileType(fileInformation::kFileTypeFile);
    browser->setLongTouchedInfo(shared);
    // The sheet's handler goes by the title under TITLE_MENU, so a test can choose an item without
    // opening the sheet.
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_delete")}});
    turn();
    EXPECT_EQ(shownAlert().message, text("message_move_shared_file_to_own_trash"));
    EXPECT_NE(text("message_move_shared_file_to_own_trash").find(text("folder_name_myfolder2")), std::string::npos)
        << "it names where the file goes";
    EXPECT_EQ(shownAlert().buttonTitles(),
              (std::vector<std::string>{text("button_move"), text("button_delete"), text("alert_cancel")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
    turn();
}

TEST_F(OperationDialogsTest, AFolderGoesToTheTrashWithItsSourceOnOneButton) {
    openMyFolder("Desk");
    clearRequests();
    longTouchAndChoose("Plans", "menu_file_delete");
    // One confirming button: a folder is offered the trash and no direct deletion.
    EXPECT_EQ(shownAlert().buttonTitles(), (std::vector<std::string>{text("alert_cancel"), "OK"}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u) << debugAlerts();
    // The request goes to a /FILE/ path even though Plans is a folder; the source header names the
    // folder moved, and the emulator then has it at /FOLDER/.Trash./Plans.
    EXPECT_EQ(moves[0].path, "/FILE/.Trash./Plans");
    EXPECT_EQ(moves[0].header("x-qvr-folder-rename-src"), "/FOLDER/Desk/Plans");
    EXPECT_TRUE(exists("/FOLDER/.Trash./Plans"));
    EXPECT_LT(rowOf(*browser, 2, "Plans"), 0);
}

// A shared folder stays in its own tree and goes to the trash of Team, whereas a shared file goes
// to the user's own trash. The user's own folder goes there too, written with the /FILE/ prefix.
TEST_F(OperationDialogsTest, TrashDestinationsFollowTheTree) {
    struct Case {
        std::string uk, name;
        bool folder;
        std::string expected;
    };
    for (const Case& c : {Case{"/SHAREFOLDER/Team/Docs", "Docs", true, "/SHAREFOLDER/Team/.Trash./Docs"},
                          Case{"/SHAREFILE/Team/a.txt", "a.txt", false, "/FILE/.Trash./a.txt"},
                          Case{"/FOLDER/Desk/Plans", "Plans", true, "/FILE/.Trash./Plans"}}) {
        auto e = std::make_shared<fileInformation>();
        e->setUk(c.uk);
        e->setDisplayName(c.name);
        e->setFileType(c.folder ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile);
        EXPECT_EQ(FinderViewController::trashDestination(e), c.expected) << c.uk;
    }
}

TEST_F(OperationDialogsTest, TrashedFilesAreDeletedForGoodOrRestoredWithTheirPreviousAuthor) {
    openMyFolder("Desk");
    // The files are put into the trash by the browser itself, not written there, so that the
    // entries listed later carry the former place, time and author recorded by the move.
    browser->setLongTouchedInfo(entry(2, "report.pdf"));
    browser->deleteCurrentFile();
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->deleteCurrentFile();
    ASSERT_TRUE(exists("/FILE/.Trash./notes.txt"));

    // Into the trash folder of the first layer's personal tree.
    browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, text("folder_name_trash")), false, false);
    // The trash is looked for by its localized title first and by its raw name ".Trash." if that
    // did not lead to the file.
    if (rowOf(*browser, 2, "report.pdf") < 0)
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, ".Trash."), false, false);
    ASSERT_GE(rowOf(*browser, 2, "report.pdf"), 0);

    // Deleting inside the trash asks once more and then deletes; nothing is moved.
    clearRequests();
    takeAlerts();
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    // Inside the trash the same menu title leads to another question and then to a DELETE; moving
    // the file to the trash again would make no sense, so there must be no PUT.
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_delete")}});
    turn();
    EXPECT_EQ(shownAlert().title, text("button_file_delete"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    EXPECT_TRUE(requests("PUT").empty());
    ASSERT_EQ(requests("DELETE").size(), 1u);
    EXPECT_FALSE(exists("/FILE/.Trash./notes.txt"));

    // Restored where it was, with the previous time and author.
    clearRequests();
    // Kept in a variable, because the restore takes the entry out of the layer and its former time
    // and author are compared with the request afterwards.
    const Entry trashed = entry(2, "report.pdf");
    ASSERT_TRUE(trashed && trashed->originalPath());
    browser->setLongTouchedInfo(trashed);
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_restore")}});
    turn();
    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u) << debugAlerts();
    EXPECT_EQ(moves[0].path, "/FILE/Desk/report.pdf");
    EXPECT_EQ(moves[0].header("x-qvr-uptype"), "2");
    EXPECT_EQ(moves[0].header("x-qvr-modifydate"), trashed->preModified());
    EXPECT_EQ(moves[0].header("x-qvr-author"), trashed->preAuthor());
    EXPECT_TRUE(exists("/FILE/Desk/report.pdf"));
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

TEST_F(OperationDialogsTest, ARestoredFileShowsAtOnceInItsFolderColumnBesideTheTrash) {
    // The file lies directly in the personal tree, so its folder is layer 1. That column stays
    // visible while the trash is open in layer 2, and a restore has to bring both up to date.
    tree().addFile(demo(), "/FILE/top.txt", "top");
    browser->updateFileDataForSelectLayer(0, 0, false, false);
    browser->setLongTouchedInfo(entry(1, "top.txt"));
    browser->deleteCurrentFile();
    ASSERT_TRUE(exists("/FILE/.Trash./top.txt"));
    ASSERT_LT(rowOf(*browser, 1, "top.txt"), 0);

    // The trash opened from the tree's column, which stays shown beside it.
    const auto& roots = browser->fileInfoTable()[1];
    // Found by the entry's own mark, so the test does not depend on the title. The iterator points
    // into the browser's table; the row is computed from it before the call below changes that
    // table.
    const auto trash = std::find_if(roots.begin(), roots.end(), [](const Entry& e) { return e->isTrashFolder(); });
    ASSERT_NE(trash, roots.end());
    browser->updateFileDataForSelectLayer(1, trash - roots.begin(), false, false);
    ASSERT_EQ(browser->currentLayer(), 2);
    browser->setLongTouchedInfo(entry(2, "top.txt"));
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_restore")}});
    turn();
    ASSERT_TRUE(exists("/FILE/top.txt")) << debugAlerts();

    // Both columns are listed again: the file is back in its folder's column, gone from the
    // trash's, which is still the open folder.
    EXPECT_EQ(browser->currentLayer(), 2);
    // Reloading the former folder must not change what is open: the trash stays the current
    // folder.
    EXPECT_TRUE(browser->currentDirInfo() && browser->currentDirInfo()->isTrashFolder());
    EXPECT_LT(rowOf(*browser, 2, "top.txt"), 0);
    ASSERT_GE(rowOf(*browser, 1, "top.txt"), 0);
    ASSERT_GE(browser->folderTable().size(), 2u);
    const auto column = browser->folderTable()[1];
    const ui::IndexPath at{0, rowOf(*browser, 1, "top.txt")};
    // The row is scrolled into view before its cell is asked for, so the check reaches the column
    // as drawn and not merely the table behind it.
    column->scrollToRowAtIndexPath(at, ui::TableViewScrollPosition::Middle, false);
    const auto cell = std::dynamic_pointer_cast<VHFolderListColumnViewCell>(column->cellForRowAtIndexPath(at));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->labName()->text(), "top.txt");
}

TEST_F(OperationDialogsTest, ARestoreWithoutPreviousTimeOrAuthorLeavesThoseHeadersOut) {
    openMyFolder("Desk");
    // The trash is filled by hand here, with the former path but no previous time or author, a
    // state the browser's own delete would not leave behind.
    tree().addFolder(demo(), "/FOLDER/.Trash.");
    tree().addFile(demo(), "/FILE/.Trash./old.txt", "old");
    tree().updateAttributes(demo(), "/FILE/.Trash./old.txt", [](emu::NodeAttributes& a) { a.originalPath = "/FILE/Desk/old.txt"; });
    auto record = std::make_shared<fileInformation>();
    // The record gets the key made from the node's id when the emulator has given one, and the
    // plain path otherwise.
    record->setUk(tree().find(demo(), "/FILE/.Trash./old.txt")->id.empty() ? std::string("/FILE/.Trash./old.txt")
                                                                            : "/FILE/" + tree().find(demo(), "/FILE/.Trash./old.txt")->id);
    record->setDisplayName(std::string("old.txt"));
        record->setOriginalPath(std::string("/FILE/Desk/old.txt"));
    clearRequests();
    browser->setLongTouchedInfo(record);
    browser->revertCurrentFile();
    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u);
    // The mover's own time and name go instead of empty values.
    for (const char* header : {"x-qvr-modifydate", "x-qvr-author", "x-qvr-authorname"}) {
        // A header may be missing or have a value; what must not be sent is an empty one.
        const auto value = moves[0].header(header);
        EXPECT_TRUE(!value || !value->empty()) << header;
    }
    EXPECT_TRUE(exists("/FILE/Desk/old.txt")) << debugAlerts();
}

// Copying a file puts it on the clipboard, and deleting that same file would leave the clipboard
// pointing at something gone. The question therefore comes first, and "yes" both empties the
// clipboard and moves the file to the trash without asking again.
TEST_F(OperationDialogsTest, DeletingTheClipboardEntryAsksAndEmptiesTheClipboardFirst) {
    openMyFolder("Desk");
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    ASSERT_TRUE(clipboard());
    takeAlerts();
    clearRequests();
    // No new long touch is needed: notes.txt is still the long-touched entry and now the clipboard
    // entry as well.
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_delete")}});
    turn();
    EXPECT_EQ(shownAlert().title, text("message_deleted_file_copy"));
    EXPECT_EQ(shownAlert().buttonTitles(), (std::vector<std::string>{text("alert_no"), text("alert_yes")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_yes")));
    turn();
    EXPECT_FALSE(clipboard());
    EXPECT_TRUE(exists("/FILE/.Trash./notes.txt"));
}

// ----------------------------------------------------------------------------- paste

TEST_F(OperationDialogsTest, ACopiedFileIsPastedOnceAndTheClipboardEmpties) {
    openMyFolder("Desk");
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    // Selecting another folder in layer 1 replaces layer 2, so the content of Inbox2 is now what
    // the paste works on.
    browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Inbox2"), false, false);
    clearRequests();
    browser->doPaste();
    turn();
    const auto copies = requests("PUT");
    ASSERT_EQ(copies.size(), 1u) << debugAlerts();
    // The target is written as folder path plus name, under /FOLDER/, and the emulator then has
    // the copy under /FILE/.
    EXPECT_EQ(copies[0].path, "/FOLDER/Inbox2/notes.txt");
    EXPECT_TRUE(copies[0].header("x-qvr-copy-src"));
    EXPECT_TRUE(exists("/FILE/Inbox2/notes.txt"));
    EXPECT_TRUE(exists("/FILE/Desk/notes.txt"));
    EXPECT_FALSE(clipboard());
    // The browser watches for the end of the copy while it runs. It has to stop watching
    // afterwards, or it would react to copies started elsewhere.
    EXPECT_FALSE(browser->isObservingCopyOver());
    EXPECT_GE(rowOf(*browser, 2, "notes.txt"), 0);
    EXPECT_EQ(recorder_->overlayDepth, 0);

    // The same-named entry is found whatever the letter case.
    browser->getFileWithSameName(std::string("REPORT.pdf"));
    ASSERT_TRUE(browser->duplicatedFile());
    EXPECT_EQ(browser->duplicatedFile()->displayName(), "report.pdf");
    // The comparison ignores letter case but needs the whole name: "report.pd" is a mere beginning
    // of report.pdf, and an earlier match must not be left over.
    browser->getFileWithSameName(std::string("report.pd"));
    EXPECT_FALSE(browser->duplicatedFile());
}

// The file selected in the destination stays selected after a paste there, though the pasted
// entry now lists before it.
TEST_F(OperationDialogsTest, APasteKeepsTheFileSelectedInTheDestination) {
    openMyFolder("Desk");
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Inbox2"), false, false);
    // Selecting a file opens no further layer, so the current layer stays the one that lists
    // Inbox2, which is also the paste's destination.
    browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "report.pdf"), false, false);
    ASSERT_TRUE(browser->currentFileInfo());
    ASSERT_EQ(browser->currentFileInfo()->displayName(), "report.pdf");
    const std::int64_t layer = browser->currentLayer();
    browser->doPaste();
    turn();
    ASSERT_TRUE(exists("/FILE/Inbox2/notes.txt")) << debugAlerts();
    ASSERT_GE(rowOf(*browser, 2, "notes.txt"), 0);
    ASSERT_TRUE(browser->currentFileInfo());
    EXPECT_EQ(browser->currentFileInfo()->displayName(), "report.pdf");
    EXPECT_EQ(browser->currentLayer(), layer);
    // notes.txt now comes before report.pdf, so the row number of the selected file has moved.
    // Keeping the old number would select the pasted file instead.
    EXPECT_EQ(browser->currentLayerSelection(), rowOf(*browser, layer, "report.pdf"));
}

TEST_F(OperationDialogsTest, PastingOverAnExistingNameWaitsForTheOverwriteAnswer) {
    struct Case {
        std::int64_t answer;
        bool replaced;
    };
    // The refusal runs first because it leaves both reports as they were, and the second round
    // needs them. The answer -1 stands for no and 0 for yes.
    for (const Case& c : {Case{-1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.answer);
        openMyFolder("Desk");
        browser->setLongTouchedInfo(entry(2, "report.pdf"));
        // Cut rather than copy, so the outcome can be seen at the source too: the file is gone
        // from Desk if replaced and still there if not.
        browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_cut")}});
        const Entry source = clipboard();
        ASSERT_TRUE(source);
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Inbox2"), false, false);
        // Questions recorded by earlier steps are dropped, so that index 0 below is the one this
        // paste raises.
        StorageServiceLogic::takeRecordedQuestions();
        clearRequests();
        browser->doPaste();
        turn();
        // The name is taken: the facade asks and the overlay stays up.
        auto questions = StorageServiceLogic::takeRecordedQuestions();
        // The question is recorded together with the function that takes its answer, which stands
        // in for the buttons. Until it is called the paste is neither done nor given up.
        ASSERT_EQ(questions.size(), 1u) << debugAlerts();
        EXPECT_EQ(questions[0].first.title, text("message_question_file_exist_update"));
        EXPECT_TRUE(browser->isObservingCopyOver());
        EXPECT_EQ(recorder_->overlayDepth, 1);
        const auto first = requests("PUT");
        // The browser does not prevent the clash itself: one request has gone out, and the
        // question is the reply to its being refused.
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].path, "/FOLDER/Inbox2/report.pdf");
        EXPECT_EQ(first[0].header("x-qvr-uptype"), "1");
        EXPECT_EQ(first[0].header("x-qvr-editpermission"), "0");
        EXPECT_FALSE(first[0].header("isMoveForPaste"));

        questions[0].second(c.answer);
        turn();
        EXPECT_FALSE(browser->isObservingCopyOver());
        EXPECT_EQ(recorder_->overlayDepth, 0);
        // A refused overwrite keeps the cut file on the clipboard, so it can be pasted somewhere
        // else.
        EXPECT_EQ(clipboard() == nullptr, c.replaced);
        EXPECT_EQ(exists("/FILE/Desk/report.pdf"), !c.replaced);
        EXPECT_EQ(tree().content(demo(), "/FILE/Inbox2/report.pdf"), c.replaced ? "%PDF-1.4 report" : "older report");
        takeAlerts();
        // A later notification from elsewhere does not reach this browser.
        const int shown = recorder_->overlayDepth;
        // This is the same notification that ends a paste. As the browser no longer observes it,
        // the overlay depth must not change; otherwise the overlay would be taken down for a paste
        // that is not its own.
        ns::Notification late;
        late.name = StorageServiceLogic::kCopyOverCompleted;
        late.objectValue = ns::Value(std::int64_t{1});
        ns::NotificationCenter::defaultCenter().post(late);
        EXPECT_EQ(recorder_->overlayDepth, shown);
        // The refused round leaves the file on the clipboard; it is emptied so that the next round
        // starts with its own cut.
        manager_->setCopyingSourceFileInfo(nullptr);
    }
}

TEST_F(OperationDialogsTest, AHandedOverDocumentIsUploadedNewOrOverTheSameNameWhenAnswered) {
    openMyFolder("Desk");
    const auto inbox = std::filesystem::path(Path::documentDirectory()) / "Inbox";
    std::filesystem::create_directories(inbox);
    // Does what another application's hand-over does: the document lies in Inbox, and the
    // clipboard holds a record with its address, the mark for a foreign source and the source
    // index -1, as no browser tab gave it.
    const auto handOver = [&](const std::string& name, const std::string& content) {
        const auto document = inbox / name;
        { std::ofstream(document) << content; }
        auto handed = std::make_shared<fileInformation>();
        handed->setDisplayName(name);
        handed->setUrl(document.string());
        handed->setCopyFromOtherApp(true);
        manager_->setCopyingSourceFileInfo(handed);
        manager_->setCopySourceFindViewIndex(-1);
        return document;
    };
    // Runs the main loop in short steps while waiting, since announcements and reloads need it.
    // The condition is looked at once more at the end, so the return value tells whether it was
    // met or the time ran out.
    const auto waitFor = [this](const std::function<bool()>& done) {
        // The uploads run on other threads: look every 50 ms, for at most a minute.
        for (int i = 0; i < 1200 && !done(); ++i) ns::RunLoop::current().runUntil(done, ns::now() + 0.05);
        return done();
    };

    // Each finished upload batch is announced; the test waits for the queue to empty, so that no
    // upload reaches the next test's browser.
    std::atomic<int> completions{0};
    // The counter is captured by reference and the observer is removed at the end, before the
    // counter goes out of scope.
    const auto observer = ns::NotificationCenter::defaultCenter().addObserver(
        "BatchCommandCompleted", [&completions](const ns::Notification&) { ++completions; });

    // A new name: queued at once, the clipboard empty right after the tap.
    const auto memo = handOver("memo.txt", "from another application");
    browser->doPaste();
    EXPECT_FALSE(clipboard());
    // The document has already left Inbox when the tap returns, although the upload is still to
    // come.
    EXPECT_FALSE(std::filesystem::exists(memo));
    EXPECT_TRUE(waitFor([this] { return tree().content(demo(), "/FILE/Desk/memo.txt").has_value(); })) << debugAlerts();
    EXPECT_EQ(tree().content(demo(), "/FILE/Desk/memo.txt"), "from another application");

    // The same name as a listed file: asked first; "no" keeps the document on the clipboard.
    const auto again = handOver("notes.txt", "replaced notes");
    // Kept to check after the "no" that the very same record is still on the clipboard, not a new
    // one for the same file.
    const Entry handed = clipboard();
    takeAlerts();
    browser->doPaste();
    turn();
    EXPECT_EQ(shownAlert().title, text("message_question_update_for_same_folder_name"));
    EXPECT_EQ(shownAlert().buttonTitles(), (std::vector<std::string>{text("alert_no"), text("alert_yes")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_no")));
    turn();
    EXPECT_EQ(clipboard(), handed);
    EXPECT_TRUE(std::filesystem::exists(again));
    // Pasting again after the "no" asks the same question, so the refusal is not remembered.
    browser->doPaste();
    turn();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_yes")));
    turn();
    EXPECT_FALSE(clipboard());
    EXPECT_TRUE(waitFor([this] { return tree().content(demo(), "/FILE/Desk/notes.txt") == "replaced notes"; }))
        << debugAlerts();
    // Both uploads have left the queue (one batch may carry both) and a batch was announced.
    EXPECT_TRUE(waitFor([&completions] { return completions.load() >= 1 && datatest::queuedUploads().empty(); }));
    // Lets the loop run a little longer, so that work queued by the last upload is done before the
    // observer goes and the test ends.
    ns::RunLoop::current().runUntil(ns::now() + 0.3);
    ns::NotificationCenter::defaultCenter().removeObserver(observer);
}

// Inside a confidential folder the owner is read from the folder's name: in "Sales(u123)" the part
// before the bracket is the name and the part inside it the id. With the brackets in the wrong
// order nothing can be read, and the owner of the entry itself is used.
TEST_F(OperationDialogsTest, ConfidentialOwnerComesFromTheFolderNameOrTheEntry) {
    struct Case {
        std::string folder;
        std::map<std::string, std::string> expected;
    };
    // The owner's name ends in a point, which comes out as %2E in the options, so these values are
    // encoded for the header.
    auto source = std::make_shared<fileInformation>();
    source->setOwner(std::string("alice"));
    source->setOwnername(std::string("Alice A."));
    for (const Case& c : {
             Case{"Sales(u123)", {{"dialog409", "1"}, {"x-qvr-userid", "u123"}, {"x-qvr-owner", "u123"},
                                  {"x-qvr-username", "Sales"}, {"x-qvr-ownername", "Sales"}}},
             Case{"Sales)u123(", {{"dialog409", "1"}, {"x-qvr-userid", "alice"}, {"x-qvr-owner", "alice"},
                                  {"x-qvr-username", "Alice A%2E"}, {"x-qvr-ownername", "Alice A%2E"}}},
         }) {
        auto folder = std::make_shared<fileInformation>();
        folder->setDisplayName(c.folder);
        browser->changeCurrentDirInfo(folder);
        const auto options = browser->ownerOptions(source);
        EXPECT_EQ(options, c.expected) << c.folder;
    }
}

TEST_F(OperationDialogsTest, ACopyIntoAConfidentialSubFolderHandsItToTheFoldersOwner) {
    // The folder's name gives the owner: u123 as the id and Sales as the name, both expected in
    // the request below.
    tree().addFolder(demo(), "/FOLDER/Sales(u123)");
    openMyFolder("Desk");
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Sales(u123)"), false, false);
    // Marked as the listing marks a folder inside a confidential distribution folder.
    browser->currentDirInfo()->addOptionValue(ns::Value(std::string("1")), "isALCSubFolder2");
    clearRequests();
    browser->doPaste();
    turn();
    const auto copies = requests("PUT");
    ASSERT_EQ(copies.size(), 1u) << debugAlerts();
    EXPECT_EQ(copies[0].header("x-qvr-owner"), "u123");
    EXPECT_EQ(copies[0].header("x-qvr-ownername"), "Sales");
    // Checks what the emulator stored, not just what was sent: the copy belongs to u123, although
    // demo made it.
    EXPECT_EQ(tree().find(demo(), "/FILE/Sales(u123)/notes.txt")->attributes.owner, "u123");
    EXPECT_FALSE(clipboard());
}

TEST_F(OperationDialogsTest, AnOwnerThatCannotBeSentIsAFailedPasteNotADoneOne) {
    openMyFolder("Desk");
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_cut")}});
    const Entry source = clipboard();
    browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Inbox2"), false, false);
    // A folder name that a header cannot carry.
    browser->currentDirInfo()->setDisplayName(std::string("Sales(u1\r\nx-qvr-owner: root)"));
    browser->currentDirInfo()->addOptionValue(ns::Value(std::string("1")), "isALCSubFolder2");
    clearRequests();
    takeAlerts();
    browser->doPaste();
    turn();
    // The line break in the folder name would start a header line of its own, naming root as the
    // owner. The paste has to stop before sending anything, not send a shortened or split header.
    EXPECT_TRUE(requests("PUT").empty());
    EXPECT_EQ(facadeAlerts(), (Alerts{{text("message_error_bad_requst_400"), ""}}));
    // A paste that could not be sent counts as failed: the cut file stays on the clipboard and in
    // its folder, the overlay is down and the browser has stopped observing.
    EXPECT_EQ(clipboard(), source);
    EXPECT_TRUE(exists("/FILE/Desk/notes.txt"));
    EXPECT_FALSE(browser->isObservingCopyOver());
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

// ----------------------------------------------------------------------------- folders

TEST_F(OperationDialogsTest, MakingAFolderAsksForANameAndRefusesTakenOnes) {
    openMyFolder("Desk");
    clearRequests();
    // Works on the current folder, so Desk has to be open first. The dialog comes up with a
    // default name in its field, which answerNameDialog replaces.
    browser->toMakeDir();
    turn();
    auto dialog = shownAlert();
    EXPECT_EQ(dialog.title, text("word_folder_create"));
    EXPECT_EQ(dialog.buttonTitles(), (std::vector<std::string>{text("alert_cancel"), text("alert_ok")}));
    ASSERT_EQ(dialog.textFields.size(), 1u);
    EXPECT_EQ(dialog.textFields[0].text, text("NewFolder_default_text"));
    EXPECT_TRUE(commonAppDelegate::configDefine()->isShowRenameDialog());
    snapshot("operation-dialogs-make-folder.png");
    answerNameDialog("Budget");
    EXPECT_TRUE(exists("/FOLDER/Desk/Budget")) << debugAlerts();
    EXPECT_GE(rowOf(*browser, 2, "Budget"), 0);
    EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());

    // Another letter case of a listed name, a name ending in a point: refused.
    takeAlerts();
    clearRequests();
    // "budget" differs from the listed Budget in letter case alone and is refused as taken.
    // "Budget." would be a new name, but a name may not end in a point.
    for (const char* name : {"budget", "Budget."}) {
        browser->toMakeDir();
        turn();
        answerNameDialog(name);
    }
    // The log also holds the two name dialogs themselves. The refusal of the taken name stands
    // between them, while the one for the final point comes from the storage client's name check
    // and is read separately below.
    EXPECT_EQ(takeAlerts(), (Alerts{{text("word_folder_create"), text("message_please_input_folder_name")},
                                    {text("title_error"), text("message_same_folder_name_exist")},
                                    {text("word_folder_create"), text("message_please_input_folder_name")}}));
    EXPECT_EQ(facadeAlerts(), (Alerts{{text("alert"), text("message_point_space_can_not_use_for_name_end")}}));
    EXPECT_EQ(changesSent(), std::vector<std::string>{});

    // Cancel: the dialog record ends, nothing is made.
    browser->toMakeDir();
    turn();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
    turn();
    EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());
    EXPECT_FALSE(commonAppDelegate::configDefine()->renameDialog().lock());
    EXPECT_EQ(changesSent(), std::vector<std::string>{});
}

TEST_F(OperationDialogsTest, DeletingTheCurrentFolderAsksWithItsNameAndShowsTheParent) {
    // A new folder with nothing in it: the question expected below is the one for an empty folder.
    tree().addFolder(demo(), "/FOLDER/Desk/Empty");
    openMyFolder("Desk");
    browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "Empty"), false, false);
    ASSERT_EQ(browser->currentLayer(), 3);
    clearRequests();
    browser->toDeleteDir();
    turn();
    // The title is the folder's name, so the person sees which folder is meant; the current folder
    // is deleted, not one selected by a long touch.
    EXPECT_EQ(shownAlert().title, "Empty");
    EXPECT_EQ(shownAlert().message, text("message_question_null_folder_delete"));
    snapshot("operation-dialogs-delete-folder.png");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("menu_file_delete")));
    turn();
    const auto deletes = requests("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].path, "/FOLDER/Desk/Empty");
    EXPECT_FALSE(exists("/FOLDER/Desk/Empty"));
    // The listing shown afterwards is the parent's, in layer 2, and no longer has the folder.
    EXPECT_LT(rowOf(*browser, 2, "Empty"), 0);
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

TEST_F(OperationDialogsTest, BackAndForwardMoveBetweenTheOpenLayers) {
    openMyFolder("Desk");
    browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "Plans"), false, false);
    ASSERT_EQ(browser->currentLayer(), 3);
    // Segment 0 goes back and segment 1 forward. The index is set and the event sent by hand,
    // which is how the control reports a tap.
    const auto tap = [this](std::int64_t segment) {
        browser->actionSeg()->setSelectedSegmentIndex(segment);
        browser->actionSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turn();
    };
    // Forward at the deepest layer does nothing, not even a redraw.
    browser->clearHookLog();
    tap(1);
    EXPECT_EQ(browser->currentLayer(), 3);
    EXPECT_TRUE(browser->hookLog().empty());
    tap(0);
    EXPECT_EQ(browser->currentLayer(), 2);
    EXPECT_EQ(browser->currentDirInfo()->displayName(), "Desk");
    // A page other than the first is set in Desk so that the way forward can be seen to reset it:
    // a page number taken along could lie past the end of the next layer.
    browser->setCurrPage(1);
    tap(1);
    EXPECT_EQ(browser->currentLayer(), 3);
    EXPECT_EQ(browser->currentDirInfo()->displayName(), "Plans");
    EXPECT_EQ(browser->currPage(), 0);
    // From layer 3 three taps reach layer 0; the two left over must do nothing and not count below
    // zero.
    for (int i = 0; i < 5; ++i) tap(0);
    EXPECT_EQ(browser->currentLayer(), 0);
}

// ----------------------------------------------------------------------------- the slide-list dialog

TEST_F(OperationDialogsTest, TheSlideListDialogOnlyClosesWithoutAUsableList) {
    // The long-touched PDF would be a proper thing to add, so the reason for doing nothing lies in
    // the button or in the list chosen.
    auto pdf = std::make_shared<fileInformation>();
    pdf->setFileExt(8);
    browser->setLongTouchedInfo(pdf);
    auto folder = std::make_shared<fileInformation>();
    folder->setFileType(fileInformation::kFileTypeFolder);
    auto offline = std::make_shared<fileInformation>();
        offline->setIsOffLineMode(true);
    struct Case {
        std::int64_t button, selected;
        Entry list;
    };
    // In turn: the other button, a row past the one list offered, no row at all, a folder in place
    // of a list, and a list in offline mode. Each has to close the dialog and end its record, yet
    // open and send nothing.
    for (const Case& c : {Case{1, 0, folder}, Case{0, 3, folder}, Case{0, -1, folder}, Case{0, 0, folder}, Case{0, 0, offline}}) {
        RecordingSlideListDialog dialog;
        dialog.selected = c.selected;
        dialog.lists = {c.list};
        commonAppDelegate::configDefine()->setIsShowRenameDialog(true);
        browser->tessaradialogButtonTouchUpInside(dialog, c.button);
        EXPECT_EQ(dialog.closed, 1);
        EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());
    }
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    EXPECT_EQ(changesSent(), std::vector<std::string>{});
}

TEST_F(OperationDialogsTest, TheSlideListDialogHandsAPdfOrAPictureToTheChosenList) {
    // A brand whose server has the slide lists (this build's brand never offers them).
    struct SlideBrand : OemConfig {
        // The configuration is made to answer yes here, because without it the dialog would have
        // no server to work with.
        bool isSupportServer2_7() const override { return true; }
    };
    auto brand = std::make_shared<SlideBrand>();
    brand->setCanUseTrash(true);
    recorder_->setConfig(brand);
    // The list is stored with CR LF line ends, so the check further down can tell that the text
    // taken for editing has plain ones.
    tree().addFile(demo(), "/FILE/Desk/talk.slist", "<SlideListInfo>\r\n<Picture/>\r\n</SlideListInfo>");
    tree().addFile(demo(), "/FILE/Desk/photo.jpg", "jpeg");
    openMyFolder("Desk");
    const Entry list = entry(2, "talk.slist");
    ASSERT_TRUE(list);
    struct Case {
        const char* name;
        bool edited;  // a PDF goes to the viewer's slide mode, a picture into the list
    };
    // The PDF has to come first: it leaves the list on the server as it was. The picture is
    // written into it, and a round after that would no longer download the text expected below.
    for (const Case& c : {Case{"report.pdf", true}, Case{"photo.jpg", false}}) {
        SCOPED_TRACE(c.name);
        const Entry target = entry(2, c.name);
        ASSERT_TRUE(target);
        browser->setLongTouchedInfo(target);
        browser->edits.clear();
        browser->clearHookLog();
        // Emptied so that the text found afterwards comes from this round's download and not from
        // the round before.
        commonAppDelegate::settings()->setInitialContentOfCurrentFile(std::nullopt);
        commonAppDelegate::configDefine()->setIsShowRenameDialog(true);
        clearRequests();
        RecordingSlideListDialog dialog;
        dialog.selected = 1;
        // The chosen row is the index into the lists. Row 0 is null, so taking the wrong row would
        // not go unnoticed.
        dialog.lists = {nullptr, list};
        browser->tessaradialogButtonTouchUpInside(dialog, 0);
        EXPECT_EQ(dialog.closed, 1);
        EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());
        // The list was downloaded and its text, with plain line ends, is the one being edited.
        // (The thumbnail worker may be fetching the folder's pictures meanwhile: those asks
        // carry "thumbnail=" and are not downloads.)
        std::vector<std::string> downloads;
        for (const auto& request : requests("GET"))
            if (request.query.find("thumbnail=") == std::string::npos) downloads.push_back(request.path);
        ASSERT_FALSE(downloads.empty()) << debugAlerts();
        for (const auto& path : downloads) EXPECT_EQ(path, list->uk());
        EXPECT_EQ(commonAppDelegate::settings()->initialContentOfCurrentFile(),
                  std::optional<std::string>("<SlideListInfo>\n<Picture/>\n</SlideListInfo>"));
        // A picture is appended to the list itself: the list now names it.
        const bool panel = tree().content(demo(), "/FILE/Desk/talk.slist").value_or("").find("/FILE/Desk/photo.jpg") !=
                           std::string::npos;
        // The two ways exclude each other: the PDF is opened with the slide-mode option and the
        // list stays as it is, while the picture opens nothing and is found in the list on the
        // server.
        if (c.edited) {
            ASSERT_EQ(browser->edits.size(), 1u);
            EXPECT_EQ(browser->edits[0].first, target);
            EXPECT_EQ(browser->edits[0].second, (FinderViewController::ResultDictionary{{"isSlideMode3", "1"}}));
            EXPECT_FALSE(panel);
        } else {
            EXPECT_TRUE(browser->edits.empty());
            EXPECT_TRUE(panel);
        }
        EXPECT_EQ(recorder_->overlayDepth, 0);
    }
    // The delegate gets the fixture's configuration back in place of the brand made for this test.
    recorder_->setConfig(config_);
}

// ----------------------------------------------------------------------------- device-only copies

TEST_F(OperationDialogsTest, BriefcaseFilesAndShortcutCopiesChangeOnTheDeviceAloneAndOnlyInsideTheirStore) {
    // The briefcase lists belong to the offline engine, so one is made and given to the data
    // manager before anything is deleted or renamed. It is taken away again at the end.
    auto engine = std::make_shared<OffLineBatchThread>();
    manager_->setOfflineThread(engine);
    commonAppDelegate::configDefine()->setEnableOfflineBriefCase(true);
    const std::string documents = Path::documentDirectory();
    const auto write = [](const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << content;
    };
    // The offline and briefcase marks are what make delete and rename work on the device instead
    // of sending a request.
    const auto briefcaseEntry = [](const std::string& uk, const std::string& name) {
        auto e = std::make_shared<fileInformation>();
        e->setUk(uk);
        e->setDisplayName(name);
        e->setIsOffLineMode(true);
        e->setIsBriefCaseFile(true);
        return e;
    };
    const Entry kept = briefcaseEntry("/FILE/Desk/kept.txt", "kept.txt");
    const Entry brief = briefcaseEntry("/FILE/Desk/brief.txt", "brief.txt");
    // The two steps up in this key lead out of the briefcase's folder, so a path built from it
    // without a check would point at a file that is not the store's.
    const Entry hostile = briefcaseEntry("/FILE/../../outside.txt", "outside.txt");
    auto list = std::make_shared<BriefCaseList>(BriefCaseList::Items{kept, brief, hostile});
    engine->setBriefCaseLists(list, std::make_shared<BriefCaseList>());
    // The body of the entry with the key /FILE/Desk/brief.txt is kept under /BRIEFCASE/ with the
    // same remaining path.
    const std::string body = *Path::getOffLineLocalPath("/BRIEFCASE/Desk/brief.txt");
    write(body, "body");
    std::vector<std::string> thumbnails;
    // A thumbnail is stored for each of three sizes, and all of them have to go with the file, or
    // pictures of a deleted file would stay on the device.
    for (const std::int64_t size : {50, 150, 400}) {
        thumbnails.push_back(Path::fullPathOfTempFile(StorageServiceLogic::offlineThumbnailPath("/FILE/Desk/brief.txt", size),
                                                      std::string(Path::kCategoryImage)));
        write(thumbnails.back(), "jpeg");
    }
    // A real file at the place the hostile key is aimed at, so that a removal outside the store
    // would show.
    const std::string outside = documents + "/outside.txt";
    write(outside, "not the store's");

    // The offline copy's question, then the removal: body, thumbnails, list entry; no request.
    clearRequests();
    takeAlerts();
    browser->setLongTouchedInfo(brief);
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_delete")}});
    turn();
    EXPECT_EQ(shownAlert().title, text("button_file_delete"));
    EXPECT_EQ(shownAlert().message, ns::format(text("custom_question_file_delete"), std::string("brief.txt")));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    EXPECT_FALSE(std::filesystem::exists(body));
    for (const auto& thumbnail : thumbnails) EXPECT_FALSE(std::filesystem::exists(thumbnail)) << thumbnail;
    // Just the deleted entry has left the list; the order of the others stays.
    EXPECT_EQ(list->snapshot(), (BriefCaseList::Items{kept, hostile}));

    // A key path that would leave the store removes nothing outside it.
    browser->setLongTouchedInfo(hostile);
    browser->deleteCurrentFile();
    EXPECT_TRUE(std::filesystem::exists(outside));
    // The entry itself does leave the list, although no file was removed for it, so it cannot come
    // up again.
    EXPECT_EQ(list->snapshot(), (BriefCaseList::Items{kept}));

    // A briefcase file's rename is the list's alone.
    rename(kept, "renamed");
    // The extension rule holds here too: "renamed" becomes renamed.txt.
    EXPECT_EQ(kept->displayName(), "renamed.txt");

    // A device shortcut is renamed in its folder; one whose file lies elsewhere is left alone.
    const std::string shortcuts = FinderViewController::deviceShortcutFolder();
    write(shortcuts + "/plan.xls.fvrt", "shortcut");
    // A shortcut's name ends in two extensions, that of the document and .fvrt. Typing "budget"
    // replaces what stands before both, so the result is budget.xls.fvrt.
    auto shortcut = std::make_shared<fileInformation>();
    shortcut->setUk(std::string("UK_OFFLINE_FVRTFOLDER_FILE"));
    shortcut->setFileExt(fileInformation::kFileExtShortCut);
    shortcut->setDisplayName(std::string("plan.xls.fvrt"));
    shortcut->setFullPath(shortcuts + "/plan.xls.fvrt");
    rename(shortcut, "budget");
    EXPECT_TRUE(std::filesystem::exists(shortcuts + "/budget.xls.fvrt"));
    EXPECT_FALSE(std::filesystem::exists(shortcuts + "/plan.xls.fvrt"));
    EXPECT_EQ(shortcut->displayName(), "budget.xls.fvrt");
    // This one has the same key and kind as the shortcut before, but its full path lies outside
    // the shortcut folder. The place of the file decides, not the marks on the entry.
    auto stray = std::make_shared<fileInformation>();
    stray->setUk(std::string("UK_OFFLINE_FVRTFOLDER_FILE"));
    stray->setFileExt(fileInformation::kFileExtShortCut);
    stray->setDisplayName(std::string("outside.txt.fvrt"));
    stray->setFullPath(outside);
    rename(stray, "moved");
    // The file is neither renamed where it is nor moved into the shortcut folder under the new
    // name.
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(shortcuts + "/moved.txt.fvrt"));
    // Covers everything since the log was cleared before the first deletion: not one of these
    // changes went to the server.
    EXPECT_EQ(changesSent(), std::vector<std::string>{});
    manager_->setOfflineThread(nullptr);
}

// ----------------------------------------------------------------------------- the main window's menu

TEST_F(OperationDialogsTest, TheTopRightMenuPastesInTheFolderTab) {
    auto split = showMainWindow();
    auto folders = folderTab(*split);
    ASSERT_TRUE(folders);
    folders->updateFileDataForSelectLayer(0, 0, false, false);
    folders->updateFileDataForSelectLayer(1, rowOf(*folders, 1, "Desk"), false, false);
    // The entry is taken straight from layer 2 of the tab's own table, since the fixture's helpers
    // work on the browser member and not on the tab in the main window.
    folders->setLongTouchedInfo(folders->fileInfoTable()[2][static_cast<std::size_t>(rowOf(*folders, 2, "notes.txt"))]);
    folders->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
    // Opening Plans after the copy makes it the destination, so the paste goes to another folder
    // than the source's.
    folders->updateFileDataForSelectLayer(2, rowOf(*folders, 2, "Plans"), false, false);
    clearRequests();
    split->rightTopBtnClicked();
    turn();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("button_paste"))) << ui::ScreenInspector::describeScreen();
    turn();
    EXPECT_TRUE(exists("/FILE/Desk/Plans/notes.txt")) << debugAlerts();
    EXPECT_FALSE(clipboard());
    // The window's timer is stopped and the fixture's browser put back as the root, so that
    // TearDown finds the window as SetUp left it.
    split->stopTimer();
    window_->setRootViewController(browser);
}

TEST_F(OperationDialogsTest, TheTopRightMenuMakesAndDeletesFoldersInTheFolderTab) {
    auto split = showMainWindow();
    auto folders = folderTab(*split);
    ASSERT_TRUE(folders);
    // Opens the menu and leaves it open, so the caller either taps one of its items next or closes
    // it by tapping outside. With no menu on screen the list is empty.
    const auto menuTitles = [&] {
        split->rightTopBtnClicked();
        turn();
        auto menu = ui::ScreenInspector::currentAlert();
        return menu ? menu->buttonTitles() : std::vector<std::string>{};
    };
    const auto has = [](const std::vector<std::string>& titles, const char* key) {
        return std::find(titles.begin(), titles.end(), text(key)) != titles.end();
    };

    // In My Folder and in a folder of it the menu offers a new folder.
    folders->updateFileDataForSelectLayer(0, 0, false, false);
    EXPECT_TRUE(has(menuTitles(), "word_folder_create")) << ui::ScreenInspector::describeScreen();
    // The menu of the first look was opened just for its titles; it has to go before another
    // folder is selected and the menu asked for again.
    ASSERT_TRUE(ui::ScreenInspector::tapOutside());
    turn();
    folders->updateFileDataForSelectLayer(1, rowOf(*folders, 1, "Desk"), false, false);
    ASSERT_EQ(folders->currentDirInfo()->displayName(), "Desk");
    const auto titles = menuTitles();
    ASSERT_TRUE(has(titles, "word_folder_create")) << ui::ScreenInspector::describeScreen();
    EXPECT_FALSE(has(titles, "menu_delete_folder")) << "deleting goes through the trash in this brand";
    // Taps the menu that menuTitles opened above; it has not been closed in between.
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("word_folder_create")));
    turn();
    answerNameDialog("Made");
    EXPECT_TRUE(exists("/FOLDER/Desk/Made")) << debugAlerts();
    ASSERT_GE(rowOf(*folders, 2, "Made"), 0);

    // Without the trash, an empty folder is deleted from the same menu.
    config_->setCanUseTrash(false);
    // Made was created a moment ago and has nothing in it, and it has to be the current folder,
    // because the menu deletes the folder that is open.
    folders->updateFileDataForSelectLayer(2, rowOf(*folders, 2, "Made"), false, false);
    ASSERT_EQ(folders->currentDirInfo()->displayName(), "Made");
    ASSERT_TRUE(has(menuTitles(), "menu_delete_folder")) << ui::ScreenInspector::describeScreen();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("menu_delete_folder")));
    turn();
    // The menu item asks first; this is the button of that question.
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("menu_file_delete")));
    turn();
    EXPECT_FALSE(exists("/FOLDER/Desk/Made")) << debugAlerts();
    EXPECT_LT(rowOf(*folders, 2, "Made"), 0);
    split->stopTimer();
    window_->setRootViewController(browser);
}

TEST_F(OperationDialogsTest, ARestoreWithoutTheFormerLocationAsksTheServerFirst) {
    openMyFolder("Desk");
    browser->setLongTouchedInfo(entry(2, "notes.txt"));
    browser->deleteCurrentFile();
    ASSERT_TRUE(exists("/FILE/.Trash./notes.txt"));
    auto trashed = std::make_shared<fileInformation>();
    // The key is made from the server's id, and the record says nothing of a former path, so the
    // browser has to find the place through the server before it can move the file.
    trashed->setUk("/FILE/" + tree().find(demo(), "/FILE/.Trash./notes.txt")->id);
    trashed->setDisplayName(std::string("notes.txt"));
    clearRequests();
    browser->setLongTouchedInfo(trashed);
    browser->revertCurrentFile();
    const auto moves = requests("PUT");
    ASSERT_EQ(moves.size(), 1u) << debugAlerts();
    EXPECT_EQ(moves[0].path, "/FILE/Desk/notes.txt");
    EXPECT_TRUE(moves[0].header("x-qvr-modifydate"));
    // At least one GET shows that the server was asked; the former path in the PUT above can have
    // come from nowhere else.
    EXPECT_EQ(requests("GET").empty(), false);
    EXPECT_TRUE(exists("/FILE/Desk/notes.txt"));

    // Nothing known anywhere: nothing is moved and the overlay is not left up.
    auto unknown = std::make_shared<fileInformation>();
    // An id the emulator does not know, in a record without a former path: there is no place to
    // restore to.
    unknown->setUk(std::string("/FILE/00000000000000000000000"));
    unknown->setDisplayName(std::string("gone.txt"));
    clearRequests();
    browser->setLongTouchedInfo(unknown);
    browser->revertCurrentFile();
    EXPECT_TRUE(requests("PUT").empty());
    // The overlay has to come down on this way out as well, though no move was started that could
    // end it.
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

// ----------------------------------------------------------------------------- a write the server holds

// A server that takes a change and holds it unanswered (the write's route held at a gate, the
// request time an hour): the overlay offers its Cancel, pressed once the write has reached the
// server, which ends the wait at once. The overlay is down, the person is told once that the
// change may or may not have reached the server, nothing is reported as done, the folder is
// listed again, a name typed is offered again, and the answer the server gives after the Cancel
// changes nothing on screen; the window then takes the next change.
TEST_F(OperationDialogsTest, TheOverlaysCancelEndsAChangeTheServerHoldsAndSaysSo) {
    // One row for each kind of change: its request method, the steps that start it, the name
    // offered again if it is refused, and a test of the tree. offeredAgain also decides the late
    // answer: with a name the server refuses, without one it makes the change.
    struct Case {
        const char* what;
        const char* method;
        std::function<void()> act;
        // The name dialog's text after the alert: these the server refuses late (a 500), and the
        // name is offered again; the others it makes late.
        std::optional<std::string> offeredAgain;
        std::function<bool()> landed;  // the server made the change
    };
    const std::vector<Case> cases = {
        {"new folder", "POST",
         [&] {
             browser->toMakeDir();
             turn();
             answerNameDialog("Budget");
         },
         "Budget", [&] { return exists("/FOLDER/Desk/Budget"); }},
        {"delete folder", "DELETE",
         [&] {
             // The folder has to be open before it can be deleted. The ASSERT in these steps
             // leaves the lambda alone, so the test itself goes on to its own checks.
             browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "Empty"), false, false);
             browser->toDeleteDir();
             turn();
             ASSERT_TRUE(ui::ScreenInspector::tapButton(text("menu_file_delete")));
             turn();
         },
         std::nullopt, [&] { return !exists("/FOLDER/Desk/Empty"); }},
        {"rename folder", "PUT", [&] { rename(entry(2, "Plans"), "Ideas"); }, "Ideas",
         [&] { return exists("/FOLDER/Desk/Ideas"); }},
        {"move to the trash", "PUT",
         [&] {
             browser->setLongTouchedInfo(entry(2, "report.pdf"));
             browser->deleteCurrentFile();
             turn();
         },
         std::nullopt, [&] { return exists("/FILE/.Trash./report.pdf"); }},
        {"paste", "PUT",
         [&] {
             // The paste ends with Inbox2 open and the clipboard filled, which is why the
             // clipboard is checked in this case alone and emptied at the end of the round.
             browser->setLongTouchedInfo(entry(2, "notes.txt"));
             browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_copy")}});
             browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Inbox2"), false, false);
             browser->doPaste();
             turn();
         },
         std::nullopt, [&] { return exists("/FILE/Inbox2/notes.txt"); }},
    };
    // The request time is raised to 3600 seconds, so no timeout can end the wait and be mistaken
    // for the Cancel. The former time comes back when this object goes out of scope.
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Put in before each round, though the case that deletes a folder is the one that needs
        // it.
        tree().addFolder(demo(), "/FOLDER/Desk/Empty");
        openMyFolder("Desk");
        takeAlerts();
        facadeAlerts();
        clearRequests();
        // The count grows over all rounds, so the value before this change is kept and the later
        // one has to be larger.
        const int shown = recorder_->overlayShown;
        // Starts the change, holds it at the server and presses the overlay's Cancel. The last
        // argument is the late answer: 500 where the name is to be offered again, 0 for the
        // route's own answer, which makes the change.
        const auto held = datatest::cancelHeldWrite(*emuServer_, c.method, "/", c.act, nullptr, c.offeredAgain ? 500 : 0);
        ASSERT_EQ(held.cancels, 1) << debugAlerts();
        // Exactly one wait was alive when the Cancel was pressed, the one that belongs to this
        // write.
        EXPECT_EQ(held.liveAtCancel, 1u) << "the write offers no Cancel of its own";
        EXPECT_GT(recorder_->overlayShown, shown);
        EXPECT_EQ(recorder_->overlayDepth, 0);
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        // The cancel flag must be down again here, or it would still stand when the next change is
        // made.
        EXPECT_FALSE(requestCancelFlag.load());
        // The server has not answered yet, so at this point nobody can know whether the change was
        // made. The checks that follow ask for silence for that reason.
        EXPECT_FALSE(held.answered->load());
        // Nothing said before the server's answer tells, and nothing the storage client says of a
        // failure or a success.
        EXPECT_TRUE(datatest::alertsSince(held).empty()) << debugAlerts();
        EXPECT_EQ(facadeAlerts(), Alerts{});
        // The folder was listed again after the Cancel.
        const auto since = datatest::requestsSince(*emuServer_, held);
        EXPECT_TRUE(std::any_of(since.begin(), since.end(), [](const std::string& r) { return r.rfind("GET /FOLDER", 0) == 0; }))
            << "the folder was not listed again";
        // The copied file stays on the clipboard while the outcome is unknown, so the person can
        // paste again if the copy was not made.
        if (std::string(c.what) == "paste") {
            EXPECT_TRUE(clipboard()) << "the clipboard was emptied";
        }

        // The server answers late: what became of the change is said once.
        ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
        // The late answer is worked off by the main loop, so the test waits for the alert to
        // appear before it looks at the tree.
        ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        // A case that offers its name again was refused with 500 and must have changed nothing;
        // the others must be found in the tree.
        EXPECT_EQ(c.landed(), !c.offeredAgain);
        EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{c.offeredAgain ? datatest::writeNotMadeLine()
                                                                                       : datatest::writeMadeLine()})
            << debugAlerts();
        EXPECT_EQ(facadeAlerts(), Alerts{});
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
        turn();
        // The name dialog comes back after the alert is closed, with the typed name and not the
        // default in its field. Cancelling it leaves a clear screen for the next change.
        if (c.offeredAgain) {
            auto field = ui::ScreenInspector::alertTextField(0);
            ASSERT_TRUE(field) << "the typed name was dropped";
            EXPECT_EQ(field->text(), *c.offeredAgain);
            ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
            turn();
        }
        EXPECT_FALSE(ui::ScreenInspector::currentAlert());
        EXPECT_EQ(recorder_->overlayDepth, 0);
        // Takes the fault off the emulator before the next change, which has to get an ordinary
        // answer.
        emuServer_->clearFaults();

        // The window takes the next change.
        const std::string next = "Next" + std::to_string(++round);
        // The cancelled write must leave nothing behind that blocks the window. The name carries
        // the round's number, as the folders made in earlier rounds are still there.
        openMyFolder("Desk");
        browser->toMakeDir();
        turn();
        answerNameDialog(next);
        EXPECT_TRUE(exists("/FOLDER/Desk/" + next)) << debugAlerts();
        EXPECT_GE(rowOf(*browser, 2, next), 0);
        takeAlerts();
        manager_->setCopyingSourceFileInfo(nullptr);
    }
}

// The overwrite after the "overwrite?" question waits under a wait of its own, as the first
// request: a server that takes it and holds it unanswered (the request time an hour) is ended by
// the overlay's Cancel, the folder listed again and the clipboard kept. Nothing is said until the
// server's late answer tells what became of the overwrite: made, or refused (not made); then the
// folder is listed as the server has it.
TEST_F(OperationDialogsTest, TheOverlaysCancelEndsTheOverwriteAfterTheQuestionAndItsAnswerSaysWhatBecameOfIt) {
    struct Case {
        const char* what;
        int lateStatus;  // 0: the route's own answer (the overwrite made)
        bool made;
    };
    // The same overwrite with two late answers: one where the server makes it after the Cancel,
    // one where it refuses. Up to that answer both rounds must look alike.
    const Case cases[] = {{"made late", 0, true}, {"refused late", 500, false}};
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both reports are written anew in each round, because the round that is made late
        // replaces the one in Inbox2 with the one from Desk.
        tree().addFile(demo(), "/FILE/Desk/report.pdf", "%PDF-1.4 report");
        tree().addFile(demo(), "/FILE/Inbox2/report.pdf", "older report");
        openMyFolder("Desk");
        browser->setLongTouchedInfo(entry(2, "report.pdf"));
        browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_cut")}});
        ASSERT_TRUE(clipboard());
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Inbox2"), false, false);
        // The first request meets the taken name and raises the question, as in the overwrite test
        // above. Older questions are dropped so that the one read is this paste's.
        StorageServiceLogic::takeRecordedQuestions();
        browser->doPaste();
        turn();
        auto questions = StorageServiceLogic::takeRecordedQuestions();
        ASSERT_EQ(questions.size(), 1u) << debugAlerts();
        ASSERT_EQ(questions[0].first.title, text("message_question_file_exist_update"));
        takeAlerts();
        facadeAlerts();
        clearRequests();
        // Answering yes is the step that sends the held request, so the wait under test is that of
        // the second PUT and not of the first.
        const auto held = datatest::cancelHeldWrite(*emuServer_, "PUT", "/FOLDER/Inbox2/", [&] { questions[0].second(0); },
                                                    nullptr, c.lateStatus);
        ASSERT_EQ(held.cancels, 1) << debugAlerts();
        EXPECT_EQ(held.liveAtCancel, 1u) << "the overwrite offers no Cancel of its own";
        turn();
        EXPECT_EQ(recorder_->overlayDepth, 0);
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        EXPECT_FALSE(requestCancelFlag.load());
        // The browser has stopped watching for the end of this copy, although its answer is still
        // out; what the late answer says comes by another way than the copy's notification.
        EXPECT_FALSE(browser->isObservingCopyOver());
        EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told: " << debugAlerts();
        EXPECT_EQ(facadeAlerts(), Alerts{});
        const auto since = datatest::requestsSince(*emuServer_, held);
        EXPECT_TRUE(std::any_of(since.begin(), since.end(), [](const std::string& r) { return r.rfind("GET /FOLDER", 0) == 0; }))
            << "the folder was not listed again";
        // The cut file stays on the clipboard after the Cancel, as it may still be needed if the
        // overwrite turns out not to have been made.
        EXPECT_TRUE(clipboard()) << "the clipboard was emptied";

        // The late answer: said once, the folder then listed as the server has it.
        ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
        ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        EXPECT_EQ(datatest::alertsSince(held),
                  std::vector<std::string>{c.made ? datatest::writeMadeLine() : datatest::writeNotMadeLine()})
            << debugAlerts();
        EXPECT_EQ(facadeAlerts(), Alerts{});
        // The text in Inbox2 has to agree with what the alert says: the content from Desk if made,
        // the older report if refused.
        EXPECT_EQ(tree().content(demo(), "/FILE/Inbox2/report.pdf"), c.made ? "%PDF-1.4 report" : "older report");
        // The length of the log before OK marks where the new requests begin, so a listing from
        // the time of the Cancel is not taken for the one expected after the alert.
        const std::size_t beforeOk = emuServer_->requests().size();
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
        turn();
        if (c.made) {
            // One copy of the log is kept, so that both ends of the searched range belong to the
            // same list.
            const auto after = emuServer_->requests();
            EXPECT_TRUE(std::any_of(after.begin() + static_cast<std::ptrdiff_t>(beforeOk), after.end(),
                                    [](const emu::Request& r) { return r.method == "GET" && r.path.rfind("/FOLDER", 0) == 0; }))
                << "the folder was not listed once the overwrite was known made";
        }
        EXPECT_FALSE(ui::ScreenInspector::currentAlert());
        EXPECT_EQ(recorder_->overlayDepth, 0);
        // Nothing is waiting for a late answer any more, so the next round starts without a
        // pending write.
        EXPECT_FALSE(OverlayWrite::outcomeAwaited());
        // The clipboard is kept even when the overwrite was made late, unlike after a paste that
        // ends normally, so the test empties it itself for the next round.
        EXPECT_TRUE(clipboard());
        emuServer_->clearFaults();
        manager_->setCopyingSourceFileInfo(nullptr);
    }
}

}  // namespace
}  // namespace browsertest
