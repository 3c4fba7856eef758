// Totals over a list of transactions and over the accounts of one kind.
#include "logic/transaction_logic.h"
#include "store/transaction.h"

namespace ledrix {
namespace {

bool movesMoneyInOrOut(const Transaction& t) {
    // Types 2, 7 and 8 fall to the default, so transfers, opening balances and balance adjustments
    // stay out of both totals.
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

// Null entries are skipped and each sum keeps the sign it comes with; an empty list gives 0.
double TransactionLogic::sumTransaction(const std::vector<std::shared_ptr<Transaction>>& list) {
    double total = 0;
    for (const auto& t : list)
        if (t && movesMoneyInOrOut(*t))
            total += t->defaultCurrencySum();
    return total;
}

// Applies the same filter as sumTransaction, so count and total cover the same rows.
int TransactionLogic::countTransaction(const std::vector<std::shared_ptr<Transaction>>& list) {
    int count = 0;
    for (const auto& t : list)
        if (t && movesMoneyInOrOut(*t))
            ++count;
    return count;
}

} // namespace ledrix
