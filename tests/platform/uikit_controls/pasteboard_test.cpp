// Copy and paste through the general pasteboard: a field's selection copied and pasted into
// another, "paste:" offered only when there is text to paste, typed values as the device-id
// screen stores them, and a desktop host that supplies and hears the contents.
#include "platform/uikit/Pasteboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::Pasteboard;
using ui::TestInput;

class PasteboardTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ui::Keyboard::reset();
        board.setHost(nullptr);
        board.clear();
        from = std::make_shared<ui::TextField>(cg::Rect{10, 10, 200, 30});
        to = std::make_shared<ui::TextField>(cg::Rect{10, 50, 200, 30});
        root->addSubview(from);
        root->addSubview(to);
    }
    void TearDown() override {
        board.setHost(nullptr);
        board.clear();
        InputTest::TearDown();
        ui::Keyboard::reset();
    }

    Pasteboard& board = Pasteboard::general();
    std::shared_ptr<ui::TextField> from, to;
};

TEST_F(PasteboardTest, CopyFromOneFieldAndPasteIntoAnother) {
    from->setText("hello world");
    TestInput::tap(from);
    EXPECT_FALSE(TestInput::paste());  // nothing to paste yet
    EXPECT_FALSE(from->canPerformAction("paste:", nullptr));

    from->setSelectedRange({6, 5});
    const auto before = board.changeCount();
    ASSERT_TRUE(TestInput::copy());
    EXPECT_EQ(board.string(), "world");
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_EQ(from->text(), "hello world");

    TestInput::tap(to);
    EXPECT_TRUE(to->canPerformAction("paste:", nullptr));
    ASSERT_TRUE(TestInput::paste());
    ASSERT_TRUE(TestInput::paste());
    EXPECT_EQ(to->text(), "worldworld");

    // Cut takes the selection away and leaves it on the pasteboard.
    to->setSelectedRange({0, 5});
    ASSERT_TRUE(TestInput::cut());
    EXPECT_EQ(to->text(), "world");
    EXPECT_EQ(board.strings(), (std::vector<std::string>{"world"}));
}

TEST_F(PasteboardTest, SecureFieldsDoNotCopyAndTextViewsPasteLineBreaks) {
    from->setSecureTextEntry(true);
    from->setText("secret");
    TestInput::tap(from);
    from->setSelectedRange({0, 6});
    EXPECT_FALSE(TestInput::copy());
    EXPECT_FALSE(board.hasStrings());

    auto memo = std::make_shared<ui::TextView>(cg::Rect{10, 90, 200, 100});
    root->addSubview(memo);
    TestInput::tap(memo);
    ASSERT_TRUE(TestInput::paste("line 1\nline 2"));  // fills the pasteboard, then pastes
    EXPECT_EQ(memo->text(), "line 1\nline 2");
    EXPECT_EQ(board.string(), "line 1\nline 2");
}

TEST_F(PasteboardTest, TypedValuesAndItems) {
    // The device-id screen's way: a value of the UTF-8 text type reads back as the string.
    board.setValue(ns::Value("DEV-1234"), ui::PasteboardTypeUTF8PlainText);
    EXPECT_EQ(board.string(), "DEV-1234");
    EXPECT_EQ(board.pasteboardTypes(), (std::vector<std::string>{"public.utf8-plain-text"}));
    auto bytes = board.dataForPasteboardType(ui::PasteboardTypeUTF8PlainText);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "DEV-1234");

    // A non-text value is no string, and pasting is not offered for it.
    board.setData(ns::Data{0x89, 0x50, 0x4E, 0x47}, "public.png");
    EXPECT_FALSE(board.string());
    EXPECT_FALSE(board.hasStrings());
    EXPECT_TRUE(board.containsPasteboardType("public.png"));
    TestInput::tap(to);
    EXPECT_FALSE(to->canPerformAction("paste:", nullptr));

    board.setStrings({"a", "b"});
    EXPECT_EQ(board.numberOfItems(), 2u);
    EXPECT_EQ(board.string(), "a");
    board.clear();
    EXPECT_EQ(board.numberOfItems(), 0u);
    EXPECT_FALSE(board.valueForPasteboardType(ui::PasteboardTypeUTF8PlainText));
}

TEST_F(PasteboardTest, ADesktopHostHearsChangesAndSuppliesTheContents) {
    struct Host : Pasteboard::Host {
        std::vector<std::string> published;
        std::optional<std::string> desktop;
        void pasteboardDidChange(const std::vector<Pasteboard::Item>& items) override {
            published.push_back(items.empty() ? "<empty>" : items.front().begin()->second.stringValue());
        }
        std::optional<std::vector<Pasteboard::Item>> currentItems() override {
            if (!desktop) return std::nullopt;
            return std::vector<Pasteboard::Item>{{{ui::PasteboardTypeUTF8PlainText, ns::Value(*desktop)}}};
        }
    };
    auto host = std::make_shared<Host>();
    board.setHost(host);
    board.setString("ours");
    EXPECT_EQ(host->published, (std::vector<std::string>{"ours"}));
    EXPECT_EQ(board.string(), "ours");  // the desktop has nothing to say

    host->desktop = "copied elsewhere";
    TestInput::tap(to);
    ASSERT_TRUE(TestInput::paste());
    EXPECT_EQ(to->text(), "copied elsewhere");
}

}  // namespace
}  // namespace uitest
