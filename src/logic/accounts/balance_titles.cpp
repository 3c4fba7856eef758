/*
 * Joins an account's name, a colon and its rounded amount for the given select type, with the
 * currency symbol, into one line.
 */
#include "logic/accounts/balance_titles.h"

#include "logic/rules/formatters.h"
#include "store/balance.h"

namespace ledrix {

std::string balanceTitleWithSelectType(const Balance& account, std::int32_t selectType) {
    return account.name() + ": " +
           Formatters::shared().currencyRoundingString(account.sumWithSelectType(selectType),
                                                       account.currencySymbol());
}

} // namespace ledrix
