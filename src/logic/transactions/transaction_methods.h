// The texts, pictures and next dates of a transaction that need the finance logic's formatters,
// text fitting, date steps and the open profile's icons, so they live here rather than on the
// stored record (store/transaction.h keeps the plain titles):
//
//   TransactionMethods::sumString(*expense);              // "$12.50"
//   TransactionMethods::tooltipString(*expense);          // "Food: Lunch: $12.50"
//   TransactionMethods::getNextDateFor(*plan, plan->date().value());
#pragma once

#include "logic/transactions/posting_rules.h"
#include "platform/foundation/date.h"
#include "platform/graphics/font.h"

#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace ledrix {

class Transaction;

class TransactionMethods {
public:
    // The account that plays `role` in the transaction (empty when it has none).
    static const std::shared_ptr<Balance>& accountInRole(const Transaction& t, PostingRole role);
    // The sum after banker's rounding, with the currency symbol of the first account present
    // among the paying, asset and liability accounts (else the default currency's).
    static std::string sumString(const Transaction& t);
    // "subject: sum": the category's full name, else the asset's or the liability's name, else
    // for a transfer "from > to", else nothing.
    static std::string tooltipString(const Transaction& t);
    // The picture by type: the category's for expenses and incomes, the asset's or the
    // liability's for their types, the paying account's for the system types, and the
    // transaction type's for transfers and wherever that picture is missing.
    static std::shared_ptr<platform::Image> transactionImage(const Transaction& t);
    // The title with its description part fitted to the width in the font, else the type's name.
    static std::string titleStringForWidth(Transaction& t, const platform::Font& font,
                                           double width);
    static std::string titleStringBalanceForWidth(Transaction& t, const platform::Font& font,
                                                  double width);
    // The next date of the transaction's repeat rule after `date`: one step of the rule's unit,
    // `count` steps for a custom rule. The "intelectual" form steps months and years to the end
    // of a shorter month instead of over it, `countPeriod` units per step.
    static platform::Date getNextDateFor(const Transaction& t, platform::Date date);
    static platform::Date getIntelectualNextDateFor(const Transaction& t, platform::Date date,
                                                    int countPeriod);
    // One diagnostic line with the transaction's keys, class, dates, sum, rule and account.
    static std::string transactionLogString(Transaction& t);
};

} // namespace ledrix
