// The cost of one frame of a full table screen: a plain 320 × 416 table of 1,000 value-style rows
// with disclosure indicators under a bar, at the screen's scale. A scroll frame moves the list by
// a few points (rows come and go through the reuse pool, new rows draw their labels) and composes
// the window; the budget is 8 ms.
#include "peak_memory.h"
#include "platform/graphics/graphics_context.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/label.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/window.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace platform;

class Rows : public TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 1000; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("transaction");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "transaction");
        cell->textLabel()->setText("Payee number " + std::to_string(path.row));
        cell->detailTextLabel()->setText("$" + std::to_string(17 * path.row) + ".25");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

void BM_TableScrollFrame(benchmark::State& state) {
    HeadlessHost host;
    auto bar = std::make_shared<Label>(Rect{0, 20, 320, 44});
    bar->setText("Transactions");
    bar->setTextAlignment(TextAlignment::Center);
    host.window().addSubview(bar);
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 416}, TableViewStyle::Plain);
    table->setDataSource(rows);
    host.window().addSubview(table);
    auto context = GraphicsContext::makeBitmap({320, 480}, Screen::mainScreen().scale(), true);
    host.window().render(*context);
    const double step = static_cast<double>(state.range(0));
    double y = 0;
    for (auto _ : state) {
        y = y > 40000 ? 0 : y + step;
        table->setContentOffset({0, y});
        host.window().render(*context);
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}
// 7 points a frame (a slow scroll) and 44 (a new row every frame).
BENCHMARK(BM_TableScrollFrame)->Arg(7)->Arg(44)->Unit(benchmark::kMillisecond);

void BM_TableFirstDisplay(benchmark::State& state) {
    HeadlessHost host;
    auto rows = std::make_shared<Rows>();
    auto context = GraphicsContext::makeBitmap({320, 480}, Screen::mainScreen().scale(), true);
    for (auto _ : state) {
        auto table = std::make_shared<TableView>(Rect{0, 64, 320, 416}, TableViewStyle::Plain);
        table->setDataSource(rows);
        host.window().addSubview(table);
        host.window().render(*context);
        table->removeFromSuperview();
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}
BENCHMARK(BM_TableFirstDisplay)->Unit(benchmark::kMillisecond);

} // namespace
