// The CSV and QIF writers of the export and the rows of the report filter they can be fed with.
#include "exchange/export/diagram_report_export.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/rules/string_methods.h"
#include "logic/transactions/posting_rules.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/transactions/transaction_methods.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/locale.h"
#include "reports/diagram_report_item_logic.h"
#include "reports/report_items.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/connection_hold.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace ledrix {

namespace {

constexpr std::int32_t kCsvTransferType = PostingRules::kTransfer;

// A transaction without a date is written as stored: at 0 seconds.
platform::Date exportDateOf(const Transaction& t) {
    return t.date().value_or(platform::Date(0));
}

bool sameAccountForExport(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

// The rate an amount of the account is divided by to reach the default currency.
double exportRateOfAccount(const std::shared_ptr<Balance>& account) {
    return account ? Currency::usableRateOf(account->currency()) : 1.0;
}

// The amount of a row before its direction is applied: the stored amount in account-currency
// mode, the default-currency amount otherwise; for a transfer written from its target's side,
// the amount the target received.
double exportRowAmount(const ReportTransaction& row, bool defaultCurrency) {
    const Transaction& t = *row.transaction;
    if (t.typeIdentifier() == kCsvTransferType &&
        sameAccountForExport(t.secondCashFlow(), row.cashFlow)) {
        double amount = t.secondSum();
        if (defaultCurrency)
            amount /= exportRateOfAccount(t.secondCashFlow());
        return amount;
    }
    return defaultCurrency ? t.defaultCurrencySum() : t.sum();
}

std::string exportCsvSeparator() {
    return platform::Locale::currentLocale().decimalSeparator() == "," ? ";" : ",";
}

std::string exportCategoryName(const Transaction& t) {
    return t.category() ? t.category()->fullName() : std::string();
}

std::string exportPayeeName(const Transaction& t) {
    return t.payee() ? t.payee()->name() : std::string();
}

std::string exportTypeName(const Transaction& t) {
    return t.transactionType() ? t.transactionType()->name() : std::string();
}

// The records of a settings list that are accounts.
std::vector<std::shared_ptr<Balance>>
exportAccountsOf(const std::optional<BaseSettingsHandler::Records>& records) {
    std::vector<std::shared_ptr<Balance>> accounts;
    for (const auto& record : records.value_or(BaseSettingsHandler::Records{}))
        if (auto account = std::dynamic_pointer_cast<Balance>(record))
            accounts.push_back(account);
    return accounts;
}

std::string exportAmountText(double value) {
    if (value == 0)
        value = 0; // no "-0.00"
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (error != std::errc())
        return "0.00";
    return std::string(text, end);
}

// QIF ----------------------------------------------------------------------------------------

// A category as QIF names it: "Parent:Child", the colon alone between the two levels (a blank
// after it would be read as part of the child's name).
std::string qifCategoryName(const Transaction& t) {
    const auto& category = t.category();
    if (!category)
        return {};
    if (auto parent = category->parentCategory();
        parent && parent.get() != category.get() && !category->hidden())
        return parent->name() + ":" + category->nameWithDescription();
    return category->fullName();
}

// The "L" line of a record that names no account: the category, or for a transfer without one
// the name of its type.
std::string qifCategoryOrTypeName(const Transaction& t) {
    std::string category = qifCategoryName(t);
    if (category.empty() && t.typeIdentifier() == kCsvTransferType)
        category = exportTypeName(t);
    return category;
}

// The records of a QIF list: date, amount, payee, memo, category and the end mark.
class QifRecordWriter {
public:
    explicit QifRecordWriter(bool monthDayYear)
        : monthDayYear_(monthDayYear), formatters_(Formatters::shared()),
          calendar_(platform::Calendar::currentCalendar()) {}

    void append(std::string& text, const Transaction& t, double amount,
                const std::string& category) const {
        const std::int32_t type = t.typeIdentifier();
        if (monthDayYear_) {
            const auto parts =
                calendar_.components(platform::CalendarUnit::year | platform::CalendarUnit::month |
                                         platform::CalendarUnit::day,
                                     exportDateOf(t));
            char line[64];
            std::snprintf(line, sizeof line, "D%d/%02d/%02d\n", parts.month.value_or(0),
                          parts.day.value_or(0), parts.year.value_or(0));
            text += line;
        } else {
            text += "D" + formatters_.shortDateString(exportDateOf(t)) + "\n";
        }
        text += "T" + exportAmountText(amount) + "\n";
        if (type == PostingRules::kOpeningBalance)
            text += "POpeningBalance\n";
        else if (type == PostingRules::kBalanceAdjustment)
            text += "PBalance Adjustment\n";
        else
            text += "P" + exportPayeeName(t) + "\n";
        text += "M" + StringMethods::deleteTransfer(t.description()) + "\n";
        text += "L" + category + "\n";
        text += "^\n";
    }

private:
    bool monthDayYear_;
    const Formatters& formatters_;
    platform::Calendar calendar_;
};

// The QIF type of an account's block: cash accounts by the export's setting, the other kinds by
// their own.
std::string qifAccountTypeName(const Balance& account, std::int64_t cashSetting) {
    switch (account.balanceType()) {
    case Balance::kCreditCard:
        return "CCard";
    case Balance::kAsset:
        return "Oth A";
    case Balance::kLiability:
        return "Oth L";
    default:
        return cashSetting == 1 ? "Bank" : cashSetting == 2 ? "CCard" : "Cash";
    }
}

// The amount of a record in the block of an account of a kind, in that account's currency and
// signed as the record moves what the account is worth: a transfer leaves its source with its
// amount and reaches its target with its second amount; the opening balance and adjustments of a
// card or a liability are amounts owed.
double qifBlockAmount(const Transaction& t, bool incoming, std::int32_t accountKind) {
    const std::int32_t type = t.typeIdentifier();
    if (type == kCsvTransferType)
        return incoming ? t.secondSum() : -t.sum();
    const bool owed = accountKind == Balance::kCreditCard || accountKind == Balance::kLiability;
    switch (type) {
    case PostingRules::kExpense:
    case PostingRules::kAssetPurchase:
    case PostingRules::kLoanPayment:
        return -t.sum();
    case PostingRules::kOpeningBalance:
    case PostingRules::kBalanceAdjustment:
        return owed ? -t.sum() : t.sum();
    default:
        return t.sum();
    }
}

// The QIF text of rows of several accounts: per account (in the order the accounts first come,
// oldest row first) an "!Account" header with its name and type, its "!Type:" line and its
// records. A transfer is written in the blocks of both its accounts with the other account in
// brackets as its category. With accounts chosen, only their blocks are written; a row that
// touches none of them stays in its own account's block. Rows without an account come first,
// under the type line a file of one account has.
std::string qifAccountBlocks(const DiagramReportExport::Rows& rows,
                             const std::vector<std::shared_ptr<Balance>>& chosen,
                             std::int64_t cashSetting, const std::string& listTypeName,
                             const QifRecordWriter& records) {
    struct Entry {
        const Transaction* transaction;
        bool incoming;
    };
    struct Block {
        std::shared_ptr<Balance> account;
        std::vector<Entry> entries;
    };
    std::vector<Block> blocks(1); // the first holds the rows without an account
    std::map<std::string, std::size_t, std::less<>> blockOf;
    auto isChosen = [&](const std::shared_ptr<Balance>& account) {
        return chosen.empty() || std::any_of(chosen.begin(), chosen.end(), [&](const auto& each) {
                   return sameAccountForExport(each, account);
               });
    };
    auto add = [&](const std::shared_ptr<Balance>& account, const Transaction& t, bool incoming) {
        std::size_t index = 0;
        if (account) {
            auto [found, made] = blockOf.try_emplace(account->primaryKey(), blocks.size());
            if (made)
                blocks.push_back({account, {}});
            index = found->second;
        }
        blocks[index].entries.push_back({&t, incoming});
    };
    std::set<const Transaction*> written;
    for (auto each = rows.rbegin(); each != rows.rend(); ++each) {
        if (!*each || !(*each)->transaction || !written.insert((*each)->transaction.get()).second)
            continue;
        const Transaction& t = *(*each)->transaction;
        const auto& own = t.cashFlow() ? t.cashFlow() : (*each)->cashFlow;
        const auto& target = t.typeIdentifier() == kCsvTransferType ? t.secondCashFlow() : nullptr;
        const bool ownChosen = isChosen(own);
        const bool targetChosen = target && isChosen(target);
        if (ownChosen || !targetChosen)
            add(own, t, false);
        if (targetChosen)
            add(target, t, true);
    }

    std::string text;
    text.reserve(120 * (rows.size() + 2 * blocks.size()));
    for (const Block& block : blocks) {
        if (block.entries.empty())
            continue;
        std::string typeName = listTypeName;
        if (block.account) {
            typeName = qifAccountTypeName(*block.account, cashSetting);
            text += "!Account\nN" + block.account->name() + "\nT" + typeName + "\n^\n";
        }
        text += "!Type:" + typeName + "\n";
        for (const Entry& entry : block.entries) {
            const Transaction& t = *entry.transaction;
            const auto& other = entry.incoming ? t.cashFlow() : t.secondCashFlow();
            const bool transfer = t.typeIdentifier() == kCsvTransferType && other;
            const std::string category =
                transfer ? "[" + other->name() + "]" : qifCategoryOrTypeName(t);
            const double amount = qifBlockAmount(
                t, entry.incoming, block.account ? block.account->balanceType() : Balance::kCash);
            records.append(text, t, amount, category);
        }
    }
    return text;
}

// The running balance of the CSV rows, by the rule of the header: per account and chunk, the
// balance before the chunk's oldest row (from the balance known after the previous chunk, or
// from one balance query) and one pass over the account's rows in date order.

// The posting facts of an account as far as its effect on a cash account, credit card or
// liability reads them: kind and rate, without the asset's newest sale (a query per row), which
// only an asset's own terms use. None without an account.
std::optional<PostingAccount> csvPostingAccount(const std::shared_ptr<Balance>& account) {
    if (!account)
        return std::nullopt;
    PostingAccount posting;
    posting.kind = account->balanceType();
    posting.useReconcile = account->useReconcile();
    posting.rate = Currency::usableRateOf(account->currency());
    return posting;
}

// A posted row of the books as the running balance counts it: its date (whole stored seconds),
// its posting facts and the keys of its accounts by role (cash flow, second cash flow, assets,
// liabilities), read from the row's columns without making the transaction.
struct CsvPostedRow {
    double seconds = 0;
    PostingFacts facts;
    // Keys of accounts that exist, held once per read by CsvPostedAccounts; none for no role.
    std::array<const std::string*, 4> accountKeys{};
};

// The posting facts of the accounts the posted rows name, by key (none for a key that names no
// account); the keys of the rows point into it, so it outlives them.
using CsvPostedAccounts = std::map<std::string, std::optional<PostingAccount>, std::less<>>;

// The posted rows of the filter, oldest first, straight from the filter's statement. A row's
// columns are read under the connection's lock, released when a key not yet known is looked up.
std::vector<CsvPostedRow> readCsvPostedRows(BaseProvider& store, TransactionLogic& transactions,
                                            BalanceLogic& balances, const TransactionFilter& filter,
                                            CsvPostedAccounts& accountFacts) {
    // Columns of a `transactions` row (SELECT *), as the transaction logic reads them.
    enum Column {
        kSum = 1,
        kDate = 4,
        kType = 5,
        kFirstAccount = 6, // cash flow, second cash flow, assets, liabilities
        kSecondSum = 10,
        kPrincipal = 15,
        kExtraPayment = 16,
        kIsBalanceChange = 21,
        kIsCleared = 27,
    };
    std::vector<CsvPostedRow> rows;
    auto types = store.getLogicForType<TransactionType>();
    std::map<std::string, std::int32_t, std::less<>> typeIdentifiers;
    Statement statement =
        transactions.statementTransactionArrayOfTypes(filter, 0, std::nullopt, false);
    while (store.sqlite3Step(statement) == SQLITE_ROW) {
        ConnectionHold hold(statement);
        // The entry of a key column, looked up (outside the lock) the first time the key comes.
        auto entryOf = [&](auto& known, int column, const auto& lookup) {
            const std::optional<std::string_view> stored = sqliteColumnText(statement, column);
            auto found = known.find(stored.value_or(std::string_view()));
            if (found != known.end())
                return found;
            // The key as a record read passes it on (bytes that are not UTF-8 replaced).
            const std::string key = sqliteColumnString(statement, column);
            found = known.find(key);
            if (found == known.end()) {
                hold.release();
                found = known.emplace(key, lookup(key)).first;
                hold.reacquire();
            }
            return found;
        };
        CsvPostedRow row;
        const double stored = sqliteColumnDouble(statement, kDate);
        row.seconds = stored == 0.0 || !std::isfinite(stored) ? 0.0 : std::floor(stored);
        PostingFacts& facts = row.facts;
        facts.typeIdentifier = entryOf(typeIdentifiers, kType, [&](const std::string& key) {
                                   auto type = key.empty() ? nullptr : types->transactionType(key);
                                   return type ? type->identifier() : -1;
                               })->second;
        facts.sum = sqliteColumnDouble(statement, kSum);
        facts.secondSum = sqliteColumnDouble(statement, kSecondSum);
        facts.principal = sqliteColumnDouble(statement, kPrincipal);
        facts.extraPayment = sqliteColumnDouble(statement, kExtraPayment);
        facts.isBalanceChange = sqliteColumnInt(statement, kIsBalanceChange) != 0;
        facts.isCleared = sqliteColumnInt(statement, kIsCleared) != 0;
        facts.date = static_cast<std::int64_t>(row.seconds);
        std::array<std::optional<PostingAccount>*, 4> roles{};
        for (int role = 0; role < 4; ++role) {
            auto entry = entryOf(accountFacts, kFirstAccount + role, [&](const std::string& key) {
                return csvPostingAccount(key.empty() ? nullptr : balances.account(key));
            });
            roles[role] = &entry->second;
            // An account key that names no account plays no role, as on a loaded transaction.
            if (entry->second)
                row.accountKeys[role] = &entry->first;
        }
        facts.cashFlow = *roles[0];
        facts.secondCashFlow = *roles[1];
        facts.assets = *roles[2];
        facts.liabilities = *roles[3];
        rows.push_back(std::move(row));
    }
    return rows;
}

class CsvRunningBalance {
public:
    using KnownBalances = DiagramReportExport::KnownBalances;

    CsvRunningBalance(BaseProvider& store, BalanceLogic& balances, TransactionLogic& transactions,
                      KnownBalances& known)
        : store_(&store), balances_(balances), transactions_(transactions), known_(known) {}

    // The balances of `ordered` (the rows in writing order, oldest first) and the account each
    // belongs to, index by index.
    void compute(const std::vector<const ReportTransaction*>& ordered,
                 const std::shared_ptr<Balance>& singleFilterAccount) {
        values.assign(ordered.size(), 0.0);
        owners.assign(ordered.size(), nullptr);
        if (ordered.empty())
            return;
        if (singleFilterAccount) {
            computeForFilterAccount(ordered, singleFilterAccount);
            return;
        }
        std::map<std::string, std::vector<std::size_t>> byAccount;
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            owners[i] = ordered[i]->transaction->cashFlow();
            if (owners[i])
                byAccount[owners[i]->primaryKey()].push_back(i);
        }
        walkAccounts(ordered, byAccount);
    }

    std::vector<double> values;
    std::vector<std::shared_ptr<Balance>> owners;

private:
    static double secondsOf(const Transaction& t) {
        return exportDateOf(t).timeIntervalSince1970();
    }
    // The balance query counts the rows whose stored date lies below the whole seconds of the
    // date asked for.
    static double wholeSecondsOf(double seconds) {
        return static_cast<double>(static_cast<std::int64_t>(seconds));
    }

    void computeForFilterAccount(const std::vector<const ReportTransaction*>& ordered,
                                 const std::shared_ptr<Balance>& account) {
        double running =
            balances_.getSumForObjectBeforeTransaction(account, ordered.front()->transaction);
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            running += transactions_.transactionSumForBalance(account, ordered[i]->transaction);
            values[i] = running;
            owners[i] = account;
        }
    }

    // The posting facts of a row as far as its effect on a cash account, credit card or
    // liability reads them: kinds and rates, without the asset's newest sale (a query per row),
    // which only an asset's own terms use.
    static PostingFacts walkFacts(const Transaction& t) {
        PostingFacts facts;
        facts.typeIdentifier = t.typeIdentifier();
        facts.sum = t.sum();
        facts.secondSum = t.secondSum();
        facts.principal = t.principal();
        facts.extraPayment = t.extraPayment();
        facts.isBalanceChange = t.isBalanceChange();
        facts.isCleared = t.isCleared();
        facts.date = static_cast<std::int64_t>(secondsOf(t));
        facts.cashFlow = csvPostingAccount(t.cashFlow());
        facts.secondCashFlow = csvPostingAccount(t.secondCashFlow());
        facts.assets = csvPostingAccount(t.assets());
        facts.liabilities = csvPostingAccount(t.liabilities());
        return facts;
    }

    static bool playsRole(const Transaction& t, PostingRole role, const Balance& account) {
        const auto& inRole = TransactionMethods::accountInRole(t, role);
        return inRole && inRole->primaryKey() == account.primaryKey();
    }

    // What the balance query adds for one row of the account: its posting changes in the
    // account's roles, converted as a recount converts them.
    static double countedChange(const Balance& account, const CsvPostedRow& row) {
        double change = 0;
        for (const SumChange& each : PostingRules::postingChanges(row.facts))
            if (const std::string* key = row.accountKeys[static_cast<int>(each.role)];
                key && *key == account.primaryKey())
                change += each.sum;
        return change;
    }

    // The row's effect on the account, as the register's running balance counts it.
    static double rowEffect(const Balance& account, const Transaction& t) {
        std::vector<PostingRole> roles;
        for (PostingRole role : {PostingRole::CashFlow, PostingRole::SecondCashFlow,
                                 PostingRole::Assets, PostingRole::Liabilities})
            if (playsRole(t, role, account))
                roles.push_back(role);
        return PostingRules::transactionSumForBalance(account.balanceType(), roles, walkFacts(t));
    }

    // The running balances of the rows of every account of the chunk. One query reads the
    // posted rows of the known and the chunk's accounts from the chunk's oldest date (or the
    // known point, whichever is earlier) to its newest (or the known point); they move every
    // known balance to the chunk's start and carry each account through its rows. An asset's
    // balance restarts at each sale, so it is not additive over dates: there each row asks for
    // its own balance.
    void walkAccounts(const std::vector<const ReportTransaction*>& ordered,
                      const std::map<std::string, std::vector<std::size_t>>& byAccount) {
        std::map<std::string, std::shared_ptr<Balance>> walked;
        double oldest = 0;
        double newest = 0;
        bool any = false;
        for (const auto& [key, indexes] : byAccount) {
            const auto& account = owners[indexes.front()];
            if (account->balanceType() == Balance::kAsset) {
                for (std::size_t n = 0; n < indexes.size(); ++n)
                    values[indexes[n]] = rowByDefinition(ordered, indexes, n, account);
                continue;
            }
            walked[key] = account;
            for (std::size_t i : indexes) {
                const double seconds = secondsOf(*ordered[i]->transaction);
                oldest = any ? std::min(oldest, seconds) : seconds;
                newest = any ? std::max(newest, seconds) : seconds;
                any = true;
            }
        }
        if (!any)
            return;
        const double start = wholeSecondsOf(oldest);
        double from = start;
        double to = newest;
        auto balances = store_->getLogicForType<Balance>();
        // The known point nearest the chunk: the previous chunk's end for a stream running
        // forward in time, its start for one running backward.
        const KnownBalances::Point* known = nullptr;
        if (known_.atEnd && known_.atEnd->at <= start)
            known = &*known_.atEnd;
        else if (known_.atStart)
            known = &*known_.atStart;
        if (known) {
            from = std::min(from, known->at);
            to = std::max(to, known->at);
            for (const auto& [key, before] : known->before) {
                (void)before;
                if (!walked.count(key))
                    if (auto account = balances->account(key))
                        walked[key] = account;
            }
        }
        // Every posted row of the span (read by date: the account columns would lead the query
        // through each account's whole history), oldest first; equal dates keep the query's
        // order, which does not matter for a sum.
        TransactionFilter span;
        span.classTypes = {Transaction::kRegistered, Transaction::kImported};
        span.from = platform::Date(from);
        span.to = platform::Date(to);
        span.showSystemTransaction = true;
        CsvPostedAccounts postedAccounts;
        std::vector<CsvPostedRow> posted =
            readCsvPostedRows(*store_, transactions_, balances_, span, postedAccounts);
        std::stable_sort(posted.begin(), posted.end(),
                         [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
        std::map<std::string, std::vector<const CsvPostedRow*>> rowsOf;
        for (const CsvPostedRow& row : posted) {
            const auto& keys = row.accountKeys;
            for (int r = 0; r < 4; ++r) {
                if (!keys[r])
                    continue;
                // Keys are held once per read: the same key is the same pointer.
                bool repeated = false;
                for (int q = 0; q < r; ++q)
                    repeated = repeated || keys[q] == keys[r];
                if (!repeated)
                    rowsOf[*keys[r]].push_back(&row);
            }
        }

        const double end = wholeSecondsOf(newest);
        KnownBalances next;
        next.atStart = KnownBalances::Point{start, {}};
        next.atEnd = KnownBalances::Point{end, {}};
        for (const auto& [key, account] : walked) {
            const auto& rows = rowsOf[key];
            // The balance before the chunk's start: moved from the known point, or asked for.
            double before = 0;
            auto found =
                known ? known->before.find(key) : std::map<std::string, double>::const_iterator();
            if (known && found != known->before.end()) {
                before = found->second;
                for (const CsvPostedRow* row : rows) {
                    const double seconds = row->seconds;
                    if (seconds >= start && seconds < known->at)
                        before -= countedChange(*account, *row);
                    else if (seconds >= known->at && seconds < start)
                        before += countedChange(*account, *row);
                }
            } else {
                before = balances_.getSumForObjectBeforeTransaction(
                    account, nullptr, platform::Date(start), false, false);
            }
            next.atStart->before[key] = before;
            double beforeEnd = before;
            for (const CsvPostedRow* row : rows) {
                if (row->seconds >= start && row->seconds < end)
                    beforeEnd += countedChange(*account, *row);
            }
            next.atEnd->before[key] = beforeEnd;
            auto indexes = byAccount.find(key);
            if (indexes != byAccount.end())
                walkOneAccount(ordered, indexes->second, *account, rows, start, before);
        }
        known_ = std::move(next);
    }

    // Carries the account from its balance before `start` through its rows of the chunk.
    void walkOneAccount(const std::vector<const ReportTransaction*>& ordered,
                        const std::vector<std::size_t>& indexes, const Balance& account,
                        const std::vector<const CsvPostedRow*>& rows, double start, double before) {
        std::size_t next = 0;
        while (next < rows.size() && rows[next]->seconds < start)
            ++next;
        double lastSeconds = start;
        const auto& owner = owners[indexes.front()];
        for (std::size_t n = 0; n < indexes.size(); ++n) {
            const auto& t = ordered[indexes[n]]->transaction;
            const double seconds = secondsOf(*t);
            // Rows handed over out of date order ask for their own balance.
            if (seconds < lastSeconds) {
                values[indexes[n]] = rowByDefinition(ordered, indexes, n, owner);
                continue;
            }
            lastSeconds = seconds;
            const double limit = wholeSecondsOf(seconds);
            while (next < rows.size() && rows[next]->seconds < limit) {
                before += countedChange(account, *rows[next]);
                ++next;
            }
            values[indexes[n]] =
                before + rowEffect(account, *t) + sameDateEarlierRows(ordered, indexes, n, owner);
        }
    }

    // The effects of the rows of the account written before row n with exactly its date.
    double sameDateEarlierRows(const std::vector<const ReportTransaction*>& ordered,
                               const std::vector<std::size_t>& indexes, std::size_t n,
                               const std::shared_ptr<Balance>& account) {
        const double seconds = secondsOf(*ordered[indexes[n]]->transaction);
        double sum = 0;
        for (std::size_t m = n; m-- > 0;) {
            const auto& earlier = ordered[indexes[m]]->transaction;
            if (secondsOf(*earlier) != seconds)
                continue;
            sum += rowEffect(*account, *earlier);
        }
        return sum;
    }

    double rowByDefinition(const std::vector<const ReportTransaction*>& ordered,
                           const std::vector<std::size_t>& indexes, std::size_t n,
                           const std::shared_ptr<Balance>& account) {
        const auto& t = ordered[indexes[n]]->transaction;
        return balances_.getSumForObjectBeforeTransaction(account, t) +
               transactions_.transactionSumForBalance(account, t) +
               sameDateEarlierRows(ordered, indexes, n, account);
    }

    BaseProvider* store_;
    BalanceLogic& balances_;
    TransactionLogic& transactions_;
    KnownBalances& known_;
};

} // namespace

DiagramReportExport::DiagramReportExport(std::weak_ptr<BaseProvider> provider)
    : provider_(std::move(provider)) {}

std::string DiagramReportExport::wrapperCSVString(std::string_view field,
                                                  std::string_view separator) {
    const bool needsQuotes =
        (!separator.empty() && field.find(separator) != std::string_view::npos) ||
        field.find_first_of("\"\r\n") != std::string_view::npos;
    if (!needsQuotes)
        return std::string(field);
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool DiagramReportExport::isDefaultCurrency(const Rows& rows) {
    if (rows.empty())
        return true;
    const auto& first = rows.front() ? rows.front()->cashFlow : nullptr;
    if (!first)
        return false;
    for (const auto& row : rows)
        if (row && row->cashFlow && row->cashFlow->primaryKey() != first->primaryKey())
            return true;
    return false;
}

std::string DiagramReportExport::getCurrencySymbol(const Rows& rows) const {
    if (!rows.empty() && rows.front() && rows.front()->cashFlow &&
        rows.front()->cashFlow->currency())
        return rows.front()->cashFlow->currency()->symbol();
    auto store = dataStoreOf(provider());
    auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : std::string();
}

std::string DiagramReportExport::fileCurrencySymbol(const Rows& rows, bool defaultCurrency) const {
    if (!defaultCurrency)
        return getCurrencySymbol(rows);
    auto store = dataStoreOf(provider());
    auto currency = store ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : std::string();
}

std::string DiagramReportExport::createReportCSV(const Rows& rows) {
    auto store = provider();
    if (rows.empty() || !store)
        return {};
    // Rows without a transaction have nothing to write.
    std::vector<const ReportTransaction*> ordered;
    ordered.reserve(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (*row && (*row)->transaction)
            ordered.push_back(row->get());

    const bool defaultCurrency = isDefaultCurrency(rows);
    const std::string symbol = fileCurrencySymbol(rows, defaultCurrency);
    const std::string separator = exportCsvSeparator();

    std::string text;
    text.reserve(160 * (ordered.size() + 1));
    auto field = [&](std::string_view value) {
        text += wrapperCSVString(value, separator);
        text += separator;
    };
    for (const char* key :
         {"DateItem", "SumCellTitle", "CashFlowCellName", "BalancePageTitle", "CategoryTypeName",
          "DescriptionCellTitle", "TransactionTypeName", "PayeeTitle"})
        field(localizedString(key));
    text += '\n';

    auto balances = store->getLogicForType<Balance>();
    auto transactions = store->getLogicForType<Transaction>();
    std::shared_ptr<Balance> filterAccount;
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        auto accounts = exportAccountsOf(settings->exportCashFlow());
        if (accounts.size() == 1)
            filterAccount = balances->account(accounts.front()->primaryKey());
    }
    CsvRunningBalance running(*store, *balances, *transactions, knownBalances_);
    running.compute(ordered, filterAccount);

    const Formatters& formatters = Formatters::shared();
    // Rows often share a moment (a day's start, a series' due date): its text is made once.
    std::unordered_map<double, std::string> dateTexts;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const ReportTransaction& row = *ordered[i];
        const Transaction& t = *row.transaction;
        const platform::Date date = exportDateOf(t);
        auto [dateText, made] = dateTexts.try_emplace(date.timeIntervalSince1970());
        if (made)
            dateText->second = formatters.mediumDateTimeString(date);
        field(dateText->second);
        field(
            RoundingMethods::bankingRoundingString(exportRowAmount(row, defaultCurrency), symbol));
        std::string account = t.cashFlow() ? t.cashFlow()->name() : std::string();
        if (t.typeIdentifier() == kCsvTransferType && t.secondCashFlow())
            account += " > " + t.secondCashFlow()->name();
        field(account);
        double balance = running.values[i];
        if (const auto& owner = running.owners[i]) {
            if (owner->balanceType() == Balance::kCreditCard)
                balance = owner->limit() - balance;
            if (defaultCurrency)
                balance /= exportRateOfAccount(owner);
        }
        field(RoundingMethods::bankingRoundingString(balance, symbol));
        field(exportCategoryName(t));
        field(StringMethods::deleteTransfer(t.description()));
        field(exportTypeName(t));
        field(exportPayeeName(t));
        text += '\n';
    }
    return text;
}

std::string DiagramReportExport::createReportQIF(const Rows& rows, bool forExport) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    std::string typeName;
    if (settings && forExport) {
        switch (settings->qifAccountType()) {
        case 0:
            typeName = "Cash";
            break;
        case 1:
            typeName = "Bank";
            break;
        case 2:
            typeName = "Ccard";
            break;
        default:
            break;
        }
    } else if (settings) {
        auto accounts = exportAccountsOf(settings->reportsCashFlow());
        if (accounts.size() == 1) {
            switch (accounts.front()->balanceType()) {
            case Balance::kCash:
                typeName = "Cash";
                break;
            case Balance::kCreditCard:
                typeName = "Ccard";
                break;
            case Balance::kAsset:
                typeName = "Bank";
                break;
            default:
                break;
            }
        }
    }
    if (rows.empty())
        return {};

    QifRecordWriter records(!settings || settings->qifDateFormatType() == 0);
    // Rows of several accounts: one block per account, each transfer in both of its accounts.
    if (isDefaultCurrency(rows)) {
        std::vector<std::shared_ptr<Balance>> chosen;
        if (settings)
            chosen = exportAccountsOf(forExport ? settings->exportCashFlow()
                                                : settings->reportsCashFlow());
        return qifAccountBlocks(rows, chosen, settings ? settings->qifAccountType() : 0, typeName,
                                records);
    }

    std::string text = "!Type:" + typeName + "\n";
    text.reserve(120 * (rows.size() + 1));
    for (auto each = rows.rbegin(); each != rows.rend(); ++each) {
        if (!*each || !(*each)->transaction)
            continue;
        const ReportTransaction& row = **each;
        const Transaction& t = *row.transaction;
        const std::int32_t type = t.typeIdentifier();
        double amount = exportRowAmount(row, false);
        const bool transferOut =
            type == kCsvTransferType && sameAccountForExport(t.cashFlow(), row.cashFlow);
        if (transferOut || type == PostingRules::kExpense || type == PostingRules::kAssetPurchase ||
            type == PostingRules::kLoanPayment)
            amount = -amount;
        // A balance adjustment keeps its signed amount: it is the change posted to the account.
        records.append(text, t, amount, qifCategoryOrTypeName(t));
    }
    return text;
}

DiagramReportExport::Rows DiagramReportExport::dataCSV() {
    auto store = provider();
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!store || !settings)
        return {};
    const TransactionFilter filter =
        DiagramReportItemLogic::reportTransactionFilter(*settings, true);
    Rows rows;
    for (const auto& t :
         store->getLogicForType<Transaction>()->getTransactionArrayOfTypes(filter)) {
        auto row = std::make_shared<ReportTransaction>();
        row->transaction = t;
        row->date = exportDateOf(*t);
        row->cashFlow = t->cashFlow();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace ledrix
