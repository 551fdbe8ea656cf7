// The phone book's rows and section header: frames on a tablet, what a reused row keeps and
// what it takes anew, the background by selection, and the header's image button.
#include <gtest/gtest.h>

#include <functional>

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/phonebook/SectionHeaderView.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/data/DataLayerTestSupport.h"

namespace {

// A table of one row whose cell comes from `make`; reloading moves the shown row into the reuse
// pool, so the next make() gets it back.
class OneRowSource : public ui::TableViewDataSource {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath&) override {
        return make(table);
    }
    // Called by the table on reload and so must be set first, as shownRow does: an empty
    // std::function throws when called. The last one stays here after shownRow returns, and the
    // tests' lambdas capture their locals by reference, so nothing may reload the table once a
    // test body has ended.
    std::function<std::shared_ptr<ui::TableViewCell>(ui::TableView&)> make;
};

class PhoneBookRowsTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        table = std::make_shared<ui::TableView>(cg::Rect{0, 0, 320, 400});
        source = std::make_shared<OneRowSource>();
        table->setDataSource(source);
    }
    // Installs the factory before reloading, then lays out so that the row is really built, and
    // looks it up at section 0, row 0. The result is null when there is no such cell or it is of
    // another class, hence the ASSERT_TRUE after a first call. Since each test keeps one table, a
    // second call offers the factory the cell of the first.
    template <class Cell>
    std::shared_ptr<Cell> shownRow(std::function<std::shared_ptr<ui::TableViewCell>(ui::TableView&)> make) {
        source->make = std::move(make);
        table->reloadData();
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath({0, 0}));
    }
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<OneRowSource> source;
};

TEST_F(PhoneBookRowsTest, ContactRowFramesAndReuse) {
    EXPECT_FALSE(VHPhoneBookListCell::folderListCellFromTableView(nullptr, "a", "b", std::nullopt, nullptr, {}, 0, false));
    int firstTaps = 0;
    int secondTaps = 0;
    // Only the addresses of these two matter: they make the argument before the handler differ
    // between the first and the second call.
    int first = 0;
    int second = 0;
    // The handler adds 1 only when the sender's tag is 4, yet this row is built with tag 3. A tap
    // before the reuse would therefore add 100, which lets the single count further down prove
    // both which handler ran and which tag the button carried.
    auto cell = shownRow<VHPhoneBookListCell>([&](ui::TableView& t) {
        return VHPhoneBookListCell::folderListCellFromTableView(
            &t, "Tanaka", "03-1111", std::string("CanEdit.png"), &first,
            [&](ui::Control& sender, ui::Event*) { firstTaps += sender.tag() == 4 ? 1 : 100; }, 3, false);
    });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "VHPhoneBookListCell_TYPE_PHONE_IN_OUT");
    // The two labels stack without a gap (4 + 16 = 20) and end at 290. The button reaches the
    // table's right edge, 288 + 32 = 320.
    EXPECT_EQ(cell->labTimeSize()->frame(), (cg::Rect{10, 4, 280, 16}));
    EXPECT_EQ(cell->labName()->frame(), (cg::Rect{10, 20, 280, 16}));
    EXPECT_EQ(cell->accessImageView()->frame(), (cg::Rect{294, 0, 20, 20}));
    EXPECT_EQ(cell->optionBtn()->frame(), (cg::Rect{288, 10, 32, 40}));
    EXPECT_EQ(cell->labTimeSize()->text(), "Tanaka");
    EXPECT_EQ(cell->labName()->text(), "03-1111");
    EXPECT_EQ(cell->optionBtn()->tag(), 3);
    EXPECT_TRUE(cell->accessImageView()->image());
    EXPECT_FALSE(cell->iconImageView());
    EXPECT_FALSE(cell->labAuthor());
    cell->setAuthor("ignored");  // a view the factory did not build: no effect, no crash

    // Reused: hidden right side, new tag and texts, but the binding it was built with.
    auto reused = shownRow<VHPhoneBookListCell>([&](ui::TableView& t) {
        return VHPhoneBookListCell::folderListCellFromTableView(
            &t, "Sato", " ", std::nullopt, &second, [&](ui::Control&, ui::Event*) { ++secondTaps; }, 4, true);
    });
    // Compares pointers: the same cell object must come back, or the checks below would say
    // nothing about reuse.
    ASSERT_EQ(reused, cell);
    EXPECT_EQ(reused->labTimeSize()->text(), "Sato");
    EXPECT_TRUE(reused->optionBtn()->isHidden());
    EXPECT_TRUE(reused->accessImageView()->isHidden());
    EXPECT_FALSE(reused->accessImageView()->image());
    // Sends the event directly, as the button is hidden here. The handler of the first call runs
    // and sees the new tag 4, so firstTaps becomes 1 and secondTaps stays 0.
    reused->optionBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(firstTaps, 1);
    EXPECT_EQ(secondTaps, 0);
    // A third pass over the same cell, now with the last argument false: the hidden state of the
    // pass before must be undone, not merely left alone.
    reused = shownRow<VHPhoneBookListCell>([&](ui::TableView& t) {
        return VHPhoneBookListCell::folderListCellFromTableView(&t, "Sato", " ", std::nullopt, nullptr, {}, 5, false);
    });
    EXPECT_FALSE(reused->optionBtn()->isHidden());
    EXPECT_FALSE(reused->accessImageView()->isHidden());
    EXPECT_EQ(reused->backgroundView()->backgroundColor(), VHCommonUI::dynamicWhiteColor());
}

TEST_F(PhoneBookRowsTest, CallRowFramesAndIcon) {
    auto cell = shownRow<VHCallHistoryListCell>([](ui::TableView& t) {
        return VHCallHistoryListCell::folderListCellFromTableView(t, "2024/05/13 09:00", "Bob  111",
                                                                  std::string("ic_menu_group"));
    });
    ASSERT_TRUE(cell);
    // The identifier differs from the contact row's, so the two kinds of row never come out of the
    // pool for each other.
    EXPECT_EQ(cell->reuseIdentifier(), "VHCallHistoryListCell_TYPE_PHONE_IN_OUT");
    // The icon ends at 54 and the labels start at 60. They end at 60 + 254 = 314, which leaves the
    // same 6 points on the right as the icon has on the left.
    EXPECT_EQ(cell->iconImageView()->frame(), (cg::Rect{6, 5, 48, 34}));
    EXPECT_EQ(cell->labTimeSize()->frame(), (cg::Rect{60, 4, 254, 18}));
    EXPECT_EQ(cell->labName()->frame(), (cg::Rect{60, 22, 254, 18}));
    EXPECT_TRUE(cell->iconImageView()->image());
    EXPECT_EQ(cell->labName()->text(), "Bob  111");
    EXPECT_FALSE(cell->accessImageView());
    // An empty icon name must clear the image, otherwise a reused row would show the icon of the
    // call it held before.
    auto reused = shownRow<VHCallHistoryListCell>([](ui::TableView& t) {
        return VHCallHistoryListCell::folderListCellFromTableView(t, "", "", std::string());
    });
    ASSERT_EQ(reused, cell);
    EXPECT_FALSE(reused->iconImageView()->image());
}

class HeaderDelegate : public SectionHeaderViewDelegate {
public:
    void clickExpandButton(ui::Button& button) override { tapped = &button; }
    // Not owning, and null until a click arrives. It is good for comparing addresses while the
    // header that owns the button lives.
    ui::Button* tapped = nullptr;
};

TEST_F(PhoneBookRowsTest, SectionHeaderWithAndWithoutGroups) {
    auto delegate = std::make_shared<HeaderDelegate>();
    // Set before create(), because the header is laid out for groups while it is built; the second
    // half therefore makes a new header after switching the setting.
    config_->setHasGroup(true);
    auto header = SectionHeaderView::create({0, 0, 320, 44});
    header->setDelegateSHV(delegate);
    EXPECT_EQ(header->imgBtn()->superview(), header);
    EXPECT_EQ(header->expandButton()->frame(), (cg::Rect{39, 2, 281, 44}));
    EXPECT_EQ(header->expandButton()->titleForState(ui::ControlStates::Normal), "section");
    EXPECT_FALSE(header->isExpand());
    header->imgBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->tapped, header->expandButton().get());  // the title button, not the image

    config_->setHasGroup(false);
    header = SectionHeaderView::create({0, 0, 320, 44});
    // The image button still exists without groups but is in no view. The title button takes the
    // freed room: it starts at 10 instead of 39 and still ends at 320.
    EXPECT_FALSE(header->imgBtn()->superview());
    EXPECT_EQ(header->expandButton()->frame(), (cg::Rect{10, 2, 310, 44}));
}

}  // namespace
