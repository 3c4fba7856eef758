// Operations of the account logic that the storage and the form save call but that belong to the
// recount, reconciliation and bank-download work. Until that lands they do nothing: a row read
// keeps calculateSum off, reconciliation is never switched off by an edit, and switching Direct
// Connect on starts no download.
#include "logic/balance_logic.h"

namespace ledrix {

// Filled in with the background recount queue.
void BalanceLogic::calcSum(const std::shared_ptr<Balance>&) {}

// Filled in with reconciliation.
bool BalanceLogic::needOffRecincile(const Balance&) {
    return false;
}

// Filled in with reconciliation.
void BalanceLogic::offReconcilation(const std::shared_ptr<Balance>&) {}

// Filled in with the status bits and the download queue.
void BalanceLogic::startFirstDirectConnectDownload(const std::shared_ptr<Balance>&) {}

} // namespace ledrix
