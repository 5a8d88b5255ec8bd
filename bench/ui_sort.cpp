// Sorting a tree of 100 000 rows on a numeric column ("12,345 KB" texts)
// through TreeWidgetItem, against the same tree sorted by plain text and a
// std::sort of the bare numbers. LK_BENCH_QUICK=1 sorts 10 000 rows.

#include "QuickRun.h"
#include "ui_services/ColumnSortingModel.h"
#include "ui_services/TreeWidgetItem.h"

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::QuickRun;

int RowCount()
{
    return QuickRun() ? 10000 : 100000;
}

std::vector<qint64> Sizes()
{
    std::mt19937_64 random(42);
    std::vector<qint64> sizes(static_cast<size_t>(RowCount()));
    for (qint64& size : sizes)
        size = qint64(random() % 50000000);
    return sizes;
}

QString SizeText(qint64 i_kilobytes)
{
    return QLocale::c().toString(i_kilobytes) + " KB";
}

// A tree of rows with the size texts in column 0; numeric rows get the model.
void Fill(QTreeWidget& io_tree, ColumnSortingModel* ip_model)
{
    QList<QTreeWidgetItem*> rows;
    for (qint64 size : Sizes()) {
        auto* row = new TreeWidgetItem(nullptr);
        row->SetSortingModel(ip_model);
        row->setText(0, SizeText(size));
        rows << row;
    }
    io_tree.addTopLevelItems(rows);
}

// Only the sort is timed: the tree is filled before and destroyed after the
// clock runs, since freeing 100 000 rows costs a fair share of a sort.
void SortTree(benchmark::State& io_state, bool i_numeric)
{
    ColumnSortingModel model;
    model.SetColumnSortingNumeric(0);
    for (auto _ : io_state) {
        auto tree = std::make_unique<QTreeWidget>();
        Fill(*tree, i_numeric ? &model : nullptr);
        const auto start = std::chrono::steady_clock::now();
        tree->sortItems(0, Qt::AscendingOrder);
        io_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (i_numeric && TreeWidgetItem::NumericKey(tree->topLevelItem(0)->text(0)) >
                             TreeWidgetItem::NumericKey(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(0)))
            io_state.SkipWithError("rows are not in numeric order");
        tree.reset();
    }
    io_state.counters["rows"] = RowCount();
}

void BM_SortNumericColumn(benchmark::State& io_state)
{
    SortTree(io_state, true);
}

void BM_SortTextColumnBaseline(benchmark::State& io_state)
{
    SortTree(io_state, false);
}

void BM_StdSortNumbersBaseline(benchmark::State& io_state)
{
    const std::vector<qint64> sizes = Sizes();
    for (auto _ : io_state) {
        std::vector<qint64> copy = sizes;
        const auto start = std::chrono::steady_clock::now();
        std::sort(copy.begin(), copy.end());
        io_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_StdSortNumbersBaseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SortTextColumnBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_SortNumericColumn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
