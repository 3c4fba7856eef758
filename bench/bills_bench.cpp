// The bills tab on the generated profile (100,000 transactions, 50 repeat series): the free-text
// search for a word found in many descriptions, from the call to the delivery of its results on
// the main queue, each from a freshly opened profile so that every found record is read.
#include "book_store.h"
#include "peak_memory.h"

#include "logic/transaction_logic.h"
#include "store/transaction.h"

#include "platform/foundation/run_loop.h"

#include <benchmark/benchmark.h>

namespace {

using bench::BookStore;

class Receiver : public ledrix::TransactionLogicDelegate {
public:
    void searchCompleted(const std::vector<std::shared_ptr<ledrix::Transaction>>& found) override {
        delivered = found.size();
        ++deliveries;
    }
    std::size_t delivered = 0;
    int deliveries = 0;
};

void BM_SearchCommonWord(benchmark::State& state) {
    const bench::GeneratedBook& book = bench::largeBook();
    auto receiver = std::make_shared<Receiver>();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = BookStore::open(book);
        auto transactions = store->getLogicForType<ledrix::Transaction>();
        transactions->setDelegate(receiver);
        receiver->deliveries = 0;
        state.ResumeTiming();
        transactions->searchTransactions(book.commonWord);
        platform::RunLoop::main().runUntilIdle();
        state.PauseTiming();
        if (receiver->deliveries != 1)
            state.SkipWithError("the search delivered nothing");
        ledrix::setOpenDataStore({});
        transactions.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(receiver->delivered);
    state.counters["peak_rss_mb"] =
        static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
