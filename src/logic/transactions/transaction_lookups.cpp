// The look-ups of the transaction logic: one stored transaction, a list, a date or a proposal for
// a new transaction. Plan occurrences are matched by their plan key and a six-hour window around
// the plan date, so a date that moved across a daylight-saving change still finds its row.
#include "logic/accounts/balance_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/categories.h"
#include "store/periodicity.h"
#include "store/profile_schema.h"
#include "store/settings_handler.h"
#include "store/stored_date.h"
#include "store/transaction_type.h"

#include "platform/foundation/queue.h"

#include <algorithm>

namespace ledrix {
namespace {

// Bound next to TransactionType::kOpeningBalanceKey in the two look-ups of the last account and
// the last date, so that rows of either type never supply a proposal.
constexpr const char* kBalanceAdjustmentKey = "F9EA3B78-2BED-11DE-829A-8CA455D89593";

// The cast drops the fraction of a second, so 100.9 becomes 100, and the window bounds are bound
// as whole numbers.
std::int64_t wholeSeconds(platform::Date date) {
    return static_cast<std::int64_t>(timeInterval(date));
}

// A null record or one of another class gives null, which lets the settings branches below assign
// the result without a check.
std::shared_ptr<Categories> asCategory(const std::shared_ptr<BaseObject>& record) {
    return std::dynamic_pointer_cast<Categories>(record);
}

// A category that may be proposed: live and without sub-categories.
bool isProposable(Categories& category) {
    return !category.isDeleted() && category.categoryArray().empty();
}

} // namespace

// Finds the stored class 0 row of one plan occurrence. The query does not filter on `isDeleted`,
// so a row marked deleted is found as well. Null means no provider, no matching row or a record
// that is no transaction.
std::shared_ptr<Transaction>
TransactionLogic::getRegisteredPlanObject(const std::string& planPrimaryKey, platform::Date date) {
    auto store = provider();
    if (!store)
        return nullptr;
    // The plan key is bound at position 1 and the window at 2 and 3, so the text from keyedLookup
    // has to keep exactly one placeholder ahead of the two dates.
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE " +
        keyedLookup("`planPrimaryKey`", "=?", !planPrimaryKey.empty()) +
        " AND `planDate` >= ? AND `planDate` <= ? AND `transactionClassType`=0");
    sqliteBindString(statement, 1, planPrimaryKey);
    // Both ends are inclusive and lie kPlanDateWindow seconds before and after the date, so the
    // accepted span is twice that constant.
    sqliteBindInt64(statement, 2, wholeSeconds(date) - kPlanDateWindow);
    sqliteBindInt64(statement, 3, wholeSeconds(date) + kPlanDateWindow);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, false));
}

// Works like getRegisteredPlanObject, but the caller picks the class to match.
// existTransactionByTransaction derives that class from the state of the plan.
std::shared_ptr<Transaction> TransactionLogic::planTransactionsByPlanPrimaryKey(
    const std::string& planPrimaryKey, platform::Date planDate, std::int32_t classType) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE " +
        keyedLookup("`planPrimaryKey`", "=?", !planPrimaryKey.empty()) +
        " AND (`planDate` >= ? AND `planDate` <= ?) AND `transactionClassType`=?");
    sqliteBindString(statement, 1, planPrimaryKey);
    sqliteBindInt64(statement, 2, wholeSeconds(planDate) - kPlanDateWindow);
    sqliteBindInt64(statement, 3, wholeSeconds(planDate) + kPlanDateWindow);
    sqliteBindInt(statement, 4, classType);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
}

// Turns a plan into its stored occurrence in place: the plan's own key and date serve as the
// search terms, then the object takes the key of the row found and is reloaded. Without a date or
// a match it returns false and leaves the object as it was.
bool TransactionLogic::registeredPlanObject(Transaction& plan) {
    if (!plan.date())
        return false;
    auto occurrence = getRegisteredPlanObject(plan.primaryKey(), *plan.date());
    if (!occurrence)
        return false;
    // The search above needs the plan's original key, so the key is replaced only after a row was
    // found and before the reload that reads by it.
    plan.setPrimaryKey(occurrence->primaryKey());
    return reloadTransaction(plan);
}

// Looks for the counterpart of a transaction from the strongest evidence to the weakest: its own
// key, its plan, the mark of a balance adjustment, the opening row of its account and last the id
// of an import. The first hit ends the search.
std::shared_ptr<Transaction>
TransactionLogic::existTransactionByTransaction(const std::shared_ptr<Transaction>& t) {
    if (!t)
        return nullptr;
    if (auto stored = getObjectFromBase(t->primaryKey()))
        return stored;
    if (t->hasPlanTransaction()) {
        auto plan = transaction(*t->planPrimaryKey());
        std::shared_ptr<Transaction> answer;
        if (t->isRegistered()) {
            // A plan that is gone or is itself registered leads to class 1, while a plan still
            // present in another class leads to class 0.
            const std::int32_t classType =
                (!plan || plan->transactionClassType() == Transaction::kRegistered) ? 1 : 0;
            // Without a plan date there is no window to search, so the answer stays empty and the
            // tests by type below still get their turn.
            if (t->planDate())
                answer = planTransactionsByPlanPrimaryKey(*t->planPrimaryKey(), *t->planDate(),
                                                          classType);
        } else if (plan) {
            // For an unregistered occurrence the answer is made from the plan and not read from a
            // row. Its keys and dates are then overwritten with those of `t`, so that it stands
            // for this occurrence and not for the plan.
            answer = plan->copyTransaction();
            answer->setPrimaryKey(t->primaryKey());
            answer->setPlanPrimaryKey(t->planPrimaryKey());
            answer->setPlanDate(t->planDate());
            answer->setDate(t->date());
        }
        if (answer)
            return answer;
    }
    const std::int32_t type = t->typeIdentifier();
    // An adjustment is recognised only with both a mark and an account, because the query matches
    // the two together.
    if (type == 8 && !t->balanceAdjasmentPK().empty() && t->cashFlow()) {
        if (auto adjustment =
                getObjectByBalanceAdjasmentPK(t->balanceAdjasmentPK(), t->cashFlow()->primaryKey()))
            return adjustment;
    }
    if (type == 7 && t->cashFlow()) {
        if (auto opening = openingTransaction(*t->cashFlow()))
            return opening;
    }
    if (t->transactionClassType() == Transaction::kImported)
        return getTransactionByOfxId(t->ofxId());
    return nullptr;
}

// The mark alone is not enough: the row must also belong to the given account, so the same mark in
// another account is passed over.
std::shared_ptr<Transaction>
TransactionLogic::getObjectByBalanceAdjasmentPK(const std::string& mark,
                                                const std::string& accountKey) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE `balanceAdjasmentPK`=? AND `cashFlowPrimaryKey`=?");
    sqliteBindString(statement, 1, mark);
    sqliteBindString(statement, 2, accountKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, false));
}

// Follows the same pattern as registeredPlanObject: search by mark and account, take over the key
// of the row found, then reload the object under that key.
bool TransactionLogic::objectByBalanceAdjasmentPK(Transaction& adjustment) {
    if (!adjustment.cashFlow())
        return false;
    auto stored = getObjectByBalanceAdjasmentPK(adjustment.balanceAdjasmentPK(),
                                                adjustment.cashFlow()->primaryKey());
    if (!stored)
        return false;
    adjustment.setPrimaryKey(stored->primaryKey());
    return reloadTransaction(adjustment);
}

std::shared_ptr<Transaction> TransactionLogic::getObjectByPeriodicity(const Periodicity& rule) {
    auto store = provider();
    if (!store)
        return nullptr;
    Statement statement =
        store->prepareStatement("SELECT * FROM `transactions` WHERE `periodicityPrimaryKey`=?");
    sqliteBindString(statement, 1, rule.primaryKey());
    // Each row replaces the one before, so the last row the database delivers is returned. The
    // query sets no order, so callers cannot count on it being the newest.
    std::shared_ptr<Transaction> last;
    while (store->sqlite3Step(statement) == SQLITE_ROW)
        last = std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, false));
    return last;
}

std::vector<std::shared_ptr<Transaction>> TransactionLogic::getArrayOfType(std::int32_t classType) {
    std::vector<std::shared_ptr<Transaction>> result;
    auto store = provider();
    if (!store)
        return result;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE `transactionClassType`=? AND `isDeleted`=0");
    sqliteBindInt(statement, 1, classType);
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        // A record that is no transaction is left out here, which keeps null pointers away from
        // the sort that reads each date.
        if (auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true)))
            result.push_back(std::move(t));
    }
    return sortTransactionsByDateDesc(std::move(result));
}

// Newest first, and transactions with equal dates keep their incoming order because the sort is
// stable. The list must not hold null pointers, since the comparison dereferences both sides.
std::vector<std::shared_ptr<Transaction>>
TransactionLogic::sortTransactionsByDateDesc(std::vector<std::shared_ptr<Transaction>> list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return timeInterval(a->date()) > timeInterval(b->date());
    });
    return list;
}

// Proposes a category in two stages: first the one the settings hold for this type, then, in some
// cases, the newest usable one among the stored transactions.
std::shared_ptr<Categories>
TransactionLogic::getLastTransactionCategory(const TransactionType& type) {
    auto store = provider();
    if (!store)
        return nullptr;
    std::shared_ptr<Categories> candidate;
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler()) {
        switch (type.identifier()) {
        case 0:
            candidate = asCategory(settings->outcomeCategory());
            break;
        case 1:
            candidate = asCategory(settings->incomeCategory());
            break;
        case 3:
            candidate = asCategory(settings->paidAssetsCategory());
            break;
        case 4:
            candidate = asCategory(settings->saleAssetsCategory());
            break;
        case 5:
            candidate = asCategory(settings->paidLiabilitiesCategory());
            break;
        case 6:
            candidate = asCategory(settings->saleLiabilitiesCategory());
            break;
        default:
            break;
        }
    }
    // A category of the wrong direction counts as no choice at all. Types 0 and 1 then search the
    // history, while types 3 to 6 end with null.
    if (candidate && candidate->isIncome() != type.isIncome())
        candidate.reset();
    bool search = false;
    if (candidate) {
        if (isProposable(*candidate))
            return candidate;
        // The right direction but deleted or split into sub-categories: the history is searched
        // whatever the type. A type 3 whose settings category was deleted gets here, but a type 3
        // without one does not.
        search = true;
    } else {
        search = type.identifier() == 0 || type.identifier() == 1;
    }
    if (!search)
        return nullptr;
    // No row limit is set, because the newest rows may have no category or one that cannot be
    // proposed, and the loop has to walk on to older ones.
    Statement statement = store->prepareStatement(
        "SELECT `categoryPrimaryKey` FROM `transactions` WHERE `transactionTypePrimaryKey`=? "
        "ORDER BY `date` DESC");
    sqliteBindString(statement, 1, type.primaryKey());
    auto categories = store->getLogicForType<Categories>();
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        const std::string key = sqliteColumnString(statement, 0);
        if (key.empty())
            continue;
        auto category = categories->category(key);
        if (category && isProposable(*category) && category->isIncome() == type.isIncome())
            return category;
    }
    return nullptr;
}

std::shared_ptr<Balance> TransactionLogic::getLastTransactionCashFlow() {
    auto store = provider();
    if (!store)
        return nullptr;
    // NULL and empty account keys are both excluded, so the single row allowed by the limit names
    // an account. Deleted rows and rows of every class take part.
    Statement statement = store->prepareStatement(
        "SELECT `cashFlowPrimaryKey` FROM `transactions` WHERE `transactionTypePrimaryKey`<>? AND "
        "`transactionTypePrimaryKey`<>? AND `cashFlowPrimaryKey`<>'' AND `cashFlowPrimaryKey` IS "
        "NOT NULL ORDER BY `date` DESC LIMIT 1");
    sqliteBindString(statement, 1, TransactionType::kOpeningBalanceKey);
    sqliteBindString(statement, 2, kBalanceAdjustmentKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return nullptr;
    return store->getLogicForType<Balance>()->account(sqliteColumnString(statement, 0));
}

std::optional<platform::Date> TransactionLogic::getLastTransactionDate() {
    auto store = provider();
    if (!store)
        return std::nullopt;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `transactions` WHERE `transactionTypePrimaryKey`<>? AND "
        "`transactionTypePrimaryKey`<>? ORDER BY `date` DESC LIMIT 1");
    sqliteBindString(statement, 1, TransactionType::kOpeningBalanceKey);
    sqliteBindString(statement, 2, kBalanceAdjustmentKey);
    if (store->sqlite3Step(statement) != SQLITE_ROW)
        return std::nullopt;
    auto t = std::dynamic_pointer_cast<Transaction>(getObjectWithStatementCash(statement, true));
    return t ? t->date() : std::nullopt;
}

namespace {
// The paying account goes first, then the asset, then the liability. With none of them the empty
// liability pointer is returned, so callers must test it. The reference belongs to the transaction
// and must not outlive it.
const std::shared_ptr<Balance>& accountOfBounds(const Transaction& t) {
    if (t.cashFlow())
        return t.cashFlow();
    if (t.assets())
        return t.assets();
    return t.liabilities();
}
} // namespace

// The lower bound is the date of the account's opening transaction; no account or no such date
// means no bound.
std::optional<platform::Date> TransactionLogic::minDateByTransaction(const Transaction& t) {
    const auto& account = accountOfBounds(t);
    return account ? openingTransactionDate(*account) : std::nullopt;
}

std::optional<platform::Date> TransactionLogic::maxDateByTransaction(const Transaction& t) {
    const auto& account = accountOfBounds(t);
    return account ? firstTransactionDate(*account) : std::nullopt;
}

// Skips one occurrence by storing it as a registered, non-repeating row that is marked deleted,
// not by removing anything. The work is queued, so the row is not yet stored when the call
// returns.
void TransactionLogic::deleteCurrentPlanTransaction(
    const std::shared_ptr<Transaction>& occurrence) {
    if (!occurrence)
        return;
    // The task holds shared pointers to the logic and the occurrence, so both stay alive until the
    // main queue runs it.
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    platform::Queue::main().async([self, occurrence] {
        occurrence->setTransactionClassType(Transaction::kRegistered);
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(Periodicity::kNone);
        rule->setCount(1);
        occurrence->setPeriodicity(rule);
        occurrence->setIsDeleted(true);
        // The plan look-ups match on the plan date, so it has to be set before the row is stored
        // for the skipped occurrence to be found again.
        occurrence->setPlanDate(occurrence->date());
        self->addObject(occurrence);
    });
}

} // namespace ledrix
