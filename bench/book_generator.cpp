// How the books are made up: reference rows first (currencies with rates, the nine transaction
// types and the classes as a new database gets them, accounts, two-level categories, payees), then
// one opening balance per account, the repeat series with their occurrences, and the everyday
// rows spread evenly over the years. Each row's effect on its accounts is counted here by the
// posting terms of its type, so the store's recount has a figure to be checked against.
//
// No asset is ever sold: an asset's value then counts every row, and the generator's sums stay a
// plain fold over what it wrote.
#include "book_generator.h"

#include "logic/reference/class_type_logic.h"
#include "logic/rules/periodicity_dates.h"
#include "logic/reference/transaction_type_logic.h"
#include "store/attachment_stamp.h"
#include "store/base_provider.h"
#include "store/class_type.h"
#include "store/profile_schema.h"
#include "store/record_keys.h"
#include "store/transaction_type.h"

#include "platform/graphics/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace bench {
namespace {

namespace fs = std::filesystem;
using ledrix::Statement;

// Dates are whole seconds since 1970, so dividing by this and multiplying again cuts a date back
// to midnight UTC.
constexpr std::int64_t kDay = 86400;

// The numbers are the identifiers writeRow looks up to get a type's key, so they cannot be
// renumbered freely.
enum Type : std::int32_t {
    kExpense = 0,
    kIncome = 1,
    kTransfer = 2,
    kAssetPurchase = 3,
    kLoanReceived = 5,
    kLoanPayment = 6,
    kOpeningBalance = 7,
};

// Stored as the account's `balanceType` and added to 20 for its image name, so a loan gets image
// 23.
enum Kind : std::int32_t { kCash = 0, kCreditCard = 1, kAsset = 2, kLiability = 3 };

struct CurrencyRow {
    const char* key;
    const char* name;
    const char* symbol;
    double rate; // units per unit of the default currency
};

// The order counts: writeAccounts picks currencies by position, and position 0 has to be the
// default currency, whose rate is 1.
constexpr std::array kCurrencies = {
    CurrencyRow{"USD", "US Dollar", "$", 1.0},
    CurrencyRow{"EUR", "Euro", "€", 0.92},
    CurrencyRow{"GBP", "British Pound", "£", 0.79},
    CurrencyRow{"JPY", "Japanese Yen", "¥", 151.3},
    CurrencyRow{"CAD", "Canadian Dollar", "CA$", 1.36},
};

constexpr std::array kWords = {"Groceries",   "Fuel",      "Lunch",    "Dinner", "Rent",
                               "Electricity", "Phone",     "Internet", "Cinema", "Books",
                               "Pharmacy",    "Taxi",      "Train",    "Gift",   "Haircut",
                               "Gym",         "Insurance", "Parking",  "Bakery", "Repairs"};
// Absent from kWords, so it enters a description just where everydayRow asks for it: in about a
// tenth of the everyday expenses.
constexpr const char* kCommonWord = "Coffee";

constexpr std::array kExpenseParents = {"Food",     "Transport", "Home",   "Health",   "Leisure",
                                        "Shopping", "Bills",     "Travel", "Children", "Education"};
constexpr std::array kIncomeParents = {"Salary", "Investments", "Other income", "Rentals"};
constexpr std::array kChildWords = {"Daily", "Weekly", "Extra",  "Family", "Work",
                                    "Trips", "Gifts",  "Online", "Local"};

constexpr std::array kPayeeFirst = {"Corner", "Green", "City",  "North",
                                    "Blue",   "Sunny", "Royal", "Old Town"};
constexpr std::array kPayeeSecond = {"Shop",   "Market", "Garage", "Cafe",     "Pharmacy",
                                     "Bakery", "Books",  "Cinema", "Bank",     "Office",
                                     "Clinic", "Gym",    "Hotel",  "Airlines", "Taxi"};

// splitmix64: the same numbers on every machine and library, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Each call moves the state on, so the whole book depends on the order of the draws. One more
    // or one fewer draw anywhere gives different keys, sums and dates in what follows, even with
    // the same seed.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<unsigned>(n)); }
    // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd:
    // the result can be 0 but not 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Takes one draw whatever p is; 0 gives false and 1 gives true without exception.
    bool chance(double p) { return unit() < p; }
    // A UUID-form key (version 4 layout), path-safe.
    std::string key() {
        // Two draws fill the key: a gives the first three groups, b the last two. The text takes
        // 36 characters and the ending zero, which fits the 40 bytes.
        const std::uint64_t a = next(), b = next();
        char text[40];
        std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX",
                      static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xFFFF),
                      static_cast<unsigned>(a & 0xFFF),
                      static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                      static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
        return text;
    }

private:
    std::uint64_t state_;
};

// Rounds halves away from zero: 2.125 becomes 2.13. Two decimals are used for the yen accounts as
// well.
double cents(double amount) {
    return std::round(amount * 100.0) / 100.0;
}

// One row of `transactions` in the generator's terms (-1: no account in that role).
struct Row {
    // Left empty to have writeRow draw one; a series sets its own beforehand because its
    // occurrences refer to it.
    std::string key;
    std::int32_t type = kExpense;
    double sum = 0;
    // What arrives on the other side of a transfer, already in that account's currency.
    double secondSum = 0;
    // The three parts of a loan payment, in the paying account's currency; together they make up
    // `sum`.
    double interest = 0;
    double principal = 0;
    double extraPayment = 0;
    std::string description;
    std::int64_t date = 0;
    // These four are positions in book_.accounts, not keys; accountKey turns them into keys when
    // the row is stored.
    int cashFlow = -1;
    int secondCashFlow = -1;
    int assets = -1;
    int liabilities = -1;
    std::string category;
    std::string classType;
    std::string payee;
    std::int32_t classKind = 0; // 0 registered, 1 planned, 2 automatic
    // Whether a purchase or a loan received also changes the value of the asset or the loan. A
    // loan payment does so without it.
    bool isBalanceChange = false;
    // The series an occurrence belongs to and the due date it settles; empty and 0 on other rows.
    std::string planKey;
    std::int64_t planDate = 0;
    bool isDeleted = false;
    bool isCleared = true;
    std::string checkNumber;
    // The repeat rule written beside the row.
    std::int32_t ruleType = 0;
    bool ruleIsCustom = false;
    // With ruleIsCustom, the number of units between occurrences: weekly with 2 is every two
    // weeks. An end date of 0 means the rule runs on.
    std::int32_t ruleCount = 1;
    std::int64_t ruleEndDate = 0;
};

class BookFile : public ledrix::BaseProvider {
public:
    explicit BookFile(std::string path) : path_(std::move(path)) {}
    std::string databasePath() const override { return path_; }

private:
    std::string path_;
};

// Builds one book and is then spent, since write() moves the result out. The write methods lean on
// one another: the account, category, payee and class lists filled by the reference rows are what
// the transactions pick from, and post() keeps the account totals as rows are stored.
class Writer {
public:
    Writer(const std::string& folder, const BookShape& shape) : shape_(shape), random_(shape.seed) {
        book_.profileFolder = folder;
        book_.databasePath = (fs::path(folder) / "database.sql").string();
        book_.commonWord = kCommonWord;
        book_.lastDate = shape.endDate;
        // A year counts as 365.25 days, so ten years are 315,576,000 seconds.
        const std::int64_t span = static_cast<std::int64_t>(shape.years * 365.25 * kDay);
        // The first day is cut to midnight and set to 09:00 UTC, where the opening balances are
        // dated. Series and everyday rows start at least a day later.
        book_.firstDate = (shape.endDate - span) / kDay * kDay + 9 * 3600;
    }

    // Replaces any book already in the folder. The order matters: tables before the statements
    // prepared against them, built-in types and classes before rows naming their keys, all rows
    // before the indexes, and statements finalized before the database closes. A failed check
    // leaves by an exception.
    GeneratedBook write() {
        fs::create_directories(book_.profileFolder);
        fs::remove(book_.databasePath);
        // Attachment folders are named after row keys, so those of a book made with another seed
        // would stay behind without their rows.
        fs::remove_all(fs::path(book_.profileFolder) / "ObjectsData");
        store_ = std::make_shared<BookFile>(book_.databasePath);
        check(store_->initializeDatabase(), "open");
        check(ledrix::createProfileSchema(*store_), "create the tables");
        check(store_->getLogicForType<ledrix::TransactionType>()->fillNewDatabase(),
              "fill the transaction types");
        check(store_->getLogicForType<ledrix::ClassType>()->fillNewDatabase(), "fill the classes");
        prepare();
        // One savepoint around all the rows spares a commit per insert. The steps inside report
        // failure by throwing, so the function returns true whenever it returns.
        const bool written = store_->performInSavepoint([&] {
            writeCurrencies();
            writeClasses();
            writeAccounts();
            writeCategories();
            writePayees();
            writeBudgetLines();
            writeOpeningBalances();
            // Before the everyday rows, which fill up whatever count the opening balances and the
            // series leave.
            writeSeries();
            writeEverydayRows();
            writeAccountSums();
            return true;
        });
        check(written, "commit");
        // Built once over the finished tables, instead of being kept up to date through each
        // insert.
        check(ledrix::createFixedIndexes(*store_), "create the indexes");
        // SQLite does not fully close a database that still has statements open, and these three
        // are held as members.
        finalizeStatements();
        store_->closeDatabase();
        store_.reset();
        return std::move(book_);
    }

private:
    // The text has to read on after "cannot". The store's own message is added when there is a
    // store to ask.
    void check(bool ok, const std::string& what) {
        if (!ok) {
            throw std::runtime_error("book generator: cannot " + what + " in '" +
                                     book_.databasePath + "'" +
                                     (store_ ? ": " + store_->lastErrorMessage() : ""));
        }
    }

    // For statements that return no rows. The reset lets the member statements be bound again for
    // the next row; after a failure the exception comes first and no reset follows.
    void step(Statement& statement, const char* what) {
        check(store_->sqlite3Step(statement) == SQLITE_DONE, what);
        sqlite3_reset(statement.handle());
    }

    // These three run for nearly each row of the book, so they are prepared once and kept until
    // finalizeStatements.
    void prepare() {
        insertTransaction_ = store_->prepareUncachedStatement(
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
            "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
            "`classTypePrimaryKey`, `indexNumber`, `interest`, `principal`, `extraPayment`, "
            "`isQuantitative`, `ofxId`, `payeePrimaryKey`, `transactionClassType`, "
            "`isBalanceChange`, `periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, "
            "`isDeleted`, `balanceAdjasmentPK`, `isCleared`, `checkNumber`) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        insertRule_ = store_->prepareUncachedStatement(
            "INSERT INTO `periodicity` (`periodicityType`, `isCustom`, `count`, `endDate`, "
            "`primaryKey`) VALUES (?, ?, ?, ?, ?)");
        insertChange_ = store_->prepareUncachedStatement(
            "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`,`itemId`) "
            "VALUES (?, ?, ?, ?, ?)");
        check(insertTransaction_ && insertRule_ && insertChange_, "prepare the inserts");
    }

    void finalizeStatements() {
        insertTransaction_.finalize();
        insertRule_.finalize();
        insertChange_.finalize();
    }

    // Records one stored record in `sync` and counts it. Currencies, repeat rules and the links
    // between assets and loans are written without such an entry.
    void journal(const char* table, const std::string& key, std::int64_t when) {
        ledrix::sqliteBindValues(insertChange_, {table, when, 1, 0, key});
        step(insertChange_, "journal a record");
        ++book_.changeRecords;
    }

    // Reference rows ------------------------------------------------------------------------------

    void writeCurrencies() {
        for (const CurrencyRow& currency : kCurrencies) {
            Statement insert = store_->prepareStatement(
                "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                "`isFavorite`, `isGeneral`) VALUES(?, ?, ?, ?, ?, ?, ?)");
            // The key is a plain character pointer; comparing it with == directly would compare
            // addresses, not text.
            const int isDefault = std::string_view(currency.key) == "USD" ? 1 : 0;
            ledrix::sqliteBindValues(insert, {currency.key, currency.name, currency.symbol,
                                              currency.rate, isDefault, 1, 1});
            step(insert, "write a currency");
        }
        book_.defaultCurrencyKey = "USD";
    }

    void writeClasses() {
        // Position 0 is the class most rows get, and series alternate between positions 0 and 1.
        // The two classes made below are reached by everyday rows alone, through pick().
        classKeys_ = {std::string(ledrix::kPersonalClassTypeKey),
                      std::string(ledrix::kBusinessClassTypeKey)};
        for (const char* name : {"Family", "Travel"}) {
            const std::string key = random_.key();
            Statement insert = store_->prepareStatement(
                "INSERT INTO `classType` (`primaryKey`, `name`, `imageName`, `isDeleted`) "
                "VALUES(?, ?, ?, ?)");
            ledrix::sqliteBindValues(insert, {key, name, "113", 0});
            step(insert, "write a class");
            journal("classType", key, book_.firstDate);
            classKeys_.push_back(key);
        }
    }

    void writeAccounts() {
        // Six is the smallest count that yields all four kinds: shares 0, 0.17 and 0.33 are cash,
        // 0.5 a card, 0.67 an asset and 0.83 a loan. Later picks from these lists need at least
        // one entry.
        const int count = std::max(6, shape_.accounts);
        int cashCount = 0, cardCount = 0, assetCount = 0, liabilityCount = 0;
        for (int i = 0; i < count; ++i) {
            GeneratedAccount account;
            account.primaryKey = random_.key();
            const double share = static_cast<double>(i) / count;
            account.kind = share < 0.4     ? kCash
                           : share < 0.65  ? kCreditCard
                           : share < 0.825 ? kAsset
                                           : kLiability;
            // The first match wins: account 17 fits both the first and the second test and gets
            // the euro. Account 0 matches none, so a cash account in the default currency is there
            // at any size.
            const int currency = i % 5 == 2    ? 1
                                 : i % 7 == 3  ? 2
                                 : i % 11 == 6 ? 3
                                 : i % 13 == 9 ? 4
                                               : 0;
            account.currencyKey = kCurrencies[currency].key;
            account.rate = kCurrencies[currency].rate;
            // Each case notes i in the list of its kind. That works as a position in
            // book_.accounts because exactly one account is appended per pass.
            switch (account.kind) {
            case kCash:
                account.name = "Cash account " + std::to_string(++cashCount);
                account.useReconcile = i % 3 == 0;
                cash_.push_back(i);
                break;
            case kCreditCard:
                account.name = "Credit card " + std::to_string(++cardCount);
                account.useReconcile = i % 2 == 0;
                cards_.push_back(i);
                break;
            case kAsset:
                account.name = "Asset " + std::to_string(++assetCount);
                assetAccounts_.push_back(i);
                break;
            default:
                account.name = "Loan " + std::to_string(++liabilityCount);
                liabilityAccounts_.push_back(i);
                break;
            }
            Statement insert = store_->prepareStatement(
                "INSERT INTO `balance` (`primaryKey`, `sum`, `description`, `isDeleted`, "
                "`currencyKey`, `indexNumber`, `balanceType`, `limitSum`, `name`, `imageName`, "
                "`useReconcile`, `useDirectConnect`, `ofxAccountId`, `ofxAccountType`, "
                "`ofxAppId`, `ofxAppVersion`, `ofxBankId`, `ofxBankName`, `ofxBrokerId`, "
                "`ofxDescription`, `ofxFIBrokerId`, `ofxFIId`, `ofxFIOrganization`, `ofxFIUrl`, "
                "`ofxLastUpdateDate`, `ofxServiceType`, `ofxUpdateFromDate`, `ofxUser`) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            // The sum is stored as 0 for now; writeAccountSums puts in the final figure once the
            // rows have been posted.
            ledrix::sqliteBindValues(insert, {account.primaryKey,
                                              0.0,
                                              "",
                                              0,
                                              account.currencyKey,
                                              i,
                                              account.kind,
                                              account.kind == kCreditCard ? 5000.0 : 0.0,
                                              account.name,
                                              std::to_string(20 + account.kind),
                                              account.useReconcile ? 1 : 0,
                                              0,
                                              "",
                                              0,
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              "",
                                              std::int64_t{0},
                                              0,
                                              std::int64_t{0},
                                              ""});
            step(insert, "write an account");
            journal("balance", account.primaryKey, book_.firstDate);
            // Comes last because the move empties the account, whose key the insert and the
            // journal still need.
            book_.accounts.push_back(std::move(account));
        }
        // A mortgage or loan beside each asset it paid for.
        for (std::size_t i = 0; i < assetAccounts_.size() && i < liabilityAccounts_.size(); ++i) {
            // Pairs by position, the first asset with the first loan; the longer list keeps its
            // remaining accounts unlinked.
            Statement link = store_->prepareStatement(
                "INSERT INTO `assetsLiabilities` (`assetsPrimaryKey`, `liabilitiesPrimaryKey`) "
                "VALUES (?, ?)");
            ledrix::sqliteBindValues(link, {book_.accounts[assetAccounts_[i]].primaryKey,
                                            book_.accounts[liabilityAccounts_[i]].primaryKey});
            step(link, "link an asset and a loan");
        }
    }

    void writeCategories() {
        // The minimums leave an expense parent and an income parent, each with a child. With 120
        // categories there are 12 parents, 3 of them income, and 108 children, nine for each
        // parent. With 4 there are 2 parents and 2 children.
        const int total = std::max(4, shape_.categories);
        const int parents = std::max(2, total / 10);
        const int incomeParents = std::max(1, parents * 3 / 10);
        struct Parent {
            std::string key, name;
            bool income;
        };
        std::vector<Parent> parentRows;
        for (int p = 0; p < parents; ++p) {
            const bool income = p >= parents - incomeParents;
            // Income parents take the last places but count from 0 again, so that their names
            // start at the head of their own list.
            const int index = income ? p - (parents - incomeParents) : p;
            // Past the end of the list the names repeat with a number: the eleventh expense parent
            // is "Food 11".
            std::string name = income ? kIncomeParents[index % kIncomeParents.size()]
                                      : kExpenseParents[index % kExpenseParents.size()];
            if (index >= static_cast<int>(income ? kIncomeParents.size() : kExpenseParents.size()))
                name += " " + std::to_string(index + 1);
            parentRows.push_back({random_.key(), std::move(name), income});
        }
        auto insert = [&](const std::string& key, const std::string& name, bool income,
                          const std::string& parent, int icon) {
            Statement statement = store_->prepareStatement(
                "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`, "
                "`currencyKey`, `isDeleted`, `checkForGeneralCategoryPK`) VALUES(?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?)");
            // Fills parameters 1 to 4; the rest follow one by one because the fifth, the default
            // account, is NULL and not an empty text.
            ledrix::sqliteBindValues(statement, {key, name, std::to_string(icon), income ? 1 : 2});
            ledrix::sqliteBindNull(statement, 5);
            ledrix::sqliteBindString(statement, 6, parent);
            ledrix::sqliteBindString(statement, 7, "");
            ledrix::sqliteBindInt(statement, 8, 0);
            ledrix::sqliteBindString(statement, 9, "");
            ledrix::sqliteBindInt(statement, 10, 0);
            ledrix::sqliteBindString(statement, 11, "");
            step(statement, "write a category");
            journal("category", key, 1);
        };
        for (std::size_t p = 0; p < parentRows.size(); ++p) {
            insert(parentRows[p].key, parentRows[p].name, parentRows[p].income, "",
                   static_cast<int>(p) + 1);
            // Parents go into the book's key list but not into the income and expense lists, so
            // transactions and budgets name child categories alone.
            book_.categoryKeys.push_back(parentRows[p].key);
        }
        for (int c = 0; c < total - parents; ++c) {
            // Children are dealt out to the parents in turn: with 12 parents, child 25 goes to
            // parent 1 as its third child and is called "Transport Extra".
            const Parent& parent = parentRows[c % parents];
            const int sibling = c / parents;
            std::string name = parent.name + " " + kChildWords[sibling % kChildWords.size()];
            // The tenth child of a parent starts the words over, as in "Food Daily 2".
            if (sibling >= static_cast<int>(kChildWords.size()))
                name += " " + std::to_string(sibling / kChildWords.size() + 1);
            const std::string key = random_.key();
            insert(key, name, parent.income, parent.key, 30 + c % 60);
            book_.categoryKeys.push_back(key);
            (parent.income ? incomeCategories_ : expenseCategories_).push_back(key);
        }
    }

    void writePayees() {
        for (int i = 0; i < shape_.payees; ++i) {
            // The first word changes with each payee and the second with every eighth, which gives
            // 120 different names. Payee 0 is "Corner Shop", payee 8 "Corner Market", and payee
            // 120 "Corner Shop 2".
            std::string name = std::string(kPayeeFirst[i % kPayeeFirst.size()]) + " " +
                               kPayeeSecond[(i / kPayeeFirst.size()) % kPayeeSecond.size()];
            const int round = i / static_cast<int>(kPayeeFirst.size() * kPayeeSecond.size());
            if (round > 0)
                name += " " + std::to_string(round + 1);
            const std::string key = random_.key();
            Statement insert = store_->prepareStatement(
                "INSERT INTO `payee` (`primaryKey`, `name`, `imageName`, `email`, `description`, "
                "`isDeleted`) VALUES(?, ?, ?, ?, ?, ?)");
            ledrix::sqliteBindValues(insert, {key, name, "", "", "", 0});
            step(insert, "write a payee");
            journal("payee", key, book_.firstDate);
            book_.payeeKeys.push_back(key);
        }
    }

    // Budget plan lines: a monthly budget for every child category, changed once half-way (the
    // older line ends the day before the newer one begins), each with its repeat-rule row.
    void writeBudgetLines() {
        // Cut to midnight, so the older line's end, one day less, and the newer line's begin are
        // both whole days.
        const std::int64_t middle = (book_.firstDate + shape_.endDate) / 2 / kDay * kDay;
        auto write = [&](const std::string& category, bool income, double sum, std::int64_t begin,
                         std::int64_t end) {
            const std::string key = random_.key(), ruleKey = random_.key();
            // Monthly, once per month and without an end date. The statement is the one writeRow
            // uses for the transactions' rules.
            ledrix::sqliteBindValues(
                insertRule_, {ledrix::Periodicity::kMonthly, 0, 1, std::int64_t{0}, ruleKey});
            step(insertRule_, "write a budget line's rule");
            ++book_.ruleRows;
            Statement insert = store_->prepareStatement(
                "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, "
                "`endDate`, `periodicityPrimaryKey`, `isIncome`, `currencyKey`, "
                "`classTypePrimaryKey`, `payeePrimaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            ledrix::sqliteBindValues(insert, {key, category, sum, begin, end, ruleKey,
                                              income ? 1 : 0, book_.defaultCurrencyKey, "", ""});
            step(insert, "write a budget line");
            journal("planItem", key, begin);
            ++book_.budgetLines;
        };
        for (bool income : {false, true}) {
            for (const std::string& category : income ? incomeCategories_ : expenseCategories_) {
                // In the default currency: 1,000 to 5,000 for income and 50 to 600 for expenses.
                // The second half of the book gets a tenth more.
                const double sum =
                    income ? cents(1000 + random_.unit() * 4000) : cents(50 + random_.unit() * 550);
                write(category, income, sum, book_.firstDate / kDay * kDay, middle - kDay);
                // An end of 0 leaves the newer line open.
                write(category, income, cents(sum * 1.1), middle, 0);
            }
        }
    }

    // Transactions ------------------------------------------------------------------------------

    const std::string& accountKey(int index) {
        // The function returns a reference, so the empty text for a missing account has to outlive
        // the call.
        static const std::string none;
        return index < 0 ? none : book_.accounts[index].primaryKey;
    }

    double rateOf(int index) const { return index < 0 ? 1.0 : book_.accounts[index].rate; }

    // The posting terms of the types written here, as the recount states them per account kind.
    void post(const Row& row) {
        // The rows that define planned and automatic series (1 and 2) move no money; their posted
        // occurrences do. Deleted rows are stored but count for nothing.
        if ((row.classKind != 0 && row.classKind != 3) || row.isDeleted)
            return;
        // The one place where totals change. Uncleared rows reach `sum` but not `clearedSum`,
        // which is how the two come to differ.
        auto move = [&](int index, double change) {
            if (index < 0 || change == 0)
                return;
            GeneratedAccount& account = book_.accounts[index];
            account.sum += change;
            if (row.isCleared)
                account.clearedSum += change;
        };
        // Paying accounts: a credit card counts what is owed, so its signs are reversed.
        auto paying = [&](double change) {
            if (row.cashFlow < 0)
                return;
            // An expense of 50 arrives here as -50: a cash account falls by 50, while a credit
            // card's debt rises by 50.
            const std::int32_t kind = book_.accounts[row.cashFlow].kind;
            move(row.cashFlow, kind == kCreditCard ? -change : change);
        };
        const double payingRate = rateOf(row.cashFlow);
        // Goes through the default currency: 100 euros are divided by 0.92 to 108.70 dollars and
        // multiplied by 0.79 to 85.87 pounds. The result is not rounded.
        auto converted = [&](int index, double amount) {
            return amount / payingRate * rateOf(index);
        };
        switch (row.type) {
        case kExpense:
        case kAssetPurchase:
        case kLoanPayment:
            paying(-row.sum);
            break;
        case kIncome:
        case kLoanReceived:
            paying(row.sum);
            break;
        case kTransfer:
            paying(-row.sum);
            if (row.secondCashFlow >= 0) {
                // The second sum is already in the receiving currency and is not converted. Money
                // arriving on a card lowers what is owed.
                const bool card = book_.accounts[row.secondCashFlow].kind == kCreditCard;
                move(row.secondCashFlow, card ? -row.secondSum : row.secondSum);
            }
            break;
        case kOpeningBalance:
            // Bypasses the card's sign change: an opening sum is the account's own figure, on a
            // card the amount already owed. Assets and loans receive theirs here too, as the row's
            // cash-flow account.
            move(row.cashFlow, row.sum);
            break;
        default:
            break;
        }
        // The cash has been taken above in any case; the asset gains value just when the row says
        // so.
        if (row.type == kAssetPurchase && row.isBalanceChange)
            move(row.assets, converted(row.assets, row.sum));
        if (row.type == kLoanReceived && row.isBalanceChange)
            move(row.liabilities, converted(row.liabilities, row.sum));
        // Interest is paid but does not reduce the loan: with 100 interest, 400 principal and 50
        // extra, the paying account falls by 550 and the loan by 450.
        if (row.type == kLoanPayment)
            move(row.liabilities, -converted(row.liabilities, row.principal + row.extraPayment));
    }

    // Stores a row with its repeat rule and journal entry, then posts it. The row is taken by
    // reference because the key drawn here is needed by the caller, for instance to name an
    // attachment folder.
    void writeRow(Row& row) {
        if (row.key.empty())
            row.key = random_.key();
        // A rule row is written for each transaction, also for those that do not repeat.
        const std::string ruleKey = random_.key();
        ledrix::sqliteBindValues(insertRule_, {row.ruleType, row.ruleIsCustom ? 1 : 0,
                                               row.ruleCount, row.ruleEndDate, ruleKey});
        step(insertRule_, "write a repeat rule");
        ++book_.ruleRows;

        Statement& s = insertTransaction_;
        const std::string typeKey = *ledrix::TransactionType::primaryKeyForIndentifier(row.type);
        // From here the binds follow the column list in prepare() one for one, 29 in all. A column
        // added or moved there has to be added or moved here as well, or the later values land in
        // the wrong columns.
        int i = 1;
        ledrix::sqliteBindString(s, i++, row.key);
        ledrix::sqliteBindDouble(s, i++, row.sum);
        ledrix::sqliteBindInt64(s, i++, 0);
        ledrix::sqliteBindString(s, i++, row.description);
        ledrix::sqliteBindInt64(s, i++, row.date);
        ledrix::sqliteBindString(s, i++, typeKey);
        ledrix::sqliteBindString(s, i++, accountKey(row.cashFlow));
        ledrix::sqliteBindString(s, i++, accountKey(row.secondCashFlow));
        ledrix::sqliteBindString(s, i++, accountKey(row.assets));
        ledrix::sqliteBindString(s, i++, accountKey(row.liabilities));
        ledrix::sqliteBindDouble(s, i++, row.secondSum);
        ledrix::sqliteBindString(s, i++, row.category);
        ledrix::sqliteBindString(s, i++, row.classType);
        ledrix::sqliteBindInt(s, i++, 0);
        ledrix::sqliteBindDouble(s, i++, row.interest);
        ledrix::sqliteBindDouble(s, i++, row.principal);
        ledrix::sqliteBindDouble(s, i++, row.extraPayment);
        ledrix::sqliteBindInt(s, i++, 1);
        ledrix::sqliteBindString(s, i++, "");
        ledrix::sqliteBindString(s, i++, row.payee);
        ledrix::sqliteBindInt(s, i++, row.classKind);
        ledrix::sqliteBindInt(s, i++, row.isBalanceChange ? 1 : 0);
        ledrix::sqliteBindString(s, i++, ruleKey);
        ledrix::sqliteBindString(s, i++, row.planKey);
        ledrix::sqliteBindInt64(s, i++, row.planDate);
        ledrix::sqliteBindInt(s, i++, row.isDeleted ? 1 : 0);
        ledrix::sqliteBindString(s, i++, "");
        ledrix::sqliteBindInt(s, i++, row.isCleared ? 1 : 0);
        ledrix::sqliteBindString(s, i++, row.checkNumber);
        step(s, "write a transaction");
        // Counts opening balances, series and their occurrences as well, since the requested
        // number covers them all.
        ++book_.transactionRows;

        // Entered a few minutes after the fact.
        journal("transactions", row.key, std::min(row.date + 300, shape_.endDate));
        // Follows each stored row exactly once; a row stored without it would make the store's
        // recount disagree with the generator's totals.
        post(row);
    }

    std::string description(bool withCommonWord) {
        std::string text = withCommonWord ? std::string(kCommonWord)
                                          : std::string(kWords[random_.below(kWords.size())]);
        // Half of the descriptions get a second word, which may be the same as the first.
        if (random_.chance(0.5))
            text += std::string(" ") + kWords[random_.below(kWords.size())];
        return text;
    }

    // The list must not be empty: below() answers 0 for an empty one, and that entry would not
    // exist. Callers test the lists that can be empty, cards and payees.
    const std::string& pick(const std::vector<std::string>& keys) {
        return keys[random_.below(static_cast<int>(keys.size()))];
    }
    int pick(const std::vector<int>& indexes) {
        return indexes[random_.below(static_cast<int>(indexes.size()))];
    }

    // An everyday amount in the paying account's currency.
    double amount(double low, double high, int payingIndex) {
        // The bounds are in the default currency: 1 to 120 becomes about 151 to 18,156 on a yen
        // account.
        return cents((low + random_.unit() * (high - low)) * rateOf(payingIndex));
    }

    void writeOpeningBalances() {
        for (int index = 0; index < static_cast<int>(book_.accounts.size()); ++index) {
            Row row;
            row.type = kOpeningBalance;
            row.cashFlow = index;
            const std::int32_t kind = book_.accounts[index].kind;
            // Assets open between 20,000 and 300,000, loans between 5,000 and 150,000, cash and
            // cards up to 3,000, before conversion.
            row.sum = kind == kAsset       ? amount(20000, 300000, index)
                      : kind == kLiability ? amount(5000, 150000, index)
                                           : amount(0, 3000, index);
            row.date = book_.firstDate;
            row.classType = classKeys_[0];
            writeRow(row);
        }
    }

    // Planned and automatic series: monthly, every two weeks, quarterly and yearly; their posted
    // occurrences are registered rows naming the series and the date they settle.
    void writeSeries() {
        const int series = std::max(0, shape_.repeatRules);
        if (series == 0)
            return;
        // Aims at 8% of the transactions, shared equally: 100,000 rows and 50 series give 160
        // occurrences each. Two is the least.
        const int budget = std::max(2, shape_.transactions * 8 / 100 / series);
        for (int p = 0; p < series; ++p) {
            Row plan;
            plan.key = random_.key();
            // Of five series in a row, three are planned and two automatic.
            plan.classKind = p % 5 < 3 ? 1 : 2;
            plan.type = p % 6 == 0 ? kIncome : kExpense;
            // A card pays for an expense series when p leaves 1 on division by 3 and the book has
            // cards; otherwise a cash account is used.
            plan.cashFlow =
                plan.type == kIncome || cards_.empty() || p % 3 != 1 ? pick(cash_) : pick(cards_);
            plan.category =
                plan.type == kIncome ? pick(incomeCategories_) : pick(expenseCategories_);
            plan.payee = book_.payeeKeys.empty() ? "" : pick(book_.payeeKeys);
            plan.classType = classKeys_[p % 2];
            plan.sum = plan.type == kIncome ? amount(1500, 4000, plan.cashFlow)
                                            : amount(20, 900, plan.cashFlow);
            plan.description = description(false) + " (every period)";
            std::int64_t period = 0;
            // Tested first, so series 19 is yearly although its remainder by 4 would make it
            // quarterly. `period` is a rough length, used just to place the start; the true due
            // dates come from the rule below.
            if (p % 10 == 9) {
                plan.ruleType = ledrix::Periodicity::kYearly;
                period = 365 * kDay;
            } else if (p % 4 == 2) {
                plan.ruleType = ledrix::Periodicity::kWeekly;
                plan.ruleIsCustom = true;
                plan.ruleCount = 2;
                period = 14 * kDay;
            } else if (p % 4 == 3) {
                plan.ruleType = ledrix::Periodicity::kMonthly;
                plan.ruleIsCustom = true;
                plan.ruleCount = 3;
                period = 91 * kDay;
            } else {
                plan.ruleType = ledrix::Periodicity::kMonthly;
                period = 30 * kDay;
            }
            const std::int64_t earliest = book_.firstDate + 2 * kDay;
            // Counts back as many periods as the series may have rows, but not past the book's
            // third day. With 160 occurrences a two-week series starts about six years back, while
            // a monthly one would need 4,800 days and is held at that day.
            std::int64_t start = std::max(earliest, shape_.endDate - budget * period);
            // Up to 27 days of shift keep the series from falling due together; the time of day is
            // then set to 10:00 UTC.
            start += random_.below(28) * kDay;
            start = start / kDay * kDay + 10 * 3600;
            // Series 6, 13, 20 and so on end half-way between their start and the end of the book,
            // so some rules have run out.
            if (p % 7 == 6)
                plan.ruleEndDate = start + (shape_.endDate - start) / 2;
            plan.date = start;
            book_.planKeys.push_back(plan.key);

            ledrix::PeriodicityDates rule(
                plan.ruleType, plan.ruleCount,
                plan.ruleEndDate ? std::optional<ledrix::Date>(ledrix::Date(plan.ruleEndDate))
                                 : std::nullopt);
            std::vector<std::int64_t> due;
            for (int n = 0;; ++n) {
                // Each date is asked for from the same start with a growing n, not from the date
                // before. The loop has no other limit, so it relies on the dates moving forward
                // until one passes the book's end or the rule's.
                const auto next = static_cast<std::int64_t>(
                    rule.nextDate(ledrix::Date(static_cast<double>(start)), n)
                        .timeIntervalSince1970());
                if (next > shape_.endDate || (plan.ruleEndDate && next > plan.ruleEndDate))
                    break;
                due.push_back(next);
            }
            // The series itself is stored as a row of its own, before the occurrences that carry
            // its key.
            writeRow(plan);
            for (std::size_t n = 0; n < due.size(); ++n) {
                const bool last = n + 1 == due.size();
                // The newest occurrence of a running planned series is left for the user: overdue.
                if (plan.classKind == 1 && last && !plan.ruleEndDate) {
                    // Counted instead of stored. Automatic series and series with an end date get
                    // all their occurrences written.
                    ++book_.overdueOccurrences;
                    continue;
                }
                // Starts as a copy of the series and undoes what belongs to the series alone: the
                // key, so that a new one is drawn, the planned or automatic kind, so that the row
                // posts, and the repeat rule.
                Row occurrence = plan;
                occurrence.key.clear();
                occurrence.classKind = 0;
                occurrence.ruleType = ledrix::Periodicity::kNone;
                occurrence.ruleIsCustom = false;
                occurrence.ruleCount = 1;
                occurrence.ruleEndDate = 0;
                occurrence.planKey = plan.key;
                // Stays the due date even when the row's own date is moved below, so the
                // occurrence can still be matched to the date it settles.
                occurrence.planDate = due[n];
                occurrence.date = due[n];
                occurrence.description = plan.description;
                // Now and then the user skipped one: a soft-deleted occurrence settles the date.
                occurrence.isDeleted = plan.classKind == 1 && n % 13 == 12;
                // A planned occurrence is entered up to two days late, though not after the end of
                // the book; an automatic one keeps its due date.
                if (plan.classKind == 1 && !occurrence.isDeleted)
                    occurrence.date = std::min(due[n] + random_.below(3) * kDay, shape_.endDate);
                writeRow(occurrence);
            }
        }
    }

    Row everydayRow(std::int64_t date) {
        Row row;
        row.date = date;
        row.classType = random_.chance(0.85) ? classKeys_[0] : pick(classKeys_);
        // One row in 25 stays uncleared.
        row.isCleared = !random_.chance(0.04);
        // One number out of 1,000 settles the type: 76% expenses, 12% income, 7% transfers, 1.5%
        // asset purchases, 0.7% loans received and the remaining 2.8% loan payments.
        const int roll = random_.below(1000);
        if (roll < 760) {
            row.type = kExpense;
            row.cashFlow = cards_.empty() || random_.chance(0.6) ? pick(cash_) : pick(cards_);
            row.category = pick(expenseCategories_);
            // Nine in ten stay under 120 and the rest may reach 900, so large sums are rare but
            // present.
            row.sum = amount(1, random_.chance(0.9) ? 120 : 900, row.cashFlow);
            if (!book_.payeeKeys.empty() && random_.chance(0.7))
                row.payee = pick(book_.payeeKeys);
            if (random_.chance(0.02))
                row.checkNumber = std::to_string(1000 + random_.below(9000));
            row.description = description(random_.chance(0.1));
        } else if (roll < 880) {
            row.type = kIncome;
            row.cashFlow = pick(cash_);
            row.category = pick(incomeCategories_);
            row.sum = amount(50, 3000, row.cashFlow);
            row.description = description(false);
        } else if (roll < 950) {
            row.type = kTransfer;
            std::vector<int> sides = cash_;
            sides.insert(sides.end(), cards_.begin(), cards_.end());
            row.cashFlow = pick(sides);
            // Draws again until the sides differ. This ends because writeAccounts makes at least
            // three cash accounts.
            do {
                row.secondCashFlow = pick(sides);
            } while (row.secondCashFlow == row.cashFlow);
            row.sum = amount(20, 1500, row.cashFlow);
            // Stored rounded to cents, and post() uses this same figure, so the total agrees with
            // the stored row.
            row.secondSum = cents(row.sum / rateOf(row.cashFlow) * rateOf(row.secondCashFlow));
            row.description = "Transfer";
        } else if (roll < 965 && !assetAccounts_.empty()) {
            row.type = kAssetPurchase;
            row.cashFlow = pick(cash_);
            row.assets = pick(assetAccounts_);
            // One purchase in five costs money without raising the asset's value, so both cases
            // occur in the book.
            row.isBalanceChange = random_.chance(0.8);
            row.sum = amount(100, 5000, row.cashFlow);
            row.description = "Improvement";
        } else if (roll < 972 && !liabilityAccounts_.empty()) {
            row.type = kLoanReceived;
            row.cashFlow = pick(cash_);
            row.liabilities = pick(liabilityAccounts_);
            row.isBalanceChange = true;
            row.sum = amount(1000, 20000, row.cashFlow);
            row.description = "Loan";
        } else if (!liabilityAccounts_.empty()) {
            row.type = kLoanPayment;
            row.cashFlow = pick(cash_);
            row.liabilities = pick(liabilityAccounts_);
            row.interest = amount(10, 200, row.cashFlow);
            row.principal = amount(100, 900, row.cashFlow);
            row.extraPayment = random_.chance(0.1) ? amount(50, 500, row.cashFlow) : 0;
            // Added up from the parts rather than drawn, so that the payment and its split agree
            // to the cent.
            row.sum = cents(row.interest + row.principal + row.extraPayment);
            row.description = "Loan payment";
        } else {
            row.type = kExpense;
            row.cashFlow = pick(cash_);
            row.category = pick(expenseCategories_);
            row.sum = amount(1, 120, row.cashFlow);
            row.description = description(false);
        }
        return row;
    }

    void writeEverydayRows() {
        // Nothing is left to write when the opening balances and the series already reach the
        // requested number.
        const int count = shape_.transactions - book_.transactionRows;
        if (count <= 0)
            return;
        const std::int64_t from = book_.firstDate + kDay;
        // The time from the second day to an hour before the end is cut into equal slices, one per
        // row. The random part stays below one slice, so the dates do not run backwards.
        const double step = static_cast<double>(shape_.endDate - 3600 - from) / count;
        const std::vector<std::uint8_t> picture = attachmentPicture();
        for (int i = 0; i < count; ++i) {
            const auto date = from + static_cast<std::int64_t>((i + random_.unit()) * step);
            Row row = everydayRow(date);
            writeRow(row);
            // Every 50 rows would mean rows 25, 75, 125 and so on. The test for 0 comes first
            // because it also guards the division. The row has been written by now, so its key
            // exists.
            if (shape_.attachmentEvery > 0 &&
                i % shape_.attachmentEvery == shape_.attachmentEvery / 2)
                writeAttachment(row, picture);
        }
    }

    // A receipt photo's stand-in: a small picture, its own thumbnail too.
    static std::vector<std::uint8_t> attachmentPicture() {
        std::vector<std::uint8_t> alpha(48 * 64);
        // A fixed pattern without random draws: it gives the same picture each time and leaves the
        // sequence of random numbers untouched.
        for (std::size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = static_cast<std::uint8_t>((i * 37) % 251);
        auto image = platform::Image::imageWithAlphaBytes(48, 64, alpha);
        return image ? image->pngData() : std::vector<std::uint8_t>{};
    }

    void writeAttachment(const Row& row, const std::vector<std::uint8_t>& picture) {
        // The path runs through ObjectsData, a folder named after the transaction's key, and
        // images.
        const fs::path folder = fs::path(book_.profileFolder) / "ObjectsData" /
                                ledrix::fileNameForKey(row.key) / "images";
        fs::create_directories(folder);
        // Both files share a name made from a time one minute after the transaction's date; the
        // extension tells picture and thumbnail apart.
        const std::string stamp =
            ledrix::attachmentStamp(platform::Date(static_cast<double>(row.date + 60)));
        for (const char* extension : {".png", ".ppng"}) {
            std::ofstream file(folder / (stamp + extension), std::ios::binary);
            file.write(reinterpret_cast<const char*>(picture.data()),
                       static_cast<std::streamsize>(picture.size()));
            check(static_cast<bool>(file), "write an attachment");
        }
        // Counts the pair as one attachment.
        ++book_.attachments;
    }

    // The row's `sum` is only ever written, never read back; it holds the count all the same.
    void writeAccountSums() {
        // Has to run after the last row has been posted, and replaces the 0 stored by
        // writeAccounts.
        for (const GeneratedAccount& account : book_.accounts) {
            Statement update =
                store_->prepareStatement("UPDATE `balance` SET `sum`=? WHERE `primaryKey`=?");
            ledrix::sqliteBindValues(update, {account.sum, account.primaryKey});
            step(update, "write an account's sum");
        }
    }

    BookShape shape_;
    Random random_;
    GeneratedBook book_;
    std::shared_ptr<BookFile> store_;
    // Declared after store_ and so destroyed before it, also when an exception skips
    // finalizeStatements.
    Statement insertTransaction_, insertRule_, insertChange_;
    std::vector<std::string> classKeys_;
    std::vector<int> cash_, cards_, assetAccounts_, liabilityAccounts_;
    std::vector<std::string> expenseCategories_, incomeCategories_;
};

} // namespace

// Deletes an existing database and its attachments in the folder first, and throws
// std::runtime_error when a database step fails. The returned book describes what was written; the
// file itself is already closed.
GeneratedBook generateBook(const std::string& profileFolder, const BookShape& shape) {
    return Writer(profileFolder, shape).write();
}

} // namespace bench
