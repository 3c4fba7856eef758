// The default account of a new profile database: filled in with the account storage, which makes
// the account and its opening balance. Until then a new database has no account, and the fill
// goes on.
#include "logic/balance_logic.h"

namespace ledrix {

bool BalanceLogic::fillNewDatabase() {
    return true;
}

} // namespace ledrix
