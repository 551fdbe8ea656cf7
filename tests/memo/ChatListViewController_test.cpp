// The message list of a month against the emulator: the rows and their time-and-author text, the
// footer, the message menu (read more, copy from the row or after a download, a copy past the
// limit, deleting one's own message only), the attachment sheet (one at a time) and the opening of
// attachments: a file, a picture alone, a folder in the folder tab, and the two missing cases.
#include <gtest/gtest.h>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/memo/ChatAttachmentOpening.h"
#include "Classes/memo/ChatListViewController.h"
#include "Classes/memo/ChatMessageFile.h"
#include "Classes/memo/FormerChatViewController.h"
#include "Classes/memo/VHChatListCell.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/memo/ChatTestSupport.h"
#include "tools/emulator/Protocol.h"

namespace {

using chattest::ChatScreenTest;
using ui::TestInput;

// Fixture for the message list: messages are planted straight in the emulator's tree, showList
// puts the screen up over root_, and the helpers then find a row by its text and tap its buttons
// as a user would. Plant the messages before showList, because the list is synced there and the
// tests read the rows it holds from then on.
class ChatListTest : public ChatScreenTest {
protected:
    // The factory is static and would outlive the test that set it, so it is emptied here, before
    // the base fixture takes its own state down.
    void TearDown() override {
        ChatListViewController::setFormerChatScreenFactory({});
        ChatScreenTest::TearDown();
    }
    // A message of the current month by a user, `secondsAgo` before now.
    void addMessage(const std::string& who, const std::string& whoName, const std::string& text,
                    const std::optional<ChatAttachment>& attachment, int secondsAgo) {
        // The counter is shared by the tests of one process and wraps after 26 messages, so tags
        // differ within a test as long as it adds no more than 26. The first message ends in 'A',
        // the second in 'B'; the tag is 36 characters long.
        static int serial = 0;
        const std::string tag = "chat" + std::string(31, 'A') + static_cast<char>('A' + serial++ % 26);
        // The name carries the text cut to 256 UTF-16 units, and the body below carries the whole
        // of it. Rows show the part from the name, which is why a long message must be looked up
        // by its cut text.
        const std::string name = chatMessageName(tag, text, attachment);
        const std::string path = std::string("/SHAREFILE/Projects/.CHAT./") + month() + "/" + name;
        emu::NodeAttributes by;
        by.author = by.owner = who;
        by.authorName = by.ownerName = whoName;
        // One instant feeds both times of the node: the creation date as an HTTP date in seconds,
        // and the timestamp in milliseconds, hence the factor 1000 below. Keep the two in step, or
        // the order of the rows and the time they show could disagree.
        const auto at = static_cast<std::int64_t>(ns::now()) - secondsAgo;
        by.creationDate = emu::httpDate(at);
        tree().addFile(demo(), path, textOf(chatMessageBody(text, attachment)), by);
        tree().setTimestamp(demo(), path, at * 1000);
    }
    // Puts a carriage return before each line feed, as stored bodies have them. The input must use
    // bare line feeds: one that already has "\r\n" would come out as "\r\r\n".
    static std::string textOf(const std::string& body) {
        std::string out;
        for (char c : body) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
    // Presents the list inside a navigation controller, which the footer test needs for its push.
    // The turn after the presentation lets the screen settle before the footer and the rows are
    // asked for, and the second turn does the same for the sync.
    std::shared_ptr<ChatListViewController> showList() {
        auto list = std::make_shared<ChatListViewController>();
        auto navigation = std::make_shared<ui::NavigationController>(list);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(root_, navigation, false);
        turn();
        list->addTableFooter();
        list->syncTable();
        turn();
        return list;
    }
    // The row showing a text (its index in the rows).
    static long rowOf(const ChatListViewController& list, const std::string& text) {
        // Works on one copy of the rows and returns the first match, so two messages with the same
        // text cannot be told apart. The result is -1 when the text is missing, which the callers
        // check before using it as an index.
        const auto rows = list.dataArray();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->fileName() == text) return static_cast<long>(i);
        return -1;
    }
    // Scrolls the row into view and lays the table out first, since a table view hands out cells
    // just for rows on screen. The result is null when there is no such cell or it is of another
    // class, so callers assert on it.
    static std::shared_ptr<VHChatListCell> cell(const ChatListViewController& list, long row) {
        list.chatTableView()->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Top, false);
        list.chatTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<VHChatListCell>(list.chatTableView()->cellForRowAtIndexPath({0, row}));
    }
    // The titles of the sheet on screen.
    static std::vector<std::string> sheetTitles() {
        // Keeps the buttons in the order shown, so a comparison checks the order as well as the
        // choice. With no alert up the list is empty.
        std::vector<std::string> titles;
        if (auto alert = ui::ScreenInspector::currentAlert())
            for (const auto& button : alert->buttons) titles.push_back(button.title);
        return titles;
    }
    // A failed ASSERT here leaves just this helper, and the calling test goes on; its next check
    // then fails for lack of a sheet. The wait at the end gives the sheet time to finish
    // appearing.
    void openMenu(const ChatListViewController& list, const std::string& text) {
        const long row = rowOf(list, text);
        ASSERT_GE(row, 0) << text;
        auto c = cell(list, row);
        ASSERT_TRUE(c);
        TestInput::tap(c->menuBtn());
        turn(0.5);
    }
    void openAttachment(const ChatListViewController& list, const std::string& text) {
        const long row = rowOf(list, text);
        ASSERT_GE(row, 0) << text;
        auto c = cell(list, row);
        ASSERT_TRUE(c);
        ASSERT_FALSE(c->attachBtn()->isHidden());
        TestInput::tap(c->attachBtn());
        turn(0.3);
        auto sheet = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(sheet);
        // The sheet's first button bears the attachment's name and the cancel button follows it,
        // so answering with the first title opens the attachment whatever it is called.
        ASSERT_TRUE(answer(sheet->buttons.front().title));
        turn(0.5);
    }
};

TEST_F(ChatListTest, RowsFooterAndTimeAndAuthor) {
    // The ages decide the rows: 120 seconds against 60 puts Alice's message at index 0 and the
    // user's own at index 1, which the checks below rely on.
    addMessage("demo", "Demo User", "Good morning, team!", std::nullopt, 120);
    addMessage("alice", "Alice Example", "first\nsecond\nthird\nfourth", ChatAttachment{"plan.txt", "/SHAREFILE/Projects/plan.txt"}, 60);
    auto list = showList();
    EXPECT_EQ(list->title(), "Projects");
    EXPECT_EQ(list->homeDirPath(), "/CHATROOM/Projects/.CHAT./" + month());
    EXPECT_EQ(list->chatTableView()->frame(), (cg::Rect{0, 0, 703, 620}));
    ASSERT_EQ(list->dataArray().size(), 2u);
    // Newest first.
    EXPECT_EQ(list->dataArray()[0]->fileName(), std::optional<std::string>("first\nsecond\nthird\nfourth"));
    auto own = cell(*list, 1);
    ASSERT_TRUE(own);
    // One's own message ends in the localized "mine" text in place of the author's name, after two
    // spaces. Another user's message, checked below, ends in the name stored on the file.
    EXPECT_TRUE(ns::hasSuffix(own->timeAndMemberLabel()->text(), "  " + ns::localizedString("chat_my_message")));
    EXPECT_TRUE(own->attachBtn()->isHidden());
    auto other = cell(*list, 0);
    EXPECT_TRUE(ns::hasSuffix(other->timeAndMemberLabel()->text(), "  Alice Example"));
    // Four lines are enough to bring up the read-more label, though the text is far below the
    // 256-unit cut.
    EXPECT_FALSE(other->readMoreLabel()->isHidden());
    EXPECT_FALSE(other->attachBtn()->isHidden());
    // A row with both the read-more label and an attachment is 102 high; compare the 68 of the
    // empty row below.
    EXPECT_EQ(list->heightForRowAtIndexPath(*list->chatTableView(), {0, 0}), 102);
    // A row that vanished between the count and the drawing is an empty row.
    EXPECT_EQ(list->heightForRowAtIndexPath(*list->chatTableView(), {0, 7}), 68);
    // Index 7 is past the two rows. The data source must still hand back a cell, because a table
    // has no use for a null one.
    EXPECT_TRUE(list->cellForRowAtIndexPath(*list->chatTableView(), {0, 7}));
    snapshot("chat-list.png");

    // The footer's button pushes the room's history, the list of its years.
    auto footer = list->chatTableView()->tableFooterView();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame().size, (cg::Size{703, 60}));
    // The button is found as the footer's last subview, so a view added after it in the footer
    // would break this lookup.
    auto button = std::dynamic_pointer_cast<ui::Button>(footer->subviews().back());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(ui::ControlStates::Normal), ns::localizedString("former_chat_list"));
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(list->formerChatRequests(), 1);
    turn(0.5);
    // The pushed screen is looked for on the list's own navigation controller, after the turn has
    // given the push time to run.
    auto years = std::dynamic_pointer_cast<FormerChatViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(years) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(years->title(), ns::localizedString("chat_year_title"));

    // A change of room empties the rows and takes the new room.
    manager_->setCurrentChatRoomFullPath(std::string("/Engineering/Site team"));
    // The reset reads the room from the manager, so the new path has to be set before it. Title
    // and home path follow at once, while the rows stay empty until a sync: "/Engineering/Site
    // team" gives the title "Site team".
    list->resetViewController();
    EXPECT_TRUE(list->dataArray().empty());
    EXPECT_EQ(list->title(), "Site team");
    EXPECT_EQ(list->homeDirPath(), "/CHATROOM/Engineering/Site team/.CHAT./" + month());
}

// The text is built by a static method from a row, a user id and the current time, so no server or
// screen is needed and the clock can be passed in.
TEST(ChatListTimeTest, TodayAndEarlierMessagesShowTheirFormats) {
    auto row = std::make_shared<CalendarLogMemoInfo>();
    auto file = std::make_shared<fileInformation>();
    row->setFileInfo(file);
    const ns::Calendar calendar = ns::Calendar::gregorian();
    ns::DateComponents parts;
    parts.year = 2026, parts.month = 3, parts.day = 14, parts.hour = 9, parts.minute = 5;
    // The instant is built from calendar parts and not from a fixed count of seconds, so that 9:05
    // remains the expected local time wherever the test runs.
    const ns::Date at = calendar.dateFromComponents(parts).value();
    file->setCreationdate(emu::httpDate(static_cast<std::int64_t>(at.secondsSince1970)));
    file->setAuthor(std::string("demo"));
    file->setAuthorname(std::string("Demo User"));
    // An hour later is 10:05 of the same day, so the short format with hour and minute is used.
    // The author "demo" equals the user passed in, which gives the text for one's own message.
    EXPECT_EQ(ChatListViewController::timeAndMemberText(row, "demo", at.addingTimeInterval(3600)),
              ns::format(ns::localizedString("chat_time_today"), 9, 5) + "  " + ns::localizedString("chat_my_message"));
    // 86400 seconds later it is 15 March, so the full date is shown. The user is now "alice", so
    // the author's display name appears, not the id "demo".
    EXPECT_EQ(ChatListViewController::timeAndMemberText(row, "alice", at.addingTimeInterval(86400)),
              ns::format(ns::localizedString("chat_time_past"), 2026, 3, 14, 9, 5) + "  Demo User");
}

TEST_F(ChatListTest, TheMenuOffersReadMoreForLongTextsAndDeleteOnlyForOnesOwn) {
    addMessage("demo", "Demo User", "mine", std::nullopt, 30);
    addMessage("alice", "Alice Example", "first\nsecond\nthird\nfourth", std::nullopt, 20);
    auto list = showList();
    // "mine" is a single short line written by the signed-in user: no read-more entry, but a
    // delete entry. Alice's four lines below give the reverse.
    openMenu(*list, "mine");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{ns::localizedString("menu_file_copy"),
                                                       ns::localizedString("menu_file_delete"),
                                                       ns::localizedString("button_cancel_japanese")}));
    // The sheet's cancel button does nothing more than close it.
    ASSERT_TRUE(answer(ns::localizedString("button_cancel_japanese")));
    turn(0.5);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    openMenu(*list, "first\nsecond\nthird\nfourth");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{ns::localizedString("read_more_text"),
                                                       ns::localizedString("menu_file_copy"),
                                                       ns::localizedString("button_cancel_japanese")}));
    // Read more opens the whole message, read-only, with its author's name.
    ASSERT_TRUE(answer(ns::localizedString("read_more_text")));
    // The opener's screen may come some turns after the answer, so this polls. The check for an
    // empty list must come first, since back() on an empty vector is undefined.
    ASSERT_TRUE(waitFor([&] {
        const auto made = OpenerScreens::made();
        return !made.empty() && made.back().kind == OpenerScreenKind::ChatEditViewController;
    }));
    EXPECT_TRUE(OpenerScreens::made().back().request.isReadOnly);
    // The author's name reaches the message screen through the user defaults, not through the
    // opening request.
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("chat_authorname"),
              std::optional<std::string>("Alice Example"));
    // A tag outside the rows does nothing.
    ui::Button stray;
    stray.setTag(2000 + 9);
    list->optionOpenMenu(stray);
    // The current file is still the one chosen by the last menu, so the stray tag neither cleared
    // nor replaced it.
    EXPECT_EQ(list->currentFile()->fileName(), std::optional<std::string>("first\nsecond\nthird\nfourth"));
}

TEST_F(ChatListTest, CopyTakesShortTextsFromTheRowAndLongOnesFromTheFile) {
    // One unit under the 256 at which names are cut, so the row is sure to hold the whole text and
    // can be copied without asking the server.
    const std::string exact255(255, 'a');
    // Each pass adds two UTF-16 units but six UTF-8 bytes, so the loop stops at exactly 300 units
    // and 900 bytes. A limit counted in bytes by mistake would show up here.
    std::string long300;
    while (ns::utf16Length(long300) < 300) long300 += "長い";
    // Grows by ten characters a pass and stops at 100010, the first such length that is not below
    // 100001.
    std::string huge;
    while (huge.size() < 100001) huge += "0123456789";
    addMessage("demo", "Demo User", exact255, std::nullopt, 40);
    addMessage("demo", "Demo User", long300, std::nullopt, 30);
    addMessage("demo", "Demo User", huge, std::nullopt, 20);
    auto list = showList();
    // Drops the requests made while the list loaded, so the counts below concern the copies alone.
    emuServer_->clearRequests();
    openMenu(*list, exact255);
    ASSERT_TRUE(answer(ns::localizedString("menu_file_copy")));
    EXPECT_EQ(ui::Pasteboard::general().string(), exact255);
    EXPECT_TRUE(requests("GET", "/CHATPLAIN/").empty());

    // The row shows 128 repeats of the pair, 256 units in all, and is found by that. A row this
    // long may have been cut, so the copy has to fetch the body to get all 300 units.
    const std::string cut = ns::substringToIndex(long300, 256);
    openMenu(*list, cut);
    ASSERT_TRUE(answer(ns::localizedString("menu_file_copy")));
    turn(0.3);
    EXPECT_EQ(ui::Pasteboard::general().string(), long300);
    // The log was not cleared since the short copy, so a count of one also confirms again that the
    // short copy fetched nothing.
    EXPECT_EQ(requests("GET", "/CHATPLAIN/").size(), 1u);

    // A marker on the pasteboard shows that the refused copy leaves the old contents alone, with
    // neither the cut text nor part of the long one put there.
    ui::Pasteboard::general().setString("before");
    openMenu(*list, ns::substringToIndex(huge, 256));
    ASSERT_TRUE(answer(ns::localizedString("menu_file_copy")));
    turn(0.3);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_max_text_count"));
    closeAlerts();
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("before"));
}

TEST_F(ChatListTest, DeletingOnesOwnMessageAsksAndSendsTheChatDelete) {
    addMessage("demo", "Demo User", "delete me", std::nullopt, 30);
    auto list = showList();
    const auto before = messages().size();
    openMenu(*list, "delete me");
    ASSERT_TRUE(answer(ns::localizedString("menu_file_delete")));
    // The menu's delete entry does not delete yet: a second alert asks first, and the request goes
    // out on its OK.
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("chatmessage_delete"));
    emuServer_->clearRequests();
    ASSERT_TRUE(answer("OK"));
    EXPECT_EQ(messages().size(), before - 1);
    std::vector<emu::Request> deletes;
    // Filters by path and not by method, so an extra chat request of another kind, such as a
    // second fetch, would also break the count of one.
    for (const auto& r : emuServer_->requests())
        if (r.path.find("/CHATPLAIN/") != std::string::npos) deletes.push_back(r);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].header("x-qvr-api-version"), std::optional<std::string>("2.1"));
    // The row stays until the list reloads.
    EXPECT_EQ(list->dataArray().size(), 1u);
}

// A server that takes the delete and holds it unanswered (the request time an hour): the
// overlay's Cancel ends it at once and says once that the change may or may not have reached the
// server; the row stays, and the late answer changes nothing on screen.
TEST_F(ChatListTest, TheOverlaysCancelEndsADeleteTheServerHolds) {
    addMessage("demo", "Demo User", "delete me", std::nullopt, 30);
    auto list = showList();
    openMenu(*list, "delete me");
    ASSERT_TRUE(answer(ns::localizedString("menu_file_delete")));
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    emuServer_->clearRequests();
    ui::ScreenInspector::clearAlertLog();
    // The callback presses OK on the confirmation, which starts the delete; the helper then holds
    // the answer back and presses the overlay's Cancel. The alert log is cleared just before, so
    // nothing from the menu is counted.
    const auto held = datatest::cancelHeldWrite(*emuServer_, "DELETE", "/", [] { ASSERT_TRUE(answer("OK")); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the delete offers no Cancel of its own";
    turn();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    // The flag is shared state: left raised, it could pass for a cancel of some later request.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(list->dataArray().size(), 1u);

    // The late answer: the delete was made, and that is said.
    ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    // Exactly one alert since the hold began, so cancel and late answer together produce a single
    // message.
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    turn();
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
}

TEST_F(ChatListTest, TheAttachmentSheetShowsOnceAndOpensTheFile) {
    addMessage("alice", "Alice Example", "plan", ChatAttachment{"plan.txt", "/SHAREFILE/Projects/plan.txt"}, 30);
    auto list = showList();
    auto c = cell(*list, 0);
    ASSERT_TRUE(c);
    // A second tap while the sheet is still being presented is ignored.
    list->optionAttach(*c->attachBtn());
    // The flag is up from the tap until the sheet has been presented. The second call comes
    // without a turn in between, while it is still set, and the unchanged top controller shows
    // that no other sheet was put over the first.
    EXPECT_TRUE(list->isShowingAlertController());
    auto first = VHCommonUI::getAppCurrentTopViewController();
    list->optionAttach(*c->attachBtn());
    EXPECT_EQ(VHCommonUI::getAppCurrentTopViewController(), first);
    turn(0.5);
    EXPECT_FALSE(list->isShowingAlertController());
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"plan.txt", ns::localizedString("button_cancel_japanese")}));
    snapshot("chat-list-attachment-sheet.png");
    ASSERT_TRUE(answer("plan.txt"));
    turn(0.5);
    const auto madeScreens = OpenerScreens::made();
    ASSERT_FALSE(madeScreens.empty());
    EXPECT_EQ(madeScreens.back().request.displayName, std::optional<std::string>("plan.txt"));
    // The demo user may edit it.
    EXPECT_FALSE(madeScreens.back().request.isReadOnly);
}

TEST_F(ChatListTest, AnotherUsersFileWithoutEditPermissionOpensReadOnly) {
    emu::NodeAttributes alice;
    alice.author = alice.owner = "alice";
    alice.authorName = alice.ownerName = "Alice Example";
    // With edit permission 0 on a file owned by somebody else, the opener must be asked for a
    // read-only screen. The file plan.txt in the test above is the counterpart that stays
    // editable.
    alice.editPermission = 0;
    tree().addFile(demo(), "/SHAREFILE/Projects/locked.txt", "locked", alice);
    addMessage("alice", "Alice Example", "locked", ChatAttachment{"locked.txt", "/SHAREFILE/Projects/locked.txt"}, 30);
    auto list = showList();
    openAttachment(*list, "locked");
    const auto madeScreens = OpenerScreens::made();
    ASSERT_FALSE(madeScreens.empty());
    EXPECT_EQ(madeScreens.back().request.displayName, std::optional<std::string>("locked.txt"));
    EXPECT_TRUE(madeScreens.back().request.isReadOnly);
}

TEST_F(ChatListTest, APictureOpensAloneAndMissingAttachmentsSaySo) {
    addMessage("alice", "Alice Example", "photo", ChatAttachment{"site-photo.png", "/SHAREFILE/Projects/site-photo.png"}, 40);
    addMessage("alice", "Alice Example", "gone folder", ChatAttachment{"Old drawings", "/SHAREFOLDER/Projects/Old drawings"}, 30);
    addMessage("alice", "Alice Example", "gone file", ChatAttachment{"budget-draft.txt", "/SHAREFILE/Projects/budget-draft.txt"}, 20);
    addMessage("alice", "Alice Example", "outside", ChatAttachment{"passwd", "/SHAREFILE/../../etc/passwd"}, 10);
    auto list = showList();

    openAttachment(*list, "photo");
    ASSERT_TRUE(waitFor([&] {
        const auto made = OpenerScreens::made();
        return !made.empty() && made.back().kind == OpenerScreenKind::PicViewController;
    }));
    // The viewer gets a list of one picture, so it cannot page on to other pictures of the same
    // folder.
    EXPECT_EQ(manager_->picArray().size(), 1u);
    // The first presented controller is the list's navigation and the second is what the opener
    // put over it. Dismissing from the navigation removes just the latter, so the next taps reach
    // the list again.
    if (root_->presentedViewController()->presentedViewController())
        root_->presentedViewController()->dismissViewController(false);
    turn();

    openAttachment(*list, "gone folder");
    // A missing folder and a missing file have different messages, which is why both kinds are
    // tried.
    EXPECT_EQ(alertMessage(), ns::localizedString("message_folder_all_deleted"));
    closeAlerts();
    openAttachment(*list, "gone file");
    EXPECT_EQ(alertMessage(), ns::localizedString("file_not_exist"));
    closeAlerts();
    // A path out of the shared tree sends nothing and counts as missing.
    emuServer_->clearRequests();
    openAttachment(*list, "outside");
    EXPECT_EQ(alertMessage(), ns::localizedString("file_not_exist"));
    closeAlerts();
    EXPECT_TRUE(emuServer_->requests().empty());
}

TEST_F(ChatListTest, AFolderAttachmentJumpsToTheFolderTab) {
    addMessage("demo", "Demo User", "folder", ChatAttachment{"Projects", "/SHAREFOLDER/Projects"}, 30);
    auto list = showList();
    emuServer_->clearRequests();
    // Noted before the jump and compared after it, so an overlay that was shown and not taken down
    // again would be caught.
    const int depth = recorder_->overlayDepth;
    openAttachment(*list, "folder");
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    // The parent of the folder was listed, and the jump ran under the overlay and ended.
    bool listedRoot = false;
    // Listing the root may be asked for with or without the closing slash; both forms count.
    for (const auto& r : emuServer_->requests()) listedRoot = listedRoot || r.path == "/SHAREFOLDER/" || r.path == "/SHAREFOLDER";
    EXPECT_TRUE(listedRoot);
    EXPECT_FALSE(settings_->isJumpingToShareFolder());
    EXPECT_EQ(recorder_->overlayDepth, depth);
}

TEST(ChatAttachmentPathsTest, TheFolderListedForAnAttachment) {
    struct Case {
        const char* path;
        const char* fileFolder;
        const char* jump;
    };
    // For a file the listed folder is the path without its last name, under the folder prefix,
    // while the jump path keeps the name. The localized prefix is translated for the listing but
    // left as it is in the jump path. A path already under the folder prefix keeps a closing slash
    // in the listing.
    const Case cases[] = {
        {"/SHAREFILE/Projects/plan.txt", "/SHAREFOLDER/Projects", "/SHAREFOLDER/Projects/plan.txt"},
        {"/SHAREFILE/plan.txt", "/SHAREFOLDER", "/SHAREFOLDER/plan.txt"},
        // Only the final name comes off, also when the folder has the same name.
        {"/SHAREFILE/plan/plan", "/SHAREFOLDER/plan", "/SHAREFOLDER/plan/plan"},
        {"共有フォルダ/Projects/plan.txt", "/SHAREFOLDER/Projects", "共有フォルダ/Projects/plan.txt"},
        {"/SHAREFOLDER/Projects/Sub", "/SHAREFOLDER/Projects/", "/SHAREFOLDER/Projects/Sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(chatattachment::fileFolderToList(c.path), c.fileFolder);
        EXPECT_EQ(chatattachment::folderJumpPath(c.path), c.jump);
    }
    // The parent of a folder attachment comes without the closing slash that the file variant
    // above leaves on the same path.
    EXPECT_EQ(chatattachment::folderParentToList("/SHAREFOLDER/Projects/Sub"), "/SHAREFOLDER/Projects");
    EXPECT_TRUE(chatattachment::isFolderAttachment("/SHAREFOLDER/Projects"));
    EXPECT_FALSE(chatattachment::isFolderAttachment("/SHAREFILE/Projects"));
}

}  // namespace
