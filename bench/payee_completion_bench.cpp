// The payee entry's completion as a person types: one keystroke in the payee field of a form
// runs the prefix search over the stored payees on the main thread (and lays the grey rest of the
// match out), so it must stay well inside a frame. The book holds 10,000 payees; the budget is
// 5 ms a keystroke. Typed letters that begin a payee's name and letters that match none (the
// search then reads every name) are measured apart.
#include "book_store.h"
#include "peak_memory.h"

#include "logic/reference/payee_logic.h"
#include "store/payee.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"
#include "ui/edit_cells.h"

#include "platform/foundation/file_manager.h"
#include "platform/host/headless_host.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/window.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct PayeeBook {
    std::string root;
    bench::GeneratedBook book;
    PayeeBook() {
        root =
            (fs::temp_directory_path() / ("ledrix-payees-" + std::to_string(::getpid()))).string();
        fs::remove_all(root);
        platform::FileManager::defaultManager().setDocumentsDirectory(root);
        ledrix::registerReferenceArchiveClasses();
        ledrix::registerSyncArchiveClass();
        bench::BookShape shape;
        shape.transactions = 2'000;
        shape.years = 1;
        shape.payees = 10'000;
        shape.attachmentEvery = 0;
        book = bench::generateBook(root + "/payees", shape);
    }
    ~PayeeBook() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

PayeeBook& payeeBook() {
    static PayeeBook holder;
    return holder;
}

// Types `word` into a payee field one keystroke an iteration, starting again when it is typed.
void typeIntoPayeeField(benchmark::State& state, const std::string& word) {
    auto store = bench::BookStore::open(payeeBook().book);
    auto payees = store->getLogicForType<ledrix::Payee>();
    platform::HeadlessHost host;
    auto cell = std::make_shared<ledrix::PayeeTableViewCell>(platform::TableViewCellStyle::Default,
                                                             "payee");
    cell->setLogic(payees);
    cell->setFrame({10, 100, 300, 44});
    host.window().addSubview(cell);
    host.runUntilIdle();
    cell->becomeFirstResponder();
    std::size_t typed = 0;
    int matches = 0;
    for (auto _ : state) {
        if (typed == word.size()) {
            state.PauseTiming();
            cell->textField()->setText("");
            typed = 0;
            state.ResumeTiming();
        }
        platform::Keyboard::shared().typeText(word.substr(typed++, 1));
        matches += cell->payee() != nullptr;
    }
    state.counters["matched"] =
        benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1 << 20);
}

void BM_PayeeKeystrokeMatching(benchmark::State& state) {
    // The name of a payee in the middle of the list, typed letter by letter.
    auto store = bench::BookStore::open(payeeBook().book);
    const auto middle =
        store->getLogicForType<ledrix::Payee>()->payee(payeeBook().book.payeeKeys[5'000]);
    const std::string name = middle ? middle->name() : "Payee";
    store.reset();
    typeIntoPayeeField(state, name.substr(0, 8));
}
BENCHMARK(BM_PayeeKeystrokeMatching)->Unit(benchmark::kMillisecond);

void BM_PayeeKeystrokeNoMatch(benchmark::State& state) {
    typeIntoPayeeField(state, "Zqxw");
}
BENCHMARK(BM_PayeeKeystrokeNoMatch)->Unit(benchmark::kMillisecond);

} // namespace
