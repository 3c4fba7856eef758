// The export writers on the generated profile: the CSV and the QIF text of every transaction of
// the book's ten years, read and written in chunks of 1000 as the export driver hands them over
// (one chunk held at a time), and the PDF transaction tables of one page of 10,000 transactions.
#include "book_store.h"
#include "peak_memory.h"

#include "exchange/export/diagram_report_export.h"
#include "exchange/export/pdf_transaction_tables.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/graphics/pdf_document.h"
#include "reports/report_items.h"
#include "store/transaction.h"

#include <benchmark/benchmark.h>

namespace {

using bench::BookStore;

// Times turning stored transactions into CSV, QIF or PDF output that stays in memory. The two text
// benchmarks share one loop, which opens a fresh store for each iteration outside the timed part.
// The PDF benchmark opens its store and reads its list once, before the loop. Both paths select
// rows through the same filter, so their checks on the row count depend on it. Each path clears
// the registered open store when it is done with it.
ledrix::TransactionFilter wholeBookFilter() {
    ledrix::TransactionFilter filter;
    filter.classTypes = {ledrix::Transaction::kRegistered, ledrix::Transaction::kImported};
    filter.from = platform::Date(static_cast<double>(bench::largeBook().firstDate));
    filter.to = platform::Date(static_cast<double>(bench::largeBook().lastDate));
    filter.showSystemTransaction = true;
    return filter;
}

// Streams the whole book through one writer; the texts are measured and dropped, as a file each.
void exportWholeBook(benchmark::State& state, bool qif) {
    std::size_t rows = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(bench::largeBook());
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        ledrix::DiagramReportExport writers(store);
        // The totals restart with each iteration, so the counters after the loop describe the last
        // export and not the sum of both.
        rows = 0;
        bytes = 0;
        state.ResumeTiming();
        // The callback runs inside this call, so the time covers reading the rows, copying them
        // into report rows and building the text.
        transactions->transactionRowsOfTypes(
            wholeBookFilter(), [&](const ledrix::TransactionLogic::Transactions& chunk, bool) {
                ledrix::DiagramReportExport::Rows exportRows;
                exportRows.reserve(chunk.size());
                for (const auto& t : chunk)
                    exportRows.push_back(std::make_shared<ledrix::ReportTransaction>(t));
                const std::string text = qif ? writers.createReportQIF(exportRows, true)
                                             : writers.createReportCSV(exportRows);
                rows += chunk.size();
                bytes += text.size();
            });
        // Teardown is untimed: the registration goes first, then the logic object, then the store.
        // The timer has to run again before the iteration ends, because the benchmark loop stops
        // it itself on leaving.
        state.PauseTiming();
        ledrix::setOpenDataStore({});
        transactions.reset();
        store.reset();
        state.ResumeTiming();
    }
    // This is a lower bound, not an exact count: 95,000 rows pass and 89,999 mark the run as
    // failed.
    if (rows < 90000)
        state.SkipWithError("the export wrote fewer rows than the book holds");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["text_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_ExportCsvWholeBook(benchmark::State& state) {
    exportWholeBook(state, false);
}
BENCHMARK(BM_ExportCsvWholeBook)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportQifWholeBook(benchmark::State& state) {
    exportWholeBook(state, true);
}
BENCHMARK(BM_ExportQifWholeBook)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdfTablesOfTenThousandTransactions(benchmark::State& state) {
    auto store = BookStore::open(bench::largeBook());
    auto transactions = store->getLogicForType<ledrix::Transaction>();
    // Reading happens once, before the loop, so the iterations time only the making of the PDF.
    // The list below refers into this page, which must therefore outlive the loop.
    auto page = transactions->getTransactionArrayOfTypes(wholeBookFilter(), 10000, std::nullopt);
    const auto& list = page.transactions;
    int pages = 0;
    for (auto _ : state) {
        auto pdf = platform::PdfDocument::createInMemory();
        pdf->beginPage();
        ledrix::PdfTransactionTables tables(*pdf);
        tables.drawPdfTransactionArray(list, {30, 0, 552, 792}, 60);
        // The document is closed before its page count and size are read. Each iteration makes a
        // new document, so the count belongs to the last one.
        pdf->close();
        pages = pdf->pageCount();
        benchmark::DoNotOptimize(pdf->data().size());
    }
    // The query was capped at 10,000, so only a full list passes.
    if (list.size() < 10000)
        state.SkipWithError("the book has fewer than 10,000 transactions");
    state.counters["transactions"] = static_cast<double>(list.size());
    state.counters["pages"] = pages;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_PdfTablesOfTenThousandTransactions)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
