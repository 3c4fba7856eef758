/*
 * Hands each request of the account logic to the bank class that does the work. The download runs
 * on the calling thread with a loader made for that one call, so nothing carries over from one
 * account to the next. The password request is queued on the main thread, and an alert is moved
 * there when the caller is elsewhere.
 */
#include "bank/bank_direct_connect_services.h"

#include "bank/exceptions_handler.h"
#include "bank/ofx_statement_loader.h"
#include "bank/request_password_balance.h"

#include "ui/custom_alert_view.h"

#include "platform/foundation/queue.h"

namespace ledrix {

DirectConnectDownload BankDirectConnectServices::loadTransactionsFromBankForCashFlow(
    const std::shared_ptr<Balance>& account) {
    OfxStatementLoader loader;
    DirectConnectDownload download;
    // The count is taken only after a successful load; the log path is taken either way.
    if (loader.loadTransactionsFromBankForCashFlow(account, &download.error))
        download.countImportedTransaction = loader.countImportedTransaction();
    download.logPath = loader.logPath();
    return download;
}

void BankDirectConnectServices::handleError(const DirectConnectError& error) {
    ExceptionsHandler::handleError(error);
}

void BankDirectConnectServices::requestPasswords(
    const std::vector<std::shared_ptr<Balance>>& accounts) {
    platform::Queue::main().async([accounts] {
        auto request = std::make_shared<RequesPasswordBalance>();
        request->setItemArray(accounts);
        request->request();
    });
}

void BankDirectConnectServices::showAlertWithMessage(const std::string& message) {
    if (platform::Queue::isMainThread()) {
        UICustomAlertView::showAlertWithMessage(message);
        return;
    }
    platform::Queue::main().async([message] { UICustomAlertView::showAlertWithMessage(message); });
}

} // namespace ledrix
