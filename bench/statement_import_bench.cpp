// Costs of reading bank statements: the reader alone (normalise, scan, build the entries) on
// generated statements of 10,000 and 100,000 entries in both forms, beside Debian's ofxdump on the
// same SGML file when it is installed; and the whole parse of a 10,000-entry statement on the
// generated book (account choice, recognition of the 10% already imported, payees, duplicate
// analysis), with the SQL statements it runs per entry; and the batch import of a parsed statement
// of 10,000 and 100,000 entries into an account of the generated book, then of the same file
// again (nothing new: only the log dates, statement facts and bank balance change).
#include "book_store.h"
#include "peak_memory.h"
#include "statement_generator.h"

#include "exchange/import/import_services.h"
#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_statement_reader.h"
#include "logic/accounts/balance_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "store/balance.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

void BM_ReadStatement(benchmark::State& state) {
    // The benchmark argument is the enum's own value, so 0 is sgml and 1 is xml; reordering the
    // enum would swap the reported forms.
    const auto form = static_cast<bench::StatementForm>(state.range(1));
    // Generated before the loop, so making the text is not timed.
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(static_cast<int>(state.range(0)), form);
    std::size_t read = 0;
    for (auto _ : state) {
        ledrix::OfxStatement result = ledrix::readOfxStatement(statement.text);
        read = result.entries.size();
        benchmark::DoNotOptimize(result);
    }
    // Guards the figure against a reader that is fast because it drops entries. The count compared
    // is that of the last pass.
    if (read != statement.entries.size())
        state.SkipWithError("entries were lost");
    state.counters["file_mb"] = static_cast<double>(statement.text.size()) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reportMemory(state);
}
BENCHMARK(BM_ReadStatement)
    ->ArgNames({"entries", "xml"})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

// The reader and ofxdump on the same SGML file in one run, and their ratio.
void BM_ReaderAgainstOfxdump(benchmark::State& state) {
    // The shell's "command -v" fails when the tool is not on the PATH. Returning here also keeps
    // the temporary file from being created.
    if (std::system("command -v ofxdump >/dev/null 2>&1") != 0) {
        state.SkipWithError("ofxdump is not installed (Debian package ofx)");
        return;
    }
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(static_cast<int>(state.range(0)), bench::StatementForm::sgml);
    // The process id keeps benchmark processes running side by side from overwriting each other's
    // file.
    const fs::path file =
        fs::temp_directory_path() / ("ledrix-bench-" + std::to_string(::getpid()) + ".ofx");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ofxdump opens it.
    std::ofstream(file, std::ios::binary) << statement.text;
    const std::string command = "ofxdump '" + file.string() + "' >/dev/null 2>&1";
    double readerSeconds = 0, toolSeconds = 0;
    for (auto _ : state) {
        // Three clock readings split a pass into the reader's part and the tool's part. The tool's
        // part also holds starting a shell and a process and reading the file, while the reader
        // works on text already in memory.
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ledrix::readOfxStatement(statement.text));
        auto middle = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ofxdump failed");
        auto end = std::chrono::steady_clock::now();
        readerSeconds += std::chrono::duration<double>(middle - start).count();
        toolSeconds += std::chrono::duration<double>(end - middle).count();
        // The benchmark's own time is the sum of both parts; the separate costs are in the
        // counters.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    fs::remove(file);
    // The sums cover the whole run, so the two times are divided by the passes. The ratio needs no
    // such division, as the number of passes cancels out.
    const double n = static_cast<double>(state.iterations());
    state.counters["reader_ms"] = readerSeconds / n * 1000;
    state.counters["ofxdump_ms"] = toolSeconds / n * 1000;
    state.counters["ofxdump_per_reader"] = toolSeconds / readerSeconds;
}
BENCHMARK(BM_ReaderAgainstOfxdump)
    ->ArgNames({"entries"})
    ->Arg(10'000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// Trace callback for SQLite: the second argument is the pointer given at registration, here the
// caller's counter. The statement event comes when a prepared statement starts running, so running
// one statement again counts again, and triggers can add events of their own.
int countStatements(unsigned, void* counter, void*, void*) {
    ++*static_cast<long*>(counter);
    return 0;
}

void BM_ParseStatementOnTheBook(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(entries, bench::StatementForm::sgml);
    long statements = 0;
    std::size_t rows = 0, imported = 0;
    for (auto _ : state) {
        // Preparing the book, the account and the file is kept out of the time. Each pass works on
        // a fresh copy, because the setup itself writes transactions into it.
        state.PauseTiming();
        const bench::GeneratedBook book = bench::copyOfLargeBook("statement-import");
        auto store = bench::BookStore::open(book);
        auto accounts = store->getLogicForType<ledrix::Balance>();
        std::shared_ptr<ledrix::Balance> account;
        // Takes the first account of kind 0. The book must contain one, since the pointer is used
        // below without a test.
        for (const auto& generated : book.accounts)
            if (generated.kind == 0) {
                account = std::dynamic_pointer_cast<ledrix::Balance>(
                    accounts->getObject(generated.primaryKey));
                break;
            }
        // The account gets the statement's account id before the parse, so that the parser can
        // connect the file with it. The stored transactions carry the same id in their keys.
        account->ofx().accountId = statement.accountId;
        accounts->editObject(account, ledrix::SyncWriteOptions::withoutPerform());
        // For 10,000 entries this stores every tenth, up to 1000 transactions, which the
        // already_imported counter can be compared with.
        bench::storeImportedShare(*store, account->primaryKey(), statement, 0.1);
        // Work queued by the setup runs here, so it does not spill into the timed parse.
        platform::RunLoop::main().runUntilIdle();
        const std::string path =
            platform::FileManager::defaultManager().documentsDirectory() + "/bench-statement.ofx";
        std::ofstream(path, std::ios::binary) << statement.text;
        ledrix::OfxFileParser parser(path);
        parser.setFileName("bench-statement.ofx");
        // Zeroed and traced just before the clock resumes, so the setup's SQL is not counted.
        statements = 0;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countStatements, &statements);
        state.ResumeTiming();
        if (!parser.parse())
            state.SkipWithError(parser.parseError().c_str());
        state.PauseTiming();
        // An empty mask and a null callback end the tracing, so the SQL of the steps below stays
        // out of the count.
        sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
        rows = parser.transactions().size();
        imported = 0;
        for (const auto& row : parser.transactions())
            imported += row->isImported ? 1 : 0;
        // Queued work is finished while the store is still open. Then the process-wide store is
        // cleared, and after it the local pointer.
        platform::RunLoop::main().runUntilIdle();
        ledrix::setOpenDataStore({});
        store.reset();
        // The timer has to be running again here, because the next pass begins by pausing it and
        // the end of the loop stops it.
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["already_imported"] = static_cast<double>(imported);
    state.counters["sql_per_entry"] = static_cast<double>(statements) / entries;
    reportMemory(state);
}
// With a single pass, the counters, which keep the last pass's values, describe exactly the pass
// that was timed.
BENCHMARK(BM_ParseStatementOnTheBook)
    ->ArgNames({"entries"})
    ->Arg(10'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Parses the statement for the account and selects what the import screen would select.
std::unique_ptr<ledrix::OfxFileParser>
parsedForImport(const std::string& path, const std::shared_ptr<ledrix::Balance>& account,
                ledrix::OfxFileLogic& files) {
    // The parse comes first, because the later steps work on its result. The account is then set
    // explicitly, so the rows are prepared for the same account the caller imports into, whatever
    // the parse chose. A failed parse gives null, which the caller must test.
    auto parser = std::make_unique<ledrix::OfxFileParser>(path);
    parser->setFileName("bench-import.ofx");
    if (!parser->parse())
        return nullptr;
    parser->setBalance(account);
    files.fillCashForTransfers(*parser, account, true);
    parser->setShowDuplicateWarning(false);
    parser->selectAll();
    return parser;
}

void BM_ImportStatementIntoTheBook(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(entries, bench::StatementForm::sgml);
    // Registered once, ahead of the loop in which stores are opened and the import logic is
    // requested.
    ledrix::registerImportServices();
    double againSeconds = 0;
    long firstStatements = 0, againStatements = 0;
    int added = 0;
    for (auto _ : state) {
        const bench::GeneratedBook book = bench::copyOfLargeBook("statement-batch-import");
        auto store = bench::BookStore::open(book);
        auto accounts = store->getLogicForType<ledrix::Balance>();
        auto files = store->getLogicForType<ledrix::OfxFile>();
        std::shared_ptr<ledrix::Balance> account;
        for (const auto& generated : book.accounts)
            if (generated.kind == 0) {
                account = std::dynamic_pointer_cast<ledrix::Balance>(
                    accounts->getObject(generated.primaryKey));
                break;
            }
        account->ofx().accountId = statement.accountId;
        accounts->editObject(account, ledrix::SyncWriteOptions::withoutPerform());
        platform::RunLoop::main().runUntilIdle();
        const std::string path =
            platform::FileManager::defaultManager().documentsDirectory() + "/bench-import.ofx";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << statement.text;

        // Runs one complete import and returns its seconds and result; the number of SQL
        // statements goes out through the reference. The file is parsed anew on each call, so the
        // second parse sees what the first import stored. Parsing lies before the start of both
        // the clock and the trace, so the figures cover importArray alone.
        auto import = [&](long& statements) {
            auto parser = parsedForImport(path, account, *files);
            if (!parser) {
                state.SkipWithError("the statement could not be parsed");
                // The pair's type is spelled out because both returns of the lambda must deduce
                // the same type.
                return std::pair<double, ledrix::OfxImportResult>{};
            }
            statements = 0;
            sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countStatements, &statements);
            const auto start = std::chrono::steady_clock::now();
            auto result =
                files->importArray(parser->transactions(), false, platform::Date::now(), account,
                                   parser->accountId(), parser->availableBalanceDate(),
                                   parser->availableBalanceSum(), parser->availableBalanceKind());
            const auto end = std::chrono::steady_clock::now();
            sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
            // Work the import left in the run loop is finished outside the measured time, and the
            // second import starts from an idle loop.
            platform::RunLoop::main().runUntilIdle();
            if (!result.ok)
                state.SkipWithError(result.error.c_str());
            return std::pair{std::chrono::duration<double>(end - start).count(), result};
        };
        // The order matters: the first call fills the account, and the second meets the same
        // entries already stored.
        auto [firstSeconds, first] = import(firstStatements);
        auto [secondSeconds, again] = import(againStatements);
        // The first import alone is the benchmark's reported time; the repeat appears as again_ms.
        state.SetIterationTime(firstSeconds);
        againSeconds = secondSeconds;
        added = first.added;
        // A repeat that adds entries was not recognised as one, and its time would not describe an
        // import with nothing new.
        if (again.added != 0)
            state.SkipWithError("the second import stored entries again");
        ledrix::setOpenDataStore({});
        store.reset();
    }
    state.counters["added"] = added;
    state.counters["again_ms"] = againSeconds * 1000;
    // SQL statements divided by the entries in the file, not by those added, so the first import
    // and the repeat can be compared directly.
    state.counters["sql_per_entry"] = static_cast<double>(firstStatements) / entries;
    state.counters["sql_per_entry_again"] = static_cast<double>(againStatements) / entries;
    reportMemory(state);
}
// Manual time leaves out copying the book, writing the file and parsing, without pausing the timer
// in the loop.
BENCHMARK(BM_ImportStatementIntoTheBook)
    ->ArgNames({"entries"})
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
