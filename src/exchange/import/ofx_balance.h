// OfxBalance: the bank's own balance of an account as the last statement import gave it (table
// `ofxBalance`, one row per account in use). While the row has a date and the books disagree with
// it, the account status warns; the status popup then books the difference as a balance
// adjustment (createAdjustmentForBalance) or ignores it (ignoreAdjustmentForBalance). Both clear
// the date, which ends the warning.
//
//   auto bank = provider->getLogicForType<OfxBalance>();
//   if (auto row = bank->getObjectByBalancePrimaryKey(account->primaryKey())) ...
//   bank->createAdjustmentForBalance(account);   // books bank - books on the account
//
// Design notes:
//  1. The table is synchronised: writes leave change records in their savepoint (BaseSyncLogic).
//  2. A date of 0 is no date; `ignoreDuplicatesDate` is stored in the column `ignoreDuplicateDate`.
//  3. Repeated bookings for one bank-balance date add to one adjustment transaction, found by its
//     balance-adjustment mark: the date's "yyyy-MM-dd HH:mm:ss +0000" text in UTC.
//  4. The adjustment and the cleared date are one savepoint: either both are stored or neither.
#pragma once

#include "store/base_object.h"
#include "store/base_sync_logic.h"

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class Balance;
class OfxBalanceLogic;

class OfxBalance : public BaseSyncObject {
public:
    using Logic = OfxBalanceLogic;

    OfxBalance() = default;
    explicit OfxBalance(std::string primaryKey) : BaseSyncObject(std::move(primaryKey)) {}
    std::string className() const override { return "OfxBalance"; }
    // The base keys, then "balancePrimaryKey", "ofxBalance", "ofxBalanceDate",
    // "ignoreDuplicate" and "ignoreDuplicatesDate".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

    const std::string& balancePrimaryKey() const { return balancePrimaryKey_; }
    void setBalancePrimaryKey(std::string key) { balancePrimaryKey_ = std::move(key); }
    double ofxBalance() const { return ofxBalance_; }
    void setOfxBalance(double value) { ofxBalance_ = value; }
    const std::optional<platform::Date>& ofxBalanceDate() const { return ofxBalanceDate_; }
    void setOfxBalanceDate(std::optional<platform::Date> date) { ofxBalanceDate_ = date; }
    bool ignoreDuplicate() const { return ignoreDuplicate_; }
    void setIgnoreDuplicate(bool value) { ignoreDuplicate_ = value; }
    const std::optional<platform::Date>& ignoreDuplicatesDate() const {
        return ignoreDuplicatesDate_;
    }
    void setIgnoreDuplicatesDate(std::optional<platform::Date> date) {
        ignoreDuplicatesDate_ = date;
    }

private:
    std::string balancePrimaryKey_;
    double ofxBalance_ = 0;
    std::optional<platform::Date> ofxBalanceDate_;
    bool ignoreDuplicate_ = false;
    std::optional<platform::Date> ignoreDuplicatesDate_;
};

class OfxBalanceLogic : public BaseSyncLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;
    std::string syncTableName() const override { return "ofxBalance"; }

    std::shared_ptr<OfxBalance> ofxBalance(const std::string& primaryKey);
    // The account's row (the first when there are several), read anew; none.
    std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const std::string& accountKey);
    void reloadObject(const Record& record) override;
    void reloadAddedObject(const Record& record) override { reloadObject(record); }

    // Books bank - books as a balance adjustment (kind 8) dated now and clears the bank balance's
    // date; false, changing nothing, when a write failed.
    bool createAdjustmentForBalance(const std::shared_ptr<Balance>& account);
    // Clears the bank balance's date; true when there is no row.
    bool ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account);
    // The balance-adjustment mark of a bank-balance date.
    static std::string adjustmentMark(platform::Date date);

protected:
    Record makeObjectWithStatement(const Statement& statement) override;
    bool insertRow(const BaseObject& record) override;
    bool updateRow(const BaseObject& record) override;
};

} // namespace ledrix
