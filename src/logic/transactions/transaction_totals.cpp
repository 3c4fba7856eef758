// Totals over a list of transactions and over the accounts of one kind, and the occurrences of a
// plan in a period.
#include "logic/accounts/balance_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/transaction.h"

namespace ledrix {
namespace {

// Types 2, 7 and above, and negative values fall to the default and are left out. sumTransaction
// and countTransaction share this test, so a change here moves both together.
bool movesMoneyInOrOut(const Transaction& t) {
    switch (t.typeIdentifier()) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
        return true;
    default:
        return false;
    }
}

} // namespace

// Adds up what transactionSumForBalance gives for each account of the kind; without a store or a
// transaction the result is 0.
double
TransactionLogic::transactionSumForBalanceType(std::int32_t kind,
                                               const std::shared_ptr<Transaction>& transaction) {
    auto store = provider();
    if (!store || !transaction)
        return 0;
    auto balances = store->getLogicForType<Balance>();
    double total = 0;
    // A missing list becomes an empty one, so the total stays 0.
    for (const auto& account : balances->getArrayByBalanceTypeShowDeletedRecords(kind, false)
                                   .value_or(BalanceLogic::Accounts{})) {
        // An account without a currency counts at rate 1.
        const double rate = account->currency() ? account->currency()->rate() : 1.0;
        // Dividing brings each account's amount to a common currency before adding: 50 at rate 2
        // adds 25. A zero rate is replaced by 1, as dividing by it would spoil the whole total.
        total += transactionSumForBalance(account, transaction) / (rate != 0 ? rate : 1.0);
    }
    return total;
}

TransactionLogic::Transactions TransactionLogic::getPlannedArray(const Transaction& plan,
                                                                 std::optional<platform::Date> from,
                                                                 std::optional<platform::Date> to) {
    return arrayChildPlanTransaction(plan, from, to, false);
}

double TransactionLogic::sumTransaction(const std::vector<std::shared_ptr<Transaction>>& list) {
    double total = 0;
    for (const auto& t : list)
        if (t && movesMoneyInOrOut(*t))
            total += t->defaultCurrencySum();
    return total;
}

// Null entries are skipped as in sumTransaction: types 0 and 2 plus a null count as 1.
int TransactionLogic::countTransaction(const std::vector<std::shared_ptr<Transaction>>& list) {
    int count = 0;
    for (const auto& t : list)
        if (t && movesMoneyInOrOut(*t))
            ++count;
    return count;
}

} // namespace ledrix
