/*
 * Turns the stored settings into one TransactionFilter value. The export and the report variant
 * fill the same fields from separate groups of settings, and neither writes anything back.
 * typeKindsOfFilter then works on such a filter alone, matching its type keys against the built-in
 * transaction types to tell whether income, expense or both are asked for.
 */
#include "exchange/export/export_filter.h"

#include "store/settings_handler.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

namespace ledrix {

namespace {

std::vector<std::string>
exportFilterKeys(const std::optional<BaseSettingsHandler::Records>& records) {
    // No stored choice becomes an empty key list, which typeKindsOfFilter reads as "no
    // restriction".
    return records ? primaryKeysOf(*records) : std::vector<std::string>{};
}

// The type that typeKindsOfFilter leaves out of both kinds.
constexpr std::int32_t kExportTransferTypeIdentifier = 2;

} // namespace

TransactionFilter exportFilterOfSettings(const BaseSettingsHandler& settings,
                                         bool showSystemTransaction) {
    TransactionFilter filter;
    filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
    filter.from = settings.exportBeginDate();
    filter.to = settings.exportEndDate();
    filter.classType = exportFilterKeys(settings.exportClassType());
    filter.transactionType = exportFilterKeys(settings.exportTransactionType());
    filter.payee = exportFilterKeys(settings.exportPayee());
    filter.cashFlow = exportFilterKeys(settings.exportCashFlow());
    filter.category = exportFilterKeys(settings.exportCategory());
    filter.showSystemTransaction = showSystemTransaction;
    filter.clearedTransaction = static_cast<std::int32_t>(settings.exportClearedType());
    return filter;
}

TransactionFilter reportFilterOfSettings(const BaseSettingsHandler& settings,
                                         bool showSystemTransaction) {
    TransactionFilter filter;
    filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
    filter.from = settings.reportsBeginDate();
    filter.to = settings.reportsEndDate();
    filter.classType = exportFilterKeys(settings.reportsClassType());
    filter.transactionType = exportFilterKeys(settings.reportsTransactionType());
    filter.payee = exportFilterKeys(settings.reportsPayee());
    filter.cashFlow = exportFilterKeys(settings.reportsCashFlow());
    filter.category = exportFilterKeys(settings.reportsCategory());
    filter.showSystemTransaction = showSystemTransaction;
    filter.clearedTransaction = static_cast<std::int32_t>(settings.reportsClearedType());
    return filter;
}

ExportTypeKinds typeKindsOfFilter(const TransactionFilter& filter) {
    ExportTypeKinds kinds;
    // Must come before the loop: an empty list means both kinds, while a list holding just the
    // transfer key passes through the loop and leaves both flags false.
    if (filter.transactionType.empty()) {
        return {true, true};
    }
    // The filter holds primary keys, so each is compared with the key of every built-in
    // identifier. A key that matches none of them sets no flag.
    for (const std::string& key : filter.transactionType) {
        for (std::int32_t identifier = 0; identifier < TransactionType::kTypeCount; ++identifier) {
            if (identifier == kExportTransferTypeIdentifier ||
                TransactionType::primaryKeyForIndentifier(identifier) != key) {
                continue;
            }
            // A type counts as income only when its built-in record exists and says so; a missing
            // record falls to expense.
            const auto* builtIn = TransactionType::builtIn(identifier);
            if (builtIn && builtIn->income) {
                kinds.income = true;
            } else {
                kinds.expense = true;
            }
        }
    }
    return kinds;
}

} // namespace ledrix
