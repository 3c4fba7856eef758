/*
 * Works out an account's amounts, caches its status bits and bank password, and archives its
 * fields. A real change in setSum turns calculateStatus off; the next statusWithCompletion then
 * asks the registered source for new bits, returns the cached ones and stores the result when it
 * arrives. All accounts share that one source, guarded by a mutex. The password is read from the
 * keychain once and then served from cachedPassword_, so each write or deletion has to keep the
 * two in step.
 */
#include "store/balance.h"

#include "store/categories.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/vault_item_keeper.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ledrix {
namespace {

std::mutex& sourceMutex() {
    // Built on first use, so the mutex exists even for a call made during static initialisation.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<BalanceStatusSource>& registeredSource() {
    static std::shared_ptr<BalanceStatusSource> source;
    return source;
}

std::shared_ptr<BalanceStatusSource> statusSource() {
    std::lock_guard lock(sourceMutex());
    // The returned copy keeps the source alive for the caller after the lock is released, even if
    // another source is registered meanwhile.
    return registeredSource();
}

} // namespace

void setBalanceStatusSource(std::shared_ptr<BalanceStatusSource> source) {
    std::lock_guard lock(sourceMutex());
    registeredSource() = std::move(source);
}

Balance::Balance() {
    calculateSum = true;
    if (auto store = openDataStore()) {
        currency_ = store->defaultCurrency();
    }
}

Balance::Balance(std::string primaryKey) : BaseGuideObject(std::move(primaryKey)) {}

void Balance::setSum(double sum) {
    // Negated so that a NaN, for which the comparison is false, counts as a change. Going from 100
    // to 100.00000005 keeps the status, though the new sum is still stored.
    if (!(std::fabs(sum - sum_) < kSumTolerance)) {
        calculateStatus = false;
    }
    if (calculatingSum) {
        needRecalculateSum = true;
    }
    sum_ = sum;
}

bool Balance::isCashAccount() const {
    return balanceType_ == kCash || balanceType_ == kCreditCard;
}

bool Balance::isAsset() const {
    return balanceType_ == kCash || balanceType_ == kAsset;
}

double Balance::defaultCurrencySum() const {
    // The rate counts units of this currency per unit of the default one: 90 at rate 0.9 gives
    // 100.
    return sum_ / (currency_ ? currency_->rate() : 1.0);
}

double Balance::defaultCurrencyLimit() const {
    return limit_ / (currency_ ? currency_->rate() : 1.0);
}

std::string Balance::currencySymbol() const {
    return currency_ ? currency_->symbol() : std::string();
}

double Balance::sumWithSelectType(std::int32_t selectType) const {
    // With limit 1000 and sum 300 the card gives 700 here and 300 for the other kinds.
    if (balanceType_ == kCreditCard && (selectType == 0 || selectType == 3)) {
        return limit_ - sum_;
    }
    return sum_;
}

double Balance::defaultCurrencySumWithSelectType(std::int32_t selectType) const {
    // The same choice as in sumWithSelectType; the two conditions must change together.
    if (balanceType_ == kCreditCard && (selectType == 0 || selectType == 3)) {
        return defaultCurrencyLimit() - defaultCurrencySum();
    }
    return defaultCurrencySum();
}

std::int32_t Balance::smallStatus() const {
    if (!useDirectConnect_) {
        return 0;
    }
    return updateError ? 8 : 4;
}

// Completion runs only when a computation starts and the source delivers a value, so a caller must
// use the returned bits as well.
std::int32_t Balance::statusWithCompletion(std::function<void(std::int32_t)> completion) {
    auto source = statusSource();
    bool compute = !calculateStatus;
    // Bit 0x02 is doubted once the bank agrees with the sum: bank 50 and sum 50 start a
    // computation, bank 50 and sum 40 keep the cached bits.
    if (!compute && (status & 0x02) != 0 && source) {
        std::optional<double> bank = source->bankBalance(*this);
        compute = bank && std::fabs(*bank - sum_) < kSumTolerance;
    }
    if (compute) {
        // Set before the source is asked, so that a setSum during the computation can turn it off
        // again without being overwritten.
        calculateStatus = true;
        // The Direct Connect bits stand in until the result comes, and go to the source as the old
        // value to compare with.
        if (status == 0) {
            status = smallStatus();
        }
        // Empty when no shared_ptr owns the account; then no computation is asked for.
        auto self = weak_from_this().lock();
        if (source && self) {
            // Weak, so a pending result does not keep the account alive; completion still gets the
            // value when the account is gone.
            std::weak_ptr<Balance> weak = self;
            source->calcStatus(self, status, [weak, completion](std::int32_t value) {
                if (auto account = weak.lock()) {
                    account->status = value;
                }
                if (completion) {
                    completion(value);
                }
            });
        }
    }
    return status;
}

void Balance::refreshStatus() {
    // Forces a computation even though the sum has not changed.
    calculateStatus = false;
    status = statusWithCompletion({});
}

std::string Balance::keychainKey() const {
    auto store = openDataStore();
    // Built anew on each call, since it depends on the open store; without one the key ends at the
    // dash.
    return primaryKey() + "-" + (store ? store->accountPrimaryKey() : std::string());
}

std::string Balance::ofxPassword() {
    if (!cachedPassword_) {
        VaultItemKeeper item(kBankPasswordService, std::nullopt, keychainKey());
        if (item.loadStatus() != platform::errSecSuccess &&
            item.loadStatus() != platform::errSecItemNotFound) {
            // Other failures are not cached, so the next call asks the keychain again.
            return std::string();
        }
        cachedPassword_ = item.password();
    }
    return *cachedPassword_;
}

bool Balance::setOfxPassword(const std::optional<std::string>& password) {
    if (!password) {
        cachedPassword_.reset();
        return true;
    }
    bool written = password->empty()
                       ? VaultItemKeeper::deleteItem(kBankPasswordService, keychainKey())
                       : VaultItemKeeper(kBankPasswordService, std::nullopt, keychainKey())
                             .setPassword(password);
    if (written) {
        // After a deletion this caches the empty text, so ofxPassword answers without asking the
        // keychain.
        cachedPassword_ = password;
    } else {
        cachedPassword_.reset();
    }
    return written;
}

bool Balance::deleteOfxPassword() {
    // Emptied first, so the cached password is gone whatever the deletion returns.
    cachedPassword_.reset();
    return VaultItemKeeper::deleteItem(kBankPasswordService, keychainKey());
}

void Balance::encodeWithCoder(platform::Coder& coder) const {
    BaseGuideObject::encodeWithCoder(coder);
    // The key strings are the archive's format: initWithCoder reads the same ones, so renaming one
    // loses that field from archives already written.
    coder.encodeDouble(sum_, "sum");
    coder.encodeDouble(limit_, "limit");
    coder.encodeInt32(balanceType_, "balanceType");
    coder.encodeObject(description_, "description");
    coder.encodeObject(currency_, "currency");
    coder.encodeInt32(indexNumber_, "indexNumber");
    coder.encodeObject(platform::ArchiveObject::arrayOf(linksArray_), "linksArray");
    coder.encodeObject(platform::ArchiveObject::arrayOf(incomeCategoryArray_),
                       "incomeCategoryArray");
    coder.encodeObject(platform::ArchiveObject::arrayOf(outcomeCategoryArray_),
                       "outcomeCategoryArray");
    coder.encodeBool(useReconcile_, "useReconcile");
    coder.encodeBool(useDirectConnect_, "useDirectConnect");
    coder.encodeObject(ofx_.accountId, "ofxAccountId");
    coder.encodeInt32(ofx_.accountType, "ofxAccountType");
    coder.encodeObject(ofx_.appId, "ofxAppId");
    coder.encodeObject(ofx_.appVersion, "ofxAppVersion");
    coder.encodeObject(ofx_.bankId, "ofxBankId");
    coder.encodeObject(ofx_.bankName, "ofxBankName");
    coder.encodeObject(ofx_.brokerId, "ofxBrokerId");
    coder.encodeObject(ofx_.description, "ofxDescription");
    coder.encodeObject(ofx_.fiBrokerId, "ofxFIBrokerId");
    coder.encodeObject(ofx_.fiId, "ofxFIId");
    coder.encodeObject(ofx_.fiOrganization, "ofxFIOrganization");
    coder.encodeObject(ofx_.fiUrl, "ofxFIUrl");
    coder.encodeObject(ofx_.lastUpdateDate, "ofxLastUpdateDate");
    coder.encodeInt32(ofx_.serviceType, "ofxServiceType");
    coder.encodeObject(ofx_.updateFromDate, "ofxUpdateFromDate");
    coder.encodeObject(ofx_.user, "ofxUser");
}

void Balance::initWithCoder(platform::Coder& coder) {
    BaseGuideObject::initWithCoder(coder);
    // A text missing from the archive reads as empty.
    auto text = [&](std::string_view key) { return coder.decodeStringForKey(key).value_or(""); };
    sum_ = decodeFiniteDouble(coder, "sum");
    limit_ = decodeFiniteDouble(coder, "limit");
    balanceType_ = coder.decodeInt32ForKey("balanceType");
    description_ = text("description");
    currency_ = coder.decodeRecordForKey<Currency>("currency");
    indexNumber_ = coder.decodeInt32ForKey("indexNumber");
    linksArray_ = coder.decodeRecordArrayForKey<Balance>("linksArray")
                      .value_or(std::vector<std::shared_ptr<Balance>>{});
    // An asset and its liability name each other; the decoded copies keep only the outward
    // links, so the received records form no reference cycle.
    std::erase_if(linksArray_, [this](const auto& link) { return link.get() == this; });
    // If asset A links to L and L back to A, A keeps L and L's list loses A.
    for (const auto& link : linksArray_) {
        std::erase_if(link->linksArray_, [this](const auto& back) { return back.get() == this; });
    }
    incomeCategoryArray_ = coder.decodeRecordArrayForKey<Categories>("incomeCategoryArray")
                               .value_or(std::vector<std::shared_ptr<Categories>>{});
    outcomeCategoryArray_ = coder.decodeRecordArrayForKey<Categories>("outcomeCategoryArray")
                                .value_or(std::vector<std::shared_ptr<Categories>>{});
    useReconcile_ = coder.decodeBoolForKey("useReconcile");
    useDirectConnect_ = coder.decodeBoolForKey("useDirectConnect");
    ofx_.accountId = text("ofxAccountId");
    ofx_.accountType = coder.decodeInt32ForKey("ofxAccountType");
    ofx_.appId = text("ofxAppId");
    ofx_.appVersion = text("ofxAppVersion");
    ofx_.bankId = text("ofxBankId");
    ofx_.bankName = text("ofxBankName");
    ofx_.brokerId = text("ofxBrokerId");
    ofx_.description = text("ofxDescription");
    ofx_.fiBrokerId = text("ofxFIBrokerId");
    ofx_.fiId = text("ofxFIId");
    ofx_.fiOrganization = text("ofxFIOrganization");
    ofx_.fiUrl = text("ofxFIUrl");
    ofx_.lastUpdateDate = coder.decodeDateForKey("ofxLastUpdateDate");
    ofx_.serviceType = coder.decodeInt32ForKey("ofxServiceType");
    ofx_.updateFromDate = coder.decodeDateForKey("ofxUpdateFromDate");
    ofx_.user = text("ofxUser");
}

} // namespace ledrix
