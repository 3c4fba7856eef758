// The line an account shows in the account lists and pickers: its name and the amount the list
// kind shows (for a credit card in the lists of kind 0 and 3, the credit still available),
// formatted in the account's currency.
//
//   balanceTitleWithSelectType(*card, 0);     // "Visa: $750.00"
#pragma once

#include <cstdint>
#include <string>

namespace ledrix {

class Balance;

std::string balanceTitleWithSelectType(const Balance& account, std::int32_t selectType);

} // namespace ledrix
