// What the emulator keeps across a kill: a change to a room's messages, attachments or folder is
// answered only once the access lists that keep it the room's members' are on disk, and a node
// that a kill left without its list (the disk changed, the index not yet) is kept to nobody
// rather than opened to the whole company. A change of attributes alone (a lock) is kept too.
//
// The kill is real: the change runs in a child process, which is killed (SIGKILL) right after it
// answered, or while its index is being written; the next start is a fresh tree on the same data
// folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/FolderTree.h"
#include "tools/emulator/RoomAccess.h"

namespace {

const emu::UserRef kMember{"DEMO", "alice"};
const emu::UserRef kOutsider{"DEMO", "bob"};

// Reads one byte from fd, waiting at most a generous minute; 0 when none came.
char readSignal(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return 0;
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

void seedRoom(const std::string& dataDir) {
    emu::FolderTree tree(dataDir);
    tree.addFolder(kMember, "/SHAREFOLDER/P");
    tree.addFolder(kMember, "/SHAREFOLDER/Q");
    tree.addFolder(kMember, "/SHAREFOLDER/P/Room");
    tree.setChatRoom("DEMO", "/P/Room");
    tree.setAcl("DEMO", "/P/Room", {{"alice", "Alice Example", "1"}});
    tree.addFile(kMember, "/SHAREFILE/P/Room/.CHAT./2026/01/m.txt", "for the room only");
    tree.addFile(kMember, "/SHAREFILE/P/Room/Attachment_Folder/pic.txt", "the room's picture");
    // A larger index, written for a while after each change.
    for (int i = 0; i < 400; ++i) tree.addFile(kMember, "/SHAREFILE/Q/bulk/f" + std::to_string(i) + ".txt", "x");
    tree.flushIndex();
}

struct RoomChange {
    const char* what;
    std::function<emu::TreeError(emu::FolderTree&)> run;
    std::string after;  // the node's path once changed
};

const std::vector<RoomChange>& roomChanges() {
    static const emu::NodeAttributes by{.author = "alice"};
    static const std::vector<RoomChange> changes = {
        {"a message deleted into the trash",
         [&](emu::FolderTree& t) { return t.remove(kMember, "/SHAREFILE/P/Room/.CHAT./2026/01/m.txt", by); },
         "/SHAREFILE/P/.Trash./m.txt"},
        {"an attachment deleted into the trash",
         [&](emu::FolderTree& t) { return t.remove(kMember, "/SHAREFILE/P/Room/Attachment_Folder/pic.txt", by); },
         "/SHAREFILE/P/.Trash./pic.txt"},
        {"a room's folder moved", [](emu::FolderTree& t) { return t.move(kMember, "/SHAREFOLDER/P/Room", "/SHAREFOLDER/Q/Room", false, std::nullopt); },
         "/SHAREFILE/Q/Room/.CHAT./2026/01/m.txt"},
    };
    return changes;
}

// The environment that turns this test program into the changing process the kill test starts
// (a fresh process, see tests/support/ChildProcess.h).
constexpr const char* kChangeChildTest = "RoomsAcrossKillsChild.ChangesTheRoomUntilKilled";
constexpr const char* kChangeChildFolder = "ROOMS_ACROSS_KILLS_FOLDER";
constexpr const char* kChangeChildChange = "ROOMS_ACROSS_KILLS_CHANGE";
constexpr const char* kChangeChildWhileSaving = "ROOMS_ACROSS_KILLS_WHILE_SAVING";
constexpr const char* kChangeChildSignal = "ROOMS_ACROSS_KILLS_SIGNAL_FD";

}  // namespace

// The changing process: makes the change named in its environment on the tree there, tells how
// far it got on the descriptor named there, and waits to be killed.
TEST(RoomsAcrossKillsChild, ChangesTheRoomUntilKilled) {
    const char* folder = std::getenv(kChangeChildFolder);
    const char* index = std::getenv(kChangeChildChange);
    const char* whileSavingText = std::getenv(kChangeChildWhileSaving);
    const char* signalText = std::getenv(kChangeChildSignal);
    if (!folder || !index || !whileSavingText || !signalText) GTEST_SKIP() << "started by ARoomsNodesStayItsMembersAfterAKill only";
    const int signal = std::atoi(signalText);
    const auto& change = roomChanges().at(static_cast<std::size_t>(std::atoi(index)));
    emu::FolderTree tree(folder);
    tree.find(kMember, "/SHAREFOLDER/P");
    tree.flushIndex();
    if (std::string(whileSavingText) == "1") {
        // The change's round of the saver tells it has begun, then never writes.
        tree.setSavePauseForTesting([signal] {
            (void)::write(signal, "p", 1);
            for (;;) ::pause();
        });
    }
    const bool done = change.run(tree) == emu::TreeError::None;
    (void)::write(signal, done ? "a" : "f", 1);
    for (;;) ::pause();
}

TEST(RoomsAcrossKillsTest, ARoomsNodesStayItsMembersAfterAKill) {
    const auto& changes = roomChanges();
    testsupport::TempDir seeded;
    seedRoom(seeded.str());
    for (const bool whileSaving : {false, true}) {
        for (std::size_t index = 0; index < changes.size(); ++index) {
            const auto& change = changes[index];
            const std::string when = whileSaving ? " (killed while its index was written)" : " (killed once answered)";
            SCOPED_TRACE(change.what + when);
            testsupport::TempDir dir;
            std::filesystem::copy(seeded.path(), dir.path(), std::filesystem::copy_options::recursive);
            int signal[2];
            ASSERT_EQ(::pipe(signal), 0);
            const pid_t child = testsupport::startTestCopy(
                kChangeChildTest, {std::string(kChangeChildFolder) + "=" + dir.str(),
                                   std::string(kChangeChildChange) + "=" + std::to_string(index),
                                   std::string(kChangeChildWhileSaving) + "=" + (whileSaving ? "1" : "0"),
                                   std::string(kChangeChildSignal) + "=" + std::to_string(signal[1])});
            ::close(signal[1]);
            if (child <= 0) ::close(signal[0]);
            ASSERT_GT(child, 0);
            const char wanted = whileSaving ? 'p' : 'a';
            char got = 0;
            while ((got = readSignal(signal[0])) != 0 && got != wanted && got != 'f') {
            }
            ::kill(child, SIGKILL);
            (void)testsupport::waitForChild(child);
            ::close(signal[0]);
            ASSERT_EQ(got, wanted) << "the change did not get as far as asked";

            emu::FolderTree restarted(dir.str());
            ASSERT_TRUE(restarted.find(kMember, change.after)) << "the change did not reach the disk";
            EXPECT_TRUE(emu::roomAccess(restarted, kOutsider, {{change.after, emu::Reach::Node}}).refusal)
                << "an outsider reaches the room's node after the restart";
            if (!whileSaving) {
                EXPECT_FALSE(emu::roomAccess(restarted, kMember, {{change.after, emu::Reach::Node}}).refusal)
                    << "the room's member lost the node";
            }
        }
    }
}

// A change made through updateAttributes alone (a lock) is written to the index, and kept when
// the tree starts again.
TEST(RoomsAcrossKillsTest, AChangeOfAttributesAloneIsKeptAcrossARestart) {
    testsupport::TempDir dir;
    {
        emu::FolderTree tree(dir.str());
        tree.addFile(kMember, "/FILE/a.txt", "x");
        tree.flushIndex();
        ASSERT_TRUE(tree.updateAttributes(kMember, "/FILE/a.txt", [](emu::NodeAttributes& a) {
            a.lockUserId = "alice";
            a.lockUserName = "Alice Example";
        }));
    }
    emu::FolderTree again(dir.str());
    const auto node = again.find(kMember, "/FILE/a.txt");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->attributes.lockUserId, "alice");
    EXPECT_EQ(node->attributes.lockUserName, "Alice Example");
}
