// The search bar as the list screens drive it: shown and given the keyboard, typed into,
// searched with the keyboard's search key, resigned (its cancel button disabling, as on the
// platform) and re-enabled by walking its subviews, then cancelled.
#include "platform/uikit/controls/SearchBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::TestInput;

class SearchRecorder : public ui::SearchBarDelegate {
public:
    Log calls;
    bool allowChange = true;
    std::function<void(ui::SearchBar&)> onSearch;
    std::function<void(ui::SearchBar&)> onCancel;

    bool searchBarShouldBeginEditing(ui::SearchBar&) override {
        calls.push_back("shouldBegin");
        return true;
    }
    void searchBarTextDidBeginEditing(ui::SearchBar&) override { calls.push_back("didBegin"); }
    bool searchBarShouldEndEditing(ui::SearchBar&) override {
        calls.push_back("shouldEnd");
        return true;
    }
    void searchBarTextDidEndEditing(ui::SearchBar&) override { calls.push_back("didEnd"); }
    bool searchBarShouldChangeTextInRange(ui::SearchBar&, ns::Range, const std::string&) override {
        return allowChange;
    }
    void searchBarTextDidChange(ui::SearchBar&, const std::string& text) override {
        calls.push_back("change " + text);
    }
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override {
        calls.push_back("search " + bar.text());
        if (onSearch) onSearch(bar);
    }
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override {
        calls.push_back("cancel");
        if (onCancel) onCancel(bar);
    }
};

// What a screen does to keep the cancel button usable after the bar resigned: the first
// button among the subviews of the bar's first subview is enabled.
void enableCancelButton(ui::SearchBar& bar) {
    const auto& top = bar.subviews();
    const auto& views = top.empty() ? top : top.front()->subviews();
    for (const auto& v : views) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(v)) {
            button->setEnabled(true);
            return;
        }
    }
}

class SearchBarTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ui::Keyboard::reset();
        bar = ui::SearchBar::make({0, 108, 320, 44});
        bar->setShowsCancelButton(true);
        bar->setPlaceholder("word_binder_search");
        bar->setDelegate(recorder);
        root->addSubview(bar);
        root->layoutIfNeeded();
    }

    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<SearchRecorder> recorder = std::make_shared<SearchRecorder>();
};

TEST_F(SearchBarTest, TheFieldAndTheCancelButtonAreRealSubviewsInThatOrder) {
    ASSERT_EQ(bar->subviews().size(), 1u);
    const auto& parts = bar->subviews().front()->subviews();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], bar->searchTextField());
    EXPECT_EQ(parts[1], bar->cancelButton());
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    // The field leaves room for the button on its right.
    EXPECT_LE(bar->searchTextField()->frame().maxX(), bar->cancelButton()->frame().minX());
    EXPECT_EQ(bar->searchTextField()->placeholder(), "word_binder_search");

    bar->setShowsCancelButton(false);
    root->layoutIfNeeded();
    EXPECT_TRUE(bar->cancelButton()->isHidden());
    EXPECT_EQ(bar->sizeThatFits({500, 0}), (cg::Size{500, 44}));
}

TEST_F(SearchBarTest, TypeSearchResignReEnableAndCancel) {
    recorder->onSearch = [](ui::SearchBar& b) { b.resignFirstResponder(); };
    recorder->onCancel = [](ui::SearchBar& b) {
        b.resignFirstResponder();
        b.removeFromSuperview();
    };

    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isEditing());
    EXPECT_TRUE(bar->cancelButton()->isEnabled());
    ASSERT_TRUE(TestInput::typeText("ab"));
    ASSERT_TRUE(TestInput::deleteBackward());
    ASSERT_TRUE(TestInput::paste("cd"));
    ASSERT_TRUE(TestInput::pressReturn());  // the keyboard's search key

    EXPECT_EQ(recorder->calls, (Log{"shouldBegin", "didBegin", "change a", "change ab", "change a",
                                    "change acd", "search acd", "shouldEnd", "didEnd"}));
    // Giving up the keyboard disabled the cancel button; a screen enables it again.
    EXPECT_FALSE(bar->isEditing());
    EXPECT_FALSE(bar->cancelButton()->isEnabled());
    enableCancelButton(*bar);
    EXPECT_TRUE(bar->cancelButton()->isEnabled());

    recorder->calls.clear();
    TestInput::tap(bar->cancelButton());
    EXPECT_EQ(recorder->calls, (Log{"cancel"}));
    EXPECT_EQ(bar->superview(), nullptr);
}

TEST_F(SearchBarTest, RefusedChangesLeaveTheTextAndCodeTellsNobody) {
    bar->setText("kept");
    ASSERT_TRUE(bar->becomeFirstResponder());
    recorder->calls.clear();
    recorder->allowChange = false;
    TestInput::typeText("x");
    EXPECT_EQ(bar->text(), "kept");
    EXPECT_TRUE(recorder->calls.empty());
    // Tapping the disabled cancel button while the bar is not editing does nothing.
    ASSERT_TRUE(bar->resignFirstResponder());
    recorder->calls.clear();
    TestInput::tap(bar->cancelButton());
    EXPECT_TRUE(recorder->calls.empty());
}

}  // namespace
}  // namespace uitest
