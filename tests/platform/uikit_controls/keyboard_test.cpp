// The keyboard's four notifications as the memo and chat screens see them: frames in order
// when the focus moves between fields, hides when it leaves, a test-set (undocked) frame.
#include "platform/uikit/controls/Keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::Keyboard;
using ui::TestInput;

// Gives a rectangle as "x,y,WIDTHxHEIGHT", so {0, 416, 1024, 352} reads "0,416,1024x352". An
// absent one reads "none", so a notification without a frame fails as a readable text mismatch and
// the empty optional is not dereferenced.
std::string rectText(const std::optional<cg::Rect>& r) {
    if (!r) return "none";
    std::ostringstream os;
    os << r->origin.x << "," << r->origin.y << "," << r->size.width << "x" << r->size.height;
    return os.str();
}

// Turns each keyboard notification into one line of text, "name begin -> end", appended to notes
// as it is posted. Tests then compare names, frames and order in a single step.
class KeyboardTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The keyboard's state is static and carries over from one test to the next. It is reset
        // before the observers are added, so notes starts with nothing from that step.
        Keyboard::reset();
        for (const char* name : {ui::KeyboardWillShowNotification, ui::KeyboardDidShowNotification,
                                 ui::KeyboardWillHideNotification, ui::KeyboardDidHideNotification}) {
            tokens.emplace_back(center, center.addObserver(name, [this](const ns::Notification& n) {
                // Cuts the prefix, then the suffix: "UIKeyboardWillShowNotification" becomes
                // "WillShowNotification" (20 characters), of which the first 20 - 12 = 8 stay,
                // "WillShow". This relies on the name having both parts.
                std::string shortName = n.name.substr(std::string("UIKeyboard").size());
                shortName = shortName.substr(0, shortName.size() - std::string("Notification").size());
                notes.push_back(
                    shortName + " " +
                    rectText(Keyboard::frameFromUserInfo(n.userInfo, ui::KeyboardFrameBeginUserInfoKey)) +
                    " -> " +
                    rectText(Keyboard::frameFromUserInfo(n.userInfo, ui::KeyboardFrameEndUserInfoKey)));
            }));
        }
        first = std::make_shared<ui::TextField>(cg::Rect{10, 10, 200, 30});
        second = std::make_shared<ui::TextField>(cg::Rect{10, 50, 200, 30});
        memo = std::make_shared<ui::TextView>(cg::Rect{10, 90, 200, 100});
        root->addSubview(first);
        root->addSubview(second);
        root->addSubview(memo);
    }
    void TearDown() override {
        // Focus is given up while the fields, notes and observers still exist, since a hide posted
        // here still runs the callback that writes to notes.
        root->endEditing(true);
        Keyboard::reset();
        InputTest::TearDown();
    }

    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    // The callbacks capture this, so their registrations are held by the fixture itself.
    std::vector<ns::ObserverToken> tokens;
    std::vector<std::string> notes;
    std::shared_ptr<ui::TextField> first, second;
    std::shared_ptr<ui::TextView> memo;
};

// Docked, the keyboard ends at 416 + 352 = 768, which is exactly where the frame below starts:
// showing and hiding move it by its own height and keep its size.
const std::string kDocked = "0,416,1024x352";
const std::string kBelow = "0,768,1024x352";

TEST_F(KeyboardTest, FramesArePostedInOrderAsTheFocusMovesBetweenFields) {
    TestInput::tap(first);
    // No time has passed since the tap, so only the first half of the pair is there, yet the
    // keyboard already counts as visible.
    EXPECT_EQ(notes, (std::vector<std::string>{"WillShow " + kBelow + " -> " + kDocked}));
    EXPECT_TRUE(Keyboard::isVisible());
    TestInput::wait(0.3);  // the animation ends
    TestInput::tap(second);
    TestInput::wait(0.3);
    TestInput::tap(memo);  // an editable text view takes the keyboard too
    // Leaving the last input: the did-show still pending is posted before the hide.
    root->endEditing(true);
    TestInput::wait(0.3);

    // The whole list is compared, so an extra, missing or swapped notification fails. Moving
    // between inputs gives a show pair whose begin and end frames are equal, with no hide in
    // between.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "WillShow " + kBelow + " -> " + kDocked,
                         "DidShow " + kBelow + " -> " + kDocked,
                         "WillShow " + kDocked + " -> " + kDocked,
                         "DidShow " + kDocked + " -> " + kDocked,
                         "WillShow " + kDocked + " -> " + kDocked,
                         "DidShow " + kDocked + " -> " + kDocked,
                         "WillHide " + kDocked + " -> " + kBelow,
                         "DidHide " + kDocked + " -> " + kBelow,
                     }));
    EXPECT_FALSE(Keyboard::isVisible());
    // Once hidden, the keyboard still reports a frame, the one below the screen.
    EXPECT_EQ(rectText(Keyboard::frame()), kBelow);
}

TEST_F(KeyboardTest, ARefusedFocusChangeOrAReadOnlyTextPostsNothing) {
    struct Refuser : ui::TextFieldDelegate {
        bool textFieldShouldBeginEditing(ui::TextField&) override { return false; }
    };
    auto refuser = std::make_shared<Refuser>();
    TestInput::tap(first);
    TestInput::wait(0.3);
    // Drops the show pair of the first tap, so that an empty list proves the refused tap posted
    // nothing.
    notes.clear();
    second->setDelegate(refuser);
    TestInput::tap(second);  // refused: the first field keeps the keyboard
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_TRUE(notes.empty());

    // A selectable text that cannot be edited takes first responder without a keyboard.
    memo->setEditable(false);
    ASSERT_TRUE(memo->becomeFirstResponder());
    TestInput::wait(0.3);
    // The hide pair comes from the first field losing the focus; the read-only view adds no show
    // of its own.
    EXPECT_EQ(notes, (std::vector<std::string>{"WillHide " + kDocked + " -> " + kBelow,
                                               "DidHide " + kDocked + " -> " + kBelow}));
}

TEST_F(KeyboardTest, ATestSetFrameReplacesTheDockedOne) {
    // The begin frame is derived from this one: x and size stay, and y becomes 400 + 368 = 768.
    Keyboard::setFrameOverride(cg::Rect{309, 400, 406, 368});
    TestInput::tap(memo);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "WillShow 309,768,406x368 -> 309,400,406x368");
    EXPECT_EQ(Keyboard::frame().size.width, 406);
    // Removing the override while the keyboard is up does not change the frame it leaves from: the
    // hide below still starts at 309,400 and keeps the 406x368 size.
    Keyboard::setFrameOverride(std::nullopt);
    ASSERT_TRUE(memo->resignFirstResponder());
    // Without the wait the last note would not yet be the DidHide.
    TestInput::wait(0.3);
    EXPECT_EQ(notes.back(), "DidHide 309,400,406x368 -> 309,768,406x368");
}

}  // namespace
}  // namespace uitest
