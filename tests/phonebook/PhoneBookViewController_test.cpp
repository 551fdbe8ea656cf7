// The phone book screen driven as a user would, against the emulator: entering the tab, the
// kana tabs, search, the call history, the contact menu with mail, map, web page and delete,
// the editor opened on a fresh copy, the new-contact flow, and the background refresh's
// outcomes. Screens are rendered to PNGs under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneGroupViewController.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "app/DesktopOutbox.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/phonebook/PhoneBookTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/PortHold.h"

namespace {

namespace fs = std::filesystem;
using phonetest::PhoneBookScreenTest;
using phonetest::ScopedLanguage;
using Lines = std::vector<std::string>;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text(const char* name, const std::string& value) {
    return std::string("<") + name + " type=\"string\">" + value + "</" + name + ">";
}

class PhoneBookScreenFlows : public PhoneBookScreenTest {
protected:
    void SetUp() override {
        PhoneBookScreenTest::SetUp();
        ui::MailComposeViewController::setCanSendMail(true);
        outbox_ = std::make_shared<host::DesktopOutbox>((outboxDir_.path() / "outbox").string(), "");
        ui::DesktopHandover::setCurrent(outbox_);
    }
    void TearDown() override {
        ui::DesktopHandover::setCurrent(nullptr);
        ui::MailComposeViewController::setCanSendMail(false);
        PhoneBookScreenTest::TearDown();
    }
    // The menu of the contact at a row, through its option button.
    void openMenu(std::size_t row) {
        auto cell = std::dynamic_pointer_cast<VHPhoneBookListCell>(
            screen->listTableView()->cellForRowAtIndexPath({0, static_cast<long>(row)}));
        ASSERT_TRUE(cell);
        ui::TestInput::tap(cell->optionBtn());
        settle();
        ASSERT_TRUE(ui::ScreenInspector::currentAlert());
    }
    std::size_t rowOf(const std::string& sei) const {
        const auto names = contactNames();
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), sei) - names.begin());
    }
    fs::path outbox() const { return outboxDir_.path() / "outbox"; }

    testsupport::TempDir outboxDir_;
    std::shared_ptr<host::DesktopOutbox> outbox_;
};

TEST_F(PhoneBookScreenFlows, EnteringTheTabResetsTheFiltersAndLoadsInOrder) {
    ScopedLanguage ja("ja");
    addContact("青木", "あおき");
    addContact("加藤", "かとう");
    addContact("Smith", "");
    const std::string group = addGroup("Friends");
    records_->addCall("ACME", emu::CallEntry{false, "Mon, 13 May 2024 09:00:00 GMT", "Bob", "111", "c1", "ann"});
    records_->addCall("ACME", emu::CallEntry{true, "Tue, 14 May 2024 10:00:00 GMT", "Eve", "222", "c2", "ann"});
    config_->setShowPhoneIncomingHistory(true);
    show();
    enter();
    // On the main thread in order: calls, shared folders, departments; then on workers the groups
    // and contacts, and the share targets' own folder listing.
    const auto lines = requestLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"GET /LOG/CALL", "GET /SHAREFOLDER", "GET /SHAREFOLDER"}));
    Lines background(lines.begin() + 3, lines.end());
    background.erase(std::remove(background.begin(), background.end(), "GET /SHAREFOLDER"), background.end());
    EXPECT_EQ(background, (Lines{"GET /PHONEBOOKGROUP", "GET /PHONEBOOK"}));
    EXPECT_EQ(contactNames(), (Lines{"Smith", "青木", "加藤"}));  // by reading; the empty one first
    EXPECT_EQ(screen->branchDepart(), Lines{"Sales"});
    ASSERT_EQ(screen->dataArrayPhoneInOut().size(), 1u);
    EXPECT_EQ(screen->dataArrayPhoneInOut()[0]->phoneName(), "Bob");

    // Filter by tab, group and search, then enter again: everything is reset.
    ui::TestInput::tap(screen->kataTabBar()->pageButtons()[2]);
    EXPECT_EQ(contactNames(), Lines{"加藤"});
    manager_->setCurrentGroupIndex(1);
    screen->refreshData();
    EXPECT_TRUE(contactNames().empty());
    EXPECT_EQ(screen->buttonGroup()->titleForState(ui::ControlStates::Normal), "Friends");
    (void)group;
    screen->showSearchBar();
    ASSERT_TRUE(ui::TestInput::typeInto(screen->phoneGroupSearch()->searchTextField(), "x"));
    ASSERT_TRUE(ui::TestInput::pressReturn());
    EXPECT_TRUE(screen->isSearchStatus());
    server_->server().clearRequests();
    enter();
    EXPECT_EQ(manager_->currentGroupIndex(), 0);
    EXPECT_EQ(screen->currentTabIndex(), 0);
    EXPECT_FALSE(screen->isSearchStatus());
    EXPECT_TRUE(screen->phoneGroupSearch()->isHidden());
    EXPECT_EQ(screen->buttonGroup()->titleForState(ui::ControlStates::Normal), ns::localizedString("word_all"));
    EXPECT_EQ(contactNames().size(), 3u);
    EXPECT_FALSE(screen->kataTabBar()->pageButtons()[0]->isEnabled());  // tab 0 shows as selected

    // The received calls.
    screen->eventLogSeg()->setSelectedSegmentIndex(1);
    screen->eventLogSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ASSERT_EQ(screen->dataArrayPhoneInOut().size(), 1u);
    EXPECT_EQ(screen->dataArrayPhoneInOut()[0]->phoneName(), "Eve");
    snapshot(*window, "phonebook_ja_received_calls.png");
}

TEST_F(PhoneBookScreenFlows, TabsSearchAndCancelWithTouches) {
    ScopedLanguage en("en");
    addContact("Adams", "adams");
    addContact("Abe", "Abe");
    addContact("Baker", "baker");
    addContact("Tanaka", "たなか");
    show();
    enter();
    ASSERT_EQ(screen->kataTabBar()->tabItems().size(), 28u);
    ui::TestInput::tap(screen->kataTabBar()->pageButtons()[1]);  // "A": either case
    EXPECT_EQ(contactNames(), (Lines{"Abe", "Adams"}));
    // "#" lies beyond the strip's right edge: scrolled into view first.
    const auto other = screen->kataTabBar()->pageButtons()[27];
    screen->kataTabBar()->scrollView()->setContentOffset({other->frame().origin.x - 200, 0});
    screen->kataTabBar()->layoutIfNeeded();
    ui::TestInput::tap(other);  // kana readings
    EXPECT_EQ(contactNames(), Lines{"Tanaka"});
    screen->kataTabBar()->scrollView()->setContentOffset({0, 0});
    screen->kataTabBar()->layoutIfNeeded();
    ui::TestInput::tap(screen->kataTabBar()->pageButtons()[0]);
    ASSERT_EQ(contactNames().size(), 4u);

    // Typing alone filters nothing; the search key starts the search, cancel ends it.
    screen->showSearchBar();
    settle();
    ASSERT_TRUE(ui::TestInput::typeInto(screen->phoneGroupSearch()->searchTextField(), "ake"));
    EXPECT_EQ(contactNames().size(), 4u);
    ASSERT_TRUE(ui::TestInput::pressReturn());
    EXPECT_EQ(contactNames(), Lines{"Baker"});
    EXPECT_TRUE(screen->phoneGroupSearch()->cancelButton()->isEnabled());
    snapshot(*window, "phonebook_en_search.png");
    ui::TestInput::tap(screen->phoneGroupSearch()->cancelButton());
    EXPECT_FALSE(screen->isSearchStatus());
    EXPECT_EQ(contactNames().size(), 4u);
    EXPECT_TRUE(screen->phoneGroupSearch()->isHidden());
}

// The list scrolled down to a contact far below, then searched: the one hit is among the
// visible rows, not above them. Cancel ends the search and keeps the field's text for the next
// time the field is shown.
TEST_F(PhoneBookScreenFlows, ASearchFromAScrolledListShowsItsHit) {
    ScopedLanguage en("en");
    for (char c = 'A'; c <= 'L'; ++c) addContact(std::string("Abbot") + c, std::string("abbot") + c);
    addContact("Brown", "brown", phonetest::child("name_mei", "James"));
    show();
    enter();
    auto table = screen->listTableView();
    ASSERT_EQ(contactNames().size(), 13u);
    const cg::Rect range = table->contentOffsetRange();
    ASSERT_GT(range.maxY(), 200) << "the list must scroll for this test";
    table->setContentOffset({0, range.maxY()}, false);
    settle();

    screen->showSearchBar();
    settle();
    ASSERT_TRUE(ui::TestInput::typeInto(screen->phoneGroupSearch()->searchTextField(), "Brown"));
    ASSERT_TRUE(ui::TestInput::pressReturn());
    settle();
    ASSERT_EQ(contactNames(), Lines{"Brown"});
    Lines shown;
    for (const auto& cell : table->visibleCells()) {
        auto row = std::dynamic_pointer_cast<VHPhoneBookListCell>(cell);
        ASSERT_TRUE(row);
        for (const auto& label : {row->labName(), row->labTimeSize(), row->labAuthor()}) {
            if (label && !label->text().empty()) shown.push_back(label->text());
        }
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Brown James"), shown.end())
        << "visible: " << ::testing::PrintToString(shown) << " at offset " << table->contentOffset().y;
    EXPECT_EQ(table->contentOffset(), (cg::Point{0, 0}));
    snapshot(*window, "phonebook_en_search_from_scrolled.png");

    ui::TestInput::tap(screen->phoneGroupSearch()->cancelButton());
    EXPECT_EQ(contactNames().size(), 13u);
    screen->showSearchBar();
    settle();
    EXPECT_EQ(screen->phoneGroupSearch()->searchTextField()->text(), "Brown");
}

TEST_F(PhoneBookScreenFlows, MailToOneAddressWritesOneFileIntoTheOutbox) {
    addContact("Mori", "もり", text("mailaddres3", "mori@example.com"));
    addContact("Ono", "おの", text("mailaddres1", "ono@example.com") + text("mailaddres2", "ono2@example.com"));
    show();
    enter();
    openMenu(rowOf("Mori"));
    snapshot(*window, "phonebook_contact_menu.png");
    EXPECT_EQ(ui::ScreenInspector::currentAlert()->title, "Mori");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("word_mail")));
    settle();
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->draft().toRecipients, Lines{"mori@example.com"});
    ui::TestInput::tap(composer->sendButton());
    settle();
    EXPECT_NE(ui::ScreenInspector::topViewController(), composer);  // the screen closed it
    std::vector<fs::path> mails;
    for (const auto& entry : fs::directory_iterator(outbox())) mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(readAll(mails[0]).find("To: mori@example.com\r\n"), std::string::npos);

    // Two addresses: the chooser first (tag 400), then the composer for the chosen one.
    openMenu(rowOf("Ono"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("word_mail")));
    settle();
    const auto chooser = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->buttonTitles(),
              (Lines{"ono@example.com", "ono2@example.com", ns::localizedString("button_cancel_japanese")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("ono2@example.com"));
    settle();
    composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->draft().toRecipients, Lines{"ono2@example.com"});
    composer->cancel();
    settle();
}

TEST_F(PhoneBookScreenFlows, MapAndWebPageLeaveOnlyAsHttpAddresses) {
    config_->setPhonebookMapEnabled(true);
    addContact("Ueda", "うえだ", text("address", "1-2 Chiyoda &amp; Tokyo") + text("url", "https://example.com/ueda"));
    addContact("Kimura", "きむら", text("url", "cloudclient-sample://run"));
    show();
    enter();
    openMenu(rowOf("Ueda"));
    EXPECT_EQ(ui::ScreenInspector::currentAlert()->buttonTitles(),
              (Lines{ns::localizedString("word_map"), ns::localizedString("word_hp_show"),
                     ns::localizedString("menu_file_edit"), ns::localizedString("menu_file_delete"),
                     ns::localizedString("button_cancel_japanese")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("word_map")));
    settle();
    openMenu(rowOf("Ueda"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("word_hp_show")));
    settle();
    EXPECT_EQ(readAll(outbox() / "links.txt"),
              "https://www.openstreetmap.org/search?query=1-2%20Chiyoda%20%26%20Tokyo\nhttps://example.com/ueda\n");

    // A custom scheme never reaches the hand-over: the user is told.
    openMenu(rowOf("Kimura"));
    ui::ScreenInspector::clearAlertLog();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("word_hp_show")));
    settle();
    const auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("message_cannot_open_url"));
    ui::ScreenInspector::tapButton(alert->buttons.front().title);
    EXPECT_EQ(readAll(outbox() / "links.txt").find("cloudclient"), std::string::npos);
}

TEST_F(PhoneBookScreenFlows, DeleteAsksThenSendsOneDeleteAndReadsAgain) {
    const std::string key = addContact("Sato", "さとう", "<canedit type=\"integer\">1</canedit>");
    addContact("Ito", "いとう");
    show();
    enter();
    // Cancelling sends nothing.
    openMenu(rowOf("Sato"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
    settle();
    auto confirmation = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title, ns::localizedString("menu_file_phonebook_delete"));
    EXPECT_EQ(confirmation->buttonTitles(), (Lines{ns::localizedString("alert_cancel"), "OK"}));
    server_->server().clearRequests();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_cancel")));
    settle();
    EXPECT_TRUE(requestLines().empty());

    openMenu(rowOf("Sato"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && contactNames().size() == 1; }));
    EXPECT_EQ(requestLines(), (Lines{"DELETE /PHONEBOOK/" + key, "GET /PHONEBOOKGROUP", "GET /PHONEBOOK"}));
    EXPECT_EQ(contactNames(), Lines{"Ito"});
}

TEST_F(PhoneBookScreenFlows, ARowOpensTheEditorOnAFreshCopy) {
    const std::string key = addContact("Kudo", "くどう");
    show();
    enter();
    const auto tapped = screen->dataArray().at(0);
    server_->server().clearRequests();
    screen->didSelectRowAtIndexPath(*screen->listTableView(), {0, 0});
    EXPECT_EQ(requestLines(), Lines{"GET /PHONEBOOK/" + key});
    // The editor comes from a block on the main queue.
    ASSERT_TRUE(waitUntil([] {
        return std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController()) != nullptr;
    }));
    settle();
    auto editor = std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_NE(editor->phoneInfo(), tapped);
    EXPECT_EQ(editor->phoneInfo()->keyid(), key);
    EXPECT_EQ(manager_->phoneBookArray().at(0), editor->phoneInfoOriginal());  // the fresh one took its place
    EXPECT_EQ(screen->currentPhoneBookItem(), tapped);
    editor->cancelAction();
    settle();

    // A contact gone from the server: the read fails and no editor opens.
    server_->server().setFault("/PHONEBOOK/" + key, emu::Fault{404, "<Error><Code>NotFound</Code></Error>", {}, {}});
    screen->didSelectRowAtIndexPath(*screen->listTableView(), {0, 0});
    settle();
    EXPECT_FALSE(std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController()));
}

TEST_F(PhoneBookScreenFlows, NewContactThroughTheShareRangeAndDepartmentSheets) {
    addGroup("Friends");
    show();
    enter();
    manager_->setCurrentBranchDepartName(std::string("stale"));
    ui::TestInput::tap(screen->buttonNewContact());
    settle();
    auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, ns::localizedString("select_share_range_title"));
    EXPECT_EQ(sheet->buttons.size(), 3u);  // no cancel button
    snapshot(*window, "phonebook_new_contact_range.png");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("select_busyo_and_below")));
    settle();
    sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitles(), Lines{"Sales"});
    snapshot(*window, "phonebook_new_contact_department.png");
    ASSERT_TRUE(ui::ScreenInspector::tapButton("Sales"));
    ASSERT_TRUE(waitUntil([] {
        return std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController()) != nullptr;
    }));
    settle();
    auto editor = std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController());
    EXPECT_EQ(editor->phoneBookIndex(), "-1");
    EXPECT_EQ(editor->phoneInfo()->shareRange(), 1);
    EXPECT_EQ(editor->phoneInfo()->shareTarget1(), sales_);
    EXPECT_EQ(manager_->currentPhoneBookIndex(), -1);
    editor->cancelAction();
    settle();

    // The company range carries no department left from the flow before.
    ui::TestInput::tap(screen->buttonNewContact());
    settle();
    auto config = commonAppDelegate::config();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(config->shareRangeCompany()));
    ASSERT_TRUE(waitUntil([] {
        return std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController()) != nullptr;
    }));
    settle();
    editor = std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController());
    EXPECT_EQ(editor->phoneInfo()->shareRange(), 2);
    EXPECT_FALSE(editor->phoneInfo()->shareTarget1());
    editor->cancelAction();
    settle();

    // From a selected group: the editor at once, with the group's range, key and name.
    manager_->setCurrentGroupIndex(1);
    ui::TestInput::tap(screen->buttonNewContact());
    settle();
    editor = std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->phoneInfo()->groupIndex(), manager_->phoneGroupAllArray().at(0)->keyid());
    EXPECT_EQ(editor->groupSelectBtn()->text(), "Friends");
    editor->cancelAction();
    settle();

    // A selected position beyond the groups now read: on without a group, through the sheet.
    manager_->setCurrentGroupIndex(5);
    screen->newPhoneBookItem(true);
    settle();
    EXPECT_EQ(manager_->currentGroupIndex(), 0);
    sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, ns::localizedString("select_share_range_title"));
    ui::ScreenInspector::tapOutside();
    settle();
}

TEST_F(PhoneBookScreenFlows, GroupMenuOpensTheGroupListOrShowsAll) {
    addGroup("Friends");
    show();
    enter();
    manager_->setCurrentGroupIndex(1);
    ui::TestInput::tap(screen->buttonEditGroup());
    settle();
    auto menu = std::dynamic_pointer_cast<GroupSelectPoPover>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pickerArray(), (Lines{ns::localizedString("word_pop_all"), ns::localizedString("word_group_select")}));
    EXPECT_EQ(menu->preferredContentSize(), (cg::Size{150, 101})) << "two rows below the arrow's band";
    menu->didSelectRowAtIndexPath(*menu->tb(), {0, 0});
    settle();
    EXPECT_EQ(manager_->currentGroupIndex(), 0);
    screen->passValue(1);
    auto groups = std::dynamic_pointer_cast<PhoneGroupViewController>(screen->phoneGroup());
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->phoneView(), screen);
    EXPECT_EQ(groups->view()->superview(), screen->view());
    enter();  // entering the tab takes the group list away
    EXPECT_FALSE(screen->phoneGroup());
    EXPECT_FALSE(groups->view()->superview());
}

TEST_F(PhoneBookScreenFlows, RefreshRefusedForTheDeviceSignsOut) {
    addContact("Abe", "あべ");
    show();
    server_->server().setFault("/PHONEBOOK", emu::Fault{401, "<Error><Code>PE003</Code></Error>", {}, {}});
    server_->server().setFault("/PHONEBOOKGROUP", emu::Fault{});  // groups answer as usual
    ui::ScreenInspector::clearAlertLog();
    screen->refreshPhoneBookBackGround();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && phone_->logouts > 0; }));
    EXPECT_EQ(phone_->logouts, 1);
    EXPECT_FALSE(commonAppDelegate::configDefine()->savePasswordClient());
    const auto& alerts = ui::ScreenInspector::presentedAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().info.message, ns::localizedString("message_device_failed"));
}

// A server that takes no connections (stopped after the sign-in): the refresh is known to have
// failed at once, with no pause to ask again, and says that the server could not be reached.
TEST_F(PhoneBookScreenFlows, ARefreshWithTheServerGoneSaysSoAtOnce) {
    addContact("Abe", "あべ");
    show();
    enter();
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    const auto port = static_cast<std::uint16_t>(server_->server().port());
    server_->server().stop();
    // Held, so that no other test process's server takes the port meanwhile.
    const testsupport::PortHold gone(port);
    ASSERT_TRUE(gone.held());
    ui::ScreenInspector::clearAlertLog();
    screen->refreshPhoneBookBackGround();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !ui::ScreenInspector::presentedAlerts().empty(); }));
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 0.0) << "the refused reads were asked again after a pause";
    const auto& alerts = ui::ScreenInspector::presentedAlerts();
    EXPECT_EQ(alerts.back().info.title, ns::localizedString("Network Error"));
    EXPECT_EQ(alerts.back().info.message, ns::localizedString("message_server_unreachable"));
    EXPECT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    settle();
}

// A server that takes the connection and never answers the groups: the refresh waits under the
// overlay, which offers its Cancel, and the window serves other work meanwhile. The Cancel ends
// the read at once (the contacts are not asked for), takes the overlay down, and the book, its
// groups and the screen stay as they were, with no alert; nothing read is taken later, and the
// process's cancel flag is not left up to end someone else's next request.
TEST_F(PhoneBookScreenFlows, TheOverlaysCancelEndsARefreshTheServerNeverAnswers) {
    ScopedLanguage ja("ja");
    addContact("青木", "あおき");
    addContact("加藤", "かとう");
    addGroup("Friends");
    show();
    enter();
    const auto contactsBefore = manager_->phoneBookArray();
    const auto groupsBefore = manager_->phoneGroupAllArray();
    ASSERT_EQ(contactsBefore.size(), 2u);
    ASSERT_FALSE(groupsBefore.empty());
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    server_->server().setFault("/PHONEBOOKGROUP", emu::Fault{.stall = true});
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const int withCancel = phone_->shownWithCancel.load();

    screen->refreshPhoneBookBackGround();
    EXPECT_EQ(phone_->shownWithCancel.load(), withCancel + 1) << "the wait's overlay offers no Cancel";
    ASSERT_TRUE(waitUntil([this] { return !requestsTo("GET", "/PHONEBOOKGROUP").empty(); }));
    // Meanwhile the window takes a tap: the か tab filters the contacts held.
    ui::TestInput::tap(screen->kataTabBar()->pageButtons()[2]);
    EXPECT_EQ(contactNames(), Lines{"加藤"});
    EXPECT_FALSE(overlayDone());

    std::make_shared<VarnholtHDSplitViewController>()->doCancel();
    EXPECT_TRUE(overlayDone()) << "the Cancel left the overlay up";
    EXPECT_FALSE(requestCancelFlag.load()) << "the Cancel left the process's flag up for the next request";
    // The worker comes back (its request ended by the Cancel) and what it has is dropped.
    ASSERT_TRUE(waitUntil([] { return OverlayWait::liveCount() == 0; }));
    settle();
    EXPECT_TRUE(overlayDone());
    EXPECT_TRUE(requestsTo("GET", "/PHONEBOOK").empty()) << "the contacts were read after the Cancel";
    EXPECT_EQ(manager_->phoneBookArray(), contactsBefore);
    EXPECT_EQ(manager_->phoneGroupAllArray(), groupsBefore);
    EXPECT_EQ(contactNames(), Lines{"加藤"});
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());

    // The next refresh, the server answering again, reads both lists.
    server_->server().clearFaults();
    addContact("Smith", "");
    screen->refreshPhoneBookBackGround();
    ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
    settle();
    EXPECT_EQ(manager_->phoneBookArray().size(), 3u);
}

// The phone book's tab entered while the server takes the connection and never answers the call
// history (read on the main thread): the overlay's Cancel, pressed while the read waits, ends it
// and what the entry would read after it; the calls, the departments and the book stay.
TEST_F(PhoneBookScreenFlows, TheOverlaysCancelEndsTheTabsEntryTheServerNeverAnswers) {
    addContact("Abe", "あべ");
    records_->addCall("ACME", emu::CallEntry{false, "Mon, 13 May 2024 09:00:00 GMT", "Bob", "111", "c1", "ann"});
    show();
    enter();
    ASSERT_EQ(screen->dataArrayPhoneInOut().size(), 1u);
    const auto departments = screen->branchDepart();
    ASSERT_EQ(departments, Lines{"Sales"});
    datatest::ScopedRequestTime longWait(3600);
    ASSERT_TRUE(longWait.set());
    server_->server().setFault("/LOG/CALL", emu::Fault{.stall = true});
    server_->server().clearRequests();
    // The person presses Cancel once the read is seen waiting (the entry waits on this thread).
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    int cancels = 0;
    const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
        if (cancels == 0 && !requestsTo("GET", "/LOG/CALL").empty()) {
            ++cancels;
            split->doCancel();
        }
    });
    screen->doManualWillAppear();
    ns::RunLoop::main().cancelTimer(timer);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(overlayDone());
    ASSERT_TRUE(waitUntil([] { return OverlayWait::liveCount() == 0; }));
    settle();
    EXPECT_EQ(requestLines(), Lines{"GET /LOG/CALL"}) << "the entry read on after the Cancel";
    ASSERT_EQ(screen->dataArrayPhoneInOut().size(), 1u);
    EXPECT_EQ(screen->dataArrayPhoneInOut()[0]->phoneName(), "Bob");
    EXPECT_EQ(screen->branchDepart(), departments);
    EXPECT_EQ(contactNames(), Lines{"Abe"});
    EXPECT_FALSE(requestCancelFlag.load());
}

// A server that takes a contact's delete and holds it unanswered: the overlay's Cancel ends it at
// once, says once that the change may or may not have reached the server, and the book is read
// again, showing what the server holds; the late answer changes nothing on screen, and the window
// takes the next tap.
TEST_F(PhoneBookScreenFlows, TheOverlaysCancelEndsADeleteTheServerHoldsAndReadsAgain) {
    addContact("Sato", "さとう", "<canedit type=\"integer\">1</canedit>");
    addContact("Ito", "いとう");
    show();
    enter();
    const auto before = contactNames();
    ASSERT_EQ(before.size(), 2u);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    openMenu(rowOf("Sato"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
    settle();
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const auto held = cancelHeldWrite("DELETE", "/PHONEBOOK/", [] { ASSERT_TRUE(ui::ScreenInspector::tapButton("OK")); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the delete offers no Cancel of its own";
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && OverlayWait::liveCount() == 0; }));
    settle();
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(requestsSince(held), (Lines{"GET /PHONEBOOKGROUP", "GET /PHONEBOOK"})) << "the book was not read again";
    // The server had not yet deleted it when the book was read.
    EXPECT_EQ(contactNames(), before);

    // The late answer: the delete was made; said, and the book read again shows what the server
    // holds now.
    ASSERT_TRUE(answerLate(held));
    ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(records_->contactKeys("ACME").size(), 1u) << "the server did not delete it late";
    EXPECT_EQ(alertsSince(held), Lines{writeMadeLine()});
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && contactNames().size() == 1; }));
    EXPECT_EQ(contactNames(), Lines{"Ito"});
}

// A refresh whose groups or contacts fail keeps the list the person had (and says the failure);
// the other list, read, is taken.
TEST_F(PhoneBookScreenFlows, AFailedRefreshKeepsTheListThePersonHad) {
    addContact("Abe", "あべ");
    addGroup("Friends");
    show();
    enter();
    struct Case {
        const char* what;
        const char* prefix;
        int skip;  // requests under the prefix let through first
        bool groupsFail;
    };
    // "/PHONEBOOK" is also the groups' prefix: the groups go first and pass.
    const Case cases[] = {{"the contacts fail", "/PHONEBOOK", 1, false}, {"the groups fail", "/PHONEBOOKGROUP", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto contactsBefore = manager_->phoneBookArray();
        const auto groupsBefore = manager_->phoneGroupAllArray();
        ASSERT_EQ(contactsBefore.size(), 1u);
        ASSERT_FALSE(groupsBefore.empty());
        server_->server().setFault(c.prefix, emu::Fault{.status = 500, .times = 1, .skip = c.skip});
        ui::ScreenInspector::clearAlertLog();
        screen->refreshPhoneBookBackGround();
        ASSERT_TRUE(waitUntil([this] { return overlayDone() && !ui::ScreenInspector::presentedAlerts().empty(); }));
        settle();
        EXPECT_EQ(ui::ScreenInspector::presentedAlerts().back().info.message,
                  ns::localizedString("get_phonebookgroup_failed"));
        EXPECT_EQ(contactNames(), Lines{"Abe"});
        if (c.groupsFail) {
            EXPECT_EQ(manager_->phoneGroupAllArray(), groupsBefore) << "the failed read changed the groups";
            EXPECT_NE(manager_->phoneBookArray(), contactsBefore) << "the contacts read were not taken";
        } else {
            EXPECT_EQ(manager_->phoneBookArray(), contactsBefore) << "the failed read changed the book";
            EXPECT_NE(manager_->phoneGroupAllArray(), groupsBefore) << "the groups read were not taken";
        }
        EXPECT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
        settle();
        server_->server().clearFaults();
    }
}

// With the server gone, entering the phone book says so once: the departments' and the groups'
// targets' folder reads beside its refresh say nothing of their own.
TEST_F(PhoneBookScreenFlows, EnteredWithTheServerGoneItSaysSoOnce) {
    addContact("Abe", "あべ");
    addGroup("Friends");
    show();
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    const auto port = static_cast<std::uint16_t>(server_->server().port());
    server_->server().stop();
    // Held, so that no other test process's server takes the port meanwhile.
    const testsupport::PortHold gone(port);
    ASSERT_TRUE(gone.held());
    ui::ScreenInspector::clearAlertLog();
    NeighbourServices::clearRecordedAlerts();
    enter();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !ui::ScreenInspector::presentedAlerts().empty(); }));
    settle();
    // The screens' alerts and the storage client's (which the application shows as alerts too).
    std::vector<std::string> said;
    for (const auto& alert : ui::ScreenInspector::presentedAlerts()) said.push_back(alert.info.title + " / " + alert.info.message);
    for (const auto& alert : NeighbourServices::recordedAlerts())
        said.push_back(alert.title.value_or("") + " / " + alert.message.value_or(""));
    EXPECT_EQ(said, std::vector<std::string>{ns::localizedString("Network Error") + " / " +
                                             ns::localizedString("message_server_unreachable")});
}

TEST_F(PhoneBookScreenFlows, ANewerRefreshWinsOverAnOlderOne) {
    addContact("Old", "おーるど");
    show();
    enter();
    // The first refresh's contacts arrive late; a contact is added before the second starts.
    emu::Fault late;
    late.delaySeconds = 1.5;
    late.times = 1;
    late.method = "GET";
    server_->server().setFault("/PHONEBOOK", late);
    server_->server().setFault("/PHONEBOOKGROUP", emu::Fault{});
    screen->refreshPhoneBookBackGround();
    ui::TestInput::wait(0.3);
    addContact("New", "にゅー");
    screen->refreshPhoneBookBackGround();
    ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
    ui::TestInput::wait(0.2);
    EXPECT_EQ(contactNames(), (Lines{"Old", "New"}));
    EXPECT_EQ(manager_->phoneBookArray().size(), 2u);
}

TEST_F(PhoneBookScreenFlows, SignOutEmptiesBothLists) {
    addContact("Abe", "あべ");
    records_->addCall("ACME", emu::CallEntry{false, "Mon, 13 May 2024 09:00:00 GMT", "Bob", "111", "c1", "ann"});
    show();
    enter();
    ASSERT_EQ(contactNames().size(), 1u);
    ASSERT_EQ(screen->dataArrayPhoneInOut().size(), 1u);
    screen->removeALLTmpPhoneBooksWhenLogout();
    EXPECT_TRUE(screen->dataArray().empty());
    EXPECT_TRUE(screen->dataArrayPhoneInOut().empty());
    EXPECT_TRUE(manager_->phoneBookArray().empty());
    EXPECT_EQ(screen->listTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(PhoneBookScreenFlows, SwitchedOffByPolicy) {
    addContact("Abe", "あべ");
    commonAppDelegate::configDefine()->setDisablePhoneBookAndGroup(1);
    show();
    enter();
    EXPECT_TRUE(screen->dataArray().empty());
    for (const auto& line : requestLines()) EXPECT_EQ(line.find("/PHONEBOOK"), std::string::npos) << line;
    ui::ScreenInspector::clearAlertLog();
    ui::TestInput::tap(screen->buttonNewContact());
    settle();
    ASSERT_FALSE(ui::ScreenInspector::presentedAlerts().empty());
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().back().info.message,
              ns::localizedString("message_capability_not_provided"));
}

// The layout's frames, in both languages, rendered.
TEST_F(PhoneBookScreenFlows, LayoutInJapaneseAndEnglish) {
    addContact("青木", "あおき", text("phonenumber2", "03-1234-5678"));
    addContact("Brown", "brown");
    addGroup("A group with a rather long name that needs to scroll");
    records_->addCall("ACME", emu::CallEntry{false, "Mon, 13 May 2024 09:00:00 GMT", "Bob", "111", "c1", "ann"});
    config_->setShowPhoneIncomingHistory(true);
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        ScopedLanguage scoped(language);
        show();
        enter();
        struct Frame {
            std::shared_ptr<ui::View> view;
            cg::Rect rect;
        };
        const Frame frames[] = {
            {screen->headerToolBar(), {0, 64, 320, 33}},    {screen->kataTabBar(), {0, 97, 320, 41}},
            {screen->listTableView(), {0, 138, 320, 296}},  {screen->eventToolBar(), {0, 434, 320, 40}},
            {screen->phoneInOutTableView(), {0, 474, 320, 260}}, {screen->bottomToolBar(), {0, 736, 320, 40}},
            {screen->buttonNewContact(), {236, 1, 32, 32}}, {screen->buttonEditGroup(), {281.2, 1, 25.6, 32}}};
        for (const auto& f : frames) EXPECT_EQ(f.view->frame(), f.rect);
        EXPECT_EQ(screen->backView()->frame().size, (cg::Size{180, 30}));  // placed by the header bar
        EXPECT_EQ(screen->listTableView()->tag(), 10000);
        EXPECT_EQ(screen->phoneInOutTableView()->tag(), 20000);
        EXPECT_FALSE(screen->phoneGroupSearch()->superview());  // only showSearchBar adds it
        EXPECT_EQ(screen->eventLogSeg()->superview(), screen->eventToolBar());
        const double segmentWidth = screen->eventLogSeg()->frame().width();
        EXPECT_EQ(screen->eventLogSeg()->frame().origin.x, std::floor((320 - segmentWidth) / 2));
        EXPECT_EQ(screen->kataTabBar()->tabItems().size(), std::string(language) == "ja" ? 12u : 28u);
        auto row = std::dynamic_pointer_cast<VHPhoneBookListCell>(
            screen->listTableView()->cellForRowAtIndexPath({0, std::string(language) == "ja" ? 1 : 0}));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->labName()->text(), std::string(language) == "ja" ? "03-1234-5678" : " ");
        manager_->setCurrentGroupIndex(1);
        screen->refreshData();
        EXPECT_GT(screen->backView()->contentSize().width, 180);
        manager_->setCurrentGroupIndex(0);
        screen->refreshData();
        screen->refreshView();
        settle();
        snapshot(*window, std::string("phonebook_") + language + ".png");
        screen->showSearchBar();
        settle();
        snapshot(*window, std::string("phonebook_") + language + "_search_bar.png");
        screen->searchBarCancelButtonClicked(*screen->phoneGroupSearch());
        window->setRootViewController(nullptr);
        settle();
    }
}

}  // namespace
