// The file and slide pickers against the emulator, presented as page sheets: the reduced first
// layer, a path or an attachment picked with a long touch and confirmed, the notifications and
// their payloads, the slide picker's pictures and PDFs, and the trimmed screens.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>

#include "Classes/browser/FileSelectViewController.h"
#include "Classes/browser/SlideSelectViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/slides/SlideListModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// Stands in for the slide picker where a test must see what documentEdit hands to openInSlideMode:
// the override stores the call and opens nothing, so the picker stays presented and the rest of
// its behaviour can still be checked.
class RecordingSlidePicker : public SlideSelectViewController {
public:
    void openInSlideMode(const Entry& entry, const ResultDictionary& option) override { opened.push_back({entry, option}); }
    std::vector<std::pair<Entry, ResultDictionary>> opened;
};

// One notification as an observer saw it.
struct Seen {
    std::string name;
    ns::Value object;
    std::any payload;
    // Read from root_ at the moment of delivery, not afterwards, so it tells whether a
    // notification was posted before or after the picker went away.
    bool pickerShown = false;
};

// Fixture that seeds a small personal folder tree, listens to three of the pickers' notifications
// and appends each one to seen in order of arrival. Tests compare the size of seen as well as its
// contents, so a notification posted twice fails them too.
class PickersTest : public BrowserServerTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the lines below already use manager_, tree()
        // and the demo account.
        BrowserServerTest::SetUp();
        // The column style gives the pickers the folder tables and the information pane that the
        // long-press tests act on.
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        // The tree keeps folders under /FOLDER and files under /FILE with the same path below, so
        // /FOLDER/Desk and /FILE/Desk/beach.jpg meet in one listing of Desk.
        tree().addFolder(demo(), "/FOLDER/Desk");
        tree().addFile(demo(), "/FILE/Desk/report.pdf", "%PDF-1.4 report");
        tree().addFile(demo(), "/FILE/Desk/beach.jpg", "jpeg");
        tree().addFolder(demo(), "/FOLDER/Desk/Plans");
        auto& center = ns::NotificationCenter::defaultCenter();
        // kSlideSave3 is left out on purpose: the last test posts it itself as input, and
        // observing it would add an entry to seen and upset the count there.
        for (const char* name : {SelectViewController::kInsertPathNotification, SlideSelectViewController::kSlideSave2,
                                 SlideSelectViewController::kSlideSave4}) {
            // The callback captures this, so each id is kept for TearDown to remove; an observer
            // that outlived the fixture would write into a destroyed object.
            observers.push_back(center.addObserver(name, [this](const ns::Notification& n) {
                seen.push_back({n.name, n.objectValue, n.payload, root_->presentedViewController() != nullptr});
            }));
        }
    }
    // Undoes things in reverse: observers go first so that closing the screens records nothing
    // more, then alerts, then the picker beneath them. The run loop gets a turn to finish the
    // dismissal before the base class takes its own state down.
    void TearDown() override {
        for (auto id : observers) ns::NotificationCenter::defaultCenter().removeObserver(id);
        closeAlerts();
        if (root_->presentedViewController()) root_->dismissViewController(false);
        turn();
        BrowserServerTest::TearDown();
    }
    static void turn() { turnRunLoop(); }
    void present(const std::shared_ptr<SelectViewController>& picker) {
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root_->presentViewController(picker, true, {});
        turn();
        // A failed ASSERT returns only from this helper; the calling test carries on with the
        // failure recorded.
        ASSERT_EQ(root_->presentedViewController(), picker);
    }
    // Opens the first-layer root named so, then the folders below it.
    static void open(SelectViewController& picker, const std::string& root, const std::vector<std::string>& folders) {
        // Selecting a row in one layer fills the next, so the steps must run from the root down.
        // For the personal root and {"Desk"}, the root is chosen in layer 0 and Desk in layer 1,
        // and the contents of Desk are then found in layer 2, the layer the tests pass to at().
        picker.updateFileDataForSelectLayer(0, rowOf(picker, 0, root), false, false);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const auto layer = static_cast<std::int64_t>(i + 1);
            picker.updateFileDataForSelectLayer(layer, rowOf(picker, layer, folders[i]), false, false);
        }
        picker.refreshView(0);
        turn();
    }
    // Looks an entry up by name in a layer that is already loaded. The check is an EXPECT because
    // gtest's fatal assertions need a void function; a missing name therefore records a failure
    // and yields a null entry instead of indexing with a negative row.
    static Entry at(const SelectViewController& picker, std::int64_t layer, const std::string& name) {
        const auto row = rowOf(picker, layer, name);
        EXPECT_GE(row, 0) << name;
        return row < 0 ? nullptr : picker.fileInfoTable()[static_cast<std::size_t>(layer)][static_cast<std::size_t>(row)];
    }
    // A long press on a row of a column of the column display.
    static void longPressColumn(SelectViewController& picker, std::int64_t layer, const std::string& name) {
        const auto row = rowOf(picker, layer, name);
        ASSERT_GE(row, 0) << name;
        auto table = picker.folderTable()[static_cast<std::size_t>(layer)];
        // The press goes to the middle of the row's rectangle, given in the table's own
        // coordinates, so it lands on that row whatever its height.
        const auto r = table->rectForRowAtIndexPath({0, row});
        ui::TestInput::longPress(table, {r.midX(), r.midY()}, 1.0);
        turn();
    }
    // Writes a picture only when UI_SNAPSHOT_DIR is set; otherwise the call does nothing, and no
    // test result depends on it.
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    static std::vector<std::string> firstLayer(const SelectViewController& picker) { return names(picker.fileInfoTable()[0]); }

    std::vector<ns::NotificationCenter::ObserverId> observers;
    std::vector<Seen> seen;
};

TEST_F(PickersTest, TheFirstLayerOffersMyFolderOnlyWhereThePickerMayUseIt) {
    const std::vector<std::string> both{text("folder_name_myfolder2"), text("folder_name_sharefolder2")};
    const std::vector<std::string> shared{text("folder_name_sharefolder2")};
    struct Case {
        bool slide;
        std::int32_t type;
        bool chatFolders;
        std::vector<std::string> expected;
    };
    // Each case is slide, type, chatFolders, expected. For the file picker the setting decides
    // only for type 1: on gives both roots, off gives the shared one, while type 0 shows both even
    // with it off. The slide picker with type 1 shows only the shared root although the setting is
    // on.
    const Case cases[] = {{false, 0, false, both}, {false, 1, true, both}, {false, 1, false, shared},
                          {true, 2, false, both},  {true, 1, true, shared}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slide) + "/" + std::to_string(c.type));
        config_->setEnableChatAddFolder(c.chatFolders);
        std::shared_ptr<SelectViewController> picker;
        if (c.slide) {
            picker = std::make_shared<SlideSelectViewController>();
        } else {
            picker = std::make_shared<FileSelectViewController>();
        }
        picker->setFileInsertType(c.type);
        // The first layer is checked after this reset, which must follow both the setting and the
        // insert type for them to count.
        picker->resetFileData();
        EXPECT_EQ(firstLayer(*picker), c.expected);
        EXPECT_EQ(picker->currentLayer(), 0);
        // One element for the one layer on show, with -1 meaning that no row is chosen yet.
        EXPECT_EQ(picker->selectPath(), (std::vector<std::int64_t>{-1}));
    }
    // Leaves the setting on whatever the last case in the table chose, so reordering the cases
    // does not change what is left behind.
    config_->setEnableChatAddFolder(true);
}

TEST_F(PickersTest, TheMemoPickerHandsBackTheShownPathOfAFileOrAFolder) {
    auto picker = std::make_shared<FileSelectViewController>();
    present(picker);
    open(*picker, text("folder_name_myfolder2"), {"Desk"});
    snapshot("file-picker.png");
    // The path begins below the root: the name of the personal folder is not part of it.
    EXPECT_EQ(picker->getCurrentPath(3), "/Desk");

    // A file of the list, grid or cover flow: openLongTouch with the current folder.
    picker->openLongTouch(at(*picker, 2, "report.pdf"));
    turn();
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, text("menu_file_path_copy"));
    const std::string path = alert->message;
    EXPECT_NE(path.find("Desk/report.pdf"), std::string::npos) << path;
    // Cancel keeps the picker.
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
    turn();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(root_->presentedViewController(), picker);

    // A folder of the columns: its path, confirmed.
    longPressColumn(*picker, 2, "Plans");
    alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert) << ui::ScreenInspector::describeScreen();
    EXPECT_NE(alert->message.find("Desk/Plans"), std::string::npos) << alert->message;
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, SelectViewController::kInsertPathNotification);
    // The posted path must equal the text the user confirmed, so the alert's message serves as the
    // expected value.
    EXPECT_EQ(seen[0].object, ns::Value::dictionary({{"path", ns::Value(alert->message)}}));
    // Inserting a path sends text only; the attach tests below expect the entry itself as payload.
    EXPECT_FALSE(seen[0].payload.has_value());
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(PickersTest, TheChatPickerAttachesFilesAndSharedFoldersButNoPersonalFolder) {
    // The personal root has to be in the first layer for the test to reach Plans and show that
    // holding it asks nothing.
    config_->setEnableChatAddFolder(true);
    auto picker = std::make_shared<FileSelectViewController>();
    picker->setFileInsertType(SelectViewController::kFileInsertAttach);
    picker->resetFileData();
    present(picker);
    open(*picker, text("folder_name_myfolder2"), {"Desk"});
    longPressColumn(*picker, 2, "Plans");
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());

    // Opening again on the same picker starts over from layer 0. With no folders named, the
    // contents of the shared root are in layer 1.
    open(*picker, text("folder_name_sharefolder2"), {});
    ASSERT_GE(rowOf(*picker, 1, "Projects"), 0);
    const Entry projects = at(*picker, 1, "Projects");
    longPressColumn(*picker, 1, "Projects");
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(alert->title, text("insert_file_as_attachment"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    ASSERT_EQ(seen.size(), 1u);
    // Only a folder carries this key; the next test compares the whole dictionary for a file and
    // finds just the path.
    EXPECT_EQ(seen[0].object["PATH_SELECT_IS_FOLDER"], ns::Value(true));
    EXPECT_EQ(seen[0].object["path"], ns::Value(alert->message));
    ASSERT_TRUE(seen[0].payload.has_value());
    // any_cast throws unless the payload holds exactly an Entry, hence the has_value check before
    // it.
    EXPECT_EQ(std::any_cast<Entry>(seen[0].payload), projects);
    EXPECT_TRUE(picker->isShare());
}

TEST_F(PickersTest, TheChatPickerAttachesTheSelectedFileFromTheOtherDisplays) {
    auto picker = std::make_shared<FileSelectViewController>();
    picker->setFileInsertType(SelectViewController::kFileInsertAttach);
    picker->resetFileData();
    present(picker);
    open(*picker, text("folder_name_sharefolder2"), {"Projects"});
    const auto row = rowOf(*picker, 2, "brochure.pdf");
    ASSERT_GE(row, 0);
    // Choosing the file's row makes it the picker's current file, which the next line reads back.
    picker->updateFileDataForSelectLayer(2, row, false, false);
    const Entry brochure = picker->currentFileInfo();
    ASSERT_TRUE(brochure);
    // A folder from these displays is not offered for attaching.
    picker->openLongTouch(at(*picker, 1, "Projects"));
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    picker->openLongTouch(brochure);
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, text("insert_file_as_attachment"));
    EXPECT_NE(alert->message.find("Projects/brochure.pdf"), std::string::npos) << alert->message;
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].object, ns::Value::dictionary({{"path", ns::Value(alert->message)}}));
    ASSERT_TRUE(seen[0].payload.has_value());
    EXPECT_EQ(std::any_cast<Entry>(seen[0].payload), brochure);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// In the column display a file is held through its information pane: anywhere on it, the lines
// below the preview as well as the preview.
TEST_F(PickersTest, TheChatPickerTakesAHoldAnywhereOnTheFilesPane) {
    auto picker = std::make_shared<FileSelectViewController>();
    picker->setFileInsertType(SelectViewController::kFileInsertAttach);
    picker->resetFileData();
    present(picker);
    // The last name is a file, not a folder: open selects it in layer 2, and that selection brings
    // up the information pane.
    open(*picker, text("folder_name_sharefolder2"), {"Projects", "brochure.pdf"});
    ASSERT_TRUE(picker->currentFileInfo());
    ASSERT_EQ(picker->currentFileInfo()->displayName(), "brochure.pdf");
    auto pane = picker->fileInfoView();
    ASSERT_TRUE(pane && !pane->isHidden() && pane->window());
    const auto lines = picker->fileInfoLines();
    struct Place {
        const char* what;
        std::shared_ptr<ui::View> view;
    };
    for (const Place& place : {Place{"the preview", picker->fileInfoPreviewImage()},
                               Place{"the name line", lines[0]}, Place{"the owner line", lines[5]},
                               Place{"the caption above the preview", picker->fileInfoPreviewLabel()}}) {
        SCOPED_TRACE(place.what);
        // Each place gets its own hold and cancel, so every round starts with no alert on screen
        // and with the same file selected.
        ui::TestInput::longPress(place.view, 1.0);
        turn();
        const auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert) << ui::ScreenInspector::describeScreen();
        EXPECT_EQ(alert->title, text("insert_file_as_attachment"));
        EXPECT_NE(alert->message.find("Projects/brochure.pdf"), std::string::npos) << alert->message;
        if (std::string(place.what) == "the owner line") snapshot("chat-picker-hold-on-details.png");
        ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
        turn();
        // If one hold had been handled twice, a second question would still be showing after the
        // first was cancelled.
        EXPECT_FALSE(ui::ScreenInspector::currentAlert()) << "one question for one hold";
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(PickersTest, TheSlidePickerHandsAPictureOverBeforeItClosesAndAPdfToTheViewer) {
    auto picker = std::make_shared<RecordingSlidePicker>();
    picker->setFileInsertType(SelectViewController::kFileInsertSlide);
    picker->resetFileData();
    present(picker);
    open(*picker, text("folder_name_myfolder2"), {"Desk"});
    snapshot("slide-picker.png");
    // Outside the columns a long touch does nothing; other kinds open nothing.
    picker->openLongTouch(at(*picker, 2, "report.pdf"));
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());

    // A PDF goes straight to openInSlideMode, within the call and without a turn of the run loop,
    // and posts none of the observed notifications.
    picker->documentEdit(at(*picker, 2, "report.pdf"), std::nullopt);
    ASSERT_EQ(picker->opened.size(), 1u);
    EXPECT_EQ(picker->opened[0].second, (FinderViewController::ResultDictionary{{"isSlideMode2", "1"}}));
    EXPECT_TRUE(seen.empty());

    const Entry beach = at(*picker, 2, "beach.jpg");
    picker->documentEdit(beach, std::nullopt);
    turn();
    // A picture produces two notifications in a fixed order: kSlideSave2 with the rows while the
    // picker is still presented, then kSlideSave4 once it is gone. The turn above lets the
    // dismissal finish so that the second can arrive.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, SlideSelectViewController::kSlideSave2);
    EXPECT_TRUE(seen[0].pickerShown);
    const auto rows = std::any_cast<SlideListModel::Rows>(seen[0].payload);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->isImagePIC);
    EXPECT_TRUE(rows[0]->isSelected);
    EXPECT_EQ(rows[0]->slideNum, 0);
    // The row carries the full server path with its /FILE prefix, unlike the path shown to the
    // user in the memo picker.
    EXPECT_EQ(rows[0]->fullPathPDF, std::optional<std::string>("/FILE/Desk/beach.jpg"));
    EXPECT_EQ(rows[0]->registerUser, std::optional<std::string>("demo"));
    EXPECT_EQ(seen[1].name, SlideSelectViewController::kSlideSave4);
    EXPECT_FALSE(seen[1].pickerShown);
}

TEST_F(PickersTest, TheSlidePickerClosesWhenTheViewerHasTakenThePages) {
    auto picker = std::make_shared<RecordingSlidePicker>();
    present(picker);
    // Plays the viewer's part: the picker reacts to this notification by closing itself.
    ns::NotificationCenter::defaultCenter().post(SlideSelectViewController::kSlideSave3);
    turn();
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    // Only the closing notice is expected; without a picture chosen there is no kSlideSave2.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, SlideSelectViewController::kSlideSave4);
}

}  // namespace
}  // namespace browsertest
