/*
 * Builds one line of text from an account's name and its rounded amount for the select type, in
 * the account's currency.
 */
#include "logic/balance_titles.h"

#include "logic/formatters.h"
#include "store/balance.h"

namespace ledrix {

std::string balanceTitleWithSelectType(const Balance& account, std::int32_t selectType) {
    return account.name() + ": " +
           Formatters::shared().currencyRoundingString(account.sumWithSelectType(selectType),
                                                       account.currencySymbol());
}

} // namespace ledrix
