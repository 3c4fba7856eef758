// Balance: an account of the books: cash, credit card, asset or liability. A synchronised
// reference record (row in `balance`, links in `assetsLiabilities`, `balanceIncomeCategory` and
// `balanceOutcomeCategory`); reading and writing those rows, the sums and the status bits are the
// account logic's. The record holds the fields, the amounts in the default currency, the
// bookkeeping flags the sum and status computations share with it, and the bank password, which
// lives only in the keychain.
//
//   auto card = std::make_shared<Balance>();       // cash, in the open store's default currency
//   card->setBalanceType(Balance::kCreditCard);
//   card->setOfxPassword("secret");                 // into the keychain, nowhere else
//
// The password is never part of the row, the archive or a change record. Setting it to the empty
// text deletes the keychain item; deleteOfxPassword is for the account logic when it removes the
// account's row for good (a soft-deleted account can be restored, so it keeps its item).
#pragma once

#include "store/base_object.h"

#include "platform/foundation/date.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class BalanceLogic;
class Categories;
class Currency;

// The error of a failed bank download as the download reports it and the error handler shows it:
// its source ("OFX_From_Server", ...), code, text and further items ("reportData", "logPath").
struct DirectConnectError {
    DirectConnectError() = default;
    DirectConnectError(std::string description) : localizedDescription(std::move(description)) {}
    DirectConnectError(const char* description) : localizedDescription(description) {}
    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
    std::map<std::string, std::string> userInfo;
};

// The status computation of the account logic, registered by it at start-up; until then a
// status is never recomputed.
class BalanceStatusSource {
public:
    virtual ~BalanceStatusSource() = default;
    // Computes the status bits and delivers them on the main queue when they differ from
    // `oldStatus`.
    virtual void calcStatus(const std::shared_ptr<class Balance>& account, std::int32_t oldStatus,
                            std::function<void(std::int32_t)> completion) = 0;
    // The balance the bank reported with the account's last statement, if any is on record.
    virtual std::optional<double> bankBalance(const class Balance& account) = 0;
};
void setBalanceStatusSource(std::shared_ptr<BalanceStatusSource> source);

// A value of an account's sum and status computations. The recount and the posting engine write
// it on their threads (under the account's sum lock, account_sum_lock.h), while the screens, the
// status computation and the cloud's encoder read it on theirs without that lock: every read and
// write is atomic, so a reader sees a whole value, the one from before or after a change. A copy
// of the account takes the value.
template <class T> class AccountSumValue {
public:
    AccountSumValue(T value = T{}) : value_(value) {}
    AccountSumValue(const AccountSumValue& other) : value_(other.load()) {}
    AccountSumValue& operator=(const AccountSumValue& other) {
        value_.store(other.load());
        return *this;
    }
    AccountSumValue& operator=(T value) {
        value_.store(value);
        return *this;
    }
    operator T() const { return value_.load(); }
    T load() const { return value_.load(); }
    AccountSumValue& operator+=(T amount) {
        value_.fetch_add(amount);
        return *this;
    }
    AccountSumValue& operator-=(T amount) {
        value_.fetch_sub(amount);
        return *this;
    }

private:
    std::atomic<T> value_;
};

class Balance : public BaseGuideObject, public std::enable_shared_from_this<Balance> {
public:
    using Logic = BalanceLogic;

    static constexpr std::int32_t kCash = 0;
    static constexpr std::int32_t kCreditCard = 1;
    static constexpr std::int32_t kAsset = 2;
    static constexpr std::int32_t kLiability = 3;
    // Differences below this are no change of the sum.
    static constexpr double kSumTolerance = 1.1920928955078125e-07;

    // Cash, sums 0, the open store's default currency, calculateSum on.
    Balance();
    // A record of an existing row or archive: unstored fields start at 0, off and missing.
    explicit Balance(std::string primaryKey);
    std::string className() const override { return "Balance"; }

    double sum() const { return sum_; }
    // A change of kSumTolerance or more makes the status be computed again; a sum set while a
    // computation runs makes it run again. Callers with an account others may hold take its sum
    // lock (account_sum_lock.h) around it.
    void setSum(double sum);
    double limit() const { return limit_; }
    void setLimit(double limit) { limit_ = limit; }
    std::int32_t balanceType() const { return balanceType_; }
    void setBalanceType(std::int32_t type) { balanceType_ = type; }
    const std::string& description() const { return description_; }
    void setDescription(std::string text) { description_ = std::move(text); }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    std::int32_t indexNumber() const { return indexNumber_; }
    void setIndexNumber(std::int32_t index) { indexNumber_ = index; }
    const std::vector<std::shared_ptr<Balance>>& linksArray() const { return linksArray_; }
    void setLinksArray(std::vector<std::shared_ptr<Balance>> links) {
        linksArray_ = std::move(links);
    }
    const std::vector<std::shared_ptr<Categories>>& incomeCategoryArray() const {
        return incomeCategoryArray_;
    }
    void setIncomeCategoryArray(std::vector<std::shared_ptr<Categories>> list) {
        incomeCategoryArray_ = std::move(list);
    }
    const std::vector<std::shared_ptr<Categories>>& outcomeCategoryArray() const {
        return outcomeCategoryArray_;
    }
    void setOutcomeCategoryArray(std::vector<std::shared_ptr<Categories>> list) {
        outcomeCategoryArray_ = std::move(list);
    }
    bool useReconcile() const { return useReconcile_; }
    void setUseReconcile(bool use) { useReconcile_ = use; }
    bool useDirectConnect() const { return useDirectConnect_; }
    void setUseDirectConnect(bool use) { useDirectConnect_ = use; }

    // The bank's fields of Direct Connect.
    struct OfxFields {
        std::string accountId, appId, appVersion, bankId, bankName, brokerId, description,
            fiBrokerId, fiId, fiOrganization, fiUrl, user;
        std::int32_t accountType = 0;
        std::int32_t serviceType = 0;
        std::optional<platform::Date> lastUpdateDate;
        std::optional<platform::Date> updateFromDate;
    };
    OfxFields& ofx() { return ofx_; }
    const OfxFields& ofx() const { return ofx_; }

    // Unstored state of the sum and status computations. The sum, the cleared sum and these
    // flags are read on any queue (the screens on the main one, the status computation, the
    // cloud's encoder); they are written by the recount and the postings under the account's sum
    // lock (account_sum_lock.h), which keeps a read-and-write of them (setSum, a posting's move)
    // whole. updateError belongs to the main queue.
    AccountSumValue<double> clearedSum = 0.0;
    std::optional<DirectConnectError> updateError;
    AccountSumValue<std::int32_t> status = 0;
    AccountSumValue<bool> calculateStatus = false;
    AccountSumValue<bool> calculateSum = false;
    AccountSumValue<bool> calculatingSum = false;
    AccountSumValue<bool> needRecalculateSum = false;
    // The recounts asked for and not yet ended (queued or running): calculatingSum stays on
    // until the last of them has stored its count.
    AccountSumValue<std::int32_t> queuedRecounts = 0;

    // Kinds 0 and 1: the accounts transactions are paid from.
    bool isCashAccount() const;
    // Kinds 0 and 2: the asset side of the books.
    bool isAsset() const;
    double defaultCurrencySum() const;
    double defaultCurrencyLimit() const;
    std::string currencySymbol() const;
    // The amount a list of the given kind shows: for a credit card in the lists of kind 0 and 3
    // the credit still available (limit - sum), else the sum.
    double sumWithSelectType(std::int32_t selectType) const;
    double defaultCurrencySumWithSelectType(std::int32_t selectType) const;

    // The Direct Connect bits alone: 8 with a failed last download, 4 without, 0 when off.
    std::int32_t smallStatus() const;
    // The cached bits at once; a computation is started when the status is not known, or when a
    // difference from the bank's balance may have gone.
    std::int32_t statusWithCompletion(std::function<void(std::int32_t)> completion);
    void refreshStatus();

    // "<account key>-<profile key>": the account text of the keychain item.
    std::string keychainKey() const;
    // The password from the keychain ("" when none), cached after the first read.
    std::string ofxPassword();
    // Writes it to the keychain (none: nothing written, the cache emptied; "": the item deleted).
    // False when the keychain refused.
    bool setOfxPassword(const std::optional<std::string>& password);
    // Deletes the keychain item (for the removal of the account's row).
    bool deleteOfxPassword();

    // The base keys, then "sum", "limit", "balanceType", "description", "currency",
    // "indexNumber", "linksArray", "incomeCategoryArray", "outcomeCategoryArray", "useReconcile",
    // "useDirectConnect" and the "ofx..." keys. Never the password.
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    AccountSumValue<double> sum_ = 0.0;
    double limit_ = 0;
    std::int32_t balanceType_ = kCash;
    std::string description_;
    std::shared_ptr<Currency> currency_;
    std::int32_t indexNumber_ = 0;
    std::vector<std::shared_ptr<Balance>> linksArray_;
    std::vector<std::shared_ptr<Categories>> incomeCategoryArray_;
    std::vector<std::shared_ptr<Categories>> outcomeCategoryArray_;
    bool useReconcile_ = false;
    bool useDirectConnect_ = false;
    OfxFields ofx_;
    std::optional<std::string> cachedPassword_;
};

} // namespace ledrix
