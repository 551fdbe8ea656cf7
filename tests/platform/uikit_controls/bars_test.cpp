// Toolbars, bar button items, navigation bars and navigation items.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Text.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::BarButtonItem;
using ui::TestInput;
using ItemPtr = std::shared_ptr<BarButtonItem>;

class BarsTest : public InputTest {
protected:
    ItemPtr titled(const std::string& title, ui::BarButtonItemStyle style = ui::BarButtonItemStyle::Plain) {
        return std::make_shared<BarButtonItem>(title, style,
                                               [this, title](BarButtonItem&) { log.push_back(title); });
    }
};

TEST_F(BarsTest, ToolbarItemsShareTheRowAroundFlexibleSpaces) {
    auto bar = std::make_shared<ui::Toolbar>(cg::Rect{0, 0, 400, 44});
    root->addSubview(bar);
    auto cancel = titled("Cancel");
    auto title = titled("Title");
    auto done = std::make_shared<BarButtonItem>(ui::BarButtonSystemItem::Done,
                                                [this](BarButtonItem&) { log.push_back("done"); });
    auto custom = std::make_shared<ui::View>(cg::Rect{0, 0, 30, 20});
    bar->setItems({cancel, BarButtonItem::flexibleSpace(), title, BarButtonItem::flexibleSpace(),
                   BarButtonItem::fixedSpace(10), std::make_shared<BarButtonItem>(custom), done});
    root->layoutIfNeeded();

    const double cancelWidth = std::ceil(ui::sizeWithFont("Cancel", ui::Font::systemFont(17)).width + 16);
    const double doneWidth = std::ceil(ui::sizeWithFont("Done", ui::Font::boldSystemFont(17)).width + 16);
    EXPECT_EQ(done->title(), "Done");
    EXPECT_EQ(bar->frameForItem(*cancel), (cg::Rect{8, 0, cancelWidth, 44}));
    EXPECT_EQ(bar->frameForItem(*done).maxX(), 392);
    EXPECT_EQ(bar->frameForItem(*done).width(), doneWidth);
    EXPECT_EQ(custom->frame(), (cg::Rect{392 - doneWidth - 30, 12, 30, 20}));
    // The two flexible spaces are equally wide, so the title sits between them.
    cg::Rect t = bar->frameForItem(*title);
    double leftGap = t.minX() - bar->frameForItem(*cancel).maxX();
    double rightGap = custom->frame().minX() - 10 - t.maxX();
    EXPECT_NEAR(leftGap, rightGap, 1e-9);
    EXPECT_GT(leftGap, 0);

    TestInput::tap(cancel->view());
    TestInput::wait(1);
    TestInput::tap(done->view());
    title->setEnabled(false);
    TestInput::wait(1);
    TestInput::tap(title->view());
    EXPECT_EQ(log, (Log{"Cancel", "done"}));

    // A changed title shows at once on the item's button.
    cancel->setTitle("Close");
    auto button = std::dynamic_pointer_cast<ui::Button>(cancel->view());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "Close");
}

TEST_F(BarsTest, ItemTitleAttributesPerState) {
    auto item = titled("Save");
    item->setTitleTextAttributes(ui::TitleTextAttributes{std::nullopt, ui::Color::green()},
                                 ui::ControlStates::Normal);
    item->setTitleTextAttributes(ui::TitleTextAttributes{std::nullopt, ui::Color::gray()},
                                 ui::ControlStates::Disabled);
    auto button = std::dynamic_pointer_cast<ui::Button>(item->makeView(nullptr));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitleColor(), ui::Color::green());
    item->setEnabled(false);
    EXPECT_EQ(button->currentTitleColor(), ui::Color::gray());
    EXPECT_EQ(item->titleTextAttributesForState(ui::ControlStates::Highlighted)->foregroundColor,
              ui::Color::green());
}

class PopGuard : public ui::NavigationBarDelegate {
public:
    bool allowPop = true;
    Log calls;
    bool navigationBarShouldPushItem(ui::NavigationBar&, ui::NavigationItem& i) override {
        calls.push_back("shouldPush " + i.title());
        return true;
    }
    void navigationBarDidPushItem(ui::NavigationBar&, ui::NavigationItem& i) override {
        calls.push_back("didPush " + i.title());
    }
    bool navigationBarShouldPopItem(ui::NavigationBar&, ui::NavigationItem& i) override {
        calls.push_back("shouldPop " + i.title());
        return allowPop;
    }
    void navigationBarDidPopItem(ui::NavigationBar&, ui::NavigationItem& i) override {
        calls.push_back("didPop " + i.title());
    }
};

TEST_F(BarsTest, NavigationBarPushPopAndTheBackButton) {
    auto bar = std::make_shared<ui::NavigationBar>(cg::Rect{0, 0, 600, 44});
    root->addSubview(bar);
    auto guard = std::make_shared<PopGuard>();
    bar->setDelegate(guard);
    auto home = std::make_shared<ui::NavigationItem>("Home");
    auto files = std::make_shared<ui::NavigationItem>("Files");
    bar->pushNavigationItem(home);
    EXPECT_EQ(bar->topItem(), home);
    EXPECT_EQ(bar->backItem(), nullptr);
    EXPECT_EQ(bar->backButton(), nullptr);
    EXPECT_EQ(bar->popNavigationItem(), nullptr);  // the last one stays

    bar->pushNavigationItem(files);
    bar->pushNavigationItem(files);  // already there
    EXPECT_EQ(bar->items().size(), 2u);
    EXPECT_EQ(bar->backItem(), home);
    EXPECT_EQ(bar->titleLabel()->text(), "Files");
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->backButtonTitle(), "Home");
    EXPECT_EQ(bar->backButton()->currentTitle(), "Home");

    // The back button asks the delegate; refused, nothing moves.
    guard->allowPop = false;
    TestInput::tap(bar->backButton());
    EXPECT_EQ(bar->topItem(), files);
    guard->allowPop = true;
    TestInput::wait(1);
    TestInput::tap(bar->backButton());
    EXPECT_EQ(bar->topItem(), home);
    EXPECT_EQ(bar->titleLabel()->text(), "Home");
    EXPECT_EQ(guard->calls, (Log{"shouldPush Home", "didPush Home", "shouldPush Files", "didPush Files",
                                 "shouldPop Files", "shouldPop Files", "didPop Files"}));
    EXPECT_EQ(files->navigationBar(), nullptr);
}

TEST_F(BarsTest, NavigationItemsDecideWhatTheBarShows) {
    auto bar = std::make_shared<ui::NavigationBar>(cg::Rect{0, 0, 600, 44});
    root->addSubview(bar);
    auto first = std::make_shared<ui::NavigationItem>("A very long first title");
    auto second = std::make_shared<ui::NavigationItem>("Second");
    first->setBackBarButtonItem(std::make_shared<BarButtonItem>("Back to A", ui::BarButtonItemStyle::Plain));
    bar->setItems({first, second});
    EXPECT_EQ(bar->backButtonTitle(), "Back to A");

    // Left items take the back button's place unless they supplement it.
    auto edit = titled("Edit");
    second->setLeftBarButtonItem(edit);
    EXPECT_EQ(bar->backButton(), nullptr);
    second->setLeftItemsSupplementBackButton(true);
    EXPECT_TRUE(bar->backButton());
    second->setHidesBackButton(true);
    EXPECT_EQ(bar->backButton(), nullptr);

    // Right items from the right edge inwards; the title centred between.
    auto add = std::make_shared<BarButtonItem>(ui::BarButtonSystemItem::Add);
    auto search = std::make_shared<BarButtonItem>(ui::BarButtonSystemItem::Search);
    second->setRightBarButtonItems({add, search});
    root->layoutIfNeeded();
    EXPECT_EQ(add->view()->frame().maxX(), 592);
    EXPECT_EQ(search->view()->frame().maxX(), add->view()->frame().minX());
    EXPECT_NEAR(bar->titleLabel()->frame().midX(), 300, 1e-9);
    EXPECT_EQ(edit->view()->frame().minX(), 8);

    // A title view replaces the title; a prompt makes the bar taller.
    auto custom = std::make_shared<ui::View>(cg::Rect{0, 0, 100, 30});
    second->setTitleView(custom);
    EXPECT_EQ(custom->superview(), bar);
    second->setPrompt("Choose");
    EXPECT_EQ(bar->sizeThatFits({0, 0}).height, 74);
    bar->setFrame({0, 0, 600, 74});
    root->layoutIfNeeded();
    EXPECT_EQ(custom->frame(), (cg::Rect{250, 30 + 7, 100, 30}));
    EXPECT_EQ(bar->promptLabel()->text(), "Choose");
}

}  // namespace
}  // namespace uitest
