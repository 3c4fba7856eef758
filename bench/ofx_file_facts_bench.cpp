// Costs of the statement file facts of the import file list: the OFX client kit reading generated
// statements of 10,000 and 100,000 entries in both forms; the whole facts of a 100,000-entry
// statement on the generated book with two accounts to test and none of the entries stored (the
// most look-ups: one per entry and account), and without accounts (no look-up); and sniffing the
// kind of a 50 MB file whose marker is on line 20, with the bytes the process read for it.
#include "book_store.h"
#include "peak_memory.h"
#include "statement_generator.h"

#include "bank/in_ebank_statement.h"
#include "bank/ofx_statement_file_facts.h"
#include "exchange/import/ofx_file.h"
#include "logic/accounts/balance_logic.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "store/balance.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void reportFactsMemory(benchmark::State& state) {
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}

std::string writeToDocuments(const std::string& name, const std::string& bytes) {
    const std::string path =
        platform::FileManager::defaultManager().documentsDirectory() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void BM_KitReadsStatement(benchmark::State& state) {
    const auto form = static_cast<bench::StatementForm>(state.range(1));
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(static_cast<int>(state.range(0)), form);
    int read = 0;
    for (auto _ : state) {
        auto kit = ledrix::InEBankBankStatement::bankstatement();
        kit->config("CodePage=4");
        kit->readOFXData(statement.text);
        read = kit->txCount();
        benchmark::DoNotOptimize(kit);
    }
    if (read != static_cast<int>(statement.entries.size()))
        state.SkipWithError("entries were lost");
    state.counters["file_mb"] = static_cast<double>(statement.text.size()) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reportFactsMemory(state);
}
BENCHMARK(BM_KitReadsStatement)
    ->ArgNames({"entries", "xml"})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond);

int countFactsStatements(unsigned, void* counter, void*, void*) {
    ++*static_cast<long*>(counter);
    return 0;
}

void BM_FileFactsWithTwoAccounts(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(entries, bench::StatementForm::sgml);
    const bench::GeneratedBook book = bench::copyOfLargeBook("file-facts");
    auto store = bench::BookStore::open(book);
    auto balances = store->getLogicForType<ledrix::Balance>();
    std::vector<std::shared_ptr<ledrix::Balance>> accounts;
    for (const auto& generated : book.accounts) {
        if (accounts.size() == 2)
            break;
        accounts.push_back(
            std::dynamic_pointer_cast<ledrix::Balance>(balances->getObject(generated.primaryKey)));
    }
    writeToDocuments("bench-facts.ofx", statement.text);
    // The recount that opening the book starts runs before the measurement, not during it.
    platform::RunLoop::main().runUntilIdle();
    // Without accounts: the sniffing and the kit's reading alone.
    if (state.range(1) == 0)
        accounts.clear();
    long statements = 0;
    bool imported = true;
    for (auto _ : state) {
        ledrix::OfxFile file;
        file.setFileName("bench-facts.ofx");
        statements = 0;
        sqlite3_trace_v2(store->database(), SQLITE_TRACE_STMT, countFactsStatements, &statements);
        ledrix::OfxStatementFileFacts().isImportedTransactionsInFile(file, &accounts);
        sqlite3_trace_v2(store->database(), 0, nullptr, nullptr);
        imported = file.imported();
    }
    if (imported)
        state.SkipWithError("no entry of the statement should be in the books");
    // The share of the kit: sniffing and reading the file once more, timed apart.
    const auto kitStart = std::chrono::steady_clock::now();
    const std::string path =
        platform::FileManager::defaultManager().documentsDirectory() + "/bench-facts.ofx";
    auto kit = ledrix::makeInEBankStatement(
        ledrix::OfxStatementFileFacts::statementKindOfFile(path).value_or(
            ledrix::InEBankStatementKind::bank));
    kit->config("CodePage=4");
    kit->readOFXDataFile(path);
    state.counters["kit_read_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kitStart)
            .count();
    state.counters["lookups_per_entry"] = static_cast<double>(statements) / entries;
    reportFactsMemory(state);
    platform::RunLoop::main().runUntilIdle();
    ledrix::setOpenDataStore({});
}
BENCHMARK(BM_FileFactsWithTwoAccounts)
    ->ArgNames({"entries", "accounts"})
    ->Args({100'000, 2})
    ->Args({100'000, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The bytes this process has read from files so far ("rchar" of /proc/self/io).
double bytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

void BM_SniffLargeFile(benchmark::State& state) {
    std::string text;
    for (int line = 1; line < 20; ++line)
        text += "HEADERLINE" + std::to_string(line) + ":VALUE\r\n";
    text += "<CCSTMTTRNRS>\r\n";
    const std::string filler =
        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-1.00</STMTTRN>\r\n";
    while (text.size() < 50u * 1024 * 1024)
        text += filler;
    const std::string path = writeToDocuments("bench-sniff.ofx", text);
    text.clear();
    double readBytes = 0;
    for (auto _ : state) {
        const double before = bytesReadByProcess();
        const auto kind = ledrix::OfxStatementFileFacts::statementKindOfFile(path);
        readBytes = bytesReadByProcess() - before;
        if (kind != ledrix::InEBankStatementKind::creditCard)
            state.SkipWithError("the marker was not found");
    }
    fs::remove(path);
    state.counters["read_kb"] = readBytes / 1024;
}
BENCHMARK(BM_SniffLargeFile)->Unit(benchmark::kMicrosecond);

} // namespace
