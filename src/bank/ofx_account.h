// OfxAccount: one account at a bank as OFX names it (service kind, number, bank or broker id,
// type), the account half of an account's Direct Connect connection; and account discovery,
// which asks a bank's server which accounts the user holds there.
//
//   std::optional<DirectConnectError> error;
//   auto accounts = OfxAccount::getAccountsInfo(bank, &error);   // blocks until the bank answers
//   if (!accounts) directConnectServices()->handleError(*error);
//   else for (const auto& account : *accounts) show(account.getAccountDisplayName());
//
// Discovery writes its exchange to a log file of its own (only the latest discovery's is kept),
// masked; a failure gives an "OFX_Account" error with the masked diagnostic report ("reportData")
// and that log ("logPath"). A failure while the accounts of a successful answer are read fails the
// whole discovery the same way: no partial list is shown. The demo bank answers without a server.
#pragma once

#include "store/balance.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class InEBankAccount;
class OfxBankInfo;

class OfxAccount {
public:
    std::int32_t serviceType = 0; // 0 none, 1 bank, 2 credit card, 3 investment
    std::string accountId;
    std::int32_t accountType = 0; // the codes of getAccountTypeName
    std::string bankId;
    std::string brokerId;
    std::string description;

    // The accounts of the bank in the server's order (possibly none); none with `error` set on
    // failure.
    static std::optional<std::vector<OfxAccount>>
    getAccountsInfo(const OfxBankInfo& bank, std::optional<DirectConnectError>* error);

    // Entry `index` of a finished account-information request; unchanged for no request or an
    // index past its accounts.
    static OfxAccount initFromOfxAccountsInfo(const InEBankAccount* request, int index);
    static OfxAccount initBankingAccount(std::string accountId, std::int32_t accountType,
                                         std::string bankId, std::string description);
    static OfxAccount initInvestmentAccount(std::string accountId, std::string brokerId,
                                            std::string description);
    static OfxAccount initCreditCardAccount(std::string accountId, std::string description);
    // The connection stored in an account of the books; none without one.
    static std::optional<OfxAccount>
    ofxAccountFromCashFlow(const std::shared_ptr<Balance>& account);

    // "Everyday Checking (XXXXXX4-00)": the number masked but for its last four characters.
    std::string getAccountDisplayName() const;
    std::string name() const { return getAccountDisplayName(); }
    // "Bank: Checking", "Credit Card", "Investment: Joint" ... (fixed English names).
    std::string getAccountTypeName() const;

    // A leading closing tag dropped ("</DESC><X>" gives "<X>").
    static std::string normalizeXmlString(const std::string& text);
    // Nothing calls these two; the statement download has its own.
    static double doubleValueOfx(std::string text);
    static std::optional<std::string> tryGetValue(const std::string& aggregate,
                                                  const std::string& xPath);

    // The diagnostic report of a failed discovery, the sign-on masked.
    static std::string diagnosticReport(const OfxBankInfo& bank, const std::string& reason);
};

} // namespace ledrix
