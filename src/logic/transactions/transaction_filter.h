// TransactionFilter: the conditions of the filtered transaction lists behind the reports, the
// exports and the budget figures, and the key by which those lists are read page by page.
//
//   TransactionFilter filter;
//   filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
//   filter.from = periodBegin;
//   filter.to = periodEnd;                              // the start of the period's last day
//   filter.categories = primaryKeysOf(chosenCategories);
//   auto rows = transactions->getTransactionArrayOfTypes(filter);
//
// Each list that is not empty restricts the result to transactions that name one of its records;
// an account matches as the paying account or as the second (transfer) account. Records are
// compared by primary key, so the lists hold keys.
#pragma once

#include "platform/foundation/date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Transaction;

struct TransactionFilter {
    // Class types of the rows (Transaction::kRegistered ...); at least one, else nothing matches.
    std::vector<std::int32_t> classTypes;
    // Inclusive bounds; `to` is the start of the last day and reaches its last second.
    platform::Date from;
    platform::Date to;
    std::vector<std::string> classType;
    std::vector<std::string> transactionType;
    std::vector<std::string> payee;
    std::vector<std::string> cashFlow;
    std::vector<std::string> category;
    // Opening balances and balance adjustments are left out unless shown.
    bool showSystemTransaction = false;
    // 0 every row, 1 cleared rows only, any other value uncleared rows only.
    std::int32_t clearedTransaction = 0;
};

// The position of a row in the order of the paged lists: by date, then by row id. A page starts
// after the key of the previous page's last row, so rows stored or removed between two reads
// neither repeat nor go missing among the others.
struct TransactionPageKey {
    // The stored date as read, so that a damaged fractional value still orders exactly.
    double date = 0;
    std::int64_t rowId = 0;
};

struct TransactionPage {
    // The page's rows, newest first.
    std::vector<std::shared_ptr<Transaction>> transactions;
    // The key of the page's last row in paging order; none for an empty page.
    std::optional<TransactionPageKey> last;
};

struct TransactionFilterKeys;
// The restrictions of the filter (all but its period) for the shared condition builder
// (transaction_condition.h): its lists restrict to the chosen records only.
TransactionFilterKeys transactionFilterKeysOf(const TransactionFilter& filter);

// The primary keys of records, in order, skipping empty pointers.
template <class Record>
std::vector<std::string> primaryKeysOf(const std::vector<std::shared_ptr<Record>>& records) {
    std::vector<std::string> keys;
    keys.reserve(records.size());
    for (const auto& record : records) {
        if (record) {
            keys.push_back(record->primaryKey());
        }
    }
    return keys;
}

} // namespace ledrix
