/*
 * Generates one large book per process in a temporary folder and opens books as stores for the
 * benchmarks. The first call for the large book builds a function-local static, which sets the
 * documents folder, registers the archive classes, generates the book and then fixes the clock.
 * Later calls share that instance, and copies go beside it under the same root, so its destructor
 * removes them too.
 */
#include "book_store.h"

#include "logic/reference/class_type_logic.h"
#include "logic/reference/currency_logic.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/profile_database.h"
#include "store/reference_archive_classes.h"
#include "store/sync.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/file_manager.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace bench {
namespace {

namespace fs = std::filesystem;

struct LargeBook {
    std::string root;
    GeneratedBook book;
    LargeBook() {
        root =
            (fs::temp_directory_path() / ("ledrix-books-" + std::to_string(::getpid()))).string();
        // Process ids are reused, so a folder left by an earlier run may bear this name.
        fs::remove_all(root);
        // Attachments and profile files resolve below the documents folder, as in the program.
        platform::FileManager::defaultManager().setDocumentsDirectory(root);
        ledrix::registerReferenceArchiveClasses();
        ledrix::registerSyncArchiveClass();
        const auto started = std::chrono::steady_clock::now();
        book = generateBook(root + "/large");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        // The clock can be set only now, because the book's last date comes from the generation.
        platform::Clock::useVirtualClock(platform::Date(static_cast<double>(book.lastDate)));
        std::fprintf(stderr,
                     "generated %d transactions, %d rules, %d change records, %d attachments "
                     "in %.2f s\n",
                     book.transactionRows, book.ruleRows, book.changeRecords, book.attachments,
                     took.count());
    }
    ~LargeBook() {
        // The error_code overload reports a failed removal without throwing, which would end the
        // process inside a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

LargeBook& largeBookHolder() {
    static LargeBook holder;
    return holder;
}

} // namespace

BookStore::BookStore(const GeneratedBook& book)
    : databasePath_(book.databasePath), profileFolder_(book.profileFolder),
      defaultCurrencyKey_(book.defaultCurrencyKey) {}

BookStore::~BookStore() {
    closeDatabase();
}

std::shared_ptr<BookStore> BookStore::open(const GeneratedBook& book) {
    auto store = std::make_shared<BookStore>(book);
    ledrix::ProfileOpenResult opened = ledrix::openProfileDatabase(*store);
    if (!opened.systemInfo)
        return nullptr;
    store->info_ = opened.systemInfo;
    store->currency_ =
        store->getLogicForType<ledrix::Currency>()->currency(book.defaultCurrencyKey);
    store->classType_ = store->getLogicForType<ledrix::ClassType>()->classType(
        std::string(ledrix::kPersonalClassTypeKey));
    // Registered last, so the open data store already has its default currency and class; a failed
    // open returns before this.
    ledrix::setOpenDataStore(store);
    return store;
}

const GeneratedBook& largeBook() {
    return largeBookHolder().book;
}

// The name must not be "large", the original's own folder. For "restore" the database path becomes
// root/restore/database.sql.
GeneratedBook copyOfLargeBook(const std::string& name) {
    const GeneratedBook& original = largeBook();
    GeneratedBook copy = original;
    copy.profileFolder = largeBookHolder().root + "/" + name;
    copy.databasePath = copy.profileFolder + "/database.sql";
    // Clears an earlier copy of the same name, since fs::copy reports an error on files that
    // already exist.
    fs::remove_all(copy.profileFolder);
    fs::copy(original.profileFolder, copy.profileFolder, fs::copy_options::recursive);
    return copy;
}

} // namespace bench
