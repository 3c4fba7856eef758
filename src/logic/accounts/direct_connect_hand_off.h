// What the account status and the Direct Connect hand-off need of the subsystems built after the
// account logic: the statement import's records (the bank's balance of an account, duplicates in
// its last import), the bank download (one statement download, the error handler, the password
// request) and the plain alert of the interface. The application registers one object at
// start-up; until then, and in tests that register nothing, the defaults below stand in: no bank
// balance, no duplicates, a download that imports nothing, and no alert.
//
//   class BankHandOff : public ledrix::DirectConnectServices { ... };
//   ledrix::setDirectConnectServices(std::make_shared<BankHandOff>());
//   ledrix::registerAccountStatusSource();             // Balance::status now computes its bits
#pragma once

#include "store/balance.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

// The account's bank-balance record (table `ofxBalance`).
struct OfxBalanceRecord {
    double ofxBalance = 0;
    std::optional<platform::Date> ofxBalanceDate;
    bool ignoreDuplicate = false;
};

// The outcome of one statement download.
struct DirectConnectDownload {
    int countImportedTransaction = 0;
    std::optional<DirectConnectError> error;
    // The log of this download's exchange alone (BaseProvider::getOfxLogFilePathForRequest); ""
    // when the download wrote none. The account logic makes it the account's log on failure and
    // removes it.
    std::string logPath;
};

class DirectConnectServices {
public:
    virtual ~DirectConnectServices() = default;
    // The statement import: OfxBalanceLogic::getObjectByBalancePrimaryKey.
    virtual std::optional<OfxBalanceRecord>
    getObjectByBalancePrimaryKey(const std::string& /*accountPrimaryKey*/) {
        return std::nullopt;
    }
    // The import log: ImportTransactionLogLogic::hasLastImportedTransactionsDuplicatesForCashFlow.
    virtual bool hasLastImportedTransactionsDuplicatesForCashFlow(const Balance& /*account*/) {
        return false;
    }
    // The bank download: OfxTransactionLoader::loadTransactionsFromBankForCashFlow followed by
    // countImportedTransaction. It writes its exchange log to a file of its own
    // (BaseProvider::getOfxLogFilePathForRequest) and names it in the result.
    virtual DirectConnectDownload
    loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& /*account*/) {
        return {};
    }
    // ExceptionsHandler::handleError: shows the error and offers a report by mail (any thread).
    virtual void handleError(const DirectConnectError& /*error*/) {}
    // RequesPasswordBalance: asks for each account's password in turn and starts its download
    // through BalanceLogic::downloadOfxTransactionsForItem.
    virtual void requestPasswords(const std::vector<std::shared_ptr<Balance>>& /*accounts*/) {}
    // UICustomAlertView::showAlertWithMessage with an already localised text (main thread).
    virtual void showAlertWithMessage(const std::string& /*message*/) {}
};

void setDirectConnectServices(std::shared_ptr<DirectConnectServices> services);
// The registered services (never null).
std::shared_ptr<DirectConnectServices> directConnectServices();

// Makes Balance::status compute its bits through the open store's account logic.
void registerAccountStatusSource();

} // namespace ledrix
