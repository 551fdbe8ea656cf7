// cloud-client's application in-process and headless, signed in to the emulator with the demo
// data as the demo user, opening the demo files as a tap in the file browser (or --view) hands
// them to the dispatcher: each screen lands over the main window with its presentation style's
// frame; alice's locked document asks the lock question once and opens read-only; a copy running
// into a file opens nothing; the ".xdw" document shows the open-in menu of the desktop hand-over,
// whose row copies it into the outbox; the demo shortcuts follow their links; a copy onto a name
// already taken asks before overwriting.
// In a build with slide lists against a 2.7 server, the demo slide list's add button opens the
// slide picker, and a picture or PDF pages chosen there are added to the list.
// With UI_SNAPSHOT_DIR set, the memo editor, the menu, both questions and the slide picker are kept
// as PNGs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/PhoneBookScreen.h"
#include "Classes/media/avTouchViewController.h"
#include "Classes/memo/MemoEditViewController.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/OfficeConverter.h"
#include "Classes/viewers/PicViewController.h"
#include "Classes/viewers/VHAVPlayerViewController.h"
#include "Classes/viewers/pagecurl/PDFExampleViewController.h"
#include "Classes/viewers/pageimage/ImageScrollView.h"
#include "Classes/viewers/pageimage/SlideImageViewController.h"
#include "Classes/browser/SlideSelectViewController.h"
#include "Classes/slides/PdfInfoModel.h"
#include "app/ApplicationDelegateFactory.h"
#include "app/DesktopOutbox.h"
#include "app/ViewOpening.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "tests/app/SignedInAppTestSupport.h"
#include "tests/support/SourcePaths.h"
#include "tests/viewers/SlideViewerReading.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/DemoDayFiles.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace fs = std::filesystem;
using OpeningDemoFilesKind = OpenerScreenKind;
using Style = ui::ModalPresentationStyle;

std::string openingDemoFilesReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OpeningDemoFilesTest : public apptest::SignedInAppTest {
protected:
    void SetUp() override {
        SignedInAppTest::SetUp();
        // The demo data, copied so that the test may change it, served in place of the fixture's
        // own tree.
        const fs::path data = home_.path() / "demo-data";
        fs::copy(CC_EMULATOR_DEMO_DIR, data, fs::copy_options::recursive);
        emu::Options options;
        options.dataDir = data.string();
        options.accountsFile = (data / "accounts.json").string();
        demoServer_ = std::make_unique<emu::Server>(options);
        demoService_ = std::make_unique<emu::StorageService>(*demoServer_, emu::Brand::loadDefault());
        demoEndpoint_ = std::make_unique<emu::StorageEndpoint>(*demoServer_, *demoService_);
        demoServer_->start();
        auto defaults = ns::UserDefaults::standardUserDefaults();
        for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey})
            defaults->setObject(ns::Value("127.0.0.1"), key);
        for (const char* key : {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey})
            defaults->setObject(ns::Value(std::to_string(demoServer_->port())), key);

        // Office documents would be converted by LibreOffice: here the viewer shows its message
        // page at once (the viewer itself is the real one).
        OfficeConverter::Options converter;
        converter.program = (home_.path() / "no-office" / "soffice").string();
        OfficeConverter::setShared(std::make_shared<OfficeConverter>(converter));
        signInAsDemo();
        // cloud-client's hand-over (the launches above reset the platform's registry): the
        // outbox only, as without a display.
        outbox_ = std::make_shared<host::DesktopOutbox>((home_.path() / "outbox").string(), "");
        outbox_->registerApplications();
        ui::DesktopHandover::setCurrent(outbox_);
    }
    void TearDown() override {
        closeEverything();
        quit();
        demoEndpoint_.reset();
        demoServer_.reset();
        demoService_.reset();
        ui::DesktopHandover::setCurrent(nullptr);
        ui::DocumentInteractionController::removeAllHandlerApplications();
        ui::DocumentInteractionController::clearSentDocuments();
        OfficeConverter::setShared(nullptr);
        SignedInAppTest::TearDown();
    }

    // The demo account saved on a first launch; the relaunch signs in by itself and shows the
    // main window with nothing over it.
    void signInAsDemo() {
        signInWithSavedAccount("DEMO", "demo", "demo-pass-2024");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(serveUntil([] { return host::ViewOpening::readyToOpen(); })) << ui::ScreenInspector::describeScreen();
        settle();
        ui::ScreenInspector::clearAlertLog();
        OpenerScreens::takeMade();
        demoServer_->clearRequests();
    }

    // What is presented over the main window, in order.
    static std::vector<std::shared_ptr<ui::ViewController>> presentedOverMainWindow() {
        auto chain = ui::ScreenInspector::presentationChain();
        if (!chain.empty()) chain.erase(chain.begin());
        return chain;
    }
    void closeEverything() {
        for (int i = 0; i < 10 && ui::ScreenInspector::currentAlert(); ++i) {
            ui::ScreenInspector::tapButton(ui::ScreenInspector::currentAlert()->buttons.back().title);
        }
        if (app && mainWindow() && mainWindow()->presentedViewController()) {
            mainWindow()->dismissViewController(false);
            settle();
        }
    }

    // The demo user's file or a shared one, as the emulator keeps it.
    std::optional<emu::Node> demoNode(const std::string& path) const {
        return demoEndpoint_->tree().find({"DEMO", "demo"}, path);
    }
    // The GET requests since the last call.
    std::vector<std::string> takeGets() {
        std::vector<std::string> out;
        for (const auto& request : demoServer_->requests())
            if (request.method == "GET") out.push_back(request.target);
        demoServer_->clearRequests();
        return out;
    }
    // Keeps the window as a PNG under UI_SNAPSHOT_DIR when that is set.
    static void snapshot(const std::string& name) {
        const char* keep = std::getenv("UI_SNAPSHOT_DIR");
        auto window = ui::ScreenInspector::mainWindow();
        if (!keep || !window) return;
        EXPECT_TRUE(ui::renderToPng(*window, (fs::path(keep) / name).string()));
    }

    std::unique_ptr<emu::Server> demoServer_;
    std::unique_ptr<emu::StorageService> demoService_;
    std::unique_ptr<emu::StorageEndpoint> demoEndpoint_;
    std::shared_ptr<host::DesktopOutbox> outbox_;
};

// The stand-in (or the real screen) inside what was presented.
template <typename Screen>
std::shared_ptr<Screen> screenIn(const std::shared_ptr<ui::ViewController>& presented) {
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented))
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    return std::dynamic_pointer_cast<Screen>(presented);
}

TEST_F(OpeningDemoFilesTest, DemoFilesPresentTheirScreensOverTheMainWindow) {
    const cg::Rect window = ui::ScreenInspector::mainWindow()->bounds();
    const cg::Rect formSheet{window.minX() + (window.width() - 540) / 2, window.minY() + (window.height() - 620) / 2,
                             540, 620};
    struct Row {
        const char* path;
        std::optional<OpeningDemoFilesKind>
            standIn;  // the stand-in made, else a real screen (checked by `real`)
        std::function<bool(const std::shared_ptr<ui::ViewController>&)> real;
        Style style;
        cg::Rect frame;
        bool fetched;  // the file was downloaded first
        bool inNavigation = false;
        std::function<void()> prepare = [] {};
    };
    const auto memoText = [] {
        return commonAppDelegate::settings()->initialContentOfCurrentFile();
    };
    // The memo editor, editable, with the file's name fixed and its decoded text in the body.
    const auto memoEditor = [memoText](const std::string& name) {
        return [memoText, name](const std::shared_ptr<ui::ViewController>& presented) {
            auto editor = screenIn<MemoEditViewController>(presented);
            return editor && !editor->isReadOnly() && editor->buttonSave() &&
                   editor->fileNameTextField()->text() == name && !editor->fileNameTextField()->isEnabled() &&
                   std::optional<std::string>(editor->detailTextField()->text()) == memoText();
        };
    };
    const std::vector<Row> rows = {
        {"/FILE/Notes/shopping.txt", std::nullopt, memoEditor("shopping.txt"), Style::FullScreen, window, true},
        {"/FILE/Opening/sjis-memo.txt", std::nullopt, memoEditor("sjis-memo.txt"), Style::FullScreen, window, true},
        {"/FILE/Opening/scan.tif", std::nullopt,
         [](const auto& presented) {
             // The picture viewer on the thumbnail the server scaled from the TIFF (240 x 320
             // into 512 x 512), titled with the file's name; "zoom" loads the whole file.
             auto viewer = screenIn<PicViewController>(presented);
             return viewer && viewer->displayName() == std::optional<std::string>("scan.tif") && viewer->imageRemote() &&
                    viewer->imageRemote()->pixelWidth() == 384 && viewer->imageRemote()->pixelHeight() == 512 &&
                    viewer->seg() && viewer->seg()->numberOfSegments() == 1 && !viewer->barButtonCommentEdit();
         },
         Style::FullScreen, window, false},
        {"/FILE/Opening/voice-note.caf", std::nullopt,
         [](const auto& presented) {
             // The recording player, its name shown and the downloaded file readable.
             auto player = screenIn<avTouchViewController>(presented);
             return player && player->title() == "Audio Player" && player->fileName()->text() == "voice-note.caf" &&
                    player->player() && player->player()->duration() > 0.4;
         },
         Style::FormSheet, formSheet, true},
        {"/SHAREFILE/Media/greeting.wav", std::nullopt,
         [](const auto& presented) {
             auto player = screenIn<VHAVPlayerViewController>(presented);
             // Playback started in the presentation's completion (on a slow machine the short
             // sound may already have played to its end).
             const bool playing =
                 player && player->player() && (player->player()->rate() == 1.0 || player->player()->isAtEnd());
             // Sound has no picture: its name and kind show, not a black screen.
             if (!playing || !player->soundCard() || player->soundCard()->superview() != player->view()) return false;
             std::vector<std::string> texts;
             for (const auto& view : player->soundCard()->subviews())
                 if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) texts.push_back(label->text());
             return std::find(texts.begin(), texts.end(), "greeting.wav") != texts.end() &&
                    std::find(texts.begin(), texts.end(), ns::localizedString("player_sound_only")) != texts.end();
         },
         Style::FullScreen, window, true},
        {"/SHAREFILE/Projects/brochure.pdf", std::nullopt,
         [](const auto& presented) { return static_cast<bool>(screenIn<PDFExampleViewController>(presented)); },
         Style::FullScreen, window, true, false,
         [] { commonAppDelegate::configDefine()->setUseCustomizedPdfViewer(true); }},
        {"/SHAREFILE/Projects/minutes.docx", std::nullopt,
         [](const auto& presented) {
             auto viewer = screenIn<DocViewController>(presented);
             return viewer && viewer->displayName() == "minutes.docx" && !viewer->isReadOnly();
         },
         Style::FullScreen, window, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        row.prepare();
        const auto node = demoNode(row.path);
        ASSERT_TRUE(node);
        host::ViewOpening::open(row.path);
        settle();
        const auto presented = presentedOverMainWindow();
        ASSERT_EQ(presented.size(), 1u) << ui::ScreenInspector::describeScreen();
        EXPECT_EQ(ui::ScreenInspector::presentationChain().front(), mainWindow());
        EXPECT_EQ(presented[0]->modalPresentationStyle(), row.style);
        EXPECT_EQ(presented[0]->view()->frame(), row.frame);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<ui::NavigationController>(presented[0])),
                  row.inNavigation);
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), 1u);
        if (row.standIn) {
            auto screen = screenIn<OpenerStandInScreen>(presented[0]);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->kind(), *row.standIn);
            EXPECT_EQ(screen->title(), OpenerScreens::className(*row.standIn));
            // Its texts and button lie inside it, also in a form sheet narrower than the window.
            for (const auto& view : screen->view()->subviews()) {
                EXPECT_TRUE(screen->view()->bounds().contains(view->frame()));
            }
        } else {
            // A picture viewer's thumbnail is decoded off the main thread: it comes a little later.
            EXPECT_TRUE(serveUntil([&] { return row.real(presented[0]); })) << ui::ScreenInspector::describeScreen();
        }
        // Downloaded by its key before the screen came, or not at all for a picture.
        const auto gets = takeGets();
        EXPECT_EQ(std::find(gets.begin(), gets.end(), node->key) != gets.end(), row.fetched) << node->key;
        EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());

        if (made[0].kind == OpeningDemoFilesKind::MemoEditViewController) {
            // The memo's text as the editor starts from it: decoded, with LF line ends.
            const std::string expected = node->name == "sjis-memo.txt"
                                             ? "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xA2\n"
                                               "Shift-JIS with CR LF line ends\n"
                                             : *demoEndpoint_->tree().content({"DEMO", "demo"}, row.path);
            EXPECT_EQ(memoText(), std::optional<std::string>(expected));
            EXPECT_EQ(made[0].request.displayName, std::optional<std::string>(node->name));
            EXPECT_EQ(made[0].request.remoteFileUrl, std::optional<std::string>(node->key));
        }
        if (made[0].kind == OpeningDemoFilesKind::PicViewController) {
            // The pictures of its folder (this one alone), the record for loadImage:.
            EXPECT_EQ(made[0].request.picIndex, std::optional<std::int64_t>(0));
            ASSERT_TRUE(made[0].request.fileInfo);
            EXPECT_EQ(made[0].request.fileInfo->uk(), std::optional<std::string>(node->key));
        }
        if (node->name == "voice-note.caf") {
            // The downloaded recording, where the player reads it; play starts it.
            auto player = screenIn<avTouchViewController>(presented[0]);
            ASSERT_TRUE(player);
            ui::TestInput::tap(player->playButton());
            EXPECT_TRUE(player->player()->isPlaying());
            ASSERT_TRUE(made[0].request.recordFilePath);
            EXPECT_EQ(openingDemoFilesReadAll(*made[0].request.recordFilePath),
                      *demoEndpoint_->tree().content({"DEMO", "demo"}, row.path));
        }
        if (node->name == "shopping.txt") snapshot("opening-memo-editor.png");
        if (node->name == "voice-note.caf") snapshot("opening-recording-player.png");
        if (node->name == "greeting.wav") snapshot("opening-sound-player.png");

        // Closed by its own button where it is the stand-in, else dismissed.
        if (auto screen = screenIn<OpenerStandInScreen>(presented[0])) {
            ui::TestInput::tap(screen->closeButton());
        } else {
            presented[0]->dismissViewController(false);
        }
        settle();
        EXPECT_TRUE(presentedOverMainWindow().empty());
    }
}

TEST_F(OpeningDemoFilesTest, FilesThatOpenNothingOrTooLongAMemo) {
    // A copy running into the spreadsheet: nothing, silently.
    host::ViewOpening::open("/SHAREFILE/Projects/schedule.xlsx");
    settle();
    EXPECT_TRUE(presentedOverMainWindow().empty());
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    // A kind without a screen (the zip; the slide list on this brand): the alert says why.
    for (const char* path : {"/FILE/Opening/archive.zip", "/SHAREFILE/Projects/site-review.slist"}) {
        SCOPED_TRACE(path);
        host::ViewOpening::open(path);
        settle();
        // Only the alert is over the main window.
        for (const auto& presented : presentedOverMainWindow())
            EXPECT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(presented)) << ui::ScreenInspector::describeScreen();
        EXPECT_TRUE(OpenerScreens::takeMade().empty());
        const auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, ns::localizedString("title_error"));
        // The slide list says what it needs to open.
        EXPECT_EQ(alert->message, ns::localizedString(std::string(path).ends_with(".zip")
                                                          ? "message_format_unknown"
                                                          : "message_slide_list_needs_slide_server"));
        if (std::string(path).ends_with(".zip")) snapshot("opening-unknown-format.png");
        if (std::string(path).ends_with(".slist")) snapshot("opening-slide-list-needs-slide-server.png");
        closeEverything();
        ui::ScreenInspector::clearAlertLog();
    }
    host::ViewOpening::open("/FILE/Opening/too-long.txt");
    settle();
    const auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("alert"));
    EXPECT_EQ(alert->message, ns::localizedString("message_max_text_count"));
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
}

// The demo user's favourite shortcuts handed over as --view hands a file over, without a browser
// to answer for them: the file's target opens read-only, a folder link does nothing, a link
// into alice's tree and one to a vanished file alert.
TEST_F(OpeningDemoFilesTest, TheDemoShortcutsWithoutABrowser) {
    struct Row {
        const char* name;
        bool opensMemo;
        std::string alertTitle;
        std::string alertMessage;
        std::string link = "";  // alice's folder shortcut written with this link first
    };
    const std::string otherUsersFolder = ns::localizedString("message_can_not_enter_for_other_user_myfoler");
    const std::vector<Row> rows = {
        {"shopping.txt.fvrt", true, "", ""},
        {"Notes.folder.fvrt", false, "", ""},
        {"alice.folder.fvrt", false, "", otherUsersFolder},
        {"gone.txt.fvrt", false, ns::localizedString("message_file_deleted_please_check"), ""},
        // Spellings of her My Folder that the server resolves alike.
        {"dots.folder.fvrt", false, "", otherUsersFolder, "/SHAREFOLDER/../FOLDER/readme.txt"},
        {"slashes.folder.fvrt", false, "", otherUsersFolder, "//FOLDER/readme.txt"},
        {"dot.folder.fvrt", false, "", otherUsersFolder, "/./FOLDER/readme.txt"},
        {"above.folder.fvrt", false, ns::localizedString("title_error"), ns::localizedString("message_unknown_shortcut"),
         "/FOLDER/../../x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.link.empty()) {
            std::ofstream(home_.path() / "demo-data/companies/DEMO/users/demo/MyFolder/.Favorite." / row.name)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>0</linkType><linkFullPath><![CDATA["
                << row.link << "]]></linkFullPath><owner>alice</owner></FavoriteInfo>";
        }
        ui::ScreenInspector::clearAlertLog();
        host::ViewOpening::open(std::string("/FILE/.Favorite./") + row.name);
        settle();
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), row.opensMemo ? 1u : 0u);
        if (row.opensMemo) {
            EXPECT_EQ(made[0].kind, OpeningDemoFilesKind::MemoEditViewController);
            EXPECT_EQ(made[0].request.displayName, std::optional<std::string>("shopping.txt"));
            EXPECT_TRUE(made[0].request.isReadOnly);
            ASSERT_EQ(presentedOverMainWindow().size(), 1u);
            mainWindow()->dismissViewController(false);
            settle();
        }
        const auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_EQ(static_cast<bool>(alert), !row.alertTitle.empty() || !row.alertMessage.empty())
            << ui::ScreenInspector::describeScreen();
        if (alert) {
            EXPECT_EQ(alert->title, row.alertTitle);
            EXPECT_EQ(alert->message, row.alertMessage);
            ASSERT_TRUE(ui::ScreenInspector::tapButton(alert->buttons.back().title));
            settle();
        }
        EXPECT_TRUE(presentedOverMainWindow().empty());
    }
}

// The demo day's memo that alice keeps locked: after the lock question's "open" the memo editor
// shows it for reference, without Save.
TEST_F(OpeningDemoFilesTest, AlicesLockedMemoOpensForReferenceOnly) {
    const std::string day = emu::GroupwareRecords::today();
    ASSERT_EQ(emu::seedDemoDayFiles(demoEndpoint_->tree(), {"DEMO", "demo"}, day), 3);
    host::ViewOpening::open("/FILE/Memo/" + day + "/site-visit.txt");
    settle();
    ASSERT_TRUE(ui::ScreenInspector::currentAlert()) << ui::ScreenInspector::describeScreen();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_open")));
    settle();
    const auto presented = presentedOverMainWindow();
    ASSERT_EQ(presented.size(), 1u) << ui::ScreenInspector::describeScreen();
    auto editor = screenIn<MemoEditViewController>(presented[0]);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_FALSE(editor->buttonSave());
    EXPECT_FALSE(editor->detailTextField()->isEditable());
    EXPECT_EQ(editor->detailTextField()->text(), "Site visit with the client at 14:00.\nBring the floor plans.\n");
    snapshot("opening-memo-read-only.png");
}

TEST_F(OpeningDemoFilesTest, AlicesLockedDocumentAsksOnceAndOpensReadOnly) {
    const std::string path = "/SHAREFILE/Projects/budget.docx";
    const std::vector<std::string> buttons = {ns::localizedString("button_open"), ns::localizedString("alert_cancel")};
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "cancel");
        ui::ScreenInspector::clearAlertLog();
        host::ViewOpening::open(path);
        settle();
        const auto question = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(question) << ui::ScreenInspector::describeScreen();
        EXPECT_EQ(question->title, ns::format(ns::localizedString("custom_question_locking_readonly_open"),
                                              std::string("Alice Example")));
        EXPECT_EQ(question->buttonTitles(), buttons);
        if (open) snapshot("opening-lock-question.png");
        ASSERT_TRUE(ui::ScreenInspector::tapButton(open ? buttons[0] : buttons[1]));
        settle();
        // Asked once: the reopen asks nothing.
        EXPECT_EQ(ui::ScreenInspector::presentedAlerts().size(), 1u);
        EXPECT_FALSE(ui::ScreenInspector::currentAlert());
        const auto presented = presentedOverMainWindow();
        if (!open) {
            EXPECT_TRUE(presented.empty());
            continue;
        }
        ASSERT_EQ(presented.size(), 1u) << ui::ScreenInspector::describeScreen();
        auto viewer = screenIn<DocViewController>(presented[0]);
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->displayName(), "budget.docx");
        EXPECT_TRUE(viewer->isReadOnly());
        EXPECT_EQ(presented[0]->modalPresentationStyle(), Style::FullScreen);
    }
}

TEST_F(OpeningDemoFilesTest, TheXdwDocumentShowsTheOpenInMenuAndItsRowHandsItToTheOutbox) {
    const std::string path = "/FILE/Opening/manual.xdw";
    host::ViewOpening::open(path);
    settle();
    const auto presented = presentedOverMainWindow();
    ASSERT_EQ(presented.size(), 1u) << ui::ScreenInspector::describeScreen();
    auto popover = presented[0];
    EXPECT_EQ(popover->modalPresentationStyle(), Style::Popover) << ui::ScreenInspector::describeScreen();
    // Anchored at the main window's open-in view: the popover lies inside the window.
    const cg::Rect window = ui::ScreenInspector::mainWindow()->bounds();
    EXPECT_TRUE(window.contains(popover->view()->frame()));
    snapshot("opening-open-in-menu.png");

    const std::string outboxName = ns::localizedString("handover_save_to_outbox");
    std::shared_ptr<ui::Button> row;
    for (const auto& view : popover->view()->subviews()) {
        auto button = std::dynamic_pointer_cast<ui::Button>(view);
        if (button && button->titleForState(ui::ControlStates::Normal) == std::optional<std::string>(outboxName))
            row = button;
    }
    ASSERT_TRUE(row) << "no row " << outboxName;
    ui::TestInput::tap(row);
    settle();
    EXPECT_TRUE(presentedOverMainWindow().empty());
    EXPECT_EQ(openingDemoFilesReadAll(fs::path(outbox_->outboxFolder()) / "manual.xdw"),
              *demoEndpoint_->tree().content({"DEMO", "demo"}, path));
}

TEST_F(OpeningDemoFilesTest, ACopyOntoATakenNameAsksBeforeOverwriting) {
    // The demo user's plan into the shared Projects folder, which holds a plan.txt already.
    const std::string source = "/FILE/Archive/2025/plan.txt";
    const std::string destination = "/SHAREFILE/Projects/plan.txt";
    const std::string before = *demoEndpoint_->tree().content({"DEMO", "demo"}, destination);
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "yes" : "no");
        std::shared_ptr<fileInformation> info;
        ASSERT_EQ(StorageServiceLogic::getObjectRealFile(source, info), 1);
        ASSERT_TRUE(info);
        std::optional<std::int64_t> outcome;
        ns::ObserverToken done(ns::NotificationCenter::defaultCenter(),
                               ns::NotificationCenter::defaultCenter().addObserver(
                                   StorageServiceLogic::kCopyOverCompleted,
                                   [&outcome](const ns::Notification& n) { outcome = n.objectValue.integerValue(); }));
        EXPECT_EQ(StorageServiceLogic::copyFile(destination, info, nullptr, 1, nullptr), 28);
        settle();
        const auto question = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(question) << ui::ScreenInspector::describeScreen();
        EXPECT_EQ(question->title, ns::localizedString("message_question_file_exist_update"));
        const auto titles = question->buttonTitles();
        EXPECT_NE(std::find(titles.begin(), titles.end(), ns::localizedString("alert_yes")), titles.end());
        EXPECT_NE(std::find(titles.begin(), titles.end(), ns::localizedString("alert_no")), titles.end());
        if (overwrite) snapshot("opening-overwrite-question.png");
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString(overwrite ? "alert_yes" : "alert_no")));
        ASSERT_TRUE(serveUntil([&] { return outcome.has_value(); }));
        settle();
        EXPECT_EQ(*demoEndpoint_->tree().content({"DEMO", "demo"}, destination),
                  overwrite ? *demoEndpoint_->tree().content({"DEMO", "demo"}, source) : before);
    }
}

// ----------------------------------------------------------------------------- the demo slide list

// The demo slide list in a build with slide lists, against a 2.7 server: the slide viewer's add
// button opens the file browser's slide picker as a page sheet, and what is chosen there, with
// taps as a finger makes them, lands in the list.
class DemoSlideListTest : public OpeningDemoFilesTest {
protected:
    static constexpr const char* kList = "/SHAREFILE/Projects/site-review.slist";

    void SetUp() override {
        OpeningDemoFilesTest::SetUp();
        if (HasFatalFailure()) return;
        const fs::path brand = home_.path() / "brand-slides.json";
        fs::copy_file(fs::path(CC_RESOURCES_DIR) / "brand-settings.slides.sample.json", brand,
                      fs::copy_options::overwrite_existing);
        setenv(BrandSettings::kEnvironmentVariable, brand.c_str(), 1);
        ASSERT_TRUE(BrandSettings::reload()->loaded());
        demoService_->setAcceptApiVersion(std::string("2.7.0"));
        // The server's version comes with its next answer.
        std::shared_ptr<fileInformation> record;
        StorageServiceLogic::getObjectRealFile(std::string(kList), record);
        ASSERT_TRUE(serveUntil([] { return commonAppDelegate::config()->isSupportServer2_7(); }));
    }

    static std::string pageStates(SlideImageViewController& viewer) {
        std::string out = "page states:";
        for (std::int64_t i = 0; i < viewer.pageCount(); ++i) {
            const auto state = viewer.pageState(i);
            out += " " + std::to_string(i) + "=" + (state ? "\"" + *state + "\"" : std::string("none"));
        }
        return out + " current " + std::to_string(viewer.currentPageIndex());
    }
    static bool allPagesHere(SlideImageViewController& viewer) {
        for (std::int64_t i = 0; i < viewer.pageCount(); ++i) {
            auto state = viewer.pageState(i);
            if (!state || state->empty()) return false;
        }
        return true;
    }
    std::shared_ptr<SlideImageViewController> openList() {
        host::ViewOpening::open(kList);
        settle();
        // The viewer opens once its first slide's picture is seen to (off the main thread).
        EXPECT_TRUE(serveUntil([] { return !presentedOverMainWindow().empty(); }));
        const auto presented = presentedOverMainWindow();
        auto viewer = presented.empty() ? nullptr : screenIn<SlideImageViewController>(presented[0]);
        if (!viewer) return nullptr;
        EXPECT_TRUE(serveUntil([&] { return allPagesHere(*viewer); }));
        // The bars kept up (the pin), so that their buttons can be tapped.
        viewer->fixBar(*viewer->barButtonItemFixBar());
        viewer->showNavigationBar();
        settle();
        return viewer;
    }
    // The add button, and the picker it shows as a page sheet over the viewer.
    std::shared_ptr<SlideSelectViewController> openPicker(SlideImageViewController& viewer) {
        ui::TestInput::tap(viewer.addButton());
        settle();
        auto picker = std::dynamic_pointer_cast<SlideSelectViewController>(viewer.presentedViewController());
        if (picker) {
            EXPECT_EQ(picker->modalPresentationStyle(), Style::PageSheet);
        }
        return picker;
    }
    static void tapRow(SlideSelectViewController& picker, std::size_t layer, const std::string& name) {
        ASSERT_LT(layer, picker.folderTable().size());
        const auto& table = picker.folderTable()[layer];
        std::int64_t row = -1;
        for (std::int64_t i = 0;; ++i) {
            auto entry = picker.fileAtLayer(static_cast<std::int64_t>(layer), i);
            if (!entry) break;
            if (entry->displayName() == name) row = i;
        }
        ASSERT_GE(row, 0) << name;
        picker.columnView()->scrollRectToVisible(table->frame(), false);
        const cg::Rect r = table->rectForRowAtIndexPath({0, static_cast<long>(row)});
        ui::TestInput::tap(table, {r.midX(), r.midY()});
        settle();
    }
    // Shared Folder, Projects, the file: selected, its preview shown.
    static void chooseInProjects(SlideSelectViewController& picker, const std::string& name) {
        tapRow(picker, 0, ns::localizedString("folder_name_sharefolder2"));
        tapRow(picker, 1, "Projects");
        tapRow(picker, 2, name);
        ASSERT_TRUE(picker.currentFileInfo());
        EXPECT_EQ(picker.currentFileInfo()->displayName(), name);
        // The information pane is scrolled into the sheet: its preview shows whole.
        auto preview = picker.fileInfoPreviewImage();
        const cg::Rect shown = preview->convertRectToView(preview->bounds(), picker.view().get());
        EXPECT_TRUE(picker.view()->bounds().contains(shown)) << shown.origin.x << " " << shown.size.width;
    }
    static double pageWidth(SlideImageViewController& viewer, std::uint64_t index) {
        return slidetest::pageWidth(viewer, index);
    }
    static std::vector<std::int64_t> slideNums(SlideImageViewController& viewer) { return slidetest::slideNums(viewer); }
};

TEST_F(DemoSlideListTest, APictureChosenInThePickerIsAddedAsTheLastSlide) {
    // A file chosen in a column opens through its preview (a second tap on its row only
    // selects it again); with the user's automatic lock on, choosing it locks nothing.
    for (const bool automaticLock : {false, true}) {
        SCOPED_TRACE(automaticLock ? "automatic lock" : "no lock");
        commonAppDelegate::configDefine()->setAutoFileLockOn(automaticLock ? 1 : 0);
        auto viewer = openList();
        ASSERT_TRUE(viewer) << ui::ScreenInspector::describeScreen();
        ASSERT_EQ(viewer->pageCount(), 5);
        auto picker = openPicker(*viewer);
        ASSERT_TRUE(picker) << ui::ScreenInspector::describeScreen();
        if (!automaticLock) snapshot("slide-picker-sheet.png");
        chooseInProjects(*picker, "site-photo.png");
        // The preview turns from the kind icon (upright) into the picture's thumbnail (wide) once
        // the thumbnail has come.
        auto preview = picker->fileInfoPreviewImage();
        EXPECT_TRUE(serveUntil([&] {
            auto shown = preview->backgroundImageForState(ui::ControlStates::Normal);
            return shown && shown->size().width > shown->size().height && preview->frame().size.width == 150;
        })) << preview->frame().size.width;
        if (!automaticLock) snapshot("slide-picker-picture-chosen.png");
        takeGets();
        ui::TestInput::tap(picker->fileInfoPreviewImage());
        settle();
        ASSERT_TRUE(serveUntil([&] { return !viewer->presentedViewController(); })) << ui::ScreenInspector::describeScreen();
        settle();

        EXPECT_EQ(viewer->pageCount(), 6);
        EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/6");
        EXPECT_EQ(slideNums(*viewer), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
        const auto added = viewer->arrayPdfInfoModelEdit().back();
        EXPECT_TRUE(added->isImagePIC);
        EXPECT_TRUE(added->isSelected);
        EXPECT_EQ(added->registerUser, std::optional<std::string>("demo"));
        EXPECT_TRUE(viewer->barButtonItemSlideSave()->isEnabled());
        // Nothing is locked by choosing it.
        const auto photo = demoNode("/SHAREFILE/Projects/site-photo.png");
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->attributes.lockUserId, "");
        EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
        // The new slide is fetched: the picture itself, by its key.
        ASSERT_TRUE(serveUntil([&] { return allPagesHere(*viewer); }));
        EXPECT_EQ(pageWidth(*viewer, 5), 480);
        const auto gets = takeGets();
        EXPECT_NE(std::find(gets.begin(), gets.end(), "/SHAREFILE/Projects/site-photo.png"), gets.end())
            << ::testing::PrintToString(gets);
        closeEverything();
    }
}

TEST_F(DemoSlideListTest, PagesPickedFromAPdfInThePickerAreAddedAfterTheSlides) {
    // The server's page images for PDFs, as the demo company's policy turns them on.
    commonAppDelegate::configDefine()->setEnablePDFViewer(true);
    auto viewer = openList();
    ASSERT_TRUE(viewer) << ui::ScreenInspector::describeScreen();
    auto picker = openPicker(*viewer);
    ASSERT_TRUE(picker) << ui::ScreenInspector::describeScreen();
    chooseInProjects(*picker, "site-handbook.pdf");
    // The preview opens the PDF over the picker in slide mode 2.
    ui::TestInput::tap(picker->fileInfoPreviewImage());
    settle();
    // The page viewer opens once its first page's picture is seen to (off the main thread).
    EXPECT_TRUE(serveUntil([&] { return picker->presentedViewController() != nullptr; }));
    auto pages = screenIn<PdfImageViewController>(picker->presentedViewController());
    ASSERT_TRUE(pages) << ui::ScreenInspector::describeScreen();
    ASSERT_TRUE(pages->isSlideMode2());
    ASSERT_TRUE(serveUntil([&] { return pages->pageCount() >= 3 && pages->pageState(0).has_value(); }));
    pages->fixBar(*pages->barButtonItemFixBar());
    pages->showNavigationBar();
    settle();
    snapshot("slide-picker-pdf-pages.png");
    // Pages 1 and 3 used, then Done. Each page is reached through the strip, as a person moves,
    // and the move has ended before the button is tapped: a move still running would put the
    // shown page back when it ends.
    const auto useOn = [&](std::uint64_t page, std::size_t slidesAfter) {
        ASSERT_TRUE(pages->imageThumbView());
        pages->imageThumbViewThumbTappedAtIndex(*pages->imageThumbView(), page);
        ASSERT_TRUE(serveUntil([&] {
            return !pages->isMovingAnimation() && pages->currentPageIndex() == static_cast<std::int64_t>(page);
        })) << "page " << page;
        pages->showNavigationBar();
        settle();
        ui::TestInput::tap(pages->slideUseButton());
        ASSERT_TRUE(serveUntil([&] { return pages->arrayForSlideSave2().size() == slidesAfter; }))
            << "page " << page << ": " << pages->arrayForSlideSave2().size() << " slides";
    };
    useOn(0, 1);
    if (HasFatalFailure()) return;
    useOn(2, 2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pages->barButtonItemSlideSave()->isEnabled());
    takeGets();
    ui::TestInput::tap(pages->barButtonItemSlideSave()->view());
    settle();
    ASSERT_TRUE(serveUntil([&] { return !viewer->presentedViewController(); })) << ui::ScreenInspector::describeScreen();
    settle();

    EXPECT_EQ(viewer->pageCount(), 7);
    EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/7");
    EXPECT_EQ(slideNums(*viewer), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
    std::vector<std::int64_t> pageNumbers;
    for (std::size_t i = 5; i < 7; ++i) {
        const auto& row = viewer->arrayPdfInfoModelEdit()[i];
        EXPECT_FALSE(row->isImagePIC);
        EXPECT_EQ(row->fullPathPDF, std::optional<std::string>("/SHAREFILE/Projects/site-handbook.pdf"));
        pageNumbers.push_back(row->indexPageNo);
    }
    EXPECT_EQ(pageNumbers, (std::vector<std::int64_t>{0, 2}));
    // Both new slides are fetched as page images of the PDF.
    ASSERT_TRUE(serveUntil([&] { return allPagesHere(*viewer); })) << pageStates(*viewer);
    EXPECT_GT(pageWidth(*viewer, 5), 0);
    EXPECT_GT(pageWidth(*viewer, 6), 0);
    const auto gets = takeGets();
    for (const char* page : {"?pageno=1", "?pageno=3"}) {
        const std::string target = std::string("/SHAREPDF/SHAREFILE/Projects/site-handbook.pdf") + page;
        EXPECT_NE(std::find(gets.begin(), gets.end(), target), gets.end()) << target << " " << ::testing::PrintToString(gets);
    }
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
    closeEverything();
}

}  // namespace
