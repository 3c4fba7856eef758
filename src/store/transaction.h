// Transaction: one movement of funds, the most used record of the books: an expense, an income, a
// transfer, an asset purchase or sale, a loan received or paid, an opening balance or a balance
// adjustment (the nine transaction types). The same record is a planned or automatic series, an
// occurrence of one, an imported statement line or a template, told apart by its class type.
//
//   auto expense = std::make_shared<Transaction>();   // last used type, default class, now
//   expense->setCashFlow(wallet);
//   expense->setSum(12.5);
//   expense->sumShowBalance(wallet);                   // 12.5, the amount seen from the wallet
//
// One row of `transactions` holds one transaction; the transaction logic reads and writes it. The
// keyed archive is the payload of the transaction's change records. The OFX texts of an imported
// line have no column: they live in table `ofx` and travel only in memory and in the archive.
#pragma once

#include "store/base_model_object.h"
#include "store/fields_made_on_first_change.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ledrix {

class Balance;
class Categories;
class ClassType;
class Currency;
class Payee;
class Periodicity;
class TransactionLogic;
class TransactionType;

class Transaction : public BaseModelObject {
public:
    using Logic = TransactionLogic;

    // Class types.
    static constexpr std::int32_t kRegistered = 0;
    static constexpr std::int32_t kPlanned = 1;
    static constexpr std::int32_t kAutomatic = 2;
    static constexpr std::int32_t kImported = 3;
    static constexpr std::int32_t kTemplate = 4;

    // A new transaction: the last used type, the open profile's default class, a repeat rule that
    // does not repeat, cleared, dated now.
    Transaction();
    // As Transaction(), without a repeat rule.
    struct WithoutRule {};
    explicit Transaction(WithoutRule);
    // The blank record the storage fills from a row (or an archive): no category, no class.
    explicit Transaction(std::string primaryKey);
    // As a new transaction, with no category and no class (a new key).
    static std::shared_ptr<Transaction> initClear();
    // As initClear, without a repeat rule: a statement row's transaction, which gets its rule
    // only when the import stores it (a row of a large statement then holds one record less).
    static std::shared_ptr<Transaction> initClearWithoutRule();
    std::string className() const override { return "Transaction"; }

    // A new record with this record's key and stored fields; the same repeat-rule object; no OFX
    // texts, no running balance, no attachment lists loaded.
    std::shared_ptr<Transaction> copyTransaction() const;

    // Fields ------------------------------------------------------------------------------------
    const std::shared_ptr<TransactionType>& transactionType() const { return transactionType_; }
    void setTransactionType(std::shared_ptr<TransactionType> t) { transactionType_ = std::move(t); }
    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    void setCashFlow(std::shared_ptr<Balance> a) { cashFlow_ = std::move(a); }
    const std::shared_ptr<Balance>& secondCashFlow() const { return secondCashFlow_; }
    void setSecondCashFlow(std::shared_ptr<Balance> a) { secondCashFlow_ = std::move(a); }
    // The asset or loan account and the parts of a loan payment: held only by the transactions
    // of those types.
    const std::shared_ptr<Balance>& assets() const { return rare().assets; }
    void setAssets(std::shared_ptr<Balance> a);
    const std::shared_ptr<Balance>& liabilities() const { return rare().liabilities; }
    void setLiabilities(std::shared_ptr<Balance> a);
    double secondSum() const { return secondSum_; }
    void setSecondSum(double v) { secondSum_ = v; }
    const std::shared_ptr<Categories>& category() const { return category_; }
    void setCategory(std::shared_ptr<Categories> c) { category_ = std::move(c); }
    const std::shared_ptr<ClassType>& classType() const { return classType_; }
    void setClassType(std::shared_ptr<ClassType> c) { classType_ = std::move(c); }
    double interest() const { return rare().interest; }
    void setInterest(double v);
    double principal() const { return rare().principal; }
    void setPrincipal(double v);
    double extraPayment() const { return rare().extraPayment; }
    void setExtraPayment(double v);
    bool isQuantitative() const { return isQuantitative_; }
    void setIsQuantitative(bool v) { isQuantitative_ = v; }
    const std::string& ofxId() const { return ofxId_; }
    void setOfxId(std::string v) { ofxId_ = std::move(v); }

    // The facts of an imported statement line (memory and archive only). Made on the first
    // change: most transactions never have them, and a record without them is 150 bytes smaller.
    struct OfxTexts {
        std::string sic, trnType, payeeId, name, memo;
    };
    OfxTexts& ofx() { return ofx_.toChange(); }
    const OfxTexts& ofx() const { return ofx_.get(); }

    const std::shared_ptr<Payee>& payee() const { return payee_; }
    void setPayee(std::shared_ptr<Payee> p) { payee_ = std::move(p); }
    std::int32_t transactionClassType() const { return transactionClassType_; }
    void setTransactionClassType(std::int32_t v) { transactionClassType_ = v; }
    bool isBalanceChange() const { return isBalanceChange_; }
    void setIsBalanceChange(bool v) { isBalanceChange_ = v; }
    const std::shared_ptr<Periodicity>& periodicity() const { return periodicity_; }
    void setPeriodicity(std::shared_ptr<Periodicity> p) { periodicity_ = std::move(p); }
    // The plan and balance-adjustment links: held only by the few transactions that have one.
    const std::optional<std::string>& planPrimaryKey() const { return links().planPrimaryKey; }
    void setPlanPrimaryKey(std::optional<std::string> k);
    const std::optional<platform::Date>& planDate() const { return links().planDate; }
    void setPlanDate(std::optional<platform::Date> d);
    const std::string& balanceAdjasmentPK() const { return links().balanceAdjasmentPK; }
    void setBalanceAdjasmentPK(std::string v);
    bool isCleared() const { return isCleared_; }
    void setIsCleared(bool v) { isCleared_ = v; }
    const std::string& checkNumber() const { return rare().checkNumber; }
    void setCheckNumber(std::string v);

    // Currency and amounts ------------------------------------------------------------------------
    // The currency of the paying account, else the open profile's default currency (the
    // inherited currency field is not used by a transaction).
    std::shared_ptr<Currency> currency() const;
    std::shared_ptr<Currency> secondCurrency() const;
    // The quantity never multiplies a transaction's amount.
    double value() const override { return sum(); }
    double defaultCurrencyValue() const;
    // The system types keep their sum as it is.
    double defaultCurrencySum() const;
    double defaultCurrencySecondSum() const;
    double defaultCurrencyInterest() const;
    double defaultCurrencyPrincipal() const;
    double defaultCurrencyExtraPayment() const;
    // The amount as seen from an account (none: the sum).
    double sumShowBalance(const std::shared_ptr<Balance>& account) const;

    // Classification ------------------------------------------------------------------------------
    // The type identifier, -1 without a type.
    std::int32_t typeIdentifier() const;
    bool isRegistered() const;
    bool hasPlanTransaction() const;
    bool isRegisteredClassTypeFromPlanTransaction() const;
    bool canShowInCalendar() const;
    bool isIncome() const;

    // Texts -------------------------------------------------------------------------------------
    // The title by type; none for an income or expense without category.
    std::optional<std::string> titleString();
    std::string descriptionStringForTitle();
    std::string titleStringForBalance();
    std::string titleStringWithDescription();
    // The localised title of a class type, "" for an unknown one.
    static std::string classTypeTitle(std::int32_t classType);

    // The keys of the amount record base, then those of the transaction in their fixed order.
    // Writing reloads the attachment lists first, so the archive carries the files on disk.
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::string typeName() const;

    std::shared_ptr<TransactionType> transactionType_;
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<Balance> secondCashFlow_;
    double secondSum_ = 0;
    std::shared_ptr<Categories> category_;
    std::shared_ptr<ClassType> classType_;
    std::string ofxId_;
    FieldsMadeOnFirstChange<OfxTexts> ofx_;
    std::shared_ptr<Payee> payee_;
    std::shared_ptr<Periodicity> periodicity_;
    struct Links {
        std::optional<std::string> planPrimaryKey;
        std::optional<platform::Date> planDate;
        std::string balanceAdjasmentPK;
    };
    const Links& links() const { return links_.get(); }
    FieldsMadeOnFirstChange<Links> links_;
    // The fields only some kinds of transactions fill, made on the first one given: most
    // transactions are expenses, incomes and transfers without a check number, and a record
    // without them is 80 bytes smaller (a statement import holds one per row).
    struct RareFields {
        std::shared_ptr<Balance> assets;
        std::shared_ptr<Balance> liabilities;
        double interest = 0;
        double principal = 0;
        double extraPayment = 0;
        std::string checkNumber;
    };
    const RareFields& rare() const { return rare_.get(); }
    FieldsMadeOnFirstChange<RareFields> rare_;
    // The small fields together, so that they share one word.
    std::int32_t transactionClassType_ = kRegistered;
    bool isQuantitative_ = true;
    bool isBalanceChange_ = false;
    bool isCleared_ = true;
};

} // namespace ledrix
