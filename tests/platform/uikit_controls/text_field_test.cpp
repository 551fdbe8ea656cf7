// The text field's change path: every user edit through the delegate with its UTF-16 range,
// refusals, the return key, begin/end editing, secure entry and the clear button.

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::TestInput;

struct Change {
    std::size_t location, length;
    std::string replacement;
    bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Change& c) {
    return os << "{" << c.location << "," << c.length << ",\"" << c.replacement << "\"}";
}

class Recorder : public ui::TextFieldDelegate {
public:
    std::vector<Change> changes;
    Log calls;
    bool allowChange = true;
    bool allowBegin = true;
    bool allowEnd = true;
    bool allowClear = true;
    bool answerReturn = true;
    std::function<void(ui::TextField&)> onReturn;

    bool textFieldShouldBeginEditing(ui::TextField&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(ui::TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(ui::TextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(ui::TextField&) override { calls.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, ns::Range r, const std::string& s) override {
        changes.push_back({r.location, r.length, s});
        return allowChange;
    }
    bool textFieldShouldClear(ui::TextField&) override {
        calls.push_back("shouldClear");
        return allowClear;
    }
    bool textFieldShouldReturn(ui::TextField& f) override {
        calls.push_back("shouldReturn");
        if (onReturn) onReturn(f);
        return answerReturn;
    }
};

// The limit rule a form uses: shorter edits always pass, longer ones only within the limit.
class MaxLength : public ui::TextFieldDelegate {
public:
    explicit MaxLength(std::size_t limit) : limit_(limit) {}
    bool textFieldShouldChangeCharactersInRange(ui::TextField& f, ns::Range r,
                                                const std::string& s) override {
        std::size_t now = ns::utf16Length(f.text());
        std::size_t after = now - r.length + ns::utf16Length(s);
        return after <= now || after <= limit_;
    }

private:
    std::size_t limit_;
};

class TextFieldTest : public InputTest {
protected:
    std::shared_ptr<ui::TextField> addField(const cg::Rect& frame = {10, 10, 200, 30}) {
        auto f = std::make_shared<ui::TextField>(frame);
        f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        root->addSubview(f);
        return f;
    }
    // Counts EditingChanged events of a field.
    int watchChanges(const std::shared_ptr<ui::TextField>& f) {
        f->addTarget(
            this, [this](ui::Control&, ui::Event*) { ++edits; }, ui::ControlEvent::EditingChanged);
        return 0;
    }
    int edits = 0;
};

TEST_F(TextFieldTest, TypedPastedAndDeletedTextGoesThroughTheDelegateInUtf16Ranges) {
    auto field = addField();
    auto rec = std::make_shared<Recorder>();
    field->setDelegate(rec);
    watchChanges(field);

    EXPECT_FALSE(TestInput::typeText("x"));                        // nobody is first responder yet
    ASSERT_TRUE(TestInput::typeInto(field, "a\u3042\U0001F600"));  // a, あ, 😀 (two units)
    EXPECT_EQ(field->text(), "a\u3042\U0001F600");
    ASSERT_TRUE(TestInput::deleteBackward());
    ASSERT_TRUE(TestInput::paste("xy\nz"));
    field->setSelectedRange({0, 1});
    ASSERT_TRUE(TestInput::typeText("Z"));

    EXPECT_EQ(
        rec->changes,
        (std::vector<Change>{
            {0, 0, "a"}, {1, 0, "\u3042"}, {2, 0, "\U0001F600"}, {2, 2, ""}, {2, 0, "xy z"}, {0, 1, "Z"}}));
    EXPECT_EQ(field->text(), "Z\u3042xy z");
    EXPECT_EQ(field->selectedRange(), (ns::Range{1, 0}));
    EXPECT_EQ(edits, 6);

    // Setting the text from code asks nobody and sends nothing.
    field->setText("plain");
    EXPECT_EQ(rec->changes.size(), 6u);
    EXPECT_EQ(edits, 6);
}

TEST_F(TextFieldTest, ARefusedEditChangesNothing) {
    auto field = addField();
    auto rec = std::make_shared<Recorder>();
    field->setDelegate(rec);
    field->setText("keep");
    watchChanges(field);
    int posted = 0;
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken token(center, center.addObserver(ui::TextFieldTextDidChangeNotification, field.get(),
                                                       [&](const ns::Notification&) { ++posted; }));

    rec->allowChange = false;
    TestInput::typeInto(field, "ab");
    TestInput::paste("cd");
    TestInput::deleteBackward(2);
    EXPECT_EQ(field->text(), "keep");
    EXPECT_EQ(rec->changes.size(), 5u);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(posted, 0);

    rec->allowChange = true;
    TestInput::typeText("!");
    EXPECT_EQ(field->text(), "keep!");
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(posted, 1);
}

TEST_F(TextFieldTest, AMaximumLengthDelegateCutsTypingAndPastingButNeverDeleting) {
    auto field = addField();
    auto limit = std::make_shared<MaxLength>(5);
    field->setDelegate(limit);
    TestInput::typeInto(field, "abcdefg");
    EXPECT_EQ(field->text(), "abcde");
    TestInput::paste("12345");
    EXPECT_EQ(field->text(), "abcde");
    TestInput::deleteBackward(2);
    EXPECT_EQ(field->text(), "abc");
    TestInput::paste("\U0001F600\U0001F600");  // four units: too long
    EXPECT_EQ(field->text(), "abc");
    TestInput::paste("\U0001F600");
    EXPECT_EQ(field->text(), "abc\U0001F600");
}

TEST_F(TextFieldTest, ReturnAsksTheDelegateAndMayMoveTheFocus) {
    auto first = addField({10, 10, 200, 30});
    auto second = addField({10, 60, 200, 30});
    auto rec = std::make_shared<Recorder>();
    first->setDelegate(rec);
    // The form's rule: return moves on to the next field and answers false.
    rec->answerReturn = false;
    rec->onReturn = [&](ui::TextField& f) {
        f.resignFirstResponder();
        second->becomeFirstResponder();
    };
    int exits = 0;
    first->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { ++exits; }, ui::ControlEvent::EditingDidEndOnExit);

    TestInput::typeInto(first, "ab\ncd");
    EXPECT_EQ(first->text(), "ab");
    EXPECT_EQ(second->text(), "cd");
    EXPECT_TRUE(second->isFirstResponder());
    EXPECT_EQ(exits, 0);

    // Answering true sends EditingDidEndOnExit, and a field with such a target resigns.
    rec->onReturn = nullptr;
    rec->answerReturn = true;
    TestInput::tap(first);
    ASSERT_TRUE(first->isFirstResponder());
    TestInput::pressReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_EQ(first->text(), "ab");
}

TEST_F(TextFieldTest, BeginAndEndEditingFollowTheDelegate) {
    auto a = addField({10, 10, 200, 30});
    auto b = addField({10, 60, 200, 30});
    auto rec = std::make_shared<Recorder>();
    a->setDelegate(rec);
    Log events;
    a->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { events.push_back("begin"); },
        ui::ControlEvent::EditingDidBegin);
    a->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { events.push_back("end"); }, ui::ControlEvent::EditingDidEnd);

    rec->allowBegin = false;
    TestInput::tap(a);
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(rec->calls, (Log{"shouldBegin"}));

    rec->allowBegin = true;
    TestInput::tap(a);
    EXPECT_TRUE(a->isEditing());
    rec->allowEnd = false;
    TestInput::tap(b);  // a refuses to let go
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_FALSE(b->isFirstResponder());
    rec->allowEnd = true;
    TestInput::tap(b);
    EXPECT_TRUE(b->isFirstResponder());
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(rec->calls,
              (Log{"shouldBegin", "shouldBegin", "didBegin", "shouldEnd", "shouldEnd", "didEnd"}));
    EXPECT_EQ(events, (Log{"begin", "end"}));

    // A disabled field takes no focus.
    b->resignFirstResponder();
    a->setEnabled(false);
    TestInput::tap(a);
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_FALSE(TestInput::typeText("x"));
}

TEST_F(TextFieldTest, SecureEntryReplacesTheWholeTextOnItsFirstEditAndOffersNoCopy) {
    auto field = addField();
    auto rec = std::make_shared<Recorder>();
    field->setDelegate(rec);
    field->setSecureTextEntry(true);
    field->setText("old");
    TestInput::typeInto(field, "n");
    TestInput::typeText("e");
    EXPECT_EQ(field->text(), "ne");
    EXPECT_EQ(rec->changes, (std::vector<Change>{{0, 3, "n"}, {1, 0, "e"}}));
    field->setSelectedRange({0, 2});
    EXPECT_FALSE(field->canPerformAction("copy:", nullptr));
    ui::Pasteboard::general().setString("pasted");
    EXPECT_TRUE(field->canPerformAction("paste:", nullptr));
}

TEST_F(TextFieldTest, TheClearButtonAsksShouldClearButNotTheChangeCheck) {
    auto field = addField();
    auto rec = std::make_shared<Recorder>();
    field->setDelegate(rec);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    watchChanges(field);
    TestInput::typeInto(field, "abc");
    ASSERT_TRUE(field->isClearButtonVisible());
    cg::Rect clear = field->clearButtonRectForBounds(field->bounds());
    EXPECT_LT(field->textRectForBounds(field->bounds()).maxX(), clear.minX());

    rec->allowClear = false;
    TestInput::tap(field, clear.center());
    EXPECT_EQ(field->text(), "abc");
    rec->allowClear = true;
    TestInput::tap(field, clear.center());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(rec->changes.size(), 3u);  // only the typing
    EXPECT_EQ(edits, 4);
    EXPECT_FALSE(field->isClearButtonVisible());
}

TEST_F(TextFieldTest, ATapOutsideRecognizerLeavesTheFieldsOwnTapsAlone) {
    auto form = std::make_shared<ui::View>(cg::Rect{0, 0, 400, 300});
    root->addSubview(form);
    auto field = std::make_shared<ui::TextField>(cg::Rect{10, 10, 200, 30});
    form->addSubview(field);
    int outside = 0;
    auto dismiss = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) {
        ++outside;
        form->endEditing(true);
    });
    form->addGestureRecognizer(dismiss);

    TestInput::tap(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(outside, 0);
    TestInput::wait(1);
    TestInput::tap(form, {300, 200});
    EXPECT_EQ(outside, 1);
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldTest, ACustomFieldWithoutEditMenuCannotBePastedInto) {
    class NoMenuField : public ui::TextField {
    public:
        using TextField::TextField;
        bool canPerformAction(const std::string&, ui::Responder*) const override { return false; }
    };
    auto field = std::make_shared<NoMenuField>(cg::Rect{10, 10, 200, 30});
    root->addSubview(field);
    TestInput::typeInto(field, "ok");
    EXPECT_FALSE(TestInput::paste("pasted"));
    EXPECT_EQ(field->text(), "ok");
}

}  // namespace
}  // namespace uitest
