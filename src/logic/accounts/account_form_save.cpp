// The account form's save and the two system transactions that carry an account's own amounts:
// the opening balance, written once when the account is created, and a balance adjustment,
// written whenever the user saves a different sum later. Both are terms of the recounted sum and
// are stored without posting, so after a save the sum the form set and the recount agree. Also
// the default account of a new database.
//
//   AccountFormValues form;
//   form.name = "Savings";
//   form.sum = 250;
//   form.isNewItem = true;
//   if (!accounts->saveObject(std::make_shared<Balance>(), form)) ...   // nothing was stored
//
// The save is all or nothing: the opening balance or adjustment, the renumbering of the other
// accounts and the account's row share one savepoint, and the account's fields are put back when
// it fails, so the form can be saved again.
#include "logic/accounts/account_sum_lock.h"
#include "logic/accounts/balance_logic.h"

#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/base_provider.h"
#include "store/open_data_store.h"
#include "store/store_host.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/transaction.h"

#include <cmath>

namespace ledrix {
namespace {

// The fields the form save changes, to put back when the save fails.
struct FormFields {
    std::string name, imageName, description;
    std::shared_ptr<Currency> currency;
    double sum = 0;
    double limit = 0;
    std::int32_t indexNumber = 0;
    std::vector<std::shared_ptr<Categories>> income, outcome;
    bool useReconcile = false;
    bool useDirectConnect = false;
    std::optional<DirectConnectError> updateError;
    Balance::OfxFields ofx;

    static FormFields of(const Balance& a) {
        FormFields fields;
        fields.name = a.name();
        fields.imageName = a.imageName();
        fields.description = a.description();
        fields.currency = a.currency();
        fields.sum = a.sum();
        fields.limit = a.limit();
        fields.indexNumber = a.indexNumber();
        fields.income = a.incomeCategoryArray();
        fields.outcome = a.outcomeCategoryArray();
        fields.useReconcile = a.useReconcile();
        fields.useDirectConnect = a.useDirectConnect();
        fields.updateError = a.updateError;
        fields.ofx = a.ofx();
        return fields;
    }
    void putBack(Balance& a) const {
        a.setName(name);
        a.setImageName(imageName);
        a.setDescription(description);
        a.setCurrency(currency);
        a.setSum(sum);
        a.setLimit(limit);
        a.setIndexNumber(indexNumber);
        a.setIncomeCategoryArray(income);
        a.setOutcomeCategoryArray(outcome);
        a.setUseReconcile(useReconcile);
        a.setUseDirectConnect(useDirectConnect);
        a.updateError = updateError;
        a.ofx() = ofx;
    }
};

bool sameAmount(double a, double b) {
    return std::fabs(a - b) < Balance::kSumTolerance;
}

} // namespace

bool BalanceLogic::saveObject(const std::shared_ptr<Balance>& account,
                              const AccountFormValues& form) {
    auto store = provider();
    if (!account || !store)
        return false;
    if (form.name.empty()) {
        storeHost()->showErrorAlert(localizedString("ErrorEmptyGuideItem"));
        return false;
    }
    const double oldSum = account->sum();
    const double oldLimit = account->limit();
    const bool directConnectBefore = account->useDirectConnect();
    const FormFields before = FormFields::of(*account);

    account->setName(form.name);
    account->setImageName(form.imageName);
    account->setDescription(form.description);
    {
        std::lock_guard lock(accountSumLock(account->primaryKey()));
        account->setSum(RoundingMethods::bankingRounding(form.sum));
        // A new account's only row is its opening balance, stored cleared: its cleared sum is
        // the whole sum, as a recount would count it.
        if (form.isNewItem)
            account->clearedSum = account->sum();
    }
    account->setLimit(RoundingMethods::bankingRounding(form.limit));
    account->setCurrency(form.currency);
    account->setIncomeCategoryArray(form.incomeCategoryArray);
    account->setOutcomeCategoryArray(form.outcomeCategoryArray);
    // Only the accounts transactions are paid from are reconciled with statements.
    account->setUseReconcile(account->isCashAccount() && form.useReconcile);
    account->setUseDirectConnect(form.useDirectConnect);
    account->updateError.reset();
    if (form.useDirectConnect) {
        Balance::OfxFields& o = account->ofx();
        o.bankName = form.ofxBankInfo.bankName;
        o.fiId = form.ofxBankInfo.fiId;
        o.fiOrganization = form.ofxBankInfo.fiOrg;
        o.fiUrl = form.ofxBankInfo.fiUrl;
        o.fiBrokerId = form.ofxBankInfo.fiBrokerId;
        o.appId = form.ofxBankInfo.ofxAppId;
        o.appVersion = form.ofxBankInfo.ofxAppVersion;
        o.user = form.ofxBankInfo.ofxUser;
        o.serviceType = form.ofxAccount.serviceType;
        o.accountId = form.ofxAccount.accountId;
        o.accountType = form.ofxAccount.accountType;
        o.bankId = form.ofxAccount.bankId;
        o.brokerId = form.ofxAccount.brokerId;
        o.description = form.ofxAccount.description;
        o.updateFromDate = form.ofxUpdateFromDate;
    }
    // The form's category lists are what the tables are to hold.
    markLinksInMemory(account, true);

    const bool stored = performInTransaction([&] {
        if (form.isNewItem)
            return addOpenBalanceTransaction(account) && editIndexOtherForAdd(account) &&
                   addObject(account);
        return editObject(account) &&
               addBalanceAdjustmentTransactionIfNeed(account, oldSum, oldLimit);
    });
    if (!stored) {
        before.putBack(*account);
        return false;
    }
    if (!form.isNewItem)
        reloadObject(account);
    // The password lives in the keychain, apart from the books: written once the books hold the
    // account. Switching Direct Connect off forgets it; the bank fields stay for switching back.
    account->setOfxPassword(form.useDirectConnect ? form.ofxBankInfo.ofxPassword : std::string());
    if (form.useDirectConnect && !directConnectBefore)
        downloadFirstOfxTransactionsForCashFlow(account);
    return true;
}

bool BalanceLogic::addOpenBalanceTransaction(const std::shared_ptr<Balance>& account) {
    auto store = provider();
    if (!store || !account)
        return false;
    auto opening = Transaction::initClear();
    opening->setTransactionType(
        store->getLogicForType<TransactionType>()->transactionTypeOpeningBalance());
    opening->setCashFlow(account);
    opening->setDate(platform::Date::now());
    opening->setSum(RoundingMethods::bankingRounding(account->sum()));
    opening->setSecondSum(account->balanceType() == Balance::kCreditCard
                              ? RoundingMethods::bankingRounding(account->limit())
                              : 0);
    return store->getLogicForType<Transaction>()->addObject(opening,
                                                            SyncWriteOptions::withoutPerform());
}

bool BalanceLogic::addBalanceAdjustmentTransactionIfNeed(const std::shared_ptr<Balance>& account,
                                                         double oldSum, double /*oldLimit*/) {
    auto store = provider();
    if (!store || !account)
        return false;
    // A changed credit limit alone makes no transaction.
    if (sameAmount(RoundingMethods::bankingRounding(oldSum),
                   RoundingMethods::bankingRounding(account->sum())))
        return true;
    auto adjustment = Transaction::initClear();
    adjustment->setTransactionType(
        store->getLogicForType<TransactionType>()->transactionTypeBalanceAdjasment());
    adjustment->setCashFlow(account);
    adjustment->setDate(platform::Date::now());
    adjustment->setSum(RoundingMethods::bankingRounding(account->sum() - oldSum));
    adjustment->setSecondSum(0);
    return store->getLogicForType<Transaction>()->addObject(adjustment);
}

bool BalanceLogic::fillNewDatabase() {
    auto store = provider();
    auto journal = syncLogic();
    if (!store || !journal)
        return false;
    auto wallet = std::make_shared<Balance>(kDefaultAccountKey);
    wallet->setName(localizedString("Wallet"));
    wallet->setBalanceType(Balance::kCash);
    wallet->setImageName("111");
    if (auto dataStore = dataStoreOf(store))
        wallet->setCurrency(dataStore->defaultCurrency());
    wallet->setSum(0);
    wallet->calculateSum = true;

    auto opening = Transaction::initClear();
    opening->setPrimaryKey(kDefaultOpeningBalanceKey);
    opening->setTransactionType(
        store->getLogicForType<TransactionType>()->transactionTypeOpeningBalance());
    opening->setCashFlow(wallet);
    opening->setDate(platform::Date::now());
    opening->setSum(0);
    opening->setSecondSum(0);

    // Made by the system, not the user: journalled one second after 1970, so any later change of
    // either on any device wins the merge.
    auto optionsFor = [&](const BaseObject& record) {
        auto change = journal->newSync();
        change->tableName = SyncLogic::tableNameByObject(&record);
        change->itemId = record.primaryKey();
        change->action = SyncAction::Added;
        change->systemDate = platform::Date(1);
        SyncWriteOptions options = SyncWriteOptions::fromSync(change);
        options.sendICloud = true;
        return options;
    };
    auto transactions = store->getLogicForType<Transaction>();
    return performInTransaction([&] {
        return transactions->addObject(opening, optionsFor(*opening)) &&
               addObject(wallet, optionsFor(*wallet));
    });
}

} // namespace ledrix
