// The budget tab's figures: the plan and fact of each category line of a period, its sub-lines
// folded in, and the lists of the tab. The plan lines come from the books' kept lines; the rows
// of every window of a read and of both directions come from one statement, in one read
// transaction.
#include "logic/reference/category_logic.h"

#include "logic/budgets/budget_figures.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/plans/plan_item_periods.h"
#include "logic/reference/currency_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/stored_date.h"
#include "store/stored_key_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {

namespace {

// The currency figures of a category are kept in: its actual currency, else the default.
std::shared_ptr<Currency> figuresCurrency(Categories& category) {
    if (auto currency = category.actualCurrency()) {
        return currency;
    }
    auto fallback = std::make_shared<Currency>();
    fallback->setRate(1.0);
    return fallback;
}

} // namespace

// CategoryLogic: budget tab ---------------------------------------------------------------------

void CategoryLogic::fillSubItemPlan(Categories& category, platform::Date beginDate,
                                    platform::Date endDate) {
    auto line = category.budgetInfoFrom(beginDate, endDate);
    line->clearPlan();
    auto store = provider();
    if (!store) {
        return;
    }
    // Lines sharing a day with the window: begun by the last second of its last day.
    for (const auto& plan : store->getLogicForType<PlanItem>()->linesOverlapping(
             category.primaryKey(), budget_figures::isIncomeCategory(category), beginDate,
             endDate.addingTimeInterval(budget_figures::kLastSecondOfDay + 1))) {
        line->planItems.push_back(plan);
        line->planSum += PlanItemPeriods(*plan).sumForPeriodFrom(beginDate, endDate);
    }
}

void CategoryLogic::fillPlan(Categories& category, platform::Date beginDate,
                             platform::Date endDate) {
    auto children = category.categoryArray();
    if (children.empty()) {
        fillSubItemPlan(category, beginDate, endDate);
        return;
    }
    auto line = category.budgetInfoFrom(beginDate, endDate);
    line->clearPlan();
    double parentRate = Currency::usableRateOf(figuresCurrency(category));
    for (const auto& child : children) {
        fillSubItemPlan(*child, beginDate, endDate);
        line->planSum += child->budgetInfoFrom(beginDate, endDate)->planSum /
                         Currency::usableRateOf(figuresCurrency(*child)) * parentRate;
    }
}

void CategoryLogic::fillSubItemFact(Categories& category, platform::Date beginDate,
                                    platform::Date endDate) {
    auto line = category.budgetInfoFrom(beginDate, endDate);
    auto store = provider();
    if (!store) {
        line->factSum = 0;
        return;
    }
    line->factSum = store->getLogicForType<PlanItem>()->factSumForCategory(
        category, beginDate, endDate, *figuresCurrency(category));
}

void CategoryLogic::fillFact(Categories& category, platform::Date beginDate,
                             platform::Date endDate) {
    auto children = category.categoryArray();
    if (children.empty()) {
        fillSubItemFact(category, beginDate, endDate);
        return;
    }
    auto line = category.budgetInfoFrom(beginDate, endDate);
    line->factSum = 0;
    double parentRate = Currency::usableRateOf(figuresCurrency(category));
    for (const auto& child : children) {
        fillSubItemFact(*child, beginDate, endDate);
        line->factSum += child->budgetInfoFrom(beginDate, endDate)->factSum /
                         Currency::usableRateOf(figuresCurrency(*child)) * parentRate;
    }
}

namespace {

double budgetDefaultRateOf(BaseProvider& store) {
    auto dataStore = dataStoreOf(store.shared_from_this());
    return dataStore ? Currency::usableRateOf(dataStore->defaultCurrency()) : 1.0;
}

// The bytes of a column's text or blob as stored, read without converting the value: through the
// statement's column, or through the value (which takes no lock).
std::string_view bytesOf(sqlite3_stmt* handle, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(handle, column));
    return {data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(handle, column))};
}
std::string_view bytesOf(sqlite3_value* value) {
    const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
    return {data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// Hashes and compares texts and their views alike, so a key is looked up without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// The category keys of the rows of a read. Rows are told apart by the stored value of their key,
// as SQL groups them (NULL before numbers before texts before blobs): each distinct value is a
// group, read into its key once; values that read as the same key share that key's number.
class BudgetRowKeys {
public:
    // `value` is the column's value in the statement's current row: a text or a blob is read
    // through it (without the connection's lock: nothing is converted); a number through the
    // column, whose text SQLite makes under that lock.
    std::uint32_t groupOf(const Statement& statement, int column, sqlite3_value* value) {
        const int type = sqlite3_value_type(value);
        const int tag = type == SQLITE_NULL   ? 0
                        : type == SQLITE_TEXT ? 2
                        : type == SQLITE_BLOB ? 3
                                              : 1;
        const std::string_view bytes = tag >= 2   ? bytesOf(value)
                                       : tag == 1 ? bytesOf(statement.handle(), column)
                                                  : std::string_view();
        auto& groups = groupsOfValue_[tag];
        const std::uint64_t hash = storedKeyHash(bytes);
        if (const std::uint32_t* found = groups.find(bytes, hash)) {
            return *found;
        }
        const auto group = static_cast<std::uint32_t>(groups_.size());
        groups.add(std::string(bytes), hash, group);
        std::string key = sqliteColumnString(statement, column);
        const std::uint32_t* known = numberOfKey_.find(key);
        const std::uint32_t number =
            known ? *known : numberOfKey_.add(key, static_cast<std::uint32_t>(keys_.size()));
        if (number == keys_.size()) {
            keys_.push_back(std::move(key));
        }
        groups_.push_back({number, tag, std::string(bytes)});
        return group;
    }
    std::size_t groupCount() const { return groups_.size(); }
    std::size_t keyCount() const { return keys_.size(); }
    std::uint32_t keyOfGroup(std::uint32_t group) const { return groups_[group].key; }
    const std::string& key(std::uint32_t number) const { return keys_[number]; }
    std::optional<std::uint32_t> numberOf(std::string_view key) const {
        const std::uint32_t* found = numberOfKey_.find(key);
        return found ? std::optional(*found) : std::nullopt;
    }
    // Whether SQL orders the first group's value before the second's.
    bool ordersBefore(std::uint32_t first, std::uint32_t second) const {
        const Group& one = groups_[first];
        const Group& other = groups_[second];
        return one.tag != other.tag ? one.tag < other.tag : one.value < other.value;
    }

private:
    struct Group {
        std::uint32_t key;
        int tag;
        std::string value;
    };
    std::array<StoredKeyTable<std::uint32_t>, 4> groupsOfValue_;
    std::vector<Group> groups_;
    StoredKeyTable<std::uint32_t> numberOfKey_;
    std::vector<std::string> keys_;
};

// The live rows of one direction in a budget window, read in one pass for both things the
// budget tab needs of them: the categories they name, in the order the rows come in, and each
// category's fact in the default currency (a row whose paying account is missing names its
// category but counts nothing). The facts are added in row order, as SQL's TOTAL adds them.
struct BudgetWindowRows {
    bool isIncome = false;
    double defaultRate = 1.0;
    // The keys of the read the window's rows came from, by number.
    std::shared_ptr<const BudgetRowKeys> keys;
    std::vector<std::uint32_t> categoryKeys;
    // By key number, where a counted row names the key.
    std::vector<double> facts;
    std::vector<char> hasFact;

    // A category's fact, when a counted row names it.
    std::optional<double> factOf(std::string_view key) const {
        if (!keys) {
            return std::nullopt;
        }
        const auto number = keys->numberOf(key);
        if (!number || *number >= facts.size() || !hasFact[*number]) {
            return std::nullopt;
        }
        return facts[*number];
    }
};

// One row of a budget window: its category's group, whether its paying account exists, and its
// sum in the default currency (none when SQL's division yields NULL).
struct BudgetRow {
    std::uint32_t group = 0;
    bool counted = false;
    bool hasValue = false;
    double value = 0;
};

// Folds the rows of one window and direction as the budget tab reads them, fed one by one in the
// order a statement over that window alone reads them (type by type, each by date). Values that
// read as the same key share one fact, the one of the group SQL would order last. Its working
// space is kept from one window to the next.
class BudgetWindowFolder {
public:
    explicit BudgetWindowFolder(const BudgetRowKeys& keys) : keys_(keys) {}

    void begin() {
        sums_.assign(keys_.groupCount(), Sum{});
        listed_.assign(keys_.keyCount(), 0);
        rows_ = BudgetWindowRows{};
    }

    void add(const BudgetRow& row) {
        Sum& sum = sums_[row.group];
        if (!sum.seen) {
            sum.seen = true;
            const std::uint32_t key = keys_.keyOfGroup(row.group);
            if (!listed_[key]) {
                listed_[key] = 1;
                rows_.categoryKeys.push_back(key);
            }
        }
        if (!row.counted) {
            return;
        }
        sum.counted = true;
        if (row.hasValue) {
            sum.total += row.value;
        }
    }

    BudgetWindowRows finish(bool isIncome, double defaultRate) {
        rows_.isIncome = isIncome;
        rows_.defaultRate = defaultRate;
        rows_.facts.assign(keys_.keyCount(), 0.0);
        rows_.hasFact.assign(keys_.keyCount(), 0);
        // The group that gave each key its fact.
        factGroups_.assign(keys_.keyCount(), 0);
        for (std::uint32_t group = 0; group < sums_.size(); ++group) {
            if (!sums_[group].counted) {
                continue;
            }
            const std::uint32_t key = keys_.keyOfGroup(group);
            if (!rows_.hasFact[key] || keys_.ordersBefore(factGroups_[key], group)) {
                rows_.hasFact[key] = 1;
                rows_.facts[key] = sums_[group].total;
                factGroups_[key] = group;
            }
        }
        return std::move(rows_);
    }

private:
    struct Sum {
        double total = 0;
        bool counted = false;
        bool seen = false;
    };
    const BudgetRowKeys& keys_;
    BudgetWindowRows rows_;
    std::vector<Sum> sums_;
    std::vector<char> listed_;
    std::vector<std::uint32_t> factGroups_;
};

using BudgetWindow = std::pair<platform::Date, platform::Date>;

// The rows of each window of a read for each direction asked (expense bit 1, income bit 2).
struct BudgetRowsOfWindows {
    std::vector<BudgetWindowRows> expense;
    std::vector<BudgetWindowRows> income;
    const std::vector<BudgetWindowRows>& of(bool isIncome) const {
        return isIncome ? income : expense;
    }
};

// The paying accounts of a read and the rate each one's sums are divided by, read once so the
// rows' statement joins no table: a row's sum in the default currency is worked out here as
// SQL's division works it out (NULL when the rate is 0 or the quotient is not a number). A row
// whose values SQL would first convert (a sum or a rate stored as text) is divided by SQL
// itself, with the same expression the join would give.
class BudgetAccountRates {
public:
    BudgetAccountRates(BaseProvider& store, double defaultRate)
        : store_(store), defaultRate_(defaultRate) {
        Statement statement =
            store.prepareStatement("SELECT `balance`.`primaryKey`, `currency`.`rate` FROM "
                                   "`balance` LEFT JOIN `currency` ON `currency`.`key` = "
                                   "`balance`.`currencyKey`");
        sqlite3_stmt* handle = statement.handle();
        while (store.sqlite3Step(statement) == SQLITE_ROW) {
            Account account;
            const int rateType = sqlite3_column_type(handle, 1);
            account.plain =
                rateType == SQLITE_NULL || rateType == SQLITE_FLOAT || rateType == SQLITE_INTEGER;
            account.rate = rateType == SQLITE_NULL ? defaultRate : sqlite3_column_double(handle, 1);
            const int keyType = sqlite3_column_type(handle, 0);
            if (keyType == SQLITE_TEXT || keyType == SQLITE_BLOB) {
                auto& numbers = numberOfAccount_[keyType == SQLITE_BLOB ? 1 : 0];
                const std::string_view key = bytesOf(handle, 0);
                if (!numbers.find(key)) {
                    numbers.add(key, static_cast<std::uint32_t>(accounts_.size()));
                    accounts_.push_back(account);
                }
            } else {
                // A key SQL would compare with other rules: every row is divided by SQL.
                plainKeys_ = false;
            }
        }
    }

    // Reads a row's account and its sum (`accountValue` and `sumValue`, columns of the
    // statement's current row) into it.
    void fill(BudgetRow& row, sqlite3_value* accountValue, sqlite3_value* sumValue) {
        const int keyType = sqlite3_value_type(accountValue);
        const int sumType = sqlite3_value_type(sumValue);
        const Account* account = nullptr;
        bool plain = plainKeys_ &&
                     (keyType == SQLITE_NULL || keyType == SQLITE_TEXT || keyType == SQLITE_BLOB);
        if (plain && keyType != SQLITE_NULL) {
            if (const std::uint32_t* found =
                    numberOfAccount_[keyType == SQLITE_BLOB ? 1 : 0].find(bytesOf(accountValue))) {
                account = &accounts_[*found];
            }
        }
        plain = plain && (!account || account->plain) &&
                (sumType == SQLITE_NULL || sumType == SQLITE_FLOAT || sumType == SQLITE_INTEGER);
        if (!plain) {
            divideInSql(row, accountValue, sumValue);
            return;
        }
        row.counted = account != nullptr;
        row.hasValue = false;
        if (sumType == SQLITE_NULL) {
            return;
        }
        const double rate = account ? account->rate : defaultRate_;
        if (rate == 0.0) {
            return;
        }
        const double value = sqlite3_value_double(sumValue) / rate;
        if (std::isnan(value)) {
            return;
        }
        row.hasValue = true;
        row.value = value;
    }

private:
    struct Account {
        bool plain = true;
        double rate = 1.0;
    };

    void divideInSql(BudgetRow& row, sqlite3_value* accountValue, sqlite3_value* sumValue) {
        if (!division_) {
            division_ = store_.prepareStatement(
                "SELECT EXISTS (SELECT 1 FROM `balance` WHERE `balance`.`primaryKey` = ?2), ?1 / "
                "COALESCE((SELECT `currency`.`rate` FROM `balance` JOIN `currency` ON "
                "`currency`.`key` = `balance`.`currencyKey` WHERE `balance`.`primaryKey` = ?2), "
                "?3)");
        }
        sqlite3_stmt* handle = division_->handle();
        sqlite3_reset(handle);
        sqlite3_bind_value(handle, 1, sumValue);
        sqlite3_bind_value(handle, 2, accountValue);
        sqlite3_bind_double(handle, 3, defaultRate_);
        row.counted = false;
        row.hasValue = false;
        if (store_.sqlite3Step(*division_) == SQLITE_ROW) {
            row.counted = sqlite3_column_int(handle, 0) != 0;
            row.hasValue = sqlite3_column_type(handle, 1) != SQLITE_NULL;
            row.value = row.hasValue ? sqlite3_column_double(handle, 1) : 0.0;
        }
    }

    BaseProvider& store_;
    double defaultRate_;
    bool plainKeys_ = true;
    // The accounts' numbers by their keys' bytes: text keys, then blob keys (SQL never finds one
    // equal to the other).
    std::array<StoredKeyTable<std::uint32_t>, 2> numberOfAccount_;
    std::vector<Account> accounts_;
    std::optional<Statement> division_;
};

// The place of a row's type key among the types counted (their count when it is none of them).
// A key matches a type as SQL's `=` matches a text column with a text: only a text value, equal
// byte for byte; a key listed twice is the place of its first listing.
class BudgetRowTypes {
public:
    explicit BudgetRowTypes(const std::vector<std::pair<std::string, bool>>& types)
        : count_(types.size()) {
        for (std::size_t type = 0; type < types.size(); ++type) {
            const std::string& key = types[type].first;
            if (std::none_of(keys_.begin(), keys_.end(),
                             [&](const Known& known) { return known.key == key; })) {
                keys_.push_back({key, headOf(key), type});
            }
        }
    }

    std::size_t typeOf(sqlite3_value* value) const {
        if (sqlite3_value_type(value) != SQLITE_TEXT) {
            return count_;
        }
        const std::string_view key = bytesOf(value);
        const std::uint64_t head = headOf(key);
        for (const Known& known : keys_) {
            if (known.head == head && known.key == key) {
                return known.type;
            }
        }
        return count_;
    }

private:
    struct Known {
        std::string key;
        // The key's first bytes: most keys that differ differ there.
        std::uint64_t head;
        std::size_t type;
    };

    static std::uint64_t headOf(std::string_view key) {
        std::uint64_t head = 0;
        std::memcpy(&head, key.data(), std::min(key.size(), sizeof head));
        return head;
    }

    std::size_t count_;
    // Each distinct key with the place of its first listing.
    std::vector<Known> keys_;
};

// The rows of every window and both directions in one statement over the span of the windows,
// read by date (the date index reads the table's pages in turn, once). Each window's rows are
// kept by type and folded when the read has passed its last day, type by type in the order of
// their keys and each type by date, as a statement over that window and direction alone reads
// them: the facts are added in the same order, so they round alike, and the categories come in
// the same order.
BudgetRowsOfWindows readBudgetWindowsRows(BaseProvider& store,
                                          const std::vector<BudgetWindow>& windows,
                                          int directions) {
    BudgetRowsOfWindows result;
    const double defaultRate = budgetDefaultRateOf(store);
    for (bool isIncome : {false, true}) {
        if ((directions & (isIncome ? 2 : 1)) != 0) {
            (isIncome ? result.income : result.expense).resize(windows.size());
        }
    }
    if (windows.empty() || directions == 0) {
        return result;
    }
    // The types counted, expense then income, each direction's in the order of their keys.
    std::vector<std::pair<std::string, bool>> types;
    for (bool isIncome : {false, true}) {
        if ((directions & (isIncome ? 2 : 1)) == 0) {
            continue;
        }
        std::vector<std::string> keys = budget_figures::typeKeys(isIncome);
        std::sort(keys.begin(), keys.end());
        for (auto& key : keys) {
            types.emplace_back(std::move(key), isIncome);
        }
    }
    const std::size_t typeCount = types.size();
    std::vector<std::int64_t> firsts;
    std::vector<std::int64_t> lasts;
    for (const auto& [beginDate, endDate] : windows) {
        firsts.push_back(storedSeconds(beginDate));
        lasts.push_back(storedSeconds(endDate) +
                        static_cast<std::int64_t>(budget_figures::kLastSecondOfDay));
    }
    auto keys = std::make_shared<BudgetRowKeys>();
    BudgetWindowFolder folder(*keys);
    // The rows of each open window by type, until the window is folded; the space of a folded
    // window serves the next one.
    using KeptRows = std::vector<std::vector<BudgetRow>>;
    std::vector<KeptRows> kept(windows.size());
    std::vector<KeptRows> spare;
    auto fold = [&](std::size_t window) {
        KeptRows& rows = kept[window];
        rows.resize(typeCount);
        for (std::size_t from = 0; from < typeCount;) {
            const bool isIncome = types[from].second;
            folder.begin();
            std::size_t type = from;
            for (; type < typeCount && types[type].second == isIncome; ++type) {
                for (const BudgetRow& row : rows[type]) {
                    folder.add(row);
                }
                rows[type].clear();
            }
            BudgetWindowRows& folded = (isIncome ? result.income : result.expense)[window];
            folded = folder.finish(isIncome, defaultRate);
            folded.keys = keys;
            from = type;
        }
        spare.push_back(std::move(rows));
    };
    // The windows in the order they begin; those the read has reached and not yet passed.
    std::vector<std::size_t> byBegin(windows.size());
    for (std::size_t index = 0; index < byBegin.size(); ++index) {
        byBegin[index] = index;
    }
    std::stable_sort(byBegin.begin(), byBegin.end(), [&](std::size_t first, std::size_t second) {
        return firsts[first] < firsts[second];
    });
    std::size_t nextToBegin = 0;
    std::vector<std::size_t> open;
    auto openWindow = [&](std::size_t window) {
        if (!spare.empty()) {
            kept[window] = std::move(spare.back());
            spare.pop_back();
        }
        kept[window].resize(typeCount);
        open.push_back(window);
    };

    // An account whose currency row is missing counts in the default currency, as the account
    // record reads it.
    BudgetAccountRates rates(store, defaultRate);
    // The statement names no type, so the date index leads the read; each row's type is told
    // from its key here, as an `=` in the statement would tell it (a text equal byte for byte),
    // which spares the statement a comparison per type and row.
    const BudgetRowTypes rowTypes(types);
    BoundParameters parameters;
    parameters.add(*std::min_element(firsts.begin(), firsts.end()));
    parameters.add(*std::max_element(lasts.begin(), lasts.end()));
    Statement statement = store.prepareStatement(
        "SELECT `transactionTypePrimaryKey`, `date`, `categoryPrimaryKey`, `cashFlowPrimaryKey`, "
        "`sum` FROM `transactions` WHERE `isDeleted`=0 AND `transactionClassType` IN (0, 3) AND "
        "`date`>=? AND `date`<=? ORDER BY `date`, `rowid`");
    parameters.bindTo(statement);
    sqlite3_stmt* handle = statement.handle();
    // The row's columns are read through their values: a value's accessors take no lock, where
    // each column accessor takes the connection's; none of them converts a value in place.
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        const std::size_t type = rowTypes.typeOf(sqlite3_column_value(handle, 0));
        if (type >= typeCount) {
            continue;
        }
        // The date column holds reals (whole numbers read back as reals), and the windows'
        // bounds are whole seconds, which a double holds exactly: compared as SQL compares them.
        const double date = sqlite3_value_double(sqlite3_column_value(handle, 1));
        auto atOrAfter = [&](std::int64_t bound) { return date >= static_cast<double>(bound); };
        auto atOrBefore = [&](std::int64_t bound) { return date <= static_cast<double>(bound); };
        while (nextToBegin < byBegin.size() && atOrAfter(firsts[byBegin[nextToBegin]])) {
            openWindow(byBegin[nextToBegin++]);
        }
        BudgetRow row;
        row.group = keys->groupOf(statement, 2, sqlite3_column_value(handle, 2));
        rates.fill(row, sqlite3_column_value(handle, 3), sqlite3_column_value(handle, 4));
        for (std::size_t at = 0; at < open.size();) {
            const std::size_t window = open[at];
            if (!atOrBefore(lasts[window])) {
                fold(window);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
                continue;
            }
            kept[window][type].push_back(row);
            ++at;
        }
    }
    for (std::size_t window : open) {
        fold(window);
    }
    for (; nextToBegin < byBegin.size(); ++nextToBegin) {
        fold(byBegin[nextToBegin]);
    }
    return result;
}

// The live rows of one direction in a budget window, read in one pass.
BudgetWindowRows readBudgetWindowRows(BaseProvider& store, platform::Date beginDate,
                                      platform::Date endDate, bool isIncome) {
    BudgetRowsOfWindows rows =
        readBudgetWindowsRows(store, {{beginDate, endDate}}, isIncome ? 2 : 1);
    return std::move((isIncome ? rows.income : rows.expense).front());
}

// The figures of every category over one budget window, read with one statement for the plan
// lines and one pass over the rows of each direction for the facts, instead of two statements
// per category line.
class BudgetWindowFigures {
public:
    // `directions` tells which facts are needed: expense (bit 1), income (bit 2); `known` holds
    // the rows of each direction (expense, income) that were read already.
    // `groups`, when given, holds the books' kept lines for the windows of the read.
    BudgetWindowFigures(BaseProvider& store, platform::Date beginDate, platform::Date endDate,
                        int directions, std::array<const BudgetWindowRows*, 2> known,
                        const PlanItemLogic::WindowLineGroups* groups)
        : beginDate_(beginDate), endDate_(endDate), groups_(groups), planSums_(beginDate, endDate) {
        // Lines sharing a day with the window: begun by the last second of its last day. The
        // lines are kept by the books' plan logic, so their keys outlive the window's figures.
        const platform::Date linesEnd =
            endDate.addingTimeInterval(budget_figures::kLastSecondOfDay + 1);
        firstSecond_ = storedSeconds(beginDate);
        lastSecond_ = storedSeconds(linesEnd);
        if (!groups_) {
            lines_ = store.getLogicForType<PlanItem>()->linesOverlappingWindow(beginDate, linesEnd);
            for (const auto& plan : lines_) {
                if (plan) {
                    linesOf_[plan->isIncome() ? 1 : 0][plan->parentPrimaryKey()].push_back(&plan);
                }
            }
        }
        // Each category's fact per direction in the default currency; a category's own
        // currency is applied to its total. The directions not read yet are read together.
        const double defaultRate = budgetDefaultRateOf(store);
        int unread = 0;
        for (bool isIncome : {false, true}) {
            const BudgetWindowRows* rows = known[isIncome ? 1 : 0];
            if ((directions & (isIncome ? 2 : 1)) != 0 &&
                !(rows && rows->isIncome == isIncome && rows->defaultRate == defaultRate)) {
                unread |= isIncome ? 2 : 1;
            }
        }
        if (unread != 0) {
            read_ = readBudgetWindowsRows(store, {{beginDate, endDate}}, unread);
        }
        for (bool isIncome : {false, true}) {
            const int direction = isIncome ? 2 : 1;
            if ((directions & direction) != 0) {
                facts_[isIncome ? 1 : 0] = (unread & direction) != 0 ? &read_.of(isIncome).front()
                                                                     : known[isIncome ? 1 : 0];
            }
        }
    }

    // A category's own figures, as CategoryLogic::fillSubItemPlan and fillSubItemFact count them.
    std::shared_ptr<BudgetInfo> fillSubItem(Categories& category) const {
        auto line = category.budgetInfoFrom(beginDate_, endDate_);
        line->clearPlan();
        const int direction = budget_figures::isIncomeCategory(category) ? 1 : 0;
        const std::string& key = category.primaryKey();
        const std::vector<const std::shared_ptr<PlanItem>*>* plans = nullptr;
        if (groups_) {
            groups_->linesOverlapping(direction == 1, key, firstSecond_, lastSecond_, found_);
            plans = &found_;
        } else if (auto found = linesOf_[direction].find(key); found != linesOf_[direction].end()) {
            plans = &found->second;
        }
        if (plans) {
            for (const std::shared_ptr<PlanItem>* plan : *plans) {
                line->planItems.push_back(*plan);
                line->planSum += planSums_.sumOf(**plan);
            }
        }
        line->factSum = 0.0;
        if (const auto* rows = facts_[direction]) {
            if (const auto fact = rows->factOf(key)) {
                line->factSum = *fact * figuresRate(category);
            }
        }
        return line;
    }

    // A category's figures with those of its sub-categories, as fillPlan and fillFact count them.
    void fill(Categories& category) const {
        auto children = category.categoryArray();
        if (children.empty()) {
            fillSubItem(category);
            return;
        }
        auto line = category.budgetInfoFrom(beginDate_, endDate_);
        line->clearPlan();
        line->factSum = 0;
        const double parentRate = figuresRate(category);
        for (const auto& child : children) {
            auto childLine = fillSubItem(*child);
            const double childRate = figuresRate(*child);
            line->planSum += childLine->planSum / childRate * parentRate;
            line->factSum += childLine->factSum / childRate * parentRate;
        }
    }

private:
    // The rate of the currency a category's figures are kept in (figuresCurrency's).
    static double figuresRate(Categories& category) {
        return Currency::usableRateOf(category.actualCurrency());
    }

    platform::Date beginDate_;
    platform::Date endDate_;
    const PlanItemLogic::WindowLineGroups* groups_;
    // The window's bounds for its lines, in stored seconds.
    std::int64_t firstSecond_ = 0;
    std::int64_t lastSecond_ = 0;
    // The lines of the category being filled, when the kept lines' groups are at hand.
    mutable std::vector<const std::shared_ptr<PlanItem>*> found_;
    // Otherwise the window's lines, read for it, by direction (expense, income) and category key.
    PlanItemLogic::PlanItems lines_;
    std::array<std::unordered_map<std::string_view, std::vector<const std::shared_ptr<PlanItem>*>>,
               2>
        linesOf_;
    BudgetRowsOfWindows read_;
    // The rows of each direction (expense, income), when that direction was asked.
    std::array<const BudgetWindowRows*, 2> facts_{nullptr, nullptr};
    // The lines of a window mostly share their rules and start dates: each walk is taken once.
    mutable PlanSumsOverRange planSums_;
};

} // namespace

namespace {

// Fills the budget lists of one window in one read of its plan lines and one of its rows per
// direction.
void fillBudgetLists(BaseProvider& store,
                     std::initializer_list<const CategoryLogic::CategoryList*> lists,
                     platform::Date beginDate, platform::Date endDate,
                     std::array<const BudgetWindowRows*, 2> known,
                     const PlanItemLogic::WindowLineGroups* groups) {
    // Only the directions of the listed categories are summed (the budget tab lists one).
    int directions = 0;
    for (const auto* list : lists) {
        for (const auto& category : *list) {
            if (!category) {
                continue;
            }
            directions |= budget_figures::isIncomeCategory(*category) ? 2 : 1;
            for (const auto& child : category->categoryArray()) {
                directions |= budget_figures::isIncomeCategory(*child) ? 2 : 1;
            }
        }
    }
    const BudgetWindowFigures figures(store, beginDate, endDate, directions, known, groups);
    for (const auto* list : lists) {
        for (const auto& category : *list) {
            if (category) {
                figures.fill(*category);
            }
        }
    }
}

// What the lists of one read share: the stand-in for rows without a category of each direction
// (expense, income), made once so its currency is looked up once, as a stored category's is;
// the currencies reloaded; the categories found by key.
struct BudgetListsRead {
    std::array<std::shared_ptr<Categories>, 2> uncategorized;
    std::unordered_set<const Currency*> reloaded;
    std::unordered_map<std::string, std::shared_ptr<Categories>, TextHash, std::equal_to<>>
        categoryOfKey;
};

// The budget tab's list of one direction: the categories of the plan lines overlapping the
// window, then (when asked) those the window's rows name, in that order, folded. The stand-in
// for rows without a category is made once for all the windows of a read (`uncategorized`), so
// its currency is looked up once, as a stored category's is.
CategoryLogic::CategoryList budgetListOf(CategoryLogic& categories, BaseProvider& store,
                                         platform::Date beginDate, platform::Date endDate,
                                         bool isIncome, bool showNotPlanBudget,
                                         const BudgetWindowRows* rows, BudgetListsRead& read) {
    std::shared_ptr<Categories>& uncategorized = read.uncategorized[isIncome ? 1 : 0];
    CategoryLogic::CategoryList list;
    std::int64_t first = storedSeconds(beginDate);
    std::int64_t last =
        storedSeconds(endDate) + static_cast<std::int64_t>(budget_figures::kLastSecondOfDay);
    auto addKey = [&](const std::string& key) {
        std::shared_ptr<Categories> category;
        if (!key.empty()) {
            auto found = read.categoryOfKey.find(key);
            if (found == read.categoryOfKey.end()) {
                found = read.categoryOfKey.emplace(key, categories.category(key)).first;
            }
            category = found->second;
        }
        if (!category) {
            if (!uncategorized) {
                uncategorized = CategoryLogic::unCategorizedCategory(
                    isIncome ? Categories::kFlowIncome : Categories::kFlowExpense);
            }
            category = uncategorized;
        }
        if (std::find(list.begin(), list.end(), category) == list.end()) {
            list.push_back(category);
        }
    };
    // The kept lines of the books answer a report's many windows without a statement each.
    if (!store.getLogicForType<PlanItem>()->forEachPlannedCategoryKey(isIncome, first, last,
                                                                      addKey)) {
        Statement statement = store.prepareStatement(
            "SELECT `planItem`.`parentPrimaryKey` FROM `planItem` JOIN `periodicity` ON "
            "`periodicity`.`primaryKey` = `planItem`.`periodicityPrimaryKey` WHERE "
            "`planItem`.`isIncome`=? AND ((`planItem`.`endDate`=0 AND `planItem`.`beginDate`<?) "
            "OR (`planItem`.`beginDate`<? AND `planItem`.`endDate`>?)) "
            "ORDER BY `planItem`.`beginDate` ASC");
        sqliteBindValues(statement, {isIncome ? 1 : 0, last, last, first});
        while (store.sqlite3Step(statement) == SQLITE_ROW) {
            addKey(sqliteColumnString(statement, 0));
        }
    }
    if (showNotPlanBudget && rows) {
        for (std::uint32_t number : rows->categoryKeys) {
            addKey(rows->keys->key(number));
        }
    }
    CategoryLogic::CategoryList folded = categories.arrayCategoryWithoutSubCategoryWithArray(
        list, beginDate, endDate, !showNotPlanBudget);
    // The rates may have changed since the currencies were read.
    // Each currency is read once, however many categories (and windows of one read) share it.
    if (auto currencies = store.getLogicForType<Currency>()) {
        auto reload = [&](const std::shared_ptr<Currency>& currency) {
            if (currency && read.reloaded.insert(currency.get()).second) {
                currencies->reloadObject(currency);
            }
        };
        for (const auto& category : folded) {
            reload(category->actualCurrency());
            reload(category->ownCurrency());
        }
    }
    return folded;
}

} // namespace

void CategoryLogic::fillListBudgetArray(const CategoryList& list, platform::Date beginDate,
                                        platform::Date endDate) {
    auto store = provider();
    if (!store) {
        for (const auto& category : list) {
            fillPlan(*category, beginDate, endDate);
            fillFact(*category, beginDate, endDate);
        }
        return;
    }
    store->performReading([&] {
        fillBudgetLists(*store, {&list}, beginDate, endDate, {nullptr, nullptr}, nullptr);
    });
}

CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriod(const CategoryList& list,
                                                                   platform::Date beginDate,
                                                                   platform::Date endDate) {
    fillListBudgetArray(list, beginDate, endDate);
    return list;
}

CategoryLogic::CategoryList CategoryLogic::getListBudgetArrayForPeriodFrom(platform::Date beginDate,
                                                                           platform::Date endDate,
                                                                           bool isIncome,
                                                                           bool showNotPlanBudget) {
    auto store = provider();
    if (!store) {
        return {};
    }
    std::optional<BudgetWindowRows> rows;
    if (showNotPlanBudget) {
        rows = readBudgetWindowRows(*store, beginDate, endDate, isIncome);
    }
    BudgetListsRead read;
    return budgetListOf(*this, *store, beginDate, endDate, isIncome, showNotPlanBudget,
                        rows ? &*rows : nullptr, read);
}

CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriodFrom(platform::Date beginDate,
                                                                       platform::Date endDate,
                                                                       bool isIncome,
                                                                       bool showNotPlanBudget) {
    auto lists = getBudgetArraysForPeriods({{beginDate, endDate}}, isIncome, showNotPlanBudget);
    return lists.empty() ? CategoryList{} : std::move(lists.front());
}

std::vector<CategoryLogic::CategoryList> CategoryLogic::getBudgetArraysForPeriods(
    const std::vector<std::pair<platform::Date, platform::Date>>& windows, bool isIncome,
    bool showNotPlanBudget) {
    BudgetListsOfWindows lists = budgetListsOfWindows(windows, isIncome ? 2 : 1, showNotPlanBudget);
    return std::move(isIncome ? lists.incomes : lists.expenses);
}

CategoryLogic::BudgetListsOfWindows CategoryLogic::getBudgetArraysOfBothDirectionsForPeriods(
    const std::vector<std::pair<platform::Date, platform::Date>>& windows, bool showNotPlanBudget) {
    return budgetListsOfWindows(windows, 3, showNotPlanBudget);
}

CategoryLogic::BudgetListsOfWindows CategoryLogic::budgetListsOfWindows(
    const std::vector<std::pair<platform::Date, platform::Date>>& windows, int directions,
    bool showNotPlanBudget) {
    BudgetListsOfWindows lists;
    for (bool isIncome : {false, true}) {
        if ((directions & (isIncome ? 2 : 1)) != 0) {
            (isIncome ? lists.incomes : lists.expenses).resize(windows.size());
        }
    }
    auto store = provider();
    if (!store) {
        return lists;
    }
    store->performReading([&] {
        // The windows' rows of both directions are read at once, for the lists and their facts.
        const BudgetRowsOfWindows rows = readBudgetWindowsRows(*store, windows, directions);
        // The kept plan lines, grouped once for all the windows (one window reads its own).
        const auto groups = windows.size() > 1
                                ? store->getLogicForType<PlanItem>()->windowLineGroups()
                                : nullptr;
        BudgetListsRead read;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const auto& [beginDate, endDate] = windows[index];
            std::array<const BudgetWindowRows*, 2> known{nullptr, nullptr};
            for (bool isIncome : {false, true}) {
                if ((directions & (isIncome ? 2 : 1)) == 0) {
                    continue;
                }
                const BudgetWindowRows& windowRows = rows.of(isIncome)[index];
                known[isIncome ? 1 : 0] = &windowRows;
                (isIncome ? lists.incomes : lists.expenses)[index] =
                    budgetListOf(*this, *store, beginDate, endDate, isIncome, showNotPlanBudget,
                                 &windowRows, read);
            }
            // The lists of a direction not asked are empty.
            const CategoryList none;
            fillBudgetLists(*store,
                            {(directions & 1) != 0 ? &lists.expenses[index] : &none,
                             (directions & 2) != 0 ? &lists.incomes[index] : &none},
                            beginDate, endDate, known, groups.get());
            // Ordered while the window's lines are at hand: a later window never changes them
            // (a window listed twice fills the same lines with the same figures again).
            for (bool isIncome : {false, true}) {
                if ((directions & (isIncome ? 2 : 1)) == 0) {
                    continue;
                }
                CategoryList& list = (isIncome ? lists.incomes : lists.expenses)[index];
                for (const auto& category : list) {
                    auto line = category->budgetInfoFrom(beginDate, endDate);
                    line->subItems = sortCategoryArray(line->subItems, beginDate, endDate);
                    line->subItemsOnlyPlan =
                        sortCategoryArray(line->subItemsOnlyPlan, beginDate, endDate);
                }
                list = sortCategoryArray(list, beginDate, endDate);
            }
        }
    });
    return lists;
}

} // namespace ledrix
