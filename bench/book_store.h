// The open profile of a generated book, as the benchmarks use it: a store over the book's
// database that is also the open data store (profile folder, default currency and class), opened
// through the same sequence the program runs when a profile opens. One large book is generated
// per benchmark process, on first use, and removed when the process ends.
//
//   const bench::GeneratedBook& book = bench::largeBook();     // 100,000 transactions
//   auto store = bench::BookStore::open(book);                 // migrated, indexed, registered
//   auto accounts = store->getLogicForType<ledrix::Balance>();
#pragma once

#include "book_generator.h"

#include "store/base_provider.h"
#include "store/open_data_store.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {
class ClassType;
class Currency;
} // namespace ledrix

namespace bench {

class BookStore : public ledrix::BaseProvider, public ledrix::OpenDataStore {
public:
    explicit BookStore(const GeneratedBook& book);
    ~BookStore() override;

    // Opens the book with openProfileDatabase (no integrity test: the benchmarks state it on its
    // own), loads the default currency and class and registers the store as the open one. None
    // when the open failed.
    static std::shared_ptr<BookStore> open(const GeneratedBook& book);

    std::string databasePath() const override { return databasePath_; }
    std::optional<ledrix::SystemInfo> systemInfo() const override { return info_; }

    std::string accountPath() const override { return profileFolder_; }
    std::string accountPrimaryKey() const override {
        return "B0000000-0000-4000-8000-00000000B00C";
    }
    std::shared_ptr<ledrix::BaseProvider> dataProvider() override { return shared_from_this(); }
    std::shared_ptr<ledrix::Currency> defaultCurrency() override { return currency_; }
    std::shared_ptr<ledrix::ClassType> defaultClassType() override { return classType_; }
    void setDefaultClassType(std::shared_ptr<ledrix::ClassType> value) override {
        classType_ = std::move(value);
    }
    void setDefaultCurrency(std::shared_ptr<ledrix::Currency> value) override {
        currency_ = std::move(value);
    }

private:
    std::string databasePath_;
    std::string profileFolder_;
    std::string defaultCurrencyKey_;
    std::optional<ledrix::SystemInfo> info_;
    std::shared_ptr<ledrix::Currency> currency_;
    std::shared_ptr<ledrix::ClassType> classType_;
};

// The process's book of the default shape (100,000 transactions over 10 years), generated in a
// temporary folder on first use. Its generation time is printed once to stderr. The clock is then
// a virtual one standing at the book's today, so overdue and planned lists are the same each run.
const GeneratedBook& largeBook();

// A copy of the large book's profile folder under a new name beside it, for benchmarks that
// change the books (posting) or replace them (restore, repair).
GeneratedBook copyOfLargeBook(const std::string& name);

} // namespace bench
