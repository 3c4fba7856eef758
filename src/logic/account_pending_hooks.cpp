// Operations of the account logic that the form save calls but that belong to the bank-download
// work. Until that lands they do nothing: switching Direct Connect on starts no download.
#include "logic/balance_logic.h"

namespace ledrix {

// Filled in with the status bits and the download queue.
void BalanceLogic::startFirstDirectConnectDownload(const std::shared_ptr<Balance>&) {}

} // namespace ledrix
