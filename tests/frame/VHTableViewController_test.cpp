// The menu popover: enabled and disabled rows, the choice delivered after the popover has gone,
// at once when the menu is not a popover, and the table's place by system version.
#include <gtest/gtest.h>

#include "Classes/frame/VHTableViewController.h"
#include "Classes/frame/VHViewUtils.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {
namespace {

using ui::TestInput;

// Notes each choice together with whether the presenter was still showing something at that
// moment. The state has to be read inside the callback, because after settling the popover is gone
// in either case and the order could no longer be seen.
class MenuRecorder : public VHTableViewControllerDelete {
public:
    explicit MenuRecorder(std::shared_ptr<ui::ViewController> presenter) : presenter_(std::move(presenter)) {}
    void didSelectRowWithMenuTitle(const std::optional<std::string>& title, std::int64_t row) override {
        choices.emplace_back(title, row);
        stillPresented.push_back(presenter_->presentedViewController() != nullptr);
    }
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> choices;
    // Runs parallel to the choices: entry n belongs to choice n.
    std::vector<bool> stillPresented;

private:
    std::shared_ptr<ui::ViewController> presenter_;
};

class VHTableViewControllerTest : public FrameTest {
protected:
    // A home folder of the test's own, so that the system version set here stays here.
    void SetUp() override {
        FrameTest::SetUp();
        // The home folder comes first and the defaults are dropped after it, so the defaults made
        // next belong to the test's own folder. TearDown drops them again before it gives the
        // folder back, so a stored system version does not reach other tests.
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        recorder = std::make_shared<MenuRecorder>(root);
    }
    void TearDown() override {
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
        // The recorder shares ownership of the root screen, so it is released before the base
        // class takes the frame down.
        recorder.reset();
        FrameTest::TearDown();
    }
    // The table gets 44 points for each row, and the preferred height adds 13 for the strip above
    // it in a popover: three rows make 132 and 145. The enabled flags may be fewer than the texts;
    // a row without one is enabled, so an empty list enables them all.
    std::shared_ptr<VHTableViewController> makeMenu(std::vector<std::string> texts,
                                                    std::vector<bool> enabled) {
        auto menu = std::make_shared<VHTableViewController>();
        const cg::Size size{240, 44.0 * static_cast<double>(texts.size())};
        menu->setDele(recorder);
        menu->setTableViewSize(size);
        menu->setDataArray(std::move(texts));
        menu->setEnableArray(std::move(enabled));
        menu->setPreferredContentSize({size.width, size.height + 13});
        return menu;
    }
    // The style is set before the popover controller is asked for, since that controller belongs
    // to the popover style. The source view and rectangle must be in place before presenting, as
    // the popover is anchored to them.
    void presentAsPopover(const std::shared_ptr<VHTableViewController>& menu) {
        menu->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        menu->popoverPresentationController()->setSourceView(root->view());
        menu->popoverPresentationController()->setSourceRect({900, 10, 40, 30});
        root->presentViewController(menu, true);
        settle();
    }
    // The layout pass makes the table create its cells before one is asked for.
    static std::shared_ptr<ui::TableViewCell> cell(VHTableViewController& menu, long row) {
        menu.tableView()->layoutIfNeeded();
        return menu.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    // Null when the row has no cell or the cell has no label under the tag.
    static std::shared_ptr<ui::Label> label(VHTableViewController& menu, long row) {
        auto c = cell(menu, row);
        return c ? std::dynamic_pointer_cast<ui::Label>(c->viewWithTag(VHTableViewController::kMenuLabelTag))
                 : nullptr;
    }

    std::shared_ptr<MenuRecorder> recorder;
    testsupport::TempDir home_;
};

TEST_F(VHTableViewControllerTest, DisabledRowsAreGreyAndIgnoreTaps) {
    auto menu = makeMenu({"Refresh", "Sign out", "Help"}, {true, false});
    presentAsPopover(menu);
    // The table starts 13 points down and is 3 times 44 high, which fills the preferred height of
    // 145.
    EXPECT_EQ(menu->tableView()->frame(), (cg::Rect{0, 13, 240, 132}));
    EXPECT_EQ(label(*menu, 0)->textColor(), appTintColor());
    EXPECT_EQ(label(*menu, 1)->textColor(), ui::Color::gray());
    EXPECT_EQ(label(*menu, 2)->textColor(), appTintColor()) << "a row without an entry is enabled";
    EXPECT_EQ(label(*menu, 0)->font(), ui::Font::systemFont(20));
    EXPECT_EQ(label(*menu, 0)->frame(), (cg::Rect{0, 0, 240, 44}));
    snapshot(*window, "menu-popover.png");

    // The second flag is false, so the tap must neither report a choice nor close the menu.
    TestInput::tap(cell(*menu, 1));
    settle();
    EXPECT_TRUE(recorder->choices.empty());
    EXPECT_EQ(root->presentedViewController(), menu) << "the menu stays";
}

TEST_F(VHTableViewControllerTest, APopoverMenuReportsTheChoiceAfterItHasGone) {
    auto menu = makeMenu({"Refresh", "Sign out"}, {});
    presentAsPopover(menu);
    // The tap only starts the closing. The choice is delivered later from the main queue, which
    // runs in settle(), so the recorder is still empty right after the tap.
    TestInput::tap(cell(*menu, 1));
    EXPECT_TRUE(recorder->choices.empty()) << "not before the main queue runs";
    settle();
    ASSERT_EQ(recorder->choices.size(), 1u);
    EXPECT_EQ(recorder->choices[0].first, std::optional<std::string>("Sign out"));
    EXPECT_EQ(recorder->choices[0].second, 1);
    // False means that the popover had already gone when the choice arrived, so the receiver can
    // present a screen of its own at once.
    EXPECT_EQ(recorder->stillPresented, (std::vector<bool>{false}));
}

TEST_F(VHTableViewControllerTest, AMenuShownInPlaceReportsAtOnceAndStays) {
    // Stored before the menu is made, because the version decides where the table goes: with 12.4
    // it starts at 0, not at 13.
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("12.4"), "SystemVersion");
    auto menu = makeMenu({"Day", "Week"}, {});
    menu->view()->setFrame({0, 0, 240, 88});
    root->view()->addSubview(menu->view());
    EXPECT_EQ(menu->tableView()->frame(), (cg::Rect{0, 0, 240, 88}));
    // Only scrolling is switched off; the tap below must still choose a row.
    menu->enableScrollTableView(false);
    EXPECT_FALSE(menu->tableView()->isScrollEnabled());
    TestInput::tap(cell(*menu, 0));
    // There is no settle() after the tap: a menu that was not presented has nothing to close
    // first, so the choice must have arrived within the tap itself.
    ASSERT_EQ(recorder->choices.size(), 1u);
    EXPECT_EQ(recorder->choices[0].first, std::optional<std::string>("Day"));
    EXPECT_NE(menu->view()->superview(), nullptr);
}

}  // namespace
}  // namespace frametest
