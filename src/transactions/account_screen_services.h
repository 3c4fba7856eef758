// What the accounts tab and the account screen need of the subsystems built after them: the
// account status popup and the Direct Connect settings screen of the bank download, and the
// lists of the last statement import. Those subsystems register their makers at start-up; until
// then (and in tests that register nothing) the status buttons and the Direct Connect row open
// nothing, and the last-import and duplicates lists are empty.
//
//   AccountScreenServices services = accountScreenServices();
//   services.balanceStatus = [](std::shared_ptr<Balance> account, bool showSyncButton) { ... };
//   setAccountScreenServices(std::move(services));
#pragma once

#include "logic/accounts/balance_logic.h"

#include "platform/foundation/date.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ViewController;
}

namespace ledrix {

class Balance;
class Transaction;
class UIBaseViewController;

// The Direct Connect set-up of an account as its settings screen edits it.
struct AccountDirectConnectSetup {
    AccountFormBankInfo bankInfo;
    AccountFormOfxAccount ofxAccount;
    std::optional<platform::Date> ofxUpdateFromDate;
    bool useDirectConnect = false;
};

// The set-up an account holds now (OfxBankInfo::ofxBankInfoFromCashFlow,
// OfxAccount::ofxAccountFromCashFlow and its update-from date); none for no account.
AccountDirectConnectSetup directConnectSetupOfAccount(const std::shared_ptr<Balance>& account);

struct AccountScreenServices {
    // BalanceStatusViewController for the account (setItem), with its download button when
    // `showSyncButton` (setShowSyncButton); shown in a balloon.
    std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<Balance> account,
                                                            bool showSyncButton)>
        balanceStatus;
    // DirectConnectSettingsViewController (initWithCashFlow:ofxBankInfo:ofxAccount:
    // ofxUpdateFromDate:useDirectConnect:, and setWithChangeCash: for `withChangeCash`). It hands
    // its result to the delegate as an AccountDirectConnectSetup (nothing: no change).
    std::function<std::shared_ptr<UIBaseViewController>(std::shared_ptr<Balance> account,
                                                        const AccountDirectConnectSetup& setup,
                                                        bool withChangeCash)>
        directConnectSettings;
    // ImportTransactionLogLogic::lastImportedTransactionsArray: and duplicateTransactionArray:.
    std::function<std::vector<std::shared_ptr<Transaction>>(const std::shared_ptr<Balance>&)>
        lastImportedTransactions;
    std::function<std::vector<std::shared_ptr<Transaction>>(const std::shared_ptr<Balance>&)>
        duplicateTransactions;
};

AccountScreenServices accountScreenServices();
void setAccountScreenServices(AccountScreenServices services);

} // namespace ledrix
