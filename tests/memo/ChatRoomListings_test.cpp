// The chat listings against the emulator: the rows, times and order of the message listings, the
// refresh with and without a last access time, the room and member rows.
#include <gtest/gtest.h>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/ListingBlocks.h"
#include "Classes/memo/ChatMessageFile.h"
#include "Classes/memo/ChatRoomListings.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/net/Reachability.h"
#include "tests/memo/MemoTestSupport.h"

namespace {

// Checks the listing functions by planting state in the emulator's tree, calling them and
// comparing the rows with what was planted. The fixture makes one chat room, and addMessage writes
// files into its January 2026 folder, which the tests list through kMonth. Rows are matched to
// messages by the key addMessage returns. Some tests also read the recorded requests and the show
// and hide counters of the activity display. Refreshing depends on state in manager_: a listing
// leaves the server's access time there, and a refresh sends it back, so a listing has to come
// first.
class ChatRoomListingsTest : public memotest::MemoServerTest {
protected:
    void SetUp() override {
        MemoServerTest::SetUp();
        tree().addFolder(ann(), "/SHAREFOLDER/Room");
        tree().setChatRoom("ACME", "/Room");
    }
    // Gives 36 characters, "chat" plus 32 fill letters. A message's file name is tag, text, tag,
    // so the text "hello" makes a name of 36 + 5 + 36 = 77 characters.
    static std::string tag(char fill) { return "chat" + std::string(32, fill); }
    // A message file of the room's month folder 2026/01 written at the time, with the body size.
    std::string addMessage(const std::string& name, std::int64_t timeMs, std::size_t size = 10) {
        // The file is stored under /SHAREFILE, but the returned key begins with /CHATPLAIN,
        // because that is the form the rows report as resourcename().
        const std::string path = "/SHAREFILE/Room/.CHAT./2026/01/" + name;
        tree().addFile(ann(), path, std::string(size, 'b'));
        tree().setTimestamp(ann(), path, timeMs);
        return "/CHATPLAIN/Room/.CHAT./2026/01/" + name;
    }
    static constexpr const char* kMonth = "/CHATROOM/Room/.CHAT./2026/01";
    static constexpr std::int64_t kNoon = 1767268800000;  // 2026-01-01 12:00:00 UTC
};

TEST_F(ChatRoomListingsTest, MonthListDropsDeletedMessagesAndTheRefreshKeepsThem) {
    const std::string kept = addMessage(tag('A') + "hello" + tag('A'), kNoon);
    const std::string gone = addMessage(tag('B') + "bye" + tag('B'), kNoon + 1000);
    addMessage("short.txt", kNoon + 2000);

    // Nothing known yet: no refresh request at all.
    manager_->setChatContentLastRequestTime(std::nullopt);
    // Emptied here so that the check below sees only what the refresh itself sends.
    server_->server().clearRequests();
    EXPECT_FALSE(refreshChatRoomLogs(kMonth));
    EXPECT_TRUE(server_->server().requests().empty());

    const auto first = listChatRoomLogs(kMonth, true);
    ASSERT_EQ(first.size(), 3u);
    const auto sent = requests("GET").back();
    EXPECT_EQ(sent.header("x-qvr-api-version"), "2.1");
    EXPECT_EQ(counting_->shows.load(), 1);
    EXPECT_EQ(counting_->hides.load(), 1);
    // The access time the server answered is what the next refresh sends.
    const auto accessTime = manager_->chatContentLastRequestTime();
    ASSERT_TRUE(accessTime);

    // The deletion comes after the access time was taken, so it counts as a change the next
    // refresh has to report.
    ASSERT_EQ(StorageServiceLogic::deleteFile(Path::urlPathFromPath(gone)), 1);
    server_->server().clearRequests();
    // ns::now() is in seconds and the timestamp in milliseconds. The extra 5000 puts the message
    // five seconds ahead, clearly later than the access time, and makes it the newest row of the
    // full list below.
    const std::string added = addMessage(tag('C') + "new" + tag('C'), ns::now() * 1000 + 5000);
    const auto refreshed = refreshChatRoomLogs(kMonth);
    ASSERT_TRUE(refreshed);
    const auto get = requests("GET");
    // addMessage writes straight into the tree, so the single GET recorded is the refresh.
    ASSERT_EQ(get.size(), 1u);
    EXPECT_EQ(get[0].header("x-qvr-last-access-time"), *accessTime);
    std::vector<std::string> names;
    for (const auto& row : *refreshed) names.push_back(row->fileInfo()->displayName().value_or(""));
    // substr(11) cuts "/CHATPLAIN/" from the key, so the deleted row is named by the prefix
    // followed by "Room/.CHAT./2026/01/" and the file name. The deleted row follows the new one.
    EXPECT_EQ(names, (std::vector<std::string>{tag('C') + "new" + tag('C'),
                                               std::string(kDeletedChatMessagePrefix) + gone.substr(11)}));

    // The full list drops the deleted message; newest first; the short name gives a row with
    // neither text nor attachment.
    const auto list = listChatRoomLogs(kMonth, false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->resourcename(), added);
    EXPECT_EQ(list[1]->fileName(), std::nullopt);
    EXPECT_EQ(list[1]->selectFilePath(), std::nullopt);
    EXPECT_EQ(list[2]->fileName(), "hello");
    // A well-formed name without an attachment gives an empty path, whereas the short name above
    // gives no value at all.
    EXPECT_EQ(list[2]->selectFilePath(), "");
    EXPECT_EQ(list[2]->resourcename(), kept);
    EXPECT_TRUE(list[2]->canedit());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ChatRoomListingsTest, RowsShowTheTimeAndSizeAndOrderBySizeTextWithinOneSecond) {
    addMessage(tag('A') + "small" + tag('A'), kNoon, 512);
    addMessage(tag('B') + "large" + tag('B'), kNoon, 1536);
    // A minute earlier, so the time alone puts this row last and its size plays no part.
    addMessage(tag('C') + "earlier" + tag('C'), kNoon - 60000, 1);
    const auto rows = listChatRoomLogs(kMonth, false);
    ASSERT_EQ(rows.size(), 3u);
    // Same second: "...    512 B" sorts after "...    1.5 KB" as text, so it comes first.
    EXPECT_EQ(rows[0]->fileName(), "small");
    EXPECT_EQ(rows[1]->fileName(), "large");
    EXPECT_EQ(rows[2]->fileName(), "earlier");
    const std::string time = rows[0]->displayTime().value_or("");
    // 19 characters of date and time, 4 spaces, then the 5 of "512 B".
    ASSERT_EQ(time.size(), 19u + 4u + 5u) << time;
    EXPECT_EQ(time.substr(19), "    512 B");
    EXPECT_EQ(rows[1]->displayTime().value_or("").substr(19), "    1.5 KB");
    // -1 means the first argument is listed first. The texts are equal up to the size, where '5'
    // is greater than '1', and the greater text leads.
    EXPECT_EQ(chatLogDisplayTimeCompare(rows[0], rows[1]), -1);
    EXPECT_EQ(chatLogDisplayTimeCompare(rows[1], rows[0]), 1);
}

TEST_F(ChatRoomListingsTest, RoomAndMemberRowsAndASilentFailedRoomList) {
    tree().setAcl("ACME", "/Room", {{"ann", "Ann", "1"}, {"zed", "Zed", "0"}});
    const auto rooms = listBinderLogDirectoriesWithActivity("/CHATROOMLIST");
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]->binderName(), "Room");
    EXPECT_EQ(rooms[0]->fileInfo()->fullPath(), "/Room");
    EXPECT_FALSE(rooms[0]->isSelected());
    // year/month/day hour:minute:second, fixed width.
    const std::string update = rooms[0]->updateTime().value_or("");
    // For example "2026/01/01 12:00:00": the first slash is at index 4 and the first colon at
    // index 13.
    ASSERT_EQ(update.size(), 19u) << update;
    EXPECT_EQ(update[4], '/');
    EXPECT_EQ(update[13], ':');
    EXPECT_EQ(requests("GET").back().header("x-qvr-api-version"), "2.1");

    // This listing returns the switched-off member too, so a caller that wants only active members
    // must filter on "flg" itself.
    const auto members = listBinderLogDirectories("/ACL/Room", false);
    ASSERT_EQ(members.size(), 2u);
    for (const auto& member : members) {
        const std::string flg = member->fileInfo()->option()->at("flg").stringValue();
        // Looked up by name, so the test does not depend on the order of the members.
        EXPECT_EQ(flg, member->binderName() == "zed" ? "0" : "1");
    }

    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    EXPECT_TRUE(listBinderLogDirectoriesWithActivity("/CHATROOMLIST").empty());
    // The override is static and would outlast this test, so the network is made reachable again
    // before it ends.
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(counting_->shows.load(), 2);
    // Hides must equal shows even though one listing failed, or the activity display would stay
    // up.
    EXPECT_EQ(counting_->hides.load(), 2);
}

TEST_F(ChatRoomListingsTest, HistoryFoldersListWithFolderKeysAndCreateDayTextNeedsADate) {
    // One message is enough to make both the year folder and the month folder that are listed
    // below.
    addMessage(tag('A') + "x" + tag('A'), kNoon);
    const auto years = listChatFolderWithActivity("/CHATROOM/Room/.CHAT.");
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0]->uk(), "/SHAREFOLDER/Room/.CHAT./2026");
    const auto months = listChatFolderWithActivity("/CHATROOM/Room/.CHAT./2026");
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0]->uk(), "/SHAREFOLDER/Room/.CHAT./2026/01");
    // One show for each of the two folder listings.
    EXPECT_EQ(counting_->shows.load(), 2);
    EXPECT_EQ(counting_->hides.load(), 2);
    EXPECT_EQ(binderCreateDayText(std::nullopt), std::nullopt);
    EXPECT_EQ(binderCreateDayText(std::string("not a date")), std::nullopt);
}

TEST_F(ChatRoomListingsTest, ChatRowsKeepNoBlockOfTheirListingAlive) {
    // A month of more messages than a listing takes from the heap one by one: the rest share a
    // block.
    for (int i = 1; i <= 64; ++i)
        addMessage(tag('F') + "earlier" + std::to_string(i) + tag('F'), kNoon - i * 1000);
    const std::string hello = addMessage(tag('A') + "hello" + tag('A'), kNoon);
    // What follows the closing tag is the attachment's path, percent-encoded:
    // "%2FProjects%2Fplan.pdf" is read back as "/Projects/plan.pdf".
    const std::string attached =
        addMessage(tag('B') + "see" + tag('B') + "%2FProjects%2Fplan.pdf", kNoon + 1000);
    // Counted as a difference from here, so blocks that already live elsewhere do not disturb the
    // checks.
    const std::size_t before = liveListingBlocks();
    namespace K = CommandOptionKey;
    const StorageServiceLogic::OptionDictionary option{{K::kApiVersion, "2.1"}, {K::kIsGetChatList, K::kFlagOn}};
    StorageServiceLogic::FileInfoList records;
    StorageServiceLogic::getFolderInfo(Path::urlPathFromPath(kMonth).value_or(kMonth), records, false,
                                       &option);
    // 64 earlier messages, hello and the one with the attachment.
    ASSERT_EQ(records.size(), 66u);
    // The listing's records share one block while any of them lives.
    EXPECT_EQ(liveListingBlocks(), before + 1);

    // The rows of the month list and of a refresh outlive their listings, not the listings' blocks.
    const auto rows = listChatRoomLogs(kMonth, false);
    const std::string added = addMessage(tag('C') + "new" + tag('C'), ns::now() * 1000 + 5000);
    const auto refreshed = refreshChatRoomLogs(kMonth);
    ASSERT_TRUE(refreshed);
    ASSERT_EQ(rows.size(), 66u);
    // The 66 older messages lie before the access time, so only the new one comes back.
    ASSERT_EQ(refreshed->size(), 1u);
    // records is still held and accounts for the one extra block. A higher count would mean that
    // rows or refreshed keep their own listing's block alive.
    EXPECT_EQ(liveListingBlocks(), before + 1);
    // Releases the last holder of the block while the rows live on, so the checks below read rows
    // whose listing memory is gone.
    records.clear();
    EXPECT_EQ(liveListingBlocks(), before);

    // They show what they showed: text, attachment, time and size, key, permission, the record.
    EXPECT_EQ(rows[0]->resourcename(), attached);
    EXPECT_EQ(rows[0]->fileName(), "see");
    EXPECT_EQ(rows[0]->selectFilePath(), "/Projects/plan.pdf");
    EXPECT_EQ(rows[1]->resourcename(), hello);
    EXPECT_EQ(rows[1]->fileName(), "hello");
    for (const auto& row : rows) {
        EXPECT_EQ(row->displayTime().value_or("").substr(19), "    10 B");
        EXPECT_EQ(row->fileSize(), 10);
        EXPECT_TRUE(row->canedit());
        ASSERT_TRUE(row->fileInfo());
        EXPECT_EQ(row->fileInfo()->uk(), row->resourcename());
        EXPECT_EQ(row->fileInfo()->canEdit(), 1);
        EXPECT_TRUE(row->fileInfo()->timestamp());
    }
    const auto& fresh = *(*refreshed)[0];
    EXPECT_EQ(fresh.resourcename(), added);
    EXPECT_EQ(fresh.fileName(), "new");
    ASSERT_TRUE(fresh.fileInfo());
    // The record keeps the whole file name with its tags, while the row's fileName() is the bare
    // text.
    EXPECT_EQ(fresh.fileInfo()->displayName(), tag('C') + "new" + tag('C'));
    EXPECT_EQ(fresh.fileInfo()->uk(), added);
}

}  // namespace
