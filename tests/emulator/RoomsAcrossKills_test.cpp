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

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace

TEST(RoomsAcrossKillsTest, ARoomsNodesStayItsMembersAfterAKill) {
    struct Change {
        const char* what;
        std::function<emu::TreeError(emu::FolderTree&)> run;
        std::string after;  // the node's path once changed
    };
    const emu::NodeAttributes by{.author = "alice"};
    const std::vector<Change> changes = {
        {"a message deleted into the trash",
         [&](emu::FolderTree& t) { return t.remove(kMember, "/SHAREFILE/P/Room/.CHAT./2026/01/m.txt", by); },
         "/SHAREFILE/P/.Trash./m.txt"},
        {"an attachment deleted into the trash",
         [&](emu::FolderTree& t) { return t.remove(kMember, "/SHAREFILE/P/Room/Attachment_Folder/pic.txt", by); },
         "/SHAREFILE/P/.Trash./pic.txt"},
        {"a room's folder moved", [](emu::FolderTree& t) { return t.move(kMember, "/SHAREFOLDER/P/Room", "/SHAREFOLDER/Q/Room", false, std::nullopt); },
         "/SHAREFILE/Q/Room/.CHAT./2026/01/m.txt"},
    };
    testsupport::TempDir seeded;
    seedRoom(seeded.str());
    for (const bool whileSaving : {false, true}) {
        for (const auto& change : changes) {
            const std::string when = whileSaving ? " (killed while its index was written)" : " (killed once answered)";
            SCOPED_TRACE(change.what + when);
            testsupport::TempDir dir;
            std::filesystem::copy(seeded.path(), dir.path(), std::filesystem::copy_options::recursive);
            int signal[2];
            ASSERT_EQ(::pipe(signal), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(signal[0]);
                emu::FolderTree tree(dir.str());
                tree.find(kMember, "/SHAREFOLDER/P");
                tree.flushIndex();
                if (whileSaving) {
                    // The change's round of the saver tells it has begun, then never writes.
                    tree.setSavePauseForTesting([fd = signal[1]] {
                        (void)::write(fd, "p", 1);
                        for (;;) ::pause();
                    });
                }
                const bool done = change.run(tree) == emu::TreeError::None;
                (void)::write(signal[1], done ? "a" : "f", 1);
                for (;;) ::pause();
            }
            ::close(signal[1]);
            const char wanted = whileSaving ? 'p' : 'a';
            char got = 0;
            while ((got = readSignal(signal[0])) != 0 && got != wanted && got != 'f') {
            }
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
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
