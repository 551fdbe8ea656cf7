// Views hear trait changes: a custom cell that resolves its border colour once refreshes it on
// a light/dark switch, views under a controller that pins its style do not, and a
// controller's own override reaches the views it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace testsupport {
namespace {

using ui::UserInterfaceStyle;

const ui::Color kBorder =
    ui::Color::dynamic(ui::Color::rgba(0.8, 0.8, 0.8, 1), ui::Color::rgba(0.2, 0.2, 0.2, 1));

// Resolves its border colour when made and when its traits change, as the list cells do.
class BorderCell : public ui::TableViewCell {
public:
    explicit BorderCell(std::vector<std::string>* heard)
        : ui::TableViewCell(ui::TableViewCellStyle::Default, "border"), heard_(heard) {}
    void refresh() {
        ui::ScopedUserInterfaceStyle scope(traitCollection().userInterfaceStyle);
        layer()->setBorderColor(kBorder.resolved());
    }
    void traitCollectionDidChange(const ui::TraitCollection* previous) override {
        heard_->push_back(previous && previous->resolvedStyle() == UserInterfaceStyle::Dark ? "from dark"
                                                                                            : "from light");
        refresh();
    }

private:
    std::vector<std::string>* heard_;
};

class Rows : public ui::TableViewDataSource {
public:
    explicit Rows(std::vector<std::string>* heard) : heard_(heard) {}
    long numberOfRowsInSection(ui::TableView&, long) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath&) override {
        auto cell = std::dynamic_pointer_cast<BorderCell>(table.dequeueReusableCellWithIdentifier("border"));
        if (!cell) cell = std::make_shared<BorderCell>(heard_);
        cell->refresh();
        return cell;
    }

private:
    std::vector<std::string>* heard_;
};

class ViewTraitsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        screen = make("List");
        table = std::make_shared<ui::TableView>(cg::Rect{0, 0, 400, 300});
        table->setDataSource(rows);
        screen->view()->addSubview(table);
        show(screen);
        window->layoutIfNeeded();
        ASSERT_EQ(table->visibleCells().size(), 3u);
    }

    std::vector<std::string> heard;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>(&heard);
    std::shared_ptr<RecordingController> screen;
    std::shared_ptr<ui::TableView> table;
};

TEST_F(ViewTraitsTest, ALightDarkSwitchRedrawsACustomCell) {
    auto cell = table->visibleCells().front();
    EXPECT_EQ(cell->traitCollection().resolvedStyle(), UserInterfaceStyle::Light);
    EXPECT_EQ(cell->layer()->borderColor(), kBorder.resolved(UserInterfaceStyle::Light));

    ui::ApplicationDriver::setUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(heard, (std::vector<std::string>{"from light", "from light", "from light"}));
    EXPECT_EQ(cell->traitCollection().resolvedStyle(), UserInterfaceStyle::Dark);
    EXPECT_EQ(cell->layer()->borderColor(), kBorder.resolved(UserInterfaceStyle::Dark));
    EXPECT_TRUE(cell->needsDisplay());
    EXPECT_EQ(*log, (CallLog{"List.traitCollectionDidChange"}));

    heard.clear();
    ui::ApplicationDriver::setUserInterfaceStyle(UserInterfaceStyle::Dark);  // no change, no call
    EXPECT_TRUE(heard.empty());
    ui::ApplicationDriver::setUserInterfaceStyle(UserInterfaceStyle::Light);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.front(), "from dark");
}

TEST_F(ViewTraitsTest, AControllerOverrideReachesItsViewsAndPinsThem) {
    screen->setOverrideUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(heard, (std::vector<std::string>{"from light", "from light", "from light"}));
    auto cell = table->visibleCells().front();
    EXPECT_EQ(cell->traitCollection().resolvedStyle(), UserInterfaceStyle::Dark);
    EXPECT_EQ(cell->layer()->borderColor(), kBorder.resolved(UserInterfaceStyle::Dark));

    // The system switch leaves the pinned views alone.
    heard.clear();
    ui::ApplicationDriver::setUserInterfaceStyle(UserInterfaceStyle::Dark);
    ui::ApplicationDriver::setUserInterfaceStyle(UserInterfaceStyle::Light);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(cell->traitCollection().resolvedStyle(), UserInterfaceStyle::Dark);

    // A view outside any window answers the screen's traits.
    auto loose = std::make_shared<ui::View>();
    EXPECT_EQ(loose->traitCollection(), ui::TraitCollection::current());
}

}  // namespace
}  // namespace testsupport
