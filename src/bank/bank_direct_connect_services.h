// BankDirectConnectServices: the bank download's share of the services the account logic calls
// (DirectConnectServices): the statement download, the error handler, the password requests and
// the plain alert, on top of the statement import's share (bank balances, duplicates in the last
// import), which it inherits; registerBankServices installs this object as the application's.
#pragma once

#include "exchange/import/import_services.h"

namespace ledrix {

class BankDirectConnectServices : public ImportDirectConnectServices {
public:
    // One OfxStatementLoader download of the account: the count of new entries, the error and
    // the exchange's log.
    DirectConnectDownload
    loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& account) override;
    // ExceptionsHandler::handleError.
    void handleError(const DirectConnectError& error) override;
    // A RequesPasswordBalance over the accounts.
    void requestPasswords(const std::vector<std::shared_ptr<Balance>>& accounts) override;
    // UICustomAlertView::showAlertWithMessage, on the main thread.
    void showAlertWithMessage(const std::string& message) override;
};

} // namespace ledrix
