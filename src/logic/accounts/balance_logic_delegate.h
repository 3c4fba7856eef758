// BalanceLogicDelegate: the screen told about changes of the accounts (the accounts tab, the
// Direct Connect status popup). The account logic holds it weakly and calls it on the main thread
// only; the screen that set itself last receives the calls.
//
//   accounts->setDelegate(accountsTab);       // accountsTab->balanceChange() after each recount
#pragma once

#include <memory>
#include <string>

namespace ledrix {

class Balance;

class BalanceLogicDelegate {
public:
    virtual ~BalanceLogicDelegate() = default;
    // Account data or sums changed.
    virtual void balanceChange() = 0;
    // The bank download (optional: the defaults do nothing).
    virtual void directConnectSyncBegin() {}
    virtual void directConnectSyncCompleteAndShowText(const std::string& /*text*/) {}
    virtual void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& /*account*/) {
    }
};

} // namespace ledrix
