// The export driver on the generated profile: the whole book's ten years as CSV and as QIF files
// of 1000 transactions written into a documents folder (about 100 files each), and the export
// screen's PDF report of the book's last year (pies, legends and tables) in the profile folder.
#include "book_store.h"
#include "peak_memory.h"

#include "exchange/export/diagram_report_pdf.h"
#include "exchange/export/export_logic.h"
#include "logic/transactions/transaction_filter.h"
#include "platform/foundation/file_manager.h"
#include "store/transaction.h"
#include "support/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using bench::BookStore;

// Times exports that end as files on disk. The text benchmarks point the shared file manager at a
// temporary documents folder, export into it, then count what is there; the PDF benchmark leaves
// that setting alone and gets a path back. Both kinds open one store before the loop and clear its
// registration at the end. Their filters differ only in the start date and in whether system
// transactions are shown.
ledrix::TransactionFilter bookFilter(double from, bool showSystem) {
    ledrix::TransactionFilter filter;
    filter.classTypes = {ledrix::Transaction::kRegistered, ledrix::Transaction::kImported};
    filter.from = platform::Date(from);
    filter.to = platform::Date(static_cast<double>(bench::largeBook().lastDate));
    filter.showSystemTransaction = showSystem;
    return filter;
}

void exportWholeBookFiles(benchmark::State& state, int kind) {
    auto store = BookStore::open(bench::largeBook());
    ledrix::test::TemporaryFolder documents;
    auto& files = platform::FileManager::defaultManager();
    // The default file manager is shared by the process, so its folder is remembered here and put
    // back after the loop for whatever runs next.
    const std::string previous = files.documentsDirectory();
    files.setDocumentsDirectory(documents.path("Documents"));
    files.createDirectoryAtPath(documents.path("Documents"), true);
    const auto filter = bookFilter(static_cast<double>(bench::largeBook().firstDate), true);
    std::size_t written = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        // A new exporter is made for each iteration and its construction is timed, while the store
        // and the folder are reused.
        auto exporter = std::make_shared<ledrix::ExportLogic>(store);
        exporter->exportDataWithFilter(filter, kind, ledrix::ExportLogic::kToDocuments, 0);
        // Listing the folder is kept out of the time. It counts what the folder holds, including
        // files left by an earlier iteration, and does not descend into subfolders.
        state.PauseTiming();
        written = 0;
        bytes = 0;
        for (const auto& item : std::filesystem::directory_iterator(documents.path("Documents"))) {
            ++written;
            bytes += item.file_size();
        }
        state.ResumeTiming();
    }
    // At 1000 transactions a file, 89,001 transactions are enough to fill 89 files and start the
    // 90th, which passes.
    if (written < 90)
        state.SkipWithError("the export wrote fewer files than the book needs");
    state.counters["files"] = static_cast<double>(written);
    state.counters["mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    files.setDocumentsDirectory(previous);
    ledrix::setOpenDataStore({});
}

void BM_ExportDriverCsvWholeBook(benchmark::State& state) {
    exportWholeBookFiles(state, ledrix::ExportLogic::kCsv);
}
BENCHMARK(BM_ExportDriverCsvWholeBook)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportDriverQifWholeBook(benchmark::State& state) {
    exportWholeBookFiles(state, ledrix::ExportLogic::kQif);
}
BENCHMARK(BM_ExportDriverQifWholeBook)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportScreenPdfOfOneYear(benchmark::State& state) {
    auto store = BookStore::open(bench::largeBook());
    // The start is 365 times 86,400, or 31,536,000 seconds, before the last date, so a span
    // containing a leap day begins one day later than a calendar year would.
    const auto filter =
        bookFilter(static_cast<double>(bench::largeBook().lastDate) - 365 * 86400.0, false);
    ledrix::DiagramReportPdf report(store);
    std::uintmax_t size = 0;
    for (auto _ : state) {
        auto path = report.fileNameExportPdf(filter, ledrix::DiagramReportPdf::kFromExportScreen);
        state.PauseTiming();
        if (!path) {
            // Marking the run as failed does not leave the loop, so the break is needed. The size
            // then keeps its earlier value, zero if the first report failed.
            state.SkipWithError("the report was not written");
            break;
        }
        size = std::filesystem::file_size(*path);
        state.ResumeTiming();
    }
    state.counters["pdf_mb"] = static_cast<double>(size) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    // Called once, after the last file size has been read and the path is no longer needed.
    report.completePrint();
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_ExportScreenPdfOfOneYear)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
