// A grouped table rendered to an image and checked by its pixels: the grouped background, the
// white rows with their separators, the section titles, the accessories and a selected row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"
#include "tests/support/TempDir.h"

namespace {

using cg::Pixel;
using cg::Rect;
using ui::Color;
using ui::IndexPath;

struct Row {
    ui::TableViewCellStyle style;
    std::string text;
    std::string detail;
    ui::TableViewCellAccessoryType accessory;
};

// Two sections of settings-like rows with header and footer titles.
class SettingsSource : public ui::TableViewDataSource {
public:
    std::vector<std::vector<Row>> sections{
        {{ui::TableViewCellStyle::Default, "Sync over Wi-Fi only", "",
          ui::TableViewCellAccessoryType::Checkmark},
         {ui::TableViewCellStyle::Value1, "Storage", "12.4 GB",
          ui::TableViewCellAccessoryType::DisclosureIndicator}},
        {{ui::TableViewCellStyle::Default, "Signed in as alice", "", ui::TableViewCellAccessoryType::None},
         {ui::TableViewCellStyle::Value1, "Version", "3.2", ui::TableViewCellAccessoryType::None}},
    };

    long numberOfSectionsInTableView(ui::TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRowsInSection(ui::TableView&, long section) override {
        return static_cast<long>(sections[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const IndexPath& path) override {
        const Row& row = sections[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)];
        auto cell = std::make_shared<ui::TableViewCell>(row.style, "row");
        cell->textLabel()->setText(row.text);
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(row.detail);
        cell->setAccessoryType(row.accessory);
        return cell;
    }
    std::string titleForHeaderInSection(ui::TableView&, long section) override {
        return section == 0 ? "Transfers" : "About";
    }
    std::string titleForFooterInSection(ui::TableView&, long section) override {
        return section == 0 ? "Files upload only while the device is on Wi-Fi." : "Support code 7F3A";
    }
};

class TableSnapshotTest : public uitest::ScrollingTest {};

bool isNeutral(const Pixel& p, int spread) {
    return std::abs(p.r - p.g) <= spread && std::abs(p.g - p.b) <= spread + 6;
}

// Whether some pixel of the (pixel) rectangle satisfies `want`.
bool anyPixel(const ui::Image& image, const Rect& r, const std::function<bool(const Pixel&)>& want) {
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
            if (want(image.pixelAt(x, y))) return true;
        }
    }
    return false;
}

TEST_F(TableSnapshotTest, GroupedTableByItsPixels) {
    auto source = std::make_shared<SettingsSource>();
    auto table = std::make_shared<ui::TableView>(Rect{0, 0, 1024, 768}, ui::TableViewStyle::Grouped);
    table->setDataSource(source);
    root->addSubview(table);
    table->reloadData();
    table->layoutIfNeeded();
    table->selectRowAtIndexPath(IndexPath{1, 0}, false, ui::TableViewScrollPosition::None);

    testsupport::TempDir dir;
    const std::string path = (dir.path() / "grouped-table.png").string();
    ASSERT_TRUE(ui::renderToPng(*root, path));
    // UI_SNAPSHOT_DIR keeps a copy to look at.
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        ASSERT_TRUE(ui::renderToPng(*root, (std::filesystem::path(keep) / "grouped-table.png").string()));
    }
    auto image = ui::renderViewToImage(*root);
    ASSERT_EQ(image->pixelWidth(), 1024);
    ASSERT_EQ(image->pixelHeight(), 768);
    auto at = [&](double x, double y) { return image->pixelAt(static_cast<int>(x), static_cast<int>(y)); };

    const Pixel white{255, 255, 255, 255};
    const Pixel grouped{242, 242, 247, 255};
    const Pixel selected{209, 209, 214, 255};
    const Rect row00 = table->rectForRowAtIndexPath({0, 0});
    const Rect row01 = table->rectForRowAtIndexPath({0, 1});
    const Rect row10 = table->rectForRowAtIndexPath({1, 0});
    const Rect row11 = table->rectForRowAtIndexPath({1, 1});
    const Rect header0 = table->rectForHeaderInSection(0);
    const Rect footer0 = table->rectForFooterInSection(0);
    ASSERT_EQ(row00.width(), 1024);
    ASSERT_EQ(row01.minY(), row00.maxY());
    ASSERT_GT(row10.minY(), row01.maxY() + 20) << "the sections are apart";

    // The grouped background above the rows and between the sections (right of the titles).
    EXPECT_EQ(at(900, header0.minY() + 5), grouped);
    EXPECT_EQ(at(900, (row01.maxY() + row10.minY()) / 2), grouped);
    EXPECT_EQ(at(900, row11.maxY() + 30), grouped);

    // White rows; the selected row grey.
    EXPECT_EQ(at(600, row00.midY()), white);
    EXPECT_EQ(at(600, row01.midY()), white);
    EXPECT_EQ(at(600, row10.midY()), selected);
    EXPECT_EQ(at(600, row11.midY()), white);

    // The separator between two rows is inset on the left; the section's edges are full width.
    const Pixel between = at(600, row00.maxY() - 1);
    EXPECT_NE(between, white);
    EXPECT_TRUE(isNeutral(between, 4));
    EXPECT_LT(between.r, 235);
    EXPECT_EQ(at(5, row00.maxY() - 1), white);
    EXPECT_EQ(at(600, row00.maxY() - 2), white) << "one pixel high";
    EXPECT_EQ(at(5, row00.minY()), between) << "above the first row";
    EXPECT_EQ(at(5, row01.maxY() - 1), between) << "under the last row";
    EXPECT_EQ(at(600, row01.maxY()), grouped);
    EXPECT_EQ(at(5, footer0.minY() + 2), grouped);

    // The header title: grey ink left-aligned just above the first row.
    const Rect titleArea{15, row00.minY() - 7 - 17, 80, 17};
    EXPECT_TRUE(anyPixel(*image, titleArea, [](const Pixel& p) { return p.r < 170 && isNeutral(p, 8); }));
    EXPECT_FALSE(anyPixel(*image, {15, header0.minY(), 80, 10}, [](const Pixel& p) { return p.r < 200; }));
    // The footer title under the section, in the same grey.
    EXPECT_TRUE(anyPixel(*image, {15, footer0.minY() + 5, 120, 20},
                         [](const Pixel& p) { return p.r < 170 && isNeutral(p, 8); }));

    // The checkmark in the tint at the right edge of the first row; the chevron grey in the next.
    const Rect markArea{1024 - 16 - 16, row00.midY() - 7, 18, 14};
    EXPECT_TRUE(
        anyPixel(*image, markArea, [](const Pixel& p) { return p.b > 200 && p.r < 80 && p.g < 170; }));
    const Rect chevronArea{1024 - 16 - 10, row01.midY() - 8, 12, 16};
    EXPECT_TRUE(anyPixel(*image, chevronArea, [](const Pixel& p) {
        return p.near({199, 199, 204, 255}, 10);
    }));
    EXPECT_FALSE(anyPixel(*image, chevronArea, [](const Pixel& p) { return p.b > 200 && p.r < 80; }));

    // Text ink in the rows: black titles at the left, the grey value at the right.
    EXPECT_TRUE(anyPixel(*image, {16, row00.minY() + 8, 100, 28}, [](const Pixel& p) { return p.r < 60; }));
    EXPECT_TRUE(anyPixel(*image, {16, row10.minY() + 8, 100, 28}, [](const Pixel& p) { return p.r < 60; }));
    EXPECT_TRUE(anyPixel(*image, {1024 - 16 - 30, row11.minY() + 8, 30, 28},
                         [](const Pixel& p) { return p.r < 170 && isNeutral(p, 8); }));
}

}  // namespace
