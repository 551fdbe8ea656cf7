// A table of 100 000 rows in a 1024 x 768 view: scrolling by one screen height per step (the
// offset set, then the layout pass that retires the cells that left and brings in the rows that
// came, through the reuse pool), and reloading every count and height. The goal for a step is
// well under 1 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr long kRows = 100000;

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Row");
        cell->textLabel()->setText("Document " + std::to_string(p.row));
        cell->detailTextLabel()->setText("Modified yesterday");
        return cell;
    }
    // Every row is asked for, as screens with varying rows do.
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        return p.row % 10 == 0 ? 60.0 : 44.0;
    }
};

struct Scene {
    Scene() {
        ns::RunLoop::setMainThread();
        root = std::make_shared<ui::View>(cg::Rect{0, 0, 1024, 768});
        table = std::make_shared<ui::TableView>(cg::Rect{0, 0, 1024, 768}, ui::TableViewStyle::Plain);
        table->setDataSource(rows);
        table->setDelegate(rows);
        root->addSubview(table);
        table->layoutIfNeeded();
    }
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::TableView> table;
};

void BM_TableScrollOneScreen(benchmark::State& state) {
    Scene scene;
    auto& table = *scene.table;
    const double end = table.contentSize().height - table.bounds().height();
    double y = 0;
    for (auto _ : state) {
        y += table.bounds().height();
        if (y > end) y = 0;
        table.setContentOffset({0, y});
        table.layoutIfNeeded();
    }
    benchmark::DoNotOptimize(table.visibleCells().size());
    state.counters["visible_cells"] = static_cast<double>(table.visibleCells().size());
}
BENCHMARK(BM_TableScrollOneScreen)->Unit(benchmark::kMicrosecond);

void BM_TableReloadData(benchmark::State& state) {
    Scene scene;
    auto& table = *scene.table;
    for (auto _ : state) {
        table.reloadData();
        benchmark::DoNotOptimize(table.contentSize());
    }
}
BENCHMARK(BM_TableReloadData)->Unit(benchmark::kMillisecond);

}  // namespace
