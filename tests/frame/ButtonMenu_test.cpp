// The button menu: rows from the item list, the grid's cells, the offline row, the chat and
// offline items following the brand configuration, and the items' own layout and actions.
#include <gtest/gtest.h>

#include "Classes/data/OemConfig.h"
#include "Classes/frame/ButtonMenu.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::TestInput;

// Keeps the taps in order as "action|title", for example "open:|Photos", so one comparison checks
// both the action sent and the item that sent it.
class ActionRecorder : public ButtonMenuItemDelegate {
public:
    void performButtonMenuAction(const std::string& action, ButtonMenuItem& sender) override {
        actions.push_back(action + "|" + sender.title());
    }
    std::vector<std::string> actions;
};

class ButtonMenuTest : public FrameTest {
protected:
    // At 64 points the picture is larger than the 40.5 point icon box checked below, so a redraw
    // at the smaller size can be noticed.
    static ui::ImagePtr icon() {
        return ui::Image::render({64, 64}, 1.0, false, [](cg::Context& context) {
            context.setFillColor(cg::Color::rgb255(0, 122, 255));
            context.fillRect({8, 8, 48, 48});
        });
    }
    static std::shared_ptr<ButtonMenuItem> item(const std::string& title,
                                                const std::string& action = "open:") {
        return ButtonMenuItem::create(title, icon(), action);
    }
    // Frames in item order. Row breaks are not among the internal items, so indexes count items
    // only.
    static std::vector<cg::Rect> frames(const ButtonMenu& menu) {
        std::vector<cg::Rect> out;
        for (const auto& i : menu.internalItems()) out.push_back(i->frame());
        return out;
    }
    std::shared_ptr<ActionRecorder> recorder = std::make_shared<ActionRecorder>();
};

// Anything in the list that is not a menu item, a plain view or a null, ends the row. So a, b,
// separator, c gives {2, 1}, and a trailing null opens a last row with 0 items.
TEST_F(ButtonMenuTest, TheLayoutCountsItemsPerRow) {
    ButtonMenu menu({0, 0, 299, 121});
    const std::shared_ptr<ui::View> separator = std::make_shared<ui::View>();
    struct Case {
        std::vector<std::shared_ptr<ui::View>> objects;
        std::optional<std::vector<std::int64_t>> rows;
    };
    const std::vector<Case> cases = {
        {{item("a"), item("b"), separator, item("c")}, std::vector<std::int64_t>{2, 1}},
        {{item("a"), nullptr}, std::vector<std::int64_t>{1, 0}},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects.size());
        EXPECT_EQ(menu.getLayout(c.objects), c.rows);
    }
    // getLayout() also replaces the stored items: the second case leaves one in place of three.
    // The empty third case must not touch them, so this check depends on the order of the cases.
    EXPECT_EQ(menu.internalItems().size(), 1u) << "an empty list leaves the items";
    menu.setItems(std::nullopt);
    EXPECT_EQ(menu.rowcount(), 0);
    EXPECT_TRUE(menu.subviews().empty());
}

TEST_F(ButtonMenuTest, ItemsFillEqualCellsOnePointApartAndSendTheirAction) {
    auto menu = std::make_shared<ButtonMenu>(cg::Rect{40, 80, 299, 121});
    menu->setDelegate(recorder);
    menu->setBackgroundColor(ui::Color::lightGray());
    auto rows =
        menu->getLayout({item("Files"), item("Photos"), item("Memo"), nullptr, item("Chat", "enterChat:")});
    menu->setItems(rows);
    EXPECT_EQ(menu->rowcount(), 2);
    // Three items share 299 points less two gaps: (299 - 2) / 3 = 99, at x 0, 100 and 200. Two
    // rows share 121 less one gap: (121 - 1) / 2 = 60, so the second starts at y 61. Chat is alone
    // in its row and takes the full width.
    EXPECT_EQ(frames(*menu),
              (std::vector<cg::Rect>{{0, 0, 99, 60}, {100, 0, 99, 60}, {200, 0, 99, 60}, {0, 61, 299, 60}}));
    root->view()->addSubview(menu);
    snapshot(*menu, "button-menu.png");

    const auto& photos = menu->internalItems()[1];
    // Inner 93 x 54: icon box 93 x 40.5, icon 40.5 square centred; label 93 wide, 10.125 high.
    EXPECT_EQ(photos->myImageView()->frame(), (cg::Rect{3 + (93 - 40.5) / 2, 3, 40.5, 40.5}));
    // The label starts at 57 - 10.125 = 46.875, below the icon's lower edge at 43.5, and ends at
    // the bottom of the inner box.
    EXPECT_EQ(photos->myLabel()->frame(), (cg::Rect{3, 3 + 54 - 40.5 / 4, 93, 40.5 / 4}));
    EXPECT_NEAR(photos->myImageView()->image()->size().width, 40.5, 0.5) << "the icon is redrawn at its size";

    TestInput::tap(photos);
    TestInput::tap(menu->internalItems()[3]);
    EXPECT_EQ(recorder->actions, (std::vector<std::string>{"open:|Photos", "enterChat:|Chat"}));
    photos->setEnabled(false);
    EXPECT_EQ(photos->myImageView()->alpha(), 0.5);
    EXPECT_EQ(photos->myLabel()->textColor(), ui::Color::gray());
}

TEST_F(ButtonMenuTest, OfflineHidesTheTopRowOnceAndOnlineRestoresIt) {
    auto shared = std::make_shared<ButtonMenu>(cg::Rect{0, 100, 299, 121});
    ButtonMenu& menu = *shared;
    menu.setItems(menu.getLayout({item("a"), item("b"), nullptr, item("c")}));
    const auto before = frames(menu);
    // The second call must change nothing; a repeated shift would move the remaining row out of
    // the menu.
    menu.setViewForOffLine(true);
    menu.setViewForOffLine(true);
    // The menu loses half its height, 121 / 2 = 60.5, and its top moves down by as much, from 100
    // to 160.5, so the bottom edge stays at 221.
    EXPECT_EQ(menu.frame(), (cg::Rect{0, 160.5, 299, 60.5}));
    EXPECT_FALSE(menu.isNormal());
    // The item c was at y 61 and moves up by its row height of 60, to 1.
    EXPECT_EQ(menu.internalItems()[2]->frame(), (cg::Rect{0, 1, 299, 60})) << "moved up by one row only";
    menu.setViewForOffLine(false);
    EXPECT_EQ(menu.frame(), (cg::Rect{0, 100, 299, 121}));
    EXPECT_EQ(frames(menu), before);
    menu.setViewForOffLine(false);
    EXPECT_EQ(frames(menu), before);
}

TEST_F(ButtonMenuTest, TheChatItemFollowsTheBrandConfiguration) {
    auto config = std::make_shared<OemConfig>();
    delegate->setConfig(config);
    // Read from the configuration and not assumed, so the test holds whichever way the brand sets
    // chat.
    const bool chatEnabled = config->isEnableChat();
    auto shared = std::make_shared<ButtonMenu>(cg::Rect{0, 0, 299, 121});
    ButtonMenu& menu = *shared;
    menu.setItems(
        menu.getLayout({item("Files"), nullptr, item("Chat", "enterChat:"), item("Offline", "offLineSet:")}));
    auto chat = menu.internalItems()[1];
    auto offline = menu.internalItems()[2];
    chat->setHidden(chatEnabled);  // the opposite of what the configuration asks for
    menu.setViewForChatRoomOfflineOn(true);
    EXPECT_EQ(chat->isHidden(), chatEnabled) << "the change waits for the main queue";
    settle();
    EXPECT_EQ(chat->isHidden(), !chatEnabled);
    if (chatEnabled) {
        // Two items share the row: (299 - 1) / 2 = 149 each, the second at x 150. In the other
        // branch the hidden chat item gives up its cell and the offline item fills the row.
        EXPECT_EQ(chat->frame(), (cg::Rect{0, 61, 149, 60}));
        EXPECT_EQ(offline->frame(), (cg::Rect{150, 61, 149, 60}));
    } else {
        EXPECT_EQ(offline->frame(), (cg::Rect{0, 61, 299, 60}));
    }
    const auto settled = frames(menu);
    menu.setViewForChatRoomOfflineOn(false);
    settle();
    EXPECT_EQ(frames(menu), settled) << "nothing changes once the chat item matches";
}

}  // namespace
}  // namespace frametest
