// The file-operation dispatcher and the opening and mailing of files, against the emulator: menu
// titles fed to the dispatcher (lock and unlock with every server answer, edit permission, copy of
// the path, clipboard, original location, web link, net print, briefcase refusals), lock-and-open
// with the read-only question answered both ways, and mail through the composer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Classes/browser/FileOperationScreens.h"
#include "Classes/browser/ShareViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/media/MediaModule.h"
#include "Classes/media/NetPrintViewController.h"
#include "Classes/media/WebPublishViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/data/HeldWrite.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// Counts every overlay and presents from the window's screen as the main split view would.
class OperationsDelegate : public RecordingDelegate {
public:
    // A show raises the depth, and the tests expect overlayDepth to be 0 again after an operation,
    // refused ones included. An overlay that is left up therefore fails the test that left it.
    void showActivitor() override { ++overlayDepth; }
    std::shared_ptr<ui::ViewController> openerSplitViewController() const override { return split.lock(); }
    // Weak, so the delegate does not keep the browser alive. Once the browser is gone,
    // openerSplitViewController answers null.
    std::weak_ptr<ui::ViewController> split;
};

// The browser with a free disk space the test sets.
class OperationsBrowser : public ShareViewController {
public:
    // Answers the field, so the outcome of opening or mailing a file does not hang on the disk of
    // the machine that runs the tests.
    double freeDiskSpaceMB() const override { return freeMB; }
    double freeMB = 100000;
};

class FileOperationsTest : public BrowserServerTest {
protected:
    // Exchanges the delegate made by the base fixture for one that counts overlays and hands it
    // the same config, settings, window and data manager. The config record and cloud service are
    // read from the old recorder_, so recorder_ may be reassigned only after that. The new
    // delegate is installed before the browser is created, so the browser finds it from its first
    // load.
    void SetUp() override {
        BrowserServerTest::SetUp();
        auto delegate = std::make_shared<OperationsDelegate>();
        delegate->setConfig(config_);
        delegate->setSettings(settings_);
        delegate->setWindow(window_);
        delegate->setCalDataManger(manager_);
        delegate->setConfigDefine(recorder_->configDefine());
        delegate->setCloudSrv(recorder_->cloudSrv());
        commonAppDelegate::setObject(delegate);
        recorder_ = delegate;
        delegate_ = delegate;
        config_->setHasFileLock(true);
        config_->setHasShortCut(true);
        // The lock test expects this name as the holder on the server after a successful lock.
        record()->setUserName(std::string(kUser));

        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        browser = std::make_shared<OperationsBrowser>();
        delegate->split = browser;
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
        // The lists of made screens and sent mail are static and outlive a test, so they are
        // emptied before anything is counted.
        FileOperationScreens::resetAll();
        OpenerScreens::takeMade();
        ui::MailComposeViewController::clearSentMail();
        // The block captures this fixture, so TearDown must remove the observer before the fixture
        // is destroyed. It keeps the count and the last sender of the notification.
        refreshObserver = ns::NotificationCenter::defaultCenter().addObserver(
            "FOLDER_NEED_REFRESH", [this](const ns::Notification& n) {
                ++refreshes;
                refreshObject = n.object;
            });
        tree().addFile(demo(), "/SHAREFILE/Projects/notes.txt", "shared notes");
    }
    void TearDown() override {
        // Removed first, so that a refresh posted while the screens below are dismissed no longer
        // reaches the fixture.
        ns::NotificationCenter::defaultCenter().removeObserver(refreshObserver);
        // The network and mail switches are static. Left as a test set them, they would carry over
        // into the next one.
        CurrentNetworkStatus::setDebug(false);
        ui::MailComposeViewController::setCanSendMail(false);
        SafeModalViewControllerPresenter::dismissAllViewControllerAnimated(false);
        ui::ScreenInspector::settle();
        // The window gets its former root back before the browser is released, as it would
        // otherwise still hold the browser.
        window_->setRootViewController(root_);
        browser.reset();
        FileOperationScreens::resetAll();
        BrowserServerTest::TearDown();
    }
    std::shared_ptr<ConfigInfo> record() { return commonAppDelegate::configDefine(); }
    std::shared_ptr<OperationsDelegate> operations() { return std::static_pointer_cast<OperationsDelegate>(recorder_); }

    // Opens Share folder > Projects (layer 2 holds its entries).
    void openProjects() {
        // In layer 0, row 0 is My folder and row 1 is Share folder. The second selection looks its
        // row up in layer 1, which the first one has just filled, so the two cannot change places.
        // A failing ASSERT in here leaves only this helper, and the test goes on.
        browser->updateFileDataForSelectLayer(0, 1, false, false);
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, "Projects"), false, false);
        ASSERT_EQ(browser->currentLayer(), 2);
    }
    // Opens My folder > folder (layer 2 holds its entries).
    void openMyFolder(const std::string& folder) {
        browser->updateFileDataForSelectLayer(0, 0, false, false);
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, folder), false, false);
        ASSERT_EQ(browser->currentLayer(), 2);
    }
    Entry entry(std::int64_t layer, const std::string& name) {
        const auto row = rowOf(*browser, layer, name);
        EXPECT_GE(row, 0) << name;
        // Answers the object from the browser's own table and not a copy, so a test can watch the
        // browser change it. After a reload the entry has to be looked up again. A missing name
        // has already failed above and gives null, so callers assert before they use the result.
        return row < 0 ? nullptr : browser->fileInfoTable()[static_cast<std::size_t>(layer)][static_cast<std::size_t>(row)];
    }
    // Feeds a menu title (the localized text of the key) to the dispatcher for the entry.
    void choose(const Entry& target, const std::string& title) {
        // The dispatcher works on the long-touched entry, so that is set before the title is fed
        // in. Tag 100 is the file menu and the title selects the action: index 0 is passed
        // whatever the title.
        browser->setLongTouchedInfo(target);
        browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", title}});
        turn();
    }
    // Runs what was queued on the main loop, then lets the screens settle.
    static void turn() { turnRunLoop(); }
    // Finds requests whose path starts with the prefix, among those recorded since the last
    // clearRequests. Tests that count requests therefore clear them just before the action.
    std::vector<emu::Request> requestsTo(const std::string& prefix) const {
        std::vector<emu::Request> out;
        for (const auto& request : emuServer_->requests())
            if (request.path.rfind(prefix, 0) == 0) out.push_back(request);
        return out;
    }
    void snapshot(const std::string& name) {
        // Without UI_SNAPSHOT_DIR nothing is drawn or written. With it, a picture that cannot be
        // rendered fails the test.
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    emu::Node node(const std::string& path) {
        auto found = tree().find(demo(), path);
        // A missing path is recorded as a failure and an empty node is answered, so the checks
        // that follow still run and report.
        EXPECT_TRUE(found) << path;
        return found.value_or(emu::Node{});
    }

    // Takes the alerts, so a later takeAlerts no longer sees them. Streamed after a gtest check it
    // is evaluated only when that check fails, and so removes nothing from a passing test.
    std::string debugAlerts() {
        std::string out;
        for (const auto& [title, message] : takeAlerts()) out += "\nalert: " + title + " / " + message;
        return out;
    }
    std::shared_ptr<OperationsBrowser> browser;
    ns::NotificationCenter::ObserverId refreshObserver = 0;
    int refreshes = 0;
    // Kept only to compare addresses with the app delegate, never to be dereferenced.
    const void* refreshObject = nullptr;
};

TEST_F(FileOperationsTest, LongPressingASharedFileAndChoosingLockLocksItAndSaysSo) {
    // The list display of Share folder > Projects, then a long press on the new file's row.
    openProjects();
    // In UIKit a selection made in code sends no event, so ValueChanged is sent by hand. The index
    // is set first, for the handler to find the new style.
    browser->styleSeg()->setSelectedSegmentIndex(FinderViewController::kStyleList);
    browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    turn();
    const auto row = rowOf(*browser, 2, "notes.txt");
    ASSERT_GE(row, 0);
    clearRequests();
    // The press goes to the middle of the row's rectangle in the table, so the gesture and the
    // menu sheet are exercised, which choose() passes by.
    const auto r = browser->listView()->rectForRowAtIndexPath({0, row});
    ui::TestInput::longPress(browser->listView(), {r.midX(), r.midY()}, 1.0);
    turn();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("menu_file_lock"))) << ui::ScreenInspector::describeScreen();
    turn();
    snapshot("file-operations-locked-alert.png");

    // The sheet (titled with the file's name), then the lock's alert.
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{{"notes.txt", ""},
                                                                             {text("message_have_locked"), ""}}));
    const auto locks = requestsTo("/LOCKSHAREFILE/");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].method, "PUT");
    // The flag must be "1" for a lock. The node read back below shows that the server stored the
    // user as holder, which the alert alone would not prove.
    EXPECT_EQ(locks[0].header("x-qvr-lock-flg"), "1");
    EXPECT_EQ(node("/SHAREFILE/Projects/notes.txt").attributes.lockUserId, kUser);
    // One lock posts one refresh, sent in the name of the app delegate. A second post would reload
    // the folder twice.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(refreshObject, commonAppDelegate::object().get());
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

TEST_F(FileOperationsTest, LockAndUnlockShowTheAlertOfEachServerAnswer) {
    openProjects();
    const Entry notes = entry(2, "notes.txt");
    ASSERT_TRUE(notes);
    // Writes straight into the emulator's tree, as a change by another user would, without telling
    // the browser. The alert with the holder's name therefore has to come from the server's
    // answer.
    auto setHolder = [this](const std::string& id, const std::string& name) {
        tree().updateAttributes(demo(), "/SHAREFILE/Projects/notes.txt", [&](emu::NodeAttributes& a) {
            a.lockUserId = id;
            a.lockUserName = name;
        });
    };
    auto setUpdater = [this](const std::string& id, const std::string& name) {
        tree().updateAttributes(demo(), "/SHAREFILE/Projects/notes.txt", [&](emu::NodeAttributes& a) {
            a.updatingUserId = id;
            a.updatingUserName = name;
        });
    };
    // A code marks the file as taking part in a copy, and nullopt takes the mark away again.
    auto setCopy = [this](std::optional<std::string> code) {
        std::optional<emu::CopyActivity> activity;
        if (code) activity = emu::CopyActivity{*code};
        tree().setActivity(demo(), "/SHAREFILE/Projects/notes.txt", activity);
    };
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* menuKey;
        std::string expected;  // "" for no alert
    };
    // The cases build on one another and cannot be reordered or run alone. "Own lock: unlock"
    // needs the lock taken by the case before it, and an empty setUp keeps the state as it is, so
    // alice still holds the file when the unlock is refused. Where a new obstacle begins, the
    // former one is cleared first: the updater case first empties the holder.
    const std::vector<Case> cases = {
        {"free: lock", [] {}, "menu_file_lock", text("message_have_locked")},
        {"own lock: unlock", [] {}, "menu_file_unlock", text("message_have_unlocked")},
        {"held by alice: lock", [&] { setHolder("alice", "Alice Example"); }, "menu_file_lock",
         ns::format(text("custom_person_locking"), std::string("Alice Example"))},
        {"held by alice: unlock", [] {}, "menu_file_unlock", text("word_failed_to_unlock")},
        {"being updated: lock", [&] { setHolder("", ""), setUpdater("carl", "Carl C"); }, "menu_file_lock",
         ns::format(text("custom_updating_try_again"), std::string("Carl C"))},
        {"copy source: lock", [&] { setUpdater("", ""), setCopy("FileStatusError_isCopySource"); }, "menu_file_lock",
         text("message_can_not_lock_for_copying")},
        {"copy source: unlock", [] {}, "menu_file_unlock", text("message_can_not_unlock_for_copying")},
        {"copy target: lock", [&] { setCopy("FileStatusError_isCopyDest"); }, "menu_file_lock",
         text("FileCopyDestErrorMessage")},
        {"refused without a reason", [&] {
             setCopy(std::nullopt);
             // The fault answers one request with 403 and is then used up. As it gives no holder,
             // updater or copy state, the general network message is expected.
             emuServer_->setFault("/LOCKSHAREFILE/", {.status = 403, .times = 1});
         }, "menu_file_lock", text("message_network_error_ex_css")},
    };
    int expectedRefreshes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        clearRequests();
        choose(notes, text(c.menuKey));
        std::vector<std::pair<std::string, std::string>> expected;
        if (!c.expected.empty()) expected.emplace_back(c.expected, "");
        EXPECT_EQ(takeAlerts(), expected);
        // One request for each choice: a refusal is not tried again.
        EXPECT_EQ(requestsTo("/LOCKSHAREFILE/").size(), 1u);
        // The count rises for every case, refusals too, since the listed state may be out of date
        // when the server says no. Only the check without a network below leaves it unchanged.
        EXPECT_EQ(refreshes, ++expectedRefreshes);
        EXPECT_EQ(recorder_->overlayDepth, 0);
    }

    // Without a network nothing is sent and nothing posted.
    CurrentNetworkStatus::setDebug(true);
    // Cleared here so that the empty list below speaks for this choice only and not for the last
    // case.
    clearRequests();
    choose(notes, text("menu_file_lock"));
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {text("Network Error"), text("Can't connect to network.")}}));
    EXPECT_TRUE(requestsTo("/LOCKSHAREFILE/").empty());
    EXPECT_EQ(refreshes, expectedRefreshes);
}

TEST_F(FileOperationsTest, PermissionPathClipboardAndOriginalLocation) {
    openProjects();
    const Entry notes = entry(2, "notes.txt");
    ASSERT_TRUE(notes);

    // Edit permission: the request carries the flag; the entry and the server follow.
    clearRequests();
    choose(notes, text("menu_file_edit_forbidden"));
    // (The folder's picture thumbnails may be asked for meanwhile.)
    const auto requests = emuServer_->requests();
    // Searches from the newest request back to the first one with the permission header, since
    // thumbnail requests may have come after it. The ASSERT guards the dereference below.
    const auto permission = std::find_if(requests.rbegin(), requests.rend(), [](const auto& request) {
        return request.header("x-qvr-editpermission").has_value();
    });
    ASSERT_NE(permission, requests.rend());
    EXPECT_EQ(permission->header("x-qvr-editpermission"), "0");
    // notes was fetched before the choice and is not looked up again, so the browser must have
    // changed the entry in place.
    EXPECT_EQ(notes->editpermission(), 0);
    EXPECT_EQ(node("/SHAREFILE/Projects/notes.txt").attributes.editPermission, 0);
    choose(notes, text("menu_file_edit_allow"));
    EXPECT_EQ(notes->editpermission(), 1);

    // Copy of the path: a file from its full path, a folder from its key path.
    choose(notes, text("menu_copy_path_to_clipboard"));
    EXPECT_EQ(ui::Pasteboard::general().string(), text("folder_name_sharefolder2") + "/Projects/notes.txt");
    choose(entry(1, "Projects"), text("menu_copy_path_to_clipboard"));
    EXPECT_EQ(ui::Pasteboard::general().string(), text("folder_name_sharefolder2") + "/Projects");

    // Cut and copy make the entry itself the clipboard entry, with the tab it came from.
    choose(notes, text("menu_cut"));
    // Compares pointers: the clipboard must hold this very object and not an equal one.
    EXPECT_EQ(manager_->copyingSourceFileInfo(), notes);
    EXPECT_EQ(notes->option()->at("isMenuCut").stringValue(), "1");
    EXPECT_EQ(manager_->copySourceFindViewIndex(), browser->selectedRightTabIndex());
    choose(notes, text("menu_file_copy"));
    // The same entry still carries "1" from the cut, so a copy has to overwrite the mark and not
    // merely leave it out.
    EXPECT_EQ(notes->option()->at("isMenuCut").stringValue(), "0");
    EXPECT_TRUE(takeAlerts().empty());

    // Original location of a trashed file: looked up on the server, shown as its folder.
    ASSERT_EQ(tree().remove(demo(), "/FILE/Reports/report-01.txt", {}), emu::TreeError::None);
    const auto trashed = node("/FILE/.Trash./report-01.txt");
    // Built by hand with the key the node has in the trash. The entry itself knows only its trash
    // path, so /Reports can come only from the server's answer to the one /OBJECT/ request.
    auto gone = std::make_shared<fileInformation>();
    gone->setUk(trashed.key);
    gone->setFullPath(std::string("/.Trash./report-01.txt"));
    gone->setDisplayName(std::string("report-01.txt"));
    gone->setFileType(fileInformation::kFileTypeFile);
    clearRequests();
    choose(gone, text("menu_show_original_location"));
    EXPECT_EQ(requestsTo("/OBJECT/").size(), 1u);
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {text("menu_show_original_location"), text("folder_name_myfolder2") + "/Reports"}}));
    // An object the server no longer has: no location alert after the look-up's own.
    auto unknown = std::make_shared<fileInformation>();
    unknown->setUk(std::string("/FILE/zzzzzzzzzzzzzzzzzzzzzzz"));
    unknown->setFileType(fileInformation::kFileTypeFile);
    choose(unknown, text("menu_show_original_location"));
    // An alert from the failed look-up itself is allowed here, and so is none. Only one titled as
    // a location would be wrong.
    for (const auto& alert : takeAlerts()) EXPECT_NE(alert.first, text("menu_show_original_location"));
}

TEST_F(FileOperationsTest, SearchKindCancelAndUnknownTitlesDoOnlyWhatTheyShould) {
    openProjects();
    const Entry notes = entry(2, "notes.txt");
    browser->setLongTouchedInfo(notes);
    // Work left over from opening the folder must finish before the hook log and the requests are
    // cleared. Otherwise it would be counted against the titles that should do nothing.
    ui::ScreenInspector::settle();
    browser->clearHookLog();
    clearRequests();
    // The kind the search bar starts with (by file name); cancel and unknown titles keep it.
    const bool byNameBefore = browser->searchByFileName();
    // Index -1 without a dictionary is a cancelled sheet, tried for the file menu (100) and the
    // search kind (1700). The last of the four calls uses a valid title under tag 42, which shows
    // that the tag is checked as well as the title.
    browser->actionSheetTag(100, -1, std::nullopt);
    browser->actionSheetTag(1700, -1, std::nullopt);
    browser->actionSheetTag(100, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", "no such item"}});
    browser->actionSheetTag(42, 0, FinderViewController::ResultDictionary{{"TITLE_MENU", text("menu_file_lock")}});
    ui::ScreenInspector::settle();
    auto dispatched = [this] {
        std::vector<std::string> out;
        // Redraws of the path bar and tool bar are left out, so that the list holds only what a
        // choice set off.
        for (const auto& hook : browser->hookLog())
            if (hook != "updatePathBar" && hook != "updateToolBar") out.push_back(hook);
        return out;
    };
    EXPECT_TRUE(dispatched().empty());
    // Every unexpected request becomes a failure of its own that names its method and target,
    // which a plain check for emptiness would not tell.
    for (const auto& request : emuServer_->requests()) ADD_FAILURE() << request.method << " " << request.target;
    EXPECT_TRUE(takeAlerts().empty());
    EXPECT_EQ(browser->searchByFileName(), byNameBefore);
    // The kinds add up: index 1 sets the author flag and index 0 sets the name flag, and neither
    // clears the other, so both are on at the end. All three choices open the search bar, as the
    // log shows.
    browser->actionSheetTag(1700, 1, std::nullopt);
    browser->actionSheetTag(1700, 2, std::nullopt);
    EXPECT_TRUE(browser->searchByAuthor());
    EXPECT_EQ(browser->searchByFileName(), byNameBefore) << "choosing the owner never clears the name";
    browser->actionSheetTag(1700, 0, std::nullopt);
    EXPECT_TRUE(browser->searchByAuthor()) << "choosing the name never clears the author";
    EXPECT_TRUE(browser->searchByFileName());
    EXPECT_EQ(dispatched(), (std::vector<std::string>{"openSearchBar", "openSearchBar", "openSearchBar"}));
}

TEST_F(FileOperationsTest, WebLinkSizeLimitNetPrintAndTheBriefcaseRefusals) {
    // The server's policy sets the limit (megabytes) on the next answer.
    service_->setPolicyHeaders({{"x-qvr-file-web-publish-max-file-size", "1"}});
    // Installed before a screen is asked for, so that the dispatcher's web link and net print
    // requests end in the media library's forms checked below. The policy header is set before
    // openProjects because the limit arrives with a server answer.
    MediaModule::install();
    openProjects();
    EXPECT_EQ(record()->webPublishMaxFileSize(), 1);
    const Entry notes = entry(2, "notes.txt");
    ASSERT_TRUE(notes);

    // The limit of 1 megabyte is 1048576 bytes and is inclusive: 1048577 is refused with the limit
    // in the message, while exactly 1048576 opens the form. The size is changed on the entry
    // alone, so the check reads the listed size and not the file.
    notes->setFileSize(1048576 + 1);
    choose(notes, config_->webLinkCreating());
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {text("title_error"), ns::format(text("custom_more_size_can_not_link_create"), 1L)}}));
    EXPECT_TRUE(FileOperationScreens::takeMade().empty());
    notes->setFileSize(1048576);
    choose(notes, config_->webLinkCreating());
    // takeMade empties the list, so each call answers only the screens made since the one before.
    // The empty result above shows that the refused size made none.
    auto made = FileOperationScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, FileOperationScreenKind::WebPublishViewController);
    EXPECT_EQ(made[0].request.uk, notes->uk().value_or(""));
    auto shown = browser->presentedViewController();
    ASSERT_TRUE(shown) << ui::ScreenInspector::describeScreen() << debugAlerts();
    EXPECT_EQ(shown->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // The media library's web-link form, inside its own navigation controller.
    auto webSheet = std::dynamic_pointer_cast<WebPublishNavigationController>(shown);
    ASSERT_TRUE(webSheet);
    auto webForm = std::dynamic_pointer_cast<WebPublishViewController>(webSheet->viewControllers().front());
    ASSERT_TRUE(webForm);
    EXPECT_EQ(webForm->fileUrl(), notes->uk().value_or(""));
    snapshot("file-operations-web-link-form.png");
    // The form has to be gone before the next choice, since a controller presents one screen at a
    // time and the net print checks read presentedViewController again.
    SafeModalViewControllerPresenter::dismiss(shown, false);
    ui::ScreenInspector::settle();

    choose(notes, text("menu_file_netprint"));
    made = FileOperationScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, FileOperationScreenKind::NetPrintViewController);
    EXPECT_EQ(made[0].request.fileName, std::optional<std::string>("notes.txt"));
    ASSERT_TRUE(browser->presentedViewController());
    auto printSheet = std::dynamic_pointer_cast<NetPrintVHNavigationController>(browser->presentedViewController());
    ASSERT_TRUE(printSheet);
    auto printForm = std::dynamic_pointer_cast<NetPrintViewController>(printSheet->viewControllers().front());
    ASSERT_TRUE(printForm);
    EXPECT_EQ(printForm->uk(), notes->uk().value_or(""));
    EXPECT_EQ(printForm->fileName(), "notes.txt");
    // The hook is static, so it is emptied here and does not reach past this test.
    FrameHooks::setNetPrintListHook({});
    SafeModalViewControllerPresenter::dismiss(browser->presentedViewController(), false);
    ui::ScreenInspector::settle();

    // The briefcase's refusals, in their order.
    auto storage = commonAppDelegate::cloudSrv()->storage()->config();
    // refusal holds the key of the message for the user, and nullopt means that the entry may go
    // into the briefcase.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::optional<std::string> refusal;
    };
    // Each setUp lifts the former obstacle and puts up the next, so the order of the cases
    // matters. In the first one the disabling setting wins over the enabling one. For the tree
    // settings 0 refuses and 1 grants, while for setDisableOffline it is 1 that refuses. A grant
    // for My folder does not help, as notes lies in the shared tree.
    const std::vector<Case> cases = {
        {"switched off", [&] { record()->setEnableOfflineBriefCase(true), record()->setDisableOfflineBriefCase(true); },
         "offline_briefcase_permission_error"},
        {"shared tree not granted", [&] {
             record()->setDisableOfflineBriefCase(false);
             storage->setDisableOfflineMyFolder(1);
             storage->setDisableOfflineShareFolder(0);
         }, "offline_briefcase_permission_error"},
        {"offline switched off", [&] { storage->setDisableOfflineShareFolder(1), storage->setDisableOffline(1); },
         "offline_briefcase_permission_error"},
        {"no network", [&] { storage->setDisableOffline(0), CurrentNetworkStatus::setDebug(true); }, "offline_network_error"},
        {"allowed", [&] { CurrentNetworkStatus::setDebug(false); }, std::nullopt},
    };
    for (const Case& c : cases) {
        c.setUp();
        EXPECT_EQ(browser->briefCaseRefusal(notes), c.refusal) << c.what;
    }
}

// A server that takes the lock of a file tapped to open and holds it: the overlay's Cancel ends
// the wait, says once that the lock may or may not have been taken, opens nothing and lists the
// folder again; the late answer opens nothing either.
TEST_F(FileOperationsTest, TheOverlaysCancelEndsALockTheServerHoldsAndOpensNothing) {
    // With this on, a tap on a shared file listed without a holder asks for the lock before it
    // opens the file. That request is the one held back here.
    record()->setAutoFileLockOn(1);
    openProjects();
    browser->styleSeg()->setSelectedSegmentIndex(FinderViewController::kStyleList);
    browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    turn();
    // Emptied after the folder has settled, so that the screens, hooks, alerts and requests seen
    // later belong to the tap alone.
    OpenerScreens::takeMade();
    browser->clearHookLog();
    takeAlerts();
    clearRequests();
    const auto row = rowOf(*browser, 2, "notes.txt");
    auto list = browser->listView();
    const auto r = list->rectForRowAtIndexPath({0, row});
    // The tap is passed in as a block, so that the hold on PUT requests to /LOCKSHAREFILE/ is in
    // place before the tap sends one.
    const auto held = datatest::cancelHeldWrite(*emuServer_, "PUT", "/LOCKSHAREFILE/", [&] {
        ui::TestInput::tap(list, {r.midX(), r.midY()});
    });
    ASSERT_EQ(held.cancels, 1) << debugAlerts();
    EXPECT_EQ(held.liveAtCancel, 1u) << "the lock offers no Cancel";
    turn();
    // No wait may outlive the Cancel, and the cancel flag must be down again. It is shared state,
    // so a flag left up would outlast this request.
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_EQ(recorder_->overlayDepth, 0);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << debugAlerts();
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    const auto& hooks = browser->hookLog();
    // Exactly one reload: the list has to show whether the lock was taken after all, and the
    // cancelled opening must not start a second one.
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "doRefreshFolder:"), 1);
    EXPECT_FALSE(settings_->isNotRefreshWhenOpenUpdatedFile());

    // The late answer: the lock was taken; said, and still nothing is opened.
    ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
    // The late answer is handled on its own time, so the test waits for the alert and does not
    // expect it after a single turn of the loop.
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()}) << debugAlerts();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_ok")));
    turn();
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_EQ(recorder_->overlayDepth, 0);
    // Faults stay set on the emulator until they are cleared, so the one used for the held request
    // is dropped here.
    emuServer_->clearFaults();
}

TEST_F(FileOperationsTest, LockAndOpenAsksWhenAnotherUserTookTheLockAndAnswersBothWays) {
    record()->setAutoFileLockOn(1);
    openProjects();
    // The list display shows the current folder; a tap on a file opens it.
    browser->styleSeg()->setSelectedSegmentIndex(FinderViewController::kStyleList);
    browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    turn();
    // Listed free, locked by alice before the tap.
    const auto setHolder = [this](const std::string& id, const std::string& name) {
        tree().updateAttributes(demo(), "/SHAREFILE/Projects/notes.txt", [&](emu::NodeAttributes& a) {
            a.lockUserId = id;
            a.lockUserName = name;
        });
    };
    const std::string question = ns::format(text("custom_question_locking_readonly_open"), std::string("Alice Example"));
    // Opening comes first and cancelling second, so the second round also shows that the read-only
    // entry noted in the first is not kept. Each round relies on the one before having left the
    // file free and listed as free.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open read-only" : "cancel");
        const Entry notes = entry(2, "notes.txt");
        ASSERT_TRUE(notes);
        ASSERT_TRUE(notes->lockUserId().value_or("").empty());
        // The server's holder changes only after the folder was listed. The browser still believes
        // the file to be free, sends the lock request and learns of alice from the refusal. Set
        // before the listing, no request would be sent at all.
        setHolder("alice", "Alice Example");
        browser->clearHookLog();
        OpenerScreens::takeMade();
        clearRequests();
        const auto row = rowOf(*browser, 2, "notes.txt");
        auto list = browser->listView();
        const auto r = list->rectForRowAtIndexPath({0, row});
        ui::TestInput::tap(list, {r.midX(), r.midY()});
        turn();
        ASSERT_EQ(requestsTo("/LOCKSHAREFILE/").size(), 1u) << ui::ScreenInspector::describeScreen() << debugAlerts()
                                                             << browser->openRequestCount();
        auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, question);
        // The flag is up while the question waits for an answer and must be down after either one,
        // as checked at the end of the round. Left up, it would outlive this opening.
        EXPECT_TRUE(settings_->isNotRefreshWhenOpenUpdatedFile());
        if (open) snapshot("file-operations-read-only-question.png");
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text(open ? "button_open" : "alert_cancel")));
        turn();
        const auto opened = OpenerScreens::takeMade();
        if (open) {
            ASSERT_EQ(opened.size(), 1u);
            ASSERT_TRUE(opened[0].request.fileInfo);
            EXPECT_EQ(opened[0].request.fileInfo->uk(), notes->uk());
            // The settings must name the very entry that was tapped when it is opened read-only.
            // After a cancel they hold none.
            EXPECT_EQ(settings_->readOnlyInfo(), notes);
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_FALSE(settings_->readOnlyInfo());
        }
        const auto& hooks = browser->hookLog();
        // Either answer reloads the folder once, as the listed state was out of date in both
        // cases.
        EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "doRefreshFolder:"), 1);
        EXPECT_FALSE(settings_->isNotRefreshWhenOpenUpdatedFile());
        EXPECT_EQ(recorder_->overlayDepth, 0);
        // Whatever the opening presented is taken down before the row is read again, so that the
        // next round's tap meets the bare list.
        SafeModalViewControllerPresenter::dismissAllViewControllerAnimated(false);
        if (auto presented = browser->presentedViewController()) presented->dismissViewController(false);
        closeAlerts();
        ui::ScreenInspector::settle();
        // The folder was reloaded after the opening: the row now shows alice's lock.
        const Entry reloaded = entry(2, "notes.txt");
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->lockUserId().value_or(""), "alice");
        // Free again for the next round.
        setHolder("", "");
        // Without this reload the list would still show alice, and the next round would stop at
        // its check that notes has no holder.
        browser->refreshFolderAfterOpening();
        turn();
    }

    // A file listed with a holder opens without a lock request (the opener asks its own question).
    const Entry budget = entry(2, "budget.docx");
    ASSERT_TRUE(budget);
    // The automatic lock needs two things: the setting is on and the entry is listed without a
    // holder. budget.docx fails the second, and notes.txt fails the first once the setting is 0.
    EXPECT_FALSE(FinderViewController::needsAutomaticLock(budget));
    EXPECT_TRUE(FinderViewController::needsAutomaticLock(entry(2, "notes.txt")));
    record()->setAutoFileLockOn(0);
    EXPECT_FALSE(FinderViewController::needsAutomaticLock(entry(2, "notes.txt")));
}

TEST_F(FileOperationsTest, MailingAPictureAndASpreadsheetThroughTheComposer) {
    ui::MailComposeViewController::setCanSendMail(true);
    // Not a real picture, only 3000 equal bytes. The kind follows from the name, and the size of
    // the attachment shows that the whole file arrived.
    const std::string picture(3000, 'p');
    tree().addFile(demo(), "/FILE/Mail/photo.PNG", picture);
    tree().addFile(demo(), "/FILE/Mail/figures.xlsx", "sheet");
    openMyFolder("Mail");
    const std::string tempMail = Path::fullPathOfTempFile("temp.mail", std::string("mail"));

    struct Case {
        const char* name;
        std::string mime;
        std::size_t bytes;
        std::int64_t cacheOn;
    };
    // The two rounds differ in the cache setting too. With 0 the temporary mail file must be gone
    // as soon as the composer is up, so the attachment has to be held in memory by then.
    for (const Case& c : {Case{"photo.PNG", "image/jpeg", picture.size(), 0}, Case{"figures.xlsx", "application/msexcel", 5, 1}}) {
        SCOPED_TRACE(c.name);
        record()->setCacheOn(c.cacheOn);
        choose(entry(2, c.name), text("menu_file_mail_send"));
        auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(browser->presentedViewController());
        ASSERT_TRUE(composer) << ui::ScreenInspector::describeScreen() << debugAlerts();
        const auto& draft = composer->draft();
        EXPECT_EQ(draft.subject, text("word_file_send"));
        EXPECT_EQ(draft.body, ns::format(text("custom_send"), std::string(c.name)));
        EXPECT_FALSE(draft.bodyIsHTML);
        ASSERT_EQ(draft.attachments.size(), 1u);
        EXPECT_EQ(draft.attachments[0].fileName, c.name);
        // photo.PNG is sent as image/jpeg because the extension is compared with its case: only a
        // small "png" gives image/png.
        EXPECT_EQ(draft.attachments[0].mimeType, c.mime);
        EXPECT_EQ(draft.attachments[0].data.size(), c.bytes);
        if (c.cacheOn == 0) {
            EXPECT_FALSE(ns::FileManager::fileExists(tempMail)) << "not kept without the cache";
        }
        if (c.cacheOn == 0) snapshot("file-operations-mail-composer.png");
        // Sending goes through the composer's own button, so the browser must hear of the result
        // and take the composer down. If it stayed up, the next round would find the old draft.
        ui::TestInput::tap(composer->sendButton());
        turn();
        EXPECT_FALSE(browser->presentedViewController()) << "the browser dismisses the composer";
    }
    ASSERT_EQ(ui::MailComposeViewController::sentMail().size(), 2u);
    EXPECT_EQ(ui::MailComposeViewController::sentMail()[1].attachments[0].fileName, "figures.xlsx");

    // Without a mail account: nothing presented, nothing sent, the temporary file gone.
    ui::MailComposeViewController::setCanSendMail(false);
    // Set back to 0, because the last round left the cache on and the temporary file would then be
    // allowed to stay.
    record()->setCacheOn(0);
    choose(entry(2, "photo.PNG"), text("menu_file_mail_send"));
    EXPECT_FALSE(browser->presentedViewController());
    // The count is still the two mails of the loop, so the failed attempt added none.
    EXPECT_EQ(ui::MailComposeViewController::sentMail().size(), 2u);
    EXPECT_FALSE(ns::FileManager::fileExists(tempMail));
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

// The kind decides first and the extension only refines it. Among pictures (2), "png" and "gif"
// have their own types and the rest fall back to image/jpeg, as a.jpg and a.PNG show. Kinds
// without a type of their own, such as 0 and 27, give application/octet-stream.
TEST(MailMimeTypeTest, KindAndExactExtension) {
    struct Case {
        std::int64_t kind;
        const char* name;
        const char* mime;
    };
    const Case cases[] = {
        {2, "a.png", "image/png"},         {2, "a.PNG", "image/jpeg"},   {2, "a.gif", "image/gif"},
        {2, "a.jpg", "image/jpeg"},        {3, "a.3gp", "video/3gpp"},   {3, "a.mov", "video/quicktime"},
        {5, "a.txt", "text/plain"},        {6, "a.caf", "audio/x-caf"},  {7, "a.doc", "application/msword"},
        {8, "a.pdf", "application/pdf"},   {11, "a.xls", "application/msexcel"},
        {14, "a.ppt", "application/mspowerpoint"}, {21, "a.pdf.fvrt", "application/fvrt"},
        {22, "a.html", "application/html"}, {23, "a.ehtml", "application/ehtml"}, {24, "a.csv", "application/csv"},
        {0, "a.bin", "application/octet-stream"}, {27, "a.slist", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        auto e = std::make_shared<fileInformation>();
        e->setDisplayName(std::string(c.name));
        // Set directly and not derived from the name, so each row tests exactly the pair of kind
        // and name that it lists.
        e->setFileExt(c.kind);
        EXPECT_EQ(FinderViewController::mailMimeType(e), c.mime) << c.name;
    }
}

}  // namespace
}  // namespace browsertest
