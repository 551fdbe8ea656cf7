// The upload-queue tab against the emulator as the demo user, on the real clock: what a row shows
// of a queue entry, the layout at both browser widths, the stop and start control following the
// queue (also when the upload thread stops the queue itself on storage full), swipe removal of an
// entry with its local file only while the queue is held, rows that go as they are sent, and a
// percentage that grows while the emulator answers each chunk late.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/media/SendingViewController.h"
#include "Classes/media/VHUploadListCell.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SwipeGestureRecognizer.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/media/MediaTabsTestSupport.h"

namespace mediatest {
namespace {

namespace fs = std::filesystem;
using ui::TestInput;

std::string countText(std::int64_t n) { return ns::format(ns::localizedString("custom_sending_mail_counts"), n); }

// A row's name fitted to its width: whole when it fits, else the part the person tells rows apart
// by (a recording's moment, a file's extension) kept whole and the part before it cut short. The
// widths are those of the expected texts, so each case is the widest cut that fits.
TEST(UploadRowName, KeepsTheMomentAndTheExtensionWholeAndShortensTheStem) {
    const ui::Font font = ui::Font::systemFont(13);
    const auto widthOf = [&](const std::string& text) { return ui::sizeWithFont(text, font).width; };
    struct Case {
        const char* name;
        std::string widthOfText;  // the width given: that of this text
        const char* shown;
    };
    const std::string recording = "Recording (2026-12-26 03:07:47)";
    const Case cases[] = {
        {"first.caf", "first.caf", "first.caf"},
        {"Recording (2026-12-26 03:07:47)", recording, "Recording (2026-12-26 03:07:47)"},
        {"Recording (2026-12-26 03:07:47)", "Rec… (2026-12-26 03:07:47)", "Rec… (2026-12-26 03:07:47)"},
        {"Recording (2026-12-26 03:07:47)", "Record… (2026-12-26 03:07:47)", "Record… (2026-12-26 03:07:47)"},
        {"Photo (2026-12-25 20:44:51) (2)", "Ph… (2026-12-25 20:44:51) (2)", "Ph… (2026-12-25 20:44:51) (2)"},
        {"Recording (2026-12-26 03:07:47)", "… (2026-12-26 03:07:47)", "… (2026-12-26 03:07:47)"},
        {"Photo (2026-12-25 20:44).jpg", "Ph… (2026-12-25 20:44).jpg", "Ph… (2026-12-25 20:44).jpg"},
        // A cut that ends on a space drops it; a name in Japanese is cut between characters.
        {"Meeting minutes final.docx", "Meeting mi….docx", "Meeting mi….docx"},
        {"Meeting minutes final.docx", "Meeting ….docx", "Meeting….docx"},
        {"会議の議事録最終版.pdf", "会議の….pdf", "会議の….pdf"},
        // Nothing to keep: cut at its end. A dot first or far from the end is no extension.
        {"A folder of scanned receipts", "A folder of sc…", "A folder of sc…"},
        {".profile-of-the-device", ".profile-o…", ".profile-o…"},
        {"archive.of.the.year 2026", "archive.of.th…", "archive.of.th…"},
        // Too narrow for the moment alone: it is given whole, for the label to cut.
        {"Recording (2026-12-26 03:07:47)", "Rec", "… (2026-12-26 03:07:47)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in the width of " + c.widthOfText);
        EXPECT_EQ(VHUploadListCell::fittedName(c.name, font, widthOf(c.widthOfText)), c.shown);
    }
    // A long name: the longest start that fits, from far off (a search over hundreds of cuts).
    const std::string longName = std::string(400, 'x') + " (2026-12-26 03:07:47).m4a";
    for (const std::size_t keep : {std::size_t{1}, std::size_t{37}, std::size_t{300}}) {
        const std::string expected = std::string(keep, 'x') + "\xE2\x80\xA6 (2026-12-26 03:07:47).m4a";
        EXPECT_EQ(VHUploadListCell::fittedName(longName, font, widthOf(expected)), expected) << keep;
    }
    // The widths the Send tab gives its names: the moment stays whole at both browser widths.
    for (const double table : {702.0, 1024.0}) {
        const std::string shown = VHUploadListCell::fittedName(recording, font, table * 0.5 - 186);
        EXPECT_NE(shown.find("(2026-12-26 03:07:47)"), std::string::npos) << table << ": " << shown;
        EXPECT_LE(widthOf(shown), table * 0.5 - 186) << shown;
    }
}

class SendingTabTest : public TabHostTest<browsertest::BrowserServerTest> {
protected:
    void SetUp() override {
        TabHostTest::SetUp();
        // The recordings folder the uploads go to, as the server holds it.
        tree().addFolder(demo(), "/FOLDER/Recorder");
    }
    void TearDown() override {
        tab.reset();
        TabHostTest::TearDown();
    }

    std::shared_ptr<SendingViewController> openTab() {
        tab = show(SendingViewController::make());
        return tab;
    }
    // A file of `bytes` queued for "/FOLDER/Recorder/<name>" as the recorder queues its
    // recordings (moved aside first); answers the moved file.
    std::string queueFile(const std::string& name, std::size_t bytes) {
        const fs::path source = home_.path() / name;
        {
            std::ofstream out(source, std::ios::binary);
            out << std::string(bytes, 'r');
        }
        const std::string moved = PathLocalStore::moveFileToRandomFileName(source.string());
        EXPECT_FALSE(moved.empty());
        const std::string remote = "/FILE/Recorder/" + name;
        EXPECT_EQ(StorageServiceLogic::uploadFileByFile(moved, Path::urlPathFromPath(remote).value_or(remote), 3, name,
                                                        true, std::nullopt, std::nullopt).code,
                  1);
        return moved;
    }
    std::string controlTitle() const { return tab->retryControl()->titleForSegmentAtIndex(0).value_or(""); }
    void tapControl() {
        TestInput::tap(tab->retryControl());
        ui::ScreenInspector::settle();
    }
    std::shared_ptr<VHUploadListCell> cell(long row) const {
        return std::dynamic_pointer_cast<VHUploadListCell>(tab->tableInfoView()->cellForRowAtIndexPath({0, row}));
    }
    long rows() const { return tab->tableInfoView()->numberOfRowsInSection(0); }
    // Turns the main run loop on the real clock until the condition holds.
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 20) {
        return ns::RunLoop::current().runUntil(condition, ns::now() + seconds);
    }

    std::shared_ptr<SendingViewController> tab;
};

TEST_F(SendingTabTest, ARowShowsTheDecodedNameItsIconTheSizeAndTheWholePercentageSent) {
    struct Case {
        std::optional<std::string> displayName;
        std::uint64_t bytes;
        float shownProgress;  // as the entry holds it (0 to 0.95)
        SendingViewController::Row row;
    };
    const Case cases[] = {
        {"photo.jpg", 1536, 0.429f, {"photo.jpg", "icon_picture.png", "1.5 KB", 42}},
        {"voice%20note.caf", 1023, 0.0f, {"voice note.caf", "icon_audio.png", "1023 B", 0}},
        // A name whose percent-coding does not decode is shown as it stands; a whole file sent
        // holds 0.95 as a float, a hair below, so it shows 94%.
        {"odd%zz.txt", 3 * 1048576, 0.95f, {"odd%zz.txt", "icon_memo.png", "3.0 MB", 94}},
        {std::nullopt, 0, 0.0f, {"", "icon_other.png", "0 B", 0}},
    };
    for (const auto& c : cases) {
        TaskInfo entry;
        entry.setDisplayName(c.displayName);
        entry.setFilesize(c.bytes);
        entry.setProgress(c.shownProgress / float(TaskInfo::kProgressScale));
        const auto row = SendingViewController::rowForEntry(&entry);
        EXPECT_EQ(row.name, c.row.name) << c.displayName.value_or("(none)");
        EXPECT_EQ(row.iconName, c.row.iconName) << c.row.name;
        EXPECT_EQ(row.size, c.row.size) << c.row.name;
        EXPECT_EQ(row.percent, c.row.percent) << c.row.name;
    }
    const auto none = SendingViewController::rowForEntry(nullptr);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.iconName, "");
    EXPECT_EQ(none.size, "");
    EXPECT_EQ(none.percent, 0);
}

TEST_F(SendingTabTest, RegistersWithTheDataManagerAndLaysOutAtBothBrowserWidths) {
    manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
    openTab();
    EXPECT_EQ(manager_->sendingView(), tab);
    EXPECT_EQ(tab->rightTabKind(), AppConfig::kRightTabSending);
    struct Case {
        std::int64_t style;
        double width;
    };
    for (const Case& c : {Case{FinderViewStyle::kBesideLeftColumn, 702}, Case{FinderViewStyle::kFullWidth, 1024}}) {
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(c.style));
        tab->refreshStyle();
        EXPECT_EQ(tab->toolBar()->frame(), (cg::Rect{0, 64, c.width, 44}));
        EXPECT_EQ(tab->retryControl()->frame(), (cg::Rect{c.width - 82, 7, 60, 28}));
        EXPECT_EQ(tab->tableInfoView()->frame(), (cg::Rect{0, 108, c.width, 624}));
        EXPECT_EQ(tab->bottomToolBar()->frame(), (cg::Rect{0, 736, c.width, 40}));
        EXPECT_EQ(tab->pathInfoLabel()->frame(), (cg::Rect{5, 5, c.width - 102, 24}));
        EXPECT_EQ(tab->tableInfoView()->separatorInset().left, 20);
        EXPECT_FALSE(tab->tableInfoView()->cellLayoutMarginsFollowReadableWidth());
        // The empty queue: no rows, and the count after the first refresh.
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(tab->pathInfoLabel()->text(), countText(0));
        keepPng(c.width == 702 ? "sending-empty-beside-left-column.png" : "sending-empty-full-width.png");
    }
    EXPECT_EQ(tab->retryControl()->frame().minX(), 942);
    manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
    tab->refreshStyle();
    EXPECT_EQ(tab->retryControl()->frame().minX(), 620);
}

TEST_F(SendingTabTest, ARowAtOrPastTheEndOfTheQueueIsEmptyAndShowsNothingSent) {
    openTab();
    queueFile("a.caf", 2000);
    for (long row : {1L, 7L}) {
        auto shown = std::dynamic_pointer_cast<VHUploadListCell>(
            tab->cellForRowAtIndexPath(*tab->tableInfoView(), {0, row}));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->lab1()->text(), "");
        EXPECT_EQ(shown->lab2()->text(), "");
        EXPECT_EQ(shown->lab3()->text(), "0%");
        EXPECT_FALSE(shown->iconImageView()->image());
        EXPECT_EQ(shown->labProgressShow()->frame().width(), 0);
    }
}

TEST_F(SendingTabTest, HeldQueueSwipeRemovesAnEntryWithItsFileThenStartingAgainSendsTheRest) {
    manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
    const std::string first = queueFile("first.caf", 1536);
    const std::string second = queueFile("second.caf", 4096);
    openTab();
    // Held since the fixture's start: the control offers to start again; no refresh timer.
    EXPECT_EQ(controlTitle(), ns::localizedString("word_open_again"));
    EXPECT_FALSE(tab->timerRunning());
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(tab->pathInfoLabel()->text(), countText(2));
    auto row0 = cell(0);
    ASSERT_TRUE(row0);
    EXPECT_EQ(row0->lab1()->text(), "first.caf");
    EXPECT_EQ(row0->lab2()->text(), "1.5 KB");
    EXPECT_EQ(row0->lab3()->text(), "0%");
    EXPECT_EQ(row0->iconImageView()->frame(), (cg::Rect{6, 5, 48, 34}));
    EXPECT_EQ(row0->lab1()->frame(), (cg::Rect{60, 0, 702 * 0.5 - 186, 44}));
    EXPECT_EQ(row0->labProgressBack()->frame(), (cg::Rect{357, 14, 333, 16}));
    EXPECT_EQ(row0->labProgressBack()->layer()->cornerRadius(), 5);
    keepPng("sending-held-two-rows.png");

    // A swipe offers the delete button; the row's contents move aside by the button's width.
    TestInput::swipe(row0, ui::SwipeDirections::Left);
    ui::ScreenInspector::settle();
    ASSERT_TRUE(row0->isShowingDeleteConfirmation());
    EXPECT_TRUE(row0->movedAside());
    EXPECT_EQ(VHUploadListCell::getBtnWidth(), 80);
    EXPECT_EQ(row0->iconImageView()->frame().minX(), 86);
    EXPECT_EQ(row0->lab1()->frame().minX(), 140);
    EXPECT_EQ(row0->labProgressBack()->frame(), (cg::Rect{437, 14, 253, 16}));
    TestInput::wait(0.5);  // the button's slide
    keepPng("sending-row-swiped.png");
    TestInput::tap(row0->deleteConfirmationButton());
    ui::ScreenInspector::settle();
    EXPECT_EQ(SendingViewController::queueCount(), 1u);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0)->lab1()->text(), "second.caf");
    EXPECT_FALSE(cell(0)->movedAside());
    EXPECT_EQ(tab->pathInfoLabel()->text(), countText(1));

    // Start again: the control offers to stop, the timer runs, and no swipe removes anything.
    tapControl();
    EXPECT_FALSE(StorageServiceLogic::isForceStop());
    EXPECT_EQ(controlTitle(), ns::localizedString("word_stop"));
    EXPECT_TRUE(tab->timerRunning());
    EXPECT_TRUE(waitUntil([&] { return rows() == 0; })) << rows();
    EXPECT_EQ(tab->pathInfoLabel()->text(), countText(0));
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/Recorder/second.caf"));
    EXPECT_FALSE(tree().find(demo(), "/FOLDER/Recorder/first.caf"));

    // Stop again: held, timer off.
    tapControl();
    EXPECT_TRUE(StorageServiceLogic::isForceStop());
    EXPECT_EQ(controlTitle(), ns::localizedString("word_open_again"));
    EXPECT_FALSE(tab->timerRunning());
}

// Another account's upload waiting on this device is neither listed nor offered to deletion.
TEST_F(SendingTabTest, AnotherAccountsUploadIsNotListed) {
    auto client = commonAppDelegate::cloudSrv();
    const auto mine = client->sendingAccount();
    client->setSendingAccount(QueueAccount{"ACME", "someone-else", "10.0.0.1:1 10.0.0.1:2"});
    const std::string theirs = queueFile("theirs.caf", 100);
    client->setSendingAccount(mine);
    queueFile("mine.caf", 200);
    openTab();
    ASSERT_EQ(client->getBatchCount(), 2u);
    EXPECT_EQ(SendingViewController::queueCount(), 1u);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0)->lab1()->text(), "mine.caf");
    EXPECT_TRUE(fs::exists(theirs));
}

// The rows name what the client named for the person as the person knows it, to the second, and
// no two alike: a second photo of the same second reads "(2)"; names the person gave stay. The
// row's text keeps that moment and number whole however narrow the row.
TEST_F(SendingTabTest, RowsNameEachUploadAsThePersonKnowsItNoTwoAlike) {
    struct Case {
        const char* queuedAs;
        std::string shown;
    };
    const std::string photo = ns::localizedString("button_photo");
    const std::string recording = ns::localizedString("word_upload_kind_recording");
    const Case cases[] = {
        {"20261225204410_120.jpg", photo + " (2026-12-25 20:44:10)"},
        {"20261225204451_003.jpg", photo + " (2026-12-25 20:44:51)"},
        {"20261225204451_870.jpg", photo + " (2026-12-25 20:44:51) (2)"},
        {"20261225204451_900.caf", recording + " (2026-12-25 20:44:51)"},
        {"notes.txt", "notes.txt"},
        {"20261225204451_999.txt", "20261225204451_999.txt"},
    };
    for (const auto& c : cases) queueFile(c.queuedAs, 10);
    openTab();
    ASSERT_EQ(rows(), static_cast<long>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto shown = cell(static_cast<long>(i));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->name(), cases[i].shown) << cases[i].queuedAs;
        // Fitted to the row, what tells it from the others stays whole at its end: the moment
        // with its number, or the extension.
        const std::string& whole = cases[i].shown;
        const std::size_t moment = whole.find(" (");
        const std::string kept = whole.substr(moment != std::string::npos ? moment : whole.rfind('.'));
        const std::string text = shown->lab1()->text();
        EXPECT_TRUE(text.size() >= kept.size() && text.compare(text.size() - kept.size(), kept.size(), kept) == 0)
            << text << " for " << whole;
    }
}

TEST_F(SendingTabTest, WhileTheQueueRunsASwipeOffersNoDelete) {
    openTab();
    emu::setUploadChunkDelay(0.5);
    queueFile("slow.caf", 2000);
    tapControl();
    ASSERT_EQ(controlTitle(), ns::localizedString("word_stop"));
    ASSERT_EQ(rows(), 1);
    EXPECT_FALSE(tab->canEditRowAtIndexPath(*tab->tableInfoView(), {0, 0}));
    TestInput::swipe(cell(0), ui::SwipeDirections::Left);
    ui::ScreenInspector::settle();
    EXPECT_FALSE(cell(0) && cell(0)->isShowingDeleteConfirmation());
    // A delete that arrives anyway (the button was shown before the start) removes nothing.
    tab->commitEditingStyle(*tab->tableInfoView(), ui::TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_EQ(SendingViewController::queueCount(), 1u);
    EXPECT_TRUE(waitUntil([&] { return rows() == 0; }));
}

TEST_F(SendingTabTest, StorageFullStopsTheQueueAndTheControlFollowsWithoutATap) {
    openTab();
    endpoint().uploads().force("/FILE/Recorder/full.caf", emu::ForcedUploadAnswer::StorageFull);
    queueFile("full.caf", 2000);
    tapControl();
    ASSERT_EQ(controlTitle(), ns::localizedString("word_stop"));
    // "BATCH_STOPED" comes from the upload thread; the tab changes on the main thread.
    EXPECT_TRUE(waitUntil([&] { return controlTitle() == ns::localizedString("word_open_again"); }))
        << controlTitle();
    EXPECT_TRUE(StorageServiceLogic::isForceStop());
    EXPECT_FALSE(tab->timerRunning());
    EXPECT_EQ(rows(), 1);
}

TEST_F(SendingTabTest, QueueNotificationsFromAnotherThreadAreHandledOnTheMainThread) {
    openTab();
    ASSERT_EQ(controlTitle(), ns::localizedString("word_open_again"));
    std::thread([] { ns::NotificationCenter::defaultCenter().post(CloudService::kBatchStartedNotification); }).join();
    // Nothing changes before the main thread runs.
    EXPECT_EQ(controlTitle(), ns::localizedString("word_open_again"));
    EXPECT_TRUE(waitUntil([&] { return controlTitle() == ns::localizedString("word_stop"); }));
    EXPECT_TRUE(tab->timerRunning());
    std::thread([] { ns::NotificationCenter::defaultCenter().post(CloudService::kBatchStoppedNotification); }).join();
    EXPECT_TRUE(waitUntil([&] { return controlTitle() == ns::localizedString("word_open_again"); }));
    EXPECT_FALSE(tab->timerRunning());
}

TEST_F(SendingTabTest, WithSlowChunksThePercentageGrowsUntilTheRowGoes) {
    openTab();
    emu::setUploadChunkDelay(0.4);
    queueFile("long.caf", 3 * 1048576 + 1000);
    tapControl();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0)->lab2()->text(), "3.0 MB");
    std::vector<std::int64_t> seen;
    // The 1.0 s timer refreshes the row while the chunks go.
    EXPECT_TRUE(waitUntil(
        [&] {
            if (rows() == 0) return true;
            if (auto shown = cell(0); shown && (seen.empty() || seen.back() != shown->progress()))
                seen.push_back(shown->progress());
            return false;
        },
        30));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::int64_t p) { return p > 0 && p < 95; }))
        << ::testing::PrintToString(seen);
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/Recorder/long.caf"));
}

}  // namespace
}  // namespace mediatest
