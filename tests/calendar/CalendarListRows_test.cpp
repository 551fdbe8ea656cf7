// The day lists' rows: the frames from the screen width, the tablet's option button, the access
// mark by rights (cleared on reuse), the option button's action bound only at creation, the log
// icon's frame by the icon's height and the background by selection.
#include <gtest/gtest.h>

#include "Classes/calendar/VHCalendarEventListCell.h"
#include "Classes/calendar/VHCalendarLogListCell.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/calendar/CalendarTestSupport.h"

namespace {

class CalendarListRowsTest : public caltest::CalendarScreenTest {
protected:
    // A one-row table whose row comes from `make`: each show() reloads it, so the row shown
    // before goes back to the table's pool and the factory under test reuses it.
    struct OneRow : ui::TableViewDataSource {
        std::function<std::shared_ptr<ui::TableViewCell>(ui::TableView&)> make;
        long numberOfRowsInSection(ui::TableView&, long) override { return 1; }
        std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath&) override {
            return make(t);
        }
    };
    void SetUp() override {
        caltest::CalendarScreenTest::SetUp();
        table->setDataSource(source);
    }
    void TearDown() override {
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>());
        caltest::CalendarScreenTest::TearDown();
    }
    template <class Row>
    std::shared_ptr<Row> show(std::function<std::shared_ptr<Row>(ui::TableView&)> make) {
        source->make = make;
        table->reloadData();
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<Row>(table->cellForRowAtIndexPath({0, 0}));
    }
    std::shared_ptr<VHCalendarEventListCell> eventRow(std::int64_t access, std::int64_t range, std::int64_t edit,
                                                      const void* target = nullptr,
                                                      VHCalendarEventListCell::Action action = {}, std::int64_t tag = 0) {
        return show<VHCalendarEventListCell>([=](ui::TableView& t) {
            return VHCalendarEventListCell::folderListCellFromTableView(&t, "top", "middle", "bottom", access, range,
                                                                        edit, target, action, tag);
        });
    }
    std::shared_ptr<VHCalendarLogListCell> logRow(const std::string& text, const std::string& subText,
                                                  const ui::ImagePtr& image, const std::string& subText3) {
        return show<VHCalendarLogListCell>([=](ui::TableView& t) {
            return VHCalendarLogListCell::folderListCellFromTableView(&t, text, subText, image, subText3);
        });
    }
    void freshTable() {
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>());
        table = std::make_shared<ui::TableView>(cg::Rect(0, 0, 320, 340));
        table->setDataSource(source);
    }

    std::shared_ptr<OneRow> source = std::make_shared<OneRow>();
    std::shared_ptr<ui::TableView> table = std::make_shared<ui::TableView>(cg::Rect(0, 0, 320, 340));
};

TEST_F(CalendarListRowsTest, EventRowFramesAndTexts) {
    const double w = CommonAppConfig::getScreenWidth();
    auto row = eventRow(1, 0, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "VHCalendarEventListCell_TYPE_SHAREFILE");
    EXPECT_EQ(row->labTimeSize->frame(), cg::Rect(10, 3, w - 48, 18));
    EXPECT_EQ(row->labAuthor->frame(), cg::Rect(10, 21, w - 48, 18));
    EXPECT_EQ(row->labName->frame(), cg::Rect(10, 39, w - 48, 18));
    EXPECT_EQ(row->accessImageView->frame(), cg::Rect(w - 34, 10, 20, 20));
    // A tablet: the option button stays at x 280 whatever the screen width.
    EXPECT_EQ(row->optionBtn->frame(), cg::Rect(280, 20, 32, 40));
    EXPECT_EQ(row->labTimeSize->text(), "top");
    EXPECT_EQ(row->labAuthor->text(), "middle");
    EXPECT_EQ(row->labName->text(), "bottom");
    EXPECT_EQ(row->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    EXPECT_FALSE(VHCalendarEventListCell::folderListCellFromTableView(nullptr, "", "", "", 1, 0, 0, nullptr, {}, 0));
}

TEST_F(CalendarListRowsTest, AccessMarkByRightsAndClearedOnReuse) {
    struct Case {
        std::int64_t access, range, edit;
        const char* mark;  // nullptr: none
    };
    const Case cases[] = {
        {3, 2, 1, "ReadOnly.png"},     {2, 0, 0, "CanEditPartially.png"},          {1, 0, 1, "CanEdit.png"},
        {1, 2, 1, "CanEdit_CanEditPartially.png"}, {1, 2, 0, "CanEdit_ReadOnly.png"}, {1, 1, 5, "CanEditPartially.png"},
        {0, 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Each row is the reused row of the case before, which showed a mark.
        auto row = eventRow(c.access, c.range, c.edit);
        ASSERT_TRUE(row);
        if (c.mark) {
            EXPECT_EQ(row->accessImageView->image(), ui::Image::named(c.mark)) << c.mark;
            EXPECT_TRUE(row->accessImageView->image());
        } else {
            EXPECT_FALSE(row->accessImageView->image()) << c.access;
        }
    }
}

TEST_F(CalendarListRowsTest, OptionActionBoundAtCreationOnly) {
    std::vector<int> tags;
    int first = 0;
    int second = 0;
    auto row = eventRow(1, 0, 0, &first, [&](ui::Button& b) { tags.push_back(b.tag()); }, 4);
    row->optionBtn->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // Reused with another target and tag: the first action stays, the tag changes.
    auto again = eventRow(1, 0, 0, &second, [&](ui::Button&) { tags.push_back(-99); }, 7);
    ASSERT_EQ(again, row);
    again->optionBtn->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(tags, (std::vector<int>{4, 7}));
    EXPECT_EQ(again->optionBtn->allTargets(), (std::vector<const void*>{&first}));

    // A row made without a target never gets one.
    freshTable();
    auto bare = eventRow(1, 0, 0);
    auto reused = eventRow(1, 0, 0, &second, [&](ui::Button&) { tags.push_back(-1); }, 2);
    ASSERT_EQ(reused, bare);
    EXPECT_TRUE(reused->optionBtn->allTargets().empty());
}

TEST_F(CalendarListRowsTest, LogRowIconFrameByHeight) {
    struct Case {
        double height;
        cg::Rect frame;
    };
    const cg::Rect wide(6, 24, 48, 34), square(6, 16, 48, 48);
    for (const Case& c : {Case{60, wide}, Case{62, wide}, Case{31, wide}, Case{30, wide}, Case{34, wide},
                          Case{48, square}, Case{33, square}, Case{0, square}}) {
        EXPECT_EQ(VHCalendarLogListCell::iconFrameForHeight(c.height), c.frame) << c.height;
    }
    // The drawn log icons are 34 high: the wide frame.
    auto icon = ui::Image::named("icon_log2_event");
    ASSERT_TRUE(icon);
    auto row = logRow("09:00", "Event", icon, "Added");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "VHCalendarLogListCell_TYPE_MYFILE");
    EXPECT_EQ(row->iconImageView->frame(), wide);
    EXPECT_EQ(row->labName->text(), "Event");
    EXPECT_EQ(row->labTimeSize->text(), "09:00");
    EXPECT_EQ(row->lab3->text(), "Added");
    const double w = CommonAppConfig::getScreenWidth();
    EXPECT_EQ(row->labName->frame(), cg::Rect(60, 0, w - 66, 40));
    EXPECT_EQ(row->lab3->frame(), cg::Rect(60, 54, w - 66, 20));
    // The placeholder row: empty lines, no icon, the square frame.
    auto empty = logRow("", "", nullptr, "");
    ASSERT_EQ(empty, row);
    EXPECT_FALSE(empty->iconImageView->image());
    EXPECT_EQ(empty->iconImageView->frame(), square);
    EXPECT_EQ(empty->labName->text(), "");
    EXPECT_FALSE(VHCalendarLogListCell::folderListCellFromTableView(nullptr, "", "", nullptr, ""));
}

TEST_F(CalendarListRowsTest, UnselectedRowsTakeTheDynamicWhite) {
    auto row = eventRow(1, 0, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->backgroundView()->backgroundColor(), VHCommonUI::dynamicWhiteColor());
    auto log = logRow("", "", nullptr, "");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->backgroundView()->backgroundColor(), VHCommonUI::dynamicWhiteColor());
}

}  // namespace
