// The four groups the account lists show (cash, credit cards, assets, liabilities): the string
// keys of each group's header title and of its help text.
#pragma once

#include "store/balance.h"

#include <cstdint>

namespace ledrix {

inline const char* accountGroupTitleKey(std::int32_t kind) {
    switch (kind) {
    case Balance::kCash:
        return "BalanceCategoryCashFlow";
    case Balance::kCreditCard:
        return "BalanceCategoryCreditCard";
    case Balance::kAsset:
        return "BalanceCategoryOtherTotalAssets";
    default:
        return "BalanceCategoryOtherLiabilities";
    }
}

inline const char* accountGroupHelpKey(std::int32_t kind) {
    switch (kind) {
    case Balance::kCash:
        return "BalanceSectionHelp_1";
    case Balance::kCreditCard:
        return "BalanceSectionHelp_5";
    case Balance::kAsset:
        return "BalanceSectionHelp_3";
    default:
        return "BalanceSectionHelp_4";
    }
}

} // namespace ledrix
