// The text view's change path, editability and its scrolling to the caret.

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::TestInput;

class Watcher : public ui::TextViewDelegate {
public:
    Log calls;
    bool refuseLineBreaks = false;
    bool allowBegin = true;
    bool textViewShouldBeginEditing(ui::TextView&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textViewDidBeginEditing(ui::TextView&) override { calls.push_back("didBegin"); }
    void textViewDidEndEditing(ui::TextView&) override { calls.push_back("didEnd"); }
    bool textViewShouldChangeTextInRange(ui::TextView&, ns::Range r, const std::string& s) override {
        calls.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " " +
                        (s == "\n" ? "\\n" : s));
        return !(refuseLineBreaks && s == "\n");
    }
    void textViewDidChange(ui::TextView& v) override { calls.push_back("didChange " + v.text()); }
};

class TextViewTest : public InputTest {};

TEST_F(TextViewTest, EditsGoThroughTheDelegateLineBreaksIncluded) {
    auto view = std::make_shared<ui::TextView>(cg::Rect{0, 0, 200, 100});
    root->addSubview(view);
    auto watcher = std::make_shared<Watcher>();
    view->setDelegate(watcher);
    view->setText("ab");

    TestInput::typeInto(view, "c\n");
    TestInput::deleteBackward();
    watcher->refuseLineBreaks = true;
    TestInput::pressReturn();
    EXPECT_EQ(view->text(), "abc");
    EXPECT_EQ(watcher->calls,
              (Log{"shouldBegin", "didBegin", "change 2,0 c", "didChange abc", "change 3,0 \\n",
                   "didChange abc\n", "change 3,1 ", "didChange abc", "change 3,0 \\n"}));

    view->resignFirstResponder();
    EXPECT_EQ(watcher->calls.back(), "didEnd");
}

TEST_F(TextViewTest, ANonEditableViewTakesNoKeystrokes) {
    auto view = std::make_shared<ui::TextView>(cg::Rect{0, 0, 200, 100});
    root->addSubview(view);
    auto watcher = std::make_shared<Watcher>();
    view->setDelegate(watcher);
    view->setText("fixed");
    view->setEditable(false);
    TestInput::tap(view);
    EXPECT_FALSE(TestInput::typeText("x"));
    EXPECT_TRUE(view->becomeFirstResponder());  // still selectable
    EXPECT_TRUE(TestInput::typeText("x"));      // offered, but ignored
    EXPECT_EQ(view->text(), "fixed");
    EXPECT_TRUE(watcher->calls.empty());
    EXPECT_FALSE(view->canPerformAction("paste:", nullptr));

    view->resignFirstResponder();
    view->setEditable(true);
    watcher->allowBegin = false;
    TestInput::tap(view);
    EXPECT_FALSE(view->isFirstResponder());
}

TEST_F(TextViewTest, TypingPastTheBottomScrollsTheCaretIntoView) {
    auto view = std::make_shared<ui::TextView>(cg::Rect{0, 0, 200, 60});
    root->addSubview(view);
    int posted = 0;
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken token(center, center.addObserver(ui::TextViewTextDidChangeNotification, view.get(),
                                                       [&](const ns::Notification&) { ++posted; }));
    const double line = view->font().lineHeight();
    const double empty = view->contentSize().height;
    TestInput::typeInto(view, "1\n2\n3\n4\n5\n6");
    EXPECT_EQ(posted, 11);
    EXPECT_NEAR(view->contentSize().height, empty + 5 * line, 1.0);
    EXPECT_GT(view->contentOffset().y, 0);
    // Scrolled just enough: the caret's line ends at the bottom edge.
    cg::Rect caret = view->caretRectForPosition(ns::utf16Length(view->text()));
    EXPECT_NEAR(caret.maxY(), 60, 1e-6);
    EXPECT_NEAR(caret.minY(), 60 - line, 1e-6);
}

}  // namespace
}  // namespace uitest
