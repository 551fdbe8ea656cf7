// The input files a test plays into cloud-client.
#include "app/InputScript.h"

#include <gtest/gtest.h>

namespace {

using host::HostEvent;
using Kind = host::HostEvent::Kind;

TEST(InputScriptTest, CommandsBecomeWindowEvents) {
    // This window is twice 1024 by 768 in each direction, so script positions come out doubled:
    // tap 10 20 arrives at 20, 40, and move 110 100 has x 220.
    host::Viewport viewport(2048, 1536);
    auto script = host::parseInputScript(
        "# a comment\n\ntap 10 20\ndown 100 100 pinch\nmove 110 100\nup\nwheel 5 6 -2\ntext two words\nkey "
        "backspace\nkey selectall\nwait 2.5\nclose\n",
        viewport);
    ASSERT_EQ(script.error, "");
    // Ten commands make eleven events, because tap becomes a press and a release. The comment and
    // the blank line make none.
    ASSERT_EQ(script.events.size(), 11u);
    EXPECT_EQ(script.events[0].kind, Kind::PointerDown);
    EXPECT_EQ(script.events[0].x, 20);
    EXPECT_EQ(script.events[0].y, 40);
    EXPECT_EQ(script.events[1].kind, Kind::PointerUp);
    // The pinch word marks the press it is written on; an ordinary tap leaves the flag off.
    EXPECT_TRUE(script.events[2].pinch);
    EXPECT_FALSE(script.events[0].pinch);
    EXPECT_EQ(script.events[3].kind, Kind::PointerMove);
    EXPECT_EQ(script.events[3].x, 220);
    EXPECT_EQ(script.events[4].kind, Kind::PointerUp);
    EXPECT_EQ(script.events[5].kind, Kind::Wheel);
    // Wheel steps are a count, not a position, so the viewport's scale leaves them at -2.
    EXPECT_EQ(script.events[5].wheelY, -2);
    EXPECT_EQ(script.events[6].text, "two words");
    EXPECT_EQ(script.events[7].key, host::HostKey::Backspace);
    EXPECT_EQ(script.events[8].key, host::HostKey::SelectAll);
    EXPECT_EQ(script.events[9].kind, Kind::Wait);
    EXPECT_EQ(script.events[9].seconds, 2.5);
    EXPECT_EQ(script.events[10].kind, Kind::Quit);

    // The navigation keys and the window's state.
    auto more = host::parseInputScript("key tab\nkey backtab\nkey escape\nkey delete\nminimise\nrestore\nblur\nfocus\n",
                                       viewport);
    ASSERT_EQ(more.error, "");
    // Each of these commands makes exactly one event, which lets the checks go by index.
    ASSERT_EQ(more.events.size(), 8u);
    EXPECT_EQ(more.events[0].key, host::HostKey::Tab);
    EXPECT_EQ(more.events[1].key, host::HostKey::BackTab);
    EXPECT_EQ(more.events[2].key, host::HostKey::Escape);
    EXPECT_EQ(more.events[3].key, host::HostKey::Delete);
    EXPECT_EQ(more.events[4].kind, Kind::Minimised);
    EXPECT_EQ(more.events[5].kind, Kind::Restored);
    EXPECT_EQ(more.events[6].kind, Kind::FocusLost);
    EXPECT_EQ(more.events[7].kind, Kind::FocusGained);

    // A picture taken mid-script: the rest of the line is the file, blanks inside kept.
    auto shots = host::parseInputScript("shot /tmp/a b.png \r\nshot c.png\n", viewport);
    ASSERT_EQ(shots.error, "");
    ASSERT_EQ(shots.events.size(), 2u);
    EXPECT_EQ(shots.events[0].kind, Kind::Shot);
    // The blank and the carriage return at the end are cut, so a script with Windows line ends
    // names the same file.
    EXPECT_EQ(shots.events[0].text, "/tmp/a b.png");
    EXPECT_EQ(shots.events[1].text, "c.png");

    // Steps that wait for a state: its kind, the time-out (120 s unless given), the line.
    auto awaits = host::parseInputScript(
        "await signed-in\n# the form\nawait 30 idle\nawait text  Loading... \r\nwindow-shot w.png\n", viewport);
    ASSERT_EQ(awaits.error, "");
    ASSERT_EQ(awaits.events.size(), 4u);
    EXPECT_EQ(awaits.events[0].kind, Kind::Await);
    EXPECT_EQ(awaits.events[0].awaited, host::HostEvent::Awaited::SignedIn);
    // No time-out was written, so the default applies; the next step's 30 replaces it.
    EXPECT_EQ(awaits.events[0].seconds, host::kAwaitSeconds);
    EXPECT_EQ(awaits.events[0].line, 1);
    EXPECT_EQ(awaits.events[1].awaited, host::HostEvent::Awaited::Idle);
    EXPECT_EQ(awaits.events[1].seconds, 30);
    EXPECT_EQ(awaits.events[1].line, 3);
    EXPECT_EQ(awaits.events[2].awaited, host::HostEvent::Awaited::Text);
    // The awaited text loses the extra blank before it as well as the blank and carriage return
    // after it.
    EXPECT_EQ(awaits.events[2].text, "Loading...");
    EXPECT_EQ(awaits.events[3].kind, Kind::WindowShot);
    EXPECT_EQ(awaits.events[3].text, "w.png");
}

TEST(InputScriptTest, ABadLineIsNamed) {
    // The viewport's size does not matter here, since no position is checked.
    host::Viewport viewport;
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"tap 1\n", "line 1: tap needs X and Y"},
        {"tap 1 2\nwheel 1 2\n", "line 2: wheel needs X, Y and steps"},
        {"key f13\n", "line 1: unknown key \"f13\""},
        {"jump 1 2\n", "line 1: unknown command \"jump\""},
        {"wait\n", "line 1: wait needs seconds from 0 to 600"},
        {"wait -1\n", "line 1: wait needs seconds from 0 to 600"},
        {"shot\n", "line 1: shot needs a file name"},
        {"shot   \r\n", "line 1: shot needs a file name"},
        {"window-shot\n", "line 1: window-shot needs a file name"},
        {"await\n", "line 1: await needs signed-in, idle or text TEXT"},
        {"await later\n", "line 1: await needs signed-in, idle or text TEXT"},
        {"await text \n", "line 1: await text needs the text"},
        {"await idle now\n", "line 1: await: unexpected \"now\""},
        {"await 0 idle\n", "line 1: await's time-out must be seconds above 0 up to 600"},
        {"await 601 idle\n", "line 1: await's time-out must be seconds above 0 up to 600"},
        {"await 5s idle\n", "line 1: await's time-out must be seconds above 0 up to 600"},
    };
    for (const auto& c : cases) {
        auto script = host::parseInputScript(c.text, viewport);
        EXPECT_EQ(script.error, c.error);
        // One bad line discards everything, even the valid tap before the bad wheel, so a script
        // is never half played.
        EXPECT_TRUE(script.events.empty());
    }
}

}  // namespace
