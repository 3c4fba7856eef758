// The bank download of a 10,000-entry statement from a bank server on 127.0.0.1 (HTTPS, the
// tests' server) into an account of the generated book: the request, the answer, the conversion
// into import rows (look-up of each entry's OFX key, categories, payees) and the batch import; then
// the same download again, which finds every entry in the books and stores nothing twice.
#include "book_store.h"
#include "peak_memory.h"
#include "statement_generator.h"
#include "support/http_test_server.h"

#include "bank/ofx_statement_loader.h"
#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/transaction.h"

#include "platform/foundation/http_client.h"
#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using ledrix::test::HttpTestServer;

// The generated statement as a bank's answer to a statement request.
HttpTestServer::Reply bankAnswer(const bench::GeneratedStatement& statement) {
    return HttpTestServer::Reply{200, statement.text};
}

void BM_DownloadStatementIntoTheBook(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const bench::GeneratedStatement& statement =
        bench::cachedStatement(entries, bench::StatementForm::sgml);
    HttpTestServer server(
        HttpTestServer::Scheme::Https,
        [&statement](const HttpTestServer::Request&) { return bankAnswer(statement); });
    platform::HttpClient::shared().setAdditionalCertificateAuthority(server.authorityPath());
    double againSeconds = 0;
    int firstCount = 0, againCount = 0;
    for (auto _ : state) {
        const bench::GeneratedBook book = bench::copyOfLargeBook("bank-download");
        auto store = bench::BookStore::open(book);
        auto accounts = store->getLogicForType<ledrix::Balance>();
        std::shared_ptr<ledrix::Balance> account;
        for (const auto& generated : book.accounts)
            if (generated.kind == 0) {
                account = std::dynamic_pointer_cast<ledrix::Balance>(
                    accounts->getObject(generated.primaryKey));
                break;
            }
        auto& ofx = account->ofx();
        ofx.bankName = "Bench Bank";
        ofx.fiId = "1";
        ofx.fiOrganization = "Bench";
        ofx.fiUrl = server.url("/ofx");
        ofx.user = "bench";
        ofx.serviceType = 1;
        ofx.accountType = 1;
        ofx.accountId = statement.accountId;
        ofx.bankId = "1";
        account->setUseDirectConnect(true);
        accounts->editObject(account, ledrix::SyncWriteOptions::withoutPerform());
        account->setOfxPassword("bench-password");
        platform::RunLoop::main().runUntilIdle();

        // As the account logic runs it: on a queue of its own, never on the main thread.
        auto download = [&](int& count) {
            double seconds = 0;
            std::thread([&] {
                ledrix::OfxStatementLoader loader(store);
                std::optional<ledrix::DirectConnectError> error;
                const auto start = std::chrono::steady_clock::now();
                const bool ok = loader.loadTransactionsFromBankForCashFlow(account, &error);
                seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                count = loader.countImportedTransaction();
                if (!ok)
                    state.SkipWithError(error->localizedDescription.c_str());
                std::remove(loader.logPath().c_str());
            }).join();
            platform::RunLoop::main().runUntilIdle();
            return seconds;
        };
        const double firstSeconds = download(firstCount);
        againSeconds = download(againCount);
        state.SetIterationTime(firstSeconds);
        if (againCount != 0)
            state.SkipWithError("the second download imported entries again");
        account->setOfxPassword("");
        ledrix::setOpenDataStore({});
        store.reset();
    }
    state.counters["imported"] = firstCount;
    state.counters["imported_again"] = againCount;
    state.counters["again_ms"] = againSeconds * 1000;
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DownloadStatementIntoTheBook)
    ->ArgNames({"entries"})
    ->Arg(10'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
