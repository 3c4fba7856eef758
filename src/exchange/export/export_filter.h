// The filter of one export as a value: the period, the chosen accounts, classes, categories,
// payees and transaction types, and the cleared state, read once from the settings when the
// export starts. The export screen exports with the export filter, the reports tab with its
// report filter; the writers and the PDF report take the value, so an export never copies one
// filter into the other and never writes the settings file.
//
//   auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
//   TransactionFilter filter = exportFilterOfSettings(*settings, true);   // CSV and QIF rows
//   transactions->transactionArrayOfTypes(filter, reader);
#pragma once

#include "logic/transactions/transaction_filter.h"

namespace ledrix {

class BaseSettingsHandler;

// Registered and imported rows of the export filter's period and choices.
TransactionFilter exportFilterOfSettings(const BaseSettingsHandler& settings,
                                         bool showSystemTransaction);
// The same of the report filter.
TransactionFilter reportFilterOfSettings(const BaseSettingsHandler& settings,
                                         bool showSystemTransaction);

// What a filter asks for among the transaction types: every chosen type but the transfer counts
// as income or as expense; no chosen type asks for both.
struct ExportTypeKinds {
    bool income = false;
    bool expense = false;
};
ExportTypeKinds typeKindsOfFilter(const TransactionFilter& filter);

} // namespace ledrix
