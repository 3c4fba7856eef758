// BankDirectConnectServices: the bank download's share of the services the account logic calls
// (DirectConnectServices): the error handler, the password requests and the plain alert. The
// statement import's share (bank balances, duplicates, the statement download) comes from the
// import's own services; registerBankServices installs this object as the application's.
#pragma once

#include "logic/accounts/direct_connect_hand_off.h"

namespace ledrix {

class BankDirectConnectServices : public DirectConnectServices {
public:
    // ExceptionsHandler::handleError.
    void handleError(const DirectConnectError& error) override;
    // A RequesPasswordBalance over the accounts.
    void requestPasswords(const std::vector<std::shared_ptr<Balance>>& accounts) override;
    // UICustomAlertView::showAlertWithMessage, on the main thread.
    void showAlertWithMessage(const std::string& message) override;
};

} // namespace ledrix
